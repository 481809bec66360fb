#pragma once
// The Declick kind: its settings record and its processor.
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

namespace vantel_dsp::modules::declick {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

enum class FadeTime : std::uint8_t { Sharp, OpenMPT, Soft, Softest };

struct State final : module::settings::Settings<State> {
    FadeTime fade = FadeTime::OpenMPT;

    template <class V>
    void fields(V& v) {
        v("fade", fade);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, choice<4>(fade));
    }
    bool operator==(const State&) const = default;
};

struct Declick {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Declick;
    using State = ::vantel_dsp::modules::declick::State;

    State state;
    voice_hold::VoiceHoldWriter hold_writer;

    // Outputs nothing until the kind's processing is built.
    module::processor::Outputs<1> tick(const module::processor::Inputs<1>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        return ::vantel_dsp::shape_rule::ShapeRule{R::Fixed{1}, R::Keep{}, R::Keep{}};
    }
    voice_hold::VoiceHoldWriter* voice_hold_writer() { return &hold_writer; }
};

}  // namespace vantel_dsp::modules::declick

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::declick::Declick, 1, 1>;
