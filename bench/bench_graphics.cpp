// A crowded frame: 200 shadowed panels with cords and icons at 1920 x 1080. Measures recording
// the frame, rasterising it, the blur-mask cache, and what a steady recording allocates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "support/alloc_count.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace {

using namespace vantel::graphics;
using vantel::surface::ScaledGraphics;

// Builds fixed drawings and times what it costs to record and to rasterise them. `Crowd` records
// its frame through `ScaledGraphics` into a `Scene`; one benchmark repeats that recording, another
// records once and rasterises the result again and again. The scope benchmark writes to a `Scene`
// directly: `mark` notes where a path begins, and `since` hands everything added after it to a
// fill, stroke or clip. Setup stands before each timing loop, so only the repeated work is
// measured.
vantel::icons::IconArt make_icon() {
    vantel::icons::IconArt art(2);
    art[0].primary = false;
    art[0].path.move_to({32, 32});
    art[0].path.line_to({224, 32});
    art[0].path.line_to({224, 224});
    art[0].path.line_to({32, 224});
    art[0].path.close();
    art[1].path.move_to({128, 48});
    art[1].path.curve_to({190, 48}, {208, 100}, {208, 128});
    art[1].path.curve_to({208, 170}, {170, 208}, {128, 208});
    art[1].path.line_to({128, 48});
    art[1].path.close();
    return art;
}

struct Crowd {
    vantel::theme::Theme theme;
    vantel::elevation::ShadowRenderer shadows;
    Scene scene;
    vantel::icons::IconArt icon = make_icon();

    void record() {
        // Without the reset each call would append to the frame before, and the command count
        // would grow with the iterations.
        scene.reset();
        shadows.begin_frame({}, theme, 1.0f, 1920, 1080);
        ScaledGraphics g(scene, shadows, 1.0f, 1920, 1080);
        g.draw_raw_rect(0, 0, 1920, 1080, theme.current.background);
        for (int i = 0; i < 200; ++i) {
            // Twenty columns 96 wide and ten rows 108 high fill the frame: panel 21 starts at (96,
            // 108), and panel 199 at (1824, 972) ends at (1912, 1068), just inside 1920 x 1080.
            const float x = static_cast<float>((i % 20) * 96), y = static_cast<float>((i / 20) * 108);
            g.with_elevation(
                x + 8, y + 8, x + 88, y + 96, Corners::all(8), 1.0f, vantel::elevation::Level::Panel,
                vantel::elevation::Tier::Full, [&](ScaledGraphics& s) {
                    // The same box and corners as given to `with_elevation`, so the body matches
                    // the outline its shadow is made for.
                    s.draw_raw_rounded_rect(x + 8, y + 8, x + 88, y + 96, Corners::all(8), {0.17f, 0.16f, 0.21f, 1});
                    s.draw_icon(icon, x + 16, y + 16, 24, 24, theme.current.foreground);
                });
            // Starts on the panel's right edge and runs into the next column's panel, whose box
            // begins at x + 104. In the last column it leaves the frame, reaching x = 1974.
            const std::array<Point, 7> cord{{{x + 88, y + 50},
                                             {x + 100, y + 50},
                                             {x + 110, y + 60},
                                             {x + 120, y + 70},
                                             {x + 130, y + 80},
                                             {x + 140, y + 90},
                                             {x + 150, y + 100}}};
            g.draw_bezier_pair(cord, 1.0f, theme.current.magenta);
        }
    }
};

void BM_RecordFrame(benchmark::State& state) {
    Crowd c;
    c.record();  // the storage grows once
    namespace count = vantel_test_support;
    count::count_this_thread(true);
    std::uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        // Counting is armed around the recording alone, which keeps the benchmark loop's own work
        // out of the figure.
        count::arm();
        c.record();
        allocations += count::disarm();
        ++frames;
        benchmark::DoNotOptimize(c.scene.commands().data());
    }
    state.counters["allocs_and_frees_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["commands"] = static_cast<double>(c.scene.commands().size());
}
BENCHMARK(BM_RecordFrame)->Unit(benchmark::kMillisecond);

