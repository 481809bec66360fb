#pragma once
// The Sampler kind: its settings record and its processor.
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
#include "vantel_dsp/modules/generator/sample_player.hpp"
#include "vantel_dsp/sample/data.hpp"
#include "vantel_dsp/modules/generator/sampler_view_msg.hpp"

namespace vantel_dsp::modules::sampler {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

enum class TriggerMode : std::uint8_t { Gate, Trig };

enum class Interp : std::uint8_t { Nearest, Linear, Hermite, Sinc };

struct State final : module::settings::Settings<State> {
    TriggerMode mode = TriggerMode::Gate;
    Interp interp = Interp::Linear;
    std::optional<std::string> file_path;

    template <class V>
    void fields(V& v) {
        v("mode", mode);
        v("interp", interp);
        v("file_path", file_path);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, choice<2>(mode));
        v(1, choice<4>(interp));
        v(2, file_path);
    }
    bool operator==(const State&) const = default;
};

struct Sampler : SamplePlayer {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Sampler;
    static constexpr module::Hooks HOOKS{module::Hook::SetSampleRate, module::Hook::ShapeRule, module::Hook::VoiceHoldReader, module::Hook::VoiceHoldReaderMut, module::Hook::VoiceHoldWriter};
    using State = ::vantel_dsp::modules::sampler::State;

    State state;
    sample::data::SharedSample sample;
    // Messages for the panel, oldest first, until the kind's view servicing sends them.
    std::vector<SamplerViewMsg> messages;

    // The panel hears of the new sample before the old one is released.
    void set_sample(sample::data::SharedSample loaded, std::string name) {
        messages.push_back(SamplerViewMsg{SamplerViewMsg::SampleLoaded{std::move(name), loaded}});
        sample = std::move(loaded);
    }

    // Its signal comes only from the block path.
    module::processor::Outputs<1> tick(const module::processor::Inputs<4>&, float) const { return {}; }
};

}  // namespace vantel_dsp::modules::sampler

extern template class VANTEL_PACK_OF(vantel_dsp::modules::sampler::Sampler);
