#include "vantel_dsp/modules/mix/pan.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "vantel_dsp/avx_choice.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/module/policy_lane.hpp"
#include "vantel_dsp/module/steady_lanes.hpp"
#include "vantel_dsp/module/written_runs.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::utils::PanLaw> {
    static constexpr std::string_view name = "PanLaw";
    static constexpr std::array<std::string_view, 2> variants{"EqualPower", "Linear"};
};

namespace vantel_dsp::modules::pan {

namespace {
// Whether a moving position's voices take the AVX kernel.
AvxChoice g_avx;
}  // namespace

bool take_avx_kernels(bool wanted) noexcept { return g_avx.take(wanted); }

namespace {

// The most voices whose gains a block with a steady CV keeps on the stack.
constexpr std::size_t kSteadyVoices = 256;

// One voice's two output lanes from its input lanes at the gains of its position.
inline void place(float* y, const float* x, bool mono, PanLaw law, float left, float right) {
    if (mono) {
        y[0] = left * x[0];
        y[1] = right * x[0];
        return;
    }
    // A voice of more than two channels is re-balanced by its first two.
    const float l = x[0];
    const float rr = x[1];
    if (law == PanLaw::Linear) {
        y[0] = left * l;
        y[1] = right * rr;
    } else {
        // At the edges both channels fold into one side instead of losing one.
        y[0] = left * l + (1.0f - right) * rr;
        y[1] = right * rr + (1.0f - left) * l;
    }
}

// Whether a voice at these gains places a +0 voice as +0 on both sides.
inline bool places_zero(bool mono, PanLaw law, float left, float right) {
    const bool plain = module::io::keeps_zero(left) && module::io::keeps_zero(right);
    if (mono || law == PanLaw::Linear) return plain;
    return plain && module::io::keeps_zero(1.0f - right) && module::io::keeps_zero(1.0f - left);
}

// A silent voice's two output lanes written +0 down `rows` rows, where the block before left
// something there: its position, whose lane may be uncombined, is not read.
inline void clear_voice(float* out, std::size_t out_stride, std::size_t v, std::size_t rows) {
    for (std::size_t r = 0; r < rows; ++r) {
        float* y = out + r * out_stride + 2 * v;
        y[0] = 0.0f;
        y[1] = 0.0f;
    }
}

// clear_voice of each voice `voices` names, bit v for voice `base` + v.
[[gnu::always_inline]] inline void clear_voices(float* out, std::size_t out_stride, module::io::VoiceMask voices,
                                                std::size_t base, std::size_t rows) {
    for (; voices != 0; voices &= voices - 1)
        clear_voice(out, out_stride, base + static_cast<std::size_t>(std::countr_zero(voices)), rows);
}

// The first voice from `v` on, below `voices`, whose CV lane (lane v itself) holds other bits than
// `bits`; `voices` if none. Idle voices stand at one position in long runs: eight lanes a step.
inline std::size_t next_other(const float* c, std::size_t v, std::size_t voices, std::uint32_t bits) {
#if defined(__SSE2__)
    // The step that meets another value names its lane from the compare's mask, without a
    // second walk of the eight.
    const __m128i want = _mm_set1_epi32(static_cast<int>(bits));
    while (v + 8 <= voices) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + v));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + v + 4));
        const auto same = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, want)))) |
                          (static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, want)))) << 4);
        if (same != 0xffu) return v + static_cast<std::size_t>(std::countr_one(same));
        v += 8;
    }
#else
    using U4 = std::uint32_t __attribute__((vector_size(16)));
    while (v + 8 <= voices) {
        U4 a;
        U4 b;
        std::memcpy(&a, c + v, sizeof a);
        std::memcpy(&b, c + v + 4, sizeof b);
        const U4 d = (a ^ bits) | (b ^ bits);
        if ((d[0] | d[1] | d[2] | d[3]) != 0) break;
        v += 8;
    }
#endif
    while (v < voices && std::bit_cast<std::uint32_t>(c[v]) == bits) ++v;
    return v;
}

// The voices below `n` (at most 64) whose position (balance plus CV lane v % `read`) is not NaN:
// under the linear law every other position clamps to gains in [+0, 2], which keep a zero a zero,
// so this is places_zero for each voice without working out its gains. `len` is how many values
// the CV block holds from `c` on.
inline module::io::VoiceMask ordered_positions(const float* c, std::size_t len, float balance, std::size_t read,
                                               std::size_t n) {
    module::io::VoiceMask ordered = 0;
    std::size_t v = 0;
#if defined(__SSE2__)
    if (read >= n) {
        // The last step reads on past lane n - 1 wherever the block holds the values, and the mask
        // drops their bits: no lane-by-lane tail, whose wrapped lane costs a division. A NaN
        // position is rare: the steps' unordered lanes are gathered first, and only where one
        // shows are the steps walked again for their lanes.
        const __m128 b = _mm_set1_ps(balance);
        const auto unordered = [&](std::size_t at) {
            const __m128 p = _mm_add_ps(b, _mm_loadu_ps(c + at));
            return _mm_cmpunord_ps(p, p);
        };
        const std::size_t reach = std::min(n + 3, len);
        __m128 any = _mm_setzero_ps();
        for (; v + 4 <= reach; v += 4) any = _mm_or_ps(any, unordered(v));
        if (_mm_movemask_ps(any) == 0) {
            ordered = module::io::voices_below(v);
        } else {
            for (std::size_t at = 0; at < v; at += 4)
                ordered |= static_cast<module::io::VoiceMask>(~_mm_movemask_ps(unordered(at)) & 0xf) << at;
        }
    }
#endif
    for (std::size_t k = v % read; v < n; ++v) {
        if (!std::isnan(balance + c[k])) ordered |= module::io::VoiceMask{1} << v;
        if (++k == read) k = 0;
    }
    return ordered & module::io::voices_below(n);
}

#if defined(__SSE2__)
// The rows of a whole sub-block.
constexpr std::size_t kWholeRows = 64;

// A column's eight rows a step, where its signal's and output's rows are one stride apart: each
// row's offset from the step's pointers (one to eight strides, in bytes) a register of its own, so
// that no row's address is worked out inside the step.
struct EightStrides {
    std::size_t s, s2, s3, s4, s5, s6, s7, s8;
    explicit EightStrides(std::size_t stride)
        : s(stride * sizeof(float)), s2(2 * s), s3(3 * s), s4(4 * s), s5(5 * s), s6(6 * s), s7(7 * s), s8(8 * s) {}
};

// A stereo voice under the linear law placed down a whole sub-block at the gains `g` (its left and
// right gains twice), eight rows a step: each pair of rows loaded, multiplied and stored before
// the next, which keeps the step to one vector register. A step pays its pointers' advance and its
// count once for eight rows, where place_pair_rows' four-row step paid them for four, and leaves
// no tail; each row's product and store are that walk's. (The step's barrier names the strides as
// changed, so they are the caller's own.)
[[gnu::always_inline]] inline void place_whole_pair_column(float* y, const float* x, __m128 g, EightStrides& e) {
    const char* px = reinterpret_cast<const char*>(x);
    char* py = reinterpret_cast<char*>(y);
    for (std::size_t k = kWholeRows / 8; k != 0; --k) {
        // Opaque to the optimiser, which would otherwise work some offsets out of others inside
        // the step (a row 2 strides on as row 1's address plus a stride).
        asm(""
            : "+r"(px), "+r"(py), "+r"(e.s), "+r"(e.s2), "+r"(e.s3), "+r"(e.s4), "+r"(e.s5), "+r"(e.s6), "+r"(e.s7),
              "+r"(e.s8));
        const auto two = [&](std::size_t a, std::size_t b) {
            const __m128 pair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + a)));
            const __m128 p = _mm_mul_ps(g, _mm_loadh_pi(pair, reinterpret_cast<const __m64*>(px + b)));
            _mm_storel_pi(reinterpret_cast<__m64*>(py + a), p);
            _mm_storeh_pi(reinterpret_cast<__m64*>(py + b), p);
        };
        two(0, e.s);
        two(e.s2, e.s3);
        two(e.s4, e.s5);
        two(e.s6, e.s7);
        px += e.s8;
        py += e.s8;
    }
}
#endif

// A stereo voice under the linear law (the usual imported one) placed down `rows` rows: two rows
// in one vector and four rows a step, each value still its own product, so the bits are place()'s.
// The step's rows lie at offsets from one pointer each way (strides in bytes), so that the loop
// keeps two pointers and their offsets in registers, not a pointer a row spilt to the stack.
[[gnu::always_inline]] inline void place_pair_rows(float* y, std::size_t y_stride, const float* x, std::size_t x_stride,
                                                   std::size_t rows, float left, float right) {
#if defined(__SSE2__)
    const __m128 g = _mm_setr_ps(left, right, left, right);
    const std::size_t xs = x_stride * sizeof(float);
    const std::size_t ys = y_stride * sizeof(float);
    const std::size_t xs3 = 3 * xs;
    const std::size_t ys3 = 3 * ys;
    const char* px = reinterpret_cast<const char*>(x);
    char* py = reinterpret_cast<char*>(y);
    // A row's pair loaded as one unaligned 8-byte value into a cleared vector (a pair lies at any
    // float's alignment, where a double's load would be undefined): no copy of the gains to load it
    // into.
    const auto low = [](const char* p) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    };
    const auto high = [](__m128 v, const char* p) { return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(p)); };
    const auto put_low = [](char* p, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); };
    const auto put_high = [](char* p, __m128 v) { _mm_storeh_pi(reinterpret_cast<__m64*>(p), v); };
    for (std::size_t k = rows / 4; k != 0; --k) {
        const __m128 a = _mm_mul_ps(g, high(low(px), px + xs));
        const __m128 b = _mm_mul_ps(g, high(low(px + 2 * xs), px + xs3));
        put_low(py, a);
        put_high(py + ys, a);
        put_low(py + 2 * ys, b);
        put_high(py + ys3, b);
        px += 4 * xs;
        py += 4 * ys;
    }
    for (std::size_t r = rows % 4; r != 0; --r, px += xs, py += ys) put_low(py, _mm_mul_ps(g, low(px)));
#else
    for (std::size_t r = 0; r < rows; ++r, x += x_stride, y += y_stride)
        place(y, x, false, PanLaw::Linear, left, right);
#endif
}

// place_pair_rows, eight rows a step where the block is a whole sub-block whose signal's and
// output's rows are one stride apart (`place_whole_pair_column`): the same products and stores.
[[gnu::always_inline]] inline void place_pair_column(float* y, std::size_t y_stride, const float* x,
                                                     std::size_t x_stride, std::size_t rows, float left, float right) {
#if defined(__SSE2__)
    if (rows == kWholeRows && x_stride == y_stride) {
        EightStrides e{x_stride};
        place_whole_pair_column(y, x, _mm_setr_ps(left, right, left, right), e);
        return;
    }
#endif
    place_pair_rows(y, y_stride, x, x_stride, rows, left, right);
}

#if defined(__SSE2__)
// `Twins` pairs of neighbouring stereo voices (one or two) placed down `rows` rows at gains that
// stand, the first pair's in `g` (its first voice's left and right gains, then its second's) and
// the second's in `g2`: each row's two or four pairs are one or two vectors of products, the
// products place_pair_column makes of each voice. Four rows a step, each one address form from
// the step's pointers, as place_pair_column reaches its rows. Where a lone voice's walk loads
// and stores a pair a row, a twin's row is one load, product and store.
template <std::size_t Twins>
[[gnu::always_inline]] inline void place_standing_across(float* y, std::size_t y_stride, const float* x,
                                                         std::size_t x_stride, std::size_t rows, __m128 g,
                                                         [[maybe_unused]] __m128 g2) {
    const std::size_t xs = x_stride * sizeof(float);
    const std::size_t ys = y_stride * sizeof(float);
    const std::size_t xs3 = 3 * xs;
    const std::size_t ys3 = 3 * ys;
    const char* px = reinterpret_cast<const char*>(x);
    char* py = reinterpret_cast<char*>(y);
    const auto row = [&](std::size_t xo, std::size_t yo) {
        const float* from = reinterpret_cast<const float*>(px + xo);
        float* to = reinterpret_cast<float*>(py + yo);
        _mm_storeu_ps(to, _mm_mul_ps(g, _mm_loadu_ps(from)));
        if constexpr (Twins == 2) _mm_storeu_ps(to + 4, _mm_mul_ps(g2, _mm_loadu_ps(from + 4)));
    };
    for (std::size_t k = rows / 4; k != 0; --k) {
        row(0, 0);
        row(xs, ys);
        row(2 * xs, 2 * ys);
        row(xs3, ys3);
        px += 4 * xs;
        py += 4 * ys;
    }
    for (std::size_t r = rows % 4; r != 0; --r, px += xs, py += ys) row(0, 0);
}
#endif

