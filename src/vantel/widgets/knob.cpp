/*
 * Draws a parameter as an arc and pointer on a ring, and turns resets, randomising and drags into
 * parameter writes. The modes share one path in floats: read() unpacks the stored form, travel_of
 * and value_at convert between a value and its place along the ring, and written() packs the
 * result again. The knob keeps no value of its own. The caller passes in the current one, applies
 * the returned write, and holds the swings and the drag residual between calls.
 */
#include "vantel/widgets/knob.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include <fmt/format.h>

#include "vantel/fonts/embolden.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/random.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::knob {

namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;
constexpr float kStroke = 1.5f;

// The false after the switch answers a mode outside the four named ones, so read() reports it as a
// mismatch.
bool fits(KnobMode mode, const ParamValue& v) {
    switch (mode) {
        case KnobMode::Linear:
        case KnobMode::Log: return v.is<ParamValue::F32>();
        case KnobMode::DiscreteU8: return v.is<ParamValue::U8>();
        case KnobMode::DiscreteU16: return v.is<ParamValue::U16>();
    }
    return false;
}

bool discrete(KnobMode mode) { return mode == KnobMode::DiscreteU8 || mode == KnobMode::DiscreteU16; }

// Half away from zero, into the mode's whole-number width.
float whole(KnobMode mode, float v) {
    // Clamping to this top keeps an out-of-range number from the integer casts in written(), where
    // the conversion would be undefined: 300.2 becomes 255 in DiscreteU8.
    const float top = mode == KnobMode::DiscreteU8 ? 255.0f : 65535.0f;
    return std::clamp(std::round(v), 0.0f, top);
}

}  // namespace

float KnobSwing::shown(float to) const {
    // k is the part of the swing still to go, so the motion starts fast and slows down: at
    // progress 0.5, k cubed is 0.125 and 0.875 of the distance is covered.
    const float k = 1.0f - progress;
    return from + (to - from) * (1.0f - k * k * k);
}

float RotaryKnob::read(const ParamValue& value) const {
    if (!fits(mode, value))
        vantel_core::fatal(fmt::format("a {} knob reads {}", vantel_core::param::knob_mode_name(mode),
                                       vantel_core::param::debug_string(value)));
    // Past the check only three forms remain, so the last get_if below cannot return null once the
    // first two have failed.
    if (const auto* f = value.get_if<ParamValue::F32>()) return f->value;
    if (const auto* u = value.get_if<ParamValue::U8>()) return u->value;
    return value.get_if<ParamValue::U16>()->value;
}

ParamValue RotaryKnob::written(float value) const {
    switch (mode) {
        case KnobMode::DiscreteU8: return ParamValue::U8{static_cast<std::uint8_t>(whole(mode, value))};
        case KnobMode::DiscreteU16: return ParamValue::U16{static_cast<std::uint16_t>(whole(mode, value))};
        case KnobMode::Linear:
        case KnobMode::Log: break;
    }
    return ParamValue::F32{value};
}

