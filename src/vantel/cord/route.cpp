/*
 * Computes the seven control points of a cord's route from its two ports. It works in a local
 * frame with one port at the origin, its direction along +x and the other port at y of 0 or more,
 * so mirrored layouts share one set of weights. The angles there choose a sub-class, whose weights
 * give lengths relative to the distance between the ports. The points are then mapped back to the
 * canvas in start-to-end order.
 */
#include "vantel/cord/route.hpp"

#include <cmath>

#include "vantel/cord/tuning.hpp"

namespace vantel::cord {

namespace {

float dot(Point p, Point q) { return p.x * q.x + p.y * q.y; }
float cross(Point p, Point q) { return p.x * q.y - p.y * q.x; }
Point sub(Point p, Point q) { return {p.x - q.x, p.y - q.y}; }
float length(Point p) { return std::sqrt(p.x * p.x + p.y * p.y); }

}  // namespace

RouteShape route_target(const CordPort& start, const CordPort& end, const RouteTuning& tuning) {
    const Thresholds& th = tuning.thresholds;

    // Work from the end that faces the other less.
    Point B = sub(end.position, start.position);
    const float dist = length(B);
    bool swap = false;
    if (!(dist < 1e-6f)) {
        const float cs0 = dot(B, start.direction) / dist;
        const float ce0 = -dot(B, end.direction) / dist;
        // With cs0 0.2 and ce0 0.9 the ends swap and the working cs becomes 0.9; equal values keep
        // the given order.
        swap = ce0 > cs0;
    }
    const CordPort& ws = swap ? end : start;
    const CordPort& we = swap ? start : end;
    const Point S = ws.position, s = ws.direction, E = we.position, e = we.direction;
    B = sub(E, S);

    const float a = dot(B, s);
    const float b = cross(s, B);
    const float H = std::sqrt(b * b + a * a);

    const bool mirrored = (H >= 1e-6f) && (b < 0.0f);
    const float m = mirrored ? -1.0f : 1.0f;
    const Point X = s;
    const Point Y{m * -s.y, m * s.x};

    RouteShape out;
    // Coinciding ports give no direction to divide by, so all points collapse onto the start and
    // the other fields keep their defaults.
    if (H < 1e-6f) {
        out.points.fill(start.position);
        return out;
    }

    // The cosine and sine of the angle from s to the other port: a = 3, b = -4 gives H = 5,
    // mirrored, cs 0.6 and lat 0.8.
    const float cs = a / H;
    const float lat = m * b / H;
    const float d_se = dot(s, e);
    const float cr = m * cross(s, e);
    const float ce = -(d_se * cs + cr * lat);
    const float coax = std::fabs(cs) / std::fmax(std::fabs(lat) + std::fabs(cs), 1e-6f);

    SubClass sc;
    // Directions more across than along each other take the side classes; a tie falls to the
    // parallel ones below, where the sign of d_se tells opposed from alike.
    if (std::fabs(cross(s, e)) > std::fabs(d_se)) {
        if (cr > 0.0f)
            sc = cs < th.ed1_0_tilt_cs ? SubClass::RightOff : SubClass::RightTilt;
        else
            sc = SubClass::Left;
    } else if (d_se < 0.0f) {
        sc = cs < th.ed0_1_back_to_back ? SubClass::DownBack : SubClass::DownFace;
    } else if (coax > th.ed0_m1_high_coax) {
        sc = SubClass::UpHighCoax;
    } else if (cs > th.ed0_m1_tilted_cs) {
        sc = SubClass::UpTilted;
    } else {
        sc = SubClass::UpBalanced;
    }

    const SubClassCoeffs& co = tuning.coefficients[sc];
    const RouteFeatures f{cs, ce, lat, coax};
    const float t = co.t.evaluate(f);
    const float P = co.P.evaluate(f);
    // fmax takes the floor for a lever that is not a number.
    const float K1 = std::fmax(co.k1.evaluate(f), th.k_min);
    const float K2 = std::fmax(co.k2.evaluate(f), th.k_min);
    const float LS = std::fmax(co.ls.evaluate(f), th.k_min);
    const float LE = std::fmax(co.le.evaluate(f), th.k_min);
    const float alpha = co.alpha.evaluate(f);

    const float d = H;
    const Point n = H > 1e-6f ? Point{lat, -cs} : Point{1.0f, 0.0f};
    // u runs along the straight line between the ports and n square to it, so t places the joint
    // along that line and P beside it. With cs 1, lat 0, d 100, t 0.5 and P 0.1, M is (50, -10).
    const Point u{-n.y, n.x};
    const Point M{t * d * u.x + P * d * n.x, t * d * u.y + P * d * n.y};
    const float ca = std::cos(alpha), sa = std::sin(alpha);
    // The tangent at the joint: p[2], M and p[4] lie on one line along it, which keeps the two
    // segments from meeting in a kink.
    const Point tau{ca * u.x + sa * n.x, ca * u.y + sa * n.y};
    const Point endp{a, m * b};

    std::array<Point, 7> p;
    p[0] = {0.0f, 0.0f};
    p[1] = {LS * d, 0.0f};
    p[2] = {M.x - K1 * d * tau.x, M.y - K1 * d * tau.y};
    p[3] = M;
    p[4] = {M.x + K2 * d * tau.x, M.y + K2 * d * tau.y};
    p[5] = {endp.x + LE * d * d_se, endp.y + LE * d * cr};
    p[6] = endp;

    for (std::size_t i = 0; i < 7; ++i) {
        const Point q = p[i];
        // Undoes the swap, so index 0 is again the caller's start.
        const std::size_t at = swap ? 6 - i : i;
        out.points[at] = {S.x + q.x * X.x + q.y * Y.x, S.y + q.x * X.y + q.y * Y.y};
    }
    out.sub_class = sc;
    out.mirrored = mirrored;
    out.swapped = swap;
    return out;
}

float route_distance(const RouteShape& a, const RouteShape& b) noexcept {
    float best = 0.0f;
    // Points 0 and 6 are not compared: routes differing only there measure 0.
    for (std::size_t i = 1; i <= 5; ++i) {
        const float dd = length(sub(a.points[i], b.points[i]));
        if (dd > best) best = dd;  // a NaN distance never compares greater
    }
    return best;
}

}  // namespace vantel::cord