// One voice placed down `rows` rows (`x` and `y` step by their strides).
[[gnu::always_inline]] inline void place_column(float* y, std::size_t y_stride, const float* x, std::size_t x_stride,
                                                std::size_t rows, bool mono, PanLaw law, float left, float right) {
    if (!mono && law == PanLaw::Linear) {
        place_pair_column(y, y_stride, x, x_stride, rows, left, right);
        return;
    }
    for (std::size_t r = 0; r < rows; ++r, x += x_stride, y += y_stride) place(y, x, mono, law, left, right);
}

// The linear law's gains at a position, the bits utils::pan_gains gives, inline: the steady block's
// memo had called out for most of the voices it placed, with its registers saved around each call.
// pan_gains rounds f = 0.5 p + 0.5 and answers 2 (1 - f) and 2 f of the clamped p. Halving and
// doubling are exact here (p lies in [-1, 1], where 0.5 p is exact or, below 2^-125, too small to
// move 0.5, and the gains in [0, 2] neither overflow nor lose bits to the subnormals), and a
// rounding commutes with them, so 2 f is p + 1 rounded once and 2 (1 - f) is 2 less that sum: two
// operations for five. A NaN passes through either way with its sign and payload (each operation
// answers its one NaN operand quieted), and -0 is placed as +0 is. Every float's bits were checked
// against pan_gains' operations once, all 2^32 of them.
inline std::pair<float, float> linear_gains(float position) {
    const float p = std::clamp(position, -1.0f, 1.0f);
    const float right = p + 1.0f;
    return {2.0f - right, right};
}

// The linear law's gains of the last position asked for, worked out again only where a voice's
// position holds other bits than the one before (equal bits give equal gains, and -0 and NaN keep
// their own).
struct LinearGainMemo {
    float balance;
    std::uint32_t last = 0;
    bool known = false;
    std::pair<float, float> gains{};

    std::pair<float, float> operator()(float p) {
        const auto bits = std::bit_cast<std::uint32_t>(p);
        if (!known || bits != last) {
            gains = linear_gains(balance + p);
            last = bits;
            known = true;
        }
        return gains;
    }
};

// The first row from `r` on, below `rows`, whose position (`balance` plus the CV lane down its
// rows, `stride` apart) holds other bits than row r's.
inline std::size_t run_end(const float* c, std::size_t stride, std::size_t r, std::size_t rows, float balance) {
    const auto bits = std::bit_cast<std::uint32_t>(balance + c[r * stride]);
    std::size_t end = r + 1;
    while (end < rows && std::bit_cast<std::uint32_t>(balance + c[end * stride]) == bits) ++end;
    return end;
}

// Whether every row's position (`balance` plus the CV lane down its rows, `stride` apart) is a
// number: under the linear law any other position clamps to gains within [+0, 2], which keep a zero
// a zero. One addition and compare a row, where working out each run's gains had cost a call.
inline bool ordered_down(const float* c, std::size_t stride, std::size_t rows, float balance) {
    bool ordered = true;
    for (std::size_t r = 0; r < rows; ++r) {
        const float p = balance + c[r * stride];
        ordered &= p == p;
    }
    return ordered;
}

#if defined(__SSE2__)
// The linear law's gains of four positions at once, each worked out as linear_gains works it out:
// the clamp as a minimum and then a maximum, each of which answers its second operand where one is
// NaN (so a NaN passes through as std::clamp passes it, and -0 stays -0), then the same sums in the
// same order, so the same bits.
struct PairGains {
    __m128 left;
    __m128 right;
};
[[gnu::always_inline]] inline PairGains linear_gains4(__m128 position) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 p = _mm_max_ps(_mm_set1_ps(-1.0f), _mm_min_ps(one, position));
    const __m128 right = _mm_add_ps(p, one);
    return {_mm_sub_ps(_mm_set1_ps(2.0f), right), right};
}
#endif

// A stereo voice under the linear law placed down `rows` rows at a position that may move on any
// row (`balance` plus the CV lane down its rows, `stride` apart): each row's gains worked out for
// its own position, as linear_gains gives them, so the bits are those of the runs. An imported
// pan's position moves on nearly every row, so no run of one position is looked for; four rows'
// gains go in one vector each way, their pairs' products as place_pair_column makes them. Inline,
// so that a run's walk works its strides out once for all its voices.
//
// Summed (`Moving` 1): the CV lane is a cord's moving values m, the position's CV
// ((pre + coef m) + post) + post2; `Moving` 2: a second cord moves too, its values m2 in its own
// lane (`c2`, at the same stride), the CV (((pre + coef m) + post) + coef2 m2) + post2. Either is
// the combination's sum of that lane of the cords, the standing terms on the side of the moving
// ones they were corded on (`SumOf`).
struct SumOf {
    float coef = 1.0f;
    float coef2 = 0.0f;
    const float* c2 = nullptr;
    // The standing terms of the voice placed, or of two neighbours placed together ([0] the
    // first's).
    std::array<float, 2> pre{};
    std::array<float, 2> post{};
    std::array<float, 2> post2{};
};

// Which of the standing sums pre, post and post2 a summed AVX walk adds (`Adds`, bits 0 to 2):
// a sum no cord stands in is +0. Adding a +0 changes a value only where it is -0, to +0, and each
// addition after it then gives the same value or its other zero; the gains of -0 and of +0 are
// the same (a clamped -0 stays -0, and 0.5 x -0 + 0.5 is 0.5), so a +0 left out leaves every
// row's gains as they were.
constexpr unsigned kAddPre = 1;
constexpr unsigned kAddPost = 2;
constexpr unsigned kAddPost2 = 4;
constexpr unsigned kAddAll = kAddPre | kAddPost | kAddPost2;
// A summed AVX walk of a block whose moving cords' coefficients are 1 and whose balance is a zero
// (every imported pan's block): it takes no product by the coefficients and no sum with the
// balance, two operations of a step's eleven. 1 m is m bit for bit, and a zero balance changes a
// position only where it is -0, to +0, whose gains are the same. A NaN either would have quieted
// keeps its sign and payload and is quieted by the next sum it meets (the clamp's minimum and
// maximum pass it as it is), so the gains' bits are the same.
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
constexpr unsigned kUnit = 8;
#endif

// A row's CV of voice `u` of `sum` from its moving cords' values, by the combination's operations
// in its order.
template <unsigned Moving>
[[gnu::always_inline]] inline float summed(float m, float m2, const SumOf& sum, std::size_t u) {
    if constexpr (Moving == 0) {
        return m;
    } else if constexpr (Moving == 1) {
        return ((sum.pre[u] + sum.coef * m) + sum.post[u]) + sum.post2[u];
    } else {
        return (((sum.pre[u] + sum.coef * m) + sum.post[u]) + sum.coef2 * m2) + sum.post2[u];
    }
}

#if defined(__SSE2__)
// `SumOf` as four lanes: each of a lone voice's (`twin` false) or, alternating, of two
// neighbours' (the first's in the even lanes).
struct SumLanes4 {
    __m128 pre;
    __m128 coef;
    __m128 post;
    __m128 coef2;
    __m128 post2;
};
[[gnu::always_inline]] inline SumLanes4 sum_lanes4(const SumOf& sum, bool twin) {
    const std::size_t u = twin ? 1 : 0;
    const auto lanes = [u](const std::array<float, 2>& t) { return _mm_setr_ps(t[0], t[u], t[0], t[u]); };
    return {lanes(sum.pre), _mm_set1_ps(sum.coef), lanes(sum.post), _mm_set1_ps(sum.coef2), lanes(sum.post2)};
}
// `summed` of four values at once: the same operations in the same order, so the same bits.
template <unsigned Moving>
[[gnu::always_inline]] inline __m128 summed4(__m128 m, __m128 m2, const SumLanes4& s) {
    if constexpr (Moving == 0) {
        return m;
    } else {
        __m128 p = _mm_add_ps(_mm_add_ps(s.pre, _mm_mul_ps(s.coef, m)), s.post);
        if constexpr (Moving == 2) p = _mm_add_ps(p, _mm_mul_ps(s.coef2, m2));
        return _mm_add_ps(p, s.post2);
    }
}
#endif

template <unsigned Moving = 0>
[[gnu::always_inline]] inline void place_pair_moving_sse(float* y, std::size_t y_stride, const float* x,
                                                         std::size_t x_stride, const float* c, std::size_t stride,
                                                         std::size_t rows, float balance, const SumOf& sum = {}) {
    [[maybe_unused]] const float* d = sum.c2;
#if defined(__SSE2__)
    const __m128 b = _mm_set1_ps(balance);
    [[maybe_unused]] const SumLanes4 s = sum_lanes4(sum, false);
    // Two rows' pairs in one vector, each loaded as an unaligned 8-byte value.
    const auto pair = [](const float* a, const float* e) {
        return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))),
                            reinterpret_cast<const __m64*>(e));
    };
    for (std::size_t k = rows / 4; k != 0; --k) {
        __m128 m = _mm_setr_ps(c[0], c[stride], c[2 * stride], c[3 * stride]);
        if constexpr (Moving != 0) {
            __m128 m2 = m;
            if constexpr (Moving == 2) {
                m2 = _mm_setr_ps(d[0], d[stride], d[2 * stride], d[3 * stride]);
                d += 4 * stride;
            }
            m = summed4<Moving>(m, m2, s);
        }
        const auto [left, right] = linear_gains4(_mm_add_ps(b, m));
        const __m128 first = _mm_mul_ps(_mm_unpacklo_ps(left, right), pair(x, x + x_stride));
        const __m128 second = _mm_mul_ps(_mm_unpackhi_ps(left, right), pair(x + 2 * x_stride, x + 3 * x_stride));
        _mm_storel_pi(reinterpret_cast<__m64*>(y), first);
        _mm_storeh_pi(reinterpret_cast<__m64*>(y + y_stride), first);
        _mm_storel_pi(reinterpret_cast<__m64*>(y + 2 * y_stride), second);
        _mm_storeh_pi(reinterpret_cast<__m64*>(y + 3 * y_stride), second);
        x += 4 * x_stride;
        y += 4 * y_stride;
        c += 4 * stride;
    }
    rows %= 4;
#endif
    for (std::size_t r = 0; r < rows; ++r, x += x_stride, y += y_stride, c += stride) {
        float m2 = 0.0f;
        if constexpr (Moving == 2) {
            m2 = d[0];
            d += stride;
        }
        const auto [left, right] = linear_gains(balance + summed<Moving>(c[0], m2, sum, 0));
        y[0] = left * x[0];
        y[1] = right * x[1];
    }
}

#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
// Eight rows of a column: its first row `p`, its stride `s` and three strides `s3`, in bytes. Each
// row lies at one address form from `p` or from `p3`, the column's fourth row (scaled by 1, 2, 4 or
// 8), so that a step keeps three registers a column and makes no pointer to its second four rows.
struct EightRows {
    const char* p;
    const char* p3;
    std::size_t s;
    std::size_t s3;

    const char* at(int r) const {
        switch (r) {
            case 0: return p;
            case 1: return p + s;
            case 2: return p + 2 * s;
            case 3: return p3;
            case 4: return p + 4 * s;
            case 5: return p3 + 2 * s;
            case 6: return p + 2 * s3;
            default: return p3 + 4 * s;
        }
    }
};
// The three columns an AVX walk goes down (its output `y`, its signal `x` and its CV `c`) as byte
// pointers, with their strides and three strides in bytes, so that each row of a step is one
// address form from a pointer.
struct ByteColumns {
    char* py;
    const char* px;
    const char* pc;
    std::size_t ys, xs, cs;
    std::size_t ys3, xs3, cs3;

    ByteColumns(float* y, std::size_t y_stride, const float* x, std::size_t x_stride, const float* c,
                std::size_t stride)
        : py(reinterpret_cast<char*>(y)),
          px(reinterpret_cast<const char*>(x)),
          pc(reinterpret_cast<const char*>(c)),
          ys(y_stride * sizeof(float)),
          xs(x_stride * sizeof(float)),
          cs(stride * sizeof(float)),
          ys3(3 * ys),
          xs3(3 * xs),
          cs3(3 * cs) {}
    // At the top of a step: left opaque to the optimiser, which would otherwise work each row's
    // address out from multiples of the strides kept on the stack, rather than in the address forms.
    [[gnu::always_inline]] void hold() {
        asm("" : "+r"(px), "+r"(pc), "+r"(py), "+r"(xs), "+r"(ys), "+r"(cs), "+r"(xs3), "+r"(ys3), "+r"(cs3));
    }
    [[gnu::always_inline]] void advance(std::size_t rows) {
        px += rows * xs;
        pc += rows * cs;
        py += rows * ys;
    }
    // Where the walk has come to, for the rows a step leaves over. Their strides are the step's own
    // (the same values), so that the arguments need not be kept on the stack across the step.
    float* y() const { return reinterpret_cast<float*>(py); }
    const float* x() const { return reinterpret_cast<const float*>(px); }
    const float* c() const { return reinterpret_cast<const float*>(pc); }
};

