#include "vantel_dsp/module/policy_lane.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/avx_choice.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/module/column_fill.hpp"

#if defined(VANTEL_AVX_AT_RUN_TIME)
#include <immintrin.h>
#endif

namespace vantel_dsp::module::policy_lane {

namespace {
// Whether wide products take the AVX kernel.
AvxChoice g_avx;
}  // namespace

bool take_avx_kernels(bool wanted) noexcept { return g_avx.take(wanted); }

namespace {
stream::StreamShape counted(stream::StreamShape s) {
    return {s.spatial ? s.spatial : std::uint8_t{1}, s.voices ? s.voices : std::uint16_t{1},
            s.unison ? s.unison : std::uint16_t{1}};
}
using F4 = float __attribute__((vector_size(16)));
// Eight values, for the AVX kernels (`gnu::target("avx")`).
using F8 = float __attribute__((vector_size(32)));

inline F4 load4(const float* p) noexcept {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, F4 v) noexcept { std::memcpy(p, &v, sizeof v); }
inline F4 splat4(float v) noexcept { return F4{v, v, v, v}; }

// `op` of values [0, n): four a step as vectors, the rest one at a time. Each value takes the
// same operations in the same order either way (no contraction), so it is the scalar's bits; the
// plain loops over a run of unknown length were left scalar at -O2, and a wide sum spent most of
// its combination in them.
template <class Op>
[[gnu::always_inline]] inline void by_fours(std::size_t n, Op&& op) {
    std::size_t e = 0;
    for (; e + 4 <= n; e += 4) op(e, std::true_type{});
    for (; e < n; ++e) op(e, std::false_type{});
}

// `fold` over a run of lanes, its branches taken once per run.
void fold_run(float* __restrict out, const float* __restrict x, std::size_t n, float c, bool multiply) {
    if (!multiply) {
        by_fours(n, [&](std::size_t e, auto four) {
            if constexpr (decltype(four)::value) {
                store4(out + e, load4(out + e) + splat4(c) * load4(x + e));
            } else {
                out[e] = out[e] + c * x[e];
            }
        });
        return;
    }
    const float mag = c >= 0.0f ? c : -c;
    const F4 one = splat4(1.0f);
    if (c >= 0.0f) {
        by_fours(n, [&](std::size_t e, auto four) {
            if constexpr (decltype(four)::value) {
                store4(out + e, load4(out + e) * (one + splat4(mag) * (load4(x + e) - one)));
            } else {
                out[e] = out[e] * (1.0f + mag * (x[e] - 1.0f));
            }
        });
    } else {
        by_fours(n, [&](std::size_t e, auto four) {
            if constexpr (decltype(four)::value) {
                store4(out + e, load4(out + e) * (one + splat4(mag) * ((one - load4(x + e)) - one)));
            } else {
                out[e] = out[e] * (1.0f + mag * ((1.0f - x[e]) - 1.0f));
            }
        });
    }
}

// The fold of a source over a whole block into the combination's starting value, written as the
// list is filled: 1 x y is y bit for bit (y is the result of an addition, never a signalling
// NaN), and +0 + c x keeps its addition. The list's values are left unset by its growth, so each
// is written once, with its value (a list assigned from generated values had been filled one
// value at a time).
void first_fold(PolicyList& list, const float* __restrict x, std::size_t n, float c, bool multiply) {
    list.resize(n);
    float* __restrict out = list.data();
    const float mag = c >= 0.0f ? c : -c;
    const F4 one = splat4(1.0f);
    if (!multiply) {
        by_fours(n, [&](std::size_t e, auto four) {
            if constexpr (decltype(four)::value) {
                store4(out + e, splat4(0.0f) + splat4(c) * load4(x + e));
            } else {
                out[e] = 0.0f + c * x[e];
            }
        });
    } else if (c >= 0.0f) {
        by_fours(n, [&](std::size_t e, auto four) {
            if constexpr (decltype(four)::value) {
                store4(out + e, one + splat4(mag) * (load4(x + e) - one));
            } else {
                out[e] = 1.0f + mag * (x[e] - 1.0f);
            }
        });
    } else {
        by_fours(n, [&](std::size_t e, auto four) {
            if constexpr (decltype(four)::value) {
                store4(out + e, one + splat4(mag) * ((one - load4(x + e)) - one));
            } else {
                out[e] = 1.0f + mag * ((1.0f - x[e]) - 1.0f);
            }
        });
    }
}

// A sum's terms c x over lanes [a, b) of `rows` rows `w` lanes wide, the rows in one loop.
void add_run_rows(float* __restrict out, const float* __restrict x, std::size_t w, std::size_t rows, std::size_t a,
                  std::size_t b, float c) noexcept {
    for (std::size_t r = 0; r < rows; ++r) {
        float* __restrict y = out + r * w + a;
        const float* __restrict v = x + r * w + a;
        by_fours(b - a, [&](std::size_t e, auto four) {
            if constexpr (decltype(four)::value) {
                store4(y + e, load4(y + e) + splat4(c) * load4(v + e));
            } else {
                y[e] = y[e] + c * v[e];
            }
        });
    }
}

void fold_constant(float* __restrict out, float x, std::size_t n, float c, bool multiply) {
    if (!multiply) {
        const float term = c * x;
        for (std::size_t e = 0; e < n; ++e) out[e] = out[e] + term;
        return;
    }
    const bool positive = c >= 0.0f;
    const float xp = positive ? x : 1.0f - x;
    const float mag = positive ? c : -c;
    const float factor = 1.0f + mag * (xp - 1.0f);
    for (std::size_t e = 0; e < n; ++e) out[e] = out[e] * factor;
}

using I4 = std::int32_t __attribute__((vector_size(16)));

// All bits set in a lane whose value lies within [-0, 1] (a NaN does not).
inline I4 inside_unit(const float* x) noexcept {
    F4 v;
    std::memcpy(&v, x, sizeof v);
    const F4 zero{0.0f, 0.0f, 0.0f, 0.0f};
    const F4 one{1.0f, 1.0f, 1.0f, 1.0f};
    return (v >= zero) & (v <= one);
}

using U4 = std::uint32_t __attribute__((vector_size(16)));

// Bits u of a value lie within those of +0 and 1.0, the value within [+0, 1], exactly when
// neither u nor u + (2^31 - 1 - bits of 1.0), wrapping, has its top bit set: a negative value
// (-0 among them) sets it in u; a value past 1, an infinity or a NaN (u below 2^31) in the sum.
// A test of four values is then an addition and two ors, with no copy of a register, where the
// float test takes two compares and an and (and a compare folded into an or becomes a select).
// The ors are kept apart, `over` for the sums and `sign` for the values.
inline void add_unit_test(const float* x, U4& over, U4& sign) noexcept {
    constexpr std::uint32_t bias = 0x7fffffffu - std::bit_cast<std::uint32_t>(1.0f);
    U4 v;
    std::memcpy(&v, x, sizeof v);
    sign |= v;
    over |= v + U4{bias, bias, bias, bias};
}

// Whether every value of `rows` runs of `n` values (n at least 4), `stride` apart, lies within
// [+0, 1], sixteen values a step, the runs' tails read as `all_within_unit` reads them.
bool all_within_unit_bits(const float* x, std::size_t n, std::size_t rows, std::size_t stride) noexcept {
    U4 over{};
    U4 sign{};
    const std::size_t last = n - 4;
    for (std::size_t r = 0; r < rows; ++r) {
        const float* row = x + r * stride;
        std::size_t i = 0;
        for (; i + 12 < last; i += 16) {
            add_unit_test(row + i, over, sign);
            add_unit_test(row + i + 4, over, sign);
            add_unit_test(row + i + 8, over, sign);
            add_unit_test(row + i + 12, over, sign);
        }
        for (; i < last; i += 4) add_unit_test(row + i, over, sign);
        add_unit_test(row + last, over, sign);
    }
    const U4 any = over | sign;
    return ((any[0] | any[1] | any[2] | any[3]) >> 31) == 0;
}

#if defined(VANTEL_AVX_AT_RUN_TIME)
// `all_within_unit` of runs of at least eight values, eight a step in AVX, a run's last eight
// read ending at its end as the four-wide test reads its last four. A value lies within [-0, 1]
// where it compares at least +0 (a NaN does not, -0 does) and the largest of them is at most 1: a
// compare, an and and a maximum for eight values, where the integer test took three operations
// for four and failed on every -0. Two maxima, so that one need not wait for the last.
[[gnu::target("avx")]] bool all_within_unit_avx(const float* x, std::size_t n, std::size_t rows,
                                                std::size_t stride) noexcept {
    const __m256 zero = _mm256_setzero_ps();
    __m256 low = _mm256_cmp_ps(zero, zero, _CMP_EQ_OQ);
    __m256 high_a = zero;
    __m256 high_b = zero;
    const std::size_t last = n - 8;
    // The steps written out: a lambda's call takes no target of its own.
    for (std::size_t r = 0; r < rows; ++r) {
        const float* row = x + r * stride;
        std::size_t i = 0;
        for (; i + 8 < last; i += 16) {
            const __m256 a = _mm256_loadu_ps(row + i);
            const __m256 b = _mm256_loadu_ps(row + i + 8);
            low = _mm256_and_ps(low,
                                _mm256_and_ps(_mm256_cmp_ps(a, zero, _CMP_GE_OQ), _mm256_cmp_ps(b, zero, _CMP_GE_OQ)));
            high_a = _mm256_max_ps(high_a, a);
            high_b = _mm256_max_ps(high_b, b);
        }
        if (i < last) {
            const __m256 a = _mm256_loadu_ps(row + i);
            low = _mm256_and_ps(low, _mm256_cmp_ps(a, zero, _CMP_GE_OQ));
            high_a = _mm256_max_ps(high_a, a);
        }
        const __m256 b = _mm256_loadu_ps(row + last);
        low = _mm256_and_ps(low, _mm256_cmp_ps(b, zero, _CMP_GE_OQ));
        high_b = _mm256_max_ps(high_b, b);
    }
    const __m256 high = _mm256_max_ps(high_a, high_b);
    return _mm256_movemask_ps(low) == 0xff &&
           _mm256_movemask_ps(_mm256_cmp_ps(high, _mm256_set1_ps(1.0f), _CMP_LE_OQ)) == 0xff;
}

// `all_within_unit_avx` of [+0, 1] alone, the runs read as it reads them, by an or and a maximum of
// eight values, where the compare needs an and beside it. The bits of a value within [+0, 1] have
// neither the sign bit nor bit 30 set (1.0 is 0x3f800000); where no value has either, every one is
// a number of at least +0 below 2 (an infinity or a NaN sets bit 30), so their maximum is exact and
// says whether each is at most 1. A -0 fails it, and is read again by the compare.
[[gnu::target("avx")]] bool all_within_unit_bits_avx(const float* x, std::size_t n, std::size_t rows,
                                                     std::size_t stride) noexcept {
    __m256 bits_a = _mm256_setzero_ps();
    __m256 bits_b = _mm256_setzero_ps();
    __m256 high_a = _mm256_setzero_ps();
    __m256 high_b = _mm256_setzero_ps();
    const std::size_t last = n - 8;
    for (std::size_t r = 0; r < rows; ++r) {
        const float* row = x + r * stride;
        std::size_t i = 0;
        for (; i + 24 < last; i += 32) {
            const __m256 a = _mm256_loadu_ps(row + i);
            const __m256 b = _mm256_loadu_ps(row + i + 8);
            const __m256 c = _mm256_loadu_ps(row + i + 16);
            const __m256 d = _mm256_loadu_ps(row + i + 24);
            bits_a = _mm256_or_ps(bits_a, _mm256_or_ps(a, c));
            bits_b = _mm256_or_ps(bits_b, _mm256_or_ps(b, d));
            high_a = _mm256_max_ps(high_a, _mm256_max_ps(a, c));
            high_b = _mm256_max_ps(high_b, _mm256_max_ps(b, d));
        }
        for (; i < last; i += 8) {
            const __m256 a = _mm256_loadu_ps(row + i);
            bits_a = _mm256_or_ps(bits_a, a);
            high_a = _mm256_max_ps(high_a, a);
        }
        const __m256 b = _mm256_loadu_ps(row + last);
        bits_b = _mm256_or_ps(bits_b, b);
        high_b = _mm256_max_ps(high_b, b);
    }
    const __m256i outside = _mm256_castps_si256(_mm256_or_ps(bits_a, bits_b));
    const __m256i sign_and_30 = _mm256_set1_epi32(static_cast<int>(0xc0000000u));
    const __m256 high = _mm256_max_ps(high_a, high_b);
    return _mm256_testz_si256(outside, sign_and_30) != 0 &&
           _mm256_movemask_ps(_mm256_cmp_ps(high, _mm256_set1_ps(1.0f), _CMP_LE_OQ)) == 0xff;
}
#endif

}  // namespace

// Whether every value of `rows` runs of `n` values, `stride` apart, lies within [-0, 1], four
// values at once. A run's last four are read ending at its end, over values already read where
// four do not divide it: a test of every value may see one twice, and a scalar tail per row had
// cost more than its four-wide body. Two accumulators, so that one test need not wait for the
// last. The integer test of [+0, 1] goes first, at half the float test's cost; only a block it
// fails (a -0 among the values, or a value out of range) is read again by the float test.
bool all_within_unit(const float* x, std::size_t n, std::size_t rows, std::size_t stride) noexcept {
#if defined(VANTEL_AVX_AT_RUN_TIME)
    if (n >= 8 && g_avx.taken())
        return all_within_unit_bits_avx(x, n, rows, stride) || all_within_unit_avx(x, n, rows, stride);
#endif
    if (n >= 4 && all_within_unit_bits(x, n, rows, stride)) return true;
    const I4 all{-1, -1, -1, -1};
    I4 a = all;
    I4 b = all;
    if (n >= 4) {
        const std::size_t last = n - 4;
        for (std::size_t r = 0; r < rows; ++r) {
            const float* row = x + r * stride;
            std::size_t i = 0;
            for (; i + 4 < last; i += 8) {
                a &= inside_unit(row + i);
                b &= inside_unit(row + i + 4);
            }
            if (i < last) a &= inside_unit(row + i);
            b &= inside_unit(row + last);
        }
    } else {
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t i = 0; i < n; ++i) {
                const float v = x[r * stride + i];
                if (!(v >= 0.0f && v <= 1.0f)) return false;
            }
    }
    const I4 both = a & b;
    return (both[0] & both[1] & both[2] & both[3]) == -1;
}

