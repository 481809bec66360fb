// What unflushed subnormals cost the filters and the delay: each benchmark runs the same block
// with its memories held in the normal range (arg 0) and in the subnormal range (arg 1), reset
// before every block so the regime does not drift. Reported per lane-sample.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/module/pack_dsp.hpp"
#include "vantel_dsp/modules/filter/butterworth.hpp"
#include "vantel_dsp/modules/filter/one_pole.hpp"
#include "vantel_dsp/modules/tool/delay.hpp"

namespace {
using namespace vantel_dsp;
namespace proc = module::processor;
using stream::StreamShape;

constexpr std::size_t LANES = 32;
constexpr std::size_t ROWS = 64;
constexpr float NORMAL = 1.0e-3f;
constexpr float SUBNORMAL = 1.0e-40f;

struct Cord {
    rail::RailSocket socket;
    float coef = 1.0f;
};
template <std::size_t IN, std::size_t OUT>
struct Cords {
    std::array<std::vector<Cord>, IN> inputs{};
    std::array<std::optional<rail::RailSocket>, OUT> output_sockets{};
};

// A silent 32-lane source and a 32-lane output.
buffer::BufferPool silent_pool() {
    const StreamShape s{1, LANES, 1};
    std::vector<buffer::SocketStorage> sockets{buffer::SocketStorage::at(s, 0),
                                               buffer::SocketStorage::at(s, LANES * ROWS)};
    auto storage =
        buffer::BufferStorage::for_preset(buffer::SubBlockPreset::Samples64, 2 * LANES * ROWS, std::move(sockets));
    auto pool = buffer::BufferPool::for_preset(buffer::SubBlockPreset::Samples64);
    pool.exchange(storage);
    return pool;
}

template <class P, std::size_t IN, class Reset>
void run(benchmark::State& st, P& p, Reset&& reset) {
    auto pool = silent_pool();
    std::vector<proc::LaneStateOf<P>> lanes(LANES);
    Cords<IN, 1> cords;
    cords.inputs[0].push_back({rail::RailSocket{0}});
    cords.output_sockets[0] = rail::RailSocket{1};
    proc::Lend<P, Cords<IN, 1>> lend{p, lanes, cords, StreamShape{1, LANES, 1}, nullptr};
    const float level = st.range(0) ? SUBNORMAL : NORMAL;
    for (auto _ : st) {
        for (auto& l : lanes) reset(l, level);
        pool.publish_socket({0}, LANES, LANES);
        module::PackDsp<P, IN, 1>::process_block(lend, pool, ROWS, 1.0f / 44100.0f, {});
        benchmark::DoNotOptimize(pool.read({1})[0]);
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * LANES * ROWS));
}

void OnePoleLowPass(benchmark::State& st) {
    modules::one_pole::Lpf p;
    run<modules::one_pole::Lpf, 2>(st, p, [](modules::one_pole::LpfVoice& v, float x) { v.y = x; });
}
BENCHMARK(OnePoleLowPass)->Arg(0)->Arg(1);

void Butterworth(benchmark::State& st) {
    modules::butterworth::ButterworthLpf p;
    // Many blocks for the cost to settle, the memories put back before each.
    p.state.cutoff.set(50.0f);
    run<modules::butterworth::ButterworthLpf, 3>(st, p, [](modules::butterworth::ButterworthVoice& v, float x) {
        v.x1 = v.x2 = 0.0f;
        v.y1 = v.y2 = x;
    });
}
BENCHMARK(Butterworth)->Arg(0)->Arg(1);

// One delay line fed silence, its whole content at the level: every read, feedback product and
// soft clip runs on values of that range.
void DelayLine(benchmark::State& st) {
    modules::delay::Delay d;
    d.state.delay_time.set(0.001f);
    auto& voice = d.voices[0];
    const float level = st.range(0) ? SUBNORMAL : NORMAL;
    std::fill(voice.line.begin(), voice.line.end(), level);
    const auto taps = d.taps(std::nullopt, std::nullopt, std::nullopt);
    for (auto _ : st) {
        // Stay within the stretch the benchmark filled; the writes feed back into it.
        voice.cursor.head = 1000;
        for (std::size_t r = 0; r < ROWS * LANES; ++r) benchmark::DoNotOptimize(voice.step(taps, 0.0f));
        std::fill(voice.line.begin(), voice.line.begin() + 4096, level);
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * LANES * ROWS));
}
BENCHMARK(DelayLine)->Arg(0)->Arg(1);

}  // namespace
