// Slot tables, note maps, key zones, the voices and their kernels, and the saved form.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "support/expect_fatal.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/sample/sample_fixtures.hpp"
#include "vantel_dsp/sample/slot_run.hpp"
#include "vantel_dsp/sample/slot_table.hpp"

namespace {
using namespace vantel_dsp::sample::slot_table;
using vantel_dsp::sample::data::LoopMode;
using vantel_dsp::sample::data::SampleLoop;
using sample_fixtures::counting;
using sample_fixtures::shared;
namespace notation = vantel_core::notation;

TEST(Slot, GainsFollowThePanLaw) {
    struct Case {
        float pan, left, right;
    };
    for (const Case& c :
         {Case{0.0f, 0.8f, 0.8f}, Case{1.0f, 0.0f, 0.8f}, Case{-0.25f, 0.8f, 0.6f}, Case{3.0f, 0.0f, 0.8f}}) {
        Slot s;
        s.volume = 0.8f;
        s.pan = c.pan;
        const auto [l, r] = s.gains();
        EXPECT_FLOAT_EQ(l, c.left) << c.pan;
        EXPECT_FLOAT_EQ(r, c.right) << c.pan;
    }
}

TEST(SlotTable, PlayableNamesAndChokeActions) {
    SlotTable t =
        SlotTable::from_samples({{"kick", shared(counting(4))}, {"none", nullptr}, {"empty", shared(counting(0))}});
    t.groups.push_back(ChokeGroupDef{"hats", ChokeAction{ChokeAction::Fade{20.0f}}});
    EXPECT_NE(t.playable(0), nullptr);
    EXPECT_EQ(t.playable(1), nullptr);
    EXPECT_EQ(t.playable(2), nullptr);
    EXPECT_EQ(t.playable(3), nullptr);
    EXPECT_EQ(t.slot_name(0), "kick");
    EXPECT_EQ(t.slot_name(9), "");
    EXPECT_EQ(t.action(ChokeGroupId{0}), (ChokeAction{ChokeAction::Fade{20.0f}}));
    EXPECT_FATAL(t.action(ChokeGroupId{1}), "slot names a choke group the table does not define");
    EXPECT_EQ(fade_frames(20.0f, 44100.0f), 882);
    EXPECT_EQ(fade_frames(0.0f, 44100.0f), 1);
    EXPECT_EQ(fade_frames(1e9f, 44100.0f), 65535);
}

TEST(NoteMap, FillZoneRunsAndZones) {
    NoteMap m;
    m.fill_zone(0, 72, 60, 1);
    EXPECT_EQ(m.keys[60], (NoteEntry{1, 69}));
    EXPECT_EQ(m.keys[72], (NoteEntry{1, 81}));
    EXPECT_EQ(m.keys[0], (NoteEntry{1, 9}));
    NoteMap clamped;
    clamped.fill_zone(0, 0, 119, 0);
    EXPECT_EQ(clamped.keys[0]->note, 0);

    NoteMap two;
    two.fill_zone(40, 44, 42, 0);
    two.fill_zone(45, 47, 45, 0);
    two.fill_zone(51, 53, 51, 0);
    const auto runs = two.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (NoteRun{40, 44, 0, 27}));
    EXPECT_EQ(runs[1], (NoteRun{45, 47, 0, 24}));
    EXPECT_EQ(NoteMap::from_runs(runs), two);
    EXPECT_EQ(two.zones()[0], (Zone{40, 44, 42, 0}));

    // Later runs win, an empty run sets nothing, and keys past 119 are skipped.
    const std::vector<NoteRun> overlapping{{10, 20, 0, 0}, {15, 25, 1, 0}, {30, 29, 2, 0}, {110, 200, 3, 0}};
    const NoteMap o = NoteMap::from_runs(overlapping);
    EXPECT_EQ(o.keys[14]->slot, 0);
    EXPECT_EQ(o.keys[15]->slot, 1);
    EXPECT_FALSE(o.keys[29]);
    EXPECT_EQ(o.keys[119]->slot, 3);
    EXPECT_TRUE(NoteMap{}.runs().empty());
}

TEST(NoteMapBank, FromSlotsAndFromRecorded) {
    NoteMap a, b;
    a.fill_zone(0, 10, 5, 0);
    b.fill_zone(20, 30, 25, 1);
    const std::vector<NoteMap> maps{a, b, a};
    const auto bank = NoteMapBank::from_slots(maps);
    EXPECT_EQ(bank.maps, (std::vector<NoteMap>{a, b}));
    EXPECT_EQ(bank.by_slot, (std::vector<MapId>{0, 1, 0}));
    EXPECT_EQ(NoteMapBank::from_slots({}), NoteMapBank{});

    const std::vector<std::vector<NoteRun>> runs{a.runs(), b.runs()};
    const std::vector<MapId> ids{0, 1, 5};
    const auto rec = NoteMapBank::from_recorded(runs, ids);
    EXPECT_EQ(rec.by_slot, (std::vector<MapId>{0, 1, 0}));
    EXPECT_EQ(rec.map(1), b);
    EXPECT_EQ(rec.map(7), a);
    const std::vector<MapId> three{3};
    const auto none = NoteMapBank::from_recorded({}, three);
    EXPECT_EQ(none.maps.size(), 1u);
    EXPECT_EQ(none.by_slot, (std::vector<MapId>{0}));

    NoteMapBank broken;
    broken.maps.clear();
    EXPECT_FATAL(broken.map(0), "a bank always holds a map");
}

