#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "envelope_rig.hpp"
#include "support/rate.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/module/notation_codecs.hpp"
#include "vantel_dsp/modules/envelope/retro_mseg.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

using namespace vantel_dsp;
using namespace vantel_dsp::modules::retro_mseg;
using modules::Module;
using modules::ModuleDiscriminants;
using modules::RetroMsegPack;
using test_support::constant;
using test_support::EnvelopeRig;
using vantel_core::param::ToggleId;
using Shape = stream::StreamShape;

TEST(EnvelopeBank, ValueAtTicks) {
    const auto line = EnvelopeData::moving({{0, 1.0f}, {10, 0.0f}}, 1.0f);
    const auto peak = EnvelopeData::moving({{0, 0.0f}, {4, 1.0f}, {8, 0.5f}}, 1.0f);
    const auto jump = EnvelopeData::moving({{0, 0.0f}, {5, 1.0f}, {5, 0.2f}, {10, 0.2f}}, 1.0f);
    const auto lone = EnvelopeData::moving({{3, 0.7f}}, 1.0f);
    auto off = line;
    off.enabled = false;
    off.disabled_value = 0.3f;
    struct Case {
        const EnvelopeData* shape;
        std::uint16_t tick;
        bool zero_end;
        float value;
    };
    const Case cases[] = {
        {&line, 5, false, 0.5f},   {&line, 0, false, 1.0f},  {&line, 10, false, 0.0f}, {&line, 200, false, 0.0f},
        {&peak, 2, true, 0.5f},    {&peak, 6, true, 0.5f},   {&peak, 8, true, 0.0f},   {&peak, 6, false, 0.75f},
        {&peak, 0, true, 0.0f},    {&jump, 4, false, 0.8f},  {&jump, 5, false, 0.2f},  {&lone, 0, false, 0.7f},
        {&lone, 900, false, 0.7f}, {&lone, 900, true, 0.0f}, {&off, 5, false, 0.3f},   {&off, 5, true, 0.3f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.shape->value_at(c.tick, c.zero_end), c.value) << c.tick;
}

TEST(EnvelopeBank, SlotsShareEqualShapes) {
    const auto a = EnvelopeData::moving({{0, 1.0f}}, 1.0f);
    const auto b = EnvelopeData::moving({{0, 0.5f}}, 1.0f);
    const auto nan = EnvelopeData::moving({{0, NAN}}, 1.0f);
    EXPECT_EQ(EnvelopeBank::from_slots({}), EnvelopeBank{});
    EXPECT_EQ(EnvelopeBank::from_slots({a, a, a}).by_slot, (std::vector<ShapeId>{0, 0, 0}));
    const auto aba = EnvelopeBank::from_slots({a, b, a});
    EXPECT_EQ(aba.shapes, (std::vector<EnvelopeData>{a, b}));
    EXPECT_EQ(aba.by_slot, (std::vector<ShapeId>{0, 1, 0}));
    EXPECT_EQ(EnvelopeBank::from_slots({nan, nan}).shapes.size(), 2u);
    EXPECT_EQ(&aba.shape(7), &aba.shapes[0]);
    EXPECT_EQ(aba.slot_shape(1), 1);
    EXPECT_EQ(aba.slot_shape(9), 0);
}

TEST(EnvelopeBank, SavedInBothShapes) {
    using vantel_core::notation::from_text;
    using vantel_core::notation::to_compact;
    const auto a = EnvelopeData::moving({{0, 1.0f}, {4, 0.0f}}, 1.0f);
    const std::string lone =
        "(points:[(0,1.0),(4,0.0)],sustain_point:0,loop_start:0,loop_end:0,enabled:true,sustain_on:false,"
        "loop_on:false,fadeout_per_tick:0.0,disabled_value:1.0)";
    EnvelopeBank one = EnvelopeBank::single(a);
    one.by_slot = {0, 0, 0};
    EXPECT_EQ(to_compact(one).value(), lone);
    EXPECT_EQ(from_text<EnvelopeBank>(lone).value(), EnvelopeBank::single(a));

    const auto two = EnvelopeBank::from_slots({a, EnvelopeData{}, a});
    const std::string banked = to_compact(two).value();
    EXPECT_EQ(banked, "(shapes:[" + lone +
                          ",(points:[],sustain_point:0,loop_start:0,loop_end:0,enabled:false,sustain_on:false,"
                          "loop_on:false,fadeout_per_tick:0.0,disabled_value:1.0)],by_slot:[0,1,0])");
    EXPECT_EQ(from_text<EnvelopeBank>(banked).value(), two);
    // Either form reads whatever the count of shapes.
    EXPECT_EQ(from_text<EnvelopeBank>("(shapes:[" + lone + "],by_slot:[0,0])").value().by_slot,
              (std::vector<ShapeId>{0, 0}));
    EXPECT_EQ(from_text<EnvelopeBank>("(shapes:[],by_slot:[3])").value(), EnvelopeBank{});
    EXPECT_EQ(from_text<EnvelopeBank>("(shapes:[" + lone + "," + lone + "],by_slot:[0,5])").value().by_slot,
              (std::vector<ShapeId>{0, 0}));
    EXPECT_TRUE(from_text<EnvelopeBank>("(shapes:[" + lone + "],by_slot:[])").value().by_slot.empty());
    const auto bad = from_text<EnvelopeBank>("(shapes:[])");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().message.find("data did not match any variant of untagged enum BankRepr"), std::string::npos);
}

TEST(EnvelopeBank, PointsOutOfOrderAreSortedAtReadWithTheirIndices) {
    using vantel_core::notation::from_text;
    const auto read = from_text<EnvelopeBank>(
        "(points:[(8,0.5),(0,0.0),(4,1.0)],sustain_point:2,loop_start:1,loop_end:0,enabled:true,sustain_on:true,"
        "loop_on:true,fadeout_per_tick:0.0,disabled_value:1.0)");
    ASSERT_TRUE(read.ok());
    const EnvelopeData& s = read.value().shapes[0];
    EXPECT_EQ(s.points, (std::vector<Point>{{0, 0.0f}, {4, 1.0f}, {8, 0.5f}}));
    EXPECT_EQ(s.sustain_point, 1);  // still the point at tick 4
    EXPECT_EQ(s.loop_start, 0);
    EXPECT_EQ(s.loop_end, 2);
    EXPECT_FLOAT_EQ(s.value_at(6, false), 0.75f);
}

TEST(RetroMsegState, SavedFormAndItsFallbacks) {
    Module m = Module::create(ModuleDiscriminants::RetroMseg, vantel_core::ids::ModuleId{4});
    EXPECT_EQ(m.dump(),
              "(envelope:(points:[],sustain_point:0,loop_start:0,loop_end:0,enabled:false,sustain_on:false,"
              "loop_on:false,fadeout_per_tick:0.0,disabled_value:1.0),role:Level,smooth:true,walk:Wrapped,"
              "fade_start:Released)");
    const std::string env =
        "(points:[(0,1.0)],sustain_point:0,loop_start:0,loop_end:0,enabled:true,sustain_on:false,loop_on:false,"
        "fadeout_per_tick:0.0,disabled_value:1.0)";
    ASSERT_TRUE(m.load("State(envelope:" + env + ",smooth:false)").ok());
    const State& s = m.as<RetroMsegPack>()->state();
    EXPECT_EQ(s.role, EnvelopeRole::Level);
    EXPECT_EQ(s.walk, EnvelopeWalk::Wrapped);
    EXPECT_EQ(s.fade_start, FadeStart::Released);
    EXPECT_FALSE(s.smooth);
    EXPECT_FALSE(m.load("(envelope:" + env + ")").ok());
    EXPECT_FALSE(m.load("(envelope:" + env + ",smooth:true,walk:Sideways)").ok());
    EXPECT_FALSE(s.smooth);  // a refused text changes nothing
    ASSERT_TRUE(m.load("(envelope:" + env + ",role:Position,smooth:true,walk:Stepped,fade_start:EnvelopeSpent)").ok());
    Module back = Module::create(ModuleDiscriminants::RetroMseg, vantel_core::ids::ModuleId{4});
    ASSERT_TRUE(back.load(m.dump()).ok());
    EXPECT_EQ(back.as<RetroMsegPack>()->state(), m.as<RetroMsegPack>()->state());
    EXPECT_EQ(m.envelope()->role, EnvelopeRole::Position);
}

// A module playing `shape`, its five inputs fed from the rig (one lane each).
struct Mseg {
    explicit Mseg(EnvelopeData shape, bool smooth = false)
        : m(Module::create(ModuleDiscriminants::RetroMseg, vantel_core::ids::ModuleId{9})),
          rig(m, {Shape{}, Shape{}, Shape{}, Shape{}, Shape{}}) {
        auto& st = m.as<RetroMsegPack>()->state();
        st.envelope = EnvelopeBank::single(std::move(shape));
        st.smooth = smooth;
        rig.set(2, constant(-1.0f));
    }
    State& state() { return m.as<RetroMsegPack>()->state(); }
    const RetroMsegVoice& voice() { return m.as<RetroMsegPack>()->lanes()[0]; }
    Module m;
    EnvelopeRig rig;
};

// Clock edges every `period` samples from `first` on.
test_support::Signal clock(std::size_t first, std::size_t period) {
    return [=](std::size_t s, std::size_t) { return (s >= first && (s - first) % period == 0) ? 1.0f : 0.0f; };
}

TEST(RetroMseg, UnconnectedOutputs) {
    Module m = Module::create(ModuleDiscriminants::RetroMseg, vantel_core::ids::ModuleId{1});
    EnvelopeRig still(m, {std::nullopt});
    const auto first = still.run(64);
    for (float x : first[0]) EXPECT_EQ(x, 1.0f);
    m.as<RetroMsegPack>()->state().envelope = EnvelopeBank::single(EnvelopeData::moving({{0, 0.5f}, {4, 1.0f}}, 1.0f));
    const auto second = still.run(64);
    for (float x : second[0]) EXPECT_EQ(x, 0.0f);
}

TEST(RetroMseg, WalksOnePointPerTickSteppedOrSmooth) {
    const auto ramp = EnvelopeData::moving({{0, 0.0f}, {4, 1.0f}}, 1.0f);
    Mseg hard(ramp);
    hard.rig.set(1, test_support::step_at(10, 0.0f, 1.0f));
    hard.rig.set(0, clock(110, 100));
    const auto out = hard.rig.run(700)[0];
    EXPECT_EQ(out[10], 0.0f);
    EXPECT_EQ(out[109], 0.0f);
    struct At {
        std::size_t sample;
        float value;
    };
    for (At a : {At{110, 0.25f}, At{209, 0.25f}, At{210, 0.5f}, At{310, 0.75f}, At{410, 1.0f}, At{699, 1.0f}})
        EXPECT_EQ(out[a.sample], a.value) << a.sample;

    Mseg smooth(ramp, true);
    smooth.rig.set(1, test_support::step_at(10, 0.0f, 1.0f));
    smooth.rig.set(0, clock(110, 100));
    const auto glide = smooth.rig.run(700)[0];
    // At each edge the output stands where it was and then rises in a line over one period.
    EXPECT_EQ(glide[110], 0.0f);
    EXPECT_FLOAT_EQ(glide[160], 0.125f);
    EXPECT_FLOAT_EQ(glide[210], 0.25f);
    EXPECT_FLOAT_EQ(glide[260], 0.375f);
    EXPECT_FLOAT_EQ(glide[699], 1.0f);
    // Without a clock the default period is 20 ms in single precision.
    Mseg lone(ramp, true);
    lone.rig.set(1, constant(1.0f));
    lone.rig.run(64);
    EXPECT_EQ(lone.voice().tick_period, 882u);
    lone.m.set_sample_rate(48000.0f);
    EXPECT_EQ(lone.voice().tick_period, 882u);  // a known period survives
}

