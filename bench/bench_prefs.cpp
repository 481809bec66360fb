// The preferences dock: what its pages and views cost a frame, with what a steady frame allocates
// and frees.
#include <benchmark/benchmark.h>

#include <vector>

#include "harness/steady_frames.hpp"
#include "vantel/config/config.hpp"
#include "vantel/cord/tuning_file.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/elevation/tuning_notation.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/keymap/defaults.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/prefs/keymap_view.hpp"
#include "vantel/prefs/preferences.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/usage/usage.hpp"
#include "vantel/widgets/text_field.hpp"

// --- The tabs, each a steady frame at a 640-unit dock on scale 1.5 ---------------------------------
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

// --- The Keymap tab's binding view ------------------------------------------------------------
// One frame of the key binding view over the 290 default bindings in a column 282 units wide:
// the filter field, the context chips and every category's rows with their heights, drawn into a
// page 700 units high (rows below it are drawn and clipped, as the page draws them).
namespace {

void BM_KeymapViewFrame(benchmark::State& state) {
    namespace keys = vantel::prefs::keys;
    using vantel::graphics::Rect;
    vantel::fonts::Fonts fonts;
    const vantel::theme::Theme theme;
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Scene scene;
    vantel::fonts::TextBatch batch;
    const vantel::fonts::TextSettings settings;
    const float s = 1.0f, width = 282.0f;
    vantel::surface::ScaledGraphics g(scene, shadows, s, 1920.0f, 1080.0f);
    g.set_text(batch, settings);
    const vantel::keymap::KeyMap map(vantel::keymap::defaults::default_bindings());
    keys::KeymapView view;
    const vantel::widgets::text_field::TextField field;
    const Rect page{0.0f, 0.0f, width * s, 700.0f * s};
    std::vector<std::pair<keys::Part, Rect>> parts;
    const keys::Sink sink = [&](const keys::Part& p, const Rect& r) { parts.emplace_back(p, r); };

    auto frame = [&] {
        scene.reset();
        parts.clear();
        const keys::DrawContext ctx{fonts, theme, map, {}, 1.0f, s};
        g.batch_text([&](vantel::surface::ScaledGraphics& sg) {
            view.draw_filter(sg, ctx, field, true, {16.0f * s, 16.0f * s, (width - 32.0f) * s, 24.0f * s}, page, sink);
            float y = 58.0f * s;
            view.draw_contexts(sg, ctx, {0.0f, y}, width * s, page, sink);
            y += view.contexts_height(fonts, map, width * s, s) * s;
            for (std::size_t c = 0; c < vantel::keymap::action::category_count; ++c) {
                const auto category = static_cast<vantel::keymap::action::Category>(c);
                view.draw_rows(sg, ctx, category, {0.0f, y, width * s, 0.0f}, page, sink);
                y += view.rows_height(fonts, map, category, width * s, s) * s;
            }
        });
    };
    frame();  // the listing, the labels and the scene's storage are made once
    vantel_bench::steady_frames(state, [&] {
        frame();
        benchmark::DoNotOptimize(scene.commands().data());
    });
    state.counters["parts"] = double(parts.size());
}
BENCHMARK(BM_KeymapViewFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
// --- End of the Keymap tab's binding view -----------------------------------------------------
