#include "vantel_dsp/modules/data/arranger.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::arranger::LaunchMode> {
    static constexpr std::string_view name = "LaunchMode";
    static constexpr std::array<std::string_view, 2> variants{"Instant", "Sync"};
};

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::arranger::Division> {
    static constexpr std::string_view name = "Division";
    static constexpr std::array<std::string_view, 7> variants{"Pattern", "Lines16", "Lines12", "Lines8", "Lines6", "Lines4", "Line1"};
};

namespace vantel_dsp::modules::arranger {

using module::settings::apply_choice;
using module::settings::apply_optional_count;
using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

void apply_visible_positions(State& s, const ParamValue& v) { apply_optional_count(s.visible_positions, v); }
ParamValue read_visible_positions(const State& s) { return ParamValue::U16{s.visible_positions.value_or(0)}; }
void apply_visible_tracks(State& s, const ParamValue& v) { apply_optional_count(s.visible_tracks, v); }
ParamValue read_visible_tracks(const State& s) { return ParamValue::U16{s.visible_tracks.value_or(0)}; }
void apply_loop_start(State& s, const ParamValue& v) { if (auto* u = v.get_if<ParamValue::U16>()) s.loop_start = u->value; }
ParamValue read_loop_start(const State& s) { return ParamValue::U16{s.loop_start}; }
void apply_loop_end(State& s, const ParamValue& v) { if (auto* u = v.get_if<ParamValue::U16>()) s.loop_end = u->value; }
ParamValue read_loop_end(const State& s) { return ParamValue::U16{s.loop_end}; }
void apply_launch_mode(State& s, const ParamValue& v) { apply_choice<2>(s.launch_mode, v); }
ParamValue read_launch_mode(const State& s) { return ParamValue::U8{static_cast<std::uint8_t>(s.launch_mode)}; }
void apply_division(State& s, const ParamValue& v) { apply_choice<7>(s.division, v); }
ParamValue read_division(const State& s) { return ParamValue::U8{static_cast<std::uint8_t>(s.division)}; }
void apply_sections(State& s, const ParamValue& v) {
    if (auto* t = v.get_if<ParamValue::Str>()) s.sections = Sections::from_wire(t->value);
}
ParamValue read_sections(const State& s) { return ParamValue::Str{s.sections.to_wire()}; }

std::optional<LoopRange> State::play_mode() const {
    if (!looping) return std::nullopt;
    return LoopRange::make(loop_start, loop_end);
}

namespace {
const LayoutParamSpec<State> kLayout[] = {
    {&apply_visible_positions, &read_visible_positions, LayoutParamId{0}},
    {&apply_visible_tracks, &read_visible_tracks, LayoutParamId{1}},
    {&apply_loop_start, &read_loop_start, LayoutParamId{2}},
    {&apply_loop_end, &read_loop_end, LayoutParamId{3}},
    {&apply_launch_mode, &read_launch_mode, LayoutParamId{4}},
    {&apply_division, &read_division, LayoutParamId{5}},
    {&apply_sections, &read_sections, LayoutParamId{6}},
};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

}  // namespace vantel_dsp::modules::arranger

template class VANTEL_PACK_OF(vantel_dsp::modules::arranger::Arranger);
