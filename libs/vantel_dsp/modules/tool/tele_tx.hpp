#pragma once
// The teleport transmitter: 16 inputs, no outputs. It lives on the UI side; its signals travel on
// the cords that leave its receivers, so it processes nothing itself.
#include <span>

#include "vantel_dsp/module/input_policy.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/modules/tool/teleport.hpp"

namespace vantel_dsp::modules::teleport::tx {

struct TeleTx {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::TeleTx;
    static constexpr module::Hooks HOOKS{module::Hook::LayoutParams};
    using State = ::vantel_dsp::modules::teleport::State;

    State state;

    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params() { return tx_layout_params(); }
    // Every input takes one cord, with no attenuator of its own.
    static void input_policies(std::span<module::InputPolicy, 16> out) {
        for (auto& p : out) p = module::InputPolicy{};
    }

    module::processor::Outputs<0> tick(const module::processor::Inputs<16>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape&) const { return 0; }
};

}  // namespace vantel_dsp::modules::teleport::tx

extern template class VANTEL_PACK_OF(vantel_dsp::modules::teleport::tx::TeleTx);
