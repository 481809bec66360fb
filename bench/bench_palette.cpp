// What the module palette costs: laying it out when its key goes down (every offered kind's name
// at its zoom), and one steady frame of it held open in a 1920 x 1080 window at scale 1, with
// what that frame allocates.
#include <benchmark/benchmark.h>

#include <vector>

#include "harness/steady_frames.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/fonts/text.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/screens/spawner/spawner.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace {

using namespace vantel;
using screens::spawner::Spawner;
using K = vantel_dsp::modules::ModuleDiscriminants;

const std::vector<K> kLeftOut{K::Out};

fonts::Fonts& shared_fonts() {
    static fonts::Fonts fonts;
    return fonts;
}

void palette_layout(benchmark::State& state) {
    fonts::Fonts& fonts = shared_fonts();
    for (auto _ : state) {
        Spawner palette({1920.0f, 1080.0f}, fonts, kLeftOut, 1.0f, {0.0f, 0.0f});
        benchmark::DoNotOptimize(palette);
    }
}
BENCHMARK(palette_layout)->Unit(benchmark::kMicrosecond);

void palette_frame(benchmark::State& state) {
    const theme::Theme theme;
    graphics::Scene scene;
    elevation::ShadowRenderer shadows;
    fonts::TextBatch batch;
    const fonts::TextSettings text;
    Spawner palette({1920.0f, 1080.0f}, shared_fonts(), kLeftOut, 1.0f, {0.0f, 0.0f});
    auto draw = [&] {
        scene.reset();
        surface::ScaledGraphics g(scene, shadows, 1.0f, 1920, 1080);
        g.set_text(batch, text);
        palette.draw(g, theme.current, {960.0f, 540.0f}, 1.0f / 60.0f);
    };
    for (int i = 0; i < 30; ++i) draw();  // faded in
    vantel_bench::steady_frames(state, draw);
}
BENCHMARK(palette_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
