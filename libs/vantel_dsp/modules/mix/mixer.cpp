#include "vantel_dsp/modules/mix/mixer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "vantel_core/log.hpp"
#include "vantel_dsp/avx_choice.hpp"
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
#include <immintrin.h>
#endif
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/module/written_runs.hpp"

namespace vantel_dsp::modules::mixer {

namespace {
// Whether neighbouring stereo voices of the sum are summed side by side.
AvxChoice g_avx;
}  // namespace

bool take_avx_kernels(bool wanted) noexcept { return g_avx.take(wanted); }

namespace {

using F4 = float __attribute__((vector_size(16)));

// x * gain, or x itself at unity (`Unit`). A product at unity is its value, a NaN only quieted,
// and the sum it is added to quiets that NaN all the same: adding the value gives the bits of
// adding the product, without the multiply. Most levels of an imported song are unity.
template <bool Unit, class V, class G>
V scaled(V x, G gain) {
    if constexpr (Unit) {
        return x;
    } else {
        return x * gain;
    }
}

// The one-lane sum of a mixer tree: for each run of sixteen rows the inputs are added in input
// order into registers, so each row takes the same products and sums, rounded in the same order,
// as adding the inputs one after the other into the zeroed output.
template <bool Unit>
void sum_one_lane_as(float* sum, const float* const* x, const float* gain, std::size_t inputs, std::size_t rows) {
    std::size_t r = 0;
    for (; r + 16 <= rows; r += 16) {
        F4 a0{}, a1{}, a2{}, a3{};
        for (std::size_t i = 0; i < inputs; ++i) {
            const float* at = x[i] + r;
            const float g = gain[i];
            F4 v0, v1, v2, v3;
            std::memcpy(&v0, at, sizeof v0);
            std::memcpy(&v1, at + 4, sizeof v1);
            std::memcpy(&v2, at + 8, sizeof v2);
            std::memcpy(&v3, at + 12, sizeof v3);
            a0 += scaled<Unit>(v0, g);
            a1 += scaled<Unit>(v1, g);
            a2 += scaled<Unit>(v2, g);
            a3 += scaled<Unit>(v3, g);
        }
        std::memcpy(sum + r, &a0, sizeof a0);
        std::memcpy(sum + r + 4, &a1, sizeof a1);
        std::memcpy(sum + r + 8, &a2, sizeof a2);
        std::memcpy(sum + r + 12, &a3, sizeof a3);
    }
    for (; r < rows; ++r) {
        float acc = 0.0f;
        for (std::size_t i = 0; i < inputs; ++i) acc += scaled<Unit>(x[i][r], gain[i]);
        sum[r] = acc;
    }
}

// The same of one input alone, +0 + x * gain a row: a song's master Mixer takes its lone track so
// every block, where the loop over the inputs had cost each run of sixteen rows its own steps,
// half as much again as its adds.
template <bool Unit>
void lone_one_lane_as(float* sum, const float* x, float gain, std::size_t rows) {
    const F4 zero{};
    std::size_t r = 0;
    for (; r + 16 <= rows; r += 16) {
        F4 v0, v1, v2, v3;
        std::memcpy(&v0, x + r, sizeof v0);
        std::memcpy(&v1, x + r + 4, sizeof v1);
        std::memcpy(&v2, x + r + 8, sizeof v2);
        std::memcpy(&v3, x + r + 12, sizeof v3);
        v0 = zero + scaled<Unit>(v0, gain);
        v1 = zero + scaled<Unit>(v1, gain);
        v2 = zero + scaled<Unit>(v2, gain);
        v3 = zero + scaled<Unit>(v3, gain);
        std::memcpy(sum + r, &v0, sizeof v0);
        std::memcpy(sum + r + 4, &v1, sizeof v1);
        std::memcpy(sum + r + 8, &v2, sizeof v2);
        std::memcpy(sum + r + 12, &v3, sizeof v3);
    }
    for (; r < rows; ++r) {
        float acc = 0.0f;
        acc += scaled<Unit>(x[r], gain);
        sum[r] = acc;
    }
}

void sum_one_lane(float* sum, const float* const* x, const float* gain, std::size_t inputs, std::size_t rows) {
    if (inputs == 1) {
        if (gain[0] == 1.0f) {
            lone_one_lane_as<true>(sum, x[0], gain[0], rows);
        } else {
            lone_one_lane_as<false>(sum, x[0], gain[0], rows);
        }
        return;
    }
    if (std::all_of(gain, gain + inputs, [](float g) { return g == 1.0f; })) {
        sum_one_lane_as<true>(sum, x, gain, inputs, rows);
    } else {
        sum_one_lane_as<false>(sum, x, gain, inputs, rows);
    }
}

using F2 = float __attribute__((vector_size(8)));

// y += x * gain down `rows` rows of one column of `V`-wide values (a stereo voice, four lanes),
// four rows a step, so that the loop's own steps are shared by four rows. `Fresh`: y reads +0
// throughout, and +0 + x * gain is written without reading it.
template <class V, bool Fresh, bool Unit>
void add_scaled_column(float* y, std::size_t y_stride, const float* x, std::size_t x_stride, std::size_t rows,
                       float gain) {
#if defined(__SSE2__)
    if constexpr (std::is_same_v<V, F2>) {
        // A lone stereo voice: two rows' pairs share one vector, loaded and stored half by half,
        // so that a product and a sum serve two rows. Each value still takes its own.
        const __m128 g = _mm_set1_ps(gain);
        const auto two_rows = [&](std::size_t r) {
            const float* xr = x + r * x_stride;
            float* yr = y + r * y_stride;
            const __m128 b = _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(xr))),
                                          reinterpret_cast<const __m64*>(xr + x_stride));
            __m128 a = _mm_setzero_ps();
            if constexpr (!Fresh)
                a = _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yr))),
                                 reinterpret_cast<const __m64*>(yr + y_stride));
            a = _mm_add_ps(a, Unit ? b : _mm_mul_ps(b, g));
            _mm_storel_pi(reinterpret_cast<__m64*>(yr), a);
            _mm_storeh_pi(reinterpret_cast<__m64*>(yr + y_stride), a);
        };
        // To an end pointer: the lone voices of a sparse block take this loop over most of the
        // sum, and a row count beside the pointers had cost each step two more instructions.
        const float* const fours_end = x + (rows / 4) * 4 * x_stride;
        for (; x != fours_end; y += 4 * y_stride, x += 4 * x_stride) {
            two_rows(0);
            two_rows(2);
        }
        std::size_t r = rows / 4 * 4;
        if (r + 2 <= rows) {
            two_rows(0);
            r += 2;
            y += 2 * y_stride;
            x += 2 * x_stride;
        }
        if (r < rows) {
            F2 a{}, b;
            if constexpr (!Fresh) std::memcpy(&a, y, sizeof a);
            std::memcpy(&b, x, sizeof b);
            a += scaled<Unit>(b, gain);
            std::memcpy(y, &a, sizeof a);
        }
        return;
    }
