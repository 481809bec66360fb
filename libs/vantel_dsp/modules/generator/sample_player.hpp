#pragma once
// The rules the sample-playing kinds share: the playing mode, note starts from gate and retrigger
// rises, the gate-off release under voice hold, the busy report before a block and the note report
// after it, and the scan that acknowledges notes when a kind has nothing it could play.
//
// Voice hold runs both ways: the voice-hold output tells an allocator upstream which voices still
// sound, so it does not steal them; the voice-hold input tells a gate-mode voice that an envelope
// downstream still shapes it, so a low gate does not cut it off under the envelope's release.
// Reports made during one block are read in the next (the engine publishes between sub-blocks).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/block_readings.hpp"
#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/sample/slot_table.hpp"
#include "vantel_dsp/shape_rule.hpp"
#include "vantel_dsp/stream.hpp"
#include "vantel_dsp/voice_hold.hpp"

namespace vantel_dsp::modules::sampler {

// How a voice treats its gate: `Gate` releases it on a low gate, `Trig` lets it play on.
enum class SamplerMode : std::uint8_t { Gate, Trig };

}  // namespace vantel_dsp::modules::sampler

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::sampler::SamplerMode> {
    static constexpr std::string_view name = "SamplerMode";
    static constexpr std::array<std::string_view, 2> variants{"Gate", "Trig"};
};

