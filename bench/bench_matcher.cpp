// What filtering costs: Searcher::rank over the icon picker's 1518 catalogue candidates for
// filter texts of 1 to 6 characters (a keystroke each), with the allocations of a steady search
// (expected 0: the searcher's buffers are reused); and one frame of the open icon picker.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/alloc_count.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/icon_picker.hpp"
#include "vantel/widgets/matcher.hpp"

namespace {

using namespace vantel::widgets;

const std::vector<matcher::Candidate>& icon_candidates() {
    static const std::vector<matcher::Candidate> all = [] {
        std::vector<matcher::Candidate> out;
        for (std::size_t n = 0; n < vantel_icons::kCount; ++n)
            out.push_back(icon_picker::candidate(vantel_icons::Icon(static_cast<std::uint16_t>(n))));
        return out;
    }();
    return all;
}

// The filter as it grows by one keystroke: "c", "ci", ... "circle".
void BM_RankIcons(benchmark::State& state) {
    namespace count = vantel_test_support;
    const std::string text = std::string("circle").substr(0, static_cast<std::size_t>(state.range(0)));
    const matcher::Query query = matcher::Query::read(text);
    const auto& candidates = icon_candidates();
    matcher::Searcher searcher;
    std::size_t found = searcher.rank(query, candidates).size();  // the buffers grow once
    count::count_this_thread(true);
    count::arm();
    for (auto _ : state) {
        found = searcher.rank(query, candidates).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["allocs/op"] =
        benchmark::Counter(static_cast<double>(count::disarm()), benchmark::Counter::kAvgIterations);
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_RankIcons)->DenseRange(1, 6)->Unit(benchmark::kMicrosecond);

// One frame of the open icon picker recorded into a scene (the body's visible cells, the
// filter, the footer), unfiltered and filtered; with `raster`, the scene drawn into pixels too.
void icon_picker_frame(benchmark::State& state, const char* filter, bool raster) {
    static vantel::fonts::Fonts fonts;
    const vantel::theme::Theme theme;
    const std::vector<vantel_icons::Icon> offered;
    auto picker =
        icon_picker::IconPicker::open({false, {20, 20}}, icon_picker::PatternSlot{{1}, 0}, offered, std::nullopt);
    for (const char* c = filter; *c; ++c) (void)picker.key(std::nullopt, static_cast<char32_t>(*c), {});
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Image image(300, 420);
    for (auto _ : state) {
        vantel::graphics::Scene scene;
        shadows.begin_frame({}, theme, 1.0f, 300, 420);
        vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 300, 420);
        benchmark::DoNotOptimize(picker.draw(g, fonts, theme, 1.0f / 60, 1.0f));
        if (raster) vantel::graphics::rasterize(scene, image);
    }
}
void BM_IconPickerFrame(benchmark::State& state) { icon_picker_frame(state, "", false); }
void BM_IconPickerFrameFiltered(benchmark::State& state) { icon_picker_frame(state, "ar", false); }
void BM_IconPickerFrameRasterised(benchmark::State& state) { icon_picker_frame(state, "", true); }
BENCHMARK(BM_IconPickerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconPickerFrameFiltered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconPickerFrameRasterised)->Unit(benchmark::kMillisecond);

}  // namespace
