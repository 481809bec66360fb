// The sample paths: voice-frames per second of 64 stereo voices per interpolation kernel (a
// looping sample, so the seams and windows are crossed), of 64 mono Linear voices in runs of a
// block at one rate (a tracker song's common run) in each encoding of its kernel, the content hash
// and the automatic codec choice in MB/s of float data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "vantel_dsp/sample/codec.hpp"
#include "vantel_dsp/sample/content_hash.hpp"
#include "vantel_dsp/sample/slot_run.hpp"
#include "vantel_dsp/sample/slot_table.hpp"

namespace {
using namespace vantel_dsp::sample;
using slot_table::InterpMode;
using slot_table::SlotVoice;

constexpr int kVoices = 64;
constexpr int kFrames = 256;

data::SampleData tone(std::uint64_t frames, std::uint8_t channels) {
    std::vector<float> v(frames * channels);
    for (std::uint64_t i = 0; i < v.size(); ++i) v[i] = 0.5f * std::sin(0.013f * static_cast<float>(i));
    return data::SampleData::from_values(std::move(v), channels, 44100, data::BitDepth::I16);
}

void Voices(benchmark::State& state) {
    const auto mode = static_cast<InterpMode>(state.range(0));
    data::SampleData s = tone(44100, 2);
    s.loop = data::SampleLoop{1000, 40000, 0, data::LoopMode::PingPong};
    s.add_loop_window();
    std::vector<SlotVoice> voices(kVoices);
    for (int v = 0; v < kVoices; ++v) voices[v].start(0, {0.8f, 0.7f}, 100.0 * v);
    std::vector<float> out(2 * kFrames);
    for (auto _ : state) {
        for (SlotVoice& v : voices) {
            const double rate = 0.5 + 0.01 * static_cast<double>(&v - voices.data());
            for (int f = 0; f < kFrames; ++f) {
                if (auto lr = v.render(s, rate, mode)) {
                    out[2 * f] += lr->first;
                    out[2 * f + 1] += lr->second;
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVoices * kFrames);
    state.SetLabel(std::string(slot_table::label(mode)));
}
BENCHMARK(Voices)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Runs of 64 frames into a block's rows of 64 voices (two lanes each), as a Roller renders them; the
// argument the encoding (0 SSE2, 1 AVX, 2 AVX with the frames read by permutes). An encoding the
// processor lacks is skipped.
void MonoRuns(benchmark::State& state) {
    const auto encoding = state.range(0);
    if (slot_table::take_avx_kernels(encoding >= 1) != (encoding >= 1) ||
        slot_table::take_avx2_frames(encoding == 2) != (encoding == 2)) {
        state.SkipWithError("the processor lacks this encoding");
        slot_table::take_avx_kernels(true);
        slot_table::take_avx2_frames(true);
        return;
    }
    constexpr std::size_t kRun = 64;
    data::SampleData s = tone(1 << 20, 1);
    std::vector<SlotVoice> voices(kVoices);
    for (int v = 0; v < kVoices; ++v) voices[v].start(0, {0.8f, 0.7f}, 100.0 * v);
    const std::size_t stride = 2 * kVoices;
    std::vector<float> out(kRun * stride);
    for (auto _ : state) {
        for (std::size_t k = 0; k < voices.size(); ++k) {
            SlotVoice& v = voices[k];
            // Back near the start before the sample's end, so that every run is plain throughout.
            if (v.position > 1000000.0) v.position = 100.0;
            const double rate = 0.5 + 0.01 * static_cast<double>(k);
            slot_table::render_run_at(v, s, rate, kRun, InterpMode::Linear, out.data() + 2 * k, stride, true);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVoices * static_cast<std::int64_t>(kRun));
    slot_table::take_avx_kernels(true);
    slot_table::take_avx2_frames(true);
}
BENCHMARK(MonoRuns)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void Xxh3(benchmark::State& state) {
    const data::SampleData s = tone(1 << 20, 1);
    for (auto _ : state) benchmark::DoNotOptimize(registry::hash_sample_data(s.samples));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.samples.size() * 4));
}
BENCHMARK(Xxh3)->Unit(benchmark::kMicrosecond);

void TrialEncode(benchmark::State& state) {
    const data::SampleData s = tone(44100 * 4, 2);
    for (auto _ : state) benchmark::DoNotOptimize(codec::trial_encode(s));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.samples.size() * 4));
}
BENCHMARK(TrialEncode)->Unit(benchmark::kMillisecond);

}  // namespace