void BM_RasteriseFrame(benchmark::State& state) {
    Crowd c;
    c.record();
    // One rasteriser serves every iteration, so masks cached in one frame can be hits in the next.
    Rasterizer raster;
    Image image(1920, 1080);
    for (auto _ : state) raster.rasterize(c.scene, image);
    state.counters["mask_hits"] = static_cast<double>(raster.stats().mask_hits);
    state.counters["mask_misses"] = static_cast<double>(raster.stats().mask_misses);
    state.counters["hit_share"] = static_cast<double>(raster.stats().mask_hits) /
                                  static_cast<double>(raster.stats().mask_hits + raster.stats().mask_misses);
}
BENCHMARK(BM_RasteriseFrame)->Unit(benchmark::kMillisecond);

// The default patch's Scope tracing its 220 Hz sine at 48 kHz: 368 columns of four samples, the
// band through each column's highest and lowest reading and the mid line through their middles,
// over the display's box. With the argument 1 both are drawn in a clip group, where Cairo's own
// scan conversion draws them.
void BM_ScopeTrace(benchmark::State& state) {
    const bool cairos = state.range(0) == 1;
    Scene scene;
    const auto box = scene.mark();
    scene.rect({0, 0}, {200, 100});
    scene.fill(scene.since(box), Color{0.1f, 0.1f, 0.12f, 1.0f});
    // The clip covers the whole 200 x 100 image, so it cuts nothing away and both arguments draw
    // the same shapes.
    if (cairos) {
        const auto clip = scene.mark();
        scene.rect({0, 0}, {200, 100});
        scene.push_clip(scene.since(clip));
    }
    constexpr int kColumns = 368;
    std::vector<Vec2> tops, bottoms, middles;
    for (int i = 0; i < kColumns; ++i) {
        // Starting at the sine's opposite limits lets the first reading set both. The 368 columns
        // take 1,472 samples, about 6.7 periods.
        double hi = -1, lo = 1;
        for (int k = 0; k < 4; ++k) {
            const double v = std::sin(2.0 * M_PI * 220.0 * (i * 4 + k) / 48000.0);
            hi = std::max(hi, v), lo = std::min(lo, v);
        }
        const double x = 8.0 + i * 184.0 / kColumns;
        // y grows downwards, so the highest reading gives the smallest y. With hi = 0.5 and lo =
        // 0.3 the top is 28, the bottom 36.8 and the middle 32.4; the 22 is half of 44, which
        // averages the two.
        tops.push_back({x, 50.0 - hi * 44.0});
        bottoms.push_back({x, 50.0 - lo * 44.0});
        middles.push_back({x, 50.0 - (hi + lo) * 22.0});
    }
    const Color yellow{0.95f, 0.85f, 0.2f, 1.0f};
    const auto band = scene.mark();
    scene.move_to(tops[0]);
    for (std::size_t i = 1; i < tops.size(); ++i) scene.line_to(tops[i]);
    // The bottoms are walked backwards so the outline goes out along the top and returns
    // underneath; walked forwards, it would jump back to the left and cross itself.
    for (auto it = bottoms.rbegin(); it != bottoms.rend(); ++it) scene.line_to(*it);
    scene.close();
    scene.fill(scene.since(band), yellow);
    const auto line = scene.mark();
    scene.move_to(middles[0]);
    for (std::size_t i = 1; i < middles.size(); ++i) scene.line_to(middles[i]);
    scene.stroke(scene.since(line), {.width = 0.5, .start_cap = Cap::Butt, .end_cap = Cap::Butt}, yellow);
    if (cairos) scene.pop_clip();
    Rasterizer raster;
    Image image(200, 100);
    for (auto _ : state) raster.rasterize(scene, image);
}
BENCHMARK(BM_ScopeTrace)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