// The ticks one lane walks through, one per clock edge, with the gate as given.
std::vector<std::uint16_t> ticks(Mseg& e, std::size_t edges, const test_support::Signal& gate) {
    e.rig.set(1, gate);
    e.rig.set(0, clock(64, 64));
    std::vector<std::uint16_t> out;
    e.rig.run(64);
    for (std::size_t i = 0; i < edges; ++i) {
        e.rig.run(64);
        out.push_back(e.voice().tick);
    }
    return out;
}

TEST(RetroMseg, SustainAndLoopBendTheWalk) {
    auto shape = EnvelopeData::moving({{0, 0.0f}, {4, 1.0f}, {8, 0.5f}, {12, 0.0f}}, 1.0f);
    auto sustained = shape;
    sustained.sustain_on = true;
    sustained.sustain_point = 2;
    {
        Mseg e(sustained);
        // Held: climbs to 8 and stays; released after the 12th edge: on to 9.
        const auto t = ticks(e, 14, [](std::size_t s, std::size_t) { return s < 64 * 13 ? 1.0f : 0.0f; });
        EXPECT_EQ(t[7], 8);
        EXPECT_EQ(t[11], 8);
        EXPECT_EQ(t[12], 9);
    }
    auto looped = shape;
    looped.loop_on = true;
    looped.loop_start = 1;
    looped.loop_end = 2;
    for (auto walk : {EnvelopeWalk::Wrapped, EnvelopeWalk::Stepped}) {
        Mseg e(looped);
        e.state().walk = walk;
        const auto t = ticks(e, 11, constant(1.0f));
        const std::vector<std::uint16_t> tail(t.begin() + 3, t.end());
        if (walk == EnvelopeWalk::Wrapped) {
            EXPECT_EQ(tail, (std::vector<std::uint16_t>{4, 5, 6, 7, 8, 4, 5, 6}));
        } else {
            EXPECT_EQ(tail, (std::vector<std::uint16_t>{4, 5, 6, 7, 4, 5, 6, 7}));
        }
    }
    {
        Mseg e(sustained);
        e.state().walk = EnvelopeWalk::Stepped;
        const auto t = ticks(e, 10, constant(1.0f));
        EXPECT_EQ(t[8], 8);
        EXPECT_EQ(t[9], 8);
    }
}

TEST(RetroMseg, FadeOutAfterKeyOffOrWhenSpent) {
    auto shape = EnvelopeData::moving({{0, 1.0f}, {2, 1.0f}}, 1.0f);
    shape.fadeout_per_tick = 0.25f;
    for (auto start : {FadeStart::Released, FadeStart::EnvelopeSpent}) {
        Mseg e(shape);
        e.state().fade_start = start;
        // Key-off before the first edge.
        e.rig.set(1, [](std::size_t s, std::size_t) { return s < 32 ? 1.0f : 0.0f; });
        e.rig.set(0, clock(64, 64));
        e.rig.run(64);
        std::vector<float> levels;
        for (int i = 0; i < 5; ++i) levels.push_back(e.rig.run(64)[0].back());
        // Spent waits for the last point (tick 2) even after the key-off.
        if (start == FadeStart::Released) {
            EXPECT_EQ(levels, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f, 0.0f}));
        } else {
            EXPECT_EQ(levels, (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f, 0.0f}));
        }
    }
    {
        // Spent with the gate on: the fade starts at the edge that reaches the last point.
        Mseg e(shape);
        e.state().fade_start = FadeStart::EnvelopeSpent;
        const auto t = ticks(e, 3, constant(1.0f));
        EXPECT_EQ(t[1], 2);
        EXPECT_EQ(e.voice().fade_level, 0.5f);  // 0.75 at tick 2, 0.5 at tick 3
        EXPECT_FALSE(e.voice().released);
    }
    {
        // A note fade (-0.3) from silence starts the fade without a release.
        Mseg e(shape);
        e.rig.set(1, [](std::size_t s, std::size_t) { return s < 10 ? 0.0f : (s < 20 ? 1.0f : -0.3f); });
        e.rig.set(0, clock(64, 64));
        e.rig.run(128);
        EXPECT_TRUE(e.voice().released);
        EXPECT_EQ(e.voice().fade_level, 0.75f);
    }
}

TEST(RetroMseg, HeldVoicesKillAndRoles) {
    auto shape = EnvelopeData::moving({{0, 1.0f}, {2, 0.5f}}, 1.0f);
    auto cell = std::make_shared<voice_hold::VoiceHoldCell>();
    Mseg e(shape);
    e.m.voice_hold_writer()->reserve(1);
    e.m.voice_hold_writer()->set_mask(cell);
    e.rig.set(1, [](std::size_t s, std::size_t) { return s < 64 ? 1.0f : 0.0f; });
    e.rig.set(0, clock(100, 64));
    e.rig.run(64);
    EXPECT_EQ(cell->pending.exchange(0), 1u);  // the trigger marks at once
    e.rig.run(64);
    EXPECT_EQ(cell->pending.exchange(0), 1u);  // released, the last segment still runs
    // Tick 1 at sample 100, on the segment that now glides to zero instead of to 0.5.
    EXPECT_EQ(e.voice().tick, 1);
    EXPECT_EQ(e.voice().value, 0.5f);
    e.rig.run(64);
    EXPECT_EQ(cell->pending.exchange(0), 1u);
    // Tick 2 at sample 164: the lane leaves the mask from the next block on.
    EXPECT_EQ(e.voice().value, 0.0f);
    e.rig.run(64);
    EXPECT_EQ(cell->pending.exchange(0), 0u);

    // A kill stops the walk; the lane drops out of the mask at the next block.
    Mseg k(EnvelopeData::moving({{0, 1.0f}, {50, 0.0f}}, 1.0f));
    k.m.voice_hold_writer()->reserve(1);
    k.m.voice_hold_writer()->set_mask(cell);
    k.rig.set(1, [](std::size_t s, std::size_t) { return s < 150 ? 1.0f : -1.0f; });
    k.rig.set(0, clock(10, 20));
    k.rig.run(192);
    const auto at = k.voice().tick;
    k.rig.run(64);
    EXPECT_TRUE(k.voice().killed);
    EXPECT_EQ(k.voice().tick, at);
    cell->pending.exchange(0);
    k.rig.run(64);
    EXPECT_EQ(cell->pending.exchange(0), 0u);

    // Position: released lanes are never held and never fade.
    auto fading = shape;
    fading.fadeout_per_tick = 0.5f;
    Mseg p(fading);
    p.state().role = EnvelopeRole::Position;
    p.m.voice_hold_writer()->reserve(1);
    p.m.voice_hold_writer()->set_mask(cell);
    p.rig.set(1, [](std::size_t s, std::size_t) { return s < 10 ? 1.0f : 0.0f; });
    p.rig.set(0, clock(20, 20));
    cell->pending.exchange(0);
    p.rig.run(64);
    EXPECT_EQ(cell->pending.exchange(0), 0u);
    EXPECT_EQ(p.voice().fade_level, 1.0f);
}

// A released voice whose walk has come down to a last segment of +0 stands through the ticks
// there, and the hold lets it go only at the tick that reaches the last point: what the hold kept
// of the voice between blocks must follow the ticks a standing lane takes. Each block's hold is
// what a walk of the voices before it finds (the note struck in the first block besides).
TEST(RetroMseg, TheHoldOfAReleasedVoiceFollowsTheTicksItStandsThrough) {
    auto cell = std::make_shared<voice_hold::VoiceHoldCell>();
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smooth" : "stepped");
        Mseg e(EnvelopeData::moving({{0, 1.0f}, {2, 0.5f}, {4, 0.0f}, {8, 0.0f}}, 1.0f), smooth);
        e.m.voice_hold_writer()->reserve(1);
        e.m.voice_hold_writer()->set_mask(cell);
        e.rig.set(1, [](std::size_t s, std::size_t) { return s < 64 ? 1.0f : 0.0f; });
        e.rig.set(0, clock(100, 200));
        const auto& pack = std::as_const(*e.m.as<RetroMsegPack>());
        std::uint64_t due = 0;
        for (std::size_t block = 0; block < 40; ++block) {
            due = pack.processor().hold_mask(pack.lanes());
            cell->pending.store(0);
            e.rig.run(64);
            ASSERT_EQ(cell->pending.exchange(0), block == 0 ? 1u : due) << "block " << block;
        }
        // Else the walk never reached its end, and the hold was never to let the voice go.
        EXPECT_EQ(due, 0u);
        EXPECT_GE(pack.lanes()[0].tick, 8);
    }
}

// A lane stepped outside the block path, then standing again over a block whose inputs end as the
// blocks before it ended, takes those ends into its voice again: its gate and its hold alike.
TEST(RetroMseg, AStandingBlockAfterAStepOutsideItCarriesItsInputs) {
    Mseg e(EnvelopeData{});
    e.rig.run(64);
    e.rig.run(64);
    std::vector<float> y(1);
    const std::vector<std::optional<float>> held{0.0f, 1.0f, -1.0f, 0.0f, 0.0f};
    e.m.tick_sample_lane(0, held, vantel_test_support::kDt, y);
    ASSERT_EQ(e.voice().last_gate, 1.0f);
    e.rig.run(64);
    EXPECT_EQ(e.voice().last_gate, 0.0f);
    auto& pack = *e.m.as<RetroMsegPack>();
    EXPECT_EQ(pack.processor().held_voices(pack.lanes()), 0u);
}

// Smoothed, a release whose walk reaches a silent end holds the lane until the glide has brought
// the level there: let go on the tick that reaches the end, the voice would stop mid-glide.
TEST(RetroMseg, ASmoothReleaseHoldsTheLaneUntilItsGlideIsSilent) {
    auto cell = std::make_shared<voice_hold::VoiceHoldCell>();
    for (const float fadeout : {0.0f, 0.25f}) {
        SCOPED_TRACE(fadeout);
        auto shape = EnvelopeData::moving({{0, 1.0f}, {2, 0.0f}}, 1.0f);
        shape.fadeout_per_tick = fadeout;
        Mseg e(shape, true);
        e.m.voice_hold_writer()->reserve(1);
        e.m.voice_hold_writer()->set_mask(cell);
        e.rig.set(1, [](std::size_t s, std::size_t) { return s < 64 ? 1.0f : 0.0f; });
        e.rig.set(0, clock(100, 64));
        cell->pending.exchange(0);
        for (int block = 0; block < 3; ++block) {
            e.rig.run(64);
            EXPECT_EQ(cell->pending.exchange(0), 1u) << "block " << block;
        }
        // Tick 2 at sample 164 reached the end; the glide from there lasts one tick, to 228.
        EXPECT_EQ(e.voice().tick, 2);
        const auto gliding = e.rig.run(64);
        EXPECT_EQ(cell->pending.exchange(0), 1u);
        EXPECT_GT(gliding[0][0], 0.0f);
        EXPECT_EQ(gliding[0][36], 0.0f);
        e.rig.run(64);
        EXPECT_EQ(cell->pending.exchange(0), 0u);
    }
}

