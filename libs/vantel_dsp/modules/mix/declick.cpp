#include "vantel_dsp/modules/mix/declick.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vantel_dsp/avx_choice.hpp"
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
#include <immintrin.h>
#endif

#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/module/quiet_lanes.hpp"
#include "vantel_dsp/module/steady_lanes.hpp"

namespace vantel_dsp::modules::declick {

FadeMs fade_ms(FadeTime fade) {
    switch (fade) {
        case FadeTime::Sharp: return {0.18f, 0.48f};
        case FadeTime::OpenMPT: return {0.363f, 0.952f};
        case FadeTime::Soft: return {2.0f, 2.0f};
        case FadeTime::Softest: return {5.0f, 5.0f};
    }
    return {0.363f, 0.952f};
}

std::uint32_t fade_samples(float ms, float dt) {
    // In double precision from the single-precision period: 5 ms at 1/44,100 s is 220.500004
    // samples, 221 once rounded.
    const double n = std::round(static_cast<double>(ms) / 1000.0 / static_cast<double>(dt));
    if (!(n >= 1.0)) return 1;
    const double top = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
    return n >= top ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(n);
}

namespace {
// Whether the wide rows' compares take the AVX encoding.
AvxChoice g_avx;
}  // namespace

bool take_avx_kernels(bool wanted) noexcept { return g_avx.take(wanted); }

namespace {
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
// Whether the first `n` (at least 8) values of `now` read as those of `before` by value (a NaN
// differs), as the SSE2 `same_values` compares them, eight lanes a step.
[[gnu::noinline, gnu::target("avx")]] bool same_values_avx(const float* now, const float* before,
                                                           std::size_t n) noexcept {
    __m256 any = _mm256_cmp_ps(_mm256_loadu_ps(now + n - 8), _mm256_loadu_ps(before + n - 8), _CMP_NEQ_UQ);
    std::size_t j = 0;
    for (; j + 32 <= n; j += 32) {
        const __m256 d0 = _mm256_cmp_ps(_mm256_loadu_ps(now + j), _mm256_loadu_ps(before + j), _CMP_NEQ_UQ);
        const __m256 d1 = _mm256_cmp_ps(_mm256_loadu_ps(now + j + 8), _mm256_loadu_ps(before + j + 8), _CMP_NEQ_UQ);
        const __m256 d2 = _mm256_cmp_ps(_mm256_loadu_ps(now + j + 16), _mm256_loadu_ps(before + j + 16), _CMP_NEQ_UQ);
        const __m256 d3 = _mm256_cmp_ps(_mm256_loadu_ps(now + j + 24), _mm256_loadu_ps(before + j + 24), _CMP_NEQ_UQ);
        any = _mm256_or_ps(any, _mm256_or_ps(_mm256_or_ps(d0, d1), _mm256_or_ps(d2, d3)));
    }
    for (; j + 8 <= n; j += 8)
        any = _mm256_or_ps(any, _mm256_cmp_ps(_mm256_loadu_ps(now + j), _mm256_loadu_ps(before + j), _CMP_NEQ_UQ));
    return _mm256_testz_ps(any, any) != 0;
}
#endif

// `module::io::same_bits`, rows wider than its inline reach by `module::io::same_bits_avx` where
// that is taken. Its inline rows of 4 to 16 lanes (an imported track's sixteen) are tested first,
// as it tests them, so that they pay no test of their own for the wider rows' choice.
[[gnu::always_inline]] inline bool same_bits(const float* a, const float* b, std::size_t n) {
#if defined(__SSE2__)
    if (n >= 4 && n <= 16) return module::io::same_bits_few(a, b, n);
#endif
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
    if (n > 16 && g_avx.taken()) return module::io::same_bits_avx(a, b, n);
#endif
    return module::io::same_bits(a, b, n);
}

// Whether a gate moving from `last` to `g` starts a fade: a rise through 0.5 or a fall below -0.5.
bool crosses(float g, float last) { return (g >= 0.5f && last < 0.5f) || (g < -0.5f && last >= -0.5f); }

// Whether a block start holds the voice: its gate is up or it fades out.
bool held_at_start(const DeclickVoice& v) {
    return v.last_gate >= 0.5f || std::holds_alternative<DeclickVoice::FadingOut>(v.phase);
}

// `mask` with bit j (of the first 64) set to `on`.
std::uint64_t with_bit(std::uint64_t mask, std::size_t j, bool on) {
    if (j >= 64) return mask;
    const std::uint64_t bit = std::uint64_t{1} << j;
    return on ? mask | bit : mask & ~bit;
}

// Whether a block's gate row 0, `width` lanes wide, is the kept calm row's over `lanes` lanes: the
// voices are then as that row left them. Lanes past the gate's read its last lane, which is among
// those compared.
// Inline: the kept block asks it of most blocks, and the call cost a third of the comparison.
[[gnu::always_inline]] inline bool holds_calm_row(const Declick::CalmRow& calm, const float* gate, std::size_t width,
                                                  std::size_t lanes) {
    if (calm.lanes != lanes || calm.width != width) return false;
    return same_bits(gate, calm.gates.data(), std::min(width, lanes));
}

// `count` values `stride` apart from `at` set to `value`, four a step: a store a step had cost as
// many instructions again in the loop's own steps.
[[gnu::always_inline]] inline void fill_column(float* at, std::size_t stride, std::size_t count, float value) {
    std::size_t r = 0;
    for (; r + 4 <= count; r += 4) {
        at[r * stride] = value;
        at[(r + 1) * stride] = value;
        at[(r + 2) * stride] = value;
        at[(r + 3) * stride] = value;
    }
    for (; r < count; ++r) at[r * stride] = value;
}

// Whether the first `width` lanes of `now` read as those of `before` by value (a NaN differs), as
// the steady rows' test compares them.
[[gnu::always_inline]] inline bool same_values(const float* now, const float* before, std::size_t width) {
#if defined(__SSE2__)
    if (width >= 4) {
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
        if (width > 16 && g_avx.taken()) return same_values_avx(now, before, width);
#endif
        const auto differs = [&](std::size_t j) {
            return _mm_cmpneq_ps(_mm_loadu_ps(now + j), _mm_loadu_ps(before + j));
        };
        __m128 any = differs(width - 4);
        std::size_t j = 0;
        // Sixteen lanes a step over a router's 128: the loop's own steps had been a third of each four.
        for (; j + 16 <= width; j += 16)
            any = _mm_or_ps(
                any, _mm_or_ps(_mm_or_ps(differs(j), differs(j + 4)), _mm_or_ps(differs(j + 8), differs(j + 12))));
        for (; j + 4 <= width; j += 4) any = _mm_or_ps(any, differs(j));
        return _mm_movemask_ps(any) == 0;
    }
#endif
    bool same = true;
    for (std::size_t j = 0; j < width; ++j) same = same && now[j] == before[j];
    return same;
}

// Whether each row of a gate from row 1 to the block's end reads as the row before in its first
// `width` lanes, as `lanes_steady_from` answers it. The last row before the writer's record is
// compared first: the record mostly ends just past the gate's last change, so a gate that is not
// steady mostly shows it there, where the rows in order had been read up to it (some 7,000
// instructions over 128 lanes). Where that row is row 1 it is the whole test.
bool gate_steady(const float* samples, std::size_t stride, std::size_t repeats_from, module::io::VoiceMask sounding,
                 std::size_t rows, std::size_t width) {
    const std::size_t to = std::min(rows, std::max<std::size_t>(repeats_from, 2));
    const float* last = samples + (to - 1) * stride;
    if (!same_values(last, last - stride, width)) return false;
    if (to <= 2) return true;
    const module::io::PortBuf gate{samples, rows * stride, stride, sounding, repeats_from};
    return module::io::lanes_steady_from(gate, 1, to - 1, width);
}

// Rows 1 on of the first `lanes` lanes of `out` made row 0's. Memory that keeps this output's
// block before holds, by that block's repeat record, each lane's last value from the record's row
// on, and before it too in every lane that block did not walk (`walked`): a block that steps one
// voice after a calm one, or a calm one after a fade, moves a lane or two, so only the lanes whose
// row 0 differs from the memory's last row in any bit, and the lanes walked, are written down
// their columns. Past a few such lanes the whole rows are copied.
void spread_row_0(const module::io::PortBufMut& out, std::size_t lanes, std::size_t rows,
                  const Declick::WalkedLanes& walked) {
    if (rows < 2) return;
    const std::size_t kept_from = out.kept_repeats_from;
    if (kept_from <= 1 || (kept_from <= rows && walked.known && lanes <= 128)) {
        constexpr std::size_t kFew = 16;
        std::array<std::size_t, kFew> moved;
        std::size_t count = 0;
        const float* y = out.samples;
        const float* kept = y + (rows - 1) * out.stride;
        const bool any_walked = kept_from > 1 && (walked.lanes[0] | walked.lanes[1]) != 0;
#if defined(__SSE2__)
        // Up to 128 lanes, the lanes to write are found as masks, four lanes a compare: a lane
        // at a time, the test of its walked bit and its compare had cost some five instructions
        // a lane of a router's 128. The same lanes, and the same choice past `kFew` of them.
        if (lanes <= 128) {
            std::array<std::uint64_t, 2> write{};
            std::size_t l = 0;
            for (; l + 4 <= lanes; l += 4) {
                const __m128i same = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + l)),
                                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + l)));
                const auto differs = static_cast<std::uint64_t>(~_mm_movemask_ps(_mm_castsi128_ps(same)) & 0xF);
                // A group of four never crosses a word's end: the groups start at multiples of 4.
                write[l / 64] |= differs << (l % 64);
            }
            for (; l < lanes; ++l)
                if (std::bit_cast<std::uint32_t>(y[l]) != std::bit_cast<std::uint32_t>(kept[l]))
                    write[l / 64] |= std::uint64_t{1} << (l % 64);
            if (any_walked) {
                write[0] |= walked.lanes[0] & module::io::voices_below(std::min<std::size_t>(lanes, 64));
                write[1] |= walked.lanes[1] & module::io::voices_below_high(lanes);
            }
            for (std::size_t w = 0; w < 2; ++w)
                for (std::uint64_t m = write[w]; m != 0; m &= m - 1) {
                    if (count == kFew) {
                        out.repeat_row(0, lanes, rows);
                        return;
                    }
                    moved[count++] = 64 * w + static_cast<std::size_t>(std::countr_zero(m));
                }
            for (std::size_t i = 0; i < count; ++i)
                fill_column(out.samples + out.stride + moved[i], out.stride, rows - 1, y[moved[i]]);
            return;
        }
