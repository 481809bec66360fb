#pragma once
// The layout debug overlay: the geometry the passes computed drawn over each panel (outer and
// content rectangles, inset bands, slot footprints, widget boxes by class, port arrows) and the
// panel's 8 px dot grid.
#include "vantel/graphics/path.hpp"
#include "vantel/layout/cache.hpp"
#include "vantel/layout/descriptor.hpp"

namespace vantel::graphics {
class ScaledGraphics;
}

namespace vantel::layout::debug {

using graphics::Color;

// The theme colours the overlay draws in, taken by role from the current theme's colours.
struct OverlayColours {
    Color magenta, bright_cyan, yellow, bright_blue, green, cyan, bright_yellow, red, bright_black, foreground;

    template <class Colors>
    static OverlayColours of(const Colors& c) {
        return {c.magenta, c.bright_cyan, c.yellow, c.bright_blue, c.green, c.cyan,
                c.bright_yellow, c.red, c.bright_black, c.foreground};
    }
};

enum class WidgetClass : std::uint8_t { Display, Led, Static, Interactive };
WidgetClass class_of(const widget_spec::WidgetSpec& spec) noexcept;

// Nothing for a panel not laid out yet (outer size 0 by 0). The origin is the panel's place on
// the canvas in canvas units.
void draw_panel_overlay(const descriptor::PanelDescriptor& d, const cache::LayoutCache& c, float origin_x,
                        float origin_y, graphics::ScaledGraphics& g, const OverlayColours& colours);
void draw_grid_dots(const cache::LayoutCache& c, float origin_x, float origin_y, graphics::ScaledGraphics& g,
                    const OverlayColours& colours);

}  // namespace vantel::layout::debug
