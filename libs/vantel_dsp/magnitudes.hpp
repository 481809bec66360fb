#pragma once
// A block's test for values too large to pass unmended, on the bits of their magnitudes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantel_dsp {

// Whether any of the `n` values has a magnitude whose bits are `bound` or more. The bits of a
// magnitude order as signed integers do, so each is compared with the bound and the answers
// OR-ed: compares the baseline vector unit takes four at a time, where it has no integer maximum.
// Eight values a step, the compares' masks OR-ed as they stand and the lanes tested once at the end.
inline bool any_magnitude_from(const float* x, std::size_t n, std::int32_t bound) noexcept {
    using I4 = std::int32_t __attribute__((vector_size(16)));
    using U2 = std::uint64_t __attribute__((vector_size(16)));
    I4 masks = {};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        I4 a, b;
        std::memcpy(&a, x + i, sizeof a);
        std::memcpy(&b, x + i + 4, sizeof b);
        masks |= ((a & 0x7fffffff) >= bound) | ((b & 0x7fffffff) >= bound);
    }
    const U2 halves = reinterpret_cast<U2>(masks);
    std::int32_t over = (halves[0] | halves[1]) != 0 ? 1 : 0;
    for (; i < n; ++i) over |= (std::bit_cast<std::int32_t>(x[i]) & 0x7fffffff) >= bound ? 1 : 0;
    return over != 0;
}

}  // namespace vantel_dsp
