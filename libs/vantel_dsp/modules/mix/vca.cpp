#include "vantel_dsp/modules/mix/vca.hpp"
#include "vantel_dsp/modules/mix/vca_kernels.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <span>
#include <utility>

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/avx_choice.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/module/policy_lane.hpp"
#include "vantel_dsp/module/written_runs.hpp"
#include "vantel_dsp/view_event.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::vca::CvCombine> {
    static constexpr std::string_view name = "CvCombine";
    static constexpr std::array<std::string_view, 2> variants{"Multiply", "Add"};
};

namespace vantel_dsp::modules::vca {

namespace {

Instant instant_of(module::io::SubBlockValues stamp) {
    return Instant{} + std::chrono::duration_cast<Duration>(std::chrono::seconds(stamp.wide) +
                                                            std::chrono::nanoseconds(stamp.narrow));
}

struct RetiredMeter {
    std::vector<float> run;
    std::shared_ptr<ViewBufferPool<float>> pool;
};

}  // namespace

Vca::Vca() { size_meter(1); }

namespace {
// Whether the four-voice walks take their AVX encoding.
AvxChoice g_avx;
}  // namespace

bool take_avx_kernels(bool wanted) noexcept { return g_avx.take(wanted); }

namespace {

using F4 = float __attribute__((vector_size(16)));
using D2 = double __attribute__((vector_size(16)));

inline double load_pair(const float* x) noexcept {
    double d;
    std::memcpy(&d, x, sizeof d);
    return d;
}

// A product (x c) times the gain. A gain of 1.0 leaves the product as it is, bit for bit: x c is
// the result of a multiplication, never a signalling NaN, and no denormal is flushed, so the
// second multiplication is left out (an imported song's VCAs run at 1.0).
template <bool Unit>
inline float scaled_by(float product, float gain) noexcept {
    if constexpr (Unit) {
        return product;
    } else {
        return product * gain;
    }
}

#if defined(__SSE2__)
// Two rows of a stereo voice (`xw` apart in `x`, `step` apart in `y`) times `cs`, the first row's
// factor in its low pair and the second's in its high pair, then times `gs` unless `Unit`. A row's
// pair is loaded as one 8-byte value into a cleared vector, so that the load waits on nothing
// before it.
template <bool Unit>
[[gnu::always_inline]] inline void scale_two_rows(const float* x, std::size_t xw, __m128 cs, __m128 gs, float* y,
                                                  std::size_t step) noexcept {
    const __m128 first = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(x)));
    const __m128 xs = _mm_loadh_pi(first, reinterpret_cast<const __m64*>(x + xw));
    __m128 ys = _mm_mul_ps(xs, cs);
    if constexpr (!Unit) ys = _mm_mul_ps(ys, gs);
    _mm_storel_pi(reinterpret_cast<__m64*>(y), ys);
    _mm_storeh_pi(reinterpret_cast<__m64*>(y + step), ys);
}

// A walk of whole steps of K rows (`steps`), taken as a copy of its loop of its own where the rows
// divide into them, after which its pointers are dead: after the one loop they were worked out
// again for the rows left, which a block's 64 rows never leave. Answers whether no row is left;
// else `r` is the rows the walk took.
template <std::size_t K, class Steps>
[[gnu::always_inline]] inline bool whole_steps(std::size_t n, std::size_t& r, Steps&& steps) {
    if (n % K == 0) {
        steps();
        return true;
    }
    steps();
    r = n / K * K;
    return false;
}
#endif

// One stereo voice down `n` rows (`y`, `x` and the voice's CV lane `c` step by their strides),
// each lane's (x c) gain as the row loop multiplies it: four rows a step in two four-wide
// vectors, then two, then one. Kept out of line, so that the block's own walk stays small enough
// to be folded into the kind's block; its arguments are its own, where the paired stores, which
// may alias anything, cannot make it read them again.
template <bool Unit>
[[gnu::noinline]] void pair_down(float* y, std::size_t step, const float* x, std::size_t xw, const float* c,
                                 std::size_t cw, std::size_t n, float gain) {
    std::size_t r = 0;
#if defined(__SSE2__)
    const __m128 gs = _mm_set1_ps(gain);
    // Two rows at a time from each pointer, stepped twice a round: one stride of each kept, not
    // three, so that the round's pointers and strides all fit in registers.
    const auto two_rows = [&](const float* xp, const float* cp, float* yp) {
        const __m128 cs = _mm_unpacklo_ps(_mm_load_ss(cp), _mm_load_ss(cp + cw));
        scale_two_rows<Unit>(xp, xw, _mm_unpacklo_ps(cs, cs), gs, yp, step);
    };
    // Four rows a round, walked by `whole_steps`.
    const auto steps = [&]() __attribute__((always_inline)) {
        for (std::size_t k = n / 4; k != 0; --k) {
            two_rows(x, c, y);
            x += 2 * xw;
            c += 2 * cw;
            y += 2 * step;
            two_rows(x, c, y);
            x += 2 * xw;
            c += 2 * cw;
            y += 2 * step;
        }
    };
    if (whole_steps<4>(n, r, steps)) return;
#endif
    const F4 g{gain, gain, gain, gain};
    for (; r + 2 <= n; r += 2) {
        // A voice's pair of lanes moves as one 8-byte value.
        const D2 xs{load_pair(x), load_pair(x + xw)};
        const F4 cs{c[0], c[0], c[cw], c[cw]};
        F4 product = std::bit_cast<F4>(xs) * cs;
        if constexpr (!Unit) product *= g;
        const D2 ys = std::bit_cast<D2>(product);
        std::memcpy(y, &ys[0], sizeof(double));
        const double second = ys[1];
        std::memcpy(y + step, &second, sizeof(double));
        x += 2 * xw;
        c += 2 * cw;
        y += 2 * step;
    }
    if (r < n) {
        y[0] = scaled_by<Unit>(x[0] * c[0], gain);
        y[1] = scaled_by<Unit>(x[1] * c[0], gain);
    }
}

// `pair_down` for a voice whose CV lane holds `c` in every row: the same products, the CV taken
// once for the walk instead of twice every two rows.
template <bool Unit>
[[gnu::noinline]] void pair_steady(float* y, std::size_t step, const float* x, std::size_t xw, float c, std::size_t n,
                                   float gain) {
    std::size_t r = 0;
#if defined(__SSE2__)
    const __m128 gs = _mm_set1_ps(gain);
    const __m128 cs = _mm_set1_ps(c);
    const auto two_rows = [&](const float* xp, float* yp) { scale_two_rows<Unit>(xp, xw, cs, gs, yp, step); };
    // A walk of whole steps, as `pair_down` takes it.
    const auto steps = [&]() __attribute__((always_inline)) {
        for (std::size_t k = n / 4; k != 0; --k) {
            two_rows(x, y);
            x += 2 * xw;
            y += 2 * step;
            two_rows(x, y);
            x += 2 * xw;
            y += 2 * step;
        }
    };
    if (whole_steps<4>(n, r, steps)) return;
#endif
    for (; r < n; ++r) {
        y[0] = scaled_by<Unit>(x[0] * c, gain);
        y[1] = scaled_by<Unit>(x[1] * c, gain);
        x += xw;
        y += step;
    }
}

// `pair_down` of two stereo voices side by side (voice v and v + 1: four lanes of `y` and `x`, two
// CV lanes of `c`), a row of both in one four-wide vector: the same products, about half the
// steps of walking each voice alone. An imported track's sounding voices mostly lie together.
template <bool Unit>
[[gnu::noinline]] void quad_down(float* y, std::size_t step, const float* x, std::size_t xw, const float* c,
                                 std::size_t cw, std::size_t n, float gain) {
    std::size_t r = 0;
#if defined(__SSE2__)
    const __m128 gs = _mm_set1_ps(gain);
    const auto row = [&](const float* xp, const float* cp, float* yp) {
        // The two CV lanes as one 8-byte value (an odd voice's lanes sit 4 bytes off an 8-byte boundary,
        // so the load is the unaligned one), each then taken for both lanes of its voice.
        const __m128 cs = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cp)));
        __m128 ys = _mm_mul_ps(_mm_loadu_ps(xp), _mm_unpacklo_ps(cs, cs));
        if constexpr (!Unit) ys = _mm_mul_ps(ys, gs);
        _mm_storeu_ps(yp, ys);
    };
    // A walk of whole steps, as `pair_down` takes it.
    const auto steps = [&]() __attribute__((always_inline)) {
        for (std::size_t k = n / 2; k != 0; --k) {
            row(x, c, y);
            row(x + xw, c + cw, y + step);
            x += 2 * xw;
            c += 2 * cw;
            y += 2 * step;
        }
    };
    if (whole_steps<2>(n, r, steps)) return;
#endif
    for (; r < n; ++r) {
        for (std::size_t i = 0; i < 4; ++i) y[i] = scaled_by<Unit>(x[i] * c[i / 2], gain);
        x += xw;
        c += cw;
        y += step;
    }
}

#if defined(__SSE2__)
// Four neighbouring stereo voices down `n` rows scaled by the CV that `cv` works out (`two(first,
// second)` the next two rows' four values, `last()` a last odd row's), each row's four CV values
// doubled for their voices' two lanes in the low and the high half: the SSE2 walk `oct_down` and
// `factor_group_down<4>` share, each with its own CV. Two rows a step, the second reached by the
// strides, walked by `whole_steps` as `quad_down` takes them.
template <bool Unit, class Cv>
[[gnu::always_inline]] inline void cv_oct_down(float* y, std::size_t step, const float* x, std::size_t xw,
                                               std::size_t n, float gain, Cv& cv) {
    const __m128 gs = _mm_set1_ps(gain);
    const auto row = [&](const float* xp, __m128 cs, float* yp) __attribute__((always_inline)) {
        __m128 lo = _mm_mul_ps(_mm_loadu_ps(xp), _mm_unpacklo_ps(cs, cs));
        __m128 hi = _mm_mul_ps(_mm_loadu_ps(xp + 4), _mm_unpackhi_ps(cs, cs));
        if constexpr (!Unit) {
            lo = _mm_mul_ps(lo, gs);
            hi = _mm_mul_ps(hi, gs);
        }
        _mm_storeu_ps(yp, lo);
        _mm_storeu_ps(yp + 4, hi);
    };
    const auto steps = [&]() __attribute__((always_inline)) {
        for (std::size_t k = n / 2; k != 0; --k) {
            __m128 first;
            __m128 second;
            cv.two(first, second);
            row(x, first, y);
            row(x + xw, second, y + step);
            x += 2 * xw;
            y += 2 * step;
        }
    };
    std::size_t r = 0;
    if (whole_steps<2>(n, r, steps)) return;
    row(x, cv.last(), y);
}

// `quad_down` of four stereo voices side by side (eight lanes of `y` and `x`, four CV lanes of
// `c`) by `cv_oct_down`, each row's four CV lanes in one load. The same products; a run of four
// sounding voices had taken two walks of `quad_down`.
template <bool Unit>
[[gnu::noinline]] void oct_down(float* y, std::size_t step, const float* x, std::size_t xw, const float* c,
                                std::size_t cw, std::size_t n, float gain) {
    struct Cv {
        const float* c;
        std::size_t cw;
        [[gnu::always_inline]] void two(__m128& first, __m128& second) {
            first = _mm_loadu_ps(c);
            second = _mm_loadu_ps(c + cw);
            c += 2 * cw;
        }
        [[gnu::always_inline]] __m128 last() const { return _mm_loadu_ps(c); }
    } cv{c, cw};
    cv_oct_down<Unit>(y, step, x, xw, n, gain, cv);
}

// The row products of two rows of four neighbouring stereo voices, `cs` their CV (the first row's
// in the low half, the second's in the high), each voice's doubled for its two lanes: the first
// row's eight lanes' CV and the second's.
[[gnu::always_inline, gnu::target("avx")]] inline void doubled_rows(__m256 cs, __m256& first, __m256& second) noexcept {
    const __m256 lo = _mm256_unpacklo_ps(cs, cs);
    const __m256 hi = _mm256_unpackhi_ps(cs, cs);
    first = _mm256_permute2f128_ps(lo, hi, 0x20);
    second = _mm256_permute2f128_ps(lo, hi, 0x31);
}

