/*
 * Runs a two-stage envelope, attack then decay, on the shared core. Input 0 is the gate, and
 * inputs 1 and 2 modulate the stage times; modulation_of gathers the same knobs and inputs for
 * reporting.
 */
#include "vantel_dsp/modules/envelope/ad.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::envelope::ad {

using module::processor::Inputs;
using module::processor::Outputs;
using vantel_core::param::LayoutParamSpec;

std::span<const LayoutParamSpec<State>> State::layout_params() { return SectionLayout<State>::params; }

Outputs<1> Ad::tick_mut(Voice& v, const Inputs<3>& in, float) {
    // An absent gate counts as low; exactly 0.5 counts as high.
    const bool high = in[0] && *in[0] >= 0.5f;
    const std::array<float, 2> times{state.attack.value, state.decay.value};
    // The 0.0 stands where Adsr passes its sustain level. Stage 0 reads input 1 and stage 1 reads
    // input 2.
    return {core.gate_step(v, high, state.looping, 0.0f, ramps,
                           [&](std::size_t stage) { return modulated_time(times[stage], in[1 + stage]); })};
}

std::array<float, 2> Ad::bends() const { return {state.attack_bend.value, state.decay_bend.value}; }

Modulation Ad::modulation_of(const Kept& in) const {
    Modulation m;
    m.stages[0] = {state.attack.value, in[1]};
    m.stages[1] = {state.decay.value, in[2]};
    return m;
}

}  // namespace vantel_dsp::modules::envelope::ad

template class VANTEL_PACK_OF(vantel_dsp::modules::envelope::ad::Ad);
