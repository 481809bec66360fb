#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kind_rig.hpp"
#include "support/rate.hpp"
#include "vantel_dsp/modules/clock/clock.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/transport_state.hpp"

namespace {

using namespace vantel_dsp;
using modules::Module;
using modules::ModuleDiscriminants;
using test_support::KindRig;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using Shape = stream::StreamShape;

constexpr std::size_t kC = 0, kR = 1, kPhi = 2, kT = 3;

// A Clock with its four outputs wired, run in whole blocks; each output's series.
class ClockRig {
public:
    explicit ClockRig(Module& m) : m_(m), rig_({Shape{}, Shape{}, Shape{}, Shape{}}) {
        for (std::uint64_t o = 0; o < 4; ++o) rig_.wire_out(m, rail::RailSocket{o}, o);
    }
    std::array<std::vector<float>, 4> run(std::size_t samples) {
        std::array<std::vector<float>, 4> out;
        for (std::size_t done = 0; done < samples; done += rig_.frames()) {
            m_.pre_block({});
            rig_.run(m_, vantel_test_support::kDt);
            for (std::size_t o = 0; o < 4; ++o) {
                auto lane = rig_.lane(rail::RailSocket{o}, 0);
                out[o].insert(out[o].end(), lane.begin(), lane.end());
            }
        }
        for (auto& o : out) o.resize(samples);
        return out;
    }

private:
    Module& m_;
    KindRig rig_;
};

Module make() { return Module::create(ModuleDiscriminants::Clock, vantel_core::ids::ModuleId{4}); }

std::vector<std::size_t> rises(const std::vector<float>& x) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] > 0.5f && (i == 0 || x[i - 1] <= 0.5f)) at.push_back(i);
    return at;
}
std::size_t high_from(const std::vector<float>& x, std::size_t at) {
    std::size_t n = 0;
    while (at + n < x.size() && x[at + n] > 0.5f) ++n;
    return n;
}

TEST(Clock, LinesTicksAndPhaseAtTheTempo) {
    Module m = make();
    m.set_toggle(ToggleId{0}, true);
    ClockRig rig(m);
    const auto out = rig.run(4 * 5513);
    // The first running sample rewinds: reset, line and tick start together.
    EXPECT_EQ(out[kR][0], 1.0f);
    EXPECT_EQ(out[kC][0], 1.0f);
    EXPECT_EQ(out[kT][0], 1.0f);
    EXPECT_EQ(rises(out[kR]).size(), 1u);

    // 120 BPM at 44,100 Hz: ticks of 918.75 samples, lines of 125 ms with C high for 62.5 ms.
    const auto lines = rises(out[kC]);
    ASSERT_GE(lines.size(), 4u);
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_NEAR(lines[i] - lines[i - 1], 5512.5, 1.0);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_NEAR(high_from(out[kC], lines[i]), 2756.25, 1.0);
    const auto ticks = rises(out[kT]);
    ASSERT_GE(ticks.size(), 24u);
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i] - ticks[i - 1], 918.75, 1.0);
    for (std::size_t i = 0; i + 1 < ticks.size(); ++i) EXPECT_NEAR(high_from(out[kT], ticks[i]), 459.375, 1.0);

    // The phase ramps from 0 to 1 over each line.
    EXPECT_LT(out[kPhi][lines[1]], 0.001f);
    EXPECT_NEAR(out[kPhi][lines[1] + 2756], 0.5f, 0.001f);
    EXPECT_GT(out[kPhi][lines[2] - 1], 0.999f);
}

TEST(Clock, SwingSplitsAPairOfLinesThreeToOneLongFirst) {
    Module m = make();
    m.set_param(ParamId{2}, ParamValue::F32{0.5f});
    m.set_toggle(ToggleId{0}, true);
    ClockRig rig(m);
    const auto lines = rises(rig.run(3 * 11025 + 10)[kC]);
    ASSERT_GE(lines.size(), 5u);
    for (std::size_t i = 1; i + 1 < lines.size(); i += 2) {
        EXPECT_NEAR(lines[i] - lines[i - 1], 8268.75, 1.0);  // 187.5 ms
        EXPECT_NEAR(lines[i + 1] - lines[i], 2756.25, 1.0);  // 62.5 ms
    }
}

