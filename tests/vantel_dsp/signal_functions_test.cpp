// The kinds that only shape their input: Sin, Sqr, the polarity converters, Attn and Quantize.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kind_rig.hpp"
#include "support/rate.hpp"
#include "vantel_dsp/modules/function/sin.hpp"
#include "vantel_dsp/modules/pitch/quantize.hpp"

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
constexpr auto none = std::nullopt;

Module make(K kind) { return Module::create(kind, vantel_core::ids::ModuleId{1}); }

// Runs one row holding one input cell and returns the first output. An empty optional stands for
// an input that has no sample.
float tick1(Module& m, std::optional<float> x) { return tick_rows(m, {Row{x}}, kDt)[0]; }

// Units in the last place between two floats of the same sign.
std::int64_t ulps(float a, float b) {
    if (a == b) return 0;
    if (std::signbit(a) != std::signbit(b))
        return std::abs(std::bit_cast<std::int32_t>(a)) + std::abs(std::bit_cast<std::int32_t>(-b));
    // Neighbouring floats of one sign have neighbouring bit patterns, so the integer difference
    // counts the steps between them: 1.0f is 0x3F800000 and the next float up is 0x3F800001, a
    // distance of 1.
    return std::abs(static_cast<std::int64_t>(std::bit_cast<std::int32_t>(a)) - std::bit_cast<std::int32_t>(b));
}

// NaN never equals itself, so a plain comparison would fail the rows that expect NaN.
bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

TEST(SignalFunctions, PerSampleMaps) {
    const float nan = std::nanf("");
    struct Case {
        K kind;
        std::optional<float> x;
        float out;
    };
    // A missing input acts as 0, which gives 0 for Sin, 1 for Sqr, 0.5 for BiUni and -1 for UniBi.
    // Sqr compares the raw input with 0.5 and does not wrap it, so 1.0 and 7.0 stay at -1, and NaN
    // fails the comparison and lands there too. The converters do not clamp: BiUni maps 3 to 3 / 2
    // + 0.5 = 2. Half a turn is not an exact zero in single precision, so that row takes its
    // expected value from std::sin.
    const Case cases[] = {
        {K::Sin, 0.0f, 0.0f},     {K::Sin, 0.25f, 1.0f},    {K::Sin, 0.5f, std::sin(0.5f * 6.2831855f)},
        {K::Sin, 0.75f, -1.0f},   {K::Sin, -0.25f, -1.0f},  {K::Sin, 1.25f, std::sin(1.25f * 6.2831855f)},
        {K::Sin, none, 0.0f},     {K::Sqr, 0.0f, 1.0f},     {K::Sqr, 0.4999f, 1.0f},
        {K::Sqr, 0.5f, -1.0f},    {K::Sqr, 0.99f, -1.0f},   {K::Sqr, 1.0f, -1.0f},
        {K::Sqr, -0.5f, 1.0f},    {K::Sqr, -3.0f, 1.0f},    {K::Sqr, 7.0f, -1.0f},
        {K::Sqr, nan, -1.0f},     {K::Sqr, none, 1.0f},     {K::BiUni, -1.0f, 0.0f},
        {K::BiUni, 0.0f, 0.5f},   {K::BiUni, 1.0f, 1.0f},   {K::BiUni, 3.0f, 2.0f},
        {K::BiUni, -3.0f, -1.0f}, {K::BiUni, nan, nan},     {K::BiUni, none, 0.5f},
        {K::UniBi, 0.0f, -1.0f},  {K::UniBi, 0.5f, 0.0f},   {K::UniBi, 1.0f, 1.0f},
        {K::UniBi, 2.0f, 3.0f},   {K::UniBi, -1.0f, -3.0f}, {K::UniBi, nan, nan},
        {K::UniBi, none, -1.0f},  {K::Attn, 1.0f, 0.5f},    {K::Attn, -0.5f, -0.25f},
        {K::Attn, none, 0.0f},
    };
    for (const Case& c : cases) {
        Module m = make(c.kind);
        const float got = tick1(m, c.x);
        // The -99 in the message marks a row without an input.
        EXPECT_TRUE(same(got, c.out)) << as_ref(c.kind) << "(" << c.x.value_or(-99.0f) << ") gave " << got;
    }
    // The sine is exactly the library sine of the single-precision argument.
    Module sin = make(K::Sin);
    for (float x : {0.1f, 0.37f, -2.6f, 100.3f}) EXPECT_EQ(tick1(sin, x), std::sin(x * 6.2831855f)) << x;
}

