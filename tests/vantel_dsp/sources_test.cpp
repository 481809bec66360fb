// The kinds that make a signal of their own: Value, Trig, Noise, and the sample and hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "envelope_rig.hpp"
#include "kind_rig.hpp"
#include "support/rate.hpp"
#include "vantel_dsp/modules/generator/noise.hpp"
#include "vantel_dsp/modules/whole_blocks.hpp"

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

std::vector<Row> rows_of(std::initializer_list<std::optional<float>> xs) {
    std::vector<Row> rows;
    for (auto x : xs) rows.push_back(Row{x});
    return rows;
}

}  // namespace

TEST(Value, FillsEveryLiveLane) {
    struct Case {
        stream::StreamShape shape;
        std::optional<float> write;
        std::uint32_t live;
        float value;
    };
    const Case cases[] = {
        {{1, 1, 1}, none, 1, 0.5f},   {{1, 4, 1}, 0.25f, 4, 0.25f}, {{2, 3, 1}, 3.0f, 6, 1.0f},
        {{1, 1, 1}, -7.0f, 1, -1.0f}, {{1, 0, 1}, none, 0, 0.0f},
    };
    for (const Case& c : cases) {
        KindRig rig({c.shape});
        Module m = make(K::Value);
        m.resize_lanes(c.shape);
        if (c.write) m.set_param(ParamId{0}, ParamValue::F32{*c.write});
        rig.wire_out(m, R{0});
        rig.run(m, kDt);
        ASSERT_EQ(rig.live(R{0}), c.live);
        for (std::size_t r = 0; r < rig.frames(); ++r)
            for (std::size_t l = 0; l < c.live; ++l) EXPECT_EQ(rig.at(R{0}, r, l), c.value);
        if (c.live) {
            EXPECT_EQ(tick_rows(m, {Row{}}, kDt)[0], c.value);
        }
    }

    Module m = make(K::Value);
    EXPECT_EQ(m.dump(), "(value:0.5)");
    ASSERT_TRUE(m.load("(value:2.5)").ok());
    EXPECT_EQ(m.dump(), "(value:1.0)");
    EXPECT_FALSE(m.load("(other:0.1)").ok());
    EXPECT_FALSE(m.load("(value:0.1,value:0.2)").ok());
    EXPECT_EQ(m.dump(), "(value:1.0)");
}

TEST(Trig, OnePressOnePulse) {
    KindRig rig({{1, 1, 1}});
    Module m = make(K::Trig);
    rig.wire_out(m, R{0});
    rig.run(m, kDt);
    EXPECT_EQ(rig.live(R{0}), 1u);
    EXPECT_EQ(rig.lane(R{0}, 0), std::vector<float>(rig.frames(), 0.0f));

    m.set_toggle(ToggleId{0}, true);
    m.set_toggle(ToggleId{0}, false);  // releasing never takes the press back
    m.set_toggle(ToggleId{0}, true);   // a second press before the block is the same pulse
    rig.run(m, kDt);
    std::vector<float> pulse(rig.frames(), 0.0f);
    pulse[0] = 1.0f;
    EXPECT_EQ(rig.lane(R{0}, 0), pulse);
    rig.run(m, kDt);
    EXPECT_EQ(rig.lane(R{0}, 0), std::vector<float>(rig.frames(), 0.0f));

    // A press with no cord out is spent; a cord added later releases nothing.
    Module loose = make(K::Trig);
    loose.set_toggle(ToggleId{1}, true);
    loose.set_toggle(ToggleId{0}, true);
    rig.run(loose, kDt);
    rig.wire_out(loose, R{0});
    rig.run(loose, kDt);
    EXPECT_EQ(rig.lane(R{0}, 0), std::vector<float>(rig.frames(), 0.0f));

    // Saved as nothing, loaded from anything, never fired by a load.
    Module saved = make(K::Trig);
    EXPECT_EQ(saved.dump(), "()");
    ASSERT_TRUE(saved.load("(pressed:true,other:[1,2])").ok());
    EXPECT_EQ(saved.dump(), "()");
    EXPECT_EQ(tick_rows(saved, {Row{}}, kDt)[0], 0.0f);
    EXPECT_EQ(saved.load("[1]").error().message, "1:1: expected `(` to open struct __RawState, found `[`");
    EXPECT_TRUE(saved.load("__RawState()").ok());
    EXPECT_FALSE(saved.load("Trig()").ok());
}

