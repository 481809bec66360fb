#pragma once
// SDL's video, started only where a window can be seen. Without a display SDL falls back to
// drawing offscreen, a window nobody sees, whose message boxes answer nobody: only a display, or
// a driver asked for by name (SDL_VIDEODRIVER), counts.
#include <string>

namespace vantel::utils {

// Starts SDL's video subsystem; empty when it runs, else why there is no display to use (and
// the subsystem is left stopped).
std::string start_video();

}  // namespace vantel::utils
