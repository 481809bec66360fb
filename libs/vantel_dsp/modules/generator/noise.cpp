#include "vantel_dsp/modules/generator/noise.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vantel_dsp/module/column_fill.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::noise {

std::uint32_t lane_seed(std::size_t lane) {
    // A zero state would never leave zero.
    const std::uint32_t s = (static_cast<std::uint32_t>(lane) * 0x9E3779B9u) ^ kLaneZeroSeed;
    return s == 0 ? 0x9E3779B9u : s;
}

// Whether the clock sample `x` crosses the voice's threshold upwards; the voice keeps it as the
// last clock either way. The sample loop and the block path both step the clock through here.
namespace {
bool clock_rises(NoiseVoice& voice, float x) noexcept {
    const bool rises = x > voice.threshold && voice.threshold > voice.last_clock;
    voice.last_clock = x;
    return rises;
}

// Whether any of `n` lanes rises through its threshold at clock values x[l * step], as
// `clock_rises` asks it, four lanes a step.
bool any_rises(const float* x, std::size_t step, const float* threshold, const float* last, std::size_t n) noexcept {
    using F4 = float __attribute__((vector_size(16)));
    using I4 = std::int32_t __attribute__((vector_size(16)));
    I4 any{};
    std::size_t l = 0;
    for (; l + 4 <= n; l += 4) {
        F4 c;
        if (step == 0) {
            c = F4{x[0], x[0], x[0], x[0]};
        } else {
            std::memcpy(&c, x + l, sizeof c);
        }
        F4 t;
        F4 p;
        std::memcpy(&t, threshold + l, sizeof t);
        std::memcpy(&p, last + l, sizeof p);
        any |= (c > t) & (t > p);
    }
    bool rises = (any[0] | any[1] | any[2] | any[3]) != 0;
    for (; l < n; ++l) rises |= (x[l * step] > threshold[l]) & (threshold[l] > last[l]);
    return rises;
}
// Whether each of `n` values is at least zero (so none is NaN), four a compare.
bool all_at_least_zero(const float* values, std::size_t n) noexcept {
    using F4 = float __attribute__((vector_size(16)));
    using I4 = std::int32_t __attribute__((vector_size(16)));
    I4 every = ~I4{};
    std::size_t l = 0;
    for (; l + 4 <= n; l += 4) {
        F4 v;
        std::memcpy(&v, values + l, sizeof v);
        every &= v >= F4{};
    }
    bool at_least = (every[0] & every[1] & every[2] & every[3]) != 0;
    for (; l < n; ++l) at_least &= values[l] >= 0.0f;
    return at_least;
}
// Bit l set where values[l] is anything but +0, of `n` values (at most 64), four a compare where
// the build has vectors.
std::uint64_t nonzero_lanes(const float* values, std::size_t n) noexcept {
    std::uint64_t mask = 0;
    std::size_t l = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto zeros = [&](std::size_t at) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + at)), zero);
    };
    // Sixteen at a time, their compares narrowed to one byte each for a single mask.
    for (; l + 16 <= n; l += 16) {
        const __m128i low = _mm_packs_epi32(zeros(l), zeros(l + 4));
        const __m128i high = _mm_packs_epi32(zeros(l + 8), zeros(l + 12));
        const int is_zero = _mm_movemask_epi8(_mm_packs_epi16(low, high));
        mask |= static_cast<std::uint64_t>(~is_zero & 0xFFFF) << l;
    }
    for (; l + 4 <= n; l += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + l));
        const int is_zero = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, zero)));
        mask |= static_cast<std::uint64_t>(~is_zero & 0xF) << l;
    }
#endif
    for (; l < n; ++l) mask |= static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(values[l]) != 0) << l;
    return mask;
}
}  // namespace

float Noise::draw(NoiseVoice& voice) const noexcept {
    std::uint32_t s = voice.rng;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    voice.rng = s;
    const float w = static_cast<float>(static_cast<std::int32_t>(s)) * 4.656612873077393e-10f;
    const float p = state.color.value * 0.99f;
    const float y = voice.filtered * p + w * (1.0f - p);
    voice.filtered = y;
    voice.held = y;
    return y;
}

module::processor::Outputs<1> Noise::tick_mut(NoiseVoice& voice, const module::processor::Inputs<1>& in, float) const {
    if (in[0]) {
        if (!clock_rises(voice, *in[0])) return {voice.held};
    }
    return {draw(voice)};
}

