#include "vantel_dsp/module/io.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/avx_choice.hpp"
#include "vantel_dsp/module/steady_lanes.hpp"

#if defined(VANTEL_AVX_AT_RUN_TIME)
#include <immintrin.h>
#endif

namespace vantel_dsp::module::io {

namespace {

// Whether `rows_repeat_bitwise` takes the AVX kernel.
AvxChoice g_avx_repeats;

#if defined(VANTEL_AVX_AT_RUN_TIME)
// `rows_repeat_bitwise` of rows of at least 32 lanes. Every row repeats the one before bit for
// bit exactly where every row holds the first row's bits, so a stretch of the first row (8 x
// (1 + sizeof...(k)) lanes) is held in registers and each later row's differences from it are
// or-ed and tested at once: an xor and an or for eight lanes, where the library's comparison of
// the block with itself a row on loads both sides. A stretch's rows are tested before the next
// stretch's, the last stretch ending at the row's end (overlapping the one before where the row
// is no multiple of it). A lambda's call takes no target of its own, so the steps are folds.
template <std::size_t... k>
[[gnu::target("avx")]] bool rows_repeat_avx(const float* x, std::size_t stride, std::size_t n,
                                            std::index_sequence<k...>) noexcept {
    constexpr std::size_t kWide = 8 * (1 + sizeof...(k));
    for (std::size_t at = 0;; at += kWide) {
        const std::size_t from = std::min(at, stride - kWide);
        const float* column = x + from;
        const __m256 lead = _mm256_loadu_ps(column);
        const __m256 first[] = {lead, _mm256_loadu_ps(column + 8 * (k + 1))...};
        for (std::size_t r = 1; r < n; ++r) {
            const float* row = column + r * stride;
            __m256 d = _mm256_xor_ps(_mm256_loadu_ps(row), lead);
            ((d = _mm256_or_ps(d, _mm256_xor_ps(_mm256_loadu_ps(row + 8 * (k + 1)), first[k + 1]))), ...);
            const __m256i bits = _mm256_castps_si256(d);
            if (!_mm256_testz_si256(bits, bits)) return false;
        }
        if (from + kWide >= stride) return true;
    }
}

// The widest stretch the row holds, up to 64 lanes (eight registers). Rows of fewer than 32 lanes
// are left to the library: a row's test and step, five instructions, then cost more than the
// loads the held row saves.
constexpr std::size_t kAvxRepeatLanes = 32;
bool rows_repeat_avx(const float* x, std::size_t stride, std::size_t n) noexcept {
    switch (std::min<std::size_t>(stride / 8, 8)) {
        case 4: return rows_repeat_avx(x, stride, n, std::make_index_sequence<3>{});
        case 5: return rows_repeat_avx(x, stride, n, std::make_index_sequence<4>{});
        case 6: return rows_repeat_avx(x, stride, n, std::make_index_sequence<5>{});
        case 7: return rows_repeat_avx(x, stride, n, std::make_index_sequence<6>{});
        default: return rows_repeat_avx(x, stride, n, std::make_index_sequence<7>{});
    }
}
#endif

// Whether `now[j] == before[j]` for every j below `n` (NaN differs, -0 equals +0). GCC's cost
// model at `-O2` left the loop of one comparison a value unvectorised, nine instructions a value;
// four values a compare, the last four overlapping the ones before where `n` is no multiple of
// four, ask a fraction of that. Fewer than four are compared one by one.
bool values_equal(const float* now, const float* before, std::size_t n) {
#if defined(__SSE2__)
    if (n >= 4) {
        const auto differs = [&](std::size_t j) {
            return _mm_cmpneq_ps(_mm_loadu_ps(now + j), _mm_loadu_ps(before + j));
        };
        __m128 any = differs(n - 4);
        for (std::size_t j = 0; j + 4 <= n; j += 4) any = _mm_or_ps(any, differs(j));
        return _mm_movemask_ps(any) == 0;
    }
#endif
    unsigned differs = 0;
    for (std::size_t j = 0; j < n; ++j) differs |= static_cast<unsigned>(!(now[j] == before[j]));
    return differs == 0;
}

}  // namespace

std::span<const float> PortBuf::row(std::size_t r) const {
    VANTEL_ASSERT((r + 1) * stride <= len, "a port row lies within its block");
    return {samples + r * stride, stride};
}

LaneBuf PortBuf::lane(std::size_t l) const {
    if (stride == 0) return LaneBuf::of(PortBuf{samples, len, 0}, 0, 0.0f);
    return LaneBuf::of(*this, l, 0.0f);
}

bool PortBuf::steady_from(std::size_t from, std::size_t to) const { return lanes_steady_from(*this, from, to, stride); }

bool lanes_steady_from(const PortBuf& port, std::size_t from, std::size_t to, std::size_t width) {
    const std::size_t stride = port.stride;
    if (from >= to || stride == 0) return true;
    VANTEL_ASSERT(from >= 1, "a steady check starts after the first row");
    VANTEL_ASSERT(to * stride <= port.len, "a port row lies within its block");
    VANTEL_ASSERT(width <= stride, "a steady check reads lanes of the port");
    // Rows the writer promised to repeat bit for bit are equal unless they hold a NaN, which the
    // row they repeat shows: that row is compared still.
    to = std::min(to, std::max(port.repeats_from, from + 1));
    if (width == stride) {
        // Whole rows lie end to end: each sample is compared with the one a row before it in one
        // run, a stretch at a time so that a change early in the block ends the test early.
        constexpr std::size_t kStretch = 256;
        const float* before = port.samples + (from - 1) * stride;
        const float* now = before + stride;
        const std::size_t total = (to - from) * stride;
        for (std::size_t i = 0; i < total; i += kStretch) {
            if (!values_equal(now + i, before + i, std::min(kStretch, total - i))) return false;
        }
        return true;
    }
    // A row is compared whole, without a branch per lane.
    for (std::size_t r = from; r < to; ++r) {
        const float* prev = port.samples + (r - 1) * stride;
        if (!values_equal(prev + stride, prev, width)) return false;
    }
    return true;
}

bool take_avx_repeats(bool wanted) noexcept { return g_avx_repeats.take(wanted); }

bool rows_repeat_bitwise(const PortBuf& port, std::size_t rows) {
    if (port.stride == 0) return true;
    const std::size_t n = std::min({rows, port.len / port.stride, std::max<std::size_t>(port.repeats_from, 1)});
    if (n < 2) return true;
#if defined(VANTEL_AVX_AT_RUN_TIME)
    if (port.stride >= kAvxRepeatLanes && g_avx_repeats.taken()) return rows_repeat_avx(port.samples, port.stride, n);
#endif
    return std::memcmp(port.samples, port.samples + port.stride, (n - 1) * port.stride * sizeof(float)) == 0;
}

namespace {

// A run of 4 x P - 3 to 4 x P lanes repeated into the `count` rows after `src`'s, `stride` apart:
// P pieces of four lanes, the last ending at the run's end (overlapping the one before where the
// run is no multiple of four). The pieces are loaded once and stored from registers, where a copy
// per row would be a call that costs more than the stores.
template <std::size_t P>
void repeat_narrow(float* src, std::size_t width, std::size_t stride, std::size_t count) {
    std::array<std::array<float, 4>, P> pieces;
    const std::size_t tail = width - 4;
    for (std::size_t i = 0; i + 1 < P; ++i) std::memcpy(pieces[i].data(), src + 4 * i, sizeof pieces[i]);
    std::memcpy(pieces[P - 1].data(), src + tail, sizeof pieces[P - 1]);
    float* dst = src;
    for (std::size_t r = 0; r < count; ++r) {
        dst += stride;
        for (std::size_t i = 0; i + 1 < P; ++i) std::memcpy(dst + 4 * i, pieces[i].data(), sizeof pieces[i]);
        std::memcpy(dst + tail, pieces[P - 1].data(), sizeof pieces[P - 1]);
    }
}

}  // namespace

std::span<float> PortBufMut::row_mut(std::size_t r) const {
    VANTEL_ASSERT((r + 1) * stride <= len, "a port row lies within its block");
    return {samples + r * stride, stride};
}

void PortBufMut::repeat_row(std::size_t row, std::size_t width, std::size_t rows) const {
    if (row + 1 >= rows || width == 0) return;
    VANTEL_ASSERT(width <= stride && rows * stride <= len, "a port row lies within its block");
    float* src = samples + row * stride;
    if (width == stride) {
        // Whole rows lie end to end: each copy doubles the rows repeated so far.
        std::size_t done = 1;
        const std::size_t wanted = rows - row;
        while (done < wanted) {
            const std::size_t n = std::min(done, wanted - done);
            std::copy_n(src, n * stride, samples + (row + done) * stride);
            done += n;
        }
        return;
    }
    if (width > 32) {
        for (std::size_t r = row + 1; r < rows; ++r) std::copy_n(src, width, samples + r * stride);
        return;
    }
    if (width >= 4) {
        const std::size_t count = rows - row - 1;
        switch ((width + 3) / 4) {
            case 1: return repeat_narrow<1>(src, width, stride, count);
            case 2: return repeat_narrow<2>(src, width, stride, count);
            case 3: return repeat_narrow<3>(src, width, stride, count);
            case 4: return repeat_narrow<4>(src, width, stride, count);
            case 5: return repeat_narrow<5>(src, width, stride, count);
            case 6: return repeat_narrow<6>(src, width, stride, count);
            case 7: return repeat_narrow<7>(src, width, stride, count);
            default: return repeat_narrow<8>(src, width, stride, count);
        }
    }
    // One lane, the commonest narrow run, a store a row; two or three lanes the first, the middle
    // and the last, two of them the same lane for two.
    if (width == 1) {
        const float a = src[0];
        for (std::size_t r = row + 1; r < rows; ++r) samples[r * stride] = a;
        return;
    }
    const float a = src[0], b = src[width / 2], c = src[width - 1];
    for (std::size_t r = row + 1; r < rows; ++r) {
        float* dst = samples + r * stride;
        dst[0] = a;
        dst[width / 2] = b;
        dst[width - 1] = c;
    }
}

void PortBufMut::fill_from_first_row(std::size_t rows) const {
    if (rows <= 1) return;
    VANTEL_ASSERT(rows * stride <= len, "a port row lies within its block");
    std::size_t done = 1;
    while (done < rows) {
        const std::size_t n = std::min(done, rows - done);
        std::copy_n(samples, n * stride, samples + done * stride);
        done += n;
    }
}

}  // namespace vantel_dsp::module::io