// The linear law's gains of eight positions (`balance` plus the CV values `cv`) as linear_gains4
// works out four, by the same operations in the same order (so the same bits), interleaved as a
// row's pairs take them: in each half, the first two positions' left and right gains (`first`) and
// the next two's (`second`).
struct GainPairs8 {
    __m256 first;
    __m256 second;
};
// `Balanced` false: the positions are the values themselves, the balance a zero left out (`kUnit`).
template <bool Balanced = true>
[[gnu::always_inline, gnu::target("avx")]] inline GainPairs8 linear_gain_pairs8(__m256 cv, float balance) {
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256 position = cv;
    if constexpr (Balanced) position = _mm256_add_ps(_mm256_set1_ps(balance), cv);
    const __m256 p = _mm256_max_ps(_mm256_set1_ps(-1.0f), _mm256_min_ps(one, position));
    const __m256 right = _mm256_add_ps(p, one);
    const __m256 left = _mm256_sub_ps(_mm256_set1_ps(2.0f), right);
    return {_mm256_unpacklo_ps(left, right), _mm256_unpackhi_ps(left, right)};
}
// Rows `r` and `r` + 1 of a column's pairs in one vector, each pair loaded as an unaligned 8-byte
// value.
[[gnu::always_inline, gnu::target("avx")]] inline __m128 pairs_avx(const EightRows& x, int r) {
    return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x.at(r)))),
                        reinterpret_cast<const __m64*>(x.at(r + 1)));
}
// Four CV values in one vector's lanes, in order: the first loaded alone, each other inserted from
// where it lies, two instructions fewer a step of eight rows. `_mm_setr_ps` of the four loads
// pairs them first (two loads, two inserts and a move of halves), and GCC does not fold a
// `_mm_load_ss` into `_mm_insert_ps`, so the inserts are written out, in their VEX form: for the
// AVX walks alone. The lanes hold the same values either way.
[[gnu::always_inline]] inline __m128 four_positions_avx(const float* a, const float* b, const float* c,
                                                        const float* d) {
    __m128 v = _mm_load_ss(a);
    asm("vinsertps $0x10, %1, %0, %0" : "+x"(v) : "m"(*b));
    asm("vinsertps $0x20, %1, %0, %0" : "+x"(v) : "m"(*c));
    asm("vinsertps $0x30, %1, %0, %0" : "+x"(v) : "m"(*d));
    return v;
}

// Rows `r` to `r` + 3 of a CV lane.
[[gnu::always_inline, gnu::target("avx")]] inline __m128 positions_avx(const EightRows& c, int r) {
    const auto at = [&](int k) { return reinterpret_cast<const float*>(c.at(k)); };
    return four_positions_avx(at(r), at(r + 1), at(r + 2), at(r + 3));
}
// Rows `r` and `r` + 1 of a column stored from one vector's halves.
[[gnu::always_inline, gnu::target("avx")]] inline void put_pairs_avx(const EightRows& y, int r, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(const_cast<char*>(y.at(r))), v);
    _mm_storeh_pi(reinterpret_cast<__m64*>(const_cast<char*>(y.at(r + 1))), v);
}

// The terms an AVX walk's tail goes on with: the second moving cord's column where the walk left it.
template <unsigned Moving>
[[gnu::always_inline]] inline SumOf rest_of(const SumOf& sum, [[maybe_unused]] const char* pd) {
    SumOf rest = sum;
    if constexpr (Moving == 2) rest.c2 = reinterpret_cast<const float*>(pd);
    return rest;
}

// `summed` of eight values at once: the same operations in the same order, so the same gains, but
// for the standing sums `Adds` leaves out, and the products by coefficients of 1 (`kUnit`).
template <unsigned Moving, unsigned Adds = kAddAll>
[[gnu::always_inline, gnu::target("avx")]] inline __m256 summed8(__m256 m, __m256 m2, __m256 pre, __m256 coef,
                                                                 __m256 post, __m256 coef2, __m256 post2) {
    constexpr bool unit = (Adds & kUnit) != 0;
    __m256 p = unit ? m : _mm256_mul_ps(coef, m);
    if constexpr ((Adds & kAddPre) != 0) p = _mm256_add_ps(pre, p);
    if constexpr ((Adds & kAddPost) != 0) p = _mm256_add_ps(p, post);
    if constexpr (Moving == 2) p = _mm256_add_ps(p, unit ? m2 : _mm256_mul_ps(coef2, m2));
    if constexpr ((Adds & kAddPost2) != 0) p = _mm256_add_ps(p, post2);
    return p;
}

// place_pair_moving_sse in AVX: eight rows' positions in one vector, their gains worked out at once
// by the same operations in the same order (so the same bits), the pairs of rows 0, 1, 4 and 5 in
// one vector and those of rows 2, 3, 6 and 7 in the other, as the interleaving of the gains lays
// them out in each half. The three-operand forms drop the copies each SSE2 step spent on its
// constants. Each column's eight rows are reached from two pointers by the address forms alone
// (`EightRows`), so that the step keeps its pointers and strides in registers. A moving pan's
// voice is placed this way on nearly every block of an imported song.
template <unsigned Moving = 0, unsigned Adds = kAddAll>
[[gnu::always_inline, gnu::target("avx")]] inline void place_pair_moving_avx_inline(
    float* y, std::size_t y_stride, const float* x, std::size_t x_stride, const float* c, std::size_t stride,
    std::size_t rows, float balance, const SumOf& sum) {
    ByteColumns w{y, y_stride, x, x_stride, c, stride};
    // The second moving cord's column, at the first's strides.
    [[maybe_unused]] const char* pd = reinterpret_cast<const char*>(sum.c2);
    const __m256 pre = _mm256_set1_ps(sum.pre[0]);
    const __m256 coef = _mm256_set1_ps(sum.coef);
    const __m256 post = _mm256_set1_ps(sum.post[0]);
    const __m256 coef2 = _mm256_set1_ps(sum.coef2);
    const __m256 post2 = _mm256_set1_ps(sum.post2[0]);
    for (std::size_t k = rows / 8; k != 0; --k) {
        w.hold();
        const EightRows cx{w.pc, w.pc + w.cs3, w.cs, w.cs3};
        const EightRows xx{w.px, w.px + w.xs3, w.xs, w.xs3};
        const EightRows yy{w.py, w.py + w.ys3, w.ys, w.ys3};
        __m256 m = _mm256_insertf128_ps(_mm256_castps128_ps256(positions_avx(cx, 0)), positions_avx(cx, 4), 1);
        if constexpr (Moving != 0) {
            __m256 m2 = m;
            if constexpr (Moving == 2) {
                asm("" : "+r"(pd));
                const EightRows dx{pd, pd + w.cs3, w.cs, w.cs3};
                m2 = _mm256_insertf128_ps(_mm256_castps128_ps256(positions_avx(dx, 0)), positions_avx(dx, 4), 1);
                pd += 8 * w.cs;
            }
            m = summed8<Moving, Adds>(m, m2, pre, coef, post, coef2, post2);
        }
        const GainPairs8 g = linear_gain_pairs8<(Adds & kUnit) == 0>(m, balance);
        const __m256 a =
            _mm256_mul_ps(g.first, _mm256_insertf128_ps(_mm256_castps128_ps256(pairs_avx(xx, 0)), pairs_avx(xx, 4), 1));
        const __m256 e = _mm256_mul_ps(
            g.second, _mm256_insertf128_ps(_mm256_castps128_ps256(pairs_avx(xx, 2)), pairs_avx(xx, 6), 1));
        put_pairs_avx(yy, 0, _mm256_castps256_ps128(a));
        put_pairs_avx(yy, 2, _mm256_castps256_ps128(e));
        put_pairs_avx(yy, 4, _mm256_extractf128_ps(a, 1));
        put_pairs_avx(yy, 6, _mm256_extractf128_ps(e, 1));
        w.advance(8);
    }
    // A whole block leaves no tail, so none of its set-up is paid.
    if (rows % 8 == 0) return;
    place_pair_moving_sse<Moving>(w.y(), w.ys / sizeof(float), w.x(), w.xs / sizeof(float), w.c(), w.cs / sizeof(float),
                                  rows % 8, balance, rest_of<Moving>(sum, pd));
}

// A voice's three columns where the signal's and the output's rows are twice the CV's lanes wide
// (a stereo port whose cords have a lane for each of its voices: every summed block of the corpus
// songs): each of a step's eight rows is one address form from its column's first row, in
// multiples of the CV's stride `s` and of 3, 5, 6 and 7 of it (in bytes), and a step's advance of
// the signal and the output is one addition each of `s16`, so that a step makes no pointer but
// its three advances, where `EightRows` made one a column to reach its fourth row. The signal's and
// the output's row 6 lie at `s12`, a register of its own: as 2 x `s6` GCC made a pointer to row 3
// a step to reach it, and kept the walk's CV column on the stack across the voices.
struct PortColumns {
    char* py;
    const char* px;
    const char* pc;
    std::size_t s, s3, s5, s6, s7, s12, s16;

    PortColumns(float* y, const float* x, const float* c, std::size_t stride)
        : py(reinterpret_cast<char*>(y)),
          px(reinterpret_cast<const char*>(x)),
          pc(reinterpret_cast<const char*>(c)),
          s(stride * sizeof(float)),
          s3(3 * s),
          s5(5 * s),
          s6(6 * s),
          s7(7 * s),
          s12(12 * s),
          s16(16 * s) {}
    // At the top of a step, as `ByteColumns::hold`: the multiples stay registers of their own,
    // which the optimiser would otherwise work out of one another inside the step.
    [[gnu::always_inline]] void hold() {
        asm("" : "+r"(px), "+r"(pc), "+r"(py), "+r"(s), "+r"(s3), "+r"(s5), "+r"(s6), "+r"(s7), "+r"(s12), "+r"(s16));
    }
    // Row `r` (0 to 7) from `p` of a column whose rows lie `Wide` CV strides apart (1 or 2).
    template <std::size_t Wide>
    [[gnu::always_inline]] const char* at(const char* p, int r) const {
        if constexpr (Wide == 1) {
            switch (r) {
                case 0: return p;
                case 1: return p + s;
                case 2: return p + 2 * s;
                case 3: return p + s3;
                case 4: return p + 4 * s;
                case 5: return p + s5;
                case 6: return p + s6;
                default: return p + s7;
            }
        } else {
            switch (r) {
                case 0: return p;
                case 1: return p + 2 * s;
                case 2: return p + 4 * s;
                case 3: return p + s6;
                case 4: return p + 8 * s;
                case 5: return p + 2 * s5;
                case 6: return p + s12;
                default: return p + 2 * s7;
            }
        }
    }
    [[gnu::always_inline]] void advance() {
        pc += 8 * s;
        px += s16;
        py += s16;
    }
    float* y() const { return reinterpret_cast<float*>(py); }
    const float* x() const { return reinterpret_cast<const float*>(px); }
    const float* c() const { return reinterpret_cast<const float*>(pc); }
};

