#include "vantel/cord/crossing.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <vector>

namespace vantel::cord {

namespace {

// Candidate parameters of one segment: its ends when they lie on the line, then the cubic's real
// roots, in no order.
struct Roots {
    std::array<double, 5> t{};
    int n = 0;
    void add(double r) {
        if (n < 5) t[static_cast<std::size_t>(n++)] = r;
    }
};

void quadratic_roots(double a2, double a1, double a0, Roots& out) {
    if (a2 == 0.0) {
        if (a1 != 0.0) out.add(-a0 / a1);
        return;
    }
    const double disc = a1 * a1 - 4.0 * a2 * a0;
    if (disc < 0.0) return;
    // The form without cancellation: q shares the sign of a1.
    const double q = -0.5 * (a1 + std::copysign(std::sqrt(disc), a1));
    if (q == 0.0) {
        out.add(0.0);
        return;
    }
    out.add(q / a2);
    out.add(a0 / q);
}

// Adds the real roots of a3 t³ + a2 t² + a1 t + a0. Worked in double: float coefficients lose too
// much in the cancellations of the closed forms. A polynomial zero everywhere adds none: its
// segment lies along the line, and only its ends (added apart) count.
void cubic_roots(double a3, double a2, double a1, double a0, Roots& out) {
    const int first = out.n;
    const double scale = std::max({std::abs(a3), std::abs(a2), std::abs(a1), std::abs(a0)});
    if (scale == 0.0) return;
    a3 /= scale;
    a2 /= scale;
    a1 /= scale;
    a0 /= scale;
    if (std::abs(a3) < 1e-12) {
        quadratic_roots(a2, a1, a0, out);
        return;
    }
    const double b = a2 / a3, c = a1 / a3, d = a0 / a3;
    // t = x − b/3 turns it into x³ + p x + q.
    const double p = c - b * b / 3.0;
    const double q = 2.0 * b * b * b / 27.0 - b * c / 3.0 + d;
    const double shift = -b / 3.0;
    const double disc = q * q / 4.0 + p * p * p / 27.0;
    if (disc > 0.0) {
        const double s = std::sqrt(disc);
        out.add(std::cbrt(-q / 2.0 + s) + std::cbrt(-q / 2.0 - s) + shift);
    } else if (p == 0.0) {
        out.add(shift);
    } else {
        // Three real roots (two or three of them equal when the discriminant is 0).
        const double r = 2.0 * std::sqrt(-p / 3.0);
        const double phi = std::acos(std::clamp(3.0 * q / (p * r), -1.0, 1.0)) / 3.0;
        for (int k = 0; k < 3; ++k) out.add(r * std::cos(phi - 2.0 * M_PI * k / 3.0) + shift);
    }
    // One Newton step each mends what the closed forms lost.
    for (int i = first; i < out.n; ++i) {
        double& t = out.t[static_cast<std::size_t>(i)];
        const double f = ((a3 * t + a2) * t + a1) * t + a0;
        const double df = (3.0 * a3 * t + 2.0 * a2) * t + a1;
        if (df != 0.0) t -= f / df;
    }
}

Point bezier(const Point* c, float t) {
    const float u = 1.0f - t;
    const float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
    return Point{w0 * c[0].x + w1 * c[1].x + w2 * c[2].x + w3 * c[3].x,
                 w0 * c[0].y + w1 * c[1].y + w2 * c[2].y + w3 * c[3].y};
}

bool less(float a, float b) { return std::strong_order(a, b) < 0; }

}  // namespace

std::optional<float> crossing(const Curve& curve, Point p0, Point p1) {
    const float dx = p1.x - p0.x, dy = p1.y - p0.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length < 0x1p-23f) return std::nullopt;
    const float ux = dx / length, uy = dy / length;
    std::optional<float> nearest;
    for (std::size_t seg = 0; seg < 2; ++seg) {
        const Point* c = &curve[seg * 3];
        std::array<float, 4> s{};
        for (std::size_t i = 0; i < 4; ++i) s[i] = ux * (c[i].y - p0.y) - uy * (c[i].x - p0.x);
        if (std::all_of(s.begin(), s.end(), [](float v) { return v > 0.0f; }) ||
            std::all_of(s.begin(), s.end(), [](float v) { return v < 0.0f; }))
            continue;
        // An end of the segment on the line is a root as it stands, not as near as the solver gets.
        Roots roots;
        if (s[0] == 0.0f) roots.add(0.0);
        if (s[3] == 0.0f) roots.add(1.0);
        const double s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3];
        cubic_roots(3.0 * s1 - s0 - 3.0 * s2 + s3, 3.0 * (s0 - 2.0 * s1 + s2), 3.0 * (s1 - s0), s0, roots);
        for (int i = 0; i < roots.n; ++i) {
            const double t = roots.t[static_cast<std::size_t>(i)];
            if (!(t >= -0x1p-150 && t <= 1.0 + 0x1p-24)) continue;
            const Point b = bezier(c, static_cast<float>(t));
            const float y = ux * (b.x - p0.x) + uy * (b.y - p0.y);
            if (y >= 0.0f && y <= length && (!nearest || less(y, *nearest))) nearest = y;
        }
    }
    return nearest;
}

std::optional<float> crossing_depth(const Curve& curve, Point min, Point max) {
    const std::array<Point, 5> corners{Point{min.x, min.y}, Point{max.x, min.y}, Point{max.x, max.y},
                                       Point{min.x, max.y}, Point{min.x, min.y}};
    const Point centre{(min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f};
    std::optional<float> least;
    for (std::size_t e = 0; e < 4; ++e) {
        const Point a = corners[e], b = corners[e + 1];
        const auto along = crossing(curve, a, b);
        if (!along) continue;
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        const Point at{a.x + *along * dx / length, a.y + *along * dy / length};
        const float depth = std::hypot(at.x - centre.x, at.y - centre.y);
        if (!least || less(depth, *least)) least = depth;
    }
    return least;
}

bool box_overlaps(const Curve& curve, Point min, Point max) {
    const auto [lo_x, hi_x] =
        std::minmax_element(curve.begin(), curve.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    const auto [lo_y, hi_y] =
        std::minmax_element(curve.begin(), curve.end(), [](const Point& a, const Point& b) { return a.y < b.y; });
    return !(max.x < lo_x->x || min.x > hi_x->x || max.y < lo_y->y || min.y > hi_y->y);
}

std::optional<PickedCord> pick_cord(const CordStore& store, Point centre, float half) {
    const Point min{centre.x - half, centre.y - half}, max{centre.x + half, centre.y + half};
    std::optional<PickedCord> aimed;
    float nearest = 0.0f;
    store.iter_all([&](const CordRef& ref, const Cord& c) {
        if (!(c.fade > 0.0f)) return;
        const Curve& route = c.anim.current.points;
        if (!box_overlaps(route, min, max)) return;
        const auto depth = crossing_depth(route, min, max);
        if (!depth || (aimed && !less(*depth, nearest))) return;
        nearest = *depth;
        aimed = PickedCord{CrossedCord::of(ref), c.anim.current.sub_class};
    });
    return aimed;
}

Point median(std::span<const Point> points) {
    if (points.empty()) return Point{0.0f, 0.0f};
    std::vector<float> xs, ys;
    xs.reserve(points.size());
    ys.reserve(points.size());
    for (const Point& p : points) {
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    std::sort(xs.begin(), xs.end(), less);
    std::sort(ys.begin(), ys.end(), less);
    const std::size_t mid = points.size() / 2;
    return Point{xs[mid], ys[mid]};
}

}  // namespace vantel::cord
