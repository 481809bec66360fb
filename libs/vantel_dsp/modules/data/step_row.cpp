/*
 * Builds the messages for bad step counts and rows, and ends the program for the two panel faults.
 * The text builders return strings, so a reader can report them as ordinary parse errors.
 */
#include "vantel_dsp/modules/data/step_row.hpp"

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::modules::utils {

std::string step_count_out_of_range(std::uint64_t row_length, std::uint16_t count) {
    return std::to_string(count) + " steps, where a row plays 1 to " + std::to_string(row_length);
}

std::string old_row_length(std::uint64_t length, std::uint64_t row_length) {
    return "a row of " + std::to_string(length) + " steps, where a row plays 1 to " + std::to_string(row_length);
}

void step_count_not_u16(const ParamValue& value) {
    vantel_core::fatal("a step count is a U16, got " + debug_string(value));
}

void step_count_not_in_row() { vantel_core::fatal("a step count is from one to the row's length"); }

}  // namespace vantel_dsp::modules::utils
