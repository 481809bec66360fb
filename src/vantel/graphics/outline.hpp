#pragma once
// Smooth-cornered outlines: a corner that eases into a shorter circular arc through two cubic
// transitions, reaching (1 + smoothing) radii along each edge. Panels, selection frames,
// elevated surfaces and their shadows share these, so a shape and its shadow always match.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "vantel/graphics/path.hpp"

namespace vantel::graphics {

// Corner radii: top-left, top-right, bottom-right, bottom-left.
struct Corners {
    float tl = 0.0f, tr = 0.0f, br = 0.0f, bl = 0.0f;
    static Corners all(float r) { return {r, r, r, r}; }
    std::array<float, 4> array() const { return {tl, tr, br, bl}; }
    bool operator==(const Corners&) const = default;
    // Each radius made non-negative and limited to half the shorter side of a w x h rectangle.
    Corners limited(double w, double h) const;
};

}  // namespace vantel::graphics

namespace vantel::graphics::outline {

// One corner of radius 1: the corner at the origin, u back along the arriving edge, v along the
// leaving edge, from (reach, 0) to (0, reach).
struct Profile {
    struct Segment {
        std::array<float, 2> c1, c2, end;
        bool operator==(const Segment&) const = default;
    };
    std::array<Segment, 3> segments{};
    std::uint64_t count = 1;
    float smoothing = 0.0f;
    float reach = 1.0f;

    static Profile make(float smoothing);
    static Profile circular() { return make(0.0f); }
    bool operator==(const Profile&) const = default;
};

struct Outline {
    std::array<float, 4> radii{};  // top-left, top-right, bottom-right, bottom-left
    Profile profile = Profile::circular();

    static Outline of(const Corners& c, Profile p) { return {c.array(), p}; }
    // Every positive radius grown by `grow`; the others 0.
    Outline grown(float grow) const;
    float largest_radius() const;
    bool operator==(const Outline&) const = default;
};

// One corner placed in the world.
struct Bend {
    Vec2 start;
    std::array<std::array<Vec2, 3>, 3> segments{};  // control 1, control 2, end
    std::uint64_t count = 0;

    static Bend make(Vec2 corner, Vec2 arriving, Vec2 leaving, double radius, double budget, const Profile& profile);
};

struct SmoothRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // either order
    std::array<float, 4> radii{};
    Profile profile = Profile::circular();

    static SmoothRect of(double x0, double y0, double x1, double y1, const Outline& o) {
        return {x0, y0, x1, y1, o.radii, o.profile};
    }
    // The corner chosen by the signs: x > 0 the right side, y > 0 the bottom.
    Bend bend(int x_sign, int y_sign) const;
    // Top-left, top-right, bottom-right, bottom-left.
    std::array<Bend, 4> bends() const;
    // The closed contour clockwise from the top-left, at most 17 elements, appended to `out`.
    // The tolerance of a path interface is not needed: the curves are exact cubics.
    void path_elements(std::vector<PathEl>& out) const;
    // The same contour the other way round.
    void reversed_elements(std::vector<PathEl>& out) const;
    std::vector<PathEl> path() const {
        std::vector<PathEl> v;
        path_elements(v);
        return v;
    }
};

}  // namespace vantel::graphics::outline