#endif
        std::size_t j = 0;
        for (; j < lanes; ++j) {
            const bool walked_here = any_walked && (walked.lanes[j / 64] >> (j % 64) & 1) != 0;
            if (!walked_here && std::bit_cast<std::uint32_t>(y[j]) == std::bit_cast<std::uint32_t>(kept[j])) continue;
            if (count == kFew) break;
            moved[count++] = j;
        }
        if (j == lanes) {
            for (std::size_t i = 0; i < count; ++i) {
                fill_column(out.samples + out.stride + moved[i], out.stride, rows - 1, y[moved[i]]);
            }
            return;
        }
    }
    out.repeat_row(0, lanes, rows);
}
}  // namespace

float DeclickVoice::step(float g, std::uint32_t in, std::uint32_t out, bool& edge) {
    if (g >= 0.5f && last_gate < 0.5f) {
        phase = FadingIn{in, in};
        edge = true;
    } else if (g < -0.5f && last_gate >= -0.5f) {
        phase = FadingOut{out, out};
        edge = true;
    }
    last_gate = g;
    if (auto* f = std::get_if<FadingIn>(&phase)) {
        const float gain = 1.0f - static_cast<float>(f->remaining) / static_cast<float>(f->length);
        if (--f->remaining == 0) phase = Open{};
        return gain;
    }
    if (auto* f = std::get_if<FadingOut>(&phase)) {
        const float gain = static_cast<float>(f->remaining) / static_cast<float>(f->length);
        if (--f->remaining == 0) phase = Closed{};
        return gain;
    }
    return std::holds_alternative<Open>(phase) ? 1.0f : 0.0f;
}

