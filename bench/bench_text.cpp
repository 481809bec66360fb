// Text and icons: layouts a second for a short label, a batch of 2,000 labels recorded and
// flushed (with what a steady frame allocates), and parsing the art of every icon.
#include <benchmark/benchmark.h>

#include "harness/steady_frames.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/icons/svg_path.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/titlebar/titlebar.hpp"

namespace {

using namespace vantel::fonts;

// Built on first use and shared by the benchmarks here that call it, so whatever one of them
// caches is still there for the next.
Fonts& fonts() {
    static Fonts f;
    return f;
}

using vantel_bench::steady_frames;

void BM_LayoutLabel(benchmark::State& state) {
    // A cached layout would turn all but the first iteration into a lookup.
    for (auto _ : state) benchmark::DoNotOptimize(fonts().layout_regular_uncached("Cutoff 1.2 kHz", 12, 1.5f));
    state.counters["layouts_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayoutLabel);

// The 2,000 blocks are laid out before timing, from 50 distinct strings, so a frame covers just
// recording them and flushing the batch.
void BM_BatchFlush2000(benchmark::State& state) {
    std::vector<ScaledTextBlock> blocks;
    for (int i = 0; i < 2000; ++i)
        blocks.push_back(fonts().layout_regular_uncached("Panel " + std::to_string(i % 50), 12, 1.0f));
    TextBatch batch;
    vantel::graphics::Scene scene;
    const TextSettings settings;
    auto frame = [&] {
        scene.reset();
        // Places the labels 40 to a row: block 85 lands in column 5 of row 2, at x 240 and y 40.
        for (std::size_t i = 0; i < blocks.size(); ++i)
            blocks[i].add_to(batch, float(i % 40) * 48.0f, float(i / 40) * 20.0f, {1, 1, 1, 1}, settings);
        batch.flush(scene);
    };
    frame();  // the storage grows once
    steady_frames(state, frame);
}
BENCHMARK(BM_BatchFlush2000);

// The element count is summed so that the parsed paths have a visible use. The result of each
// parse is dereferenced unchecked, which relies on the built-in art being valid. `kCount` must fit
// in 16 bits, or `i` would wrap round and the loop would not end.
void BM_ParseEveryIcon(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t els = 0;
        for (std::uint16_t i = 0; i < vantel_icons::kCount; ++i)
            for (const auto& f : vantel_icons::Icon(i).fills())
                els += vantel::icons::parse_svg_path(f.path)->els.size();
        benchmark::DoNotOptimize(els);
    }
}
BENCHMARK(BM_ParseEveryIcon)->Unit(benchmark::kMillisecond);

// A steady title-bar frame: every text cached, the scene and batch storage grown.
void BM_TitlebarFrame(benchmark::State& state) {
    const vantel::theme::Theme theme;
    vantel::titlebar::Titlebar bar(true);
    vantel::titlebar::TitlebarContext ctx;
    // The context holds a pointer, so `theme` has to outlive it.
    ctx.theme = &theme;
    ctx.document_name = "Night drive";
    ctx.unsaved = true;
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    TextBatch batch;
    const TextSettings settings;
    auto frame = [&] {
        scene.reset();
        // The graphics object is new in each frame, so the batch has to be attached again before
        // `batch_text` runs.
        vantel::surface::ScaledGraphics g(scene, shadows, 1.5f, 1200, 42);
        g.set_text(batch, settings);
        g.batch_text([&](vantel::surface::ScaledGraphics& s) { bar.draw(s, fonts(), 1200, 1.5f, ctx); });
    };
    // Two frames run ahead of the measurement, so that first-use work is not taken for the cost of
    // a steady frame.
    frame();
    frame();
    steady_frames(state, frame);
}
BENCHMARK(BM_TitlebarFrame);

}  // namespace