// place_pair_moving_avx_inline of a voice in such a port, its signal's and output's strides twice
// `stride`: the same loads, operations in the same order and stores, reached by `PortColumns`.
template <unsigned Moving = 0, unsigned Adds = kAddAll>
[[gnu::always_inline, gnu::target("avx")]] inline void place_port_pair_moving_avx_inline(
    float* y, const float* x, const float* c, std::size_t stride, std::size_t rows, float balance, const SumOf& sum) {
    PortColumns w{y, x, c, stride};
    // The second moving cord's column, at the first's strides.
    [[maybe_unused]] const char* pd = reinterpret_cast<const char*>(sum.c2);
    const __m256 pre = _mm256_set1_ps(sum.pre[0]);
    const __m256 coef = _mm256_set1_ps(sum.coef);
    const __m256 post = _mm256_set1_ps(sum.post[0]);
    const __m256 coef2 = _mm256_set1_ps(sum.coef2);
    const __m256 post2 = _mm256_set1_ps(sum.post2[0]);
    for (std::size_t k = rows / 8; k != 0; --k) {
        w.hold();
        const PortColumns h = w;
        // Rows `r` to `r` + 3 of a CV column from `p`; rows `r` and `r` + 1 of the signal's pairs.
        const auto positions = [&h](const char* p, int r) {
            const auto at = [&](int j) { return reinterpret_cast<const float*>(h.at<1>(p, j)); };
            return four_positions_avx(at(r), at(r + 1), at(r + 2), at(r + 3));
        };
        const auto pairs = [&h](int r) {
            return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(h.at<2>(h.px, r)))),
                                reinterpret_cast<const __m64*>(h.at<2>(h.px, r + 1)));
        };
        const auto put = [&h](int r, __m128 v) {
            _mm_storel_pi(reinterpret_cast<__m64*>(const_cast<char*>(h.at<2>(h.py, r))), v);
            _mm_storeh_pi(reinterpret_cast<__m64*>(const_cast<char*>(h.at<2>(h.py, r + 1))), v);
        };
        const __m128 low = positions(w.pc, 0);
        const __m128 high = positions(w.pc, 4);
        __m256 m = _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
        if constexpr (Moving != 0) {
            __m256 m2 = m;
            if constexpr (Moving == 2) {
                asm("" : "+r"(pd));
                const __m128 low2 = positions(pd, 0);
                const __m128 high2 = positions(pd, 4);
                m2 = _mm256_insertf128_ps(_mm256_castps128_ps256(low2), high2, 1);
                pd += 8 * w.s;
            }
            m = summed8<Moving, Adds>(m, m2, pre, coef, post, coef2, post2);
        }
        const GainPairs8 g = linear_gain_pairs8<(Adds & kUnit) == 0>(m, balance);
        const __m128 x0 = pairs(0);
        const __m128 x4 = pairs(4);
        const __m128 x2 = pairs(2);
        const __m128 x6 = pairs(6);
        const __m256 a = _mm256_mul_ps(g.first, _mm256_insertf128_ps(_mm256_castps128_ps256(x0), x4, 1));
        const __m256 e = _mm256_mul_ps(g.second, _mm256_insertf128_ps(_mm256_castps128_ps256(x2), x6, 1));
        put(0, _mm256_castps256_ps128(a));
        put(2, _mm256_castps256_ps128(e));
        put(4, _mm256_extractf128_ps(a, 1));
        put(6, _mm256_extractf128_ps(e, 1));
        w.advance();
    }
    if (rows % 8 == 0) return;
    place_pair_moving_sse<Moving>(w.y(), 2 * stride, w.x(), 2 * stride, w.c(), stride, rows % 8, balance,
                                  rest_of<Moving>(sum, pd));
}
template <unsigned Moving = 0>
[[gnu::noinline, gnu::target("avx")]] void place_pair_moving_avx(float* y, std::size_t y_stride, const float* x,
                                                                 std::size_t x_stride, const float* c,
                                                                 std::size_t stride, std::size_t rows, float balance,
                                                                 const SumOf& sum = {}) {
    place_pair_moving_avx_inline<Moving>(y, y_stride, x, x_stride, c, stride, rows, balance, sum);
}
#endif

// A stereo voice under the linear law placed down `rows` rows at a moving position, in the AVX
// encoding where the processor has it (the same bits either way).
template <unsigned Moving = 0>
[[gnu::always_inline]] inline void place_pair_moving(float* y, std::size_t y_stride, const float* x,
                                                     std::size_t x_stride, const float* c, std::size_t stride,
                                                     std::size_t rows, float balance, const SumOf& sum = {}) {
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
    if (rows >= 8 && g_avx.taken()) {
        place_pair_moving_avx<Moving>(y, y_stride, x, x_stride, c, stride, rows, balance, sum);
        return;
    }
#endif
    place_pair_moving_sse<Moving>(y, y_stride, x, x_stride, c, stride, rows, balance, sum);
}

// Voice v's standing terms of a summed position (`Pan::MovingSum`): pre, +0 plus terms 0 to 2 in
// turn, post and post2. A term of a cord silent in the lane is c x of the +0 its writer holds
// there: a zero, which leaves a sum begun at +0 (never -0) as leaving the term out does, and which
// as post or post2 is added to a sum that is never -0. A term where no cord is, 0 x +0, likewise.
struct StandingSums {
    float pre;
    float post;
    float post2;
};
// Where a cord moves (`Moving`) at most two stand before it, so term 2 is none; `Adds` names the
// sums a walk reads, the others left +0.
template <unsigned Adds = kAddAll, bool Moving = false>
[[gnu::always_inline]] inline StandingSums standing_sums(const StandingTerm* t, std::size_t v) {
    const auto term = [&](std::size_t j) { return t[j].coef * t[j].x[v & t[j].lane_mask]; };
    StandingSums sums{0.0f, 0.0f, 0.0f};
    if constexpr ((Adds & kAddPre) != 0) {
        sums.pre = (0.0f + term(0)) + term(1);
        if constexpr (!Moving) sums.pre = sums.pre + term(2);
    }
    if constexpr ((Adds & kAddPost) != 0) sums.post = term(3);
    if constexpr ((Adds & kAddPost2) != 0) sums.post2 = term(4);
    return sums;
}

// The sounding stereo voices `write` names (bit v for voice `base` + v) placed at the positions
// standing cords sum to, voice u's pre of `terms` the same in every row: each voice's gains worked
// out once, as the steady block works them out from its CV lane.
[[gnu::noinline]] void place_standing_pairs(module::io::VoiceMask write, std::size_t base, float* out,
                                            std::size_t out_stride, const float* in, std::size_t width,
                                            std::size_t rows, const StandingTerm* terms, float balance) {
#if defined(__SSE2__)
    // A whole sub-block whose signal's and output's rows are one stride apart (every standing block
    // of the corpus songs): each voice's column eight rows a step, as place_whole_pair_column walks
    // it (the same loads, products and stores), with the strides' registers set once for all the
    // voices. Through that walk, its strides held in one struct across the voices, the block cost
    // 1.4 M more on it-64ch.it 30 s.
    if (rows == kWholeRows && width == out_stride) {
        std::size_t s = width * sizeof(float);
        std::size_t s2 = 2 * s;
        std::size_t s3 = 3 * s;
        std::size_t s4 = 4 * s;
        std::size_t s5 = 5 * s;
        std::size_t s6 = 6 * s;
        std::size_t s7 = 7 * s;
        std::size_t s8 = 8 * s;
        for (; write != 0; write &= write - 1) {
            const std::size_t v = base + static_cast<std::size_t>(std::countr_zero(write));
            const auto [left, right] = linear_gains(balance + standing_sums(terms, v).pre);
            const __m128 g = _mm_setr_ps(left, right, left, right);
            const char* px = reinterpret_cast<const char*>(in + 2 * v);
            char* py = reinterpret_cast<char*>(out + 2 * v);
            for (std::size_t k = 8; k != 0; --k) {
                // Opaque to the optimiser, which would otherwise work some offsets out of others
                // inside the step (a row 2 strides on as row 1's address plus a stride).
                asm(""
                    : "+r"(px), "+r"(py), "+r"(s), "+r"(s2), "+r"(s3), "+r"(s4), "+r"(s5), "+r"(s6), "+r"(s7),
                      "+r"(s8));
                const auto two = [&](const char* a, const char* b) {
                    return _mm_mul_ps(
                        g, _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))),
                                        reinterpret_cast<const __m64*>(b)));
                };
                const auto put = [](char* a, char* b, __m128 p) {
                    _mm_storel_pi(reinterpret_cast<__m64*>(a), p);
                    _mm_storeh_pi(reinterpret_cast<__m64*>(b), p);
                };
                put(py, py + s, two(px, px + s));
                put(py + s2, py + s3, two(px + s2, px + s3));
                put(py + s4, py + s5, two(px + s4, px + s5));
                put(py + s6, py + s7, two(px + s6, px + s7));
                px += s8;
                py += s8;
            }
        }
        return;
    }
#endif
    for (; write != 0; write &= write - 1) {
        const std::size_t v = base + static_cast<std::size_t>(std::countr_zero(write));
        const auto [left, right] = linear_gains(balance + standing_sums(terms, v).pre);
        place_pair_rows(out + 2 * v, out_stride, in + 2 * v, width, rows, left, right);
    }
}

#if defined(__SSE2__)
// `groups` runs of four neighbouring stereo voices under the linear law placed down `rows` rows,
// voice v reading CV lane v: a row's four positions lie side by side, as do their four pairs in
// and out, so a row of a group is one vector of positions and two of products.
inline void place_pairs_across(float* y, std::size_t y_stride, const float* x, std::size_t x_stride, const float* c,
                               std::size_t stride, std::size_t rows, std::size_t groups, float balance) {
    const __m128 b = _mm_set1_ps(balance);
    for (std::size_t r = 0; r < rows; ++r, x += x_stride, y += y_stride, c += stride)
        for (std::size_t g = 0; g < groups; ++g) {
            const auto [left, right] = linear_gains4(_mm_add_ps(b, _mm_loadu_ps(c + 4 * g)));
            _mm_storeu_ps(y + 8 * g, _mm_mul_ps(_mm_unpacklo_ps(left, right), _mm_loadu_ps(x + 8 * g)));
            _mm_storeu_ps(y + 8 * g + 4, _mm_mul_ps(_mm_unpackhi_ps(left, right), _mm_loadu_ps(x + 8 * g + 4)));
        }
}

// Two neighbouring stereo voices under the linear law placed down `rows` rows, voice v reading CV
// lane v: two rows of their two positions in one vector, each row's two pairs one vector of
// products. Summed (`Moving` 1 or 2), as place_pair_moving_sse sums a lone voice's lane, each
// voice's standing terms its own.
template <unsigned Moving = 0>
inline void place_two_across(float* y, std::size_t y_stride, const float* x, std::size_t x_stride, const float* c,
                             std::size_t stride, std::size_t rows, float balance, const SumOf& sum = {}) {
    const __m128 b = _mm_set1_ps(balance);
    [[maybe_unused]] const SumLanes4 s = sum_lanes4(sum, true);
    [[maybe_unused]] const float* d = sum.c2;
    const auto two = [](const float* a) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)));
    };
    // The CV of the positions `m` holds (the second moving cord's values `m2`).
    const auto cv = [&](__m128 m, [[maybe_unused]] __m128 m2) {
        if constexpr (Moving == 0) {
            return m;
        } else {
            return summed4<Moving>(m, m2, s);
        }
    };
    for (std::size_t k = rows / 2; k != 0; --k) {
        __m128 m2 = _mm_setzero_ps();
        if constexpr (Moving == 2) {
            m2 = _mm_movelh_ps(two(d), two(d + stride));
            d += 2 * stride;
        }
        const auto [left, right] = linear_gains4(_mm_add_ps(b, cv(_mm_movelh_ps(two(c), two(c + stride)), m2)));
        _mm_storeu_ps(y, _mm_mul_ps(_mm_unpacklo_ps(left, right), _mm_loadu_ps(x)));
        _mm_storeu_ps(y + y_stride, _mm_mul_ps(_mm_unpackhi_ps(left, right), _mm_loadu_ps(x + x_stride)));
        x += 2 * x_stride;
        y += 2 * y_stride;
        c += 2 * stride;
    }
    if (rows % 2 != 0) {
        __m128 m2 = _mm_setzero_ps();
        if constexpr (Moving == 2) m2 = two(d);
        const auto [left, right] = linear_gains4(_mm_add_ps(b, cv(two(c), m2)));
        _mm_storeu_ps(y, _mm_mul_ps(_mm_unpacklo_ps(left, right), _mm_loadu_ps(x)));
    }
}
#endif

