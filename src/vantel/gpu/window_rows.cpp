#include "vantel/gpu/window_rows.hpp"

// Xlib's headers come after ours: they define macros (None, Status, Bool) our names would meet.
#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/glx.h>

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

}  // namespace vantel::gpu::window_rows
