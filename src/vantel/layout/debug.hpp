#pragma once
// The layout debug overlay: the geometry the passes computed drawn over each panel (outer and
// content rectangles, inset bands, slot footprints, widget boxes by class, port arrows), the
// panel's 8 px dot grid and the legend naming the colours.
#include <array>
#include <string_view>

#include "vantel/graphics/path.hpp"
#include "vantel/layout/cache.hpp"
#include "vantel/layout/descriptor.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::fonts {
class Fonts;
}

namespace vantel::layout::debug {

using graphics::Color;

// The theme colours the overlay draws in, taken by role from the current theme's colours.
struct OverlayColours {
    Color magenta, bright_cyan, yellow, bright_blue, green, cyan, bright_yellow, red, bright_black, foreground,
        background;

    template <class Colors>
    static OverlayColours of(const Colors& c) {
        return {c.magenta,       c.bright_cyan, c.yellow,       c.bright_blue, c.green,     c.cyan,
                c.bright_yellow, c.red,         c.bright_black, c.foreground,  c.background};
    }
};

enum class WidgetClass : std::uint8_t { Display, Led, Static, Interactive };
WidgetClass class_of(const widget_spec::WidgetSpec& spec) noexcept;

// Nothing for a panel not laid out yet (outer size 0 by 0). The origin is the panel's place on
// the canvas in canvas units.
void draw_panel_overlay(const descriptor::PanelDescriptor& d, const cache::LayoutCache& c, float origin_x,
                        float origin_y, surface::ScaledGraphics& g, const OverlayColours& colours);
void draw_grid_dots(const cache::LayoutCache& c, float origin_x, float origin_y, surface::ScaledGraphics& g,
                    const OverlayColours& colours);

// The key to the overlay's colours, in the window's top-right corner.
class LegendOverlay {
public:
    struct Entry {
        std::string_view label;
        Color OverlayColours::*colour;
    };
    static constexpr std::string_view kTitle = "layout debug (Shift+L)";
    static constexpr std::array<Entry, 9> kEntries{{
        {"panel outer", &OverlayColours::magenta},
        {"content rect", &OverlayColours::bright_cyan},
        {"chrome strip", &OverlayColours::yellow},
        {"slot footprint", &OverlayColours::bright_blue},
        {"interactive", &OverlayColours::green},
        {"display widget", &OverlayColours::cyan},
        {"led / metering", &OverlayColours::bright_yellow},
        {"port arrow", &OverlayColours::red},
        {"grid (fine/major)", &OverlayColours::cyan},
    }};

    // `right` is the window's right edge in the units the scene is drawn in.
    void draw(surface::ScaledGraphics& g, float right, fonts::Fonts& fonts, const OverlayColours& colours) const;
};

}  // namespace vantel::layout::debug
