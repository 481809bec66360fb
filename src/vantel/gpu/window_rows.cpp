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

void show(std::span<const graphics::Rows> bands, int width, int height) {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable) return;
    for (const graphics::Rows& band : bands) {
        const graphics::Rows r = band.cut({0, height});
        // GLX counts rows from the bottom.
        if (!r.empty()) glXCopySubBufferMESA(display, drawable, 0, height - r.end(), width, r.count);
    }
}

}  // namespace vantel::gpu::window_rows