TEST(Clock, StoppingAndStartingByTheResetRules) {
    struct Case {
        const char* what;
        bool reset_on_run, reset_on_stop;
        bool pulse_on_stop, pulse_on_start, restarts;
    };
    const Case cases[] = {
        {"reset on stop", true, true, true, false, true},
        {"reset on run", true, false, false, true, true},
        {"neither", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Module m = make();
        m.set_toggle(ToggleId{2}, c.reset_on_run);
        m.set_toggle(ToggleId{3}, c.reset_on_stop);
        m.set_toggle(ToggleId{0}, true);
        ClockRig rig(m);
        const auto before = rig.run(2048);
        m.set_toggle(ToggleId{0}, false);
        const auto stopped = rig.run(128);
        EXPECT_EQ(stopped[kR][0], c.pulse_on_stop ? 1.0f : 0.0f);
        EXPECT_EQ(rises(stopped[kR]).size(), c.pulse_on_stop ? 1u : 0u);
        for (float x : stopped[kC]) EXPECT_EQ(x, 0.0f);
        for (float x : stopped[kT]) EXPECT_EQ(x, 0.0f);
        // Stopped, the phase stands still.
        EXPECT_EQ(stopped[kPhi].front(), stopped[kPhi].back());
        m.set_toggle(ToggleId{0}, true);
        const auto again = rig.run(64);
        EXPECT_EQ(again[kR][0], c.pulse_on_start ? 1.0f : 0.0f);
        if (c.restarts) {
            EXPECT_LT(again[kPhi][0], 0.001f);
            EXPECT_EQ(again[kT][0], 1.0f);
        } else {
            EXPECT_GT(again[kPhi][0], before[kPhi][2000]);  // resumes where it stopped
        }
    }
}

TEST(Clock, TempoAndSpeedWritesTakeEffectAtTheNextSample) {
    Module m = make();
    m.set_toggle(ToggleId{0}, true);
    m.set_param(ParamId{1}, ParamValue::U8{3});
    ClockRig rig(m);
    auto lines = rises(rig.run(3 * 2757)[kC]);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NEAR(lines[2] - lines[1], 2756.25, 1.0);

    // Tempo 0: no boundary is ever reached; T stays high, C low, the phase is a number.
    m.set_param(ParamId{0}, ParamValue::F32{0.0f});
    const auto still = rig.run(4096);
    for (std::size_t i = 0; i < still[kT].size(); ++i) {
        ASSERT_EQ(still[kT][i], 1.0f) << i;
        ASSERT_EQ(still[kC][i], 0.0f) << i;
        ASSERT_FALSE(std::isnan(still[kPhi][i])) << i;
    }
}

TEST(Clock, SavedSettings) {
    Module m = make();
    EXPECT_EQ(m.dump(),
              "(bpm:120.0,speed:6,swing:0.0,running:false,play_on_space:true,reset_on_run:true,reset_on_stop:false)");
    ASSERT_TRUE(m.load("(bpm:300,speed:0,swing:0.25,running:true,play_on_space:false,reset_on_run:false,"
                       "reset_on_stop:true,other:3)")
                    .ok());
    auto& clock = m.as<modules::ClockPack>()->processor();
    EXPECT_EQ(clock.state.bpm.value, 255.0f);
    EXPECT_EQ(clock.state.speed.value, 1);
    EXPECT_EQ(clock.transport.tempo, 255.0f);
    EXPECT_EQ(clock.transport.speed, 1);
    const auto missing =
        m.load("(bpm:90.0,speed:6,running:false,play_on_space:true,reset_on_run:true,reset_on_stop:false)");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("missing field `swing`"), std::string::npos);
    EXPECT_EQ(clock.state.bpm.value, 255.0f);
    EXPECT_EQ(clock.state.swing.value, 0.25f);
    // Ranges of the writes: speed 1 to 255, not 1 to 31.
    m.set_param(ParamId{1}, ParamValue::U8{200});
    EXPECT_EQ(m.param_setting(ParamId{1}), ParamValue{ParamValue::U8{200}});
    EXPECT_EQ(clock.transport.speed, 200);
}

