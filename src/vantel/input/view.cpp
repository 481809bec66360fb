/*
 * Moves the view in two stages: run_view starts a motion in the view state, and advance_view asks
 * that motion for the next view on each frame and writes zoom and pan back.
 */
#include "vantel/input/view.hpp"

#include <algorithm>
#include <optional>

namespace vantel::input::view {

namespace {

using utils::view::Anchor;

// In logical pixels: the strip at the canvas's top that the whole-view commands leave free, and
// the room `Fit` keeps around the patch.
constexpr float kTopStrip = 28.0f;
constexpr float kFitMargin = 48.0f;

Rect reduced_canvas(const ViewState& s) {
    const float strip = kTopStrip * s.scale_factor;
    // The height stops at 0 when the canvas is shorter than the strip.
    return {s.canvas.x, s.canvas.y + strip, s.canvas.w, std::max(s.canvas.h - strip, 0.0f)};
}

std::optional<Rect> union_of(std::span<const Rect> boxes) {
    if (boxes.empty()) return std::nullopt;
    float x0 = boxes[0].x, y0 = boxes[0].y, x1 = boxes[0].x + boxes[0].w, y1 = boxes[0].y + boxes[0].h;
    for (const Rect& b : boxes.subspan(1)) {
        x0 = std::min(x0, b.x);
        y0 = std::min(y0, b.y);
        x1 = std::max(x1, b.x + b.w);
        y1 = std::max(y1, b.y + b.h);
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void run_view(ViewState& s, ViewCommand command, std::span<const Rect> panels) {
    switch (command) {
        case ViewCommand::ResetZoom: s.motion.zoom_to(1.0f, Anchor::centre()); return;
        case ViewCommand::Fit: {
            const auto bounds = union_of(panels);
            // Without panels there is nothing to fit, and the view stays as it is.
            if (!bounds) return;
            const Rect area = reduced_canvas(s);
            const auto fitted = utils::view::fit(*bounds, area, kFitMargin * s.scale_factor);
            if (!fitted) return;
            s.motion.glide_to(s.view(), *fitted, bounds->centre(), area.centre());
            return;
        }
        case ViewCommand::ToggleDouble:
            s.motion.toggle_double(s.view(), Anchor::pointer(), reduced_canvas(s).centre());
            return;
    }
}

void advance_view(ViewState& s, float dt) {
    // The stored pointer is divided by zoom, so this gives physical pixels again.
    const Point pointer{s.pointer.x * s.zoom, s.pointer.y * s.zoom};
    const auto next = s.motion.advance(dt, s.view(), pointer, s.canvas.centre());
    if (!next) return;
    // Needs the old zoom, so it comes before s.zoom is overwritten. Going from zoom 1 to 2 turns a
    // stored pointer of (100,50) into (50,25), the same spot on the screen.
    const float ratio = next->zoom / s.zoom;
    s.pointer = {s.pointer.x / ratio, s.pointer.y / ratio};
    s.zoom = next->zoom;
    s.pan = next->pan;
}

}  // namespace vantel::input::view
