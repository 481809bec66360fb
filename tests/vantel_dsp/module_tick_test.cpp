/*
 * Runs module kinds one sample at a time and checks what they write and what state they keep. The
 * helper tick drives lane 0 with a row of optional inputs; tests that need another lane, another
 * time step or a tight output buffer call the module directly. State carries over between ticks,
 * so the order of calls within a test is part of what it checks. Where the output doesn't show
 * enough, as<>() gives access to the processor, the lanes or the kept inputs.
 */
#include "support/rate.hpp"
#include "vantel_dsp/modules/module.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "support/expect_fatal.hpp"

using namespace vantel_dsp::modules;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using K = ModuleDiscriminants;
using Row = std::vector<std::optional<float>>;

namespace {

Module make(K kind) { return Module::create(kind, ModuleId{1}); }

// The buffer is filled with 99 so that a slot the module left alone can be told from one it wrote.
// Lane 0 is the one ticked here.
std::vector<float> tick(Module& m, const Row& row, std::size_t room = 48) {
    std::vector<float> out(room, 99.0f);
    m.tick_sample_lane(0, row, vantel_test_support::kDt, out);
    return out;
}

}  // namespace

TEST(ModuleTick, FormulaKinds) {
    struct Case {
        K kind;
        Row row;
        std::vector<float> out;
    };
    // An entry of nullopt isn't the same as 0: the Vca passes 0.5 through when its second input is
    // nullopt, and multiplies to 0.25 when it is 0.5. Headroom's 1.5 is (1 - 0.25) * 2, and an
    // input of 1.5, past 1, gives 0 instead of a negative result.
    const Case cases[] = {
        {K::Vca, {}, {0.0f}},
        {K::Vca, {0.5f}, {0.5f}},
        {K::Vca, {0.5f, std::nullopt}, {0.5f}},
        {K::Vca, {0.5f, 0.5f}, {0.25f}},
        {K::Attn, {1.0f}, {0.5f}},
        {K::Attn, {}, {0.0f}},
        {K::BiUni, {}, {0.5f}},
        {K::BiUni, {-1.0f}, {0.0f}},
        {K::UniBi, {}, {-1.0f}},
        {K::UniBi, {0.75f}, {0.5f}},
        {K::Sqr, {}, {1.0f}},
        {K::Sqr, {0.25f}, {1.0f}},
        {K::Sqr, {0.5f}, {-1.0f}},
        {K::Sin, {}, {0.0f}},
        {K::Sin, {0.25f}, {std::sin(6.2831855f * 0.25f)}},
        {K::ChannelMerge, {1.0f}, {0.5f}},
        {K::ChannelSplit, {0.3f}, {0.3f, 0.3f}},
        {K::Unison, {0.2f}, {0.2f, 0.0f, 1.0f}},
        {K::Fold, {0.4f}, {0.4f}},
        {K::Stack, {}, {0.0f}},
        {K::Pan, {0.4f, 1.0f}, {0.4f}},
        {K::Headroom, {0.25f, 2.0f}, {1.5f}},
        {K::Headroom, {1.5f, 2.0f}, {0.0f}},
        {K::Value, {}, {0.5f}},
        {K::Mixer, {1.0f, std::nullopt, 2.0f}, {3.0f}},
        {K::Sampler, {1.0f}, {0.0f}},
        {K::Declick, {1.0f}, {0.0f}},
        {K::Scope, {1.0f}, {0.0f}},
    };
    for (const Case& c : cases) {
        Module m = make(c.kind);
        const auto out = tick(m, c.row);
        EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + c.out.size()), c.out) << as_ref(c.kind);
        // The slot just after the expected outputs must still hold the fill value.
        EXPECT_EQ(out[c.out.size()], 99.0f) << as_ref(c.kind) << " wrote past its outputs";
    }

    Module collector = make(K::AudioCollector);
    const float none = tick(collector, {})[0];
    EXPECT_EQ(none, 0.0f);
    // Negative zero compares equal to 0.0, so the sign of the empty sum needs its own check.
    EXPECT_TRUE(std::signbit(none));
    EXPECT_EQ(tick(collector, {1.0f, std::nullopt, 0.5f})[0], 1.5f);

    Module rx = make(K::TeleRx);
    const auto rx_out = tick(rx, {});
    EXPECT_EQ(std::vector<float>(rx_out.begin(), rx_out.begin() + 16), std::vector<float>(16, 0.0f));
}

