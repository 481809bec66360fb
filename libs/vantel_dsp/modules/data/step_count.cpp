/*
 * Checks and repairs step counts, and keeps a playing position inside its row. A layout value that
 * breaks the rules is fatal, while a saved count is clamped.
 */
#include "vantel_dsp/modules/data/step_count.hpp"

#include <algorithm>
#include <string>

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::modules {

using vantel_core::param::ParamValue;

std::uint16_t step_count_from_layout(const ParamValue& value) {
    const auto* u = value.get_if<ParamValue::U16>();
    if (u == nullptr) vantel_core::fatal("a step count is a U16, got " + debug_string(value));
    if (u->value < 1 || u->value > kMaxSteps)
        vantel_core::fatal(std::to_string(u->value) + " steps, where a row plays 1 to " + std::to_string(kMaxSteps));
    return u->value;
}

std::uint16_t settled_step_count(std::uint16_t count) { return std::clamp<std::uint16_t>(count, 1, kMaxSteps); }

// With current at 9 and a new count of 8, play returns to step 0.
void StepPosition::fit(std::uint16_t count) {
    if (current >= count) {
        current = 0;
        lit = 1;
        collected |= 1;
    }
}

}  // namespace vantel_dsp::modules
