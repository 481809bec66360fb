/*
 * Moves the view by springs, either zooming about an anchor or gliding between two whole views.
 * The zoom spring works on the logarithm of the zoom, so equal steps are equal ratios. The zoom
 * and glide calls only set targets; advance then steps the springs and returns the next view, or
 * none at rest. A running glide goes first and keeps the zoom spring at its current zoom, so a
 * zoom that interrupts it starts from there.
 */
#include "vantel/utils/view.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/utils/zoom.hpp"

namespace vantel::utils::view {

namespace {

// Below these the spring counts as still (first test) or is put at rest (second test).
constexpr float kStill = 1e-5f;
constexpr float kSettle = 1e-4f;

butter_spring::Spring spring_at(float value, float target) {
    return butter_spring::Spring{value, 0.0f, target, kStiffness, kDamping, std::nullopt};
}

bool within(const butter_spring::Spring& s, float target, float eps) {
    return std::abs(s.value - target) < eps && std::abs(s.velocity) < eps;
}

Point screen_of(Point point, View v) { return {(point.x - v.pan.x) * v.zoom, (point.y - v.pan.y) * v.zoom}; }

}  // namespace

Motion::Motion(float initial_zoom) {
    const float ln = std::log(initial_zoom);
    zoom = spring_at(ln, ln);
}

std::optional<View> Motion::advance(float dt, View view, Point pointer, Point centre) {
    if (glide) return advance_glide(dt);
    if (within(zoom, zoom.target, kStill)) return std::nullopt;
    butter_spring::in_steps(dt, [&](float h) { zoom.update(h); });
    // Snapping to the target lets this call return the final view and the next one return none.
    if (within(zoom, zoom.target, kSettle)) {
        zoom.value = zoom.target;
        zoom.velocity = 0.0f;
    }
    const float z = zoom::clamp(std::exp(zoom.value));
    // With pan 0, zoom 1 and the anchor at 100, zooming to 2 gives pan 50, and (100 - 50) * 2 is
    // 100 again.
    const Point a = anchor.kind == Anchor::Kind::Pointer  ? pointer
                    : anchor.kind == Anchor::Kind::Centre ? centre
                                                          : anchor.at;
    // The anchor's canvas point stays under it.
    return View{{a.x / view.zoom + view.pan.x - a.x / z, a.y / view.zoom + view.pan.y - a.y / z}, z};
}

std::optional<View> Motion::advance_glide(float dt) {
    Glide& g = *glide;
    butter_spring::in_steps(dt, [&](float h) { g.progress.update(h); });
    if (within(g.progress, 1.0f, kSettle)) {
        // Copied because the reset below destroys what g refers to.
        const View end = g.end;
        zoom.value = std::log(end.zoom);
        zoom.velocity = 0.0f;
        glide.reset();
        return end;
    }
    const float s = g.progress.value;
    const float ln0 = std::log(g.start.zoom);
    // Halfway from zoom 1 to 4 is 2, not 2.5.
    const float z = std::exp(ln0 + (std::log(g.end.zoom) - ln0) * s);
    const Point at{g.from.x + (g.to.x - g.from.x) * s, g.from.y + (g.to.y - g.from.y) * s};
    zoom.value = std::log(z);
    zoom.velocity = 0.0f;
    return View{{g.point.x - at.x / z, g.point.y - at.y / z}, z};
}

void Motion::drop_view_changes() {
    glide.reset();
    double_memory.reset();
}

void Motion::zoom_by(float delta, Anchor at) {
    drop_view_changes();
    anchor = at;
    // Added to the target, not the current value, so quick successive steps add up.
    zoom.target = zoom::clamp_ln(zoom.target + delta);
}

void Motion::zoom_to(float z, Anchor at) {
    drop_view_changes();
    anchor = at;
    zoom.target = std::log(zoom::clamp(z));
}

void Motion::toggle_double(View view, Point at) { toggle_double(view, Anchor::fixed(at), at); }

void Motion::toggle_double(View view, Anchor zoom_anchor, Point back_at) {
    if (!double_memory) {
        // Remembered only after zoom_to, which clears double_memory.
        const View before = view;
        zoom_to(view.zoom * 2.0f, zoom_anchor);
        double_memory = before;
        return;
    }
    const View back = *double_memory;
    const Point point{back_at.x / back.zoom + back.pan.x, back_at.y / back.zoom + back.pan.y};
    glide_to(view, back, point, back_at);
}

void Motion::glide_to(View from, View to, Point point, Point at) {
    double_memory.reset();
    zoom = spring_at(std::log(from.zoom), std::log(to.zoom));
    glide = Glide{spring_at(0.0f, 1.0f), from, to, point, screen_of(point, from), at};
}

void Motion::panned(float z) {
    if (!glide) return;
    // Stops the zoom where it is too; without a glide, a running zoom goes on.
    glide.reset();
    const float ln = std::log(z);
    zoom = spring_at(ln, ln);
}

std::optional<View> fit(Rect bounds, Rect canvas, float margin) {
    // Written as negations so that NaN sizes are refused too.
    if (!(bounds.w > 0.0f) || !(bounds.h > 0.0f)) return std::nullopt;
    // The floor of 1 keeps the zoom positive when the margins exceed the canvas.
    const float zx = std::max(canvas.w - 2.0f * margin, 1.0f) / bounds.w;
    const float zy = std::max(canvas.h - 2.0f * margin, 1.0f) / bounds.h;
    const float z = zoom::clamp(std::min(zx, zy));
    const Point c = bounds.centre();
    const Point at = canvas.centre();
    return View{{c.x - at.x / z, c.y - at.y / z}, z};
}

}  // namespace vantel::utils::view
