/*
 * Maps a gain to a position on a vertical track and back. A gain becomes decibels first, then goes
 * through the scale chosen when the fader is built, giving a travel of 0 at the bottom and 1 at
 * the top. Drawing and dragging share that mapping, and a drag then applies its inverse. The fader
 * stores no current value: the gain and the drag residual come from the caller at each call.
 */
#include "vantel/widgets/fader.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/meter.hpp"

namespace vantel::widgets::fader {

using vantel_core::param::clamp_val;

float console_travel(float relative_db) { return meter::meter_fraction(relative_db); }

float console_db(float travel) {
    const auto& p = meter::kLawPoints;
    // The negated test also sends a travel that is not a number to the quietest level.
    if (!(travel > 0.0f)) return p.front()[0];
    if (travel >= 1.0f) return p.back()[0];
    // Finds the first law point above the travel and interpolates from the one before it. A travel
    // of 0.4 lies between (-30, 0.3) and (-20, 0.5), so it gives -30 + 0.1 / 0.2 * 10 = -25 dB.
    for (std::size_t i = 1; i < p.size(); ++i)
        if (travel < p[i][1]) {
            const auto& a = p[i - 1];
            const auto& b = p[i];
            return a[0] + (travel - a[1]) / (b[1] - a[1]) * (b[0] - a[0]);
        }
    return p.back()[0];
}

Fader Fader::build(ParamId param, float width, float travel, float min, float max, float default_value) {
    const float min_db = meter::to_db(min), max_db = meter::to_db(max);
    Fader f{.param = param, .width = width, .height = travel, .min = min, .max = max, .default_value = default_value};
    // A gain of 0 has no finite decibel level to put at the bottom of a straight scale.
    // reference_db is the bottom level in this branch but the top one under the console law.
    if (min > 0.0f) {
        f.scale = FaderScale::Decibel;
        f.reference_db = min_db;
        f.top_db = max_db;
    } else {
        f.scale = FaderScale::Console;
        f.reference_db = max_db;
        f.top_db = max_db;
    }
    return f;
}

float Fader::travel_of_db(float db) const {
    if (scale == FaderScale::Console) return console_travel(db - reference_db);
    const float span = top_db - reference_db;
    // A fader whose two levels meet has no travel to spread them over.
    if (!(span > 0.0f)) return 0.0f;
    const float t = (db - reference_db) / span;
    return std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
}

void Fader::draw(surface::ScaledGraphics& g, float x, float y, const theme::Theme& theme, float value,
                 const meter::LevelMeter& meter, bool hovered) const {
    const theme::Colors& c = theme.current;
    const float left = x - width / 2.0f, top = y - height / 2.0f, bottom = top + height;
    const auto bar = [&](float l, float r, float t, graphics::Color colour) {
        if (t > 0.0f) g.draw_rect(l, top + (1.0f - t) * height, r, bottom, colour);
    };

    const int lanes = meter.stereo() ? 2 : 1;
    // Two lanes share the width less a gap of 2, so a width of 12 gives lanes of 5.
    const float lane = (width - 2.0f * static_cast<float>(lanes - 1)) / static_cast<float>(lanes);
    for (int i = 0; i < lanes; ++i) {
        const float l = left + static_cast<float>(i) * (lane + 2.0f), r = l + lane;
        g.draw_rect(l, top, r, bottom, hovered ? c.surface_high : c.surface_mid);
        bar(l, r, travel_of_db(meter.ballistics().shown_peak(i)), c.foreground.times_alpha(0.28f));
        bar(l, r, travel_of_db(meter.ballistics().rms(i)), c.foreground.times_alpha(0.8f));
    }

    const float shown = std::isfinite(value) ? value : min;
    const float yh = top + (1.0f - travel_of_db(meter::to_db(shown))) * height;
    g.draw_rect(left, yh - 0.75f, left + width, yh + 0.75f, c.foreground);
    const float right = left + width;
    g.draw_triangle({left, yh}, {left - 4.0f, yh - 4.0f}, {left - 4.0f, yh + 4.0f}, c.foreground);
    g.draw_triangle({right, yh}, {right + 4.0f, yh - 4.0f}, {right + 4.0f, yh + 4.0f}, c.foreground);
}

linear::Step Fader::handle_mouse_delta(float value, float& residual, float delta) const {
    if (!(height > 0.0f)) return {false, value};
    linear::check_range(min, max);
    if (!std::isfinite(value)) return {false, value};
    residual -= delta;  // moving the pointer up raises the fader
    const float t0 = travel_of_db(meter::to_db(value));
    // On a console fader 100 high with its top at 0 dB, a value at -20 dB sits at 0.5; a residual
    // of 10 moves it to 0.6, which is -16 dB.
    const float t = std::clamp(residual / height + t0, 0.0f, 1.0f);
    float next = 0.0f;
    if (scale == FaderScale::Decibel)
        next = std::pow(10.0f, (reference_db + t * (top_db - reference_db)) / 20.0f);
    else if (t > 0.0f)  // the very bottom is silence, not the law's quietest level
        next = std::pow(10.0f, (reference_db + console_db(t)) / 20.0f);
    next = clamp_val(next, min, max);
    if (next != value) {
        // The movement is now part of the returned value, so a residual kept here would be counted
        // again on the next step.
        residual = 0.0f;
        return {true, next};
    }
    // Travel pushed past an end is not kept, so turning back answers at once.
    if (next == min || next == max) residual = 0.0f;
    return {false, value};
}

float Fader::open(std::uint8_t mode, random::Random& rng) const {
    return mode == linear::kRandomise ? linear::drawn_between(rng, min, max) : default_value;
}

}  // namespace vantel::widgets::fader