#endif
    V g;
    for (std::size_t k = 0; k < sizeof(V) / sizeof(float); ++k) g[k] = gain;
    const auto step = [&](std::size_t r) {
        V a{}, b;
        if constexpr (!Fresh) std::memcpy(&a, y + r * y_stride, sizeof a);
        std::memcpy(&b, x + r * x_stride, sizeof b);
        a += scaled<Unit>(b, g);
        std::memcpy(y + r * y_stride, &a, sizeof a);
    };
    const float* const fours_end = x + (rows / 4) * 4 * x_stride;
    for (; x != fours_end; y += 4 * y_stride, x += 4 * x_stride) {
        step(0);
        step(1);
        step(2);
        step(3);
    }
    for (std::size_t r = rows / 4 * 4; r < rows; ++r, y += y_stride, x += x_stride) step(0);
}

// y += x * gain over `lanes` lanes of every row, `y_stride` and `x_stride` apart: the run of one
// input's sounding voices, walked down its rows once a block rather than found again in every
// row, four lanes, then two, then one at a time. Each value takes its own product and sum, so
// the bits are those of any other order.
template <bool Fresh, bool Unit>
void add_scaled_rows_as(float* y, std::size_t y_stride, const float* x, std::size_t x_stride, std::size_t lanes,
                        std::size_t rows, float gain) {
    std::size_t k = 0;
    for (; k + 4 <= lanes; k += 4) add_scaled_column<F4, Fresh, Unit>(y + k, y_stride, x + k, x_stride, rows, gain);
    if (k + 2 <= lanes) {
        add_scaled_column<F2, Fresh, Unit>(y + k, y_stride, x + k, x_stride, rows, gain);
        k += 2;
    }
    if (k < lanes)
        for (std::size_t r = 0; r < rows; ++r) {
            float a = Fresh ? 0.0f : y[r * y_stride + k];
            a += scaled<Unit>(x[r * x_stride + k], gain);
            y[r * y_stride + k] = a;
        }
}

template <bool Fresh>
void add_scaled_rows(float* y, std::size_t y_stride, const float* x, std::size_t x_stride, std::size_t lanes,
                     std::size_t rows, float gain) {
    if (gain == 1.0f) {
        add_scaled_rows_as<Fresh, true>(y, y_stride, x, x_stride, lanes, rows, gain);
    } else {
        add_scaled_rows_as<Fresh, false>(y, y_stride, x, x_stride, lanes, rows, gain);
    }
}

// The two-lane spans that a block's inputs write first at unity, each +0 + x down its rows as
// `add_scaled_column` writes it, gathered and walked side by side: an imported track's voices
// each reach the sum through an input of their own, and walked one span a call, each span's call
// and set-up had cost a third of its copy. Up to six spans share a walk's row offsets, in and out
// alike, as the sum and the inputs it gathers this way have the same stride. Each span writes
// voices that no other span of the batch reads or writes, so the order among them is free; a
// span that adds to a written voice waits for `flush`.
class FreshPairs {
public:
    FreshPairs(std::size_t stride, std::size_t rows) noexcept : stride_(stride), rows_(rows) {}
    void add(float* y, const float* x) noexcept {
        if (count_ == kHeld) flush();
        y_[count_] = y;
        x_[count_++] = x;
    }
    [[gnu::noinline]] void flush() noexcept {
        // As few walks as the registers allow, each walk's row steps and set-up shared by all its
        // spans: up to six spans' pointers and the two row offsets stay in registers. Past twelve
        // spans six a walk; the last twelve or fewer in one walk, or in two of as near one size
        // as they split.
        std::size_t first = 0;
        for (; count_ - first > 12; first += 6) walk<6>(first);
        switch (count_ - first) {
            case 1: walk<1>(first); break;
            case 2: walk<2>(first); break;
            case 3: walk<3>(first); break;
            case 4: walk<4>(first); break;
            case 5: walk<5>(first); break;
            case 6: walk<6>(first); break;
            case 7:
                walk<4>(first);
                walk<3>(first + 4);
                break;
            case 8:
                walk<4>(first);
                walk<4>(first + 4);
                break;
            case 9:
                walk<5>(first);
                walk<4>(first + 5);
                break;
            case 10:
                walk<5>(first);
                walk<5>(first + 5);
                break;
            case 11:
                walk<6>(first);
                walk<5>(first + 6);
                break;
            case 12:
                walk<6>(first);
                walk<6>(first + 6);
                break;
            default: break;
        }
        count_ = 0;
    }
    // Forgets the spans gathered and not yet walked.
    void drop() noexcept { count_ = 0; }

private:
    // Every voice of the sum at once: spans held until the sum first adds to a voice may be
    // dropped rather than walked.
    static constexpr std::size_t kHeld = stream::MASKED_VOICES;

