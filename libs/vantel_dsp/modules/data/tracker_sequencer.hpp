#pragma once
// The TrackerSequencer kind: a tracker pattern replay. Its replay is still to come; its settings,
// the song it shares with the arranger and the clock, and its voice pool rule are here.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/formats/types.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel_dsp::modules::tracker_sequencer {

using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

using formats::types::AutoVibrato;
using formats::types::BareInstrument;
using formats::types::DuplicateRule;
using formats::types::NewNoteAction;
using formats::types::RowDelay;
using formats::types::SlideTable;
using formats::types::TrackerFormat;
using formats::types::VolumeRamp;

struct State final : module::settings::Settings<State> {
    std::uint8_t follow_mode = 0;
    TrackerFormat format = TrackerFormat::XM;
    std::uint16_t viewed_pattern = 0;
    std::uint16_t lane_count = 8;
    std::optional<std::uint16_t> visible_rows;
    std::uint64_t compact_lanes_mask = 0;
    std::uint64_t solo_lanes_mask = 0;
    std::string name;
    std::vector<AutoVibrato> instrument_vibrato;
    std::vector<NewNoteAction> instrument_nna;
    std::vector<std::optional<DuplicateRule>> instrument_duplicates;
    std::optional<SlideTable> slide_table;
    VolumeRamp volume_ramp = VolumeRamp::Mixer;
    std::optional<RowDelay> row_delay;
    std::optional<BareInstrument> bare_instrument;
    song_data::LaneMeaning lane_meaning = song_data::LaneMeanings::Voice{};
    // The song itself; on loading it moves into the shared pattern data, and saving writes it back.
    std::vector<formats::explode::Pattern> patterns;
    std::vector<formats::explode::OrderSlot> sequence;
    std::vector<song_data::LaneInfo> lanes;

    template <class V>
    void fields(V& v) {
        v("follow_mode", follow_mode);
        v("format", format);
        v("viewed_pattern", viewed_pattern);
        v("lane_count", lane_count);
        v("visible_rows", visible_rows);
        v("compact_lanes_mask", compact_lanes_mask);
        v("solo_lanes_mask", solo_lanes_mask);
        v("name", name);
        v("instrument_vibrato", instrument_vibrato);
        v("instrument_nna", instrument_nna);
        v("instrument_duplicates", instrument_duplicates);
        v("slide_table", slide_table);
        v("volume_ramp", volume_ramp);
        v("row_delay", row_delay);
        v("bare_instrument", bare_instrument);
        v("lane_meaning", lane_meaning);
        v("patterns", patterns);
        v("sequence", sequence);
        v("lanes", lanes);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, plain(follow_mode));
        v(1, choice<4>(format));
        v(2, plain(viewed_pattern));
        v(3, plain(lane_count));
    }
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();
    bool operator==(const State&) const = default;
};

void apply_visible_rows(State& s, const ParamValue& v);
ParamValue read_visible_rows(const State& s);
void apply_compact_lanes_mask(State& s, const ParamValue& v);
ParamValue read_compact_lanes_mask(const State& s);
void apply_solo_lanes_mask(State& s, const ParamValue& v);
ParamValue read_solo_lanes_mask(const State& s);
void apply_track_name(State& s, const ParamValue& v);
ParamValue read_track_name(const State& s);

struct TrackerSequencer {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::TrackerSequencer;
    static constexpr module::Hooks HOOKS{module::Hook::OnStateLoaded, module::Hook::PopulateState, module::Hook::WriteSong, module::Hook::ShapeRule, module::Hook::PoolRule, module::Hook::SongDataProvider, module::Hook::VoiceHoldReader, module::Hook::VoiceHoldReaderMut};
    using State = ::vantel_dsp::modules::tracker_sequencer::State;

    State state;
    song_data::SharedSong song = std::make_shared<const song_data::SequencerPatternData>();
    voice_hold::VoiceHoldReader hold_reader;

    // Outputs nothing until the kind's replay is built.
    module::processor::Outputs<8> tick(const module::processor::Inputs<8>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // No voice of its own is busy until the replay sounds one.
        return 0;
    }
    std::shared_ptr<const song_data::SequencerPatternData> song_data_provider() const { return song; }
    std::optional<module::PoolRule> pool_rule() const;
    // One lane per tracker lane; a stored count of 0 declares one.
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const;
    const voice_hold::VoiceHoldReader* voice_hold_reader() const { return &hold_reader; }
    voice_hold::VoiceHoldReader* voice_hold_reader_mut() { return &hold_reader; }
    // Writes the song it holds into a settings record.
    void populate_state(State& s) const { write_song(s, *song); }
    // The saved song becomes the shared pattern data.
    void on_state_loaded();
    // The shared pattern data a settings record describes.
    static song_data::SequencerPatternData song_of(const State& s);
    static void write_song(State& s, const song_data::SequencerPatternData& data);
};

}  // namespace vantel_dsp::modules::tracker_sequencer

extern template class VANTEL_PACK_OF(vantel_dsp::modules::tracker_sequencer::TrackerSequencer);