TEST(Noise, FirstOutputsPerLaneAndColour) {
    struct Case {
        float color;
        std::uint64_t lane;
        std::vector<float> first;
    };
    const Case cases[] = {
        {0.0f, 0, {0.5585061f, -0.8897226f, -0.5425982f, -0.0087795f}},
        {0.0f, 1, {0.1753357f}},
        {0.0f, 5, {0.1753357f}},  // a lane past the last takes the last lane's state
        {0.5f, 0, {0.2820456f, -0.3096974f, -0.4273123f}},
        {1.0f, 0, {0.0055851f}},
    };
    for (const Case& c : cases) {
        Module m = make(K::Noise);
        ASSERT_TRUE(m.load(fmt::format("(color:{})", c.color)).ok());
        m.resize_lanes({1, 2, 1});
        const auto got = tick_rows(m, std::vector<Row>(c.first.size(), Row{}), kDt, c.lane);
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], c.first[k], 5e-7f) << "colour " << c.color << " lane " << c.lane << " at " << k;
    }
}

TEST(Noise, BlockLoopRunsOneVoiceUnpatchedAndEveryLaneFromItsSeed) {
    KindRig rig({{1, 3, 1}});
    Module m = make(K::Noise);
    m.resize_lanes({1, 3, 1});
    rig.wire_out(m, R{0});
    rig.run(m, kDt);
    EXPECT_EQ(rig.live(R{0}), 1u) << "unpatched, one voice";

    // Lane i starts from its own seed; a grown lane starts from its seed too.
    EXPECT_EQ(modules::noise::lane_seed(0), 0xDEADBEEFu);
    EXPECT_EQ(modules::noise::lane_seed(2), (2u * 0x9E3779B9u) ^ 0xDEADBEEFu);
    Module grown = make(K::Noise);
    ASSERT_TRUE(grown.load("(color:0.0)").ok());
    const float lane0_first = tick_rows(grown, {Row{}}, kDt)[0];
    grown.resize_lanes({1, 3, 1});
    EXPECT_NEAR(tick_rows(grown, {Row{}}, kDt, 0)[0], -0.8897226f, 5e-7f) << "lane 0 carries on";
    EXPECT_NEAR(tick_rows(grown, {Row{}}, kDt, 1)[0], 0.1753357f, 5e-7f) << "lane 1 from its seed";
    EXPECT_NEAR(lane0_first, 0.5585061f, 5e-7f);

    // Two modules started together put out the same values lane by lane.
    KindRig two({{1, 1, 1}, {1, 1, 1}});
    Module a = make(K::Noise);
    Module b = make(K::Noise);
    two.wire_out(a, R{0});
    two.wire_out(b, R{1});
    two.run(a, kDt);
    two.run(b, kDt);
    EXPECT_EQ(two.lane(R{0}, 0), two.lane(R{1}, 0));
}

TEST(Noise, ClockedByRisingEdges) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::size_t draws;
    };
    const Case cases[] = {
        {"held at 0", rows_of({0.0f, 0.0f, 0.0f}), 0},
        {"held at 1 from the start", rows_of({1.0f, 1.0f, 1.0f}), 1},
        {"0, 0.5, 1 has no edge", rows_of({0.0f, 0.5f, 1.0f}), 0},
        {"0, 1, 0, 1 has two", rows_of({0.0f, 1.0f, 0.0f, 1.0f}), 2},
        {"NaN never rises", rows_of({std::nanf(""), 1.0f}), 0},
    };
    for (const Case& c : cases) {
        Module clocked = make(K::Noise);
        Module free = make(K::Noise);
        const auto got = tick_rows(clocked, c.rows, kDt);
        const auto sequence = tick_rows(free, std::vector<Row>(c.draws, Row{}), kDt);
        // Each edge takes the next value of the free-running sequence and holds it.
        std::size_t drawn = 0;
        float held = 0.0f;
        for (std::size_t k = 0; k < got.size(); ++k) {
            if (got[k] != held) {
                ASSERT_LT(drawn, sequence.size()) << c.what;
                EXPECT_EQ(got[k], sequence[drawn]) << c.what;
                held = got[k];
                ++drawn;
            }
        }
        EXPECT_EQ(drawn, c.draws) << c.what;
    }
}

