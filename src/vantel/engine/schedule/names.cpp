/*
 * Converts sub-block presets to sample counts and from bytes, and splits a clock instant into the
 * two fields modules receive.
 */
#include "vantel/engine/schedule/names.hpp"

#include "vantel/engine/schedule/checks.hpp"

namespace vantel::engine {

std::size_t preset_samples(SubBlockPreset preset) {
    return static_cast<std::size_t>(vantel_dsp::buffer::samples(preset));
}

SubBlockPreset preset_from_byte(std::uint8_t byte) {
    VANTEL_ASSERT(byte <= 2, "sub-block preset bytes are 0, 1 or 2");
    return static_cast<SubBlockPreset>(byte);
}

SubBlockValues sub_block_values(Instant at) noexcept {
    const auto since = at.time_since_epoch();
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
    // Taking the whole seconds off first keeps the rest within 32 bits: 2.5 s gives 2 and
    // 500,000,000.
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole);
    return SubBlockValues{static_cast<std::uint64_t>(whole.count()), static_cast<std::uint32_t>(nanos.count())};
}

}  // namespace vantel::engine
