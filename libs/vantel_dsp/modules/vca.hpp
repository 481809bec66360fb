#pragma once
// The Vca kind: its settings record and its processor.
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

namespace vantel_dsp::modules::vca {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

enum class CvCombine : std::uint8_t { Multiply, Add };

struct State final : module::settings::Settings<State> {
    ClampedF32 gain = ClampedF32::make(1.0f, 0.0f, 1.0f);
    CvCombine combine = CvCombine::Multiply;

    template <class V>
    void fields(V& v) {
        v("gain", gain);
        v("combine", combine);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, gain);
        v(1, choice<2>(combine));
    }
    bool operator==(const State&) const = default;
};

struct Vca {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Vca;
    static constexpr bool COMBINING = true;
    using State = ::vantel_dsp::modules::vca::State;

    State state;
    float sample_rate = 44100.0f;
    // Whether the module's lanes are a stereo pair; the level meter follows it.
    bool stereo = false;
    // The CV input multiplies its cords while the setting says so; the signal input adds.
    bool multiply(std::size_t input) const { return input == 1 && state.combine == CvCombine::Multiply; }
    void lanes_resized(std::span<module::processor::NoLaneState>, stream::StreamShape now, stream::StreamShape) {
        stereo = now.spatial == 2;
    }

    module::processor::Outputs<1> tick(const module::processor::Inputs<2>& in, float) const {
        return {in[0].value_or(0.0f) * in[1].value_or(1.0f) * state.gain.value};
    }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
    void set_sample_rate(float rate) { sample_rate = rate; }
};

}  // namespace vantel_dsp::modules::vca

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::vca::Vca, 2, 1>;
