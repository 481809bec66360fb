#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "support/alloc_count.hpp"
#include "vantel_dsp/modules/clock/clock.hpp"
#include "vantel_dsp/modules/data/arranger.hpp"
#include "vantel_dsp/modules/data/arranger_matrix.hpp"
#include "vantel_dsp/transport_state.hpp"

namespace {

using namespace vantel_dsp;
using formats::explode::EffectCode;
using formats::explode::NoteEvent;
using formats::explode::OrderSlot;
using formats::explode::Pattern;
using formats::types::TrackerFormat;
using modules::arranger::Arranger;
using song_data::SequencerPatternData;
using song_data::SharedSong;
using song_data::TrackList;

constexpr std::uint16_t kEmpty = 0xFFFF;

// A pattern of `rows` rows and `channels` channels with the given effects: (row, channel) ->
// (command, parameter).
Pattern pattern(std::uint16_t rows,
                std::map<std::pair<std::uint16_t, std::uint16_t>, std::pair<EffectCode, std::uint8_t>> fx = {},
                std::uint16_t channels = 1) {
    Pattern p = Pattern::empty(rows, channels);
    for (const auto& [at, e] : fx) {
        p.at(at.first, at.second).effect_cmd = e.first;
        p.at(at.first, at.second).effect_val = e.second;
    }
    return p;
}

// A song of one lane per channel; an order entry of kEmpty is an empty slot.
SharedSong song(TrackerFormat format, std::vector<std::uint16_t> order, std::vector<Pattern> patterns,
                std::uint16_t lanes = 1) {
    SequencerPatternData s;
    s.format = format;
    s.patterns = std::move(patterns);
    for (std::uint16_t o : order) s.sequence.push_back(o == kEmpty ? OrderSlot::empty() : OrderSlot::to(o));
    for (std::uint16_t l = 0; l < lanes; ++l) s.lanes.push_back(song_data::LaneInfo{l, l});
    return std::make_shared<const SequencerPatternData>(std::move(s));
}

struct Out {
    float pos, jp, jr, jt, v;
};

// Drives an Arranger by hand: one call is one sample.
struct Player {
    Arranger a;
    module::processor::NoLaneState lane;
    Out sample(bool ln, bool tk = false, bool rst = false) {
        const auto o = a.tick_mut(lane, {ln ? 1.0f : 0.0f, tk ? 1.0f : 0.0f, rst ? 1.0f : 0.0f}, 1.0f / 44100.0f);
        return {o[0], o[1], o[2], o[3], o[4]};
    }
    // A line clock rise, then the clock low again; the rise's outputs.
    Out line(bool tk = true) {
        const Out o = sample(true, tk);
        sample(false);
        return o;
    }
    // The Clock's start: reset and the first line at once.
    Out start() {
        const Out o = sample(true, true, true);
        sample(false);
        return o;
    }
    void lines(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) line();
    }
};

Player playing(SharedSong s) {
    Player p;
    p.a.set_tracks(TrackList::prepared({s}));
    return p;
}

// A consumer takes new tracks on a worker: with loop lists made for them beforehand it allocates
// and frees nothing, even when the tracks and their lanes grow, and a running loop goes on.
TEST(ArrangerPlayback, GrowingTracksAreTakenWithoutAllocating) {
    // Lane 1 loops rows 0..2 twice.
    const auto looping = [](std::uint16_t lanes) {
        return song(TrackerFormat::XM, {0},
                    {pattern(8, {{{0, 1}, {EffectCode::Extended, 0x60}}, {{2, 1}, {EffectCode::Extended, 0x62}}}, 2)},
                    lanes);
    };
    Player p = playing(looping(2));
    p.start();
    p.lines(3);  // rows 0, 1, 2, and back to 0 with two returns to make
    ASSERT_EQ(p.a.row, 0);
    ASSERT_EQ(p.a.transport.loop_of(0, 1)->remaining, 2);

    TrackList grown =
        TrackList::prepared({looping(4), std::nullopt, song(TrackerFormat::XM, {0}, {pattern(8, {}, 3)}, 3)});
    modules::clock::Clock clock;
    TrackList for_clock = TrackList::prepared(grown.tracks);
    TrackList old, old_clock;
    {
        vantel_test_support::AllocationGuard guard;
        old = p.a.set_tracks(std::move(grown));
        old_clock = clock.set_tracks(std::move(for_clock));
        EXPECT_EQ(guard.allocations(), 0u);
        EXPECT_EQ(guard.frees(), 0u);
    }
    EXPECT_EQ(old.tracks.size(), 1u);
    EXPECT_EQ(old.loops.size(), 1u);
    EXPECT_EQ(p.a.transport.track_count(), 3u);
    EXPECT_EQ(p.a.transport.loop_of(0, 1)->remaining, 2);
    EXPECT_EQ(p.a.transport.loop_of(0, 3)->remaining, 0);
    EXPECT_EQ(p.a.transport.loop_of(1, 0), nullptr);
    EXPECT_NE(p.a.transport.loop_of(2, 2), nullptr);
    EXPECT_EQ(clock.transport.track_count(), 3u);
    EXPECT_NE(clock.transport.loop_of(2, 2), nullptr);

    // The kept loop makes its second return, then lets the song go on.
    p.lines(3);
    EXPECT_EQ(p.a.row, 0);
    p.lines(3);
    EXPECT_EQ(p.a.row, 3);
}

