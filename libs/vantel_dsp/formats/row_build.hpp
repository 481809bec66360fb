#pragma once
// How the instruments of one imported track are played: which sample player a chain gets (a
// key-zone sampler for key maps, a Machine for a drum part, a Roller otherwise), the envelope
// banks it shares, and whether a track's instruments need chains of their own behind a Dispatcher.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vantel_dsp/formats/merged_song.hpp"
#include "vantel_dsp/formats/row_chain.hpp"
#include "vantel_dsp/formats/timeline.hpp"
#include "vantel_dsp/modules/envelope/envelope_bank.hpp"
#include "vantel_dsp/sample/slot_table.hpp"

namespace vantel_dsp::formats::import {

using modules::retro_mseg::EnvelopeBank;
using modules::retro_mseg::EnvelopeData;
using sample::slot_table::Slot;
using sample::slot_table::SlotChange;
using types::BareInstrument;

// One key of a key map: the slot it plays and the note it plays it at.
struct KeyEntry {
    std::uint8_t slot = 0;
    std::uint8_t note = 0;
    bool operator==(const KeyEntry&) const = default;
};

// Several samples across the keyboard.
struct Keymap {
    std::vector<Slot> slots;
    std::array<std::optional<KeyEntry>, sample::slot_table::kKeys> keys{};
    // Sample numbers met while the map was built, with the slot each got.
    std::vector<std::pair<std::uint32_t, std::optional<std::uint8_t>>> met;

    // More than one slot, or some present key plays another note than its own.
    bool needs_zones() const noexcept;
    sample::slot_table::NoteMap note_map() const;
};

// One sample at its own pitch over the whole keyboard, with a left and a right gain.
struct OneSample {
    std::string name;
    sample::data::SharedSample sample;
    float left = 1.0f;
    float right = 1.0f;
};

using RowVoice = std::variant<OneSample, Keymap>;

// A pan envelope as the formats give it: its points run from -1 to +1.
struct PanEnvelope {
    std::vector<modules::retro_mseg::Point> points;
    bool sustain_on = false;
    bool loop_on = false;
    std::uint8_t sustain_point = 0;
    std::uint8_t loop_start = 0;
    std::uint8_t loop_end = 0;
    bool operator==(const PanEnvelope&) const = default;

    // The shape an envelope module plays of it.
    EnvelopeData data() const;
};

// One instrument of a track as the row builders see it.
struct SlotSource {
    RowVoice voice;
    std::optional<EnvelopeData> volume_envelope;
    std::optional<PanEnvelope> pan_envelope;
    std::optional<std::uint8_t> pan_swing;
    std::optional<PitchPan> pitch_pan;
    std::uint8_t instrument = 0;
};

struct RowSamplers {
    struct Roller {
        sample::slot_table::SharedTable table;
        SlotChange slot_change = SlotChange::NextNote;
    };
    struct Machine {
        std::vector<std::uint8_t> pads;
        sample::slot_table::SharedTable table;
    };
    struct Keyzone {
        sample::slot_table::SharedKeyzone config;
    };
};
using RowSampler = std::variant<RowSamplers::Roller, RowSamplers::Machine, RowSamplers::Keyzone>;

struct MixedRow {
    std::optional<EnvelopeBank> volume_bank;
    std::optional<EnvelopeBank> pan_bank;
    RowSampler sampler;
    std::optional<std::uint8_t> pan_swing;
    std::optional<PitchPan> pitch_pan;
};

// A sample slot's level and pan from a voice's left and right gains.
std::pair<float, float> level_and_pan(float left, float right) noexcept;

MixedRow mixed_row_tables(const std::vector<SlotSource>& sources, const merged_song::MergedTrack& track,
                          BareInstrument bare, bool in_split_row);

// The note analyses behind the drum-part test, each over all the track's lanes.
bool pads_ever_double(const merged_song::MergedTrack& track);
bool swaps_mid_note(const merged_song::MergedTrack& track);
std::map<std::uint8_t, std::map<std::uint8_t, std::uint32_t>> struck_pitches(const merged_song::MergedTrack& track);

// The plan of an XM or IT track's row.
struct RowBuild {
    struct Mixed {
        MixedRow tables;
    };
    struct Split {
        std::vector<std::vector<SlotSource>> groups;  // 2 to 16
    };
    std::variant<Mixed, Split> plan;

    static RowBuild of(std::vector<SlotSource> sources, const merged_song::MergedTrack& track, BareInstrument bare);
};

struct RowSamplerPlaced {
    ModuleId sampler;
    std::uint64_t output = 0;
    bool machine = false;
};

using SlotConfigs = std::vector<std::pair<ModuleId, sample::slot_table::SlotConfig>>;
using VoiceHoldLinks = std::vector<std::pair<ModuleId, ModuleId>>;

RowSamplerPlaced add_row_sampler(const RowSampler& sampler, VoiceFeed& feed, GridPos at, PatchLists& lists,
                                 SlotConfigs& slot_configs);

// The chains behind the envelopes' walk and fade-start settings.
struct EnvelopeStyle {
    modules::retro_mseg::EnvelopeWalk walk = modules::retro_mseg::EnvelopeWalk::Wrapped;
    modules::retro_mseg::FadeStart fade_start = modules::retro_mseg::FadeStart::Released;
    std::optional<ChainEnvelope> chain(const std::optional<EnvelopeBank>& bank) const;
};

// A split row: the Dispatcher, one chain per group and the collecting Mixer, whose id it answers.
ModuleId build_split_row(const std::vector<std::vector<SlotSource>>& groups, const merged_song::MergedTrack& track,
                         BareInstrument bare, bool fasttracker_ramp, EnvelopeStyle style, const RowCells& cells,
                         VoiceFeed& feed, PatchLists& lists, SlotConfigs& slot_configs,
                         std::vector<TickReader>& tick_readers, VoiceHoldLinks& voice_hold_links);

}  // namespace vantel_dsp::formats::import
