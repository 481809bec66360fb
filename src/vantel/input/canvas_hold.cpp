/*
 * Measures how far a press has travelled and sorts a band's corners.
 */
#include "vantel/input/canvas_hold.hpp"

#include <algorithm>
#include <cmath>

namespace vantel::input::canvas {

bool is_click(graphics::Point press, graphics::Point now, float scale_factor) {
    // At a scale factor of 2, 5 physical pixels are 2.5 logical ones, still a click.
    return std::hypot(now.x - press.x, now.y - press.y) / scale_factor < kClickTravel;
}

Band Band::between(graphics::Point a, graphics::Point b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

}  // namespace vantel::input::canvas