#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
// place_two_across in AVX: four rows of the two positions in one vector, their gains by the same
// operations in the same order (so the same bits), rows 0 and 2 of the pairs' products in one
// vector and rows 1 and 3 in the other, as the interleaving lays them out in each half. In SSE2 a
// voice-row cost as much as a lone voice's AVX column; a wide track's sounding neighbours are
// mostly such twins. The rows a step of four leaves go the SSE2 way.
// Two neighbours' standing terms in the lanes their positions take: the first's in the even ones.
[[gnu::always_inline, gnu::target("avx")]] inline __m256 twin_lanes8(const std::array<float, 2>& t) {
    return _mm256_setr_ps(t[0], t[1], t[0], t[1], t[0], t[1], t[0], t[1]);
}
template <unsigned Moving = 0, unsigned Adds = kAddAll>
[[gnu::always_inline, gnu::target("avx")]] inline void place_two_across_avx_inline(float* y, std::size_t y_stride,
                                                                                   const float* x, std::size_t x_stride,
                                                                                   const float* c, std::size_t stride,
                                                                                   std::size_t rows, float balance,
                                                                                   const SumOf& sum) {
    ByteColumns w{y, y_stride, x, x_stride, c, stride};
    // The second moving cord's two lanes, at the first's strides.
    [[maybe_unused]] const char* pd = reinterpret_cast<const char*>(sum.c2);
    const __m256 pre = twin_lanes8(sum.pre);
    const __m256 coef = _mm256_set1_ps(sum.coef);
    const __m256 post = twin_lanes8(sum.post);
    const __m256 coef2 = _mm256_set1_ps(sum.coef2);
    const __m256 post2 = twin_lanes8(sum.post2);
    // Two rows' two positions in one vector: the first row's loaded, the second's loaded into its
    // upper half from where it lies, one instruction fewer than two loads and a move of halves.
    const auto pairs = [](const char* p, const char* q) {
        return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))),
                            reinterpret_cast<const __m64*>(q));
    };
    const auto row = [](const char* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); };
    const auto put = [](char* p, __m128 v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); };
    for (std::size_t k = rows / 4; k != 0; --k) {
        w.hold();
        const __m128 first = pairs(w.pc, w.pc + w.cs);
        const __m128 second = pairs(w.pc + 2 * w.cs, w.pc + w.cs3);
        __m256 m = _mm256_insertf128_ps(_mm256_castps128_ps256(first), second, 1);
        if constexpr (Moving != 0) {
            __m256 m2 = m;
            if constexpr (Moving == 2) {
                asm("" : "+r"(pd));
                const __m128 first2 = pairs(pd, pd + w.cs);
                const __m128 second2 = pairs(pd + 2 * w.cs, pd + w.cs3);
                m2 = _mm256_insertf128_ps(_mm256_castps128_ps256(first2), second2, 1);
                pd += 4 * w.cs;
            }
            m = summed8<Moving, Adds>(m, m2, pre, coef, post, coef2, post2);
        }
        const GainPairs8 g = linear_gain_pairs8<(Adds & kUnit) == 0>(m, balance);
        const __m256 a =
            _mm256_mul_ps(g.first, _mm256_insertf128_ps(_mm256_castps128_ps256(row(w.px)), row(w.px + 2 * w.xs), 1));
        const __m256 e = _mm256_mul_ps(
            g.second, _mm256_insertf128_ps(_mm256_castps128_ps256(row(w.px + w.xs)), row(w.px + w.xs3), 1));
        put(w.py, _mm256_castps256_ps128(a));
        put(w.py + w.ys, _mm256_castps256_ps128(e));
        put(w.py + 2 * w.ys, _mm256_extractf128_ps(a, 1));
        put(w.py + w.ys3, _mm256_extractf128_ps(e, 1));
        w.advance(4);
    }
    if (rows % 4 == 0) return;
    place_two_across<Moving>(w.y(), w.ys / sizeof(float), w.x(), w.xs / sizeof(float), w.c(), w.cs / sizeof(float),
                             rows % 4, balance, rest_of<Moving>(sum, pd));
}
template <unsigned Moving = 0>
[[gnu::noinline, gnu::target("avx")]] void place_two_across_avx(float* y, std::size_t y_stride, const float* x,
                                                                std::size_t x_stride, const float* c,
                                                                std::size_t stride, std::size_t rows, float balance,
                                                                const SumOf& sum = {}) {
    place_two_across_avx_inline<Moving>(y, y_stride, x, x_stride, c, stride, rows, balance, sum);
}
#endif

#if defined(__SSE2__)
// Two neighbouring stereo voices as place_two_across places them, in the AVX encoding where the
// processor has it (the same bits either way).
template <unsigned Moving = 0>
[[gnu::always_inline]] inline void place_two(float* y, std::size_t y_stride, const float* x, std::size_t x_stride,
                                             const float* c, std::size_t stride, std::size_t rows, float balance,
                                             const SumOf& sum = {}) {
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
    if (rows >= 4 && g_avx.taken()) {
        place_two_across_avx<Moving>(y, y_stride, x, x_stride, c, stride, rows, balance, sum);
        return;
    }
#endif
    place_two_across<Moving>(y, y_stride, x, x_stride, c, stride, rows, balance, sum);
}
#endif

// Where a block's CV is summed inside its placement (`Pan::take_moving_sum`): the moving cords'
// rows (the second's none where one moves), their lanes (the port's, voice v reading lane v, or
// one for every voice), their coefficients, and the standing terms (`standing_sums`).
struct SummedCords {
    const float* m;
    const float* m2;
    std::size_t lanes;
    float coef;
    float coef2;
    const StandingTerm* terms;
    // The standing sums a cord stands in (`kAddPre`, `kAddPost`, `kAddPost2`).
    unsigned adds;
};

// The next of the sounding voices `write` names (bit v for voice `base` + v) to place, taken out of
// `write`, with its neighbour where that sounds too and reads the lane beside its own: voice `v`,
// `twin` whether voice v + 1 goes with it, and their terms.
struct SummedVoice {
    std::size_t v;
    std::size_t lane;
    bool twin;
    SumOf sum;
};
template <unsigned Moving, unsigned Adds = kAddAll>
[[gnu::always_inline]] inline SummedVoice next_summed(module::io::VoiceMask& write, std::size_t base,
                                                      const SummedCords& s) {
    const auto bit = static_cast<unsigned>(std::countr_zero(write));
    const std::size_t v = base + bit;
    const std::size_t lane = s.lanes == 1 ? 0 : v;
    const StandingSums t = standing_sums<Adds, true>(s.terms, v);
    SummedVoice next{
        v,
        lane,
        false,
        {s.coef, s.coef2, Moving == 2 ? s.m2 + lane : nullptr, {t.pre, 0.0f}, {t.post, 0.0f}, {t.post2, 0.0f}}};
    write &= write - 1;
#if defined(__SSE2__)
    if (s.lanes != 1 && (write & (module::io::VoiceMask{2} << bit)) != 0) {
        write &= write - 1;
        next.twin = true;
        const StandingSums t1 = standing_sums<Adds, true>(s.terms, v + 1);
        next.sum.pre[1] = t1.pre;
        next.sum.post[1] = t1.post;
        next.sum.post2[1] = t1.post2;
    }
#endif
    return next;
}

#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
// place_summed_pairs of a block of at least 8 rows in the AVX encoding: every walk inline in one
// loop, so that no voice pays a call and its walk's set-up besides its own terms. `Rows`, where not
// 0, is the block's rows known at compile time (a whole sub-block, nearly every block): each voice's
// walk then sets its count of steps from a constant and has no tail to test for. There the cords
// are copied in, so that the stores of the walks, which might alias them, do not have each voice
// reload them; the walks of run-time rows, short of registers, spilt the copy for more than the
// reloads cost, and read the cords where they lie.

// `Port`: the signal's and the output's strides are twice the cords' lanes (`PortColumns`), the
// lone voices' walks reached by its address forms.
template <unsigned Moving, unsigned Adds, std::size_t Rows = 0, bool Port = false>
[[gnu::noinline, gnu::target("avx")]] void place_summed_pairs_avx(module::io::VoiceMask write, std::size_t base,
                                                                  float* out, std::size_t out_stride, const float* in,
                                                                  std::size_t width, std::size_t block_rows,
                                                                  const SummedCords& cords, float balance) {
    const std::size_t rows = Rows != 0 ? Rows : block_rows;
    const SummedCords copy = cords;
    const SummedCords& s = Rows != 0 ? copy : cords;
    while (write != 0) {
        const SummedVoice n = next_summed<Moving, Adds>(write, base, s);
        float* y = out + 2 * n.v;
        const float* x = in + 2 * n.v;
        if (n.twin) {
            place_two_across_avx_inline<Moving, Adds>(y, out_stride, x, width, s.m + n.v, s.lanes, rows, balance,
                                                      n.sum);
        } else if constexpr (Port) {
            place_port_pair_moving_avx_inline<Moving, Adds>(y, x, s.m + n.lane, s.lanes, rows, balance, n.sum);
        } else {
            place_pair_moving_avx_inline<Moving, Adds>(y, out_stride, x, width, s.m + n.lane, s.lanes, rows, balance,
                                                       n.sum);
        }
    }
}
#endif

#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
// place_summed_pairs_avx of a whole sub-block of the port's layout, in the walk that takes no
// product by the moving cords' coefficients and no sum with the balance (`kUnit`) where they are 1
// and a zero: every imported pan's block.
template <unsigned Moving, unsigned Adds>
[[gnu::always_inline]] inline void place_whole_port(module::io::VoiceMask write, std::size_t base, float* out,
                                                    const float* in, const SummedCords& s, float balance) {
    const std::size_t width = 2 * s.lanes;
    if (s.coef == 1.0f && (Moving == 1 || s.coef2 == 1.0f) && balance == 0.0f) {
        place_summed_pairs_avx<Moving, Adds | kUnit, kWholeRows, true>(write, base, out, width, in, width, kWholeRows,
                                                                       s, balance);
    } else {
        place_summed_pairs_avx<Moving, Adds, kWholeRows, true>(write, base, out, width, in, width, kWholeRows, s,
                                                               balance);
    }
}
#endif

// place_summed_pairs voice by voice, each walk its own call: blocks of fewer than eight rows, and
// processors without AVX.
template <unsigned Moving>
[[gnu::noinline]] void place_summed_pairs_each(module::io::VoiceMask write, std::size_t base, float* out,
                                               std::size_t out_stride, const float* in, std::size_t width,
                                               std::size_t rows, const SummedCords& s, float balance) {
    while (write != 0) {
        const SummedVoice n = next_summed<Moving>(write, base, s);
        float* y = out + 2 * n.v;
        const float* x = in + 2 * n.v;
#if defined(__SSE2__)
        if (n.twin) {
            place_two<Moving>(y, out_stride, x, width, s.m + n.v, s.lanes, rows, balance, n.sum);
            continue;
        }
#endif
        place_pair_moving<Moving>(y, out_stride, x, width, s.m + n.lane, s.lanes, rows, balance, n.sum);
    }
}

// The sounding stereo voices `write` names (bit v for voice `base` + v) placed at the positions
// `Moving` moving cords and standing ones sum to, each voice's lane summed as the combination sums
// it, row by row inside the placement. Two neighbours that both sound, each reading its own lane,
// go down their rows together: their positions, pairs in and pairs out lie side by side.
// Inline in the block: out of line, every block paid a call and the saved registers of the
// voice-by-voice walk, which only blocks of fewer than eight rows (or no AVX) take.
template <unsigned Moving>
[[gnu::always_inline]] inline void place_summed_pairs(module::io::VoiceMask write, std::size_t base, float* out,
                                                      std::size_t out_stride, const float* in, std::size_t width,
                                                      std::size_t rows, const SummedCords& s, float balance) {
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
    if (rows >= 8 && g_avx.taken()) {
        // A standing cord, then a moving one, or a moving one, then a standing one (an imported
        // track's usual pan): its walk adds one standing sum a row, not three.
        // A whole sub-block of these takes its rows as a constant.
        // Where the signal's and the output's rows are twice the cords' lanes, as in every summed
        // block of the corpus songs, its lone voices' steps make no pointers.
        const bool port = width == out_stride && width == 2 * s.lanes;
        if constexpr (Moving == 1) {
            if ((s.adds & ~kAddPre) == 0) {
                if (rows == kWholeRows && port) {
                    place_whole_port<1, kAddPre>(write, base, out, in, s, balance);
                } else if (rows == kWholeRows) {
                    place_summed_pairs_avx<1, kAddPre, kWholeRows>(write, base, out, out_stride, in, width, rows, s,
                                                                   balance);
                } else {
                    place_summed_pairs_avx<1, kAddPre>(write, base, out, out_stride, in, width, rows, s, balance);
                }
                return;
            }
            if (s.adds == kAddPost) {
                if (rows == kWholeRows && port) {
                    place_whole_port<1, kAddPost>(write, base, out, in, s, balance);
                } else if (rows == kWholeRows) {
                    place_summed_pairs_avx<1, kAddPost, kWholeRows>(write, base, out, out_stride, in, width, rows, s,
                                                                    balance);
                } else {
                    place_summed_pairs_avx<1, kAddPost>(write, base, out, out_stride, in, width, rows, s, balance);
                }
                return;
            }
            // One moving cord between standing ones (S+M+S) or before two (M+S+S) over such a port's
            // whole sub-block likewise, adding the two standing sums it has.
            if (rows == kWholeRows && port) {
                if (s.adds == (kAddPre | kAddPost)) {
                    place_whole_port<1, kAddPre | kAddPost>(write, base, out, in, s, balance);
                    return;
                }
                if (s.adds == (kAddPost | kAddPost2)) {
                    place_whole_port<1, kAddPost | kAddPost2>(write, base, out, in, s, balance);
                    return;
                }
            }
        }
        // Two moving cords over such a port's whole sub-block likewise (their second column at the
        // first's strides), adding no standing sum where none stands (M+M) and post alone where
        // one stands between them (M+S+M), the two usual sums of two moving cords.
        if constexpr (Moving == 2) {
            if (rows == kWholeRows && port) {
                if (s.adds == 0) {
                    place_whole_port<2, 0>(write, base, out, in, s, balance);
                } else if (s.adds == kAddPost) {
                    place_whole_port<2, kAddPost>(write, base, out, in, s, balance);
                } else {
                    place_summed_pairs_avx<2, kAddAll, kWholeRows, true>(write, base, out, out_stride, in, width, rows,
                                                                         s, balance);
                }
                return;
            }
        }
        place_summed_pairs_avx<Moving, kAddAll>(write, base, out, out_stride, in, width, rows, s, balance);
        return;
    }
#endif
    place_summed_pairs_each<Moving>(write, base, out, out_stride, in, width, rows, s, balance);
}

