#include "vantel_dsp/modules/data/tracker_sequencer.hpp"

#include <algorithm>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::tracker_sequencer {

using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

void apply_visible_rows(State& s, const ParamValue& v) { module::settings::apply_optional_count(s.visible_rows, v); }
ParamValue read_visible_rows(const State& s) { return ParamValue::U16{s.visible_rows.value_or(0)}; }
void apply_compact_lanes_mask(State& s, const ParamValue& v) {
    if (const auto* u = v.get_if<ParamValue::U64>()) s.compact_lanes_mask = u->value;
}
ParamValue read_compact_lanes_mask(const State& s) { return ParamValue::U64{s.compact_lanes_mask}; }
void apply_solo_lanes_mask(State& s, const ParamValue& v) {
    if (const auto* u = v.get_if<ParamValue::U64>()) s.solo_lanes_mask = u->value;
}
ParamValue read_solo_lanes_mask(const State& s) { return ParamValue::U64{s.solo_lanes_mask}; }
void apply_track_name(State& s, const ParamValue& v) {
    if (const auto* t = v.get_if<ParamValue::Str>()) s.name = t->value;
}
ParamValue read_track_name(const State& s) { return ParamValue::Str{s.name}; }

namespace {
const LayoutParamSpec<State> kLayout[] = {
    {&apply_visible_rows, &read_visible_rows, LayoutParamId{0}},
    {&apply_compact_lanes_mask, &read_compact_lanes_mask, LayoutParamId{1}},
    {&apply_solo_lanes_mask, &read_solo_lanes_mask, LayoutParamId{2}},
    {&apply_track_name, &read_track_name, LayoutParamId{3}},
};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

::vantel_dsp::shape_rule::ShapeRule TrackerSequencer::shape_rule() const {
    using R = ::vantel_dsp::shape_rule::AxisRule;
    const std::uint16_t lanes = state.lane_count == 0 ? std::uint16_t{1} : state.lane_count;
    return {R::Fixed{1}, R::Param{lanes, ParamId{3}}, R::Fixed{1}};
}

std::optional<module::PoolRule> TrackerSequencer::pool_rule() const {
    const auto& rules = state.instrument_duplicates;
    return module::PoolRule{std::any_of(rules.begin(), rules.end(), [](const auto& r) { return r.has_value(); })};
}

void TrackerSequencer::write_song(State& s, const song_data::SequencerPatternData& data) {
    s.patterns = data.patterns;
    s.sequence = data.sequence;
    s.lanes = data.lanes;
    s.lane_meaning = data.lane_meaning;
    s.format = data.format;
    s.row_delay = data.row_delay;
}

song_data::SequencerPatternData TrackerSequencer::song_of(const State& s) {
    song_data::SequencerPatternData data;
    data.patterns = s.patterns;
    data.sequence = s.sequence;
    data.lanes = s.lanes;
    data.lane_meaning = s.lane_meaning;
    data.format = s.format;
    data.row_delay = s.row_delay.value_or(formats::types::SongRules::of(s.format).row_delay);
    data.pan_param = formats::explode::pan_param_for_song(s.format, s.patterns);
    // Notes that ring on after a new note need voices beside the lanes'.
    const bool rings_on = std::any_of(s.instrument_nna.begin(), s.instrument_nna.end(),
                                      [](NewNoteAction a) { return a != NewNoteAction::Cut; });
    if (rings_on && std::holds_alternative<song_data::LaneMeanings::Voice>(s.lane_meaning)) {
        const std::int64_t spare = 64 - 2 * static_cast<std::int64_t>(s.lanes.size());
        data.extra_voices = static_cast<std::uint64_t>(std::min<std::int64_t>(std::max<std::int64_t>(spare, 0), 32));
    }
    return data;
}

void TrackerSequencer::on_state_loaded() {
    song = std::make_shared<const song_data::SequencerPatternData>(song_of(state));
}

}  // namespace vantel_dsp::modules::tracker_sequencer

template class VANTEL_PACK_OF(vantel_dsp::modules::tracker_sequencer::TrackerSequencer);