TEST(KeyzoneConfig, ScatteredSpreadsSamplesOverKeys36To83) {
    auto zones = [](std::size_t n) {
        std::vector<std::pair<std::string, vantel_dsp::sample::data::SharedSample>> samples;
        for (std::size_t i = 0; i < n; ++i) samples.emplace_back("s", shared(counting(4)));
        const auto c = KeyzoneConfig::scattered(std::move(samples));
        EXPECT_EQ(c.slots.size(), n);
        return c.zones_of(0);
    };
    EXPECT_EQ(zones(1), (std::vector<Zone>{{36, 83, 59, 0}}));
    EXPECT_EQ(zones(2), (std::vector<Zone>{{36, 59, 47, 0}, {60, 83, 71, 1}}));
    EXPECT_EQ(zones(3), (std::vector<Zone>{{36, 51, 43, 0}, {52, 67, 59, 1}, {68, 83, 75, 2}}));
    EXPECT_EQ(zones(5),
              (std::vector<Zone>{{36, 44, 40, 0}, {45, 53, 49, 1}, {54, 62, 58, 2}, {63, 71, 67, 3}, {72, 83, 77, 4}}));
    EXPECT_EQ(zones(49), (std::vector<Zone>{{36, 83, 59, 48}}));
    EXPECT_TRUE(zones(0).empty());
}

TEST(KeyzoneConfig, ResolveKeepsBendsBetweenKeys) {
    NoteMap m;
    m.fill_zone(0, 119, 60, 0);
    const auto s = shared(counting(4));
    const KeyzoneConfig c = KeyzoneConfig::single({Slot::make("a", s)}, m);
    struct Case {
        double x;
        std::optional<double> offset;
    };
    const Case cases[] = {
        {72.0, 1.0},
        {60.0, 0.0},
        {71.5, (81.0 - 0.5 - 69.0) / 12.0},
        {119.4, (128.0 + 0.4 - 69.0) / 12.0 - 0.0},
        {119.5, std::nullopt},
        {-0.5, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.x);
        const auto r = c.resolve(0, (k.x - 69.0) / 12.0);
        ASSERT_EQ(r.has_value(), k.offset.has_value());
        if (!r) continue;
        EXPECT_EQ(*r->sample, s);
        EXPECT_EQ(r->slot, 0);
        if (k.x < 119.0) {
            EXPECT_NEAR(r->offset, *k.offset, 1e-12);
        }
    }
    // Key 119 sounds as note 119 (clamped), offset from there.
    EXPECT_NEAR(c.resolve(0, (119.4 - 69.0) / 12.0)->offset, (119.0 + 0.4 - 69.0) / 12.0, 1e-9);

    KeyzoneConfig silent = KeyzoneConfig::single({Slot::make("a", nullptr)}, m);
    EXPECT_FALSE(silent.resolve(0, 0.0));
    NoteMap far;
    far.fill_zone(60, 60, 60, 5);
    EXPECT_FALSE(KeyzoneConfig::single({Slot::make("a", s)}, far).resolve(0, (60.0 - 69.0) / 12.0));
}

// ---- kernels ----

TEST(Interpolate, KernelsReadTheFramesTheyName) {
    const auto s = counting(100);
    const std::span<const float> v = s.samples;
    EXPECT_EQ(interpolate(InterpMode::Nearest, v, 1, 100, 10.9, 0), 100.0f);
    EXPECT_EQ(interpolate(InterpMode::Linear, v, 1, 100, 10.25, 0), 102.5f);
    EXPECT_EQ(interpolate(InterpMode::Nearest, v, 1, 100, 500.0, 0), 990.0f);
    EXPECT_EQ(interpolate(InterpMode::Linear, v, 1, 100, 500.0, 0), 990.0f);
    // A straight line is kept by the cubic; at the start frame 0 stands for frame -1.
    EXPECT_FLOAT_EQ(interpolate(InterpMode::Hermite, v, 1, 100, 20.5, 0), 205.0f);
    EXPECT_FLOAT_EQ(interpolate(InterpMode::Hermite, v, 1, 100, 0.5, 0), 4.375f);
    EXPECT_FLOAT_EQ(interpolate(InterpMode::Hermite, v, 1, 100, 99.0, 0), 990.0f);

    const auto st = counting(40, 2);
    EXPECT_EQ(interpolate(InterpMode::Linear, st.samples, 2, 40, 3.5, 1), 36.0f);
}

