#include "vantel_dsp/modules/trigger.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::trigger {

using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

void apply_size(State& s, const ParamValue& v) {
    if (const auto* u = v.get_if<ParamValue::U16>()) s.size = u->value < 3 ? 2 : 3;
}
ParamValue read_size(const State& s) { return ParamValue::U16{s.size}; }

namespace {
const LayoutParamSpec<State> kLayout[] = {{&apply_size, &read_size, LayoutParamId{0}}};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

}  // namespace vantel_dsp::modules::trigger

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::trigger::Trigger, 1, 1>;
