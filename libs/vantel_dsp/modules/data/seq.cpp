#include "vantel_dsp/modules/data/seq.hpp"

#include <algorithm>
#include <string>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::seq {

using vantel_core::param::LayoutParamSpec;

namespace {

std::size_t step_index(ParamId id) {
    if (id.value >= kMaxSteps)
        vantel_core::fatal("index out of range: step " + std::to_string(id.value) + " of a Seq with 16");
    return id.value;
}

}  // namespace

std::vector<std::pair<ParamId, ParamValue>> State::params() const {
    std::vector<std::pair<ParamId, ParamValue>> out;
    for (std::uint64_t i = 0; i < kMaxSteps; ++i) out.emplace_back(ParamId{i}, ParamValue::F32{steps[i]});
    return out;
}

std::optional<ParamValue> State::get_param(ParamId id) const { return ParamValue::F32{steps[step_index(id)]}; }

void State::set_param(ParamId id, const ParamValue& value) {
    const std::size_t i = step_index(id);
    const auto* f = value.get_if<ParamValue::F32>();
    if (f == nullptr) vantel_core::fatal("a Seq step is an F32, got " + debug_string(value));
    steps[i] = f->value;
}

bool State::get_toggle(ToggleId) const { return false; }

void State::set_toggle(ToggleId id, bool) {
    vantel_core::fatal("a Seq has no toggles, not " + std::to_string(id.value));
}

void State::settle() { count = settled_step_count(count); }

namespace {
const LayoutParamSpec<State> kLayout[] = {{&apply_step_count<State>, &read_step_count<State>, LayoutParamId{0}}};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

void Seq::on_layout_param_changed(LayoutParamId) { fit(state.count); }

}  // namespace vantel_dsp::modules::seq

template class VANTEL_PACK_OF(vantel_dsp::modules::seq::Seq);
