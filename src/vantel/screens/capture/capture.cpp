/*
 * Renders an already uploaded frame a second time through the presenter into an offscreen target,
 * reads the pixels back and hands them to the PNG encoder and file writer. Each stage returns its
 * error at once, so the disk is touched only after the size checks, the render and the read-back
 * have passed.
 */
#include "vantel/screens/capture/capture.hpp"

#include <string>

#include "vantel/present/backdrop.hpp"
#include "vantel/present/presenter.hpp"
#include "vantel/screens/capture/png.hpp"

namespace vantel::screens::capture {

vantel_core::Status<> write_png(present::Presenter& presenter, const gpu::FrameTexture& frame, std::uint32_t width,
                                std::uint32_t height, const present::BackdropUniform& backdrop,
                                config::present::DitherPattern pattern, const std::filesystem::path& path) {
    auto size_text = [](std::uint32_t w, std::uint32_t h) {
        return "render for capture failed: the frame is " + std::to_string(w) + " × " + std::to_string(h) + " pixels";
    };
    // encode_png would accept a zero side, but PNG decoders refuse the result, so it ends here as
    // an error.
    if (width == 0 || height == 0) return vantel_core::err(size_text(width, height));
    // The pass reads one frame texel a pixel: a frame smaller than the target has none to give.
    if (frame.width() < width || frame.height() < height)
        return vantel_core::err(size_text(frame.width(), frame.height()));
    present::Offscreen target(width, height);
    presenter.present(frame.name(), target.framebuffer(), width, height, pattern, backdrop);
    auto pixels = target.read_pixels();
    if (!pixels) return vantel_core::err("buffer map failed: " + pixels.error().message);
    return write_file(path, encode_png(width, height, *pixels));
}

}  // namespace vantel::screens::capture
