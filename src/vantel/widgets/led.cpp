/*
 * Mixes a lamp's colour from its brightness and draws it as a circle or as a polygon with rounded
 * corners. The corner points come from one routine that works out its segment count from the size
 * of the span it fills, which lets draw() use a fixed array and other callers a vector.
 */
#include "vantel/widgets/led.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::widgets::led {

graphics::Color lamp_colour(const theme::Colors& c, theme::ThemeColor colour, float brightness) {
    return theme::mix(c.background, theme::pick(c, colour), brightness);
}

void Led::draw(surface::ScaledGraphics& g, float x, float y, const theme::Theme& theme, float brightness) const {
    const graphics::Color c = lamp_colour(theme.current, colour, brightness);
    if (is_rounded_square()) {
        std::array<graphics::Point, 20> points;  // four corners of four segments, made without allocating
        fill_rounded_rectangle_vertices(size, height, corner_radius, points);
        g.draw_polygon(points, x - size / 2.0f, y - height / 2.0f, c);
    } else {
        g.draw_circle(x, y, size, c);
    }
}

void fill_rounded_rectangle_vertices(float width, float height, float radius, std::span<graphics::Point> out) {
    // A corner of n segments needs n + 1 points, so a span of 20 gives 4 segments. The floor of 1
    // avoids dividing by zero below; a span of fewer than 8 points then fails the next test and is
    // left untouched.
    const int steps = std::max(static_cast<int>(out.size() / 4) - 1, 1);
    if (out.size() < 4 * static_cast<std::size_t>(steps + 1)) return;
    const float pi = std::numbers::pi_v<float>;
    const std::array<graphics::Point, 4> centres{
        {{radius, radius}, {width - radius, radius}, {width - radius, height - radius}, {radius, height - radius}}};
    std::size_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        // Each corner turns a quarter circle and starts at the angle where the one before ended,
        // so joining the points in order also draws the straight sides.
        const float start = pi + static_cast<float>(k) * pi / 2.0f;
        for (int i = 0; i <= steps; ++i) {
            const float a = start + static_cast<float>(i) / static_cast<float>(steps) * pi / 2.0f;
            out[n++] = {centres[k].x + radius * std::cos(a), centres[k].y + radius * std::sin(a)};
        }
    }
}

std::vector<graphics::Point> create_rounded_rectangle_vertices(float width, float height, float radius, int steps) {
    if (steps < 1) steps = 1;
    std::vector<graphics::Point> out(4 * static_cast<std::size_t>(steps + 1));
    fill_rounded_rectangle_vertices(width, height, radius, out);
    return out;
}

}  // namespace vantel::widgets::led
