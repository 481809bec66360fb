#pragma once
// The step count of the step sequencers: how many of the 16 steps a row plays.
#include <cstdint>

#include "vantel_core/param.hpp"

namespace vantel_dsp::modules {

inline constexpr std::uint16_t kMaxSteps = 16;

// A U16 from 1 to 16; the panel sends nothing else, so anything else breaks its contract.
std::uint16_t step_count_from_layout(const vantel_core::param::ParamValue& value);

// A saved count outside 1..16 brought into range.
std::uint16_t settled_step_count(std::uint16_t count);

// The step count is each step sequencer's layout parameter 0, on its state's `count`.
template <class State>
void apply_step_count(State& s, const vantel_core::param::ParamValue& v) {
    s.count = step_count_from_layout(v);
}
template <class State>
vantel_core::param::ParamValue read_step_count(const State& s) {
    return vantel_core::param::ParamValue::U16{s.count};
}

// The playing position of a step sequencer and its step lights: lit now, and lit at any time in
// this block.
struct StepPosition {
    std::uint16_t current = 0;
    std::uint64_t lit = 1;
    std::uint64_t collected = 1;

    // A shorter row brings the playing position back to its start.
    void fit(std::uint16_t count);
};

}  // namespace vantel_dsp::modules
