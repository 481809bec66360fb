#pragma once
// The part of the window handler that a headless run needs: the world, the pending-assignment
// slot filled by every recomputation, and the hand-over that prepares the pending assignment and
// gives it to the engine together with the module objects it places for the first time.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vantel/engine/params/router.hpp"
#include "vantel/engine/params/watch.hpp"
#include "vantel/engine/schedule/assignment.hpp"
#include "vantel/files/project.hpp"
#include "vantel/patch/world.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/view_buffer.hpp"

namespace vantel {

class HeadlessHandler {
public:
    // Sends the prepared assignment (module objects, removed modules and generation included) as
    // `EngineReq::Assign` on the engine's request queue.
    using AssignmentSink = std::function<void(std::unique_ptr<engine::PreparedAssignment>)>;

    // The engine's UI-side view links: the callback size every module's view buffers are sized
    // for before it reaches the engine, the shared view-buffer pool and one control sender per
    // worker, through which the watch feed tells each worker its watched set.
    struct ViewLinks {
        vantel_dsp::CallbackSize callback;
        std::shared_ptr<engine::watch::Pool> pool;
        std::vector<engine::router::ControlSender> controls;
    };

    // `crew`: the worker count the assignments are built for, 1 to 16.
    HeadlessHandler(vantel_dsp::buffer::SubBlockPreset sub_block, std::uint8_t crew, bool headless,
                    AssignmentSink sink, ViewLinks views = {});
    ~HeadlessHandler();

    // Replaces the patch with the project's world (or the default patch): a new generation, the
    // old modules named for retirement, and the new world's assignment handed over at once.
    // `notice` receives the notices of the build (see `world::LoadContext`).
    void load_world(std::optional<project::Project> project, std::function<void(const std::string&)> notice = {});

    // Rebuilds the schedule for `crew` workers and leaves it pending, replacing one not yet sent.
    void recompute_graph_for(std::uint8_t crew);
    // The pending assignment with the departed modules, the module objects it places for the
    // first time and the generation; none when nothing is pending.
    std::optional<engine::FullAssignment> take_assignment();
    // Prepares the pending assignment, if any, and gives it to the sink.
    void send_assignment();

    // Waits until the "Tasks" thread has done every job queued so far, taking the UI messages
    // it answers with before and after.
    void settle();
    // Empties every worker's watched set and sends the change, so that no module records
    // display readings from the next sub-block on.
    void drop_watches();
    const engine::watch::WatchFeed& watch_feed() const noexcept { return watch_; }

    const world::World& world() const noexcept { return world_; }
    world::World& world() noexcept { return world_; }
    std::uint64_t generation() const noexcept { return generation_; }
    std::uint8_t crew() const noexcept { return crew_; }
    bool has_pending() const noexcept { return pending_.has_value(); }
    const std::vector<vantel_core::ids::ModuleId>& departed() const noexcept { return departed_; }

private:
    world::World world_;
    std::optional<engine::FullAssignment> pending_;
    // Modules removed since the last hand-over, for the engine to retire.
    std::vector<vantel_core::ids::ModuleId> departed_;
    std::uint64_t generation_ = 0;
    vantel_dsp::buffer::SubBlockPreset sub_block_;
    std::uint8_t crew_;
    bool headless_;
    AssignmentSink sink_;
    ViewLinks views_;
    engine::watch::WatchFeed watch_;
};

}  // namespace vantel
