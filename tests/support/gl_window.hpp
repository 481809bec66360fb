#pragma once
// A hidden SDL window with the program's GL surface on it, for the tests and benchmarks that
// draw on the GPU (they run under xvfb-run with Mesa's software OpenGL).
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/x11_video.hpp"
#include "vantel/gpu/surface.hpp"

namespace vantel::test {

class GlWindow {
public:
    GlWindow(std::uint32_t width, std::uint32_t height) {
        open_x11_video("no display to draw on (run under xvfb-run)");
        context_ = gpu::context(gpu::Api::Gl);
        window_ =
            SDL_CreateWindow("vantel test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, static_cast<int>(width),
                             static_cast<int>(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) throw std::runtime_error(std::string("no window: ") + SDL_GetError());
        auto made = gpu::surface(context_, window_, width, height);
        if (!made) throw std::runtime_error(made.error().message);
        surface_.emplace(std::move(made).value());
    }
    ~GlWindow() {
        surface_.reset();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    SDL_Window* window() const { return window_; }
    gpu::Surface& surface() { return *surface_; }

private:
    gpu::Context context_;
    SDL_Window* window_ = nullptr;
    std::optional<gpu::Surface> surface_;
};

}  // namespace vantel::test