// Of the voices `asked` names (bit v for voice `base` + v, voice u reading CV lane u % `stride`),
// those whose position is a number in every row. Four neighbouring lanes are tested a compare down
// the rows wherever they are the four voices' own; a lane the group reads for a voice not asked
// (one left uncombined among them) is read but not heeded.
inline module::io::VoiceMask ordered_voices(const float* cv, std::size_t stride, std::size_t rows, float balance,
                                            module::io::VoiceMask asked, std::size_t base) {
    module::io::VoiceMask ordered = 0;
    while (asked != 0) {
        const auto v = static_cast<std::size_t>(std::countr_zero(asked));
        const std::size_t voice = base + v;
#if defined(__SSE2__)
        const std::size_t group = voice & ~std::size_t{3};
        if (group + 4 <= stride) {
            const __m128 b = _mm_set1_ps(balance);
            __m128 unordered = _mm_setzero_ps();
            const float* c = cv + group;
            for (std::size_t r = 0; r < rows; ++r, c += stride) {
                const __m128 p = _mm_add_ps(b, _mm_loadu_ps(c));
                unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(p, p));
            }
            const module::io::VoiceMask four = module::io::VoiceMask{0xf} << (group - base);
            const auto numbers = static_cast<module::io::VoiceMask>(~_mm_movemask_ps(unordered) & 0xf);
            ordered |= (numbers << (group - base)) & asked;
            asked &= ~four;
            continue;
        }
#endif
        if (ordered_down(cv + (voice < stride ? voice : voice % stride), stride, rows, balance))
            ordered |= module::io::VoiceMask{1} << v;
        asked &= asked - 1;
    }
    return ordered;
}

// place_moving of stereo voices under the linear law (the usual imported block), walked by its
// masks rather than voice by voice: most of a wide track's voices are silent with their CV lanes
// left uncombined, and had each cost a visit. A quiet voice whose lane was combined is silent
// where its position is a number in every row. A silent voice the block before left something in
// is cleared: its input reads +0 by its publication, and +0 is what its products would be. The
// voices that sound go in runs: four neighbours a row at a time where their CV lanes are their
// own, then two, the rest each down its rows.
[[gnu::noinline]] module::io::VoiceMask place_moving_pairs(
    float* out, std::size_t out_stride, const float* in, std::size_t width, std::size_t rows, const float* cv,
    std::size_t stride, std::size_t voices, float balance, module::io::VoiceMask quiet, module::io::VoiceMask held,
    module::io::VoiceMask left, module::io::VoiceMask quiet_high, module::io::VoiceMask held_high,
    module::io::VoiceMask left_high, module::io::VoiceMask& sounding_high) {
    // Its values by copy: the walk is a call of its own, which by reference had reloaded each of
    // them through its reference on every run.
    const auto run = [=](std::size_t first, std::size_t end) {
        std::size_t v = first;
#if defined(__SSE2__)
        if (end <= stride) {
            const std::size_t groups = (end - first) / 4;
            if (groups != 0) {
                place_pairs_across(out + 2 * first, out_stride, in + 2 * first, width, cv + first, stride, rows, groups,
                                   balance);
                v += 4 * groups;
            }
            if (end - v >= 2) {
                place_two(out + 2 * v, out_stride, in + 2 * v, width, cv + v, stride, rows, balance);
                v += 2;
            }
        }
#endif
        for (; v < end; ++v)
            place_pair_moving(out + 2 * v, out_stride, in + 2 * v, width, cv + (v < stride ? v : v % stride), stride,
                              rows, balance);
    };
    // One word's voices from `base` (those of `below`): answers the silent ones, places the others.
    // Inline in both words' calls: out of line each block paid the call and the reloads of every
    // value it reaches through the walk's references.
    const auto word = [&](module::io::VoiceMask quiet, module::io::VoiceMask held, module::io::VoiceMask left,
                          std::size_t base, module::io::VoiceMask below) __attribute__((always_inline)) {
        const module::io::VoiceMask asked = quiet & ~left;
        const module::io::VoiceMask silent =
            asked == 0 ? quiet : (quiet & left) | ordered_voices(cv, stride, rows, balance, asked, base);
        clear_voices(out, out_stride, silent & held, base, rows);
        module::io::for_each_mask_run(~silent & below,
                                      [&](std::size_t first, std::size_t end) { run(base + first, base + end); });
        return silent;
    };
    const module::io::VoiceMask silent = word(quiet, held, left, 0, module::io::voices_below(voices));
    sounding_high = module::io::ALL_VOICES;
    if (voices > 64) {
        sounding_high = ~word(quiet_high, held_high, left_high, 64, module::io::voices_below_high(voices));
        if (voices > stream::MASKED_VOICES) run(stream::MASKED_VOICES, voices);
    }
    return ~silent;
}

// A position's gains, the linear law's inline (a moving position asks once a run, and a gliding
// pan's runs are mostly one row long).
inline std::pair<float, float> gains_at(PanLaw law, float position) {
    return law == PanLaw::Linear ? linear_gains(position) : utils::pan_gains(law, position);
}

// Voice by voice down the block, in runs of rows at one position (compared bit for bit, so that
// -0 and NaN positions keep their own gains): a position moves at a row of the song, so a run is
// mostly many rows long and is placed as a column at its gains, worked out once. Voice v reads CV
// lane v % `stride`. A voice named in `quiet` (its input +0 throughout) whose every run's gains
// keep a zero a zero is +0 on both sides: it is left unwritten unless `held` names it, and
// answered silent. Most voices of an imported track have ended while their pan still glides, and
// had each been placed as a sounding one. A quiet voice named in `left` has a finite position
// whose lane was left uncombined, so it is silent without a look at its CV. The voices from 64 to
// 127 are named in the further words (`quiet_high`, `held_high`, `left_high`). Answers the voices
// that may sound, those from 64 to 127 in `sounding_high`. Out of line, so that the steady block's
// walk keeps its registers.
[[gnu::noinline]] module::io::VoiceMask place_moving(
    float* out, std::size_t out_stride, const float* in, std::size_t width, std::size_t spatial, std::size_t rows,
    const float* cv, std::size_t stride, std::size_t voices, float balance, PanLaw law, module::io::VoiceMask quiet,
    module::io::VoiceMask held, module::io::VoiceMask left, module::io::VoiceMask quiet_high,
    module::io::VoiceMask held_high, module::io::VoiceMask left_high, module::io::VoiceMask& sounding_high) {
    const bool mono = spatial == 1;
    module::io::VoiceMask silent = 0;
    module::io::VoiceMask silent_high = 0;
    std::size_t k = 0;
    // Voice v, its bit below 64 or from 64 to 127 (or neither); inlined into a loop for each
    // word, so that the voices below 64, most blocks' all, test no further word.
    const auto place_voice = [&](std::size_t v, module::io::VoiceMask bit, module::io::VoiceMask bit_high)
        __attribute__((always_inline)) {
        const float* c = cv + k;
        if (++k == stride) k = 0;
        if ((quiet & left & bit) != 0 || (quiet_high & left_high & bit_high) != 0) {
            silent |= bit;
            silent_high |= bit_high;
            if ((held & bit) != 0 || (held_high & bit_high) != 0) clear_voice(out, out_stride, v, rows);
            return;
        }
        if ((quiet & bit) != 0 || (quiet_high & bit_high) != 0) {
            bool zero = true;
            if (law == PanLaw::Linear) {
                zero = ordered_down(c, stride, rows, balance);
            } else {
                for (std::size_t r = 0; zero && r < rows;) {
                    const auto [left, right] = utils::pan_gains(law, balance + c[r * stride]);
                    zero = places_zero(mono, law, left, right);
                    r = run_end(c, stride, r, rows, balance);
                }
            }
            if (zero) {
                silent |= bit;
                silent_high |= bit_high;
                if ((held & bit) == 0 && (held_high & bit_high) == 0) return;
            }
        }
        const float* x = in + v * spatial;
        float* y = out + 2 * v;
        if (!mono && law == PanLaw::Linear) {
            place_pair_moving(y, out_stride, x, width, c, stride, rows, balance);
            return;
        }
        for (std::size_t r = 0; r < rows;) {
            const float p = balance + c[r * stride];
            const std::size_t end = run_end(c, stride, r, rows, balance);
            const auto [left, right] = gains_at(law, p);
            place_column(y + r * out_stride, out_stride, x + r * width, width, end - r, mono, law, left, right);
            r = end;
        }
    };
    const std::size_t low = std::min<std::size_t>(voices, 64);
    for (std::size_t v = 0; v < low; ++v) place_voice(v, module::io::VoiceMask{1} << v, 0);
    for (std::size_t v = low; v < voices; ++v)
        place_voice(v, 0, v < stream::MASKED_VOICES ? module::io::VoiceMask{1} << (v - 64) : 0);
    sounding_high = ~silent_high;
    return ~silent;
}

// What every way of placing a block reads of it.
struct Block {
    const module::io::PortBuf& in;
    const module::io::PortBufMut& out;
    std::size_t width;    // the input's lanes a row
    std::size_t spatial;  // the input's channels a voice, at least 1
    bool mono;
    std::size_t voices;
    std::size_t rows;
    float balance;
    PanLaw law;
    // Whether the input's and the output's lanes are whole voices, so that a voice's silence can
    // be published; and the silent input voices below 64 where they are.
    bool voiced;
    module::io::VoiceMask quiet;
    // The quiet voices whose CV lane was left uncombined (their positions finite): silent, and
    // never placed from the lane.
    module::io::VoiceMask left;
    // The silent input voices from 64 to 127, and those of them whose CV lane was left uncombined.
    module::io::VoiceMask quiet_high;
    module::io::VoiceMask left_high;
};

// Places the voices the block writes (those `skip` does not name, and those the block before left
// something in), `gains(v)` giving voice v's pair once `span(first, end)` has been told of each
// run; publishes the voices that may sound into `sounding` (those from 64 to 127, of which
// `skip_high` names the skipped ones, into `sounding_high`).
template <class Span, class Gains>
void place_voices(const Block& b, module::io::VoiceMask skip, module::io::VoiceMask& sounding,
                  module::io::VoiceMask skip_high, module::io::VoiceMask& sounding_high, Span&& span, Gains&& gains) {
    sounding = b.voiced ? ~skip : module::io::ALL_VOICES;
    sounding_high = b.voiced ? ~skip_high : module::io::ALL_VOICES;
    clear_voices(b.out.samples, b.out.stride, b.left & b.out.held, 0, b.rows);
    clear_voices(b.out.samples, b.out.stride, b.left_high & b.out.held_high, 64, b.rows);
    const module::io::VoiceMask write = ~skip | (b.out.held & ~b.left);
    const module::io::VoiceMask write_high = ~skip_high | (b.out.held_high & ~b.left_high);
    // Mostly no voice at all: every one silent and left silent by the block before.
    if (module::io::all_quiet(write, b.voices, write_high)) return;
    // Runs of voices, one "lane" each here: a voice places its pair of output lanes. A run of a few
    // voices (the usual case: those that sound) is walked a voice at a time down its rows, where a
    // row loop that short costs more in finding its row than in its products; a wider one row by
    // row.
    constexpr std::size_t kColumnVoices = 4;
    // A stereo voice under the linear law goes down its rows four at a step in two vectors, cheaper
    // than the row loop for runs of up to 16 voices.
    constexpr std::size_t kPairedColumnVoices = 16;
    const std::size_t column_voices = !b.mono && b.law == PanLaw::Linear ? kPairedColumnVoices : kColumnVoices;
    // Neighbours whose pairs in and out lie side by side: two channels a voice.
    const bool paired = b.spatial == 2 && b.law == PanLaw::Linear;
    module::io::for_each_written_span(
        write, write_high, b.voices, 1, b.voices, [&](std::size_t first, std::size_t end) {
            span(first, end);
            if (end - first > column_voices) {
                for (std::size_t r = 0; r < b.rows; ++r) {
                    const float* x = b.in.samples + r * b.width;
                    float* y = b.out.samples + r * b.out.stride;
                    for (std::size_t v = first; v < end; ++v) {
                        const auto [left, right] = gains(v);
                        place(y + 2 * v, x + v * b.spatial, b.mono, b.law, left, right);
                    }
                }
                return;
            }
            for (std::size_t v = first; v < end; ++v) {
                const auto [left, right] = gains(v);
#if defined(__SSE2__)
                // Stereo voices under the linear law two or four at a time across their rows.
                if (paired && end - v >= 2) {
                    float* y = b.out.samples + 2 * v;
                    const float* x = b.in.samples + 2 * v;
                    const auto [left1, right1] = gains(v + 1);
                    const __m128 g = _mm_setr_ps(left, right, left1, right1);
                    if (end - v >= 4) {
                        const auto [left2, right2] = gains(v + 2);
                        const auto [left3, right3] = gains(v + 3);
                        place_standing_across<2>(y, b.out.stride, x, b.width, b.rows, g,
                                                 _mm_setr_ps(left2, right2, left3, right3));
                        v += 3;
                        continue;
                    }
                    place_standing_across<1>(y, b.out.stride, x, b.width, b.rows, g, g);
                    v += 1;
                    continue;
                }
#endif
                place_column(b.out.samples + 2 * v, b.out.stride, b.in.samples + v * b.spatial, b.width, b.rows, b.mono,
                             b.law, left, right);
            }
        });
}

