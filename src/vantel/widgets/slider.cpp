/*
 * Maps one parameter's value to a place along a track and back. Drawing turns the value into a
 * fraction of the range, then lays down track, fill and thumb in that order, so the thumb stays on
 * top. Dragging and opening compute a new value and return it; the slider itself stores nothing,
 * so the caller has to apply the result.
 */
#include "vantel/widgets/slider.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::widgets::slider {

using vantel_core::param::clamp_val;

namespace {

// A bar 3 units thick gets a radius of 1.5, never more than half its shorter side.
float corner_for(float w, float h) { return std::min(2.0f, std::min(w, h) / 2.0f); }

}  // namespace

void draw_track(surface::ScaledGraphics& g, float x, float y, float width, float height, const theme::Theme& theme,
                bool hovered) {
    const theme::Colors& c = theme.current;
    g.draw_rounded_rect(x - width / 2.0f, y - height / 2.0f, x + width / 2.0f, y + height / 2.0f,
                        graphics::Corners::all(corner_for(width, height)), hovered ? c.surface_high : c.surface_mid);
}

void draw_thumb(surface::ScaledGraphics& g, float x, float y, float width, float height, bool vertical, float f,
                const theme::Theme& theme) {
    const float left = x - width / 2.0f, top = y - height / 2.0f;
    if (vertical) {
        const float at = top + (1.0f - f) * height;
        g.draw_line(left, at, left + width, at, 1.5f, theme.current.foreground);
    } else {
        const float at = left + f * width;
        g.draw_line(at, top, at, top + height, 1.5f, theme.current.foreground);
    }
}

// Screen y grows downward, so on a vertical track hi gives the top edge: centred at y 50 and 100
// high, fractions 0 to 0.25 span 75 to 100.
std::array<float, 4> span_between(float x, float y, float width, float height, bool vertical, float lo, float hi) {
    const float left = x - width / 2.0f, top = y - height / 2.0f;
    if (vertical) return {left, top + (1.0f - hi) * height, left + width, top + (1.0f - lo) * height};
    return {left + lo * width, top, left + hi * width, top + height};
}

void Slider::draw(surface::ScaledGraphics& g, float x, float y, const theme::Theme& theme, float value,
                  bool hovered) const {
    const theme::Colors& c = theme.current;
    draw_track(g, x, y, width, height, theme, hovered);
    // In a range of 20 to 100 the clamped zero is 20, the same place a reset goes to.
    const float start = resets_to_zero ? clamp_val(0.0f, min, max) : min;
    const float fz = linear::fraction(start, min, max), fv = linear::fraction(value, min, max);
    const float lo = std::min(fz, fv), hi = std::max(fz, fv);
    if (hi > lo) {
        const bool up = fv >= fz;  // the fill grows away from its start
        const auto [x0, y0, x1, y1] = span_between(x, y, width, height, vertical, lo, hi);
        const float r = corner_for(x1 - x0, y1 - y0);
        graphics::Corners corners;
        if (vertical && up)
            corners = {0, 0, r, r};
        else if (vertical)
            corners = {r, r, 0, 0};
        else if (up)
            corners = {r, 0, 0, r};
        else
            corners = {0, r, r, 0};
        g.draw_rounded_rect(x0, y0, x1, y1, corners, hovered ? c.muted : c.surface_high);
    }
    draw_thumb(g, x, y, width, height, vertical, fv, theme);
}

linear::Step Slider::handle_mouse_delta(float value, float dx, float dy) const {
    const float length = vertical ? height : width;
    // This also turns away a NaN length before it is divided by.
    if (!(length > 0.0f)) return {false, value};
    linear::check_range(min, max);
    if (!std::isfinite(value)) return {false, value};
    const float d = vertical ? -dy : dx;  // up raises a vertical slider
    // Over 200 units and a range of 0 to 10, a travel of 5 adds 0.25. Pushing on at a limit
    // returns the same value, reported as no change.
    const float next = clamp_val(value + (max - min) * d / length, min, max);
    return {next != value, next};
}

// Modes other than these two give the default, as does a reset without resets_to_zero.
float Slider::open(std::uint8_t mode, random::Random& rng) const {
    if (mode == linear::kRandomise) return linear::drawn_between(rng, min, max);
    if (mode == linear::kDoubleClickReset && resets_to_zero) return clamp_val(0.0f, min, max);
    return default_value;
}

}  // namespace vantel::widgets::slider
