#pragma once
// The grip on a docked panel's inner edge, by which its width is dragged. One per docked panel
// (the preferences, the browser sidebar); the panel draws itself and tells the grip where it drew.
#include <optional>

#include "vantel/config/dock.hpp"
#include "vantel/graphics/path.hpp"
#include "vantel/utils/geometry.hpp"

namespace vantel::graphics {
class Scene;
}

namespace vantel::prefs {

struct Dock {
    static constexpr float kMinWidth = 200.0f;  // logical units
    static constexpr float kGripReach = 4.0f;   // logical units to either side of the inner edge

    bool held = false;
    float grab_x = 0.0f;                         // physical pixels, at the press
    float width_at_grab = 0.0f;                  // logical units, at the press
    graphics::Rect rect{};                       // physical pixels, as last drawn
    std::optional<config::dock::DockSide> side;  // none until drawn
    float width = 282.0f;                        // logical units
    bool hovered = false;
    bool within = false;  // the pointer over the dock or its grip, as the last move left it

    // The x of the edge that faces the canvas; none before the first draw.
    std::optional<float> inner_edge() const;
    bool on_grip(float x, float y, float scale) const;
    // On the dock, or on its grip.
    bool holds(float x, float y, float scale) const;
    // Takes the grip when the press lands on it.
    bool press(float x, float y, float scale);
    // While held: the width follows the pointer, at most half the window and at least kMinWidth.
    bool dragged(float x, float window_width, float scale);
    // A bar along the inner edge while the grip is held or hovered.
    void draw_grip(graphics::Scene& scene, float opacity, graphics::Color color, graphics::Rect at,
                   config::dock::DockSide at_side, float scale) const;

    bool operator==(const Dock&) const = default;
};

}  // namespace vantel::prefs
