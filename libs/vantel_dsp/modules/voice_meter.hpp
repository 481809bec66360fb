#pragma once
// The VoiceMeter kind: its settings record and its processor.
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

namespace vantel_dsp::modules::voice_meter {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

using State = module::settings::EmptyState;

// The voice number a lane reports under.
struct VoiceMeterVoice {
    std::uint64_t voice = 0;
    bool operator==(const VoiceMeterVoice&) const = default;
};

struct VoiceMeter {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::VoiceMeter;
    using State = ::vantel_dsp::modules::voice_meter::State;

    using LaneState = VoiceMeterVoice;

    State state;
    // Voices seen sounding since the last reading, a bit per voice 0 to 255.
    std::array<std::uint64_t, 4> active{};

    module::processor::Outputs<0> tick_mut(VoiceMeterVoice& v, const module::processor::Inputs<1>& in, float) {
        if (in[0] && std::fabs(*in[0]) > 0.0001f && v.voice <= 255) active[v.voice / 64] |= std::uint64_t{1} << (v.voice % 64);
        return {};
    }
    void lanes_resized(std::span<VoiceMeterVoice> lanes, stream::StreamShape, stream::StreamShape) const {
        for (std::size_t i = 0; i < lanes.size(); ++i) lanes[i].voice = i;
    }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
};

}  // namespace vantel_dsp::modules::voice_meter

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::voice_meter::VoiceMeter, 1, 0>;
