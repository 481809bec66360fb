#pragma once
// The MotionDetector kind: its settings record and its processor.
// Its signal processing is still to come; until then the processor keeps the settings,
// answers the module interface and outputs nothing.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <algorithm>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::motion_detector {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 fadeout = ClampedF32::make(0.1f, 0.01f, 2.0f);

    template <class V>
    void fields(V& v) {
        v("fadeout", fadeout);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, fadeout);
    }
    bool operator==(const State&) const = default;
};

struct MotionDetector {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::MotionDetector;
    using State = ::vantel_dsp::modules::motion_detector::State;

    State state;
    float sample_rate = 44100.0f;

    // Module-wide, so every lane ticked advances it.
    float last_input = 0.0f;
    float level = 0.0f;

    // One while the input changes; then a fall to zero over the fade time.
    module::processor::Outputs<1> tick_mut(module::processor::NoLaneState&, const module::processor::Inputs<1>& in,
                                           float) {
        const float v = in[0].value_or(0.0f);
        if (!(v == last_input)) {
            level = 1.0f;
        } else {
            level = std::max(0.0f, level - 1.0f / (state.fadeout.value * sample_rate));
        }
        last_input = v;
        return {level};
    }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        return module::fixed_shape(1, 1, 1);
    }
    void set_sample_rate(float rate) { sample_rate = rate; }
};

}  // namespace vantel_dsp::modules::motion_detector

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::motion_detector::MotionDetector, 1, 1>;
