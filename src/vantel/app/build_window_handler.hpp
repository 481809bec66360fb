#pragma once
// Everything start-up prepared for the window handler, and the one function that builds it: in
// window mode on the loop's first turn, with the window; headless at once, without one.
#include <memory>
#include <optional>

#include "vantel/app/onscreen.hpp"
#include "vantel/app/saved_files.hpp"
#include "vantel/app/window_size.hpp"
#include "vantel/audio/owner.hpp"
#include "vantel/cli/cli.hpp"
#include "vantel/engine/engine.hpp"
#include "vantel/engine/requests.hpp"
#include "vantel/files/startup_project.hpp"
#include "vantel/pump/ui_msg.hpp"
#include "vantel/tasks/task.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/paths.hpp"

namespace vantel::fonts {
class Fonts;
}

namespace vantel {

class MyWindowHandler;

struct HandlerSeed {
    // The engine's request queue.
    engine::EngineReqSender engine_tx;
    // Both ends of the UiMsgQueue.
    pump::UiSender ui_tx;
    pump::UiReceiver ui_rx;
    // The TaskQueue's sending end; "Tasks" runs.
    tasks::TaskSender task_tx;
    // Running in window mode; holding no runtime headless.
    audio::AudioOwner audio = audio::AudioOwner::idle();
    // The seven saved files: settings, app state, cord and shadow tuning, usage, key and mouse map.
    SavedFiles files;
    vantel_core::paths::Paths paths;
    theme::Theme theme = {};
    // The engine's UI-side links: report ring, one view ring and one control sender per worker,
    // the view-buffer pool and its frames per view buffer.
    engine::EngineUi engine;
    StartupProject project;
    // Physical pixels.
    window_size::WindowSize window_size{1920, 1080};
    // May be null: a render lays out no text.
    std::unique_ptr<fonts::Fonts> fonts = nullptr;
    // The initial zoom and scale factor; a window gives its own.
    float scale_factor = 1.0f;
    // --render.
    bool headless = false;
    // --track-axis.
    std::optional<cli::TrackAxis> track_axis;
};

// Builds the handler from the seed (consumed) and opens the seed's project in it: a project named
// on the command line as the document, else the last run's (or the default patch) untitled.
std::unique_ptr<MyWindowHandler> build_window_handler(HandlerSeed seed, std::optional<Onscreen> onscreen);

}  // namespace vantel