TEST(RetroMseg, SelectAndSetPosition) {
    EnvelopeBank bank;
    bank.shapes = {EnvelopeData::moving({{0, 0.1f}}, 1.0f), EnvelopeData::moving({{0, 0.2f}}, 1.0f),
                   EnvelopeData::moving({{0, 0.3f}}, 1.0f)};
    bank.by_slot = {0, 1, 2};
    struct Case {
        float sel;
        ShapeId shape;
    };
    for (Case c : {Case{1.5f, 2}, Case{-0.5f, 0}, Case{1.0f, 1}, Case{7.0f, 0}, Case{NAN, 0}}) {
        Mseg e(EnvelopeData{});
        e.state().envelope = bank;
        e.rig.set(4, constant(c.sel));
        e.rig.set(1, test_support::step_at(5, 0.0f, 1.0f));
        e.rig.run(64);
        EXPECT_EQ(e.voice().shape, c.shape) << c.sel;
        // A change of SEL without a trigger changes nothing.
        e.rig.set(4, constant(0.0f));
        e.rig.run(64);
        EXPECT_EQ(e.voice().shape, c.shape);
    }
    struct Sp {
        float sp;
        std::uint16_t tick;
    };
    for (Sp c : {Sp{3.7f, 3}, Sp{100000.0f, 65535}, Sp{-1.0f, 0}}) {
        Mseg e(EnvelopeData::moving({{0, 0.0f}, {10, 1.0f}}, 1.0f));
        e.rig.set(1, test_support::step_at(5, 0.0f, 1.0f));
        e.rig.set(2, constant(c.sp));
        e.rig.run(64);
        EXPECT_EQ(e.voice().tick, c.tick);
    }
}

