#pragma once
// A block's test for values too large to pass unmended, on the bits of their magnitudes.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace vantel_dsp {

// Whether any of the `n` values has a magnitude whose bits are `bound` or more. The bits of a
// magnitude order as signed integers do, so each is compared with the bound and the answers
// OR-ed: compares the baseline vector unit takes four at a time, where it has no integer maximum.
inline bool any_magnitude_from(const float* x, std::size_t n, std::int32_t bound) noexcept {
    std::int32_t over = 0;
    for (std::size_t i = 0; i < n; ++i) over |= (std::bit_cast<std::int32_t>(x[i]) & 0x7fffffff) >= bound ? 1 : 0;
    return over != 0;
}

}  // namespace vantel_dsp