TEST(Interpolate, SincIsDominatedByTheFrameAtAnExactPosition) {
    // An impulse at frame 20: the windowed sinc reproduces it within float error at frame 20.
    std::vector<float> v(64, 0.0f);
    v[20] = 1.0f;
    EXPECT_NEAR(interpolate(InterpMode::Sinc, v, 1, 64, 20.0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(interpolate(InterpMode::Sinc, v, 1, 64, 21.0, 0), 0.0f, 1e-6f);
    // Half way, the tap weight of a windowed sinc: sin(pi/2)/(pi/2) x hann.
    const float half = interpolate(InterpMode::Sinc, v, 1, 64, 20.5, 0);
    EXPECT_NEAR(half, 0.6366f * 0.5f * (1.0f - std::cos((0.0f - 0.5f + 8.0f) * 0.0625f * 6.2831855f)), 1e-4f);
    // A constant stays near constant, the taps before the start repeating frame 0.
    std::vector<float> ones(64, 1.0f);
    EXPECT_NEAR(interpolate(InterpMode::Sinc, ones, 1, 64, 0.25, 0), 1.0f, 0.05f);
}

// ---- voices ----

SlotVoice playing(double position) {
    SlotVoice v;
    v.start(0, {1.0f, 1.0f}, position);
    return v;
}

TEST(SlotVoice, PlainPlaybackStopsPastTheEnd) {
    const auto s = counting(100);
    SlotVoice v = playing(99.8);
    const std::uint32_t serial = v.serial;
    const auto out = v.render(s, 0.5, InterpMode::Linear);
    ASSERT_TRUE(out);
    EXPECT_FLOAT_EQ(out->first, 990.0f);  // 99.8 between frame 99 and itself
    EXPECT_DOUBLE_EQ(v.position, 100.3);
    EXPECT_FALSE(v.active);
    EXPECT_EQ(v.serial, serial);
    EXPECT_FALSE(v.render(s, 0.5, InterpMode::Linear));

    // A queued change takes over at the end: its loop start, serial + 1.
    SlotVoice q = playing(99.8);
    q.pending = SlotVoice::Pending{3, 50.0, {0.5f, 0.25f}};
    q.render(s, 0.5, InterpMode::Linear);
    EXPECT_TRUE(q.active);
    EXPECT_EQ(q.slot, 3u);
    EXPECT_EQ(q.position, 50.0);
    EXPECT_EQ(q.serial, serial + 1);
    EXPECT_FALSE(q.pending);

    SlotVoice empty = playing(0.0);
    EXPECT_FALSE(empty.render(counting(0), 1.0, InterpMode::Linear));
    EXPECT_FALSE(empty.active);
}

TEST(SlotVoice, ForwardLoopsWrapThroughTheirWindow) {
    auto s = counting(300);
    s.loop = SampleLoop{100, 200, 0, LoopMode::Forward};
    s.add_loop_window();
    SlotVoice v = playing(199.5);
    const std::uint32_t serial = v.serial;
    const auto out = v.render(s, 1.0, InterpMode::Linear);
    // Half way from frame 199 to the loop's start.
    EXPECT_FLOAT_EQ(out->first, 0.5f * (1990.0f + 1000.0f));
    EXPECT_DOUBLE_EQ(v.position, 100.5);
    EXPECT_EQ(v.serial, serial + 1);
    // A step past the end by more than the loop's length wraps by the remainder, and one landing
    // on the end itself at the start.
    v.position = 199.5;
    v.render(s, 250.25, InterpMode::Linear);
    EXPECT_DOUBLE_EQ(v.position, 149.75);
    v.position = 199.5;
    v.render(s, 0.5, InterpMode::Linear);
    EXPECT_DOUBLE_EQ(v.position, 100.0);
}

TEST(SlotVoice, PingPongReflectsWithoutChangingTheSerial) {
    auto s = counting(300);
    s.loop = SampleLoop{100, 200, 0, LoopMode::PingPong};
    s.add_loop_window();
    SlotVoice v = playing(199.5);
    const std::uint32_t serial = v.serial;
    v.render(s, 1.0, InterpMode::Linear);
    EXPECT_DOUBLE_EQ(v.position, 199.5);
    EXPECT_EQ(v.direction, -1);
    v.position = 100.7;
    v.render(s, 1.0, InterpMode::Linear);
    EXPECT_NEAR(v.position, 100.3, 1e-12);
    EXPECT_EQ(v.direction, 1);
    EXPECT_EQ(v.serial, serial);
}

// A step far longer than a ping-pong loop (a sample of a few MHz played at 44.1 kHz) bounces as
// often as it takes and stays in the loop; no kernel reads a position before the start as a
// fraction, which made a cubic of it reach thousands of times full scale.
TEST(SlotVoice, APingPongLoopShorterThanOneStepStaysInsideAndInRange) {
    std::vector<float> values(32);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = (i % 2 == 0 ? 0.9f : -0.9f);
    for (InterpMode mode : {InterpMode::Nearest, InterpMode::Linear, InterpMode::Hermite, InterpMode::Sinc}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto s = vantel_dsp::sample::data::SampleData::from_values(values, 1, 44100, sample_fixtures::BitDepth::I8);
        s.sustain_loop = SampleLoop{0, 32, 0, LoopMode::PingPong};
        s.add_loop_window();
        SlotVoice v = playing(0.0);
        v.gate = 1.0f;
        float peak = 0.0f;
        for (int i = 0; i < 10000; ++i) {
            const auto out = v.render(s, 162.7, mode);
            ASSERT_TRUE(out);
            peak = std::max(peak, std::fabs(out->first));
            ASSERT_GE(v.position, 0.0);
            ASSERT_LE(v.position, 32.0);
        }
        EXPECT_LE(peak, 1.5f);
    }
    for (InterpMode mode : {InterpMode::Nearest, InterpMode::Linear, InterpMode::Hermite})
        EXPECT_EQ(interpolate(mode, values, 1, 32, -1000.25, 0), 0.9f) << static_cast<int>(mode);
}

TEST(SlotVoice, SustainLoopHoldsOnlyWhileTheGateIsAboveHalf) {
    auto s = counting(300);
    s.sustain_loop = SampleLoop{10, 20, 0, LoopMode::Forward};
    s.add_loop_window();
    SlotVoice v = playing(19.5);
    v.gate = 0.6f;
    v.render(s, 1.0, InterpMode::Nearest);
    EXPECT_DOUBLE_EQ(v.position, 10.5);
    v.position = 19.5;
    v.gate = 0.5f;
    v.render(s, 1.0, InterpMode::Nearest);
    EXPECT_DOUBLE_EQ(v.position, 20.5);
}

TEST(SlotVoice, ChokeFadesScaleDownAndStop) {
    std::vector<float> flat(100, 1.0f);
    const auto s = vantel_dsp::sample::data::SampleData::from_values(flat, 1, 44100, sample_fixtures::BitDepth::F32);
    SlotVoice v = playing(0.0);
    v.choke_fade(3);
    std::vector<float> got;
    while (auto out = v.render(s, 1.0, InterpMode::Nearest)) got.push_back(out->first);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_FLOAT_EQ(got[0], 1.0f);
    EXPECT_FLOAT_EQ(got[1], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(got[2], 1.0f / 3.0f);

    SlotVoice w = playing(0.0);
    w.choke_fade(3);
    w.render(s, 1.0, InterpMode::Nearest);  // 2 frames left
    w.choke_fade(10);
    EXPECT_EQ(w.fade_left, 2);
    w.choke_fade(1);
    EXPECT_FLOAT_EQ(w.render(s, 1.0, InterpMode::Nearest)->first, 1.0f);
    EXPECT_FALSE(w.active);

    SlotVoice c = playing(0.0);
    c.choke_cut();
    EXPECT_FALSE(c.render(s, 1.0, InterpMode::Nearest));
}

// Each encoding of the kernels: SSE2, AVX, and AVX with the common run's frames read by permutes.
struct Encoding {
    const char* name;
    bool avx;
    bool permutes;
};
constexpr Encoding kEncodings[] = {
    {"SSE2 kernels", false, false}, {"AVX kernels", true, false}, {"AVX kernels, frames by permutes", true, true}};
// Whether the processor takes `e` (then taken from now on).
bool take(const Encoding& e) { return take_avx_kernels(e.avx) == e.avx && take_avx2_frames(e.permutes) == e.permutes; }
// The processor's own choice again.
void take_the_processors() {
    take_avx_kernels(true);
    take_avx2_frames(true);
}

// A run renders bit for bit what its frames rendered one by one give, at rates that move from
// frame to frame, and stops after the frame that silences the voice or hands it a queued slot.
// Runs from near the start cross long stretches between the events (the loop window, a turn,
// the end, a fade) and reads near the sample's first and last frames.
TEST(SlotVoice, ARunRendersWhatItsFramesRenderOneByOne) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        LoopMode loop;
        std::uint8_t channels;
        double from;
        double scale;  // of every rate
        std::uint16_t fade;
        bool queued;
        bool plays_through;
        std::uint64_t loop_start = 100;
        std::uint64_t loop_end = 200;
    };
    const Case cases[] = {
        {"plain, to its end", LoopMode::None, 1, 270.0, 1.0, 0, false, false},
        {"plain from the start, to its end", LoopMode::None, 2, 0.0, 1.0, 0, false, false},
        {"plain from a fraction, slowly", LoopMode::None, 1, 0.375, 0.25, 0, false, true},
        {"forward loop, wrapping", LoopMode::Forward, 2, 185.0, 1.0, 0, false, true},
        {"forward loop from the start, into its window and round", LoopMode::Forward, 1, 3.25, 1.0, 0, false, true},
        {"forward loop, steps longer than its window", LoopMode::Forward, 2, 1.0, 9.5, 0, false, true},
        {"ping-pong, turning at both ends", LoopMode::PingPong, 1, 185.0, 1.0, 0, false, true},
        {"ping-pong from the start, back down through the loop", LoopMode::PingPong, 2, 0.0, 1.0, 0, false, true},
        {"ping-pong, steps longer than its window", LoopMode::PingPong, 1, 7.5, 6.0, 0, false, true},
        {"three channels, ping-pong from the start", LoopMode::PingPong, 3, 0.0, 1.0, 0, false, true},
        {"a choke fade ending the voice", LoopMode::Forward, 2, 10.0, 1.0, 9, false, false},
        {"a choke fade far from any end", LoopMode::None, 1, 20.0, 1.0, 40, false, false},
        {"a queued slot taken at the loop end", LoopMode::Forward, 1, 185.0, 1.0, 0, true, false},
        {"a queued slot taken at the loop end, from the start", LoopMode::Forward, 2, 12.0, 1.0, 0, true, false},
        {"a queued slot taken at the sample end", LoopMode::None, 2, 270.0, 1.0, 0, true, false},
        {"a queued slot taken at the sample end, from the start", LoopMode::None, 1, 5.0, 1.0, 0, true, false},
        {"a rate of no number", LoopMode::Forward, 2, 40.0, kNaN, 0, false, true},
        {"rates below zero, going forwards", LoopMode::Forward, 1, 150.0, -1.0, 0, false, true},
        {"rates below zero in a ping-pong loop", LoopMode::PingPong, 2, 150.0, -0.5, 0, false, true},
        // Short loops: most frames read the window, and a step may land just short of the end.
        {"a short forward loop, slowly round", LoopMode::Forward, 1, 170.25, 0.25, 0, false, true, 180, 192},
        {"a short ping-pong loop, slowly both ways", LoopMode::PingPong, 2, 170.25, 0.25, 0, false, true, 180, 192},
        {"a short forward loop, rates below zero inside its window", LoopMode::Forward, 1, 190.5, -0.5, 0, false, true,
         180, 192},
        {"a short loop, a queued slot taken at its end", LoopMode::Forward, 2, 185.0, 0.25, 0, true, false, 180, 192},
        {"a short loop, a fade inside its window", LoopMode::Forward, 1, 186.0, 0.25, 40, false, false, 180, 192},
        {"a rate of no number inside a short loop's window", LoopMode::Forward, 1, 185.0, kNaN, 0, false, true, 180,
         192},
        {"a loop ending below 8: its window from the first frame", LoopMode::Forward, 1, 0.5, 0.25, 0, false, true, 2,
         6},
        {"a ping-pong loop ending below 8, three channels", LoopMode::PingPong, 3, 0.0, 0.25, 0, false, true, 1, 5},
    };
    std::vector<double> base(256);
    for (std::size_t i = 0; i < base.size(); ++i) base[i] = 0.75 + 0.37 * static_cast<double>(i % 5);
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const auto bits64 = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    // Each encoding of the kernels this processor can take, each against the frames one by one.
    for (const Encoding& e : kEncodings) {
        if (!take(e)) continue;
        SCOPED_TRACE(e.name);
        for (const Case& c : cases) {
            std::vector<double> rates(base.size());
            std::transform(base.begin(), base.end(), rates.begin(), [&](double r) { return r * c.scale; });
            for (InterpMode mode : {InterpMode::Nearest, InterpMode::Linear, InterpMode::Hermite, InterpMode::Sinc}) {
                SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(static_cast<int>(mode)));
                // Far from zero at the first frame and curved, so that a read before the first frame
                // or past the last, or across the loop seam, shows in every kernel.
                std::vector<float> values(300 * std::size_t{c.channels});
                for (std::size_t i = 0; i < values.size(); ++i)
                    values[i] = 600.0f + 400.0f * std::sin(0.37f * static_cast<float>(i));
                auto s = vantel_dsp::sample::data::SampleData::from_values(values, c.channels, 44100,
                                                                           sample_fixtures::BitDepth::F32);
                if (c.loop != LoopMode::None) {
                    s.loop = SampleLoop{c.loop_start, c.loop_end, 0, c.loop};
                    s.add_loop_window();
                }
                SlotVoice run = playing(c.from);
                run.gains = {0.5f, -0.25f};
                if (c.fade != 0) run.choke_fade(c.fade);
                if (c.queued) run.pending = SlotVoice::Pending{3, 120.0, {1.0f, 1.0f}};
                SlotVoice one = run;
                SlotVoice told = run;
                const SlotVoice ready = run;

                constexpr std::size_t kStride = 5;
                std::vector<float> out(rates.size() * kStride, -7.0f);
                const std::size_t done = run.render_run(s, rates.data(), rates.size(), mode, out.data(), kStride, true);
                std::size_t frames = 0;
                while (frames < rates.size()) {
                    const auto frame = one.render(s, rates[frames], mode);
                    if (!frame) break;
                    EXPECT_EQ(bits(out[frames * kStride]), bits(frame->first)) << "frame " << frames;
                    EXPECT_EQ(bits(out[frames * kStride + 1]), bits(frame->second)) << "frame " << frames;
                    ++frames;
                    if (!one.active || one.slot != 0) break;
                }
                EXPECT_EQ(done, frames);
                EXPECT_EQ(done == rates.size(), c.plays_through);
                for (std::size_t i = done * kStride; i < out.size(); ++i) ASSERT_EQ(out[i], -7.0f) << "value " << i;
                // The voice's state after a run, bit for bit.
                const auto expect_same_voice = [&](const SlotVoice& got, const SlotVoice& want) {
                    EXPECT_EQ(bits64(got.position), bits64(want.position));
                    EXPECT_EQ(got.direction, want.direction);
                    EXPECT_EQ(got.serial, want.serial);
                    EXPECT_EQ(got.active, want.active);
                    EXPECT_EQ(got.slot, want.slot);
                    EXPECT_EQ(got.fade_left, want.fade_left);
                    EXPECT_EQ(got.pending.has_value(), want.pending.has_value());
                };
                expect_same_voice(run, one);

                // Told that no rate has its sign bit set (where none has), a run renders the same.
                std::uint64_t signs = 0;
                for (const double r : rates) signs |= bits64(r);
                if ((signs >> 63) == 0) {
                    std::vector<float> told_out(out.size(), -7.0f);
                    EXPECT_EQ(
                        told.render_run(s, rates.data(), rates.size(), mode, told_out.data(), kStride, true, true),
                        done);
                    for (std::size_t i = 0; i < out.size(); ++i)
                        ASSERT_EQ(bits(told_out[i]), bits(out[i])) << "value " << i;
                    EXPECT_EQ(bits64(told.position), bits64(run.position));
                    EXPECT_EQ(told.direction, run.direction);
                    EXPECT_EQ(told.serial, run.serial);
                }

                // A run told one rate renders what the run of an array of that rate renders, over
                // whole and short runs, at the case's rate and at zeros of either sign.
                for (const double rate : {base[0] * c.scale, 0.0, -0.0}) {
                    for (const std::size_t len : {std::size_t{1}, std::size_t{5}, std::size_t{64}, rates.size()}) {
                        SCOPED_TRACE("one rate " + std::to_string(rate) + " over " + std::to_string(len));
                        SlotVoice by_array = ready;
                        SlotVoice by_rate = ready;
                        const std::vector<double> same(len, rate);
                        std::vector<float> array_out(len * kStride, -7.0f);
                        std::vector<float> rate_out(array_out.size(), -7.0f);
                        for (const bool write : {true, false}) {
                            EXPECT_EQ(render_run_at(by_rate, s, rate, len, mode, rate_out.data(), kStride, write),
                                      by_array.render_run(s, same.data(), len, mode, array_out.data(), kStride, write));
                            for (std::size_t i = 0; i < array_out.size(); ++i)
                                ASSERT_EQ(bits(rate_out[i]), bits(array_out[i])) << "value " << i;
                            expect_same_voice(by_rate, by_array);
                        }
                    }
                }

                // Frames not written still move the voice as written ones do.
                SlotVoice quiet = playing(c.from);
                SlotVoice loud = quiet;
                std::vector<float> untouched(out.size(), -7.0f);
                EXPECT_EQ(quiet.render_run(s, rates.data(), 8, mode, untouched.data(), kStride, false), 8u);
                EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](float x) { return x == -7.0f; }));
                loud.render_run(s, rates.data(), 8, mode, out.data(), kStride, true);
                EXPECT_EQ(bits64(quiet.position), bits64(loud.position));
                EXPECT_NE(bits64(quiet.position), bits64(c.from));
            }
        }
    }
    take_the_processors();
}