TEST(ArrangerPlayback, JumpsBreaksAndPlainSteps) {
    // Bxx on row 5 of position 2 to 7.
    Player p = playing(song(TrackerFormat::XM, {0, 0, 1, 0, 0, 0, 0, 0},
                            {pattern(64), pattern(64, {{{5, 0}, {EffectCode::PositionJump, 7}}})}));
    const Out first = p.start();
    EXPECT_EQ(first.pos, 0.0f);
    EXPECT_EQ(first.jt, 0.0f);
    p.lines(2 * 64 + 5);  // now playing position 2 row 5
    EXPECT_EQ(p.a.position, 2);
    EXPECT_EQ(p.a.row, 5);
    const Out jump = p.sample(true);
    EXPECT_EQ(jump.pos, 7.0f);
    EXPECT_EQ(jump.jp, 7.0f);
    EXPECT_EQ(jump.jr, 0.0f);
    EXPECT_EQ(jump.jt, 1.0f);
    EXPECT_EQ(p.sample(false).jt, 0.0f);  // one sample

    // A break to row 16: the next position, row 16.
    Player b =
        playing(song(TrackerFormat::S3M, {0, 0, 0}, {pattern(64, {{{3, 0}, {EffectCode::PatternBreak, 0x16}}})}));
    b.start();
    b.lines(3);
    const Out brk = b.line();
    EXPECT_EQ(brk.pos, 1.0f);
    EXPECT_EQ(brk.jp, 1.0f);
    EXPECT_EQ(brk.jr, 16.0f);
    EXPECT_EQ(brk.jt, 1.0f);

    // A plain step into the next position does not pulse.
    Player s = playing(song(TrackerFormat::XM, {0, 0}, {pattern(4)}));
    s.start();
    s.lines(3);
    const Out step = s.line();
    EXPECT_EQ(step.pos, 1.0f);
    EXPECT_EQ(step.jt, 0.0f);
}

TEST(ArrangerPlayback, LoopWrapsFromItsEndOnly) {
    Player p = playing(song(TrackerFormat::XM, {0, 0, 0, 0, 0, 0, 0, 0}, {pattern(2)}));
    p.a.state.looping = true;
    p.a.state.loop_start = 6;
    p.a.state.loop_end = 4;
    p.start();
    p.lines(2 * 2 + 1);  // position 2 row 1: outside the loop, going on into 3 without a jump
    EXPECT_EQ(p.line().jt, 0.0f);
    p.lines(2 * 3 + 1);  // position 6 row 1
    EXPECT_EQ(p.a.position, 6);
    const Out wrap = p.line();
    EXPECT_EQ(wrap.pos, 4.0f);
    EXPECT_EQ(wrap.jp, 4.0f);
    EXPECT_EQ(wrap.jr, 0.0f);
    EXPECT_EQ(wrap.jt, 1.0f);
}

TEST(ArrangerPlayback, CuedLaunches) {
    using modules::arranger::Division;
    using modules::arranger::LaunchMode;
    const auto s = song(TrackerFormat::XM, {0, 0, 0, 0, 0}, {pattern(32)});
    struct Case {
        Division division;
        std::uint16_t at_row;  // the row whose start launches the cue made on row 3
    };
    for (const Case& c : {Case{Division::Lines16, 16}, Case{Division::Pattern, 0}}) {
        Player p = playing(s);
        p.a.state.launch_mode = LaunchMode::Sync;
        p.a.state.division = c.division;
        p.start();
        p.lines(3);
        p.a.on_param_changed({0}, vantel_core::param::ParamValue::U16{4});
        for (int guard = 0; guard < 100; ++guard) {
            const Out o = p.line();
            if (o.jt == 1.0f) {
                EXPECT_EQ(o.jp, 4.0f);
                EXPECT_EQ(o.pos, 4.0f);
                break;
            }
            ASSERT_LT(guard, 99);
        }
    }
    // Instant: the first sample after the cue; a cue past the order lands on the last position.
    Player i = playing(s);
    i.start();
    i.lines(2);
    i.a.on_param_changed({0}, vantel_core::param::ParamValue::U16{40});
    const Out now = i.sample(false);
    EXPECT_EQ(now.jt, 1.0f);
    EXPECT_EQ(now.jp, 4.0f);
    EXPECT_EQ(now.jr, 0.0f);
    const Out held = i.line();  // the cued line plays instead of being stepped past
    EXPECT_EQ(held.pos, 4.0f);
    EXPECT_EQ(i.a.row, 0);
}

