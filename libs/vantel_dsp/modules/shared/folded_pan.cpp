/*
 * Converts between a pan position and two gains through a quarter-circle angle, and back through
 * the arccosine.
 */
#include "vantel_dsp/modules/shared/folded_pan.hpp"

#include <algorithm>
#include <cmath>

namespace vantel_dsp::modules::utils {

namespace {
constexpr float kHalfPi = 1.5707964f;
constexpr float kQuarterPi = 0.7853982f;
}  // namespace

std::pair<float, float> folded_pan_gains(float pan) {
    const float p = std::clamp(pan, -1.0f, 1.0f);
    const float t = (p * 0.5f + 0.5f) * kHalfPi;
    const float c = std::cos(t);
    const float s = std::sin(t);
    return {c + 1.0f - s, 1.0f - c + s};
}

std::pair<float, float> folded_pan_split(float left, float right) {
    const float l = std::max(left, 0.0f);
    const float r = std::max(right, 0.0f);
    const float s = l + r;
    // Catches silence, which would divide 0 by 0, and a NaN sum.
    if (!(s > 0.0f)) return {0.0f, 0.0f};
    // (l - r) / s equals cos t - sin t, or sqrt(2) * cos(t + pi/4), so acos yields t + pi/4.
    // Levels (2, 0) give mid 1, pan -1.
    const float q = std::clamp(std::clamp((l - r) / s, -1.0f, 1.0f) * 0.70710677f, -1.0f, 1.0f);
    const float a = std::acos(q);
    return {s * 0.5f, ((a - kQuarterPi) / kHalfPi - 0.5f) * 2.0f};
}

}  // namespace vantel_dsp::modules::utils
