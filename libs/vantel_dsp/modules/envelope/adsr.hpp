#pragma once
// The Adsr kind: its settings record and its processor.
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
#include "vantel_dsp/panel.hpp"

namespace vantel_dsp::modules::envelope::adsr {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 attack = ClampedF32::make(0.1f, 0.001f, 5.0f);
    ClampedF32 decay = ClampedF32::make(0.1f, 0.001f, 5.0f);
    ClampedF32 sustain = ClampedF32::make(0.8f, 0.001f, 1.0f);
    ClampedF32 release = ClampedF32::make(0.2f, 0.001f, 5.0f);
    ClampedF32 attack_bend = ClampedF32::make(0.0f, -1.0f, 1.0f);
    ClampedF32 decay_bend = ClampedF32::make(-0.5f, -1.0f, 1.0f);
    ClampedF32 release_bend = ClampedF32::make(-0.5f, -1.0f, 1.0f);
    bool looping = false;
    panel::SectionPlacement section{};

    template <class V>
    void fields(V& v) {
        v("attack", attack);
        v("decay", decay);
        v("sustain", sustain);
        v("release", release);
        v("attack_bend", attack_bend);
        v("decay_bend", decay_bend);
        v("release_bend", release_bend);
        v("looping", looping);
        v("section", section);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, attack);
        v(1, decay);
        v(2, sustain);
        v(3, release);
        v(4, attack_bend);
        v(5, decay_bend);
        v(6, release_bend);
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, looping);
    }
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();
    bool operator==(const State&) const = default;
};

void apply_section(State& s, const ParamValue& v);
ParamValue read_section(const State& s);

struct Adsr {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Adsr;
    static constexpr bool COMBINING = true;
    using State = ::vantel_dsp::modules::envelope::adsr::State;

    State state;
    float sample_rate = 44100.0f;
    // Raised while the module's display is not watched.
    bool quiet = false;
    voice_hold::VoiceHoldWriter hold_writer;

    // Outputs nothing until the kind's processing is built.
    module::processor::Outputs<1> tick(const module::processor::Inputs<5>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // No voice of its own is busy until the kind's processing sounds one.
        return 0;
    }
    voice_hold::VoiceHoldWriter* voice_hold_writer() { return &hold_writer; }
    void set_sample_rate(float rate) { sample_rate = rate; }
    void set_watch(bool q) { quiet = q; }
    bool inputs_kept() const { return quiet; }
};

}  // namespace vantel_dsp::modules::envelope::adsr

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::envelope::adsr::Adsr, 5, 1>;
