#include "vantel_dsp/modules/envelope/ad.hpp"

#include "vantel_core/fatal.hpp"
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
    core.ran();
    const bool high = in[0] && *in[0] >= 0.5f;
    if (high && !v.held) {
        core.mark(v);
        v.held = true;
        // A retrigger climbs from wherever the level stands, without a jump.
        v.phase = Phase::Attack;
        v.start = v.level;
        v.progress = 0.0;
        v.step.reset();
    } else if (!high) {
        v.held = false;
    }
    Leg leg;
    switch (v.phase) {
        case Phase::Idle:
            v.level = 0.0f;
            return {0.0f};
        case Phase::Attack:
            leg = {core.rate * modulated_time(state.attack.value, in[1]), ramps[0], 1.0f};
            break;
        case Phase::Decay:
            leg = {core.rate * modulated_time(state.decay.value, in[2]), ramps[1], 0.0f};
            break;
        case Phase::Release:
            vantel_core::fatal("an envelope that falls has no release");
        case Phase::Sustaining:
            vantel_core::fatal("an envelope that falls never sustains");
    }
    const StageRun run = run_stage(v, leg);
    if (run.ended) {
        if (v.phase == Phase::Attack) {
            v.phase = Phase::Decay;
        } else {
            v.phase = (high && state.looping) ? Phase::Attack : Phase::Idle;
        }
    }
    return {run.out};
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

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::envelope::ad::Ad, 3, 1>;
