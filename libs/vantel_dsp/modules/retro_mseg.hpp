#pragma once
// The RetroMseg kind: its settings record and its processor.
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
#include "vantel_dsp/modules/envelope_bank.hpp"

namespace vantel_dsp::modules::retro_mseg {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    EnvelopeBank envelope{};
    EnvelopeRole role = EnvelopeRole::Level;
    bool smooth = true;

    template <class V>
    void fields(V& v) {
        v("envelope", envelope);
        v("role", role);
        v("smooth", smooth);
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, smooth);
    }
    bool operator==(const State&) const = default;
};

struct RetroMseg {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::RetroMseg;
    using State = ::vantel_dsp::modules::retro_mseg::State;

    State state;
    float sample_rate = 44100.0f;
    voice_hold::VoiceHoldWriter hold_writer;

    // Outputs nothing until the kind's processing is built.
    module::processor::Outputs<1> tick(const module::processor::Inputs<5>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    // A position envelope holds no voices, so nothing couples to it.
    voice_hold::VoiceHoldWriter* voice_hold_writer() {
        return state.role == EnvelopeRole::Level ? &hold_writer : nullptr;
    }
    void set_sample_rate(float rate) { sample_rate = rate; }
    CarriedEnvelope envelope() const { return {state.envelope, state.role}; }
};

}  // namespace vantel_dsp::modules::retro_mseg

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::retro_mseg::RetroMseg, 5, 1>;
