#include "vantel_dsp/modules/data/trigseq.hpp"

#include <algorithm>
#include <string>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::trigseq {

using vantel_core::param::LayoutParamSpec;

namespace {

constexpr std::uint64_t kIds = 2 * kMaxSteps;

void check_range(std::uint64_t id) {
    if (id >= kIds) vantel_core::fatal("index out of range: id " + std::to_string(id) + " of a TrigSeq with 32");
}

}  // namespace

std::vector<std::pair<ParamId, ParamValue>> State::params() const {
    std::vector<std::pair<ParamId, ParamValue>> out;
    for (std::uint64_t k = 0; k < kMaxSteps; ++k) out.emplace_back(ParamId{2 * k + 1}, ParamValue::U8{steps[k].ratchet});
    return out;
}

std::optional<ParamValue> State::get_param(ParamId id) const {
    if (id.value % 2 == 1 && id.value < kIds) return ParamValue::U8{steps[id.value / 2].ratchet};
    return std::nullopt;
}

void State::set_param(ParamId id, const ParamValue& value) {
    check_range(id.value);
    if (id.value % 2 == 0)
        vantel_core::fatal("a TrigSeq param is a ratchet, at an odd index, not " + std::to_string(id.value));
    const auto* u = value.get_if<ParamValue::U8>();
    if (u == nullptr) vantel_core::fatal("a TrigSeq ratchet is a U8, got " + debug_string(value));
    steps[id.value / 2].ratchet = u->value;
}

bool State::get_toggle(ToggleId id) const {
    return id.value % 2 == 0 && id.value < kIds && steps[id.value / 2].on;
}

void State::set_toggle(ToggleId id, bool on) {
    check_range(id.value);
    if (id.value % 2 == 1)
        vantel_core::fatal("a TrigSeq toggle is a step's switch, at an even index, not " + std::to_string(id.value));
    steps[id.value / 2].on = on;
}

void State::settle() { count = settled_step_count(count); }

namespace {
const LayoutParamSpec<State> kLayout[] = {{&apply_step_count<State>, &read_step_count<State>, LayoutParamId{0}}};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

void TrigSeq::on_layout_param_changed(LayoutParamId) { fit(state.count); }

}  // namespace vantel_dsp::modules::trigseq

template class VANTEL_PACK_OF(vantel_dsp::modules::trigseq::TrigSeq);