// Two rows of a cord's or a CV's four lanes at `p` (the second `pw` on) in one vector.
[[gnu::always_inline, gnu::target("avx")]] inline __m256 two_rows_of_four(const float* p, std::size_t pw) noexcept {
    const __m256 first = _mm256_castps128_ps256(_mm_loadu_ps(p));
    return _mm256_insertf128_ps(first, _mm_loadu_ps(p + pw), 1);
}

// Four neighbouring stereo voices down `n` rows scaled by the CV that `cv` works out (`two()` the
// next two rows' four values, the first row's in the low half; `last()` a last odd row's), each
// row's eight lanes in one multiply, in the AVX encoding: the walk `oct_down_avx` and
// `factor_four_down_avx` share, each with its own CV.
template <bool Unit, class Cv>
[[gnu::always_inline, gnu::target("avx")]] inline void cv_oct_down_avx(float* y, std::size_t step, const float* x,
                                                                       std::size_t xw, std::size_t n, float gain,
                                                                       Cv& cv) {
    const __m256 gs = _mm256_set1_ps(gain);
    for (std::size_t k = n / 2; k != 0; --k) {
        __m256 first;
        __m256 second;
        doubled_rows(cv.two(), first, second);
        __m256 a = _mm256_mul_ps(_mm256_loadu_ps(x), first);
        __m256 b = _mm256_mul_ps(_mm256_loadu_ps(x + xw), second);
        if constexpr (!Unit) {
            a = _mm256_mul_ps(a, gs);
            b = _mm256_mul_ps(b, gs);
        }
        _mm256_storeu_ps(y, a);
        _mm256_storeu_ps(y + step, b);
        x += 2 * xw;
        y += 2 * step;
    }
    if (n % 2 == 0) return;
    const __m128 cs = cv.last();
    __m128 lo = _mm_mul_ps(_mm_loadu_ps(x), _mm_unpacklo_ps(cs, cs));
    __m128 hi = _mm_mul_ps(_mm_loadu_ps(x + 4), _mm_unpackhi_ps(cs, cs));
    if constexpr (!Unit) {
        lo = _mm_mul_ps(lo, _mm256_castps256_ps128(gs));
        hi = _mm_mul_ps(hi, _mm256_castps256_ps128(gs));
    }
    _mm_storeu_ps(y, lo);
    _mm_storeu_ps(y + 4, hi);
}

// `oct_down` in the AVX encoding: two rows a step, the two rows' CV lanes in one vector. The same
// products.
template <bool Unit>
[[gnu::noinline, gnu::target("avx")]] void oct_down_avx(float* y, std::size_t step, const float* x, std::size_t xw,
                                                        const float* c, std::size_t cw, std::size_t n, float gain) {
    struct Cv {
        const float* c;
        std::size_t cw;
        [[gnu::always_inline, gnu::target("avx")]] __m256 two() {
            const __m256 cs = two_rows_of_four(c, cw);
            c += 2 * cw;
            return cs;
        }
        [[gnu::always_inline, gnu::target("avx")]] __m128 last() const { return _mm_loadu_ps(c); }
    } cv{c, cw};
    cv_oct_down_avx<Unit>(y, step, x, xw, n, gain, cv);
}

// `oct_down` in the encoding the processor takes.
template <bool Unit>
inline void oct_down_of(float* y, std::size_t step, const float* x, std::size_t xw, const float* c, std::size_t cw,
                        std::size_t n, float gain) {
    if (g_avx.taken()) {
        oct_down_avx<Unit>(y, step, x, xw, c, cw, n, gain);
        return;
    }
    oct_down<Unit>(y, step, x, xw, c, cw, n, gain);
}
#endif

// `pair_steady` of two stereo voices side by side, their CV lanes holding `c0` and `c1` in every
// row, as `quad_down` walks them.
template <bool Unit>
[[gnu::noinline]] void quad_steady(float* y, std::size_t step, const float* x, std::size_t xw, float c0, float c1,
                                   std::size_t n, float gain) {
    std::size_t r = 0;
#if defined(__SSE2__)
    const __m128 gs = _mm_set1_ps(gain);
    const __m128 cs = _mm_setr_ps(c0, c0, c1, c1);
    const auto row = [&](const float* xp, float* yp) {
        __m128 ys = _mm_mul_ps(_mm_loadu_ps(xp), cs);
        if constexpr (!Unit) ys = _mm_mul_ps(ys, gs);
        _mm_storeu_ps(yp, ys);
    };
    // A walk of whole steps, as `pair_down` takes it.
    const auto steps = [&]() __attribute__((always_inline)) {
        for (std::size_t k = n / 2; k != 0; --k) {
            row(x, y);
            row(x + xw, y + step);
            x += 2 * xw;
            y += 2 * step;
        }
    };
    if (whole_steps<2>(n, r, steps)) return;
#endif
    for (; r < n; ++r) {
        for (std::size_t i = 0; i < 4; ++i) y[i] = scaled_by<Unit>(x[i] * (i < 2 ? c0 : c1), gain);
        x += xw;
        y += step;
    }
}

// `n` values x c, eight a step: the master's stereo pair at a steady volume and a gain of 1.0
// (`scaled_by`), whose rows lie end to end. The loop GCC made of it took four a step and paid
// its ends and its checks of the two runs' overlap every block. The output is another socket
// than the signal's, or the same one read in place value by value.
inline void scale_run(float* y, const float* x, std::size_t n, float c) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 cs = _mm_set1_ps(c);
    for (; i + 8 <= n; i += 8) {
        const __m128 a = _mm_mul_ps(_mm_loadu_ps(x + i), cs);
        const __m128 b = _mm_mul_ps(_mm_loadu_ps(x + i + 4), cs);
        _mm_storeu_ps(y + i, a);
        _mm_storeu_ps(y + i + 4, b);
    }
#endif
    for (; i < n; ++i) y[i] = x[i] * c;
}

// The stereo voices `write` names, each down its own rows whatever the run it stands in (the
// walk's products are the row loop's), the mask walked bit by bit with no runs cut: the CV's first
// `stepped` rows stepped (voice v reads lane v), the rest at the CV's last of them. Out of line,
// so that the block's other walks keep their registers.
template <bool Unit>
[[gnu::noinline]] void walk_pairs_of(module::io::VoiceMask write, float* y, std::size_t step, const float* x,
                                     std::size_t xw, const float* c, std::size_t cw, std::size_t rows,
                                     std::size_t stepped, float gain) {
    const std::size_t rest = rows - stepped;
    float* y_rest = y + stepped * step;
    const float* x_rest = x + stepped * xw;
    const float* c_last = c + stepped * cw;
    // Bit v of `pairs`: voices v and v + 1 are both written; of `fours`, voices v to v + 3. Taken
    // once for the mask: a voice's run is the mask's as it was, since the walk clears only the
    // voices below the next it takes, and a test of the mask's bits beside each voice had cost
    // its walk some ten instructions.
    const module::io::VoiceMask pairs = write & (write >> 1);
    [[maybe_unused]] const module::io::VoiceMask fours = pairs & (pairs >> 2);
    while (write != 0) {
        const auto v = static_cast<std::size_t>(std::countr_zero(write));
        // A voice whose neighbour is written too walks with it.
        if (((pairs >> v) & 1) != 0) {
#if defined(__SSE2__)
            // Four neighbours walk together.
            if (((fours >> v) & 1) != 0) {
                write &= ~(module::io::VoiceMask{15} << v);
                if (stepped != 0) oct_down_of<Unit>(y + 2 * v, step, x + 2 * v, xw, c + v, cw, stepped, gain);
                if (rest == 0) continue;
                for (std::size_t u = v; u < v + 4; u += 2)
                    quad_steady<Unit>(y_rest + 2 * u, step, x_rest + 2 * u, xw, c_last[u], c_last[u + 1], rest, gain);
                continue;
            }
#endif
            write &= ~(module::io::VoiceMask{3} << v);
            if (stepped != 0) quad_down<Unit>(y + 2 * v, step, x + 2 * v, xw, c + v, cw, stepped, gain);
            if (rest == 0) continue;
            quad_steady<Unit>(y_rest + 2 * v, step, x_rest + 2 * v, xw, c_last[v], c_last[v + 1], rest, gain);
            continue;
        }
        write &= write - 1;
        if (stepped != 0) pair_down<Unit>(y + 2 * v, step, x + 2 * v, xw, c + v, cw, stepped, gain);
        if (rest == 0) continue;
        pair_steady<Unit>(y_rest + 2 * v, step, x_rest + 2 * v, xw, c_last[v], rest, gain);
    }
}

// `walk_pairs_of` at the block's gain: 1.0 leaves its multiplication out of every voice's walk
// (`scaled_by`), asked once for the mask rather than at each voice.
inline void walk_pairs(module::io::VoiceMask write, float* y, std::size_t step, const float* x, std::size_t xw,
                       const float* c, std::size_t cw, std::size_t rows, std::size_t stepped, float gain) {
    if (gain == 1.0f) {
        walk_pairs_of<true>(write, y, step, x, xw, c, cw, rows, stepped, gain);
        return;
    }
    walk_pairs_of<false>(write, y, step, x, xw, c, cw, rows, stepped, gain);
}

// A product's factor of a cord's value under the magnitude `mag` of its coefficient, as the
// combination works it out (`Mirrored` for a coefficient below 0), one value or four. `UnitMag`:
// a magnitude of 1.0 (an imported song's cords), whose multiplication gives back what it
// multiplies bit for bit (the result of a subtraction, never a signalling NaN), so it is left
// out.
template <bool Mirrored, bool UnitMag = false, class V>
[[gnu::always_inline]] inline V cord_factor(V x, float mag) noexcept {
    if constexpr (UnitMag) {
        if constexpr (Mirrored) {
            return 1.0f + ((1.0f - x) - 1.0f);
        } else {
            return 1.0f + (x - 1.0f);
        }
    } else if constexpr (Mirrored) {
        return 1.0f + mag * ((1.0f - x) - 1.0f);
    } else {
        return 1.0f + mag * (x - 1.0f);
    }
}

// One stereo voice down `n` rows scaled by the CV that `cv` works out row by row (`four()` the next
// four rows' values, `one()` the next row's), each multiplied in as `pair_down` multiplies its
// lane: four rows a step, then one.
template <bool Unit, class Cv>
[[gnu::always_inline]] inline void cv_pair_down(float* y, std::size_t step, const float* x, std::size_t xw,
                                                std::size_t n, float gain, Cv& cv) {
    std::size_t r = 0;
#if defined(__SSE2__)
    const __m128 gs = _mm_set1_ps(gain);
    const auto two_rows = [&](const float* xp, __m128 cs, float* yp) {
        scale_two_rows<Unit>(xp, xw, cs, gs, yp, step);
    };
    // A walk of whole steps, as `pair_down` takes it.
    const auto steps = [&]() __attribute__((always_inline)) {
        for (std::size_t k = n / 4; k != 0; --k) {
            const __m128 cs = std::bit_cast<__m128>(cv.four());
            two_rows(x, _mm_unpacklo_ps(cs, cs), y);
            two_rows(x + 2 * xw, _mm_unpackhi_ps(cs, cs), y + 2 * step);
            x += 4 * xw;
            y += 4 * step;
        }
    };
    if (whole_steps<4>(n, r, steps)) return;
#endif
    for (; r < n; ++r) {
        const float c = cv.one();
        y[0] = scaled_by<Unit>(x[0] * c, gain);
        y[1] = scaled_by<Unit>(x[1] * c, gain);
        x += xw;
        y += step;
    }
}

