#include "vantel/gpu/window_rows.hpp"

// Xlib's headers come after ours: they define macros (None, Status, Bool) our names would meet.
#include <SDL.h>
#include <SDL_syswm.h>
#include <cairo.h>
#include <dlfcn.h>
#include <epoxy/glx.h>

#include <bit>
#include <cstring>

namespace vantel::gpu::window_rows {

bool available() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return false;
    // SDL may draw through EGL on X11 too: then no GLX library is loaded, and asking libepoxy for a
    // GLX call would load one, or end the program where there is none.
    void* glx = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!glx) glx = dlopen("libGLX.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!glx) return false;
    dlclose(glx);
    Display* display = glXGetCurrentDisplay();
    if (!display || !epoxy_has_glx(display) || !glXGetCurrentContext()) return false;
    return epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_copy_sub_buffer");
}

void show(std::span<const graphics::Area> areas, int height) {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable) return;
    for (const graphics::Area& area : areas) {
        const graphics::Rows r = area.rows.cut({0, height});
        // GLX counts rows from the bottom.
        if (!r.empty() && area.width() > 0)
            glXCopySubBufferMESA(display, drawable, area.left, height - r.end(), area.width(), r.count);
    }
}

namespace {

// Whether the server takes depth-`depth` images at 32 bits a pixel, the frame's own words.
bool words_at(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) found = formats[i].bits_per_pixel == 32;
    if (formats) XFree(formats);
    return found;
}

}  // namespace

std::unique_ptr<Pixels> Pixels::open() {
    if (!available()) return nullptr;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    // The pixels must go to the very window GL draws into, over the connection GLX puts its own
    // areas through, so that the server takes the two in the order they were sent.
    Display* display = glXGetCurrentDisplay();
    if (display != info.info.x11.display || glXGetCurrentDrawable() != info.info.x11.window) return nullptr;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes) || !attributes.visual) return nullptr;
    const Visual* v = attributes.visual;
    // A direct-colour visual is taken too: its pixels are the words GLX puts for the pass, so
    // the window maps ours through its colour map as it maps those.
    if ((v->c_class != TrueColor && v->c_class != DirectColor) || v->red_mask != 0xff0000 || v->green_mask != 0xff00 ||
        v->blue_mask != 0xff || (attributes.depth != 24 && attributes.depth != 32) ||
        !words_at(display, attributes.depth))
        return nullptr;
    std::unique_ptr<Pixels> p(new Pixels());
    p->display_ = display;
    p->window_ = info.info.x11.window;
    p->depth_ = attributes.depth;
    p->gc_ = XCreateGC(display, info.info.x11.window, 0, nullptr);
    if (!p->gc_) return nullptr;
    return p;
}

Pixels::~Pixels() {
    if (gc_) XFreeGC(static_cast<Display*>(display_), static_cast<GC>(gc_));
}

bool Pixels::header(void* image, char* data, int width, int height, int stride) const {
    XImage& frame = *static_cast<XImage*>(image);
    frame = XImage{};
    frame.width = width;
    frame.height = height;
    frame.format = ZPixmap;
    frame.data = data;
    frame.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    frame.bitmap_unit = 32;
    frame.bitmap_bit_order = frame.byte_order;
    frame.bitmap_pad = 32;
    frame.depth = depth_;
    frame.bytes_per_line = stride;
    frame.bits_per_pixel = 32;
    frame.red_mask = 0xff0000;
    frame.green_mask = 0xff00;
    frame.blue_mask = 0xff;
    return data && XInitImage(&frame);
}

void Pixels::put(const graphics::Image& image, std::span<const graphics::Area> areas) {
    cairo_surface_t* s = image.surface();
    cairo_surface_flush(s);
    // An image header over the frame's own memory: nothing is copied or allocated here.
    XImage frame;
    if (!header(&frame, reinterpret_cast<char*>(cairo_image_surface_get_data(s)), image.width(), image.height(),
                cairo_image_surface_get_stride(s)))
        return;
    auto* display = static_cast<Display*>(display_);
    for (const graphics::Area& area : areas) {
        const graphics::Area a = area.cut(image.width(), image.height());
        if (a.empty()) continue;
        XPutImage(display, window_, static_cast<GC>(gc_), &frame, a.left, a.rows.top, a.left, a.rows.top,
                  static_cast<unsigned>(a.width()), static_cast<unsigned>(a.rows.count));
    }
    // Xlib has taken the pixels into its requests: the frame may be drawn over from here on.
    XFlush(display);
}

void Pixels::put_words(std::span<const std::uint32_t> words, std::span<const graphics::Area> areas) {
    auto* display = static_cast<Display*>(display_);
    std::size_t at = 0;
    for (const graphics::Area& a : areas) {
        const auto n = static_cast<std::size_t>(a.rows.count) * static_cast<std::size_t>(a.width());
        if (a.empty() || at + n > words.size()) break;
        // Xlib only reads through the header's data.
        XImage block;
        if (header(&block, reinterpret_cast<char*>(const_cast<std::uint32_t*>(words.data() + at)), a.width(),
                   a.rows.count, a.width() * 4))
            XPutImage(display, window_, static_cast<GC>(gc_), &block, 0, 0, a.left, a.rows.top,
                      static_cast<unsigned>(a.width()), static_cast<unsigned>(a.rows.count));
        at += n;
    }
    XFlush(display);
}

}  // namespace vantel::gpu::window_rows