void Declick::pre_block(std::span<DeclickVoice> voices) {
    kept_unwritten = false;
    write_hold(voices);
}

void Declick::write_hold(std::span<const DeclickVoice> voices) {
    if (!held.known) {
        std::uint64_t mask = 0;
        const std::size_t n = std::min<std::size_t>(voices.size(), 64);
        for (std::size_t i = 0; i < n; ++i)
            if (held_at_start(voices[i])) mask |= std::uint64_t{1} << i;
        held = HeldVoices{mask, true};
    }
    hold_writer.write(held.mask);
}

// Every row is written over the lanes published, and only row 0 is read back once written: the
// engine leaves the output uncleared before the block (`writes_whole_blocks`).
std::optional<std::uint64_t> Declick::process_wide(module::io::WideContext<1, 1>& ctx, std::span<DeclickVoice> voices) {
    const auto& gate = ctx.inputs[0];
    const auto& out = ctx.outputs[0];
    // Known again only once this block has written the output.
    const WalkedLanes walked_before = walked;
    walked.known = false;
    if (!gate || gate->stride == 0) return 0;
    if (!out) return 0;
    const auto dt_bits = std::bit_cast<std::uint32_t>(ctx.dt);
    if (!lengths.known || lengths.fade != state.fade || lengths.dt_bits != dt_bits) {
        const FadeMs ms = fade_ms(state.fade);
        lengths = FadeLengths{state.fade, dt_bits, fade_samples(ms.in, ctx.dt), fade_samples(ms.out, ctx.dt), true};
    }
    const std::uint32_t in_len = lengths.in;
    const std::uint32_t out_len = lengths.out;
    const std::size_t lanes = std::max<std::size_t>(std::min(ctx.lanes, voices.size()), 1);
    const std::size_t rows = ctx.rows;
    const std::size_t width = gate->stride;
    std::uint64_t edges = 0;
    const std::size_t own = std::min(width, lanes);

    // Row 0 over calm voices (open or closed, none fading) whose gates cross no threshold there:
    // each gain is 1 or 0. False at the first voice that fades or whose gate crosses, the lanes
    // before it stepped as `step` steps them: stepping them again on that row changes nothing.
    // A gate that holds the bits of the voice's last one crosses nothing (a NaN neither rises
    // nor falls): most voices of a steady block are only looked at.
    const auto calm_row = [&]() {
        const float* g = gate->samples;
        float* y = out->samples;
        const auto calm_voice = [&](std::size_t j, float x) {
            DeclickVoice& v = voices[j];
            if (v.fading()) return false;
            if (std::bit_cast<std::uint32_t>(x) != std::bit_cast<std::uint32_t>(v.last_gate)) {
                if (crosses(x, v.last_gate)) return false;
                v.last_gate = x;
                // Not fading, so only the gate holds it.
                held.mask = with_bit(held.mask, j, x >= 0.5f);
            }
            y[j] = std::holds_alternative<DeclickVoice::Open>(v.phase) ? 1.0f : 0.0f;
            return true;
        };
        // Lanes past the gate's read its last lane.
        for (std::size_t j = 0; j < own; ++j)
            if (!calm_voice(j, g[j])) return false;
        for (std::size_t j = own; j < lanes; ++j)
            if (!calm_voice(j, g[width - 1])) return false;
        return true;
    };

    // Whether memory that keeps this output's block before, one row throughout (the lanes past
    // its count +0), holds the calm block's rows already; found by `calm_kept` before row 0 is
    // written, otherwise once it is.
    std::optional<bool> rows_kept;
    // The voices as the kept calm row left them: their gates bit for bit what they were then.
    // (Called only for blocks of two rows or more.)
    const auto calm_kept = [&]() {
        if (!holds_calm_row(calm, gate->samples, width, lanes)) return false;
        // Memory whose row 1 holds the kept gains holds them in row 0 too, by its record.
        if (out->kept_repeats_from <= 1) rows_kept = same_bits(out->samples + out->stride, calm.gains.data(), lanes);
        if (!rows_kept.value_or(false)) std::memcpy(out->samples, calm.gains.data(), lanes * sizeof(float));
        return true;
    };
    const auto keep_calm_row = [&]() {
        if (lanes > CalmRow::kLanes) {
            calm.lanes = 0;
            return;
        }
        std::memcpy(calm.gates.data(), gate->samples, own * sizeof(float));
        std::memcpy(calm.gains.data(), out->samples, lanes * sizeof(float));
        calm.lanes = lanes;
        calm.width = width;
    };

    std::size_t from = 0;
    // Lane j reads lane min(j, width - 1) of the gate: the lanes past those are not compared. A
    // steady gate over calm voices gives one value per lane for the whole block, unless its first
    // sample starts a fade.
    bool calm_block = false;
    if (rows > 1) {
        // A gate whose record says each row repeats row 0 bit for bit, with row 0 the kept calm
        // row's, is steady without comparing its rows: the kept row passed that comparison, so it
        // holds no NaN in the lanes compared.
        const bool repeats = gate->repeats_from <= 1;
        if (repeats && calm_kept()) {
            calm_block = true;
        } else if (gate_steady(gate->samples, width, gate->repeats_from, gate->sounding, rows,
                               // The lanes past the last voice the gate's masks may sound in hold +0
                               // throughout.
                               std::min(own, module::io::sounding_reach(*gate, ctx.input_shapes[0].lanes_per_voice(),
                                                                        ctx.input_live[0])))) {
            // Under a repeat record the kept row was just compared and differs.
            calm_block = !repeats && calm_kept();
            if (!calm_block && calm_row()) {
                keep_calm_row();
                calm_block = true;
            }
        }
    }
    if (calm_block) {
        if (!rows_kept.value_or(false)) spread_row_0(*out, lanes, rows, walked_before);
        walked = WalkedLanes{{}, true};
        ctx.output_repeats_from[0] = 1;
        from = rows;
    }
    if (from < rows) {
        calm.lanes = 0;
        // Rows from `tail` on repeat it in every lane (the gate's repeat record).
        const std::size_t tail = std::min(gate->repeats_from, rows);
        const std::size_t last_row = tail == 0 ? 0 : tail - 1;
        const std::size_t ys = out->stride;
        // The calm voices whose gate holds its last bits in every row it has (up to `last_row`):
        // each writes one gain down the block and changes nothing. A calm voice whose last gate
        // was +0 and whose gate lane the writer's masks call +0 throughout is one without a look
        // at the rows (a voice never struck, or killed and closed, under a gate that routes it no
        // note); the others' rows, where a lane a voice, are found in one pass over the gate's
        // rows. All are written as whole rows, where a lane's own walk costs a comparison and a
        // store a row (a block that fades one voice walks every lane otherwise). A voice whose
        // gate was anything but +0 the block before is looked at: a gate the masks call +0 may
        // still have fallen at row 0.
        std::array<std::uint64_t, 2> still{};
        // The voices of the first 128 lanes whose phase is Open as the block starts.
        std::array<std::uint64_t, 2> open_voices{};
        {
            const auto quiet = module::io::quiet_lanes(gate, ctx.input_shapes[0].lanes_per_voice(), lanes);
            const std::size_t n = std::min<std::size_t>(lanes, 128);
            std::array<std::uint64_t, 2> calm_voices{};
            std::array<std::uint32_t, 128> last;
            // Each voice's last gate and phase are copied out in one plain pass, and the masks made
            // from the copies sixteen lanes a compare: the phase tested and a bit set a voice had
            // been most of a stepping block's pass over a router's 128 voices. The open voices are
            // named here too, for row 0's gains below (nothing steps a voice before those).
            std::array<std::uint8_t, 128> phases;
            // The compares below name the phases by their places in the variant.
            using Phase = decltype(DeclickVoice::phase);
            static_assert(std::is_same_v<std::variant_alternative_t<0, Phase>, DeclickVoice::Open> &&
                          std::is_same_v<std::variant_alternative_t<1, Phase>, DeclickVoice::FadingIn> &&
                          std::is_same_v<std::variant_alternative_t<2, Phase>, DeclickVoice::FadingOut>);
            for (std::size_t j = 0; j < n; ++j) {
                const DeclickVoice& v = voices[j];
                last[j] = std::bit_cast<std::uint32_t>(v.last_gate);
                phases[j] = static_cast<std::uint8_t>(v.phase.index());
            }
            std::size_t i = 0;
            std::array<std::uint64_t, 2> zero{};
#if defined(__SSE2__)
            for (; i + 16 <= n; i += 16) {
                const auto at = [&](std::size_t k) {
                    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(last.data() + i + k));
                };
                const __m128i z = _mm_setzero_si128();
                const __m128i zeros =
                    _mm_packs_epi16(_mm_packs_epi32(_mm_cmpeq_epi32(at(0), z), _mm_cmpeq_epi32(at(4), z)),
                                    _mm_packs_epi32(_mm_cmpeq_epi32(at(8), z), _mm_cmpeq_epi32(at(12), z)));
                const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(phases.data() + i));
                const __m128i fading =
                    _mm_or_si128(_mm_cmpeq_epi8(k, _mm_set1_epi8(1)), _mm_cmpeq_epi8(k, _mm_set1_epi8(2)));
                const __m128i opened = _mm_cmpeq_epi8(k, z);
                // A group of sixteen never crosses a word's end: the groups start at multiples of 16.
                const auto bits = [](__m128i m) {
                    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(m)));
                };
                calm_voices[i / 64] |= (~bits(fading) & 0xFFFF) << (i % 64);
                zero[i / 64] |= bits(zeros) << (i % 64);
                open_voices[i / 64] |= bits(opened) << (i % 64);
            }
