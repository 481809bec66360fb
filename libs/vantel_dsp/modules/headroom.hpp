/*
 * Scales the second input by the room the first leaves below a ceiling: out = in[1] * max(0,
 * ceiling - |in[0]|). The ceiling is the one setting, and tick only reads it, so each output
 * depends on the current inputs and that setting alone, with nothing carried between calls.
 */
#pragma once
// The Headroom kind: its settings record and its processor.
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

namespace vantel_dsp::modules::headroom {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 ceiling = ClampedF32::make(1.0f, 0.0f, 1.0f);

    template <class V>
    void fields(V& v) {
        v("ceiling", ceiling);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, ceiling);
    }
    bool operator==(const State&) const = default;
};

struct Headroom {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Headroom;
    static constexpr bool COMBINING = true;
    using State = ::vantel_dsp::modules::headroom::State;

    State state;

    module::processor::Outputs<1> tick(const module::processor::Inputs<2>& in, float) const {
        // With a ceiling of 1.0, in[0] = -0.75 leaves a room of 0.25, so in[1] = 0.5 comes out as
        // 0.125. Past the ceiling the room goes negative, and the clamp to zero below silences the
        // output instead of inverting it.
        const float room = state.ceiling.value - std::fabs(in[0].value_or(0.0f));
        return {in[1].value_or(0.0f) * std::max(0.0f, room)};
    }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
};

}  // namespace vantel_dsp::modules::headroom

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::headroom::Headroom, 2, 1>;