TEST(RetroMseg, BlockPathEqualsThePerSamplePath) {
    auto shape = EnvelopeData::moving({{0, 0.0f}, {3, 1.0f}, {6, 0.25f}}, 1.0f);
    shape.loop_on = true;
    shape.loop_start = 1;
    shape.loop_end = 2;
    // Fades to silence after its release and then stands idle for blocks on end.
    auto fading = EnvelopeData::moving({{0, 1.0f}, {2, 0.5f}}, 1.0f);
    fading.fadeout_per_tick = 0.25f;
    // Below zero and up to a signed zero, which a standing glide must keep as the per-sample path does.
    auto negative = EnvelopeData::moving({{0, -0.5f}, {2, -0.0f}, {4, 0.0f}, {6, -1.0f}}, 1.0f);
    // Still levels of -0 and NaN, which a fill must store as they read, bit for bit.
    EnvelopeData still_negative_zero;
    still_negative_zero.disabled_value = -0.0f;
    EnvelopeData still_nan;
    still_nan.disabled_value = std::numeric_limits<float>::quiet_NaN();
    auto sustained = EnvelopeData::moving({{0, 0.0f}, {2, 1.0f}, {5, 0.5f}}, 1.0f);
    sustained.sustain_on = true;
    sustained.sustain_point = 1;
    EnvelopeBank bank;
    bank.shapes = {EnvelopeData{}, shape, fading, negative, still_negative_zero, still_nan, sustained};
    bank.by_slot = {0, 1, 2, 3, 4, 5, 6};
    using Lane = std::function<float(std::size_t, std::size_t)>;
    struct Case {
        const char* what;
        Lane gate;
        std::optional<Lane> retrigger;
        bool smooth = true;
        // Positions on SP; lanes from `live` up read +0 in RT and SP, as lanes past a live count do.
        std::optional<Lane> position = std::nullopt;
        std::uint16_t live = 3;
        EnvelopeRole role = EnvelopeRole::Level;
        std::uint16_t voices = 3;
        // The slots SEL walks through.
        std::size_t slots = 4;
        // Samples between the clock's rises, and the gate's width where it is narrower than the
        // module (its last lane read by the lanes past it; 0: as wide).
        std::size_t clock_period = 40;
        std::uint16_t gate_voices = 0;
        // The inputs published with the voice masks their rows deserve, both words.
        bool masked = false;
        // CLK in place of the one of `clock_period`.
        std::optional<Lane> clock = std::nullopt;
        // A bank in place of the one above, and when its fade-outs start.
        std::optional<EnvelopeBank> bank = std::nullopt;
        FadeStart fade_start = FadeStart::Released;
        // CLK as wide as the module, each lane its own clock, in place of one lane read by all.
        bool lane_clocks = false;
    };
    const Lane long_notes = [](std::size_t s, std::size_t l) { return ((s + 37 * l) / 700) % 3 == 1 ? 1.0f : 0.0f; };
    const Lane notes = [](std::size_t s, std::size_t l) { return ((s + 37 * l) / 150) % 3 == 1 ? 1.0f : 0.0f; };
    const Lane nan_and_zero_gates = [](std::size_t s, std::size_t l) {
        const std::size_t phase = ((s + 37 * l) / 500) % 4;
        return phase == 0 ? std::numeric_limits<float>::quiet_NaN() : phase == 1 ? 1.0f : phase == 2 ? -0.0f : 0.0f;
    };
    // Notes in a few lanes on either side of 64 only, the last of them the block's highest.
    const Lane sparse_notes = [&long_notes](std::size_t s, std::size_t l) {
        return l % 9 == 2 ? long_notes(s, l) : 0.0f;
    };
    const Lane sparse_retriggers = [](std::size_t s, std::size_t l) {
        return l % 9 == 2 && (s + 11 * l) % 900 < 3 ? 1.0f : 0.0f;
    };
    const Lane held_positions = [](std::size_t s, std::size_t l) {
        if (l >= 2) return 0.0f;
        const std::size_t phase = ((s + 53 * l) / 200) % 4;
        return phase == 1 ? 2.0f : phase == 2 ? 5.0f : -1.0f;
    };
    // Ticks 40, then 23, then 61 samples apart: voices whose envelopes ended take each new period
    // with their ticks, and the notes struck after them glide over it.
    const Lane changing_ticks = [](std::size_t s, std::size_t) {
        const std::size_t period = s < 800 ? 40 : s < 1600 ? 23 : 61;
        return s % period < 2 ? 1.0f : 0.0f;
    };
    // Lanes placed near the last frame a tick can reach, then let go to tick on up to it.
    const Lane last_frames = [](std::size_t s, std::size_t l) {
        return l < 2 && (s + 300 * l) / 250 % 4 == 1 ? 65530.0f : -1.0f;
    };
    // Voices never struck walk the first slot's shape, here one that moves and fades out: lane 1's
    // gate lets go into a fade from the start, lane 2's never rises, lane 0 plays long notes.
    auto slow_fade = EnvelopeData::moving({{0, 1.0f}, {6, 0.5f}}, 1.0f);
    slow_fade.fadeout_per_tick = 0.25f;
    EnvelopeBank fading_first;
    fading_first.shapes = {slow_fade, sustained, shape};
    fading_first.by_slot = {0, 1, 2};
    const Lane unstruck = [&long_notes](std::size_t s, std::size_t l) {
        return l == 0 ? long_notes(s, l) : l == 1 ? -0.25f : 0.0f;
    };
    // The same on a first shape that falls below zero, whose levels a fade level of +0 scales to
    // -0: written so where the steps are not smoothed.
    EnvelopeBank negative_first = fading_first;
    negative_first.shapes[0] = EnvelopeData::moving({{0, 0.5f}, {3, 0.25f}, {5, -0.5f}, {8, 0.0f}}, 1.0f);
    negative_first.shapes[0].fadeout_per_tick = 0.25f;
    // Let go for a row here and there, two to a dozen rows apart, in no pattern a scan could
    // fall into step with.
    const Lane short_lows = [](std::size_t s, std::size_t l) {
        const auto h = static_cast<std::uint32_t>(s * 2654435761u + l * 40503u);
        return (h >> 20) % 5 == 0 ? 0.0f : 1.0f;
    };
    const Lane short_retriggers = [](std::size_t s, std::size_t l) { return (s + 7 * l) % 13 == 0 ? 1.0f : 0.0f; };
    // Pulses half a period wide, rising late in a block and high past its end, and one lane's notes
    // struck on the first row of a block after such a one, where the clock is still high: the still
    // lanes must carry the clock's last row out of a block in which only CLK rose, or the note's
    // first row takes the high clock for a tick.
    const Lane wide_ticks = [](std::size_t s, std::size_t) { return (s + 20) % 96 < 48 ? 1.0f : 0.0f; };
    const Lane struck_at_a_block = [](std::size_t s, std::size_t l) {
        return l == 0 && (s / 192) % 4 == 3 ? 1.0f : 0.0f;
    };
    // The same pulses a little apart in each lane: the still lanes carry their own clock's last
    // row out of a block in which only CLK moved, not another lane's.
    const Lane wide_ticks_apart = [](std::size_t s, std::size_t l) {
        return (s + 20 + 29 * l) % 96 < 48 ? 1.0f : 0.0f;
    };
    const Lane struck_in_a_few = [](std::size_t s, std::size_t l) {
        return l % 5 == 0 && (s / 192 + l) % 4 == 3 ? 1.0f : 0.0f;
    };
    // Voices of one shape on its sustain point, one held and one let go before a tick: their
    // ticks walk them from one frame, the held one to stand there and the other on towards 0.
    EnvelopeBank sustained_only;
    sustained_only.shapes = {sustained};
    sustained_only.by_slot = {0};
    const Lane held_and_let_go = [](std::size_t s, std::size_t l) {
        return l == 0 ? (s >= 10 ? 1.0f : 0.0f) : l == 1 && s >= 10 && s < 330 ? 1.0f : 0.0f;
    };
    // Voices of two shapes struck on one row (SEL gives lanes 0 and 1 different slots there) and
    // held: both stand on frame 2 together, where one stays on its sustain point and the other
    // walks on over a plateau to fall later.
    auto held_top = EnvelopeData::moving({{0, 1.0f}, {2, 1.0f}, {5, 0.5f}}, 1.0f);
    held_top.sustain_on = true;
    held_top.sustain_point = 1;
    EnvelopeBank sustained_and_plateau;
    sustained_and_plateau.shapes = {held_top, EnvelopeData::moving({{0, 1.0f}, {2, 1.0f}, {6, 1.0f}, {8, 0.0f}}, 1.0f)};
    sustained_and_plateau.by_slot = {0, 1};
    const Lane struck_together = [](std::size_t s, std::size_t l) { return l < 2 && s >= 299 ? 1.0f : 0.0f; };
    const std::vector<Case> cases{
        {"notes on and off", notes, std::nullopt},
        // Releases into Fade, kills, and retriggers while the gate is held or is not.
        {"fades, kills and retriggers",
         [](std::size_t s, std::size_t l) {
             const std::size_t phase = ((s + 37 * l) / 150) % 5;
             return phase == 1 ? 1.0f : phase == 3 ? -0.25f : phase == 4 ? -1.0f : 0.0f;
         },
         [](std::size_t s, std::size_t l) { return (s + 11 * l) % 230 < 3 ? 1.0f : 0.0f; }},
        {"stepped", notes, std::nullopt, false},
        {"positions held over blocks", notes, std::nullopt, true, held_positions, 2},
        {"positions held, stepped", notes, std::nullopt, false, held_positions, 2},
        {"retriggers in fewer live lanes",
         [](std::size_t s, std::size_t l) { return ((s + 37 * l) / 600) % 2 == 1 ? 1.0f : 0.0f; },
         [](std::size_t s, std::size_t l) { return l < 2 && (s + 11 * l) % 330 < 3 ? 1.0f : 0.0f; }, true, std::nullopt,
         2},
        {"a position envelope", notes, std::nullopt, true, held_positions, 2, EnvelopeRole::Position},
        // A note that starts on a block's first row, against the block before's last value.
        {"retriggers on a block's first row", notes,
         [](std::size_t s, std::size_t l) { return ((s + 64 * l) / 192) % 2 == 1 ? 1.0f : 0.0f; }},
        // Wider than the row-wise passes take in one vector, with SP and RT live in every lane.
        {"twenty voices", notes,
         [](std::size_t s, std::size_t l) { return ((s + 64 * l) / 192) % 2 == 1 ? 1.0f : 0.0f; }, true, held_positions,
         20, EnvelopeRole::Level, 20},
        // Notes held for blocks on end, through a sustain point and on still levels of either
        // zero and NaN, so that whole blocks repeat the one before.
        {"long holds", long_notes, std::nullopt, true, std::nullopt, 3, EnvelopeRole::Level, 3, 7},
        {"one voice", long_notes, std::nullopt, true, std::nullopt, 1, EnvelopeRole::Level, 1, 7},
        // Past the 64 lanes the row-wise passes take together.
        {"sixty-six voices", long_notes,
         [](std::size_t s, std::size_t l) { return l % 5 == 0 && (s + 11 * l) % 900 < 3 ? 1.0f : 0.0f; }, true,
         std::nullopt, 66, EnvelopeRole::Level, 66, 7},
        {"gates of NaN and signed zeros", nan_and_zero_gates, std::nullopt, true, std::nullopt, 3, EnvelopeRole::Level,
         3, 7},
        // Rises close together, several to a block and two within four rows.
        {"a clock rising every other row", long_notes, std::nullopt, true, std::nullopt, 3, EnvelopeRole::Level, 3, 7,
         2},
        {"a clock rising every fifth row", notes, std::nullopt, true, held_positions, 2, EnvelopeRole::Level, 3, 4, 5},
        // Twelve voices read a gate of five: the lanes past it stand or move on its last lane.
        {"a narrower gate", [](std::size_t s, std::size_t l) { return (s / 640 + l) % 3 == 1 ? 1.0f : 0.0f; },
         std::nullopt, true, std::nullopt, 3, EnvelopeRole::Level, 12, 7, 40, 5},
        // A clock that rises once in many blocks: held notes, finished envelopes and glides that
        // reached their level rest for whole blocks, while releases, kills, fades, retriggers and
        // positions still start on a block's first row or within it.
        {"slow ticks over held and ended notes", long_notes, std::nullopt, true, std::nullopt, 3, EnvelopeRole::Level,
         3, 7, 700},
        {"slow ticks, stepped", long_notes, std::nullopt, false, std::nullopt, 3, EnvelopeRole::Level, 3, 7, 700},
        {"slow ticks over fades, kills and retriggers",
         [](std::size_t s, std::size_t l) {
             const std::size_t phase = ((s + 64 * l) / 320) % 5;
             return phase == 1 ? 1.0f : phase == 3 ? -0.25f : phase == 4 ? -1.0f : 0.0f;
         },
         [](std::size_t s, std::size_t l) { return (s + 64 * l) % 448 == 0 ? 1.0f : 0.0f; }, true, std::nullopt, 3,
         EnvelopeRole::Level, 3, 7, 700},
        // Positions that change on a block's first row and hold over it, and a clock that rises
        // on a block's first row only.
        {"slow ticks with positions set from a block's start", long_notes, std::nullopt, true,
         [](std::size_t s, std::size_t l) { return l < 2 && (s / 128 + l) % 3 == 1 ? 3.0f : -1.0f; }, 2,
         EnvelopeRole::Level, 3, 7, 700},
        {"ticks on a block's first row", notes, std::nullopt, true, std::nullopt, 3, EnvelopeRole::Level, 3, 7, 640},
        {"slow ticks over NaN and signed zero gates", nan_and_zero_gates, std::nullopt, true, std::nullopt, 3,
         EnvelopeRole::Level, 3, 7, 900},
        {"slow ticks in sixty-six voices", long_notes,
         [](std::size_t s, std::size_t l) { return l % 5 == 0 && (s + 11 * l) % 900 < 3 ? 1.0f : 0.0f; }, true,
         std::nullopt, 66, EnvelopeRole::Level, 66, 7, 700},
        // A chunk that is no multiple of four lanes: its lanes taken sixteen and four at a time,
        // and its last four over lanes taken already.
        {"slow ticks in thirty-eight voices", long_notes,
         [](std::size_t s, std::size_t l) { return l % 5 == 0 && (s + 11 * l) % 900 < 3 ? 1.0f : 0.0f; }, true,
         std::nullopt, 38, EnvelopeRole::Level, 38, 7, 700},
        // Voices past 64 that their inputs call silent, and lanes past 64 that stand at +0.
        {"a hundred voices, masked", sparse_notes, sparse_retriggers, true, std::nullopt, 100, EnvelopeRole::Level, 100,
         7, 40, 0, true},
        {"slow ticks in a hundred voices, masked", sparse_notes, sparse_retriggers, true, std::nullopt, 100,
         EnvelopeRole::Level, 100, 7, 700, 0, true},
        {"sixty-six voices, masked", long_notes, std::nullopt, true, std::nullopt, 66, EnvelopeRole::Level, 66, 7, 40,
         0, true},
        {"slow ticks through a narrower gate",
         [](std::size_t s, std::size_t l) { return (s / 640 + l) % 3 == 1 ? 1.0f : 0.0f; }, std::nullopt, true,
         std::nullopt, 3, EnvelopeRole::Level, 12, 7, 700, 5},
        // Ended envelopes through ticks: struck again after many of them, the tick period changing
        // while they stand, kills and fades among them, and lanes on either side of 64.
        {"ended notes through ticks whose period changes", long_notes, std::nullopt, true, std::nullopt, 3,
         EnvelopeRole::Level, 3, 7, 40, 0, false, changing_ticks},
        {"ended notes through changing ticks, stepped", notes, std::nullopt, false, std::nullopt, 3,
         EnvelopeRole::Level, 3, 7, 40, 0, false, changing_ticks},
        {"fades and kills through changing ticks",
         [](std::size_t s, std::size_t l) {
             const std::size_t phase = ((s + 37 * l) / 400) % 5;
             return phase == 1 ? 1.0f : phase == 3 ? -0.25f : phase == 4 ? -1.0f : 0.0f;
         },
         std::nullopt, true, std::nullopt, 3, EnvelopeRole::Level, 3, 7, 40, 0, false, changing_ticks},
        {"a hundred voices through changing ticks, masked", sparse_notes, sparse_retriggers, true, std::nullopt, 100,
         EnvelopeRole::Level, 100, 7, 40, 0, true, changing_ticks},
        {"a position envelope through changing ticks", long_notes, std::nullopt, true, std::nullopt, 3,
         EnvelopeRole::Position, 3, 7, 40, 0, false, changing_ticks},
        {"wide ticks over notes struck on a block's first row", struck_at_a_block, std::nullopt, true, std::nullopt, 3,
         EnvelopeRole::Level, 3, 4, 40, 0, false, wide_ticks},
        {"each lane's own wide ticks over notes struck on a block's first row", struck_in_a_few, std::nullopt, true,
         std::nullopt, 3, EnvelopeRole::Level, 12, 4, 40, 0, false, wide_ticks_apart, std::nullopt, FadeStart::Released,
         true},
        {"ticks up to the last frame", long_notes, std::nullopt, true, last_frames, 2, EnvelopeRole::Level, 3, 7, 2},
        {"voices never struck on a shape that fades", unstruck, std::nullopt, true, std::nullopt, 3,
         EnvelopeRole::Level, 3, 3, 40, 0, false, changing_ticks, fading_first},
        {"voices never struck, their fades starting where the shape is spent", unstruck, std::nullopt, true,
         std::nullopt, 3, EnvelopeRole::Level, 3, 3, 40, 0, false, changing_ticks, fading_first,
         FadeStart::EnvelopeSpent},
        {"voices never struck on a shape below zero, stepped", unstruck, std::nullopt, false, std::nullopt, 3,
         EnvelopeRole::Level, 3, 3, 40, 0, false, changing_ticks, negative_first},
        // Gates let go a row or two at a time, on a bank
        // whose first slot is a still shape: in the runs where SEL picks it, the next rise is
        // looked for down a lane's rows from every row of a block and found on every row from
        // there, and the rise that picks a moving shape must be found where it lies.
        {"gates let go a row at a time over a still shape", short_lows, std::nullopt, true, std::nullopt, 16,
         EnvelopeRole::Level, 16, 2},
        {"gates let go a row at a time and retriggers over a still shape", short_lows, short_retriggers, true,
         std::nullopt, 16, EnvelopeRole::Level, 16, 2},
        {"held and let-go voices of one shape through ticks", held_and_let_go, std::nullopt, true, std::nullopt, 3,
         EnvelopeRole::Level, 3, 1, 100, 0, false, std::nullopt, sustained_only},
        {"held and let-go voices of one shape through ticks, stepped", held_and_let_go, std::nullopt, false,
         std::nullopt, 3, EnvelopeRole::Level, 3, 1, 100, 0, false, std::nullopt, sustained_only},
        {"voices of two shapes on one frame through ticks", struck_together, std::nullopt, true, std::nullopt, 3,
         EnvelopeRole::Level, 3, 2, 100, 0, false, std::nullopt, sustained_and_plateau},
        {"voices of two shapes on one frame through ticks, stepped", struck_together, std::nullopt, false, std::nullopt,
         3, EnvelopeRole::Level, 3, 2, 100, 0, false, std::nullopt, sustained_and_plateau},
    };
    const auto sel_of = [](const Case& c) {
        return [slots = c.slots](std::size_t s, std::size_t l) { return static_cast<float>(((s + l) / 300) % slots); };
    };
    constexpr std::size_t kSamples = 2560;
    // Blocks whose record let a reader stop early, and blocks that changed up to their last row.
    std::size_t short_records = 0;
    std::size_t silent_published = 0;
    std::size_t silent_published_high = 0;
    std::size_t full_records = 0;
    // The engine leaves the envelope's output uncleared (`writes_whole_blocks`): it may hold
    // another socket's samples before every block, before some, or the module's own block before.
    // The inputs come with the repeat records their rows hold (`recorded`), or with none.
    struct Memory {
        const char* what;
        bool foreign;
        std::size_t period;
        bool recorded = false;
    };
    const std::vector<Memory> memories{{"foreign", true, 1},
                                       {"kept", false, 1},
                                       {"foreign every third", true, 3},
                                       {"kept, the inputs' repeat records read", false, 1, true}};
    // The glides' SSE2 encoding, and their AVX one where the processor has it.
    for (const bool avx : {false, true})
        for (const Memory& memory : memories)
            for (const Case& c : cases) {
                if (take_avx_kernels(avx) != avx) continue;
                SCOPED_TRACE(avx ? "AVX" : "SSE2");
                SCOPED_TRACE(memory.what);
                const auto sel = sel_of(c);
                const auto clk = [period = c.clock_period, &c](std::size_t s, std::size_t l) {
                    if (c.clock) return (*c.clock)(s, l);
                    return s % period < std::max<std::size_t>(period / 20, 1) ? 1.0f : 0.0f;
                };
                const std::uint16_t gate_voices = c.gate_voices != 0 ? c.gate_voices : c.voices;
                const auto gate = [&c, gate_voices](std::size_t s, std::size_t l) {
                    return c.gate(s, std::min<std::size_t>(l, gate_voices - 1));
                };
                const Shape lanes{1, c.voices, 1};
                auto made = [&] {
                    Module m = Module::create(ModuleDiscriminants::RetroMseg, vantel_core::ids::ModuleId{1});
                    auto& st = m.as<RetroMsegPack>()->state();
                    st.envelope = c.bank ? *c.bank : bank;
                    st.smooth = c.smooth;
                    st.role = c.role;
                    st.fade_start = c.fade_start;
                    m.resize_lanes(lanes);
                    return m;
                };
                Module blocks = made();
                const std::optional<Shape> rt_shape = c.retrigger ? std::optional<Shape>(lanes) : std::nullopt;
                const std::optional<Shape> sp_shape = c.position ? std::optional<Shape>(lanes) : std::nullopt;
                EnvelopeRig rig(blocks,
                                {c.lane_clocks ? lanes : Shape{}, Shape{1, gate_voices, 1}, sp_shape, rt_shape, lanes},
                                lanes);
                const std::uint16_t all = c.voices;
                if (c.lane_clocks) rig.set_live(0, all);
                rig.set_live(1, gate_voices);
                if (c.retrigger) rig.set_live(3, c.live);
                if (c.position) rig.set_live(2, c.live);
                rig.set_live(4, all);
                rig.set(0, clk);
                rig.set(1, gate);
                if (c.retrigger) rig.set(3, *c.retrigger);
                if (c.position) rig.set(2, *c.position);
                rig.set(4, sel);
                rig.poison_output = memory.foreign;
                rig.poison_period = memory.period;
                rig.record_repeats = memory.recorded;
                rig.record_sounding = c.masked;
                // Block by block, the hold mask the next block starts from, read from what the blocks
                // kept of the voices, against a walk of every voice.
                const std::size_t n = rig.pool.frames();
                auto& pack = *blocks.as<RetroMsegPack>();
                std::vector<std::vector<float>> out(c.voices);
                for (std::size_t done = 0; done < kSamples; done += n) {
                    const auto block = rig.run(n);
                    for (std::size_t l = 0; l < c.voices; ++l)
                        out[l].insert(out[l].end(), block[l].begin(), block[l].end());
                    ASSERT_EQ(pack.processor().held_voices(pack.lanes()), pack.processor().hold_mask(pack.lanes()))
                        << c.what << ": after sample " << done + n;
                }
                // A voice published silent is +0 in every row of its block, and the lanes that stand
                // at +0 are published so.
                for (std::size_t b = 0; b < rig.sounding_records.size(); ++b)
                    for (std::size_t l = 0; l < std::min<std::size_t>(c.voices, 128); ++l) {
                        const bool heard = l < 64 ? ((rig.sounding_records[b] >> l) & 1) != 0
                                                  : ((rig.sounding_high_records[b] >> (l - 64)) & 1) != 0;
                        bool zero = true;
                        for (std::size_t r = 0; r < n; ++r)
                            zero = zero && std::bit_cast<std::uint32_t>(out[l][b * n + r]) == 0;
                        if (heard) continue;
                        ASSERT_TRUE(zero) << c.what << ": block " << b << " lane " << l;
                        ++(l < 64 ? silent_published : silent_published_high);
                    }
                // Every row from a block's repeat record on repeats the row before it, bit for bit.
                for (std::size_t b = 0; b < rig.repeat_records.size(); ++b) {
                    const std::size_t from = std::max<std::size_t>(rig.repeat_records[b], 1);
                    (from < n ? short_records : full_records) += 1;
                    for (std::size_t r = from; r < n; ++r)
                        for (std::size_t l = 0; l < c.voices; ++l)
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[l][b * n + r]),
                                      std::bit_cast<std::uint32_t>(out[l][b * n + r - 1]))
                                << c.what << ": block " << b << " row " << r << " lane " << l << " past the record "
                                << from;
                }

                Module ticked = made();
                std::vector<float> y(1);
                for (std::size_t s = 0; s < kSamples; ++s)
                    for (std::size_t l = 0; l < c.voices; ++l) {
                        const std::optional<float> rt =
                            c.retrigger ? std::optional<float>((*c.retrigger)(s, l)) : std::nullopt;
                        const std::optional<float> sp =
                            c.position ? std::optional<float>((*c.position)(s, l)) : std::nullopt;
                        const std::vector<std::optional<float>> row{clk(s, l), gate(s, l), sp, rt, sel(s, l)};
                        ticked.tick_sample_lane(l, row, vantel_test_support::kDt, y);
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(y[0]), std::bit_cast<std::uint32_t>(out[l][s]))
                            << c.what << ": sample " << s << " lane " << l << ": " << y[0] << " against " << out[l][s];
                    }
                EXPECT_EQ(blocks.as<RetroMsegPack>()->lanes().size(), c.voices);
                // NaN levels and gates leave NaN in a voice, which no comparison of values calls equal.
                const auto same = [](RetroMsegVoice a, RetroMsegVoice b) {
                    bool equal = true;
                    for (auto field :
                         {&RetroMsegVoice::fade_level, &RetroMsegVoice::last_gate, &RetroMsegVoice::last_clock,
                          &RetroMsegVoice::last_retrigger, &RetroMsegVoice::value, &RetroMsegVoice::glide_from}) {
                        equal =
                            equal && std::bit_cast<std::uint32_t>(a.*field) == std::bit_cast<std::uint32_t>(b.*field);
                        a.*field = b.*field = 0.0f;
                    }
                    return equal && a == b;
                };
                for (std::size_t l = 0; l < c.voices; ++l)
                    EXPECT_TRUE(same(blocks.as<RetroMsegPack>()->lanes()[l], ticked.as<RetroMsegPack>()->lanes()[l]))
                        << c.what << ": lane " << l;
            }
    take_avx_kernels(true);
    EXPECT_GT(short_records, 0u);
    EXPECT_GT(full_records, 0u);
    EXPECT_GT(silent_published, 0u);
    EXPECT_GT(silent_published_high, 0u);
}

