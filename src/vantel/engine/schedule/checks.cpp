/*
 * Builds the messages for failed count and bounds checks and ends in the fatal handler, leaving
 * the header's inline checks just a compare and a call.
 */
#include "vantel/engine/schedule/checks.hpp"

#include <fmt/format.h>

#include "vantel_core/fatal.hpp"

namespace vantel::engine {

void fatal_unequal(std::size_t left, std::size_t right, const std::string& sentence) {
    vantel_core::fatal(
        fmt::format("assertion `left == right` failed: {}\n  left: {}\n right: {}", sentence, left, right));
}

void fatal_out_of_bounds(std::size_t index, std::size_t len) {
    // The arguments swap here: index 4 with len 3 prints the len first.
    vantel_core::fatal(fmt::format("index out of bounds: the len is {} but the index is {}", len, index));
}

}  // namespace vantel::engine
