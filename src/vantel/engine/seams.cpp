/*
 * Turns sub-block presets and clock instants into plain numbers, and words the fatal reports for
 * failed equality and index checks.
 */
#include "vantel/engine/seams.hpp"

#include <fmt/format.h>

#include "vantel/engine/schedule/checks.hpp"

namespace vantel::engine {

std::size_t preset_samples(SubBlockPreset preset) {
    return static_cast<std::size_t>(vantel_dsp::buffer::samples(preset));
}

SubBlockPreset preset_from_byte(std::uint8_t byte) {
    VANTEL_ASSERT(byte <= 2, "sub-block preset bytes are 0, 1 or 2");
    // The cast itself checks nothing, so the range test has to come before it.
    return static_cast<SubBlockPreset>(byte);
}

SubBlockValues sub_block_values(Instant at) noexcept {
    const auto since = at.time_since_epoch();
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
    // With the whole seconds taken off, the rest stays under 1000000000 and fits 32 bits: 2.5 s
    // gives 2 and 500000000.
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole);
    return SubBlockValues{static_cast<std::uint64_t>(whole.count()), static_cast<std::uint32_t>(nanos.count())};
}

void fatal_unequal(std::size_t left, std::size_t right, const std::string& sentence) {
    vantel_core::fatal(fmt::format("assertion `left == right` failed: {}\n  left: {}\n right: {}",
                                   sentence, left, right));
}

void fatal_out_of_bounds(std::size_t index, std::size_t len) {
    // The text gives the length first, the reverse of the parameter order.
    vantel_core::fatal(
        fmt::format("index out of bounds: the len is {} but the index is {}", len, index));
}

}  // namespace vantel::engine