#endif
            for (; i < n; ++i) {
                const std::uint64_t bit = std::uint64_t{1} << (i % 64);
                if (phases[i] != 1 && phases[i] != 2) calm_voices[i / 64] |= bit;
                if (last[i] == 0) zero[i / 64] |= bit;
                if (phases[i] == 0) open_voices[i / 64] |= bit;
            }
            still[0] = calm_voices[0] & zero[0] & quiet[0];
            still[1] = calm_voices[1] & zero[1] & quiet[1];
            // The calm voices left, looked for over the gate's rows up to the last of them. Past
            // 64 lanes too: a gate whose further word says nothing (a chain fed from a router's
            // later group) leaves every voice from 64 up to this pass, where each walked its lane
            // and wrote its column alone.
            const std::array<std::uint64_t, 2> left{calm_voices[0] & ~still[0], calm_voices[1] & ~still[1]};
            if (lanes <= 128 && own == lanes && (left[0] | left[1]) != 0) {
                const std::size_t reach = left[1] != 0 ? 64 + static_cast<std::size_t>(std::bit_width(left[1]))
                                                       : static_cast<std::size_t>(std::bit_width(left[0]));
                // Each lane's bits that any of rows 0 to `last_row` holds otherwise than its last gate.
                std::array<std::uint32_t, 128> differs;
                const float* const rows_from = gate->samples;
                std::size_t lane = 0;
#if defined(__SSE2__)
                // Sixteen lanes at a time down the rows, four lanes a word, the differences held in
                // registers to the last row: the pass over a router's 128 gates was most of a
                // stepping block's cost, and stored and loaded again on every row they cost as much
                // again as the rows' reads.
                {
                    const auto at = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
                    for (; lane + 16 <= reach; lane += 16) {
                        // A group of sixteen with no voice left to look at is not read: its
                        // differences are never asked (a group never crosses a word's end).
                        if (((left[lane / 64] >> (lane % 64)) & 0xFFFF) == 0) {
                            std::fill_n(differs.data() + lane, 16, ~std::uint32_t{0});
                            continue;
                        }
                        const __m128i l0 = at(last.data() + lane);
                        const __m128i l1 = at(last.data() + lane + 4);
                        const __m128i l2 = at(last.data() + lane + 8);
                        const __m128i l3 = at(last.data() + lane + 12);
                        __m128i d0 = _mm_setzero_si128();
                        __m128i d1 = d0;
                        __m128i d2 = d0;
                        __m128i d3 = d0;
                        const float* g = rows_from + lane;
                        for (std::size_t r = 0; r <= last_row; ++r, g += width) {
                            d0 = _mm_or_si128(d0, _mm_xor_si128(at(g), l0));
                            d1 = _mm_or_si128(d1, _mm_xor_si128(at(g + 4), l1));
                            d2 = _mm_or_si128(d2, _mm_xor_si128(at(g + 8), l2));
                            d3 = _mm_or_si128(d3, _mm_xor_si128(at(g + 12), l3));
                        }
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(differs.data() + lane), d0);
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(differs.data() + lane + 4), d1);
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(differs.data() + lane + 8), d2);
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(differs.data() + lane + 12), d3);
                    }
                    for (; lane + 4 <= reach; lane += 4) {
                        const __m128i l0 = at(last.data() + lane);
                        __m128i d0 = _mm_setzero_si128();
                        const float* g = rows_from + lane;
                        for (std::size_t r = 0; r <= last_row; ++r, g += width)
                            d0 = _mm_or_si128(d0, _mm_xor_si128(at(g), l0));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(differs.data() + lane), d0);
                    }
                }
