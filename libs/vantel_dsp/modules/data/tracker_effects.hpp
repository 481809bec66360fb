#pragma once
// The effect column and the volume column of one tracker lane: what a row sets going at its line
// edge and what each later tick edge does, per tracker format and slide table. The tracker
// sequencer's lane state embeds an `EffectLane`; the song flow (jumps, breaks, loops, note
// delay) and the voice pool stay with the sequencer, which acts on the `LaneRequests` returned
// here. Audio path: nothing here allocates, locks or reads outside the lane it is given.
#include <cstdint>
#include <span>

#include "vantel_dsp/formats/effect.hpp"
#include "vantel_dsp/formats/types.hpp"

namespace vantel_dsp::modules::tracker_sequencer {

using formats::effect::EffectCode;
using formats::effect::VolCmd;
using formats::types::AutoVibrato;
using formats::types::AutoVibratoState;
using formats::types::SlideTable;
using formats::types::TrackerFormat;

// The slide reference of a note whose instrument has none (0x43FE7D84).
inline constexpr float kDefaultSlideReference = 508.9806f;
// Octaves per vibrato depth unit at full swing: the single-precision value nearest 85/12288.
inline constexpr float kVibratoScale = 0.0069173178f;
// Volume per tremolo depth unit at full swing.
inline constexpr float kTremoloScale = 255.0f / 4096.0f;
// Pan per panbrello depth unit at full swing.
inline constexpr float kPanbrelloScale = 1.0f / 16.0f;

// sin(2 pi position / 64), the vibrato and tremolo wave (position taken modulo 64).
float vibrato_sine(std::uint8_t position) noexcept;
// sin(2 pi position / 256), the panbrello wave.
float panbrello_sine(std::uint8_t position) noexcept;

// Porta kinds: how the last pitch-slide row acts on the following ticks.
inline constexpr std::uint8_t kPortaPerTick = 0;
inline constexpr std::uint8_t kPortaFine = 1;
inline constexpr std::uint8_t kPortaExtraFine = 2;
inline constexpr std::uint8_t kPortaRepeat = 3;  // the row's value was 0: the memory slides
// Volume-slide kinds.
inline constexpr std::int16_t kSlidePerTick = 0;
inline constexpr std::int16_t kSlideFine = 1;
inline constexpr std::int16_t kSlideNone = 3;

// The memories and counters the effect commands keep per lane. They persist across rows and
// notes; only the commands themselves (and a note start, see `start_note`) change them.
struct EffectMemory {
    std::uint8_t porta_up = 0;
    std::uint8_t porta_down = 0;
    std::uint8_t porta_kind = kPortaRepeat;
    std::uint8_t tone_porta_speed = 0;

    bool arpeggio_active = false;
    std::uint8_t arpeggio_x = 0;
    std::uint8_t arpeggio_y = 0;
    std::uint8_t arpeggio_memory_x = 0;
    std::uint8_t arpeggio_memory_y = 0;

    std::uint8_t vibrato_speed = 0;
    std::uint8_t vibrato_depth = 0;
    std::uint8_t vibrato_position = 0;
    std::uint8_t tremolo_speed = 0;
    std::uint8_t tremolo_depth = 0;
    std::uint8_t tremolo_position = 0;
    std::uint8_t panbrello_speed = 0;
    std::uint8_t panbrello_depth = 0;
    std::uint8_t panbrello_position = 0;

    // The volume slide of the current row, in 64ths of full volume.
    std::int16_t slide_kind = kSlideNone;
    std::int16_t slide_amount = 0;
    // The remembered volume slide that a value of 0 repeats (S3M, XM, IT).
    std::int16_t slide_kind_memory = kSlideNone;
    std::int16_t slide_amount_memory = 0;

    std::uint8_t pan_slide = 0;
    std::uint8_t channel_volume_slide = 0;
    std::uint8_t sample_offset = 0;  // in 256-frame pages

    std::uint8_t tremor_on = 0;
    std::uint8_t tremor_off = 0;
    std::uint8_t tremor_count = 0;
    bool tremor_sounding = true;

    std::uint8_t retrig_kind = 0;
    std::uint8_t retrig_interval = 0;
    std::uint8_t retrig_count = 0;

