#pragma once
// The SampleHold kind: takes its input on each rising edge of an external clock or of an
// internal clock running at the Rate knob times the FM input, and holds it until the next.
#include <cstdint>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::snh {

using vantel_core::param::ClampedF32;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 rate = ClampedF32::make(1.0f, 0.1f, 100.0f);
    bool use_external_clock = false;

    template <class V>
    void fields(V& v) {
        v.required("rate", rate);
        v.required("use_external_clock", use_external_clock);
    }
    template <class V>
    void each_param(V&& v) {
        v(0, rate);
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, use_external_clock);
    }
    bool operator==(const State&) const = default;
};

// One lane. `last_clock` is shared by both clocks, so a switch compares the new clock's first
// sample with the old clock's last.
struct SampleHoldVoice {
    float threshold = 0.5f;
    float last_clock = 0.0f;
    float phase = 0.0f;
    float held = 0.0f;
    bool operator==(const SampleHoldVoice&) const = default;
};

struct SampleHold {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::SampleHold;
    using State = ::vantel_dsp::modules::snh::State;
    using LaneState = SampleHoldVoice;

    State state;

    // Inputs: I (the signal), C (the external clock), FM (the internal clock's rate factor).
    module::processor::Outputs<1> tick_mut(SampleHoldVoice& voice, const module::processor::Inputs<3>& in,
                                           float dt) const;
    // Busy only through its inputs: unfed, the internal clock stands still.
    std::uint64_t live_voices(const stream::StreamShape&) const { return 0; }
};

}  // namespace vantel_dsp::modules::snh

extern template class VANTEL_PACK_OF(vantel_dsp::modules::snh::SampleHold);
