// The song transport: row scans, row ends with delays, loops, jumps and breaks, and the cue word.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vantel_dsp/transport_state.hpp"

namespace {
using namespace vantel_dsp::song_data;
using vantel_dsp::formats::explode::EffectCode;
using vantel_dsp::formats::explode::OrderSlot;
using vantel_dsp::formats::explode::Pattern;
using F = vantel_dsp::formats::types::TrackerFormat;

// A track of `lanes` lanes whose order list plays patterns of `rows` rows.
struct Track {
    SequencerPatternData song;
    // Pattern i is placed at order position i, so positions and pattern numbers match until a test
    // edits the sequence by hand. The row delay rule comes from the format, which is why tests can
    // compare formats by changing only the first argument.
    Track(F format, std::size_t patterns, std::uint16_t rows = 4, std::uint16_t lanes = 1) {
        song.format = format;
        song.row_delay = vantel_dsp::formats::types::SongRules::of(format).row_delay;
        for (std::size_t i = 0; i < patterns; ++i) {
            song.patterns.push_back(Pattern::empty(rows, lanes));
            song.sequence.push_back(OrderSlot::to(static_cast<std::uint16_t>(i)));
        }
        for (std::uint16_t l = 0; l < lanes; ++l) song.lanes.push_back(LaneInfo{l, l, 0.5f, 1.0f});
    }
    // Sets command and value together, so a second call on the same cell replaces the first.
    // Returning the track lets calls be chained.
    Track& fx(std::size_t pattern, std::size_t row, std::size_t lane, EffectCode code, std::uint8_t value) {
        auto& c = song.patterns[pattern].at(row, lane);
        c.effect_cmd = code;
        c.effect_val = value;
        return *this;
    }
    // Copies the song as it stands now. Effects or sequence edits made after this call do not
    // reach tracks already built, so tests finish their edits before calling tracks_of.
    std::optional<SharedSong> shared() const { return std::make_shared<const SequencerPatternData>(song); }
};

// A null pointer keeps its place as an empty slot, so the indexes of the tracks after it do not
// shift.
std::vector<std::optional<SharedSong>> tracks_of(std::initializer_list<const Track*> ts) {
    std::vector<std::optional<SharedSong>> out;
    for (auto* t : ts) out.push_back(t ? t->shared() : std::nullopt);
    return out;
}

// The (position, row) of each row played, `count` rows from a reset.
std::vector<std::pair<std::uint64_t, std::uint64_t>> play(const std::vector<std::optional<SharedSong>>& tracks,
                                                          int count) {
    TransportState t;
    t.reset(125.0f, 6, tracks);
    t.follow(tracks);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> rows;
    for (int i = 0; i < count; ++i) {
        // Recorded before the row is processed, so the first entry is where the reset landed, and
        // a row repeated by a delay or a loop appears once for each time it plays.
        rows.emplace_back(t.position, t.row);
        t.consume_pending_tick0(tracks);
        t.advance_line(t.scan_global_effects(tracks), tracks);
    }
    return rows;
}

// This helper and the ones below set one field and leave the rest at their defaults. Comparing a
// whole RowScan with the result therefore also checks that an effect touched nothing else.
RowScan with_break(std::uint8_t r) {
    RowScan s;
    s.break_row = r;
    return s;
}
RowScan with_speed(std::uint8_t v) {
    RowScan s;
    s.speed = v;
    return s;
}
RowScan with_tempo(std::uint8_t v) {
    RowScan s;
    s.tempo = v;
    return s;
}
RowScan with_volume(float v) {
    RowScan s;
    s.global_volume = v;
    return s;
}
RowScan with_delay(std::uint8_t v) {
    RowScan s;
    s.pattern_delay = v;
    return s;
}
RowScan with_jump(std::uint8_t v) {
    RowScan s;
    s.jump = v;
    return s;
}
RowScan with_slide(SlideKind k, std::int16_t step) {
    RowScan s;
    s.volume_slide = GlobalSlide{k, step};
    return s;
}

TEST(TransportScan, RowEffects) {
    // Break values are read as decimal digits in MOD and XM: 0x32 gives 3 * 10 + 2 = 32, and 0x1A
    // gives 1 * 10 + 10 = 20. IT takes 0x10 as plain 16. SetSpeed switches meaning between 0x1F
    // (speed 31) and 0x20 (tempo 32), and zero does nothing.
    const struct {
        F format;
        EffectCode code;
        std::uint8_t value;
        // Global volume 0x40 is 64/64 = 1.0 in S3M but 64/128 = 0.5 in IT, and has no effect in
        // MOD. For slides, 0x35 has both nibbles set: XM takes the upper one (+3), S3M the lower
        // one (-5), and IT ignores it. An F nibble marks a fine slide when the other nibble is not
        // zero, so 0xF3 is fine -3 while 0xF0 is a normal +15.
        RowScan expected;
    } cases[] = {
        {F::MOD, EffectCode::PatternBreak, 0x32, with_break(32)},
        {F::XM, EffectCode::PatternBreak, 0x1A, with_break(20)},
        {F::IT, EffectCode::PatternBreak, 0x10, with_break(16)},
        {F::S3M, EffectCode::SetSpeed, 0x1F, with_speed(31)},
        {F::S3M, EffectCode::SetSpeed, 0x20, with_tempo(32)},
        {F::S3M, EffectCode::SetSpeed, 0x00, RowScan{}},
        {F::MOD, EffectCode::SetGlobalVolume, 0x40, RowScan{}},
        {F::S3M, EffectCode::SetGlobalVolume, 0x40, with_volume(1.0f)},
        {F::XM, EffectCode::SetGlobalVolume, 0x80, with_volume(1.0f)},
        {F::IT, EffectCode::SetGlobalVolume, 0x40, with_volume(0.5f)},
        {F::IT, EffectCode::Extended, 0xE3, with_delay(3)},
        {F::IT, EffectCode::Extended, 0xE0, RowScan{}},
        {F::MOD, EffectCode::GlobalVolumeSlide, 0x00, with_slide(SlideKind::Ignored, 0)},
        {F::XM, EffectCode::GlobalVolumeSlide, 0x00, with_slide(SlideKind::Resume, 0)},
        {F::XM, EffectCode::GlobalVolumeSlide, 0x35, with_slide(SlideKind::Normal, 3)},
        {F::S3M, EffectCode::GlobalVolumeSlide, 0xFF, with_slide(SlideKind::Fine, 15)},
        {F::S3M, EffectCode::GlobalVolumeSlide, 0xF3, with_slide(SlideKind::Fine, -3)},
        {F::IT, EffectCode::GlobalVolumeSlide, 0xF0, with_slide(SlideKind::Normal, 15)},
        {F::IT, EffectCode::GlobalVolumeSlide, 0x3F, with_slide(SlideKind::Fine, 3)},
        {F::S3M, EffectCode::GlobalVolumeSlide, 0x35, with_slide(SlideKind::Normal, -5)},
        {F::IT, EffectCode::GlobalVolumeSlide, 0x35, with_slide(SlideKind::Ignored, 0)},
    };
    for (const auto& c : cases) {
        Track t(c.format, 1);
        // The effect sits on row 1 so that the empty row 0 can show that a scan reads only the row
        // it is asked for.
        t.fx(0, 1, 0, c.code, c.value);
        const auto tracks = tracks_of({&t});
        TransportState s;
        // The casts make the failure text numeric: a scoped enum does not stream, and a uint8_t
        // would print as a character.
        EXPECT_EQ(s.scan_at(0, 1, tracks), c.expected) << int(c.code) << " " << int(c.value);
        EXPECT_EQ(s.scan_at(0, 0, tracks), RowScan{});
    }
}

TEST(TransportScan, LaterTrackWins) {
    // Eight patterns keep both targets, 3 and 5, inside the order list.
    Track a(F::XM, 8), b(F::XM, 8);
    a.fx(0, 0, 0, EffectCode::PositionJump, 3);
    b.fx(0, 0, 0, EffectCode::PositionJump, 5);
    TransportState s;
    EXPECT_EQ(s.scan_at(0, 0, tracks_of({&a, nullptr, &b})).jump, 5);
}

TEST(TransportAdvance, PatternDelayRepeatsOrStretches) {
    Track repeats(F::MOD, 1);
    // A delay of 2 plays the row 1 + 2 = 3 times in MOD, each as a row of its own.
    repeats.fx(0, 1, 0, EffectCode::Extended, 0xE2);
    EXPECT_EQ(play(tracks_of({&repeats}), 6),
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 2}, {0, 3}}));

    Track stretches(F::XM, 1);
    stretches.fx(0, 1, 0, EffectCode::Extended, 0xE2);
    const auto tracks = tracks_of({&stretches});
    TransportState t;
    t.reset(125.0f, 6, tracks);
    // Leaves row 0, so that the next tick 0 belongs to row 1, which holds the delay.
    t.advance_line(t.scan_global_effects(tracks), tracks);
    t.consume_pending_tick0(tracks);
    EXPECT_EQ(t.line_lengths(), 3);
    // XM plays the delayed row once at three times its length, so a single advance reaches row 2
    // and the length drops back to 1.
    EXPECT_EQ(t.advance_line(t.scan_global_effects(tracks), tracks), Advance::Next);
    EXPECT_EQ(t.row, 2u);
    EXPECT_EQ(t.line_lengths(), 1);
}

