// One worker on the test's own thread: ramps, signals, installation and feedback groups.
#include <gtest/gtest.h>

#include <cmath>

#include "support/expect_fatal.hpp"
#include "worker_fixture.hpp"

namespace vantel::engine {
namespace {

using namespace testing;

ParamValue F(float v) { return ParamValue{ParamValue::F32{v}}; }

struct Solo {
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    Population population;
    WorkerSmoother smoother{44100.0f};
    explicit Solo(std::size_t room = 4, SubBlockPreset preset = SubBlockPreset::Samples64) {
        population.insert(Module(M(7), std::make_unique<TestBody>(M(7), StreamShape{}, 1, probe)));
        RampSet prepared = RampSet::with_capacity(preset, room);
        smoother.replace_storage(prepared);
    }
    // Advances one sub-block; the ramp value of (7, param) at every sample, if it ramps.
    std::vector<float> advance(ParamId param = ParamId{0}) {
        std::vector<float> values;
        smoother.ramps().visit([&](auto& storage) {
            storage.compute_ramps();
            if (auto* slot = storage.find(M(7), param)) values.assign(slot->values.begin(), slot->values.end());
            storage.sweep_converged(population);
        });
        return values;
    }
};

TEST(WorkerRamps, CoverSixtyThreePercentInASixtiethAndEndExactlyOnTarget) {
    Solo solo;
    solo.probe->gain = 0.0f;
    solo.smoother.set_target(M(7), ParamId{0}, 1.0f, solo.population);
    std::vector<float> curve;
    while (solo.smoother.ramps().size() > 0) {
        auto block = solo.advance();
        curve.insert(curve.end(), block.begin(), block.end());
        ASSERT_LT(curve.size(), 200000u);
    }
    ASSERT_GT(curve.size(), 735u);
    EXPECT_NEAR(curve[734], 1.0f - std::exp(-1.0f), 0.002f);  // 735 samples = 1/60 s at 44.1 kHz
    EXPECT_TRUE(std::is_sorted(curve.begin(), curve.end()));
    EXPECT_EQ(curve.back(), 1.0f);
    EXPECT_EQ(solo.probe->gain, 1.0f);  // the sweep writes the exact target
}

TEST(WorkerRamps, WritesThatStartRedirectOrSkipARamp) {
    {
        Solo solo;  // the value it already has: nothing to do
        solo.smoother.set_target(M(7), ParamId{0}, 1.0f, solo.population);
        EXPECT_EQ(solo.smoother.ramps().size(), 0u);
    }
    {
        Solo solo;  // a new target mid-way moves only the target
        solo.smoother.set_target(M(7), ParamId{0}, 0.0f, solo.population);
        const float mid = solo.advance().back();
        solo.smoother.set_target(M(7), ParamId{0}, 2.0f, solo.population);
        const auto next = solo.advance();
        EXPECT_GT(next.front(), mid);  // heading up now, from where it was
        EXPECT_LT(next.front() - mid, 0.01f);
    }
    {
        Solo solo;  // a rate change mid-way changes only the speed
        solo.smoother.set_target(M(7), ParamId{0}, 0.0f, solo.population);
        const float before = solo.advance().back();
        solo.smoother.set_sample_rate(88200.0f);
        const auto after = solo.advance();
        const float per_sample = (before - after.back()) / 64.0f;
        EXPECT_GT(after.front(), 0.0f);
        EXPECT_LT(per_sample, (1.0f - before) / 64.0f);
    }
}

TEST(WorkerRamps, AFloatForAWholeNumberSettingIsConvertedNotDropped) {
    struct Case {
        float written;
        std::uint8_t expected;
    } cases[] = {{4.6f, 5}, {4.4f, 4}, {-3.0f, 0}, {300.0f, 10}, {NAN, 3}};
    for (const Case& c : cases) {
        Solo solo;
        solo.smoother.set_target(M(7), ParamId{1}, c.written, solo.population);
        EXPECT_EQ(solo.probe->steps, c.expected) << c.written;
        EXPECT_EQ(solo.smoother.ramps().size(), 0u);
    }
}

TEST(WorkerRamps, StorageIsPreparedAndNeverGrows) {
    Solo none(0);
    EXPECT_FATAL(none.smoother.set_target(M(7), ParamId{0}, 0.5f, none.population),
                 "the assignment must prepare capacity for every persistent float setting");
    Solo solo(1);
    solo.smoother.set_target(M(7), ParamId{2}, 0.5f, solo.population);  // text: no number, no ramp
    EXPECT_EQ(solo.smoother.ramps().size(), 0u);
    solo.smoother.set_target(M(7), ParamId{0}, 0.5f, solo.population);
    EXPECT_FATAL(solo.smoother.set_target(M(8), ParamId{0}, 0.5f, solo.population),
                 "worker resolved the module before routing its write");
    RampSet other = RampSet::with_capacity(SubBlockPreset::Samples256, 2);
    EXPECT_FATAL(solo.smoother.replace_storage(other), "settle active settings before replacing ramp storage");
    solo.smoother.settle(solo.population);
    EXPECT_EQ(solo.probe->gain, 0.5f);
    solo.smoother.replace_storage(other);
    EXPECT_EQ(solo.smoother.ramps().preset(), SubBlockPreset::Samples256);
    EXPECT_EQ(other.preset(), SubBlockPreset::Samples64);
    solo.smoother.set_target(M(7), ParamId{0}, 0.25f, solo.population);
    solo.smoother.remove_module(M(7));
    EXPECT_EQ(solo.smoother.ramps().size(), 0u);
    EXPECT_EQ(solo.probe->gain, 0.5f);  // dropped unfinished
}

TEST(WorkerSignals, SignalsReachTheirModulesOrAreKeptForThem) {
    const Patch p{{1, 2}, {{1, 2}}, {}};
    Rig rig(1);
    rig.make_modules(p);
    rig.assign(placed(p, {{1, 2}}));
    ASSERT_FALSE(rig.block());
    Worker& w = rig.held[0].worker;

    // A write for a module this worker does not hold waits for it.
    (void)rig.controls[0].send(WorkerMessage{WorkerMessage::Param{M(9), ParamId{0}, F(0.1f)}});
    auto [fence, cut] = ControlFence::prepare();
    (void)rig.controls[0].send(WorkerMessage{WorkerMessage::Fence{std::move(cut)}});
    ASSERT_FALSE(rig.block());
    EXPECT_EQ(w.deferred.size(), 1u);
    EXPECT_TRUE(fence.reached());

    // Retiring a module drops its ramps first, then the module.
    (void)rig.controls[0].send(WorkerMessage{WorkerMessage::Param{M(2), ParamId{0}, F(0.0f)}});
    ASSERT_FALSE(rig.block());
    EXPECT_EQ(w.smoother.ramps().size(), 1u);
    (void)rig.signals[0].send(WorkerSignal{WorkerSignal::Retire{{M(2), M(42)}}});
    (void)rig.signals[0].send(WorkerSignal{WorkerSignal::SampleRate{48000.0f}});
    const Patch rest{{1}, {}, {}};
    rig.assign(placed(rest, {{1}}));  // the engine retires together with the next assignment
    ASSERT_FALSE(rig.block());
    EXPECT_EQ(w.smoother.ramps().size(), 0u);
    EXPECT_EQ(w.population.size(), 1u);
    EXPECT_EQ(w.smoother.sample_rate(), 48000.0f);

    // A terminal run state wins over whatever waits.
    (void)rig.signals[0].send(WorkerSignal{WorkerSignal::SampleRate{96000.0f}});
    rig.run->end(Termination::Stopped);
    EXPECT_EQ(w.apply_signals(rig.held[0].signals), Termination::Stopped);
    EXPECT_EQ(w.smoother.sample_rate(), 48000.0f);
    rig.run->store_raw(7);
    EXPECT_FATAL((void)w.apply_signals(rig.held[0].signals),
                 "internal error: entered unreachable code: only typed terminal outcomes are stored");
}

TEST(WorkerSignals, DeferredWritesFollowTheAssignmentThatBringsTheirModule) {
    Patch p{{1}, {}, {}};
    Rig rig(1);
    rig.make_modules(p);
    rig.assign(placed(p, {{1}}));
    ASSERT_FALSE(rig.block());
    (void)rig.controls[0].send(WorkerMessage{WorkerMessage::Param{M(2), ParamId{0}, F(0.3f)}});
    (void)rig.controls[0].send(WorkerMessage{WorkerMessage::Param{M(3), ParamId{0}, F(0.3f)}});
    ASSERT_FALSE(rig.block());
    ASSERT_EQ(rig.held[0].worker.deferred.size(), 2u);

    p.modules = {1, 2};
    Patch only_two{{2}, {}, {}};
    rig.make_modules(only_two);
    FullAssignment next = placed(p, {{1, 2}});
    next.early_writes.emplace_back(M(2), ModuleWrite(0, 0.9f));
    rig.assign(std::move(next));
    ASSERT_FALSE(rig.block());
    // The held write comes after the early write and lands at once, without a ramp.
    EXPECT_EQ(rig.probes[M(2)]->gain, 0.3f);
    EXPECT_TRUE(rig.held[0].worker.deferred.empty());  // module 3 never came: dropped
    EXPECT_EQ(rig.held[0].worker.smoother.ramps().size(), 0u);
}

TEST(WorkerFeedback, TheLaterMemberSeesTheCurrentSampleAndTheEarlierOneThePrevious) {
    // Modules 1 and 2 form a loop; the search lists them [2, 1], so 2 runs first in each sample.
    const Patch p{{1, 2}, {{1, 2}, {2, 1}}, {}};
    Rig rig(1);
    rig.make_modules(p);
    rig.assign(placed(p, {{1}}));
    ASSERT_FALSE(rig.block());
    ASSERT_FALSE(rig.block());
    const Probe& first = *rig.probes[M(2)];
    const Probe& second = *rig.probes[M(1)];
    ASSERT_EQ(first.produced.size(), 128u);
    ASSERT_EQ(second.seen.size(), 128u);
    EXPECT_EQ(first.seen[0], 0.0f);
    for (std::size_t s = 0; s < 128; ++s) {
        EXPECT_EQ(second.seen[s], first.produced[s]) << s;
        if (s > 0) {
            EXPECT_EQ(first.seen[s], second.produced[s - 1]) << s;  // across the block edge too
        }
    }
}

TEST(WorkerFeedback, ANarrowMemberIsBroadcastAcrossTheGroupsLanes) {
    // Module 1 has 4 lanes, module 2 one; module 3 reads module 2's output outside the group.
    const Patch p{{1, 2, 3}, {{1, 2}, {2, 1}, {2, 3}}, {{1, StreamShape{1, 4, 1}}}};
    Rig rig(1);
    rig.make_modules(p);
    rig.assign(placed(p, {{1, 3}}));
    ASSERT_FALSE(rig.block());
    const auto& reader = rig.probes[M(3)]->produced;  // one lane, fed by module 2
    const auto& narrow = rig.probes[M(2)]->produced;
    ASSERT_EQ(narrow.size(), 64u);                      // one lane computed per sample
    ASSERT_EQ(rig.probes[M(1)]->produced.size(), 256u);  // all four lanes of the wide one
    ASSERT_EQ(reader.size(), 64u);
    // Module 2 runs first in each sample; module 1's lanes read its (broadcast) current value.
    const auto& wide = rig.probes[M(1)]->seen;
    for (std::size_t s = 0; s < 64; ++s) EXPECT_EQ(wide[s], narrow[s]);
}

TEST(WorkerExchange, ChannelsHoldExactlyWhatWasPrepared) {
    auto ends = PreparedExchange::prepare({0, 1});
    ASSERT_TRUE(ends[0] && ends[1]);
    EXPECT_EQ(ends[0]->inbox_capacity(), 1u);
    EXPECT_EQ(ends[1]->inbox_capacity(), 3u);
    ends[1]->send(0, ExchangeMsg{ExchangeMsg::Done{1, {}}});
    EXPECT_FATAL(ends[1]->send(0, ExchangeMsg{ExchangeMsg::Done{1, {}}}),
                 "prepared exchange capacity covers all messages and peers remain connected");
    auto got = ends[0]->inbox.try_recv();
    ASSERT_TRUE(got);
    EXPECT_EQ(std::get<ExchangeMsg::Done>(got->msg).contributor, 1u);
    EXPECT_FALSE(ends[0]->inbox.try_recv());
    EXPECT_FATAL(ends[1]->send(5, ExchangeMsg{ExchangeMsg::Done{1, {}}}),
                 "index out of bounds: the len is 2 but the index is 5");
    EXPECT_FALSE(PreparedExchange::prepare({4})[0]);
}

}  // namespace
}  // namespace vantel::engine
