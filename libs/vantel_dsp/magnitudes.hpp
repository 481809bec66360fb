#pragma once
// A block's test for values too large to pass unmended, on the bits of their magnitudes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantel_dsp {

// Whether any of the `n` values has a magnitude whose bits are `bound` or more. The bits of a
// magnitude order as signed integers do, so each is compared with the bound and the answers
// OR-ed: compares the baseline vector unit takes four at a time, where it has no integer maximum.
// Eight values a step, the compares' masks OR-ed as they stand and the lanes tested once at the end.
inline bool any_magnitude_from(const float* x, std::size_t n, std::int32_t bound) noexcept {
#if defined(__SSE2__)
    if (bound > 0 && (bound & 0xffff) == 0) {
        // A bound whose low half is zero is reached exactly when the top half of the magnitude
        // reaches the bound's: those halves, taken apart from the rest, are 16-bit words the unit
        // keeps a signed maximum of, so a step costs a mask and a maximum per four values.
        const __m128i top_half = _mm_set1_epi32(0x7fff0000);
        __m128i most = _mm_setzero_si128();
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            const auto part = [&](std::size_t k) {
                return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + k)), top_half);
            };
            most = _mm_max_epi16(_mm_max_epi16(most, part(0)), part(4));
            most = _mm_max_epi16(_mm_max_epi16(most, part(8)), part(12));
        }
        for (; i + 4 <= n; i += 4)
            most =
                _mm_max_epi16(most, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)), top_half));
        const __m128i below = _mm_set1_epi16(static_cast<std::int16_t>((bound >> 16) - 1));
        std::int32_t over = _mm_movemask_epi8(_mm_cmpgt_epi16(most, below)) != 0 ? 1 : 0;
        for (; i < n; ++i) over |= (std::bit_cast<std::int32_t>(x[i]) & 0x7fffffff) >= bound ? 1 : 0;
        return over != 0;
    }
#endif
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
