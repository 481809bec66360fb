#include "vantel/widgets/module_ui/combine.hpp"

#include <fmt/format.h>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/mix/vca.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::widgets::module_ui {

std::uint8_t input_combine(vantel_dsp::modules::ModuleDiscriminants kind, vantel_core::ids::ModuleId module,
                           const engine::ui_param_store::UiParamStore& store, std::uint64_t input) {
    namespace vca = vantel_dsp::modules::vca;
    const std::uint64_t inputs = vantel_dsp::modules::input_count(kind);
    VANTEL_ASSERT(input < inputs, fmt::format("input {} of a {} panel is past its {} inputs", input,
                                              vantel_dsp::modules::name(kind), inputs));
    if (kind != vca::Vca::KIND || input != 1) return kSummed;
    // A fresh record takes the held value as a snapshot would: a value of the wrong form or
    // range leaves the record's own default.
    constexpr vantel_core::param::ParamId kCombine{1};
    vca::State state{};
    if (const auto held = store.get_param({module, kCombine})) state.set_param(kCombine, *held);
    return state.combine == vca::CvCombine::Multiply ? kMultiplied : kSummed;
}

}  // namespace vantel::widgets::module_ui
