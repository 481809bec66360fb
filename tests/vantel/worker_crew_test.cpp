// Workers rendering real schedules: on the caller's thread for one worker, on "Worker-{n}"
// threads for more. Random patches with feedback loops and wide fan-outs, rendered by 1, 2, 4
// and 8 workers with random producer delays and a redistribution halfway, give bit-identical
// output, and no module ever reads a socket before its producer has published it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>

#include "worker_fixture.hpp"

namespace vantel::engine {
namespace {

using namespace testing;

Patch random_patch(std::mt19937& rng) {
    auto pick = [&](std::uint64_t lo, std::uint64_t hi) {
        return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng);
    };
    Patch p;
    const std::uint64_t n = pick(1, 30);
    for (std::uint64_t m = 1; m <= n; ++m) {
        p.modules.push_back(m);
        if (pick(0, 3) == 0) p.shapes[m] = StreamShape{1, std::uint16_t(pick(1, 4)), 1};
    }
    auto add = [&](std::uint64_t from, std::uint64_t to) {
        p.cords.push_back({from, to, std::uint32_t(pick(0, 1)), std::uint32_t(pick(0, 3))});
    };
    for (std::uint64_t i = 0, e = pick(0, 2 * n); i < e; ++i) {
        std::uint64_t a = pick(1, n), b = pick(1, n);
        if (a > b) std::swap(a, b);
        if (a != b) add(a, b);
    }
    for (std::uint64_t i = 0, loops = pick(0, 3); i < loops; ++i) add(pick(1, n), pick(1, n));
    for (std::uint64_t i = 0, wide = pick(0, 2); i < wide; ++i) {
        const std::uint64_t source = pick(1, n);
        for (std::uint64_t k = 0, fan = pick(3, 12); k < fan; ++k) add(source, pick(1, n));
    }
    return p;
}

// Another valid schedule for the same patch: every element on a random worker, each list in
// topological order (components complete sinks first, so descending element id).
FullAssignment reshuffled(const Patch& p, std::size_t workers, std::mt19937& rng) {
    FullAssignment a = distributed(p, workers);
    std::vector<std::vector<Element>> lists(workers);
    a.owners.clear();
    for (std::size_t e = a.work_graph.elements.size(); e-- > 0;) {
        const Element& element = a.work_graph.elements[e];
        const std::size_t w = std::uniform_int_distribution<std::size_t>(0, workers - 1)(rng);
        lists[w].push_back(element);
        for (ModuleId m : element.modules) a.owners[m] = w;
    }
    a.workers = std::move(lists);
    a.compute_waits();
    return a;
}

struct Rendered {
    std::map<ModuleId, std::vector<std::uint32_t>> produced;
    int unready = 0;
};

Rendered render(const Patch& p, std::size_t workers, unsigned seed) {
    std::mt19937 rng(seed);
    Rig rig(workers);
    EXPECT_TRUE(rig.started);
    rig.make_modules(p);
    if (workers > 1)
        for (auto& [m, probe] : rig.probes) probe->delay_seed = seed * 131u + static_cast<unsigned>(m.value);
    FullAssignment first = distributed(p, workers);
    const OwnerMap owners = first.owners;
    rig.assign(std::move(first));
    for (int b = 0; b < 8; ++b) {
        if (b == 2)
            for (const auto& [m, w] : owners)
                if (m.value % 3 == 0)
                    (void)rig.controls[w].send(
                        WorkerMessage{WorkerMessage::Param{m, ParamId{0}, ParamValue{ParamValue::F32{0.75f}}}});
        if (b == 4) rig.assign(reshuffled(p, workers, rng));
        EXPECT_FALSE(rig.block()) << workers << " workers, block " << b;
    }
    rig.stop();
    Rendered out;
    for (const auto& [m, probe] : rig.probes) {
        auto& bits = out.produced[m];
        for (float v : probe->produced) bits.push_back(std::bit_cast<std::uint32_t>(v));
        out.unready += probe->unready_reads.load();
    }
    return out;
}

TEST(WorkerCrew, RandomPatchesRenderBitIdenticallyOnAnyCrew) {
    std::mt19937 patches(20240611);
    for (int trial = 0; trial < 12; ++trial) {
        const Patch p = random_patch(patches);
        const Rendered reference = render(p, 1, 1);
        EXPECT_EQ(reference.unready, 0) << "trial " << trial;
        for (std::size_t workers : {2u, 4u, 8u}) {
            const Rendered run = render(p, workers, static_cast<unsigned>(trial * 10 + workers));
            EXPECT_EQ(run.unready, 0) << "trial " << trial << ", " << workers << " workers";
            for (const auto& [m, bits] : reference.produced)
                EXPECT_TRUE(bits == run.produced.at(m))
                    << "trial " << trial << ", " << workers << " workers, module " << m.value;
        }
    }
}

TEST(WorkerCrew, EveryWorkerRunsOnItsOwnNamedThread) {
    const Patch p{{1, 2, 3, 4}, {}, {}};
    Rig rig(4);
    rig.make_modules(p);
    rig.assign(placed(p, {{1}, {2}, {3}, {4}}));
    ASSERT_FALSE(rig.block());
    ASSERT_FALSE(rig.block());
    for (std::uint64_t m = 1; m <= 4; ++m)
        EXPECT_EQ(rig.probes[M(m)]->thread, "Worker-" + std::to_string(m - 1));
    rig.stop();
    ASSERT_EQ(rig.held.size(), 4u);
    for (std::size_t w = 0; w < 4; ++w) EXPECT_EQ(rig.held[w].worker.index, w);
}

TEST(WorkerCrew, ControlWritesSurviveARedistribution) {
    const Patch p{{1, 2}, {}, {}};
    Rig rig(2);
    rig.make_modules(p);
    rig.assign(placed(p, {{1}, {2}}));
    ASSERT_FALSE(rig.block());
    // Queued for module 1 on its old worker, then the module moves before that worker runs again.
    (void)rig.controls[0].send(WorkerMessage{WorkerMessage::Param{M(1), ParamId{0}, ParamValue{ParamValue::F32{0.5f}}}});
    // Queued on the new worker before the module gets there; a float for a whole-number setting.
    (void)rig.controls[1].send(WorkerMessage{WorkerMessage::Param{M(1), ParamId{1}, ParamValue{ParamValue::F32{4.6f}}}});
    rig.assign(placed(p, {{2}, {1}}));
    ASSERT_FALSE(rig.block());
    ASSERT_FALSE(rig.block());
    EXPECT_EQ(rig.probes[M(1)]->gain, 0.5f);
    EXPECT_EQ(rig.probes[M(1)]->steps, 5);
    EXPECT_EQ(rig.probes[M(1)]->thread, "Worker-1");
}

TEST(WorkerCrew, AFeedbackGroupKeepsItsStateWhenItMoves) {
    // 1 -> 2 -> 1 is one group; module 3 reads it.
    const Patch p{{1, 2, 3}, {{1, 2}, {2, 1}, {2, 3}}, {}};
    auto produced = [&](bool move) {
        Rig rig(2);
        rig.make_modules(p);
        rig.assign(placed(p, {{1, 3}, {}}));
        for (int b = 0; b < 3; ++b) EXPECT_FALSE(rig.block());
        rig.assign(move ? placed(p, {{3}, {1}}) : placed(p, {{1, 3}, {}}));
        for (int b = 0; b < 3; ++b) EXPECT_FALSE(rig.block());
        EXPECT_EQ(rig.probes[M(1)]->thread, move ? "Worker-1" : "Worker-0");
        rig.stop();
        return std::make_pair(rig.probes[M(3)]->produced, rig.probes[M(1)]->produced);
    };
    EXPECT_EQ(produced(true), produced(false));
}

TEST(WorkerCrew, AModuleFailureEndsTheRunAndTheOwnerComesBack) {
    const Patch p{{1, 2}, {{1, 2}}, {}};
    Rig rig(2);
    rig.make_modules(p);
    rig.assign(placed(p, {{1}, {2}}));
    ASSERT_FALSE(rig.block());
    rig.probes[M(1)]->explode = true;
    EXPECT_EQ(rig.block(), Termination::Failed);
    EXPECT_EQ(rig.run->termination(), Termination::Failed);
    rig.stop();
    ASSERT_EQ(rig.held.size(), 2u);
    EXPECT_EQ(rig.held[0].worker.population.size(), 1u);
}

TEST(WorkerCrew, ClosingTheStartChannelStopsTheRun) {
    Rig rig(2);
    for (WorkerThread& t : rig.threads) t.close_starts();
    rig.stop();
    EXPECT_EQ(rig.run->termination(), Termination::Stopped);
    EXPECT_EQ(rig.held.size(), 2u);
}

TEST(WorkerCrew, ARenderStartToADormantWorkerFailsTheRun) {
    const Patch p{{1}, {}, {}};
    Rig rig(2);
    rig.make_modules(p);
    rig.assign(placed(p, {{1}, {}}));
    ASSERT_FALSE(rig.block());  // the dormant worker takes part in the installing sub-block
    RenderStart rs;
    ASSERT_TRUE(rig.threads[1].try_start(WorkerStart{WorkerStart::Render{rs}}));
    rig.stop();
    EXPECT_EQ(rig.run->termination(), Termination::Failed);
}

}  // namespace
}  // namespace vantel::engine
