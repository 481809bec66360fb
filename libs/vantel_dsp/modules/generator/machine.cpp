#include "vantel_dsp/modules/generator/machine.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::machine::TriggerMode> {
    static constexpr std::string_view name = "TriggerMode";
    static constexpr std::array<std::string_view, 2> variants{"Gate", "Trig"};
};

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::machine::Interp> {
    static constexpr std::string_view name = "Interp";
    static constexpr std::array<std::string_view, 4> variants{"Nearest", "Linear", "Hermite", "Sinc"};
};

namespace vantel_dsp::modules::machine {

using module::settings::apply_choice;
using module::settings::apply_optional_count;
using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

void apply_main_cells(State& s, const ParamValue& v) { if (auto* u = v.get_if<ParamValue::U16>()) s.main_cells = std::clamp<std::uint16_t>(u->value, 6, 24); }
ParamValue read_main_cells(const State& s) { return ParamValue::U16{s.main_cells}; }
void apply_cross_cells(State& s, const ParamValue& v) { if (auto* u = v.get_if<ParamValue::U16>()) s.cross_cells = std::clamp<std::uint16_t>(u->value, 3, 16); }
ParamValue read_cross_cells(const State& s) { return ParamValue::U16{s.cross_cells}; }

namespace {
const LayoutParamSpec<State> kLayout[] = {
    {&apply_main_cells, &read_main_cells, LayoutParamId{0}},
    {&apply_cross_cells, &read_cross_cells, LayoutParamId{1}},
};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

void Machine::set_table(sample::slot_table::SharedTable kit) {
    pad_frames.clear();
    if (kit)
        for (const auto& slot : kit->slots) pad_frames.push_back(slot.sample ? slot.sample->frames : 0);
    table = std::move(kit);
}

}  // namespace vantel_dsp::modules::machine

template class VANTEL_PACK_OF(vantel_dsp::modules::machine::Machine);