// `pair_down` of a voice whose CV is `lead` times a moving cord's factor: row r's CV is
// lead (1 + mag (m - 1)) of the cord's value m (`m` stepping by `ml`), worked out as the
// combination works out that lane and then multiplied in as `pair_down` multiplies it, four rows
// a step, so the same bits without the combined column written and read again. `Trailed`: that
// product times `trail`, a standing cord's factor after the moving one, as the combination
// multiplies the next factor into a lane's product.
template <bool Unit, bool Mirrored, bool Trailed, bool UnitMag>
[[gnu::noinline]] void factor_pair_down(float* y, std::size_t step, const float* x, std::size_t xw, const float* m,
                                        std::size_t ml, std::size_t n, float lead, float mag, float trail, float gain) {
    struct Cv {
        const float* m;
        std::size_t ml;
        float lead, mag, trail;
        [[gnu::always_inline]] F4 four() {
            const F4 ms{m[0], m[ml], m[2 * ml], m[3 * ml]};
            F4 product = lead * cord_factor<Mirrored, UnitMag>(ms, mag);
            if constexpr (Trailed) product = product * trail;
            m += 4 * ml;
            return product;
        }
        [[gnu::always_inline]] float one() {
            float c = lead * cord_factor<Mirrored, UnitMag>(m[0], mag);
            if constexpr (Trailed) c = c * trail;
            m += ml;
            return c;
        }
    } cv{m, ml, lead, mag, trail};
    cv_pair_down<Unit>(y, step, x, xw, n, gain, cv);
}

// `factor_pair_down` of a voice whose CV is `lead` times two moving cords' factors, the first's
// (`m`, stepping by `ml`) and then the second's (`m2`, by `ml2`), each of a coefficient of at least
// +0: row r's CV is (lead (1 + mag (m - 1))) (1 + mag2 (m2 - 1)), the order in which the
// combination's walk of a lane multiplies two moving factors after its lead, then multiplied in as
// `pair_down` multiplies it. `UnitMag`: both magnitudes 1.0, left out as `cord_factor` leaves one
// out.
template <bool Unit, bool UnitMag>
[[gnu::noinline]] void factors_pair_down(float* y, std::size_t step, const float* x, std::size_t xw, const float* m,
                                         std::size_t ml, const float* m2, std::size_t ml2, std::size_t n, float lead,
                                         float mag, float mag2, float gain) {
    struct Cv {
        const float* m;
        std::size_t ml;
        const float* m2;
        std::size_t ml2;
        float lead, mag, mag2;
        [[gnu::always_inline]] F4 four() {
            const F4 ms{m[0], m[ml], m[2 * ml], m[3 * ml]};
            const F4 ns{m2[0], m2[ml2], m2[2 * ml2], m2[3 * ml2]};
            m += 4 * ml;
            m2 += 4 * ml2;
            return (lead * cord_factor<false, UnitMag>(ms, mag)) * cord_factor<false, UnitMag>(ns, mag2);
        }
        [[gnu::always_inline]] float one() {
            const float c = (lead * cord_factor<false, UnitMag>(m[0], mag)) * cord_factor<false, UnitMag>(m2[0], mag2);
            m += ml;
            m2 += ml2;
            return c;
        }
    } cv{m, ml, m2, ml2, lead, mag, mag2};
    cv_pair_down<Unit>(y, step, x, xw, n, gain, cv);
}

#if defined(__SSE2__)
// `factor_pair_down` of `W` stereo voices side by side (2 or 4: `W` * 2 lanes of `y` and `x`, `W`
// lanes of the moving cord `m`, each voice's lead and trail from `leads` and `trails` at the
// first voice), taken across the row: each voice's CV worked out from its own lane by the same
// operations in the same order, one vector for all of them, then doubled for its voice's two
// lanes. A trail of 1.0 (a voice without one beside one with it) gives back the product bit for
// bit, as `walk_moving_pairs` says. Four voices take a row a step; two take two rows, their
// cord's lanes of both rows in one vector. A voice's own walk gathers its cord's rows one by one
// and multiplies a row's two lanes at a time; most of a crowded block's sounding voices lie in
// runs of neighbours.
template <std::size_t W, bool Unit, bool Trailed, bool UnitMag>
[[gnu::noinline]] void factor_group_down(float* y, std::size_t step, const float* x, std::size_t xw, const float* m,
                                         std::size_t ml, std::size_t n, const float* leads, float mag,
                                         const float* trails, float gain) {
    static_assert(W == 2 || W == 4);
    const __m128 gs = _mm_set1_ps(gain);
    F4 lead;
    F4 trail{1.0f, 1.0f, 1.0f, 1.0f};
    if constexpr (W == 4) {
        lead = std::bit_cast<F4>(_mm_loadu_ps(leads));
        if constexpr (Trailed) trail = std::bit_cast<F4>(_mm_loadu_ps(trails));
    } else {
        lead = F4{leads[0], leads[1], leads[0], leads[1]};
        if constexpr (Trailed) trail = F4{trails[0], trails[1], trails[0], trails[1]};
    }
    // The row's products of `c` (its low two voices' CV doubled in `lo`, its high two's in `hi`).
    const auto cv_of = [&](__m128 ms) __attribute__((always_inline)) {
        F4 cs = lead * cord_factor<false, UnitMag>(std::bit_cast<F4>(ms), mag);
        if constexpr (Trailed) cs = cs * trail;
        return std::bit_cast<__m128>(cs);
    };
    const auto scale = [&](const float* xp, __m128 cs, float* yp) __attribute__((always_inline)) {
        __m128 ys = _mm_mul_ps(_mm_loadu_ps(xp), cs);
        if constexpr (!Unit) ys = _mm_mul_ps(ys, gs);
        _mm_storeu_ps(yp, ys);
    };
    if constexpr (W == 4) {
        struct Cv {
            const float* m;
            std::size_t ml;
            const decltype(cv_of)& of;
            [[gnu::always_inline]] void two(__m128& first, __m128& second) {
                first = of(_mm_loadu_ps(m));
                second = of(_mm_loadu_ps(m + ml));
                m += 2 * ml;
            }
            [[gnu::always_inline]] __m128 last() const { return of(_mm_loadu_ps(m)); }
        } cv{m, ml, cv_of};
        cv_oct_down<Unit>(y, step, x, xw, n, gain, cv);
    } else {
        // Two neighbours' lanes lie at any float's alignment, where a double's load would be
        // undefined: loaded as one unaligned 8-byte value into a cleared vector.
        const auto low_pair = [](const float* p) {
            return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        };
        const auto steps = [&]() __attribute__((always_inline)) {
            for (std::size_t k = n / 2; k != 0; --k) {
                const __m128 cs = cv_of(_mm_loadh_pi(low_pair(m), reinterpret_cast<const __m64*>(m + ml)));
                scale(x, _mm_unpacklo_ps(cs, cs), y);
                scale(x + xw, _mm_unpackhi_ps(cs, cs), y + step);
                m += 2 * ml;
                x += 2 * xw;
                y += 2 * step;
            }
        };
        std::size_t r = 0;
        if (whole_steps<2>(n, r, steps)) return;
        const __m128 cs = cv_of(low_pair(m));
        scale(x, _mm_unpacklo_ps(cs, cs), y);
    }
}

// A voice's CV of its cord value `ms`, its lead `l` and its trail `t`, as `factor_group_down`
// works it out (`cord_factor`'s operations), eight values or four, within the AVX encoding.
#define VANTEL_VCA_FOUR_PRODUCT(V)                                                                         \
    template <bool Trailed, bool UnitMag>                                                                  \
    [[gnu::always_inline, gnu::target("avx")]] inline V four_product(V ms, V l, V t, float mag) noexcept { \
        V f;                                                                                               \
        if constexpr (UnitMag) {                                                                           \
            f = 1.0f + (ms - 1.0f);                                                                        \
        } else {                                                                                           \
            f = 1.0f + mag * (ms - 1.0f);                                                                  \
        }                                                                                                  \
        V cs = l * f;                                                                                      \
        if constexpr (Trailed) cs = cs * t;                                                                \
        return cs;                                                                                         \
    }
VANTEL_VCA_FOUR_PRODUCT(__m256)
VANTEL_VCA_FOUR_PRODUCT(__m128)
#undef VANTEL_VCA_FOUR_PRODUCT

// `factor_group_down` of four voices in the AVX encoding: two rows a step, the two rows' cord lanes
// in one vector, each voice's CV worked out by the same operations in the same order (those of
// `cord_factor`, written out for the eight values), each row's eight lanes in one multiply.
template <bool Unit, bool Trailed, bool UnitMag>
[[gnu::noinline, gnu::target("avx")]] void factor_four_down_avx(float* y, std::size_t step, const float* x,
                                                                std::size_t xw, const float* m, std::size_t ml,
                                                                std::size_t n, const float* leads, float mag,
                                                                const float* trails, float gain) {
    const __m128 lead4 = _mm_loadu_ps(leads);
    const __m128 trail4 = Trailed ? _mm_loadu_ps(trails) : _mm_set1_ps(1.0f);
    struct Cv {
        const float* m;
        std::size_t ml;
        __m128 lead4, trail4;
        __m256 lead, trail;
        float mag;
        [[gnu::always_inline, gnu::target("avx")]] __m256 two() {
            const __m256 cs = four_product<Trailed, UnitMag>(two_rows_of_four(m, ml), lead, trail, mag);
            m += 2 * ml;
            return cs;
        }
        [[gnu::always_inline, gnu::target("avx")]] __m128 last() const {
            return four_product<Trailed, UnitMag>(_mm_loadu_ps(m), lead4, trail4, mag);
        }
    } cv{m,
         ml,
         lead4,
         trail4,
         _mm256_insertf128_ps(_mm256_castps128_ps256(lead4), lead4, 1),
         _mm256_insertf128_ps(_mm256_castps128_ps256(trail4), trail4, 1),
         mag};
    cv_oct_down_avx<Unit>(y, step, x, xw, n, gain, cv);
}

// `factor_group_down` of the walk's choices, made at run time.
inline void factor_group_down_of(bool four, bool unit, bool trailed, bool unit_mag, float* y, std::size_t step,
                                 const float* x, std::size_t xw, const float* m, std::size_t ml, std::size_t n,
                                 const float* leads, float mag, const float* trails, float gain) {
    using Kernel = void (*)(float*, std::size_t, const float*, std::size_t, const float*, std::size_t, std::size_t,
                            const float*, float, const float*, float);
    static constexpr Kernel kernels[16] = {
        factor_group_down<2, false, false, false>, factor_group_down<2, true, false, false>,
        factor_group_down<2, false, true, false>,  factor_group_down<2, true, true, false>,
        factor_group_down<2, false, false, true>,  factor_group_down<2, true, false, true>,
        factor_group_down<2, false, true, true>,   factor_group_down<2, true, true, true>,
        factor_group_down<4, false, false, false>, factor_group_down<4, true, false, false>,
        factor_group_down<4, false, true, false>,  factor_group_down<4, true, true, false>,
        factor_group_down<4, false, false, true>,  factor_group_down<4, true, false, true>,
        factor_group_down<4, false, true, true>,   factor_group_down<4, true, true, true>,
    };
    const std::size_t at =
        std::size_t{unit} | std::size_t{trailed} << 1 | std::size_t{unit_mag} << 2 | std::size_t{four} << 3;
    if (four && g_avx.taken()) {
        static constexpr Kernel avx[8] = {
            factor_four_down_avx<false, false, false>, factor_four_down_avx<true, false, false>,
            factor_four_down_avx<false, true, false>,  factor_four_down_avx<true, true, false>,
            factor_four_down_avx<false, false, true>,  factor_four_down_avx<true, false, true>,
            factor_four_down_avx<false, true, true>,   factor_four_down_avx<true, true, true>,
        };
        avx[at & 7](y, step, x, xw, m, ml, n, leads, mag, trails, gain);
        return;
    }
    kernels[at](y, step, x, xw, m, ml, n, leads, mag, trails, gain);
}
#endif

// The spans of the voices `write` and `write_high` name (voices 0 to 63 and 64 to 127) set to +0
// down the block's `rows` rows: the skipped voices the block before left non-zero.
void clear_spans(const module::io::PortBufMut& out, module::io::VoiceMask write, module::io::VoiceMask write_high,
                 std::size_t voices, std::size_t spatial, std::size_t lanes, std::size_t rows) {
    module::io::for_each_written_span(write, write_high, voices, spatial, lanes, [&](std::size_t a, std::size_t b) {
        float* y = out.samples;
        for (std::size_t r = 0; r < rows; ++r, y += out.stride) std::fill(y + a, y + b, 0.0f);
    });
}

