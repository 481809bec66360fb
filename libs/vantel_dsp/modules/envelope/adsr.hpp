/*
 * Holds the settings of an ADSR envelope and the processor that plugs them into the shared core.
 * The core steps the gate and stages; the processor supplies what differs per kind: a tick over
 * five inputs, the three bends and the modulation to report. Settings are visited by name in one
 * list and by number in others, so a new member has to be added to each list it belongs in.
 */
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/envelope/core.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/panel.hpp"

// The ADSR kind: attack, decay to the sustain level, sustain while the gate is held, release when it falls.
namespace vantel_dsp::modules::envelope::adsr {

using vantel_core::param::ClampedF32;

struct State final : module::settings::Settings<State> {
    ClampedF32 attack = ClampedF32::make(0.1f, 0.001f, 5.0f);
    ClampedF32 decay = ClampedF32::make(0.1f, 0.001f, 5.0f);
    ClampedF32 sustain = ClampedF32::make(0.8f, 0.001f, 1.0f);
    ClampedF32 release = ClampedF32::make(0.2f, 0.001f, 5.0f);
    ClampedF32 attack_bend = ClampedF32::make(0.0f, -1.0f, 1.0f);
    // A bend of 0 is a straight line. For a falling stage Ramp::of turns -0.5 into k = -4, a drop
    // that is steep at first and then levels off: half the time covers 0.8 of the way.
    ClampedF32 decay_bend = ClampedF32::make(-0.5f, -1.0f, 1.0f);
    ClampedF32 release_bend = ClampedF32::make(-0.5f, -1.0f, 1.0f);
    bool looping = false;
    // Listed in fields and compared with the rest, yet it has no number in each_param.
    panel::SectionPlacement section{};

    template <class V>
    void fields(V& v) {
        v.required("attack", attack);
        v.required("decay", decay);
        v.required("sustain", sustain);
        v.required("release", release);
        v.required("attack_bend", attack_bend);
        v.required("decay_bend", decay_bend);
        v.required("release_bend", release_bend);
        v.required("looping", looping);
        v.required("section", section);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        // The numbers identify the parameters, so inserting a setting in the middle would renumber
        // those behind it.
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

// The 5 matches the input count of tick_mut: the gate, then modulation for attack, decay, sustain
// and release.
struct Adsr : CoreHooks<Holds, Adsr, 5> {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Adsr;
    static constexpr bool COMBINING = true;
    using State = ::vantel_dsp::modules::envelope::adsr::State;

    State state;

    module::processor::Outputs<1> tick_mut(Voice& voice, const module::processor::Inputs<5>& in, float dt);

    // Ordered by stage: attack, decay, release.
    std::array<float, 3> bends() const;
    Modulation modulation_of(const Kept& in) const;
};

}  // namespace vantel_dsp::modules::envelope::adsr

extern template class VANTEL_PACK_OF(vantel_dsp::modules::envelope::adsr::Adsr);
