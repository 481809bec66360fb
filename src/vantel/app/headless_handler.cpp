#include "vantel/app/headless_handler.hpp"

#include <utility>

#include "vantel/patch/recompute.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel {

HeadlessHandler::HeadlessHandler(vantel_dsp::buffer::SubBlockPreset sub_block, std::uint8_t crew, bool headless,
                                 AssignmentSink sink, ViewLinks views)
    : sub_block_(sub_block),
      crew_(crew),
      headless_(headless),
      sink_(std::move(sink)),
      views_(std::move(views)),
      watch_(crew, views_.pool, views_.callback) {
    VANTEL_ASSERT(crew_ >= 1 && crew_ <= 16, "a crew has 1 to 16 workers");
    VANTEL_ASSERT(static_cast<bool>(sink_), "a handler hands its assignments to someone");
}

HeadlessHandler::~HeadlessHandler() = default;

void HeadlessHandler::load_world(std::optional<project::Project> project,
                                 std::function<void(const std::string&)> notice) {
    ++generation_;
    world::LoadContext ctx;
    ctx.headless = headless_;
    ctx.notice = std::move(notice);
    world::World next = world::build(std::move(project), ctx);
    for (const auto& [id, entry] : world_.registry.entries()) departed_.push_back(id);
    // Panels come in here: the view is centred on the new world's focus at its saved zoom, and
    // the interaction state of the old world is reset.
    world_ = std::move(next);
    recompute_graph_for(crew_);
    send_assignment();
}

void HeadlessHandler::recompute_graph_for(std::uint8_t crew) {
    // A pending assignment that was never sent is simply replaced.
    pending_ = recompute::recompute_graph(recompute::PatchView::of(world_), crew);
}

std::optional<engine::FullAssignment> HeadlessHandler::take_assignment() {
    if (!pending_) return std::nullopt;
    engine::FullAssignment full = std::move(*pending_);
    pending_.reset();
    full.removed = std::exchange(departed_, {});
    for (auto& module : world_.registry.ship(full.owners)) {
        // A module reaches the engine with its view buffers sized for the engine's callbacks:
        // a worker never allocates them.
        module.size_view(views_.callback);
        full.arrivals.push_back(std::move(module));
    }
    // The parameter router comes in here: its held-back writes join the assignment.
    full.generation = generation_;
    return full;
}

void HeadlessHandler::send_assignment() {
    // The audio comes in here: while a device transition is under way nothing is taken or sent.
    auto taken = take_assignment();
    if (!taken) return;
    const registry::ModuleRegistry& registry = world_.registry;
    const engine::KindLookup lookup = [&registry](engine::ModuleId id) {
        auto kind = registry.discriminant(id);
        if (!kind) vantel_core::fatal("feedback members remain in the document registry");
        return *kind;
    };
    // The parameter store comes in here: its floating settings decide each worker's ramp room.
    const std::vector<engine::ParamAddress> floating;
    sink_(std::make_unique<engine::PreparedAssignment>(
        std::move(*taken).prepare(static_cast<std::uint8_t>(sub_block_), floating, lookup)));
}

void HeadlessHandler::settle() {
    // The "Tasks" thread comes in here: the handler sends it a settle job and waits for the
    // answer, pumping UI messages. Until it runs, no job can be queued, so there is nothing to
    // wait for.
}

void HeadlessHandler::drop_watches() {
    watch_.recompute({}, {});
    watch_.flush(views_.controls);
}

}  // namespace vantel