TEST(TransportAdvance, PatternLoops) {
    // E60 at row 1, E62 at row 2: rows 1 and 2 play three times.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> three_passes{{0, 0}, {0, 1}, {0, 2}, {0, 1},
                                                                            {0, 2}, {0, 1}, {0, 2}, {0, 3}};
    for (F f : {F::MOD, F::S3M, F::XM, F::IT}) {
        Track t(f, 1);
        t.fx(0, 1, 0, EffectCode::Extended, 0x60).fx(0, 2, 0, EffectCode::Extended, 0x62);
        EXPECT_EQ(play(tracks_of({&t}), 8), three_passes) << int(f);
    }
    // After the loop, S3M and IT move its start past its end; a second E62 then loops from row 3.
    Track it(F::IT, 1, 6);
    it.fx(0, 1, 0, EffectCode::Extended, 0x60)
        .fx(0, 2, 0, EffectCode::Extended, 0x61)
        .fx(0, 4, 0, EffectCode::Extended, 0x61);
    // The first 0x61 sends row 2 back to row 1 once. The one on row 4 then returns to row 3; had
    // the start stayed at row 1, the eighth entry would be {0, 1}.
    EXPECT_EQ(play(tracks_of({&it}), 9), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                                             {0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 3}, {0, 4}}));

    // S3M: two lanes share one loop state, so the second lane's loop end reads the first's start.
    Track shared(F::S3M, 1, 4, 2);
    shared.fx(0, 1, 0, EffectCode::Extended, 0x60).fx(0, 2, 1, EffectCode::Extended, 0x61);
    EXPECT_EQ(play(tracks_of({&shared}), 5),
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}}));
    // XM keeps a loop per lane. Lane 1 never set a start, so its loop end goes back to row 0
    // instead of lane 0's row 1.
    Track own(F::XM, 1, 4, 2);
    own.fx(0, 1, 0, EffectCode::Extended, 0x60).fx(0, 2, 1, EffectCode::Extended, 0x61);
    EXPECT_EQ(play(tracks_of({&own}), 5),
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {0, 1}, {0, 2}, {0, 0}, {0, 1}}));
}

