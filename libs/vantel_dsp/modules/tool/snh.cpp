/*
 * Runs the sample and hold for one lane: it derives a clock level, external or internal, and takes
 * the input when that level rises through the threshold.
 */
#include "vantel_dsp/modules/tool/snh.hpp"

#include <cmath>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::snh {

module::processor::Outputs<1> SampleHold::tick_mut(SampleHoldVoice& voice, const module::processor::Inputs<3>& in,
                                                   float dt) const {
    const auto& [signal, clock, fm] = in;
    float c = 0.0f;
    if (state.use_external_clock) {
        if (!clock) return {voice.held};
        c = *clock;
    } else {
        const float r = std::fmod(voice.phase + dt * state.rate.value * fm.value_or(1.0f), 1.0f);
        // fmod keeps the sign of its first argument, so a negative FM factor can give -0.25, which
        // wraps to 0.75.
        voice.phase = r < 0.0f ? r + 1.0f : r;
        c = voice.phase < 0.5f ? 1.0f : 0.0f;
    }
    // Needing the last level below the threshold makes a clock that stays high sample once.
    // last_clock must be updated after this test.
    if (c > voice.threshold && voice.threshold > voice.last_clock) voice.held = signal.value_or(0.0f);
    voice.last_clock = c;
    return {voice.held};
}

}  // namespace vantel_dsp::modules::snh

template class VANTEL_PACK_OF(vantel_dsp::modules::snh::SampleHold);
