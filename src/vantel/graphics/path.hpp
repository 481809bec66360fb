#pragma once
// Vector paths in 64-bit coordinates, the affine transforms that move them, and the brushes that
// fill or stroke them. Everything drawn goes through these before it reaches the rasteriser.
#include <array>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "vantel/utils/geometry.hpp"

namespace vantel::graphics {

// sRGB with straight alpha, each component 0 to 1.
struct Color {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    bool operator==(const Color&) const = default;
    Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
    Color times_alpha(float k) const { return {r, g, b, a * k}; }
};

struct GradientStop {
    float offset = 0.0f;
    Color color;
    bool operator==(const GradientStop&) const = default;
};

struct Vec2 {
    double x = 0.0, y = 0.0;
    bool operator==(const Vec2&) const = default;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, double k) { return {a.x * k, a.y * k}; }
    friend Vec2 operator*(double k, Vec2 a) { return {a.x * k, a.y * k}; }
};

// (x, y) -> (a x + c y + e, b x + d y + f), the usual 2-D affine layout.
struct Affine {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;
    bool operator==(const Affine&) const = default;

    static Affine scale(double k) { return {k, 0.0, 0.0, k, 0.0, 0.0}; }
    static Affine scale_xy(double kx, double ky) { return {kx, 0.0, 0.0, ky, 0.0, 0.0}; }
    static Affine translate(double x, double y) { return {1.0, 0.0, 0.0, 1.0, x, y}; }
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // `*this` after `first`.
    Affine operator*(const Affine& first) const {
        return {a * first.a + c * first.b, b * first.a + d * first.b,     a * first.c + c * first.d,
                b * first.c + d * first.d, a * first.e + c * first.f + e, b * first.e + d * first.f + f};
    }
    bool is_identity() const { return *this == Affine{}; }
};

enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };

// One element; a quadratic uses p[0..1], a cubic p[0..2], a move or line p[0].
struct PathEl {
    Verb verb = Verb::Move;
    std::array<Vec2, 3> p{};
    bool operator==(const PathEl&) const = default;
    // The point the element ends at (meaningless for Close).
    Vec2 end() const {
        switch (verb) {
            case Verb::Quad: return p[1];
            case Verb::Cubic: return p[2];
            default: return p[0];
        }
    }
};

struct Path {
    std::vector<PathEl> els;

    void move_to(Vec2 p) { els.push_back({Verb::Move, {p, {}, {}}}); }
    void line_to(Vec2 p) { els.push_back({Verb::Line, {p, {}, {}}}); }
    void quad_to(Vec2 c, Vec2 p) { els.push_back({Verb::Quad, {c, p, {}}}); }
    void curve_to(Vec2 c1, Vec2 c2, Vec2 p) { els.push_back({Verb::Cubic, {c1, c2, p}}); }
    void close() { els.push_back({Verb::Close, {}}); }
    void clear() { els.clear(); }
    bool empty() const { return els.empty(); }
    std::span<const PathEl> elements() const { return els; }
    bool operator==(const Path&) const = default;
};

// Calls f(first, end, closed) for each subpath: els[first] is its move, els[first + 1 .. end)
// its segments; `closed` when a close follows them.
template <class F>
void for_each_subpath(std::span<const PathEl> els, F&& f) {
    std::size_t i = 0;
    while (i < els.size()) {
        if (els[i].verb != Verb::Move) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < els.size() && els[j].verb != Verb::Move && els[j].verb != Verb::Close) ++j;
        const bool closed = j < els.size() && els[j].verb == Verb::Close;
        f(i, j, closed);
        i = closed ? j + 1 : j;
    }
}

// Every point of `el` mapped by `t`.
PathEl transformed(const PathEl& el, const Affine& t);

// The closed subpaths of `in` traversed the other way round, appended to `out`: the inner
// contour of a ring filled with the non-zero rule.
void append_reversed(std::span<const PathEl> in, std::vector<PathEl>& out);

// A linear gradient with up to eight stops, kept inline so that brushes never allocate.
struct LinearGradient {
    static constexpr std::size_t kMaxStops = 8;
    Vec2 start, end;
    std::array<GradientStop, kMaxStops> stops{};
    std::uint8_t count = 0;

    LinearGradient() = default;
    LinearGradient(Vec2 s, Vec2 e, std::span<const GradientStop> given);
    std::span<const GradientStop> used() const { return {stops.data(), count}; }
    bool operator==(const LinearGradient&) const = default;
};

using Brush = std::variant<Color, LinearGradient>;

enum class Join : std::uint8_t { Bevel, Miter, Round };
enum class Cap : std::uint8_t { Butt, Square, Round };

struct StrokeStyle {
    double width = 1.0;
    Join join = Join::Round;
    Cap start_cap = Cap::Round;
    Cap end_cap = Cap::Round;
    double miter_limit = 4.0;
    std::array<double, 2> dashes{0.0, 0.0};  // (on, off); no dashes while `on` is 0
    bool operator==(const StrokeStyle&) const = default;
};

}  // namespace vantel::graphics
