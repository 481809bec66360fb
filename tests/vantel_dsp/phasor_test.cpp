/*
 * Checks the phasor, a 0 to 1 ramp generator, along two routes. KindRig runs whole blocks through
 * rail sockets, which covers cords, voices and the carry from block to block, while tick_rows
 * feeds one row of control inputs per sample and returns the output samples. In both, the output
 * is the phase before that sample's increment, so a fresh module gives 0 first and the rise shows
 * at the second sample. The phase lives in the module, so successive runs on one module continue
 * from each other. The last test covers parameter limits and the saved text record.
 */
#include "vantel_dsp/modules/generator/phasor.hpp"
#include "support/rate.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kind_rig.hpp"

using namespace vantel_dsp;
using modules::Module;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using K = modules::ModuleDiscriminants;
using test_support::KindRig;
using test_support::Row;
using test_support::tick_rows;
using R = rail::RailSocket;

namespace {

using vantel_test_support::kDt;
constexpr float kInc = 0.0059325625f;  // 261.626 Hz at 44,100 Hz
constexpr auto none = std::nullopt;

Module phasor() { return Module::create(K::Phasor, vantel_core::ids::ModuleId{1}); }

// Inputs in processor order: CV, PM, FM, R.
Row in(std::optional<float> cv, std::optional<float> pm = none, std::optional<float> fm = none,
       std::optional<float> r = none) {
    return {cv, pm, fm, r};
}

}  // namespace

TEST(Phasor, UnpatchedRampThroughTheBlockLoop) {
    KindRig rig({{1, 1, 1}});
    Module m = phasor();
    rig.wire_out(m, R{0});
    rig.run(m, kDt);
    EXPECT_EQ(rig.live(R{0}), 1u);
    const auto ramp = rig.lane(R{0}, 0);
    EXPECT_EQ(ramp[0], 0.0f);
    EXPECT_EQ(ramp[1], kInc);
    // This holds only while the block stays short of a wrap: 168 steps reach about 0.9967 and the
    // 169th passes 1. The tolerance absorbs rounding from repeated addition.
    for (std::size_t k = 1; k < ramp.size(); ++k) EXPECT_NEAR(ramp[k] - ramp[k - 1], kInc, 1e-6f) << k;
    // The next block carries on from the phase the last one reached.
    const float last = ramp.back();
    rig.run(m, kDt);
    EXPECT_NEAR(rig.at(R{0}, 0, 0) - last, kInc, 1e-6f);
}

TEST(Phasor, PitchFactor) {
    struct Case {
        float cv;
        float factor;
    };
    // The factor is 2 to the power of the CV, so 3 gives 8 and -1 gives 0.5. Large input is held
    // at 2^126, and NaN takes the low end, 2^-126, the smallest normal float, so the result stays
    // finite and above zero.
    const Case cases[] = {{0.0f, 1.0f}, {1.0f, 2.0f},         {-1.0f, 0.5f},      {12.0f, 4096.0f},
                          {3.0f, 8.0f}, {-126.0f, 0x1p-126f}, {200.0f, 0x1p126f}, {std::nanf(""), 0x1p-126f}};
    // Whole octaves are compared exactly, and NaN can sit in the same table because the factor is
    // compared, not the input.
    for (const Case& c : cases) EXPECT_EQ(modules::phasor::pitch_factor(c.cv), c.factor) << c.cv;
    // The quartic bends between octaves close to 2^f.
    for (float f : {0.25f, 0.5f, 0.75f}) EXPECT_NEAR(modules::phasor::pitch_factor(f), std::exp2(f), 2e-4f) << f;
}

