// What the sampler kinds cost per voice and frame: 64 looping stereo voices per interpolation
// kernel, a Roller whose voices sit idle, one whose voices are struck every block and one with
// two voices held among 62 silent ones, and a 16-pad Machine. Each runs whole 64-frame blocks through the real block
// loops; `ns_per_voice_frame` is the time of one block over its voices x frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {
using namespace vantel_dsp;
using modules::Module;
using modules::ModuleDiscriminants;
using sample::data::SampleData;
using stream::StreamShape;

constexpr std::size_t kFrames = 64;

std::shared_ptr<const SampleData> looping_stereo(std::size_t frames) {
    std::vector<float> v(2 * frames);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>((i * 7919) % 2000) / 1000.0f - 1.0f;
    SampleData s = SampleData::from_values(std::move(v), 2, 44100, sample::data::BitDepth::F32);
    s.loop = sample::data::SampleLoop{0, frames, 0, sample::data::LoopMode::Forward};
    s.add_loop_window();
    return std::move(s).into_arc();
}

// Sockets: 0 the output, 1 the gate, 2 the pitch, 3 the slot select; each `voices` lanes wide.
struct Bench {
    buffer::BufferPool pool;
    Module module;
    std::uint16_t voices;

    Bench(ModuleDiscriminants kind, std::uint16_t v, StreamShape out)
        : pool(buffer::BufferPool::for_preset(buffer::SubBlockPreset::Samples64)),
          module(Module::create(kind, vantel_core::ids::ModuleId{1})),
          voices(v) {
        const StreamShape in{1, v, 1};
        std::vector<buffer::SocketStorage> sockets{buffer::SocketStorage::at(out, 0)};
        std::uint64_t at = out.lanes() * kFrames;
        for (int i = 0; i < 3; ++i) {
            sockets.push_back(buffer::SocketStorage::at(in, at));
            at += in.lanes() * kFrames;
        }
        auto storage = buffer::BufferStorage::for_preset(buffer::SubBlockPreset::Samples64, at, std::move(sockets));
        pool.exchange(storage);
        module.resize_lanes(out);
        module.add_output_cord(0, vantel_core::ids::ModuleId{2000}, 0, rail::RailSocket{0});
    }
    void plug(std::uint64_t input, std::uint32_t socket) {
        using namespace vantel_core::ids;
        const CordId c{OutputAddr{ModuleId{1000 + socket}, {0}}, InputAddr{module.id(), {input}}};
        module.push_input_cord(module::cordman::InputCord{DrawnCord{c}, c.src, rail::RailSocket{socket}, 1.0f}, pool);
    }
    // Lane l of a socket reads f(row, l).
    template <class F>
    void feed(std::uint32_t socket, F&& f) {
        auto block = pool.write(rail::RailSocket{socket});
        for (std::size_t r = 0; r < kFrames; ++r)
            for (std::size_t l = 0; l < voices; ++l) block[r * voices + l] = f(r, l);
        pool.publish_socket(rail::RailSocket{socket}, voices, voices);
    }
    void block() { module.pack_process_block(pool, kFrames, 1.0f / 44100.0f, {}); }
};

void per_voice_frame(benchmark::State& st, std::size_t voices) {
    st.counters["ns_per_voice_frame"] = benchmark::Counter(static_cast<double>(st.iterations() * voices * kFrames),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SamplerVoices(benchmark::State& st) {
    Bench b(ModuleDiscriminants::Sampler, 64, StreamShape{2, 64, 1});
    (void)modules::apply_sample(b.module, looping_stereo(4096), "loop.wav");
    b.module.set_param(vantel_core::param::ParamId{1},
                       vantel_core::param::ParamValue::U8{static_cast<std::uint8_t>(st.range(0))});
    b.plug(0, 1);
    b.plug(1, 2);
    b.feed(1, [](std::size_t, std::size_t) { return 1.0f; });
    b.feed(2, [](std::size_t, std::size_t l) { return static_cast<float>(l) / 64.0f - 0.5f; });
    for (auto _ : st) {
        b.block();
        benchmark::ClobberMemory();
    }
    per_voice_frame(st, 64);
}
BENCHMARK(BM_SamplerVoices)->DenseRange(0, 3)->ArgName("interp");

sample::slot_table::SlotConfig kit(std::size_t slots) {
    sample::slot_table::SlotTable t;
    for (std::size_t k = 0; k < slots; ++k)
        t.slots.push_back(sample::slot_table::Slot::make("s", looping_stereo(2048)));
    return sample::slot_table::SlotConfig{
        sample::slot_table::SlotConfig::Flat{std::make_shared<const sample::slot_table::SlotTable>(std::move(t))}};
}

// arg 0: a stopped roller (no gate high anywhere); arg 1: every voice struck at every block start;
// arg 2: two voices held on and looping, the other 62 silent (an imported song's usual block).
void BM_Roller(benchmark::State& st) {
    Bench b(ModuleDiscriminants::Roller, 64, StreamShape{2, 64, 1});
    (void)modules::apply_slot_config(b.module, kit(8));
    b.module.set_param(vantel_core::param::ParamId{0}, vantel_core::param::ParamValue::U8{1});
    b.plug(0, 1);
    b.plug(2, 3);
    const bool striking = st.range(0) == 1;
    const bool held = st.range(0) == 2;
    b.feed(3, [](std::size_t, std::size_t l) { return static_cast<float>(l % 8); });
    b.feed(1, [&](std::size_t r, std::size_t l) { return (striking && r < 32) || (held && l < 2) ? 1.0f : 0.0f; });
    for (auto _ : st) {
        b.block();
        benchmark::ClobberMemory();
    }
    per_voice_frame(st, 64);
}
BENCHMARK(BM_Roller)->DenseRange(0, 2)->ArgName("striking");

void BM_Machine16Pads(benchmark::State& st) {
    Bench b(ModuleDiscriminants::Machine, 16, StreamShape{2, 1, 1});
    (void)modules::apply_slot_config(b.module, kit(16));
    b.plug(0, 1);
    b.feed(1, [](std::size_t r, std::size_t) { return r < 32 ? 1.0f : 0.0f; });
    for (auto _ : st) {
        b.block();
        benchmark::ClobberMemory();
    }
    per_voice_frame(st, 16);
}
BENCHMARK(BM_Machine16Pads);

}  // namespace
