/*
 * Works on the rectangle and side that the latest draw left behind, so nothing can be hit before
 * the first one. A press stores the pointer's x and the width at that moment. While the grip is
 * held, each move works out the width afresh from those two, so rounding and clamping do not add
 * up.
 */
#include "vantel/prefs/dock.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/graphics/scene.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::prefs {

using config::dock::DockSide;

std::optional<float> Dock::inner_edge() const {
    if (!side) return std::nullopt;
    return *side == DockSide::Left ? rect.right() : rect.x;
}

bool Dock::on_grip(float x, float y, float scale) const {
    const auto edge = inner_edge();
    return edge && std::abs(x - *edge) <= kGripReach * scale && y >= rect.y && y <= rect.bottom();
}

bool Dock::holds(float x, float y, float scale) const { return side && (rect.contains(x, y) || on_grip(x, y, scale)); }

bool Dock::press(float x, float y, float scale) {
    if (!on_grip(x, y, scale)) return false;
    held = true;
    grab_x = x;
    width_at_grab = rect.w / scale;
    return true;
}

bool Dock::dragged(float x, float window_width, float scale) {
    if (!held) return false;
    if (!side) vantel_core::fatal("held on a drawn dock");
    const float moved = (x - grab_x) / scale;
    const float wanted = width_at_grab + (*side == DockSide::Left ? moved : -moved);
    // The floor is applied last and wins: in a window 300 units wide half is 150, but the width is
    // 200.
    width = std::max(std::min(wanted, window_width * 0.5f), kMinWidth);
    return true;
}

void Dock::draw_grip(graphics::Scene& scene, float opacity, graphics::Color color, graphics::Rect at, DockSide at_side,
                     float scale) const {
    if (!held && !hovered) return;
    const float w = 2.0f * scale;
    const float x0 = at_side == DockSide::Left ? at.right() - w : at.x;
    const std::uint32_t mark = scene.mark();
    scene.rect({x0, at.y}, {x0 + w, at.bottom()});
    scene.fill(scene.since(mark), color.times_alpha(opacity * (held ? 0.6f : 0.3f)));
}

}  // namespace vantel::prefs
