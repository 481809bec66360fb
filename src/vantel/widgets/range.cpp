/*
 * Draws a two-handled band, picks the handle a press takes and turns drag travel into a new value
 * for that handle. Values are mapped to fractions of min to max for drawing and picking, while a
 * drag works in value units. Nothing is stored here: the caller passes both values in and gets the
 * moved one back in a Step.
 */
#include "vantel/widgets/range.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/slider.hpp"

namespace vantel::widgets::range {

using vantel_core::param::clamp_val;

namespace {

// A band a hand-edited project may hold: inverted, or with an end that is not a number.
bool sound_band(float low_value, float high_value) {
    // NaN and infinite ends are refused first; equal ends pass, since the handles may meet.
    return std::isfinite(low_value) && std::isfinite(high_value) && low_value <= high_value;
}

}  // namespace

const char* handle_name(Handle h) noexcept { return h == Handle::Low ? "Low" : "High"; }

void Range::draw(surface::ScaledGraphics& g, float x, float y, const theme::Theme& theme, float low_value,
                 float high_value, std::optional<float> level, bool hovered) const {
    const theme::Colors& c = theme.current;
    slider::draw_track(g, x, y, width, height, theme, hovered);
    const float left = x - width / 2.0f, top = y - height / 2.0f, bottom = top + height;
    const float fl = linear::fraction(low_value, min, max), fh = linear::fraction(high_value, min, max);
    // Handles at the same fraction leave no span to draw, only the two thumbs.
    if (sound_band(low_value, high_value) && fh > fl) {
        const auto [x0, y0, x1, y1] = slider::span_between(x, y, width, height, vertical, fl, fh);
        // The radius is at most half the thinner side, so a span 3 units wide gets 1.5.
        const float r = std::min(2.0f, std::min(x1 - x0, y1 - y0) / 2.0f);
        g.draw_rounded_rect(x0, y0, x1, y1, graphics::Corners::all(r), hovered ? c.muted : c.surface_high);
    }
    if (level) {
        const float fm = linear::fraction(*level, min, max);
        if (fm > 0.0f) {
            if (vertical)
                g.draw_rect(x - 1.0f, top + (1.0f - fm) * height, x + 1.0f, bottom, c.foreground);
            else
                g.draw_rect(left, y - 1.0f, left + fm * width, y + 1.0f, c.foreground);
        }
    }
    slider::draw_thumb(g, x, y, width, height, vertical, fl, theme);
    slider::draw_thumb(g, x, y, width, height, vertical, fh, theme);
}

Handle Range::nearest_handle(float low_value, float high_value, float px, float py, float cx, float cy) const {
    // A range without length leaves the pointer at 0. A vertical one is measured up from its
    // bottom edge: height 100, cy 50 and py 20 give 0.8.
    float pointer = 0.0f;
    if (vertical && height > 0.0f)
        pointer = (cy + height / 2.0f - py) / height;
    else if (!vertical && width > 0.0f)
        pointer = (px - (cx - width / 2.0f)) / width;
    const float mid = (linear::fraction(low_value, min, max) + linear::fraction(high_value, min, max)) / 2.0f;
    // When both handles share one value, a press beyond it takes High and one before it takes Low,
    // so they can be pulled apart either way.
    return pointer >= mid ? Handle::High : Handle::Low;
}

linear::Step Range::handle_mouse_delta(float low_value, float high_value, Handle handle, float dx, float dy) const {
    const float current = handle == Handle::High ? high_value : low_value;
    const float length = vertical ? height : width;
    if (!(length > 0.0f)) return {false, current};
    linear::check_range(min, max);
    // The moving handle is bounded by the other one.
    const float lo = handle == Handle::High ? low_value : min;
    const float hi = handle == Handle::High ? max : high_value;
    // Finite, ordered values may still lie outside min to max: a band of 1.2 to 1.5 on a range of
    // 0 to 1 would give High the bounds 1.2 and 1, which cannot be clamped to.
    if (!sound_band(low_value, high_value) || !(lo <= hi)) return {false, current};
    const float d = vertical ? -dy : dx;
    // Travel over the full length covers the full range: 20 units along a length of 100 on a range
    // of 0 to 10 adds 2.
    const float next = clamp_val(current + (max - min) * d / length, lo, hi);
    return {next != current, next};
}

std::pair<float, float> Range::band(const engine::ui_param_store::Settings& settings) const {
    return {settings.param(low).as_float(), settings.param(high).as_float()};
}

}  // namespace vantel::widgets::range
