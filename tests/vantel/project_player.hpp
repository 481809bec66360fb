#pragma once
// One engine and window handler that play project texts one after another, each load retiring
// the previous patch as opening a document does: the whole path a project file takes (read,
// world, assignment, engine) for the damaged-project tests.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "handler_fixture.hpp"
#include "vantel/app/engine_source.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel/engine/engine.hpp"
#include "vantel/files/project.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/notation/notation.hpp"

namespace vantel_test {

struct ProjectPlayer {
    std::pair<vantel::engine::EngineReqSender, vantel::engine::EngineReqReceiver> queue =
        vantel::engine::engine_req_queue();
    std::unique_ptr<vantel::engine::Engine> engine;
    std::unique_ptr<vantel::MyWindowHandler> handler;
    std::unique_ptr<vantel::engine_source::EngineSource> source;

    ProjectPlayer() {
        vantel::engine::EngineSettings settings;
        settings.threads = vantel::engine::count::WorkerCount::of(2);
        auto [e, ui] = vantel::engine::Engine::create(std::move(queue.second), settings);
        engine = std::move(e);
        auto [ui_sender, ui_receiver] = vantel::pump::ui_msg_queue();
        auto [tasks, task_receiver] = vantel::tasks::task_queue();
        vantel::tasks::start_tasks_thread(std::move(task_receiver));
        const auto paths = vantel_core::paths::Paths::rooted(fresh_folder("project_player"));
        handler = std::make_unique<vantel::MyWindowHandler>(vantel::MyWindowHandler::Seed{
            .sink =
                [this](std::unique_ptr<vantel::engine::PreparedAssignment> prepared) {
                    auto sent = queue.first.send(
                        vantel::engine::EngineReq{vantel::engine::EngineReq::Assign{std::move(prepared)}});
                    if (!sent.ok()) vantel_core::fatal("the engine takes the player's assignments");
                },
            .requests =
                [this](vantel::engine::EngineReq req) {
                    if (!queue.first.send(std::move(req)).ok())
                        vantel_core::fatal("the engine takes the player's requests");
                },
            .ui_sender = std::move(ui_sender),
            .ui_receiver = std::move(ui_receiver),
            .tasks = std::move(tasks),
            .paths = paths,
            .files = HandlerRig::files_in(paths),
            .crew = static_cast<std::uint8_t>(engine->workers()),
            .views = vantel::MyWindowHandler::ViewLinks{ui.callback_size, ui.view_buffers, std::move(ui.controls)},
        });
        source = std::make_unique<vantel::engine_source::EngineSource>(*engine, *handler);
    }

    // The project in `text` loaded and played for one block of 256 frames into `block`; false
    // when the text does not read as a project.
    bool play(std::string_view text, std::array<float, 512>& block) {
        auto project = vantel_core::notation::from_text<vantel::project::Project>(text);
        if (!project) return false;
        handler->load_world(std::move(project).value());
        next(block);
        return true;
    }
    // The next block of the patch playing.
    void next(std::array<float, 512>& block) { source->fill(block, block.size() / 2); }
};

}  // namespace vantel_test
