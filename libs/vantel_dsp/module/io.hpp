#pragma once
// Port views through which a kind's whole-block operation reads its inputs and writes its
// outputs. Blocks are row-major: row r, lane l at r x stride + l.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/stream.hpp"

namespace vantel_dsp::module::io {

// One lane of silence as long as the longest sub-block: what an input reads when nothing live
// feeds it.
inline constexpr std::size_t ZEROS_LEN = 256;
alignas(64) inline constexpr std::array<float, ZEROS_LEN> ZEROS{};

struct LaneBuf;

using stream::ALL_VOICES;
using stream::VoiceMask;

// A block's repeat record: every row from this one on repeats the row before bit for bit, in
// every lane. `NO_REPEATS` promises nothing.
inline constexpr std::size_t NO_REPEATS = static_cast<std::size_t>(-1);

// The voices below `voices` as a mask (voices from 64 up have no bit).
constexpr VoiceMask voices_below(std::size_t voices) noexcept {
    return voices >= 64 ? ALL_VOICES : (VoiceMask{1} << voices) - 1;
}
// The same of the further word: the voices from 64 below `voices` (those from 128 up have none).
constexpr VoiceMask voices_below_high(std::size_t voices) noexcept {
    return voices <= 64 ? VoiceMask{0} : voices_below(voices - 64);
}
// Whether every one of the first `voices` voices is silent under `sounding`.
constexpr bool all_quiet(VoiceMask sounding, std::size_t voices) noexcept {
    return voices <= 64 && (sounding & voices_below(voices)) == 0;
}
// The same with the further word for voices 64 to 127.
constexpr bool all_quiet(VoiceMask sounding, std::size_t voices, VoiceMask sounding_high) noexcept {
    if (voices <= 64) return all_quiet(sounding, voices);
    return voices <= stream::MASKED_VOICES && sounding == 0 && (sounding_high & voices_below_high(voices)) == 0;
}
// Whether +0 times `x` is +0: the sign bit clear and the value finite.
inline bool keeps_zero(float x) noexcept { return std::bit_cast<std::uint32_t>(x) < 0x7f800000u; }
// The same for a row of values at once, without a branch per value.
inline bool all_keep_zero(const float* x, std::size_t n) noexcept {
    std::uint32_t worst = 0;
    for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::bit_cast<std::uint32_t>(x[i]));
    return worst < 0x7f800000u;
}

// Calls `f(first, end)` for each run of voices `mask` names, lowest first: run by run rather than
// voice by voice, as a block's mask is mostly a few runs among 64 voices.
// The lowest run is carried out of by adding its lowest bit: the sum's lowest set bit is the
// run's end (none, 64, for a run up to the last voice) and the sum keeps the runs above it, so a
// run costs an addition and two bit scans, where the run's length counted from a shifted mask and
// a mask of the voices below its end had cost as many again.
template <class F>
[[gnu::always_inline]] inline void for_each_mask_run(VoiceMask mask, F&& f) {
    while (mask != 0) {
        const VoiceMask carried = mask + (mask & (~mask + 1));
        f(static_cast<std::size_t>(std::countr_zero(mask)), static_cast<std::size_t>(std::countr_zero(carried)));
        mask &= carried;
    }
}

// The lanes of the voices a block writes, as runs of whole voices of `width` lanes each: the
// voices `mask` names, those from 64 `high` names, and every voice from 128 up. Cut once per
// block, so that the row loops walk plain runs; only the runs counted are ever written or read.
struct LaneRuns {
    struct Run {
        std::size_t first;
        std::size_t end;
    };
    // 32 runs at most in each word and one past them.
    std::array<Run, 65> runs;
    std::size_t count = 0;

    void cut(VoiceMask mask, std::size_t voices, std::size_t width, VoiceMask high) noexcept {
        // Up to 64 voices the further word says nothing: the one-word cut alone.
        if (voices <= 64 || high == ALL_VOICES) return cut(mask, voices, width);
        cut(mask, 64, width);
        for_each_mask_run(high & voices_below_high(voices), [&](std::size_t first, std::size_t end) {
            if (count != 0 && runs[count - 1].end == (64 + first) * width) {
                runs[count - 1].end = (64 + end) * width;
            } else {
                runs[count++] = Run{(64 + first) * width, (64 + end) * width};
            }
        });
        if (voices > stream::MASKED_VOICES) {
            if (count != 0 && runs[count - 1].end == stream::MASKED_VOICES * width) {
                runs[count - 1].end = voices * width;
            } else {
                runs[count++] = Run{stream::MASKED_VOICES * width, voices * width};
            }
        }
    }
    void cut(VoiceMask mask, std::size_t voices, std::size_t width) noexcept {
        count = 0;
        for_each_mask_run(mask & voices_below(voices), [&](std::size_t first, std::size_t end) {
            runs[count++] = Run{first * width, end * width};
        });
        if (voices > 64) {
            if (count != 0 && runs[count - 1].end == 64 * width) {
                runs[count - 1].end = voices * width;
            } else {
                runs[count++] = Run{64 * width, voices * width};
            }
        }
    }
    std::span<const Run> view() const noexcept { return {runs.data(), count}; }
};