void RotaryKnob::draw(surface::ScaledGraphics& g, float x, float y, fonts::Fonts& fonts, const theme::Theme& theme,
                      const ParamValue& value, std::optional<KnobSwing> swing, bool held, bool hovered) {
    // Written as a negation so that a NaN end, which makes the comparison false, returns as well.
    if (!(max - min > 0.0f)) return;
    const float v = read(value);
    const theme::Colors& c = theme.current;
    const float cx = x;
    const float cy = y - ring_offset;

    // A value that is not finite would take NaN into the path; it shows at the minimum instead.
    float shown = std::isfinite(v) ? v : min;
    if (swing && std::isfinite(swing->from)) shown = swing->shown(shown);
    // Rounding after the swing makes a discrete knob's pointer step through whole values while it
    // eases.
    if (discrete(mode)) shown = std::round(shown);
    float t = vantel_core::param::travel_of(mode, min, max, shown);
    if (!std::isfinite(t)) t = 0.0f;

    // With y growing downwards the angles run clockwise, from 135 degrees at the lower left over
    // the top at 270 to 405 at the lower right, leaving the gap at the bottom.
    g.draw_arc(cx, cy, radius, 135.0f * kDeg, 405.0f * kDeg, kStroke, hovered ? c.surface_high : c.surface_mid);

    if (crossed) {
        const float h = radius / 2.0f;
        g.draw_line(cx - h, cy - h, cx + h, cy + h, kStroke, c.surface_mid);
        g.draw_line(cx + h, cy - h, cx - h, cy + h, kStroke, c.surface_mid);
    } else {
        const float start = bipolar ? 270.0f : 135.0f;
        // A travel of 0.25 gives 202.5 degrees: a bipolar arc then runs back from the top, a plain
        // one forward from the lower left. At the start angle the arc has no length and is left
        // out.
        const float a = 135.0f + 270.0f * t;
        if (a != start) g.draw_arc(cx, cy, radius, start * kDeg, a * kDeg, kStroke, hovered ? c.bright_cyan : c.cyan);
        const float reach = radius + kStroke / 2.0f;
        g.draw_line(cx, cy, cx + reach * std::cos(a * kDeg), cy + reach * std::sin(a * kDeg), kStroke, c.foreground);
    }

    // The readout prints the stored value, not the eased one, so after a randomise the number is
    // final while the pointer is still moving.
    if (held || hovered) {
        value_text_.clear();
        if (discrete(mode))
            fmt::format_to(std::back_inserter(value_text_), "{}", static_cast<std::int32_t>(std::round(v)));
        else
            fmt::format_to(std::back_inserter(value_text_), "{:.2f}", v);
        const fonts::ScaledTextBlock b =
            fonts.layout_with_tracking_uncached(fonts::kMonoFamily, 500, value_text_, text_size, g.scale(), 0.1f);
        g.draw_scaled_text(x - b.width() / 2.0f, y + label_offset - b.baseline(), c.foreground, b);
    } else if (!label.empty()) {
        const auto& b = label_cache_.get(fonts, fonts::kDisplayFamily, 500, label, text_size, g.scale());
        g.draw_scaled_text(x - b.width() / 2.0f, y + label_offset - b.baseline(), c.foreground, b);
    }
}

engine::ModuleWrite RotaryKnob::open(std::uint8_t mode_byte, const ParamValue& current, SwingMap& swings,
                                     random::Random& rng) const {
    float next = 0.0f;
    if (mode_byte == 1) {
        const float v = read(current);
        const auto running = swings.find(param);
        // Randomising again during a swing starts from the eased position on screen; starting from
        // the stored value would make the pointer jump.
        const float now = running != swings.end() ? running->second.shown(v) : v;
        // A draw within a range of no length or a NaN end is a broken declaration: the clamp says so.
        next = vantel_core::param::clamp_val(min + rng.unit() * (max - min), min, max);
        // A swing records only its start. Its end is the value that draw() is given, so the
        // pointer heads for the new value only once the returned write has been applied.
        swings[param] = KnobSwing{std::isfinite(now) ? now : min, 0.0f};
    } else {
        next = vantel_core::param::clamp_val(default_value, min, max);
    }
    return engine::ModuleWrite{engine::ModuleWrite::Param{param, written(next)}};
}

std::optional<engine::ModuleWrite> RotaryKnob::handle_mouse_delta(const ParamValue& current, float& residual, float dy,
                                                                  float sensitivity, Fine fine) const {
    const float v = read(current);
    if (!(max - min > 0.0f) || !(v >= min && v <= max)) return std::nullopt;
    float k = 1.0f;
    if (fine.shift) k *= 0.1f;
    if (fine.ctrl) k *= 0.1f;
    using vantel_core::param::travel_of;
    // Moving up makes dy negative and so raises the travel: at sensitivity 1, ten pixels up add
    // 0.1, or 0.001 with Shift and Ctrl both held. Clamping before the residual is taken means
    // that a drag past an end stores up no distance to undo.
    const float travel =
        std::clamp(travel_of(mode, min, max, v) + residual - dy * k * sensitivity / 100.0f, 0.0f, 1.0f);
    float next = vantel_core::param::clamp_val(vantel_core::param::value_at(mode, min, max, travel), min, max);
    if (discrete(mode)) {
        next = whole(mode, next);
        // Without this remainder a slow drag would round back to the same number at each step and
        // never move. If whole values lie evenly over 0 to 10, a travel of 0.53 writes 5 and
        // carries 0.03 into the next step.
        residual = travel - travel_of(mode, min, max, next);
    } else {
        residual = 0.0f;
    }
    return engine::ModuleWrite{engine::ModuleWrite::Param{param, written(next)}};
}

}  // namespace vantel::widgets::knob