namespace {

// One source's fold over lanes [a, b) of one row, lane j taking the source's lane j % l, the
// row's lanes past what the source holds of it (`have`) left as they are.
void fold_span(float* row, const PolicySource& s, std::size_t r, std::size_t w, std::size_t a, std::size_t b,
               bool multiply) {
    const std::size_t l = s.lanes;
    if (l == 1) {
        if (r < s.len) fold_constant(row + a, s.samples[r], b - a, s.coef, multiply);
        return;
    }
    if (r * l >= s.len) return;
    const std::size_t have = std::min(l, s.len - r * l);
    const float* src = s.samples + r * l;
    if (have < l || l == w) {
        if (a < have) fold_run(row + a, src + a, std::min(b, have) - a, s.coef, multiply);
        return;
    }
    for (std::size_t j = a; j < b;) {
        const std::size_t off = j % l;
        const std::size_t n = std::min(l - off, b - j);
        fold_run(row + j, src + off, n, s.coef, multiply);
        j += n;
    }
}

// How a source's factors go into the lanes they fold: written (the first source of a product:
// 1 x f is f bit for bit, f being the result of an addition and never a signalling NaN, so the
// lanes need no starting 1 first), multiplied into what the lanes hold, or multiplied into one
// value the lanes would hold in every row (`lead`), written without that value first.
enum class Into : std::uint8_t { Write, Multiply, Lead };

#if defined(VANTEL_AVX_AT_RUN_TIME)
// The four-row steps of `fold_column_as`'s walk down one lane, rows [0, n) with n a multiple of
// four, in the AVX encoding, whose inserts and extracts take a value from memory or put one back
// in one instruction each, where the SSE2 gathers and stores shuffled: the same operations in the
// same order on each value, so the same bits.
template <bool Mirrored, Into M>
[[gnu::noinline, gnu::target("avx")]] void column_steps_avx(float* y, const float* x, std::size_t l, std::size_t w,
                                                            std::size_t n, float mag, float lead) {
    for (std::size_t r = 0; r < n; r += 4, x += 4 * l, y += 4 * w) {
        const F4 xs{x[0], x[l], x[2 * l], x[3 * l]};
        F4 f;
        if constexpr (Mirrored) {
            f = 1.0f + mag * ((1.0f - xs) - 1.0f);
        } else {
            f = 1.0f + mag * (xs - 1.0f);
        }
        F4 ys;
        if constexpr (M == Into::Write) {
            ys = f;
        } else if constexpr (M == Into::Lead) {
            ys = lead * f;
        } else {
            ys = F4{y[0], y[w], y[2 * w], y[3 * w]} * f;
        }
        y[0] = ys[0];
        y[w] = ys[1];
        y[2 * w] = ys[2];
        y[3 * w] = ys[3];
    }
}
#endif

// The factors of one source folded into lanes [a, b) of every row, the source as wide as the
// list (lane j reads its lane j) or of one lane; each value as `fold_run` and `fold_constant`
// give it, the sign of the coefficient taken once.
template <bool Mirrored, Into M>
void fold_column_as(float* __restrict out, const PolicySource& s, std::size_t rows, std::size_t w, std::size_t a,
                    std::size_t b, float mag, float lead) {
    // Of one value or of four side by side (each lane of a vector as the one value's), so that a
    // column's rows are folded four a step.
    const auto factor = [mag](auto x) {
        if constexpr (Mirrored) {
            return 1.0f + mag * ((1.0f - x) - 1.0f);
        } else {
            return 1.0f + mag * (x - 1.0f);
        }
    };
    const auto into = [lead](auto& y, auto f) {
        if constexpr (M == Into::Write) {
            y = f;
        } else if constexpr (M == Into::Lead) {
            y = lead * f;
        } else {
            y = y * f;
        }
    };
    // A run of a lane or three is walked down its lanes: a row loop that short would pay more
    // for entering a vector loop than for its values. From the source's repeat record on, each
    // row's value, and so its factor, is the row's before: the factor is worked out once.
    const std::size_t l = s.lanes;
    if (b - a < 4) {
        const std::size_t moving = std::clamp<std::size_t>(s.repeats_from, 1, std::max<std::size_t>(rows, 1));
        for (std::size_t j = a; j < b; ++j) {
            const float* x = s.samples + (l == 1 ? 0 : j);
            float* y = out + j;
            std::size_t r = 0;
#if defined(VANTEL_AVX_AT_RUN_TIME)
            if (g_avx.taken() && moving >= 4) {
                r = moving / 4 * 4;
                column_steps_avx<Mirrored, M>(y, x, l, w, r, mag, lead);
            }
#endif
            // Four rows a step, gathered down the column into one vector and put back: the loop
            // GCC made of the row walk took two, and its set-up and steps cost more than the
            // gathers.
            for (; r + 4 <= moving; r += 4) {
                const float* xr = x + r * l;
                float* yr = y + r * w;
                const F4 xs{xr[0], xr[l], xr[2 * l], xr[3 * l]};
                F4 ys{};
                if constexpr (M == Into::Multiply) ys = F4{yr[0], yr[w], yr[2 * w], yr[3 * w]};
                into(ys, factor(xs));
                yr[0] = ys[0];
                yr[w] = ys[1];
                yr[2 * w] = ys[2];
                yr[3 * w] = ys[3];
            }
            for (; r < moving; ++r) into(y[r * w], factor(x[r * l]));
            if (r < rows) {
                const float f = factor(x[(moving - 1) * l]);
                if constexpr (M == Into::Multiply) {
                    for (; r < rows; ++r) into(y[r * w], f);
                } else {
                    float v = 0.0f;
                    into(v, f);
                    fill_column(y, w, r, rows, v);
                }
            }
        }
        return;
    }
    if (l == 1) {
        for (std::size_t r = 0; r < rows; ++r) {
            const float f = factor(s.samples[r]);
            float* row = out + r * w;
            for (std::size_t j = a; j < b; ++j) into(row[j], f);
        }
        return;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = out + r * w;
        const float* src = s.samples + r * w;
        for (std::size_t j = a; j < b; ++j) into(row[j], factor(src[j]));
    }
}

template <Into M>
void fold_column(float* out, const PolicySource& s, std::size_t rows, std::size_t w, std::size_t a, std::size_t b,
                 float lead = 1.0f) {
    if (s.coef >= 0.0f) {
        fold_column_as<false, M>(out, s, rows, w, a, b, s.coef, lead);
    } else {
        fold_column_as<true, M>(out, s, rows, w, a, b, -s.coef, lead);
    }
}

// Whether the source's rows repeat from the first on over `rows` rows: its factor for a lane is
// then the same in every row.
bool stands(const PolicySource& s, std::size_t rows) { return std::min(s.repeats_from, rows) <= 1; }

// One factor of a lane's product as `fold_terms` takes it: the source's column (`x`, `l` apart),
// under the magnitude `mag` of a coefficient of at least +0, moving for its first `moving` rows
// and from there on standing at the factor of row `moving` - 1 (a standing source moves for one
// row).
struct Term {
    const float* x = nullptr;
    std::size_t l = 1;
    std::size_t moving = 1;
    float mag = 1.0f;
};

// `n` rows (a multiple of four) of lane j's product of N factors, each moving factor's values read
// by a pointer of its own down its column (`p`, `l` apart), four rows a vector. Factor q stands
// where bit q of `Standing` is set: it is `fixed[q]` in every row, the factor its row's value
// gives, so it is not worked out again four rows a step. Out of line, so that its pointers and
// strides keep to registers rather than the combination's stack.
template <std::size_t N, unsigned Standing>
[[gnu::noinline]] void step_terms(float* y, std::size_t w, std::size_t n, std::array<const float*, N> p,
                                  std::array<std::size_t, N> l, std::array<float, N> mag, std::array<float, N> fixed,
                                  bool led, float lead) {
    const auto stands = [](std::size_t q) { return ((Standing >> q) & 1) != 0; };
    for (std::size_t r = 0; r < n; r += 4) {
        F4 v{};
        [&]<std::size_t... Q>(std::index_sequence<Q...>) {
            const auto factor = [&]<std::size_t q>(std::integral_constant<std::size_t, q>) {
                if (stands(q)) return splat4(fixed[q]);
                const float* x = p[q];
                const float a = x[0];
                x += l[q];
                const float b = x[0];
                x += l[q];
                const float c = x[0];
                x += l[q];
                const float d = x[0];
                p[q] = x + l[q];
                return 1.0f + mag[q] * (F4{a, b, c, d} - 1.0f);
            };
            const auto into = [&]<std::size_t q>(std::integral_constant<std::size_t, q> at) {
                const F4 f = factor(at);
                if constexpr (q != 0) {
                    v = v * f;
                } else {
                    v = led ? lead * f : f;
                }
            };
            (into(std::integral_constant<std::size_t, Q>{}), ...);
        }
        (std::make_index_sequence<N>{});
        y[0] = v[0];
        y += w;
        y[0] = v[1];
        y += w;
        y[0] = v[2];
        y += w;
        y[0] = v[3];
        y += w;
    }
}

#if defined(VANTEL_AVX_AT_RUN_TIME)
// `step_terms` in the AVX encoding, whose inserts and extracts take a value from memory or put one
// back in one instruction each, where the SSE2 gathers and stores of four rows shuffled: the same
// operations in the same order on each value, so the same bits. The factors' loop is unrolled, so
// that their pointers keep to registers; a lambda's call takes no target of its own.
template <std::size_t N, unsigned Standing>
[[gnu::noinline, gnu::target("avx")]] void step_terms_avx(float* y, std::size_t w, std::size_t n,
                                                          std::array<const float*, N> p, std::array<std::size_t, N> l,
                                                          std::array<float, N> mag, std::array<float, N> fixed,
                                                          bool led, float lead) {
    for (std::size_t r = 0; r < n; r += 4) {
        F4 v{};
#pragma GCC unroll 8
        for (std::size_t q = 0; q < N; ++q) {
            F4 f;
            if (((Standing >> q) & 1) != 0) {
                f = F4{fixed[q], fixed[q], fixed[q], fixed[q]};
            } else {
                const float* x = p[q];
                const std::size_t s = l[q];
                f = 1.0f + mag[q] * (F4{x[0], x[s], x[2 * s], x[3 * s]} - 1.0f);
                p[q] = x + 4 * s;
            }
            if (q != 0) {
                v = v * f;
            } else {
                v = led ? lead * f : f;
            }
        }
        y[0] = v[0];
        y[w] = v[1];
        y[2 * w] = v[2];
        y[3 * w] = v[3];
        y += 4 * w;
    }
}
#endif

// `step_terms` of the factors `standing` names standing (never all of them), a pattern a
// function, tried in turn.
template <std::size_t N, unsigned S = 0>
void step_standing(unsigned standing, float* y, std::size_t w, std::size_t n, const std::array<const float*, N>& p,
                   const std::array<std::size_t, N>& l, const std::array<float, N>& mag,
                   const std::array<float, N>& fixed, bool led, float lead) {
    if constexpr (S + 2 < (1u << N)) {
        if (standing != S) {
            step_standing<N, S + 1>(standing, y, w, n, p, l, mag, fixed, led, lead);
            return;
        }
    }
#if defined(VANTEL_AVX_AT_RUN_TIME)
    if (g_avx.taken()) {
        step_terms_avx<N, S>(y, w, n, p, l, mag, fixed, led, lead);
        return;
    }
#endif
    step_terms<N, S>(y, w, n, p, l, mag, fixed, led, lead);
}

// Lane j's product of N factors down `rows` rows (`y` its first row, `w` apart): the first written
// (times `lead` where `led`), the others multiplied in, in cord order, each row's factors as
// `fold_column` works them out. The walks source by source leave each row the same value: the
// same products of the same factors in the same order, without the row stored and loaded again
// for every factor. From the last moving row on every factor is its row's before, and so is
// their product.
template <std::size_t N>
void fold_terms(float* y, std::size_t w, std::size_t rows, std::array<Term, N> t, bool led, float lead) {
    std::size_t moving = 1;
    for (const Term& term : t) moving = std::max(moving, term.moving);
    const auto factor = [](const Term& term, auto x) { return 1.0f + term.mag * (x - 1.0f); };
    std::size_t r = 0;
    while (r + 4 <= moving) {
        // Four rows at r: a factor moves through them, stands at its last row through them, or
        // stops moving among them (taken by the clamped step below, a step for itself).
        bool stops = false;
        std::size_t end = moving / 4 * 4;
        std::array<const float*, N> p{};
        std::array<std::size_t, N> l{};
        std::array<float, N> mag;
        std::array<float, N> fixed;
        unsigned standing = 0;
        for (std::size_t q = 0; q < N; ++q) {
            const Term& term = t[q];
            mag[q] = term.mag;
            fixed[q] = 1.0f;
            if (r + 4 <= term.moving) {
                p[q] = term.x + r * term.l;
                l[q] = term.l;
                end = std::min(end, term.moving / 4 * 4);
            } else if (r + 1 >= term.moving) {
                fixed[q] = factor(term, term.x[(term.moving - 1) * term.l]);
                standing |= 1u << q;
            } else {
                stops = true;
            }
        }
        if (!stops) {
            step_standing<N>(standing, y + r * w, w, end - r, p, l, mag, fixed, led, lead);
            r = end;
            continue;
        }
        F4 v{};
        for (std::size_t q = 0; q < N; ++q) {
            const Term& term = t[q];
            const std::size_t e = term.moving - 1;
            const float* x = term.x;
            const std::size_t tl = term.l;
            const F4 f = factor(term, F4{x[std::min(r, e) * tl], x[std::min(r + 1, e) * tl], x[std::min(r + 2, e) * tl],
                                         x[std::min(r + 3, e) * tl]});
            if (q != 0) {
                v = v * f;
            } else {
                v = led ? lead * f : f;
            }
        }
        float* yr = y + r * w;
        yr[0] = v[0];
        yr[w] = v[1];
        yr[2 * w] = v[2];
        yr[3 * w] = v[3];
        r += 4;
    }
    for (; r < moving; ++r) {
        float v = 0.0f;
        for (std::size_t q = 0; q < N; ++q) {
            const Term& term = t[q];
            const float f = factor(term, term.x[std::min(r, term.moving - 1) * term.l]);
            if (q != 0) {
                v = v * f;
            } else {
                v = led ? lead * f : f;
            }
        }
        y[r * w] = v;
    }
    if (moving < rows) fill_column(y, w, moving, rows, y[(moving - 1) * w]);
}

// The product of the sources' factors down lane j, each moving source walked down its column.
// A factor standing at 1.0 is left out: multiplying by 1.0 gives back what it multiplies bit
// for bit (a product of additions' results, never a signalling NaN), and 1 x f is f. The
// standing factors before the first moving source are multiplied into one value, in the order
// the walk would multiply them (every row would hold that value), so that the lane is walked
// once for all of them; a lane that nothing moves is that value (1.0 without one) in every row.
// Two or three factors left, of coefficients of at least +0 (an imported song's CV cords), are
// multiplied in one walk down the lane (`fold_terms`), instead of one walk per factor.
void fold_lane(float* out, std::span<const PolicySource> sources, std::size_t rows, std::size_t w, std::size_t j) {
    float lead = 1.0f;
    bool led = false;
    std::size_t k = 0;
    for (; k < sources.size() && stands(sources[k], rows); ++k) {
        const float f = standing_factor(sources[k], j);
        if (f == 1.0f) continue;
        lead = led ? lead * f : f;
        led = true;
    }
    if (k == sources.size()) {
        fill_column(out + j, w, 0, rows, lead);
        return;
    }
    // The factors from the first moving source on, those standing at 1.0 left out.
    std::array<const PolicySource*, MAX_SOURCES> later{};
    std::size_t terms = 0;
    bool plain = true;
    for (std::size_t q = k; q < sources.size(); ++q) {
        const PolicySource& s = sources[q];
        if (q != k && stands(s, rows) && standing_factor(s, j) == 1.0f) continue;
        later[terms++] = &s;
        plain = plain && s.coef >= 0.0f;
    }
    if (plain && rows != 0 && (terms == 2 || terms == 3)) {
        const auto term = [&](const PolicySource& s) {
            Term t;
            t.l = s.lanes;
            t.x = s.samples + (t.l == 1 ? 0 : j);
            t.moving = std::clamp<std::size_t>(s.repeats_from, 1, rows);
            t.mag = s.coef;
            return t;
        };
        if (terms == 2) {
            fold_terms<2>(out + j, w, rows, {term(*later[0]), term(*later[1])}, led, lead);
        } else {
            fold_terms<3>(out + j, w, rows, {term(*later[0]), term(*later[1]), term(*later[2])}, led, lead);
        }
        return;
    }
    if (led) {
        fold_column<Into::Lead>(out, *later[0], rows, w, j, j + 1, lead);
    } else {
        fold_column<Into::Write>(out, *later[0], rows, w, j, j + 1);
    }
    for (std::size_t q = 1; q < terms; ++q) fold_column<Into::Multiply>(out, *later[q], rows, w, j, j + 1);
}

// One step of a wide run's product over n lanes of a row, each lane times a factor: its standing
// factor (`Factors`, read from `x`), one factor for the row (`Value`, `f`), or the factor of its
// value in `x` under the magnitude `f` (`Values`, `MirroredValues`). Into the row from the lead,
// or in place; a loop each, its pointers its parameters, so that each is vectorised.
enum class Step : std::uint8_t { Factors, Value, Values, MirroredValues };

// Factor j of a step, four lanes at a time (`F4`) or one (`float`): the same operations in the
// same order either way.
template <Step S, class V>
[[gnu::always_inline]] inline V step_factor(V x, float f) noexcept {
    if constexpr (S == Step::Values) {
        return 1.0f + f * (x - 1.0f);
    } else {
        return 1.0f + f * ((1.0f - x) - 1.0f);
    }
}

// Into `y` from `from`, which may be `y` itself: each value is read before its own is written,
// four at a time or one.
template <Step S>
inline void times_into(float* y, const float* from, const float* __restrict x, float f, std::size_t n) noexcept {
    by_fours(n, [&](std::size_t j, auto four) {
        if constexpr (decltype(four)::value) {
            if constexpr (S == Step::Factors) {
                store4(y + j, load4(from + j) * load4(x + j));
            } else if constexpr (S == Step::Value) {
                store4(y + j, load4(from + j) * splat4(f));
            } else {
                store4(y + j, load4(from + j) * step_factor<S>(load4(x + j), f));
            }
        } else if constexpr (S == Step::Factors) {
            y[j] = from[j] * x[j];
        } else if constexpr (S == Step::Value) {
            y[j] = from[j] * f;
        } else {
            y[j] = from[j] * step_factor<S>(x[j], f);
        }
    });
}

template <Step S>
inline void times_in_place(float* y, const float* __restrict x, float f, std::size_t n) noexcept {
    times_into<S>(y, y, x, f, n);
}

template <Step S>
inline void times(float* y, const float* lead, bool first, const float* x, float f, std::size_t n) noexcept {
    if (first) {
        times_into<S>(y, lead, x, f, n);
    } else {
        times_in_place<S>(y, x, f, n);
    }
}

// `rows` rows of n lanes of a wide run's product of N steps, all of them in one pass over each
// row: value j is lead[j] times each step's factor in turn, as the walk a step at a time
// multiplies them, without the row stored and loaded again for every step. Without `Led` every
// lead is 1.0, and 1 x f is f bit for bit (f the result of an addition, never a signalling NaN),
// so the first factor is the value. Step q stands where bit q of `Standing` is set: `x[q]` holds
// its factors, the same in every row; otherwise `x[q]` is the first row of a source as wide as
// the port (`w` apart), coefficient `mag[q]` of at least +0. With `Unit` every moving step's
// coefficient is 1.0, whose product 1 x (x - 1) is x - 1 bit for bit (a NaN comes back as it went
// in), so the multiplication is left out: most imported songs' CV cords are drawn at 1.0. N a
// constant, so that the pointers keep to registers; out of line for the same.
template <std::size_t N, unsigned Standing, bool Led, bool Unit, class V>
[[gnu::always_inline]] inline V wide_value(const float* lead, const std::array<const float*, N>& x,
                                           const std::array<float, N>& mag, std::size_t e) noexcept {
    const auto load = [](const float* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    V v{};
    if constexpr (Led) v = load(lead + e);
    [&]<std::size_t... Q>(std::index_sequence<Q...>) {
        const auto factor = [&]<std::size_t q>(std::integral_constant<std::size_t, q>) {
            const V xv = load(x[q] + e);
            if constexpr (((Standing >> q) & 1) != 0) {
                return xv;
            } else if constexpr (Unit) {
                return 1.0f + (xv - 1.0f);
            } else {
                return 1.0f + mag[q] * (xv - 1.0f);
            }
        };
        ((v = (Led || Q != 0) ? v * factor(std::integral_constant<std::size_t, Q>{})
                              : factor(std::integral_constant<std::size_t, Q>{})),
         ...);
    }
    (std::make_index_sequence<N>{});
    return v;
}

// A row's last four lanes are taken ending at its end, over lanes already written where four do
// not divide it: each value is worked out from the lead and the steps alone, never from what `out`
// holds, so a lane written twice holds the same bits, and the one-lane tail had cost a run of a
// few lanes more than its vectors.
template <std::size_t N, unsigned Standing, bool Led, bool Unit>
[[gnu::noinline]] void wide_terms(float* out, std::size_t w, std::size_t rows, std::size_t n, const float* lead,
                                  std::array<const float*, N> x, std::array<float, N> mag) {
    for (std::size_t r = 0; r < rows; ++r, out += w) {
        std::size_t e = 0;
        for (; e + 4 <= n; e += 4) store4(out + e, wide_value<N, Standing, Led, Unit, F4>(lead, x, mag, e));
        if (e < n && n >= 4) {
            store4(out + n - 4, wide_value<N, Standing, Led, Unit, F4>(lead, x, mag, n - 4));
            e = n;
        }
        for (; e < n; ++e) out[e] = wide_value<N, Standing, Led, Unit, float>(lead, x, mag, e);
        for (std::size_t q = 0; q < N; ++q)
            if (((Standing >> q) & 1) == 0) x[q] += w;
    }
}

#if defined(VANTEL_AVX_AT_RUN_TIME)
// Lanes [e, e + 8) of a row of `wide_terms_avx`: `wide_value` written out, since a lambda's call
// takes no target of its own.
template <std::size_t N, unsigned Standing, bool Led, bool Unit>
[[gnu::always_inline, gnu::target("avx")]] inline void wide_eight(float* out, const float* lead,
                                                                  const std::array<const float*, N>& x,
                                                                  const std::array<float, N>& mag, std::size_t e) {
    F8 v{};
    if constexpr (Led) std::memcpy(&v, lead + e, sizeof v);
    for (std::size_t q = 0; q < N; ++q) {
        F8 f;
        std::memcpy(&f, x[q] + e, sizeof f);
        if (((Standing >> q) & 1) == 0) f = Unit ? 1.0f + (f - 1.0f) : 1.0f + mag[q] * (f - 1.0f);
        v = (Led || q != 0) ? v * f : f;
    }
    std::memcpy(out + e, &v, sizeof v);
}

// `wide_terms` eight lanes a step in AVX, a row's last eight ending at its end as `wide_terms`
// takes its last four (a run under eight lanes as the SSE walk takes it): the same operations in
// the same order on each value, so the same bits.
template <std::size_t N, unsigned Standing, bool Led, bool Unit>
[[gnu::noinline, gnu::target("avx")]] void wide_terms_avx(float* out, std::size_t w, std::size_t rows, std::size_t n,
                                                          const float* lead, std::array<const float*, N> x,
                                                          std::array<float, N> mag) {
    for (std::size_t r = 0; r < rows; ++r, out += w) {
        std::size_t e = 0;
#pragma GCC unroll 2
        for (; e + 8 <= n; e += 8) wide_eight<N, Standing, Led, Unit>(out, lead, x, mag, e);
        if (e < n && n >= 8) {
            wide_eight<N, Standing, Led, Unit>(out, lead, x, mag, n - 8);
            e = n;
        }
        for (; e + 4 <= n; e += 4) store4(out + e, wide_value<N, Standing, Led, Unit, F4>(lead, x, mag, e));
        for (; e < n; ++e) out[e] = wide_value<N, Standing, Led, Unit, float>(lead, x, mag, e);
        for (std::size_t q = 0; q < N; ++q)
            if (((Standing >> q) & 1) == 0) x[q] += w;
    }
}

// `wide_terms_avx` of a run of at least eight lanes, eight lanes down every row at a time, and only
// the eights that hold a wanted lane (bit g of `groups` for lanes [8g, 8g + 8), the last eight
// ending at the run's end): a stretch's wanted lanes lie apart among lanes no one reads, and row by
// row every lane between them was worked out, each row paying its own loop's set-up. Down a column
// the lead and the standing factors stay in registers and the rows share one offset. Each value
// takes the same operations in the same order as across its row, so the same bits; a lane two
// eights hold (the last eight overlapping the one before) gets the same bits twice.
template <std::size_t N, unsigned Standing, bool Led, bool Unit>
[[gnu::noinline, gnu::target("avx")]] void wide_columns_avx(float* out, std::size_t w, std::size_t rows, std::size_t n,
                                                            const float* lead, std::array<const float*, N> x,
                                                            std::array<float, N> mag, unsigned groups) {
    const std::size_t last = n - 8;
    const std::size_t end = rows * w;
    for (; groups != 0; groups &= groups - 1) {
        const std::size_t e = std::min<std::size_t>(8 * static_cast<std::size_t>(std::countr_zero(groups)), last);
        F8 l{};
        if constexpr (Led) std::memcpy(&l, lead + e, sizeof l);
        std::array<F8, N> fixed{};
        std::array<const float*, N> p{};
#pragma GCC unroll 8
        for (std::size_t q = 0; q < N; ++q) {
            p[q] = x[q] + e;
            if (((Standing >> q) & 1) != 0) std::memcpy(&fixed[q], p[q], sizeof(F8));
        }
        float* y = out + e;
        // The steps unrolled, so that the standing factors keep to registers: left as a loop, three
        // steps' were kept on the stack and each step's kind tested again every row.
        const auto row = [&](std::size_t o) __attribute__((always_inline)) {
            F8 v = l;
#pragma GCC unroll 8
            for (std::size_t q = 0; q < N; ++q) {
                F8 f;
                if (((Standing >> q) & 1) != 0) {
                    f = fixed[q];
                } else {
                    std::memcpy(&f, p[q] + o, sizeof f);
                    f = Unit ? 1.0f + (f - 1.0f) : 1.0f + mag[q] * (f - 1.0f);
                }
                v = (Led || q != 0) ? v * f : f;
            }
            std::memcpy(y + o, &v, sizeof v);
        };
        // Four rows a step, so that the loop's count and test are paid once for four vectors.
        std::size_t o = 0;
        for (; o + 3 * w < end; o += 4 * w) {
            row(o);
            row(o + w);
            row(o + 2 * w);
            row(o + 3 * w);
        }
        for (; o < end; o += w) row(o);
    }
}
#endif

// `wide_columns_avx` walks a run down its columns from this many rows on: each eight's set-up
// (its lead, its standing factors, its pointers) costs some thirty instructions, what a row's loop
// costs across the run, so that a block of two rows folded (a cord moving for its first two) costs
// less walked across its rows.
constexpr std::size_t kColumnRows = 8;

// `wide_terms` of the steps `standing` names standing, a pattern a function, tried in turn; in the
// AVX encoding a run of eight lanes or more and `kColumnRows` rows only over the eights `groups`
// names.
template <std::size_t N, bool Led, bool Unit, unsigned S = 0>
void wide_standing(unsigned standing, float* out, std::size_t w, std::size_t rows, std::size_t n, const float* lead,
                   const std::array<const float*, N>& x, const std::array<float, N>& mag, unsigned groups) {
    if constexpr (S + 1 < (1u << N)) {
        if (standing != S) {
            wide_standing<N, Led, Unit, S + 1>(standing, out, w, rows, n, lead, x, mag, groups);
            return;
        }
    }
#if defined(VANTEL_AVX_AT_RUN_TIME)
    if (g_avx.taken()) {
        if (n >= 8 && rows >= kColumnRows) {
            wide_columns_avx<N, S, Led, Unit>(out, w, rows, n, lead, x, mag, groups);
        } else {
            wide_terms_avx<N, S, Led, Unit>(out, w, rows, n, lead, x, mag);
        }
        return;
    }
#endif
    wide_terms<N, S, Led, Unit>(out, w, rows, n, lead, x, mag);
}

// Whether any of `n` values is not 1.0 (a NaN is not), four a compare: a lane at a time, the test
// of a wide run's factors had cost about what working them out did.
inline bool any_not_one(const float* c, std::size_t n) noexcept {
    I4 differs{};
    bool tail = false;
    by_fours(n, [&](std::size_t e, auto four) {
        if constexpr (decltype(four)::value) {
            differs |= load4(c + e) != splat4(1.0f);
        } else {
            tail = tail || c[e] != 1.0f;
        }
    });
    return tail || (differs[0] | differs[1] | differs[2] | differs[3]) != 0;
}

// `standing_factor` of lanes [a, a + n) of a standing source into `c`, or multiplied into what
// it holds (`Into`), the coefficient's sign and the source's width taken once for the lanes so
// that the lanes go four a step: a lane at a time, a wide run's set-up had cost a quarter of
// its walk.
template <bool Into>
void standing_factors(float* __restrict c, const PolicySource& s, std::size_t a, std::size_t n) noexcept {
    const auto put = [&](std::size_t e, auto f) {
        if constexpr (Into) {
            using V = decltype(f);
            V y;
            std::memcpy(&y, c + e, sizeof y);
            f = y * f;
        }
        std::memcpy(c + e, &f, sizeof f);
    };
    if (s.lanes == 1) {
        const float f = standing_factor(s, 0);
        by_fours(n, [&](std::size_t e, auto four) {
            if constexpr (decltype(four)::value) {
                put(e, splat4(f));
            } else {
                put(e, f);
            }
        });
        return;
    }
    const float* x = s.samples + a;
    const float mag = s.coef >= 0.0f ? s.coef : -s.coef;
    if (s.coef >= 0.0f) {
        by_fours(n, [&](std::size_t e, auto four) {
            if constexpr (decltype(four)::value) {
                put(e, splat4(1.0f) + splat4(mag) * (load4(x + e) - splat4(1.0f)));
            } else {
                put(e, 1.0f + mag * (x[e] - 1.0f));
            }
        });
    } else {
        by_fours(n, [&](std::size_t e, auto four) {
            if constexpr (decltype(four)::value) {
                put(e, splat4(1.0f) + splat4(mag) * ((splat4(1.0f) - load4(x + e)) - splat4(1.0f)));
            } else {
                put(e, 1.0f + mag * ((1.0f - x[e]) - 1.0f));
            }
        });
    }
}

// The lanes of a block a product writes: bit l of `low` for lane l below 64, of `high` for lane
// 64 + l, every lane from 128 up.
struct WantedLanes {
    io::VoiceMask low;
    io::VoiceMask high;

    // The eights of lanes [a, a + n), n from 1 to 64, that hold a wanted lane: bit g for lanes
    // [a + 8g, a + 8g + 8). The lanes' bits taken from `a` on (a pass over a stretch's runs had
    // cost some 350 instructions a stretch), then each byte's bits folded onto its lowest and the
    // eight lowest gathered into one byte by a product: a compare a byte had cost some 100 a piece.
    unsigned eights(std::size_t a, std::size_t n) const noexcept {
        std::uint64_t m = ~std::uint64_t{0};
        if (a == 0) {
            m = low;
        } else if (a < 64) {
            m = (low >> a) | (high << (64 - a));
        } else if (a == 64) {
            m = high;
        } else if (a < 128) {
            m = (high >> (a - 64)) | (~std::uint64_t{0} << (128 - a));
        }
        if (n < 64) m &= (std::uint64_t{1} << n) - 1;
        m |= m >> 4;
        m |= m >> 2;
        m |= m >> 1;
        // Bit 8g of the folded word times bit 7(8 - g) of the factor lands on bit 56 + g, and no
        // two of the products share a bit, so nothing carries.
        return static_cast<unsigned>(((m & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
    }
};

// The product of the sources' factors over lanes [a, b) of every row, each source holding whole
// rows of the port's width or one lane. A standing source's factors are worked out once for the
// run from its first row (each row after it is that row bit for bit) instead of once a row; the
// standing factors before the first moving source are multiplied into one value a lane, in the
// order the walk a source at a time multiplies them (1 x f is f), and a standing source whose
// factors over the run are all 1.0 is left out (multiplying by 1.0 gives back what it multiplies
// bit for bit). Only the lanes of `wanted` need be written: the AVX walk of a few steps leaves
// out the eights of lanes that hold none of them.
void fold_wide_run(float* out, std::span<const PolicySource> sources, std::size_t rows, std::size_t w, std::size_t a,
                   std::size_t b, WantedLanes wanted) {
    constexpr std::size_t kPiece = 64;
    // What follows the lead, in cord order: a moving source, or a standing one's factors.
    struct Later {
        const PolicySource* moving;
        const float* factors;
    };
    for (; a < b; a += kPiece) {
        const std::size_t n = std::min(kPiece, b - a);
        // The first standing source's factors are the lead as they stand (1 x f is f), so the lead
        // is filled with 1.0 only where no source leads; then no lead differs from 1.0.
        float lead[kPiece];
        std::size_t k = 0;
        bool led = false;
        if (!sources.empty() && stands(sources[0], rows)) {
            standing_factors<false>(lead, sources[0], a, n);
            for (k = 1; k < sources.size() && stands(sources[k], rows); ++k)
                standing_factors<true>(lead, sources[k], a, n);
            led = any_not_one(lead, n);
        } else {
            by_fours(n, [&](std::size_t e, auto four) {
                if constexpr (decltype(four)::value) {
                    store4(lead + e, splat4(1.0f));
                } else {
                    lead[e] = 1.0f;
                }
            });
        }
        std::array<Later, MAX_SOURCES> steps;
        float standing[MAX_SOURCES][kPiece];
        std::size_t count = 0;
        for (; k < sources.size(); ++k) {
            const PolicySource& s = sources[k];
            if (!stands(s, rows)) {
                steps[count++] = {&s, nullptr};
                continue;
            }
            float* c = standing[count];
            standing_factors<false>(c, s, a, n);
            if (any_not_one(c, n)) steps[count++] = {nullptr, c};
        }
        if (count == 0)
            for (std::size_t r = 0; r < rows; ++r) std::copy_n(lead, n, out + r * w + a);
        const unsigned groups = wanted.eights(a, n);
        // A few steps, each a standing one's factors or a source as wide as the port under a
        // coefficient of at least +0 (an imported song's CV cords), in one pass over the rows.
        const auto fused = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
            std::array<const float*, N> x{};
            std::array<float, N> mag{};
            unsigned fixed = 0;
            bool unit = true;
            for (std::size_t q = 0; q < N; ++q) {
                const Later& t = steps[q];
                if (t.moving == nullptr) {
                    x[q] = t.factors;
                    fixed |= 1u << q;
                    continue;
                }
                const PolicySource& s = *t.moving;
                if (s.lanes == 1 || !(s.coef >= 0.0f)) return false;
                x[q] = s.samples + a;
                mag[q] = s.coef;
                unit = unit && s.coef == 1.0f;
            }
            if (led && unit) {
                wide_standing<N, true, true>(fixed, out + a, w, rows, n, lead, x, mag, groups);
            } else if (led) {
                wide_standing<N, true, false>(fixed, out + a, w, rows, n, lead, x, mag, groups);
            } else if (unit) {
                wide_standing<N, false, true>(fixed, out + a, w, rows, n, lead, x, mag, groups);
            } else {
                wide_standing<N, false, false>(fixed, out + a, w, rows, n, lead, x, mag, groups);
            }
            return true;
        };
        if ((count == 1 && fused(std::integral_constant<std::size_t, 1>{})) ||
            (count == 2 && fused(std::integral_constant<std::size_t, 2>{})) ||
            (count == 3 && fused(std::integral_constant<std::size_t, 3>{})))
            continue;
        // A step at a time down every row: each lane's factors still go in in cord order, and
        // the step's kind is told once for the run instead of once a row.
        for (std::size_t q = 0; q < count; ++q) {
            const Later& t = steps[q];
            const bool first = q == 0;
            if (t.moving == nullptr) {
                for (std::size_t r = 0; r < rows; ++r)
                    times<Step::Factors>(out + r * w + a, lead, first, t.factors, 0.0f, n);
                continue;
            }
            const PolicySource& s = *t.moving;
            if (s.lanes == 1) {
                for (std::size_t r = 0; r < rows; ++r) {
                    const float x = s.samples[r];
                    const float f = s.coef >= 0.0f ? 1.0f + s.coef * (x - 1.0f) : 1.0f + -s.coef * ((1.0f - x) - 1.0f);
                    times<Step::Value>(out + r * w + a, lead, first, nullptr, f, n);
                }
            } else if (s.coef >= 0.0f) {
                for (std::size_t r = 0; r < rows; ++r)
                    times<Step::Values>(out + r * w + a, lead, first, s.samples + r * w + a, s.coef, n);
            } else {
                for (std::size_t r = 0; r < rows; ++r)
                    times<Step::MirroredValues>(out + r * w + a, lead, first, s.samples + r * w + a, -s.coef, n);
            }
        }
    }
}

// Where a moving source's rows stop moving well before the block's end, a wide run's fold is
// split at its repeat record: the rows before it as they are, and from it on that source standing
// at its last moving row, its factors worked out once for the run and multiplied into the lead (or
// in among the steps) in cord order, instead of being worked out again every row. Each row is the
// same factors in the same order either way, so the same bits. Split only where the rows and lanes
// left cost more to work out again than a second set-up of the run: some 600 instructions for the
// set-up and the rows before, about three saved for each vector of eight lanes a row.
constexpr std::size_t kSplitRowEights = 256;

// `fold_wide_run` of lanes [a, b) over `rows` rows, split where its sources stop moving; the
// lanes of `wanted` written at least.
void fold_wide_rows(float* out, std::span<const PolicySource> sources, std::size_t rows, std::size_t w, std::size_t a,
                    std::size_t b, WantedLanes wanted) {
    union Later {
        Later() noexcept {}
        std::array<PolicySource, MAX_SOURCES> at;
    } later;
    for (;;) {
        std::size_t stop = rows;
        for (const PolicySource& s : sources)
            if (!stands(s, rows)) stop = std::min(stop, s.repeats_from);
        if (stop >= rows || (rows - stop) * ((b - a + 7) / 8) < kSplitRowEights) {
            fold_wide_run(out, sources, rows, w, a, b, wanted);
            return;
        }
        fold_wide_run(out, sources, stop, w, a, b, wanted);
        // From row `stop` on: a source that stops there stands at its row before; the other moving
        // ones go on from row `stop`, their records counted from there.
        for (std::size_t k = 0; k < sources.size(); ++k) {
            PolicySource t = sources[k];
            if (!stands(t, rows)) {
                const std::size_t from = std::min(t.repeats_from, rows);
                const std::size_t skip = from <= stop ? from - 1 : stop;
                t.samples += skip * t.lanes;
                t.len -= std::min(t.len, skip * t.lanes);
                t.repeats_from = from <= stop ? 1 : from - stop;
            }
            ::new (static_cast<void*>(&later.at[k])) PolicySource(t);
        }
        sources = std::span<const PolicySource>(later.at.data(), sources.size());
        out += stop * w;
        rows -= stop;
    }
}

}  // namespace

float PolicySource::value_at(std::size_t row, std::size_t lane, stream::StreamShape module_shape) const {
    const float* r = samples + row * lanes;
    if (sum_lanes) {
        float acc = 0.0f;
        for (std::size_t j = 0; j < lanes; ++j) acc += r[j];
        return acc;
    }
    if (broadcast) return r[0];
    if (shape == module_shape) return r[lane];
    return r[stream::StreamShape::map_lane(counted(module_shape), counted(shape), lane)];
}

io::VoiceMask PolicyPort::summed_sounding() const noexcept {
    const stream::StreamShape shape = combined_shape();
    const std::size_t w = combined_lanes();
    io::VoiceMask m = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const PolicySource& s = sources[k];
        // A term c x of a +0 is a zero only for a finite coefficient.
        if (!std::isfinite(s.coef)) return io::ALL_VOICES;
        if (s.lanes == w && s.shape == shape && !s.sum_lanes) {
            m |= s.sounding;
            continue;
        }
        // A source read across the voices another way adds to every voice unless it is silent.
        const std::size_t voices = s.lanes / std::max<std::size_t>(counted(s.shape).lanes_per_voice(), 1);
        if (!io::all_quiet(s.sounding, std::max<std::size_t>(voices, 1))) return io::ALL_VOICES;
    }
    return m;
}

namespace {
// Whether every value each source's rows hold passes `within` (a test of `n` values in `rows` runs
// `stride` apart), over the leading `reach` lanes of each row, a source whose writer promised
// as much (`promised`) taken as it stands. A source's rows from its repeat record on are not read.
template <class Promised, class Within>
[[gnu::always_inline]] inline bool sources_within(std::span<const PolicySource> sources, std::size_t rows,
                                                  std::size_t reach, Promised&& promised, Within&& within) noexcept {
    for (const PolicySource& s : sources) {
        if (promised(s)) continue;
        // From the record on every row repeats the one before, so the rows before it say all.
        const std::size_t read_rows = std::clamp<std::size_t>(s.repeats_from, 1, std::max<std::size_t>(rows, 1));
        const std::size_t n = std::min(s.len, read_rows * s.lanes);
        // Lane j of a row reads the source's lane j, or j wrapped below its width: of each row
        // no lane past the reach.
        const std::size_t read = std::min(s.lanes, reach);
        if (read == s.lanes) {
            if (!within(s.samples, n, 1, n)) return false;
            continue;
        }
        // Whole rows, then what the source holds of the row it ends in.
        const std::size_t whole = n / s.lanes;
        if (!within(s.samples, read, whole, s.lanes)) return false;
        const std::size_t part = std::min(read, n - whole * s.lanes);
        if (part != 0 && !within(s.samples + whole * s.lanes, part, 1, part)) return false;
    }
    return true;
}

// The scan of the sources' values `unit_product_of` makes where a source promised no range.
[[gnu::always_inline]] inline bool scan_within_unit(std::span<const PolicySource> sources, std::size_t rows,
                                                    std::size_t reach) noexcept {
    return sources_within(
        sources, rows, reach, [](const PolicySource& s) { return s.within_unit; }, all_within_unit);
}
[[gnu::noinline]] bool scan_within_unit_apart(std::span<const PolicySource> sources, std::size_t rows,
                                              std::size_t reach) noexcept {
    return scan_within_unit(sources, rows, reach);
}

// `unit_product` of the port's sources, inline in `combine_into`, which asks it of every
// multiplied block that leaves lanes out: the call had cost a fifth of its answer. Most
// products' sources all promise the range, and are answered in the walk that tests the
// coefficients; only a source without the promise sends the port to the values' scan, inline
// there too, and out of line (`ScanApart`) in `unit_product`, so that its other answers take none
// of the registers the scan does.
template <bool ScanApart = false>
[[gnu::always_inline]] inline bool unit_product_of(std::span<const PolicySource> sources, bool multiply,
                                                   std::size_t rows, std::size_t reach) noexcept {
    if (!multiply || sources.empty()) return false;
    bool promised = true;
    for (const PolicySource& s : sources) {
        if (!(s.coef >= -1.0f && s.coef <= 1.0f) || s.sum_lanes) return false;
        promised = promised && s.within_unit;
    }
    if (promised) return true;
    if constexpr (ScanApart) {
        return scan_within_unit_apart(sources, rows, reach);
    } else {
        return scan_within_unit(sources, rows, reach);
    }
}

constexpr std::uint32_t kBoundedBits = kBoundedSumBits;

// Whether every value of `rows` runs of `n` values, `stride` apart, is a number of magnitude at
// most 2^60 (no infinity, no NaN), by the bits alone: a magnitude's bits plus (2^31 - 1 - the
// bound's) set the top bit exactly past the bound. Four values a step in vectors of their own, as
// `all_within_unit_bits` reads them (a run's last four end at its end, some values read twice):
// the plain loop is not vectorised at -O2, and read every value of a summed CV alone.
inline void add_bounded_test(const float* x, U4& over) noexcept {
    constexpr std::uint32_t bias = 0x7fffffffu - kBoundedBits;
    constexpr std::uint32_t magnitude = 0x7fffffffu;
    U4 v;
    std::memcpy(&v, x, sizeof v);
    over |= (v & U4{magnitude, magnitude, magnitude, magnitude}) + U4{bias, bias, bias, bias};
}

bool all_bounded(const float* x, std::size_t n, std::size_t rows, std::size_t stride) noexcept {
    if (n < 4) {
        constexpr std::uint32_t bias = 0x7fffffffu - kBoundedBits;
        std::uint32_t over = 0;
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t i = 0; i < n; ++i)
                over |= (std::bit_cast<std::uint32_t>(x[r * stride + i]) & 0x7fffffffu) + bias;
        return (over >> 31) == 0;
    }
    U4 a{};
    U4 b{};
    const std::size_t last = n - 4;
    for (std::size_t r = 0; r < rows; ++r) {
        const float* row = x + r * stride;
        std::size_t i = 0;
        for (; i + 12 < last; i += 16) {
            add_bounded_test(row + i, a);
            add_bounded_test(row + i + 4, b);
            add_bounded_test(row + i + 8, a);
            add_bounded_test(row + i + 12, b);
        }
        for (; i < last; i += 4) add_bounded_test(row + i, a);
        add_bounded_test(row + last, b);
    }
    const U4 any = a | b;
    return ((any[0] | any[1] | any[2] | any[3]) >> 31) == 0;
}

// The scan of the sources' values `bounded_sum_of` makes where a source promised no bound.
[[gnu::always_inline]] inline bool scan_bounded(std::span<const PolicySource> sources, std::size_t rows,
                                                std::size_t reach) noexcept {
    // A promised magnitude of at most 2^56 lies within the test's 2^60.
    static_assert(buffer::kBoundedMagnitude <= 0x1p60f);
    return sources_within(
        sources, rows, reach, [](const PolicySource& s) { return s.within_unit || s.bounded; }, all_bounded);
}
[[gnu::noinline]] bool scan_bounded_apart(std::span<const PolicySource> sources, std::size_t rows,
                                          std::size_t reach) noexcept {
    return scan_bounded(sources, rows, reach);
}

// Whether the port is a sum whose every value is finite, known from its coefficients and the
// values its sources hold over the leading `reach` lanes: a reader that places a +0 voice as +0
// at any finite value need not have that voice's lane combined.
// Inline in `combine_into`, as `unit_product_of` is: asked there and by `finite_sum`, GCC had made
// it a call of its own, which every summed block paid. Its sources' promises are taken as
// `unit_product_of` takes them.
template <bool ScanApart = false>
[[gnu::always_inline]] inline bool bounded_sum_of(std::span<const PolicySource> sources, bool multiply,
                                                  std::size_t rows, std::size_t reach) noexcept {
    if (multiply || sources.empty()) return false;
    bool promised = true;
    for (const PolicySource& s : sources) {
        if ((std::bit_cast<std::uint32_t>(s.coef) & 0x7fffffffu) > kBoundedBits || s.sum_lanes) return false;
        promised = promised && (s.within_unit || s.bounded);
    }
    if (promised) return true;
    if constexpr (ScanApart) {
        return scan_bounded_apart(sources, rows, reach);
    } else {
        return scan_bounded(sources, rows, reach);
    }
}
}  // namespace

bool PolicyPort::bounded() const noexcept {
    if (multiply || count == 0) return false;
    double coefs = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const PolicySource& s = sources[k];
        if (!(s.within_unit || s.bounded) || s.sum_lanes) return false;
        coefs += std::fabs(static_cast<double>(s.coef));
    }
    // One term c x with |c| <= 1 rounds to at most |c| times the bound, a power of two: the
    // rounding is monotone. Several are summed in some order, each step rounded; with the
    // coefficients' magnitudes summing to at most a half, the roundings (a factor of
    // 1 + 2^-24 each, a few dozen at most) never carry a partial sum to the bound. A NaN
    // coefficient fails both tests.
    return count == 1 ? coefs <= 1.0 : coefs <= 0.5;
}