    template <std::size_t K>
    void walk(std::size_t first) const noexcept {
#if defined(__SSE2__)
        // The pointers are taken past the last pair of rows and reached by a negative offset that
        // counts up to 0: the loop then holds no end of its own, and six spans' twelve pointers,
        // the two rows' offsets and their step fit the registers.
        const std::size_t step = stride_ * sizeof(float);
        const auto end = static_cast<std::ptrdiff_t>(rows_ / 2 * 2 * step);
        std::array<char*, K> y;
        std::array<const char*, K> x;
        for (std::size_t k = 0; k < K; ++k) {
            y[k] = reinterpret_cast<char*>(y_[first + k]) + end;
            x[k] = reinterpret_cast<const char*>(x_[first + k]) + end;
        }
        const __m128 zero = _mm_setzero_ps();
        // Two rows' pairs in one vector, the product of unity left out as `scaled` leaves it.
        const auto two_rows = [&](std::size_t k, std::ptrdiff_t at, std::ptrdiff_t next) {
            const __m128 b =
                _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x[k] + at))),
                             reinterpret_cast<const __m64*>(x[k] + next));
            const __m128 a = _mm_add_ps(zero, b);
            _mm_storel_pi(reinterpret_cast<__m64*>(y[k] + at), a);
            _mm_storeh_pi(reinterpret_cast<__m64*>(y[k] + next), a);
        };
        const auto pair_step = static_cast<std::ptrdiff_t>(2 * step);
        for (std::ptrdiff_t at = -end; at != 0; at += pair_step) {
            const std::ptrdiff_t next = at + static_cast<std::ptrdiff_t>(step);
            [&]<std::size_t... k>(std::index_sequence<k...>) { (two_rows(k, at, next), ...); }
            (std::make_index_sequence<K>{});
        }
        if (rows_ % 2 != 0)
            for (std::size_t k = 0; k < K; ++k) {
                F2 a{}, b;
                std::memcpy(&b, x[k], sizeof b);
                a += b;
                std::memcpy(y[k], &a, sizeof a);
            }
#else
        for (std::size_t k = first; k < first + K; ++k)
            add_scaled_column<F2, true, true>(y_[k], stride_, x_[k], stride_, rows_, 1.0f);
#endif
    }

    std::size_t stride_;
    std::size_t rows_;
    // Each set as a span is added: cleared first, they had cost every block their stores.
    std::array<float*, kHeld> y_;
    std::array<const float*, kHeld> x_;
    std::size_t count_ = 0;
};

// One stereo voice's sum of `K` inputs at unity, all at the sum's stride, in input order: each
// row's pair is +0 + x0 + x1 + ... (`Fresh`) or y + x0 + x1 + ..., added in a register and stored
// once. Added input by input, each of a voice's later inputs had loaded and stored its rows again,
// and had its own call: an imported song's tracks ring in the same voices, two or three inputs
// to a voice once notes pile up. A sum stored and read back is the same float, so a voice's
// inputs may be taken in several walks, one after the other.
template <std::size_t K, bool Fresh>
void sum_voice_walk(float* y, const float* const* from, std::size_t stride, std::size_t rows) noexcept {
#if defined(__SSE2__)
    // As `FreshPairs::walk`: the pointers past the last pair of rows, reached by an offset that
    // counts up to 0.
    const std::size_t step = stride * sizeof(float);
    const auto end = static_cast<std::ptrdiff_t>(rows / 2 * 2 * step);
    char* const to = reinterpret_cast<char*>(y) + end;
    std::array<const char*, K> x;
    for (std::size_t k = 0; k < K; ++k) x[k] = reinterpret_cast<const char*>(from[k]) + end;
    const auto two_pairs = [](const char* p, const char* q) {
        return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))),
                            reinterpret_cast<const __m64*>(q));
    };
    const auto pair_step = static_cast<std::ptrdiff_t>(2 * step);
    for (std::ptrdiff_t at = -end; at != 0; at += pair_step) {
        const std::ptrdiff_t next = at + static_cast<std::ptrdiff_t>(step);
        __m128 a = Fresh ? _mm_setzero_ps() : two_pairs(to + at, to + next);
        [&]<std::size_t... k>(std::index_sequence<k...>) {
            ((a = _mm_add_ps(a, two_pairs(x[k] + at, x[k] + next))), ...);
        }
        (std::make_index_sequence<K>{});
        _mm_storel_pi(reinterpret_cast<__m64*>(to + at), a);
        _mm_storeh_pi(reinterpret_cast<__m64*>(to + next), a);
    }
    if (rows % 2 != 0) {
        F2 a{}, b;
        if constexpr (!Fresh) std::memcpy(&a, to, sizeof a);
        for (std::size_t k = 0; k < K; ++k) {
            std::memcpy(&b, x[k], sizeof b);
            a += b;
        }
        std::memcpy(to, &a, sizeof a);
    }
