#pragma once
// The Noise kind: its settings record and its processor.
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

namespace vantel_dsp::modules::noise {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 color = ClampedF32::make(0.5f, 0.0f, 1.0f);

    template <class V>
    void fields(V& v) {
        v("color", color);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, color);
    }
    bool operator==(const State&) const = default;
};

// One lane's generator: its sample-and-hold clock edge, its random state and its colour filter.
struct NoiseVoice {
    float threshold = 0.5f;
    float last = 0.0f;
    std::uint32_t seed = 0xDEADBEEFu;
    float memory = 0.0f;
    float held = 0.0f;
    bool operator==(const NoiseVoice&) const = default;
};

struct Noise {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Noise;
    using State = ::vantel_dsp::modules::noise::State;
    using LaneState = NoiseVoice;

    State state;

    // A patched clock holds the value between its rising edges; unpatched, every sample draws.
    module::processor::Outputs<1> tick_mut(NoiseVoice& v, const module::processor::Inputs<1>& in, float) const {
        if (in[0] && !rises(*in[0], v.threshold, v.last)) return {v.held};
        const std::uint32_t s = xorshift32(v.seed);
        const float white = static_cast<float>(static_cast<std::int32_t>(s)) * 0x1p-31f;
        const float k = state.color.value * 0.99f;
        const float value = v.memory * k + (1.0f - k) * white;
        v.memory = value;
        v.held = value;
        return {value};
    }
    void lanes_resized(std::span<NoiseVoice> lanes, stream::StreamShape, stream::StreamShape before) const {
        for (std::size_t i = before.lanes(); i < lanes.size(); ++i) lanes[i].seed = lane_seed(i, 0xDEADBEEFu);
    }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // One voice's worth, whatever the voices count.
        return 1;
    }
};

}  // namespace vantel_dsp::modules::noise

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::noise::Noise, 1, 1>;
