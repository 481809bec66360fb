#pragma once
// The step count of the step sequencers: how many of the 16 steps a row plays.
#include <cstdint>

#include "vantel_core/param.hpp"

namespace vantel_dsp::modules {

inline constexpr std::uint16_t kMaxSteps = 16;

// A U16 from 1 to 16; the panel sends nothing else, so anything else breaks its contract.
std::uint16_t step_count_from_layout(const vantel_core::param::ParamValue& value);

}  // namespace vantel_dsp::modules