// A forward run of a mono sample at one rate, Linear, gives the positions and frames the steps one
// by one give: where the positions cross a power of two (the rounding of a step changes there),
// where the rate lies halfway between two units of the position (the rounding to even then depends
// on the position), where a step rounds to nothing, where a loop's end bounds the run, and where
// the run ends past its last whole group; the rows after the run are left as they were.
TEST(SlotVoice, ARunAtOneRateStepsAsItsFramesDo) {
    struct Case {
        const char* name;
        double from;
        double rate;
        // A forward loop ending here, or none (0).
        std::uint64_t loop_end = 0;
        // The run's frames, of the 256 rows it writes into.
        std::size_t frames = 256;
    };
    // The unit of a position in [1024, 2048).
    const double unit = std::ldexp(1.0, 10 - 52);
    const Case cases[] = {
        {"a rate of many bits inside one binade", 1100.3, 0.7312345678901234},
        // An odd number of units, which the step in the binade above rounds to an even one.
        {"crossing 2048 in mid-run", 2040.0, 0.37 + unit},
        {"just below 2048", 2047.9, 0.013},
        // From an odd number of units the first step rounds up to even, the next ones down.
        {"halfway between two units of the position", 1100.0 + unit, 0.5 + unit / 2},
        {"halfway between two units, below a whole step", 1500.0 + unit, 0.25 + 3 * unit / 2},
        {"a step of less than half a unit", 1500.25, unit / 4},
        {"a step of just over half a unit", 1500.25, unit / 2 + unit / 64},
        {"a rate above the position", 3.5, 7.25},
        {"crossing 2, 4 and 8 from 1", 1.0, 0.0312345678901},
        {"below 1", 0.25, 0.001},
        {"a loop's end ahead of the run", 1950.0, 0.9, 2000},
        // A group's frames by permutes lie within nine values where a step is at most one frame.
        {"a step of one frame", 1100.3, 1.0},
        {"a step of just over one frame", 1100.3, 1.0 + 64 * unit},
        {"a step of one and a half frames", 1100.3, 1.5},
        {"up to the sample's last frames", 7740.6, 0.99},
        // Within seventeen values where a step is at most two frames.
        {"a step of just under two frames", 1100.3, 2.0 - 64 * unit},
        {"a step of two frames", 1100.3, 2.0},
        {"a step of just over two frames", 1100.3, 2.0 + 64 * unit},
        {"a step of two and a half frames", 1100.3, 2.5},
        {"two frames a step up to the sample's last frames", 7500.2, 1.9},
        {"two frames a step up to a loop's end", 1700.0, 1.7, 2000},
        // Every group's bound but the last one's is ahead of the run.
        {"crossing 2048 in the run's last group", 1954.9, 0.37 + unit},
        {"a step of one frame up to a loop's end in the last group", 1732.3, 0.999, 2000},
        {"a run of frames not a whole number of groups", 1100.3, 0.7312345678901234, 0, 61},
        {"two frames a step, frames not a whole number of groups", 1100.3, 1.8, 0, 45},
    };
    std::vector<float> values(8000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 600.0f + 400.0f * std::sin(0.37f * static_cast<float>(i));
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const auto bits64 = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    for (const Encoding& e : kEncodings) {
        if (!take(e)) continue;
        SCOPED_TRACE(e.name);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto s =
                vantel_dsp::sample::data::SampleData::from_values(values, 1, 44100, sample_fixtures::BitDepth::F32);
            if (c.loop_end != 0) {
                s.loop = SampleLoop{100, c.loop_end, 0, LoopMode::Forward};
                s.add_loop_window();
            }
            SlotVoice run = playing(c.from);
            run.gains = {0.5f, -0.25f};
            SlotVoice one = run;
            // Rows of three voices, this one the second, as a block's output lays them out.
            constexpr std::size_t kStride = 6;
            constexpr std::size_t kFrames = 256;
            std::vector<float> out(kFrames * kStride, -7.0f);
            EXPECT_EQ(render_run_at(run, s, c.rate, c.frames, InterpMode::Linear, out.data() + 2, kStride, true),
                      c.frames);
            for (std::size_t f = 0; f < kFrames; ++f) {
                if (f < c.frames) {
                    const auto frame = one.render(s, c.rate, InterpMode::Linear);
                    ASSERT_TRUE(frame.has_value());
                    ASSERT_EQ(bits(out[f * kStride + 2]), bits(frame->first)) << "frame " << f;
                    ASSERT_EQ(bits(out[f * kStride + 3]), bits(frame->second)) << "frame " << f;
                } else {
                    for (const std::size_t lane : {2, 3}) ASSERT_EQ(out[f * kStride + lane], -7.0f) << "frame " << f;
                }
                for (const std::size_t lane : {0, 1, 4, 5}) ASSERT_EQ(out[f * kStride + lane], -7.0f) << "frame " << f;
            }
            EXPECT_EQ(bits64(run.position), bits64(one.position));
            EXPECT_EQ(run.direction, one.direction);
            EXPECT_EQ(run.active, one.active);
        }
    }
    take_the_processors();
}

