// The pointer's cost per event: what the pointer is over among 2,000 panels (over empty canvas,
// where every panel is tried, and over the topmost panel), one pointer move of a drag that holds
// 500 panels, through the handler's whole move and the placer, one move of a cord drag among 500
// panels, whose drop target is searched for at each, and a frame's pass over 2,000 cords with a
// held stroke crossing every one of them against the same pass without a stroke; one move of a
// single panel's drag with Shift held among 2,000 cords, and the deletion of 100 of 2,000 chained
// modules.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/recording_window.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel/canvas/cord_target.hpp"
#include "vantel/canvas/hover.hpp"
#include "vantel/config/config.hpp"
#include "vantel/cord/crossing.hpp"
#include "vantel/cord/tuning.hpp"
#include "vantel/cord/wiring.hpp"
#include "vantel/drawing/canvas.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace {

// `n` panels in rows of 25, six cells apart across and four down.
// With `chained`, each Sin feeds the next.
std::unique_ptr<vantel_test::HandlerRig> rig_of(std::size_t n, const char* name, bool chained = false) {
    std::vector<vantel_test::ModSpec> mods;
    std::vector<vantel_test::CordSpec> cords;
    for (std::size_t i = 0; i < n; ++i) {
        mods.push_back(
            {i, vantel_test::K::Sin, static_cast<std::int32_t>(i % 25) * 6, static_cast<std::int32_t>(i / 25) * 4});
        if (chained && i + 1 < n) cords.push_back({i, 0, i + 1, 0});
    }
    auto rig = std::make_unique<vantel_test::HandlerRig>(name, 1, vantel_test::Serve::Test);
    rig->handler.files().settings.edit().general.autosave = false;
    rig->handler.load_world(vantel_test::project_of(mods, cords));
    (void)rig->waiting();
    return rig;
}

vantel_test::HandlerRig& hover_rig() {
    static auto rig = rig_of(2000, "bench_input_hover");
    return *rig;
}

void hover_at(benchmark::State& state, vantel::graphics::Point canvas) {
    const auto& panels = hover_rig().handler.world().panels;
    for (auto _ : state)
        benchmark::DoNotOptimize(vantel::canvas::hover::detect_hover({.panels = panels, .pointer = canvas}));
    state.counters["panels"] = static_cast<double>(panels.size());
}

// Below the last row: no panel holds the point.
void BM_DetectHoverOverEmptyCanvas(benchmark::State& state) { hover_at(state, {10.0f, 100000.0f}); }
BENCHMARK(BM_DetectHoverOverEmptyCanvas)->Unit(benchmark::kMicrosecond);

// Inside the first panel, the one tried last.
void BM_DetectHoverOverAPanel(benchmark::State& state) {
    const auto r = hover_rig().handler.world().panels.begin()->second.rect();
    hover_at(state, {r->x + 2.0f, r->y + 2.0f});
}
BENCHMARK(BM_DetectHoverOverAPanel)->Unit(benchmark::kMicrosecond);

void BM_MoveInA500PanelDrag(benchmark::State& state) {
    static auto rig = rig_of(500, "bench_input_drag");
    vantel::test::RecordingWindow window;
    auto& h = rig->handler;
    for (const auto& [id, panel] : h.world().panels) h.selection().insert(id);
    h.on_mouse_move_impl(window, 600.0f, 500.0f);
    h.grab_panel(h.world().panels.begin()->first);
    float x = 600.0f;
    for (auto _ : state) {
        x = x == 600.0f ? 601.0f : 600.0f;
        h.on_mouse_move_impl(window, x, 500.0f);
        window.calls.clear();
    }
    const auto* drag = h.dragging() ? std::get_if<vantel::Dragging::Panels>(&h.dragging()->v) : nullptr;
    if (drag == nullptr) {
        state.SkipWithError("the moves ran a panel drag");
        return;
    }
    state.counters["dragged"] = static_cast<double>(drag->origins.size());
}
BENCHMARK(BM_MoveInA500PanelDrag)->Unit(benchmark::kMicrosecond);

// One panel of 2,000 chained Sins dragged with Shift held: every move looks for the cord to splice
// among the 1,999 cords, the route boxes sparing most of them the cubic.
void BM_MoveInAGraftingDragAmong2000Cords(benchmark::State& state) {
    static auto rig = rig_of(2000, "bench_input_graft", true);
    vantel::test::RecordingWindow window;
    auto& h = rig->handler;
    h.on_modifiers({.shift = true});
    h.on_mouse_move_impl(window, 600.0f, 500.0f);
    h.grab_panel(vantel_core::ids::ModuleId{1000});
    float x = 600.0f;
    for (auto _ : state) {
        x = x == 600.0f ? 601.0f : 600.0f;
        h.on_mouse_move_impl(window, x, 500.0f);
        window.calls.clear();
    }
    state.counters["cords"] = static_cast<double>(h.world().cords.signal_count());
}
BENCHMARK(BM_MoveInAGraftingDragAmong2000Cords)->Unit(benchmark::kMicrosecond);

