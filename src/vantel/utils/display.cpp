/*
 * Checks the environment before starting SDL's video and the driver SDL chose afterwards.
 */
#include "vantel/utils/display.hpp"

#include <SDL.h>

#include <cstdlib>

namespace vantel::utils {

std::string start_video() {
    const bool asked = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!asked && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return SDL_GetError();
    const char* name = SDL_GetCurrentVideoDriver();
    const std::string driver = name ? name : "";
    // A driver named in SDL_VIDEODRIVER is exempt, so drawing offscreen remains possible when
    // asked for.
    if (!asked && (driver == "offscreen" || driver == "dummy")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return "the only video driver draws offscreen";
    }
    return {};
}

}  // namespace vantel::utils
