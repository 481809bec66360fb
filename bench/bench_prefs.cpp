// The preferences dock: a steady frame of a tab (every label cached, the scene and batch storage
// grown) at a 640-unit dock on scale 1.5, with what the frame allocates.
#include <benchmark/benchmark.h>

#include "harness/steady_frames.hpp"
#include "vantel/config/config.hpp"
#include "vantel/cord/tuning_file.hpp"
#include "vantel/elevation/tuning_notation.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/keymap/defaults.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/prefs/preferences.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/usage/usage.hpp"

namespace {

using namespace vantel;

fonts::Fonts& shared_fonts() {
    static fonts::Fonts f;
    return f;
}

void tab_frame(benchmark::State& state, prefs::Tab tab) {
    const theme::Theme theme;
    const config::Config settings;
    const cord::RouteTuning cords;
    const elevation::tuning::ShadowTuning shadows_tuning;
    const keymap::KeyMap keys(keymap::defaults::default_bindings());
    const usage::Usage usage;
    const std::vector<std::filesystem::path> recent;
    const prefs::RowContext ctx{.models = {&settings, &cords, &shadows_tuning, &keys, nullptr},
                                .launch = &settings,
                                .recent = &recent,
                                .usage = &usage,
                                .backend = std::nullopt,
                                .eyedropper = false};
    prefs::Preferences dock = prefs::Preferences::open(prefs::PrefsState{640.0f, true, tab, {}});
    graphics::Scene scene;
    elevation::ShadowRenderer shadows;
    fonts::TextBatch batch;
    const fonts::TextSettings text;
    const float s = 1.5f;
    const prefs::Frame frame{{0.0f, 42.0f, 960.0f, 1200.0f}, config::dock::DockSide::Left};
    auto draw = [&] {
        scene.reset();
        surface::ScaledGraphics g(scene, shadows, s, 1920, 1242);
        g.set_text(batch, text);
        g.batch_text(
            [&](surface::ScaledGraphics& in) { dock.draw(in, shared_fonts(), theme, ctx, frame, 1.0f / 60.0f, s); });
    };
    for (int i = 0; i < 30; ++i) draw();  // faded in, every label laid out
    vantel_bench::steady_frames(state, draw);
}

void BM_PrefsKeymapTab(benchmark::State& state) { tab_frame(state, prefs::Tab::Keymap); }
BENCHMARK(BM_PrefsKeymapTab)->Unit(benchmark::kMicrosecond);

void BM_PrefsShadowsTab(benchmark::State& state) { tab_frame(state, prefs::Tab::Shadows); }
BENCHMARK(BM_PrefsShadowsTab)->Unit(benchmark::kMicrosecond);

void BM_PrefsGeneralTab(benchmark::State& state) { tab_frame(state, prefs::Tab::General); }
BENCHMARK(BM_PrefsGeneralTab)->Unit(benchmark::kMicrosecond);

}  // namespace
