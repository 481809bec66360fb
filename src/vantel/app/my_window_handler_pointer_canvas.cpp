// The canvas gestures the mouse map binds: a press starts the canvas hold (pan, rubber band,
// stroke, drag-zoom, or only click gestures), moves pan or zoom it, and its button's release
// selects, applies the stroke and runs the click gesture of a press that hardly moved.
#include <cmath>
#include <utility>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/window_helper_shim/window_helper.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel {

namespace {

using input::canvas::HoldKind;
using input::canvas::kNoClick;
using mousemap::ClickGesture;

// Packs a click gesture into one byte, so that the hold can carry it from press to release: 0 is
// the canvas menu, 1 the browser, and a view command is its own value plus 2, so command 3 becomes
// 5. gesture_of reads the same layout back, so the two must change together.
std::uint8_t code_of(ClickGesture g) {
    switch (g.kind) {
        case ClickGesture::Kind::CanvasMenu: return 0;
        case ClickGesture::Kind::Browser: return 1;
        case ClickGesture::Kind::View: return static_cast<std::uint8_t>(2 + static_cast<std::uint8_t>(g.command));
    }
    return kNoClick;
}

// The caller must rule out kNoClick first, as release_canvas_hold does. Anything but 0 and 1 is
// taken for a view command here, with no range check.
ClickGesture gesture_of(std::uint8_t code) {
    if (code == 0) return ClickGesture::canvas_menu();
    if (code == 1) return ClickGesture::browser();
    return ClickGesture::view(static_cast<input::view::ViewCommand>(code - 2));
}

}  // namespace

// Built from the settings at each call, so the wheel and a drag-zoom follow the values in force at
// that event.
input::wheel::WheelTuning MyWindowHandler::wheel_tuning() const {
    const auto& p = files_.settings.value().pointer;
    return {p.zoom_direction == config::ZoomDirection::ZoomsIn, p.zoom_speed, p.wheel_step};
}

// Returns true when nothing is bound to the press, so the caller may go on with it, and false once
// the canvas has taken it.
bool MyWindowHandler::press_canvas(window_helper_shim::WindowHelper& window, input::MouseButton button,
                                   mousemap::Scope scope) {
    const mousemap::Press bound = files_.mousemap.value().press(button, modifiers, scope);
    if (!bound.is_bound()) return true;
    const graphics::Point pointer{view_.pointer.x, view_.pointer.y};
    // Adding the pan turns a pointer position into a canvas position: pointer x 100 with pan x 40
    // is canvas x 140.
    const graphics::Point on_canvas{pointer.x + view_.pan.x, pointer.y + view_.pan.y};
    // Open menus close first, so that a canvas menu bound to the double click stays open.
    close_menu();
    // The click counter is told of a press only when a double click is bound to it, since the left
    // test runs first.
    if (bound.double_click && clicks.canvas.press(button, pointer, clock_->now(), double_click_window()))
        run_click(*bound.double_click, window);
    // A drag bound to the same trigger still starts its hold.
    Dragging::CanvasHold hold;
    hold.button = button;
    hold.press = pointer_pixels();
    // The click is only stored here. Whether the press was a click is known at release, from how
    // far the pointer went.
    hold.click = bound.click ? code_of(*bound.click) : kNoClick;
    // With no drag bound the kind keeps its default and the hold still starts, because the release
    // needs it to run the click.
    if (bound.drag) switch (*bound.drag) {
            case mousemap::DragGesture::Pan: hold.kind = HoldKind::Pan; break;
            case mousemap::DragGesture::Select:
                hold.kind = HoldKind::Select;
                // The band's fixed corner is kept in canvas units, so it stays on the same spot of
                // the canvas if the view pans during the hold. The zoom anchor below is in pixels
                // instead, a fixed point of the window.
                hold.anchor = on_canvas;
                break;
            case mousemap::DragGesture::Cut:
            case mousemap::DragGesture::Teleport:
                hold.kind = HoldKind::Stroke;
                begin_stroke(
                    *bound.drag == mousemap::DragGesture::Teleport ? Stroke::Kind::Teleport : Stroke::Kind::Cut,
                    window);
                break;
            case mousemap::DragGesture::Zoom:
                hold.kind = HoldKind::Zoom;
                hold.anchor = pointer_pixels();
                break;
        }
    dragging_ = Dragging{hold};
    return false;
}

