#include "vantel/dialog/dialog.hpp"

// Last: Xlib's macros (Status, None, ...) must not meet our own headers.
#include <SDL.h>
#include <SDL_syswm.h>

namespace vantel::dialog {

ParentWindow parent_of(SDL_Window* window) {
    ParentWindow parent;
    parent.sdl = window;
    if (window == nullptr) return parent;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        parent.x11 = static_cast<std::uint64_t>(info.info.x11.window);
#endif
    return parent;
}

}  // namespace vantel::dialog