TEST(Clock, ACopyKeepsItsPlaceButNoSong) {
    modules::clock::Clock c;
    c.tick_phase = 12.5;
    c.tick_in_line = 3;
    c.odd_line = true;
    c.hold_next_line = true;
    c.pending_reset = modules::clock::PendingReset::Pulse;
    c.tracks.push_back(std::make_shared<const song_data::SequencerPatternData>());
    const modules::clock::Clock copy = c;
    EXPECT_EQ(copy.tick_phase, 12.5);
    EXPECT_EQ(copy.tick_in_line, 3);
    EXPECT_TRUE(copy.odd_line);
    EXPECT_EQ(copy.pending_reset, modules::clock::PendingReset::Pulse);
    EXPECT_TRUE(copy.tracks.empty());
    EXPECT_FALSE(copy.hold_next_line);
}

// A tick's phase after k steps of 1.0 is taken as start + k wherever the steps are exact: each such
// sum must equal the running sum bit for bit and stay below the tick's length, and a run may end
// short only where the next step reaches the tick's length or the next power of two.
TEST(Clock, ExactStepsMatchTheRunningSumBitForBit) {
    using modules::clock::Clock;
    std::vector<double> tick_lens = {0.25, 1.0, 1.5, 2.0, 3.0, 918.75, 1e9, 0x1p53, 0x1p60};
    for (float bpm : {32.0f, 125.0f, 137.5f, 255.0f})
        for (float dt : {1.0f / 44100.0f, 1.0f / 48000.0f, 1.0f / 22050.0f})
            for (double swing : {1.0, 0.65, 1.35})
                tick_lens.push_back(2.5 / (static_cast<double>(bpm) * static_cast<double>(dt)) * swing);

    std::vector<double> phases = {0.0,           0x1p-1074,    0.5,          0.999999, 1.0,
                                  1.0 + 0x1p-52, 0x1p52 - 0.5, 0x1p53 - 1.0, 0x1p53,   0x1p60};
    for (int e = 1; e < 40; ++e) {
        const double power = std::ldexp(1.0, e);
        for (double back : {0.5, 1.0, 1.25, 2.0, 3.75, 64.0}) phases.push_back(std::nextafter(power - back, 0.0));
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 4000; ++i) {
        const double m = std::uniform_real_distribution<double>(1.0, 2.0)(random);
        phases.push_back(std::ldexp(m, static_cast<int>(random() % 24)));
    }

    for (const double tick_len : tick_lens) {
        for (const double start : phases) {
            if (!(start < tick_len)) continue;
            for (const std::size_t most : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{256}}) {
                const std::size_t n = Clock::exact_steps(start, tick_len, most);
                ASSERT_LE(n, most);
                double running = start;
                for (std::size_t k = 1; k <= n; ++k) {
                    running += 1.0;
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(running),
                              std::bit_cast<std::uint64_t>(start + static_cast<double>(k)))
                        << "from " << start << ", tick " << tick_len << ", step " << k;
                    ASSERT_LT(running, tick_len) << "from " << start << ", step " << k;
                }
                if (n == most || !(start >= 1.0 && start < 0x1p52)) continue;
                const double power = std::ldexp(1.0, std::ilogb(start));
                EXPECT_GE(running + 1.0, std::min(2.0 * power, tick_len))
                    << "from " << start << ", tick " << tick_len << ": ended short after " << n;
            }
        }
    }
}

// A stretching row delay (EE2 on row 1 under the stretching rule) makes that line speed x 3 ticks.
TEST(ClockSong, AStretchingDelayLengthensItsLine) {
    using namespace vantel_dsp::formats;
    song_data::SequencerPatternData s;
    s.format = types::TrackerFormat::IT;
    s.row_delay = types::RowDelay::Stretches;
    s.patterns.push_back(explode::Pattern::empty(8, 1));
    s.patterns[0].at(1, 0).effect_cmd = explode::EffectCode::Extended;
    s.patterns[0].at(1, 0).effect_val = 0xE2;
    s.sequence = {explode::OrderSlot::to(0)};
    s.lanes.push_back(song_data::LaneInfo{0, 0});
    Module m = make();
    m.song_data_consumer()->set_tracks(
        song_data::TrackList::prepared({std::make_shared<const song_data::SequencerPatternData>(std::move(s))}));
    m.set_toggle(ToggleId{0}, true);
    ClockRig rig(m);
    const auto out = rig.run(4 * 5513 + 2 * 5513);
    const auto lines = rises(out[kC]);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NEAR(lines[1] - lines[0], 5512.5, 1.0);
    EXPECT_NEAR(lines[2] - lines[1], 3 * 5512.5, 1.0);
    EXPECT_NEAR(high_from(out[kC], lines[1]), 3 * 2756.25, 1.0);
    EXPECT_NEAR(lines[3] - lines[2], 5512.5, 1.0);
}