    bool operator==(const EffectMemory&) const = default;
};

// The lane values the effects read and change, with the memories. Pitches are in octaves,
// volumes 0..1, pans -1..+1.
struct EffectLane {
    float base_pitch = 0.0f;    // the note's pitch after slides
    float output_pitch = 0.0f;  // base pitch plus the arpeggio offset
    float slide_reference = kDefaultSlideReference;
    bool porta_target_set = false;
    float porta_target = 0.0f;
    std::int8_t finetune = 0;  // eighths of a semitone
    bool glissando = false;

    float volume = 1.0f;
    float channel_volume = 1.0f;
    float default_channel_volume = 1.0f;
    float pan = 0.0f;
    float default_pan = 0.0f;

    float sample_offset = 0.0f;       // frames
    float envelope_position = -1.0f;  // negative: none

    float vibrato_offset = 0.0f;    // octaves
    float tremolo_offset = 0.0f;    // volume
    float panbrello_offset = 0.0f;  // pan
    AutoVibratoState auto_vibrato;

    EffectMemory memory;

    // A fresh lane whose channel volume and pan (0 left .. 1 right) come from the song's lane.
    static EffectLane fresh(float default_volume, float default_pan01) noexcept;
    bool operator==(const EffectLane&) const = default;
};

// How the song reads its commands.
struct EffectContext {
    TrackerFormat format = TrackerFormat::MOD;
    SlideTable slide_table = SlideTable::Period;
    // 0: SetPan reads the full byte; 1: 0..0x80 with 0xA4 as centre; 2: SetPan and E8x ignored.
    std::uint8_t pan_command_scale = 0;
};

// What a command asks of the sequencer, which owns the gate and the voice pool.
struct LaneRequests {
    bool gate_off = false;   // KeyOff: release the note (gate off)
    bool retrigger = false;  // retire the lane's voice as a cut, assign one again for the current
                             // note and instrument, and set the retrigger flag
    bool operator==(const LaneRequests&) const = default;
};

// One pitch slide of `amount` x `scale` (64ths of a semitone in the linear table, period units
// in the period table), upward when `up`. Moves base and output pitch, and the portamento target
// when one is set.
void porta_slide(EffectLane& lane, SlideTable table, bool up, std::uint32_t amount, std::uint32_t scale) noexcept;
// One tone-portamento step towards the target, when one is set.
void apply_tone_porta(EffectLane& lane, const EffectContext& ctx) noexcept;

// A note starting on the lane at `pitch` with its instrument's `slide_reference`: pitches,
// the modulation positions, the panbrello offset and the automatic vibrato start afresh. S3M
// and IT also aim the tone portamento at the note.
void start_note(EffectLane& lane, const EffectContext& ctx, float pitch, float slide_reference) noexcept;
// The reset of the song position: channel volume and pan back to the lane's defaults.
void reset_levels(EffectLane& lane) noexcept;

// Row (line edge, tick 0), in this order for a cell:
//   begin_row; a cell volume 0..64 sets `volume`; vol_cmd_row; effect_row.
// begin_row ends a running arpeggio and clears the vibrato offset, the sample offset and the
// envelope position.
void begin_row(EffectLane& lane) noexcept;
void vol_cmd_row(EffectLane& lane, const EffectContext& ctx, VolCmd cmd, std::uint8_t value) noexcept;
LaneRequests effect_row(EffectLane& lane, const EffectContext& ctx, EffectCode code, std::uint8_t value) noexcept;

// Tick (each tick edge after the row; `tick` is 1 at the first), for the lane's current effect
// and then its current volume command; effect_tick first sets the envelope position back to none.
// The note delay (Extended 0xDy) is the sequencer's: fire the kept cell between the two calls (the
// effect part of 0xDy does nothing).
LaneRequests effect_tick(EffectLane& lane, const EffectContext& ctx, EffectCode code, std::uint8_t value,
                         std::uint8_t tick) noexcept;
void vol_cmd_tick(EffectLane& lane, const EffectContext& ctx, VolCmd cmd, std::uint8_t value) noexcept;

// After each line and each tick: one step of the instrument's automatic vibrato (none when the
// instrument number is past the table). The offset is kept in `lane.auto_vibrato.output`.
float step_auto_vibrato(EffectLane& lane, std::span<const AutoVibrato> instrument_vibrato,
                        std::uint8_t instrument) noexcept;

// Whether the lane's volume output is silenced by a Tremor off phase.
inline bool tremor_silenced(const EffectLane& lane, EffectCode current) noexcept {
    return current == EffectCode::Tremor && !lane.memory.tremor_sounding;
}

}  // namespace vantel_dsp::modules::tracker_sequencer