namespace vantel_dsp::modules::sampler {

using sample::slot_table::InterpMode;
using sample::slot_table::SlotVoice;

// The one threshold of these kinds: a level above 0.5 is high, anything else (a cut's -1
// included) is low.
constexpr bool high(float level) noexcept { return level > 0.5f; }

// Nearest whole number, halves away from zero. Below zero or NaN names nothing; past the 64-bit
// range it is the largest index.
inline std::optional<std::uint64_t> rounded_index(double value) noexcept {
    const double r = std::round(value);
    if (!(r >= 0.0)) return std::nullopt;
    if (r >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(r);
}

// Where a note starts: the start offset when it is above 0, held to the sample's last frame
// (fractions allowed); otherwise, or in an empty sample, at 0.
inline double start_position(float offset, std::uint64_t frames) noexcept {
    if (!(offset > 0.0f) || frames == 0) return 0.0;
    return std::min(static_cast<double>(offset), static_cast<double>(frames - 1));
}

// The voices a block processes: every voice fills two output lanes, so half the records and
// half the lanes asked for, at least one voice while any lane is asked for.
constexpr std::size_t voices_in_block(std::size_t records, std::size_t lanes) noexcept {
    if (lanes == 0) return 0;
    return std::min(records / 2, std::max<std::size_t>(lanes / 2, 1));
}

// Voice j's lane of an input: lane min(j, lanes - 1), so a one-lane input drives every voice.
inline module::io::LaneBuf voice_lane(const std::optional<module::io::PortBuf>& port, std::size_t j, float unpatched) {
    return module::io::LaneBuf::of(port, j, unpatched);
}

// Note detection for one frame: a gate rise starts a note, else a retrigger rise does. The voice
// remembers both levels every frame.
inline bool note_starts(SlotVoice& v, float gate, float retrigger) noexcept {
    const bool starts = (high(gate) && !high(v.gate)) || (high(retrigger) && !high(v.retrigger));
    v.gate = gate;
    v.retrigger = retrigger;
    return starts;
}

// The slot voice inside a kind's voice record.
inline SlotVoice& slot_voice(SlotVoice& v) noexcept { return v; }
inline const SlotVoice& slot_voice(const SlotVoice& v) noexcept { return v; }

// For a kind with nothing to play: reports every voice whose gate or retrigger rises this block
// as busy for the block, so an allocator sees its note taken, and follows the levels. Starts
// nothing and leaves the seen masks alone. Steady inputs cost one frame per voice.
template <class Voice>
void acknowledge_silent_notes(std::span<Voice> voices, const std::optional<module::io::PortBuf>& gate,
                              const std::optional<module::io::PortBuf>& retrigger, std::size_t frames,
                              const voice_hold::VoiceHoldWriter& writer) {
    if (frames == 0) return;
    const bool steady = (!gate || gate->steady_from(1, frames)) && (!retrigger || retrigger->steady_from(1, frames));
    const std::size_t scan = steady ? 1 : frames;
    std::uint64_t notes = 0;
    for (std::size_t j = 0; j < voices.size(); ++j) {
        SlotVoice& v = slot_voice(voices[j]);
        const auto g = voice_lane(gate, j, 0.0f);
        const auto r = voice_lane(retrigger, j, 0.0f);
        float pg = v.gate, pr = v.retrigger;
        for (std::size_t f = 0; f < scan; ++f) {
            const float gv = g.at(f), rv = r.at(f);
            if ((high(gv) && !high(pg)) || (high(rv) && !high(pr))) {
                notes |= voice_hold::voice_bit(j);
                break;
            }
            pg = gv;
            pr = rv;
        }
        v.gate = g.at(frames - 1);
        v.retrigger = r.at(frames - 1);
    }
    writer.write(notes);
}

// What the slot and key-zone samplers keep besides their voices: the engine rate, both voice-hold
// ends, the block's note mask and how many voices are live.
struct SamplePlayer {
    float sample_rate = 44100.0f;
    voice_hold::VoiceHoldReader hold_reader;
    voice_hold::VoiceHoldWriter hold_writer;
    std::uint64_t notes = 0;  // voices started this block
    std::size_t live = 0;     // voices up to and including the last active one

    // Before a block: every active voice below 64 is reported busy, and the voice-hold input
    // takes the block's snapshot. Voices from `live` on are silent (only a block's note logic
    // starts one, and every block and resize counts them again), so they are not looked at, nor
    // those outside `candidates`, which a kind that knows its silent voices may name.
    template <class Voice>
    void pre_block(std::span<Voice> voices, std::uint64_t candidates = ~std::uint64_t{0}) noexcept {
        std::uint64_t busy = 0;
        const std::size_t n = std::min<std::size_t>({voices.size(), live, 64});
        for (std::uint64_t m = candidates & module::io::voices_below(n); m != 0; m &= m - 1) {
            const auto j = static_cast<std::size_t>(std::countr_zero(m));
            if (slot_voice(voices[j]).active) busy |= voice_hold::voice_bit(j);
        }
        hold_writer.write(busy);
        hold_reader.begin_block();
        notes = 0;
    }

    // The bookkeeping of a note start of voice j; `forget_seen` clears what the voice-hold input
    // saw of the voice, so its envelopes must report the new note before a low gate releases it.
    void count_note(std::size_t j) noexcept { notes |= voice_hold::voice_bit(j); }
    void forget_seen(std::size_t j) noexcept { hold_reader.seen &= ~voice_hold::voice_bit(j); }

    // The gate-off release, on every frame the gate is low: in `Gate` mode the voice stops, unless
    // a coupled voice-hold input still holds it or has not reported it since its note started.
    void release(SlotVoice& v, std::size_t j, SamplerMode mode, float gate) const noexcept {
        if (mode == SamplerMode::Trig || high(gate)) return;
        if (!hold_reader.coupled) {
            v.active = false;
            return;
        }
        const std::uint64_t bit = voice_hold::voice_bit(j);
        if (bit != 0 && (hold_reader.current & bit) == 0 && (hold_reader.seen & bit) != 0) v.active = false;
    }

    // After a block: the voices started in it are busy for it, even those that stopped again.
    void report_notes() const noexcept { hold_writer.write(notes); }

    template <class Voice>
    void count_live(std::span<const Voice> voices) noexcept {
        live = 0;
        for (std::size_t j = voices.size(); j > 0; --j) {
            if (slot_voice(voices[j - 1]).active) {
                live = j;
                break;
            }
        }
    }

    // `count_live` after a block that ran the first `played` voices only: the others kept what
    // they had, so where none of them was live before, none is now.
    template <class Voice>
    void count_live_after(std::span<const Voice> voices, std::size_t played) noexcept {
        count_live(live <= played ? voices.first(std::min(played, voices.size())) : voices);
    }

    std::uint64_t live_voices(const stream::StreamShape&) const { return live; }
    shape_rule::ShapeRule shape_rule() const {
        using R = shape_rule::AxisRule;
        return shape_rule::ShapeRule{R::Fixed{2}, R::Keep{}, R::Keep{}};
    }
    const voice_hold::VoiceHoldReader* voice_hold_reader() const { return &hold_reader; }
    voice_hold::VoiceHoldReader* voice_hold_reader_mut() { return &hold_reader; }
    voice_hold::VoiceHoldWriter* voice_hold_writer() { return &hold_writer; }
    void set_sample_rate(float rate) { sample_rate = rate; }
};

// One reading per block for the panel, with the view hooks the adaptor looks for.
template <class T>
struct OneReadingPerBlock {
    OwnReadings<T> readings;

    void record(const ReadingSpan& span, const T& reading) { readings.record(span, std::span<const T>(&reading, 1)); }
    void size_view(const CallbackSize& size) {
        readings.readings().clear();
        readings.reconfigure(size);
        readings.lend(1);
    }
    module::RetiredReadings reconfigure_view(const CallbackSize& size) {
        return module::RetiredReadings{readings.reconfigure(size)};
    }
    void set_watch(bool unwatched) { readings.set_watch(unwatched); }
};

// 2 to the power of a pitch, recomputed only when the pitch changes (or is not a number).
inline double pitch_ratio(SlotVoice& v, double exponent) noexcept {
    if (!(exponent == v.pitch_cv)) {
        v.pitch_ratio = std::exp2(exponent);
        v.pitch_cv = exponent;
    }
    return v.pitch_ratio;
}

}  // namespace vantel_dsp::modules::sampler

namespace vantel_dsp::modules {
using sampler::SamplePlayer;
}  // namespace vantel_dsp::modules