TEST(ClockSong, ACueIsTakenAtTheNextBlockWithoutLosingTheBeat) {
    using namespace vantel_dsp::formats;
    song_data::SequencerPatternData s;
    s.format = types::TrackerFormat::XM;
    s.patterns.push_back(explode::Pattern::empty(64, 1));
    s.sequence = {explode::OrderSlot::to(0), explode::OrderSlot::to(0), explode::OrderSlot::to(0),
                  explode::OrderSlot::to(0)};
    s.lanes.push_back(song_data::LaneInfo{0, 0});
    Module m = make();
    auto* consumer = m.song_data_consumer();
    consumer->set_tracks(
        song_data::TrackList::prepared({std::make_shared<const song_data::SequencerPatternData>(std::move(s))}));
    auto cue = std::make_shared<song_data::TransportCue>();
    cue->publish(1, 1, false);  // published before it was handed over: not a move
    EXPECT_EQ(consumer->set_transport_cue(cue, 1), nullptr);
    m.set_toggle(ToggleId{0}, true);
    ClockRig rig(m);
    rig.run(640);
    auto& clock = m.as<modules::ClockPack>()->processor();
    EXPECT_EQ(clock.transport.position, 0u);
    const double phase = clock.tick_phase;
    cue->publish(3, 0, true);
    EXPECT_EQ(clock.transport.position, 0u);  // not before the next block
    rig.run(64);
    EXPECT_EQ(clock.transport.position, 3u);
    EXPECT_EQ(clock.transport.row, 0u);
    EXPECT_TRUE(clock.hold_next_line);
    EXPECT_NEAR(clock.tick_phase, phase + 64.0, 1e-9);
    // Held: the line end plays the cued line instead of stepping past it.
    rig.run(5 * 1024 + 512);
    EXPECT_EQ(clock.transport.position, 3u);
    EXPECT_EQ(clock.transport.row, 0u);
    EXPECT_FALSE(clock.hold_next_line);
}

}  // namespace

// Without the phase output, a block inside one tick whose gates hold what the block before held
// publishes its outputs as standing (their change stamps kept), so that a reader whose block was a
// fixed point may be skipped; every block that differs from the one before in a row or a record
// must move its stamp. At the second tempo a tick is a hair over 1024 samples, so that every gate
// moves on a block's first row and blocks inside one tick follow blocks of other values.
TEST(Clock, SteadyBlocksStandOnlyWhereNothingChanged) {
    for (const float bpm : {120.0f, 107.666015625f}) {
        Module m = make();
        m.set_param(ParamId{0}, ParamValue::F32{bpm});
        m.set_toggle(ToggleId{0}, true);
        KindRig rig({Shape{}, Shape{}, Shape{}, Shape{}});
        for (std::uint64_t o : {kC, kR, kT}) rig.wire_out(m, rail::RailSocket{o}, o);
        std::array<std::vector<float>, 4> before;
        std::array<std::uint16_t, 4> records_before{};
        std::size_t stood = 0;
        for (std::size_t block = 0; block < 200; ++block) {
            rig.pool.reset();
            std::array<std::uint32_t, 4> stamps{};
            for (std::uint64_t o : {kC, kR, kT}) stamps[o] = rig.pool.changed_at(rail::RailSocket{o});
            m.pre_block({});
            rig.run(m, vantel_test_support::kDt);
            for (std::uint64_t o : {kC, kR, kT}) {
                const rail::RailSocket s{o};
                std::vector<float> rows = rig.lane(s, 0);
                const std::uint16_t records = rig.pool.read_published(s).repeats_from;
                if (block > 0 && rig.pool.changed_at(s) == stamps[o]) {
                    ++stood;
                    EXPECT_EQ(records, records_before[o]) << bpm << " BPM, output " << o << ", block " << block;
                    for (std::size_t r = 0; r < rows.size(); ++r)
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(rows[r]), std::bit_cast<std::uint32_t>(before[o][r]))
                            << bpm << " BPM, output " << o << ", block " << block << ", row " << r;
                }
                before[o] = std::move(rows);
                records_before[o] = records;
            }
        }
        // Blocks of 64 rows: most lie inside one tick.
        EXPECT_GT(stood, 300u) << bpm << " BPM";
    }
}