#else
    for (std::size_t k = 0; k < K; ++k) {
        if (Fresh && k == 0) {
            add_scaled_column<F2, true, true>(y, stride, from[k], stride, rows, 1.0f);
        } else {
            add_scaled_column<F2, false, true>(y, stride, from[k], stride, rows, 1.0f);
        }
    }
#endif
}

// Any number of inputs taken up to eight a walk, `walk<K, Fresh>(first)` summing inputs
// [first, first + K): the first walk writes the rows, the later ones add to them.
template <class Walk>
inline void walks_of_eight(std::size_t count, const Walk& walk) noexcept {
    constexpr std::size_t kWalk = 8;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(count - done, kWalk);
        [&]<std::size_t... k>(std::index_sequence<k...>) {
            const auto one = [&]<std::size_t K>() {
                if (n != K) return false;
                if (done == 0) {
                    walk.template operator()<K, true>(std::size_t{0});
                } else {
                    walk.template operator()<K, false>(done);
                }
                return true;
            };
            (one.template operator()<k + 1>() || ...);
        }
        (std::make_index_sequence<kWalk>{});
        done += n;
    }
}

// The same of any number of inputs. Out of line: inlined, its walks crowd the registers of the
// voice loop that calls it.
[[gnu::noinline]] void sum_voice(float* y, const float* const* from, std::size_t count, std::size_t stride,
                                 std::size_t rows) noexcept {
    walks_of_eight(count, [&]<std::size_t K, bool Fresh>(std::size_t first) {
        sum_voice_walk<K, Fresh>(y, from + first, stride, rows);
    });
}

#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
// `Voices` neighbouring stereo voices' sum (two or four) of `K` inputs at unity, all at the sum's
// stride, in input order: each row's lanes are +0 + x0 + x1 + ... (`Fresh`) or y + x0 + ..., one
// vector a row. An input listed for the run that is silent in some of its voices holds +0 there
// (a clear mask bit says so), and +0 added to a sum that started from +0 leaves its bits as they
// are (the sum is never -0, and a NaN keeps its payload): each voice takes the adds of its own
// inputs, in input order, as it would alone. Two rows a step, the loads folded into the adds as
// the AVX encoding allows them unaligned: a row of the run costs an instruction an input and a
// store, where each voice alone took two half loads and half an add an input and two half stores.
template <std::size_t Voices, std::size_t K, bool Fresh>
[[gnu::target("avx")]] void sum_run_walk(float* y, const float* const* from, std::size_t stride,
                                         std::size_t rows) noexcept {
    static_assert(Voices == 2 || Voices == 4);
    const std::size_t step = stride * sizeof(float);
    const auto end = static_cast<std::ptrdiff_t>(rows / 2 * 2 * step);
    char* const to = reinterpret_cast<char*>(y) + end;
    std::array<const char*, K> x;
    for (std::size_t k = 0; k < K; ++k) x[k] = reinterpret_cast<const char*>(from[k]) + end;
    const auto row = [&](std::ptrdiff_t at) __attribute__((always_inline, target("avx"))) {
        if constexpr (Voices == 4) {
            __m256 a = Fresh ? _mm256_setzero_ps() : _mm256_loadu_ps(reinterpret_cast<const float*>(to + at));
            [&]<std::size_t... k>(std::index_sequence<k...>) __attribute__((always_inline, target("avx"))) {
                ((a = _mm256_add_ps(a, _mm256_loadu_ps(reinterpret_cast<const float*>(x[k] + at)))), ...);
            }
            (std::make_index_sequence<K>{});
            _mm256_storeu_ps(reinterpret_cast<float*>(to + at), a);
        } else {
            __m128 a = Fresh ? _mm_setzero_ps() : _mm_loadu_ps(reinterpret_cast<const float*>(to + at));
            [&]<std::size_t... k>(std::index_sequence<k...>) __attribute__((always_inline, target("avx"))) {
                ((a = _mm_add_ps(a, _mm_loadu_ps(reinterpret_cast<const float*>(x[k] + at)))), ...);
            }
            (std::make_index_sequence<K>{});
            _mm_storeu_ps(reinterpret_cast<float*>(to + at), a);
        }
    };
    const auto pair_step = static_cast<std::ptrdiff_t>(2 * step);
    for (std::ptrdiff_t at = -end; at != 0; at += pair_step) {
        row(at);
        row(at + static_cast<std::ptrdiff_t>(step));
    }
    if (rows % 2 != 0) row(0);
}

// The same of any number of inputs.
template <std::size_t Voices>
[[gnu::noinline]] void sum_run(float* y, const float* const* from, std::size_t count, std::size_t stride,
                               std::size_t rows) noexcept {
    walks_of_eight(count, [&]<std::size_t K, bool Fresh>(std::size_t first) {
        sum_run_walk<Voices, K, Fresh>(y, from + first, stride, rows);
    });
}
#endif

// Whether every input added is at unity and at the sum's stride. Out of line: asked once a block
// at most, it keeps the input by input sum's loop small.
template <class Inputs>
[[gnu::noinline]] bool unity_pairs(const std::array<float, kInputs>& amps, const Inputs& inputs,
                                   std::span<const std::uint8_t> added, std::size_t stride) noexcept {
    return std::all_of(added.begin(), added.end(),
                       [&](std::size_t i) { return amps[i] == 1.0f && inputs[i]->stride == stride; });
}

// The most inputs a block adds that are summed input by input until two are found in one voice.
inline constexpr std::size_t kFewInputs = 8;