// A pan swing's Noise runs a lane per voice of its track, and a lane draws only on its clock's
// rises, a few a note: most blocks change no lane. So the rises are looked for only where they can
// be, in the lanes of the voices the clock may sound in (a silent voice's clock is +0 throughout,
// which never rises through a threshold of at least +0) and in its rows before its repeat record
// (a row equal to the one before cannot rise); and where the output's memory still holds this
// socket's block before, only the lanes whose value differs from the one it ends on are stored.
// Each lane draws from its own generator, so the order in which lanes draw changes no value.
std::uint64_t Noise::clocked_block(module::io::WideContext<1, 1>& ctx, std::span<NoiseVoice> voices,
                                   bool direct) const {
    using module::io::NO_REPEATS;
    using module::io::VoiceMask;
    const module::io::PortBuf& clock = *ctx.inputs[0];
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const std::size_t lanes = ctx.lanes;
    const std::size_t rows = ctx.rows;
    const std::size_t per_voice = ctx.shape.lanes_per_voice();
    const std::size_t scan =
        clock.repeats_from == NO_REPEATS ? rows : std::clamp<std::size_t>(clock.repeats_from, 1, rows);
    const std::size_t kept_from = out.kept_repeats_from;
    if (per_voice == 1 && scan == 1 && kept_from <= 1) return held_clock_block(ctx, voices, direct);
    std::array<float, kRowWiseLanes> last;
    std::array<float, kRowWiseLanes> threshold;
    std::array<float, kRowWiseLanes> held;
    // A voice sounds when one of its lanes holds anything but +0 in some row of the block: from
    // the start, or from a draw. Those from 128 up have no bit.
    VoiceMask sounding = 0;
    VoiceMask sounding_high = 0;
    const auto sounds = [&](std::size_t l) {
        const std::size_t v = l / per_voice;
        if (v < 64) {
            sounding |= VoiceMask{1} << v;
        } else if (v < stream::MASKED_VOICES) {
            sounding_high |= VoiceMask{1} << (v - 64);
        }
    };
    // Each lane's last clock is its clock's last row whatever the rows between do, and a draw reads
    // none of it, so it is stored in the one pass that gathers the lanes' states: most of a block's
    // work, with most lanes never rising.
    const float* x_end = clock.samples + (rows - 1) * clock.stride;
    const std::size_t end_step = direct ? 1 : 0;
    // Four lanes a step: a lane's own work is a few moves, which the loop's steps had matched.
#pragma GCC unroll 4
    for (std::size_t l = 0; l < lanes; ++l) {
        NoiseVoice& v = voices[l];
        last[l] = v.last_clock;
        v.last_clock = x_end[l * end_step];
        threshold[l] = v.threshold;
        held[l] = v.held;
    }
    // Tested once gathered, four a compare: a compare and a flag a lane had lengthened the gather.
    const bool thresholds_above_zero = all_at_least_zero(threshold.data(), lanes);
    if (per_voice == 1) {
        sounding = nonzero_lanes(held.data(), std::min<std::size_t>(lanes, 64));
        if (lanes > 64) sounding_high = nonzero_lanes(held.data() + 64, std::min<std::size_t>(lanes, 128) - 64);
    } else {
        for (std::size_t l = 0; l < lanes; ++l)
            if (std::bit_cast<std::uint32_t>(held[l]) != 0) sounds(l);
    }
    // The clock's lanes that may rise, as runs: every lane where a threshold below zero would let
    // a +0 clock rise.
    const std::size_t clock_voices = (lanes + per_voice - 1) / per_voice;
    module::io::LaneRuns runs;
    if (!thresholds_above_zero || !direct) {
        runs.count = 0;
        if (!thresholds_above_zero || (clock.sounding & 1) != 0) runs.runs[runs.count++] = {0, lanes};
    } else {
        runs.cut(clock.sounding, clock_voices, per_voice, clock.sounding_high);
        // Past its live lanes a clock reads +0.
        const std::size_t live = std::min(lanes, ctx.input_live[0]);
        for (std::size_t k = 0; k < runs.count; ++k) {
            runs.runs[k].first = std::min(runs.runs[k].first, live);
            runs.runs[k].end = std::min(runs.runs[k].end, live);
        }
    }
    // Where the memory holds this socket's block before, its rows from `kept_row` on hold that
    // block's last row (its lanes past that block's count +0), which is kept as `ends_on`.
    const bool kept = kept_from != NO_REPEATS && std::max<std::size_t>(kept_from, 1) <= rows;
    const std::size_t kept_row = kept ? std::max<std::size_t>(kept_from, 1) - 1 : rows;
    std::array<float, kRowWiseLanes> ends_on;
    if (kept) std::memcpy(ends_on.data(), out.samples + kept_row * out.stride, lanes * sizeof(float));
    // The rows that may rise or that the memory does not hold are stored whole, each after its
    // rises; the rest hold the lanes' last values.
    const std::size_t whole_rows = std::max(scan, kept_row);
    // Where every row of the memory holds the block before's last (its kept record at most 1) and
    // that row is each lane's value, no row need be stored at all: a lane that draws is stored down
    // its column from its draw on, a later draw over it from its own. A pan swing's clock moves
    // within a block on a row or two, and its lanes draw on few of them.
    const bool rows_held =
        kept && kept_row == 0 && std::memcmp(held.data(), ends_on.data(), lanes * sizeof(float)) == 0;
    std::size_t last_change = 0;
    const auto rows_from_rises = [&](auto lane_step) {
        constexpr std::size_t k_step = decltype(lane_step)::value;
        for (std::size_t r = 0; r < whole_rows; ++r) {
            // A row equal to the one before, bit for bit, cannot rise: each lane's clock would have
            // to lie above its threshold and its threshold above that same value. A clock moves on
            // a row or two of a block (a tick's retrigger), and the test of every lane in every row
            // had been most of such a block.
            if (r < scan &&
                (r == 0 || std::memcmp(clock.samples + r * clock.stride, clock.samples + (r - 1) * clock.stride,
                                       (k_step == 0 ? 1 : lanes) * sizeof(float)) != 0)) {
                const float* x = clock.samples + r * clock.stride;
                // Lane for lane, a lane's last clock past row 0 is its clock's row before, read
                // there rather than kept row by row.
                constexpr bool kept_last = k_step == 0;
                const float* before = kept_last || r == 0 ? last.data() : x - clock.stride;
                for (std::size_t k = 0; k < runs.count; ++k) {
                    const std::size_t a = runs.runs[k].first;
                    const std::size_t b = runs.runs[k].end;
                    if (a >= b) continue;
                    if (!any_rises(x + a * k_step, k_step, threshold.data() + a, before + a, b - a)) [[likely]] {
                        if constexpr (kept_last)
                            for (std::size_t l = a; l < b; ++l) last[l] = x[l * k_step];
                        continue;
                    }
                    for (std::size_t l = a; l < b; ++l) {
                        const float c = x[l * k_step];
                        // As `clock_rises` asks it.
                        const bool rises = (c > threshold[l]) & (threshold[l] > before[l]);
                        if constexpr (kept_last) last[l] = c;
                        if (rises) [[unlikely]] {
                            held[l] = draw(voices[l]);
                            if (std::bit_cast<std::uint32_t>(held[l]) != 0) sounds(l);
                            last_change = r;
                            if (rows_held) module::fill_column(out.samples + l, out.stride, r, rows, held[l]);
                        }
                    }
                }
            }
            if (!rows_held) std::memcpy(out.samples + r * out.stride, held.data(), lanes * sizeof(float));
        }
    };
    if (direct) {
        rows_from_rises(std::integral_constant<std::size_t, 1>{});
    } else {
        rows_from_rises(std::integral_constant<std::size_t, 0>{});
    }
    if (!rows_held && whole_rows < rows && std::memcmp(held.data(), ends_on.data(), lanes * sizeof(float)) != 0) {
        // Only a memory that holds the block before leaves rows to here, and in most blocks it
        // already holds every lane's value.
        std::array<std::uint16_t, kRowWiseLanes> differ;
        std::size_t n = 0;
        for (std::size_t l = 0; l < lanes; ++l) {
            differ[n] = static_cast<std::uint16_t>(l);
            n += std::bit_cast<std::uint32_t>(held[l]) != std::bit_cast<std::uint32_t>(ends_on[l]);
        }
        if (n * 4 > lanes) {
            for (std::size_t r = whole_rows; r < rows; ++r)
                std::memcpy(out.samples + r * out.stride, held.data(), lanes * sizeof(float));
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t l = differ[k];
                for (std::size_t r = whole_rows; r < rows; ++r) out.samples[r * out.stride + l] = held[l];
            }
        }
    }
    ctx.output_sounding[0] = sounding;
    ctx.output_sounding_high = sounding_high;
    ctx.output_repeats_from[0] = last_change + 1;
    return lanes;
}

