#include "vantel_dsp/modules/mix/voice_fold.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "vantel_dsp/avx_choice.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::voice_fold {

namespace {
// Whether the long lists' walk takes its AVX encoding.
AvxChoice g_avx;
}  // namespace

bool take_avx_kernels(bool wanted) noexcept { return g_avx.take(wanted); }

namespace {

#if defined(__SSE2__)
// The pairs two rows hold at `p` and `q`, side by side in one vector. A pair lies at any float's
// alignment, where a double's load is undefined: the low pair is an unaligned 64-bit integer load.
inline __m128 two_pairs(const float* p, const float* q) noexcept {
    return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))),
                        reinterpret_cast<const __m64*>(q));
}

// A voice's pairs of four rows from `p` on, rows `s` floats apart (`s3` three rows), one vector in
// row order.
[[gnu::always_inline, gnu::target("avx")]] inline __m256 four_rows(const float* p, std::size_t s,
                                                                   std::size_t s3) noexcept {
    const __m128 low = two_pairs(p, p + s);
    const __m128 high = two_pairs(p + 2 * s, p + s3);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

// Two neighbouring voices' pairs of four rows: each row's four floats are one load, and two rows'
// loads side by side by voice give the first voice's four rows (`v`) and the second's (`w`).
[[gnu::always_inline, gnu::target("avx")]] inline void four_rows_of_two(const float* p, std::size_t s, std::size_t s3,
                                                                        __m256& v, __m256& w) noexcept {
    const __m128 r0 = _mm_loadu_ps(p);
    const __m128 r1 = _mm_loadu_ps(p + s);
    const __m128 r2 = _mm_loadu_ps(p + 2 * s);
    const __m128 r3 = _mm_loadu_ps(p + s3);
    const __m256d even = _mm256_castps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(r0), r2, 1));
    const __m256d odd = _mm256_castps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(r1), r3, 1));
    v = _mm256_castpd_ps(_mm256_unpacklo_pd(even, odd));
    w = _mm256_castpd_ps(_mm256_unpackhi_pd(even, odd));
}

// The long lists' walk in the AVX encoding, 32 rows a pass: the pass's sums (eight vectors of four
// rows' pairs) stay in registers while each voice goes down all 32 rows, so that the list is read,
// and a voice's kind asked, once a pass rather than every eight rows. Neighbouring voices are
// taken two at once (the low bit of the first's offset says so), their rows' four floats one load;
// the first is still added before the second. Answers the rows it folded; the rest are the SSE2
// walk's.
template <bool Rest>
[[gnu::noinline, gnu::target("avx")]] std::size_t fold_long_avx(const float* in, std::size_t stride, std::size_t first,
                                                                const std::uint32_t* at, std::size_t n, float* out,
                                                                std::size_t rows) noexcept {
    std::array<std::uint32_t, 2 * stream::MASKED_VOICES> list;
    std::size_t m = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k + 1 < n && at[k + 1] == at[k] + 2) {
            list[m++] = at[k] | 1u;
            ++k;
        } else {
            list[m++] = at[k];
        }
    }
    // Three rows' step kept in a register of its own, so that each of a step's four rows is one
    // address from the pointer (as a product it had been an added address every step).
    std::size_t s3 = 3 * stride;
    asm("" : "+r"(s3));
    std::size_t t = 0;
    for (; t + 32 <= rows; t += 32, in += 32 * stride) {
        __m256 sum[8];
#pragma GCC unroll 8
        for (std::size_t j = 0; j < 8; ++j) sum[j] = four_rows(in + 4 * j * stride + first, stride, s3);
        for (std::size_t e = 0; e < m; ++e) {
            const std::uint32_t a = list[e];
            // Down the rows by one pointer, four rows a step: with each row's address worked out
            // apart, the 32 of them had been kept on the stack and reloaded for every voice.
            const float* p = in + (a & ~1u);
            if ((a & 1u) != 0) {
#pragma GCC unroll 8
                for (std::size_t j = 0; j < 8; ++j) {
                    __m256 v, w;
                    four_rows_of_two(p, stride, s3, v, w);
                    sum[j] = _mm256_add_ps(_mm256_add_ps(sum[j], v), w);
                    p += 4 * stride;
                    asm("" : "+r"(p));
                }
            } else {
#pragma GCC unroll 8
                for (std::size_t j = 0; j < 8; ++j) {
                    sum[j] = _mm256_add_ps(sum[j], four_rows(p, stride, s3));
                    p += 4 * stride;
                    asm("" : "+r"(p));
                }
            }
        }
#pragma GCC unroll 8
        for (std::size_t j = 0; j < 8; ++j) {
            if constexpr (Rest) sum[j] = _mm256_add_ps(sum[j], _mm256_setzero_ps());
            _mm256_storeu_ps(out + t * 2 + 8 * j, sum[j]);
        }
    }
    return t;
}
#else
using F2 = float __attribute__((vector_size(8)));

