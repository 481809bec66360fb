// Workers rendering real schedules: on the caller's thread for one worker, on "Worker-{n}"
// threads for more. Random patches of real kinds with feedback loops and wide fan-outs,
// rendered by 1, 2, 4 and 8 workers with a control write and a redistribution on the way, give
// bit-identical output in every wired socket: a socket read before its producer published it
// would show there.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>

#include "worker_fixture.hpp"

namespace vantel::engine {
namespace {

using namespace testing;

// Kinds that compute without samples or songs, each with at least one output.
constexpr Kind kRandomKinds[] = {Kind::Mixer, Kind::Lpf,     Kind::Vca,      Kind::Phasor,      Kind::Value,
                                 Kind::Attn,  Kind::Clipper, Kind::Headroom, Kind::ChannelSplit};

struct RandomPatch {
    Patch patch;
    std::map<ModuleId, Kind> kinds;
};

RandomPatch random_patch(std::mt19937& rng) {
    RandomPatch out;
    out.patch = random_patch_with(
        rng, 1, 30, [&](std::uint64_t m) { out.kinds[M(m)] = kRandomKinds[pick(rng, 0, std::size(kRandomKinds) - 1)]; },
        [&](std::uint64_t from, std::uint64_t to) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
            const Kind src = out.kinds[M(from)], dst = out.kinds[M(to)];
            const std::uint64_t ins = vantel_dsp::modules::input_count(dst);
            if (ins == 0) return std::nullopt;
            return std::pair<std::uint32_t, std::uint32_t>{
                std::uint32_t(pick(rng, 0, vantel_dsp::modules::output_count(src) - 1)),
                std::uint32_t(pick(rng, 0, ins - 1))};
        });
    return out;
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

using Rendered = std::map<RailSocket, std::vector<std::uint32_t>>;

Rendered render(const RandomPatch& rp, std::size_t workers, unsigned seed) {
    const Patch& p = rp.patch;
    std::mt19937 rng(seed);
    Rig rig(workers);
    EXPECT_TRUE(rig.started);
    rig.kinds = rp.kinds;
    rig.make_modules(p);
    FullAssignment first = distributed(p, workers);
    observe_all(first, p);
    const OwnerMap owners = first.owners;
    rig.assign(std::move(first));
    for (int b = 0; b < 8; ++b) {
        if (b == 2)
            for (const auto& [m, w] : owners)
                if (m.value % 3 == 0)
                    (void)rig.controls[w].send(WorkerMessage{WorkerMessage::Param{m, ParamId{0}, F(0.75f)}});
        if (b == 4) {
            FullAssignment next = reshuffled(p, workers, rng);
            observe_all(next, p);
            rig.assign(std::move(next));
        }
        EXPECT_FALSE(rig.block()) << workers << " workers, block " << b;
    }
    rig.stop();
    return rig.wired;
}

TEST(WorkerCrew, RandomPatchesRenderBitIdenticallyOnAnyCrew) {
    std::mt19937 patches(20240611);
    bool sounded = false;
    for (int trial = 0; trial < 12; ++trial) {
        const RandomPatch p = random_patch(patches);
        const Rendered reference = render(p, 1, 1);
        for (const auto& [s, bits] : reference)
            sounded = sounded || std::any_of(bits.begin(), bits.end(), [](std::uint32_t b) { return b != 0; });
        for (std::size_t workers : {2u, 4u, 8u}) {
            const Rendered run = render(p, workers, static_cast<unsigned>(trial * 10 + workers));
            for (const auto& [s, bits] : reference)
                EXPECT_TRUE(bits == run.at(s))
                    << "trial " << trial << ", " << workers << " workers, socket " << s.index;
        }
    }
    EXPECT_TRUE(sounded);
}

TEST(WorkerCrew, TheRenderIsNotSilent) {
    // Guards the comparison above against passing on blocks of zeros: a constant through a
    // mixer shows on any crew.
    const Patch p{{1, 2, 3}, {{1, 2}, {2, 3}}, {}};
    for (std::size_t workers : {1u, 2u}) {
        Rig rig(workers);
        rig.kinds[M(1)] = Kind::Value;
        rig.make_modules(p);
        rig.assign(placed(p, workers == 1 ? std::vector<std::vector<std::uint64_t>>{{1, 2, 3}}
                                          : std::vector<std::vector<std::uint64_t>>{{1}, {2, 3}}));
        ASSERT_FALSE(rig.block());
        EXPECT_EQ(rig.read(socket(p, 2)), std::vector<float>(64, 0.5f)) << workers;
    }
}

TEST(WorkerCrew, EveryWorkerKeepsItsModulesAndComesBack) {
    const Patch p{{1, 2, 3, 4}, {}, {}};
    Rig rig(4);
    rig.make_modules(p);
    rig.assign(placed(p, {{1}, {2}, {3}, {4}}));
    ASSERT_FALSE(rig.block());
    ASSERT_FALSE(rig.block());
    rig.stop();
    ASSERT_EQ(rig.held.size(), 4u);
    for (std::size_t w = 0; w < 4; ++w) {
        EXPECT_EQ(rig.held[w].worker.index, w);
        ASSERT_EQ(rig.held[w].worker.population.size(), 1u);
        EXPECT_EQ(rig.held[w].worker.population.begin()->id(), M(w + 1));
    }
}

TEST(WorkerCrew, ControlWritesSurviveARedistribution) {
    const Patch p{{1, 2}, {}, {}};
    Rig rig(2);
    rig.kinds[M(1)] = Kind::Clock;  // tempo (parameter 0) a float, speed (1) a whole number
    rig.make_modules(p);
    rig.assign(placed(p, {{1}, {2}}));
    ASSERT_FALSE(rig.block());
    // Queued for module 1 on its old worker, then the module moves before that worker runs again.
    (void)rig.controls[0].send(WorkerMessage{WorkerMessage::Param{M(1), ParamId{0}, F(90.0f)}});
    // Queued on the new worker before the module gets there; a float for a whole-number setting.
    (void)rig.controls[1].send(WorkerMessage{WorkerMessage::Param{M(1), ParamId{1}, F(4.6f)}});
    rig.assign(placed(p, {{2}, {1}}));
    ASSERT_FALSE(rig.block());
    ASSERT_FALSE(rig.block());
    rig.stop();
    EXPECT_EQ(rig.held[1].worker.population.get_mut(M(1))->param_setting(ParamId{0}), F(90.0f));
    EXPECT_EQ(rig.held[1].worker.population.get_mut(M(1))->param_setting(ParamId{1}), ParamValue{ParamValue::U8{5}});
}

TEST(WorkerCrew, AFeedbackGroupKeepsItsStateWhenItMoves) {
    // 1 -> 2 -> 1 is one group fed by a constant (module 4); module 3 reads it.
    const Patch p{{1, 2, 3, 4}, {{4, 1}, {1, 2}, {2, 1, 0, 1}, {2, 3}}, {}};
    auto produced = [&](bool move) {
        Rig rig(2);
        rig.kinds[M(4)] = Kind::Value;
        rig.make_modules(p);
        rig.assign(placed(p, {{4, 1, 3}, {}}));
        for (int b = 0; b < 3; ++b) EXPECT_FALSE(rig.block());
        rig.assign(move ? placed(p, {{4, 3}, {1}}) : placed(p, {{4, 1, 3}, {}}));
        for (int b = 0; b < 3; ++b) EXPECT_FALSE(rig.block());
        rig.stop();
        EXPECT_EQ(rig.held[1].worker.population.size(), move ? 2u : 0u);
        return rig.wired.at(socket(p, 2));
    };
    const auto moved = produced(true);
    EXPECT_EQ(moved.size(), 6u * 64u);
    EXPECT_EQ(moved, produced(false));
}

TEST(WorkerCrew, AFatalErrorOnAWorkerEndsTheRunAndTheOwnerComesBack) {
    const Patch p{{1, 2}, {{1, 2}}, {}};
    Rig rig(2);
    rig.make_modules(p);
    rig.assign(placed(p, {{1}, {2}}));
    ASSERT_FALSE(rig.block());
    // An installation without an assignment breaks the worker's own contract.
    (void)rig.signals[0].send(WorkerSignal{WorkerSignal::Install{nullptr}});
    EXPECT_EQ(rig.block(), Termination::Failed);
    EXPECT_EQ(rig.run->check(), Termination::Failed);
    rig.stop();
    ASSERT_EQ(rig.held.size(), 2u);
    EXPECT_EQ(rig.held[0].worker.population.size(), 1u);
}

TEST(WorkerCrew, ClosingTheStartChannelStopsTheRun) {
    Rig rig(2);
    for (WorkerThread& t : rig.threads) t.close_starts();
    rig.stop();
    EXPECT_EQ(rig.run->check(), Termination::Stopped);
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
    EXPECT_EQ(rig.run->check(), Termination::Failed);
}

}  // namespace
}  // namespace vantel::engine