bool PolicyPort::finite_sum(std::size_t rows, std::size_t reach) const noexcept {
    return bounded_sum_of<true>(std::span(sources.data(), count), multiply, rows, std::min(reach, combined_lanes()));
}

bool PolicyPort::unit_product(std::size_t rows, std::size_t reach) const noexcept {
    return unit_product_of<true>(std::span(sources.data(), count), multiply, rows, reach);
}

namespace {

// Whether at most `most` bits of the two words are set, counted a bit at a time and no further
// than one past `most`: the build has no popcount instruction, and its library call (some 21
// instructions a word) had cost more than the few wanted lanes of a block take to count.
inline bool at_most_bits(io::VoiceMask a, io::VoiceMask b, std::size_t most) noexcept {
    std::size_t n = 0;
    for (; a != 0; a &= a - 1)
        if (++n > most) return false;
    for (; b != 0; b &= b - 1)
        if (++n > most) return false;
    return true;
}

// Whether a combination leaving `left` (and `left_high`) out leaves out every lane below `upto`.
// Past 64 lanes too: a kind that sums its few sounding lanes itself leaves out both words whole,
// and cutting runs of nothing had cost some hundred instructions a block.
[[gnu::always_inline]] inline bool leaves_every_lane(io::VoiceMask left, std::size_t upto,
                                                     io::VoiceMask left_high) noexcept {
    return left == io::voices_below(std::min<std::size_t>(upto, 64)) &&
           (upto <= 64 || (upto <= stream::MASKED_VOICES && left_high == io::voices_below_high(upto)));
}

// Grows `list` to `n` values, left unset, and cuts the runs of the lanes below `upto` a combination
// leaving `left` out writes; false where it writes none. Every reached lane left out (a block whose
// voices are all silent) is known from the mask before any run is cut: most blocks of a quiet
// channel end there.
bool cut_kept_runs(PolicyList& list, std::size_t n, io::VoiceMask left, std::size_t upto, io::LaneRuns& runs,
                   io::VoiceMask left_high = 0) {
    list.resize(n);
    if (leaves_every_lane(left, upto, left_high)) return false;
    runs.cut(~left, upto, 1, ~left_high);
    return !runs.view().empty();
}

// Rows `folded` to `rows` - 1 of the runs' lanes as row `folded` - 1, where every source repeats
// from its record on: a run of a lane or three down its column, as its fold walked it.
// `v` into rows [from, to) of one column, `stride` values apart, eight rows a step: the rows a
// summed lane repeats past its one folded row (63 of a sub-block, most of a Headroom's summed
// input) had paid the four-row fill's loop for every four stores.
inline void fill_column_by_eights(float* column, std::size_t stride, std::size_t from, std::size_t to,
                                  float v) noexcept {
    std::size_t r = from;
    float* y = column + r * stride;
    for (; r + 8 <= to; r += 8, y += 8 * stride) {
        y[0] = v;
        y[stride] = v;
        y[2 * stride] = v;
        y[3 * stride] = v;
        y[4 * stride] = v;
        y[5 * stride] = v;
        y[6 * stride] = v;
        y[7 * stride] = v;
    }
    fill_column(y, stride, 0, to - r, v);
}

void repeat_runs(float* out, std::size_t w, std::size_t folded, std::size_t rows, const io::LaneRuns& runs) {
    const float* last = out + (folded - 1) * w;
    for (const auto& run : runs.view()) {
        if (run.end - run.first < 4) {
            for (std::size_t j = run.first; j < run.end; ++j) fill_column_by_eights(out + j, w, folded, rows, last[j]);
            continue;
        }
        for (std::size_t r = folded; r < rows; ++r)
            std::memcpy(out + r * w + run.first, last + run.first, (run.end - run.first) * sizeof(float));
    }
}

// The product of the sources' factors over the lanes of `runs` (in order, apart; `wanted` names
// the same lanes) of `rows` rows, every source holding whole rows of the port's width or one
// lane. Each run is walked lane by lane
// down its columns (`fold_lane`), or a stretch of neighbouring runs is folded as one wide run from
// its first lane to its last (`fold_wide_run`), eight lanes of a row in one vector, the lanes
// between the runs that share an eight with them, which the kind does not read, with them:
// whichever costs least over the block,
// found in one pass over the runs. Each lane is the same product of the same factors in cord order
// either way, so the same bits.
//
// The costs, worked out in eighths of an instruction, as measured on imported songs' CVs (three
// cords, one or two of them moving): a lane's walk some 450 to set up, 1.5 a row and 4 a row for each moving
// source while it moves; a wide run some 450 to set up and 25 a row, and for each eight lanes it
// spans 1 a row and 3 for each source. A wide run's cost grows with its last lane less its first,
// so the cheapest stretch ending at a run starts where the least of (the cost before a run, less
// the lanes' cost up to its first lane) was, kept as the runs are passed.
void fold_product_runs(float* out, std::span<const PolicySource> sources, std::size_t rows, std::size_t w,
                       std::span<const io::LaneRuns::Run> runs, WantedLanes wanted) {
    const std::size_t n = runs.size();
    if (n == 0) return;
    const auto r = static_cast<std::int64_t>(rows);
    std::int64_t moving_rows = 0;
    for (const PolicySource& s : sources)
        if (!stands(s, rows)) moving_rows += static_cast<std::int64_t>(std::min(s.repeats_from, rows));
    const std::int64_t lane_walk = 8 * (450 + 4 * moving_rows) + 12 * r;
    const std::int64_t eight = 1 + 3 * static_cast<std::int64_t>(sources.size());
    const std::int64_t span_lane = r * eight;
    const std::int64_t wide_fixed = 8 * (450 + 25 * r) + 4 * r * eight;
    // One run, most blocks of a few voices: the one choice, without the pass's records.
    if (n == 1) {
        const io::LaneRuns::Run& run = runs[0];
        const auto lanes = static_cast<std::int64_t>(run.end - run.first);
        if (lane_walk * lanes <= wide_fixed + span_lane * lanes) {
            for (std::size_t j = run.first; j < run.end; ++j) fold_lane(out, sources, rows, w, j);
        } else {
            fold_wide_rows(out, sources, rows, w, run.first, run.end, wanted);
        }
        return;
    }
    // best[i]: the least cost of runs [0, i); the last run of those taken walked, or the first of
    // the stretch it ends (`start`).
    constexpr std::size_t kMost = std::tuple_size_v<decltype(io::LaneRuns::runs)> + 1;
    std::array<std::int64_t, kMost> best;
    std::array<std::uint8_t, kMost> start;
    std::array<bool, kMost> walked;
    best[0] = 0;
    std::int64_t least = -span_lane * static_cast<std::int64_t>(runs[0].first);
    std::size_t least_at = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        const io::LaneRuns::Run& run = runs[i - 1];
        const std::int64_t apart = best[i - 1] + lane_walk * static_cast<std::int64_t>(run.end - run.first);
        const std::int64_t wide = wide_fixed + span_lane * static_cast<std::int64_t>(run.end) + least;
        walked[i] = apart <= wide;
        best[i] = walked[i] ? apart : wide;
        start[i] = static_cast<std::uint8_t>(least_at);
        if (i < n) {
            const std::int64_t from_here = best[i] - span_lane * static_cast<std::int64_t>(runs[i].first);
            if (from_here < least) {
                least = from_here;
                least_at = i;
            }
        }
    }
    for (std::size_t i = n; i > 0;) {
        if (walked[i]) {
            const io::LaneRuns::Run& run = runs[--i];
            for (std::size_t j = run.first; j < run.end; ++j) fold_lane(out, sources, rows, w, j);
            continue;
        }
        const std::size_t from = start[i];
        fold_wide_rows(out, sources, rows, w, runs[from].first, runs[i - 1].end, wanted);
        i = from;
    }
}

