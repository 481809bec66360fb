/*
 * Turns a clamped position into two gains through one fraction that runs from 0 to 1.
 */
#include "vantel_dsp/modules/mix/pan_law.hpp"

#include <algorithm>
#include <cmath>

namespace vantel_dsp::modules::utils {

std::pair<float, float> pan_gains(PanLaw law, float position) {
    constexpr float kHalfPi = 1.5707964f;
    const float p = std::clamp(position, -1.0f, 1.0f);
    // Position -0.5 gives f = 0.25, so the linear law yields 1.5 left and 0.5 right.
    const float f = 0.5f * p + 0.5f;
    if (law == PanLaw::Linear) return {2.0f * (1.0f - f), 2.0f * f};
    return {std::cos(f * kHalfPi), std::sin(f * kHalfPi)};
}

}  // namespace vantel_dsp::modules::utils