#endif
                for (; lane < reach; ++lane) {
                    std::uint32_t d = 0;
                    const float* g = rows_from + lane;
                    for (std::size_t r = 0; r <= last_row; ++r, g += width)
                        d |= std::bit_cast<std::uint32_t>(*g) ^ last[lane];
                    differs[lane] = d;
                }
                std::array<std::uint64_t, 2> same{};
                std::size_t j = 0;
#if defined(__SSE2__)
                // Four lanes a compare, never across a word's end (the groups start at multiples of 4).
                for (; j + 4 <= reach; j += 4) {
                    const __m128i moved = _mm_loadu_si128(reinterpret_cast<const __m128i*>(differs.data() + j));
                    const auto held_bits = static_cast<std::uint64_t>(
                        _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(moved, _mm_setzero_si128()))));
                    same[j / 64] |= held_bits << (j % 64);
                }
#endif
                for (; j < reach; ++j)
                    if (differs[j] == 0) same[j / 64] |= std::uint64_t{1} << (j % 64);
                still[0] |= left[0] & same[0];
                still[1] |= left[1] & same[1];
            }
        }
        if ((still[0] | still[1]) != 0) {
            // Row 0 for every lane, then its copies; the other lanes write their own columns
            // whole over it.
            float* y = out->samples;
            const std::size_t n = std::min<std::size_t>(lanes, 128);
            std::size_t j = 0;
#if defined(__SSE2__)
            // Four lanes a store from the open voices' bits: 1 where the bit is set, +0 elsewhere.
            {
                const __m128i lane_bits = _mm_setr_epi32(1, 2, 4, 8);
                const __m128 one = _mm_set1_ps(1.0f);
                for (; j + 4 <= n; j += 4) {
                    const auto bits = static_cast<int>((open_voices[j / 64] >> (j % 64)) & 0xF);
                    const __m128i set = _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), lane_bits), lane_bits);
                    _mm_storeu_ps(y + j, _mm_and_ps(_mm_castsi128_ps(set), one));
                }
            }