#if defined(__SSE2__)
// Every encoding's kernel is its own: the runs above render through the one each choice names, so
// a choice that left the kernel as it was would test one kernel in every encoding's name.
TEST(SlotVoice, EachEncodingTakenRunsItsOwnKernel) {
    std::vector<run_detail::LinearMonoKernel> kernels;
    for (const Encoding& e : kEncodings) {
        if (!take(e)) continue;
        SCOPED_TRACE(e.name);
        const run_detail::LinearMonoKernel k = run_detail::g_linear_mono_forward.load();
        for (const run_detail::LinearMonoKernel& before : kernels) EXPECT_NE(before.run, k.run);
        kernels.push_back(k);
    }
    take_the_processors();
}
#endif

TEST(SlotVoice, SelectByTheChangeRule) {
    const auto short_s = counting(500);
    const auto long_s = counting(2000);
    auto looping = counting(300);
    looping.loop = SampleLoop{40, 80, 0, LoopMode::Forward};
    looping.add_loop_window();

    SlotVoice v = playing(800.0);
    v.select(1, {0.5f, 0.5f}, &short_s, SlotChange::Continues);
    EXPECT_FALSE(v.active);
    SlotVoice w = playing(800.0);
    const std::uint32_t serial = w.serial;
    w.select(2, {0.5f, 0.25f}, &long_s, SlotChange::Continues);
    EXPECT_TRUE(w.active);
    EXPECT_EQ(w.position, 800.0);
    EXPECT_EQ(w.gains, (std::pair<float, float>{0.5f, 0.25f}));
    EXPECT_EQ(w.serial, serial + 1);

    SlotVoice idle;
    idle.select(1, {1.0f, 1.0f}, &short_s, SlotChange::AtLoopEnd);
    EXPECT_FALSE(idle.active);
    idle.select(4, {1.0f, 1.0f}, &looping, SlotChange::AtLoopEnd);
    EXPECT_TRUE(idle.active);
    EXPECT_EQ(idle.position, 0.0);
    EXPECT_EQ(idle.slot, 4u);

    SlotVoice busy = playing(10.0);
    busy.select(4, {1.0f, 1.0f}, &looping, SlotChange::AtLoopEnd);
    EXPECT_EQ(busy.next_slot(), 4u);
    EXPECT_EQ(busy.slot, 0u);
    EXPECT_EQ(busy.pending->start, 40.0);
    busy.select(5, {1.0f, 1.0f}, &looping, SlotChange::NextNote);
    EXPECT_EQ(busy.next_slot(), 4u);
}

