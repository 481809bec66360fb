#pragma once
// The drawing interface of every widget, panel and cord, in canvas units at the current zoom.
// Only the operations drawn so far are declared; the renderer implements them.
#include <array>

#include "vantel/cord/port.hpp"

namespace vantel::graphics {

using Point = vantel::cord::Point;

struct Color {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    bool operator==(const Color&) const = default;
};

struct GradientStop {
    float offset = 0.0f;
    Color color;
    bool operator==(const GradientStop&) const = default;
};

class ScaledGraphics {
public:
    virtual ~ScaledGraphics() = default;
    // Strokes points 0..3 and 3..6 as two cubic segments of one path.
    virtual void draw_bezier_pair(const std::array<Point, 7>& points, float width, Color color) = 0;
    // Strokes each segment with its own linear gradient, running from its first to its last point.
    virtual void draw_bezier_pair_split(const std::array<Point, 7>& points, float width,
                                        const std::array<GradientStop, 3>& first,
                                        const std::array<GradientStop, 3>& second) = 0;
};

}  // namespace vantel::graphics
