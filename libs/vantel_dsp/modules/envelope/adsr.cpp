/*
 * Runs a three-stage envelope with a sustain level on the shared core. tick_mut turns the gate,
 * the knobs and the modulation inputs into one gate step, while modulation_of gathers the same
 * knobs and inputs for reporting. Both go through sustain_at, so the reported sustain follows the
 * same rule as the one played.
 */
#include "vantel_dsp/modules/envelope/adsr.hpp"

#include <algorithm>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::envelope::adsr {

using module::processor::Inputs;
using module::processor::Outputs;
using vantel_core::param::LayoutParamSpec;

std::span<const LayoutParamSpec<State>> State::layout_params() { return SectionLayout<State>::params; }

namespace {
// The knob's sustain moved by the S input, never below 0.001.
float sustain_at(const State& s, std::optional<float> mod) {
    if (!mod) return s.sustain.value;
    // With the knob at 0.8, +0.5 gives 1.0 and -1.0 gives 0.001; a NaN also ends at 0.001 because
    // std::max keeps its first argument.
    return std::min(1.0f, std::max(0.001f, s.sustain.value + *mod));
}
}  // namespace

Outputs<1> Adsr::tick_mut(Voice& v, const Inputs<5>& in, float) {
    const float sustain = sustain_at(state, in[3]);
    const bool high = in[0] && *in[0] >= 0.5f;
    // The release's modulation is input 4: input 3 moves the sustain level.
    const std::array<float, 3> times{state.attack.value, state.decay.value, state.release.value};
    const std::array<std::size_t, 3> inputs{1, 2, 4};
    return {core.gate_step(v, high, state.looping, sustain, ramps,
                           [&](std::size_t stage) { return modulated_time(times[stage], in[inputs[stage]]); })};
}

std::array<float, 3> Adsr::bends() const {
    return {state.attack_bend.value, state.decay_bend.value, state.release_bend.value};
}

Modulation Adsr::modulation_of(const Kept& in) const {
    Modulation m;
    m.stages[0] = {state.attack.value, in[1]};
    m.stages[1] = {state.decay.value, in[2]};
    m.stages[2] = {state.release.value, in[4]};
    // report stops with a fatal error when a holding envelope comes without this flag.
    m.has_release = true;
    m.sustain = sustain_at(state, in[3]);
    return m;
}

}  // namespace vantel_dsp::modules::envelope::adsr

template class VANTEL_PACK_OF(vantel_dsp::modules::envelope::adsr::Adsr);