// The block most of a pan swing's blocks are: its clock holds row 0 throughout, and the memory
// holds the block before in every row, so each lane may draw on row 0 alone and holds its value
// from there. A clock's lane that sounds nowhere reads +0 and cannot rise through a threshold of
// at least +0, so asking every lane finds the rises the runs of its sounding voices would.
std::uint64_t Noise::held_clock_block(module::io::WideContext<1, 1>& ctx, std::span<NoiseVoice> voices,
                                      bool direct) const {
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const float* x = ctx.inputs[0]->samples;
    const std::size_t lanes = ctx.lanes;
    const float* const row0 = out.samples;
    const std::size_t clock_values = direct ? lanes : 1;
    HeldLook& look = held_look_;
    if (look.lanes == lanes && look.direct == direct &&
        std::memcmp(x, look.clock.data(), clock_values * sizeof(float)) == 0 &&
        std::memcmp(row0, look.row.data(), lanes * sizeof(float)) == 0 &&
        std::memcmp(voices.data(), look.voices.data(), lanes * sizeof(NoiseVoice)) == 0) {
        ctx.output_sounding[0] = look.sounding;
        ctx.output_sounding_high = look.sounding_high;
        ctx.output_repeats_from[0] = 1;
        held_block_ = true;
        return lanes;
    }
    // Mostly no lane's clock has moved since the block before ended (a value equal to the last
    // cannot rise past a threshold above it) and the memory's row 0 holds every lane's value:
    // then nothing is stored, and that is asked first with loads and bit tests alone, no compare
    // of floats.
    const auto unchanged = [&](auto lane_step) {
        constexpr std::size_t k_step = decltype(lane_step)::value;
        std::uint32_t moved = 0;
#pragma GCC unroll 4
        for (std::size_t l = 0; l < lanes; ++l) {
            const NoiseVoice& v = voices[l];
            moved |= (std::bit_cast<std::uint32_t>(x[l * k_step]) ^ std::bit_cast<std::uint32_t>(v.last_clock)) |
                     (std::bit_cast<std::uint32_t>(v.held) ^ std::bit_cast<std::uint32_t>(row0[l]));
        }
        return moved == 0;
    };
    const bool still = direct ? unchanged(std::integral_constant<std::size_t, 1>{})
                              : unchanged(std::integral_constant<std::size_t, 0>{});
    if (!still) {
        const std::size_t step = direct ? 1 : 0;
        std::uint32_t differ = 0;
        for (std::size_t l = 0; l < lanes; ++l) {
            NoiseVoice& v = voices[l];
            const float c = x[l * step];
            // As `clock_rises` asks it.
            if ((c > v.threshold) & (v.threshold > v.last_clock)) [[unlikely]]
                draw(v);
            v.last_clock = c;
            differ |= std::bit_cast<std::uint32_t>(v.held) ^ std::bit_cast<std::uint32_t>(row0[l]);
        }
        // Only a lane that drew (or whose voice was changed since) is stored, in every row.
        if (differ != 0)
            for (std::size_t l = 0; l < lanes; ++l) {
                const float held = voices[l].held;
                if (std::bit_cast<std::uint32_t>(held) == std::bit_cast<std::uint32_t>(row0[l])) continue;
                module::fill_column(out.samples + l, out.stride, 0, ctx.rows, held);
            }
    }
    // Row 0 now holds every lane's value, as every row does.
    ctx.output_sounding[0] = nonzero_lanes(row0, std::min<std::size_t>(lanes, 64));
    ctx.output_sounding_high = lanes > 64 ? nonzero_lanes(row0 + 64, std::min<std::size_t>(lanes, 128) - 64) : 0;
    ctx.output_repeats_from[0] = 1;
    // Each lane's last clock is now the clock's row 0 and its held value the output's.
    look.lanes = lanes;
    look.direct = direct;
    look.sounding = ctx.output_sounding[0];
    look.sounding_high = ctx.output_sounding_high;
    std::memcpy(look.voices.data(), voices.data(), lanes * sizeof(NoiseVoice));
    std::memcpy(look.clock.data(), x, clock_values * sizeof(float));
    std::memcpy(look.row.data(), row0, lanes * sizeof(float));
    held_block_ = true;
    return lanes;
}

