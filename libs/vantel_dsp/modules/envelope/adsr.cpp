#include "vantel_dsp/modules/envelope/adsr.hpp"

#include <algorithm>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::envelope::adsr {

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

namespace {
// The knob's sustain moved by the S input, never below 0.001.
float sustain_at(const State& s, std::optional<float> mod) {
    if (!mod) return s.sustain.value;
    return std::min(1.0f, std::max(0.001f, s.sustain.value + *mod));
}
}  // namespace

Outputs<1> Adsr::tick_mut(Voice& v, const Inputs<5>& in, float) {
    core.ran();
    const float sustain = sustain_at(state, in[3]);
    const bool high = in[0] && *in[0] >= 0.5f;
    if (high && !v.held) {
        core.mark(v);
        v.held = true;
        v.phase = Phase::Attack;
        v.start = v.level;
        v.progress = 0.0;
        v.step.reset();
    } else if (!high) {
        // A falling gate releases from the level reached, whatever the phase.
        if (v.held && v.phase != Phase::Idle) {
            v.phase = Phase::Release;
            v.start = v.level;
            v.progress = 0.0;
            v.step.reset();
        }
        v.held = false;
    }
    Leg leg;
    switch (v.phase) {
        case Phase::Idle:
            v.level = 0.0f;
            return {0.0f};
        case Phase::Sustaining:
            v.level = sustain;
            return {sustain};
        case Phase::Attack:
            leg = {core.rate * modulated_time(state.attack.value, in[1]), ramps[0], 1.0f};
            break;
        case Phase::Decay:
            leg = {core.rate * modulated_time(state.decay.value, in[2]), ramps[1], sustain};
            break;
        case Phase::Release:
            leg = {core.rate * modulated_time(state.release.value, in[4]), ramps[2], 0.0f};
            break;
    }
    const StageRun run = run_stage(v, leg);
    if (run.ended) {
        switch (v.phase) {
            case Phase::Attack:
                v.phase = Phase::Decay;
                break;
            case Phase::Decay:
                v.phase = (high && state.looping) ? Phase::Attack : Phase::Sustaining;
                break;
            default:
                v.phase = Phase::Idle;
                break;
        }
    }
    return {run.out};
}

void Adsr::pre_block(std::span<Voice> voices) {
    ramps[0] = Ramp::of(state.attack_bend.value, false);
    ramps[1] = Ramp::of(state.decay_bend.value, true);
    ramps[2] = Ramp::of(state.release_bend.value, true);
    core.pre_block(voices);
    core.begin_keeping(voices);
}

Modulation Adsr::modulation_of(const Kept& in) const {
    Modulation m;
    m.stages[0] = {state.attack.value, in[1]};
    m.stages[1] = {state.decay.value, in[2]};
    m.stages[2] = {state.release.value, in[4]};
    m.has_release = true;
    m.sustain = sustain_at(state, in[3]);
    return m;
}

void Adsr::keep_last_inputs(std::size_t lane, const Kept& in) { core.keep(lane, modulation_of(in)); }

void Adsr::end_block(std::span<Voice> voices, std::span<const Kept> kept) {
    if (!core.unwatched)
        for (std::size_t i = 0; i < kept.size(); ++i) core.keep(i, modulation_of(kept[i]));
    core.finish_keeping(voices);
}

std::uint64_t Adsr::live_voices(const stream::StreamShape& shape) const {
    const std::uint64_t per = shape.lanes_per_voice();
    return (core.live() + per - 1) / per;
}

}  // namespace vantel_dsp::modules::envelope::adsr

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::envelope::adsr::Adsr, 5, 1>;