// Handles a further button pressed while something is held. During a canvas hold it returns false
// whatever the button is bound to, so no second gesture starts. A button that pans is remembered,
// and the first such button is kept.
bool MyWindowHandler::press_under_canvas_hold(input::MouseButton button) {
    const bool pans = files_.mousemap.value().pans(button, modifiers);
    if (!dragging_) return true;
    auto* hold = std::get_if<Dragging::CanvasHold>(&dragging_->v);
    if (!hold) return true;
    if (pans && !hold->pan_button) hold->pan_button = button;
    return false;
}

// Call only while a canvas hold is in dragging_; anything else ends in the fatal call.
void MyWindowHandler::move_canvas_hold(float dx, float dy) {
    auto* hold = dragging_ ? std::get_if<Dragging::CanvasHold>(&dragging_->v) : nullptr;
    if (!hold) vantel_core::fatal("a canvas drag is held");
    // A pan button adds panning to whichever kind of hold is running, so a band or a stroke can go
    // on while the view moves.
    if (hold->kind == HoldKind::Pan || hold->pan_button) {
        // Subtracting keeps the same canvas point under the pointer: the pointer goes 10 right,
        // the pan drops by 10, and their sum is unchanged.
        view_.pan.x -= dx;
        view_.pan.y -= dy;
        view_.motion.panned(view_.zoom);
    }
    // Not an else branch: a zoom hold with a pan button down pans and zooms on the same move.
    if (hold->kind == HoldKind::Zoom) {
        // The movement is in canvas units, so the zoom factor turns it back into pixels: 5 units
        // at zoom 2 are 10 pixels.
        const float change = input::wheel::zoom_change(dy * view_.zoom, view_.scale_factor, wheel_tuning());
        view_.motion.zoom_by(change, utils::view::Anchor::fixed({hold->anchor.x, hold->anchor.y}));
    }
}

// The hold comes by value, so it stays readable whatever happens to dragging_ meanwhile.
void MyWindowHandler::release_canvas_hold(Dragging::CanvasHold hold, window_helper_shim::WindowHelper& window) {
    switch (hold.kind) {
        case HoldKind::Select: {
            // The band replaces the selection instead of adding to it, so a band around no panel
            // leaves nothing selected.
            selection_.clear();
            const auto band = input::canvas::Band::between(
                hold.anchor, {view_.pointer.x + view_.pan.x, view_.pointer.y + view_.pan.y});
            for (const auto& [id, panel] : world_.panels) {
                const auto r = panel.rect();
                // A panel counts by its centre, not by overlap: one at x 100 with width 40 needs x
                // 120 inside the band. Panels that give no rectangle are passed over.
                if (r && band.holds({r->x + r->w * 0.5f, r->y + r->h * 0.5f})) selection_.insert(id);
            }
            settle_editors();
            break;
        }
        case HoldKind::Stroke: apply_instrument(window); break;
        case HoldKind::Pan:
        case HoldKind::Zoom:
        case HoldKind::None: break;
    }
    // Runs after the work of the hold's kind, so a short press with both a select drag and a click
    // bound clears the old selection before its click gesture runs.
    if (hold.click != kNoClick && input::canvas::is_click(hold.press, pointer_pixels(), view_.scale_factor))
        run_click(gesture_of(hold.click), window);
}

// Shared by the double click, which runs at the press, and the single click, which runs at the
// release.
void MyWindowHandler::run_click(mousemap::ClickGesture gesture, window_helper_shim::WindowHelper&) {
    switch (gesture.kind) {
        case ClickGesture::Kind::CanvasMenu: open_canvas_menu(); return;
        case ClickGesture::Kind::Browser: open_browser(); return;
        case ClickGesture::Kind::View: run_view(gesture.command); return;
    }
}

}  // namespace vantel