// `rows` rows of one lane of a sum of N sources, each read down its column (`p`, `l` apart) at
// coefficient `c`: +0 plus the terms in cord order, as the whole block adds them. Source q stands
// where bit q of `Standing` is set: its rows repeat its first, so its term is worked out once
// and added as it stands, the same bits as a term a row. N a constant, so that the pointers,
// strides and coefficients keep to registers; out of line for the same.
template <std::size_t N, unsigned Standing>
[[gnu::noinline]] void sum_column(float* y, std::size_t w, std::size_t rows, std::array<const float*, N> p,
                                  std::array<std::size_t, N> l, std::array<float, N> c) {
    std::array<float, N> t{};
    for (std::size_t q = 0; q < N; ++q) t[q] = c[q] * p[q][0];
    // Row i from the pointers' row.
    const auto row = [&](std::size_t i) {
        float acc = 0.0f;
        [&]<std::size_t... Q>(std::index_sequence<Q...>) {
            ((acc = acc + (((Standing >> Q) & 1) != 0 ? t[Q] : c[Q] * p[Q][i * l[Q]])), ...);
        }
        (std::make_index_sequence<N>{});
        return acc;
    };
    const auto advance = [&](std::size_t i) {
        for (std::size_t q = 0; q < N; ++q)
            if (((Standing >> q) & 1) == 0) p[q] += i * l[q];
    };
    // Four rows a step: a row's loop had cost about what its sum did.
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4, y += 4 * w) {
        y[0] = row(0);
        y[w] = row(1);
        y[2 * w] = row(2);
        y[3 * w] = row(3);
        advance(4);
    }
    for (; r < rows; ++r, y += w) {
        *y = row(0);
        advance(1);
    }
}