// Every voice of the stereo sum that its inputs sound in (`voices_of[m]`: input m's voices in the
// masks' two words), each summed from its inputs at unity in input order. Where the processor has
// AVX, four neighbouring voices from the lowest not yet summed, two or more of them written (near
// the last written voice, a voice and the one above), are summed in one walk over the inputs of
// any of them: an imported song's held notes lie close together in the voices, in short runs, and
// their inputs mostly overlap. Each voice left alone is gathered into `fresh_pairs` where one
// input sounds in it, and summed in one walk where several do. Out of line, so that the input by
// input sum keeps its small frame.
[[gnu::noinline]] void sum_by_voice(FreshPairs& fresh_pairs, float* y, std::size_t stride, std::size_t rows,
                                    const float* const* samples, const std::array<module::io::VoiceMask, 2>* voices_of,
                                    std::size_t count) noexcept {
    module::io::VoiceMask written = 0;
    module::io::VoiceMask written_high = 0;
    // The inputs sounding in each voice, bit m for input m: taken from the lowest bit up, they
    // come in input order, and a pair of voices' inputs are their two words or'd.
    std::array<std::uint32_t, stream::MASKED_VOICES> inputs_of{};
    for (std::size_t m = 0; m < count; ++m) {
        const auto list = [&](module::io::VoiceMask voices, std::size_t base) {
            for (; voices != 0; voices &= voices - 1)
                inputs_of[base + static_cast<std::size_t>(std::countr_zero(voices))] |= std::uint32_t{1} << m;
        };
        list(voices_of[m][0], 0);
        list(voices_of[m][1], 64);
        written |= voices_of[m][0];
        written_high |= voices_of[m][1];
    }
    std::array<const float*, kInputs> from;
    const auto gather = [&](std::uint32_t inputs, std::size_t a) {
        std::size_t k = 0;
        for (; inputs != 0; inputs &= inputs - 1) from[k++] = samples[std::countr_zero(inputs)] + a;
        return k;
    };
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
    const bool side_by_side = g_avx.taken();
    // Past the last voice written: a window of four reaches no further, so that it stays within
    // the sum's voices.
    const std::size_t voices_end = written_high != 0 ? 128 - static_cast<std::size_t>(std::countl_zero(written_high))
                                                     : 64 - static_cast<std::size_t>(std::countl_zero(written));
#endif
    const auto sum_of = [&](module::io::VoiceMask voices, std::size_t base) {
        while (voices != 0) {
            const auto bit = static_cast<std::size_t>(std::countr_zero(voices));
            const std::size_t v = base + bit;
            const std::size_t a = 2 * v;
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
            if (side_by_side) {
                // Four voices from this one, where one or more of the three above are written too:
                // summed side by side over the inputs of any of them, a voice that none of them
                // sounds in written +0 (each of the inputs holds +0 there), as a cleared one reads.
                // Near the sum's last voice, this one and the one above.
                if (bit < 61 && v + 4 <= voices_end) {
                    const auto four = static_cast<unsigned>(voices >> bit) & 0xFu;
                    if ((four & (four - 1)) != 0) {
                        voices &= ~(module::io::VoiceMask{0xF} << bit);
                        const std::uint32_t inputs =
                            inputs_of[v] | inputs_of[v + 1] | inputs_of[v + 2] | inputs_of[v + 3];
                        sum_run<4>(y + a, from.data(), gather(inputs, a), stride, rows);
                        continue;
                    }
                } else if (bit < 63 && ((voices >> (bit + 1)) & 1) != 0) {
                    voices &= ~(module::io::VoiceMask{3} << bit);
                    sum_run<2>(y + a, from.data(), gather(inputs_of[v] | inputs_of[v + 1], a), stride, rows);
                    continue;
                }
            }
#endif
            voices &= voices - 1;
            const std::uint32_t inputs = inputs_of[v];
            if ((inputs & (inputs - 1)) == 0) {
                fresh_pairs.add(y + a, samples[std::countr_zero(inputs)] + a);
                continue;
            }
            sum_voice(y + a, from.data(), gather(inputs, a), stride, rows);
        }
    };
    sum_of(written, 0);
    sum_of(written_high, 64);
}

// The first voice the masks name as sounding, the further word's from 64 (128 where they name none).
inline std::size_t first_sounding(module::io::VoiceMask low, module::io::VoiceMask high) noexcept {
    return low != 0 ? static_cast<std::size_t>(std::countr_zero(low))
                    : 64 + static_cast<std::size_t>(std::countr_zero(high));
}

// +0 over `lanes` lanes of every row, `stride` samples apart.
void clear_rows(float* y, std::size_t stride, std::size_t lanes, std::size_t rows) {
    for (std::size_t r = 0; r < rows; ++r) std::fill_n(y + r * stride, lanes, 0.0f);
}