// A clocked block looks for rises only where its clock may sound and before the clock's repeat
// record, and stores only what its memory does not already hold: whatever the clock's writer
// promises and whatever the memory holds, every sample must be the sample-by-sample step's, and
// what the block publishes (silent voices, its repeat record) must be true of it.
TEST(Noise, ClockedBlocksAreTheSampleBySampleStepOverAnyMemory) {
    using test_support::EnvelopeRig;
    using test_support::Signal;
    using Shape = stream::StreamShape;
    // One-sample pulses every `period` samples from `offset` in the lanes `struck` names, and a
    // clock resting at +0 in the others.
    const auto pulses = [](std::size_t period, std::function<bool(std::size_t)> struck) {
        return Signal(
            [=](std::size_t s, std::size_t l) { return struck(l) && (s + 29 * l) % (period + l) == 0 ? 1.0f : 0.0f; });
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Shape clock;
        Shape module;
        Signal signal;
        std::size_t block_rows = 0;
        // A voice no pulse strikes, which every block publishes silent.
        std::optional<std::size_t> never_struck = std::nullopt;
    };
    const Case cases[] = {
        {"four voices, one never struck",
         {1, 4, 1},
         {1, 4, 1},
         pulses(150, [](std::size_t l) { return l != 2; }),
         0,
         2},
        {"four voices in blocks of 48 rows",
         {1, 4, 1},
         {1, 4, 1},
         pulses(90, [](std::size_t l) { return l != 1; }),
         48},
        {"stereo voices, their lanes struck apart",
         {2, 3, 1},
         {2, 3, 1},
         pulses(170, [](std::size_t l) { return l % 3 != 0; })},
        {"130 voices, a few struck past 64 and past 128",
         {1, 130, 1},
         {1, 130, 1},
         pulses(200, [](std::size_t l) { return l == 3 || l == 70 || l == 100 || l == 129; }),
         0,
         71},
        {"a gate held high, a NaN, a slow rise",
         {1, 3, 1},
         {1, 3, 1},
         [nan](std::size_t s, std::size_t l) {
             if (l == 0) return s >= 100 ? 1.0f : 0.0f;
             if (l == 1) return s % 300 == 5 ? nan : (s % 300 < 40 ? 1.0f : 0.0f);
             return static_cast<float>(s % 500) / 400.0f;
         }},
        {"one clock lane for every lane", {1, 1, 1}, {1, 1, 1}, pulses(64, [](std::size_t) { return true; })},
        // Each block's clock holds its first row, so every draw falls on a block's row 0.
        {"gates that change only where a block starts, 70 voices",
         {1, 70, 1},
         {1, 70, 1},
         [](std::size_t s, std::size_t l) { return (s / 64 + l) % (3 + l % 4) < 2 ? 1.0f : 0.0f; }},
        {"one gate, changing where a block starts",
         {1, 1, 1},
         {1, 1, 1},
         [](std::size_t s, std::size_t) { return (s / 64) % 3 == 1 ? 1.0f : 0.0f; }},
    };
    constexpr std::size_t kSamples = 1536;
    ASSERT_TRUE(modules::writes_whole_blocks(K::Noise));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The step of each lane alone, sample after sample.
        Module reference = make(K::Noise);
        ASSERT_TRUE(reference.load("(color:0.25)").ok());
        reference.resize_lanes(c.module);
        std::vector<std::vector<float>> want(c.module.lanes());
        for (std::size_t l = 0; l < want.size(); ++l) {
            std::vector<Row> rows;
            for (std::size_t s = 0; s < kSamples; ++s) rows.push_back(Row{c.signal(s, c.clock.lanes() == 1 ? 0 : l)});
            want[l] = tick_rows(reference, rows, kDt, l);
        }
        for (const auto& memory : test_support::kOutputMemories)
            for (const bool promises : {false, true}) {
                SCOPED_TRACE(std::string(memory.what) + (promises ? ", the clock's records" : ", no records"));
                Module m = make(K::Noise);
                ASSERT_TRUE(m.load("(color:0.25)").ok());
                m.resize_lanes(c.module);
                EnvelopeRig rig(m, {c.clock}, c.module);
                rig.set(0, c.signal);
                rig.record_repeats = promises;
                rig.record_sounding = promises;
                rig.clear_output = memory.cleared;
                rig.poison_output = memory.foreign;
                rig.poison_period = memory.period;
                rig.block_rows = c.block_rows;
                const auto got = rig.run(kSamples);
                const std::size_t n = c.block_rows != 0 ? c.block_rows : rig.pool.frames();
                const std::size_t per = c.module.lanes_per_voice();
                for (std::size_t b = 0; b * n < kSamples; ++b) {
                    const std::size_t live = rig.live_lanes[b];
                    ASSERT_EQ(live, c.module.lanes());
                    const std::size_t rows = std::min(n, kSamples - b * n);
                    for (std::size_t l = 0; l < live; ++l)
                        for (std::size_t r = 0; r < rows; ++r) {
                            const std::size_t s = b * n + r;
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[l][s]), std::bit_cast<std::uint32_t>(want[l][s]))
                                << "lane " << l << " sample " << s;
                            const std::size_t v = l / per;
                            const stream::VoiceMask word =
                                v < 64 ? rig.sounding_records[b] : rig.sounding_high_records[b];
                            if (v < 128 && ((word >> (v % 64)) & 1) == 0) {
                                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[l][s]), 0u)
                                    << "published silent, lane " << l;
                            }
                            if (r >= std::max<std::size_t>(rig.repeat_records[b], 1) && r < rows) {
                                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[l][s]),
                                          std::bit_cast<std::uint32_t>(got[l][s - 1]))
                                    << "past the repeat record, lane " << l << " sample " << s;
                            }
                        }
                }
                // Whole blocks publish their records: a voice never struck is silent and a block
                // without a draw repeats from row 1.
                if (c.never_struck) {
                    const std::size_t v = *c.never_struck;
                    for (std::size_t b = 0; b < rig.live_lanes.size(); ++b) {
                        const stream::VoiceMask word = v < 64 ? rig.sounding_records[b] : rig.sounding_high_records[b];
                        EXPECT_EQ((word >> (v % 64)) & 1, 0u) << "block " << b;
                    }
                }
                if (c.block_rows == 0) {
                    const bool any_record =
                        std::find(rig.repeat_records.begin(), rig.repeat_records.end(), 1u) != rig.repeat_records.end();
                    EXPECT_TRUE(any_record);
                }
            }
    }
}