TEST(Phasor, ControlInputsPerSample) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::vector<float> out;
    };
    const float twice = kDt * (1.0f * (261.626f * 2.0f));
    // FM scales the rate by 1 + FM, so -1 stops the phase and -2 runs it backwards from 0 to 1 -
    // kInc. PM is added after the phase, which is why its third sample, with PM unpatched, reads 2
    // x kInc. R resets on crossing from below 0.5: 0.4 to 0.6 does, but 0.5 already counts as
    // high.
    const Case cases[] = {
        {"CV +1 doubles the rise", {in(1.0f), in(1.0f)}, {0.0f, twice}},
        {"CV -1 halves it", {in(-1.0f), in(-1.0f)}, {0.0f, kDt * (261.626f * 0.5f)}},
        {"FM -1 freezes the phase",
         {in(none, none, -1.0f), in(none, none, -1.0f), in(none, none, -1.0f)},
         {0.0f, 0.0f, 0.0f}},
        {"FM -2 runs backwards and wraps", {in(none, none, -2.0f), in(none, none, -2.0f)}, {0.0f, 1.0f - kInc}},
        {"FM +1 doubles", {in(none, none, 1.0f), in(none, none, 1.0f)}, {0.0f, kDt * (2.0f * 261.626f)}},
        {"PM shifts the output, not the phase",
         {in(none, 0.25f), in(none, 0.25f), in(none)},
         {0.25f, 0.25f + kInc, 2 * kInc}},
        {"PM wraps below zero", {in(none, -0.25f)}, {0.75f}},
        {"R rising resets on the sample it rises",
         {in(none, 0.1f, none, 0.0f), in(none, 0.1f, none, 0.0f), in(none, 0.1f, none, 1.0f),
          in(none, 0.1f, none, 1.0f)},
         {0.1f, 0.1f + kInc, 0.1f, 0.1f + kInc}},
        {"R 0.4 to 0.6 resets", {in(none, none, none, 0.4f), in(none, none, none, 0.6f)}, {0.0f, 0.0f}},
        {"R 0.5 to 0.6 does not", {in(none, none, none, 0.5f), in(none, none, none, 0.6f)}, {0.0f, kInc}},
    };
    for (const Case& c : cases) {
        // A new module for each case starts the phase at 0, which the expected values depend on.
        Module m = phasor();
        const auto got = tick_rows(m, c.rows, kDt);
        // Stops here on a length mismatch, since the loop below indexes both lists.
        ASSERT_EQ(got.size(), c.out.size()) << c.what;
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_FLOAT_EQ(got[k], c.out[k]) << c.what << " at " << k;
    }
}

TEST(Phasor, PmAtPointOneGivesPointEightFive) {
    Module m = phasor();
    m.set_param(ParamId{0}, ParamValue::F32{100.0f});
    // At 100 Hz and 0.001 s per sample the phase is 0.1 at the second row, and 0.1 - 0.25 = -0.15
    // wraps to 0.85.
    const auto got = tick_rows(m, {in(none), in(none, -0.25f)}, 0.001f);
    EXPECT_FLOAT_EQ(got[1], 0.85f);
}

