#pragma once
// What the window gives the handler it is built for.
#include "vantel/app/window_size.hpp"
#include "vantel/gpu/surface.hpp"

struct SDL_Window;

namespace vantel {

// The window, the backend that draws it, its drawable size and its scale factor.
struct Onscreen {
    SDL_Window* window = nullptr;
    gpu::Api api = gpu::Api::Gl;
    window_size::WindowSize size;
    float scale_factor = 1.0f;
};

}  // namespace vantel