TEST(SlotVoice, PlayheadIsProgressAndSerial) {
    SlotVoice v = playing(250.0);
    EXPECT_EQ(v.playhead(1000), (Playhead{0.25f, 1}));
    v.position = 5000.0;
    EXPECT_EQ(v.progress(1000), 1.0f);
    EXPECT_FALSE(SlotVoice{}.playhead(1000));
    EXPECT_EQ(label(InterpMode::Hermite), "Herm");
}

// ---- saved form ----

using vantel_dsp::sample::registry::ContentHash;

ContentHash by_first_value(const vantel_dsp::sample::data::SampleData& d) {
    return ContentHash{static_cast<std::uint64_t>(d.samples.empty() ? 0 : d.samples[0] + 1000)};
}

TEST(SlotConfigDto, FlatAndKeyzoneGoldenTexts) {
    SlotTable t;
    t.slots.push_back(Slot::make("Kick", shared(counting(4))));
    t.slots.push_back(Slot::make("Hat", nullptr));
    t.slots[1].choke = ChokeGroupId{0};
    t.slots[1].muted = true;
    t.groups.push_back(ChokeGroupDef{"hats", ChokeAction{ChokeAction::Fade{12.5f}}});
    const SlotConfig flat{SlotConfig::Flat{std::make_shared<const SlotTable>(t)}};
    const SlotConfigDto dto = flat.to_dto(by_first_value);
    EXPECT_EQ(notation::to_compact(dto).value(),
              "Flat(slots:[(name:\"Kick\",sample:Some((1000)),volume:1.0,pan:0.0,choke:None,muted:false),"
              "(name:\"Hat\",sample:None,volume:1.0,pan:0.0,choke:Some((0)),muted:true)],"
              "groups:[(name:\"hats\",action:Fade(ms:12.5))])");

    NoteMap m;
    m.fill_zone(36, 40, 38, 0);
    const SlotConfig kz{SlotConfig::Keyzone{
        std::make_shared<const KeyzoneConfig>(KeyzoneConfig::single({Slot::make("Pad", shared(counting(3)))}, m))}};
    EXPECT_EQ(notation::to_compact(kz.to_dto(by_first_value)).value(),
              "Keyzone(slots:[(name:\"Pad\",sample:Some((1000)),volume:1.0,pan:0.0,choke:None,muted:false)],"
              "maps:[[(low:36,high:40,slot:0,shift:31)]],by_slot:[0])");
}