TEST(ModuleTick, KindsWithoutOutputsWriteNothingEvenIntoNoRoom) {
    for (K kind : {K::Out, K::TeleTx, K::VoiceMeter}) {
        SCOPED_TRACE(as_ref(kind));
        Module m = make(kind);
        std::vector<float> none;
        m.tick_sample_lane(0, Row{1.0f}, 0.0f, none);
        m.tick_sample(Row{1.0f}, 0.0f, none);
        // Given room, they leave it as it was.
        std::vector<float> room(4, 99.0f);
        m.tick_sample_lane(0, Row{1.0f}, 0.0f, room);
        m.tick_sample(Row{1.0f}, 0.0f, room);
        EXPECT_EQ(room, std::vector<float>(4, 99.0f));
    }
    // With no room to write, the meter still lights the lane that sounded.
    Module meter = make(K::VoiceMeter);
    std::vector<float> none;
    meter.tick_sample_lane(0, Row{1.0f}, 0.0f, none);
    // Bit 0 stands for lane 0, which received 1.0.
    EXPECT_EQ(meter.as<VoiceMeterPack>()->processor().lit[0], 1u);
    EXPECT_EQ(meter.as<VoiceMeterPack>()->processor().lit[1], 0u);
}

TEST(ModuleTick, AnOutputRowShorterThanTheKindsOutputsIsFatal) {
    Module split = make(K::ChannelSplit);
    std::vector<float> one(1);
    // ChannelSplit has two outputs and the row has room for one, so writing entry 1 must stop the
    // program.
    EXPECT_FATAL(split.tick_sample_lane(0, Row{1.0f}, 0.0f, one),
                 "index out of range: output row entry 1 where there are 1");
}

TEST(ModuleTick, APressGoesToTheFirstLaneTicked) {
    Module trig = make(K::Trig);
    trig.resize_lanes({1, 2, 1});
    trig.set_toggle(ToggleId{0}, true);
    // The first tick uses up the press, so the tick of lane 5 below reads 0 although the toggle
    // was never set back.
    EXPECT_EQ(tick(trig, {})[0], 1.0f);
    std::vector<float> out(1);
    trig.tick_sample_lane(5, {}, 0.0f, out);
    EXPECT_EQ(out[0], 0.0f);
}

TEST(ModuleTick, KeptRowsFollowTheLanesOfOneSample) {
    Module vca = make(K::Vca);
    vca.keep_last_input(0, Row{1.0f, 2.0f, 3.0f});
    vca.keep_last_input(1, Row{std::nullopt, 4.0f});
    vca.keep_last_input(2, Row{5.0f, 6.0f});
    const auto kept = vca.as<VcaPack>()->kept_inputs();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0][0], 1.0f);
    EXPECT_EQ(kept[0][1], 2.0f);
    EXPECT_EQ(kept[1][0], std::nullopt);
    // Keeping a row for lane 0 starts a new sample and drops the three rows held before, leaving
    // one.
    vca.keep_last_input(0, Row{7.0f, 8.0f});
    EXPECT_EQ(vca.as<VcaPack>()->kept_inputs().size(), 1u);
    // Lane 1 was accepted after lane 0 above, with a row of two entries; here the row has one, so
    // reading its entry 1 is fatal.
    EXPECT_FATAL(vca.keep_last_input(1, Row{1.0f}), "index out of range: kept input 1 where there are 1");

    // A kind without inputs still keeps one row per lane, even though the rows are empty.
    Module value = make(K::Value);
    value.keep_last_input(0, Row{});
    value.keep_last_input(1, Row{});
    EXPECT_EQ(value.as<ValuePack>()->kept_inputs().size(), 2u);
}

