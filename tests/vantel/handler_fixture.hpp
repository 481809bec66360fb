#pragma once
// A window handler (without a window) in a folder of its own: the per-user files live there, a real "Tasks"
// thread serves it, and every assignment it hands over is kept.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run_vantel.hpp"
#include "support/manual_clock.hpp"
#include "support/rate.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/saved_files.hpp"
#include "vantel/config/file.hpp"
#include "vantel/engine/engine.hpp"
#include "vantel/tasks/task.hpp"

namespace vantel_test {

// What a rig's handler reads besides its queues: the engine's report ring and the workers'
// view-event rings.
struct RigLinks {
    std::optional<vantel::engine::ReportConsumer> reports = std::nullopt;
    std::vector<vantel::engine::ViewEventConsumer> rings = {};
};

// Who serves the rig's tasks: a real "Tasks" thread, or nobody (the test reads `tasks`).
enum class Serve { Thread, Test };

struct HandlerRig {
    std::filesystem::path folder;
    vantel_core::paths::Paths paths;
    std::vector<std::unique_ptr<vantel::engine::PreparedAssignment>> sent;
    // Every other request it sent, in order.
    std::vector<vantel::engine::EngineReq> requests;
    // With `Serve::Test`: the receiving end of the task channel.
    std::optional<vantel::tasks::TaskReceiver> tasks;
    // Called with every assignment before it is kept.
    std::function<void(const vantel::engine::PreparedAssignment&)> on_send;
    // A sender onto the handler's UiMsgQueue, as the other threads hold one.
    std::optional<vantel::pump::UiSender> ui;
    vantel::MyWindowHandler handler;

    // `views`: the engine's view links, for a rig whose assignments reach a real engine; `clock`:
    // the handler's time, which outlives the rig; `links`: the engine's rings; `fonts`: the text
    // the handler lays out, which outlives the rig (none measures no text).
    explicit HandlerRig(const std::string& name, std::uint8_t crew = 2, Serve serve = Serve::Thread,
                        float engine_rate = vantel_test_support::kRate, vantel::MyWindowHandler::ViewLinks views = {},
                        const vantel_core::Clock* clock = &vantel_core::steady_clock(), RigLinks links = {},
                        vantel::fonts::Fonts* fonts = nullptr)
        : folder(fresh_folder(name)),
          paths(vantel_core::paths::Paths::rooted(folder)),
          handler(make(crew, serve, engine_rate, std::move(views), clock, std::move(links), fonts)) {}

    // The tasks waiting on the channel (with `Serve::Test`).
    std::vector<vantel::tasks::Task> waiting() {
        std::vector<vantel::tasks::Task> out;
        while (auto t = tasks->try_recv()) out.push_back(std::move(*t));
        return out;
    }

    // The saved files as start-up reads them from the rig's (empty) folder.
    static vantel::SavedFiles files_in(const vantel_core::paths::Paths& paths) {
        return vantel::SavedFiles(
            vantel::config::load_settings(paths.config_file()), vantel::app_state::load(paths),
            vantel::cord::load_tuning(paths.cord_tuning_file()),
            vantel::saved::Saved<vantel::elevation::tuning::ShadowTuning>::load(paths.shadow_tuning_file()),
            vantel::saved::Saved<vantel::usage::Usage>::load(paths.usage_file()),
            vantel::keymap::persist::load_or_create(paths), vantel::mousemap::persist::load_or_create(paths),
            vantel::saved::WriteBack::Clock::now());
    }

private:
    vantel::MyWindowHandler make(std::uint8_t crew, Serve serve, float engine_rate,
                                 vantel::MyWindowHandler::ViewLinks views, const vantel_core::Clock* clock,
                                 RigLinks links, vantel::fonts::Fonts* fonts) {
        auto [ui_sender, ui_receiver] = vantel::pump::ui_msg_queue();
        ui.emplace(ui_sender);
        auto [task_sender, task_receiver] = vantel::tasks::task_queue();
        if (serve == Serve::Thread)
            vantel::tasks::start_tasks_thread(std::move(task_receiver));
        else
            tasks.emplace(std::move(task_receiver));
        return vantel::MyWindowHandler(vantel::MyWindowHandler::Seed{
            .sink =
                [this](std::unique_ptr<vantel::engine::PreparedAssignment> p) {
                    if (on_send) on_send(*p);
                    sent.push_back(std::move(p));
                },
            .requests = [this](vantel::engine::EngineReq r) { requests.push_back(std::move(r)); },
            .ui_sender = std::move(ui_sender),
            .ui_receiver = std::move(ui_receiver),
            .tasks = std::move(task_sender),
            .paths = paths,
            .files = files_in(paths),
            .sub_block = vantel_dsp::buffer::SubBlockPreset::Samples64,
            .crew = crew,
            .headless = true,
            .engine_rate = engine_rate,
            .views = std::move(views),
            .fonts = fonts,
            .report_ring = std::move(links.reports),
            .view_rings = std::move(links.rings),
            .clock = clock,
        });
    }
};

// The workers' control queues that a rig's parameter writes go to when no engine runs: a base
// listed before the rig, so that they are there when its handler is made.
struct WorkerControls {
    std::vector<vantel_core::chan::Receiver<vantel::engine::WorkerMessage>> controls;
    vantel::MyWindowHandler::ViewLinks views() {
        vantel::MyWindowHandler::ViewLinks links;
        for (int w = 0; w < 2; ++w) {
            auto [tx, rx] = vantel_core::chan::channel<vantel::engine::WorkerMessage>();
            links.controls.push_back(std::move(tx));
            controls.push_back(std::move(rx));
        }
        return links;
    }
};

// The same with a hand-moved clock for the handler.
struct Clocked : WorkerControls {
    ManualClock clock;
};

// An engine that is never run, with a hand-moved clock: its control queues take the router's
// writes. Listed before the rig among a test rig's bases, so its links are there to hand on.
struct Engined {
    Engined() {
        vantel::engine::EngineSettings settings;
        settings.threads = vantel::engine::count::WorkerCount::of(2);
        auto [requests, receiver] = vantel::engine::engine_req_queue();
        auto [made, ui] = vantel::engine::Engine::create(std::move(receiver), settings);
        engine = std::move(made);
        links = vantel::MyWindowHandler::ViewLinks{ui.callback_size, ui.view_buffers, std::move(ui.controls)};
    }
    ManualClock clock;
    std::unique_ptr<vantel::engine::Engine> engine;
    vantel::MyWindowHandler::ViewLinks links;
};

}  // namespace vantel_test
