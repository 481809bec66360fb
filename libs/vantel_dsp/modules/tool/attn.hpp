#pragma once
// The Attn kind: its settings record and its processor.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::attn {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    // The name a saved text may put before its parenthesis.
    static constexpr const char* record_name = "__RawState";
    ClampedF32 amp = ClampedF32::make(0.5f, 0.0f, 1.0f);

    template <class V>
    void fields(V& v) {
        v.required("amp", amp);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, amp);
    }
    bool operator==(const State&) const = default;
};

struct Attn {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Attn;
    using State = ::vantel_dsp::modules::attn::State;

    State state;

    module::processor::Outputs<1> tick(const module::processor::Inputs<1>& in, float) const {
        return {in[0].value_or(0.0f) * state.amp.value};
    }
    // The gain read once per block.
    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 1>& ctx) const;
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
};

}  // namespace vantel_dsp::modules::attn

extern template class VANTEL_PACK_OF(vantel_dsp::modules::attn::Attn);