TEST(SlotConfigDto, ReadingDefaultsAndRefusals) {
    auto flat = notation::from_text<SlotConfigDto>("Flat(slots: [(name: \"a\", volume: 1.0, pan: 0.5)])");
    ASSERT_TRUE(flat.ok()) << flat.error().message;
    const auto& f = std::get<SlotConfigDto::Flat>(flat->v);
    EXPECT_TRUE(f.groups.empty());
    EXPECT_EQ(f.slots[0], (SlotDto{"a", std::nullopt, 1.0f, 0.5f, std::nullopt, false}));

    struct Bad {
        const char* text;
        const char* says;
    };
    const Bad bad[] = {
        {"Keyzone(slots: [], maps: [])", "missing field `by_slot`"},
        {"Keyzone(slots: [], maps: [], by_slot: [70000])", "70000"},
        {"Flat(slots: [(name: \"a\", volume: 1.0, pan: 0.0, choke: Some((300)))])", "300"},
        {"Stack(slots: [])", "expected `Flat` or `Keyzone`"},
    };
    for (const Bad& b : bad) {
        auto r = notation::from_text<SlotConfigDto>(b.text);
        ASSERT_FALSE(r.ok()) << b.text;
        EXPECT_NE(r.error().message.find(b.says), std::string::npos) << r.error().message;
    }
    auto cubic = notation::from_text<InterpMode>("Cubic");
    ASSERT_FALSE(cubic.ok());
    EXPECT_NE(cubic.error().message.find("`Nearest`, `Linear`, `Hermite`, `Sinc`"), std::string::npos)
        << cubic.error().message;
    EXPECT_FALSE(notation::from_text<SlotChange>("AtOnce").ok());
    EXPECT_TRUE(notation::from_text<SlotChange>("Continues").ok());
}

