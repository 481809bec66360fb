#pragma once
// The window's drawing surface: an OpenGL 3.3 core context on the SDL window, adaptive vertical
// sync where the driver offers it, and the frame texture the 2-D renderer's picture is uploaded
// into at the drawable's size. The present pass reads that texture and writes the window.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "vantel/config/gpu_api.hpp"
#include "vantel/crash/crash.hpp"
#include "vantel_core/result.hpp"

struct SDL_Window;

namespace vantel::graphics {
class Image;
struct Area;
}  // namespace vantel::graphics

namespace vantel::gpu {

namespace window_rows {
class Pixels;
}

using Api = config::gpu::Api;
// A GL object's name.
using GlName = std::uint32_t;

// The backends the run may draw with, fixed once at start-up.
struct Context {
    Api backends = Api::Auto;
};

// Before any window is made: asks the window system for a core 3.3 context, double-buffered,
// 8 bits a channel with alpha, no sRGB encoding (the present pass writes final levels).
Context context(Api api);

// The `Api` value of the backend an adapter runs on, by its name ("Vulkan", "Dx12", "Gl"); any
// other name is a broken invariant.
Api api_of(std::string_view backend);

// An RGBA8 texture at a size, holding the renderer's frame: premultiplied, row 0 the top row.
class FrameTexture {
public:
    FrameTexture() = default;
    FrameTexture(std::uint32_t width, std::uint32_t height);
    ~FrameTexture();
    FrameTexture(FrameTexture&& o) noexcept;
    FrameTexture& operator=(FrameTexture&& o) noexcept;
    FrameTexture(const FrameTexture&) = delete;
    FrameTexture& operator=(const FrameTexture&) = delete;

    // Copies the image's pixels in, from the top left; what lies outside either is left.
    void upload(const graphics::Image& image);
    // Only the image's rows [top, top + count), to the same rows of the texture.
    void upload_rows(const graphics::Image& image, int top, int count);
    // Only the image's pixels in the area, to the same pixels of the texture.
    void upload_area(const graphics::Image& image, const graphics::Area& area);
    GlName name() const noexcept { return name_; }
    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    // Which upload the texture holds: a number no other upload of the run had, 0 before the first.
    std::uint64_t content() const noexcept { return content_; }
    // A new number for content the texture is owed and will be given (`pay`) before anything
    // reads it.
    void owe() noexcept;
    // The image's pixels in the area, as `upload_area`, for content already numbered by `owe`.
    void pay(const graphics::Image& image, const graphics::Area& area);

private:
    GlName name_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
    std::uint64_t content_ = 0;
};

class Surface {
public:
    ~Surface();
    Surface(Surface&& o) noexcept;
    Surface& operator=(Surface&& o) noexcept;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // A new drawable size: the frame texture is made again at it.
    void resize(std::uint32_t width, std::uint32_t height);
    // Shows the frame drawn into the window's default framebuffer.
    void swap();
    // Whether `show_areas` can show some areas alone (see window_rows.hpp).
    bool shows_rows() const noexcept { return shows_rows_; }
    // Shows only the areas (row 0 the top one) of the window's default framebuffer, which keeps
    // its content; only where `shows_rows`.
    void show_areas(std::span<const graphics::Area> areas, std::uint32_t height);
    // Whether `put_areas` can give the window a frame's pixels straight, no GL pass drawn (see
    // window_rows.hpp); only where `shows_rows`.
    bool puts_pixels() const noexcept { return pixels_ != nullptr; }
    // The image's pixels in the areas (row 0 the top one) straight into the window; the back
    // buffer is left as it was. Only where `puts_pixels`.
    void put_areas(const graphics::Image& image, std::span<const graphics::Area> areas);
    // Words of the window's own (0x00RRGGBB, the top byte unread), area after area, each area's
    // rows tight and top first, straight into those areas of the window. Only where `puts_pixels`.
    void put_words(std::span<const std::uint32_t> words, std::span<const graphics::Area> areas);
    FrameTexture& frame() noexcept { return frame_; }
    const FrameTexture& frame() const noexcept { return frame_; }
    // Who draws, for crash reports and the log.
    const crash::AdapterInfo& adapter() const noexcept { return adapter_; }
    // The backend that actually draws.
    Api api() const noexcept { return Api::Gl; }
    // The swap interval the driver took: -1 adaptive, 1 every vertical blank, 0 none.
    int swap_interval() const noexcept { return swap_interval_; }

private:
    friend vantel_core::Result<Surface> surface(Context& context, SDL_Window* window, std::uint32_t width,
                                                std::uint32_t height);
    Surface() = default;

    SDL_Window* window_ = nullptr;
    void* gl_ = nullptr;
    FrameTexture frame_;
    crash::AdapterInfo adapter_;
    int swap_interval_ = 0;
    bool shows_rows_ = false;
    std::unique_ptr<window_rows::Pixels> pixels_;
};

// Makes the context on `window` (made with SDL_WINDOW_OPENGL) and the frame texture at
// width x height. A backend this build cannot draw with is said once and replaced by `Auto` in
// `context`; the error is a sentence.
vantel_core::Result<Surface> surface(Context& context, SDL_Window* window, std::uint32_t width, std::uint32_t height);

}  // namespace vantel::gpu
