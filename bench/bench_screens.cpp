// What the effect hint's reading of the hovered cell costs each frame it shows: one `read` of
// a cell, cycling over cells that take each road of the reading (a plain slide, a fine slide,
// a recalled parameter, a tempo, a command with a note, a digit explained by its help line); and
// what a steady frame of the hotkeys screen costs and allocates.
#include <benchmark/benchmark.h>

#include <array>

#include "harness/steady_frames.hpp"
#include "vantel/effect_help/reading.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/fonts/text.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/keymap/defaults.hpp"
#include "vantel/screens/effect_sheet.hpp"
#include "vantel/screens/hotkeys/hotkeys.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace {

namespace reading = vantel::effect_help::reading;
using vantel::tracker_edit::SubCol;
using vantel_dsp::formats::effect::EffectCode;
using vantel_dsp::formats::types::TrackerFormat;

struct Cell {
    EffectCode code;
    std::uint8_t param;
    TrackerFormat format;
    SubCol sub;
};

constexpr std::array<Cell, 6> kCells{{
    {EffectCode::VolumeSlide, 0x10, TrackerFormat::XM, SubCol::FxHi},
    {EffectCode::VolumeSlide, 0xF3, TrackerFormat::S3M, SubCol::FxLo},
    {EffectCode::Vibrato, 0x40, TrackerFormat::XM, SubCol::FxLo},
    {EffectCode::SetSpeed, 0x7D, TrackerFormat::IT, SubCol::FxHi},
    {EffectCode::Extended, 0x41, TrackerFormat::MOD, SubCol::FxLo},
    {EffectCode::Tremor, 0x23, TrackerFormat::IT, SubCol::FxHi},
}};

void read_hovered_cell(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        const Cell& c = kCells[i++ % kCells.size()];
        auto r = reading::read(static_cast<std::uint8_t>(c.code), c.param, c.format, c.sub);
        benchmark::DoNotOptimize(r);
    }
}
// The time column is the microseconds of one reading.
BENCHMARK(read_hovered_cell)->Unit(benchmark::kMicrosecond);

}  // namespace

// --- The hotkeys screen -----------------------------------------------------------------------
// One steady frame of the hotkeys screen over the 290 default bindings in a 1920 x 1080 window at
// scale 1: the filter, the context chips and every category flowed into six columns.

namespace {

using namespace vantel;

void hotkeys_frame(benchmark::State& state) {
    static fonts::Fonts fonts;
    const theme::Theme theme;
    const keymap::KeyMap map(keymap::defaults::default_bindings());
    graphics::Scene scene;
    elevation::ShadowRenderer shadows;
    fonts::TextBatch batch;
    const fonts::TextSettings text;
    screens::hotkeys::Hotkeys screen;
    auto draw = [&] {
        scene.reset();
        surface::ScaledGraphics g(scene, shadows, 1.0f, 1920, 1080);
        g.set_text(batch, text);
        g.batch_text([&](surface::ScaledGraphics& in) {
            screen.draw(in, fonts, theme, map, 1920.0f, 1080.0f, {960.0f, 540.0f}, 1.0f / 60.0f, 1.0f);
        });
    };
    for (int i = 0; i < 30; ++i) draw();  // faded in, every label laid out
    vantel_bench::steady_frames(state, draw);
}
BENCHMARK(hotkeys_frame)->Unit(benchmark::kMicrosecond);

}  // namespace

// --- The effect sheet -------------------------------------------------------------------------
// One steady frame of the effect sheet for IT (every command it spells, four columns) in a
// 1920 x 1080 window at scale 1, faded in: only laid-out blocks are drawn.

namespace {

void effect_sheet_frame(benchmark::State& state) {
    static vantel::fonts::Fonts fonts;
    const vantel::theme::Theme theme;
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::fonts::TextBatch batch;
    const vantel::fonts::TextSettings text;
    vantel::screens::effect_sheet::EffectSheet sheet(1920.0f, 1080.0f, fonts, 1.0f, TrackerFormat::IT);
    auto draw = [&] {
        scene.reset();
        vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 1920, 1080);
        g.set_text(batch, text);
        g.batch_text([&](vantel::surface::ScaledGraphics& in) { sheet.draw(in, fonts, theme, 1.0f / 60.0f, 1.0f); });
    };
    for (int i = 0; i < 30; ++i) draw();  // faded in
    vantel_bench::steady_frames(state, draw);
}
BENCHMARK(effect_sheet_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