TEST(ModuleTick, TriggerOpensAboveTheUpperAndShutsBelowTheLowerThreshold) {
    Module t = make(K::Trigger);
    t.set_param(ParamId{0}, ParamValue::F32{0.2f});
    t.set_param(ParamId{1}, ParamValue::F32{0.8f});
    std::vector<float> fired;
    // The gate opens at the first 0.9 and fires once, stays silent while open, shuts at 0.1 and
    // fires again at the last 0.9.
    for (float x : {0.0f, 0.9f, 0.9f, 0.1f, 0.9f}) fired.push_back(tick(t, {x})[0]);
    EXPECT_EQ(fired, (std::vector<float>{0.0f, 1.0f, 0.0f, 0.0f, 1.0f}));

    t.set_toggle(ToggleId{0}, true);
    // The gate is already open at 0.9, so this 1 comes from the toggle, and it lasts a single
    // tick.
    EXPECT_EQ(tick(t, {0.9f})[0], 1.0f);
    EXPECT_EQ(tick(t, {0.9f})[0], 0.0f);
}

TEST(ModuleTick, SampleAndHoldOnItsInternalClock) {
    Module snh = make(K::SampleHold);
    std::vector<int> taken;
    for (int n = 1; n <= 12; ++n) {
        std::vector<float> out(1);
        snh.tick_sample_lane(0, Row{static_cast<float>(n)}, 0.25f, out);
        // The input equals the tick number, so an output equal to n means the sample was taken on
        // this very tick and not held from an earlier one.
        if (out[0] == static_cast<float>(n)) taken.push_back(n);
    }
    // The first tick takes a sample at once. After that, steps of 0.25 add up to 1, 2 and 3 at
    // ticks 4, 8 and 12.
    EXPECT_EQ(taken, (std::vector<int>{1, 4, 8, 12}));

    Module ext = make(K::SampleHold);
    ext.set_toggle(ToggleId{0}, true);
    // With the toggle on, the second input is the clock: nothing is taken until it first rises,
    // and a clock that stays high or falls keeps the held 0.3.
    EXPECT_EQ(tick(ext, {0.3f, std::nullopt})[0], 0.0f);
    EXPECT_EQ(tick(ext, {0.3f, 1.0f})[0], 0.3f);
    EXPECT_EQ(tick(ext, {0.6f, 1.0f})[0], 0.3f);
    EXPECT_EQ(tick(ext, {0.6f, 0.0f})[0], 0.3f);
    EXPECT_EQ(tick(ext, {0.6f, 1.0f})[0], 0.6f);
}

TEST(ModuleTick, MotionFallsOverItsFadeTimeAndRisesOnChange) {
    Module motion = make(K::MotionDetector);
    motion.set_param(ParamId{0}, ParamValue::F32{0.01f});
    motion.set_sample_rate(1000.0f);
    EXPECT_EQ(tick(motion, {0.5f})[0], 1.0f);
    float level = 1.0f;
    int ticks = 0;
    // The cap of 100 ticks ends the loop if the level never reaches zero.
    while (level > 0.0f && ticks < 100) {
        level = tick(motion, {0.5f})[0];
        ++ticks;
    }
    EXPECT_EQ(level, 0.0f);
    // A fade of 0.01 seconds at 1000 samples per second is 10 ticks; one either way allows for
    // rounding.
    EXPECT_GE(ticks, 9);
    EXPECT_LE(ticks, 11);
    EXPECT_EQ(tick(motion, {0.25f})[0], 1.0f);
}