// A CV that one moving cord makes of the standing factors before it (`StandingCv`): each voice's
// lead, the cord's rows, its lanes (one serves every voice), its moving rows and its coefficient,
// and each voice's trail where any voice has one (null where none does). `second`: the rows of a
// second moving cord after it (null where there is none), its lanes, moving rows and coefficient;
// with one, neither cord's coefficient is below 0 and no voice has a trail.
struct MovingCv {
    const float* leads;
    const float* rows;
    std::size_t lanes;
    std::size_t moving;
    float mag;
    bool mirrored;
    const float* trails;
    const float* second = nullptr;
    std::size_t second_lanes = 1;
    std::size_t second_moving = 1;
    float second_mag = 1.0f;
};

// `factor_pair_down` of the walk's choices, made at run time.
inline void factor_pair_down_of(bool unit, bool mirrored, bool trailed, bool unit_mag, float* y, std::size_t step,
                                const float* x, std::size_t xw, const float* m, std::size_t ml, std::size_t n,
                                float lead, float mag, float trail, float gain) {
    using Kernel = void (*)(float*, std::size_t, const float*, std::size_t, const float*, std::size_t, std::size_t,
                            float, float, float, float);
    static constexpr Kernel kernels[16] = {
        factor_pair_down<false, false, false, false>, factor_pair_down<true, false, false, false>,
        factor_pair_down<false, true, false, false>,  factor_pair_down<true, true, false, false>,
        factor_pair_down<false, false, true, false>,  factor_pair_down<true, false, true, false>,
        factor_pair_down<false, true, true, false>,   factor_pair_down<true, true, true, false>,
        factor_pair_down<false, false, false, true>,  factor_pair_down<true, false, false, true>,
        factor_pair_down<false, true, false, true>,   factor_pair_down<true, true, false, true>,
        factor_pair_down<false, false, true, true>,   factor_pair_down<true, false, true, true>,
        factor_pair_down<false, true, true, true>,    factor_pair_down<true, true, true, true>,
    };
    const std::size_t at =
        std::size_t{unit} | std::size_t{mirrored} << 1 | std::size_t{trailed} << 2 | std::size_t{unit_mag} << 3;
    kernels[at](y, step, x, xw, m, ml, n, lead, mag, trail, gain);
}

// `walk_moving_pairs` of a CV of two moving cords (`MovingCv::second`). Each cord steps for its own
// moving rows and then stands at its last moving row's factor, as the lane's product reads it: the
// rows both move are walked with both factors, those only one moves by the one cord's walk (the
// standing one's factor a trail after the first cord's, or multiplied into the lead before the
// second's, where the product takes it), and the rest at their one product.
[[gnu::noinline]] void walk_two_moving_pairs(module::io::VoiceMask write, std::size_t base, float* y, std::size_t step,
                                             const float* x, std::size_t xw, const MovingCv& cv, std::size_t rows,
                                             float gain) {
    const bool unit = gain == 1.0f;
    const bool unit_mags = cv.mag == 1.0f && cv.second_mag == 1.0f;
    const std::size_t first = cv.moving < rows ? cv.moving - 1 : rows;
    const std::size_t second = cv.second_moving < rows ? cv.second_moving - 1 : rows;
    const std::size_t both = std::min(first, second);
    const std::size_t either = std::max(first, second);
    using Kernel = void (*)(float*, std::size_t, const float*, std::size_t, const float*, std::size_t, const float*,
                            std::size_t, std::size_t, float, float, float, float);
    static constexpr Kernel kernels[4] = {factors_pair_down<false, false>, factors_pair_down<true, false>,
                                          factors_pair_down<false, true>, factors_pair_down<true, true>};
    const Kernel kernel = kernels[std::size_t{unit} | std::size_t{unit_mags} << 1];
    for (; write != 0; write &= write - 1) {
        const std::size_t v = base + static_cast<std::size_t>(std::countr_zero(write));
        const float* m = cv.rows + (cv.lanes == 1 ? 0 : v);
        const float* m2 = cv.second + (cv.second_lanes == 1 ? 0 : v);
        const float lead = cv.leads[v];
        float* yv = y + 2 * v;
        const float* xv = x + 2 * v;
        if (both != 0)
            kernel(yv, step, xv, xw, m, cv.lanes, m2, cv.second_lanes, both, lead, cv.mag, cv.second_mag, gain);
        if (either != both) {
            float* yb = yv + both * step;
            const float* xb = xv + both * xw;
            if (first > second) {
                const float trail = cord_factor<false>(m2[second * cv.second_lanes], cv.second_mag);
                factor_pair_down_of(unit, false, trail != 1.0f, cv.mag == 1.0f, yb, step, xb, xw, m + both * cv.lanes,
                                    cv.lanes, either - both, lead, cv.mag, trail, gain);
            } else {
                const float led = lead * cord_factor<false>(m[first * cv.lanes], cv.mag);
                factor_pair_down_of(unit, false, false, cv.second_mag == 1.0f, yb, step, xb, xw,
                                    m2 + both * cv.second_lanes, cv.second_lanes, either - both, led, cv.second_mag,
                                    1.0f, gain);
            }
        }
        if (either == rows) continue;
        const float c = (lead * cord_factor<false>(m[first * cv.lanes], cv.mag)) *
                        cord_factor<false>(m2[second * cv.second_lanes], cv.second_mag);
        unit ? pair_steady<true>(yv + either * step, step, xv + either * xw, xw, c, rows - either, gain)
             : pair_steady<false>(yv + either * step, step, xv + either * xw, xw, c, rows - either, gain);
    }
}

// What a walk of `walk_moving_pairs` takes from its block: the cord's stepped rows and the rest,
// and its kernels' choices.
struct MovingWalk {
    float* y;
    std::size_t step;
    const float* x;
    std::size_t xw;
    std::size_t rows;
    std::size_t stepped;
    std::size_t rest;
    float gain;
    bool unit;
    bool unit_mag;
};

// Voice v's rows past the cord's record (`m` its lane of the cord), at the factor of the cord's
// last moving row: its lead times that factor, times its trail where it has one.
[[gnu::always_inline]] inline void moving_rest(const MovingCv& cv, const MovingWalk& k, std::size_t v, const float* m,
                                               float lead, float trail, bool trailed) {
    const float last = m[k.stepped * cv.lanes];
    float c = lead * (cv.mirrored ? cord_factor<true>(last, cv.mag) : cord_factor<false>(last, cv.mag));
    if (trailed) c = c * trail;
    float* yv = k.y + 2 * v + k.stepped * k.step;
    const float* xv = k.x + 2 * v + k.stepped * k.xw;
    k.unit ? pair_steady<true>(yv, k.step, xv, k.xw, c, k.rest, k.gain)
           : pair_steady<false>(yv, k.step, xv, k.xw, c, k.rest, k.gain);
}

// One voice of `walk_moving_pairs` down its own rows, `m` its lane of the cord, `down(trailed)` the
// kernel of its stepped rows.
template <class Down>
[[gnu::always_inline]] inline void moving_pair(const MovingCv& cv, const MovingWalk& k, std::size_t v, const float* m,
                                               Down&& down) {
    const float lead = cv.leads[v];
    // A trail of 1.0 leaves the product as it is, bit for bit, as its multiplication would.
    const float trail = cv.trails != nullptr ? cv.trails[v] : 1.0f;
    const bool trailed = trail != 1.0f;
    if (k.stepped != 0)
        down(trailed)(k.y + 2 * v, k.step, k.x + 2 * v, k.xw, m, cv.lanes, k.stepped, lead, cv.mag, trail, k.gain);
    if (k.rest == 0) return;
    moving_rest(cv, k, v, m, lead, trail, trailed);
}

// `moving_pair` of a walk of any cord: its kernel chosen from the walk's gain, the cord's
// coefficient and the voice's trail.
[[gnu::always_inline]] inline void moving_pair(const MovingCv& cv, const MovingWalk& k, std::size_t v) {
    moving_pair(cv, k, v, cv.rows + (cv.lanes == 1 ? 0 : v), [&](bool trailed) {
        return [&, trailed](float* y, std::size_t step, const float* x, std::size_t xw, const float* m, std::size_t ml,
                            std::size_t n, float lead, float mag, float trail, float gain) {
            factor_pair_down_of(k.unit, cv.mirrored, trailed, k.unit_mag, y, step, x, xw, m, ml, n, lead, mag, trail,
                                gain);
        };
    });
}

#if defined(__SSE2__)
// `walk_moving_pairs` of a block where some written voices neighbour each other and each reads a
// lane of its own of a cord whose coefficient is at least +0: a run of neighbours is walked four
// or two voices at a time across their rows (`factor_group_down`), the rest each down its own.
// Out of line, so that a block whose voices all stand apart (most of a small song's) keeps the
// plain walk's registers.
// `Unit` and `UnitMag`: the block's gain and the cord's magnitude are 1.0, so that a voice alone
// takes its kernel by its trail alone.
template <bool Unit, bool UnitMag>
[[gnu::noinline]] void walk_moving_groups(module::io::VoiceMask write, std::size_t base, float* y, std::size_t step,
                                          const float* x, std::size_t xw, const MovingCv& cv, std::size_t rows,
                                          std::size_t stepped, float gain) {
    const MovingWalk k{y, step, x, xw, rows, stepped, rows - stepped, gain, Unit, UnitMag};
    // A voice alone reads its own lane of the cord, whose coefficient is at least +0.
    const auto down = [](bool with_trail) {
        return with_trail ? factor_pair_down<Unit, false, true, UnitMag>
                          : factor_pair_down<Unit, false, false, UnitMag>;
    };
    const bool trailed = cv.trails != nullptr;
    // The runs of neighbours, taken once for the mask as `walk_pairs_of` takes them.
    const module::io::VoiceMask pairs = write & (write >> 1);
    const module::io::VoiceMask fours = pairs & (pairs >> 2);
    while (write != 0) {
        const auto at = static_cast<std::size_t>(std::countr_zero(write));
        const std::size_t v = base + at;
        if (((pairs >> at) & 1) == 0) {
            write &= write - 1;
            moving_pair(cv, k, v, cv.rows + v, down);
            continue;
        }
        const std::size_t w = ((fours >> at) & 1) != 0 ? 4 : 2;
        write &= ~(((module::io::VoiceMask{1} << w) - 1) << at);
        const float* m = cv.rows + v;
        factor_group_down_of(w == 4, k.unit, trailed, k.unit_mag, k.y + 2 * v, k.step, k.x + 2 * v, k.xw, m, cv.lanes,
                             k.stepped, cv.leads + v, cv.mag, trailed ? cv.trails + v : nullptr, k.gain);
        if (k.rest == 0) continue;
        for (std::size_t i = 0; i < w; ++i) {
            const float trail = trailed ? cv.trails[v + i] : 1.0f;
            moving_rest(cv, k, v + i, m + i, cv.leads[v + i], trail, trail != 1.0f);
        }
    }
}
#endif

// The stereo voices `write` names (bit v for voice `base` + v) under a CV `cv` makes: each voice's
// CV stepping with the cord for the rows it moves, then standing at its factor of the cord's last
// moving row, as a combined CV's walk takes its rows past its record.
[[gnu::noinline]] void walk_moving_pairs(module::io::VoiceMask write, std::size_t base, float* y, std::size_t step,
                                         const float* x, std::size_t xw, const MovingCv& cv, std::size_t rows,
                                         float gain) {
    if (cv.second != nullptr) {
        walk_two_moving_pairs(write, base, y, step, x, xw, cv, rows, gain);
        return;
    }
    const std::size_t stepped = cv.moving < rows ? cv.moving - 1 : rows;
#if defined(__SSE2__)
    if ((write & (write >> 1)) != 0 && cv.lanes != 1 && !cv.mirrored) {
        using Groups = void (*)(module::io::VoiceMask, std::size_t, float*, std::size_t, const float*, std::size_t,
                                const MovingCv&, std::size_t, std::size_t, float);
        static constexpr Groups groups[4] = {walk_moving_groups<false, false>, walk_moving_groups<true, false>,
                                             walk_moving_groups<false, true>, walk_moving_groups<true, true>};
        groups[std::size_t{gain == 1.0f} | std::size_t{cv.mag == 1.0f} << 1](write, base, y, step, x, xw, cv, rows,
                                                                             stepped, gain);
        return;
    }
#endif
    const MovingWalk k{y, step, x, xw, rows, stepped, rows - stepped, gain, gain == 1.0f, cv.mag == 1.0f};
    for (; write != 0; write &= write - 1) moving_pair(cv, k, base + static_cast<std::size_t>(std::countr_zero(write)));
}

