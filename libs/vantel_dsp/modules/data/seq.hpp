#pragma once
// The Seq kind: 16 step values, of which the step count play; each clock rise moves to the next
// step, a reset rise back to the first, and the output holds the current step's value.
#include <array>
#include <cstdint>
#include <span>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/data/step_row.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::seq {

using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using utils::kRowLength;

struct State final : module::settings::Settings<State> {
    std::array<float, kRowLength> steps{};
    utils::StepCount<kRowLength> count = utils::StepCount<kRowLength>::make(8);

    // The panel only sends its own ids and variants: anything else breaks its contract.
    std::vector<std::pair<ParamId, ParamValue>> params() const override;
    std::optional<ParamValue> get_param(ParamId id) const override;
    void set_param(ParamId id, const ParamValue& value) override;
    bool get_toggle(ToggleId id) const override;
    void set_toggle(ToggleId id, bool on) override;
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();

    bool operator==(const State&) const = default;
};

struct Seq : utils::StepTransport {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Seq;
    static constexpr module::Hooks HOOKS{
        module::Hook::OnLayoutParamChanged, module::Hook::ReadBlock, module::Hook::SetWatch,
        module::Hook::ServiceView,          module::Hook::SizeView,  module::Hook::ReconfigureView};
    using State = ::vantel_dsp::modules::seq::State;

    State state;

    module::processor::Outputs<1> tick_mut(module::processor::NoLaneState&, const module::processor::Inputs<2>& in,
                                           float) {
        const std::uint64_t before = position;
        if (clock.rises(in[0])) ++position;
        if (reset.rises(in[1])) position = 0;
        position %= state.count.get();
        show(before);
        return {state.steps[position]};
    }
    void on_layout_param_changed(LayoutParamId id) { fit(id, state.count.get()); }
};

}  // namespace vantel_dsp::modules::seq

template <>
struct vantel_core::notation::Codec<vantel_dsp::modules::seq::State>
    : vantel_dsp::modules::utils::RowStateCodec<vantel_dsp::modules::seq::State, float,
                                                vantel_dsp::modules::utils::kRowLength> {};

extern template class VANTEL_PACK_OF(vantel_dsp::modules::seq::Seq);
