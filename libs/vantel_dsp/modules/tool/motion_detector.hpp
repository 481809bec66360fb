/*
 * Turns sample-to-sample change into an envelope. Each tick compares the input with the stored
 * previous one, then either sets the level to one or lowers it by a step derived from the fade
 * time and the sample rate. The fade therefore lasts the set time only once set_sample_rate has
 * delivered the rate in use. The extern template at the end keeps including files from
 * instantiating the pack themselves.
 */
#pragma once
// The MotionDetector kind: one while its input moves, fading to zero once it holds still.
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
        v.required("fadeout", fadeout);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        // Id 0 is the P(0) that the panel's Fade knob refers to.
        v(0, fadeout);
    }
    bool operator==(const State&) const = default;
};

struct MotionDetector {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::MotionDetector;
    static constexpr module::Hooks HOOKS{module::Hook::SetSampleRate, module::Hook::ShapeRule};
    using State = ::vantel_dsp::modules::motion_detector::State;
    static constexpr std::array<module::processor::LaneTake, 1> LANE_TAKES{module::processor::LaneTake::SumLanes};

    State state;
    // Module-wide: the one lane's previous input and output.
    float previous = 0.0f;
    float level = 0.0f;
    // Stands in until set_sample_rate is called.
    float rate = 44100.0f;

    // One while the input changes, then a straight fall to zero over the fade time.
    module::processor::Outputs<1> tick_mut(module::processor::NoLaneState&, const module::processor::Inputs<1>& in,
                                           float) {
        // An absent input counts as zero, so losing a non-zero signal is one last change, followed
        // by the fade.
        const float x = in[0].value_or(0.0f);
        // The comparison is exact, with no tolerance: the smallest difference restarts the
        // envelope. Since previous starts at zero, a silent input gives no pulse at the start.
        const bool still = x == previous;
        previous = x;
        if (still) {
            // At 0.1 s and 44100 Hz the step is 1/4410, so a full fall takes about 4410 samples.
            // The lower limit of 0.01 on fadeout keeps it from making the divisor zero.
            const float fell = level + -1.0f / (state.fadeout.value * rate);
            level = fell < 0.0f ? 0.0f : fell;
        } else {
            level = 1.0f;
        }
        return {level};
    }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const { return module::fixed_shape(1, 1, 1); }
    void set_sample_rate(float r) { rate = r; }
};

}  // namespace vantel_dsp::modules::motion_detector

extern template class VANTEL_PACK_OF(vantel_dsp::modules::motion_detector::MotionDetector);
