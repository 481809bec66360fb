#include "vantel_dsp/modules/envelope/ad.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::envelope::ad {

using module::processor::Inputs;
using module::processor::Outputs;
using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

void apply_section(State& s, const ParamValue& v) {
    if (v.get_if<ParamValue::U8>() == nullptr) return;
    panel::apply_section(s.section, v);
}
ParamValue read_section(const State& s) { return panel::read_section(s.section); }

namespace {
const LayoutParamSpec<State> kLayout[] = {
    {&apply_section, &read_section, LayoutParamId{0}},
};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

Outputs<1> Ad::tick_mut(Voice& v, const Inputs<3>& in, float) {
    const bool high = in[0] && *in[0] >= 0.5f;
    const std::array<float, 2> times{state.attack.value, state.decay.value};
    return {core.gate_step(v, high, state.looping, 0.0f, ramps,
                           [&](std::size_t stage) { return modulated_time(times[stage], in[1 + stage]); })};
}

void Ad::pre_block(std::span<Voice> voices) {
    ramps[0] = Ramp::of(state.attack_bend.value, false);
    ramps[1] = Ramp::of(state.decay_bend.value, true);
    core.pre_block(voices);
    core.begin_keeping(voices);
}

Modulation Ad::modulation_of(const Kept& in) const {
    Modulation m;
    m.stages[0] = {state.attack.value, in[1]};
    m.stages[1] = {state.decay.value, in[2]};
    return m;
}

void Ad::keep_last_inputs(std::size_t lane, const Kept& in) { core.keep(lane, modulation_of(in)); }

void Ad::end_block(std::span<Voice> voices, std::span<const Kept> kept) {
    if (!core.unwatched)
        for (std::size_t i = 0; i < kept.size(); ++i) core.keep(i, modulation_of(kept[i]));
    core.finish_keeping(voices);
}

std::uint64_t Ad::live_voices(const stream::StreamShape& shape) const {
    const std::uint64_t per = shape.lanes_per_voice();
    return (core.live() + per - 1) / per;
}

}  // namespace vantel_dsp::modules::envelope::ad

template class VANTEL_PACK_OF(vantel_dsp::modules::envelope::ad::Ad);
