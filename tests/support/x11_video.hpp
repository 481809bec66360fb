#pragma once
// SDL's video on the virtual display's X11 server, for the tests and benchmarks run under
// xvfb-run.
#include <SDL.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace vantel::test {

// Starts SDL's video on X11 or throws `what` with SDL's reason. Only X11: SDL's quiet fall back to
// its offscreen driver would draw and read nothing of the display. The server resets when its last
// client leaves (the test before may have been it) and refuses connections until it has, so a
// refusal is tried again for a while.
inline void open_x11_video(const std::string& what) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (std::chrono::steady_clock::now() >= until) throw std::runtime_error(what + ": " + SDL_GetError());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace vantel::test
