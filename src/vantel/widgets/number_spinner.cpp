/*
 * Shows a parameter as a number in one of five styles and turns steps and drags into new values
 * for it. The style given at construction settles the size, the text, the stored type and the step
 * width, so most methods branch on it. value_of and written convert between the stored value and
 * the float the other methods work in. SpinnerDrag gathers pointer travel into whole steps and
 * applies them through step_value; the new value is returned, not stored.
 */
#include "vantel/widgets/number_spinner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "vantel/fonts/embolden.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/linear.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/shown.hpp"

namespace vantel::widgets::number_spinner {

namespace decl = vantel_panel_decl::decl;
using Spinner = decl::SlotControl::Spinner;
using vantel_core::debug_f32;

namespace {

// Whole, within 0..65535, a value that is not a number as 0.
std::uint16_t to_u16(float v) {
    // Tested first because clamp passes a NaN through, and converting a NaN or an out-of-range
    // float to an integer is undefined.
    if (std::isnan(v)) return 0;
    return static_cast<std::uint16_t>(std::clamp(std::round(v), 0.0f, 65535.0f));
}

}  // namespace

// A text of at most a few dozen characters, formatted without allocating.
struct NumberSpinner::Text {
    char data[64];
    std::size_t size = 0;
    template <class... A>
    std::string_view format(fmt::format_string<A...> f, A&&... args) {
        // format_to_n reports the full length even when the text was cut at 64 bytes, hence the
        // min. The returned view points into data, so it holds only while this Text lives and
        // until its next format call.
        size = std::min(fmt::format_to_n(data, sizeof data, f, std::forward<A>(args)...).size, sizeof data);
        return {data, size};
    }
};

// A value that is not finite is shown as the minimum. HexU16 pads to two digits, so 10 reads 0A
// and 300 reads 12C. CaptionedHexU16 does not pad; with a display map it shows the mapped number,
// or -- for an index past the end or without an entry.
std::string_view NumberSpinner::format_into(float value, Text& out) const {
    const float shown = std::isfinite(value) ? value : min_;
    const std::uint16_t whole = to_u16(shown);
    if (std::holds_alternative<Spinner::HexU16>(display_)) return out.format("{:02X}", whole);
    if (is_captioned()) {
        if (!display_map_) return out.format("{:X}", whole);
        if (whole < display_map_->size() && (*display_map_)[whole]) return out.format("{:X}", *(*display_map_)[whole]);
        return "--";
    }
    if (const auto* d = std::get_if<Spinner::Decimal>(&display_)) return out.format("{:.{}f}", shown, d->decimals);
    return out.format("{}", whole);
}

std::string NumberSpinner::text_of(float value) const {
    Text t;
    return std::string(format_into(value, t));
}

std::string debug_string(const Display& display) {
    if (std::holds_alternative<Spinner::HexU16>(display)) return "HexU16";
    if (const auto* c = std::get_if<Spinner::CaptionedHexU16>(&display))
        return fmt::format("CaptionedHexU16 {{ caption: \"{}\" }}", c->caption);
    if (std::holds_alternative<Spinner::IndexU16>(display)) return "IndexU16";
    if (const auto* d = std::get_if<Spinner::Decimal>(&display))
        return fmt::format("Decimal {{ decimals: {}, primary_step: {}, secondary_step: {}, font_size: {} }}",
                           d->decimals, debug_f32(d->primary_step), debug_f32(d->secondary_step),
                           debug_f32(d->font_size));
    return fmt::format("Count {{ font_size: {} }}", debug_f32(std::get<Spinner::Count>(display).font_size));
}

// The text to reserve room for: the larger magnitude of the two limits, at least 1, with a minus
// sign whenever min is negative. With one decimal, -20 to 5 gives -20.0 and -1 to 100 gives
// -100.0. The styles whose size does not depend on the range give nullopt.
std::optional<Widest> widest_text(const Display& display, float min, float max) {
    if (const auto* d = std::get_if<Spinner::Decimal>(&display)) {
        float v = std::max({std::fabs(min), std::fabs(max), 1.0f});
        if (min < 0.0f) v = -v;
        return Widest{fmt::format("{:.{}f}", v, d->decimals), d->font_size};
    }
    if (const auto* c = std::get_if<Spinner::Count>(&display))
        return Widest{fmt::format("{}", to_u16(max)), c->font_size};
    return std::nullopt;
}

std::optional<std::array<float, 3>> measure_decimal(const Display& display, float min, float max, fonts::Fonts& fonts) {
    const auto widest = widest_text(display, min, max);
    if (!widest) return std::nullopt;
    const auto block =
        fonts.layout_with_tracking_uncached(fonts::kMonoFamily, 300, widest->text, widest->font_size, 1.0f, 0.1f);
    return std::array<float, 3>{std::ceil(block.width()), std::ceil(1.1f * widest->font_size), widest->font_size};
}

// Does the work of measure_decimal when there are no fonts, taking each character as half the font
// size wide: -20.0 at size 12 gives 30 by 14.
std::optional<std::array<float, 3>> estimate_decimal(const Display& display, float min, float max) {
    const auto widest = widest_text(display, min, max);
    if (!widest) return std::nullopt;
    const float chars = static_cast<float>(widest->text.size());
    return std::array<float, 3>{std::ceil(chars * widest->font_size / 2.0f), std::ceil(1.1f * widest->font_size),
                                widest->font_size};
}

NumberSpinner::NumberSpinner(Display display, ParamId param, float min, float max, std::array<float, 2> size,
                             fonts::Fonts* fonts)
    : display_(std::move(display)), param_(param), min_(min), max_(max) {
    if (std::holds_alternative<Spinner::HexU16>(display_)) {
        size_ = {48.0f, 18.0f};
    } else if (std::holds_alternative<Spinner::CaptionedHexU16>(display_)) {
        size_ = size;
    } else if (std::holds_alternative<Spinner::IndexU16>(display_)) {
        size_ = {36.0f, 13.0f};
    } else {
        // Only Decimal and Count get here, the two styles for which widest_text has an answer, so
        // m is set.
        const auto m = fonts ? measure_decimal(display_, min, max, *fonts) : estimate_decimal(display_, min, max);
        size_ = {(*m)[0], (*m)[1]};
        font_size_ = (*m)[2];
    }
    // The integer styles get whole limits, so clamping a step lands on a number a U16 can hold. A
    // maximum of 7.6 becomes 8 for Count and 7 for the others.
    if (!is_decimal()) {
        const bool count = std::holds_alternative<Spinner::Count>(display_);
        const auto whole = [&](float v) { return std::trunc(std::clamp(count ? std::round(v) : v, 0.0f, 65535.0f)); };
        min_ = whole(min_);
        max_ = whole(max_);
    }
}

bool NumberSpinner::is_decimal() const { return std::holds_alternative<Spinner::Decimal>(display_); }
bool NumberSpinner::is_captioned() const { return std::holds_alternative<Spinner::CaptionedHexU16>(display_); }

// Returns whether the value changed, and the value clamped into the range. With a maximum of 10,
// three steps of 1 from 9 give true and 10, and one more gives false and 10. Only Decimal looks at
// secondary.
std::pair<bool, float> NumberSpinner::step_value(float value, std::int32_t steps, bool secondary) const {
    linear::check_range(min_, max_);
    if (!std::isfinite(value)) return {false, value};
    float step = 1.0f;
    if (const auto* d = std::get_if<Spinner::Decimal>(&display_))
        step = secondary ? d->secondary_step : d->primary_step;
    const float next = vantel_core::param::clamp_val(value + step * static_cast<float>(steps), min_, max_);
    return {next != value, next};
}

ParamValue NumberSpinner::written(float value) const {
    if (is_decimal()) return ParamValue::F32{value};
    return ParamValue::U16{to_u16(value)};
}

// The inverse of written: F32 for Decimal, U16 for the rest. A value of another type ends in
// fatal, which must not return, as no result follows it.
float NumberSpinner::value_of(const ParamValue& value) const {
    if (is_decimal()) {
        if (const auto* f = value.get_if<ParamValue::F32>()) return f->value;
    } else if (const auto* u = value.get_if<ParamValue::U16>()) {
        return static_cast<float>(u->value);
    }
    vantel_core::fatal(
        fmt::format("a {} spinner reads {}", debug_string(display_), vantel_core::param::debug_string(value)));
}

// dx is measured from the centre of the box, and the outer 13 units on each side are the arrows:
// in a box 60 wide, dx up to -17 gives -1 and from 17 on gives 1. Below a width of 26 the strips
// overlap and the left one wins. draw lights its triangles by the same bounds, so change them
// together.
std::optional<std::int32_t> NumberSpinner::arrow_at(float dx) const {
    if (!is_captioned()) return std::nullopt;
    const float w = size_[0] / 2.0f;
    if (dx <= 13.0f - w) return -1;
    if (dx >= w - 13.0f) return 1;
    return std::nullopt;
}

// Decimal splits at the centre of the box, with 0 itself on the secondary side; draw repeats this
// test for its hover underline.
DragZone NumberSpinner::zone_at(float dx) const {
    return is_decimal() && dx >= 0.0f ? DragZone::Secondary : DragZone::Primary;
}

// (x, y) is the centre of the box. The local text must outlive s, which may view into it.
void NumberSpinner::draw(surface::ScaledGraphics& g, float x, float y, fonts::Fonts& fonts, const theme::Theme& theme,
                         bool held, std::optional<float> hover, float value, ZoneShown zone) {
    const theme::Colors& c = theme.current;
    const float z = g.scale();
    const float w = size_[0], h = size_[1];
    const float left = x - w / 2.0f, top = y - h / 2.0f, right = x + w / 2.0f, bottom = y + h / 2.0f;
    Text text;
    const std::string_view s = format_into(value, text);
    const auto centred = [&](const fonts::ScaledTextBlock& block, float cx, float cy, graphics::Color colour) {
        g.draw_scaled_text(cx - block.width() / 2.0f, cy - block.height() / 2.0f, colour, block);
    };
    // The primary zone runs up to the first "." (the whole text without one), the secondary from
    // there to the end; every character counts as an equal share of the width.
    const auto underline = [&](float text_left, float text_bottom, const fonts::ScaledTextBlock& block, DragZone part) {
        if (s.empty()) return;
        const float each = block.width() / static_cast<float>(s.size());
        // Without a dot, find gives npos and min turns it into the text length, which leaves the
        // secondary part empty. For 12.50 drawn 50 wide, primary covers 0 to 20 and secondary 20
        // to 50, dot included.
        const std::size_t dot = std::min(s.find('.'), s.size());
        const float split = text_left + each * static_cast<float>(dot);
        const float x0 = part == DragZone::Primary ? text_left : split;
        const float x1 = part == DragZone::Primary ? split : text_left + block.width();
        if (x1 > x0) g.draw_rect(x0, text_bottom, x1, text_bottom + 1.5f, c.foreground);
    };

    if (std::holds_alternative<Spinner::HexU16>(display_)) {
        g.stroke_box(left, top, right, bottom, 1.0f, held ? c.foreground : c.surface_high);
        centred(fonts.layout_mono_medium(value_cache_, s, 12.0f, z), x, y, c.foreground);
        const graphics::Color arrows = held ? c.muted : c.surface_mid;
        g.draw_scaled_text(left + 4.0f, y - 6.0f, arrows, fonts.layout_regular(left_cache_, "<", 10.0f, z));
        g.draw_scaled_text(right - 10.0f, y - 6.0f, arrows, fonts.layout_regular(right_cache_, ">", 10.0f, z));
    } else if (const auto* cap = std::get_if<Spinner::CaptionedHexU16>(&display_)) {
        g.draw_rounded_rect(left, top, right, bottom, graphics::Corners::all(std::min(4.0f, std::min(w, h) / 2.0f)),
                            c.surface_low);
        const auto& caption = fonts.layout_medium(caption_cache_, cap->caption, 10.0f, z);
        g.draw_scaled_text(x - caption.width() / 2.0f, top + 3.0f, c.muted, caption);
        const auto& block = value_cache_.get(fonts, fonts::kMonoFamily, 300, s, 16.0f, z);
        // Centres the number in the space left under the caption, not in the whole box.
        const float middle = (top + 3.0f + caption.height() + bottom) / 2.0f;
        centred(block, x, middle, c.foreground);
        const bool lit_left = hover && *hover <= 13.0f - w / 2.0f;
        const bool lit_right = hover && *hover >= w / 2.0f - 13.0f;
        g.draw_triangle({left + 5.0f, middle}, {left + 8.0f, middle - 3.0f}, {left + 8.0f, middle + 3.0f},
                        lit_left ? c.foreground : c.muted);
        g.draw_triangle({right - 5.0f, middle}, {right - 8.0f, middle - 3.0f}, {right - 8.0f, middle + 3.0f},
                        lit_right ? c.foreground : c.muted);
    } else if (std::holds_alternative<Spinner::IndexU16>(display_)) {
        g.stroke_box(left, top, right, bottom, 1.0f, held ? c.foreground : c.surface_high);
        centred(fonts.layout_medium(value_cache_, s, 10.0f, z), x, y, c.foreground);
    } else if (is_decimal()) {
        const auto& block = fonts.layout_mono_light_with_tracking(value_cache_, s, font_size_, z, 0.1f);
        // Aligned to the right, so that edge stays put as the number of digits changes.
        const float tl = right - block.width(), tt = y - block.height() / 2.0f;
        g.draw_scaled_text(tl, tt, c.foreground, block);
        // A zone passed in wins over the hover. The cast relies on the zones of ZoneShown having
        // the same numeric values as those of DragZone.
        std::optional<DragZone> part;
        if (zone != ZoneShown::None)
            part = static_cast<DragZone>(zone);
        else if (hover)
            part = *hover >= 0.0f ? DragZone::Secondary : DragZone::Primary;
        if (part) underline(tl, tt + block.height(), block, *part);
    } else {
        const auto& block = fonts.layout_mono_light_with_tracking(value_cache_, s, font_size_, z, 0.1f);
        const float tl = x - block.width() / 2.0f, tt = y - block.height() / 2.0f;
        g.draw_scaled_text(tl, tt, c.foreground, block);
        // The whole text: a count has no fraction to split off.
        if (zone != ZoneShown::None || held) underline(tl, tt + block.height(), block, DragZone::Primary);
    }
}

// Adds one movement to rest and spends it in steps of 20 units, keeping the remainder for the next
// call. From a rest of 0, a travel of -50 takes two steps up and leaves 10. nullopt means there is
// no new value to write.
std::optional<float> SpinnerDrag::apply(const NumberSpinner& spinner, float value, float travel) {
    // Leaves before rest is touched, since a NaN added to it would stay there.
    if (!std::isfinite(value) || !std::isfinite(travel)) return std::nullopt;
    rest -= travel;  // upward travel raises the value
    // The clamp keeps the quotient within what the cast to int32 can represent.
    const auto steps = static_cast<std::int32_t>(std::clamp(std::trunc(rest / 20.0f), -1e6f, 1e6f));
    float next = value;
    bool changed = false;
    if (steps != 0) {
        std::tie(changed, next) = spinner.step_value(value, steps, zone == DragZone::Secondary);
        rest -= 20.0f * static_cast<float>(steps);
    }
    // Travel left over that pushes past a limit is dropped, so turning back acts at once. At the
    // maximum with 12 left over, moving 20 down then takes a full step; with the 12 kept, it would
    // take none.
    if ((rest > 0.0f && next >= spinner.max()) || (rest < 0.0f && next <= spinner.min())) rest = 0.0f;
    if (!changed) return std::nullopt;
    return next;
}

}  // namespace vantel::widgets::number_spinner
