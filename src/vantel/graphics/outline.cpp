/*
 * Turns a rectangle with four corner radii and a smoothing amount into path elements.
 * Profile::make shapes one corner in units of its radius; Bend::make scales that shape to a real
 * corner and turns it by the directions of the two sides that meet there. SmoothRect makes four
 * such bends clockwise from the top left and strings them together with lines. A corner's curve
 * stays within half the shorter side, so neighbouring bends can touch but not overlap.
 */
#include "vantel/graphics/outline.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantel::graphics {

// Signs are dropped and each radius is held to half the shorter side: for 40 by 20, a radius of
// -15 becomes 10.
Corners Corners::limited(double w, double h) const {
    const float half = static_cast<float>(std::max(std::min(std::fabs(w), std::fabs(h)) / 2.0, 0.0));
    auto lim = [half](float r) { return std::min(std::fabs(r), half); };
    return {lim(tl), lim(tr), lim(br), lim(bl)};
}

}  // namespace vantel::graphics

namespace vantel::graphics::outline {

namespace {
std::array<float, 2> f32(double u, double v) { return {static_cast<float>(u), static_cast<float>(v)}; }
}  // namespace

Profile Profile::make(float smoothing) {
    // NaN clamps to 0 as well.
    const float s = smoothing > 0.0f ? std::min(smoothing, 1.0f) : 0.0f;
    Profile p;
    // The general route would also give the quarter circle here, but between two cubics of no
    // length.
    if (s == 0.0f) {
        p.segments[0] = {{0.447715f, 0.0f}, {0.0f, 0.447715f}, {0.0f, 1.0f}};
        p.count = 1;
        p.smoothing = 0.0f;
        p.reach = 1.0f;
        return p;
    }
    constexpr double pi = std::numbers::pi;
    const double sd = s;
    // The circular part shrinks as smoothing grows: 90 degrees at 0, 45 at 0.5, none at 1, where
    // the two easing cubics meet on the diagonal.
    const double arc = (1.0 - sd) * pi / 2;
    const double q = std::tan((pi / 2 - arc) / 4);
    const double beta = sd * pi / 4;
    const double c = q * std::cos(beta);
    const double d = c * std::tan(beta);
    const double reach = 1.0 + sd;
    const double L = std::sin(arc / 2) * std::sqrt(2.0);
    // What the arc leaves of the reach is split so that p1x comes to L + d, which makes p2 the
    // mirror image of p1. At 0.5, p1 is about (0.617, 0.076) and p2 (0.076, 0.617).
    const double b = (reach - L - c - d) / 3;
    const double a = 2 * b;
    const double p1x = reach - a - b - c, p1y = d;
    std::size_t n = 0;
    // Both control points lie on the side itself, so the curve leaves the straight with no
    // curvature.
    p.segments[n++] = {f32(reach - a, 0), f32(reach - a - b, 0), f32(p1x, p1y)};
    if (arc > 0) {
        const double p2x = p1x - L, p2y = p1y + L;
        const double h = 4.0 / 3.0 * std::tan(arc / 4);
        const double l1 = std::hypot(p1x - 1, p1y - 1), l2 = std::hypot(p2x - 1, p2y - 1);
        p.segments[n++] = {f32(p1x + h * (p1y - 1) / l1, p1y + h * (1 - p1x) / l1),
                           f32(p2x - h * (p2y - 1) / l2, p2y - h * (1 - p2x) / l2), f32(p2x, p2y)};
    }
    p.segments[n++] = {f32(0, reach - a - b), f32(0, reach - a), f32(0, reach)};
    p.count = n;
    p.smoothing = s;
    p.reach = static_cast<float>(reach);
    return p;
}

Outline Outline::grown(float grow) const {
    Outline o = *this;
    // A sharp corner stays sharp however much the outline grows.
    for (float& r : o.radii) r = r > 0.0f ? r + grow : 0.0f;
    return o;
}

float Outline::largest_radius() const { return *std::max_element(radii.begin(), radii.end()); }

Bend Bend::make(Vec2 corner, Vec2 arriving, Vec2 leaving, double radius, double budget, const Profile& profile) {
    Bend b;
    const double R = std::min(radius, budget);
    // Written this way round, the test also sends a NaN radius to the sharp corner.
    if (!(R > 0)) {
        b.start = corner;
        for (auto& s : b.segments) s = {corner, corner, corner};
        b.count = 0;
        return b;
    }
    Profile p = profile;
    // Short of room, the corner gives up smoothing before radius: radius 10, budget 12 and
    // smoothing 0.6 would reach 16, so smoothing drops to 0.2 and the reach to 12.
    if (static_cast<double>(p.reach) * R > budget)
        p = Profile::make(std::min(p.smoothing, static_cast<float>(budget / R - 1.0)));
    auto place = [&](const std::array<float, 2>& uv) {
        // u runs back from the corner against the arriving side, v onward along the leaving one.
        return corner - (uv[0] * R) * arriving + (uv[1] * R) * leaving;
    };
    b.start = corner - (static_cast<double>(p.reach) * R) * arriving;
    for (std::size_t i = 0; i < p.count; ++i)
        b.segments[i] = {place(p.segments[i].c1), place(p.segments[i].c2), place(p.segments[i].end)};
    b.count = p.count;
    return b;
}

Bend SmoothRect::bend(int x_sign, int y_sign) const {
    // Sorted first, so a rectangle given with its ends swapped yields the same bends.
    const double l = std::min(x0, x1), r = std::max(x0, x1), t = std::min(y0, y1), bo = std::max(y0, y1);
    const double budget = std::min(r - l, bo - t) / 2;
    const bool right = x_sign > 0, bottom = y_sign > 0;
    // Clockwise walk: arriving and leaving directions of each corner.
    if (!right && !bottom) return Bend::make({l, t}, {0, -1}, {1, 0}, radii[0], budget, profile);
    if (right && !bottom) return Bend::make({r, t}, {1, 0}, {0, 1}, radii[1], budget, profile);
    if (right && bottom) return Bend::make({r, bo}, {0, 1}, {-1, 0}, radii[2], budget, profile);
    return Bend::make({l, bo}, {-1, 0}, {0, -1}, radii[3], budget, profile);
}

std::array<Bend, 4> SmoothRect::bends() const { return {bend(-1, -1), bend(1, -1), bend(1, 1), bend(-1, 1)}; }

void SmoothRect::path_elements(std::vector<PathEl>& out) const {
    const auto all = bends();
    for (std::size_t i = 0; i < 4; ++i) {
        const Bend& b = all[i];
        out.push_back({i == 0 ? Verb::Move : Verb::Line, {b.start, {}, {}}});
        for (std::size_t k = 0; k < b.count; ++k) out.push_back({Verb::Cubic, b.segments[k]});
    }
    out.push_back({Verb::Close, {}});
}

void SmoothRect::reversed_elements(std::vector<PathEl>& out) const {
    // Room for four corners of one move or line and up to three cubics, plus the close: a profile
    // with more segments needs a larger buffer.
    PathEl buf[17];
    std::size_t n = 0;
    const auto all = bends();
    for (std::size_t i = 0; i < 4; ++i) {
        buf[n++] = {i == 0 ? Verb::Move : Verb::Line, {all[i].start, {}, {}}};
        for (std::size_t k = 0; k < all[i].count; ++k) buf[n++] = {Verb::Cubic, all[i].segments[k]};
    }
    buf[n++] = {Verb::Close, {}};
    append_reversed(std::span<const PathEl>(buf, n), out);
}

}  // namespace vantel::graphics::outline