TEST(TransportAdvance, JumpsAndBreaks) {
    Track t(F::XM, 3);
    // The jump to 9 lies past the four-entry order list, so it wraps to position 0. That slot is
    // empty, so play moves on to position 1, where it began.
    t.fx(0, 1, 0, EffectCode::PatternBreak, 0x02).fx(1, 3, 0, EffectCode::PositionJump, 9);
    t.song.sequence[0] = OrderSlot{};  // position 0 plays nothing: a reset starts at 1
    t.song.sequence.push_back(OrderSlot::to(0));
    const auto tracks = tracks_of({&t});
    EXPECT_EQ(play(tracks, 7), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                                   {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 0}, {1, 1}, {1, 2}}));
    Track breaks(F::MOD, 2);
    // The break lands on row 2 of the next position. After row 3 the order list ends and play
    // wraps to position 0, row 0.
    breaks.fx(0, 0, 0, EffectCode::PatternBreak, 0x02);
    EXPECT_EQ(play(tracks_of({&breaks}), 4),
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {1, 2}, {1, 3}, {0, 0}}));
}

TEST(TransportAdvance, SpeedAndTempoAtTheFirstTick) {
    Track t(F::S3M, 1);
    t.fx(0, 0, 0, EffectCode::SetSpeed, 0x03);
    const auto tracks = tracks_of({&t});
    TransportState s;
    s.reset(125.0f, 6, tracks);
    s.consume_pending_tick0(tracks);
    EXPECT_EQ(s.speed, 3);
    // A marker value: if tick 0 were applied again, the row's effect would put the speed back to
    // 3.
    s.speed = 9;
    s.consume_pending_tick0(tracks);  // once per row
    EXPECT_EQ(s.speed, 9);
    s.apply_tick0_speed(with_tempo(140));
    EXPECT_EQ(s.tempo, 140.0f);
}