// Lanes that stand for blocks on end over memory that keeps the block before: each new still
// level reaches every row of every lane, a signed zero or a NaN payload as it reads, in lanes on
// either side of 64.
TEST(RetroMseg, StandingLanesOverTheirKeptBlockTakeEachNewLevel) {
    const Shape lanes{1, 70, 1};
    Module m = Module::create(ModuleDiscriminants::RetroMseg, vantel_core::ids::ModuleId{1});
    m.resize_lanes(lanes);
    EnvelopeRig rig(m, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, lanes);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float other_nan = std::bit_cast<float>(std::bit_cast<std::uint32_t>(nan) | 1u);
    for (const float level : {0.5f, 0.5f, 0.25f, -0.0f, 0.0f, nan, other_nan, 1.0f}) {
        EnvelopeData still;
        still.disabled_value = level;
        m.as<RetroMsegPack>()->state().envelope = EnvelopeBank::single(still);
        const auto out = rig.run(3 * 64);
        for (std::size_t l = 0; l < out.size(); ++l)
            for (std::size_t s = 0; s < out[l].size(); ++s)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[l][s]), std::bit_cast<std::uint32_t>(level))
                    << "level " << level << ", lane " << l << ", sample " << s;
    }
}

// A standing lane trusts its kept column only where the column's first and last rows still hold
// the level: one written over at either end behind the block's record is stored again, in the
// lanes tested side by side (in both encodings, the last four or eight of a chunk over lanes
// tested before them) and in those past the last four.
TEST(RetroMseg, StandingLanesStoreAgainAKeptColumnWrittenOverAtAnEnd) {
    for (const bool avx : {false, true})
        for (const std::uint16_t voices : {std::uint16_t{70}, std::uint16_t{79}}) {
            if (take_avx_kernels(avx) != avx) continue;
            SCOPED_TRACE(std::string(avx ? "AVX" : "SSE2") + ", " + std::to_string(voices) + " lanes");
            const Shape lanes{1, voices, 1};
            Module m = Module::create(ModuleDiscriminants::RetroMseg, vantel_core::ids::ModuleId{1});
            m.resize_lanes(lanes);
            EnvelopeRig rig(m, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, lanes);
            EnvelopeData still;
            still.disabled_value = 0.5f;
            m.as<RetroMsegPack>()->state().envelope = EnvelopeBank::single(still);
            rig.run(2 * 64);
            const std::size_t rows = rig.pool.frames();
            const std::size_t w = lanes.lanes();
            // Written in place, not published: the pool still calls the memory the module's own.
            const auto memory = rig.pool.write(rail::RailSocket{0});
            for (const std::size_t l : {1u, 5u, 63u, 66u, 69u, 74u, 78u})
                if (l < w) memory[(rows - 1) * w + l] = -0.0f;
            for (const std::size_t l : {2u, 64u, 68u, 71u, 77u})
                if (l < w) memory[l] = 0.25f;
            const auto out = rig.run(64);
            for (std::size_t l = 0; l < out.size(); ++l)
                for (std::size_t s = 0; s < out[l].size(); ++s)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[l][s]), std::bit_cast<std::uint32_t>(0.5f))
                        << "lane " << l << ", sample " << s;
        }
    take_avx_kernels(true);
}