// A shape's three counts as one word, the byte between its first two counts left out: equal
// words are equal counts.
inline std::uint64_t shape_bytes(const stream::StreamShape& shape) noexcept {
    static_assert(sizeof(stream::StreamShape) == 6 && offsetof(stream::StreamShape, spatial) == 0 &&
                  offsetof(stream::StreamShape, voices) == 2 && offsetof(stream::StreamShape, unison) == 4);
    // The mask below keeps the spatial count's byte and the voices' two as a little-endian word
    // holds them.
    static_assert(std::endian::native == std::endian::little);
    // Read as four bytes and two, each straight into a register.
    const auto* at = reinterpret_cast<const unsigned char*>(&shape);
    std::uint32_t low;
    std::uint16_t high;
    std::memcpy(&low, at, sizeof low);
    std::memcpy(&high, at + 4, sizeof high);
    return std::uint64_t{high} << 32 | (low & 0xFFFF'00FFu);
}

// Bit 4 g set where any of inputs 4 g to 4 g + 3 has a live count. Eight groups' counts are
// compared with zero four words a compare and their flags gathered in one mask: tested group by
// group, the ORs, tests and shifts had cost each block some 75 instructions, the most of a lone
// master Mixer's own part.
inline std::uint32_t live_input_groups(const std::array<std::size_t, kInputs>& live) noexcept {
    static_assert(kInputs == 32);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // A group's four counts ORed pairwise into one vector: its four 32-bit words are all zero
    // exactly when every count is.
    const auto zero_words = [&](std::size_t group) {
        const auto* at = reinterpret_cast<const __m128i*>(live.data() + 4 * group);
        return _mm_cmpeq_epi32(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)), zero);
    };
    // The compares' words narrowed to bytes in group order: bits 4 g to 4 g + 3 of the mask are
    // group g's, all set where the group is idle.
    const auto four_groups = [&](std::size_t first) {
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(zero_words(first), zero_words(first + 1)),
                                              _mm_packs_epi32(zero_words(first + 2), zero_words(first + 3)))));
    };
    std::uint32_t any = ~(four_groups(0) | four_groups(4) << 16);
    any |= any >> 1;
    any |= any >> 2;
    return any & 0x1111'1111u;
#else
    std::uint32_t groups = 0;
    for (std::size_t group = 0; group < kInputs; group += 4) {
        const bool any = (live[group] | live[group + 1] | live[group + 2] | live[group + 3]) != 0;
        groups |= std::uint32_t{any} << group;
    }
    return groups;
#endif
}

}  // namespace

std::string debug_string(const InputIter& inputs) { return fmt::format("InputIter {{ len: {} }}", inputs.len()); }

void State::settle() {
    for (std::size_t i = 0; i < kInputs; ++i) {
        if (std::isfinite(amps[i])) continue;
        VANTEL_WARN("vantel_dsp::modules::mixer", "the level of input {} was not a number and is now 1.0", i);
        amps[i] = 1.0f;
    }
}