#endif
            for (; j < n; ++j) y[j] = (open_voices[j / 64] >> (j % 64) & 1) != 0 ? 1.0f : 0.0f;
            for (; j < lanes; ++j) y[j] = std::holds_alternative<DeclickVoice::Open>(voices[j].phase) ? 1.0f : 0.0f;
            spread_row_0(*out, lanes, rows, walked_before);
        }
        // The first row from which every row repeats the row before in every lane.
        std::size_t settles = 1;
        // Lane by lane, the voices being independent: a fading voice, or one whose gate crosses
        // a threshold, steps; a calm one only compares its gate with its last gate, as the calm
        // row does, and fills its column once the gate repeats to the end of the block.
        const auto walk = [&](std::size_t j) __attribute__((always_inline)) {
            DeclickVoice& v = voices[j];
            const float* g = gate->samples + std::min(j, width - 1);
            float* y = out->samples + j;
            std::size_t r = from;
            // The row from which the lane holds one gain to the end of the block (`rows`: none).
            std::size_t holds_from = rows;
            while (r < rows) {
                if (!v.fading()) {
                    const float gain = std::holds_alternative<DeclickVoice::Open>(v.phase) ? 1.0f : 0.0f;
                    const std::size_t stretch = r;
                    bool crossed = false;
                    for (;;) {
                        // The rows before `last_row` whose gate holds the last gate's bits change
                        // nothing and take the gain: found by their bits alone, then written as
                        // one column, where each row's compare, store and test of the record's
                        // row had cost it some ten instructions.
                        const auto held_bits = std::bit_cast<std::uint32_t>(v.last_gate);
                        std::size_t held_to = r;
                        while (held_to < last_row && std::bit_cast<std::uint32_t>(g[held_to * width]) == held_bits)
                            ++held_to;
                        fill_column(y + r * ys, ys, held_to - r, gain);
                        r = held_to;
                        const float x = g[r * width];
                        if (std::bit_cast<std::uint32_t>(x) != held_bits) {
                            if (crosses(x, v.last_gate)) {
                                crossed = true;
                                break;
                            }
                            v.last_gate = x;
                        }
                        y[r * ys] = gain;
                        if (r >= last_row) {
                            if (r + 1 < rows) fill_column(y + (r + 1) * ys, ys, rows - r - 1, gain);
                            r = rows;
                            break;
                        }
                        // Below `last_row`, which lies within the block.
                        ++r;
                    }
                    if (!crossed) {
                        holds_from = stretch;
                        break;
                    }
                } else {
                    // A fade over rows whose gate crosses nothing: each row's gain as `step` gives
                    // it, without testing the phase again on every row. A crossing is left to
                    // `step`, which starts the new fade.
                    const auto fade = [&](auto& f, bool rising) {
                        std::uint32_t remaining = f.remaining;
                        const float length = static_cast<float>(f.length);
                        float last = v.last_gate;
                        while (r < rows) {
                            const float x = g[r * width];
                            if (crosses(x, last)) break;
                            last = x;
                            const float part = static_cast<float>(remaining) / length;
                            y[r * ys] = rising ? 1.0f - part : part;
                            ++r;
                            if (--remaining == 0) break;
                            if (r > last_row) {
                                // The rows left repeat the row just read (the gate's record), so
                                // none crosses and none is read: the fade's own gains alone, where
                                // the crossing's compares had cost most of each row.
                                const std::size_t n = std::min<std::size_t>(rows - r, remaining);
                                float* at = y + r * ys;
                                for (std::size_t k = 0; k < n; ++k, at += ys, --remaining) {
                                    const float left = static_cast<float>(remaining) / length;
                                    *at = rising ? 1.0f - left : left;
                                }
                                r += n;
                                break;
                            }
                        }
                        v.last_gate = last;
                        if (remaining != 0) {
                            f.remaining = remaining;
                        } else if (rising) {
                            v.phase = DeclickVoice::Open{};
                        } else {
                            v.phase = DeclickVoice::Closed{};
                        }
                    };
                    if (auto* in = std::get_if<DeclickVoice::FadingIn>(&v.phase)) {
                        fade(*in, true);
                    } else {
                        fade(*std::get_if<DeclickVoice::FadingOut>(&v.phase), false);
                    }
                    if (r >= rows) break;
                    if (!v.fading()) continue;
                }
                bool edge = false;
                y[r * ys] = v.step(g[r * width], in_len, out_len, edge);
                if (edge && j < 64) edges |= std::uint64_t{1} << j;
                ++r;
            }
            held.mask = with_bit(held.mask, j, held_at_start(v));
            settles = std::max(settles, std::min(holds_from + 1, rows));
        };
        // The still lanes change nothing, their held bits included: those stand as the block
        // before (or `pre_block`) left them, and an unknown set is worked out again before the
        // next block. Only the others are walked: in a stepping block of a router's 128 voices,
        // one or two.
        const std::size_t masked = std::min<std::size_t>(lanes, 128);
        for (module::io::VoiceMask m = ~still[0] & module::io::voices_below(std::min<std::size_t>(masked, 64)); m != 0;
             m &= m - 1)
            walk(static_cast<std::size_t>(std::countr_zero(m)));
        for (module::io::VoiceMask m = ~still[1] & module::io::voices_below_high(masked); m != 0; m &= m - 1)
            walk(64 + static_cast<std::size_t>(std::countr_zero(m)));
        for (std::size_t j = 128; j < lanes; ++j) walk(j);
        // The walked lanes hold their gains from their last calm stretches on, the others one gain
        // down the block: from the latest stretch's second row every row repeats the row before.
        // The record lets the next block find the memory its own, and readers skip the rows; a
        // lane that fades to the block's end leaves it at `rows`, which promises no row but still
        // names the memory this block's.
        if (lanes <= 128) {
            walked = WalkedLanes{{~still[0] & module::io::voices_below(std::min<std::size_t>(lanes, 64)),
                                  ~still[1] & module::io::voices_below_high(lanes)},
                                 true};
            ctx.output_repeats_from[0] = settles;
        }
    }
    hold_writer.write(edges);
    return lanes;
}