// A held clock's block takes its last look at the lanes for all it needs to know, so a lane
// replaced between blocks (lanes dropped and added again start from their seeds) must still be
// seen: over a clock held high, a re-added lane rises again and takes its first draw once more,
// where the lanes kept hold their second.
TEST(Noise, LanesAddedAgainUnderAHeldClockDrawAfresh) {
    using test_support::EnvelopeRig;
    const stream::StreamShape shape{1, 4, 1};
    Module m = make(K::Noise);
    m.resize_lanes(shape);
    EnvelopeRig rig(m, {shape}, shape);
    // High from the start, low for a few samples in the second block, high again from then on.
    rig.set(0, [](std::size_t s, std::size_t) { return s >= 65 && s < 70 ? 0.0f : 1.0f; });
    const auto before = rig.run(256);
    m.resize_lanes({1, 2, 1});
    m.resize_lanes(shape);
    const auto after = rig.run(128);
    for (std::size_t l = 0; l < shape.lanes(); ++l) {
        SCOPED_TRACE(testing::Message() << "lane " << l);
        const float first = before[l][0];
        const float second = before[l][255];
        ASSERT_NE(std::bit_cast<std::uint32_t>(first), std::bit_cast<std::uint32_t>(second));
        const float want = l < 2 ? second : first;
        for (const float v : after[l]) ASSERT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(want));
    }
}