std::optional<std::uint64_t> Mixer::process_wide(module::io::WideContext<kInputs, 1>& ctx) const {
    if (!ctx.outputs[0]) return std::nullopt;
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const std::size_t cap = out.stride;
    const std::size_t rows = ctx.rows;
    const std::size_t lanes = std::min(cap, ctx.lanes);
    // An input silent in every voice adds zeros at a finite level. The sum starts from +0 and so
    // is never -0, and a zero of either sign added to it leaves it as it is: such an input is
    // left out. The inputs that are added, in input order, are found in one pass.
    std::array<std::uint8_t, kInputs> heard_inputs;
    std::size_t count = 0;
    // An absent input has no live lanes: four at a time are passed over by their counts, as most
    // of an imported mixer's inputs have no cord. The groups with a live count are found first,
    // all in one straight run (bit 4 g: inputs 4 g to 4 g + 3, so that a bit's place is the
    // group's first input), so that the idle groups cost no branch and no loop step of their own.
    const std::uint32_t live_groups = live_input_groups(ctx.input_live);
    for (std::uint32_t groups = live_groups; groups != 0; groups &= groups - 1) {
        const auto group = static_cast<std::size_t>(std::countr_zero(groups));
#pragma GCC unroll 4
        for (std::size_t i = group; i < group + 4; ++i) {
            const auto& in = ctx.inputs[i];
            if (!in || in->stride == 0) continue;
            // Lanes past the input's live count are +0 by its publication, whatever its mask says
            // of their voices; a one-lane input, as in a tree of mixers, is one voice. The input
            // is silent where its first sounding voice lies past the voices its live lanes
            // reach, at least one: f >= ceil(reach / k) of k lanes a voice, that is f k >= reach.
            // Told so with no voice count (no shift or division by the shape's product) and no
            // mask of the voices below it; past 128 voices f k never reaches the live lanes.
            const std::size_t reach = std::max<std::size_t>(std::min(in->stride, ctx.input_live[i]), 1);
            if (std::isfinite(state.amps[i]) &&
                first_sounding(in->sounding, in->sounding_high) * ctx.input_shapes[i].lanes_per_voice() >= reach)
                continue;
            heard_inputs[count++] = static_cast<std::uint8_t>(i);
        }
    }
    const std::span<const std::uint8_t> added{heard_inputs.data(), count};
    // With nothing heard the sum is +0 throughout, which the general path below leaves to memory
    // that the block before left silent: the paths of one long lane would write it all.
    // Every present input one lane wide, silent or not: asked again only of a one-lane sum, which
    // few mixers are, rather than kept up by every present input of every block.
    const auto one_lane_inputs = [&] {
        for (std::uint32_t groups = live_groups; groups != 0; groups &= groups - 1) {
            const auto group = static_cast<std::size_t>(std::countr_zero(groups));
            for (std::size_t i = group; i < group + 4; ++i)
                if (ctx.inputs[i] && ctx.inputs[i]->stride > 1) return false;
        }
        return true;
    };
    if (count != 0 && lanes == 1 && cap == 1 && one_lane_inputs()) {
        // A one-lane mixer whose live inputs are all one lane wide, as in a tree of mixers.
        std::array<const float*, kInputs> x;
        std::array<float, kInputs> gain;
        for (std::size_t n = 0; n < count; ++n) {
            x[n] = ctx.inputs[added[n]]->samples;
            gain[n] = state.amps[added[n]];
        }
        sum_one_lane(out.samples, x.data(), gain.data(), count, rows);
        return lanes;
    }
    const stream::StreamShape own = module::detail::counted(ctx.shape);
    // Whether input i is laid out as the mixer is, its zero counts counted as 1: mostly its
    // counts are the mixer's own, told by one compare of their bytes; only where they are not
    // are its counts made and compared one by one.
    const std::uint64_t own_bytes = shape_bytes(own);
    const auto laid_out_as_own = [&](std::size_t i) {
        return shape_bytes(ctx.input_shapes[i]) == own_bytes || module::detail::counted(ctx.input_shapes[i]) == own;
    };
    const std::size_t own_voice = own.lanes_per_voice();
    const std::size_t own_voices = (lanes + own_voice - 1) / own_voice;
    // The voices of an input laid out as the mixer is that its sum takes: those it sounds in,
    // or every voice where its mask cannot be trusted to name them or a silent voice's +0 times
    // the level is not +0.
    const auto names_voices = [&](std::size_t i) { return std::isfinite(state.amps[i]) && own.unison == 1; };
    // A writer's mask may name voices past its live count, which hold +0 by its publication
    // (a Pan's names every voice past its count): those are left out too.
    const auto live_voices = [&](std::size_t i) {
        const std::size_t live = std::min(ctx.inputs[i]->stride, ctx.input_live[i]);
        return (live + own_voice - 1) / own_voice;
    };
    // Both words at once (voices 64 to 127 in the second), the input's voice count found once.
    const auto taken = [&](std::size_t i) {
        if (!names_voices(i))
            return std::array<module::io::VoiceMask, 2>{module::io::ALL_VOICES, module::io::ALL_VOICES};
        const std::size_t voices = live_voices(i);
        return std::array<module::io::VoiceMask, 2>{
            ctx.inputs[i]->sounding & module::io::voices_below(voices),
            ctx.inputs[i]->sounding_high & module::io::voices_below_high(voices)};
    };
    if (count != 0 && lanes == cap && cap > 1) {
        // Every live input laid out row for row as the sum, live into its last voice and
        // sounding in every voice: the rows packed end to end are one long lane, summed as the
        // one-lane tree is.
        std::array<const float*, kInputs> x;
        std::array<float, kInputs> gain;
        std::size_t n = 0;
        module::io::VoiceMask heard = 0;
        bool packed = true;
        const std::size_t last_voice = (own_voices - 1) * own_voice;
        for (std::size_t k = 0; packed && k < count; ++k) {
            const std::size_t i = added[k];
            const auto& in = ctx.inputs[i];
            const bool trusted = names_voices(i);
            const module::io::VoiceMask sounding = trusted ? in->sounding : module::io::ALL_VOICES;
            packed = in->stride == cap && laid_out_as_own(i) && (!trusted || ctx.input_live[i] > last_voice) &&
                     module::io::all_quiet(~sounding, own_voices);
            heard |= sounding;
            x[n] = in->samples;
            gain[n++] = state.amps[i];
        }
        if (packed) {
            sum_one_lane(out.samples, x.data(), gain.data(), n, rows * cap);
            ctx.output_sounding[0] = heard;
            return lanes;
        }
    }
    // Every input added laid out as the sum, over the voices the masks' two words name: each voice is written by the
    // first input that sounds in it, added to by the later ones, and cleared where the block
    // before left something and no input sounds, so the memory is never cleared first and then
    // written. The first input's +0 + x * gain is what adding it to a cleared lane gives.
    const bool by_voice =
        own_voices <= stream::MASKED_VOICES && std::all_of(added.begin(), added.end(), [&](std::size_t i) {
            const auto& in = ctx.inputs[i];
            return in->stride >= lanes && laid_out_as_own(i);
        });
    if (by_voice) {
        // The runs of a pair of words' voices, cut at the sum's lanes, walked straight from the
        // words: most of the masks a block passes here are one voice or none, and a table of the
        // runs cut first had cost each as much again. A run across voice 64 is taken as its two
        // parts; each value takes its own product and sum either way.
        const auto each_span = [&](module::io::VoiceMask low, module::io::VoiceMask high, auto&& span) {
            const auto from = [&](std::size_t base) {
                return [&, base](std::size_t first, std::size_t end) {
                    const std::size_t a = (base + first) * own_voice;
                    const std::size_t b = std::min(lanes, (base + end) * own_voice);
                    if (b > a) span(a, b);
                };
            };
            module::io::for_each_mask_run(low, from(0));
            module::io::for_each_mask_run(high, from(64));
        };
        const module::io::VoiceMask own_mask = module::io::voices_below(own_voices);
        const module::io::VoiceMask own_mask_high = module::io::voices_below_high(own_voices);
        module::io::VoiceMask heard = 0;
        module::io::VoiceMask heard_high = 0;
        module::io::VoiceMask written = 0;
        module::io::VoiceMask written_high = 0;
        const auto stereo_pairs = [&] {
            return own_voice == 2 && lanes % 2 == 0 && unity_pairs(state.amps, ctx.inputs, added, cap);
        };
        FreshPairs fresh_pairs(cap, rows);
        // Each voice's inputs listed in input order and summed in one walk, every input a stereo
        // one at unity: taken from the start where many inputs are added (an imported song's
        // tracks, whose notes ring on in the same voices), else once two inputs are found to
        // sound in one voice. A few inputs, as most blocks of a song of few channels add, seldom
        // share a voice, and their lists would cost more than they save.
        bool by_lists = count > kFewInputs && stereo_pairs();
        if (!by_lists) {
            for (std::size_t n = 0; n < count; ++n) {
                const std::size_t i = added[n];
                const auto& in = ctx.inputs[i];
                const float gain = state.amps[i];
                const float* x = in->samples;
                const std::size_t stride = in->stride;
                const auto [sounding, sounding_high] = taken(i);
                heard |= sounding;
                heard_high |= sounding_high;
                const module::io::VoiceMask fresh = sounding & own_mask & ~written;
                const module::io::VoiceMask more = sounding & own_mask & written;
                const module::io::VoiceMask fresh_high = sounding_high & own_mask_high & ~written_high;
                const module::io::VoiceMask more_high = sounding_high & own_mask_high & written_high;
                written |= sounding & own_mask;
                written_high |= sounding_high & own_mask_high;
                const bool pairs = gain == 1.0f && stride == cap;
                each_span(fresh, fresh_high, [&](std::size_t a, std::size_t b) {
                    if (pairs && b - a == 2) {
                        fresh_pairs.add(out.samples + a, x + a);
                    } else {
                        add_scaled_rows<true>(out.samples + a, cap, x + a, stride, b - a, rows, gain);
                    }
                });
                if ((more | more_high) == 0) continue;
                if (stereo_pairs()) {
                    by_lists = true;
                    break;
                }
                // These add to voices written before, perhaps by a span still gathered.
                fresh_pairs.flush();
                each_span(more, more_high, [&](std::size_t a, std::size_t b) {
                    add_scaled_rows<false>(out.samples + a, cap, x + a, stride, b - a, rows, gain);
                });
            }
        }
        if (by_lists) {
            // Whatever the inputs before wrote, alone in their voices, is written again; the spans
            // still gathered are dropped.
            fresh_pairs.drop();
            heard = 0;
            heard_high = 0;
            written = 0;
            written_high = 0;
            std::array<std::array<module::io::VoiceMask, 2>, kInputs> voices_of;
            std::array<const float*, kInputs> samples;
            for (std::size_t m = 0; m < count; ++m) {
                const auto [sounding, sounding_high] = taken(added[m]);
                heard |= sounding;
                heard_high |= sounding_high;
                voices_of[m] = {sounding & own_mask, sounding_high & own_mask_high};
                written |= voices_of[m][0];
                written_high |= voices_of[m][1];
                samples[m] = ctx.inputs[added[m]]->samples;
            }
            sum_by_voice(fresh_pairs, out.samples, cap, rows, samples.data(), voices_of.data(), count);
        }
        fresh_pairs.flush();
        each_span(out.held & own_mask & ~written, out.held_high & own_mask_high & ~written_high,
                  [&](std::size_t a, std::size_t b) { clear_rows(out.samples + a, cap, b - a, rows); });
        ctx.output_sounding[0] = count != 0 ? heard : 0;
        ctx.output_sounding_high = count != 0 ? heard_high : 0;
        return lanes;
    }
    // The sum starts from +0 in every lane; memory the block before left silent (`held`) reads
    // +0 already.
    if (!module::io::all_quiet(out.held, own_voices, out.held_high)) clear_rows(out.samples, cap, lanes, rows);
    // The voices of the sum that may hold anything but +0: those of the inputs laid out as the
    // mixer is; an input read otherwise may reach every voice.
    module::io::VoiceMask heard = 0;
    module::io::VoiceMask heard_high = 0;
    // Inputs are added from input 0 upward, so the rounding of the sum never depends on which
    // inputs happen to be patched later.
    for (const std::size_t i : added) {
        const auto& in = ctx.inputs[i];
        const float gain = state.amps[i];
        const float* x = in->samples;
        const std::size_t stride = in->stride;
        const stream::StreamShape shape = module::detail::counted(ctx.input_shapes[i]);
        if (stride == 1) {
            heard = module::io::ALL_VOICES;
            heard_high = module::io::ALL_VOICES;
            for (std::size_t r = 0; r < rows; ++r) {
                const float v = x[r] * gain;
                float* row = out.samples + r * cap;
                for (std::size_t k = 0; k < lanes; ++k) row[k] += v;
            }
        } else if (shape == own) {
            // The sum is never -0, so adding a silent voice's zeros at a finite level leaves it as
            // it is: only the input's sounding voices are added. (Under unison copies a writer's
            // voice bits do not name the stream's voices.)
            // The first input added finds the sum +0 in every lane.
            const auto [sounding, sounding_high] = taken(i);
            heard |= sounding;
            heard_high |= sounding_high;
            const bool fresh = i == added.front();
            module::io::for_each_written_span(
                sounding, sounding_high, own_voices, own_voice, std::min(lanes, stride),
                [&](std::size_t a, std::size_t b) {
                    if (fresh) {
                        add_scaled_rows<true>(out.samples + a, cap, x + a, stride, b - a, rows, gain);
                    } else {
                        add_scaled_rows<false>(out.samples + a, cap, x + a, stride, b - a, rows, gain);
                    }
                });
        } else {
            heard = module::io::ALL_VOICES;
            heard_high = module::io::ALL_VOICES;
            for (std::size_t k = 0; k < lanes; ++k) {
                const std::size_t from = stream::StreamShape::map_lane(own, shape, k);
                if (from >= stride) continue;
                for (std::size_t r = 0; r < rows; ++r) out.samples[r * cap + k] += x[r * stride + from] * gain;
            }
        }
    }
    ctx.output_sounding[0] = count != 0 ? heard : 0;
    ctx.output_sounding_high = count != 0 ? heard_high : 0;
    return lanes;
}

}  // namespace vantel_dsp::modules::mixer

template class VANTEL_PACK_OF(vantel_dsp::modules::mixer::Mixer);
