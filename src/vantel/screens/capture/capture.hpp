#pragma once
// Frame capture: the frame already uploaded for the window, laid over the backdrop by the same
// present pass into an offscreen target, read back and written as a PNG file, so the file shows
// exactly what the window shows.
#include <cstdint>
#include <filesystem>

#include "vantel/config/dither.hpp"
#include "vantel/gpu/surface.hpp"
#include "vantel_core/result.hpp"

namespace vantel::present {
class Presenter;
struct BackdropUniform;
}  // namespace vantel::present

namespace vantel::screens::capture {

// Errors: "render for capture failed: {}", "buffer map failed: {}", "writing {}: {}".
vantel_core::Status<> write_png(present::Presenter& presenter, const gpu::FrameTexture& frame, std::uint32_t width,
                                std::uint32_t height, const present::BackdropUniform& backdrop,
                                config::present::DitherPattern pattern, const std::filesystem::path& path);

}  // namespace vantel::screens::capture