// A block with no CV: one position for the whole block, the gains once.
[[gnu::noinline]] void place_fixed(const Block& b, module::io::VoiceMask& sounding,
                                   module::io::VoiceMask& sounding_high) {
    const auto [left, right] = utils::pan_gains(b.law, b.balance);
    const bool zero = places_zero(b.mono, b.law, left, right);
    place_voices(
        b, zero ? b.quiet : 0, sounding, zero ? b.quiet_high : 0, sounding_high, [](std::size_t, std::size_t) {},
        [&](std::size_t) { return std::pair<float, float>(left, right); });
}

// A block whose CV rows all repeat the first (voice v reading lane v % the CV's lanes, `read` the
// lesser of those lanes and the voices), but for the stereo voices under the linear law, which
// process_wide places itself. Out of line, so that the usual block's walk keeps its registers.
[[gnu::noinline]] void place_steady(const Block& b, const module::io::PortBuf& cv, std::size_t read,
                                    module::io::VoiceMask& sounding, module::io::VoiceMask& sounding_high) {
    const float* c = cv.samples;
    const std::size_t voices = b.voices;
    if (b.law == PanLaw::Linear) {
        // Few voices are written a block (those that sound or sounded): their gains alone are
        // worked out, again only where a voice's CV lane holds other bits than the last one's.
        const module::io::VoiceMask skip =
            (b.quiet & ~b.left) == 0
                ? b.quiet
                : b.quiet & (b.left | ordered_positions(c, cv.len, b.balance, read, std::min<std::size_t>(voices, 64)));
        // Past 64 where no voice wraps: voice v reads lane v, so the voices from 64 are the lanes
        // from 64 read as their own block.
        const module::io::VoiceMask skip_high =
            read < voices ? 0
            : (b.quiet_high & ~b.left_high) == 0
                ? b.quiet_high
                : b.quiet_high &
                      (b.left_high | ordered_positions(c + 64, cv.len - 64, b.balance, read - 64,
                                                       std::min<std::size_t>(voices, stream::MASKED_VOICES) - 64));
        std::array<float, kSteadyVoices> lefts;
        std::array<float, kSteadyVoices> rights;
        LinearGainMemo memo{b.balance};
        const auto span = [&](std::size_t first, std::size_t end) {
            for (std::size_t v = first; v < end; ++v) std::tie(lefts[v], rights[v]) = memo(c[v < read ? v : v % read]);
        };
        place_voices(b, skip, sounding, skip_high, sounding_high, span,
                     [&](std::size_t v) { return std::pair<float, float>(lefts[v], rights[v]); });
        return;
    }
    // Voices mostly stand where the voice before them does (idle voices at one position): the gains
    // are worked out once for each run of voices whose CV lanes hold the same bits (equal bits give
    // equal positions, so that -0 and NaN positions keep their own gains). Voice v reads lane
    // k = v % stride.
    struct GainRun {
        std::size_t end;
        float left;
        float right;
    };
    std::array<GainRun, kSteadyVoices> runs;
    std::size_t count = 0;
    module::io::VoiceMask zero_placed = 0;
    module::io::VoiceMask zero_placed_high = 0;
    std::size_t k = 0;
    for (std::size_t v = 0; v < voices;) {
        const auto bits = std::bit_cast<std::uint32_t>(c[k]);
        const auto [left, right] = utils::pan_gains(b.law, b.balance + c[k]);
        const std::size_t first = v;
        if (read == voices) {
            v = next_other(c, v + 1, voices, bits);
            k = v;
        } else {
            do {
                ++v;
                if (++k == read) k = 0;
            } while (v < voices && std::bit_cast<std::uint32_t>(c[k]) == bits);
        }
        if (places_zero(b.mono, b.law, left, right)) {
            zero_placed |= module::io::voices_below(std::min<std::size_t>(v, 64)) &
                           ~module::io::voices_below(std::min<std::size_t>(first, 64));
            zero_placed_high |= module::io::voices_below_high(v) & ~module::io::voices_below_high(first);
        }
        runs[count++] = GainRun{v, left, right};
    }
    // Each voice's pair only where the block writes it: most voices are silent and skipped.
    const module::io::VoiceMask skip = (zero_placed | b.left) & b.quiet;
    const module::io::VoiceMask skip_high = (zero_placed_high | b.left_high) & b.quiet_high;
    std::array<float, kSteadyVoices> lefts;
    std::array<float, kSteadyVoices> rights;
    std::size_t at = 0;
    const auto span = [&](std::size_t first, std::size_t end) {
        for (std::size_t v = first; v < end; ++v) {
            while (runs[at].end <= v) ++at;
            lefts[v] = runs[at].left;
            rights[v] = runs[at].right;
        }
    };
    place_voices(b, skip, sounding, skip_high, sounding_high, span,
                 [&](std::size_t v) { return std::pair<float, float>(lefts[v], rights[v]); });
}

// `Pan::combined_voices` of a Pan placing by `law`. `HIGH`: the same of lanes 64 to 127, which
// serve voices 64 to 127.
template <bool HIGH = false>
module::io::VoiceMask voices_combined(const module::policy_lane::CombineAsk& ask, PanLaw law) {
    if (ask.input != 1 || law != PanLaw::Linear) return module::io::ALL_VOICES;
    // process_wide's voices, from what the ask says of the signal and the module.
    const std::size_t spatial = std::max<std::size_t>(ask.first_shape.spatial, 1);
    if (ask.first_shape.lanes_per_voice() != spatial || module::detail::counted(ask.shape).lanes_per_voice() != 2)
        return module::io::ALL_VOICES;
    const std::size_t in_voices = std::max<std::size_t>(ask.first_lanes / spatial, 1);
    const std::size_t lanes = static_cast<std::size_t>(ask.lanes);
    const std::size_t voices = std::min(in_voices, std::min(ask.capacity / 2, spatial == 1 ? lanes : lanes / 2));
    // Voice v reads lane v alone only where the CV has a lane for every voice; the voices from
    // 128 up are combined whatever the masks say.
    if (ask.width < voices) return module::io::ALL_VOICES;
    if constexpr (HIGH) return ask.first_sounding_high | ~module::io::voices_below_high(voices);
    return ask.first_sounding | ~module::io::voices_below(std::min<std::size_t>(voices, 64));
}

}  // namespace

module::io::VoiceMask Pan::combined_voices(const module::policy_lane::CombineAsk& ask) const {
    // A sum of up to two moving cords and standing ones is worked out inside the placement.
    if (moving_sum_.held && ask.input == 1) return 0;
    return voices_combined(ask, state.law);
}

module::io::VoiceMask Pan::combined_voices_high(const module::policy_lane::CombineAsk& ask) const {
    // A CV of at most 64 lanes has none from 64 up.
    if (ask.width <= 64) return module::io::ALL_VOICES;
    if (moving_sum_.held && ask.input == 1) return 0;
    return voices_combined<true>(ask, state.law);
}