// A block whose inputs repeat in every row the last row of a block in which every lane stood or
// glided is taken from what that block left, without the lanes' own passes: it must leave every
// row, record, voice and hold as the same block run in full. Two modules read the same inputs,
// published with the repeat records their rows hold; the second drops what its last block left
// before each block and so runs every block in full. Between blocks the bank, the smoothing or the
// role may change, or a lane step outside the blocks; the gates release, fade, kill and start
// notes on lanes that have settled, on a block's first row and within a block, on either side of
// 64 lanes and past the 128 the records hold. Each way into the module's settings makes such a
// change: a kept block that took the bank for the one it last proved would play the one before.
TEST(RetroMseg, SettledBlocksEqualTheSameBlocksRunInFull) {
    auto looped = EnvelopeData::moving({{0, 0.0f}, {3, 1.0f}, {6, 0.25f}}, 1.0f);
    looped.loop_on = true;
    looped.loop_start = 1;
    looped.loop_end = 2;
    auto fading = EnvelopeData::moving({{0, 1.0f}, {2, 0.5f}}, 1.0f);
    fading.fadeout_per_tick = 0.25f;
    auto sustained = EnvelopeData::moving({{0, 0.0f}, {2, 1.0f}, {5, 0.5f}}, 1.0f);
    sustained.sustain_on = true;
    sustained.sustain_point = 1;
    EnvelopeData still_negative_zero;
    still_negative_zero.disabled_value = -0.0f;
    EnvelopeBank bank;
    bank.shapes = {EnvelopeData{}, looped, fading, still_negative_zero, sustained};
    bank.by_slot = {0, 1, 2, 3, 4};
    using Edit = std::function<void(Module&)>;
    const Edit none = [](Module&) {};
    const auto on_bank = [](std::function<void(EnvelopeBank&)> f) {
        return [f](Module& m) { f(m.as<RetroMsegPack>()->state().envelope); };
    };
    // The module's bank as it stands, read without a way that could write it.
    const auto bank_of = [](Module& m) { return std::as_const(*m.as<RetroMsegPack>()).state().envelope; };
    const auto still_level_changed = [](EnvelopeBank b) {
        b.shapes[0].disabled_value = 0.25f;
        return b;
    };
    using Lane = std::function<float(std::size_t, std::size_t)>;
    struct Case {
        const char* what;
        Edit edit;
        bool smooth = true;
        std::optional<Lane> position = std::nullopt;
        std::optional<Lane> retrigger = std::nullopt;
        std::uint16_t voices = 6;
        // The inputs published with the voice masks their rows deserve, both words.
        bool masked = false;
        // The inputs published with the repeat records their rows hold; otherwise with none, as a
        // writer that does not look for them: a block is then settled only by its rows.
        bool recorded = true;
        // G in place of the gates below.
        std::optional<Lane> gate = std::nullopt;
        // CLK in place of the clock below.
        std::optional<Lane> clock = std::nullopt;
        // Made before the first block.
        Edit start = [](Module&) {};
    };
    // Held for ten blocks at a time, by turns let go, held, faded, held again and killed; lanes 1
    // and 65 a little off the blocks' starts.
    const Lane gate = [](std::size_t s, std::size_t l) {
        constexpr float kPhases[] = {0.0f, 1.0f, 1.0f, -0.25f, 1.0f, -1.0f};
        return kPhases[((s + (l % 64 == 1 ? 37 : 0)) / 64 / 10 + 3 * l) % 6];
    };
    // The bank of a song of many instruments: past thirty-two shapes, the lanes playing two of
    // those past it, each padding shape at a still level of its own.
    const Edit forty_shapes = on_bank([](EnvelopeBank& b) {
        const EnvelopeData plain = b.shapes[0];
        const EnvelopeData negative_zero = b.shapes[3];
        for (std::size_t i = b.shapes.size(); i < 40; ++i) {
            b.shapes.emplace_back();
            b.shapes.back().disabled_value = static_cast<float>(i) / 64.0f;
        }
        b.shapes[35] = plain;
        b.shapes[38] = negative_zero;
        b.by_slot = {35, 1, 2, 38, 4};
    });
    const std::vector<Case> cases{
        {"nothing changed", none},
        {"stepped", none, false},
        {"a bank of forty shapes", none, true, std::nullopt, std::nullopt, 6, false, true, std::nullopt, std::nullopt,
         forty_shapes},
        {"a bank of forty shapes, a still level past the thirty-second changed",
         on_bank([](EnvelopeBank& b) { b.shapes[35].disabled_value = 0.25f; }), true, std::nullopt, std::nullopt, 70,
         false, true, std::nullopt, std::nullopt, forty_shapes},
        {"a bank of forty shapes, a still shape past the thirty-second made moving", on_bank([](EnvelopeBank& b) {
             b.shapes[38] = EnvelopeData::moving({{0, 0.5f}, {2, 1.0f}}, 1.0f);
         }),
         true, std::nullopt, std::nullopt, 6, false, true, std::nullopt, std::nullopt, forty_shapes},
        {"a still level changed", on_bank([](EnvelopeBank& b) { b.shapes[0].disabled_value = 0.25f; })},
        {"a still level changed, the bank handed over",
         [&](Module& m) { modules::set_envelope(m, still_level_changed(bank_of(m))); }},
        {"a still level changed, the settings loaded",
         [&](Module& m) {
             Module saved = Module::create(ModuleDiscriminants::RetroMseg, vantel_core::ids::ModuleId{2});
             auto& st = saved.as<RetroMsegPack>()->state();
             st = std::as_const(*m.as<RetroMsegPack>()).state();
             st.envelope = still_level_changed(st.envelope);
             ASSERT_TRUE(m.load(saved.dump()).ok());
         }},
        {"smoothing turned off by its toggle", [](Module& m) { m.set_toggle(ToggleId{0}, false); }},
        // One past 1: the blocks no longer promise the range.
        {"a moving shape's points changed", on_bank([](EnvelopeBank& b) {
             b.shapes[1].points = {{0, 0.5f}, {3, 0.0f}, {6, 1.5f}};
         })},
        {"a moving shape made still", on_bank([](EnvelopeBank& b) {
             b.shapes[4] = EnvelopeData{};
             b.shapes[4].disabled_value = 0.75f;
         })},
        {"a still shape made moving", on_bank([](EnvelopeBank& b) {
             b.shapes[3] = EnvelopeData::moving({{0, 0.5f}, {2, 1.0f}}, 1.0f);
         })},
        {"smoothing turned off", [](Module& m) { m.as<RetroMsegPack>()->state().smooth = false; }},
        {"smoothing turned on", [](Module& m) { m.as<RetroMsegPack>()->state().smooth = true; }, false},
        {"a position envelope", [](Module& m) { m.as<RetroMsegPack>()->state().role = EnvelopeRole::Position; }},
        {"a lane stepped outside the blocks",
         [](Module& m) {
             std::vector<float> y(1);
             const std::vector<std::optional<float>> row{1.0f, 1.0f, -1.0f, 0.0f, 4.0f};
             m.tick_sample_lane(2, row, vantel_test_support::kDt, y);
         }},
        // SP and RT fed: positions and retriggers on a block's first row, in lanes that settled.
        {"positions and retriggers", none, true,
         [](std::size_t s, std::size_t l) { return l == 0 && (s / 64) % 13 == 7 ? 2.0f : -1.0f; },
         [](std::size_t s, std::size_t l) { return l == 3 && (s / 64) % 11 == 5 ? 1.0f : 0.0f; }},
        // Lanes past 64 settle, and are struck, released, placed and retriggered again after it.
        {"a hundred and twenty-four voices", none, true, std::nullopt, std::nullopt, 124},
        {"a hundred and twenty-four voices, masked, with positions and retriggers past 64", none, true,
         [](std::size_t s, std::size_t l) { return l == 70 && (s / 64) % 13 == 7 ? 2.0f : -1.0f; },
         [](std::size_t s, std::size_t l) { return l == 101 && (s / 64) % 11 == 5 ? 1.0f : 0.0f; }, 124, true},
        {"a hundred and twenty-four voices, a still level changed",
         on_bank([](EnvelopeBank& b) { b.shapes[0].disabled_value = 0.25f; }), true, std::nullopt, std::nullopt, 124},
        {"a hundred and twenty-eight voices, stepped", none, false, std::nullopt, std::nullopt, 128},
        // More lanes than the records hold: every block runs in full.
        {"a hundred and thirty voices", none, true, std::nullopt, std::nullopt, 130},
        {"inputs without repeat records", none, true,
         [](std::size_t s, std::size_t l) { return l == 0 && (s / 64) % 13 == 7 ? 2.0f : -1.0f; },
         [](std::size_t s, std::size_t l) { return l == 3 && (s / 64) % 11 == 5 ? 1.0f : 0.0f; }, 6, false, false},
        {"a hundred and twenty-four voices without repeat records", none, true, std::nullopt, std::nullopt, 124, true,
         false},
        // Nothing but the clock moves for blocks on end: its pulses rise late in a block and fall
        // in the next, which settles on the voices alone.
        {"notes held throughout", none, true, std::nullopt, std::nullopt, 6, false, true,
         [](std::size_t, std::size_t l) { return l == 4 ? 0.0f : 1.0f; }},
        // Pulses five samples wide, one every 67: each rises three rows on from the last, so that
        // over the blocks a rise and a fall fall on every row, with the blocks' repeat records
        // reaching every row or none.
        {"short ticks on every row", none, true, std::nullopt, std::nullopt, 6, false, true,
         [](std::size_t, std::size_t l) { return l == 4 ? 0.0f : 1.0f; },
         [](std::size_t s, std::size_t) { return s % 67 < 5 ? 1.0f : 0.0f; }},
        {"short ticks on every row without repeat records", none, true, std::nullopt, std::nullopt, 6, false, false,
         [](std::size_t, std::size_t l) { return l == 4 ? 0.0f : 1.0f; },
         [](std::size_t s, std::size_t) { return s % 67 < 5 ? 1.0f : 0.0f; }},
        // A tick 150 samples after the one before, then one 550 after it: the glides the short
        // period times end between ticks, in a settled run, fades among them at +0.
        {"ticks that slow down", none, true, std::nullopt, std::nullopt, 70, true, true,
         [](std::size_t s, std::size_t l) { return (s / 64 + l % 3 * 7) % 60 < 10 ? 1.0f : 0.0f; },
         [](std::size_t s, std::size_t) { return s % 700 < 35 || (s % 700 >= 150 && s % 700 < 185) ? 1.0f : 0.0f; }},
        // Every slot plays a still shape: the clock's rises, mostly in blocks whose gates stand,
        // step no lane, and the clock's last row is all such a block moves.
        {"every lane on a still shape through ticks", none, true, std::nullopt, std::nullopt, 6, false, true,
         std::nullopt, std::nullopt, on_bank([](EnvelopeBank& b) {
             b.by_slot = {0, 3, 0, 3, 0};
         })},
        // Lanes 64 up struck on every shape, the lanes below never: the rises step the moving
        // lanes of the second chunk alone.
        {"moving lanes past 64 alone through ticks", none, true, std::nullopt, std::nullopt, 70, false, true,
         [gate](std::size_t s, std::size_t l) { return l < 64 ? 0.0f : gate(s, l); }},
        // Held voices stand on a sustain point past 1 over settled blocks, then the shape is brought
        // within [-0, 1]: the blocks promise the range only once those voices step again.
        {"a moving shape brought within the range under standing voices", on_bank([](EnvelopeBank& b) {
             b.shapes[4].points = {{0, 0.0f}, {2, 1.0f}, {5, 0.5f}};
         }),
         true, std::nullopt, std::nullopt, 6, false, true, [](std::size_t, std::size_t) { return 1.0f; }, std::nullopt,
         on_bank([](EnvelopeBank& b) {
             b.shapes[4].points = {{0, 0.0f}, {2, 1.5f}, {5, 1.25f}};
         })},
        // The same past 64 lanes, whose settled blocks carry their gliding lanes on.
        {"a moving shape brought within the range under standing voices past 64", on_bank([](EnvelopeBank& b) {
             b.shapes[4].points = {{0, 0.0f}, {2, 1.0f}, {5, 0.5f}};
         }),
         true, std::nullopt, std::nullopt, 70, false, true, [](std::size_t, std::size_t) { return 1.0f; }, std::nullopt,
         on_bank([](EnvelopeBank& b) {
             b.shapes[4].points = {{0, 0.0f}, {2, 1.5f}, {5, 1.25f}};
         })},
    };
    constexpr std::size_t kBlocks = 80;
    // A block whose inputs repeat the block before's last row, the clock's last rise four blocks
    // back and the gates' next change three blocks on.
    constexpr std::size_t kEditAt = 37;
    // Rises once in eleven blocks, within a block.
    const auto clk = [](std::size_t s, std::size_t) { return s % 700 < 35 ? 1.0f : 0.0f; };
    const auto sel = [](std::size_t, std::size_t l) { return static_cast<float>(l % 5); };
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const auto same_voice = [&](const RetroMsegVoice& a, const RetroMsegVoice& b) {
        return bits(a.fade_level) == bits(b.fade_level) && bits(a.last_gate) == bits(b.last_gate) &&
               bits(a.last_clock) == bits(b.last_clock) && bits(a.last_retrigger) == bits(b.last_retrigger) &&
               bits(a.value) == bits(b.value) && bits(a.glide_from) == bits(b.glide_from) &&
               a.since_tick == b.since_tick && a.tick_period == b.tick_period && a.tick == b.tick &&
               a.shape == b.shape && a.released == b.released && a.fading == b.fading && a.killed == b.killed;
    };
    // The kept tests' SSE2 encoding, and their AVX one where the processor has it.
    for (const bool avx : {false, true})
        for (const auto& memory : test_support::kOutputMemories)
            for (const Case& c : cases) {
                if (take_avx_kernels(avx) != avx) continue;
                SCOPED_TRACE(std::string(avx ? "AVX" : "SSE2") + ", " + c.what + ", " + memory.what);
                const Shape lanes{1, c.voices, 1};
                const auto made = [&] {
                    Module m = Module::create(ModuleDiscriminants::RetroMseg, vantel_core::ids::ModuleId{1});
                    auto& st = m.as<RetroMsegPack>()->state();
                    st.envelope = bank;
                    st.smooth = c.smooth;
                    m.resize_lanes(lanes);
                    return m;
                };
                Module settled = made();
                Module full = made();
                c.start(settled);
                c.start(full);
                const auto rig_of = [&](Module& m) {
                    auto rig = std::make_unique<EnvelopeRig>(
                        m,
                        std::vector<std::optional<Shape>>{Shape{}, lanes,
                                                          c.position ? std::optional(lanes) : std::nullopt,
                                                          c.retrigger ? std::optional(lanes) : std::nullopt, lanes},
                        lanes);
                    for (std::size_t i = 1; i < 5; ++i)
                        if (i == 1 || i == 4 || (i == 2 && c.position) || (i == 3 && c.retrigger))
                            rig->set_live(i, c.voices);
                    rig->set(0, c.clock ? *c.clock : clk);
                    rig->set(1, c.gate ? *c.gate : gate);
                    if (c.position) rig->set(2, *c.position);
                    if (c.retrigger) rig->set(3, *c.retrigger);
                    rig->set(4, sel);
                    rig->record_repeats = c.recorded;
                    rig->record_sounding = c.masked;
                    rig->clear_output = memory.cleared;
                    rig->poison_output = memory.foreign;
                    rig->poison_period = memory.period;
                    return rig;
                };
                const auto settled_rig = rig_of(settled);
                const auto full_rig = rig_of(full);
                auto& a = *settled.as<RetroMsegPack>();
                auto& b = *full.as<RetroMsegPack>();
                // Taken once: the blocks are to see the edit as the only access to the settings.
                RetroMseg& pa = a.processor();
                RetroMseg& pb = b.processor();
                for (std::size_t block = 0; block < kBlocks; ++block) {
                    if (block == kEditAt) {
                        // Else the edit would find the first module running in full as well.
                        if (c.voices <= RetroMseg::SettledRecord::LANES) {
                            ASSERT_TRUE(pa.settled.valid);
                        }
                        c.edit(settled);
                        c.edit(full);
                    }
                    // The second also proves its bank again in each block, as if every block
                    // followed a write: a way in that advanced no count would leave the two apart.
                    pb.settled.valid = false;
                    pb.still.proved = false;
                    const auto x = settled_rig->run(64);
                    const auto y = full_rig->run(64);
                    for (std::size_t l = 0; l < c.voices; ++l)
                        for (std::size_t r = 0; r < x[l].size(); ++r)
                            ASSERT_EQ(bits(x[l][r]), bits(y[l][r])) << "block " << block << ", lane " << l << ", row "
                                                                    << r << ": " << x[l][r] << " against " << y[l][r];
                    ASSERT_EQ(settled_rig->repeat_records.back(), full_rig->repeat_records.back()) << "block " << block;
                    ASSERT_EQ(settled_rig->within_unit_records.back(), full_rig->within_unit_records.back())
                        << "block " << block;
                    ASSERT_EQ(settled_rig->sounding_records.back(), full_rig->sounding_records.back())
                        << "block " << block;
                    ASSERT_EQ(settled_rig->sounding_high_records.back(), full_rig->sounding_high_records.back())
                        << "block " << block;
                    for (std::size_t l = 0; l < c.voices; ++l)
                        ASSERT_TRUE(same_voice(a.lanes()[l], b.lanes()[l])) << "block " << block << ", lane " << l;
                    const std::uint64_t held = pa.held_voices(a.lanes());
                    ASSERT_EQ(held, pb.held_voices(b.lanes())) << "block " << block;
                    ASSERT_EQ(held, pa.hold_mask(a.lanes())) << "block " << block;
                }
            }
    take_avx_kernels(true);
}

