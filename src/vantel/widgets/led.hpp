#pragma once
// A single lamp of a module panel: a circle or a rounded square, mixed from the theme's
// background up to its colour by the brightness the panel's LED bank gives it.
#include <cstdint>
#include <span>
#include <vector>

#include "vantel/theme/colors.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel_core/param.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}

namespace vantel::widgets::led {

using vantel_core::param::LedId;

// Stored as a 32-bit number; any value but 1 is drawn as a circle.
enum class LedShape : std::uint32_t { Circle = 0, RoundedSquare = 1 };

struct Led {
    LedShape shape = LedShape::Circle;
    float size = 3.0f;  // a circle's radius, a rounded square's width (panel units)
    float height = 0.0f;
    float corner_radius = 0.0f;
    LedId led{};
    theme::ThemeColor colour = theme::ThemeColor::Red;

    bool is_rounded_square() const { return static_cast<std::uint32_t>(shape) == 1; }
    // Centred on the logical point (x, y); brightness 0 is the background, 1 the full colour.
    void draw(surface::ScaledGraphics& g, float x, float y, const theme::Theme& theme, float brightness) const;
};

// The lit colour at `brightness`: mixed component by component with the background, alpha too.
graphics::Color lamp_colour(const theme::Colors& c, theme::ThemeColor colour, float brightness);

// The outline of the rectangle (0, 0)..(width, height) with circular corners of `radius`, each
// corner `steps` segments, clockwise on screen starting at the top-left arc's lower end:
// 4 x (steps + 1) points. Callers add the rectangle's top-left corner.
std::vector<graphics::Point> create_rounded_rectangle_vertices(float width, float height, float radius, int steps);
// The same into `out`, of 4 x (steps + 1) points, for a caller that draws every frame.
void fill_rounded_rectangle_vertices(float width, float height, float radius, std::span<graphics::Point> out);

}  // namespace vantel::widgets::led
