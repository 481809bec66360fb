// One frame of the sequencer editors: servicing the view and drawing it, for a 32-lane tracker
// pattern of 64 rows; with what a steady frame allocates. And one note entered through the
// window's dispatch into a song of 128 such patterns, shipped whole as every edit is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/alloc_count.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/keymap/action.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/arrangement_matrix.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/display_view.hpp"

namespace {

using namespace std::chrono_literals;
using namespace vantel::widgets;
using Clock = staging::Clock;

// Times the editors on three paths: drawing a tracker pattern, entering a note and trimming
// sections. For the first, one rig of store, theme, fonts, scene and clock is passed to a frame
// function that moves the clock on, services the view and draws. That function serves the warm-up,
// the timed loop and a separate allocation count alike. The other two each fill a window handler
// with a project before their loop and then time a single call on it. The module id below ties the
// store, the loaded project, the song and the selection together, so it must match the id 1 given
// to the sequencer in the project.
constexpr vantel_core::ids::ModuleId kM{1};

// The scene and the shadow renderer have to stay declared ahead of the graphics object, whose
// initialiser takes both.
struct Rig {
    vantel::engine::ui_param_store::UiParamStore store;
    vantel::theme::Theme theme;
    vantel::fonts::Fonts fonts;
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Scene scene;
    vantel::surface::ScaledGraphics g{scene, shadows, 1.0f, 3840.0f, 2160.0f};
    // Only frame() moves this clock, so the times given to the view do not depend on how fast the
    // machine runs.
    Clock::time_point now = Clock::time_point{} + 10s;

