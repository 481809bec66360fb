/*
 * Snaps a pitch by splitting it into an octave and a semitone index, then searching outward from
 * that index when its note is off.
 */
#include "vantel_dsp/modules/pitch/quantize.hpp"

#include <cmath>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::quantize {

float Quantize::tick(const Notes& notes, std::optional<float> input) {
    const float x = input.value_or(0.0f);
    float octave = std::trunc(x);
    float fraction = std::fmod(x, 1.0f);
    // trunc and fmod work toward zero, so negatives are moved to the octave below: -0.25 becomes
    // octave -1 and fraction 0.75.
    if (fraction < 0.0f) {
        octave -= 1.0f;
        fraction += 1.0f;
    }
    float step = std::floor(fraction * 12.0f);
    // NaN counts as note 0; nothing but the rounding case below reaches 12.
    unsigned index = std::isnan(step) || step < 0.0f ? 0u : step >= 12.0f ? 12u : static_cast<unsigned>(step);
    if (index >= 12) {
        // An input just below a whole number rounds its fraction up to 1.0: that is the C above.
        octave += 1.0f;
        step = 0.0f;
        index = 0;
    }
    if (notes[index]) return octave + step / 12.0f;

    std::array<bool, 12> visited{};
    unsigned up = index;
    unsigned down = index;
    int up_offset = 0;
    int down_offset = 0;
    // Up is tested before down, so a tie goes to the higher note: with only C and D on, Db gives
    // D.
    for (int n = 0; n < 12; ++n) {
        if (!visited[up]) {
            if (notes[up]) return static_cast<float>(up) / 12.0f + (octave + static_cast<float>(up_offset));
            visited[up] = true;
        }
        if (!visited[down]) {
            if (notes[down]) return static_cast<float>(down) / 12.0f + (octave + static_cast<float>(down_offset));
            visited[down] = true;
        }
        // Wrapping carries into the neighbouring octave: with only C on, Bb climbs two steps to
        // the C above, octave + 1.
        if (up == 11) {
            up = 0;
            ++up_offset;
        } else {
            ++up;
        }
        if (down == 0) {
            down = 11;
            --down_offset;
        } else {
            --down;
        }
    }
    // Reached only when all twelve notes are off.
    return x;
}

}  // namespace vantel_dsp::modules::quantize

template class VANTEL_PACK_OF(vantel_dsp::modules::quantize::Quantize);
