#include "vantel_dsp/modules/data/tracker_sequencer.hpp"

#include <algorithm>

#include "vantel_dsp/module/module_pack_impl.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::tracker_sequencer::TrackerFormat> {
    static constexpr std::string_view name = "TrackerFormat";
    static constexpr std::array<std::string_view, 4> variants{"Mod", "S3m", "Xm", "It"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::tracker_sequencer::DuplicateRule> {
    static constexpr std::string_view name = "DuplicateRule";
    static constexpr std::array<std::string_view, 3> variants{"Note", "Sample", "Instrument"};
};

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

// The song model's patterns, order list and lanes are what this copies once they exist; the
// framework's part is that only this kind's song writer acts.
void TrackerSequencer::write_song(State&, const song_data::SequencerPatternData&) {}

}  // namespace vantel_dsp::modules::tracker_sequencer

template class VANTEL_PACK_OF(vantel_dsp::modules::tracker_sequencer::TrackerSequencer);