std::optional<std::uint64_t> Pan::process_wide(module::io::WideContext<2, 1>& ctx) const {
    // Taken by this block alone, whatever it does with it.
    const bool summed = std::exchange(moving_sum_.held, false);
    quiet_point_ = false;
    const auto& in = ctx.inputs[0];
    if (!in || !ctx.outputs[0]) return 0;
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const std::size_t width = in->stride;
    const std::size_t spatial = std::max<std::size_t>(ctx.input_shapes[0].spatial, 1);
    const bool mono = spatial == 1;
    // Mostly stereo voices: a shift, the division only otherwise.
    const std::size_t in_voices = std::max<std::size_t>(spatial == 2 ? width / 2 : width / spatial, 1);
    const std::size_t voices = std::min(in_voices, std::min(ctx.capacity / 2, mono ? ctx.lanes : ctx.lanes / 2));
    const float balance = state.balance.value;
    const PanLaw law = state.law;
    const std::size_t rows = ctx.rows;
    const auto& cv = ctx.inputs[1];
    // A silent input voice placed at gains that keep a zero a zero is +0 on both sides: it is
    // published silent and written only if the block before left something there.
    const bool voiced =
        ctx.input_shapes[0].lanes_per_voice() == spatial && module::detail::counted(ctx.shape).lanes_per_voice() == 2;
    const module::io::VoiceMask quiet =
        voiced ? ~in->sounding & module::io::voices_below(std::min<std::size_t>(voices, 64)) : 0;
    // The quiet voices whose CV lane was not combined (`combined_voices`): lane v serves voice v.
    const module::io::VoiceMask left = cv ? cv->unit_left & quiet : 0;
    // A CV promised bounded holds a number in every lane, and under the linear law every number
    // places a zero as +0: its quiet voices are silent as the uncombined ones are, without a walk
    // down their rows for a NaN. The imported pan swing's sum mostly comes so.
    const bool numbers = cv && cv->bounded && law == PanLaw::Linear;
    const module::io::VoiceMask unread = numbers ? quiet : left;
    const auto unread_high = [&](module::io::VoiceMask quiet_high) {
        return numbers ? quiet_high : cv ? cv->unit_left_high & quiet_high : 0;
    };
    // Most blocks of an imported song's instruments sound no voice at all, each voice's position
    // known to place a zero as +0 from its lane's record alone: every voice is +0 on both sides,
    // whatever the CV's rows do, so they are not looked at. Past 64 voices only where each voice
    // has its own lane, where the steady block too takes the further word's voices as silent.
    if (voiced && law == PanLaw::Linear && unread == module::io::voices_below(voices) &&
        (voices <= 64 || (voices <= stream::MASKED_VOICES && cv->stride >= voices))) {
        const module::io::VoiceMask below_high = module::io::voices_below_high(voices);
        const module::io::VoiceMask quiet_high = ~in->sounding_high & below_high;
        if (quiet_high == below_high && unread_high(quiet_high) == quiet_high) {
            clear_voices(out.samples, out.stride, quiet & out.held, 0, rows);
            ctx.output_sounding[0] = ~quiet;
            if (voices > 64) {
                clear_voices(out.samples, out.stride, quiet_high & out.held_high, 64, rows);
                ctx.output_sounding_high = ~quiet_high;
            }
            return 2 * voices;
        }
    }
    // A position that `quiet_block` found to be at most two moving cords plus standing ones, the voices
    // at most 128, stereo and voiced, each with a CV lane of its own: the combination left every lane
    // out as it was asked to, the quiet voices' among them (+0 at any such position, as the moving
    // walk leaves them), and each sounding voice's lane is summed as it is placed. Where the
    // combination wrote the lanes after all, they are read as they are.
    if (summed && cv && voiced && law == PanLaw::Linear && spatial == 2 && voices <= stream::MASKED_VOICES &&
        rows > 0) {
        const module::io::VoiceMask below = module::io::voices_below(voices);
        const module::io::VoiceMask below_high = module::io::voices_below_high(voices);
        if ((cv->unit_left & below) == below && (cv->unit_left_high & below_high) == below_high) {
            const module::io::VoiceMask quiet_high = ~in->sounding_high & below_high;
            const auto word = [&](module::io::VoiceMask quiet_word, module::io::VoiceMask held,
                                  module::io::VoiceMask below_word, std::size_t base) {
                clear_voices(out.samples, out.stride, quiet_word & held, base, rows);
                if (moving_sum_.rows == nullptr) {
                    place_standing_pairs(~quiet_word & below_word, base, out.samples, out.stride, in->samples, width,
                                         rows, moving_sum_.terms.data(), balance);
                    return;
                }
                const SummedCords cords{moving_sum_.rows, moving_sum_.rows2, moving_sum_.lanes,
                                        moving_sum_.coef, moving_sum_.coef2, moving_sum_.terms.data(),
                                        moving_sum_.adds};
                if (moving_sum_.rows2 == nullptr) {
                    place_summed_pairs<1>(~quiet_word & below_word, base, out.samples, out.stride, in->samples, width,
                                          rows, cords, balance);
                } else {
                    place_summed_pairs<2>(~quiet_word & below_word, base, out.samples, out.stride, in->samples, width,
                                          rows, cords, balance);
                }
            };
            word(quiet, out.held, below, 0);
            ctx.output_sounding[0] = ~quiet;
            ctx.output_sounding_high = module::io::ALL_VOICES;
            if (voices > 64) {
                word(quiet_high, out.held_high, below_high, 64);
                ctx.output_sounding_high = ~quiet_high;
            }
            return 2 * voices;
        }
    }
    // Built only for the ways out of line: the usual block reads its values from registers.
    const auto block = [&] {
        const module::io::VoiceMask quiet_high =
            voiced ? ~in->sounding_high & module::io::voices_below_high(voices) : 0;
        return Block{*in,     out, width,  spatial, mono,   voices,     rows,
                     balance, law, voiced, quiet,   unread, quiet_high, unread_high(quiet_high)};
    };
    if (!cv || cv->stride == 0) {
        place_fixed(block(), ctx.output_sounding[0], ctx.output_sounding_high);
        return 2 * voices;
    }
    const std::size_t stride = cv->stride;
    // Voice v reads CV lane v % stride. Where every CV row of the block is the first one bit for
    // bit (the usual case: a position moves at a row of the song), each voice's gains are worked
    // out once and the block is placed voice by voice.
    const std::size_t read = std::min(stride, voices);
    bool steady = voices <= kSteadyVoices;
    if (steady && (left | cv->unit_left_high) != 0) {
        // The uncombined lanes hold no values to compare: the combination's record alone says.
        steady = rows <= 1 || cv->repeats_from <= 1;
    } else if (steady && read == stride && rows > 1) {
        // Whole rows: every row equals the one before it exactly when the block shifted by a row
        // equals itself, one comparison instead of one per row. A record from the first row on
        // says so already (the usual CV, a position held for the row of the song), without the
        // call and the registers saved around it.
        steady = cv->repeats_from <= 1 || module::io::rows_repeat_bitwise(*cv, rows);
    } else {
        // From the CV's repeat record on every row repeats the one before, so the rows before it
        // say all.
        const std::size_t upto = std::min(rows, std::max<std::size_t>(cv->repeats_from, 1));
        for (std::size_t r = 1; steady && r < upto; ++r)
            steady = std::memcmp(cv->samples + r * stride, cv->samples, read * sizeof(float)) == 0;
    }
    if (!steady) {
        const module::io::VoiceMask quiet_high =
            voiced ? ~in->sounding_high & module::io::voices_below_high(voices) : 0;
        const module::io::VoiceMask left_high = unread_high(quiet_high);
        module::io::VoiceMask sounding_high = module::io::ALL_VOICES;
        const module::io::VoiceMask sounding =
            spatial == 2 && law == PanLaw::Linear
                ? place_moving_pairs(out.samples, out.stride, in->samples, width, rows, cv->samples, stride, voices,
                                     balance, quiet, out.held, unread, quiet_high, out.held_high, left_high,
                                     sounding_high)
                : place_moving(out.samples, out.stride, in->samples, width, spatial, rows, cv->samples, stride, voices,
                               balance, law, quiet, out.held, unread, quiet_high, out.held_high, left_high,
                               sounding_high);
        ctx.output_sounding[0] = voiced ? sounding : module::io::ALL_VOICES;
        ctx.output_sounding_high = voiced ? sounding_high : module::io::ALL_VOICES;
        return 2 * voices;
    }
    if (mono || law != PanLaw::Linear || voices > 64) {
        place_steady(block(), *cv, read, ctx.output_sounding[0], ctx.output_sounding_high);
        return 2 * voices;
    }
    // Stereo voices under the linear law, the usual block: each written voice down its own rows,
    // the mask's voices walked bit by bit, with no runs cut and no table of gains.
    const float* c = cv->samples;
    const module::io::VoiceMask skip =
        (quiet & ~unread) == 0 ? quiet : quiet & (unread | ordered_positions(c, cv->len, balance, read, voices));
    ctx.output_sounding[0] = voiced ? ~skip : module::io::ALL_VOICES;
    LinearGainMemo memo{balance};
    for (module::io::VoiceMask write = (~skip | out.held) & module::io::voices_below(voices); write != 0;
         write &= write - 1) {
        const auto v = static_cast<std::size_t>(std::countr_zero(write));
        if ((unread >> v) & 1) {
            clear_voice(out.samples, out.stride, v, rows);
            continue;
        }
        const auto [left, right] = memo(c[v < read ? v : v % read]);
        place_pair_column(out.samples + 2 * v, out.stride, in->samples + v * spatial, width, rows, left, right);
    }
    return 2 * voices;
}

namespace {

// Whether a CV known to be a number was known so from its writers' promises alone: read in place
// or from one cord, by the promise; combined, where every source promises (the sum's own test
// then looks at no value).
bool promised_numbers(const module::GatheredInputs<2>& in) {
    if ((in.in_place & 2) != 0) return true;
    const module::policy_lane::PolicyPort& port = (*in.ports)[1];
    for (std::size_t k = 0; k < port.count; ++k)
        if (!port.sources[k].within_unit && !port.sources[k].bounded) return false;
    return true;
}

// `Pan::quiet_block` past its tests of the signal: `voices` voices (1 to 64), none sounding.
// Out of line, so that the blocks that sound, most of them, pay only those tests. `cv_unread`
// tells a quiet block whose tests read none of the CV's values.
[[gnu::noinline]] std::optional<module::QuietBlock> quiet_placement(const Pan& pan, const module::GatheredInputs<2>& in,
                                                                    stream::StreamShape signal, std::size_t voices,
                                                                    bool& cv_unread) {
    // Only whole voices are published silent.
    const std::size_t spatial = std::max<std::size_t>(signal.spatial, 1);
    if (signal.lanes_per_voice() != spatial || module::detail::counted(in.shape).lanes_per_voice() != 2)
        return std::nullopt;
    const bool has_cv = in.combining(1) != nullptr || in.read(1)->live;
    if (has_cv) {
        // Under the linear law a position that is no NaN places a +0 as +0, however it moves.
        if (pan.state.law != PanLaw::Linear || !in.numbers(1)) return std::nullopt;
        cv_unread = promised_numbers(in);
    } else {
        const auto [left, right] = utils::pan_gains(pan.state.law, pan.state.balance.value);
        if (!places_zero(spatial == 1, pan.state.law, left, right)) return std::nullopt;
        cv_unread = true;
    }
    return module::QuietBlock{2 * voices, voices, 2};
}

}  // namespace

// `process_wide`'s reading of a block up to its answer for one whose every voice is silent and
// placed silent, from what the block would have handed it: the signal as it is read in place,
// the CV as it is read or the cords it is combined from. Every such block of an idle instrument's
// Pan had had its position combined and its voices walked only to find them all +0.
std::optional<module::QuietBlock> Pan::quiet_block(const module::GatheredInputs<2>& in) const {
    quiet_point_ = false;
    moving_sum_.held = false;
    // A signal of one cord read in place, live; any other is left to the block.
    if ((in.in_place & 1) == 0 || !in.direct[0]) return std::nullopt;
    const module::io::PortBuf& signal = *in.direct[0];
    const stream::StreamShape shape = in.direct_shapes[0];
    const std::size_t width = signal.stride;
    const std::size_t spatial = std::max<std::size_t>(shape.spatial, 1);
    const std::size_t in_voices = std::max<std::size_t>(spatial == 2 ? width / 2 : width / spatial, 1);
    const auto lanes = static_cast<std::size_t>(in.lanes);
    const std::size_t voices = std::min(in_voices, std::min(in.capacity / 2, spatial == 1 ? lanes : lanes / 2));
    if (voices == 0 || voices > stream::MASKED_VOICES) return std::nullopt;
    const module::io::VoiceMask sounding = signal.sounding & module::io::voices_below(voices);
    const module::io::VoiceMask sounding_high = signal.sounding_high & module::io::voices_below_high(voices);
    if (sounding != 0 || sounding_high != 0) {
        if (state.law == PanLaw::Linear && spatial == 2 && shape.lanes_per_voice() == 2 &&
            module::detail::counted(in.shape).lanes_per_voice() == 2)
            take_moving_sum(in, voices);
        return std::nullopt;
    }
    // The quiet blocks from 64 voices up are left to the block.
    if (voices > 64) return std::nullopt;
    return quiet_placement(*this, in, shape, voices, quiet_point_);
}

// A sum of up to three cords, at most two moving and the others standing through the block, is +0
// plus the terms in cord order, each lane row by row (`sum_column`): the standing terms before the
// first moving one are one value a lane, those after it added to each row's sum in turn. Worked
// out for the sounding voices' lanes as the block places them (lane v serves voice v, each cord as
// wide as the port or of one lane, two moving ones of the same width), it spares the block the
// combination's walk of those lanes and its set-up: an imported song's pan is mostly a channel's
// position held for a row plus an envelope that moves or stands, and on a wide track a third
// cord, a swing, that mostly stands but moves now and then. Here only each cord's place in the sum
// is found; each voice's terms are worked out as it is placed (`standing_sums`), in the one pass
// over the sounding voices.
void Pan::take_moving_sum(const module::GatheredInputs<2>& in, std::size_t voices) const {
    const module::policy_lane::PolicyPort* combined = in.combining(1);
    if (combined == nullptr || combined->multiply || combined->count == 0 || combined->count > 3) return;
    const std::size_t rows = in.rows;
    const std::size_t w = combined->combined_lanes();
    if (rows == 0 || w < voices) return;
    const module::policy_lane::PolicySource* sources = combined->sources.data();
    const std::size_t count = combined->count;
    // One pass over the cords: the moving ones (three moving are left to the combination), and each
    // standing cord's place in the sum: before the first moving one (0 to 2, summed into `pre` in
    // cord order), past it (3, `post`, and 4, `post2`, the one after the second moving one where
    // two move, else the later of two). A standing cord met once both moving ones are is after
    // the second; one met after the first alone takes the next place past it, which is 3 where a
    // second moving cord follows (at most three cords). A cord silent in a sounding voice's lane,
    // moving or standing, holds +0 there, its writer says: its term c x is then a zero, which
    // leaves the sum as the combination's leaving it out does (`standing_sums`). The places no
    // cord takes are 0 x +0.
    std::array<StandingTerm, 5>& terms = moving_sum_.terms;
    std::array<std::size_t, 2> moving{};
    std::size_t movings = 0;
    std::size_t pres = 0;
    std::size_t posts = 3;
    unsigned adds = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const module::policy_lane::PolicySource& s = sources[k];
        if ((s.lanes != w && s.lanes != 1) || s.len < rows * s.lanes || s.sum_lanes) return;
        if (std::min(s.repeats_from, rows) > 1) {
            if (movings == 2) return;
            moving[movings++] = k;
            continue;
        }
        const std::size_t slot = movings == 0 ? pres++ : movings == 2 ? 4 : posts++;
        terms[slot] = StandingTerm{s.samples, s.lanes == 1 ? std::size_t{0} : ~std::size_t{0}, s.coef};
        adds |= slot < 3 ? kAddPre : slot == 3 ? kAddPost : kAddPost2;
    }
    // Two moving cords are walked down their rows at one stride.
    if (movings == 2 && sources[moving[1]].lanes != sources[moving[0]].lanes) return;
    const StandingTerm none{module::io::ZEROS.data(), 0, 0.0f};
    if (pres < 3) terms[2] = none;
    if (pres < 2) terms[1] = none;
    if (pres < 1) terms[0] = none;
    if ((adds & kAddPost) == 0) terms[3] = none;
    if ((adds & kAddPost2) == 0) terms[4] = none;
    moving_sum_.adds = adds;
    // Where every cord stands the sum is `pre` in every row, and no cord is read down its rows.
    const bool stands = movings == 0;
    const bool two = movings == 2;
    moving_sum_.rows = stands ? nullptr : sources[moving[0]].samples;
    moving_sum_.rows2 = two ? sources[moving[1]].samples : nullptr;
    moving_sum_.lanes = stands ? 1 : sources[moving[0]].lanes;
    moving_sum_.coef = stands ? 0.0f : sources[moving[0]].coef;
    moving_sum_.coef2 = two ? sources[moving[1]].coef : 0.0f;
    moving_sum_.held = true;
}

}  // namespace vantel_dsp::modules::pan

template class VANTEL_PACK_OF(vantel_dsp::modules::pan::Pan);
