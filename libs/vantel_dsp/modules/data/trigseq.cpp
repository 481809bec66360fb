#include "vantel_dsp/modules/data/trigseq.hpp"

#include <string>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::trigseq {

using vantel_core::param::LayoutParamSpec;

namespace {

constexpr std::uint64_t kIds = 2 * kRowLength;

void check_range(std::uint64_t id) {
    if (id >= kIds) vantel_core::fatal("index out of range: id " + std::to_string(id) + " of a TrigSeq with 32");
}

}  // namespace

std::vector<std::pair<ParamId, ParamValue>> State::params() const {
    std::vector<std::pair<ParamId, ParamValue>> out;
    for (std::uint64_t k = 0; k < kRowLength; ++k)
        out.emplace_back(ParamId{2 * k + 1}, ParamValue::U8{steps[k].ratchet});
    return out;
}

// A read names the step its id falls in: toggles pair 2k and 2k + 1 with step k, parameters 2k + 1
// and 2k + 2, with 0 rounding onto step 0. Only the program asks, so an id past the row is fatal,
// as it is for a write.
std::optional<ParamValue> State::get_param(ParamId id) const {
    check_range(id.value);
    return ParamValue::U8{steps[id.value == 0 ? 0 : (id.value - 1) / 2].ratchet};
}

void State::set_param(ParamId id, const ParamValue& value) {
    check_range(id.value);
    if (id.value % 2 == 0) vantel_core::fatal("a TrigSeq param is a ratchet, at an odd index, not " + debug_string(id));
    const auto* u = value.get_if<ParamValue::U8>();
    if (u == nullptr) vantel_core::fatal("a TrigSeq ratchet is a U8, got " + debug_string(value));
    steps[id.value / 2].ratchet = u->value;
}

bool State::get_toggle(ToggleId id) const {
    check_range(id.value);
    return steps[id.value / 2].active;
}

void State::set_toggle(ToggleId id, bool on) {
    check_range(id.value);
    if (id.value % 2 == 1)
        vantel_core::fatal("a TrigSeq toggle is a step's switch, at an even index, not " + debug_string(id));
    steps[id.value / 2].active = on;
}

namespace {
const LayoutParamSpec<State> kLayout[] = {{&utils::apply_steps<State>, &utils::read_steps<State>, LayoutParamId{0}}};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

module::processor::Outputs<1> TrigSeq::tick_mut(module::processor::NoLaneState&, const module::processor::Inputs<2>& in,
                                                float) {
    const std::uint64_t before = position;
    bool rose = false;
    if (clock.rises(in[0])) {
        // An interval that ends under a held reset is not a tempo to ratchet by.
        const bool held_reset = in[1] && *in[1] > reset.threshold;
        if (last_rise && !held_reset) period = ticks - *last_rise;
        last_rise = ticks;
        ++position;
        rose = true;
    }
    if (reset.rises(in[1])) {
        position = 0;
        repeats_left = 0;
    }
    position %= state.count.get();
    float out = 0.0f;
    if (rose) {
        out = fire();
    } else if (repeats_left > 0 && ticks == next_repeat) {
        out = 1.0f;
        --repeats_left;
        next_repeat = ticks + repeat_interval;
    }
    ++ticks;
    show(before);
    return {out};
}

float TrigSeq::fire() {
    const StepData& step = state.steps[position];
    repeats_left = 0;
    if (!step.active) return 0.0f;
    if (step.ratchet >= 1 && step.ratchet < kRatchets.size() && period != 0) {
        const std::uint32_t n = kRatchets[step.ratchet];
        repeat_interval = period / n;
        repeats_left = n - 1;
        next_repeat = ticks + repeat_interval;
        // Shorter than one tick per trigger: one repeat counts as fired now, so none comes due.
        if (next_repeat == ticks) --repeats_left;
    }
    return 1.0f;
}

}  // namespace vantel_dsp::modules::trigseq

template class VANTEL_PACK_OF(vantel_dsp::modules::trigseq::TrigSeq);
