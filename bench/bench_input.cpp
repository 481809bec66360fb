// The pointer's cost per event: what the pointer is over among 2,000 panels (over empty canvas,
// where every panel is tried, and over the topmost panel), and one pointer move of a drag that
// holds 500 panels, through the handler's whole move; and one move of a cord drag among 500
// panels, whose drop target is searched for at each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/recording_window.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel/canvas/cord_target.hpp"
#include "vantel/canvas/hover.hpp"

namespace {

// `n` panels in rows of 25, six cells apart across and four down.
std::unique_ptr<vantel_test::HandlerRig> rig_of(std::size_t n, const char* name) {
    std::vector<vantel_test::ModSpec> mods;
    for (std::size_t i = 0; i < n; ++i)
        mods.push_back(
            {i, vantel_test::K::Sin, static_cast<std::int32_t>(i % 25) * 6, static_cast<std::int32_t>(i / 25) * 4});
    auto rig = std::make_unique<vantel_test::HandlerRig>(name, 1, vantel_test::Serve::Test);
    rig->handler.files().settings.edit().general.autosave = false;
    rig->handler.load_world(vantel_test::project_of(mods, {}));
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
    vantel::Dragging::Panels drag;
    for (const auto& [id, panel] : h.world().panels) drag.modules.insert(id);
    h.dragging() = vantel::Dragging{drag};
    float x = 600.0f;
    for (auto _ : state) {
        x = x == 600.0f ? 601.0f : 600.0f;
        h.on_mouse_move_impl(window, x, 500.0f);
        window.calls.clear();
    }
    state.counters["dragged"] = static_cast<double>(drag.modules.size());
}
BENCHMARK(BM_MoveInA500PanelDrag)->Unit(benchmark::kMicrosecond);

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

}  // namespace
