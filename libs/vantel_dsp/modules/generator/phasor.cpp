#include "vantel_dsp/modules/generator/phasor.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::phasor {

namespace {

// Each worker thread draws from its own xorshift, so no state is shared between workers. The
// seed mixes the thread's own address into a fixed word: distinct per thread, never zero.
std::uint32_t thread_word() {
    thread_local std::uint32_t s = 0;
    if (s == 0) {
        const auto here = reinterpret_cast<std::uintptr_t>(&s);
        s = static_cast<std::uint32_t>(here ^ (here >> 32)) * 0x9E3779B9u ^ 0xA5A5F00Du;
        if (s == 0) s = 0x9E3779B9u;
    }
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

float wrap_unit(float x) {
    // Nearly every sample is already in range, and fmod would hand it back unchanged.
    if (x >= 0.0f && x < 1.0f) return x;
    const float r = std::fmod(x, 1.0f);
    return r < 0.0f ? r + 1.0f : r;
}

}  // namespace

float random_phase_value() { return static_cast<float>(thread_word() >> 8) * 5.9604645e-08f; }

float pitch_factor(float cv) {
    const float c = std::isnan(cv) ? -126.0f : std::clamp(cv, -126.0f, 126.0f);
    const float i = std::floor(c);
    const float f = c - i;
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(i) + 127) << 23;
    const float octaves = std::bit_cast<float>(bits);
    const float p = (((0.0134467f * f + 0.052186783f) * f + 0.24133979f) * f + 0.6930267f) * f + 1.0f;
    return p * octaves;
}

module::processor::Outputs<1> Phasor::tick_mut(PhasorVoice& voice, const module::processor::Inputs<4>& in,
                                               float dt) const {
    const auto& [cv, pm, fm, reset] = in;
    if (reset) {
        const float x = *reset;
        if (voice.last_reset < voice.threshold && voice.threshold < x)
            voice.phase = state.random_phase ? random_phase_value() : 0.0f;
        voice.last_reset = x;
    }
    const float m = cv ? pitch_factor(*cv) : 1.0f;
    const float out = wrap_unit(voice.phase + pm.value_or(0.0f));
    const float g = fm ? *fm + 1.0f : 1.0f;
    const float increment = dt * (g * (state.freq.value * m));
    voice.phase = wrap_unit(voice.phase + increment);
    return {out};
}

void Phasor::lanes_resized(std::span<PhasorVoice> lanes, stream::StreamShape, stream::StreamShape before) const {
    if (!state.random_phase) return;
    for (std::size_t i = before.lanes(); i < lanes.size(); ++i) lanes[i].phase = random_phase_value();
}

}  // namespace vantel_dsp::modules::phasor

template class VANTEL_PACK_OF(vantel_dsp::modules::phasor::Phasor);