#if defined(VANTEL_AVX_AT_RUN_TIME)
// Four or eight rows (`Rows`) of `sum_column_avx` from the pointers' row on, the pointers stepped
// past them. Eight are two halves of four from two pointers, at the offsets four rows take: eight
// offsets of their own had not kept to registers.
template <std::size_t Rows, std::size_t N, unsigned Standing>
[[gnu::always_inline, gnu::target("avx")]] inline void sum_rows_avx(float* y, std::size_t w,
                                                                    std::array<const float*, N>& p,
                                                                    const std::array<std::size_t, N>& l,
                                                                    const std::array<float, N>& c,
                                                                    const std::array<float, N>& t) {
    using V = std::conditional_t<Rows == 8, F8, F4>;
    V acc{};
#pragma GCC unroll 8
    for (std::size_t q = 0; q < N; ++q) {
        if (((Standing >> q) & 1) != 0) {
            acc = acc + t[q];
            continue;
        }
        const float* x = p[q];
        const std::size_t s = l[q];
        if constexpr (Rows == 8) {
            const float* x4 = x + 4 * s;
            acc = acc + c[q] * V{x[0], x[s], x[2 * s], x[3 * s], x4[0], x4[s], x4[2 * s], x4[3 * s]};
            p[q] = x4 + 4 * s;
        } else {
            acc = acc + c[q] * V{x[0], x[s], x[2 * s], x[3 * s]};
            p[q] = x + 4 * s;
        }
    }
    y[0] = acc[0];
    y[w] = acc[1];
    y[2 * w] = acc[2];
    y[3 * w] = acc[3];
    if constexpr (Rows == 8) {
        float* y4 = y + 4 * w;
        y4[0] = acc[4];
        y4[w] = acc[5];
        y4[2 * w] = acc[6];
        y4[3 * w] = acc[7];
    }
}

