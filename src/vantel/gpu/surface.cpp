/*
 * Keeps the renderer's picture in an OpenGL texture and ties that texture to a window's GL
 * context. The order of calls matters: `context` sets SDL's attributes before the window exists,
 * then `surface` creates the context on that window and makes it current, and only then can a
 * texture be made. Each upload gives the texture a new content number, which the renderer compares
 * to tell whether its last picture is still there. A `Surface` owns its context and texture but
 * not the window, and releases the texture first.
 */
#include "vantel/gpu/surface.hpp"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "vantel/gpu/gl.hpp"
#include "vantel/gpu/window_rows.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/notation/enum_names.hpp"

namespace vantel::gpu {

namespace {

std::string gl_text(GLenum name) {
    // glGetString gives null on an error, and a std::string must not be built from null.
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

// Mesa's software rasterisers and the like: a processor, not a graphics card, draws.
bool is_software(std::string_view renderer) {
    // The names are searched for inside the string, case-sensitively, because drivers add details
    // such as versions around them.
    for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "SwiftShader"})
        if (renderer.find(soft) != std::string_view::npos) return true;
    return false;
}

}  // namespace

// SDL keeps these attributes globally and reads them when a window or context is created, so
// nothing is created here. They are the same for any `api`, which is merely recorded in the
// result.
Context context(Api api) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    return Context{api};
}

Api api_of(std::string_view backend) {
    if (backend == "Vulkan") return Api::Vulkan;
    if (backend == "Dx12") return Api::Dx12;
    if (backend == "Gl") return Api::Gl;
    vantel_core::fatal(std::string(backend) + " is not an API this platform's build reaches");
}

// ---------------------------------------------------------------------------------------------
// FrameTexture

FrameTexture::FrameTexture(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {
    // Needs a current context. `content_` stays 0, which makes the renderer draw its next picture
    // whole rather than trust pixels that were never written.
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
    // The default minifying filter expects mipmaps, and without them the texture would be
    // incomplete and could not be sampled properly. Only level 0 exists here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
}

FrameTexture::~FrameTexture() {
    // An empty or moved-from texture has name 0 and makes no GL call, so it may be destroyed with
    // no context current.
    if (name_) glDeleteTextures(1, &name_);
}

FrameTexture::FrameTexture(FrameTexture&& o) noexcept
    : name_(std::exchange(o.name_, 0)), width_(o.width_), height_(o.height_), content_(std::exchange(o.content_, 0)) {}

FrameTexture& FrameTexture::operator=(FrameTexture&& o) noexcept {
    // Without this check, assigning a texture to itself would delete it. In `frame_ =
    // FrameTexture(w, h)` the new texture is made before the old one is deleted, so both exist for
    // a moment.
    if (this != &o) {
        if (name_) glDeleteTextures(1, &name_);
        name_ = std::exchange(o.name_, 0);
        width_ = o.width_;
        height_ = o.height_;
        content_ = std::exchange(o.content_, 0);
    }
    return *this;
}

void FrameTexture::upload(const graphics::Image& image) { upload_rows(image, 0, image.height()); }

void FrameTexture::upload_rows(const graphics::Image& image, int top, int count) {
    upload_area(image, graphics::Area{{top, count}, 0, image.width()});
}

namespace {

// One counter serves every texture, so a replacement texture can't be mistaken for the one before
// it. Counting starts at 1, leaving 0 for "nothing uploaded". It has no lock, so calls must not
// overlap.
std::uint64_t next_content() {
    static std::uint64_t uploads = 0;
    return ++uploads;
}

}  // namespace

// The number changes before any pixel does. The caller has to remember the areas and `pay` them,
// as the renderer does with its owed list.
void FrameTexture::owe() noexcept { content_ = next_content(); }

void FrameTexture::upload_area(const graphics::Image& image, const graphics::Area& area) {
    // Every call takes a new number, even for an area that is clipped away. A frame sent in
    // several bands is therefore known by the number of its last one.
    content_ = next_content();
    pay(image, area);
}

void FrameTexture::pay(const graphics::Image& image, const graphics::Area& area) {
    cairo_surface_t* s = image.surface();
    // Cairo requires a flush before its pixel memory is read directly.
    cairo_surface_flush(s);
    // Cairo's ARGB32 is a native-endian word per pixel: B, G, R, A in memory here.
    const int stride = cairo_image_surface_get_stride(s);
    const auto w = std::min<std::uint32_t>(width_, static_cast<std::uint32_t>(image.width()));
    const auto h = std::min<std::uint32_t>(height_, static_cast<std::uint32_t>(image.height()));
    // The area is clipped to what image and texture share: with 100 rows, top -3 and count 10
    // become rows 0 to 7, the end excluded. The sum is taken in `long long` so that it can't
    // overflow an int.
    const auto y0 = static_cast<std::uint32_t>(std::clamp<long long>(area.rows.top, 0, h));
    const auto y1 = static_cast<std::uint32_t>(
        std::clamp<long long>(static_cast<long long>(area.rows.top) + area.rows.count, y0, h));
    const auto x0 = static_cast<std::uint32_t>(std::clamp<long long>(area.left, 0, w));
    const auto x1 = static_cast<std::uint32_t>(std::clamp<long long>(area.right, x0, w));
    if (y1 <= y0 || x1 <= x0) return;
    glBindTexture(GL_TEXTURE_2D, name_);
    // GL counts the row length in pixels and Cairo's stride is in bytes, 4 to a pixel. This lets
    // GL step over the rest of each row, so a narrow area goes up without being copied first.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The source pointer starts at the area's first pixel: with a stride of 400, x0 = 3 and y0 = 2
    // give byte 2 * 400 + 3 * 4 = 812.
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(x1 - x0),
                    static_cast<GLsizei>(y1 - y0), GL_BGRA, GL_UNSIGNED_BYTE,
                    cairo_image_surface_get_data(s) + static_cast<std::ptrdiff_t>(y0) * stride +
                        static_cast<std::ptrdiff_t>(x0) * 4);
    // The row length is context state; left set, it would skew later uploads of other widths.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// ---------------------------------------------------------------------------------------------
// Surface

Surface::~Surface() {
    // A moved-from surface has no context and nothing left to release.
    if (!gl_) return;
    // The texture goes while its context is current.
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(gl_));
    pixels_.reset();
    // Done here because the member's own destructor runs after this body, when the context is
    // already gone.
    frame_ = FrameTexture();
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_));
}