    Rig() {
        store.declare(kM, {});
        store.set_param(kM, vantel_core::param::ParamId{0}, vantel_core::param::ParamValue::U8{0});
    }
    vantel::engine::ui_param_store::Settings settings() const { return {store, kM}; }
};

// A song of 32 lanes whose every cell holds a note, an instrument, a volume and an effect.
std::shared_ptr<const tracker_pattern::Song> busy_song() {
    tracker_pattern::Song song;
    song.format = tracker_pattern::TrackerFormat::XM;
    auto pattern = tracker_pattern::Pattern::empty(64, 32);
    // The moduli keep notes in 1 to 96, instruments in 1 to 16 and volumes in 0 to 64, while the
    // effect value wraps at 256. Cell 300 gets note 13, instrument 13, volume 40 and effect value
    // 44.
    for (std::size_t i = 0; i < pattern.cells.size(); ++i) {
        auto& e = pattern.cells[i];
        e.note = static_cast<std::uint8_t>(1 + i % 96);
        e.instrument = static_cast<std::uint8_t>(1 + i % 16);
        e.volume = static_cast<std::uint8_t>(i % 65);
        e.effect_cmd = tracker_pattern::EffectCode::Vibrato;
        e.effect_val = static_cast<std::uint8_t>(i);
    }
    song.patterns.push_back(std::move(pattern));
    song.sequence.push_back(tracker_pattern::OrderSlot::to(0));
    for (std::uint64_t lane = 0; lane < 32; ++lane) song.lanes.push_back({lane, lane, 0.5f, 1.0f});
    return std::make_shared<const tracker_pattern::Song>(std::move(song));
}

// The view must hold a TrackerView, or std::get throws. The cursor is stamped before the clock
// advances, so service sees it one frame old.
void frame(Rig& r, display::DisplayViewKind& view, display::DisplayKind& d, std::uint16_t row) {
    auto& tracker = std::get<tracker_pattern::TrackerView>(view.v);
    const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(r.now.time_since_epoch()).count();
    // The time goes in as whole seconds and the nanoseconds left over: 10.016666667 s becomes 10
    // and 16,666,667.
    tracker.push_cursor(0, 0, row, false, static_cast<std::uint64_t>(at) / 1'000'000'000u,
                        static_cast<std::uint32_t>(static_cast<std::uint64_t>(at) % 1'000'000'000u));
    // A sixtieth of a second to the nearest nanosecond, in step with the frame length passed to
    // service.
    r.now += 16'666'667ns;
    const auto settings = r.settings();
    view.service({r.now, 0ms, settings, nullptr, &d, 1.0f / 60.0f});
    r.scene.reset();
    d.draw({.g = r.g, .theme = r.theme, .fonts = r.fonts, .settings = settings, .view = &view});
}

void BM_TrackerPatternFrame(benchmark::State& state) {
    Rig r;
    display::DisplayKind d{tracker_pattern::TrackerPatternWidget::build(0, 0, busy_song(), 64, 3600.0f, 1560.0f)};
    tracker_pattern::TrackerView tracker;
    tracker.lanes.resize(32);
    display::DisplayViewKind view{tracker};
    std::uint16_t row = 0;
    // Two seconds of the rig's time pass first, so that first-use work stays out of the timing.
    // The row counter wraps at 65,536, a multiple of 64, so the rows keep their order.
    for (int i = 0; i < 120; ++i) frame(r, view, d, row++ % 64);
    for (auto _ : state) frame(r, view, d, row++ % 64);
    std::size_t allocations = 0;
    for (int i = 0; i < 10; ++i) {
        // Counted after the timed loop, so the bookkeeping adds nothing to the measured time. The
        // count is read before its scope closes and the thread is unmarked.
        vantel_test_support::count_this_thread(true);
        {
            vantel_test_support::AllocationCount count(vantel_test_support::CountedThreads::Marked);
            frame(r, view, d, row++ % 64);
            allocations += count.allocations();
        }
        vantel_test_support::count_this_thread(false);
    }
    state.counters["steady_allocations"] = static_cast<double>(allocations) / 10.0;
}
BENCHMARK(BM_TrackerPatternFrame)->Unit(benchmark::kMicrosecond);

void BM_NoteEnter(benchmark::State& state) {
    vantel_test::HandlerRig rig("bench_note_enter", 1);
    vantel::MyWindowHandler& h = rig.handler;
    h.load_world(vantel_test::project_of({{1, vantel_test::K::TrackerSequencer, 0, 0}}, {}));
    tracker_pattern::Song song = *busy_song();
    // Starts at 1 because busy_song() already supplies pattern 0 and its order slot; the song ends
    // with 128 of each.
    for (std::uint16_t p = 1; p < 128; ++p) {
        song.patterns.push_back(song.patterns.front());
        song.sequence.push_back(tracker_pattern::OrderSlot::to(p));
    }
    h.hand_over_song(kM, std::make_shared<tracker_pattern::Song>(std::move(song)));
    h.selection().insert(kM);
    h.settle_editors();
    const auto enter = vantel::keymap::action::Action::note_enter(3);
    for (auto _ : state) {
        h.perform(enter);
        // Inside the timed loop, so clearing is part of the measured cost, and no requests pile up
        // from one iteration to the next.
        rig.requests.clear();
    }
}
BENCHMARK(BM_NoteEnter)->Unit(benchmark::kMicrosecond);

// The frame's trimming of sections over 16 Arranger matrices of 64 positions each, none of whose
// marks reaches past its song: the cost every frame pays when nothing needs trimming.
void BM_ClampSections(benchmark::State& state) {
    using vantel_test::K;
    using vantel_test::M;
    // Declared before the handler rig, which is given a pointer to its clock, and so destroyed
    // after it.
    vantel_test::Engined engined;
    vantel_test::HandlerRig rig("bench_clamp_sections", 2, vantel_test::Serve::Test, vantel_test_support::kRate,
                                std::move(engined.links), &engined.clock);
    std::vector<vantel_test::ModSpec> mods;
    for (std::uint64_t m = 1; m <= 16; ++m) mods.push_back({m, K::Arranger, std::int32_t(m * 40), 0});
    rig.handler.load_world(vantel_test::project_of(mods, {}));
    for (std::uint64_t m = 1; m <= 16; ++m) {
        namespace arr = vantel_dsp::modules::arranger;
        vantel::widgets::arrangement_matrix::CellGrid cells(4);
        for (auto& row : cells)
            for (std::uint16_t p = 0; p < 64; ++p)
                row.push_back(arr::ArrangementCells::Pattern{std::uint16_t(p / 4), false, std::nullopt,
                                                             arr::CellFills::Notes{0.5f}});
        rig.handler.world().panels.at(M(m)).view.matrix->push_snapshot(std::move(cells), {});
        // The last mark sits at 63, the final index of the 64 positions pushed above, so trimming
        // finds nothing to change and each iteration meets the same input.
        rig.handler.world().params.set_layout_param(
            M(m), vantel_core::param::LayoutParamId{6},
            vantel_core::param::ParamValue::Str{R"({0:Start("A"),16:Start("B"),32:Start("C"),63:End})"});
    }
    for (auto _ : state) rig.handler.clamp_sections();
}
BENCHMARK(BM_ClampSections)->Unit(benchmark::kMicrosecond);

}  // namespace
