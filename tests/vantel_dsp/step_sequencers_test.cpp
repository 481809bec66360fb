/*
 * Drives the Seq and TrigSeq modules through their param, toggle, layout and load calls, runs them
 * in an EnvelopeRig, and compares outputs, lamps and saved text with fixed expected values. Input
 * 0 carries the clock; input 1, where a rig has one, carries the reset. A rig's sample count
 * carries on from one run to the next, while the index into each returned output starts again at
 * 0, so signals set between runs are written against the running count. Modules stay reachable
 * while a rig runs them, so a write between runs shows in the next. The last test checks the pan
 * functions alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "envelope_rig.hpp"
#include "support/expect_fatal.hpp"
#include "vantel_dsp/modules/data/seq.hpp"
#include "vantel_dsp/modules/data/trigseq.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/modules/shared/folded_pan.hpp"

namespace {

using namespace vantel_dsp;
using modules::Module;
using modules::ModuleDiscriminants;
using test_support::EnvelopeRig;
using test_support::Signal;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using Shape = stream::StreamShape;

Module make(ModuleDiscriminants k) { return Module::create(k, vantel_core::ids::ModuleId{3}); }

// A square clock: high for the first half of every `period` samples, from `from` on.
Signal square(std::size_t period, std::size_t from = 0) {
    // Testing s >= from first keeps the unsigned s - from from wrapping. With from = 0 the signal
    // is already high at sample 0, which the sequencers count as a rise. The lane argument is
    // ignored, so each lane gets the same clock. Capture is by value because the lambda outlives
    // this call.
    return [=](std::size_t s, std::size_t) { return s >= from && (s - from) % period < period / 2 ? 1.0f : 0.0f; };
}

// A Seq whose step i holds i, so that its output is its position.
Module numbered_seq(std::uint16_t count) {
    Module m = make(ModuleDiscriminants::Seq);
    // All 16 steps are written whatever the count, so a position beyond the played row would show
    // up as its own number in the output.
    for (std::uint64_t i = 0; i < 16; ++i) m.set_param(ParamId{i}, ParamValue::F32{static_cast<float>(i)});
    m.set_layout_param(LayoutParamId{0}, ParamValue::U16{count});
    return m;
}

// The distinct values an output takes, in order.
std::vector<float> runs(const std::vector<float>& out) {
    // Only neighbouring repeats are merged, so a value that comes back is listed again: 0, 0, 1,
    // 1, 0 gives 0, 1, 0. The exact float comparison suits outputs that are copies of stored
    // steps.
    std::vector<float> r;
    for (float x : out)
        if (r.empty() || r.back() != x) r.push_back(x);
    return r;
}

TEST(Seq, ClockEdgesStepThroughThePlayedSteps) {
    Module m = numbered_seq(4);
    EnvelopeRig rig(m, {Shape{}, Shape{}});
    // The first rise is at sample 8, then one every 16 samples up to 120: eight rises in 128
    // samples, two full turns of a row of 4, ending on step 0.
    rig.set(0, square(16, 8));
    const auto out = rig.run(128)[0];
    EXPECT_EQ(out[0], 0.0f);  // a new module plays step 0 until the first edge
    EXPECT_EQ(runs(out), (std::vector<float>{0, 1, 2, 3, 0, 1, 2, 3, 0}));
    EXPECT_EQ(out[8], 1.0f);

    // A reset rise sends it back to step 0; with a clock rise on the same sample too.
    rig.set(1, [](std::size_t s, std::size_t) { return s == 130 || s == 152 ? 1.0f : 0.0f; });
    // This run covers samples 128 to 191, so index i is sample 128 + i. Clock rises fall at 136,
    // 152, 168 and 184.
    const auto after = rig.run(64)[0];
    EXPECT_EQ(after[2], 0.0f);   // sample 130: reset alone
    // The rise at 136 had moved it to step 1. The reset wins over the clock on the shared sample:
    // the clock does not also advance it, or this would read 1.
    EXPECT_EQ(after[24], 0.0f);  // sample 152: reset and clock rise
    EXPECT_EQ(after[40], 1.0f);  // the next clock rise plays step 1
}

// A rise needs the previous value below 0.5 and the present one above it. The previous value
// starts out low, so a clock that is high on the first sample counts as a rise.
TEST(Seq, RisesAreStrictCrossingsOfOneHalf) {
    struct Case {
        const char* what;
        std::vector<float> clock;
        float last;
    };
    const Case cases[] = {
        {"0, 0.5, 1 never rises", {0.0f, 0.5f, 1.0f}, 0.0f},
        {"a clock held high rises once", {1.0f, 1.0f, 1.0f}, 1.0f},
        {"high, low, high rises twice", {1.0f, 0.0f, 1.0f}, 2.0f},
        {"exactly one half is not high", {0.5f, 0.0f, 0.5f}, 0.0f},
        {"a NaN never rises", {std::nanf(""), 1.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Module m = numbered_seq(16);
        EnvelopeRig rig(m, {Shape{}});
        // Past its end a clock holds its last value, so the remaining samples add no edges and
        // back() reads the final position.
        rig.set(0, [&](std::size_t s, std::size_t) { return c.clock[std::min(s, c.clock.size() - 1)]; });
        EXPECT_EQ(rig.run(64)[0].back(), c.last);
    }
    // An unpatched clock is absent, not low: nothing moves.
    Module idle = numbered_seq(16);
    // nullopt leaves input 0 without a shape, which is how the rig describes an unpatched input.
    EnvelopeRig none(idle, {std::nullopt});
    EXPECT_EQ(runs(none.run(64)[0]), std::vector<float>{0.0f});
}

TEST(Seq, LanesShareOnePositionSteppedLaneAfterLane) {
    // Two lanes at different levels: each lane's step sees the other's value as the last one.
    Module m = numbered_seq(16);
    m.resize_lanes(Shape{2, 1, 1});
    EnvelopeRig rig(m, {Shape{2, 1, 1}}, Shape{2, 1, 1});
    rig.set_live(0, 2);
    // Within a sample lane 0 goes first: its 1 follows the 0 left by lane 1, which is a rise, and
    // lane 1 then puts the stored value back to 0. The steady signals therefore advance the row
    // once per sample, reaching step 1 at sample 0 and step 4 at sample 3.
    rig.set(0, [](std::size_t, std::size_t l) { return l == 0 ? 1.0f : 0.0f; });
    const auto out = rig.run(8);
    EXPECT_EQ(out[0][0], 1.0f);
    EXPECT_EQ(out[0][3], 4.0f);
    // Lane 1 never rises itself, yet it reads step 4 because it plays the shared position after
    // lane 0 has moved it.
    EXPECT_EQ(out[1][3], 4.0f);

    // The same clock on both lanes advances once per edge.
    Module same = numbered_seq(16);
    same.resize_lanes(Shape{2, 1, 1});
    EnvelopeRig both(same, {Shape{2, 1, 1}}, Shape{2, 1, 1});
    both.set_live(0, 2);
    both.set(0, square(8));
    const auto o = both.run(32);
    // Rises come at 0, 8, 16 and 24. On each, lane 1 finds the 1 that lane 0 has just stored, so
    // it sees no crossing and the count is 4, not 8.
    EXPECT_EQ(o[0][31], 4.0f);
    EXPECT_EQ(o[1][31], 4.0f);
}

TEST(Seq, LampsAndStepCountWrites) {
    Module m = numbered_seq(16);
    auto& seq = m.as<modules::SeqPack>()->processor();
    // Bit i of the lamp mask stands for step i, so a new module shows step 0 lit before any clock.
    EXPECT_EQ(seq.leds.current, 1u);
    EnvelopeRig rig(m, {Shape{}});
    rig.set(0, square(8));
    rig.run(64);  // rises at 0, 8, .. 56: step 8
    EXPECT_EQ(seq.position, 8u);
    EXPECT_EQ(seq.leds.current, 1u << 8);

    // A shorter row keeps the position while it still fits: step 8 lies inside 12. In a row of 3
    // it does not, and the position goes to 0 rather than wrapping to 8 % 3 = 2.
    m.set_layout_param(LayoutParamId{0}, ParamValue::U16{12});
    EXPECT_EQ(seq.position, 8u);
    m.set_layout_param(LayoutParamId{0}, ParamValue::U16{3});
    EXPECT_EQ(seq.position, 0u);
    EXPECT_EQ(seq.leds.current, 1u);
    // The jump back to step 0 must also be recorded in the accumulated lamps, not just in the
    // current one.
    EXPECT_NE(seq.leds.accumulated & 1u, 0u);

    // A step written between clocks reaches the output at once.
    m.set_param(ParamId{0}, ParamValue::F32{0.25f});
    // A low clock gives no edges, so the position stays at 0 and the first sample can only show
    // the new value of that step.
    rig.set(0, test_support::constant(0.0f));
    EXPECT_EQ(rig.run(64)[0][0], 0.25f);

    // Every lamp lit inside a block reaches that block's reading.
    Module lit = numbered_seq(16);
    EnvelopeRig watched(lit, {Shape{}});
    // Watching has to be on before the run for drain() to have a lamp reading to return.
    watched.watch();
    watched.set(0, square(8));
    watched.run(64);
    auto events = watched.drain();
    ASSERT_EQ(events.size(), 1u);
    const auto& lamps = std::get<ViewPayload::Lamps>(events[0].payload.v).rows.readings();
    ASSERT_EQ(lamps.size(), 1u);
    // Bits 0 to 8 are set. Step 0 is included although the rise on sample 0 leaves it at once, so
    // the lamp lit before the block counts too.
    EXPECT_EQ(lamps[0].first, 0x1FFu);  // step 0 and the eight steps reached
}

TEST(Seq, ContractBreachesAreFatal) {
    Module m = make(ModuleDiscriminants::Seq);
    EXPECT_FATAL(m.set_param(ParamId{0}, ParamValue::U8{1}), "a Seq step is an F32, got U8(1)");
    EXPECT_FATAL(m.set_toggle(ToggleId{2}, true), "a Seq has no toggles, not ToggleId(2)");
    EXPECT_FATAL(m.set_layout_param(LayoutParamId{0}, ParamValue::U16{17}), "17 steps, where a row plays 1 to 16");
    EXPECT_FATAL(m.set_layout_param(LayoutParamId{0}, ParamValue::U16{0}), "0 steps, where a row plays 1 to 16");
    EXPECT_FATAL(m.set_layout_param(LayoutParamId{0}, ParamValue::F32{3.0f}), "a step count is a U16, got F32(3.0)");
    // StepCount enforces the range itself, apart from the check made by the layout write.
    EXPECT_FATAL(modules::utils::StepCount<16>::make(0), "a step count is from one to the row's length");

    Module t = make(ModuleDiscriminants::TrigSeq);
    // Step k owns two ids, 2k for its switch and 2k + 1 for its ratchet. Id 3 is thus the ratchet
    // of step 1 and cannot be written as a toggle, just as id 2 cannot be written as a param.
    EXPECT_FATAL(t.set_toggle(ToggleId{3}, true),
                 "a TrigSeq toggle is a step's switch, at an even index, not ToggleId(3)");
    EXPECT_FATAL(t.set_param(ParamId{2}, ParamValue::U8{1}),
                 "a TrigSeq param is a ratchet, at an odd index, not ParamId(2)");
    EXPECT_FATAL(t.set_param(ParamId{1}, ParamValue::U16{1}), "a TrigSeq ratchet is a U8, got U16(1)");
}

// The ticks at which a TrigSeq fired, from `from` on.
std::vector<std::size_t> fired(const std::vector<float>& out, std::size_t from) {
    // Ticks are stored relative to `from`. A tick counts only when the output is exactly 1, and a
    // trigger held for several ticks would be listed once for each.
    std::vector<std::size_t> at;
    for (std::size_t i = from; i < out.size(); ++i)
        if (out[i] == 1.0f) at.push_back(i - from);
    return at;
}

TEST(TrigSeq, RatchetsSpreadOverTheLastClockInterval) {
    struct Case {
        std::uint8_t ratchet;
        std::size_t period;
        std::vector<std::size_t> at;
    };
    // A ratchet of n adds n triggers spaced by the interval divided by n + 1, rounded down: 99 / 4
    // gives 24, so 0, 24, 48 and 72. A fifth at 96 would still fit but is not fired. Ratchets 13
    // and 200 give the clock's own trigger alone at these periods, the same as 0.
    const Case cases[] = {
        {3, 100, {0, 25, 50, 75}}, {3, 99, {0, 24, 48, 72}}, {13, 40, {0}}, {0, 50, {0}}, {200, 50, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratchet);
        SCOPED_TRACE(c.period);
        Module m = make(ModuleDiscriminants::TrigSeq);
        // With a row of one step each clock plays step 0, so the single switch and ratchet set
        // here apply to every interval.
        m.set_layout_param(LayoutParamId{0}, ParamValue::U16{1});
        m.set_toggle(ToggleId{0}, true);
        m.set_param(ParamId{1}, ParamValue::U8{c.ratchet});
        EnvelopeRig rig(m, {Shape{}});
        rig.set(0, [&](std::size_t s, std::size_t) { return s % c.period == 0 ? 1.0f : 0.0f; });
        const auto out = rig.run(4 * c.period)[0];
        // The first rise only starts the measurement: one trigger alone.
        EXPECT_EQ(fired(std::vector<float>(out.begin(), out.begin() + static_cast<long>(c.period)), 0),
                  std::vector<std::size_t>{0});
        // From the second rise on, the interval just measured is there to be divided, so this
        // window is the first that can hold ratchets.
        EXPECT_EQ(fired(std::vector<float>(out.begin() + static_cast<long>(c.period),
                                           out.begin() + static_cast<long>(2 * c.period)),
                        0),
                  c.at);
    }
}

TEST(TrigSeq, StepsFireAsTheyAreSwitched) {
    Module m = make(ModuleDiscriminants::TrigSeq);
    m.set_layout_param(LayoutParamId{0}, ParamValue::U16{4});
    // Only switches are set. Ratchets stay at their default of 0, so a played step fires once at
    // most.
    for (std::uint64_t k : {0u, 1u, 3u}) m.set_toggle(ToggleId{2 * k}, true);
    EnvelopeRig rig(m, {Shape{}, Shape{}});
    rig.set(0, square(10));
    // Rises at 0, 10, .. 60 play steps 1, 2, 3, 0, 1, 2, 3: step 2 is off.
    EXPECT_EQ(fired(rig.run(64)[0], 0), (std::vector<std::size_t>{0, 20, 30, 40, 60}));
    // A reset alone (at 65) fires nothing and the next rise plays step 1; reset and clock on one
    // tick (at 80) fire step 0.
    rig.set(1, [](std::size_t s, std::size_t) { return s == 65 || s == 80 ? 1.0f : 0.0f; });
    auto& ts = m.as<modules::TrigSeqPack>()->processor();
    // Samples 64 to 127, with rises at 70, 80, 90, 100, 110 and 120 playing steps 1, 0, 1, 2, 3
    // and 0. Step 2 is off, so index 36 is absent, and the row ends on step 0 as the lamp
    // confirms.
    EXPECT_EQ(fired(rig.run(64)[0], 0), (std::vector<std::size_t>{6, 16, 26, 46, 56}));
    EXPECT_EQ(ts.leds.current, 1u << 0);
}

TEST(TrigSeq, ReadsNameTheStepAnIdFallsIn) {
    Module m = make(ModuleDiscriminants::TrigSeq);
    // Odd steps are lit; step k ratchets 10 + k.
    for (std::uint64_t k = 0; k < 16; ++k) {
        m.set_toggle(ToggleId{2 * k}, k % 2 == 1);
        m.set_param(ParamId{2 * k + 1}, ParamValue::U8{static_cast<std::uint8_t>(10 + k)});
    }
    const auto& state = m.as<modules::TrigSeqPack>()->state();
    struct Case {
        std::uint64_t id;
        bool toggle;
        std::uint8_t ratchet;
    };
    // Reads accept ids of either parity, unlike writes. A toggle read uses step id / 2, a param
    // read (id - 1) / 2 with id 0 going to step 0. So id 2 gives the switch of step 1, which is
    // lit, but the ratchet of step 0, which is 10.
    const Case cases[] = {{0, false, 10}, {1, false, 10}, {2, true, 10},  {3, true, 11},
                          {4, false, 11}, {5, false, 12}, {30, true, 24}, {31, true, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(state.get_toggle(ToggleId{c.id}), c.toggle);
        EXPECT_EQ(state.get_param(ParamId{c.id}), ParamValue{ParamValue::U8{c.ratchet}});
    }
    // Past the row, both kinds hold the program to its own ids.
    for (std::uint64_t id : {32u, 33u, 1000u}) {
        SCOPED_TRACE(id);
        const std::string trig = "index out of range: id " + std::to_string(id) + " of a TrigSeq with 32";
        EXPECT_FATAL((void)state.get_toggle(ToggleId{id}), trig);
        EXPECT_FATAL((void)state.get_param(ParamId{id}), trig);
        EXPECT_FATAL((void)make(ModuleDiscriminants::Seq).param_setting(ParamId{id}),
                     "index out of range: step " + std::to_string(id) + " of a Seq with 16");
    }
}

std::uint16_t count_of(Module& m) {
    // as() gives null for a module of another kind, which picks the branch. The module must be one
    // of the two sequencers, as the second result is dereferenced directly.
    if (auto* seq = m.as<modules::SeqPack>()) return seq->state().count.get();
    return m.as<modules::TrigSeqPack>()->state().count.get();
}

TEST(StepSequencers, SavedShapes) {
    const std::string sixteen = "(0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0)";
    EXPECT_EQ(make(ModuleDiscriminants::Seq).dump(), "(steps:" + sixteen + ",count:8)");
    const std::string off = "(active:false,ratchet:0)";
    std::string offs = "(";
    for (int i = 0; i < 16; ++i) offs += (i ? "," : "") + off;
    EXPECT_EQ(make(ModuleDiscriminants::TrigSeq).dump(), "(steps:" + offs + "),count:8)");

    const std::string untagged = "data did not match any variant of untagged enum StateFile";
    struct Case {
        ModuleDiscriminants kind;
        std::string text;
        std::string error;  // empty: reads, with `count`
        std::uint16_t count;
    };
    // A row saved with a count must hold exactly 16 steps and a count from 1 to 16; unknown fields
    // such as extra are ignored. A bracketed list without a count may be shorter, and its length
    // becomes the count, so two steps read as count 2.
    const Case cases[] = {
        {ModuleDiscriminants::Seq, "(steps:[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16],count:16,extra:1)", "", 16},
        {ModuleDiscriminants::Seq, "(steps:[0.5,-0.5])", "", 2},
        {ModuleDiscriminants::Seq, "([0.5,-0.5,0.25])", "", 3},
        {ModuleDiscriminants::Seq, "(steps:[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],count:4)", untagged, 0},
        {ModuleDiscriminants::Seq, "(steps:" + sixteen + ",count:0)", untagged, 0},
        {ModuleDiscriminants::Seq, "(steps:" + sixteen + ",count:17)", untagged, 0},
        {ModuleDiscriminants::Seq, "(steps:" + sixteen + ")", untagged, 0},
        {ModuleDiscriminants::Seq, "(steps:[0.5],count:3)", untagged, 0},
        {ModuleDiscriminants::Seq, "(steps:[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0])",
         "a row of 20 steps, where a row plays 1 to 16", 0},
        {ModuleDiscriminants::Seq, "(steps:[])", "a row of 0 steps, where a row plays 1 to 16", 0},
        {ModuleDiscriminants::Seq, "(steps:[0.5,NaN])", "a step holds a number that is not finite", 0},
        {ModuleDiscriminants::TrigSeq,
         "(steps:[(active:true,ratchet:3),(active:false,ratchet:0),(active:true,ratchet:200),"
         "(active:false,ratchet:0),(active:true,ratchet:1)])",
         "", 5},
        {ModuleDiscriminants::TrigSeq, "(steps:((on:true,ratchet:3)))", untagged, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Module m = make(c.kind);
        // 7 differs from the default of 8 and from each count expected below, so a load that
        // failed halfway or changed nothing can be told apart.
        m.set_layout_param(LayoutParamId{0}, ParamValue::U16{7});
        const auto read = m.load(c.text);
        const std::uint16_t count = count_of(m);
        if (c.error.empty()) {
            ASSERT_TRUE(read.ok()) << read.error().message;
            EXPECT_EQ(count, c.count);
        } else {
            ASSERT_FALSE(read.ok());
            const std::string& msg = read.error().message;
            // Only the end of the message is compared, so text in front of the error is allowed.
            // The min keeps the subtraction from wrapping when the message is the shorter one; the
            // comparison then fails instead of substr throwing.
            EXPECT_EQ(msg.substr(msg.size() - std::min(msg.size(), c.error.size())), c.error);
            EXPECT_EQ(count, 7);  // the settings it had
        }
    }
    Module old = make(ModuleDiscriminants::Seq);
    ASSERT_TRUE(old.load("(steps:[0.5,-0.5])").ok());
    EXPECT_EQ(old.as<modules::SeqPack>()->state().steps[1], -0.5f);
    // Steps missing from a short list are filled with 0.
    EXPECT_EQ(old.as<modules::SeqPack>()->state().steps[2], 0.0f);
    Module ts = make(ModuleDiscriminants::TrigSeq);
    ASSERT_TRUE(ts.load("(steps:[(active:true,ratchet:200)])").ok());
    // Loading keeps a ratchet of 200 as it was saved, even though it plays like 0 at the clock
    // period tried above.
    EXPECT_EQ(ts.as<modules::TrigSeqPack>()->state().steps[0].ratchet, 200);
}

TEST(FoldedPan, GainsSumToTwoAndSplitInvertsThem) {
    using modules::utils::folded_pan_gains;
    using modules::utils::folded_pan_split;
    struct Gains {
        float pan, left, right;
    };
    for (const Gains& g :
         {Gains{-2.0f, 2.0f, 0.0f}, Gains{-1.0f, 2.0f, 0.0f}, Gains{0.0f, 1.0f, 1.0f}, Gains{1.0f, 0.0f, 2.0f}}) {
        const auto [l, r] = folded_pan_gains(g.pan);
        EXPECT_NEAR(l, g.left, 1e-6f);
        EXPECT_NEAR(r, g.right, 1e-6f);
    }
    // 0.125 is exact in binary, so the sum reaches 1.0 without drift and the right end is tested
    // too.
    for (float p = -1.0f; p <= 1.0f; p += 0.125f) {
        const auto [l, r] = folded_pan_gains(p);
        EXPECT_NEAR(l + r, 2.0f, 1e-6f);
    }
    struct Split {
        float left, right, mid, pan;
    };
    // mid is half the sum of the sides, with a negative side taken as 0: -1 and 1 give 0.5 and pan
    // 1. Silence gives pan 0 rather than a division by zero. For 1 and 0.5 the left gain is 1 /
    // 0.75 = 1.333 at pan -0.303, so the gains are not linear in pan.
    for (const Split& s : {Split{1, 1, 1, 0}, Split{2, 0, 1, -1}, Split{0, 2, 1, 1}, Split{1, 0.5f, 0.75f, -0.3029560f},
                           Split{0, 0, 0, 0}, Split{-1, -2, 0, 0}, Split{-1, 1, 0.5f, 1}}) {
        const auto [mid, pan] = folded_pan_split(s.left, s.right);
        EXPECT_NEAR(mid, s.mid, 1e-6f);
        EXPECT_NEAR(pan, s.pan, 1e-5f);
        // Negative sides are flattened to 0 by the split and cannot be rebuilt, so the round trip
        // holds for the other cases alone.
        if (s.left >= 0 && s.right >= 0) {
            const auto [l, r] = folded_pan_gains(pan);
            EXPECT_NEAR(mid * l, s.left, 1e-5f);
            EXPECT_NEAR(mid * r, s.right, 1e-5f);
        }
    }
}

}  // namespace