// `sum_column` in the AVX encoding, whose inserts and extracts take a value from memory or put
// one back in one instruction each, where the SSE2 gathers of four rows cost about what four
// scalar sums do: the same additions in the same order on each value, so the same bits. The
// sources' loops are unrolled, so that their pointers keep to registers (left as loops, they kept
// them on the stack and cost more than the SSE2 walk); a lambda's call takes no target of its own.
template <std::size_t N, unsigned Standing>
[[gnu::noinline, gnu::target("avx")]] void sum_column_avx(float* y, std::size_t w, std::size_t rows,
                                                          std::array<const float*, N> p, std::array<std::size_t, N> l,
                                                          std::array<float, N> c) {
    std::array<float, N> t{};
    for (std::size_t q = 0; q < N; ++q) t[q] = c[q] * p[q][0];
    std::size_t r = 0;
    // Eight rows a step while they last where one source moves: the gathers and stores of a column
    // are one instruction a value either way, and the arithmetic and the loop's steps are paid
    // once for eight. Two moving sources' offsets did not keep to registers, and cost more so.
    constexpr bool eights = N - static_cast<std::size_t>(std::popcount(Standing)) <= 1;
    for (; eights && r + 8 <= rows; r += 8, y += 8 * w) sum_rows_avx<8, N, Standing>(y, w, p, l, c, t);
    for (; r + 4 <= rows; r += 4, y += 4 * w) sum_rows_avx<4, N, Standing>(y, w, p, l, c, t);
    for (; r < rows; ++r, y += w) {
        float acc = 0.0f;
#pragma GCC unroll 8
        for (std::size_t q = 0; q < N; ++q) {
            if (((Standing >> q) & 1) != 0) {
                acc = acc + t[q];
                continue;
            }
            acc = acc + c[q] * p[q][0];
            p[q] += l[q];
        }
        *y = acc;
    }
}
#endif