TEST(ArrangerPlayback, GlobalVolumeByFormat) {
    // XM 04: down 4/64 on every tick but the first; 00 repeats it on a later line.
    Player x = playing(song(TrackerFormat::XM, {0},
                            {pattern(8, {{{1, 0}, {EffectCode::GlobalVolumeSlide, 0x04}},
                                         {{3, 0}, {EffectCode::GlobalVolumeSlide, 0x00}}})}));
    x.start();
    x.line();  // row 1 plays: the tick of its start does not slide
    EXPECT_EQ(x.a.global_volume, 1.0f);
    for (int t = 0; t < 5; ++t) {
        x.sample(false, true);
        x.sample(false, false);
    }
    EXPECT_NEAR(x.a.global_volume, 1.0f - 5 * 4.0f / 64.0f, 1e-6f);
    x.line();  // row 2: no slide
    x.sample(false, true);
    EXPECT_NEAR(x.a.global_volume, 1.0f - 5 * 4.0f / 64.0f, 1e-6f);
    x.line();  // row 3: 00 repeats
    x.sample(false, true);
    EXPECT_NEAR(x.a.global_volume, 1.0f - 6 * 4.0f / 64.0f, 1e-6f);
    // RST gives V 1 and forgets the slide.
    EXPECT_EQ(x.sample(false, false, true).v, 1.0f);

    // S3M F3: a fine slide, once at the start of its line.
    Player s = playing(song(TrackerFormat::S3M, {0}, {pattern(8, {{{1, 0}, {EffectCode::GlobalVolumeSlide, 0xF3}}})}));
    s.start();
    s.line();
    for (int t = 0; t < 5; ++t) s.sample(false, t % 2 == 0);
    EXPECT_NEAR(s.a.global_volume, 1.0f - 3.0f / 64.0f, 1e-6f);
}

TEST(ArrangerPlayback, AFollowerHoldsAndAnUnfedOneStepsItsOrder) {
    Player f = playing(song(TrackerFormat::XM, {0, 0}, {pattern(2)}));
    auto cue = std::make_shared<song_data::TransportCue>();
    f.a.set_transport_cue(cue, Arranger::kFollows);
    f.a.on_param_changed({0}, vantel_core::param::ParamValue::U16{1});
    for (int i = 0; i < 10; ++i) {
        const Out o = f.line();
        EXPECT_EQ(o.jt, 0.0f);
        EXPECT_EQ(o.pos, 0.0f);
    }
    EXPECT_FALSE(f.a.pending_jump);

    // Without song data a loaded song's order is stepped, skipping empty slots, to the restart.
    formats::explode::ParsedSong parsed;
    parsed.patterns = {pattern(2), pattern(3)};
    parsed.orders = {OrderSlot::to(0), OrderSlot::empty(), OrderSlot::to(1), OrderSlot::to(0)};
    parsed.restart = 2;
    Player u;
    u.a.load_song(parsed);
    std::vector<float> positions;
    for (int i = 0; i < 12; ++i) {
        const Out o = u.line();
        positions.push_back(o.pos);
        EXPECT_EQ(o.jt, 0.0f);
        EXPECT_EQ(o.v, 1.0f);
    }
    EXPECT_EQ(positions, (std::vector<float>{0, 2, 2, 2, 3, 3, 2, 2, 2, 3, 3, 2}));
}

TEST(ArrangerPlayback, ReadoutIsTwoHexPositions) {
    std::vector<std::uint16_t> order(32, 0);
    Player p = playing(song(TrackerFormat::XM, order, {pattern(1)}));
    p.a.shown_position = 10;
    std::array<char, 24> room{};
    EXPECT_EQ(p.a.readout(room), "0A / 1F");
    Player none;
    EXPECT_EQ(none.a.readout(room), "");
}

