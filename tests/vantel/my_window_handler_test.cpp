// Loading a world into the window handler and handing its assignments over: generations,
// retired modules, module objects shipped once, and one assignment per hand-over.
#include <gtest/gtest.h>

#include <set>
#include <unordered_set>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel/config/config.hpp"
#include "vantel/drawing/canvas.hpp"
#include "vantel/patch/recompute.hpp"
#include "vantel/theme/theme.hpp"

using namespace vantel_test;
using vantel::MyWindowHandler;
using vantel::engine::PreparedAssignment;
using vantel_dsp::buffer::SubBlockPreset;

namespace {

struct Fixture : HandlerRig {
    Fixture() : HandlerRig("my_window_handler") {}
};

std::vector<std::uint64_t> ids_of(const std::vector<vantel::engine::Module>& modules) {
    std::vector<std::uint64_t> out;
    for (const auto& m : modules) out.push_back(m.id().value);
    return out;
}
std::vector<std::uint64_t> ids_of(const std::vector<ModuleId>& ids) {
    std::vector<std::uint64_t> out;
    for (ModuleId id : ids) out.push_back(id.value);
    return out;
}

}  // namespace

TEST(MyWindowHandler, LoadingAWorldHandsOverItsModulesOnceAndRetiresTheOldOnes) {
    Fixture f;
    f.handler.load_world(std::nullopt);
    ASSERT_EQ(f.sent.size(), 1u);
    const PreparedAssignment& first = *f.sent[0];
    EXPECT_EQ(first.generation, 1u);
    EXPECT_EQ(ids_of(first.arrivals), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(first.removed.empty());
    EXPECT_EQ(first.workers.size(), 2u);
    EXPECT_EQ(first.output_module, M(4));
    EXPECT_EQ(first.mixdown_source, f.handler.world().wiring.socket_of(OutputAddr{M(3), {0}}));
    EXPECT_FALSE(f.handler.has_pending());

    // Already in the engine: a later hand-over ships nothing again, but still schedules them.
    f.handler.recompute_graph_for(f.handler.crew());
    f.handler.send_assignment();
    ASSERT_EQ(f.sent.size(), 2u);
    EXPECT_TRUE(f.sent[1]->arrivals.empty());
    EXPECT_EQ(f.sent[1]->owners.size(), 5u);

    // A project with a teleport end: the old world's modules are retired, the new generation
    // carries only the modules that run in the engine.
    Project p = project_of({{10, K::Sin}, {11, K::TeleTx}, {12, K::Out}}, {{10, 0, 12, 0}});
    f.handler.load_world(std::move(p));
    ASSERT_EQ(f.sent.size(), 3u);
    const PreparedAssignment& third = *f.sent[2];
    EXPECT_EQ(third.generation, 2u);
    EXPECT_EQ(ids_of(third.removed), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ids_of(third.arrivals), (std::vector<std::uint64_t>{10, 12}));
    EXPECT_TRUE(f.handler.departed().empty());
}

TEST(MyWindowHandler, OnlyTheLastOfSeveralRecomputationsIsSent) {
    Fixture f;
    f.handler.load_world(project_of({{1, K::Sin}, {2, K::Out}}, {{1, 0, 2, 0}}));
    f.handler.recompute_graph_for(1);
    f.handler.recompute_graph_for(3);
    EXPECT_TRUE(f.handler.has_pending());
    f.handler.send_assignment();
    f.handler.send_assignment();  // nothing pending any more: nothing sent
    ASSERT_EQ(f.sent.size(), 2u);
    EXPECT_EQ(f.sent[1]->workers.size(), 3u);

    auto taken = f.handler.take_assignment();
    EXPECT_FALSE(taken);
}

// A headless render runs its crew inline on one thread, so the handler gives the whole patch to
// the first worker instead of splitting it into lists that would only wait on each other; the
// crew keeps its size, the other workers get nothing. The same patch split for the device path
// spreads across the crew, so the test would see a split.
TEST(MyWindowHandler, AHeadlessCrewGivesTheWholePatchToItsFirstWorker) {
    vantel_test::HandlerRig rig("headless-one-list", 4);
    std::vector<ModSpec> mods;
    std::vector<CordSpec> cords;
    for (std::uint64_t m = 1; m <= 8; ++m) {
        mods.push_back({m, K::Sin});
        cords.push_back({m, 0, 9, 0});
    }
    mods.push_back({9, K::Out});
    rig.handler.load_world(project_of(mods, cords));
    ASSERT_EQ(rig.sent.size(), 1u);
    const PreparedAssignment& sent = *rig.sent[0];
    EXPECT_EQ(sent.workers.size(), 4u);
    EXPECT_EQ(sent.owners.size(), 9u);
    for (const auto& [module, worker] : sent.owners) EXPECT_EQ(worker, 0u) << module.value;
    for (std::size_t w = 1; w < sent.workers.size(); ++w) EXPECT_TRUE(sent.workers[w]->tasks.tasks.empty()) << w;

    const vantel::engine::FullAssignment spread =
        vantel::recompute::recompute_graph(vantel::recompute::PatchView::of(rig.handler.world()), 4);
    std::set<std::size_t> used;
    for (const auto& [module, worker] : spread.owners) used.insert(worker);
    EXPECT_GT(used.size(), 1u);
}

// Loading puts the view on the world: a saved zoom is taken at rest, the focus goes to the middle
// of the visible canvas; a save takes the view point back from there.
TEST(MyWindowHandler, LoadingCentresTheViewOnTheWorldsFocus) {
    struct Case {
        const char* name;
        std::optional<float> scale;
        std::optional<vantel::project::ViewPoint> view;
        float zoom;                     // after the load
        vantel::graphics::Point focus;  // what lies mid-canvas
    };
    const Case cases[] = {
        {"saved zoom and view", 2.0f, vantel::project::ViewPoint{300.0f, -40.0f}, 2.0f, {300.0f, -40.0f}},
        {"saved view only", std::nullopt, vantel::project::ViewPoint{10.0f, 20.0f}, 1.0f, {10.0f, 20.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vantel_test::HandlerRig rig(std::string("load-view-") + c.name);
        rig.handler.set_window({1000, 600}, 1.0f);
        auto project = vantel::world::default_patch();
        project.scale = c.scale;
        project.view = c.view;
        rig.handler.load_world(std::move(project));
        const auto& v = rig.handler.view();
        EXPECT_FLOAT_EQ(v.zoom, c.zoom);
        EXPECT_FLOAT_EQ(v.pan.x + 500.0f / v.zoom, c.focus.x);
        EXPECT_FLOAT_EQ(v.pan.y + 300.0f / v.zoom, c.focus.y);
        // The save takes the same point back.
        const auto snap = rig.handler.snapshot();
        EXPECT_FLOAT_EQ(snap.view.x, c.focus.x);
        EXPECT_FLOAT_EQ(snap.view.y, c.focus.y);
        EXPECT_FLOAT_EQ(snap.scale, c.zoom);
    }
}

TEST(MyWindowHandler, TheViewPointSavedIsTheMiddleOfTheCanvas) {
    vantel_test::HandlerRig rig("save-view");
    rig.handler.set_window({1000, 600}, 1.0f);
    rig.handler.view().zoom = 2.0f;
    rig.handler.view().pan = {10.0f, 20.0f};
    const auto snap = rig.handler.snapshot();
    EXPECT_FLOAT_EQ(snap.view.x, 260.0f);
    EXPECT_FLOAT_EQ(snap.view.y, 170.0f);
}

TEST(WorldFocus, SavedViewElseThePanelsCentreElseTheOrigin) {
    const vantel::world::World empty = vantel::world::World::empty();
    EXPECT_EQ(vantel::world::focus(empty), (vantel::graphics::Point{0.0f, 0.0f}));
    vantel::world::World seen = vantel::world::World::empty();
    seen.view = vantel::project::ViewPoint{7.0f, 8.0f};
    EXPECT_EQ(vantel::world::focus(seen), (vantel::graphics::Point{7.0f, 8.0f}));
}

// The frame's watch stage sends each worker the panels in view that the last assignment placed
// on it.
TEST(MyWindowHandler, TheViewWatchesItsPanelsOnTheWorkersTheyRunOn) {
    std::vector<vantel::engine::router::ControlSender> controls;
    std::vector<vantel_core::chan::Receiver<vantel_dsp::WorkerMessage>> receivers;
    for (int i = 0; i < 2; ++i) {
        auto [tx, rx] = vantel_core::chan::channel<vantel_dsp::WorkerMessage>();
        controls.push_back(std::move(tx));
        receivers.push_back(std::move(rx));
    }
    HandlerRig f(
        "watch_view", 2, Serve::Thread, vantel_test_support::kRate,
        MyWindowHandler::ViewLinks{{}, vantel::engine::watch::Pool::with_room(4096, 0, 8), std::move(controls)});
    f.handler.load_world(std::nullopt);
    ASSERT_EQ(f.handler.destinations().size(), 5u);

    vantel::config::Config settings;
    vantel::theme::Theme theme;
    std::unordered_set<ModuleId> selection;
    const vantel::drawing::CanvasScene scene{
        .panels = f.handler.world().panels,
        .cords = f.handler.world().cords,
        .cord_tuning = f.handler.files().cord_tuning.value(),
        .settings = settings,
        .theme = theme,
        .view = {.pan = {-100000, -100000}, .extent = {200000, 200000}, .zoom = 1.0f},
        .selection = selection,
    };
    std::vector<ModuleId> scratch;
    f.handler.watch_view(scene, scratch);
    std::set<std::uint64_t> watched;
    for (std::size_t w = 0; w < receivers.size(); ++w)
        while (auto m = receivers[w].try_recv())
            for (ModuleId id : std::get<vantel_dsp::WorkerMessage::Watch>(m->v).watched) {
                EXPECT_EQ(f.handler.destinations().at(id).worker, w);
                watched.insert(id.value);
            }
    EXPECT_EQ(watched, (std::set<std::uint64_t>{0, 1, 2, 3, 4}));
}