// `sum_column` of the leading N of the given columns, the sources `S` names standing.
template <std::size_t N, unsigned S>
void sum_leading(float* y, std::size_t w, std::size_t rows, const std::array<const float*, MAX_SOURCES>& p,
                 const std::array<std::size_t, MAX_SOURCES>& l, const std::array<float, MAX_SOURCES>& c) {
    std::array<const float*, N> pn{};
    std::array<std::size_t, N> ln{};
    std::array<float, N> cn{};
    for (std::size_t q = 0; q < N; ++q) {
        pn[q] = p[q];
        ln[q] = l[q];
        cn[q] = c[q];
    }
#if defined(VANTEL_AVX_AT_RUN_TIME)
    if (g_avx.taken()) {
        sum_column_avx<N, S>(y, w, rows, pn, ln, cn);
        return;
    }
#endif
    sum_column<N, S>(y, w, rows, pn, ln, cn);
}

// `sum_leading` of the sources `standing` names (every one but all of them): a pattern a
// function, tried in turn, for the few sources an imported track's sums take.
template <std::size_t N, unsigned S = 0>
void sum_standing(unsigned standing, float* y, std::size_t w, std::size_t rows,
                  const std::array<const float*, MAX_SOURCES>& p, const std::array<std::size_t, MAX_SOURCES>& l,
                  const std::array<float, MAX_SOURCES>& c) {
    if constexpr (S + 2 < (1u << N)) {
        if (standing != S) {
            sum_standing<N, S + 1>(standing, y, w, rows, p, l, c);
            return;
        }
    }
    sum_leading<N, S>(y, w, rows, p, l, c);
}

// A source of a sum as a lane's column reads it, worked out once for the block's lanes: its rows,
// their stride and its coefficient, whether it stands, and the lanes below 128 it adds nothing
// but zeros to (bit j of `quiet` for lane j, of `quiet_high` for lane 64 + j). Those are, read
// lane for lane, the voices its writer says are silent in the block (+0 in every row), or every
// lane where it is silent throughout. A term c x of a +0 with a finite c is a zero, and a sum
// begun at +0 is never -0 (a sum is -0 only of two -0s), so adding a zero leaves it as it was
// bit for bit.
struct SumTerm {
    const float* x = nullptr;
    std::size_t l = 1;
    float c = 1.0f;
    bool stands = false;
    io::VoiceMask quiet = 0;
    io::VoiceMask quiet_high = 0;
};

SumTerm sum_term(const PolicySource& s, std::size_t rows, std::size_t w) noexcept {
    SumTerm t{s.samples, s.lanes, s.coef, stands(s, rows)};
    if (!std::isfinite(s.coef)) return t;
    const std::size_t per = std::max<std::size_t>(counted(s.shape).lanes_per_voice(), 1);
    const std::size_t voices = s.lanes / per;
    if (s.lanes != w || s.sum_lanes) {
        if (io::all_quiet(s.sounding, std::max<std::size_t>(voices, 1))) t.quiet = t.quiet_high = io::ALL_VOICES;
        return t;
    }
    if (per == 1) {
        t.quiet = ~s.sounding & io::voices_below(voices);
        t.quiet_high = ~s.sounding_high & io::voices_below_high(voices);
        return t;
    }
    for (std::size_t j = 0; j < std::min<std::size_t>(voices * per, 128); ++j) {
        const std::size_t v = j / per;
        const bool silent = ((v < 64 ? s.sounding >> v : s.sounding_high >> (v - 64)) & 1) == 0;
        if (!silent) continue;
        if (j < 64) {
            t.quiet |= io::VoiceMask{1} << j;
        } else {
            t.quiet_high |= io::VoiceMask{1} << (j - 64);
        }
    }
    return t;
}

}  // namespace

io::VoiceMask sum_quiet_lanes(const PolicySource& s, std::size_t w) noexcept { return sum_term(s, 0, w).quiet; }

io::VoiceMask sum_quiet_lanes_high(const PolicySource& s, std::size_t w) noexcept {
    return sum_term(s, 0, w).quiet_high;
}

namespace {

// Lane j of the sum of `count` terms down `rows` rows, those adding only zeros to it left out. A
// lane whose every other term stands is its first row in every row, summed once.
void sum_lane(float* out, std::size_t w, std::size_t rows, const SumTerm* terms, std::size_t count, std::size_t j) {
    // Left unset past the `n` taken, which are all a walk reads: clearing the eight of each had
    // cost a lane's sum some tenth again.
    std::array<const float*, MAX_SOURCES> p;
    std::array<std::size_t, MAX_SOURCES> l;
    std::array<float, MAX_SOURCES> c;
    std::size_t n = 0;
    unsigned standing = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const SumTerm& t = terms[k];
        const io::VoiceMask quiet = j < 64 ? t.quiet >> j : j < 128 ? t.quiet_high >> (j - 64) : 0;
        if ((quiet & 1) != 0) continue;
        // Lane j wraps below the source's width only past it: a division a source had been paid
        // for every lane, though most sources are as wide as the port.
        p[n] = t.x + (j < t.l ? j : j % t.l);
        l[n] = t.l;
        c[n] = t.c;
        standing |= static_cast<unsigned>(t.stands) << n;
        ++n;
    }
    float* y = out + j;
    if (standing == (1u << n) - 1) {
        float acc = 0.0f;
        for (std::size_t q = 0; q < n; ++q) acc = acc + c[q] * p[q][0];
        fill_column(y, w, 0, rows, acc);
        return;
    }
    // Past three sources every one is read down its rows.
    switch (n) {
        case 1: sum_standing<1>(standing, y, w, rows, p, l, c); break;
        case 2: sum_standing<2>(standing, y, w, rows, p, l, c); break;
        case 3: sum_standing<3>(standing, y, w, rows, p, l, c); break;
        case 4: sum_leading<4, 0>(y, w, rows, p, l, c); break;
        case 5: sum_leading<5, 0>(y, w, rows, p, l, c); break;
        case 6: sum_leading<6, 0>(y, w, rows, p, l, c); break;
        case 7: sum_leading<7, 0>(y, w, rows, p, l, c); break;
        default: sum_leading<MAX_SOURCES, 0>(y, w, rows, p, l, c); break;
    }
}

// Lanes [e, e + 4) of a row of a sum of N sources as wide as the port (`x` their row, at
// coefficients `c`), one lane (`float`) or four at a time: +0 plus the terms in cord order, as the
// whole block adds them. Source q stands where bit q of `Standing` is set: `x[q]` then holds its
// terms, the same in every row (each of its rows is its first bit for bit, and so is c x).
template <std::size_t N, unsigned Standing, class V>
[[gnu::always_inline]] inline V sum_value(const std::array<const float*, N>& x, const std::array<float, N>& c,
                                          std::size_t e) noexcept {
    V v{};
    for (std::size_t q = 0; q < N; ++q) {
        V xv;
        std::memcpy(&xv, x[q] + e, sizeof xv);
        v = v + (((Standing >> q) & 1) != 0 ? xv : c[q] * xv);
    }
    return v;
}

// `rows` rows of lanes [0, n) of a sum of N sources as wide as the port, every source's terms in one
// pass over each row. A row's last four lanes are taken ending at its end, as `wide_terms` takes
// them: each value is worked out from the sources alone, so a lane written twice holds the same bits.
template <std::size_t N, unsigned Standing>
[[gnu::noinline]] void sum_wide(float* out, std::size_t w, std::size_t rows, std::size_t n,
                                std::array<const float*, N> x, std::array<float, N> c) {
    for (std::size_t r = 0; r < rows; ++r, out += w) {
        std::size_t e = 0;
        for (; e + 4 <= n; e += 4) store4(out + e, sum_value<N, Standing, F4>(x, c, e));
        if (e < n && n >= 4) {
            store4(out + n - 4, sum_value<N, Standing, F4>(x, c, n - 4));
            e = n;
        }
        for (; e < n; ++e) out[e] = sum_value<N, Standing, float>(x, c, e);
        for (std::size_t q = 0; q < N; ++q)
            if (((Standing >> q) & 1) == 0) x[q] += w;
    }
}

#if defined(VANTEL_AVX_AT_RUN_TIME)
// Lanes [e, e + 8) of a row of `sum_wide_avx`: `sum_value` written out, since a lambda's call takes
// no target of its own.
template <std::size_t N, unsigned Standing>
[[gnu::always_inline, gnu::target("avx")]] inline void sum_eight(float* out, const std::array<const float*, N>& x,
                                                                 const std::array<float, N>& c, std::size_t e) {
    F8 v{};
    for (std::size_t q = 0; q < N; ++q) {
        F8 xv;
        std::memcpy(&xv, x[q] + e, sizeof xv);
        v = v + (((Standing >> q) & 1) != 0 ? xv : c[q] * xv);
    }
    std::memcpy(out + e, &v, sizeof v);
}

// `sum_wide` eight lanes a step in AVX, a row's last eight ending at its end (a run under eight
// lanes as the SSE walk takes it): the same operations in the same order on each value, so the
// same bits.
template <std::size_t N, unsigned Standing>
[[gnu::noinline, gnu::target("avx")]] void sum_wide_avx(float* out, std::size_t w, std::size_t rows, std::size_t n,
                                                        std::array<const float*, N> x, std::array<float, N> c) {
    for (std::size_t r = 0; r < rows; ++r, out += w) {
        std::size_t e = 0;
        for (; e + 8 <= n; e += 8) sum_eight<N, Standing>(out, x, c, e);
        if (e < n && n >= 8) {
            sum_eight<N, Standing>(out, x, c, n - 8);
            e = n;
        }
        for (; e + 4 <= n; e += 4) store4(out + e, sum_value<N, Standing, F4>(x, c, e));
        for (; e < n; ++e) out[e] = sum_value<N, Standing, float>(x, c, e);
        for (std::size_t q = 0; q < N; ++q)
            if (((Standing >> q) & 1) == 0) x[q] += w;
    }
}
#endif

// `sum_wide` of the sources `standing` names standing, a pattern a function, tried in turn, in the
// encoding the processor takes.
template <std::size_t N, unsigned S = 0>
void sum_wide_standing(unsigned standing, float* out, std::size_t w, std::size_t rows, std::size_t n,
                       const std::array<const float*, N>& x, const std::array<float, N>& c) {
    if constexpr (S + 1 < (1u << N)) {
        if (standing != S) {
            sum_wide_standing<N, S + 1>(standing, out, w, rows, n, x, c);
            return;
        }
    }
#if defined(VANTEL_AVX_AT_RUN_TIME)
    if (g_avx.taken()) {
        sum_wide_avx<N, S>(out, w, rows, n, x, c);
        return;
    }
#endif
    sum_wide<N, S>(out, w, rows, n, x, c);
}

// The sum of N sources as wide as the port over lanes [a, b) of `rows` rows, in pieces of 256 lanes
// (a piece's rows pay their steps again, and 128 voices of one lane are one piece): a standing
// source's terms c x are worked out once for the piece from its first row, instead of once a row.
template <std::size_t N>
void sum_wide_run(float* out, const PolicySource* sources, std::size_t rows, std::size_t w, std::size_t a,
                  std::size_t b) {
    constexpr std::size_t kPiece = 256;
    for (; a < b; a += kPiece) {
        const std::size_t n = std::min(kPiece, b - a);
        float terms[N][kPiece];
        std::array<const float*, N> x{};
        std::array<float, N> c{};
        unsigned standing = 0;
        for (std::size_t q = 0; q < N; ++q) {
            const PolicySource& s = sources[q];
            c[q] = s.coef;
            x[q] = s.samples + a;
            if (!stands(s, rows)) continue;
            float* t = terms[q];
            const float* v = x[q];
            const float k = s.coef;
            by_fours(n, [&](std::size_t e, auto four) {
                if constexpr (decltype(four)::value) {
                    store4(t + e, splat4(k) * load4(v + e));
                } else {
                    t[e] = k * v[e];
                }
            });
            x[q] = t;
            standing |= 1u << q;
        }
        sum_wide_standing<N>(standing, out + a, w, rows, n, x, c);
    }
}

}  // namespace

