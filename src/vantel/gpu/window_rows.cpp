#include "vantel/gpu/window_rows.hpp"

// Xlib's headers come after ours: they define macros (None, Status, Bool) our names would meet.
#include <SDL.h>
#include <epoxy/glx.h>

#include <cstring>

namespace vantel::gpu::window_rows {

bool available() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return false;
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
