#pragma once
// The Phasor kind: per lane a phase ramp from 0 to 1 at the base frequency, bent by a pitch CV
// (one octave per unit), a through-zero linear FM, a phase offset and a reset.
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::phasor {

using vantel_core::param::ClampedF32;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 freq = ClampedF32::make(261.626f, 20.0f, 20000.0f);
    bool random_phase = false;

    template <class V>
    void fields(V& v) {
        v.required("freq", freq);
        v.required("random_phase", random_phase);
    }
    template <class V>
    void each_param(V&& v) {
        v(0, freq);
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, random_phase);
    }
    bool operator==(const State&) const = default;
};

// One lane: the reset input's edge memory and the phase in revolutions.
struct PhasorVoice {
    float threshold = 0.5f;
    float last_reset = 0.0f;
    float phase = 0.0f;
    bool operator==(const PhasorVoice&) const = default;
};

// The pitch factor of a CV in octaves: 2^CV by a quartic over the fraction and the exponent bits
// for the whole octaves, the CV held to +-126 so the exponent stays a normal float. Inline, as
// the block path evaluates it every sample of a CV-fed lane.
inline float pitch_factor(float cv) {
    const float c = std::isnan(cv) ? -126.0f : (cv < -126.0f ? -126.0f : (cv > 126.0f ? 126.0f : cv));
    // floor without the library call: c is finite and small, so truncation is exact and a
    // negative fraction steps one down.
    float i = static_cast<float>(static_cast<std::int32_t>(c));
    if (i > c) i -= 1.0f;
    const float f = c - i;
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(i) + 127) << 23;
    const float octaves = std::bit_cast<float>(bits);
    const float p = (((0.0134467f * f + 0.052186783f) * f + 0.24133979f) * f + 0.6930267f) * f + 1.0f;
    return p * octaves;
}
// A phase uniform in [0, 1) with 24-bit resolution from the calling thread's own generator.
float random_phase_value();

struct Phasor {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Phasor;
    static constexpr module::Hooks HOOKS{module::Hook::LanesResized};
    static constexpr bool COMBINING = true;
    using State = ::vantel_dsp::modules::phasor::State;
    using LaneState = PhasorVoice;

    State state;

    // Inputs in processor order: CV, PM, FM, R.
    module::processor::Outputs<1> tick_mut(PhasorVoice& voice, const module::processor::Inputs<4>& in, float dt) const;
    // A one-lane block whose inputs are absent or single-lane runs a loop specialised for the
    // inputs present; any other block (or one without an output socket) declines to the
    // per-sample loops.
    std::optional<std::uint64_t> process_wide(module::io::WideContext<4, 1>& ctx, std::span<PhasorVoice> lanes) const;
    // An unpatched phasor still runs one voice.
    std::uint64_t live_voices(const stream::StreamShape&) const { return 1; }
    // Lanes gained while random phases are on start at random phases; the others keep theirs.
    void lanes_resized(std::span<PhasorVoice> lanes, stream::StreamShape now, stream::StreamShape before) const;
};

}  // namespace vantel_dsp::modules::phasor

extern template class VANTEL_PACK_OF(vantel_dsp::modules::phasor::Phasor);