// Of the voices `asked` names, those whose CV lane (voice v reads lane v) keeps a zero a zero in
// every row.
module::io::VoiceMask cv_keeps_zero(const float* c, std::size_t stride, std::size_t rows, module::io::VoiceMask asked) {
    // None asked where every quiet voice's CV lane was left uncombined: a silent channel's block.
    if (asked == 0) return 0;
    const std::size_t n = 64 - static_cast<std::size_t>(std::countl_zero(asked));
    std::array<std::uint32_t, 64> worst{};
    for (std::size_t r = 0; r < rows; ++r) {
        const float* row = c + r * stride;
        for (std::size_t v = 0; v < n; ++v) worst[v] = std::max(worst[v], std::bit_cast<std::uint32_t>(row[v]));
    }
    module::io::VoiceMask ok = 0;
    for (std::size_t v = 0; v < n; ++v) ok |= static_cast<module::io::VoiceMask>(worst[v] < 0x7f800000u) << v;
    return ok & asked;
}

// Lane j reads CV lane (j / spatial) % stride: a voice's channels share one CV lane and the CV
// lanes wrap over the voices. Where no voice wraps, a CV lane serves its `spatial` lanes side by
// side; otherwise the voices are walked with a wrapping counter.
enum class Form { Plain, OneCv, LaneCv, PairCv, Wrapped };

struct Plan {
    std::size_t lanes = 0;
    std::size_t spatial = 1;
    std::size_t voices = 0;
    Form form = Form::Plain;
    // Whether a voice's lanes are the signal's and the output's voice alike, so that a silent
    // voice of the signal may be published silent.
    bool voiced = false;
};

// The one reading of a block's layout, shared by the choice of the CV lanes to combine and by the
// block that reads them. Inline: a call of its own in each of the two blocks that read it cost
// them about as much again.
[[gnu::always_inline]] inline Plan plan_of(std::size_t signal_lanes, std::size_t capacity, std::size_t block_lanes,
                                           stream::StreamShape signal_shape, stream::StreamShape shape, bool has_cv,
                                           std::size_t stride) {
    Plan p;
    p.lanes = std::min({signal_lanes, capacity, block_lanes});
    p.spatial = std::max<std::size_t>(signal_shape.spatial, 1);
    p.voices = (p.lanes + p.spatial - 1) / p.spatial;
    p.form = !has_cv                                                    ? Form::Plain
             : stride <= 1                                              ? Form::OneCv
             : p.spatial == 1 && p.lanes <= stride                      ? Form::LaneCv
             : p.spatial == 2 && p.lanes % 2 == 0 && p.voices <= stride ? Form::PairCv
                                                                        : Form::Wrapped;
    p.voiced =
        signal_shape.lanes_per_voice() == p.spatial && module::detail::counted(shape).lanes_per_voice() == p.spatial;
    return p;
}

// What the walks over the written voices take from the block's reading of its layout.
struct Walk {
    module::io::VoiceMask write = 0;
    std::size_t rows = 0;
    std::size_t width = 0;
    std::size_t stride = 0;
    std::size_t moving = 0;
    std::size_t stepped = 0;
    std::size_t lanes = 0;
    std::size_t spatial = 1;
    std::size_t voices = 0;
    Form form = Form::Plain;
    float gain = 1.0f;
    // `write` of voices 64 to 127.
    module::io::VoiceMask write_high = module::io::ALL_VOICES;
};

// The voices `write` names, each form by its own walks. Out of line: the walks' set-up had been
// paid by every block, and most blocks write no voice or take the stereo voices' walk alone.
[[gnu::noinline]] void walk_voices(const module::io::WideContext<2, 1>& ctx,
                                   const std::optional<module::io::PortBuf>& cv, const Walk& k) {
    const auto& signal = ctx.inputs[0];
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const module::io::VoiceMask write = k.write;
    const std::size_t rows = k.rows;
    const std::size_t width = k.width;
    const std::size_t stride = k.stride;
    const std::size_t moving = k.moving;
    const std::size_t stepped = k.stepped;
    const std::size_t lanes = k.lanes;
    const std::size_t spatial = k.spatial;
    const std::size_t voices = k.voices;
    const Form form = k.form;
    const float gain = k.gain;
    // At 1.0 a stereo voice's walk leaves out the gain's multiplication (`scaled_by`).
    const bool unit_gain = gain == 1.0f;
    // Inline: the row loops ask it every row.
    const auto cv_row = [&](std::size_t r) __attribute__((always_inline)) {
        return cv->samples + std::min(r, moving - 1) * stride;
    };

    // Each run of voices written: a wide one row by row, so that the row loop vectorises; one of
    // a few lanes (the usual case: the voice or two that sound) down its rows by `column(a, b)`,
    // where a row loop that short costs more in finding its row than in its products.
    constexpr std::size_t kColumnLanes = 4;
    // A stereo voice's walk takes four rows in two vectors, cheaper than a row loop's finding of
    // its row and its vector loop's ends for runs of up to 16 such voices.
    constexpr std::size_t kPairColumnLanes = 32;
    const std::size_t column_lanes = form == Form::PairCv ? kPairColumnLanes : kColumnLanes;
    // A run over every lane of a block whose rows lie end to end in the signal and the output
    // (the master's stereo pair) is one run of `rows * lanes` values, `flat(n)`.
    const bool packed = lanes == width && width == out.stride;
    const auto walk_flat = [&](auto&& row, auto&& column, auto&& flat) __attribute__((noinline)) {
        module::io::for_each_written_span(write, k.write_high, voices, spatial, lanes,
                                          [&](std::size_t a, std::size_t b) {
                                              if (packed && a == 0 && b == lanes) {
                                                  flat(rows * lanes);
                                                  return;
                                              }
                                              if (b - a > column_lanes) {
                                                  for (std::size_t r = 0; r < rows; ++r) row(r, a, b);
                                                  return;
                                              }
                                              column(a, b);
                                          });
    };
    const auto walk = [&](auto&& row, auto&& column) {
        walk_flat(row, column, [&](std::size_t) {
            if (lanes <= column_lanes) {
                column(std::size_t{0}, lanes);
                return;
            }
            for (std::size_t r = 0; r < rows; ++r) row(r, std::size_t{0}, lanes);
        });
    };
    // A lane at a time: lane j's CV starts at `cv_of(j)` and steps `cv_step` a row (for the
    // first `step_rows`, then stands), and each value is `f(x, c)`, the row loop's expression.
    const auto lanes_down = [&](auto&& cv_of, std::size_t cv_step, auto&& f, std::size_t step_rows) {
        return [&, cv_step, step_rows](std::size_t a, std::size_t b) {
            for (std::size_t j = a; j < b; ++j) {
                const float* x = signal->samples + j;
                const float* c = cv_of(j);
                float* y = out.samples + j;
                std::size_t r = 0;
                for (; r < step_rows; ++r) {
                    *y = f(*x, *c);
                    x += width;
                    c += cv_step;
                    y += out.stride;
                }
                if (r == rows) continue;
                const float cs = *c;
                for (; r < rows; ++r) {
                    *y = f(*x, cs);
                    x += width;
                    y += out.stride;
                }
            }
        };
    };
    const auto scaled = [&](float x, float c) { return x * c * gain; };

    // One CV row for the whole block (the record says every row repeats the first, as a global
    // volume mostly does): each value is still (x c) gain, with c read once.
    const bool steady_cv = form == Form::OneCv && stride == 1 && rows > 0 && cv->repeats_from <= 1;
    if (steady_cv) {
        const float c = cv->samples[0];
        walk_flat(
            [&](std::size_t r, std::size_t a, std::size_t b) {
                const float* x = signal->samples + r * width;
                float* y = out.samples + r * out.stride;
                for (std::size_t j = a; j < b; ++j) y[j] = x[j] * c * gain;
            },
            lanes_down([&](std::size_t) { return &c; }, 0, scaled, rows),
            [&](std::size_t n) {
                const float* x = signal->samples;
                float* y = out.samples;
                if (unit_gain) {
                    scale_run(y, x, n, c);
                    return;
                }
                for (std::size_t i = 0; i < n; ++i) y[i] = x[i] * c * gain;
            });
        return;
    }

    switch (form) {
        case Form::Plain:
            walk_flat(
                [&](std::size_t r, std::size_t a, std::size_t b) {
                    const float* x = signal->samples + r * width;
                    float* y = out.samples + r * out.stride;
                    for (std::size_t j = a; j < b; ++j) y[j] = x[j] * gain;
                },
                lanes_down([&](std::size_t) { return &gain; }, 0, [&](float x, float) { return x * gain; }, rows),
                [&](std::size_t n) {
                    const float* x = signal->samples;
                    float* y = out.samples;
                    for (std::size_t i = 0; i < n; ++i) y[i] = x[i] * gain;
                });
            return;
        case Form::OneCv:
            walk(
                [&](std::size_t r, std::size_t a, std::size_t b) {
                    const float* x = signal->samples + r * width;
                    float* y = out.samples + r * out.stride;
                    const float c = cv->samples[std::min(r, moving - 1)];
                    for (std::size_t j = a; j < b; ++j) y[j] = x[j] * c * gain;
                },
                lanes_down([&](std::size_t) { return cv->samples; }, 1, scaled, stepped));
            return;
        case Form::LaneCv:
            walk(
                [&](std::size_t r, std::size_t a, std::size_t b) {
                    const float* x = signal->samples + r * width;
                    const float* c = cv_row(r);
                    float* y = out.samples + r * out.stride;
                    for (std::size_t j = a; j < b; ++j) y[j] = x[j] * c[j] * gain;
                },
                lanes_down([&](std::size_t j) { return cv->samples + j; }, stride, scaled, stepped));
            return;
        case Form::PairCv:
            // Runs hold whole voices, two lanes each, sharing the voice's CV lane.
            walk(
                [&](std::size_t r, std::size_t a, std::size_t b) {
                    const float* x = signal->samples + r * width;
                    const float* c = cv_row(r);
                    float* y = out.samples + r * out.stride;
                    for (std::size_t v = a / 2; v < b / 2; ++v) {
                        y[2 * v] = x[2 * v] * c[v] * gain;
                        y[2 * v + 1] = x[2 * v + 1] * c[v] * gain;
                    }
                },
                // A voice at a time, both its lanes in one walk down the rows: the CV's stepped
                // rows, then the rest at the CV's last moving row.
                [&](std::size_t a, std::size_t b) {
                    const std::size_t rest = rows - stepped;
                    float* y_rest = out.samples + stepped * out.stride;
                    const float* x_rest = signal->samples + stepped * width;
                    const float* c_last = cv->samples + stepped * stride;
                    for (std::size_t v = a / 2; v < b / 2; ++v) {
                        if (stepped != 0)
                            unit_gain ? pair_down<true>(out.samples + 2 * v, out.stride, signal->samples + 2 * v, width,
                                                        cv->samples + v, stride, stepped, gain)
                                      : pair_down<false>(out.samples + 2 * v, out.stride, signal->samples + 2 * v,
                                                         width, cv->samples + v, stride, stepped, gain);
                        if (rest == 0) continue;
                        unit_gain ? pair_steady<true>(y_rest + 2 * v, out.stride, x_rest + 2 * v, width, c_last[v],
                                                      rest, gain)
                                  : pair_steady<false>(y_rest + 2 * v, out.stride, x_rest + 2 * v, width, c_last[v],
                                                       rest, gain);
                    }
                });
            return;
        case Form::Wrapped: break;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const float* x = signal->samples + r * width;
        const float* c = cv_row(r);
        float* y = out.samples + r * out.stride;
        std::size_t k = 0;
        for (std::size_t j = 0; j < lanes; j += spatial) {
            const float cj = c[k];
            const std::size_t end = std::min(j + spatial, lanes);
            for (std::size_t i = j; i < end; ++i) y[i] = x[i] * cj * gain;
            if (++k == stride) k = 0;
        }
    }
}

}  // namespace

