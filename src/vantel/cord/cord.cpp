/*
 * Eases a cord's route towards its target, fades it by whether an end is in view, and draws it as
 * two joined curves. update works from the ends as they stand and stores the result in anim and
 * fade. draw only reads those two, so a moved end shows after the next update.
 */
#include "vantel/cord/cord.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/cord/tuning.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::cord {

namespace {
bool inside(Point p, const ViewRect& r) { return p.x >= r.min_x && p.x <= r.max_x && p.y >= r.min_y && p.y <= r.max_y; }
}  // namespace

Cord Cord::make(const CordPort& start, const CordPort& end, const RouteTuning& tuning) {
    return Cord{start, end, 1.0f, CordAnimState::settled(route_target(start, end, tuning))};
}

void Cord::update(float dt, const std::optional<ViewRect>& view, const RouteTuning& tuning) {
    anim.tick(route_target(start, end, tuning), dt * 1000.0f, tuning);
    if (!view) return;
    // One end in view is enough; a cord that merely passes through the view with both ends outside
    // fades out.
    const float goal = (inside(start.position, *view) || inside(end.position, *view)) ? 1.0f : 0.0f;
    // Each step covers a share of the remaining gap: at dt 0.016 the share is 0.112, so 0 goes to
    // 0.112, then to about 0.211. The cap at 1 keeps a long frame from overshooting the goal.
    fade = fade + std::min(7.0f * dt, 1.0f) * (goal - fade);
    // Snap so that a faded cord reaches exactly 0 and stops being drawn.
    if (std::fabs(fade - goal) < 0.005f) fade = goal;
}

void Cord::draw(surface::ScaledGraphics& g, const theme::Theme& theme, bool signal, float middle,
                const std::optional<ViewRect>& view, const std::optional<graphics::Color>& color) const {
    if (fade <= 0.0f) return;
    graphics::Color c = color ? *color : (signal ? theme.current.foreground : theme.current.magenta);
    const float A = c.a * fade;

    const auto& pts = anim.current.points;
    if (view) {
        // A Bézier curve stays within the box of its control points, so a box off the view means
        // nothing to draw.
        float lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
        for (const Point& p : pts) {
            if (!std::isnan(p.x)) lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
            if (!std::isnan(p.y)) lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
        }
        if (lo_x > view->max_x || lo_y > view->max_y || view->min_x > hi_x || view->min_y > hi_y) return;
    }

    if (middle >= 1.0f) {
        c.a = A;
        g.draw_bezier_pair(pts, 1.0f, c);
        return;
    }
    // With middle 0.2 and A 1, the opacity runs 1, 0.4, 0.2 towards the joint. Both gradients hold
    // a_far at pts[3], so no step shows there.
    const float a_mid = (middle + (1.0f - middle) * 0.25f) * A;
    const float a_far = middle * A;
    auto with = [&](float alpha) { return graphics::Color{c.r, c.g, c.b, alpha}; };
    const graphics::GradientStop first[3] = {{0.0f, with(A)}, {0.5f, with(a_mid)}, {1.0f, with(a_far)}};
    const graphics::GradientStop second[3] = {{0.0f, with(a_far)}, {0.5f, with(a_mid)}, {1.0f, with(A)}};
    auto at = [](Point p) { return graphics::Vec2{p.x, p.y}; };
    g.draw_bezier_pair_split(pts, 1.0f, graphics::LinearGradient(at(pts[0]), at(pts[3]), first),
                             graphics::LinearGradient(at(pts[3]), at(pts[6]), second));
}

}  // namespace vantel::cord