F2 pair_at(const float* p) noexcept {
    F2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
#endif

// Each row's stereo pair summed over the voices whose left lanes are `first` and then `at`, in
// that order, both channels as one pair of floats (each channel's sums are the scalar ones), and
// the +0 of the voices left out added once at the end (`Rest`). `N` voices are listed after the
// first (-1: `n` of them), so the usual few take no loop of their own. Four rows go side by side,
// each with its own sums, so that they share the list's reads and the loops' steps.
template <int N, bool Rest>
void fold_pairs_as(const float* in, std::size_t stride, std::size_t first, const std::uint32_t* at, std::size_t n,
                   float* out, std::size_t rows) noexcept {
    std::array<std::uint32_t, (N > 0 ? N : 1)> fixed{};
    if constexpr (N > 0)
        for (std::size_t k = 0; k < static_cast<std::size_t>(N); ++k) fixed[k] = at[k];
    const auto each_listed = [&](auto&& add) {
        if constexpr (N < 0) {
            // Two voices a step, still in the list's order: the step's own count and branch had
            // been paid again by every voice of the long lists, each voice's eight rows only
            // twelve instructions.
            std::size_t k = 0;
            for (; k + 2 <= n; k += 2) {
                add(at[k]);
                add(at[k + 1]);
            }
            if (k < n) add(at[k]);
        } else if constexpr (N > 0) {
            // Unrolled, so that each voice's offset stays in a register: as a loop the list was
            // read again from the stack, with a count and a branch, by every step of rows.
#pragma GCC unroll 8
            for (std::size_t k = 0; k < static_cast<std::size_t>(N); ++k) add(fixed[k]);
        }
    };
    std::size_t t = 0;
#if defined(__SSE2__)
    // Two rows' pairs share a vector, and the output's rows lie end to end, so a vector of sums
    // is stored whole: half the adds and stores of a pair at a time, each lane still its own row's
    // sum in voice order. (Pairs kept as 8-byte vectors went through the stack on every read.)
    // `Lone`: the last row of an odd block, which reads its own pair twice and stores one.
    const auto fold = [&]<std::size_t R, bool Lone>(const float* row, float* to) {
        const std::size_t next = Lone ? 0 : stride;
        // The loops over the rows unrolled, so that the sums stay in registers: the long list's
        // four had been kept in memory, a load and a store each for every voice added.
        __m128 sum[R];
#pragma GCC unroll 4
        for (std::size_t j = 0; j < R; ++j) {
            const float* low = row + 2 * j * stride;
            sum[j] = two_pairs(low + first, low + next + first);
        }
        each_listed([&](std::size_t a) {
#pragma GCC unroll 4
            for (std::size_t j = 0; j < R; ++j) {
                const float* low = row + 2 * j * stride;
                sum[j] = _mm_add_ps(sum[j], two_pairs(low + a, low + next + a));
            }
        });
#pragma GCC unroll 4
        for (std::size_t j = 0; j < R; ++j) {
            if constexpr (Rest) sum[j] = _mm_add_ps(sum[j], _mm_setzero_ps());
            if constexpr (Lone) {
                _mm_storel_pi(reinterpret_cast<__m64*>(to), sum[j]);
            } else {
                _mm_storeu_ps(to + j * 4, sum[j]);
            }
        }
    };
    // A list of voices longer than the unrolled ones is read from memory once per step and walked
    // by a loop of its own: eight rows a step share those reads and steps.
    if constexpr (N < 0)
        for (; t + 8 <= rows; t += 8, in += 8 * stride) fold.template operator()<4, false>(in, out + t * 2);
    // To an end pointer: a lone sounding voice, the usual fold, takes this loop over the block,
    // and a row count beside the pointers had cost each step two more instructions.
    {
        const std::size_t fours = (rows - t) / 4;
        const float* const fours_end = in + fours * 4 * stride;
        for (float* to = out + t * 2; in != fours_end; in += 4 * stride, to += 8)
            fold.template operator()<2, false>(in, to);
        t += fours * 4;
    }
    for (; t + 2 <= rows; t += 2, in += 2 * stride) fold.template operator()<1, false>(in, out + t * 2);
    if (t < rows) fold.template operator()<1, true>(in, out + t * 2);
#else
    const auto fold = [&]<std::size_t R>(const float* row, float* to) {
        std::array<F2, R> sum;
        for (std::size_t j = 0; j < R; ++j) sum[j] = pair_at(row + j * stride + first);
        each_listed([&](std::size_t a) {
            for (std::size_t j = 0; j < R; ++j) sum[j] += pair_at(row + j * stride + a);
        });
        for (std::size_t j = 0; j < R; ++j) {
            if constexpr (Rest) sum[j] += F2{0.0f, 0.0f};
            std::memcpy(to + j * 2, &sum[j], sizeof sum[j]);
        }
    };
    for (; t + 4 <= rows; t += 4, in += 4 * stride) fold.template operator()<4>(in, out + t * 2);
    for (; t < rows; ++t, in += stride) fold.template operator()<1>(in, out + t * 2);
#endif
}

template <bool Rest>
void fold_pairs_rest(const float* in, std::size_t stride, std::size_t first, const std::uint32_t* at, std::size_t n,
                     float* out, std::size_t rows) noexcept {
    switch (n) {
        case 0: return fold_pairs_as<0, Rest>(in, stride, first, at, n, out, rows);
        case 1: return fold_pairs_as<1, Rest>(in, stride, first, at, n, out, rows);
        case 2: return fold_pairs_as<2, Rest>(in, stride, first, at, n, out, rows);
        case 3: return fold_pairs_as<3, Rest>(in, stride, first, at, n, out, rows);
        case 4: return fold_pairs_as<4, Rest>(in, stride, first, at, n, out, rows);
        case 5: return fold_pairs_as<5, Rest>(in, stride, first, at, n, out, rows);
        case 6: return fold_pairs_as<6, Rest>(in, stride, first, at, n, out, rows);
        case 7: return fold_pairs_as<7, Rest>(in, stride, first, at, n, out, rows);
        default: break;
    }
#if defined(__SSE2__)
    // A long list takes the AVX walk's passes of 32 rows where the processor has it, the rows
    // past them the SSE2 walk (whose own code stays as it was: with the AVX walk's rows inside it,
    // its eight-row steps had cost an eight-channel song's folds more).
    if (n >= 16 && rows >= 32 && g_avx.taken()) {
        const std::size_t t = fold_long_avx<Rest>(in, stride, first, at, n, out, rows);
        if (t == rows) return;
        in += t * stride;
        out += t * 2;
        rows -= t;
    }
#endif
    fold_pairs_as<-1, Rest>(in, stride, first, at, n, out, rows);
}

void fold_pairs(const float* in, std::size_t stride, std::size_t first, const std::uint32_t* at, std::size_t n,
                bool rest, float* out, std::size_t rows) noexcept {
    if (rest) {
        fold_pairs_rest<true>(in, stride, first, at, n, out, rows);
    } else {
        fold_pairs_rest<false>(in, stride, first, at, n, out, rows);
    }
}

// A fold of silent voices: +0 throughout. Memory the block before left silent reads +0 already;
// the output is one voice of `w1` lanes wide, its rows end to end.
std::uint64_t silence(module::io::WideContext<1, 1>& ctx, std::size_t w1) {
    const auto& out = *ctx.outputs[0];
    if (out.held != 0) std::fill_n(out.samples, ctx.rows * w1, 0.0f);
    ctx.output_sounding[0] = 0;
    return w1;
}

// Any shape of voice: the list of both mask words and the voices past them for stereo voices, and
// voice by voice otherwise. Out of line, so that the usual fold's call keeps a small frame.
[[gnu::noinline]] std::uint64_t fold_any(module::io::WideContext<1, 1>& ctx) {
    const stream::StreamShape in_shape = ctx.input_shapes[0];
    // One voice's lanes, capped at the socket limit as the output socket's own shape is.
    const std::size_t w1 = stream::StreamShape{in_shape.spatial, 1, in_shape.unison}.lanes();
    const auto& out = *ctx.outputs[0];
    VANTEL_ASSERT(out.stride == w1, "a fold writes one voice's worth of lanes");
    const module::io::PortBuf& in = *ctx.inputs[0];
    const std::size_t live = std::min(ctx.input_live[0], in.stride);
    const std::size_t rows = ctx.rows;
    const bool by_voice = in_shape.lanes_per_voice() == w1;
    const module::io::VoiceMask heard = by_voice ? in.sounding : module::io::ALL_VOICES;
    const std::size_t m = in.stride / w1;
    const std::size_t sounding = std::clamp<std::size_t>((live + w1 - 1) / w1, 1, std::max<std::size_t>(m, 1));
    // The same of voices 64 to 127; those from 128 up have no bit and are summed.
    const module::io::VoiceMask heard_high = by_voice ? in.sounding_high : module::io::ALL_VOICES;
    const auto sounds = [&](std::size_t v) {
        if (v < 64) return ((heard >> v) & 1) != 0;
        return v >= stream::MASKED_VOICES || ((heard_high >> (v - 64)) & 1) != 0;
    };
    const std::size_t flagged_voices = std::min<std::size_t>(sounding, 64);
    const module::io::VoiceMask flagged = module::io::voices_below(flagged_voices);
    const module::io::VoiceMask named = heard & flagged;
    const module::io::VoiceMask flagged_high = module::io::voices_below_high(sounding);
    const module::io::VoiceMask named_high = heard_high & flagged_high;
    const std::size_t first = named != 0        ? static_cast<std::size_t>(std::countr_zero(named))
                              : named_high != 0 ? 64 + static_cast<std::size_t>(std::countr_zero(named_high))
                                                : std::min<std::size_t>(sounding, stream::MASKED_VOICES);
    const bool silent_rest = sounding < m || named != flagged || named_high != flagged_high;
    if (first == sounding) return silence(ctx, w1);
    if (w1 == 2) {
        // Stereo voices, the usual case: the lanes of the voices that sound, then each row's pair
        // summed over them in voice order, as the voice-by-voice adds take them. The list holds
        // the masks' 128 voices and as many again past them: a block of more than 65 sounding
        // voices (a 64-channel song's notes ringing on) had taken the voice-by-voice adds below,
        // whose sums go through memory for every voice, several times the fold's cost a voice.
        std::array<std::uint32_t, 2 * stream::MASKED_VOICES> at;
        std::size_t n = 0;
        for (module::io::VoiceMask rest = first < 64 ? named & (named - 1) : 0; rest != 0; rest &= rest - 1)
            at[n++] = static_cast<std::uint32_t>(std::countr_zero(rest) * 2);
        // From 64 the voices the further word names after the first, then every voice from 128 up.
        const module::io::VoiceMask after_high =
            first < 64 ? named_high : named_high & ~module::io::voices_below(first - 64 + 1);
        const std::size_t past =
            sounding > stream::MASKED_VOICES ? sounding - std::max<std::size_t>(first + 1, stream::MASKED_VOICES) : 0;
        if (n + static_cast<std::size_t>(std::popcount(after_high)) + past <= at.size()) {
            for (module::io::VoiceMask rest = after_high; rest != 0; rest &= rest - 1)
                at[n++] = static_cast<std::uint32_t>((64 + std::countr_zero(rest)) * 2);
            for (std::size_t v = sounding - past; v < sounding; ++v) at[n++] = static_cast<std::uint32_t>(v * 2);
            fold_pairs(in.samples, in.stride, first * 2, at.data(), n, silent_rest, out.samples, rows);
            ctx.output_sounding[0] = module::io::ALL_VOICES;
            return w1;
        }
    }
    // Voice by voice over the whole block: each output sample still adds its voices in voice
    // order, but the sums of different rows no longer wait for each other.
    const float* head = in.samples + first * w1;
    for (std::size_t t = 0; t < rows; ++t) std::copy_n(head + t * in.stride, w1, out.samples + t * out.stride);
    for (std::size_t v = first + 1; v < sounding; ++v) {
        if (!sounds(v)) continue;
        const float* voice = in.samples + v * w1;
        if (w1 == 2) {
            // Stereo voices, the usual case: the pair without a loop of its own.
            for (std::size_t t = 0; t < rows; ++t) {
                const float* x = voice + t * in.stride;
                float* o = out.samples + t * 2;
                o[0] += x[0];
                o[1] += x[1];
            }
            continue;
        }
        for (std::size_t t = 0; t < rows; ++t) {
            const float* x = voice + t * in.stride;
            float* o = out.samples + t * out.stride;
            for (std::size_t k = 0; k < w1; ++k) o[k] += x[k];
        }
    }
    if (silent_rest)
        for (std::size_t k = 0; k < rows * w1; ++k) out.samples[k] += 0.0f;
    ctx.output_sounding[0] = module::io::ALL_VOICES;
    return w1;
}

// Stereo voices whose live lanes the mask words cover (`High`: both words, else the first alone),
// a track's usual fold: the list of the voices the words name, without the divisions and the
// voices past the masks that the walk above pays for on every block.
template <bool High>
std::uint64_t fold_named_pairs(module::io::WideContext<1, 1>& ctx, const module::io::PortBuf& in, std::size_t live) {
    const auto& out = *ctx.outputs[0];
    VANTEL_ASSERT(out.stride == 2, "a fold writes one voice's worth of lanes");
    const std::size_t voices = in.stride / 2;
    const std::size_t upto = std::clamp<std::size_t>((live + 1) / 2, 1, std::max<std::size_t>(voices, 1));
    const module::io::VoiceMask flagged = module::io::voices_below(upto);
    const module::io::VoiceMask named = in.sounding & flagged;
    const module::io::VoiceMask flagged_high = High ? module::io::voices_below_high(upto) : 0;
    const module::io::VoiceMask named_high = High ? in.sounding_high & flagged_high : 0;
    if ((named | named_high) == 0) return silence(ctx, 2);
    // Every named voice's left lane in voice order; the first opens the sums.
    std::array<std::uint32_t, stream::MASKED_VOICES> at;
    std::size_t n = 0;
    for (module::io::VoiceMask rest = named; rest != 0; rest &= rest - 1)
        at[n++] = static_cast<std::uint32_t>(std::countr_zero(rest) * 2);
    if constexpr (High)
        for (module::io::VoiceMask rest = named_high; rest != 0; rest &= rest - 1)
            at[n++] = static_cast<std::uint32_t>((64 + std::countr_zero(rest)) * 2);
    fold_pairs(in.samples, in.stride, at[0], at.data() + 1, n - 1,
               upto < voices || named != flagged || named_high != flagged_high, out.samples, ctx.rows);
    ctx.output_sounding[0] = module::io::ALL_VOICES;
    return 2;
}

}  // namespace