namespace {

// The voices from 64 to 127 (CV lane v serving voice v) that a block of more than 64 voices
// leaves out as the voices below 64 are left out, those the block before left non-zero cleared.
// Out of line: the blocks of at most 64 voices, most of them, pay the test of their count alone.
[[gnu::noinline]] module::io::VoiceMask skip_past_64(const module::io::PortBuf& signal,
                                                     const std::optional<module::io::PortBuf>& cv,
                                                     const module::io::PortBufMut& out, const Plan& plan,
                                                     std::size_t stride, std::size_t moving, std::size_t rows,
                                                     float gain) {
    const std::size_t voices = plan.voices;
    const module::io::VoiceMask unit = cv ? cv->unit_left_high : 0;
    const module::io::VoiceMask quiet = ~signal.sounding_high & module::io::voices_below_high(voices);
    module::io::VoiceMask skip = 0;
    if (plan.voiced && quiet != 0 && plan.form != Form::Wrapped && module::io::keeps_zero(gain)) {
        switch (plan.form) {
            case Form::Plain: skip = quiet; break;
            case Form::OneCv: skip = module::io::all_keep_zero(cv->samples, moving) ? quiet : 0; break;
            default: skip = (quiet & unit) | cv_keeps_zero(cv->samples + 64, stride, moving, quiet & ~unit); break;
        }
    }
    VANTEL_ASSERT((unit & ~skip) == 0, "an uncombined CV lane serves a voice left unwritten");
    if (const module::io::VoiceMask cleared = skip & out.held_high; cleared != 0) {
        const std::size_t flagged = std::min<std::size_t>(voices, stream::MASKED_VOICES);
        clear_spans(out, 0, cleared, flagged, plan.spatial, std::min(plan.lanes, flagged * plan.spatial), rows);
    }
    return skip;
}

// `Vca::combined_voices` of a VCA whose CV multiplies at `gain`. Inline, for the quiet block's
// question as for the block's.
// `HIGH`: the same of lanes 64 to 127, which serve voices 64 to 127.
template <bool HIGH = false>
[[gnu::always_inline]] inline module::io::VoiceMask voices_combined(const module::policy_lane::CombineAsk& ask,
                                                                    bool multiplies, float gain) {
    if (ask.input != 1 || !multiplies || !module::io::keeps_zero(gain)) return module::io::ALL_VOICES;
    // plan_of's reading, down to what is asked here: the forms whose CV lane v serves voice v
    // alone (LaneCv, PairCv), over voices whose lanes are the signal's and the module's voice
    // alike. Every block asks, and the whole plan had cost as much again.
    const std::size_t spatial = std::max<std::uint8_t>(ask.first_shape.spatial, 1);
    if (spatial > 2 || ask.width <= 1 || ask.first_shape.unison > 1) return module::io::ALL_VOICES;
    const stream::StreamShape own = module::detail::counted(ask.shape);
    if (std::size_t{own.spatial} * own.unison != spatial) return module::io::ALL_VOICES;
    const std::size_t lanes = std::min({ask.first_lanes, ask.capacity, static_cast<std::size_t>(ask.lanes)});
    if (spatial == 2 && lanes % 2 != 0) return module::io::ALL_VOICES;
    const std::size_t voices = lanes / spatial;
    if (voices > ask.width) return module::io::ALL_VOICES;
    // CV lane v serves voice v alone; the voices from 128 up are combined whatever the masks say.
    // A silent voice the block before left non-zero is written +0 without its CV lane: +0 times
    // any product within [+0, 1] is +0.
    if constexpr (HIGH) return ask.first_sounding_high | ~module::io::voices_below_high(voices);
    return ask.first_sounding | ~module::io::voices_below(std::min<std::size_t>(voices, 64));
}

}  // namespace

module::io::VoiceMask Vca::combined_voices(const module::policy_lane::CombineAsk& ask) const {
    // A standing CV's product is worked out for the sounding voices already (`standing_`).
    if (standing_.held && ask.input == 1) return 0;
    return voices_combined(ask, multiply(1), state.gain.value);
}

module::io::VoiceMask Vca::combined_voices_high(const module::policy_lane::CombineAsk& ask) const {
    // A CV of at most 64 lanes has none from 64 up; a standing CV's product is worked out for the
    // sounding voices already, those from 64 up among them.
    if (ask.width <= 64) return module::io::ALL_VOICES;
    if (standing_.held && ask.input == 1) return 0;
    return voices_combined<true>(ask, multiply(1), state.gain.value);
}

std::optional<std::uint64_t> Vca::process_wide(module::io::WideContext<2, 1>& ctx) const {
    // Taken by this block alone, whatever it does with it.
    const bool standing = std::exchange(standing_.held, false);
    quiet_point_ = false;
    const auto& signal = ctx.inputs[0];
    if (!signal || !ctx.outputs[0]) return 0;
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const std::size_t width = signal->stride;
    const float gain = state.gain.value;
    // A CV whose cords all stand is read from the product `quiet_block` worked out for the
    // sounding voices, where the combination left every lane out as it was asked to: a block
    // whose first row repeats to its end, the silent voices' lanes uncombined as the block
    // would have left them. Where the cords' range did not allow that, the combination wrote
    // every lane and is read as it is.
    std::optional<module::io::PortBuf> standing_cv;
    const float* moving_cv = nullptr;
    bool planned = false;
    // The moving cord's walk of the standing record's leads and trails, down the cord's `cord_rows`.
    const auto moving_of = [&](const float* cord_rows) {
        return MovingCv{standing_.values.data(),
                        cord_rows,
                        standing_.moving_lanes,
                        standing_.moving_rows,
                        standing_.mag,
                        standing_.mirrored,
                        standing_.trailed ? standing_.trails.data() : nullptr,
                        standing_.second,
                        standing_.second_lanes,
                        standing_.second_rows,
                        standing_.second_mag};
    };
    if (standing && ctx.inputs[1] && ctx.inputs[1]->unit_left == standing_.left &&
        ctx.inputs[1]->unit_left_high == standing_.left_high) {
        // Stereo voices below 65, most such blocks: the walks taken straight from the test's
        // reading, what the reading below makes of it without the CV's port copied, the layout
        // asked again or the voices past 64 looked at. The CV lanes left uncombined are the
        // silent voices', each skipped as the reading below skips it.
        if (standing_.pairs && standing_.voices <= 64) {
            const std::size_t voices = standing_.voices;
            const std::size_t lanes = standing_.lanes;
            const std::size_t rows = ctx.rows;
            const float* values = standing_.values.data();
            const std::size_t stride = ctx.inputs[1]->stride;
            const module::io::VoiceMask unit = standing_.quiet;
            const module::io::VoiceMask quiet = ~signal->sounding & module::io::voices_below(voices);
            const module::io::VoiceMask skip = quiet != 0 && module::io::keeps_zero(gain)
                                                   ? (quiet & unit) | cv_keeps_zero(values, stride, 1, quiet & ~unit)
                                                   : 0;
            VANTEL_ASSERT((unit & ~skip) == 0, "an uncombined CV lane serves a voice left unwritten");
            ctx.output_sounding[0] = ~skip;
            if (const module::io::VoiceMask cleared = skip & out.held; cleared != 0) {
                clear_spans(out, cleared, module::io::ALL_VOICES, voices, 2, std::min(lanes, voices * 2), rows);
            }
            const module::io::VoiceMask write = ~skip & module::io::voices_below(voices);
            if (write == 0) return lanes;
            if (standing_.moving != nullptr) {
                walk_moving_pairs(write, 0, out.samples, out.stride, signal->samples, width,
                                  moving_of(standing_.moving), rows, gain);
                return lanes;
            }
            // The standing CV's one row: stepped for a block of one row, standing for any other.
            walk_pairs(write, out.samples, out.stride, signal->samples, width, values, stride, rows, rows == 1 ? 1 : 0,
                       gain);
            return lanes;
        }
        planned = true;
        moving_cv = standing_.moving;
        standing_cv = *ctx.inputs[1];
        standing_cv->samples = standing_.values.data();
        standing_cv->len = standing_.values.size();
        standing_cv->repeats_from = 1;
        standing_cv->unit_left = standing_.quiet;
        standing_cv->unit_left_high = standing_.quiet_high;
    }
    const auto& cv = standing_cv ? standing_cv : ctx.inputs[1];
    const std::size_t rows = ctx.rows;
    const std::size_t stride = cv ? cv->stride : 0;
    // The rows of the CV read for their values: from its repeat record on, each row is the one
    // before bit for bit, and a combined CV's are not written (`COMBINED_ROWS_PAST_RECORD_UNREAD`),
    // so every walk takes the CV's last moving row for the rest.
    const std::size_t moving = cv && rows > 0 ? std::clamp<std::size_t>(cv->repeats_from, 1, rows) : rows;
    // The rows a walk down a lane takes with its CV stepping; from there on it takes the CV's
    // last moving row (row `moving` - 1) as one value, however few rows are left, since a
    // combined CV's rows past it are not there to step over.
    const std::size_t stepped = moving < rows ? moving - 1 : rows;
    // A standing CV's layout is the test's: the same signal, shapes and lanes, the CV as wide as
    // the combined one. Read again, it had cost every such block some thirty instructions.
    const Plan plan =
        planned ? Plan{standing_.lanes, standing_.pairs ? std::size_t{2} : std::size_t{1}, standing_.voices,
                       standing_.pairs ? Form::PairCv : Form::LaneCv, true}
                : plan_of(width, ctx.capacity, ctx.lanes, ctx.input_shapes[0], ctx.shape, cv.has_value(), stride);
    const std::size_t lanes = plan.lanes;
    const std::size_t spatial = plan.spatial;
    const std::size_t voices = plan.voices;
    const Form form = plan.form;
    // The CV lanes left uncombined: each serves one silent voice and holds no value to read.
    const module::io::VoiceMask unit = cv ? cv->unit_left : 0;
    VANTEL_ASSERT(unit == 0 || (plan.voiced && (form == Form::LaneCv || form == Form::PairCv)),
                  "a CV lane is left uncombined only for a voice of its own");

    // A silent voice of the signal stays +0 where its CV and the gain keep a zero a zero: such a
    // voice is published silent and written only if the block before left something there.
    module::io::VoiceMask skip = 0;
    const module::io::VoiceMask quiet = ~signal->sounding & module::io::voices_below(std::min<std::size_t>(voices, 64));
    if (plan.voiced && quiet != 0 && form != Form::Wrapped && module::io::keeps_zero(gain)) {
        switch (form) {
            case Form::Plain: skip = quiet; break;
            case Form::OneCv: skip = module::io::all_keep_zero(cv->samples, moving) ? quiet : 0; break;
            // The rows past the CV's record repeat the rows it reads.
            default: skip = (quiet & unit) | cv_keeps_zero(cv->samples, stride, moving, quiet & ~unit); break;
        }
    }
    VANTEL_ASSERT((unit & ~skip) == 0, "an uncombined CV lane serves a voice left unwritten");
    ctx.output_sounding[0] = plan.voiced ? ~skip : module::io::ALL_VOICES;
    module::io::VoiceMask skip_high = 0;
    if (voices > 64) [[unlikely]] {
        skip_high = skip_past_64(*signal, cv, out, plan, stride, moving, rows, gain);
        ctx.output_sounding_high = plan.voiced ? ~skip_high : module::io::ALL_VOICES;
    }
    // A skipped voice the block before left non-zero is cleared: +0 times a CV and a gain that
    // keep a zero is +0, so neither its signal nor its CV (which may be uncombined) is read.
    if (const module::io::VoiceMask cleared = skip & out.held; cleared != 0) {
        const std::size_t flagged = std::min<std::size_t>(voices, 64);
        clear_spans(out, cleared, module::io::ALL_VOICES, flagged, spatial, std::min(lanes, flagged * spatial), rows);
    }
    const module::io::VoiceMask write = ~skip;
    const module::io::VoiceMask write_high = ~skip_high;
    // Mostly no voice at all: every one silent, and cleared above if the block before left it
    // something.
    if (module::io::all_quiet(write, voices, write_high)) return lanes;
    // Voices 64 to 127 by the same walk from their own lanes on: through the span walk, a block
    // of more than 64 stereo voices had paid about what two of its voices' walks cost again.
    if (moving_cv != nullptr) {
        VANTEL_ASSERT(form == Form::PairCv && voices <= stream::MASKED_VOICES,
                      "a moving cord's walk is of stereo voices below 128");
        const MovingCv moving = moving_of(moving_cv);
        walk_moving_pairs(write & module::io::voices_below(std::min<std::size_t>(voices, 64)), 0, out.samples,
                          out.stride, signal->samples, width, moving, rows, gain);
        if (voices > 64)
            walk_moving_pairs(write_high & module::io::voices_below_high(voices), 64, out.samples, out.stride,
                              signal->samples, width, moving, rows, gain);
        return lanes;
    }
    if (form == Form::PairCv && voices <= stream::MASKED_VOICES) {
        walk_pairs(write & module::io::voices_below(std::min<std::size_t>(voices, 64)), out.samples, out.stride,
                   signal->samples, width, cv->samples, stride, rows, stepped, gain);
        if (voices > 64)
            walk_pairs(write_high & module::io::voices_below_high(voices), out.samples + 128, out.stride,
                       signal->samples + 128, width, cv->samples + 64, stride, rows, stepped, gain);
        return lanes;
    }
    walk_voices(ctx, cv,
                Walk{write, rows, width, stride, moving, stepped, lanes, spatial, voices, form, gain, write_high});
    return lanes;
}