struct PortBuf {
    const float* samples = nullptr;
    std::size_t len = 0;
    std::size_t stride = 0;           // the port's lane count
    VoiceMask sounding = ALL_VOICES;  // the voices that may hold anything but +0
    // The writer's repeat record.
    std::size_t repeats_from = NO_REPEATS;
    // Of a combined block, the lanes below 64 left uncombined (bit l for lane l; those from 64 up
    // in `unit_left_high`): every value they would hold lies within [+0, 1]. They are not to be
    // read for their values.
    VoiceMask unit_left = 0;
    // Of a combined block, whether every value its lanes hold is a number of magnitude at most
    // `buffer::kBoundedMagnitude`, known from its sources' promises and coefficients alone.
    bool bounded = false;
    // `sounding` of voices 64 to 127.
    VoiceMask sounding_high = ALL_VOICES;
    // `unit_left` of lanes 64 to 127 (bit l for lane 64 + l; lanes from 128 up always combined).
    VoiceMask unit_left_high = 0;

    std::span<const float> row(std::size_t r) const;
    LaneBuf lane(std::size_t l) const;
    // True when no row from `from` to `to` - 1 differs from the row before it (NaN differs).
    bool steady_from(std::size_t from, std::size_t to) const;
};

struct PortBufMut {
    float* samples = nullptr;
    std::size_t len = 0;
    std::size_t stride = 0;  // the module's lane capacity
    // The voices whose lanes may hold anything but +0 before the block: the others need not be
    // written to read as silence.
    VoiceMask held = ALL_VOICES;
    // When the memory still holds this socket's own block before, the repeat record that block
    // was published with (its lanes past its count +0); `NO_REPEATS` otherwise, and always for a
    // kind without `static constexpr bool READS_KEPT_ROWS`.
    std::size_t kept_repeats_from = NO_REPEATS;
    // `held` of voices 64 to 127.
    VoiceMask held_high = ALL_VOICES;

    std::span<float> row_mut(std::size_t r) const;
    void repeat_row(std::size_t row, std::size_t width, std::size_t rows) const;
    void fill_from_first_row(std::size_t rows) const;
};

// A strided run over one lane of a port, or a constant for an input nothing feeds.
struct LaneBuf {
    const float* run = nullptr;
    std::size_t len = 0;
    std::size_t stride = 1;
    float constant = 0.0f;
    bool is_constant = true;

    // Inline, with `at` and `next_rise`: the samplers read their lanes through them sample by
    // sample, and a call per sample had been a tenth of an imported song's block work.
    static LaneBuf of(const std::optional<PortBuf>& port, std::size_t lane, float fallback) {
        if (!port || port->stride == 0) return LaneBuf{nullptr, 0, 1, fallback, true};
        const std::size_t l = std::min(lane, port->stride - 1);
        const std::size_t len = port->len > l ? port->len - l : 0;
        return LaneBuf{port->samples + l, len, port->stride, 0.0f, false};
    }
    float at(std::size_t r) const {
        if (is_constant) return constant;
        VANTEL_ASSERT(r * stride < len, "a lane row lies within its run");
        return run[r * stride];
    }
    // The first row in from..to at which the lane rises through the threshold; `to` if none.
    std::size_t next_rise(std::size_t from, std::size_t to, float previous, float threshold) const {
        if (is_constant) return (previous < threshold && threshold <= constant) ? std::min(from, to) : to;
        float prev = previous;
        for (std::size_t i = from; i < to; ++i) {
            const float v = at(i);
            if (prev < threshold && v >= threshold) return i;
            prev = v;
        }
        return to;
    }
};

// The two values the worker passes with every sub-block; the loops hand them on unread.
struct SubBlockValues {
    std::uint64_t wide = 0;
    std::uint32_t narrow = 0;
};

template <std::size_t N>
constexpr std::array<VoiceMask, N> every_voice() noexcept {
    std::array<VoiceMask, N> m{};
    m.fill(ALL_VOICES);
    return m;
}

