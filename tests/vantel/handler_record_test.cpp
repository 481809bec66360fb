// The window handler as start-up builds it, and what its frame gathers for panel drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

#include "handler_fixture.hpp"
#include "run_vantel.hpp"
#include "vantel/app/build_window_handler.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel/drawing/panel_contexts.hpp"
#include "vantel/engine/engine.hpp"
#include "vantel/tasks/task.hpp"
#include "vantel_core/param.hpp"

namespace {

using vantel_core::ids::ModuleId;

// Members are destroyed in reverse order of declaration, so a Built that goes out of scope
// releases its handler before its engine. Swapping the two would turn that around.
struct Built {
    std::unique_ptr<vantel::engine::Engine> engine;
    std::unique_ptr<vantel::MyWindowHandler> handler;
};

// A handler built the way start-up builds it, over a real engine of `workers` workers.
Built build(const std::string& name, std::uint32_t workers, std::optional<vantel::Onscreen> onscreen,
            std::optional<vantel::cli::TrackAxis> axis = std::nullopt) {
    const auto paths = vantel_core::paths::Paths::rooted(vantel_test::fresh_folder(name));
    // Three queues join the parts. The engine reads the requests and the tasks thread reads the
    // tasks, while the handler gets the sending ends of both. The handler gets both ends of the UI
    // queue.
    auto [requests, engine_rx] = vantel::engine::engine_req_queue();
    auto [ui_tx, ui_rx] = vantel::pump::ui_msg_queue();
    auto [task_tx, task_rx] = vantel::tasks::task_queue();
    vantel::tasks::start_tasks_thread(std::move(task_rx));
    vantel::engine::EngineSettings settings;
    settings.threads = vantel::engine::count::WorkerCount::of(workers);
    settings.buffer_frames = vantel::engine::BufferFrames::N1024;
    // Creation yields two halves: the engine stays with the caller in Built, and the UI half moves
    // into the handler's seed.
    auto [engine, ui] = vantel::engine::Engine::create(std::move(engine_rx), settings);
    // The window size here only shows in the headless case, where the pointer starts at (500,
    // 300), half of 1000 x 600. With an Onscreen the handler goes by that size instead. A missing
    // Onscreen is also what makes the seed headless.
    vantel::HandlerSeed seed{
        .engine_tx = std::move(requests),
        .ui_tx = std::move(ui_tx),
        .ui_rx = std::move(ui_rx),
        .task_tx = std::move(task_tx),
        .files = vantel_test::HandlerRig::files_in(paths),
        .paths = paths,
        .engine = std::move(ui),
        .project = vantel::StartupProject{vantel::StartupProject::LastRun{}},
        .window_size = {1000, 600},
        .headless = !onscreen,
        .track_axis = axis,
    };
    auto handler = vantel::build_window_handler(std::move(seed), onscreen);
    return {std::move(engine), std::move(handler)};
}

// Each case builds a complete handler and engine, then checks the state before any frame or input,
// so the values are those of construction and of loading the start-up project.
TEST(HandlerConstruction, StartsItsViewAtTheWindowAndItsLinksPerWorker) {
    struct Case {
        const char* name;
        std::optional<vantel::Onscreen> onscreen;
        std::uint32_t workers;
        // Expected for both the zoom and the scale factor: a window starts zoomed by its own
        // scale, and a headless one at 1.
        float zoom;
        // The pointer mid-window, held divided by the zoom.
        vantel::graphics::Point pointer;
    };
    // The pointer is half the window size divided by the zoom. At scale 2, 1600 x 1000 gives (800,
    // 500) and then (400, 250), the same point as 800 x 500 at scale 1. The worker counts differ
    // so that a fixed number of rings could not pass all three cases.
    const Case cases[] = {
        {"headless", std::nullopt, 1, 1.0f, {500.0f, 300.0f}},
        {"window_x1", vantel::Onscreen{.size = {800, 500}, .scale_factor = 1.0f}, 2, 1.0f, {400.0f, 250.0f}},
        {"window_x2", vantel::Onscreen{.size = {1600, 1000}, .scale_factor = 2.0f}, 3, 2.0f, {400.0f, 250.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built built = build(std::string("handler_construction_") + c.name, c.workers, c.onscreen);
        auto& h = *built.handler;
        const auto& view = h.view();
        EXPECT_FLOAT_EQ(view.zoom, c.zoom);
        EXPECT_FLOAT_EQ(view.scale_factor, c.zoom);
        EXPECT_FLOAT_EQ(view.pointer.x, c.pointer.x);
        EXPECT_FLOAT_EQ(view.pointer.y, c.pointer.y);
        // The default patch loaded without a saved view centres on its panels: the pan follows,
        // but the zoom stays at rest where it started.
        EXPECT_FLOAT_EQ(std::exp(view.motion.zoom.value), c.zoom);
        // Rest takes both checks: the spring is already at its target and has no speed left. The
        // spring holds the logarithm of the zoom, so for zoom 2 both value and target are about
        // 0.693.
        EXPECT_FLOAT_EQ(view.motion.zoom.target, view.motion.zoom.value);
        EXPECT_EQ(view.motion.zoom.velocity, 0.0f);
        // ceil(4800 / 1024) + 1 view buffers for every watched view.
        EXPECT_EQ(h.watch_feed().buffers_per_module(), 6u);
        // One view ring per worker, so the engine's worker count must reach the handler unchanged.
        EXPECT_EQ(h.view_rings().size(), c.workers);
        EXPECT_EQ(h.crew(), c.workers);
        EXPECT_TRUE(h.report_ring().has_value());
        EXPECT_FALSE(h.dragging().has_value());
        EXPECT_EQ(h.focus, vantel::MyWindowHandler::Focus::Unset);
        EXPECT_EQ(h.output_latency().count(), 0);
        // No frame has run yet, and the frame clock and the settings flush clock start from the
        // same instant.
        EXPECT_EQ(h.last_frame(), h.last_settings_flush());
        EXPECT_TRUE(h.selection().empty());
        // The patch is the default one: the last run left no project in the fresh folder.
        EXPECT_FALSE(h.world().panels.empty());
        EXPECT_FALSE(h.document().path.has_value());
        // The handler is released first, while the engine it talks to still exists. Both are gone
        // before the next case builds its own pair.
        built.handler.reset();
        built.engine.reset();
    }
}

// An axis from the command line decides how drops are cut and is also kept as an override. Without
// one the override stays empty and the axis comes from the settings.
TEST(HandlerConstruction, DropsAreCutAlongTheCommandLineAxisElseTheSettings) {
    using vantel::cli::TrackAxis;
    Built given = build("handler_axis_given", 1, std::nullopt, TrackAxis::Channel);
    EXPECT_EQ(given.handler->drop_track_axis, TrackAxis::Channel);
    EXPECT_EQ(given.handler->track_axis_override(), TrackAxis::Channel);
    Built plain = build("handler_axis_settings", 1, std::nullopt);
    // Compared with the loaded setting and not with a literal, so the check holds whatever the
    // default axis is.
    EXPECT_EQ(plain.handler->drop_track_axis, plain.handler->files().settings.value().engine.track_axis);
    EXPECT_FALSE(plain.handler->track_axis_override().has_value());
}

// An arranger at 1 driving two trackers (2, 3), another at 4 linked to nothing.
struct ArrangerPatch {
    vantel::layout::module_panel::PanelMap panels;
    // Tracker 3 is selected from the start. Several tests rely on it, among them the one that
    // removes all the panels.
    std::unordered_set<ModuleId> selection{ModuleId{3}};
    // Keyed by the end that receives the song, with the ends that feed it as the value. Finding
    // whom an arranger drives therefore means searching the values for the arranger and collecting
    // the keys.
    std::map<vantel_core::ids::CrossEnd, std::vector<vantel_core::ids::CrossEnd>> links;
    vantel::engine::ui_param_store::UiParamStore params;
    // No test here adds a song, so a label can only come from a module's name parameter.
    vantel_dsp::layout_ctx::SongDataRegistry songs;

    ArrangerPatch() {
        using vantel_dsp::modules::ModuleDiscriminants;
        panels[ModuleId{1}].kind = ModuleDiscriminants::Arranger;
        panels[ModuleId{2}].kind = ModuleDiscriminants::TrackerSequencer;
        panels[ModuleId{3}].kind = ModuleDiscriminants::TrackerSequencer;
        panels[ModuleId{4}].kind = ModuleDiscriminants::Arranger;
        links[{ModuleId{2}, 0}] = {{ModuleId{1}, 0}};
        links[{ModuleId{3}, 0}] = {{ModuleId{1}, 0}};
        // Seeding reads each panel's kind, so the kinds must be set first. Panels that a test adds
        // later are not covered and have to be seeded there.
        for (const auto& [id, panel] : panels) vantel::engine::ui_param_store::seed_default(params, *panel.kind, id);
    }
    // Passes only the five basic sources. A test that needs teleports, a text target or tracker
    // editing state must fill in the sources itself.
    vantel::drawing::PanelContexts gather() const {
        return vantel::drawing::gather_panel_contexts(
            {.panels = panels, .selection = selection, .song_links = links, .params = params, .songs = songs});
    }
};

TEST(PanelContexts, ArrangersAreLabelledByTheModulesTheirSongReaches) {
    ArrangerPatch patch;
    // Layout parameter 3 of a tracker is the name its arranger shows as a label; layout parameter
    // 6 of an arranger is its sections text.
    patch.params.set_layout_param(ModuleId{2}, vantel_core::param::LayoutParamId{3},
                                  vantel_core::param::ParamValue::Str{"Bass"});
    patch.params.set_layout_param(ModuleId{1}, vantel_core::param::LayoutParamId{6},
                                  vantel_core::param::ParamValue::Str{"0:Intro"});
    // A sections value that is no text reads as none.
    patch.params.set_layout_param(ModuleId{4}, vantel_core::param::LayoutParamId{6},
                                  vantel_core::param::ParamValue::U8{2});
    patch.params.set_layout_param(ModuleId{3}, vantel_core::param::LayoutParamId{3},
                                  vantel_core::param::ParamValue::Str{""});
    const auto contexts = patch.gather();
    // Arrangers 1 and 4 each have an entry, even though 4 feeds nothing; the trackers have none.
    ASSERT_EQ(contexts.arranger_labels.size(), 2u);
    const auto& first = contexts.of(ModuleId{1}).arranger;
    ASSERT_EQ(first.labels.size(), 2u);
    EXPECT_EQ(first.labels[0], "Bass");
    // Without a name or a song, the module's label is empty.
    EXPECT_EQ(first.labels[1], "");
    EXPECT_EQ(first.sections, "0:Intro");
    const auto& lonely = contexts.of(ModuleId{4}).arranger;
    EXPECT_TRUE(lonely.labels.empty());
    EXPECT_EQ(lonely.sections, "");
    // A panel that is no arranger gets an empty share; the selection is copied.
    EXPECT_TRUE(contexts.of(ModuleId{2}).arranger.labels.empty());
    EXPECT_TRUE(contexts.of(ModuleId{3}).selected);
    EXPECT_FALSE(contexts.of(ModuleId{2}).selected);
}

TEST(PanelContexts, AnArrangersSongReachesThroughATeleportButTheTransmitterIsNoConsumer) {
    using vantel_core::ids::CrossEnd;
    using vantel_dsp::modules::ModuleDiscriminants;
    // Arranger 1 also feeds transmitter 5; receiver 6 hands its song on to tracker 7.
    ArrangerPatch patch;
    patch.panels[ModuleId{5}].kind = ModuleDiscriminants::TeleTx;
    patch.panels[ModuleId{6}].kind = ModuleDiscriminants::TeleRx;
    patch.panels[ModuleId{7}].kind = ModuleDiscriminants::TrackerSequencer;
    // The transmitter is linked straight to the arranger, exactly as a tracker would be, so only
    // its kind can keep it out of the labels.
    patch.links[{ModuleId{5}, 0}] = {{ModuleId{1}, 0}};
    // Tracker 7's link names the receiver and not the arranger. Nothing in the links joins 5 to 6;
    // that step is left to the function passed as behind.
    patch.links[{ModuleId{7}, 0}] = {{ModuleId{6}, 0}};
    // The constructor seeded only modules 1 to 4. This has to come before the name is set below,
    // so that the defaults cannot replace it.
    for (std::uint64_t id : {5, 6, 7})
        vantel::engine::ui_param_store::seed_default(patch.params, *patch.panels[ModuleId{id}].kind, ModuleId{id});
    patch.params.set_layout_param(ModuleId{7}, vantel_core::param::LayoutParamId{3},
                                  vantel_core::param::ParamValue::Str{"Far"});
    // Resolves a source end to the ends that really supply it. Receiver 6 becomes arranger 1, so
    // tracker 7 counts as driven by 1; every other end stands for itself.
    const auto behind = [](const CrossEnd& end) {
        return end == CrossEnd{ModuleId{6}, 0} ? std::vector<CrossEnd>{{ModuleId{1}, 0}} : std::vector<CrossEnd>{end};
    };
    const auto contexts = vantel::drawing::gather_panel_contexts({.panels = patch.panels,
                                                                  .selection = patch.selection,
                                                                  .song_links = patch.links,
                                                                  .params = patch.params,
                                                                  .songs = patch.songs,
                                                                  .behind = behind});
    const auto& labels = contexts.of(ModuleId{1}).arranger.labels;
    ASSERT_EQ(labels.size(), 3u) << "trackers 2, 3 and 7, not the transmitter";
    // Tracker 7 has the highest id of the three consumers and comes last, after 2 and 3.
    EXPECT_EQ(labels[2], "Far");
}

TEST(PanelContexts, EachPanelGetsOnlyItsOwnShare) {
    using vantel::widgets::WidgetKey;
    using vantel::widgets::panel_context::TrackerBlock;
    ArrangerPatch patch;
    // The tracker being edited is deliberately not the selected module 3. Row 2 of the table can
    // then expect a tracker share without selection, and row 3 the opposite.
    const ModuleId trackers[] = {ModuleId{2}};
    vantel::drawing::PanelContextSources from{.panels = patch.panels,
                                              .selection = patch.selection,
                                              .song_links = patch.links,
                                              .params = patch.params,
                                              .songs = patch.songs};
    from.selected_trackers = trackers;
    from.text_target = std::pair{ModuleId{4}, WidgetKey{vantel::widgets::BeltSlotKey{1}}};
    // Dragged from the bottom-right to the top-left: the same block as the other way.
    from.tracker.block = {{{9, 3}, {2, 1}}};
    from.tracker.cursor = {5, 1, 2};
    auto contexts = vantel::drawing::gather_panel_contexts(from);
    // Written after gathering, on arranger 1 only. That arranger 4 has a matrix share as well
    // shows that gathering makes one for an arranger by itself.
    contexts.matrix_reads[ModuleId{1}].loop_switch = true;
    // The corners (9, 3) and (2, 1) are sorted per axis: rows 2 to 9, then lanes 1 to 3.
    EXPECT_EQ(contexts.tracker.block, (TrackerBlock{2, 9, 1, 3}));

    // Each row names a module and the shares it must have. Module 77 has no panel: asking for it
    // gives an empty share and not a failure.
    const struct {
        std::uint64_t module;
        bool selected, text_target, tracker, matrix;
    } cases[] = {
        {1, false, false, false, true}, {2, false, false, true, false},   {3, true, false, false, false},
        {4, false, true, false, true},  {77, false, false, false, false},
    };
    for (const auto& c : cases) {
        const auto of = contexts.of(ModuleId{c.module});
        EXPECT_EQ(of.selected, c.selected) << c.module;
        EXPECT_EQ(of.text_target.has_value(), c.text_target) << c.module;
        EXPECT_EQ(of.tracker != nullptr, c.tracker) << c.module;
        EXPECT_EQ(of.matrix != nullptr, c.matrix) << c.module;
    }
    EXPECT_EQ(contexts.of(ModuleId{2}).tracker->cursor.row, 5);
    EXPECT_EQ(contexts.of(ModuleId{4}).text_target, (WidgetKey{vantel::widgets::BeltSlotKey{1}}));
    EXPECT_TRUE(contexts.of(ModuleId{77}).arranger.labels.empty());
}

TEST(PanelContexts, APatchWithoutPanelsStillCopiesTheSelection) {
    ArrangerPatch patch;
    // The links still name arranger 1 as a source, but arrangers are found through the panels, so
    // no label entry appears.
    patch.panels.clear();
    const auto contexts = patch.gather();
    EXPECT_TRUE(contexts.arranger_labels.empty());
    EXPECT_TRUE(contexts.of(ModuleId{3}).selected);
}

}  // namespace

namespace {

TEST(HandlerView, TheViewActionsStartTheirMotion) {
    // Scale 2 starts the zoom at 2, about 0.693 on the spring, so the reset has a distance to
    // cover. The three actions share one handler, each starting from the state the one before
    // left.
    Built built = build("handler_view_actions", 1, vantel::Onscreen{.size = {1600, 1000}, .scale_factor = 2.0f});
    auto& h = *built.handler;
    using vantel::keymap::action::Action;
    using vantel::keymap::action::Tag;
    // Zoom 1 is ln 1 = 0 on the zoom spring.
    ASSERT_TRUE(h.perform(Action(Tag::ResetZoom)));
    EXPECT_FLOAT_EQ(h.view().motion.zoom.target, 0.0f);
    ASSERT_TRUE(h.perform(Action(Tag::ToggleZoomDouble)));
    EXPECT_TRUE(h.view().motion.double_memory.has_value());
    // The default patch has panels to fit: a glide starts.
    ASSERT_TRUE(h.perform(Action(Tag::FitPatch)));
    EXPECT_TRUE(h.view().motion.glide.has_value());
}

}  // namespace

namespace {

TEST(HandlerView, LoadingAWorldEndsTheGestureAndTheSelectionWithoutEffect) {
    Built built = build("handler_load_resets", 1, std::nullopt);
    auto& h = *built.handler;
    const ModuleId first = h.world().panels.begin()->first;
    // Needs the default patch to have at least one panel, as there is no first element in an empty
    // map.
    h.selection().insert(first);
    // The drag is put in place directly, with no pointer movement, so ending it has no change to
    // record. The selection and the focus are also set away from their resting values, or their
    // reset would not show.
    h.dragging() = vantel::Dragging{vantel::Dragging::Panels{.modules = {first}}};
    h.focus = vantel::MyWindowHandler::Focus::Pattern;
    // Remembered before loading, because the check is that loading leaves the mark as it was, not
    // that the document is clean.
    const bool dirty_before = h.document().dirty_since.has_value();
    h.load_world(std::nullopt);
    EXPECT_FALSE(h.dragging().has_value());
    EXPECT_TRUE(h.selection().empty());
    EXPECT_EQ(h.focus, vantel::MyWindowHandler::Focus::Unset);
    // The drag moved nothing: loading marks nothing unsaved.
    EXPECT_EQ(h.document().dirty_since.has_value(), dirty_before);
}

}  // namespace

TEST(PanelContexts, AnArrangersMatrixReadsItsLoop) {
    ArrangerPatch patch;
    using vantel_core::param::ParamValue;
    patch.params.set_layout_param(ModuleId{1}, vantel_core::param::LayoutParamId{2}, ParamValue::U16{3});
    // On an arranger layout parameter 3 is the end of the loop, while on a tracker the same id
    // holds the name. The meaning of an id depends on the module's kind.
    patch.params.set_layout_param(ModuleId{1}, vantel_core::param::LayoutParamId{3}, ParamValue::U16{9});
    patch.params.set_toggle(ModuleId{1}, vantel_core::param::ToggleId{0}, true);
    const auto contexts = patch.gather();
    const auto* reads = contexts.of(ModuleId{1}).matrix;
    ASSERT_NE(reads, nullptr);
    EXPECT_EQ(reads->loop_start, 3);
    EXPECT_EQ(reads->loop_end, 9);
    EXPECT_EQ(reads->loop_switch, true);
    // A tracker's strip has no loop switch of its own.
    EXPECT_EQ(contexts.of(ModuleId{2}).matrix, nullptr);
    // Arranger 4 has only its seeded defaults, which leave the loop switch off.
    EXPECT_EQ(contexts.of(ModuleId{4}).matrix->loop_switch, false);
}
