/*
 * Builds a WorkerCount either from a step, where a bad number breaks an assertion, or from a saved
 * integer, where it comes back as an error.
 */
#include "vantel/engine/run/count.hpp"

#include <fmt/format.h>

namespace vantel::engine::count {

WorkerCount WorkerCount::from_step(std::uint32_t step) {
    VANTEL_ASSERT(step >= 1 && step <= 16, "worker stepper stays in 1..=16");
    return WorkerCount{static_cast<std::uint8_t>(step - 1)};
}

vantel_core::Result<WorkerCount> WorkerCount::from_saved(std::uint64_t integer) {
    if (integer > 255) return vantel_core::err(fmt::format("invalid value: integer `{}`, expected u8", integer));
    // Zero must stop here, since taking one off would wrap the byte to 255; 16 is stored as 15.
    if (integer == 0 || integer > 16) return vantel_core::err("DSP worker count must be in 1..=16");
    return WorkerCount{static_cast<std::uint8_t>(integer - 1)};
}

}  // namespace vantel::engine::count