Combined PolicyPort::sum_wanted(PolicyList& list, std::size_t rows, std::size_t w, std::size_t upto, io::VoiceMask left,
                                bool write_repeats, io::VoiceMask left_high) const {
    // Only the runs' lanes are written, as a product leaving lanes out writes them.
    io::LaneRuns runs;
    if (!cut_kept_runs(list, rows * w, left, upto, runs, left_high)) return {left, io::NO_REPEATS, left_high};
    const std::size_t record = repeats_from(rows);
    const std::size_t folded = std::min(record, rows);
    float* out = list.data();
    // Each lane's terms in cord order from +0, as the whole block adds them: the same bits. A
    // source holding every row folded is read down a lane's column; a run of a few lanes is walked
    // lane by lane, each value its terms in one loop, where a row loop that short (and a call for
    // each source a row) had cost more than the whole block's fold.
    constexpr std::size_t kColumnLanes = 8;
    const bool whole_rows = std::all_of(sources.begin(), sources.begin() + count,
                                        [&](const PolicySource& s) { return s.len >= folded * s.lanes; });
    // The terms past `count` are left unset, and the rest until a run of a few lanes asks for
    // them: setting eight terms' fields had cost the block as much as working out its few.
    // Runs lying close together, of a sum of a few sources as wide as the port, are summed as one
    // wide run from the first to the last a row at a time, as a product's are folded: a lane's walk
    // down its column gathers and puts back each value alone, some six instructions a row with its
    // set-up, where a row of the wide run costs about ten for each eight lanes and six besides, so
    // the lanes between them, which the kind does not read, come cheaper than the walks. Each lane
    // a source is silent in adds its zero there, which leaves the sum as it was.
    const std::size_t lo = runs.view().front().first;
    const std::size_t hi = runs.view().back().end;
    if (hi - lo >= 8 && whole_rows && count <= 3) {
        std::size_t lanes = 0;
        for (const auto& run : runs.view()) lanes += run.end - run.first;
        if (10 * ((hi - lo + 7) / 8) + 6 <= 6 * lanes &&
            std::all_of(sources.begin(), sources.begin() + count,
                        [&](const PolicySource& s) { return s.lanes == w; })) {
            if (count == 1) sum_wide_run<1>(out, sources.data(), folded, w, lo, hi);
            if (count == 2) sum_wide_run<2>(out, sources.data(), folded, w, lo, hi);
            if (count == 3) sum_wide_run<3>(out, sources.data(), folded, w, lo, hi);
            if (folded < rows && write_repeats) repeat_runs(out, w, folded, rows, runs);
            return {left, record, left_high};
        }
    }
    union Terms {
        Terms() noexcept {}
        std::array<SumTerm, MAX_SOURCES> at;
    } terms;
    bool termed = false;
    for (const auto& run : runs.view()) {
        if (whole_rows && run.end - run.first < kColumnLanes) {
            if (!termed)
                for (std::size_t k = 0; k < count; ++k)
                    ::new (static_cast<void*>(&terms.at[k])) SumTerm(sum_term(sources[k], folded, w));
            termed = true;
            for (std::size_t j = run.first; j < run.end; ++j) sum_lane(out, w, folded, terms.at.data(), count, j);
            continue;
        }
        for (std::size_t r = 0; r < folded; ++r) {
            float* row = out + r * w;
            std::fill(row + run.first, row + run.end, 0.0f);
            for (std::size_t k = 0; k < count; ++k) fold_span(row, sources[k], r, w, run.first, run.end, false);
        }
    }
    if (folded < rows && write_repeats) repeat_runs(out, w, folded, rows, runs);
    return {left, record, left_high};
}

Combined PolicyPort::combine_into(PolicyList& list, std::size_t rows, std::size_t reach, io::VoiceMask wanted,
                                  bool write_repeats, io::VoiceMask wanted_high) const {
    const std::size_t w = combined_lanes();
    const std::size_t n = rows * w;
    VANTEL_ASSERT(list.capacity() >= n, "cord installation prepares the selected scratch extent");
    list.clear();
    // The leading lanes of each row that are combined, each as the whole block combines it.
    const std::size_t upto = std::min(reach, w);
    const io::VoiceMask below = io::voices_below(std::min<std::size_t>(upto, 64));
    const io::VoiceMask below_high = io::voices_below_high(upto);
    // A block that wants no lane below the reach (a quiet channel's Pan, the VCA's standing CV)
    // leaves every one out wherever the lanes may be left at all: a product within the unit range
    // or a finite sum. Answered here, before the sum's count of wanted lanes and its call that
    // cuts no runs, what the paths below hand on: the list grown, nothing written, no record.
    if (upto != 0 && (wanted & below) == 0 && (wanted_high & below_high) == 0 &&
        leaves_every_lane(below, upto, below_high) &&
        (multiply ? unit_product_of(std::span(sources.data(), count), multiply, rows, upto)
                  : bounded_sum_of(std::span(sources.data(), count), multiply, rows, upto))) {
        list.resize(n);
        return {below, io::NO_REPEATS, below_high};
    }
    if (((~wanted & below) != 0 || (~wanted_high & below_high) != 0) &&
        unit_product_of(std::span(sources.data(), count), multiply, rows, upto)) {
        const io::VoiceMask left = ~wanted & below;
        const io::VoiceMask left_high = ~wanted_high & below_high;
        // A kind that worked out its few lanes itself (the VCA's standing CV) asks for none: the
        // list grows and nothing is cut, without the call that cuts runs.
        if (leaves_every_lane(left, upto, left_high)) {
            list.resize(n);
            return {left, io::NO_REPEATS, left_high};
        }
        // Only the runs' lanes are written: the lanes left out, and those past the reach, keep
        // whatever the list's memory held, and the kind reads none of them (`unit_left`).
        io::LaneRuns runs;
        if (!cut_kept_runs(list, n, left, upto, runs, left_high)) return {left, io::NO_REPEATS, left_high};
        // From the last of the sources' repeat records on, every source's row repeats the one
        // before bit for bit, and so does their combination: those rows are copied, not combined
        // again, or left unwritten for a reader that takes the record. Found only here, past the
        // blocks that write nothing and hand on no record.
        const std::size_t record = repeats_from(rows);
        const std::size_t folded = std::min(record, rows);
        float* out = list.data();
        // A source holding whole rows of the port's width or one lane is walked down each run of
        // lanes; any other, row by row as the whole combination walks it.
        const auto by_column = [&](const PolicySource& s) {
            return (s.lanes == w || s.lanes == 1) && s.len >= rows * s.lanes;
        };
        // Where every source is walked down its columns, the runs are walked lane by lane (a factor
        // standing at 1.0 in a lane left out of that lane alone) or folded across their rows,
        // close runs together, as costs less (`fold_product_runs`).
        const bool columns = std::all_of(sources.begin(), sources.begin() + count, by_column);
        std::size_t k = 0;
        if (columns) {
            fold_product_runs(out, std::span(sources.data(), count), folded, w, runs.view(), {~left, ~left_high});
            k = count;
        } else if (by_column(sources[0])) {
            for (const auto& run : runs.view())
                fold_column<Into::Write>(out, sources[0], folded, w, run.first, run.end);
            k = 1;
        } else {
            // The product's starting 1 over the rows folded; the rows past them are copies.
            for (std::size_t r = 0; r < folded; ++r)
                for (const auto& run : runs.view()) std::fill(out + r * w + run.first, out + r * w + run.end, 1.0f);
        }
        for (; k < count; ++k) {
            const PolicySource& s = sources[k];
            if (by_column(s)) {
                for (const auto& run : runs.view()) fold_column<Into::Multiply>(out, s, folded, w, run.first, run.end);
                continue;
            }
            for (std::size_t r = 0; r < folded; ++r)
                for (const auto& run : runs.view()) fold_span(out + r * w, s, r, w, run.first, run.end, true);
        }
        if (folded < rows && write_repeats) repeat_runs(out, w, folded, rows, runs);
        return {left, record, left_high};
    }
    // A sum leaves lanes out only where at most half of those the masks name are wanted: lane by
    // lane its terms cost more than the whole block's vector loops save otherwise. The masks name
    // the lanes below the reach, at most 128.
    if (((~wanted & below) != 0 || (~wanted_high & below_high) != 0) &&
        at_most_bits(wanted & below, wanted_high & below_high, std::min<std::size_t>(upto, 128) / 2) &&
        bounded_sum_of(std::span(sources.data(), count), multiply, rows, upto))
        return sum_wanted(list, rows, w, upto, ~wanted & below, write_repeats, ~wanted_high & below_high);
    // The repeat record as above.
    const std::size_t record = repeats_from(rows);
    const std::size_t folded = std::min(record, rows);
    // The rows combined; with a record every source holds whole rows, so none is cut short.
    const std::size_t m = folded * w;
    // A sum starts at +0 and never reaches -0 (a sum is -0 only of two -0s), and a term c x of a
    // +0 with a finite c is a zero, which leaves a sum that is not -0 as it was bit for bit: a
    // source's silent voices, and a silent source, need not be folded at all. The voices of a
    // source read lane for lane are folded in runs; most of an imported track's voices are silent
    // in most of the sources of its pan.
    const stream::StreamShape shape = combined_shape();
    const auto folds_nothing = [&](const PolicySource& s) {
        if (multiply || !std::isfinite(s.coef)) return false;
        const std::size_t voices = s.lanes / std::max<std::size_t>(counted(s.shape).lanes_per_voice(), 1);
        return io::all_quiet(s.sounding, std::max<std::size_t>(voices, 1));
    };
    // The voice width of a source whose silent voices are left out, or 0 where it is folded whole.
    const auto quiet_runs_of = [&](const PolicySource& s) -> std::size_t {
        if (multiply || !std::isfinite(s.coef) || s.lanes != w || upto != w || s.sum_lanes || !(s.shape == shape) ||
            s.len < m)
            return 0;
        const std::size_t per = counted(s.shape).lanes_per_voice();
        const std::size_t voices = w / per;
        if (voices * per != w || voices > 64) return 0;
        // Cut in runs only where at most half the voices sound: a run is walked down the rows a
        // loop a row, which costs more than a whole row's loop saves unless most lanes are left.
        const auto heard = static_cast<std::size_t>(std::popcount(s.sounding & io::voices_below(voices)));
        return 2 * heard <= voices ? per : 0;
    };
    std::size_t k = 0;
    if (count != 0 && sources[0].lanes == w && upto == w && sources[0].len >= n && !folds_nothing(sources[0]) &&
        quiet_runs_of(sources[0]) == 0) {
        first_fold(list, sources[0].samples, m, sources[0].coef, multiply);
        k = 1;
    } else {
        list.resize(m, multiply ? 1.0f : 0.0f);
    }
    // The repeated rows are written below, or left for the reader that takes the record.
    list.resize(n);
    float* out = list.data();
    for (; k < count; ++k) {
        const PolicySource& s = sources[k];
        const float c = s.coef;
        const std::size_t l = s.lanes;
        if (folds_nothing(s)) continue;
        if (const std::size_t per = quiet_runs_of(s); per != 0) {
            io::LaneRuns runs;
            runs.cut(s.sounding, w / per, per);
            for (const auto& run : runs.view()) add_run_rows(out, s.samples, w, folded, run.first, run.end, c);
            continue;
        }
        if (l == w && upto == w) {
            fold_run(out, s.samples, std::min(s.len, m), c, multiply);
            continue;
        }
        if (l == 1) {
            const std::size_t rr = std::min(folded, s.len);
            for (std::size_t r = 0; r < rr; ++r) fold_constant(out + r * w, s.samples[r], upto, c, multiply);
            continue;
        }
        // Lane j of a row takes the source's lane j % l, the source's rows ending at its
        // length: the lanes are walked in runs of l instead of a modulo per lane.
        for (std::size_t r = 0; r < folded; ++r) {
            if (r * l >= s.len) break;
            const std::size_t have = std::min(l, s.len - r * l);
            float* row = out + r * w;
            const float* src = s.samples + r * l;
            if (have < l || l == w) {
                fold_run(row, src, std::min(upto, have), c, multiply);
                continue;
            }
            for (std::size_t j = 0; j < upto; j += l) fold_run(row + j, src, std::min(l, upto - j), c, multiply);
        }
    }
    if (write_repeats)
        for (std::size_t r = folded; r < rows; ++r) std::memcpy(out + r * w, out + (folded - 1) * w, w * sizeof(float));
    return {0, record};
}

std::optional<float> PolicyPort::value_at(std::size_t row, std::size_t lane, stream::StreamShape module_shape) const {
    if (count == 0) return std::nullopt;
    float acc = multiply ? 1.0f : 0.0f;
    for (std::size_t k = 0; k < count; ++k)
        acc = fold(acc, sources[k].value_at(row, lane, module_shape), sources[k].coef, multiply);
    return acc;
}

}  // namespace vantel_dsp::module::policy_lane