std::optional<std::uint64_t> VoiceFold::process_wide(module::io::WideContext<1, 1>& ctx) const {
    if (!ctx.inputs[0] || !ctx.outputs[0]) return std::nullopt;
    const stream::StreamShape in_shape = ctx.input_shapes[0];
    // Read in place: a copy of the record had cost every block its loads and stores.
    const module::io::PortBuf& in = *ctx.inputs[0];
    // Only the voices that hold live lanes are summed. The silent ones beyond are +0, and adding
    // +0 any number of times is adding it once (it turns a -0 sum into +0), so one addition
    // stands for all of them. Voices the input's mask calls silent are +0 throughout and are left
    // out too: adding +0 only turns a -0 sum into +0, wherever it is added, so the one addition
    // at the end stands for every voice left out.
    const std::size_t live = std::min(ctx.input_live[0], in.stride);
    if (in_shape.spatial != 2 || in_shape.unison != 1) return fold_any(ctx);
    if (live <= 2 * 64) return fold_named_pairs<false>(ctx, in, live);
    if (live <= 2 * stream::MASKED_VOICES) return fold_named_pairs<true>(ctx, in, live);
    return fold_any(ctx);
}

}  // namespace vantel_dsp::modules::voice_fold

template class VANTEL_PACK_OF(vantel_dsp::modules::voice_fold::VoiceFold);
