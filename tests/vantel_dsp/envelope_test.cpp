/*
 * Tests the AD and ADSR envelopes at two levels: the curve, stage and report functions called
 * directly, and whole modules driven through EnvelopeRig, whose output series is checked at
 * computed sample indices. The expected indices follow from 44100 samples a second, so 0.05 s is
 * 2205 samples. Stage ends are compared exactly, because a stage must land on its target value and
 * not merely come near it. A rig keeps its clock, and the module its voices, from one run to the
 * next, so in tests with several runs each one continues where the last stopped.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "envelope_rig.hpp"
#include "support/expect_fatal.hpp"
#include "vantel_dsp/modules/envelope/ad.hpp"
#include "vantel_dsp/modules/envelope/adsr.hpp"
#include "vantel_dsp/modules/envelope/core.hpp"
#include "vantel_dsp/modules/envelope/envelope_layout.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

using namespace vantel_dsp;
using namespace vantel_dsp::modules::envelope;
using modules::AdPack;
using modules::AdsrPack;
using modules::Module;
using modules::ModuleDiscriminants;
using test_support::constant;
using test_support::EnvelopeRig;
using test_support::step_at;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using Shape = stream::StreamShape;

// Each call gives a new module in its default settings. Id 5 stays clear of the ids the rig gives
// to the far ends of its cords, which are 1000 and up for sources and 2000 for the output.
Module make(ModuleDiscriminants k) { return Module::create(k, vantel_core::ids::ModuleId{5}); }

// Index of the first sample equal to v (the series length when none).
std::size_t first_at(const std::vector<float>& xs, float v, std::size_t from = 0) {
    // Exact comparison works here because a finished stage yields its target itself. A start at or
    // past the end finds nothing and also returns the length.
    for (std::size_t i = from; i < xs.size(); ++i)
        if (xs[i] == v) return i;
    return xs.size();
}

// A full bend gives an exponent of magnitude 8, and its sign flips between rising and falling so
// that the drawn curve bows the same way. At mid stage, an exponent of -8 fits (1 - 2^-4) / (1 -
// 2^-8) = 0.941, and an exponent of 8 fits 15 / 255 = 0.059, which is 0.941 once subtracted from
// one.
TEST(EnvelopeCore, RampsBendAndInvertAtMidStage) {
    // A positive bend bows the drawn curve up for rising and falling stages alike.
    EXPECT_EQ(Ramp::of(1.0f, false).k, -8.0f);
    EXPECT_EQ(Ramp::of(1.0f, true).k, 8.0f);
    // A bend outside -1 to 1 is clamped first, so -3 acts as -1.
    EXPECT_EQ(Ramp::of(-3.0f, true).k, -8.0f);
    EXPECT_NEAR(Ramp::of(1.0f, false).shape(0.5f), 0.94f, 0.002f);
    EXPECT_NEAR(1.0f - Ramp::of(1.0f, true).shape(0.5f), 0.94f, 0.002f);
    // Bends this close to zero must give the straight line exactly, with no rounding left over
    // from the curved form.
    for (float tiny : {0.0f, 0.0000124f, -0.0000124f}) EXPECT_EQ(Ramp::of(tiny, true).shape(0.3f), 0.3f);
    for (bool falling : {false, true}) {
        EXPECT_EQ(Ramp::bend_through(0.5f, falling), 0.0f);
        // The step of 0.125 is exact in binary, so the loop reaches both -1 and 1 without drift.
        // Each bend is turned into its mid-stage height and back again.
        for (float b = -1.0f; b <= 1.0f; b += 0.125f)
            EXPECT_NEAR(Ramp::bend_through(Ramp::of(b, falling).shape(0.5f), falling), b, 1e-4f) << b;
        // No finite exponent puts the middle of a curve at 0 or 1, so the inverse stops at a full
        // bend. The sign depends on the direction, hence the absolute value.
        EXPECT_EQ(std::fabs(Ramp::bend_through(0.0f, falling)), 1.0f);
        EXPECT_EQ(std::fabs(Ramp::bend_through(1.0f, falling)), 1.0f);
    }
}

TEST(EnvelopeCore, FastExponentIsExactAtWholeOctavesAndClamped) {
    EXPECT_EQ(fast_exp2(0.0f), 1.0f);
    EXPECT_EQ(fast_exp2(1.0f), 2.0f);
    EXPECT_EQ(fast_exp2(-1.0f), 0.5f);
    // Two to the 500th does not fit in a float, so large exponents are clamped and give a finite
    // result.
    EXPECT_EQ(fast_exp2(500.0f), fast_exp2(126.0f));
    EXPECT_NEAR(fast_exp2(0.5f), std::sqrt(2.0f), 1e-4f);
}

TEST(EnvelopeCore, StagesReadThroughTheControlTable) {
    // Every param reads as its own id plus a half, so each expected number tells which id a field
    // was filled from: 3.5 can only be param 3.
    auto value = [](ParamId p) { return static_cast<float>(p.value) + 0.5f; };
    const auto ad = Stages<Falls>::read(ad::CONTROLS, value);
    EXPECT_EQ(ad.time, (std::array<float, 2>{0.5f, 1.5f}));
    EXPECT_EQ(ad.bend, (std::array<float, 2>{2.5f, 3.5f}));
    // Sustain sits at id 2, between decay and release, so the three times come from ids 0, 1 and
    // 3.
    const auto adsr = Stages<Holds>::read(adsr::CONTROLS, value);
    EXPECT_EQ(adsr.time, (std::array<float, 3>{0.5f, 1.5f, 3.5f}));
    EXPECT_EQ(adsr.bend, (std::array<float, 3>{4.5f, 5.5f, 6.5f}));
    EXPECT_EQ(adsr.sustain, 2.5f);
    EXPECT_FATAL(Stages<Holds>::read(ad::CONTROLS, value), "Time(Release) has no param here");

    const LaneContour lane{0.2f, 0.3f, 0.4f, 0.6f};
    // The lane's contour replaces the times and the sustain. It carries no bends, so those stay as
    // the settings gave them.
    const auto laid = over(lane, adsr);
    EXPECT_EQ(laid.time, (std::array<float, 3>{0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(laid.sustain, 0.6f);
    EXPECT_EQ(laid.bend, adsr.bend);
}

// The result is one past the last voice that is not idle, not a count of busy voices. With only
// voice 2 running it is 3, so a loop over that many lanes still reaches it.
TEST(EnvelopeCore, LiveVoicesCountToTheLastRunningOne) {
    std::vector<Voice> v(3);
    EXPECT_EQ(live_voices(v), 0u);
    v[0].phase = Phase::Decay;
    EXPECT_EQ(live_voices(v), 1u);
    v[0].phase = Phase::Idle;
    v[2].phase = Phase::Attack;
    EXPECT_EQ(live_voices(v), 3u);
}

TEST(EnvelopeCore, ReportsGiveModulatedTimesAndProgressInTime) {
    Voice v;
    EXPECT_FALSE(report<Falls>(v));
    // Kept modulation alone is enough for a report, even from an idle voice, which then has a
    // contour but no position. An input of 1 doubles the time, 0.05 * 2^1 = 0.1, and an absent
    // input leaves it alone.
    v.modulation = Modulation{{StageModulation{0.05f, 1.0f}, StageModulation{0.1f, std::nullopt}}, false, 0.0f};
    auto idle = report<Falls>(v);
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->contour.attack, 0.1f);
    EXPECT_EQ(idle->contour.decay, 0.1f);
    EXPECT_FALSE(idle->position);
    v.phase = Phase::Decay;
    v.level = 0.25f;
    v.progress = 0.5;
    v.step = StepCache{100.0f, 4.0f, 1.0, 0.0};
    const auto r = report<Falls>(v);
    // The voice's progress is a place on the curve, while the report gives the share of the
    // stage's time that has passed. With an exponent of 4 the curve is undone by log2(15 * 0.5 +
    // 1) / 4, about 0.77.
    EXPECT_NEAR(r->position->progress, std::log2(15.0f * 0.5f + 1.0f) / 4.0f, 1e-6f);
    EXPECT_EQ(r->position->level, 0.25f);
    v.phase = Phase::Sustaining;
    EXPECT_FATAL(report<Falls>(v), "a voice of an envelope that falls never holds or releases");
    EXPECT_FATAL(report<Holds>(v), "an envelope that holds was run as one that falls");
}

// The AD through the real block loops: one gate, the output series.
std::vector<float> run_ad(Module& m, const test_support::Signal& gate, std::size_t samples,
                          std::optional<test_support::Signal> attack_mod = std::nullopt) {
    // An empty entry means no cord at that input at all, which is a different case from a cord
    // that carries zero.
    std::vector<std::optional<Shape>> ins{Shape{}, attack_mod ? std::optional<Shape>(Shape{}) : std::nullopt};
    EnvelopeRig rig(m, ins);
    rig.set(0, gate);
    if (attack_mod) rig.set(1, *attack_mod);
    return rig.run(samples)[0];
}

TEST(AdEnvelope, DefaultStagesEndExactlyOnTheirSamples) {
    Module m = make(ModuleDiscriminants::Ad);
    const auto out = run_ad(m, step_at(10, 0.0f, 1.0f), 7000);
    // The edge sample counts as the first of the attack.
    EXPECT_EQ(out[9], 0.0f);
    EXPECT_LT(out[10 + 2203], 1.0f);
    // The attack takes 2205 samples and the edge is the first, so the peak falls at offset 2204.
    // The decay takes 4410 more and reaches zero at 2204 + 4410 = 6614.
    EXPECT_EQ(out[10 + 2204], 1.0f);
    EXPECT_GT(out[10 + 6613], 0.0f);
    EXPECT_EQ(out[10 + 6614], 0.0f);
    // A straight attack, and a decay bent by -0.5 falls fast at first.
    EXPECT_NEAR(out[10 + 1102], 0.5f, 0.001f);
    EXPECT_LT(out[10 + 2204 + 2205], 0.5f);
    // Held gate without looping: one attack and one decay only.
    EXPECT_EQ(out.back(), 0.0f);
}

TEST(AdEnvelope, GateThresholdAndModulatedAttack) {
    struct Case {
        float gate;
        std::optional<float> attack_mod;
        std::size_t peak_at;   // samples from the edge to the first 1.0, or 0 for never
        float attack = 0.05f;  // seconds
    };
    // The gate opens at exactly 0.5. Modulation scales the time by a power of two: 1 turns 2205
    // samples into 4410, and -1 turns them into 1102.5, so the peak comes on the 1103rd.
    const Case cases[] = {
        {0.5f, std::nullopt, 2205}, {0.4999f, std::nullopt, 0},       {1.0f, 1.0f, 4410}, {1.0f, -1.0f, 1103},
        {1.0f, 0.0f, 2205},         {1.0f, std::nullopt, 45, 0.001f},  // 44.1 samples: the target on the 45th
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gate);
        SCOPED_TRACE(c.attack);
        Module m = make(ModuleDiscriminants::Ad);
        m.set_param(ParamId{0}, ParamValue::F32{c.attack});
        const auto mod = c.attack_mod ? std::optional<test_support::Signal>(constant(*c.attack_mod)) : std::nullopt;
        const auto out = run_ad(m, step_at(3, 0.0f, c.gate), 5000, mod);
        const std::size_t at = first_at(out, 1.0f);
        if (c.peak_at == 0) {
            EXPECT_EQ(at, out.size());
        } else {
            // Turns an index into a count that includes the edge sample: the gate rises at 3, so a
            // peak at index 2207 is the 2205th sample.
            EXPECT_EQ(at - 3 + 1, c.peak_at);
        }
    }
    Module unpatched = make(ModuleDiscriminants::Ad);
    EnvelopeRig rig(unpatched, {std::nullopt});
    const auto out = rig.run(128);
    for (float x : out[0]) EXPECT_EQ(x, 0.0f);
}

TEST(AdEnvelope, RetriggerClimbsFromTheLevelReachedAndLoopCycles) {
    Module m = make(ModuleDiscriminants::Ad);
    // Rises at 0, drops at 3000 (in the decay), rises again at 3100.
    auto gate = [](std::size_t s, std::size_t) { return (s < 3000 || s >= 3100) ? 1.0f : 0.0f; };
    const auto out = run_ad(m, gate, 3300);
    EXPECT_LT(out[3099], out[3098]);
    EXPECT_GT(out[3100], out[3099]);
    // A straight attack of 2205 samples climbs at most about 0.00045 per sample, so a larger jump
    // would mean the level had been reset.
    EXPECT_LT(out[3100] - out[3099], 0.001f);

    Module looping = make(ModuleDiscriminants::Ad);
    looping.set_toggle(ToggleId{0}, true);
    // Held for two cycles and a bit, then released: the cycle in progress runs out.
    const auto cyc = run_ad(looping, step_at(8000, 1.0f, 0.0f), 20000);
    EXPECT_EQ(cyc[2204], 1.0f);
    EXPECT_EQ(cyc[6614], 0.0f);
    // A cycle is 2205 + 4410 = 6615 samples, and the next attack starts on the sample right after
    // the zero.
    EXPECT_EQ(cyc[6615 + 2204], 1.0f);
    // The search starts past the second peak, so it cannot find the zero that ended the first
    // cycle.
    EXPECT_EQ(first_at(cyc, 0.0f, 6615 + 2205), 6615 + 6614);
    EXPECT_EQ(cyc.back(), 0.0f);
}

TEST(AdsrEnvelope, DefaultStagesSustainAndRelease) {
    Module m = make(ModuleDiscriminants::Adsr);
    EnvelopeRig rig(m, {Shape{}});
    rig.set(0, [](std::size_t s, std::size_t) { return (s >= 10 && s < 20000) ? 1.0f : 0.0f; });
    const auto out = rig.run(30000)[0];
    // At the defaults, attack and decay take 4410 samples each, so the peak is at offset 4409 and
    // the sustain level at 8819. The release takes 8820 and ends at offset 8819 from the fall.
    EXPECT_EQ(out[10 + 4409], 1.0f);
    EXPECT_GT(out[10 + 8818], 0.8f);
    EXPECT_EQ(out[10 + 8819], 0.8f);
    EXPECT_EQ(out[19999], 0.8f);
    EXPECT_GT(out[20000 + 8818], 0.0f);
    EXPECT_EQ(out[20000 + 8819], 0.0f);
}

TEST(AdsrEnvelope, ReleaseFromAnyPhaseAndTheSustainClamp) {
    struct Case {
        const char* what;
        std::size_t fall;  // sample at which the gate falls
    };
    for (const Case& c : {Case{"attack", 2000}, Case{"decay", 6000}, Case{"sustain", 12000}}) {
        SCOPED_TRACE(c.what);
        Module m = make(ModuleDiscriminants::Adsr);
        EnvelopeRig rig(m, {Shape{}});
        rig.set(0, step_at(c.fall, 1.0f, 0.0f));
        const auto out = rig.run(c.fall + 9000)[0];
        // The release falls from the level reached, never climbing first.
        EXPECT_LE(out[c.fall], out[c.fall - 1]);
        EXPECT_GT(out[c.fall], out[c.fall - 1] - 0.01f);
        EXPECT_GT(out[c.fall + 8818], 0.0f);
        // The release lasts its full 8820 samples whatever level it starts from, whether about
        // 0.45 during the attack or 0.8 in the sustain.
        EXPECT_EQ(out[c.fall + 8819], 0.0f);
    }
    struct Sus {
        float knob;
        float mod;
        float held;
    };
    // Knob and modulation add up and are then clamped to 0.001 to 1: 0.8 + 0.5 is held at 1, and
    // 0.8 - 1 at 0.001.
    for (const Sus& c :
         {Sus{0.8f, 0.5f, 1.0f}, Sus{0.8f, -1.0f, 0.001f}, Sus{0.8f, 0.1f, 0.9f}, Sus{1.0f, 0.0f, 1.0f}}) {
        Module m = make(ModuleDiscriminants::Adsr);
        m.set_param(ParamId{2}, ParamValue::F32{c.knob});
        EnvelopeRig rig(m, {Shape{}, std::nullopt, std::nullopt, Shape{}});
        rig.set(0, constant(1.0f));
        rig.set(3, constant(c.mod));
        // Attack and decay are over after 8820 samples, so the last of 10000 shows the held level.
        const auto out = rig.run(10000)[0];
        EXPECT_FLOAT_EQ(out.back(), c.held);
        if (c.knob == 1.0f) {
            EXPECT_EQ(out[4409 + 100], 1.0f);  // a flat decay
        }
    }
    // A falling gate on an idle voice does nothing; a rising edge in the release starts a new attack.
    Module m = make(ModuleDiscriminants::Adsr);
    EnvelopeRig rig(m, {Shape{}});
    rig.set(0, [](std::size_t s, std::size_t) { return (s < 10000 || s >= 12000) ? 1.0f : 0.0f; });
    const auto out = rig.run(13000)[0];
    // The release that began at 10000 would run to 18819, so the edge at 12000 finds the voice
    // still falling.
    EXPECT_GT(out[12000], out[11999]);
}

TEST(EnvelopeVoiceHold, BusyVoicesOfTheFirst64LanesAreMarked) {
    Module m = make(ModuleDiscriminants::Ad);
    // With 72 voices, some lie past the 64 bits of the hold mask.
    m.resize_lanes(Shape{1, 72, 1});
    auto cell = std::make_shared<voice_hold::VoiceHoldCell>();
    m.voice_hold_writer()->reserve(1);
    m.voice_hold_writer()->set_mask(cell);
    EnvelopeRig rig(m, {Shape{1, 72, 1}}, Shape{1, 72, 1});
    rig.set_live(0, 72);
    rig.set(0, [](std::size_t s, std::size_t l) { return (l == 3 || l == 70) && s >= 70 ? 1.0f : 0.0f; });
    // This block covers samples 0 to 63, before the edge at 70, so nothing may be marked yet. The
    // exchange that reads the mask also clears it, so each check sees only the marks of the run
    // before it.
    rig.run(64);
    EXPECT_EQ(cell->pending.exchange(0), 0u);
    const auto out = rig.run(128);
    // Marked at the edge, then at every block start while busy; lane 70 sounds but is not held.
    EXPECT_EQ(cell->pending.exchange(0), std::uint64_t{1} << 3);
    EXPECT_GT(out[70][100], 0.0f);
    // After the gate is gone the voices still finish: the block runs their lanes.
    rig.set(0, constant(0.0f));
    rig.set_live(0, 0);
    // No gate lane is live now, yet both voices are barely a tenth into their attack and must keep
    // running on their own phase.
    const auto tail = rig.run(64);
    EXPECT_GT(tail[70][10], 0.0f);
    EXPECT_EQ(cell->pending.exchange(0), std::uint64_t{1} << 3);
}

TEST(EnvelopeReadings, WatchedLanesReportTheirKeptModulation) {
    Module m = make(ModuleDiscriminants::Adsr);
    m.resize_lanes(Shape{1, 2, 1});
    EnvelopeRig rig(m, {Shape{1, 2, 1}, Shape{}}, Shape{1, 2, 1});
    // The gate carries one live lane: the second voice stays idle and does not run.
    rig.set_live(0, 1);
    rig.set(0, constant(1.0f));
    rig.set(1, constant(1.0f));
    // Unwatched from creation: nothing is kept.
    rig.run(64);
    EXPECT_FALSE(m.as<AdsrPack>()->lanes()[0].modulation);
    rig.watch();
    rig.run(64);
    auto events = rig.drain();
    // A run of 64 samples is one block here, and each block gives one display event.
    ASSERT_EQ(events.size(), 1u);
    auto& display = std::get<ViewPayload::Display>(events[0].payload.v).payload;
    auto& rows = std::get<EnvelopeRows::Holds>(std::get<DisplayPayload::Envelope>(display.v).rows.v).rows;
    ASSERT_EQ(rows.width, 2u);
    const auto& lane0 = rows.rows.buf()[0];
    ASSERT_TRUE(lane0);
    EXPECT_FLOAT_EQ(lane0->contour.attack, 0.2f);  // the attack doubled by its A input
    EXPECT_EQ(lane0->contour.sustain, 0.8f);
    ASSERT_TRUE(lane0->position);
    EXPECT_EQ(lane0->position->phase, Phase::Attack);
    EXPECT_GT(lane0->position->progress, 0.0f);
    // An idle voice keeps its place in the rows as an empty entry, so a row's index remains its
    // lane.
    EXPECT_FALSE(rows.rows.buf()[1]);
    // A block that runs no lanes clears what was kept, watched or not.
    rig.set_live(0, 0);
    rig.set_live(1, 0);
    m.set_watch(true);
    // The release needs about 138 blocks of 64 samples. The limit of 200 leaves room for it and
    // ends the loop even if a voice never stops.
    for (int i = 0; i < 200 && m.as<AdsrPack>()->processor().core.live() > 0; ++i) rig.run(64);
    // One more block is needed after the last voice stops, since clearing is done by a block that
    // starts with no lanes to run.
    rig.run(64);
    EXPECT_FALSE(m.as<AdsrPack>()->lanes()[0].modulation);
    EXPECT_TRUE(rig.drain().empty());
}

TEST(EnvelopeSettings, SavedFormsAndLayoutCodes) {
    Module ad = make(ModuleDiscriminants::Ad);
    EXPECT_EQ(ad.dump(), "(attack:0.05,decay:0.1,attack_bend:0.0,decay_bend:-0.5,looping:false,section:Closed)");
    Module adsr = make(ModuleDiscriminants::Adsr);
    EXPECT_EQ(adsr.dump(),
              "(attack:0.1,decay:0.1,sustain:0.8,release:0.2,attack_bend:0.0,decay_bend:-0.5,release_bend:-0.5,"
              "looping:false,section:Closed)");
    // Values out of range are clamped and the load still succeeds: attack 9 becomes 5 and decay
    // bend -2 becomes -1.
    ASSERT_TRUE(ad.load("(attack:9,decay:0.2,attack_bend:0.5,decay_bend:-2,looping:true,section:Open(Tail))").ok());
    EXPECT_EQ(ad.as<AdPack>()->state().attack.value, 5.0f);
    EXPECT_EQ(ad.as<AdPack>()->state().decay_bend.value, -1.0f);
    Module back = make(ModuleDiscriminants::Ad);
    ASSERT_TRUE(back.load(ad.dump()).ok());
    EXPECT_EQ(back.as<AdPack>()->state(), ad.as<AdPack>()->state());
    // A missing field makes the whole load fail; here it is the section, and in the next text the
    // release bend.
    EXPECT_FALSE(ad.load("(attack:0.1,decay:0.2,attack_bend:0.5,decay_bend:0,looping:true)").ok());
    EXPECT_FALSE(adsr.load("(attack:0.1,decay:0.1,sustain:0.8,release:0.2,attack_bend:0.0,decay_bend:-0.5,"
                           "looping:false,section:Closed)")
                     .ok());
    EXPECT_EQ(adsr.as<AdsrPack>()->state().release_bend.value, -0.5f);

    // Section codes; a value of another type is refused without effect.
    ad.set_layout_param(LayoutParamId{0}, ParamValue::U8{2});
    EXPECT_EQ(ad.dump().find("section:Open(Tail)") != std::string::npos, true);
    ad.set_layout_param(LayoutParamId{0}, ParamValue::F32{1.0f});
    EXPECT_NE(ad.dump().find("section:Open(Tail)"), std::string::npos);
    // An unknown code of the right type falls back to Closed, whereas a value of the wrong type
    // leaves the section as it was.
    ad.set_layout_param(LayoutParamId{0}, ParamValue::U8{9});
    EXPECT_NE(ad.dump().find("section:Closed"), std::string::npos);
    // Parameters: F32 only, clamped; other ids and variants are dropped.
    adsr.set_param(ParamId{2}, ParamValue::F32{0.0f});
    // Zero becomes 0.001, the same floor that applies to a modulated sustain.
    EXPECT_EQ(adsr.param_setting(ParamId{2}), ParamValue(ParamValue::F32{0.001f}));
    adsr.set_param(ParamId{3}, ParamValue::U8{1});
    EXPECT_EQ(adsr.param_setting(ParamId{3}), ParamValue(ParamValue::F32{0.2f}));
    EXPECT_FALSE(adsr.param_setting(ParamId{7}));
}

}  // namespace
