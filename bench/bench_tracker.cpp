// What the tracker sequencer's block loop costs on a 32-lane song whose every lane plays a note on
// every row: a 64-sample block without an edge (`ns_per_sample`: the glides and held values of
// 64 voices), and a block that starts with a line edge (`ns_per_row`: that block's time less an
// edge-free block's, the row work of every lane and the recomputation of every voice). Both count
// what the loop allocates and frees, which must be nothing.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "support/alloc_count.hpp"
#include "vantel_dsp/modules/data/tracker_sequencer.hpp"

namespace {
namespace ts = vantel_dsp::modules::tracker_sequencer;
namespace count = vantel_test_support;
using vantel_dsp::formats::explode::Pattern;

constexpr std::size_t kLanes = 32;
constexpr std::size_t kRows = 64;

struct Rig {
    ts::TrackerSequencer tracker;
    std::size_t capacity = 0;
    std::array<std::vector<float>, 8> out;
    std::vector<float> line_edge = std::vector<float>(kRows, 0.0f);
    std::vector<float> no_edge = std::vector<float>(kRows, 0.0f);
    std::vector<vantel_dsp::module::processor::NoLaneState> none =
        std::vector<vantel_dsp::module::processor::NoLaneState>(1);

    Rig() {
        Pattern p = Pattern::empty(64, kLanes);
        for (std::size_t r = 0; r < 64; ++r)
            for (std::size_t l = 0; l < kLanes; ++l) {
                auto& c = p.at(r, l);
                c.note = static_cast<std::uint8_t>(40 + (r + l) % 40);
                c.instrument = 1;
                c.volume = static_cast<std::uint8_t>((r * 3 + l) % 65);
            }
        std::vector<vantel_dsp::song_data::LaneInfo> lanes;
        for (std::size_t l = 0; l < kLanes; ++l) lanes.push_back({l, l, 0.25f + 0.5f * float(l % 2), 1.0f});
        tracker.load_track(std::move(lanes), {std::move(p)}, {vantel_dsp::formats::explode::OrderSlot::to(0)},
                           vantel_dsp::formats::types::SongRules::of(vantel_dsp::formats::types::TrackerFormat::XM));
        capacity = tracker.pool.slots.size();
        for (auto& o : out) o.assign(kRows * capacity, 0.0f);
        line_edge[0] = 1.0f;
    }

    void block(const std::vector<float>& ln) {
        vantel_dsp::module::io::WideContext<8, 8> ctx;
        ctx.inputs[0] = vantel_dsp::module::io::PortBuf{ln.data(), kRows, 1};
        for (std::size_t o = 0; o < 8; ++o)
            ctx.outputs[o] = vantel_dsp::module::io::PortBufMut{out[o].data(), kRows * capacity, capacity};
        ctx.rows = kRows;
        ctx.capacity = capacity;
        ctx.shape = vantel_dsp::stream::StreamShape{1, static_cast<std::uint16_t>(capacity), 1};
        ctx.dt = 1.0f / 44100.0f;
        tracker.pre_block(none);
        ctx.lanes = tracker.live_voices(ctx.shape);
        benchmark::DoNotOptimize(tracker.process_wide(ctx));
    }
};

template <bool Edge>
void run(benchmark::State& state) {
    Rig rig;
    rig.block(rig.line_edge);
    std::uint64_t allocations = 0, blocks = 0;
    count::count_this_thread(true);
    for (auto _ : state) {
        count::arm();
        rig.block(rig.no_edge);  // the line input falls back below the threshold first
        if constexpr (Edge) rig.block(rig.line_edge);
        allocations += count::disarm();
        ++blocks;
        benchmark::ClobberMemory();
    }
    count::count_this_thread(false);
    state.counters["allocs_and_frees_per_block"] = double(allocations) / double(blocks);
    state.counters["voices"] = double(rig.capacity);
    state.counters[Edge ? "ns_per_two_blocks" : "ns_per_sample"] = benchmark::Counter(
        double(blocks) * (Edge ? 1.0 : double(kRows)), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TrackerEdgeFree(benchmark::State& state) { run<false>(state); }
// Less BM_TrackerEdgeFree's 64 samples, this is the time of one row over 32 lanes.
void BM_TrackerEdgeFreeAndRow(benchmark::State& state) { run<true>(state); }

BENCHMARK(BM_TrackerEdgeFree);
BENCHMARK(BM_TrackerEdgeFreeAndRow);

}  // namespace
