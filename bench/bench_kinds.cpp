// The block paths of the kinds the engine benchmark's `sines N` patch is made of, through the
// module interface over a real buffer pool: one unfed Phasor, one Sin fed by a one-lane socket, a
// mixer of 32 one-lane inputs, and whole patches of N Phasor-and-Sin pairs summed by a tree of
// mixers, run in the order a single worker runs them. Reported per module and sample.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "vantel_dsp/kind_rig.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

using namespace vantel_dsp;
using modules::Module;
using test_support::KindRig;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using K = modules::ModuleDiscriminants;
using R = rail::RailSocket;
using Shape = stream::StreamShape;

constexpr float kDt = 1.0f / 44100.0f;
constexpr std::size_t kFanIn = 32;

Module make(K kind, std::uint64_t id) { return Module::create(kind, vantel_core::ids::ModuleId{id}); }

// N pairs, then the mixers level by level: socket 2i is phasor i's output, 2i + 1 sine i's, and
// the mixers' outputs follow.
struct Sines {
    std::vector<Module> modules;  // in the order one worker runs them
    std::unique_ptr<KindRig> rig;

    explicit Sines(std::size_t n) {
        std::size_t sockets = 2 * n;
        for (std::size_t left = n; left > 1;) {
            left = (left + kFanIn - 1) / kFanIn;
            sockets += left;
        }
        rig = std::make_unique<KindRig>(std::vector<Shape>(sockets, Shape{1, 1, 1}));
        std::uint64_t id = 1;
        std::vector<R> level;
        for (std::size_t i = 0; i < n; ++i) {
            Module ph = make(K::Phasor, id++);
            ph.set_param(ParamId{0}, ParamValue::F32{110.0f + 0.25f * static_cast<float>(i)});
            rig->wire_out(ph, R{static_cast<std::uint32_t>(2 * i)});
            Module s = make(K::Sin, id++);
            rig->plug(s, 0, R{static_cast<std::uint32_t>(2 * i)});
            rig->wire_out(s, R{static_cast<std::uint32_t>(2 * i + 1)});
            modules.push_back(std::move(ph));
            modules.push_back(std::move(s));
            level.push_back(R{static_cast<std::uint32_t>(2 * i + 1)});
        }
        auto next_socket = static_cast<std::uint32_t>(2 * n);
        while (level.size() > 1) {
            std::vector<R> up;
            for (std::size_t i = 0; i < level.size(); i += kFanIn) {
                Module mix = make(K::Mixer, id++);
                for (std::size_t k = 0; k < kFanIn && i + k < level.size(); ++k) {
                    rig->plug(mix, k, level[i + k]);
                    mix.set_param(ParamId{k}, ParamValue::F32{1.0f / 32.0f});
                }
                const R out{next_socket++};
                rig->wire_out(mix, out);
                modules.push_back(std::move(mix));
                up.push_back(out);
            }
            level = std::move(up);
        }
    }
    void block() {
        for (Module& m : modules) rig->run(m, kDt);
    }
};

void per_module_sample(benchmark::State& st, std::size_t modules, std::size_t rows) {
    st.counters["ns_per_module_sample"] =
        benchmark::Counter(static_cast<double>(modules * rows) / 1e9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One module's block, again and again, over the rig's sockets.
void time_block(benchmark::State& st, KindRig& rig, Module& m) {
    for (auto _ : st) {
        rig.run(m, kDt);
        benchmark::ClobberMemory();
    }
    per_module_sample(st, 1, rig.frames());
}

void BM_PhasorUnfed(benchmark::State& st) {
    KindRig rig({Shape{1, 1, 1}});
    Module ph = make(K::Phasor, 1);
    ph.set_param(ParamId{0}, ParamValue::F32{110.0f});
    rig.wire_out(ph, R{0});
    time_block(st, rig, ph);
}
BENCHMARK(BM_PhasorUnfed);

void BM_SinOneLane(benchmark::State& st) {
    KindRig rig({Shape{1, 1, 1}, Shape{1, 1, 1}});
    rig.feed(
        R{0}, [](std::size_t r, std::size_t) { return static_cast<float>(r) / 64.0f; }, 1);
    Module s = make(K::Sin, 1);
    rig.plug(s, 0, R{0});
    rig.wire_out(s, R{1});
    time_block(st, rig, s);
}
BENCHMARK(BM_SinOneLane);

void BM_Mixer32OneLane(benchmark::State& st) {
    KindRig rig(std::vector<Shape>(kFanIn + 1, Shape{1, 1, 1}));
    Module mix = make(K::Mixer, 1);
    for (std::size_t k = 0; k < kFanIn; ++k) {
        const R in{static_cast<std::uint32_t>(k)};
        rig.feed(
            in, [k](std::size_t r, std::size_t) { return static_cast<float>(r + k) / 64.0f; }, 1);
        rig.plug(mix, k, in);
        mix.set_param(ParamId{k}, ParamValue::F32{1.0f / 32.0f});
    }
    rig.wire_out(mix, R{static_cast<std::uint32_t>(kFanIn)});
    time_block(st, rig, mix);
}
BENCHMARK(BM_Mixer32OneLane);

void BM_SinesPatch(benchmark::State& st) {
    Sines patch(static_cast<std::size_t>(st.range(0)));
    for (auto _ : st) {
        patch.block();
        benchmark::ClobberMemory();
    }
    per_module_sample(st, patch.modules.size(), patch.rig->frames());
}
BENCHMARK(BM_SinesPatch)->Arg(256)->Arg(4096);

}  // namespace