namespace {

// Whether a multiplied CV's sources are known from their coefficients and their writers' promises
// alone to multiply to a product within [+0, 1] (`PolicyPort::unit_product`'s answer without a
// look at any value): an imported song's CV cords mostly promise as much, and the call with its
// second pass over the sources cost a quiet block about as much again as the rest of its test.
// False says nothing: the values are then to be looked at.
[[gnu::always_inline]] inline bool promised_unit_product(const module::policy_lane::PolicyPort& port) noexcept {
    if (!port.multiply || port.count == 0) return false;
    // A source without the promise ends the test first: where one lacks it (a song whose CV is
    // scanned), the rest are not looked at. A coefficient within [-1, 1] by its magnitude's
    // bits, which no NaN passes.
    for (std::size_t k = 0; k < port.count; ++k) {
        const module::policy_lane::PolicySource& s = port.sources[k];
        if (!s.within_unit || s.sum_lanes || (std::bit_cast<std::uint32_t>(s.coef) & 0x7fffffffu) > 0x3f800000u)
            return false;
    }
    return true;
}

// `Vca::quiet_block` past its first tests: the signal is live and sounds none of its voices, the
// gain keeps a zero. Out of line, so that the blocks that sound, most of them, pay only those
// tests. `cv_unread` tells a quiet block whose tests read none of the CV's values.
[[gnu::noinline]] std::optional<module::QuietBlock> quiet_layout(const Vca& vca, const module::GatheredInputs<2>& in,
                                                                 const SignalRead& signal, bool& cv_unread) {
    const module::policy_lane::PolicyPort* combined = in.combining(1);
    const std::optional<module::ResolvedPort> cv = combined ? std::nullopt : in.read(1);
    const bool has_cv = combined != nullptr || cv->live;
    const std::size_t stride = combined ? combined->combined_lanes() : has_cv ? cv->lanes : 0;
    const Plan plan =
        plan_of(signal.lanes, in.capacity, static_cast<std::size_t>(in.lanes), signal.shape, in.shape, has_cv, stride);
    if (!plan.voiced || plan.form == Form::Wrapped) return std::nullopt;
    const module::io::VoiceMask quiet = module::io::voices_below(plan.voices);
    const std::size_t rows = in.rows;
    // The rows of a CV read as it is up to where it repeats its last.
    const std::size_t moving = cv && rows > 0 ? std::clamp<std::size_t>(cv->repeats_from, 1, rows) : rows;
    switch (plan.form) {
        case Form::Plain: cv_unread = true; break;
        case Form::OneCv: {
            // A combined CV's one lane is combined whole, and its values are what keep a zero.
            if (combined) return std::nullopt;
            if (!module::io::all_keep_zero(cv->samples, moving)) return std::nullopt;
            break;
        }
        default: {
            if (!combined) {
                if (cv_keeps_zero(cv->samples, stride, moving, quiet) != quiet) return std::nullopt;
                break;
            }
            // Combined, every silent voice's CV lane must be one the combination leaves out, as
            // the block asks it (`voices_combined`), where the product is known to lie within
            // [+0, 1]. Of this layout (CV lane v serves voice v alone, the voices within the
            // reach, the gain keeping a zero, no voice sounding), its answer leaves every voice
            // out unless the CV adds or the voices' lanes are not the module's voice alike; asked
            // whole, its tests cost the quiet block a fifth again.
            if (plan.voices != 0) {
                const stream::StreamShape own = module::detail::counted(in.shape);
                if (!vca.multiply(1) || signal.shape.unison > 1 ||
                    std::size_t{own.spatial} * own.unison != plan.spatial)
                    return std::nullopt;
            }
            if (promised_unit_product(*combined)) {
                cv_unread = true;
                break;
            }
            const std::size_t reach = std::min(stride, Vca::cv_reach(in.lanes, plan.spatial));
            if (!combined->unit_product(rows, reach)) return std::nullopt;
            break;
        }
    }
    return module::QuietBlock{plan.lanes, plan.voices, plan.spatial};
}

}  // namespace

std::optional<module::QuietBlock> Vca::quiet_block(const module::GatheredInputs<2>& in) const {
    // `process_wide`'s reading of the block, up to its return of a block with no voice at all,
    // from what the block would have handed it: the signal as it is read, the CV as it is read or
    // the cords it is combined from.
    standing_.held = false;
    quiet_point_ = false;
    if (!module::io::keeps_zero(state.gain.value)) return std::nullopt;
    // The signal's fields the tests read, where `GatheredInputs::read` makes them: its whole port,
    // copied for three of its fields, had cost every block a fifth of its test.
    SignalRead signal;
    if ((in.in_place & 1) != 0) {
        const std::optional<module::io::PortBuf>& p = in.direct[0];
        if (!p) return std::nullopt;
        signal = SignalRead{p->stride, in.direct_shapes[0], p->sounding, p->sounding_high};
    } else {
        // A combined signal is not read as it is; no cord, or none live, is no signal.
        const module::policy_lane::PolicyPort& port = (*in.ports)[0];
        if (port.count != 1 || port.wants_combining()) return std::nullopt;
        const module::policy_lane::PolicySource& s = port.sources[0];
        signal = SignalRead{s.lanes, s.shape, s.sounding, s.sounding_high};
    }
    // plan_of's voices, each of which must be silent: most blocks sound one and end here.
    const std::size_t spatial = std::max<std::size_t>(signal.shape.spatial, 1);
    const std::size_t lanes = std::min({signal.lanes, in.capacity, static_cast<std::size_t>(in.lanes)});
    if (!module::io::all_quiet(signal.sounding, (lanes + spatial - 1) / spatial)) {
        take_standing_cv(in, signal);
        return std::nullopt;
    }
    return quiet_layout(*this, in, signal, quiet_point_);
}

namespace {

// The standing product of each voice `voices` names (bit v for voice `base` + v), into `out` at
// the voice, as the combination's walk of a lane multiplies it. N sources where N is not 0: most
// ports carry two or three cords.
template <std::size_t N>
[[gnu::always_inline]] inline void standing_products(const module::policy_lane::PolicySource* sources, std::size_t n,
                                                     module::io::VoiceMask voices, std::size_t base, float* out) {
    if constexpr (N != 0) n = N;
    for (; voices != 0; voices &= voices - 1) {
        const std::size_t v = base + static_cast<std::size_t>(std::countr_zero(voices));
        out[v] = module::policy_lane::standing_product(sources, n, v);
    }
}

// Whether the voices the two words name lie as close together as the lanes the combination folds
// as one wide run: spanning at least eight lanes, at most four for each voice named.
inline bool close_together(module::io::VoiceMask low, module::io::VoiceMask high) noexcept {
    if ((low | high) == 0) return false;
    const auto first = static_cast<std::size_t>(low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(high));
    const auto end = static_cast<std::size_t>(high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(low));
    const std::size_t span = end - first;
    if (span < 8) return false;
    const auto named = static_cast<std::size_t>(std::popcount(low) + std::popcount(high));
    return span <= 4 * named;
}

#if defined(__SSE2__)
// A standing source's factors of the four lanes from `j` on, as `standing_factor` works out each
// (a one-lane source's one value in every lane): the same operations on each lane's value.
[[gnu::always_inline]] inline F4 standing_factors(const module::policy_lane::PolicySource& s, std::size_t j) noexcept {
    F4 x;
    if (s.lanes == 1) {
        const float one = s.samples[0];
        x = F4{one, one, one, one};
    } else {
        std::memcpy(&x, s.samples + j, sizeof x);
    }
    if (s.coef >= 0.0f) return 1.0f + s.coef * (x - 1.0f);
    return 1.0f + -s.coef * ((1.0f - x) - 1.0f);
}

// The standing reading's leads and trails (`Vca::take_standing_cv`) of the four lanes from `j` on
// under the moving source `moving` (and `second`, `count` where there is none) of `count` sources,
// the lanes within every source's, into `values` and `trails` at the lanes: the product of every
// standing factor before the moving source in cord order, those of 1.0 among them (1.0 times a
// product, or a product times 1.0, is that product bit for bit: a factor is the result of an
// addition, never a signalling NaN, and no denormal is flushed), and the product of the factors
// after it, of which at most one is not 1.0 in a lane `named` names (bit i for lane j + i).
// `trailed` is set where a named lane has a trail. False where a named lane has two standing
// factors other than 1.0 after the moving source, or one beside two moving sources: no one trail
// gives that product bit for bit. The lanes not named are worked out too, and read by none.
[[gnu::always_inline]] inline bool four_leads(const module::policy_lane::PolicySource* sources, std::size_t count,
                                              std::size_t moving, std::size_t second, std::size_t j, unsigned named,
                                              float* values, float* trails, bool& trailed) {
    F4 lead{1.0f, 1.0f, 1.0f, 1.0f};
    for (std::size_t k = 0; k < moving; ++k) lead = lead * standing_factors(sources[k], j);
    F4 trail{1.0f, 1.0f, 1.0f, 1.0f};
    unsigned had = 0;
    for (std::size_t k = moving + 1; k < count; ++k) {
        if (k == second) continue;
        const F4 f = standing_factors(sources[k], j);
        const auto off = static_cast<unsigned>(_mm_movemask_ps(std::bit_cast<__m128>(f != 1.0f))) & named;
        if (off == 0) continue;
        if ((off & had) != 0 || second != count) return false;
        trail = trail * f;
        had |= off;
    }
    trailed |= had != 0;
    _mm_storeu_ps(values + j, std::bit_cast<__m128>(lead));
    _mm_storeu_ps(trails + j, std::bit_cast<__m128>(trail));
    return true;
}

// The voices `word` names (bit v for voice `base` + v) four neighbouring lanes at a time, each four
// within the cords' `w` lanes by `four(j, named)` (its first lane, and its lanes named, bit i for
// lane j + i), the voices past the last whole four by `alone(word)`: false where either is.
template <class Four, class Alone>
[[gnu::always_inline]] inline bool by_fours(module::io::VoiceMask word, std::size_t base, std::size_t w, Four&& four,
                                            Alone&& alone) {
    while (word != 0) {
        const std::size_t q = static_cast<std::size_t>(std::countr_zero(word)) & ~std::size_t{3};
        const std::size_t j = base + q;
        if (j + 4 > w) return alone(word);
        const auto named = static_cast<unsigned>((word >> q) & 15);
        word &= ~(module::io::VoiceMask{15} << q);
        if (!four(j, named)) return false;
    }
    return true;
}
#endif

}  // namespace

