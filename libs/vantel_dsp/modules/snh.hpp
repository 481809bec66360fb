#pragma once
// The SampleHold kind: its settings record and its processor.
// Its signal processing is still to come; until then the processor keeps the settings,
// answers the module interface and outputs nothing.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/edge.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::snh {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 rate = ClampedF32::make(1.0f, 0.1f, 100.0f);
    bool use_external_clock = false;

    template <class V>
    void fields(V& v) {
        v("rate", rate);
        v("use_external_clock", use_external_clock);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, rate);
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, use_external_clock);
    }
    bool operator==(const State&) const = default;
};

// One lane's clock edge detector, internal clock phase and held value.
struct SampleHoldVoice {
    float threshold = 0.5f;
    float last = 0.0f;
    float phase = 0.0f;
    float held = 0.0f;
    bool operator==(const SampleHoldVoice&) const = default;
};

struct SampleHold {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::SampleHold;
    using State = ::vantel_dsp::modules::snh::State;

    using LaneState = SampleHoldVoice;

    State state;

    // Input 0 is sampled, input 1 is the external clock, input 2 scales the internal rate.
    module::processor::Outputs<1> tick_mut(SampleHoldVoice& v, const module::processor::Inputs<3>& in, float dt) const {
        if (state.use_external_clock) {
            if (in[1] && rises(*in[1], v.threshold, v.last)) v.held = in[0].value_or(0.0f);
            return {v.held};
        }
        v.phase += dt * state.rate.value * in[2].value_or(1.0f);
        v.phase = std::fmod(v.phase, 1.0f);
        if (v.phase < 0.0f) v.phase += 1.0f;
        const float gate = v.phase < 0.5f ? 1.0f : 0.0f;
        if (rises(gate, v.threshold, v.last)) v.held = in[0].value_or(0.0f);
        return {v.held};
    }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
};

}  // namespace vantel_dsp::modules::snh

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::snh::SampleHold, 3, 1>;