TEST(Noise, ParametersAndSavedRecord) {
    struct Case {
        const char* text;
        bool ok;
        float color;
    };
    const Case cases[] = {
        {"(color:2.0)", true, 1.0f}, {"(color:-1.0)", true, 0.0f},           {"(color:0.3,tint:1)", true, 0.3f},
        {"()", false, 0.5f},         {"(color:0.1,color:0.2)", false, 0.5f}, {"(color:0.1)x", false, 0.5f}};
    for (const Case& c : cases) {
        Module m = make(K::Noise);
        EXPECT_EQ(m.load(c.text).ok(), c.ok) << c.text;
        EXPECT_EQ(m.param_setting(ParamId{0}), (ParamValue{ParamValue::F32{c.color}})) << c.text;
    }
    Module m = make(K::Noise);
    EXPECT_EQ(m.dump(), "(color:0.5)");
    m.set_param(ParamId{0}, ParamValue::F32{1.0f});
    EXPECT_EQ(m.dump(), "(color:1.0)");
    m.set_param(ParamId{0}, ParamValue::U16{0});
    m.set_param(ParamId{1}, ParamValue::F32{0.0f});
    EXPECT_EQ(m.dump(), "(color:1.0)");
    EXPECT_EQ(m.param_setting(ParamId{1}), std::nullopt);
}

TEST(SampleHold, InternalClockTickPattern) {
    // Rate 1 and a sample period of 0.25: the phase reaches exactly 1.0 at tick 4 and wraps.
    Module m = make(K::SampleHold);
    std::vector<Row> rows;
    for (int k = 1; k <= 12; ++k) rows.push_back(Row{static_cast<float>(k), none, none});
    const auto got = tick_rows(m, rows, 0.25f);
    const std::vector<float> want{1, 1, 1, 4, 4, 4, 4, 8, 8, 8, 8, 12};
    EXPECT_EQ(got, want);
}

TEST(SampleHold, ClocksPerSample) {
    struct Case {
        const char* what;
        bool external;
        std::vector<Row> rows;  // I, C, FM
        float dt;
        std::vector<float> out;
        std::uint64_t lane = 0;  // a lane above 0 is grown before it is ticked
    };
    const Case cases[] = {
        {"FM 0 stops the clock after the first edge",
         false,
         {Row{1.0f, none, 0.0f}, Row{2.0f, none, 0.0f}, Row{3.0f, none, 0.0f}},
         0.25f,
         {1.0f, 1.0f, 1.0f}},
        {"FM 2 doubles the edges: every second tick instead of every fourth",
         false,
         {Row{1.0f, none, 2.0f}, Row{2.0f, none, 2.0f}, Row{3.0f, none, 2.0f}, Row{4.0f, none, 2.0f}},
         0.25f,
         {0.0f, 2.0f, 2.0f, 4.0f}},
        {"FM -1 rises as the phase falls below 0.5",
         false,
         {Row{1.0f, none, -1.0f}, Row{2.0f, none, -1.0f}, Row{3.0f, none, -1.0f}, Row{4.0f, none, -1.0f},
          Row{5.0f, none, -1.0f}, Row{6.0f, none, -1.0f}},
         0.25f,
         {0.0f, 0.0f, 3.0f, 3.0f, 3.0f, 3.0f}},
        {"the internal clock ignores C", false, {Row{1.0f, 0.0f, none}, Row{2.0f, 1.0f, none}}, 0.25f, {1.0f, 1.0f}},
        {"I unpatched takes 0", false, {Row{none, none, none}}, 0.25f, {0.0f}},
        {"a new lane samples on its first sample",
         false,
         {Row{7.0f, none, 0.0f}, Row{8.0f, none, 0.0f}},
         0.25f,
         {7.0f, 7.0f},
         1},
        {"external, C unpatched, holds", true, {Row{1.0f, none, none}, Row{2.0f, none, none}}, 0.25f, {0.0f, 0.0f}},
        {"external 0, 0.5, 1 has no edge",
         true,
         {Row{1.0f, 0.0f, none}, Row{2.0f, 0.5f, none}, Row{3.0f, 1.0f, none}},
         0.25f,
         {0.0f, 0.0f, 0.0f}},
        {"external 0, 1, 0, 1 has two",
         true,
         {Row{1.0f, 0.0f, none}, Row{2.0f, 1.0f, none}, Row{3.0f, 0.0f, none}, Row{4.0f, 1.0f, none}},
         0.25f,
         {0.0f, 2.0f, 2.0f, 4.0f}},
    };
    for (const Case& c : cases) {
        Module m = make(K::SampleHold);
        m.set_toggle(ToggleId{0}, c.external);
        if (c.lane > 0) m.resize_lanes({1, static_cast<std::uint16_t>(c.lane + 1), 1});
        EXPECT_EQ(tick_rows(m, c.rows, c.dt, c.lane), c.out) << c.what;
    }
}