TEST(TransportAdvance, WithoutTracks) {
    const std::vector<std::optional<SharedSong>> none{std::nullopt};
    TransportState s;
    s.reset(125.0f, 6, none);
    // 64 is also the pattern length reported when there is no song, so the row is expected back at
    // 0 after the loop.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(s.advance_line(s.scan_global_effects(none), none), Advance::Next);
    EXPECT_EQ(s.position, 0u);
    EXPECT_EQ(s.row, 0u);
    EXPECT_EQ(s.pattern_length_at(3, none), 64);
    EXPECT_EQ(TransportState::playing_position_from(0, none), std::nullopt);

    Track empty(F::IT, 0);
    // With only empty slots, the search for a playing position must end with no result, and the
    // reset falls back to position 0.
    empty.song.sequence = {OrderSlot{}, OrderSlot{}};
    const auto tracks = tracks_of({&empty});
    EXPECT_EQ(TransportState::playing_position_from(1, tracks), std::nullopt);
    s.reset(125.0f, 6, tracks);
    EXPECT_EQ(s.position, 0u);
}

TEST(TransportAdvance, FollowFitsTheLoopLists) {
    // Different lane counts show that each track's loop list is sized to its own song. The null
    // track still counts as a track but has no loops, and following a shorter list drops the extra
    // ones.
    Track two(F::XM, 1, 4, 2), three(F::XM, 1, 4, 3);
    TransportState s;
    s.follow(tracks_of({&two, nullptr, &three}));
    EXPECT_EQ(s.track_count(), 3u);
    EXPECT_NE(s.loop_of(0, 1), nullptr);
    EXPECT_EQ(s.loop_of(1, 0), nullptr);
    EXPECT_NE(s.loop_of(2, 2), nullptr);
    s.follow(tracks_of({&two}));
    EXPECT_EQ(s.loop_of(2, 0), nullptr);
}

TEST(TransportTargets, JumpTargetAndGlobalVolume) {
    // Arguments are the scan, the current position and the order length. A target of 7 in a list
    // of 4 goes to 0, and without a jump the next position is used, wrapping from 3 to 0.
    EXPECT_EQ(jump_target_position(with_jump(2), 0, 4), 2u);
    EXPECT_EQ(jump_target_position(with_jump(7), 0, 4), 0u);
    EXPECT_EQ(jump_target_position(RowScan{}, 3, 4), 0u);
    EXPECT_EQ(jump_target_position(RowScan{}, 1, 4), 2u);
    // A step of 32 adds 32/64 = 0.5 in S3M but 32/128 = 0.25 in IT, and nothing in MOD. The XM
    // case would fall below zero and is held at 0.
    EXPECT_EQ(GlobalVolume::slid(0.5f, 32, F::S3M), 1.0f);
    EXPECT_EQ(GlobalVolume::slid(0.5f, 32, F::IT), 0.75f);
    EXPECT_EQ(GlobalVolume::slid(0.5f, 32, F::MOD), 0.5f);
    EXPECT_EQ(GlobalVolume::slid(0.1f, -15, F::XM), 0.0f);
}

TEST(TransportCueWord, BitsAndSequence) {
    TransportCue cue;
    EXPECT_EQ(cue.publish(0x1234, 0xABCD, true), 1u);
    // The second argument fills the low 16 bits and the first the next 16. Above them sit the flag
    // and the sequence number, both 1 here. Readers that unpack the word themselves depend on this
    // layout.
    EXPECT_EQ(cue.word(), 0xABCDull | (0x1234ull << 16) | (1ull << 32) | (1ull << 33));
    EXPECT_EQ(cue.read(), (TransportCue::Cue{0x1234, 0xABCD, 1, true}));
    // Each publish raises the sequence number by one and returns it, and a read gives the newest
    // cue.
    EXPECT_EQ(cue.publish(1, 2, false), 2u);
    EXPECT_EQ(cue.read(), (TransportCue::Cue{1, 2, 2, false}));
}

}  // namespace
