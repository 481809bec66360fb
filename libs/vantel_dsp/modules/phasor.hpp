#pragma once
// The Phasor kind: its settings record and its processor.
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
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::phasor {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 freq = ClampedF32::make(261.626f, 20.0f, 20000.0f);
    bool random_phase = false;

    template <class V>
    void fields(V& v) {
        v("freq", freq);
        v("random_phase", random_phase);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, freq);
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, random_phase);
    }
    bool operator==(const State&) const = default;
};

// One lane's phase and its reset edge detector.
struct PhasorVoice {
    float threshold = 0.5f;
    float last = 0.0f;
    float phase = 0.0f;
    bool operator==(const PhasorVoice&) const = default;
};

struct Phasor {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Phasor;
    static constexpr bool COMBINING = true;
    using State = ::vantel_dsp::modules::phasor::State;
    using LaneState = PhasorVoice;

    State state;
    // Lanes added while random phases are on start at a random phase, 24-bit resolution.
    void lanes_resized(std::span<PhasorVoice> lanes, stream::StreamShape, stream::StreamShape before) const;

    // Outputs nothing until the kind's processing is built.
    module::processor::Outputs<1> tick(const module::processor::Inputs<4>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // One voice's worth, whatever the voices count.
        return 1;
    }
};

}  // namespace vantel_dsp::modules::phasor

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::phasor::Phasor, 4, 1>;
