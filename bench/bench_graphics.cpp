// A crowded frame: 200 shadowed panels with cords and icons at 1920 x 1080. Measures recording
// the frame, rasterising it, the blur-mask cache, and what a steady recording allocates.
#include <benchmark/benchmark.h>

#include "support/alloc_count.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace {

using namespace vantel::graphics;
using vantel::surface::ScaledGraphics;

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
        scene.reset();
        shadows.begin_frame({}, theme, 1.0f, 1920, 1080);
        ScaledGraphics g(scene, shadows, 1.0f, 1920, 1080);
        g.draw_raw_rect(0, 0, 1920, 1080, theme.current.background);
        for (int i = 0; i < 200; ++i) {
            const float x = static_cast<float>((i % 20) * 96), y = static_cast<float>((i / 20) * 108);
            g.with_elevation(
                x + 8, y + 8, x + 88, y + 96, Corners::all(8), 1.0f, vantel::elevation::Level::Panel,
                vantel::elevation::Tier::Full, [&](ScaledGraphics& s) {
                    s.draw_raw_rounded_rect(x + 8, y + 8, x + 88, y + 96, Corners::all(8), {0.17f, 0.16f, 0.21f, 1});
                    s.draw_icon(icon, x + 16, y + 16, 24, 24, theme.current.foreground);
                });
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
    Rasterizer raster;
    Image image(1920, 1080);
    for (auto _ : state) raster.rasterize(c.scene, image);
    state.counters["mask_hits"] = static_cast<double>(raster.stats().mask_hits);
    state.counters["mask_misses"] = static_cast<double>(raster.stats().mask_misses);
    state.counters["hit_share"] = static_cast<double>(raster.stats().mask_hits) /
                                  static_cast<double>(raster.stats().mask_hits + raster.stats().mask_misses);
}
BENCHMARK(BM_RasteriseFrame)->Unit(benchmark::kMillisecond);

}  // namespace