TEST(ModuleTick, NoiseDrawsFreelyOrOnItsClockAndSeedsNewLanes) {
    Module noise = make(K::Noise);
    const float a = tick(noise, {})[0];
    const float b = tick(noise, {})[0];
    EXPECT_NE(a, b);
    EXPECT_LE(std::fabs(a), 1.0f);
    // A patched clock holds the value until it rises.
    const float held = tick(noise, {0.0f})[0];
    EXPECT_EQ(held, b);
    EXPECT_NE(tick(noise, {1.0f})[0], b);

    noise.resize_lanes({1, 2, 1});
    const auto* pack = noise.as<NoisePack>();
    const std::uint32_t lane1 = pack->lanes()[1].rng;
    // A new lane's seed is worked out from its index, which gives the lanes different noise.
    // Growing from two to four lanes must leave lane 1's state as it was.
    EXPECT_EQ(lane1, (1u * 0x9E3779B9u) ^ 0xDEADBEEFu);
    noise.resize_lanes({1, 4, 1});
    EXPECT_EQ(pack->lanes()[1].rng, lane1);
    EXPECT_EQ(pack->lanes()[2].rng, (2u * 0x9E3779B9u) ^ 0xDEADBEEFu);
    EXPECT_EQ(pack->lanes()[3].rng, (3u * 0x9E3779B9u) ^ 0xDEADBEEFu);
}

TEST(ModuleTick, BankDrawsOnARisingEdgeIntoItsLanesSlot) {
    Module bank = make(K::Bank);
    bank.set_param(ParamId{4}, ParamValue::F32{0.25f});
    EXPECT_EQ(tick(bank, {})[0], 0.25f);
    const float drawn = tick(bank, {1.0f})[0];
    EXPECT_NE(drawn, 0.25f);
    EXPECT_GE(drawn, 0.0f);
    EXPECT_LE(drawn, 1.0f);
    EXPECT_TRUE(bank.as<BankPack>()->processor().refresh);
    // The clock is still high, so there is no new edge and the drawn value stays.
    EXPECT_EQ(tick(bank, {1.0f})[0], drawn);
    bank.set_toggle(ToggleId{0}, true);
    // The toggle changes the output range, not the stored value: a slot at 0.25 would come out as
    // -0.5.
    EXPECT_EQ(tick(bank, {})[0], 2.0f * drawn - 1.0f);
    // Drawn values are what the module saves.
    EXPECT_NE(bank.dump(), Module::create(K::Bank, ModuleId{1}).dump());
}

TEST(ModuleTick, VoiceMeterMarksTheVoicesThatSound) {
    Module meter = make(K::VoiceMeter);
    meter.resize_lanes({1, 3, 1});
    std::vector<float> none;
    meter.tick_sample_lane(2, Row{0.5f}, 0.0f, none);
    meter.tick_sample_lane(1, Row{0.00001f}, 0.0f, none);
    meter.tick_sample_lane(0, Row{}, 0.0f, none);
    // Only voice 2 lights: 0.00001 is too faint to count and lane 0 has no input. The lanes are
    // ticked in falling order, so a later quiet lane must not clear the bit.
    EXPECT_EQ(meter.as<VoiceMeterPack>()->processor().lit[0], 1u << 2);
}

TEST(ModuleTick, LaneHooksRunOnlyWhenTheShapeChanges) {
    Module vca = make(K::Vca);
    vca.resize_lanes({2, 1, 1});
    EXPECT_TRUE(vca.as<VcaPack>()->processor().stereo);
    vca.resize_lanes({1, 1, 1});
    EXPECT_FALSE(vca.as<VcaPack>()->processor().stereo);

    Module phasor = make(K::Phasor);
    phasor.set_toggle(ToggleId{0}, true);
    phasor.resize_lanes({1, 8, 1});
    const auto* pack = phasor.as<PhasorPack>();
    std::vector<float> phases;
    for (const auto& l : pack->lanes()) phases.push_back(l.phase);
    EXPECT_EQ(phases[0], 0.0f);
    // Lane 0 starts at phase 0 and the other seven must not all share one phase.
    EXPECT_NE(std::set<float>(phases.begin() + 1, phases.end()).size(), 1u);
    phasor.resize_lanes({1, 8, 1});
    // Resizing to the same shape must leave the phases alone; running the lane hook again could
    // move them in the middle of a sound.
    for (std::size_t i = 0; i < phases.size(); ++i) EXPECT_EQ(pack->lanes()[i].phase, phases[i]);
}