template <std::size_t N>
constexpr std::array<std::size_t, N> no_repeats() noexcept {
    std::array<std::size_t, N> r{};
    r.fill(NO_REPEATS);
    return r;
}

// What a context holds for inputs nothing feeds, as constants to copy whole.
template <std::size_t IN>
inline constexpr std::array<stream::StreamShape, IN> NO_INPUT_SHAPES{};
template <std::size_t IN>
inline constexpr std::array<std::size_t, IN> NO_INPUT_LIVE{};

template <std::size_t IN, std::size_t OUT>
struct WideContext {
    // Every block builds one, and an absent port needs only its empty flag. Built as a whole, an
    // array of empty optionals is zero-filled in full by GCC (2.3 KB for a Mixer, every block);
    // built one element at a time, each sets its flag alone. Written out flag by flag: as a loop
    // each flag cost a count, a compare and a branch besides its store (a Dispatcher's 48).
    // The inputs' shapes and live lanes are copied from constants: built in place, the shapes
    // were stored one by one (five instructions each, a Mixer's 32 every block) and the lanes
    // cleared by a string store of one instruction a lane; copied, both are a few wide stores.
    WideContext() noexcept : rows(0), capacity(0), lanes(0), shape{}, dt(0.0f), values{} {
        if constexpr (IN > 0) {
            std::memcpy(static_cast<void*>(input_shapes.data()), NO_INPUT_SHAPES<IN>.data(), sizeof input_shapes);
            std::memcpy(static_cast<void*>(input_live.data()), NO_INPUT_LIVE<IN>.data(), sizeof input_live);
        }
        empty_ports();
    }
    // A context whose block sets every input's shape and live lanes and the block's own fields
    // before the kind reads them: those are left unset, every port empty. A combining block fills
    // its inputs as it gathers them, and had stored each of those fields twice.
    struct Unset {};
    explicit WideContext(Unset) noexcept { empty_ports(); }

    union {
        std::array<std::optional<PortBufMut>, OUT> outputs;  // none: no socket for that output
    };
    union {
        std::array<std::optional<PortBuf>, IN> inputs;  // none: no live source
    };
    union {
        std::array<stream::StreamShape, IN> input_shapes;
    };
    // Each present input's live lanes: its leading lanes, the rest of its rows silent (+0). An
    // input combined from several cords counts all its lanes.
    std::array<std::size_t, IN> input_live;
    // What a kind that looks at its voices publishes for each output (by default every voice
    // may sound); read only when it answers a count.
    std::array<VoiceMask, OUT> output_sounding = every_voice<OUT>();
    // The same of voices 64 to 127, for the first output alone (the others: every such voice):
    // the kinds that follow their voices past 64 have one.
    VoiceMask output_sounding_high = ALL_VOICES;
    // The repeat record a kind that knows its rows publishes for each output; read only when it
    // answers a count.
    std::array<std::size_t, OUT> output_repeats_from = no_repeats<OUT>();
    std::size_t rows;
    std::size_t capacity;
    std::size_t lanes;  // live lanes of this block
    union {
        stream::StreamShape shape;
    };
    float dt;
    union {
        SubBlockValues values;
    };

    std::uint64_t live_voices() const noexcept { return lanes / shape.lanes_per_voice(); }

private:
    void empty_ports() noexcept {
        [this]<std::size_t... O>(std::index_sequence<O...>) {
            (::new (static_cast<void*>(&outputs[O])) std::optional<PortBufMut>, ...);
        }
        (std::make_index_sequence<OUT>{});
        [this]<std::size_t... I>(std::index_sequence<I...>) {
            (::new (static_cast<void*>(&inputs[I])) std::optional<PortBuf>, ...);
        }
        (std::make_index_sequence<IN>{});
    }
};

// How a block's input rows meet its lanes: no input, one row that every lane reads, or lane for
// lane; none when only the loops' lane mapping can tell (an input of another shape with several
// lanes). The block paths of the kinds ask it here rather than each taking the rows apart.
enum class InputReach : std::uint8_t { Absent, Broadcast, Direct };

template <std::size_t IN, std::size_t OUT>
std::optional<InputReach> input_reach(const WideContext<IN, OUT>& ctx, std::size_t i) noexcept {
    const auto& in = ctx.inputs[i];
    if (!in) return InputReach::Absent;
    if (in->stride == 1) return InputReach::Broadcast;
    // The same lane only when the shapes agree axis by axis, not merely in their lane counts.
    if (ctx.input_shapes[i] == ctx.shape && in->stride == ctx.shape.lanes()) return InputReach::Direct;
    return std::nullopt;
}

}  // namespace vantel_dsp::module::io
