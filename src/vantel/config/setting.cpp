/*
 * Holds the arithmetic behind the preference controls: value text, typed numbers, moves by one
 * step, and the mapping between a slider position and its value. Steppers and scales assert their
 * bounds before calculating, so the divisions and clamps below can rely on them. Radio options are
 * numbered by position, and layout_chips turns that same list into chip positions, measuring
 * labels through the caller's function.
 */
#include "vantel/config/setting.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vantel_core/fatal.hpp"

namespace vantel::config::setting {

namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_end(std::string_view t) {
    while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
    return t;
}

std::string_view trim(std::string_view t) {
    while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
    return trim_end(t);
}

void check(const Stepper& s) {
    VANTEL_ASSERT(s.min <= s.max && s.step >= 1,
                  "a stepper's minimum is not above its maximum and its step is at least 1");
}

void check(const Scale& s) {
    VANTEL_ASSERT(!std::isnan(s.min) && !std::isnan(s.max) && s.min < s.max,
                  "a scale's minimum lies below its maximum and neither is NaN");
}

// NaN is handled first because std::clamp would hand it back unchanged.
float clamp01(float f) {
    if (std::isnan(f)) return 0.0f;
    return std::clamp(f, 0.0f, 1.0f);
}

}  // namespace

std::string with_unit(std::string_view text, std::optional<std::string_view> unit) {
    std::string out(text);
    if (unit) {
        out += ' ';
        out += *unit;
    }
    return out;
}

void stepper_out_of_range() { vantel_core::fatal("a stepper stays inside its field's range"); }

std::string Stepper::shown(std::uint32_t value) const { return with_unit(std::to_string(value), unit); }

// With step 5 and unit "px", "13 px" becomes 13, then 13 + 2 = 15, and stays 15; "12" becomes 14
// and drops to 10.
std::optional<std::uint32_t> Stepper::typed(std::string_view text) const {
    check(*this);
    text = trim(text);
    if (unit && !unit->empty() && text.size() >= unit->size() && text.substr(text.size() - unit->size()) == *unit) {
        text.remove_suffix(unit->size());
        text = trim_end(text);
    }
    // Without this test an empty text or a lone plus would pass through the digit loop and read as
    // 0.
    if (text.empty() || text == "+" || text == "-") return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps n within 32 bits, so the next multiplication by ten
        // cannot overflow 64 bits however long the text is.
        if (n > kU32Max) return std::nullopt;
    }
    std::uint64_t rounded = std::min<std::uint64_t>(n + step / 2, kU32Max);
    rounded -= rounded % step;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rounded, min, max));
}

// With step 5, 12 goes up to 15 and down to 10, while 10 goes down to 5. The clamp comes last, so
// a minimum of 3 turns 5 down into 3, not 0.
std::uint32_t Stepper::stepped(std::uint32_t value, Direction direction) const {
    check(*this);
    std::uint64_t next;
    if (direction == Direction::Up)
        next = std::min<std::uint64_t>((std::uint64_t{value} / step + 1) * step, kU32Max);
    else
        next = value == 0 ? 0 : (std::uint64_t{value} - 1) / step * step;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(next, min, max));
}

float Scale::settle(float value) const {
    check(*this);
    const double p = std::pow(10.0, decimals);
    const double rounded = std::round(static_cast<double>(value) * p) / p;
    // Clamping follows rounding because a bound may have more decimals than the scale shows.
    return std::clamp(static_cast<float>(rounded), min, max);
}

float Scale::at(float f) const {
    check(*this);
    const double v = static_cast<double>(min) + (static_cast<double>(max) - min) * clamp01(f);
    return settle(static_cast<float>(v));
}

float Scale::fraction(float value) const {
    check(*this);
    return clamp01((value - min) / (max - min));
}

// For a scale from -1 to 3 this is 0.25.
float Scale::origin() const {
    check(*this);
    if (min < 0.0f && max > 0.0f) return clamp01((0.0f - min) / (max - min));
    return 0.0f;
}

std::string Scale::shown(float value) const { return with_unit(fmt::format("{:.{}f}", value, decimals), unit); }

Pick Radio::chosen(const Models& m) const { return get(m); }

void Radio::choose(ModelsMut& m, Pick pick) const {
    VANTEL_ASSERT(pick.value < count, "a radio option lies below the option count");
    set(m, pick);
}

std::vector<Radio::Option> Radio::options() const {
    std::vector<Option> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(Option{Pick{i}, label(Pick{i})});
    return out;
}

ChipLayout layout_chips(const Radio& radio, float row_width, float s,
                        const std::function<float(std::string_view)>& text_width) {
    ChipLayout out;
    const float left = 16.0f * s;
    float x = left;
    std::size_t line = 0;
    bool first_of_line = true;
    for (const Radio::Option& o : radio.options()) {
        const float width = text_width(o.label) + 16.0f * s;
        // The first chip skips the wrap test, and a wrapped chip is not tested again, so a chip
        // wider than the row still gets placed. With s = 1 and row_width 130, a 56-wide chip at x
        // = 80 would end at 136, past 114, and wraps.
        if (!first_of_line && x + width > row_width - 16.0f * s) {
            ++line;
            x = left;
        }
        out.chips.push_back(Chip{o.label, o.pick, x, (30.0f * static_cast<float>(line + 1) + 3.0f) * s, width});
        first_of_line = false;
        x += width + 8.0f * s;
    }
    out.lines = out.chips.empty() ? 0 : line + 1;
    return out;
}

}  // namespace vantel::config::setting