std::optional<std::uint64_t> Noise::process_wide(module::io::WideContext<1, 1>& ctx,
                                                 std::span<NoiseVoice> voices) const {
    held_block_ = false;
    if (!ctx.outputs[0]) return std::nullopt;
    const auto& clock = ctx.inputs[0];
    const bool direct = clock && clock->stride != 1;
    if (direct && !(ctx.input_shapes[0] == ctx.shape && clock->stride == ctx.shape.lanes())) return std::nullopt;
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const std::size_t lanes = ctx.lanes;
    const std::size_t rows = ctx.rows;
    if (lanes > voices.size() || lanes > out.stride) return std::nullopt;
    if (clock && lanes <= kRowWiseLanes) return clocked_block(ctx, voices, direct);
    for (std::size_t l = 0; l < lanes; ++l) {
        NoiseVoice& v = voices[l];
        float* y = out.samples + l;
        if (!clock) {
            for (std::size_t r = 0; r < rows; ++r) y[r * out.stride] = draw(v);
            continue;
        }
        const float* x = clock->samples + (direct ? l : 0);
        for (std::size_t r = 0; r < rows; ++r) {
            y[r * out.stride] = clock_rises(v, x[r * clock->stride]) ? draw(v) : v.held;
        }
    }
    return lanes;
}

}  // namespace vantel_dsp::modules::noise

template class VANTEL_PACK_OF(vantel_dsp::modules::noise::Noise);
