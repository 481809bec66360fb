// The dispatcher's block work over 16 lanes and 8 groups, with constant inputs (the steady
// shortcut) and with inputs that change every sample, each into fresh memory and into memory
// that keeps the block before, and held notes over kept memory with one lane gliding; and one
// tick of tracker effects per lane.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "vantel_dsp/modules/data/tracker_effects.hpp"
#include "vantel_dsp/modules/tool/dispatcher.hpp"

namespace {

using namespace vantel_dsp;
using modules::dispatcher::Dispatcher;
using modules::dispatcher::DispatcherVoice;

constexpr std::size_t kRows = 128;
constexpr std::size_t kLanes = 16;

// `kept`: each block finds its outputs' memory holding its own block before, as the engine tells
// a writer whose socket nothing else wrote in between. `glide`: lane 0's CV moves on every row.
void run_dispatcher(benchmark::State& st, bool steady, bool kept = false, bool glide = false) {
    Dispatcher d;
    std::vector<std::vector<std::uint8_t>> groups;
    for (std::uint8_t g = 0; g < 8; ++g) groups.push_back({static_cast<std::uint8_t>(g + 1)});
    d.state.set_groups(groups);
    std::vector<DispatcherVoice> voices(kLanes);
    std::array<std::vector<float>, 4> in;
    for (auto& v : in) v.assign(kRows * kLanes, 0.0f);
    for (std::size_t r = 0; r < kRows; ++r)
        for (std::size_t l = 0; l < kLanes; ++l) {
            in[0][r * kLanes + l] = steady && !(glide && l == 0) ? 0.25f : 0.001f * static_cast<float>(r);
            in[1][r * kLanes + l] = steady ? 1.0f : ((r / 16 + l) % 2 == 0 ? 1.0f : 0.0f);
            in[2][r * kLanes + l] = 0.8f;
            in[3][r * kLanes + l] = steady ? 3.0f : static_cast<float>(1 + (r / 32 + l) % 8);
        }
    std::vector<std::vector<float>> out(48, std::vector<float>(kRows * kLanes));
    module::io::WideContext<4, 48> ctx;
    for (std::size_t i = 0; i < 4; ++i) ctx.inputs[i] = module::io::PortBuf{in[i].data(), in[i].size(), kLanes};
    for (std::size_t o = 0; o < 48; ++o) ctx.outputs[o] = module::io::PortBufMut{out[o].data(), out[o].size(), kLanes};
    ctx.rows = kRows;
    ctx.capacity = kLanes;
    ctx.lanes = kLanes;
    for (auto _ : st) {
        benchmark::DoNotOptimize(d.process_wide(ctx, voices));
        benchmark::ClobberMemory();
        if (kept)
            for (std::size_t o = 0; o < 48; ++o) ctx.outputs[o]->kept_repeats_from = ctx.output_repeats_from[o];
    }
    st.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DispatcherSteady(benchmark::State& st) { run_dispatcher(st, true); }
void BM_DispatcherChanging(benchmark::State& st) { run_dispatcher(st, false); }
void BM_DispatcherSteadyKept(benchmark::State& st) { run_dispatcher(st, true, true); }
void BM_DispatcherChangingKept(benchmark::State& st) { run_dispatcher(st, false, true); }
void BM_DispatcherGlideKept(benchmark::State& st) { run_dispatcher(st, true, true, true); }

// One tick of a vibrato-and-volume-slide lane and a period portamento lane, as a 32-lane song's
// tick edge runs them.
void BM_EffectTick32Lanes(benchmark::State& st) {
    using namespace modules::tracker_sequencer;
    std::vector<EffectLane> lanes(32, EffectLane::fresh(1.0f, 0.5f));
    EffectContext ctx{TrackerFormat::MOD, SlideTable::Period, 0};
    for (std::size_t i = 0; i < lanes.size(); ++i)
        effect_row(lanes[i], ctx, i % 2 == 0 ? EffectCode::VibratoVolSlide : EffectCode::PortaUp, 0x42);
    std::uint8_t t = 0;
    for (auto _ : st) {
        ++t;
        for (std::size_t i = 0; i < lanes.size(); ++i) {
            const EffectCode code = i % 2 == 0 ? EffectCode::VibratoVolSlide : EffectCode::PortaUp;
            benchmark::DoNotOptimize(effect_tick(lanes[i], ctx, code, 0x42, t));
            vol_cmd_tick(lanes[i], ctx, VolCmd::VolSlideUp, 1);
        }
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_DispatcherSteady);
BENCHMARK(BM_DispatcherChanging);
BENCHMARK(BM_DispatcherSteadyKept);
BENCHMARK(BM_DispatcherChangingKept);
BENCHMARK(BM_DispatcherGlideKept);
BENCHMARK(BM_EffectTick32Lanes);
