/*
 * Gives a Seq's 16 step values to the parameter interface as parameters 0 to 15, and treats a
 * wrong id, a wrong value type or any toggle access as fatal.
 */
#include "vantel_dsp/modules/data/seq.hpp"

#include <string>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::seq {

using vantel_core::param::LayoutParamSpec;

namespace {

// Guards every access by id to `steps`, so 15 is the highest id accepted.
std::size_t step_index(ParamId id) {
    if (id.value >= kRowLength)
        vantel_core::fatal("index out of range: step " + std::to_string(id.value) + " of a Seq with 16");
    return id.value;
}

}  // namespace

std::vector<std::pair<ParamId, ParamValue>> State::params() const {
    std::vector<std::pair<ParamId, ParamValue>> out;
    // Lists all 16 steps, including those beyond the step count that do not play.
    for (std::uint64_t i = 0; i < kRowLength; ++i) out.emplace_back(ParamId{i}, ParamValue::F32{steps[i]});
    return out;
}

std::optional<ParamValue> State::get_param(ParamId id) const { return ParamValue::F32{steps[step_index(id)]}; }

void State::set_param(ParamId id, const ParamValue& value) {
    const std::size_t i = step_index(id);
    const auto* f = value.get_if<ParamValue::F32>();
    // The value is checked before the write, so a step never takes another type.
    if (f == nullptr) vantel_core::fatal("a Seq step is an F32, got " + debug_string(value));
    steps[i] = f->value;
}

bool State::get_toggle(ToggleId id) const { vantel_core::fatal("a Seq has no toggles, not " + debug_string(id)); }

void State::set_toggle(ToggleId id, bool) { vantel_core::fatal("a Seq has no toggles, not " + debug_string(id)); }

namespace {
// The only layout parameter, 0, goes through the shared step row helpers.
const LayoutParamSpec<State> kLayout[] = {{&utils::apply_steps<State>, &utils::read_steps<State>, LayoutParamId{0}}};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

}  // namespace vantel_dsp::modules::seq

// Pairs with the extern template in seq.hpp: the pack is instantiated here once, and units that
// include the header link to it.
template class VANTEL_PACK_OF(vantel_dsp::modules::seq::Seq);
