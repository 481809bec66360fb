// What the effect hint's reading of the hovered cell costs each frame it shows: one `read` of
// a cell, cycling over cells that take each road of the reading (a plain slide, a fine slide,
// a recalled parameter, a tempo, a command with a note, a digit explained by its help line).
#include <benchmark/benchmark.h>

#include <array>

#include "vantel/effect_help/reading.hpp"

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
