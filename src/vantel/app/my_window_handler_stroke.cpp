// The held cut or teleport stroke: begun by its key or a canvas press, its crossed cords kept up
// by every drawn frame, finished by the release of either; and cord picking.
#include <set>
#include <string>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/messages/messages.hpp"
#include "vantel/patch/side_links.hpp"
#include "vantel/window_helper_shim/window_helper.hpp"

namespace vantel {

using vantel_core::ids::ModuleId;

void MyWindowHandler::begin_stroke(Stroke::Kind kind) { begin_stroke(kind, *window_); }

void MyWindowHandler::begin_stroke(Stroke::Kind kind, window_helper_shim::WindowHelper& window) {
    if (stroke) return;
    stroke = Stroke{{view_.pointer.x + view_.pan.x, view_.pointer.y + view_.pan.y}, kind, {}};
    window.set_cursor_visible(false);
}

void MyWindowHandler::apply_instrument() { apply_instrument(*window_); }

void MyWindowHandler::apply_instrument(window_helper_shim::WindowHelper& window) {
    if (!stroke) return;
    const Stroke held = std::move(*stroke);
    stroke.reset();
    window.set_cursor_visible(true);
    if (held.crossed.empty()) return;
    if (held.kind == Stroke::Kind::Teleport) {
        // A refused stroke changed nothing, so the document stays as it was.
        if (teleport_cords(held.crossed)) document_.mark_dirty(clock_->now());
        return;
    }
    const std::set<ModuleId> touched = world::remove_crossed(world_, held.crossed);
    for (ModuleId m : touched) rematerialize(m);
    recompute_graph_for(crew_);
    say("Cut " + messages::counted(held.crossed.size(), "cord"));
    document_.mark_dirty(clock_->now());
}

void MyWindowHandler::cancel_instrument() {
    if (!stroke) return;
    stroke.reset();
    window_->set_cursor_visible(true);
}

void MyWindowHandler::aim_cord_pick(float x, float y) {
    if (!cord_pick) return;
    const graphics::Rect canvas = canvas_rect();
    if (x < canvas.x || y < canvas.y || x >= canvas.right() || y >= canvas.bottom()) {
        cord_pick->aim.reset();
        return;
    }
    const float half = view_.scale_factor * 8.0f / view_.zoom;
    cord_pick->aim = cord::pick_cord(world_.cords, {x / view_.zoom + view_.pan.x, y / view_.zoom + view_.pan.y}, half);
}

bool MyWindowHandler::press_cord_pick(input::MouseButton button) {
    if (!cord_pick) return true;
    const std::optional<CordPick> was = end_cord_pick();
    // The preferences dock's cord tuning takes the aimed sub-class, when the dock is open.
    if (button.kind == input::MouseButton::Kind::Left && was->aim)
        if (prefs::Preferences* dock = open_preferences()) dock->sub_class = was->aim->sub_class;
    return false;
}

std::optional<MyWindowHandler::CordPick> MyWindowHandler::end_cord_pick() {
    std::optional<CordPick> was = std::move(cord_pick);
    cord_pick.reset();
    set_cursor(*window_, window_helper_shim::CursorIcon::Default);
    return was;
}

}  // namespace vantel