TEST(SampleHold, BlockLoop) {
    // Internal clock at rate 100 over 44,100 Hz: the first sample is an edge, the next one comes
    // 441 samples later.
    KindRig rig({{1, 1, 1}, {1, 1, 1}});
    Module m = make(K::SampleHold);
    m.set_param(ParamId{0}, ParamValue::F32{100.0f});
    rig.plug(m, 0, R{1});
    rig.wire_out(m, R{0});
    std::vector<float> out;
    for (int block = 0; block < 8; ++block) {
        const float base = static_cast<float>(block * 64);
        rig.feed(
            R{1}, [base](std::size_t r, std::size_t) { return base + static_cast<float>(r); }, 1);
        rig.run(m, kDt);
        const auto l = rig.lane(R{0}, 0);
        out.insert(out.end(), l.begin(), l.end());
    }
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[439], 0.0f);
    EXPECT_NEAR(out[442], 441.0f, 1.0f) << "the next edge about 1/rate later";
    EXPECT_EQ(out[442], out[500]);

    // With nothing live, nothing is computed: the clock stands and the output reads as absent.
    KindRig idle({{1, 1, 1}});
    Module quiet = make(K::SampleHold);
    idle.wire_out(quiet, R{0});
    idle.run(quiet, kDt);
    EXPECT_EQ(idle.live(R{0}), 0u);
}

TEST(SampleHold, ParametersAndSavedRecord) {
    struct Case {
        const char* text;
        bool ok;
        const char* dump;
    };
    const Case cases[] = {
        {"(rate:500,use_external_clock:true)", true, "(rate:100.0,use_external_clock:true)"},
        {"(rate:0,use_external_clock:false,x:1)", true, "(rate:0.1,use_external_clock:false)"},
        {"(rate:2.0)", false, "(rate:1.0,use_external_clock:false)"},
        {"(use_external_clock:true)", false, "(rate:1.0,use_external_clock:false)"},
    };
    for (const Case& c : cases) {
        Module m = make(K::SampleHold);
        EXPECT_EQ(m.load(c.text).ok(), c.ok) << c.text;
        EXPECT_EQ(m.dump(), c.dump) << c.text;
    }
    Module m = make(K::SampleHold);
    m.set_param(ParamId{0}, ParamValue::F32{0.0f});
    EXPECT_EQ(m.param_setting(ParamId{0}), (ParamValue{ParamValue::F32{0.1f}}));
    m.set_toggle(ToggleId{3}, true);
    EXPECT_EQ(m.dump(), "(rate:0.1,use_external_clock:false)");
}