// 100 of 2,000 chained Sins selected, every twentieth, and deleted: each removal takes two cords,
// rebuilds both neighbours and recomputes the graph.
void BM_Remove100Of2000Modules(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = rig_of(2000, "bench_input_remove", true);
        auto& h = rig->handler;
        for (std::uint64_t i = 0; i < 2000; i += 20) h.selection().insert(vantel_core::ids::ModuleId{i});
        state.ResumeTiming();
        h.remove_selected_modules();
        state.PauseTiming();
        state.counters["left"] = static_cast<double>(h.world().panels.size());
        rig.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Remove100Of2000Modules)->Unit(benchmark::kMillisecond)->Iterations(3);

// A cord dragged from the last panel's output, the pointer over the first panel's input: the
// panel the search walks to last, from the top.
void BM_MoveInACordDragAmong500Panels(benchmark::State& state) {
    namespace ph = vantel::widgets::port_handle;
    static auto rig = rig_of(500, "bench_input_cord");
    vantel::test::RecordingWindow window;
    auto& h = rig->handler;
    const auto& panels = h.world().panels;
    const ph::PortHandle from{panels.rbegin()->first, ph::SignalOut{0}};
    const ph::PortHandle onto{panels.begin()->first, ph::SignalIn{0, ph::SingleSource{}}};
    h.begin_cord(from);
    const auto end = vantel::canvas::cord_target::drawn_end(panels.begin()->second, onto);
    const auto& view = h.view();
    const float x = (end->position.x - view.pan.x) * view.zoom, y = (end->position.y - view.pan.y) * view.zoom;
    float at = x;
    for (auto _ : state) {
        at = at == x ? x + 1.0f : x;
        h.on_mouse_move_impl(window, at, y);
        window.calls.clear();
    }
    if (!h.hover.item()) state.SkipWithError("the pointer is over the input");
    state.counters["panels"] = static_cast<double>(panels.size());
}
BENCHMARK(BM_MoveInACordDragAmong500Panels)->Unit(benchmark::kMicrosecond);
// 2,000 cords side by side across a 4,000-unit view, each from y = 0 down to y = 400, all on view.
struct CordField {
    vantel::layout::module_panel::PanelMap panels;
    vantel::cord::CordStore cords = vantel::cord::CordStore::make();
    vantel::cord::wiring::Wiring wiring;
    vantel::cord::RouteTuning tuning;
    vantel::config::Config settings;
    vantel::theme::Theme theme;
    std::unordered_set<vantel_core::ids::ModuleId> selection;
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Scene scene;

    CordField() {
        using vantel_core::ids::CordId;
        using vantel_core::ids::InputAddr;
        using vantel_core::ids::ModuleId;
        using vantel_core::ids::OutputAddr;
        vantel::cord::CordsManipulator m(cords, wiring);
        for (std::uint64_t i = 0; i < 2000; ++i) {
            const float x = static_cast<float>(i) * 2.0f;
            m.insert_signal(CordId{OutputAddr{ModuleId{i}, {0}}, InputAddr{ModuleId{i + 2000}, {0}}},
                            vantel::cord::Cord::make({{x, 0}, {0, 1}}, {{x + 30, 400}, {0, -1}}, tuning), 1.0f, false);
        }
    }
};

void cord_pass(benchmark::State& state, bool held) {
    static CordField field;
    vantel::surface::ScaledGraphics g(field.scene, field.shadows, 1.0f, 4000.0f, 500.0f);
    vantel::drawing::HeldStroke stroke{{-10, 200}, vantel::drawing::HeldStroke::Kind::Cut};
    vantel::drawing::CanvasScene scene{
        .panels = field.panels,
        .cords = field.cords,
        .cord_tuning = field.tuning,
        .settings = field.settings,
        .theme = field.theme,
        .view = {.pan = {-20, -20}, .extent = {4100, 450}, .zoom = 1.0f, .pointer = {4100, 220}},
        .dt = 0.0f,
        .selection = field.selection};
    if (held) {
        scene.stroke = &stroke;
        scene.crossing = [](const vantel::cord::Cord& c, vantel::graphics::Point a, vantel::graphics::Point b) {
            return vantel::cord::crossing(c.anim.current.points, a, b);
        };
    }
    vantel::drawing::Crossings crossings;
    for (auto _ : state) {
        field.scene.reset();
        crossings.clear();
        vantel::drawing::draw_cords(g, scene, crossings);
        if (held) vantel::drawing::order_crossings(crossings, stroke.crossed);
        benchmark::DoNotOptimize(stroke.crossed.data());
    }
    state.counters["cords"] = static_cast<double>(field.cords.signal_count());
    state.counters["crossed"] = static_cast<double>(stroke.crossed.size());
}

void BM_CordPassWithAStrokeAcross2000Cords(benchmark::State& state) { cord_pass(state, true); }
BENCHMARK(BM_CordPassWithAStrokeAcross2000Cords)->Unit(benchmark::kMicrosecond);
void BM_CordPassOf2000CordsWithoutAStroke(benchmark::State& state) { cord_pass(state, false); }
BENCHMARK(BM_CordPassOf2000CordsWithoutAStroke)->Unit(benchmark::kMicrosecond);

}  // namespace
