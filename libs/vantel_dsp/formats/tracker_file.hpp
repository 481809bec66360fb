#pragma once
// Reading a tracker file from disk, before any reader sees it.
#include <cstdint>
#include <filesystem>
#include <string>

#include "vantel_core/read_file.hpp"
#include "vantel_core/result.hpp"

namespace vantel_dsp::formats {

// No real song comes near this; a larger file is refused rather than held in memory whole.
inline constexpr std::uint64_t tracker_file_limit = 512 * vantel_core::files::MiB;

// The file's bytes, refused when it is not a regular file or larger than `tracker_file_limit`.
vantel_core::Result<std::string, vantel_core::files::ReadError> read_tracker_file(const std::filesystem::path& path);

}  // namespace vantel_dsp::formats
