// The block loops over lane widths and sub-block lengths, and the combining stage.
// Reported per lane-sample: divide the time by lanes x rows.
#include <benchmark/benchmark.h>

#include <array>
#include <optional>
#include <vector>

#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/module/pack_dsp.hpp"
#include "vantel_dsp/module/policy_lane.hpp"

namespace {
using namespace vantel_dsp;
namespace proc = module::processor;
using stream::StreamShape;

struct Cord {
    rail::RailSocket socket;
    float coef = 1.0f;
};
// The wiring lent to the block loop: a list of cords for each input and at most one socket for
// each output. A default one is entirely unpatched, so the benchmark fills in both sides before it
// lends it.
template <std::size_t IN, std::size_t OUT>
struct Cords {
    std::array<std::vector<Cord>, IN> inputs{};
    std::array<std::optional<rail::RailSocket>, OUT> output_sockets{};
};

// A one-pole smoother of its two inputs' product: a little per-lane state and arithmetic.
struct Kernel {
    struct LaneState {
        float z = 0.0f;
    };
    std::uint64_t live_voices(const StreamShape&) const { return 0; }
    // An absent first input counts as 0 and an absent second as 1, so the second alone can be left
    // out without silencing the first. Each tick moves z a quarter of the way to the product: with
    // inputs 0.5 and 0.75 the target is 0.375, and z goes from 0 to 0.09375, then to about 0.164.
    proc::Outputs<1> tick_mut(LaneState& s, const proc::Inputs<2>& in, float) {
        const float x = in[0].value_or(0.0f) * in[1].value_or(1.0f);
        s.z = (x - s.z) * 0.25f + s.z;
        return {s.z};
    }
};

void BM_BlockLoop(benchmark::State& state) {
    const auto lanes = static_cast<std::uint16_t>(state.range(0));
    const auto rows = static_cast<std::size_t>(state.range(1));
    // Any length other than 64 or 128 falls through to Samples256, so a new length in the argument
    // list needs its own branch here.
    const auto preset = rows == 64    ? buffer::SubBlockPreset::Samples64
                        : rows == 128 ? buffer::SubBlockPreset::Samples128
                                      : buffer::SubBlockPreset::Samples256;
    const StreamShape shape{1, lanes, 1};
    const std::uint64_t block = shape.lanes() * rows;
    // Three regions end to end: the full-width input, a one-lane input of `rows` samples, then the
    // full-width output. With 4 lanes and 64 rows they start at 0, 256 and 320, and the storage
    // below must hold 576 samples.
    std::vector<buffer::SocketStorage> sockets{buffer::SocketStorage::at(shape, 0),
                                               buffer::SocketStorage::at({}, block),
                                               buffer::SocketStorage::at(shape, block + rows)};
    auto storage = buffer::BufferStorage::for_preset(preset, 2 * block + rows, std::move(sockets));
    buffer::BufferPool pool;
    pool.exchange(storage);
    for (auto& v : pool.write({0})) v = 0.5f;
    for (auto& v : pool.write({1})) v = 0.75f;
    pool.publish_socket({0}, lanes, lanes);
    pool.publish_socket({1}, 1, 1);

    Kernel k;
    // One state per lane, kept across iterations, so the smoother settles on its constant target
    // early in the run.
    std::vector<Kernel::LaneState> st(shape.lanes());
    Cords<2, 1> cords;
    cords.inputs[0].push_back({{0}, 1.0f});
    cords.inputs[1].push_back({{1}, 1.0f});
    cords.output_sockets[0] = rail::RailSocket{2};
    proc::Lend<Kernel, Cords<2, 1>> lend{k, st, cords, shape, nullptr};
    for (auto _ : state) {
        module::PackDsp<Kernel, 2, 1>::process_block(lend, pool, rows, 1.0f / 44100.0f, {});
        benchmark::ClobberMemory();
    }
    // Inverting the rate gives time per unit, and the 1e9 turns seconds into nanoseconds: 16 lanes
    // by 128 rows is 2048 lane-samples, so a 4.096 µs block reads as 2.
    state.counters["ns_per_lane_sample"] =
        benchmark::Counter(static_cast<double>(lanes) * static_cast<double>(rows) / 1e9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlockLoop)->ArgsProduct({{1, 4, 16, 32, 33, 100}, {64, 128, 256}});

// Two additive cords (one lane and `lanes` lanes) combined into scratch, as a combining input does.
void BM_Combine(benchmark::State& state) {
    const auto lanes = static_cast<std::size_t>(state.range(0));
    const std::size_t rows = 128;
    std::vector<float> mono(rows, 0.5f), wide(rows * lanes, 0.25f);
    module::policy_lane::PolicyPort port;
    // The second argument picks the rule: 0 adds the two sources, 1 sets `multiply` instead.
    port.multiply = state.range(1) != 0;
    port.push(module::policy_lane::PolicySource::make(mono, 0.5f, proc::LaneTake::FollowShape, {}, rows));
    port.push(module::policy_lane::PolicySource::make(wide, 0.8f, proc::LaneTake::FollowShape,
                                                      {1, static_cast<std::uint16_t>(lanes), 1}, rows));
    module::PolicyList scratch;
    scratch.reserve(rows * lanes);
    for (auto _ : state) {
        port.combine_into(scratch, rows);
        benchmark::DoNotOptimize(scratch.data());
    }
    // Each lane-sample of the result counts once, though two sources go into it.
    state.counters["ns_per_lane_sample"] =
        benchmark::Counter(static_cast<double>(lanes * rows) / 1e9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Combine)->ArgsProduct({{1, 16, 100}, {0, 1}});

}  // namespace
