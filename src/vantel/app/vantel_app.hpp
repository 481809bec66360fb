#pragma once
// The window's event loop: it owns the window, the GPU surface, the renderer and the present
// pass, and once the window exists the window handler. Window events go to the handler; a
// redraw that the frame schedule asked for becomes one drawn, rendered and presented frame;
// between batches of events the audio owner is polled, the frames are paced and the loop
// sleeps until the next deadline. Only the main thread touches any of it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vantel/app/frame_schedule.hpp"
#include "vantel/app/launch.hpp"
#include "vantel/app/onscreen.hpp"
#include "vantel/app/window_size.hpp"
#include "vantel/cli/cli.hpp"
#include "vantel/config/gpu_api.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/text.hpp"
#include "vantel/gpu/renderer.hpp"
#include "vantel/gpu/surface.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/present/presenter.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/window_events/sdl_events.hpp"
#include "vantel_core/result.hpp"

struct SDL_Window;
union SDL_Event;

namespace vantel::frame_stages {
struct Kept;
class Stillness;
}
namespace vantel::drawing {
struct PanelContexts;
}
namespace vantel::canvas::render {
struct Backdrop;
}
namespace vantel::surface {
class ScaledGraphics;
}

namespace vantel {

class MyWindowHandler;

class VantelApp {
public:
    using Clock = frame_schedule::Clock;
    using Instant = frame_schedule::Instant;
    // Builds the window handler once the window exists; called once.
    using HandlerFactory = std::function<std::unique_ptr<MyWindowHandler>(const Onscreen&)>;
    // Polled once a turn: true when SIGINT or SIGTERM came.
    using StopSignal = std::function<bool()>;

    struct Setup {
        gpu::Context context;
        config::gpu::Api graphics_api = config::gpu::Api::Auto;
        window_size::WindowSize size{1920, 1080};
        LaunchScript launch;
        // --track-axis, over the settings' axis for imports and drops.
        std::optional<cli::TrackAxis> track_axis;
        HandlerFactory make_handler;
        StopSignal stop_signal;
    };

    // Video must be initialised. Makes the window at `setup.size` brought into the display's
    // usable area (window_size::fit), else once more at the default size; an error when there
    // is none to make, and nothing is left open then.
    static vantel_core::Result<std::unique_ptr<VantelApp>> open(Setup setup);
    ~VantelApp();
    VantelApp(const VantelApp&) = delete;
    VantelApp& operator=(const VantelApp&) = delete;

    // Runs the loop until the audio has stopped after a quit; the exit status: 0, or 1 when the
    // launch capture could not be written.
    int run();

    MyWindowHandler* handler() noexcept { return handler_.get(); }
    // The window's inner size in physical pixels: as it was made, then as it was last resized.
    window_size::WindowSize size() const noexcept { return size_; }

private:
    explicit VantelApp(Setup setup);
    // The window and its surface at `size`; nothing is left made when either fails.
    vantel_core::Status<> make_window(window_size::WindowSize size);

    // The surface, the renderer, the presenter and the handler, the first time only.
    void resume();
    void handle_event(const window_events::WindowEvent& event);
    void redraw();
    void frame(Instant now);
    // The canvas and the window's chrome of one frame, drawn through the frame's stages over the
    // camera and backdrop the handler's frame set; false, with nothing recorded, when none of
    // their inputs changed since the last recorded frame.
    bool draw_frame(surface::ScaledGraphics& g, float dt, const drawing::PanelContexts& contexts);
    void before_wait();
    void pace(Instant now);
    void advance_launch_tick(Instant now);
    class Launched;
    void arm_launch_capture(Instant now);
    void resized(std::uint32_t width, std::uint32_t height);
    void request_quit();
    bool quitting() const;
    // The drawable's size in physical pixels.
    window_size::WindowSize drawable_size() const;
    float scale_factor() const;

    // The handler first: its saved files, channels and audio owner go before the window.
    std::unique_ptr<MyWindowHandler> handler_;
    HandlerFactory make_handler_;
    SDL_Window* window_ = nullptr;
    gpu::Context context_;
    std::unique_ptr<gpu::Renderer> renderer_;
    std::optional<gpu::Surface> surface_;
    std::unique_ptr<present::Presenter> presenter_;
    // The inputs of the picture on screen, so a frame that would draw it again draws nothing.
    present::WindowPicture shown_;
    graphics::Scene scene_;
    // Where the canvas stages of the last whole recording ended in `scene_`, which keeps that
    // recording between frames; none where the overlays did not start on a clean cut.
    std::optional<graphics::Scene::Position> canvas_end_;
    fonts::TextBatch text_batch_;
    elevation::ShadowRenderer shadows_;
    LaunchScript launch_;
    std::optional<cli::TrackAxis> track_axis_;
    window_size::WindowSize size_;
    frame_schedule::FrameSchedule schedule_;
    config::gpu::Api graphics_api_;
    StopSignal stop_signal_;
    window_events::Translator translator_;
    std::vector<SDL_Event> batch_;
    // A redraw asked of the window, delivered at the end of this turn's events.
    bool redraw_requested_ = false;
    Instant wake_;
    bool exit_ = false;
    bool capture_failed_ = false;
    // What the frame's stages keep from one frame to the next.
    std::unique_ptr<frame_stages::Kept> kept_;
    // Whether a frame's inputs changed since the last one recorded.
    std::unique_ptr<frame_stages::Stillness> stillness_;
};

}  // namespace vantel