Surface::Surface(Surface&& o) noexcept
    : window_(o.window_),
      gl_(std::exchange(o.gl_, nullptr)),
      frame_(std::move(o.frame_)),
      adapter_(std::move(o.adapter_)),
      swap_interval_(o.swap_interval_),
      shows_rows_(o.shows_rows_),
      pixels_(std::move(o.pixels_)) {}

Surface& Surface::operator=(Surface&& o) noexcept {
    if (this != &o) {
        // Destroying and rebuilding reuses the destructor's order, so the old texture is deleted
        // under its own context. The move constructor is noexcept, so the object can't be left
        // half replaced.
        this->~Surface();
        new (this) Surface(std::move(o));
    }
    return *this;
}

void Surface::resize(std::uint32_t width, std::uint32_t height) {
    // An unchanged size keeps the texture and its picture. A new texture has content 0, so the
    // next frame is drawn whole.
    if (width == frame_.width() && height == frame_.height()) return;
    frame_ = FrameTexture(width, height);
}

void Surface::swap() { SDL_GL_SwapWindow(window_); }

void Surface::show_areas(std::span<const graphics::Area> areas, std::uint32_t height) {
    VANTEL_ASSERT(shows_rows_, "areas are shown alone only where the window system can");
    window_rows::show(areas, static_cast<int>(height));
}

void Surface::put_areas(const graphics::Image& image, std::span<const graphics::Area> areas) {
    // `pixels_` can be null even where `shows_rows_` is true, so callers should check
    // `puts_pixels`.
    VANTEL_ASSERT(pixels_ != nullptr, "pixels are put into the window only where the window system takes them");
    pixels_->put(image, areas);
}

void Surface::put_words(std::span<const std::uint32_t> words, std::span<const graphics::Area> areas) {
    VANTEL_ASSERT(pixels_ != nullptr, "pixels are put into the window only where the window system takes them");
    pixels_->put_words(words, areas);
}

vantel_core::Result<Surface> surface(Context& context, SDL_Window* window, std::uint32_t width, std::uint32_t height) {
    if (context.backends == Api::Vulkan || context.backends == Api::Dx12) {
        VANTEL_WARN("vantel::gpu",
                    "No {} adapter to draw with (this build draws with OpenGL only); falling back to Auto",
                    vantel_core::notation::EnumNames<Api>::variants[static_cast<std::size_t>(context.backends)]);
        // Qualified because the parameter `context` hides the function. Storing `Auto` also keeps
        // a later call with the same context from warning again.
        context = gpu::context(Api::Auto);
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) return vantel_core::err(std::string("no adapter can draw the window: ") + SDL_GetError());
    if (SDL_GL_MakeCurrent(window, gl) != 0) {
        // The message is copied first, since deleting the context may replace SDL's error text.
        std::string why = SDL_GetError();
        SDL_GL_DeleteContext(gl);
        return vantel_core::err("no adapter can draw the window: " + why);
    }
    Surface s;
    s.window_ = window;
    // From here `s` owns the context, and its destructor frees it on any early exit.
    s.gl_ = gl;
    // Adaptive vertical sync lets a late frame show at once instead of waiting a whole blank.
    s.swap_interval_ = SDL_GL_SetSwapInterval(-1) == 0 ? -1 : (SDL_GL_SetSwapInterval(1) == 0 ? 1 : 0);
    const std::string renderer = gl_text(GL_RENDERER);
    s.adapter_ = crash::AdapterInfo{renderer, "Gl", is_software(renderer) ? "Cpu" : "Other", gl_text(GL_VENDOR),
                                    gl_text(GL_VERSION)};
    s.frame_ = FrameTexture(width, height);
    s.shows_rows_ = window_rows::available();
    // Opened only where areas can be shown alone; otherwise `pixels_` stays null and `puts_pixels`
    // is false.
    if (s.shows_rows_) s.pixels_ = window_rows::Pixels::open();
    return s;
}

}  // namespace vantel::gpu
