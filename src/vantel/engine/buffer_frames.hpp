#pragma once
// The device buffer size the user asks for: one of seven frame counts, kept as its index.
#include <cstdint>
#include <string_view>

#include "vantel_core/result.hpp"

namespace vantel::engine {

enum class BufferFrames : std::uint8_t { N64, N128, N256, N512, N1024, N2048, N4096 };

inline constexpr std::uint32_t kBufferFrameCounts[] = {64, 128, 256, 512, 1024, 2048, 4096};

inline std::uint32_t frames(BufferFrames b) noexcept { return kBufferFrameCounts[static_cast<std::uint8_t>(b) % 7]; }
// The variant name, "N1024".
std::string_view name(BufferFrames b) noexcept;
// The index byte back into the value; a byte above 6 is a caller's broken contract.
BufferFrames buffer_frames_from_byte(std::uint8_t byte);

// Saved as the frame count.
inline std::uint32_t to_saved(BufferFrames b) noexcept { return frames(b); }
vantel_core::Result<BufferFrames> buffer_frames_from_saved(std::uint64_t count);

}  // namespace vantel::engine
