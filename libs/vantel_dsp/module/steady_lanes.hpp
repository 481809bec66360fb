#pragma once
// A port's rows compared over only the lanes a block reads: lanes past those are neither needed
// nor, often, written by their writer in this block, and loading them costs what comparing them
// does.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vantel_dsp/avx_choice.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
#include <immintrin.h>
#endif

namespace vantel_dsp::module::io {

struct PortBuf;

// True when no row from `from` to `to` - 1 differs from the row before it in its first `width`
// lanes (NaN differs); `PortBuf::steady_from` is this over all the port's lanes. The rows the
// port's repeat record covers are not read.
bool lanes_steady_from(const PortBuf& port, std::size_t from, std::size_t to, std::size_t width);

// True when every row of the block's first `rows` repeats the one before bit for bit, in every
// lane: one comparison of the block with itself a row on, over the rows before the writer's
// repeat record only.
bool rows_repeat_bitwise(const PortBuf& port, std::size_t rows);
// `rows_repeat_bitwise` by its AVX kernel from now on where `wanted` and the processor has it;
// answers whether it is taken. Both answer alike; a test takes each in turn.
bool take_avx_repeats(bool wanted) noexcept;

#if defined(__SSE2__)
// `same_bits` of a row of 4 to 16 lanes, four lanes a step, the first eight and the last eight,
// the steps overlapping where the lanes are fewer; a kind that takes wider rows its own way
// compares these as `same_bits` does.
[[gnu::always_inline]] inline bool same_bits_few(const float* a, const float* b, std::size_t n) {
    const auto four = [&](std::size_t j) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j)));
    };
    __m128i same = _mm_and_si128(four(0), four(n - 4));
    if (n > 8) same = _mm_and_si128(same, _mm_and_si128(four(4), four(n - 8)));
    return _mm_movemask_epi8(same) == 0xFFFF;
}
#endif

// Whether the first `n` values of `a` and `b` agree bit for bit, as `memcmp` finds them. A row of
// 4 to 16 lanes (a Declick's six or sixteen, an envelope's records) is compared inline
// (`same_bits_few`); fewer than four lane by lane: the library call with the registers saved
// around it cost more than those few comparisons. Wider rows are left to it.
[[gnu::always_inline]] inline bool same_bits(const float* a, const float* b, std::size_t n) {
#if defined(__SSE2__)
    if (n >= 4 && n <= 16) return same_bits_few(a, b, n);
#endif
    if (n >= 4) return std::memcmp(a, b, n * sizeof(float)) == 0;
    for (std::size_t j = 0; j < n; ++j)
        if (std::bit_cast<std::uint32_t>(a[j]) != std::bit_cast<std::uint32_t>(b[j])) return false;
    return true;
}

#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
// `same_bits` of `n` values (at least eight) in the AVX encoding, for a kind whose choice of
// kernels takes it: the differences of thirty-two lanes a pass, then eight, the last eight over
// lanes read before, or-ed together and tested once. A wide IT track's gates and gains of 128 lanes
// are compared so, where the library's compare had cost about twice as many instructions, and the
// loop's own count and test a third of a pass of sixteen. One copy for the program, out of line:
// the blocks that ask it do not save their registers around a comparison most do not reach.
[[gnu::noinline, gnu::target("avx")]] inline bool same_bits_avx(const float* a, const float* b, std::size_t n) {
    __m256 d = _mm256_xor_ps(_mm256_loadu_ps(a + n - 8), _mm256_loadu_ps(b + n - 8));
    std::size_t j = 0;
    for (; j + 32 <= n; j += 32) {
        const __m256 d0 = _mm256_xor_ps(_mm256_loadu_ps(a + j), _mm256_loadu_ps(b + j));
        const __m256 d1 = _mm256_xor_ps(_mm256_loadu_ps(a + j + 8), _mm256_loadu_ps(b + j + 8));
        const __m256 d2 = _mm256_xor_ps(_mm256_loadu_ps(a + j + 16), _mm256_loadu_ps(b + j + 16));
        const __m256 d3 = _mm256_xor_ps(_mm256_loadu_ps(a + j + 24), _mm256_loadu_ps(b + j + 24));
        d = _mm256_or_ps(d, _mm256_or_ps(_mm256_or_ps(d0, d1), _mm256_or_ps(d2, d3)));
    }
    for (; j + 8 <= n; j += 8) d = _mm256_or_ps(d, _mm256_xor_ps(_mm256_loadu_ps(a + j), _mm256_loadu_ps(b + j)));
    const __m256i bits = _mm256_castps_si256(d);
    return _mm256_testz_si256(bits, bits) != 0;
}
#endif

}  // namespace vantel_dsp::module::io
