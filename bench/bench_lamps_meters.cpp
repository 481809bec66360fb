// Lamps and meters of a large patch: the time of one frame of every panel's LED bank easing and of every
// fader meter's release and ballistics for 500 panels (with what a steady frame allocates and
// frees), and metering one callback's series of 512 stereo frames.
#include <benchmark/benchmark.h>

#include <vector>

#include "harness/steady_frames.hpp"
#include "vantel/widgets/led_bank.hpp"
#include "vantel/widgets/meter.hpp"

namespace {

using namespace vantel::widgets;
using Clock = staging::Clock;

constexpr std::size_t kPanels = 500;

using vantel_bench::steady_frames;

void BM_LedBankService500(benchmark::State& state) {
    std::vector<led_bank::LedBank> banks(kPanels);
    std::vector<led_bank::ButtonLamp> buttons;
    for (std::uint64_t t = 0; t < 4; ++t)
        buttons.push_back({vantel_core::param::ToggleId{t}, t % 2 == 0, vantel_core::param::LedId{t}});
    for (auto& b : banks) {
        for (std::uint64_t l = 0; l < 8; ++l) b.declare(vantel_core::param::LedId{l}, false);
        b.size_row(16);
    }
    std::uint64_t mask = 0x55;
    auto frame = [&] {
        for (auto& b : banks) {
            b.report_mask(mask & 0xFF);
            b.report_row({mask & 0xFFFF, 0, 0, 0});
            b.service(1.0f / 60, buttons);
        }
    };
    frame();  // the button lights are made once
    steady_frames(
        state, [&] { mask = ~mask; }, frame);
}
BENCHMARK(BM_LedBankService500);

// The time is a frame's. Each frame every meter gets one series of 800 stereo frames (a 60 Hz frame's worth at 48 kHz)
// and releases what is due; the series are pushed outside the count.
void BM_LevelMeterService500(benchmark::State& state) {
    std::vector<meter::LevelMeter> meters(kPanels);
    std::vector<float> samples(800 * 2, 0.25f);
    auto now = Clock::time_point{} + std::chrono::seconds(1);
    steady_frames(
        state,
        [&] {
            for (auto& m : meters) m.push_series({samples, 2, 2, 48000.0f, true, now});
            now += std::chrono::microseconds(16667);
        },
        [&] {
            for (auto& m : meters) m.service(1.0f / 60, now, std::chrono::milliseconds(10));
        });
}
BENCHMARK(BM_LevelMeterService500);

// The time is one series'.
void BM_PushSeries512Stereo(benchmark::State& state) {
    std::vector<float> samples(512 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = float(i % 97) / 97.0f - 0.5f;
    meter::LevelMeter m;
    auto now = Clock::time_point{} + std::chrono::seconds(1);
    for (auto _ : state) {
        m.push_series({samples, 2, 2, 48000.0f, true, now});
        now += std::chrono::microseconds(10667);
    }
}
BENCHMARK(BM_PushSeries512Stereo);

}  // namespace