TEST(ArrangementMatrix, CellsFillsAndRows) {
    using modules::arranger::ArrangementCells;
    using modules::arranger::CellFills;
    Pattern one_note = pattern(64, {}, 4);
    one_note.at(10, 2).note = 48;
    Pattern effects = pattern(4, {{{1, 0}, {EffectCode::VolumeSlide, 3}}});
    Pattern high_note = pattern(4);
    high_note.at(0, 0).note = 120;
    Pattern outside = pattern(2, {}, 1);
    outside.at(0, 0).note = 1;
    const auto s =
        song(TrackerFormat::XM, {0, 1, 2, kEmpty, 9, 3, 4}, {one_note, effects, high_note, pattern(0), outside}, 4);
    auto fill_of = [&](std::size_t p) {
        const auto cell = modules::arranger::cell_at(*s, p);
        return std::get<ArrangementCells::Pattern>(cell).fill;
    };
    EXPECT_EQ(fill_of(0), modules::arranger::CellFill{CellFills::Notes{1.0f / 256.0f}});
    EXPECT_EQ(fill_of(1), modules::arranger::CellFill{CellFills::Events{}});
    EXPECT_EQ(fill_of(2), modules::arranger::CellFill{CellFills::Events{}});  // 120 is not a note
    for (std::size_t p : {3u, 4u, 7u})
        EXPECT_TRUE(std::holds_alternative<ArrangementCells::Blank>(modules::arranger::cell_at(*s, p))) << p;
    EXPECT_EQ(fill_of(5), modules::arranger::CellFill{CellFills::Silent{}});  // no rows
    // Lanes whose column lies outside the pattern count in the divisor: 1 note over 4 lanes x 2 rows.
    EXPECT_EQ(fill_of(6), modules::arranger::CellFill{CellFills::Notes{1.0f / 8.0f}});

    const auto five = song(TrackerFormat::XM, {0, 0, 0, 0, 0}, {pattern(1)});
    const auto eight = song(TrackerFormat::XM, {0, 0, 0, 0, 0, 0, 0, 0}, {pattern(1)});
    const auto rows = modules::arranger::arrangement_rows({std::nullopt, five, eight});
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& r : rows) EXPECT_EQ(r.size(), 5u);
    EXPECT_TRUE(std::holds_alternative<ArrangementCells::Blank>(rows[0][0]));
    EXPECT_TRUE(std::holds_alternative<ArrangementCells::Pattern>(rows[2][4]));
    const auto none = modules::arranger::arrangement_rows({std::nullopt, std::nullopt});
    ASSERT_EQ(none.size(), 2u);
    EXPECT_TRUE(none[0].empty());
    EXPECT_TRUE(modules::arranger::arrangement_jumps({std::nullopt}).empty());
}

TEST(ArrangementMatrix, JumpsThatLeadElsewhere) {
    using modules::arranger::ArrangementJump;
    const Pattern plain = pattern(8);
    const Pattern brk = pattern(8, {{{2, 0}, {EffectCode::PatternBreak, 0}}});
    const Pattern to0 = pattern(8, {{{2, 0}, {EffectCode::PositionJump, 0}}});
    const Pattern to9 = pattern(8, {{{2, 0}, {EffectCode::PositionJump, 9}}});
    // Patterns: 0 plain, 1 break, 2 jump to 0, 3 jump to 9, 4 no rows.
    const std::vector<Pattern> patterns{plain, brk, to0, to9, pattern(0, {}, 1)};
    auto jumps = [&](std::vector<std::uint16_t> order) {
        return modules::arranger::arrangement_jumps({song(TrackerFormat::XM, std::move(order), patterns)});
    };
    EXPECT_TRUE(jumps({0, 1, 0, 0}).empty());  // a break leads to the natural next
    EXPECT_EQ(jumps({0, 2, 0, 0}), (std::vector<ArrangementJump>{{1, 0}}));
    EXPECT_TRUE(jumps({0, 0, 0, 1}).empty());  // a break at the end wraps to 0 anyway
    EXPECT_EQ(jumps({0, 0, 3, 0}), (std::vector<ArrangementJump>{{2, 0}}));
    // The first track with a pattern at a position decides how many rows are scanned.
    const auto zero_rows = song(TrackerFormat::XM, {0, 4, 0, 0}, patterns);
    const auto jumping = song(TrackerFormat::XM, {0, 2, 0, 0}, patterns);
    EXPECT_TRUE(modules::arranger::arrangement_jumps({zero_rows, jumping}).empty());
}

}  // namespace
