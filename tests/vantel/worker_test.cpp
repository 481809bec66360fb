// One worker on the test's own thread: ramps, signals, installation and feedback groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "support/expect_fatal.hpp"
#include "vantel_dsp/modules/whole_blocks.hpp"
#include "worker_fixture.hpp"

namespace vantel::engine {
namespace {

using namespace testing;

// Module 7 adds its inputs with level 0 (a float, 1 by default), module 8 is a clock whose
// speed (parameter 1) is a whole number from 1 to 31, 6 by default, and module 9 a sampler whose
// parameter 2 is text.
struct Solo {
    Population population;
    WorkerSmoother smoother{vantel_test_support::kRate};
    explicit Solo(std::size_t room = 4, SubBlockPreset preset = SubBlockPreset::Samples64) {
        population.insert(Module::create(Kind::Mixer, M(7)));
        population.insert(Module::create(Kind::Clock, M(8)));
        population.insert(Module::create(Kind::Sampler, M(9)));
        RampSet prepared = RampSet::with_capacity(preset, room);
        smoother.replace_storage(prepared);
    }
    ParamValue setting(std::uint64_t m, std::uint64_t param) {
        return *population.get_mut(M(m))->param_setting(ParamId{param});
    }
    float level() { return setting(7, 0).get_if<ParamValue::F32>()->value; }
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
    solo.population.get_mut(M(7))->set_param(ParamId{0}, F(0.0f));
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
    EXPECT_EQ(solo.level(), 1.0f);  // the sweep writes the exact target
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
    } cases[] = {{4.6f, 5}, {4.4f, 4}, {-3.0f, 1}, {300.0f, 255}, {NAN, 6}};
    for (const Case& c : cases) {
        Solo solo;
        solo.smoother.set_target(M(8), ParamId{1}, c.written, solo.population);
        EXPECT_EQ(solo.setting(8, 1), ParamValue{ParamValue::U8{c.expected}}) << c.written;
        EXPECT_EQ(solo.smoother.ramps().size(), 0u);
    }
}

TEST(WorkerRamps, StorageIsPreparedAndNeverGrows) {
    Solo none(0);
    EXPECT_FATAL(none.smoother.set_target(M(7), ParamId{0}, 0.5f, none.population),
                 "the assignment must prepare capacity for every persistent float setting");
    Solo solo(1);
    solo.smoother.set_target(M(9), ParamId{2}, 0.5f, solo.population);  // text: no number, no ramp
    EXPECT_EQ(solo.smoother.ramps().size(), 0u);
    solo.smoother.set_target(M(7), ParamId{0}, 0.5f, solo.population);
    EXPECT_FATAL(solo.smoother.set_target(M(10), ParamId{0}, 0.5f, solo.population),
                 "worker resolved the module before routing its write");
    RampSet other = RampSet::with_capacity(SubBlockPreset::Samples256, 2);
    EXPECT_FATAL(solo.smoother.replace_storage(other), "settle active settings before replacing ramp storage");
    solo.smoother.settle(solo.population);
    EXPECT_EQ(solo.level(), 0.5f);
    solo.smoother.replace_storage(other);
    EXPECT_EQ(solo.smoother.ramps().preset(), SubBlockPreset::Samples256);
    EXPECT_EQ(other.preset(), SubBlockPreset::Samples64);
    solo.smoother.set_target(M(7), ParamId{0}, 0.25f, solo.population);
    solo.smoother.remove_module(M(7));
    EXPECT_EQ(solo.smoother.ramps().size(), 0u);
    EXPECT_EQ(solo.level(), 0.5f);  // dropped unfinished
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
    (void)rig.controls[0].send(WorkerMessage{WorkerMessage::Cut{std::move(cut)}});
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
    next.early_writes.emplace_back(M(2), ModuleWrite{ModuleWrite::Param{ParamId{0}, F(0.9f)}});
    rig.assign(std::move(next));
    ASSERT_FALSE(rig.block());
    // The held write comes after the early write and lands at once, without a ramp.
    EXPECT_EQ(rig.held[0].worker.population.get_mut(M(2))->param_setting(ParamId{0}), F(0.3f));
    EXPECT_TRUE(rig.held[0].worker.deferred.empty());  // module 3 never came: dropped
    EXPECT_EQ(rig.held[0].worker.smoother.ramps().size(), 0u);
}

TEST(WorkerFeedback, TheLaterMemberSeesTheCurrentSampleAndTheEarlierOneThePrevious) {
    // Mixers 1 and 2 form a loop fed by a constant 0.5 (module 3); modules 4 and 5 read the loop
    // from outside. The search lists the loop [2, 1], so 2 runs first in each sample and reads
    // 1's previous sample: y1[s] = 0.5 + y2[s], y2[s] = y1[s - 1].
    const Patch p{{1, 2, 3, 4, 5}, {{3, 1}, {1, 2}, {2, 1, 0, 1}, {1, 4}, {2, 5}}, {}};
    Rig rig(1);
    rig.kinds[M(3)] = Kind::Value;
    rig.make_modules(p);
    rig.assign(placed(p, {{3, 1, 4, 5}}));
    for (int b = 0; b < 2; ++b) {
        ASSERT_FALSE(rig.block());
        const auto one = rig.read(socket(p, 1));
        const auto two = rig.read(socket(p, 2));
        ASSERT_EQ(one.size(), 64u);
        for (std::size_t s = 0; s < 64; ++s) {
            const float at = static_cast<float>(b * 64 + s);  // across the block edge too
            EXPECT_EQ(one[s], 0.5f * (at + 1.0f)) << b << " " << s;
            EXPECT_EQ(two[s], 0.5f * at) << b << " " << s;
        }
    }
}

TEST(WorkerFeedback, ANarrowMemberIsBroadcastAcrossTheGroupsLanes) {
    // Module 1 has 4 lanes, module 2 one; every lane of 1 reads 2's single current value. The
    // constant is four lanes wide too: a group runs only as many lanes as arrive live.
    const Patch p{{1, 2, 3, 4, 5},
                  {{3, 1}, {1, 2}, {2, 1, 0, 1}, {1, 4}, {2, 5}},
                  {{1, StreamShape{1, 4, 1}}, {3, StreamShape{1, 4, 1}}}};
    Rig rig(1);
    rig.kinds[M(3)] = Kind::Value;
    rig.make_modules(p);
    rig.assign(placed(p, {{3, 1, 4, 5}}));
    ASSERT_FALSE(rig.block());
    const auto wide = rig.read(socket(p, 1));
    const auto narrow = rig.read(socket(p, 2));
    ASSERT_EQ(wide.size(), 256u);
    ASSERT_EQ(narrow.size(), 64u);
    for (std::size_t s = 0; s < 64; ++s) {
        EXPECT_EQ(narrow[s], 0.5f * static_cast<float>(s)) << s;
        for (std::size_t lane = 0; lane < 4; ++lane)
            EXPECT_EQ(wide[s * 4 + lane], 0.5f * static_cast<float>(s + 1)) << s << " " << lane;
    }
}

// Each module step carries, from its binding, whether its kind writes whole blocks and then the
// lanes of the module at its position, the stride its outputs are cleared for; a new assignment
// that moves the modules to other positions or gives them other lanes binds them again.
TEST(WorkerSteps, EachModuleStepMarksAWholeBlockWriterByTheKindAtItsPosition) {
    Rig rig(1);
    rig.kinds = {{M(1), Kind::Mixer}, {M(2), Kind::Declick}, {M(3), Kind::Dispatcher}, {M(4), Kind::Attn}};
    const auto marks_follow_kinds = [&](const char* what) {
        const Worker& w = rig.held[0].worker;
        std::size_t modules = 0;
        for (const TaskStep& step : w.steps.steps) {
            if (step.op != TaskStep::Op::Module) continue;
            ++modules;
            const Module& m = w.population.begin()[step.index];
            EXPECT_EQ(m.id(), step.module) << what;
            EXPECT_EQ(step.overwrites, vantel_dsp::modules::writes_whole_blocks(m.kind()))
                << what << " " << step.module.value;
            EXPECT_EQ(step.stride, step.overwrites ? m.lane_capacity() : 0u) << what << " " << step.module.value;
        }
        return modules;
    };
    const Patch first{{1, 2, 3, 4}, {{1, 2}, {2, 4}}, {}};
    rig.make_modules(first);
    rig.assign(placed(first, {{1, 2, 3, 4}}));
    ASSERT_FALSE(rig.block());
    EXPECT_EQ(marks_follow_kinds("four modules"), 4u);
    // Without the mixer and the dispatcher the declick and the attenuator sit elsewhere, the
    // declick now four lanes wide.
    const Patch rest{{2, 4}, {{2, 4}}, {{2, StreamShape{1, 4, 1}}}};
    rig.assign(placed(rest, {{2, 4}}));
    ASSERT_FALSE(rig.block());
    EXPECT_EQ(marks_follow_kinds("two modules"), 2u);
    const Worker& w = rig.held[0].worker;
    const auto declick = w.population.index_of(M(2));
    ASSERT_TRUE(declick.has_value());
    EXPECT_EQ(w.population.begin()[*declick].lane_capacity(), 4u) << "the declick runs the lanes it was given";
}

// The loop a block takes is settled for the block by whether the worker asks for its modules'
// parts ahead, whether any ramp runs and what it may take from the steps as they were bound;
// each renders what the others do. A constant through a mixer whose level glides, a whole-block
// writer and a wide mixer, rendered with the requests ahead as bound (none, for so few modules)
// and with them forced on, with each module found by its position, and with the marks asked
// for, through blocks before, during and after two glides.
TEST(WorkerSteps, EveryLoopOfABlockRendersTheSameSamples) {
    const Patch p{{1, 2, 3, 4}, {{1, 2}, {2, 3}, {3, 4}, {1, 4, 0, 1}}, {{4, StreamShape{2, 3, 1}}}};
    struct Loop {
        bool prefetch = false;
        bool by_position = false;
        bool marks = false;
    };
    const auto render = [&](Loop loop) {
        Rig rig(1);
        rig.kinds = {{M(1), Kind::Value}, {M(3), Kind::Declick}};
        rig.make_modules(p);
        rig.assign(placed(p, {{1, 2, 3, 4}}));
        EXPECT_FALSE(rig.block());
        Worker& w = rig.held[0].worker;
        EXPECT_FALSE(w.steps.prefetch) << "a patch this small is bound without the requests";
        EXPECT_FALSE(w.steps.marks) << "a worker alone marks no socket ready";
        EXPECT_EQ(w.steps.bound_members, w.population.begin());
        w.steps.prefetch = loop.prefetch;
        if (loop.by_position) w.steps.bound_members = nullptr;
        w.steps.marks = loop.marks;
        std::size_t ramping = 0, still = 0;
        for (const float level : {0.25f, 0.8f}) {
            for (int b = 0; b < 4; ++b, ++still) EXPECT_FALSE(rig.block());
            (void)rig.controls[0].send(WorkerMessage{WorkerMessage::Param{M(2), ParamId{0}, F(level)}});
            for (int b = 0; b < 4096; ++b) {
                EXPECT_FALSE(rig.block());
                if (w.smoother.ramps().size() == 0) break;
                ++ramping;
            }
            EXPECT_EQ(w.smoother.ramps().size(), 0u) << "the glide to " << level << " ends";
        }
        EXPECT_GT(ramping, 8u) << "blocks with a ramp running";
        EXPECT_GT(still, 0u);
        return rig.wired;
    };
    const auto bound = render({});
    EXPECT_EQ(bound, render({.prefetch = true})) << "with the requests ahead";
    EXPECT_EQ(bound, render({.by_position = true})) << "each module found by its position";
    EXPECT_EQ(bound, render({.prefetch = true, .by_position = true})) << "both";
    EXPECT_EQ(bound, render({.marks = true})) << "with the marks asked for";
    // The glides are heard on the way: the mixer's level took values between its settings.
    const auto& glided = bound.at(socket(p, 2));
    const std::set<std::uint32_t> levels(glided.begin(), glided.end());
    EXPECT_GT(levels.size(), 16u) << "the mixer's block follows its glides";
}

// A block's clears go through each socket's records as the pool found them once; a change of
// the pool's tables between blocks (sockets added, one reshaped onto a region of its own, the
// arena compacted onto fresh records) must send the next block's clears to the records the
// pool names now, and leave the renders as a pool never changed renders them.
TEST(WorkerSteps, AfterAChangeOfThePoolsTablesEachClearReachesItsSocketsRecordsAsTheyAreNow) {
    const Patch p{{1, 2, 3, 4}, {{1, 2}, {2, 3}, {3, 4}, {1, 4, 0, 1}}, {{4, StreamShape{2, 3, 1}}}};
    const auto sites_stand = [&](Rig& rig, const char* what) {
        const Worker& w = rig.held[0].worker;
        EXPECT_EQ(w.steps.sites_layout, rig.pool->layout()) << what;
        std::size_t clears = 0;
        for (const TaskStep& step : w.steps.steps) {
            if (step.op != TaskStep::Op::Module) continue;
            for (std::uint32_t i = 0; i < step.clears; ++i, ++clears) {
                const RailSocket s = w.steps.sockets[step.first + i];
                const BufferPool::ClearSite& site = w.steps.sites[step.first + i];
                EXPECT_EQ(site.socket, s.index) << what;
                // The owned test of the loop's walk compares the region with the step's stride.
                EXPECT_EQ(site.stride, step.stride) << what << ", socket " << s.index;
                EXPECT_EQ(site.region, &rig.pool->region_fill(s)) << what << ", socket " << s.index;
                // The loop clears through the step's own pointer: it must reach the same site.
                EXPECT_EQ(&step.sites[i], &site) << what << ", socket " << s.index;
            }
        }
        EXPECT_GT(clears, 0u) << what;
    };
    struct Change {
        const char* what;
        void (*apply)(BufferPool&);
    };
    const Change changes[] = {
        {"nothing", [](BufferPool&) {}},
        {"sockets added", [](BufferPool& pool) { pool.ensure_capacity(pool.socket_count() + 3); }},
        {"the arena compacted",
         [](BufferPool& pool) {
             // A socket added and widened leaves its first block's room behind for the compaction
             // to take back, which gives every socket a record of its own in a fresh table.
             const RailSocket added{pool.socket_count()};
             pool.ensure_capacity(pool.socket_count() + 1);
             pool.set_shape(added, StreamShape{1, 4, 1});
             pool.compact();
         }},
    };
    std::optional<std::map<RailSocket, std::vector<std::uint32_t>>> unchanged;
    for (const Change& change : changes) {
        Rig rig(1);
        rig.kinds = {{M(1), Kind::Value}, {M(3), Kind::Declick}};
        rig.make_modules(p);
        rig.assign(placed(p, {{1, 2, 3, 4}}));
        for (int b = 0; b < 3; ++b) ASSERT_FALSE(rig.block()) << change.what;
        sites_stand(rig, change.what);
        const std::uint64_t before = rig.pool->layout();
        change.apply(*rig.pool);
        if (std::string_view(change.what) != "nothing") {
            EXPECT_NE(rig.pool->layout(), before) << change.what << " is a new layout";
        }
        for (int b = 0; b < 3; ++b) ASSERT_FALSE(rig.block()) << change.what;
        sites_stand(rig, change.what);
        if (!unchanged) unchanged = rig.wired;
        EXPECT_EQ(rig.wired, *unchanged) << change.what;
    }
    // A socket reshaped wider moves onto a fresh region of its own: its clears reach that one.
    Rig rig(1);
    rig.kinds = {{M(1), Kind::Value}, {M(3), Kind::Declick}};
    rig.make_modules(p);
    rig.assign(placed(p, {{1, 2, 3, 4}}));
    ASSERT_FALSE(rig.block());
    const RailSocket widened = socket(p, 2);
    const vantel_dsp::buffer::RegionFill* was = &rig.pool->region_fill(widened);
    rig.pool->set_shape(widened, StreamShape{1, 4, 1});
    EXPECT_NE(&rig.pool->region_fill(widened), was);
    ASSERT_FALSE(rig.block());
    sites_stand(rig, "a socket reshaped");
    // A pool moved into another is known by a layout of its own.
    BufferPool from = BufferPool::for_preset(SubBlockPreset::Samples64);
    const std::uint64_t was_layout = from.layout();
    const BufferPool moved = std::move(from);
    EXPECT_NE(moved.layout(), was_layout);
    EXPECT_NE(moved.layout(), 0u);
}

// A whole-block writer's clears pass over the regions that hold its own last block. One that
// another publication took since (here the writer's own socket published a lane at another
// stride, which leaves samples where the writer's lanes do not lie) is cleared before the writer
// runs, or those samples stay in its block: with the region taken between blocks, every
// sub-block reads as where nothing took it. The writer's one output is its step's last clear;
// with the members found by their positions the loop clears through the sockets instead.
TEST(WorkerSteps, AWholeBlockWritersRegionTakenSinceItsLastBlockIsClearedBeforeItRuns) {
    const Patch p{{1, 2, 3}, {{1, 2}, {2, 3}}, {{2, StreamShape{1, 4, 1}}}};
    struct Case {
        const char* what;
        Kind kind;
        bool by_position;
    };
    const Case cases[] = {
        {"declick", Kind::Declick, false},
        {"declick found by its position", Kind::Declick, true},
        {"attenuator", Kind::Attn, false},
        {"mixer", Kind::Mixer, false},
    };
    for (const Case& c : cases) {
        const auto render = [&](bool take) {
            Rig rig(1);
            rig.kinds = {{M(1), Kind::Value}, {M(2), c.kind}};
            rig.make_modules(p);
            rig.assign(placed(p, {{1, 2, 3}}));
            EXPECT_FALSE(rig.block()) << c.what;
            Worker& w = rig.held[0].worker;
            EXPECT_TRUE(vantel_dsp::modules::writes_whole_blocks(c.kind)) << c.what;
            if (c.by_position) w.steps.bound_members = nullptr;
            const RailSocket s = socket(p, 2);
            std::size_t taken = 0;
            for (int b = 0; b < 6; ++b) {
                if (take && b % 2 == 1) {
                    // Lane 0 at a stride of 1: the first frames' worth of the block, which the
                    // writer's four lanes a frame share only at every fourth sample. The region
                    // is cleared first, so that what it holds is what its record names.
                    EXPECT_EQ(rig.pool->region_fill(s).stride, 4u) << c.what << ": the writer's own block";
                    rig.pool->zero_socket(s);
                    const std::span<float> block = rig.pool->write(s);
                    std::fill_n(block.begin(), rig.pool->frames(), 0.75f);
                    rig.pool->publish_socket(s, 1, 1, vantel_dsp::stream::ALL_VOICES, 0xFFFF,
                                             vantel_dsp::stream::ALL_VOICES);
                    ++taken;
                }
                EXPECT_FALSE(rig.block()) << c.what;
            }
            EXPECT_EQ(taken, take ? 3u : 0u);
            return rig.wired;
        };
        EXPECT_EQ(render(true), render(false)) << c.what;
    }
}

// A retirement between installations moves the last member into the retired one's position
// and shortens the population, so the members the steps were bound to are no longer where they
// were: the loop finds each by its position again, and the last step's lies past the end.
TEST(WorkerSteps, ARetirementBeforeTheNextInstallationLeavesEachStepToItsPosition) {
    const Patch p{{1, 2, 3}, {{1, 2}, {2, 3}}, {}};
    Rig rig(1);
    rig.make_modules(p);
    rig.assign(placed(p, {{1, 2, 3}}));
    ASSERT_FALSE(rig.block());
    (void)rig.signals[0].send(WorkerSignal{WorkerSignal::Retire{{M(1)}}});
    EXPECT_FATAL((void)rig.block(), "index out of bounds: the len is 2 but the index is 2");
}

// After each block only the listed members record readings, so the list must name exactly the
// members whose kind records them, at their positions, through installations and retirements
// that move members around; a list left unmatched sends every block down the slow walk.
TEST(WorkerViews, TheReadersListedAreExactlyTheReadingMembersAtTheirPositions) {
    Rig rig(1);
    rig.kinds = {{M(1), Kind::Mixer},  {M(2), Kind::Sampler}, {M(3), Kind::Mixer},  {M(4), Kind::Trigger},
                 {M(5), Kind::Roller}, {M(6), Kind::Declick}, {M(7), Kind::Machine}};
    struct Case {
        const char* what;
        Patch patch;
        std::vector<std::uint64_t> retired;
        std::size_t readers;
    };
    const std::vector<Case> cases = {
        {"readers among others", Patch{{1, 2, 3, 4, 5, 6}, {{1, 3}, {2, 3}}, {}}, {}, 3},
        {"a middle reader retired", Patch{{1, 3, 4, 5, 6}, {{1, 3}}, {}}, {2}, 2},
        {"the last reader retired and one added", Patch{{1, 3, 4, 6, 7}, {}, {}}, {5}, 2},
        {"no reader left", Patch{{1, 3, 6}, {{1, 3}}, {}}, {4, 7}, 0},
        {"a lone reader", Patch{{2}, {}, {}}, {1, 3, 6}, 1},
        {"only readers", Patch{{2, 4, 5, 7}, {}, {}}, {}, 4},
    };
    std::set<std::uint64_t> made;
    for (const Case& c : cases) {
        Patch fresh = c.patch;
        fresh.modules.clear();
        for (std::uint64_t m : c.patch.modules)
            if (made.insert(m).second) fresh.modules.push_back(m);
        rig.make_modules(fresh);
        if (!c.retired.empty()) {
            std::vector<ModuleId> ids;
            for (std::uint64_t m : c.retired) {
                ids.push_back(M(m));
                made.erase(m);
            }
            (void)rig.signals[0].send(WorkerSignal{WorkerSignal::Retire{std::move(ids)}});
        }
        rig.assign(placed(c.patch, {c.patch.modules}));
        ASSERT_FALSE(rig.block()) << c.what;
        const Worker& w = rig.held[0].worker;
        std::vector<std::uint32_t> reading;
        for (std::size_t i = 0; i < w.population.size(); ++i)
            if (w.population.begin()[i].reads_block()) reading.push_back(static_cast<std::uint32_t>(i));
        EXPECT_EQ(w.population.size(), c.patch.modules.size()) << c.what;
        EXPECT_EQ(reading.size(), c.readers) << c.what;
        EXPECT_EQ(w.steps.readers, reading) << c.what;
        EXPECT_EQ(w.steps.readers_of, w.population.size()) << c.what;
    }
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