TEST(SignalFunctions, ConvertersAreInversesOfEachOther) {
    Module bi = make(K::BiUni);
    Module uni = make(K::UniBi);
    // BiUni halves and adds 0.5, UniBi doubles and subtracts 1: 0.42 becomes 0.71 and then 0.42
    // again. The tolerance covers rounding, and 2.5 passes through 1.75 because neither side
    // clamps.
    for (float x : {-1.0f, -0.3f, 0.0f, 0.42f, 1.0f, 2.5f}) EXPECT_NEAR(tick1(uni, tick1(bi, x)), x, 1e-6f) << x;
}

TEST(SignalFunctions, AttnGain) {
    Module attn = make(K::Attn);
    attn.set_param(ParamId{0}, ParamValue::F32{0.0f});
    EXPECT_EQ(tick1(attn, 0.8f), 0.0f);
    attn.set_param(ParamId{0}, ParamValue::F32{1.0f});
    EXPECT_EQ(tick1(attn, 0.8f), 0.8f);
    // The level is clamped when it is set, so 4.0 reads back as 1.0.
    attn.set_param(ParamId{0}, ParamValue::F32{4.0f});
    EXPECT_EQ(attn.param_setting(ParamId{0}), (ParamValue{ParamValue::F32{1.0f}}));
    // A value that is not a float is ignored, even text that spells a number, and so is an unknown
    // parameter id. The level therefore stays at 1.0.
    attn.set_param(ParamId{0}, ParamValue::U8{0});
    attn.set_param(ParamId{1}, ParamValue::F32{0.0f});
    attn.set_param(ParamId{0}, ParamValue{ParamValue::Str{"0.1"}});
    EXPECT_EQ(attn.param_setting(ParamId{0}), (ParamValue{ParamValue::F32{1.0f}}));
    EXPECT_EQ(attn.param_setting(ParamId{1}), std::nullopt);
}

TEST(SignalFunctions, UnfedShapersPublishNoLiveLanes) {
    for (K kind : {K::Sin, K::Sqr, K::BiUni, K::UniBi, K::Attn, K::Quantize}) {
        KindRig rig({{1, 1, 1}, {1, 1, 1}});
        Module m = make(kind);
        rig.wire_out(m, R{0});
        rig.feed_const(R{0}, 0.3f);  // left live by an earlier block
        rig.run(m, kDt);
        // A block run without a cord leaves zero live lanes, even for kinds such as Sqr that give
        // a nonzero sample for a missing input in tick1.
        EXPECT_EQ(rig.live(R{0}), 0u) << as_ref(kind) << " without a cord";

        rig.plug(m, 0, R{1});
        // The output is made live again so that the zero below has to come from the second run and
        // not from the first.
        rig.feed_const(R{0}, 0.3f);
        rig.run(m, kDt);  // the cord's source published nothing this block
        EXPECT_EQ(rig.live(R{0}), 0u) << as_ref(kind) << " with a silent source";
    }
}

TEST(SignalFunctions, OnlyTheLiveVoicesOfTheInputAreComputed) {
    struct Case {
        K kind;
        float of_quarter;        // the output for 0.25
        float of_three_quarter;  // the output for 0.75
    };
    const Case cases[] = {
        {K::BiUni, 0.625f, 0.875f},          {K::UniBi, -0.5f, 0.5f}, {K::Sqr, 1.0f, -1.0f},
        {K::Attn, 0.125f, 0.375f},            // the default level is 0.5
        {K::Quantize, 0.25f, 10.0f / 12.0f},  // Eb is in the scale; A goes up to Bb
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(as_ref(c.kind));
        KindRig rig({{1, 4, 1}, {1, 4, 1}});
        Module m = make(c.kind);
        m.resize_lanes({1, 4, 1});
        rig.plug(m, 0, R{1});
        rig.wire_out(m, R{0});
        // Filling all four output lanes with 7 makes any lane the module fails to write show up in
        // the checks below.
        rig.feed(
            R{0}, [](std::size_t, std::size_t) { return 7.0f; }, 4);
        // Two of the four lanes are live. The values alternate by frame and by lane, so a swapped
        // lane or a shifted row gives a wrong result.
        rig.feed(
            R{1}, [](std::size_t r, std::size_t l) { return (r + l) % 2 == 0 ? 0.25f : 0.75f; }, 2);
        rig.run(m, kDt);
        ASSERT_EQ(rig.live(R{0}), 2u);
        for (std::size_t r = 0; r < rig.frames(); ++r) {
            for (std::size_t l = 0; l < 2; ++l)
                EXPECT_EQ(rig.at(R{0}, r, l), (r + l) % 2 == 0 ? c.of_quarter : c.of_three_quarter) << r << ", " << l;
            for (std::size_t l = 2; l < 4; ++l) EXPECT_EQ(rig.at(R{0}, r, l), 0.0f) << "stale lanes are cleared";
        }
    }
}