TEST(SlotConfigDto, RestoreDropsUndefinedFlatChokesAndKeepsKeyzoneOnes) {
    std::map<std::uint64_t, vantel_dsp::sample::data::SharedSample> held{{1000, shared(counting(4))}};
    const SampleLookup lookup = [&](ContentHash h) {
        auto it = held.find(h.value);
        return it == held.end() ? nullptr : it->second;
    };
    auto flat = notation::from_text<SlotConfigDto>(
        "Flat(slots: [(name: \"a\", sample: Some((1000)), volume: 0.5, pan: 0.0, choke: Some((5)))], "
        "groups: [(name: \"x\", action: Cut), (name: \"y\", action: Release)])");
    ASSERT_TRUE(flat.ok()) << flat.error().message;
    const SlotConfig restored = flat->restore(lookup);
    const auto& slot = restored.slots()[0];
    EXPECT_FALSE(slot.choke);
    EXPECT_EQ(slot.sample, held[1000]);  // shared, not copied
    EXPECT_EQ(std::get<SlotConfigDto::Flat>(restored.to_dto(by_first_value).v).slots[0].choke, std::nullopt);

    auto kz = notation::from_text<SlotConfigDto>(
        "Keyzone(slots: [(name: \"a\", sample: Some((7)), volume: 1.0, pan: 0.0, choke: Some((3)))], "
        "maps: [[], []], by_slot: [0, 1, 7])");
    ASSERT_TRUE(kz.ok()) << kz.error().message;
    const SlotConfig k = kz->restore(lookup);
    EXPECT_EQ(k.slots()[0].choke, ChokeGroupId{3});
    EXPECT_EQ(k.slots()[0].sample, nullptr);  // not arrived
    EXPECT_EQ(std::get<SlotConfig::Keyzone>(k.v).config->bank.by_slot, (std::vector<MapId>{0, 1, 0}));

    // A slot whose sample has not arrived keeps the hash of its saved form.
    const SlotConfigDto again = k.to_dto(by_first_value, &*kz);
    EXPECT_EQ(again.slots()[0].sample, ContentHash{7});
    EXPECT_EQ(again.slots()[0].choke, ChokeGroupId{3});
    // Once it arrives the restore fills it, everything else equal.
    held[7] = shared(counting(9));
    const SlotConfig later = kz->restore(lookup);
    EXPECT_EQ(later.slots()[0].sample, held[7]);
    EXPECT_EQ(later.slots()[0].name, "a");
}

TEST(SlotConfigDto, SavingAndRestoringGivesTheSameConfiguration) {
    const auto s = shared(counting(4));
    NoteMap a, b;
    a.fill_zone(10, 20, 15, 0);
    b.fill_zone(0, 119, 60, 1);
    KeyzoneConfig c;
    c.slots = {Slot::make("x", s), Slot::make("y", s)};
    const std::vector<NoteMap> maps{a, b, a};
    c.bank = NoteMapBank::from_slots(maps);
    const SlotConfig live{SlotConfig::Keyzone{std::make_shared<const KeyzoneConfig>(c)}};
    const SlotConfigDto dto = live.to_dto(by_first_value);
    auto text = notation::to_text(dto);
    ASSERT_TRUE(text.ok());
    auto read = notation::from_text<SlotConfigDto>(text.value());
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, dto);
    const SlotConfig back = read->restore([&](ContentHash) { return s; });
    const auto& k = *std::get<SlotConfig::Keyzone>(back.v).config;
    EXPECT_EQ(k.bank, c.bank);
    EXPECT_EQ(k.slots.size(), 2u);
    EXPECT_EQ(k.slots[1].sample, s);
}

}  // namespace
