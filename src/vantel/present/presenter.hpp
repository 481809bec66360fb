#pragma once
// The present pass on OpenGL 3.3: the renderer's frame over the canvas backdrop, quantised
// through a threshold tile into an 8-bit target, in one full-screen triangle. Everything here
// runs on the thread whose GL context is current.
#include <cstdint>
#include <span>
#include <vector>

#include "vantel/gpu/surface.hpp"
#include "vantel/present/dither.hpp"
#include "vantel_core/result.hpp"

namespace vantel::present {

class Presenter {
public:
    // Compiles the embedded shader, makes the vertex array, the 112-byte uniform buffer and the
    // three tiles' textures. A fault in the embedded shader is fatal.
    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Draws into the framebuffer `target` (0: the window's) at width x height, reading `frame`
    // (a texture at least that large, premultiplied, row 0 the top row). The target is cleared
    // to opaque black first and nothing is blended. Leaves `target` bound.
    void present(gpu::GlName frame, gpu::GlName target, std::uint32_t width, std::uint32_t height,
                 DitherPattern pattern, const BackdropUniform& backdrop);

    // GL objects this presenter has made (program, shaders, textures, buffers, vertex arrays):
    // all of them in the constructor, none in a present.
    std::uint64_t objects_made() const noexcept { return objects_made_; }

private:
    gpu::GlName program_ = 0;
    gpu::GlName vertex_array_ = 0;
    gpu::GlName uniform_buffer_ = 0;
    gpu::GlName tiles_[3] = {0, 0, 0};  // Off, Bayer, BlueNoise
    std::int32_t height_location_ = -1;
    std::uint64_t objects_made_ = 0;
};

// An unsigned 8-bit texture of side x side holding the tile's bytes, read texel by texel. The
// label names the pattern. `bytes` must hold side x side bytes.
gpu::GlName upload_tile(DitherPattern pattern, std::uint32_t side, std::span<const std::uint8_t> bytes);

// An RGBA8 framebuffer to present into when nothing is shown: the capture and the tests.
class Offscreen {
public:
    Offscreen(std::uint32_t width, std::uint32_t height);
    ~Offscreen();
    Offscreen(Offscreen&& o) noexcept;
    Offscreen& operator=(Offscreen&& o) noexcept;
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    gpu::GlName framebuffer() const noexcept { return framebuffer_; }
    std::uint32_t width() const noexcept { return colour_.width(); }
    std::uint32_t height() const noexcept { return colour_.height(); }
    // Tight RGBA rows, the top row first. An incomplete framebuffer or a GL error is a sentence.
    vantel_core::Result<std::vector<std::uint8_t>> read_pixels() const;

private:
    gpu::GlName framebuffer_ = 0;
    gpu::FrameTexture colour_;
};

}  // namespace vantel::present