TEST(SignalFunctions, PhasorDrivesSinAndSqr) {
    KindRig rig({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    Module phasor = make(K::Phasor);
    Module sin = make(K::Sin);
    Module sqr = make(K::Sqr);
    rig.wire_out(phasor, R{0});
    rig.plug(sin, 0, R{0});
    rig.wire_out(sin, R{1});
    rig.plug(sqr, 0, R{0});
    rig.wire_out(sqr, R{2});
    phasor.set_param(ParamId{0}, ParamValue::F32{1000.0f});
    // The phasor has to run first, since the other two read the socket it writes in this block.
    rig.run(phasor, kDt);
    rig.run(sin, kDt);
    rig.run(sqr, kDt);
    EXPECT_EQ(rig.live(R{1}), 1u);
    EXPECT_EQ(rig.live(R{2}), 1u);
    for (std::size_t r = 0; r < rig.frames(); ++r) {
        const float phase = rig.at(R{0}, r, 0);
        // Exact equality works here because a single lane goes through the library sine, not the
        // vector one.
        EXPECT_EQ(rig.at(R{1}, r, 0), std::sin(phase * 6.2831855f)) << r;
        EXPECT_EQ(rig.at(R{2}, r, 0), phase < 0.5f ? 1.0f : -1.0f) << r;
    }

    // At the default frequency the sine starts 0, 0.0372668, 0.0744817.
    Module fresh = make(K::Phasor);
    // The new phasor writes to the socket that sin is already plugged into, so sin needs no
    // rewiring.
    rig.wire_out(fresh, R{0});
    rig.run(fresh, kDt);
    rig.run(sin, kDt);
    EXPECT_EQ(rig.at(R{1}, 0, 0), 0.0f);
    // Both values fit a phase step of about 0.00593 turns per frame: the sine of one step is
    // 0.0372668 and of two steps 0.0744817.
    EXPECT_NEAR(rig.at(R{1}, 1, 0), 0.0372668f, 1e-7f);
    EXPECT_NEAR(rig.at(R{1}, 2, 0), 0.0744817f, 1e-7f);
}

TEST(SignalFunctions, VectorSineStaysWithinAFewUlpsOfTheLibrarySine) {
    std::int64_t worst = 0;
    alignas(32) float args[8];
    alignas(32) float got[8];
    // Covers -4 to almost 4 turns in steps of 0.0001 turn, eight arguments per call.
    for (int i = -40000; i < 40000; i += 8) {
        for (int k = 0; k < 8; ++k) args[k] = static_cast<float>(i + k) * 0.0001f * 6.2831855f;
        modules::sin::sin8(args, got);
        for (int k = 0; k < 8; ++k) {
            const float want = std::sin(args[k]);
            // Near a zero crossing both round a tiny value; there an absolute bound is the measure.
            if (std::fabs(want) < 1e-4f) {
                EXPECT_NEAR(got[k], want, 1e-10f) << args[k];
            } else {
                // The largest error over the whole sweep is kept and checked once after the loop.
                worst = std::max(worst, ulps(got[k], want));
            }
        }
    }
    EXPECT_LE(worst, 4);

    // Arguments the reduction cannot take, and non-finite ones, are the library's.
    const float odd[8] = {1e5f, -3e7f, 1e30f, std::nanf(""), INFINITY, -INFINITY, 8192.5f, 0.0f};
    modules::sin::sin8(odd, got);
    // The sine of an infinity is NaN, so three of these eight lanes give NaN and need same(). The
    // others must match exactly, including the 0.0 that shares a call with arguments the reduction
    // cannot take.
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(same(got[k], std::sin(odd[k]))) << odd[k];
}

TEST(SignalFunctions, SinWideRowsUseTheVectorSineInGroupsOfEight) {
    // These widths cover no full group, exactly one group, one group with a lane left over, and
    // two groups with four left over.
    for (std::uint16_t voices : {1, 8, 9, 20}) {
        KindRig rig({{1, voices, 1}, {1, voices, 1}});
        Module sin = make(K::Sin);
        sin.resize_lanes({1, voices, 1});
        rig.plug(sin, 0, R{1});
        rig.wire_out(sin, R{0});
        rig.feed(
            R{1}, [](std::size_t r, std::size_t l) { return 0.013f * r - 0.07f * l; }, voices);
        rig.run(sin, kDt);
        ASSERT_EQ(rig.live(R{0}), voices);
        // Integer division rounds down to whole groups: 9 voices give 8 vector lanes and 20 give
        // 16. Lanes past that point must equal the library sine exactly, while the grouped ones
        // may differ by up to 4 ulps.
        const std::size_t vector_lanes = voices >= 8 ? voices / 8 * 8 : 0;
        for (std::size_t r = 0; r < rig.frames(); ++r)
            for (std::size_t l = 0; l < voices; ++l) {
                const float want = std::sin(rig.at(R{1}, r, l) * 6.2831855f);
                const float got = rig.at(R{0}, r, l);
                if (l < vector_lanes) {
                    EXPECT_LE(ulps(got, want), 4) << voices << " lanes, lane " << l;
                } else {
                    EXPECT_EQ(got, want) << voices << " lanes, lane " << l << " is the library's";
                }
            }
    }

    // A single-lane input feeds every lane of a wider module.
    KindRig rig({{1, 9, 1}, {1, 1, 1}, {1, 9, 1}});
    Module sin = make(K::Sin);
    sin.resize_lanes({1, 9, 1});
    rig.plug(sin, 0, R{1});
    rig.wire_out(sin, R{0});
    rig.feed_const(R{1}, 0.1f);
    rig.run(sin, kDt);
    // The live count follows the single lane that arrives, not the nine lanes the module was
    // resized to.
    EXPECT_EQ(rig.live(R{0}), 1u) << "one voice arrives";
}

TEST(SignalFunctions, SinProcessRunsOneLane) {
    std::vector<float> in;
    for (int i = 0; i < 11; ++i) in.push_back(0.09f * i - 0.4f);
    // Eleven samples make one group of eight and three left over. The 9.0 filler is outside the
    // range of a sine, so a sample that was not written stands out.
    std::vector<float> out(11, 9.0f);
    modules::sin::Sin::process(in, out);
    for (int i = 0; i < 11; ++i) {
        const float want = std::sin(in[i] * 6.2831855f);
        if (i < 8) {
            EXPECT_LE(ulps(out[i], want), 4) << i;
        } else {
            EXPECT_EQ(out[i], want) << i;
        }
    }
    // Without an input the whole output is overwritten with zeros, so the results of the previous
    // call do not survive.
    modules::sin::Sin::process(std::nullopt, out);
    EXPECT_EQ(out, std::vector<float>(11, 0.0f));
}

TEST(Quantize, SnapsToTheScale) {
    using modules::quantize::Notes;
    using modules::quantize::Quantize;
    // Index 0 is C and each step is a semitone, or 1/12 of the input's unit, so this scale is C,
    // Eb, G and Bb.
    const Notes standard{true, false, false, true, false, false, false, true, false, false, true, false};
    auto only = [](std::initializer_list<int> on) {
        Notes n{};
        for (int k : on) n[k] = true;
        return n;
    };
    struct Case {
        Notes notes;
        std::optional<float> x;
        float out;
    };
    // The input is cut down to a semitone and then moves to the nearest enabled note, upwards on a
    // tie. 0.4167 is semitone 5, two away from both 3 and 7, so it goes to 7/12 = 0.5833. The
    // search crosses octaves: 0.9167 is semitone 11 and rises to the next C at 1.0. Cutting rather
    // than rounding shows at 1.1666666, which falls just short of semitone 2 and so goes down to
    // C. With no note enabled the input passes through unchanged.
    const Case cases[] = {
        {standard, 0.0f, 0.0f},
        {standard, 0.25f, 0.25f},
        {standard, 0.0834f, 0.0f},
        {standard, 0.1667f, 0.25f},
        {standard, 0.4167f, 0.5833333f},
        {standard, 0.9167f, 1.0f},
        {standard, -0.5f, -0.4166667f},
        {standard, 1.1666666f, 1.0f},
        {standard, 0.16666667f, 0.25f},
        {standard, none, 0.0f},
        {only({7}), 0.1667f, 0.5833333f},
        {only({7}), 0.9167f, 0.5833333f},
        {only({11}), 0.4167f, 0.9166667f},
        {only({2, 4, 5, 7, 9, 10}), 0.9167f, 0.8333333f},
        {Notes{}, 0.4167f, 0.4167f},
        {Notes{}, -3.3f, -3.3f},
        // Just below zero the fraction rounds to 1.0: that is the C above, not a thirteenth note.
        {standard, -1e-8f, 0.0f},
        {standard, -0x1p-25f, 0.0f},
        {only({2}), -1e-8f, 0.16666667f},
        {only({11}), -1e-8f, -0.083333313f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Quantize::tick(c.notes, c.x), c.out) << c.x.value_or(-99.0f);
    EXPECT_TRUE(std::isnan(Quantize::tick(standard, std::nanf(""))));
}

TEST(Quantize, TogglesAndSavedRecord) {
    Module q = make(K::Quantize);
    EXPECT_EQ(q.dump(), "(notes:(true,false,false,true,false,false,false,true,false,false,true,false))");
    q.set_toggle(ToggleId{1}, true);
    q.set_toggle(ToggleId{0}, false);
    // There are twelve toggles, 0 to 11, and no parameters, so this call and the next change
    // nothing.
    q.set_toggle(ToggleId{12}, true);
    q.set_param(ParamId{0}, ParamValue::F32{1.0f});
    EXPECT_EQ(q.dump(), "(notes:(false,true,false,true,false,false,false,true,false,false,true,false))");
    // 0.05 * 12 = 0.6 is cut to semitone 0, which is off. Db is one step up and Bb two steps down,
    // so Db wins.
    EXPECT_EQ(tick1(q, 0.05f), 1.0f / 12.0f) << "Db is on, C is off";

    Module back = make(K::Quantize);
    // The saved notes differ from the defaults of a new module, so a load that did nothing would
    // fail the comparison.
    ASSERT_TRUE(back.load(q.dump()).ok());
    EXPECT_EQ(back.dump(), q.dump());
    ASSERT_TRUE(back.load("State(other:1,notes:(true,true,true,true,true,true,true,true,true,true,true,true))").ok());

    // A missing field, too few notes, square brackets in place of a tuple and a thirteenth note
    // are each refused.
    for (const char* bad :
         {"()", "(notes:(true,false))", "(notes:[true,false,false,true,false,false,false,true,false,false,true,false])",
          "(notes:(true,false,false,true,false,false,false,true,false,false,true,false,true))"}) {
        Module keep = make(K::Quantize);
        EXPECT_FALSE(keep.load(bad).ok()) << bad;
        // A refused load must leave the module as it was, here still at its defaults.
        EXPECT_EQ(keep.dump(), make(K::Quantize).dump()) << bad;
    }
}

TEST(SignalFunctions, SavedTexts) {
    struct Case {
        K kind;
        const char* text;
    };
    const Case cases[] = {{K::Sin, "()"}, {K::Sqr, "()"}, {K::BiUni, "()"}, {K::UniBi, "()"}, {K::Attn, "(amp:0.5)"}};
    for (const Case& c : cases) {
        Module m = make(c.kind);
        EXPECT_EQ(m.dump(), c.text) << as_ref(c.kind);
        ASSERT_TRUE(m.load(c.text).ok()) << as_ref(c.kind);
        EXPECT_EQ(m.dump(), c.text);
    }

    struct Load {
        const char* text;
        bool ok;
        float amp;
    };
    // Levels out of range are clamped on load and unknown fields are skipped. The record name may
    // be left out but otherwise has to be __RawState. A missing or repeated amp, or text after the
    // record, fails the load and leaves the default of 0.5.
    const Load loads[] = {{"(amp:2.5)", true, 1.0f},          {"(amp:-1)", true, 0.0f},
                          {"(amp:0.25,gain:3)", true, 0.25f}, {"__RawState(amp:0.75)", true, 0.75f},
                          {"State(amp:0.75)", false, 0.5f},   {"()", false, 0.5f},
                          {"(amp:0.1,amp:0.2)", false, 0.5f}, {"(amp:0.1) x", false, 0.5f}};
    for (const Load& l : loads) {
        Module attn = make(K::Attn);
        EXPECT_EQ(attn.load(l.text).ok(), l.ok) << l.text;
        EXPECT_EQ(attn.param_setting(ParamId{0}), (ParamValue{ParamValue::F32{l.amp}})) << l.text;
    }
    Module attn = make(K::Attn);
    // Messages start with line and column, both counted from 1, so the stray 1 in the second text
    // is at 1:2.
    EXPECT_EQ(attn.load("3").error().message, "1:1: expected `(` to open struct __RawState, found `3`");
    EXPECT_EQ(attn.load("(1:2)").error().message, "1:2: expected a field identifier, found `1`");
    EXPECT_EQ(attn.load("Attn(amp:0.75)").error().message,
              "1:1: expected struct __RawState, found the record name `Attn`");
}