// The block `process_wide` finds calm with its kept row and its memory holding that row's gains:
// the gate repeats row 0 by its record or by its rows, row 0 is the calm row's, and the output's
// record and row 1 say the memory keeps the gains. That block writes nothing and changes no voice,
// mask or row; only the fade lengths it would work out again are declined here.
bool Declick::publish_kept_block(const module::cordman::Cordman<1, 1>& cords, buffer::BufferPool& pool,
                                 std::size_t rows, float dt, const stream::StreamShape& shape, std::size_t capacity) {
    // No calm row is kept past 128 lanes.
    if (calm.lanes == 0 || rows < 2 || capacity == 0) return false;
    if (!lengths.known || lengths.fade != state.fade || lengths.dt_bits != std::bit_cast<std::uint32_t>(dt))
        return false;
    const auto& list = cords.inputs[0];
    if (list.size() == 0 || !cords.output_sockets[0]) return false;
    // The gate as the loops look it up: unpublished, it is a block of no lanes.
    const auto p = pool.read_published(list[0].socket);
    if (p.live == 0 || p.lanes == 0) return false;
    // The lanes the loops hand the block: the gate's voices in the module's shape, within the
    // module's lanes.
    const std::uint64_t voices = module::detail::live_voices(p.live, p.shape);
    const auto lanes = static_cast<std::size_t>(
        std::max<std::uint64_t>(std::min<std::uint64_t>(voices * shape.lanes_per_voice(), capacity), 1));
    if (!holds_calm_row(calm, p.samples, static_cast<std::size_t>(p.lanes), lanes)) return false;
    // The output as the loops take it; memory whose record repeats row 0 from row 1 and whose
    // row 1 holds the gains holds them in every row.
    const auto block = pool.write_block<true>(*cords.output_sockets[0], capacity);
    if (rows * capacity > block.len || module::detail::read_repeats(block.kept_repeats_from) > 1) return false;
    if (!same_bits(block.samples + capacity, calm.gains.data(), lanes)) return false;
    // A gate whose writer promises no repeat of row 0 is steady where its rows read as row 0 in
    // every lane the block reads: `process_wide` compares those rows too, over the lanes its masks
    // may sound in, which are among these, and finds the block calm with its kept row. Most blocks
    // of an imported song whose gate's record promises nothing read steady lanes all the same.
    const std::size_t repeats = module::detail::read_repeats(p.repeats_from);
    if (repeats > 1) {
        // Mostly a record that calls the rows from row 2 repeating: row 1 alone against row 0,
        // where the whole test's set-up had cost several times the compare. That one compare is
        // made here, where the call to the whole test had cost a third of the kept block's own.
        const auto width = static_cast<std::size_t>(p.lanes);
        if (repeats == 2) {
            if (!same_values(p.samples + width, p.samples, std::min(width, lanes))) return false;
        } else if (!gate_steady(p.samples, width, repeats, p.sounding, rows, std::min(width, lanes))) {
            return false;
        }
    }
    // As the loops publish the block's answer: its lanes, with the promise of [+0, 1], every voice
    // said to sound, every row from row 1 repeating row 0. The memory held the block already, and
    // nothing was stored.
    const std::uint32_t word = module::detail::published(lanes) | static_cast<std::uint32_t>(buffer::kLiveWithinUnit);
    pool.publish_kept<true>(block.target, block.kept_repeats_from, word, capacity, module::io::ALL_VOICES,
                            module::detail::stored_repeats(1));
    kept_unwritten = true;
    return true;
}

}  // namespace vantel_dsp::modules::declick

template class VANTEL_PACK_OF(vantel_dsp::modules::declick::Declick);
