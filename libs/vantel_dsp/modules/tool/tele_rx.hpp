#pragma once
// The teleport receiver: no inputs, 16 outputs. What leaves it is compiled from the outputs that
// feed its transmitter, so on its own it gives zeros.
#include <span>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/modules/tool/teleport.hpp"

namespace vantel_dsp::modules::teleport::rx {

struct TeleRx {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::TeleRx;
    static constexpr module::Hooks HOOKS{module::Hook::LayoutParams};
    using State = ::vantel_dsp::modules::teleport::State;

    State state;

    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params() { return rx_layout_params(); }

    module::processor::Outputs<16> tick(const module::processor::Inputs<0>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
};

}  // namespace vantel_dsp::modules::teleport::rx

extern template class VANTEL_PACK_OF(vantel_dsp::modules::teleport::rx::TeleRx);
