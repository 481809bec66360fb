// One frame of the arrangement matrix: a 64-track by 32-position view of a longer song, drawn
// with a pointer over a cell, the loop on and a jump; with what a steady frame allocates.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/alloc_count.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/arrangement_matrix.hpp"

namespace {

using namespace vantel::widgets::arrangement_matrix;
namespace arr = vantel_dsp::modules::arranger;

// Measures drawing of a matrix whose inputs stay fixed: the widget, view, names and reads are
// built once, and a lambda redraws them into the same scene. That lambda runs for the warm-up, the
// timed loop and the allocation count in turn, so all three do the same work. The two constants
// size both the widget and the data, except that each track holds 96 positions, three times what
// the widget shows.
constexpr std::uint16_t kTracks = 64, kPositions = 32;

void BM_MatrixFrame(benchmark::State& state) {
    vantel::theme::Theme theme;
    vantel::fonts::Fonts fonts;
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Scene scene;
    vantel::surface::ScaledGraphics g{scene, shadows, 1.0f, 1920.0f, 1080.0f};

    // Cells lie 22 units apart, less 2 after the last, plus a fixed margin on each axis: 794 wide
    // and 1479 high.
    const float width = kPositions * 22.0f - 2.0f + 92.0f, height = kTracks * 22.0f - 2.0f + 73.0f;
    auto widget =
        ArrangementMatrixSpec{std::string(R"({0:Start("Intro"),16:Start("Verse")})"), {}, kTracks, kPositions}.build(
            width, height);
    MatrixView view = MatrixView::make(true);
    CellGrid cells(kTracks);
    // Blanks fall on every seventh position and shift by one from track to track, as at 4 and 11
    // on track 3. Elsewhere the fill steps through fifths: position 22 of track 0 has pattern 5,
    // the flag set and a fill of 0.6.
    for (std::uint16_t t = 0; t < kTracks; ++t)
        for (std::uint16_t p = 0; p < 96; ++p)
            cells[t].push_back((p + t) % 7 == 0 ? ArrangementCell{arr::ArrangementCells::Blank{}}
                                                : ArrangementCell{arr::ArrangementCells::Pattern{
                                                      std::uint16_t(p / 4), p % 11 == 0, std::nullopt,
                                                      arr::CellFills::Notes{float(p % 5 + 1) / 5.0f}}});
    view.push_snapshot(std::move(cells), {{12, 40}, {30, 8}});
    view.scroll_x = 4;
    std::vector<std::string> names;
    for (std::uint16_t t = 0; t < kTracks; ++t) names.push_back("Track " + std::to_string(t));
    vantel::widgets::panel_context::MatrixReads reads;
    reads.loop_switch = true;
    reads.loop_start = 8;
    reads.loop_end = 15;
    const vantel::graphics::Point centre{width / 2.0f, height / 2.0f};
    // Captures by reference, so everything it draws from must outlive it. The scene is reset first
    // so that each run records one frame afresh.
    const auto frame = [&] {
        scene.reset();
        widget.draw(g, view,
                    {.reads = reads,
                     .track_names = names,
                     .sections = R"({0:Start("Intro"),16:Start("Verse")})",
                     .pointer = vantel::graphics::Point{centre.x, centre.y}},
                    centre, fonts, theme);
    };
    // Lets buffers and caches fill before anything is timed or counted.
    for (int i = 0; i < 10; ++i) frame();
    for (auto _ : state) frame();
    std::size_t allocations = 0;
    for (int i = 0; i < 10; ++i) {
        vantel_test_support::count_this_thread(true);
        {
            vantel_test_support::AllocationCount count(vantel_test_support::CountedThreads::Marked);
            frame();
            allocations += count.allocations();
        }
        vantel_test_support::count_this_thread(false);
    }
    state.counters["steady_allocations"] = static_cast<double>(allocations) / 10.0;
}
BENCHMARK(BM_MatrixFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
