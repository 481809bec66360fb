/*
 * Names a buffer size and restores one from its index byte or its saved frame count; a bad byte
 * trips an assertion, while a bad count comes back as an error.
 */
#include "vantel/engine/buffer_frames.hpp"

#include <fmt/format.h>

namespace vantel::engine {

std::string_view name(BufferFrames b) noexcept {
    static constexpr std::string_view kNames[] = {"N64", "N128", "N256", "N512", "N1024", "N2048", "N4096"};
    return kNames[static_cast<std::uint8_t>(b) % 7];
}

BufferFrames buffer_frames_from_byte(std::uint8_t byte) {
    VANTEL_ASSERT(byte < 7, "a buffer size byte selects one of seven sizes");
    return static_cast<BufferFrames>(byte);
}

vantel_core::Result<BufferFrames> buffer_frames_from_saved(std::uint64_t count) {
    if (count > 0xffffffffu) return vantel_core::err(fmt::format("invalid value: integer `{}`, expected u32", count));
    // A count must match exactly: 1024 is found at index 4, while 1000 is refused, not rounded.
    for (std::uint8_t i = 0; i < 7; ++i)
        if (kBufferFrameCounts[i] == count) return static_cast<BufferFrames>(i);
    return vantel_core::err(fmt::format("{} is not an offered buffer size", count));
}

}  // namespace vantel::engine