// A kept block reads each input where its cord reads now: after a cord is moved onto another
// socket, and after the pool's tables are laid out anew with every block at another place (the
// tables before kept whole, as they stood), a gate let go in the new place gives the block up,
// as the same module run in full every block lets its voices go. Sockets: 0 the output, 1 CLK,
// 2 G, 3 RT, 4 SEL.
TEST(RetroMseg, AKeptBlockReadsItsInputsWhereTheirCordsReadNow) {
    auto sustained = EnvelopeData::moving({{0, 0.0f}, {2, 1.0f}, {5, 0.5f}}, 1.0f);
    sustained.sustain_on = true;
    sustained.sustain_point = 1;
    const Shape lanes{1, 6, 1};
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    // The cords of the rig, input 1 (G) read from socket `gate_socket`.
    const auto rewire = [&](Module& m, const buffer::BufferPool& pool, std::uint64_t gate_socket) {
        using namespace vantel_core::ids;
        m.clear_cords();
        const std::uint64_t socket_of[] = {1, gate_socket, 0, 3, 4};
        for (std::size_t i : {0u, 1u, 3u, 4u}) {
            const CordId c{OutputAddr{ModuleId{1000 + i}, {0}}, InputAddr{m.id(), {i}}};
            m.push_input_cord(module::cordman::InputCord{DrawnCord{c}, c.src, rail::RailSocket{socket_of[i]}, 1.0f},
                              pool);
        }
        m.add_output_cord(0, ModuleId{2000}, 0, rail::RailSocket{0});
    };
    // Every socket at another place, the last first, in fresh tables.
    const auto laid_anew = [](buffer::BufferPool& pool, std::vector<buffer::BufferStorage>& before) {
        std::vector<buffer::SocketStorage> sockets;
        std::uint64_t at = 0;
        std::vector<std::uint64_t> offsets(5);
        for (std::size_t k = 5; k-- > 0;) {
            offsets[k] = at;
            at += pool.read_shape(rail::RailSocket{k}).lanes() * pool.frames();
        }
        for (std::size_t k = 0; k < 5; ++k)
            sockets.push_back(buffer::SocketStorage::at(pool.read_shape(rail::RailSocket{k}), offsets[k]));
        auto storage = buffer::BufferStorage::for_preset(buffer::SubBlockPreset::Samples64, at, std::move(sockets));
        pool.exchange(storage);
        before.push_back(std::move(storage));
    };
    struct Case {
        const char* what;
        std::function<void(Module&, EnvelopeRig&, std::vector<buffer::BufferStorage>&)> change;
    };
    const std::vector<Case> cases{
        // RT's socket reads 0 in every lane.
        {"G's cord moved onto RT's socket",
         [&](Module& m, EnvelopeRig& rig, std::vector<buffer::BufferStorage>&) { rewire(m, rig.pool, 3); }},
        {"the tables laid out anew",
         [&](Module&, EnvelopeRig& rig, std::vector<buffer::BufferStorage>& before) {
             laid_anew(rig.pool, before);
             rig.set(1, constant(0.0f));
         }},
    };
    constexpr std::size_t kChangeAt = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto made = [&] {
            Module m = Module::create(ModuleDiscriminants::RetroMseg, vantel_core::ids::ModuleId{1});
            auto& st = m.as<RetroMsegPack>()->state();
            st.envelope = EnvelopeBank::single(sustained);
            m.resize_lanes(lanes);
            return m;
        };
        Module settled = made();
        Module full = made();
        std::vector<buffer::BufferStorage> before;
        const auto rig_of = [&](Module& m) {
            auto rig = std::make_unique<EnvelopeRig>(
                m, std::vector<std::optional<Shape>>{Shape{}, lanes, std::nullopt, lanes, lanes}, lanes);
            for (std::size_t i : {1u, 3u, 4u}) rig->set_live(i, lanes.voices);
            // A tick every 700 samples, rising within a block; the gates held from the first.
            rig->set(0, [](std::size_t s, std::size_t) { return s % 700 < 35 ? 1.0f : 0.0f; });
            rig->set(1, constant(1.0f));
            rig->set(3, constant(0.0f));
            rig->set(4, constant(0.0f));
            rig->record_repeats = true;
            return rig;
        };
        const auto settled_rig = rig_of(settled);
        const auto full_rig = rig_of(full);
        auto& a = *settled.as<RetroMsegPack>();
        auto& b = *full.as<RetroMsegPack>();
        RetroMseg& pa = a.processor();
        RetroMseg& pb = b.processor();
        for (std::size_t block = 0; block < 40; ++block) {
            if (block == kChangeAt) {
                ASSERT_TRUE(pa.settled.valid);
                c.change(settled, *settled_rig, before);
                c.change(full, *full_rig, before);
            }
            pb.settled.valid = false;
            const auto x = settled_rig->run(64);
            const auto y = full_rig->run(64);
            for (std::size_t l = 0; l < x.size(); ++l)
                for (std::size_t r = 0; r < x[l].size(); ++r)
                    ASSERT_EQ(bits(x[l][r]), bits(y[l][r])) << "block " << block << ", lane " << l << ", row " << r;
            for (std::size_t l = 0; l < lanes.voices; ++l) {
                ASSERT_EQ(bits(a.lanes()[l].last_gate), bits(b.lanes()[l].last_gate)) << "block " << block;
                ASSERT_EQ(a.lanes()[l].released, b.lanes()[l].released) << "block " << block;
            }
        }
    }
}