TEST(Phasor, CordsIntoOneInputAreSummedWithTheirCoefficients) {
    KindRig rig({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    Module m = phasor();
    // Input 2 is FM in the processor order listed above, and the last argument is the cord's
    // coefficient.
    rig.plug(m, 2, R{1}, 0.5f);
    rig.plug(m, 2, R{2}, 0.5f);
    rig.wire_out(m, R{0});
    rig.feed_const(R{1}, 1.0f);
    rig.feed_const(R{2}, 3.0f);
    rig.run(m, kDt);
    // FM = 0.5 x 1 + 0.5 x 3 = 2: three times the base rate.
    EXPECT_FLOAT_EQ(rig.at(R{0}, 1, 0), kDt * (3.0f * 261.626f));
}

TEST(Phasor, EachVoiceFollowsItsOwnPitch) {
    KindRig rig({{1, 2, 1}, {1, 2, 1}});
    Module m = phasor();
    m.resize_lanes({1, 2, 1});
    rig.plug(m, 0, R{1});
    rig.wire_out(m, R{0});
    // Each lane's CV equals its lane number, so voice 0 stays at the base pitch and voice 1 runs
    // an octave up.
    rig.feed(
        R{1}, [](std::size_t, std::size_t lane) { return static_cast<float>(lane); }, 2);
    rig.run(m, kDt);
    EXPECT_EQ(rig.live(R{0}), 2u);
    EXPECT_FLOAT_EQ(rig.at(R{0}, 1, 0), kInc);
    EXPECT_FLOAT_EQ(rig.at(R{0}, 1, 1), kDt * (261.626f * 2.0f));
}

TEST(Phasor, AnUnconnectedSourceRunsOneVoice) {
    KindRig rig({{1, 4, 1}, {1, 4, 1}});
    Module m = phasor();
    m.resize_lanes({1, 4, 1});
    rig.plug(m, 0, R{1});
    rig.wire_out(m, R{0});
    rig.run(m, kDt);  // the CV source published nothing this block
    // Four lanes are allotted, yet a patched source with no live lanes leaves the module running
    // one voice instead of four or none.
    EXPECT_EQ(rig.live(R{0}), 1u);
}

TEST(Phasor, RandomPhases) {
    Module m = phasor();
    m.set_toggle(ToggleId{0}, true);
    const auto first = tick_rows(m, {in(none), in(none)}, kDt);
    EXPECT_EQ(first[0], 0.0f) << "a new module starts at phase 0 whatever its toggle";

    // The same module runs on, and with the toggle set the rising R jumps to a random phase
    // instead of 0.
    const auto reset = tick_rows(m, {in(none, none, none, 0.0f), in(none, none, none, 1.0f)}, kDt);
    EXPECT_GE(reset[1], 0.0f);
    EXPECT_LT(reset[1], 1.0f);

    // Growing from one lane to four must leave lane 0 running, while the three added lanes draw
    // their own starting phases.
    m.resize_lanes({1, 4, 1});
    std::vector<float> starts;
    for (std::uint64_t lane = 0; lane < 4; ++lane) starts.push_back(tick_rows(m, {in(none)}, kDt, lane)[0]);
    // The random start can lie within one increment below 1, where the next sample wraps (or, by
    // an ulp of the increment, does not): the phases agree modulo 1.
    const float apart = starts[0] - (reset[1] + kInc);
    // Subtracting the nearest integer removes a wrap: a reset at 0.998 should be followed by about
    // 0.0039, which differs from 1.0039 by a whole 1.
    EXPECT_NEAR(apart - std::round(apart), 0.0f, 1e-6f) << "lane 0 keeps its phase";
    for (std::size_t lane = 1; lane < 4; ++lane) {
        EXPECT_GE(starts[lane], 0.0f);
        EXPECT_LT(starts[lane], 1.0f);
    }
    EXPECT_NE(starts[1], starts[2]);
    EXPECT_NE(starts[2], starts[3]);

    Module plain = phasor();
    plain.resize_lanes({1, 3, 1});
    // With the toggle off, added lanes start at phase 0.
    for (std::uint64_t lane = 1; lane < 3; ++lane) EXPECT_EQ(tick_rows(plain, {in(none)}, kDt, lane)[0], 0.0f);
}

TEST(Phasor, ParametersAndSavedRecord) {
    Module m = phasor();
    EXPECT_EQ(m.dump(), "(freq:261.626,random_phase:false)");
    // A value above the range is stored as the limit, 20000. The next two calls, one with the
    // wrong value type and one with an unknown id, change nothing.
    m.set_param(ParamId{0}, ParamValue::F32{30000.0f});
    EXPECT_EQ(m.param_setting(ParamId{0}), (ParamValue{ParamValue::F32{20000.0f}}));
    m.set_param(ParamId{0}, ParamValue::U8{3});
    m.set_param(ParamId{1}, ParamValue::F32{440.0f});
    EXPECT_EQ(m.param_setting(ParamId{0}), (ParamValue{ParamValue::F32{20000.0f}}));
    EXPECT_EQ(m.param_setting(ParamId{1}), std::nullopt);

    // Loading applies the limits as well, raising 5 to 20, and skips a field it does not know.
    ASSERT_TRUE(m.load("(freq:5.0,random_phase:true,other:[1])").ok());
    EXPECT_EQ(m.dump(), "(freq:20.0,random_phase:true)");
    Module again = phasor();
    ASSERT_TRUE(again.load(m.dump()).ok());
    EXPECT_EQ(again.dump(), m.dump());

    // A missing or repeated field rejects the whole record, and the module must keep its earlier
    // settings with nothing half applied.
    for (const char* bad : {"(freq:100.0)", "(random_phase:true)", "(freq:1.0,freq:2.0,random_phase:false)"}) {
        Module keep = phasor();
        const auto read = keep.load(bad);
        EXPECT_FALSE(read.ok()) << bad;
        EXPECT_EQ(keep.dump(), "(freq:261.626,random_phase:false)") << bad;
    }
    Module keep = phasor();
    EXPECT_NE(keep.load("(freq:100.0)").error().message.find("missing field `random_phase`"), std::string::npos);
}