// The combination of cords that all stand is one value in every row of a lane. Worked out here
// for the sounding voices (CV lane v serves voice v alone), it spares the block the combination's
// walk of the lanes and its set-up, which cost more than the few products: an imported song's CV
// cords mostly stand through a block (a channel's volume and an instrument's fade held for a row).
void Vca::take_standing_cv(const module::GatheredInputs<2>& in, const SignalRead& signal) const {
    const module::policy_lane::PolicyPort* combined = in.combining(1);
    if (combined == nullptr || !combined->multiply || !multiply(1)) return;
    const std::size_t rows = in.rows;
    const std::size_t w = combined->combined_lanes();
    // The sources as the combination walks them down their columns, each standing: asked
    // first, since most blocks whose cords move end here.
    const std::size_t count = combined->count;
    const module::policy_lane::PolicySource* sources = combined->sources.data();
    // The first source that moves (`count` where none does): a block whose other sources all
    // stand has its product worked out here, the moving one's factor within the block's walk.
    // `second`: a second one that moves (`count` where none does), whose factor the walk
    // multiplies in after the first's.
    std::size_t moving = count;
    std::size_t second = count;
    for (std::size_t k = 0; k < count; ++k) {
        const module::policy_lane::PolicySource& s = sources[k];
        if ((s.lanes != w && s.lanes != 1) || s.len < rows * s.lanes || s.sum_lanes) return;
        if (std::min(s.repeats_from, rows) <= 1) continue;
        if (second != count) return;
        (moving == count ? moving : second) = k;
    }
    if (rows == 0) return;
    const Plan plan =
        plan_of(signal.lanes, in.capacity, static_cast<std::size_t>(in.lanes), signal.shape, in.shape, true, w);
    if (!plan.voiced || (plan.form != Form::LaneCv && plan.form != Form::PairCv) || plan.voices > stream::MASKED_VOICES)
        return;
    const module::io::VoiceMask voices = module::io::voices_below(std::min<std::size_t>(plan.voices, 64));
    const module::io::VoiceMask voices_high = module::io::voices_below_high(plan.voices);
    const module::io::VoiceMask sounding = signal.sounding & voices;
    const module::io::VoiceMask sounding_high = signal.sounding_high & voices_high;
    standing_.moving = nullptr;
    standing_.second = nullptr;
    if (moving != count) {
        // Only stereo voices take the moving walk, and only where the combination's lane would be
        // the standing factors before the moving one times its factor, times at most one factor
        // of a source after it: every other source after it stands at 1.0 in each sounding
        // voice's lane, which its walk of the lane leaves out. Two such factors would be
        // multiplied in one after the other, which no one trail gives bit for bit.
        // Two moving sources take the walk where both coefficients are at least +0 and every
        // standing source after the first stands at 1.0 in each sounding voice's lane: the lane is
        // then the lead times the two factors in cord order.
        if (plan.form != Form::PairCv) return;
        const bool two = second != count;
        if (two && !(sources[moving].coef >= 0.0f && sources[second].coef >= 0.0f)) return;
        // Sounding voices lying close together are left to the combination, whose wide run over
        // their lanes costs less a voice than this walk of each voice's two cords.
        if (two && close_together(sounding, sounding_high)) return;
        bool trailed = false;
        const auto leads = [&](module::io::VoiceMask word, std::size_t base) __attribute__((always_inline)) {
            for (; word != 0; word &= word - 1) {
                const std::size_t v = base + static_cast<std::size_t>(std::countr_zero(word));
                float trail = 1.0f;
                bool had = false;
                for (std::size_t k = moving + 1; k < count; ++k) {
                    if (k == second) continue;
                    const float f = module::policy_lane::standing_factor(sources[k], v);
                    if (f == 1.0f) continue;
                    if (had || two) return false;
                    trail = f;
                    had = true;
                }
                trailed |= had;
                standing_.trails[v] = trail;
                standing_.values[v] = module::policy_lane::standing_product(sources, moving, v);
            }
            return true;
        };
#if defined(__SSE2__)
        // A VCA of more than 32 voices (an imported song of many channels) has its sounding
        // voices crowded, each worked out alone at some 80 instructions: there four neighbouring
        // lanes at a time (`four_leads`), the voices past the cords' last whole four of lanes a
        // voice at a time. A VCA of fewer voices has its sounding ones apart, a four holding one
        // and costing more than it alone, and keeps the walk of each voice.
        const auto fours = [&](module::io::VoiceMask word, std::size_t base) __attribute__((always_inline)) {
            return by_fours(
                word, base, w,
                [&](std::size_t j, unsigned named) __attribute__((always_inline)) {
                    return four_leads(sources, count, moving, second, j, named, standing_.values.data(),
                                      standing_.trails.data(), trailed);
                },
                [&](module::io::VoiceMask rest) __attribute__((always_inline)) { return leads(rest, base); });
        };
        const bool taken = plan.voices > 32 ? fours(sounding, 0) && (plan.voices <= 64 || fours(sounding_high, 64))
                                            : leads(sounding, 0) && (plan.voices <= 64 || leads(sounding_high, 64));
#else
        const bool taken = leads(sounding, 0) && (plan.voices <= 64 || leads(sounding_high, 64));
#endif
        if (!taken) return;
        const module::policy_lane::PolicySource& s = sources[moving];
        standing_.moving = s.samples;
        standing_.moving_lanes = s.lanes;
        standing_.moving_rows = std::clamp<std::size_t>(s.repeats_from, 1, rows);
        standing_.mirrored = !(s.coef >= 0.0f);
        standing_.mag = standing_.mirrored ? -s.coef : s.coef;
        standing_.trailed = trailed;
        if (two) {
            const module::policy_lane::PolicySource& t = sources[second];
            standing_.second = t.samples;
            standing_.second_lanes = t.lanes;
            standing_.second_rows = std::clamp<std::size_t>(t.repeats_from, 1, rows);
            standing_.second_mag = t.coef;
        }
#if defined(__SSE2__)
    } else if (plan.voices > 32) {
        // Every cord stands: each lane's product is a lead of every factor (`four_leads` with no
        // moving cord), four neighbouring lanes at a time, as a crowded VCA's moving reading takes
        // its leads.
        bool unread = false;
        const auto fours = [&](module::io::VoiceMask word, std::size_t base) __attribute__((always_inline)) {
            by_fours(
                word, base, w,
                [&](std::size_t j, unsigned named) __attribute__((always_inline)) {
                    return four_leads(sources, count, count, count, j, named, standing_.values.data(),
                                      standing_.trails.data(), unread);
                },
                [&](module::io::VoiceMask rest) __attribute__((always_inline)) {
                    standing_products<0>(sources, count, rest, base, standing_.values.data());
                    return true;
                });
        };
        fours(sounding, 0);
        if (plan.voices > 64) fours(sounding_high, 64);
#endif
    } else if (count == 2) {
        standing_products<2>(sources, count, sounding, 0, standing_.values.data());
        if (plan.voices > 64) standing_products<2>(sources, count, sounding_high, 64, standing_.values.data());
    } else if (count == 3) {
        standing_products<3>(sources, count, sounding, 0, standing_.values.data());
        if (plan.voices > 64) standing_products<3>(sources, count, sounding_high, 64, standing_.values.data());
    } else {
        standing_products<0>(sources, count, sounding, 0, standing_.values.data());
        if (plan.voices > 64) standing_products<0>(sources, count, sounding_high, 64, standing_.values.data());
    }
    // The reach the block combines up to (`combined_reach`), which covers the voices.
    const std::size_t reach = std::min(w, cv_reach(in.lanes, plan.spatial));
    standing_.left = module::io::voices_below(std::min<std::size_t>(reach, 64));
    standing_.left_high = module::io::voices_below_high(reach);
    standing_.quiet = ~signal.sounding & voices;
    standing_.quiet_high = ~signal.sounding_high & voices_high;
    standing_.pairs = plan.form == Form::PairCv;
    standing_.lanes = plan.lanes;
    standing_.voices = plan.voices;
    standing_.held = true;
}

void Vca::size_meter(std::size_t lanes) {
    const std::size_t buffers = callback_.buffers_in_flight();
    room_lanes_ = std::max(room_lanes_, lanes);
    run_room_ = room_lanes_ * callback_.samples;
    pool_ = ViewBufferPool<float>::with_room(buffers, buffers, run_room_);
    run_ = TradeBuffer::with_capacity(run_room_);
    meter_lanes_ = lanes;
    span_.reset();
    live_mark_ = 0;
}

void Vca::size_view(const CallbackSize& size) {
    callback_ = size;
    size_meter(meter_lanes_);
}

void Vca::lanes_resized(std::span<Lane>, stream::StreamShape now, stream::StreamShape) {
    stereo = now.spatial == 2;
    view_lanes_ = now.lanes();
    // This runs on a worker: the room made on the UI side is only sliced anew for the new count.
    // More lanes than the room was made for record only the blocks that still fit, until the
    // meter is sized again.
    meter_lanes_ = view_lanes_;
    run_.buf.clear();
    span_.reset();
    live_mark_ = 0;
}

module::RetiredReadings Vca::reconfigure_view(const CallbackSize& size) {
    VANTEL_ASSERT(run_.buf.empty(), "old meter run is closed before reconfiguration");
    auto old = std::make_shared<RetiredMeter>(RetiredMeter{std::move(run_.buf), std::move(pool_)});
    callback_ = size;
    size_meter(meter_lanes_);
    return module::RetiredReadings{std::move(old)};
}

void Vca::set_watch(bool quiet) {
    unwatched_ = quiet;
    run_.buf.clear();
    span_.reset();
    live_mark_ = 0;
    idle_sent_ = false;
}

void Vca::record_block(std::span<const float> block, std::uint64_t live) {
    VANTEL_ASSERT(block.size() % view_lanes_ == 0, "block hook extent matches its output view");
    const std::size_t rows = block.size() / view_lanes_;
    // A block that does not fit the room the meter was sized for is not recorded, and the run
    // so far goes with it, so the panel never sees a gap inside a series; growing the run would
    // allocate on the worker.
    const auto no_room = [&](std::size_t n) {
        if (run_.buf.size() + n <= run_room_) return false;
        run_.buf.clear();
        span_.reset();
        live_mark_ = 0;
        return true;
    };
    if (live == 0) {
        // A silent block inside a recording keeps the recording's timeline whole.
        if (!span_) return;
        if (no_room(rows * meter_lanes_)) return;
        run_.buf.insert(run_.buf.end(), rows * meter_lanes_, 0.0f);
        return;
    }
    if (view_lanes_ != meter_lanes_) {
        run_.buf.clear();
        span_.reset();
        live_mark_ = 0;
        meter_lanes_ = view_lanes_;
    }
    if (no_room(rows * meter_lanes_)) return;
    if (!span_) span_ = block_stamp_;
    live_mark_ = std::max<std::uint64_t>(live_mark_, std::min<std::uint64_t>(meter_lanes_, live));
    run_.buf.insert(run_.buf.end(), block.begin(), block.end());
}

void Vca::service_view(std::uint64_t at_seconds, std::uint32_t at_nanos, ViewSink& sink) {
    if (unwatched_) return;
    if (!span_ && idle_sent_) return;
    const bool was_open = span_.has_value();
    const module::io::SubBlockValues stamp = span_.value_or(module::io::SubBlockValues{at_seconds, at_nanos});
    span_.reset();
    const std::uint64_t live = std::exchange(live_mark_, 0);
    // The run is traded whole for an empty buffer of the meter's pool; a dry pool drops it.
    std::optional<Pooled<float>> lent = pool_->trade(run_);
    if (!lent) return;
    const bool dropped = sink.send_level_series(ViewPayload::LevelSeries{
        .values = std::move(*lent),
        .start = instant_of(stamp),
        .param = ParamId{0},
        .stride = meter_lanes_,
        .lanes = live,
        .sample_rate = sample_rate,
        .pairing = static_cast<std::uint8_t>(stereo ? 1 : 0),
    });
    idle_sent_ = !was_open && !dropped;
}

}  // namespace vantel_dsp::modules::vca

template class VANTEL_PACK_OF(vantel_dsp::modules::vca::Vca);