// A block comes with the promise that all its values lie within [-0, 1] only where they do: every
// block of a bank within the range promises it (through glides, fades, loops, sustains, positions
// and retriggers, and levels at the range's edges), no block of a bank with a level outside it
// does, and after such a bank gives way to one within the range, the blocks promise it again only
// once no voice carries a level from before. The same of the promise of magnitudes at most 2^56,
// made for banks whose levels lie within 2^50 (a bipolar bank among them) and no others.
TEST(RetroMseg, PromisesItsRangeOnlyWhereEveryValueKeepsIt) {
    auto looped = EnvelopeData::moving({{0, 0.0f}, {3, 1.0f}, {6, 0.25f}}, 1.0f);
    looped.loop_on = true;
    looped.loop_start = 1;
    looped.loop_end = 2;
    auto fading = EnvelopeData::moving({{0, 1.0f}, {2, 0.5f}}, 1.0f);
    fading.fadeout_per_tick = 0.3f;
    auto cut = EnvelopeData::moving({{0, 1.0f}, {1, 0.75f}}, 1.0f);
    cut.fadeout_per_tick = std::numeric_limits<float>::infinity();
    const auto edges =
        EnvelopeData::moving({{0, 1.0f}, {1, 1e-45f}, {2, 0.99999994f}, {3, -0.0f}, {5, 1.0f}, {9, 0.0f}}, 1.0f);
    auto sustained = EnvelopeData::moving({{0, 0.0f}, {2, 1.0f}, {5, 0.5f}}, 1.0f);
    sustained.sustain_on = true;
    sustained.sustain_point = 1;
    EnvelopeData still_zero;
    still_zero.disabled_value = -0.0f;
    const auto bank_of = [](std::vector<EnvelopeData> shapes) {
        EnvelopeBank b;
        b.by_slot.clear();
        for (std::size_t i = 0; i < shapes.size(); ++i) b.by_slot.push_back(static_cast<ShapeId>(i));
        b.shapes = std::move(shapes);
        return b;
    };
    const EnvelopeBank within = bank_of({EnvelopeData{}, looped, fading, cut, edges, sustained, still_zero});
    const auto with = [&](float point, float still) {
        auto shape = EnvelopeData::moving({{0, 0.0f}, {4, point}}, 1.0f);
        EnvelopeData off;
        off.disabled_value = still;
        return bank_of({looped, shape, off});
    };
    // The point among a shape's first four, which the bank's range test takes together.
    const auto among_four = [&](float point) {
        auto shape = EnvelopeData::moving({{0, 0.0f}, {1, 0.5f}, {2, point}, {3, 0.25f}, {5, 1.0f}}, 1.0f);
        return bank_of({looped, shape});
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    enum class Promise { Every, None };
    struct Case {
        const char* what;
        EnvelopeBank bank;
        Promise promise;
        Promise bounded;
    };
    const Case cases[] = {
        {"a bank within the range", within, Promise::Every, Promise::Every},
        {"a point past 1", with(1.0000001f, 1.0f), Promise::None, Promise::Every},
        {"a point below -0", with(-1e-45f, 1.0f), Promise::None, Promise::Every},
        {"a NaN point", with(nan, 1.0f), Promise::None, Promise::None},
        {"a still level past 1", with(1.0f, 2.0f), Promise::None, Promise::Every},
        {"a NaN still level", with(1.0f, nan), Promise::None, Promise::None},
        {"a point of -2^50", with(-0x1p50f, -1.0f), Promise::None, Promise::Every},
        {"a point past 2^50", with(0x1.000002p50f, 1.0f), Promise::None, Promise::None},
        {"an infinite still level", with(1.0f, -std::numeric_limits<float>::infinity()), Promise::None, Promise::None},
        {"a point past 1 among four", among_four(1.0000001f), Promise::None, Promise::Every},
        {"a point below -0 among four", among_four(-1e-45f), Promise::None, Promise::Every},
        {"-0 among four", among_four(-0.0f), Promise::Every, Promise::Every},
        {"a NaN point among four", among_four(nan), Promise::None, Promise::None},
        {"a point past 2^50 among four", among_four(0x1.000002p50f), Promise::None, Promise::None},
    };
    constexpr std::uint16_t kVoices = 5;
    const Shape lanes{1, kVoices, 1};
    const auto gate = [](std::size_t s, std::size_t l) { return ((s + 37 * l) / 150) % 3 == 1 ? 1.0f : 0.0f; };
    const auto retrigger = [](std::size_t s, std::size_t l) { return (s + 11 * l) % 230 < 3 ? 1.0f : 0.0f; };
    const auto position = [](std::size_t s, std::size_t l) { return l == 0 && (s / 200) % 4 == 1 ? 2.0f : -1.0f; };
    const auto clock = [](std::size_t s, std::size_t) { return s % 9 == 0 ? 1.0f : 0.0f; };
    // Every block of a run that promises the range holds only values within it (-0 among them);
    // the run's blocks are the records' from `first` on.
    const auto check_promises = [](const EnvelopeRig& rig, const std::vector<std::vector<float>>& out,
                                   std::size_t first, const char* what) {
        const std::size_t n = rig.pool.frames();
        for (std::size_t b = first; b < rig.within_unit_records.size(); ++b) {
            if (!rig.within_unit_records[b] && !rig.bounded_records[b]) continue;
            ASSERT_TRUE(rig.bounded_records[b]) << what << ": block " << b << " promises [-0, 1] and not the bound";
            const bool unit = rig.within_unit_records[b];
            for (const auto& lane : out)
                for (std::size_t r = (b - first) * n; r < std::min((b - first + 1) * n, lane.size()); ++r) {
                    if (unit) {
                        ASSERT_TRUE(lane[r] >= 0.0f && lane[r] <= 1.0f)
                            << what << ": row " << r << " holds " << lane[r];
                    }
                    ASSERT_TRUE(std::fabs(lane[r]) <= 0x1p56f) << what << ": row " << r << " holds " << lane[r];
                }
        }
    };
    const auto count_of = [](const std::vector<bool>& records) {
        return std::count(records.begin(), records.end(), true);
    };
    for (const bool smooth : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (smooth ? ", smooth" : ", stepped"));
            Module m = Module::create(ModuleDiscriminants::RetroMseg, vantel_core::ids::ModuleId{1});
            auto& st = m.as<RetroMsegPack>()->state();
            st.envelope = c.bank;
            st.smooth = smooth;
            m.resize_lanes(lanes);
            EnvelopeRig rig(m, {Shape{}, lanes, lanes, lanes, lanes}, lanes);
            for (std::size_t i = 1; i < 5; ++i) rig.set_live(i, kVoices);
            rig.set(0, clock);
            rig.set(1, gate);
            rig.set(2, position);
            rig.set(3, retrigger);
            rig.set(4, [](std::size_t s, std::size_t l) { return static_cast<float>(((s + 71 * l) / 300) % 7); });
            rig.poison_output = true;
            const auto out = rig.run(3200);
            check_promises(rig, out, 0, c.what);
            const auto blocks = static_cast<std::ptrdiff_t>(rig.within_unit_records.size());
            EXPECT_EQ(count_of(rig.within_unit_records), c.promise == Promise::Every ? blocks : 0);
            EXPECT_EQ(count_of(rig.bounded_records), c.bounded == Promise::Every ? blocks : 0);
        }

    // Levels of 2 carried into a bank within the range: the blocks promise nothing until the
    // voices have glided or stepped onto the new bank's levels.
    Mseg e(EnvelopeData::moving({{0, 2.0f}}, 1.0f), true);
    e.rig.set(0, clock);
    e.rig.set(1, constant(1.0f));
    check_promises(e.rig, e.rig.run(256), 0, "before");
    e.state().envelope = EnvelopeBank::single(EnvelopeData::moving({{0, 0.5f}, {40, 1.0f}}, 1.0f));
    const std::size_t changed = e.rig.within_unit_records.size();
    const auto after = e.rig.run(640);
    check_promises(e.rig, after, changed, "after");
    EXPECT_FALSE(e.rig.within_unit_records[changed - 1]);
    EXPECT_FALSE(e.rig.within_unit_records[changed]) << "the first block on the new bank";
    EXPECT_TRUE(e.rig.within_unit_records.back()) << "once every level is the new bank's";
    EXPECT_EQ(count_of(e.rig.bounded_records), static_cast<std::ptrdiff_t>(e.rig.bounded_records.size()))
        << "levels of 2 are bounded throughout";

    // A level of 2^53 carried into a bank within 2^50: bounded again only once no voice carries it.
    Mseg far(EnvelopeData::moving({{0, 0x1p53f}}, 1.0f), true);
    far.rig.set(0, clock);
    far.rig.set(1, constant(1.0f));
    far.rig.run(256);
    EXPECT_FALSE(far.rig.bounded_records.back());
    far.state().envelope = EnvelopeBank::single(EnvelopeData::moving({{0, -0.5f}, {40, 1.0f}}, 1.0f));
    const std::size_t far_changed = far.rig.bounded_records.size();
    check_promises(far.rig, far.rig.run(640), far_changed, "after 2^53");
    EXPECT_FALSE(far.rig.bounded_records[far_changed]) << "the first block on the new bank";
    EXPECT_TRUE(far.rig.bounded_records.back()) << "once every level is the new bank's";

    // The same level in the second of two lanes, the first carrying a level of 2: the first has
    // already taken the range away when the second is read, and the second still takes the bound.
    Module two = Module::create(ModuleDiscriminants::RetroMseg, vantel_core::ids::ModuleId{1});
    two.as<RetroMsegPack>()->state().envelope =
        bank_of({EnvelopeData::moving({{0, 2.0f}}, 1.0f), EnvelopeData::moving({{0, 0x1p53f}}, 1.0f)});
    two.as<RetroMsegPack>()->state().smooth = true;
    const Shape pair{1, 2, 1};
    two.resize_lanes(pair);
    EnvelopeRig both(two, {Shape{}, pair, std::nullopt, std::nullopt, pair}, pair);
    both.set_live(1, 2);
    both.set_live(4, 2);
    both.set(0, clock);
    both.set(1, constant(1.0f));
    both.set(4, [](std::size_t, std::size_t l) { return static_cast<float>(l); });
    both.run(256);
    EXPECT_FALSE(both.bounded_records.back());
    const auto to_within = EnvelopeData::moving({{0, -0.5f}, {40, 1.0f}}, 1.0f);
    two.as<RetroMsegPack>()->state().envelope = bank_of({to_within, to_within});
    const std::size_t both_changed = both.bounded_records.size();
    check_promises(both, both.run(640), both_changed, "two lanes after 2^53");
    EXPECT_FALSE(both.within_unit_records[both_changed]) << "the first block on the new bank";
    EXPECT_FALSE(both.bounded_records[both_changed]) << "the first block on the new bank";
    EXPECT_TRUE(both.bounded_records.back()) << "once every level is the new bank's";

    // A point's level rewritten in place past 1, the shape keeping as many points, while the voices
    // stand at its end over settled blocks: the blocks after it promise the range no longer. One
    // point among the first four, which the range test takes together, and one after them.
    for (const std::size_t point : {std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE(point);
        Mseg rewritten(EnvelopeData::moving({{0, 0.5f}, {2, 0.25f}, {4, 1.0f}, {6, 0.75f}, {8, 0.5f}}, 1.0f), true);
        rewritten.rig.set(0, clock);
        rewritten.rig.set(1, constant(1.0f));
        rewritten.rig.run(256);
        EXPECT_TRUE(rewritten.rig.within_unit_records.back());
        rewritten.state().envelope.shapes[0].points[point].second = 1.5f;
        const std::size_t at = rewritten.rig.within_unit_records.size();
        check_promises(rewritten.rig, rewritten.rig.run(256), at, "rewritten");
        for (std::size_t b = at; b < rewritten.rig.within_unit_records.size(); ++b) {
            EXPECT_FALSE(rewritten.rig.within_unit_records[b]) << "block " << b - at << " after the rewrite";
            EXPECT_TRUE(rewritten.rig.bounded_records[b]) << "block " << b - at << " after the rewrite";
        }
    }

    // A voice carrying a level of 2 onto a bank of one still level: its lane writes that level
    // from the first block on, and the block promises the range though the voice's own levels
    // lie outside it.
    Mseg held(EnvelopeData::moving({{0, 2.0f}}, 1.0f), true);
    held.rig.set(0, clock);
    held.rig.set(1, constant(1.0f));
    held.rig.run(256);
    EXPECT_FALSE(held.rig.within_unit_records.back());
    EnvelopeData still_half;
    still_half.disabled_value = 0.5f;
    held.state().envelope = EnvelopeBank::single(still_half);
    const std::size_t switched = held.rig.within_unit_records.size();
    const auto standing = held.rig.run(128);
    for (float x : standing[0]) ASSERT_EQ(x, 0.5f);
    EXPECT_GT(held.voice().glide_from, 1.0f) << "the voice still carries the old level";
    for (std::size_t b = switched; b < held.rig.within_unit_records.size(); ++b)
        EXPECT_TRUE(held.rig.within_unit_records[b]) << "block " << b - switched << " on the still bank";
}

// A lane standing on counts the rows of each block it stands through, up to the most its count
// holds and no further, however many rows a block names.
TEST(RetroMseg, StandingLanesCountTheirRowsUpToTheMost) {
    constexpr std::uint32_t kMost = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        std::uint32_t since;
        std::size_t rows;
        std::uint32_t after;
    };
    const Case cases[] = {
        {5, 64, 69},       {kMost - 64, 64, kMost},          {kMost - 63, 64, kMost},
        {kMost, 1, kMost}, {0, std::size_t{1} << 33, kMost}, {1, (std::size_t{1} << 32) + 5, kMost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.since) + " on by " + std::to_string(c.rows));
        RetroMseg m;
        // Lanes 0 and 2 of the first chunk stand on; lane 1 does not, and keeps its count.
        m.stood.chunks = 1;
        m.settled_standing.lanes[0] = 0b101;
        std::vector<RetroMsegVoice> voices(3);
        for (RetroMsegVoice& v : voices) v.since_tick = c.since;
        m.skipped_block(voices, c.rows);
        EXPECT_EQ(voices[0].since_tick, c.after);
        EXPECT_EQ(voices[1].since_tick, c.since);
        EXPECT_EQ(voices[2].since_tick, c.after);
    }
}

TEST(RetroMseg, ReadingOfLaneZero) {
    Mseg e(EnvelopeData::moving({{0, 0.0f}, {0, 1.0f}}, 1.0f));
    e.rig.set(1, constant(1.0f));
    e.rig.watch();
    e.rig.run(64);
    auto events = e.rig.drain();
    ASSERT_EQ(events.size(), 1u);
    auto& d = std::get<ViewPayload::Display>(events[0].payload.v).payload;
    auto& rows = std::get<DisplayPayload::RetroMseg>(d.v).rows;
    ASSERT_EQ(rows.rows.buf().size(), 1u);
    const MsegReading& r = rows.rows.buf()[0];
    ASSERT_TRUE(r.cursor);
    EXPECT_EQ(r.cursor->position, 0.0f);  // the tick over a last tick of at least 1
    // A still shape gives no cursor.
    Mseg still(EnvelopeData{});
    still.rig.set(1, constant(1.0f));
    still.rig.watch();
    still.rig.run(64);
    auto sevents = still.rig.drain();
    ASSERT_EQ(sevents.size(), 1u);
    auto& sd = std::get<ViewPayload::Display>(sevents[0].payload.v).payload;
    EXPECT_FALSE(std::get<DisplayPayload::RetroMseg>(sd.v).rows.rows.buf()[0].cursor);
}

}  // namespace
