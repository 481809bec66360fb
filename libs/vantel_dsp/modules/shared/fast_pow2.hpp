#pragma once
// Two to a power for exponential modulation: a fourth-order polynomial for the fraction and the
// exponent field for the whole part, so that a per-sample sweep costs no library call and gives
// the same bits on every platform.
#include <bit>
#include <cmath>
#include <cstdint>

namespace vantel_dsp::modules {

// The polynomial alone, for 0 <= f < 1.
inline float pow2_fraction(float f) noexcept {
    return 1.0f + f * (0.6930267f + f * (0.24133979f + f * (0.052186783f + f * 0.0134467f)));
}

// e is held within -126..126 (a NaN counts as -126) so that the exponent field stays normal.
inline float fast_pow2(float e) noexcept {
    if (!(e >= -126.0f)) e = -126.0f;
    if (e > 126.0f) e = 126.0f;
    const float i = std::floor(e);
    const float f = e - i;
    const auto field = static_cast<std::uint32_t>(static_cast<std::int32_t>(i) + 127) << 23;
    return pow2_fraction(f) * std::bit_cast<float>(field);
}

}  // namespace vantel_dsp::modules
