#pragma once
// The Delay kind: its settings record and its processor.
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

namespace vantel_dsp::modules::delay {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 delay_time = ClampedF32::make(0.25f, 0.001f, 4.0f);
    ClampedF32 feedback = ClampedF32::make(0.4f, 0.0f, 0.99f);
    ClampedF32 dry_wet = ClampedF32::make(0.5f, 0.0f, 1.0f);
    bool soft_clip = false;

    template <class V>
    void fields(V& v) {
        v("delay_time", delay_time);
        v("feedback", feedback);
        v("dry_wet", dry_wet);
        v("soft_clip", soft_clip);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, delay_time);
        v(1, feedback);
        v(2, dry_wet);
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, soft_clip);
    }
    bool operator==(const State&) const = default;
};

struct Delay {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Delay;
    static constexpr bool COMBINING = true;
    using State = ::vantel_dsp::modules::delay::State;

    State state;
    float sample_rate = 44100.0f;

    // Outputs nothing until the kind's processing is built.
    module::processor::Outputs<1> tick(const module::processor::Inputs<4>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // No voice of its own is busy until the kind's processing sounds one.
        return 0;
    }
    void set_sample_rate(float rate) { sample_rate = rate; }
};

}  // namespace vantel_dsp::modules::delay

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::delay::Delay, 4, 1>;
