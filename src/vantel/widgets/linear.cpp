/*
 * Draws random values within a range and maps a value to its place along one, leaning on clamp_val
 * for the range check.
 */
#include "vantel/widgets/linear.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/widgets/random.hpp"
#include "vantel_core/param.hpp"

namespace vantel::widgets::linear {

float drawn_between(random::Random& rng, float min, float max) {
    // 24 bits over 2^24 - 1 steps reach both ends exactly.
    const float u = static_cast<float>(rng.next_u64() >> 40) * (1.0f / 16777215.0f);
    return vantel_core::param::clamp_val(min + (max - min) * u, min, max);
}

float fraction(float value, float min, float max) {
    if (min == max || !std::isfinite(value)) return 0.0f;
    const float f = (value - min) / (max - min);
    // Finite ends far apart can overflow the subtraction, and clamp would let a resulting NaN
    // through.
    return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
}

void check_range(float min, float max) { (void)vantel_core::param::clamp_val(min, min, max); }

}  // namespace vantel::widgets::linear
