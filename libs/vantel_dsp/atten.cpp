/*
 * Converts between knob travel and coefficient magnitude, linearly or through a knee, and formats
 * coefficients padded to a reference's width. Within their ranges `travel` and `magnitude` undo
 * each other up to rounding, so a change to a piece of one needs the matching change in the other.
 */
#include "vantel_dsp/atten.hpp"

#include <fmt/format.h>

#include "vantel_core/fatal.hpp"
#include "vantel_core/param.hpp"

namespace vantel_dsp {
namespace {

struct Style {
    float scale;
    int decimals;
    const char* suffix;
};

Style style_of(AttenReadout readout) {
    switch (readout) {
        case AttenReadout::Plain: return {1.0f, 2, ""};
        case AttenReadout::Percent: return {100.0f, 1, "%"};
        case AttenReadout::Semitones: return {1.0f, 2, " st"};
        case AttenReadout::Octaves: return {1.0f, 2, " oct"};
        case AttenReadout::Degrees: return {360.0f, 1, "\u00B0"};
    }
    vantel_core::fatal("an attenuator readout is one of five");
}

std::string number(const Style& style, float value) {
    // The scaling is done in single precision, as the badge has always shown it.
    float scaled = value * style.scale;
    return fmt::format("{:+.{}f}", scaled, style.decimals);
}

}  // namespace

float AttenTaper::travel(float magnitude, float max) const {
    // A negative or NaN maximum breaks the clamp's contract.
    float m = vantel_core::param::clamp_val(magnitude, 0.0f, max);
    if (const auto* knee = std::get_if<Knee>(&v)) {
        if (m <= knee->value) return m / knee->value * knee->travel;
        // With the default knee and a maximum of 4, magnitude 2.5 gives 0.5 + 0.5 * 1.5 / 3 =
        // 0.75, and `magnitude` takes 0.75 back to 2.5.
        return knee->travel + (1.0f - knee->travel) * (m - knee->value) / (max - knee->value);
    }
    return m / max;
}

float AttenTaper::magnitude(float travel, float max) const {
    float x = vantel_core::param::clamp_val(travel, 0.0f, 1.0f);
    if (const auto* knee = std::get_if<Knee>(&v)) {
        if (x <= knee->travel) return x / knee->travel * knee->value;
        return knee->value + (max - knee->value) * (x - knee->travel) / (1.0f - knee->travel);
    }
    return max * x;
}

std::string format(AttenReadout readout, float value, float reference) {
    // An exact zero never shows a minus sign.
    if (value == 0.0f) value = 0.0f;
    // Minus zero compares equal to zero, so the assignment turns it into plus zero before the sign
    // is printed.
    if (reference == 0.0f) reference = 0.0f;
    Style style = style_of(readout);
    // The width leaves out the suffix, and a longer number is not cut. As a percentage with
    // reference 1, 0.5 becomes `+50.0` padded to the six characters of `+100.0`.
    std::size_t width = number(style, reference).size();
    return fmt::format("{:>{}}{}", number(style, value), width, style.suffix);
}

}  // namespace vantel_dsp
