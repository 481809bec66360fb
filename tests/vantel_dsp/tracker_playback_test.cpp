// Tracker replay: clock edges, song flow with jumps, breaks and loops, the row work of notes and
// instruments, the voice pool's slots and returns, and the eight outputs with their glides.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "kind_rig.hpp"
#include "tracker_rig.hpp"

namespace {
using namespace tracker_rig;
using ts::ReleaseKind;
using ts::SlotState;
using vantel_dsp::song_data::LaneMeanings;
using vantel_dsp::song_data::PadMap;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(TrackerClock, EdgesAreStrictAndALineBeatsATickInTheSameSample) {
    TrackerSequencer t = track(1, {pattern(4, 1)}, order({0}));
    Inputs half{};
    half[0] = 0.5f;
    EXPECT_FALSE(step(t, half));
    Inputs up{};
    up[0] = 1.0f;
    EXPECT_FALSE(step(t, up)) << "from exactly 0.5 is no rise";
    EXPECT_EQ(t.lanes[0].row, 0u);

    Inputs both{};
    both[0] = 0.0f;
    both[1] = 0.0f;
    step(t, both);
    tick(t);
    EXPECT_EQ(t.tick_counter, 1);
    step(t, both);
    both[0] = both[1] = 1.0f;
    EXPECT_TRUE(step(t, both));
    EXPECT_EQ(t.tick_counter, 0);
    EXPECT_EQ(t.lanes[0].row, 1u);
    // The spacing of the last two edges is the tick length.
    for (int i = 0; i < 9; ++i) step(t, Inputs{std::optional<float>(0.0f), std::optional<float>(0.0f)});
    Inputs t1{};
    t1[1] = 1.0f;
    step(t, t1);
    EXPECT_EQ(t.tick_length, 10u);
}

TEST(TrackerSongFlow, EmptySlotsHoldALaneAndBreaksLoopsAndJumpsMoveIt) {
    // A lane on an empty slot plays nothing and stays there.
    TrackerSequencer held = track(1, {pattern(2, 1, {{0, 0, note(60, 1)}})}, order({-1, 0}));
    line(held);
    line(held);
    EXPECT_EQ(held.lanes[0].position, 0u);
    EXPECT_FALSE(held.lanes[0].gate);

    // A break to row 70 of a 64-row pattern moves on without playing.
    TrackerSequencer broke = track(1,
                                   {pattern(2, 1, {{0, 0, global(EffectCode::PatternBreak, 0x70)}}), pattern(64, 1),
                                    pattern(4, 1, {{0, 0, note(50, 1)}})},
                                   order({0, 1, 2}));
    line(broke);
    EXPECT_EQ(broke.lanes[0].position, 1u);
    EXPECT_EQ(broke.lanes[0].row, 70u);
    line(broke);
    EXPECT_EQ(broke.lanes[0].position, 2u);
    EXPECT_EQ(broke.lanes[0].row, 0u);
    EXPECT_EQ(broke.lanes[0].last_position, 0u) << "nothing played on the skipped line";
    line(broke);
    EXPECT_EQ(broke.lanes[0].note, 50);

    // A position jump and a pattern loop, in standalone mode...
    const auto song = [] {
        return track(1,
                     {pattern(4, 1,
                              {{0, 0, note(0, 0, EffectCode::Extended, 0x60)},
                               {1, 0, note(0, 0, EffectCode::Extended, 0x62)},
                               {2, 0, global(EffectCode::PositionJump, 2)}}),
                      pattern(1, 1)},
                     order({0, 1, 0}));
    };
    TrackerSequencer alone = song();
    std::vector<std::uint64_t> rows;
    for (int i = 0; i < 6; ++i) {
        line(alone);
        rows.push_back(alone.lanes[0].last_row);
    }
    EXPECT_EQ(rows, (std::vector<std::uint64_t>{0, 1, 0, 1, 0, 1}));
    line(alone);
    EXPECT_EQ(alone.lanes[0].last_row, 2u);
    EXPECT_EQ(alone.lanes[0].position, 2u);
    // ...are ignored while JT is patched: the rows run to the end and on.
    TrackerSequencer patched = song();
    rows.clear();
    for (int i = 0; i < 5; ++i) {
        line(patched, true);
        rows.push_back(patched.lanes[0].last_row);
    }
    EXPECT_EQ(rows, (std::vector<std::uint64_t>{0, 1, 2, 3, 0}));
    EXPECT_EQ(patched.lanes[0].last_position, 1u);
}

TEST(TrackerSongFlow, JumpTargetsSaturateAndResetReturnsToTheFirstPlayableSlot) {
    struct Case {
        std::optional<float> jp, jr;
        std::uint64_t position, row;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 1, 0},  // position 0 is empty: on to 1
        {2.7f, 3.0f, 2, 3},
        {-4.0f, kNaN, 1, 0},
        {kNaN, 1e30f, 1, std::numeric_limits<std::uint64_t>::max()},
        {1e30f, 1.0f, 1, 1},  // the largest index, wrapped into the order list, then on to a pattern
    };
    for (const Case& c : cases) {
        TrackerSequencer t = track(1, {pattern(4, 1)}, order({-1, 0, 0, -1}));
        Inputs in{};
        in[7] = 0.0f;
        step(t, in);
        in[5] = c.jp;
        in[6] = c.jr;
        in[7] = 1.0f;
        EXPECT_TRUE(step(t, in));
        EXPECT_EQ(t.lanes[0].position, c.position);
        EXPECT_EQ(t.lanes[0].row, c.row);
        EXPECT_TRUE(t.song_mode);
    }
    TrackerSequencer t = track(2, {pattern(4, 2, {{0, 0, note(60, 1)}, {0, 1, note(62, 1)}})}, order({-1, 0}));
    Inputs r{};
    r[2] = 0.0f;
    step(t, r);
    r[2] = 1.0f;
    EXPECT_TRUE(step(t, r));
    EXPECT_EQ(t.lanes[0].position, 1u);
    line(t);
    line(t);
    ASSERT_TRUE(t.pool.slots[0].state == SlotState::Playing);
    ASSERT_EQ(t.lanes[1].row, 2u);
    r[2] = 0.0f;
    step(t, r);
    r[2] = 1.0f;
    EXPECT_TRUE(step(t, r));
    EXPECT_EQ(t.lanes[1].position, 1u);
    EXPECT_EQ(t.lanes[1].row, 0u);
    EXPECT_FALSE(t.lanes[0].gate);
    for (std::size_t v = 0; v < t.pool.slots.size(); ++v) {
        EXPECT_TRUE(t.pool.slots[v].state == SlotState::Free);
        EXPECT_EQ(t.compute_lane_outputs(v, 0.0f, 0)[1], 0.0f) << "a reset is not a cut";
    }
}

TEST(TrackerRows, NotesInstrumentsAndTheirRules) {
    // Tone portamento keeps the voice and aims at the new pitch.
    TrackerSequencer porta =
        track(1, {pattern(2, 1, {{0, 0, note(60, 1)}, {1, 0, note(72, 1, EffectCode::TonePorta)}})}, order({0}));
    line(porta);
    const auto voice = porta.lanes[0].voice;
    line(porta);
    EXPECT_EQ(porta.lanes[0].voice, voice);
    EXPECT_TRUE(porta.pool.slots[voice].state == SlotState::Playing);
    EXPECT_EQ(porta.lanes[0].note, 60);
    EXPECT_TRUE(porta.lanes[0].porta_target_set);
    EXPECT_FLOAT_EQ(porta.lanes[0].porta_target, 0.25f);

    // S3M: a bare instrument swaps the sounding voice's instrument and its volume, no restart.
    ts::InstrumentVoices vols;
    vols.instrument_volumes = {1.0f, 0.5f, 0.25f};
    TrackerSequencer s3m =
        track(1, {pattern(2, 1, {{0, 0, note(60, 1)}, {1, 0, note(0, 2)}})}, order({0}), TrackerFormat::S3M, vols);
    line(s3m);
    EXPECT_FLOAT_EQ(s3m.lanes[0].output_pitch, 5.0f - 4.0f - 1.75f);
    line(s3m);
    EXPECT_EQ(s3m.lanes[0].voice, 0u);
    EXPECT_EQ(s3m.pool.slots[0].instrument, 2);
    EXPECT_EQ(s3m.lanes[0].volume, 0.25f);
    EXPECT_FALSE(s3m.lanes[0].retrigger);

    // IT: a different bare instrument restarts the note; the same one only resets the volume.
    TrackerSequencer it = track(1, {pattern(3, 1, {{0, 0, note(60, 1)}, {1, 0, note(0, 2)}, {2, 0, note(0, 2)}})},
                                order({0}), TrackerFormat::IT, vols);
    line(it);
    line(it);
    EXPECT_TRUE(it.lanes[0].retrigger);
    EXPECT_EQ(it.lanes[0].voice, 1u);
    EXPECT_EQ(it.pool.slots[1].instrument, 2);
    it.lanes[0].volume = 0.9f;
    line(it);
    EXPECT_FALSE(it.lanes[0].retrigger);
    EXPECT_EQ(it.lanes[0].volume, 0.25f);

    // A muted order slot plays its note-offs and commands, none of its notes.
    TrackerSequencer muted =
        track(1, {pattern(1, 1, {{0, 0, note(60, 1)}}), pattern(2, 1, {{0, 0, note(62, 1)}, {1, 0, note(255)}})},
              {OrderSlot::to(0), OrderSlot::to(1, true)});
    line(muted);
    line(muted);
    EXPECT_EQ(muted.lanes[0].note, 60);
    EXPECT_TRUE(muted.lanes[0].gate);
    line(muted);
    EXPECT_FALSE(muted.lanes[0].gate);

    // ED0 plays at once; ED2 keeps the cell for the second tick.
    TrackerSequencer delays = track(
        1,
        {pattern(2, 1,
                 {{0, 0, note(60, 1, EffectCode::Extended, 0xD0)}, {1, 0, note(64, 1, EffectCode::Extended, 0xD2)}})},
        order({0}));
    line(delays);
    EXPECT_EQ(delays.lanes[0].note, 60);
    line(delays);
    EXPECT_EQ(delays.lanes[0].note, 60);
    tick(delays);
    EXPECT_EQ(delays.lanes[0].note, 60);
    tick(delays);
    EXPECT_EQ(delays.lanes[0].note, 64);
    EXPECT_TRUE(delays.lanes[0].retrigger);
}

TEST(TrackerVoicePool, OneLaneAlternatesItsPairAndCutsTheOldNote) {
    TrackerSequencer t =
        track(1, {pattern(3, 1, {{0, 0, note(60, 1)}, {1, 0, note(62, 1)}, {2, 0, note(64, 1)}})}, order({0}));
    std::vector<std::uint64_t> used;
    for (int i = 0; i < 3; ++i) {
        line(t);
        used.push_back(t.lanes[0].voice);
    }
    EXPECT_EQ(used, (std::vector<std::uint64_t>{0, 1, 0}));
    EXPECT_TRUE(t.pool.slots[1].state == SlotState::Released);
    EXPECT_TRUE(t.pool.slots[1].release == ReleaseKind::Cut);
    EXPECT_EQ(t.compute_lane_outputs(1, 0.0f, 0)[1], -1.0f);
    EXPECT_EQ(t.compute_lane_outputs(0, 0.0f, 0)[1], 1.0f);
}

TEST(TrackerVoicePool, AKeptNoteComesBackOnlyAfterTheSamplersStopReportingIt) {
    TrackerSequencer t = track(1, {pattern(2, 1, {{0, 0, note(60, 1)}, {1, 0, note(72, 1)}})}, order({0}),
                               TrackerFormat::IT, with_action(NewNoteAction::NoteOff));
    t.hold_reader.set_coupled(true);
    std::vector<vantel_dsp::module::processor::NoLaneState> none(1);
    line(t);
    line(t);
    const ts::VoiceSlot& old = t.pool.slots[0];
    ASSERT_TRUE(old.state == SlotState::Released);
    const auto out = t.compute_lane_outputs(0, 0.0f, 0);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[0], -0.75f);  // its own pitch, frozen
    EXPECT_EQ(t.lanes[0].voice, 1u);

    t.pre_block(none);  // nothing reported yet: not known to have sounded
    EXPECT_TRUE(old.state == SlotState::Released);
    t.hold_reader.cell->held.store(0b11);
    t.pre_block(none);
    EXPECT_TRUE(old.state == SlotState::Released);
    t.hold_reader.cell->held.store(0b10);
    t.pre_block(none);
    EXPECT_TRUE(old.state == SlotState::Returned);
    EXPECT_EQ(t.returned_mask, 1u);
    EXPECT_EQ(t.compute_lane_outputs(0, 0.0f, 0)[1], -1.0f);

    // Uncoupled, a released slot is back at the next block.
    TrackerSequencer loose = track(1, {pattern(2, 1, {{0, 0, note(60, 1)}, {1, 0, note(72, 1)}})}, order({0}),
                                   TrackerFormat::IT, with_action(NewNoteAction::NoteOff));
    line(loose);
    line(loose);
    EXPECT_TRUE(loose.pool.slots[0].release == ReleaseKind::Cut) << "uncoupled notes are cut";
    loose.pre_block(none);
    EXPECT_TRUE(loose.pool.slots[0].state == SlotState::Returned);
}

TEST(TrackerVoicePool, ActionsDuplicatesAndPads) {
    std::vector<vantel_dsp::module::processor::NoLaneState> none(1);
    // Continue after a note off shows G 0, not 1.
    TrackerSequencer cont = track(1, {pattern(3, 1, {{0, 0, note(60, 1)}, {1, 0, note(255)}, {2, 0, note(62, 1)}})},
                                  order({0}), TrackerFormat::IT, with_action(NewNoteAction::Continue));
    cont.hold_reader.set_coupled(true);
    for (int i = 0; i < 3; ++i) line(cont);
    EXPECT_TRUE(cont.pool.slots[0].release == ReleaseKind::NoteOff);

    // A second identical note fades the first.
    ts::InstrumentVoices dup = with_action(NewNoteAction::Continue);
    dup.instrument_duplicates = {
        std::nullopt, vantel_dsp::formats::types::DuplicateRule{vantel_dsp::formats::types::DuplicateMatch::Note{},
                                                                vantel_dsp::formats::types::DuplicateAction::NoteFade}};
    TrackerSequencer twice =
        track(1, {pattern(2, 1, {{0, 0, note(60, 1)}, {1, 0, note(60, 1)}})}, order({0}), TrackerFormat::IT, dup);
    twice.hold_reader.set_coupled(true);
    line(twice);
    line(twice);
    EXPECT_TRUE(twice.pool.slots[0].state == SlotState::Released);
    EXPECT_EQ(twice.compute_lane_outputs(0, 0.0f, 0)[1], -0.25f);
    EXPECT_EQ(twice.compute_lane_outputs(1, 0.0f, 0)[1], 1.0f);

    // Pads: two lanes playing one instrument share its slot.
    TrackerSequencer pads = track(2, {pattern(2, 2, {{0, 0, note(60, 2)}, {1, 1, note(62, 2)}})}, order({0}));
    pads.set_lane_meaning(LaneMeanings::Instrument{PadMap::from({1, 2})});
    line(pads);
    EXPECT_EQ(pads.lanes[0].voice, 1u);
    line(pads);
    EXPECT_EQ(pads.lanes[1].voice, 1u);
    EXPECT_EQ(pads.pool.slots[1].owner, 1u);
    EXPECT_EQ(pads.compute_lane_outputs(1, 0.0f, 0)[3], 0.0f) << "pads carry no instrument number";

    // Four fading lanes: 40 slots, and a pool slot returned past the pairs stays live this block.
    TrackerSequencer four =
        track(4, {pattern(1, 4)}, order({0}), TrackerFormat::IT, with_action(NewNoteAction::NoteFade));
    EXPECT_EQ(four.pool.slots.size(), 40u);
    four.pool.slots[20].state = SlotState::Released;
    four.pre_block(none);
    EXPECT_EQ(four.live_voices({}), 21u);
}

TEST(TrackerVoicePool, TheLiveVoicesFollowEveryMoveOfTheSlots) {
    // The voices a block runs over reach the highest slot that plays or rings on, past the lanes'
    // pairs: after every block, as the slots were walked from the top then. Notes kept on in pool
    // voices that the samplers give back, a rewind that frees every slot while the pool is wide,
    // and slots written directly, with the writer's notice.
    const auto walked = [](const TrackerSequencer& t) {
        std::uint64_t live = 2 * t.lanes.size();
        for (std::size_t s = 0; s < t.pool.slots.size(); ++s)
            if (t.pool.slots[s].state == SlotState::Playing || t.pool.slots[s].state == SlotState::Released)
                live = std::max<std::uint64_t>(live, s + 1);
        if (t.returned_mask != 0) live = std::max<std::uint64_t>(live, 64 - std::countl_zero(t.returned_mask));
        return live;
    };
    std::vector<Cell> cells;
    for (std::uint16_t r = 0; r < 8; ++r)
        for (std::uint16_t lane = 0; lane < 2; ++lane)
            cells.push_back({r, lane, note(static_cast<std::uint8_t>(60 + r + lane), 1)});
    TrackerSequencer t = track(2, {pattern(8, 2, std::move(cells))}, order({0}), TrackerFormat::IT,
                               with_action(NewNoteAction::Continue));
    constexpr std::size_t kBlocks = 24;
    BlockRun run(t.pool.slots.size());
    run.samplers = true;
    run.in[0] = pulses(kBlocks * BlockRun::kRows, {3, 30, 70, 100, 140, 170, 200, 260, 330, 400, 700, 900, 1100, 1300});
    run.in[2] = pulses(kBlocks * BlockRun::kRows, {620});
    std::uint64_t widest = 0;
    for (std::size_t b = 0; b < kBlocks; ++b) {
        run.run(t, BlockRun::kRows);
        const std::uint64_t live = t.live_voices({});
        ASSERT_EQ(live, walked(t)) << "after block " << b;
        ASSERT_EQ(t.live_voices({}), live) << "asked twice, block " << b;
        widest = std::max(widest, live);
        if (b == 9) {
            EXPECT_EQ(live, 4u) << "the rewind freed every slot";
        }
    }
    EXPECT_GT(widest, 6u) << "the kept notes reach past the pairs";
    for (const std::size_t s : {t.pool.slots.size() - 1, std::size_t{5}, std::size_t{0}}) {
        for (ts::VoiceSlot& slot : t.pool.slots) slot.state = SlotState::Free;
        t.pool.slots[s].state = SlotState::Released;
        t.lanes_moved();
        EXPECT_EQ(t.live_voices({}), std::max<std::uint64_t>(s + 1, 4)) << "slot " << s;
    }
}

TEST(TrackerVoicePool, SlotsComeBackAsAWalkOfEverySlotWouldReturnThem) {
    // The block start returns a released slot once the samplers reported it and stopped (or at
    // once, uncoupled), each moved to the queue's back in slot order. Against that rule walked
    // over every slot: pools below, at and past the cell's 64 bits, slots in every state, masks
    // that name slots past the pool.
    std::vector<vantel_dsp::module::processor::NoLaneState> none(1);
    std::uint64_t seed = 0x9E3779B97F4A7C15u;
    const auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    std::size_t widest = 0;
    for (const std::size_t lanes : {std::size_t{3}, std::size_t{16}, std::size_t{32}, std::size_t{48}}) {
        TrackerSequencer t = track(lanes, {pattern(1, static_cast<std::uint16_t>(lanes))}, order({0}),
                                   TrackerFormat::IT, with_action(NewNoteAction::NoteFade));
        const std::size_t slots = t.pool.slots.size();
        for (int round = 0; round < 40; ++round) {
            for (std::size_t s = 0; s < slots; ++s) t.pool.slots[s].state = static_cast<SlotState>(next() % 4);
            const bool coupled = round % 5 != 4;
            t.hold_reader.set_coupled(coupled);
            t.hold_reader.seen = next() & next();
            t.hold_reader.cell->held.store(next());
            t.returned_mask = 0;
            // The rule walked over every slot.
            ts::VoicePool expected = t.pool;
            const std::uint64_t current = t.hold_reader.cell->held.load();
            const std::uint64_t seen = t.hold_reader.seen | current;
            std::uint64_t returned = 0;
            for (std::size_t s = 0; s < slots; ++s) {
                const std::uint64_t bit = vantel_dsp::voice_hold::voice_bit(s);
                if (expected.slots[s].state != SlotState::Released) continue;
                if (coupled && !(bit != 0 && (current & bit) == 0 && (seen & bit) != 0)) continue;
                expected.slots[s].state = SlotState::Returned;
                expected.to_back(static_cast<std::uint32_t>(s));
                returned |= bit;
            }
            t.pre_block(none);
            const std::string label = std::to_string(slots) + " slots, round " + std::to_string(round);
            ASSERT_TRUE(t.pool == expected) << label;
            ASSERT_EQ(t.returned_mask, returned) << label;
        }
        widest = std::max(widest, slots);
    }
    EXPECT_GT(widest, 64u) << "a pool reaches past the cell's bits";
}

TEST(TrackerOutputs, VolumeGlidesFollowTheMixerRamps) {
    // 0 -> 0.5 without a note start, then 0.5 -> 0, then 0.5 -> 0.25; edges replay empty rows.
    TrackerSequencer t = track(1, {pattern(16, 1, {{0, 0, note(60, 1)}})}, order({0}));
    line(t);
    BlockRun run(2);
    t.lanes[0].volume = 0.0f;
    t.lanes[0].retrigger = false;
    t.lanes_moved();
    run.run(t, 1);
    run.in[0] = pulses(1000, {1, 101, 201, 451});
    const auto v = [&](std::size_t s) { return run.at(2, s, 0); };
    t.lanes[0].volume = 0.5f;
    t.lanes_moved();
    run.run(t, 100);
    EXPECT_LT(v(15), 0.5f);
    EXPECT_EQ(v(16), 0.5f);
    EXPECT_EQ(v(60), 0.5f);
    t.lanes[0].volume = 0.0f;
    t.lanes_moved();
    run.run(t, 100);
    EXPECT_GT(v(141), 0.0f);
    EXPECT_EQ(v(142), 0.0f);
    // Between two sounding levels the glide takes a whole tick, here 250 samples.
    t.lanes[0].volume = 0.5f;
    t.lanes_moved();
    run.run(t, 250);
    EXPECT_EQ(v(450), 0.5f);
    t.lanes[0].volume = 0.25f;
    t.lanes_moved();
    run.run(t, 300);
    EXPECT_EQ(t.tick_length, 250u);
    EXPECT_GT(v(699), 0.25f);
    EXPECT_EQ(v(700), 0.25f);
    // A note start lands at once.
    t.process_note_event(0, note(62, 1));
    t.lanes[0].volume = 0.75f;
    t.lanes_moved();
    run.run(t, 1);
    ASSERT_EQ(t.lanes[0].voice, 1u);
    EXPECT_EQ(run.at(2, 751, 1), 0.75f);
    EXPECT_EQ(run.at(1, 751, 0), -1.0f);
}

// Every output of every voice and sample alike bit for bit (the sign of a zero, a NaN's bits).
void expect_same_bits(const BlockRun& blocks, const BlockRun& rows, const std::string& label) {
    for (std::size_t o = 0; o < 8; ++o)
        for (std::size_t i = 0; i < blocks.out[o].size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(blocks.out[o][i]), std::bit_cast<std::uint32_t>(rows.out[o][i]))
                << label << ": output " << o << " sample " << i / blocks.capacity << " voice " << i % blocks.capacity;
}

// Each block's repeat records hold: from the row named on, every row repeats the one before bit
// for bit in all its lanes, and each output's record is its own, no later than needed: the row
// before the one named differs from the row before it. Answers whether some record named a row
// within its block, and (`apart`) whether in some block the outputs' records differ.
bool expect_repeat_records_hold(const BlockRun& run, const std::string& label, bool* apart = nullptr) {
    bool some_repeat = false;
    for (const auto& b : run.records) {
        for (std::size_t o = 0; o < 8; ++o) {
            some_repeat = some_repeat || b.repeats_from[o] < b.rows;
            if (apart != nullptr && b.repeats_from[o] != b.repeats_from[0]) *apart = true;
            if (const std::size_t r = b.repeats_from[o]; r >= 2 && r <= b.rows) {
                bool moved = false;
                for (std::size_t v = 0; v < run.capacity; ++v)
                    moved = moved || std::bit_cast<std::uint32_t>(run.at(o, b.start + r - 1, v)) !=
                                         std::bit_cast<std::uint32_t>(run.at(o, b.start + r - 2, v));
                EXPECT_TRUE(moved) << label << ": output " << o << " block at " << b.start << " record " << r
                                   << " is later than its rows need";
            }
            for (std::size_t r = std::max<std::size_t>(b.repeats_from[o], 1); r < b.rows; ++r)
                for (std::size_t v = 0; v < run.capacity; ++v)
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(run.at(o, b.start + r, v)),
                              std::bit_cast<std::uint32_t>(run.at(o, b.start + r - 1, v)))
                        << label << ": output " << o << " block at " << b.start << " row " << r << " voice " << v;
        }
    }
    return some_repeat;
}

TEST(TrackerOutputs, BlocksOfAnyLengthAgreeBitForBitAndKeepTheirRepeatRecords) {
    // Notes, volume changes that glide, a pattern break and a position jump over irregular line
    // and tick clocks, a transpose that steps, turns to -0 and is NaN for a while, and a rewind:
    // blocks of 64 rows, whose quiet rows are filled at once, against blocks of one row. Written
    // straight out, into memory that keeps each block before, and into memory another writer
    // scribbles over now and then; with the notes cut at each new one, and kept on in pool voices
    // that start and stop, so that the live voices grow and shrink between blocks and within one.
    using Memory = BlockRun::Memory;
    struct Case {
        const char* label;
        Memory memory;
        bool pooled;
    };
    const auto song = [](bool pooled) {
        NoteEvent quiet = note(62, 1);
        quiet.volume = 20;
        NoteEvent loud;
        loud.volume = 64;
        NoteEvent broken = global(EffectCode::PatternBreak, 0);
        broken.volume = 40;
        std::vector<Cell> first{{0, 0, note(60, 1)}, {1, 1, quiet}, {2, 0, loud}, {3, 1, broken}};
        std::vector<Cell> second{{0, 1, note(65, 1)}, {1, 0, global(EffectCode::PositionJump, 0)}};
        if (pooled) {
            // Notes in quick succession on lane 0, more than its pair of voices holds.
            first.push_back({1, 0, note(64, 1)});
            first.push_back({3, 0, note(67, 1)});
            second.push_back({0, 0, note(69, 1)});
        }
        return track(2, {pattern(4, 2, std::move(first)), pattern(2, 2, std::move(second))}, order({0, 1}),
                     TrackerFormat::XM, pooled ? std::optional(with_action(NewNoteAction::Continue)) : std::nullopt);
    };
    constexpr std::size_t kSamples = 1200;
    std::vector<float> transpose(kSamples, 0.0f);
    for (std::size_t s = 350; s < kSamples; ++s) transpose[s] = 0.5f;
    for (std::size_t s = 520; s < 530; ++s) transpose[s] = kNaN;
    for (std::size_t s = 800; s < kSamples; ++s) transpose[s] = -0.0f;
    for (const Case c : {Case{"direct", Memory::Direct, false}, Case{"kept", Memory::Kept, false},
                         Case{"foreign", Memory::Foreign, false}, Case{"pooled, direct", Memory::Direct, true},
                         Case{"pooled, kept", Memory::Kept, true}, Case{"pooled, foreign", Memory::Foreign, true}}) {
        const auto run_in = [&](std::size_t rows_per_block, Memory memory, bool records = false) {
            TrackerSequencer t = song(c.pooled);
            BlockRun run(8);
            run.rows_per_block = rows_per_block;
            run.memory = memory;
            run.samplers = c.pooled;
            run.input_records = records;
            run.in[0] = pulses(kSamples, {3, 200, 333, 610, 611, 760, 905, 1010});
            run.in[1] = pulses(kSamples, {50, 100, 150, 260, 290, 400, 450, 500, 700, 1100});
            run.in[2] = pulses(kSamples, {950});
            run.in[4] = transpose;
            run.run(t, kSamples);
            return run;
        };
        const BlockRun whole = run_in(BlockRun::kRows, c.memory);
        // The samplers answer once a block: the pooled voices return by the blocks they fall in.
        const BlockRun rows = run_in(c.pooled ? BlockRun::kRows : 1, Memory::Direct);
        expect_same_bits(whole, rows, c.label);
        EXPECT_TRUE(expect_repeat_records_hold(whole, c.label));
        // The inputs' repeat records let the block pass over their repeated rows unread.
        const std::string recorded = std::string(c.label) + ", inputs with records";
        const BlockRun by_records = run_in(BlockRun::kRows, c.memory, true);
        expect_same_bits(by_records, rows, recorded);
        EXPECT_TRUE(expect_repeat_records_hold(by_records, recorded));
        if (c.pooled) {
            // The fixture's voices come and go: past the lanes' pairs, and fewer again later.
            EXPECT_GT(*std::max_element(whole.live.begin(), whole.live.end()), 4u) << c.label;
            EXPECT_LT(whole.live.back(), *std::max_element(whole.live.begin(), whole.live.end())) << c.label;
        }
    }
}

TEST(TrackerOutputs, GlidingRowsAgreeWithRowsOneByOneAtEveryLaneWidth) {
    // Volume and pan slides whose glides run a whole tick, over several blocks and across
    // blocks' ends; notes that start, stop on a note-off, are cut and start again; a transpose
    // that is NaN, -0 and steps for a while. Rows of voices as wide as the stride or narrower, of
    // each width the quiet rows are copied at: blocks of 64 and of 23 rows against blocks of one.
    // Up to 70 voices, past the 64 of one word of lanes that stand still while others glide.
    struct Case {
        std::size_t lanes;
        std::size_t spare;  // stride beyond the voices
    };
    constexpr std::size_t kTick = 97;
    constexpr std::size_t kSamples = kTick * 6 * 8 + 40;
    // One-sample pulses, or square waves high for half a tick as a clock writes them: a rise is
    // then often a block's last change, where its repeat record starts.
    const auto clocks = [&](bool square) {
        std::array<std::vector<float>, 2> lt{std::vector<float>(kSamples, 0.0f), std::vector<float>(kSamples, 0.0f)};
        for (std::size_t k = 0; k * kTick + 1 < kSamples; ++k)
            for (std::size_t s = k * kTick + 1; s < std::min(kSamples, k * kTick + 1 + (square ? kTick / 2 : 1)); ++s) {
                lt[1][s] = 1.0f;
                if (k % 6 == 0) lt[0][s] = 1.0f;
            }
        return lt;
    };
    std::vector<float> transpose(kSamples, 0.0f);
    for (std::size_t s = 1000; s < 1010; ++s) transpose[s] = kNaN;
    // NaN over a block's last rows, which its record then covers.
    for (std::size_t s = 1270; s < 1290; ++s) transpose[s] = kNaN;
    for (std::size_t s = 2000; s < 3000; ++s) transpose[s] = -0.0f;
    for (std::size_t s = 3000; s < 3100; ++s) transpose[s] = 0.25f;
    const auto song = [](std::size_t lanes) {
        std::vector<Cell> cells;
        for (std::size_t c = 0; c < lanes; ++c) {
            NoteEvent soft = note(static_cast<std::uint8_t>(60 + c), 1, EffectCode::VolumeSlide, 0x20);
            soft.volume = 16;
            cells.push_back({0, c, soft});
            cells.push_back({2, c, note(0, 0, EffectCode::PanningSlide, c % 2 == 0 ? 0x40 : 0x04)});
            cells.push_back({3, c, note(c % 2 == 0 ? vantel_dsp::formats::explode::note_off : 0)});
            if (c % 3 == 1) cells.push_back({4, c, note(vantel_dsp::formats::explode::note_cut)});
            NoteEvent loud = note(static_cast<std::uint8_t>(64 + c), 1, EffectCode::VolumeSlide, 0x03);
            loud.volume = 60;
            cells.push_back({5, c, loud});
        }
        return track(lanes, {pattern(8, static_cast<std::uint16_t>(lanes), cells)}, order({0}));
    };
    for (const Case c : {Case{1, 0}, Case{1, 3}, Case{2, 1}, Case{3, 2}, Case{4, 0}, Case{5, 1}, Case{9, 2},
                         Case{17, 1}, Case{35, 1}}) {
        for (const bool square : {false, true}) {
            const auto lt = clocks(square);
            const auto run_in = [&](std::size_t rows_per_block, BlockRun::Memory memory = BlockRun::Memory::Direct,
                                    bool records = false) {
                TrackerSequencer t = song(c.lanes);
                BlockRun run(2 * c.lanes + c.spare);
                run.rows_per_block = rows_per_block;
                run.memory = memory;
                run.input_records = records;
                run.in[0] = lt[0];
                run.in[1] = lt[1];
                run.in[4] = transpose;
                run.run(t, kSamples);
                return run;
            };
            const std::string label = std::to_string(c.lanes) + " lanes, stride " +
                                      std::to_string(2 * c.lanes + c.spare) + (square ? ", square clocks" : "");
            const BlockRun rows = run_in(1);
            // Blocks written straight out, into memory that keeps the block before (the glides'
            // lanes move while the rest stay), and into memory another writer leaves now and
            // then; their inputs with and without repeat records.
            for (const std::size_t per_block : {BlockRun::kRows, std::size_t{23}}) {
                for (const auto memory :
                     {BlockRun::Memory::Direct, BlockRun::Memory::Kept, BlockRun::Memory::Foreign}) {
                    for (const bool records : {false, true}) {
                        const BlockRun blocks = run_in(per_block, memory, records);
                        const std::string named = label + ", blocks of " + std::to_string(per_block) + ", memory " +
                                                  std::to_string(static_cast<int>(memory)) +
                                                  (records ? ", inputs with records" : "");
                        expect_same_bits(blocks, rows, named);
                        bool apart = false;
                        EXPECT_TRUE(expect_repeat_records_hold(blocks, named, &apart));
                        EXPECT_TRUE(apart) << named;
                    }
                }
            }
            // The fixture glides: V moves on every row of a whole tick at least once.
            std::size_t run_of_moves = 0;
            std::size_t longest = 0;
            for (std::size_t s = 1; s < kSamples; ++s) {
                run_of_moves = rows.at(2, s, 0) != rows.at(2, s - 1, 0) ? run_of_moves + 1 : 0;
                longest = std::max(longest, run_of_moves);
            }
            EXPECT_GE(longest, kTick - 1) << label;
        }
    }
}

TEST(TrackerOutputs, AGlideThatLandsAfterItsBlocksLastRowLeavesTheRowsBeforeItToBeStoredAgain) {
    // A volume and a pan set on the second row glide from the first row's levels and land within
    // the block, after its last busy row; the blocks after repeat them throughout, into memory
    // that keeps each block before: the rows the glides held there are written over.
    NoteEvent softer;
    softer.volume = 10;
    softer.vol_cmd = vantel_dsp::formats::effect::VolCmd::SetPanning;
    softer.vol_val = 0;
    for (const std::size_t edge : {std::size_t{1}, std::size_t{3}, std::size_t{15}}) {
        const auto run_in = [&](std::size_t rows_per_block, BlockRun::Memory memory) {
            TrackerSequencer t =
                track(2, {pattern(2, 2, {{0, 0, note(60, 1)}, {0, 1, note(62, 1)}, {1, 0, softer}})}, order({0}));
            BlockRun run(5);
            run.rows_per_block = rows_per_block;
            run.memory = memory;
            run.in[0] = pulses(300, {edge, edge + 6});
            run.run(t, 300);
            return run;
        };
        const std::string label = "edge at " + std::to_string(edge);
        const BlockRun kept = run_in(BlockRun::kRows, BlockRun::Memory::Kept);
        expect_same_bits(kept, run_in(1, BlockRun::Memory::Direct), label);
        // The glides outlast the other outputs' last change: each output's record is its own.
        bool apart = false;
        EXPECT_TRUE(expect_repeat_records_hold(kept, label, &apart));
        EXPECT_TRUE(apart) << label;
        // Both glides take more than a row and land within the block.
        for (const std::size_t o : {std::size_t{2}, std::size_t{7}}) {
            EXPECT_NE(kept.at(o, edge + 7, 0), kept.at(o, edge + 8, 0)) << label << ", output " << o;
            EXPECT_EQ(kept.at(o, 63, 0), kept.at(o, 64, 0)) << label << ", output " << o;
        }
    }
}

TEST(TrackerOutputs, ALaneMovedLateInTheBlockBeforeIsStoredWhereAnEarlierRowBringsItBack) {
    // Past 64 voices, a block's quiet rows over memory that keeps the block before are stored in
    // the lanes that differ or moved there. Each lane's pair of voices takes turns: the first
    // voice's note on row 2 of the first block sets a level and pan, its next on row 40 others, and
    // its next on row 10 of the second block the first again, so that its row there matches the
    // memory's row 11 while the memory's rows from 40 hold the second level.
    // Where every lane takes turns, most lanes move and the rows are stored whole. Where only the
    // first and last lanes do (the others hold their first note), those lanes are stored down
    // their columns, and their pitch takes the same turns (CV is held, not glided, from a
    // voice's release on); the last lane's voices lie in the second word of marks, a few lanes
    // of it, most of it, or past it in a third.
    struct Case {
        std::size_t lanes;
        bool every_lane;
    };
    constexpr std::array<std::uint8_t, 6> kNotes{60, 64, 62, 64, 60, 64};
    constexpr std::array<std::uint8_t, 6> kVolumes{16, 60, 40, 60, 16, 60};
    constexpr std::array<std::uint8_t, 6> kPans{0, 64, 32, 64, 0, 64};
    for (const Case c : {Case{34, true}, Case{34, false}, Case{60, false}, Case{66, false}}) {
        std::vector<Cell> cells;
        for (std::size_t lane = 0; lane < c.lanes; ++lane) {
            const bool turns = c.every_lane || lane == 0 || lane + 1 == c.lanes;
            for (std::size_t r = 0; r < (turns ? kVolumes.size() : 1); ++r) {
                NoteEvent e = note(c.every_lane ? 60 : kNotes[r], 1);
                e.volume = kVolumes[r];
                e.vol_cmd = vantel_dsp::formats::effect::VolCmd::SetPanning;
                e.vol_val = kPans[r];
                cells.push_back({r, lane, e});
            }
        }
        const auto run_in = [&](std::size_t rows_per_block, BlockRun::Memory memory) {
            TrackerSequencer t = track(c.lanes, {pattern(6, static_cast<std::uint16_t>(c.lanes), cells)}, order({0}));
            BlockRun run(2 * c.lanes);
            run.rows_per_block = rows_per_block;
            run.memory = memory;
            run.in[0] = pulses(4 * BlockRun::kRows, {2, 6, 40, 44, 74, 110});
            run.run(t, 4 * BlockRun::kRows);
            return run;
        };
        const std::string label = std::to_string(2 * c.lanes) + " voices" + (c.every_lane ? "" : ", two lanes turning");
        const BlockRun kept = run_in(BlockRun::kRows, BlockRun::Memory::Kept);
        const BlockRun rows = run_in(1, BlockRun::Memory::Direct);
        expect_same_bits(kept, rows, label);
        // The fixture: the first and last lanes' first voices' V and PN (and CV where the pitch
        // turns) on row 11 of the second block are those of row 11 of the first, and differ on
        // row 45.
        for (const std::size_t v : {std::size_t{0}, 2 * c.lanes - 2})
            for (const std::size_t o : {std::size_t{0}, std::size_t{2}, std::size_t{7}}) {
                if (o == 0 && c.every_lane) continue;
                EXPECT_EQ(rows.at(o, 64 + 11, v), rows.at(o, 11, v)) << label << ", voice " << v << ", output " << o;
                EXPECT_NE(rows.at(o, 64 + 45, v), rows.at(o, 45, v)) << label << ", voice " << v << ", output " << o;
            }
    }
}

TEST(TrackerOutputs, EachVoiceOfABlockHoldsWhatItsSlotComputesAlone) {
    // The block's voice loop reads each lane's columns once for both voices of its pair; every
    // voice it held must equal that voice computed on its own, bit for bit: lanes of different
    // notes, levels and instruments, free and released voices in pairs and in the pool, solo
    // lanes and pads, after every block of a song whose notes come and go.
    struct Case {
        const char* label;
        bool pads;
        bool pooled;
        vantel_dsp::song_data::LaneMask solo;
    };
    const auto song = [](const Case& c) {
        NoteEvent soft = note(64, 2);
        soft.volume = 12;
        NoteEvent panned = note(67, 1, EffectCode::SetPan, 0x30);
        panned.volume = 50;
        std::vector<Cell> cells{{0, 0, note(60, 1)},
                                {0, 2, soft},
                                {1, 1, panned},
                                {2, 0, note(vantel_dsp::formats::explode::note_off)},
                                {3, 2, note(62, 1, EffectCode::Vibrato, 0x44)},
                                {4, 0, note(65, 2)},
                                {5, 1, note(vantel_dsp::formats::explode::note_cut)},
                                {6, 2, note(69, 2)}};
        TrackerSequencer t = track(3, {pattern(8, 3, cells)}, order({0}), TrackerFormat::IT,
                                   c.pooled ? std::optional(with_action(NewNoteAction::Continue)) : std::nullopt);
        if (c.pads) t.set_lane_meaning(LaneMeanings::Instrument{PadMap::from({1, 2})});
        t.state.solo_lanes_mask = c.solo;
        return t;
    };
    constexpr std::size_t kSamples = 64 * 40;
    constexpr float kTranspose = 0.25f;
    for (const Case c : {Case{"pairs", false, false, 0}, Case{"pairs, lane 1 solo", false, false, 0b10},
                         Case{"pooled", false, true, 0}, Case{"pooled, lanes 0 and 2 solo", false, true, 0b101},
                         Case{"pads", true, false, 0}, Case{"pads, lane 2 solo", true, false, 0b100}}) {
        TrackerSequencer t = song(c);
        BlockRun run(12);
        run.samplers = c.pooled;
        std::vector<std::size_t> lines;
        std::vector<std::size_t> ticks;
        for (std::size_t s = 5; s < kSamples; s += 50) (s / 50) % 6 == 0 ? lines.push_back(s) : ticks.push_back(s);
        run.in[0] = std::vector<float>(kSamples, 0.0f);
        run.in[1] = std::vector<float>(kSamples, 0.0f);
        for (const std::size_t s : lines) run.in[0][s] = 1.0f;
        for (const std::size_t s : ticks) run.in[1][s] = 1.0f;
        run.in[4] = std::vector<float>(kSamples, kTranspose);
        std::size_t checked = 0;
        for (std::size_t at = 0; at < kSamples; at += BlockRun::kRows) {
            run.run(t, BlockRun::kRows);
            for (std::size_t v = 0; v < run.live.back(); ++v) {
                const auto alone = t.compute_lane_outputs(v, kTranspose, c.solo);
                for (std::size_t o = 0; o < 8; ++o)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(t.pool.held[v][o]), std::bit_cast<std::uint32_t>(alone[o]))
                        << c.label << ": block at " << at << " voice " << v << " output " << o;
                ++checked;
            }
        }
        EXPECT_GE(checked, 40u * 2u) << c.label;
    }
}

TEST(TrackerOutputs, ABlockWithoutEdgesKeepsItsOutputsOnlyWhileNothingMovedThem) {
    // A block whose first row brings no edge keeps the held outputs of the block before. After
    // every block each voice's held outputs must still equal that voice computed now, bit for
    // bit: across blocks in which released slots come back at the block start, a lane goes solo,
    // or the transpose turns to the other zero or to NaN, with no line or tick in sight. Written
    // into memory that keeps each block before, the rows must equal those written straight out.
    struct Case {
        const char* label;
        vantel_dsp::song_data::LaneMask solo_after;
        float tr_before;
        float tr_after;
    };
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr std::size_t kBlocks = 14;
    constexpr std::size_t kChange = 7;  // the block from which the case's change holds
    for (const Case c :
         {Case{"nothing moves", 0, 0.25f, 0.25f}, Case{"a lane goes solo", 0b10, 0.25f, 0.25f},
          Case{"the transpose's zero turns", 0, 0.0f, -0.0f}, Case{"the transpose turns NaN", 0, 0.25f, kNaN}}) {
        // Lane 1's volume glides from the second line for a line's length, into the block after.
        const auto song = [] {
            NoteEvent softer;
            softer.volume = 12;
            return track(
                2, {pattern(4, 2, {{0, 0, note(60, 1)}, {0, 1, note(64, 2)}, {1, 0, note(67, 1)}, {1, 1, softer}})},
                order({0}), TrackerFormat::IT, with_action(NewNoteAction::Continue));
        };
        TrackerSequencer t = song();
        TrackerSequencer t_direct = song();
        BlockRun run(8);
        run.samplers = true;
        run.memory = BlockRun::Memory::Kept;
        constexpr std::size_t kSamples = kBlocks * BlockRun::kRows;
        run.in[0] = pulses(kSamples, {3, 70});
        run.in[4] = std::vector<float>(kSamples, c.tr_before);
        std::fill(run.in[4].begin() + kChange * BlockRun::kRows, run.in[4].end(), c.tr_after);
        BlockRun direct = run;
        direct.memory = BlockRun::Memory::Direct;
        std::size_t checked = 0;
        for (std::size_t b = 0; b < kBlocks; ++b) {
            if (b == kChange) {
                t.state.solo_lanes_mask = c.solo_after;
                t_direct.state.solo_lanes_mask = c.solo_after;
            }
            run.run(t, BlockRun::kRows);
            direct.run(t_direct, BlockRun::kRows);
            const float tr = b < kChange ? c.tr_before : c.tr_after;
            for (std::size_t v = 0; v < run.live.back(); ++v) {
                const auto now = t.compute_lane_outputs(v, tr, t.state.solo_lanes_mask);
                for (std::size_t o = 0; o < 8; ++o)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(t.pool.held[v][o]), std::bit_cast<std::uint32_t>(now[o]))
                        << c.label << ": block " << b << " voice " << v << " output " << o;
                ++checked;
            }
        }
        EXPECT_GE(checked, kBlocks * 4) << c.label;
        EXPECT_EQ(t.pool.slots[0].state, SlotState::Returned) << c.label << ": a released slot came back";
        expect_same_bits(run, direct, c.label);
    }
}

// A square tick clock of 211 samples whose rises fall anywhere in a block, with lines on every
// fourth tick, and a transpose that is NaN for a while and turns to -0 on a block start.
struct QuietClock {
    static constexpr std::size_t kTick = 211;
    static constexpr std::size_t kSamples = kTick * 12 + 700;
    std::vector<float> lines = std::vector<float>(kSamples, 0.0f);
    std::vector<float> ticks = std::vector<float>(kSamples, 0.0f);
    std::vector<float> transpose = std::vector<float>(kSamples, 0.0f);
    QuietClock() {
        for (std::size_t k = 0; k * kTick + 5 < kSamples; ++k)
            for (std::size_t s = k * kTick + 5; s < std::min(kSamples, k * kTick + 5 + kTick / 3); ++s) {
                ticks[s] = 1.0f;
                if (k % 4 == 0) lines[s] = 1.0f;
            }
        for (std::size_t s = 900; s < 960; ++s) transpose[s] = kNaN;
        for (std::size_t s = 1280; s < kSamples; ++s) transpose[s] = -0.0f;
    }
};

// A note whose volume slides, so that its glides cross block starts.
NoteEvent sliding_note() {
    NoteEvent sliding = note(60, 1, EffectCode::VolumeSlide, 0x04);
    sliding.volume = 40;
    return sliding;
}

TEST(TrackerOutputs, QuietBlocksInKeptMemoryLeaveRowsAndClockAsRowsOneByOne) {
    // Long stretches without a line or a tick, so that whole blocks pass with nothing to store,
    // between ticks of a square clock whose rises fall anywhere in a block; a volume slide whose
    // glides cross block starts; a transpose that is NaN for a while and turns to -0 on a block
    // start. Written into memory that keeps each block before, at block lengths from one row up
    // and with and without the inputs' repeat records, the rows must equal those written row by
    // row straight out, and the clock's memory (the edges and the spacing counted since the last
    // one, which sets the glides' lengths) must end where theirs does.
    const QuietClock clock;
    constexpr std::size_t kSamples = QuietClock::kSamples;
    const auto song = [] {
        return track(2, {pattern(4, 2, {{0, 0, sliding_note()}, {0, 1, note(64, 2)}, {2, 1, note(67, 2)}})},
                     order({0}));
    };
    const auto run_in = [&](std::size_t rows_per_block, BlockRun::Memory memory, bool records, TrackerSequencer& t) {
        BlockRun run(4);
        run.rows_per_block = rows_per_block;
        run.memory = memory;
        run.input_records = records;
        run.in[0] = clock.lines;
        run.in[1] = clock.ticks;
        run.in[4] = clock.transpose;
        run.run(t, kSamples);
        return run;
    };
    TrackerSequencer by_rows = song();
    const BlockRun rows = run_in(1, BlockRun::Memory::Direct, false, by_rows);
    for (const std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{23}, BlockRun::kRows}) {
        for (const bool records : {false, true}) {
            const std::string label =
                "blocks of " + std::to_string(length) + (records ? ", inputs with records" : ", inputs without");
            TrackerSequencer t = song();
            const BlockRun kept = run_in(length, BlockRun::Memory::Kept, records, t);
            expect_same_bits(kept, rows, label);
            // A block of one row has no row to repeat.
            const bool some_repeat = expect_repeat_records_hold(kept, label);
            if (length > 1) {
                EXPECT_TRUE(some_repeat) << label;
            }
            EXPECT_EQ(t.spacing, by_rows.spacing) << label;
            EXPECT_EQ(t.tick_length, by_rows.tick_length) << label;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(t.ln.previous), std::bit_cast<std::uint32_t>(by_rows.ln.previous))
                << label;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(t.tk.previous), std::bit_cast<std::uint32_t>(by_rows.tk.previous))
                << label;
        }
    }
}

TEST(TrackerOutputs, AClockFallingOnAKeptFirstRowRisesOnTheRowAfterIt) {
    // Notes that hold still between ticks, so that each block's first row is kept, under a tick
    // clock that is high but for one row: the first row of a block (a fall, no edge) or a row
    // further in. Where it falls on row 0, row 1's rise is one against row 0, not against the
    // block before's last row. Written into kept memory, with and without the inputs' records,
    // the rows and the clock's memory (the spacing, the tick length, the tick count) must end as
    // row by row.
    for (const std::size_t low : {std::size_t{0}, std::size_t{1}, std::size_t{40}}) {
        constexpr std::size_t kSamples = BlockRun::kRows * 24;
        std::vector<float> ticks(kSamples, 1.0f);
        for (std::size_t s = low; s < kSamples; s += BlockRun::kRows) ticks[s] = 0.0f;
        const auto song = [] {
            return track(2, {pattern(4, 2, {{0, 0, note(60, 1)}, {0, 1, note(64, 2)}})}, order({0}));
        };
        const auto run_in = [&](std::size_t rows_per_block, BlockRun::Memory memory, bool records,
                                TrackerSequencer& t) {
            BlockRun run(4);
            run.rows_per_block = rows_per_block;
            run.memory = memory;
            run.input_records = records;
            run.in[0] = pulses(kSamples, {3});
            run.in[1] = ticks;
            run.run(t, kSamples);
            return run;
        };
        TrackerSequencer by_rows = song();
        const BlockRun rows = run_in(1, BlockRun::Memory::Direct, false, by_rows);
        for (const bool records : {false, true}) {
            const std::string label = "low on row " + std::to_string(low) + (records ? ", with records" : "");
            TrackerSequencer t = song();
            const BlockRun kept = run_in(BlockRun::kRows, BlockRun::Memory::Kept, records, t);
            expect_same_bits(kept, rows, label);
            EXPECT_EQ(t.spacing, by_rows.spacing) << label;
            EXPECT_EQ(t.tick_length, by_rows.tick_length) << label;
            EXPECT_EQ(t.tick_counter, by_rows.tick_counter) << label;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(t.tk.previous), std::bit_cast<std::uint32_t>(by_rows.tk.previous))
                << label;
        }
    }
}

// How a tracker is wired and run for `expect_sockets_agree`.
struct SocketCase {
    std::string label;
    std::size_t capacity;
    bool records;
    bool jump;
    std::vector<std::size_t> block_rows;
    // The voices of a jump target on input 5 (0: unwired).
    std::uint16_t target_voices = 0;
    // Bit o for each output a socket takes.
    std::uint32_t wired = 0xFF;
    // Whether the reset is wired, and it and the jump trigger (when wired) move below the
    // threshold from row to row, so that the edges' memory each block leaves tells the row it
    // ended on; else the jump trigger is held at 0 and the reset unwired.
    bool low_levels = false;
    // From this block on (0: never) the tick is fed on a socket of its own, its cord moved there
    // with every other cord taken again, and the socket it left carries a level that never rises.
    std::size_t moved_at = 0;
    // Before this block (0: never) the pool's tables are built again with every socket's block
    // elsewhere in the memory, the tables before kept as they stood.
    std::size_t rebuilt_at = 0;
};

// Levels below the edges' threshold, each held for `hold` rows: an edge input that moves
// without ever rising through it.
std::vector<float> low_levels(std::size_t samples, std::size_t hold) {
    std::vector<float> x(samples);
    for (std::size_t s = 0; s < samples; ++s) x[s] = 0.125f * static_cast<float>(1 + s / hold % 3);
    return x;
}

// The inputs `song()` is played through (the line, the tick and the transpose, with the jump
// trigger held low in song mode), in the block loop into memory kept as a socket keeps it and
// again through a buffer pool, where a block that leaves its rows to the sockets is published
// from them alone. Every block must give the same rows bit for bit, the same live count and
// repeat records, the edges' memory must be the loop's after each, and the clocks must end
// alike. `poke` is made on both trackers before each
// block (given its index). Answers how many whole blocks began with a glide still moving on
// outputs held from the block before and brought no edge.
template <class Song, class Poke>
std::size_t expect_sockets_agree(const SocketCase& c, const QuietClock& clock, const Song& song, const Poke& poke) {
    constexpr std::size_t kSamples = QuietClock::kSamples;
    constexpr std::size_t kRows = BlockRun::kRows;
    // Held low: song mode without a jump.
    const std::vector<float> jump_low(kSamples, 0.0f);
    const std::vector<float> jump_levels = c.low_levels ? low_levels(kSamples, 37) : jump_low;
    const std::vector<float> reset_levels = low_levels(kSamples, 53);
    using vantel_dsp::rail::RailSocket;
    // The reference: the block loop into memory kept as a socket keeps it.
    TrackerSequencer by_loop = song();
    BlockRun loop(c.capacity);
    loop.memory = BlockRun::Memory::Kept;
    loop.input_records = c.records;
    loop.block_rows = c.block_rows;
    loop.wired = c.wired;
    loop.in[0] = clock.lines;
    loop.in[1] = clock.ticks;
    loop.in[4] = clock.transpose;
    if (c.jump) loop.in[7] = jump_levels;
    if (c.low_levels) loop.in[2] = reset_levels;
    if (c.target_voices != 0) {
        loop.in[5] = jump_low;
        loop.input_voices = c.target_voices;
    }
    // After each block, what the loop kept for the next: each output's settled row, the glides'
    // rows left, and the edges' memory by bits (the line, the tick, the reset, the jump trigger).
    struct Kept {
        std::array<std::uint16_t, 8> settled;
        std::uint32_t glides_left;
        std::array<std::uint32_t, 4> edges;
    };
    const auto edges_of = [](const TrackerSequencer& t) {
        return std::array<std::uint32_t, 4>{
            std::bit_cast<std::uint32_t>(t.ln.previous), std::bit_cast<std::uint32_t>(t.tk.previous),
            std::bit_cast<std::uint32_t>(t.reset_in.previous), std::bit_cast<std::uint32_t>(t.jt.previous)};
    };
    std::vector<Kept> kept_after;
    for (std::size_t at = 0; at < kSamples;) {
        poke(by_loop, loop.blocks);
        const std::size_t length = c.block_rows.empty() ? kRows : c.block_rows[loop.blocks % c.block_rows.size()];
        const std::size_t rows = std::min(length, kSamples - at);
        loop.run(by_loop, rows);
        kept_after.push_back(Kept{by_loop.pool.settled, by_loop.held_basis.glides_left, edges_of(by_loop)});
        at += rows;
    }

    // Sockets 0 to 3 the inputs (line, tick, transpose, jump trigger), 4 to 11 the outputs,
    // 12 the jump target, 13 the reset, 14 the one the tick moves to.
    std::vector<vantel_dsp::stream::StreamShape> shapes(4, vantel_dsp::stream::StreamShape{1, 1, 1});
    const vantel_dsp::stream::StreamShape wide{1, static_cast<std::uint16_t>(c.capacity), 1};
    shapes.insert(shapes.end(), 8, wide);
    const RailSocket target{12};
    shapes.push_back(vantel_dsp::stream::StreamShape{1, std::max<std::uint16_t>(c.target_voices, 1), 1});
    shapes.push_back(vantel_dsp::stream::StreamShape{1, 1, 1});
    shapes.push_back(vantel_dsp::stream::StreamShape{1, 1, 1});
    vantel_dsp::test_support::KindRig rig(shapes);
    vantel_dsp::modules::Module m = vantel_dsp::modules::Module::create(
        vantel_dsp::modules::ModuleDiscriminants::TrackerSequencer, vantel_core::ids::ModuleId{7});
    TrackerSequencer& t = m.as<vantel_dsp::modules::TrackerSequencerPack>()->processor();
    t = song();
    m.resize_lanes(wide);
    // The sockets fed, each with its input and its rows.
    struct Feed {
        RailSocket socket;
        std::size_t input;
        const std::vector<float>* rows;
    };
    std::vector<Feed> feeds{
        {RailSocket{0}, 0, &clock.lines}, {RailSocket{1}, 1, &clock.ticks}, {RailSocket{2}, 4, &clock.transpose}};
    if (c.jump) feeds.push_back({RailSocket{3}, 7, &jump_levels});
    if (c.low_levels) feeds.push_back({RailSocket{13}, 2, &reset_levels});
    const auto plug_all = [&] {
        for (const Feed& f : feeds) rig.plug(m, f.input, f.socket);
        for (std::size_t o = 0; o < 8; ++o)
            if ((c.wired >> o & 1) != 0) rig.wire_out(m, RailSocket{4 + o}, o);
        if (c.target_voices != 0) rig.plug(m, 5, target);
    };
    plug_all();
    // The socket the tick left, once it moved.
    std::optional<RailSocket> left;
    std::optional<vantel_dsp::buffer::BufferStorage> tables_before;
    std::size_t at = 0;
    std::size_t gliding_quiet = 0;
    // Each wired output's rows of the block before, by bits: an output whose change stamp a block
    // leaves must hold them still, as its readers then take it.
    std::array<std::vector<std::uint32_t>, 8> before{};
    for (std::size_t b = 0; b < loop.records.size(); ++b) {
        const auto& record = loop.records[b];
        const std::string label = c.label + ", block " + std::to_string(b);
        EXPECT_EQ(record.start, at) << label;
        if (record.start != at) return gliding_quiet;
        const std::size_t rows = record.rows;
        if (b != 0 && b == c.rebuilt_at) {
            // The blocks laid out from the memory's end down.
            std::uint64_t total = 0;
            for (const auto& shape : shapes) total += shape.lanes() * rig.frames();
            std::vector<vantel_dsp::buffer::SocketStorage> sockets;
            std::uint64_t end = total;
            for (const auto& shape : shapes) {
                end -= shape.lanes() * rig.frames();
                sockets.push_back(vantel_dsp::buffer::SocketStorage::at(shape, end));
            }
            auto storage = vantel_dsp::buffer::BufferStorage::for_preset(vantel_dsp::buffer::SubBlockPreset::Samples64,
                                                                         total, std::move(sockets));
            rig.pool.exchange(storage);
            tables_before = std::move(storage);
        }
        if (b != 0 && b == c.moved_at) {
            left = feeds[1].socket;
            feeds[1].socket = RailSocket{14};
            m.clear_cords();
            plug_all();
        }
        rig.pool.reset();
        if (left) {
            std::fill(rig.pool.write(*left).begin(), rig.pool.write(*left).end(), 0.0f);
            rig.pool.publish_socket(*left, 1, 1, vantel_dsp::stream::ALL_VOICES, 1);
        }
        for (const Feed& f : feeds) {
            const float* x = f.rows->data() + at;
            std::copy_n(x, rows, rig.pool.write(f.socket).begin());
            rig.pool.publish_socket(f.socket, 1, 1, vantel_dsp::stream::ALL_VOICES,
                                    c.records
                                        ? static_cast<std::uint16_t>(vantel_dsp::modules::last_change(x, rows) + 1)
                                        : std::uint16_t{0xFFFF});
        }
        if (c.target_voices != 0) {
            std::fill(rig.pool.write(target).begin(), rig.pool.write(target).end(), 0.0f);
            rig.pool.publish_socket(target, c.target_voices, c.target_voices, vantel_dsp::stream::ALL_VOICES, 1);
        }
        poke(t, b);
        const bool gliding = t.held_basis.current && t.held_basis.glides_left != 0 && rows == kRows;
        const std::uint32_t spacing = t.spacing;
        rig.run(m, loop.dt, rows);
        if (gliding && t.spacing == spacing + rows) ++gliding_quiet;
        EXPECT_EQ(t.pool.settled, kept_after[b].settled) << label;
        EXPECT_EQ(t.held_basis.glides_left, kept_after[b].glides_left) << label;
        EXPECT_EQ(edges_of(t), kept_after[b].edges) << label;
        const std::uint64_t live = loop.live[b];
        for (std::size_t o = 0; o < 8; ++o) {
            if ((c.wired >> o & 1) == 0) continue;
            const RailSocket out{4 + o};
            EXPECT_EQ(rig.live(out), live) << label << ", output " << o;
            if (rig.live(out) != live) return gliding_quiet;
            std::vector<std::uint32_t> bits;
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t v = 0; v < live; ++v) bits.push_back(std::bit_cast<std::uint32_t>(rig.at(out, r, v)));
            if (b > 0 && rig.pool.changed_at(out) != rig.pool.sub_block()) {
                EXPECT_EQ(bits, before[o]) << label << ", output " << o << " kept its stamp";
            }
            before[o] = std::move(bits);
            if (rows == kRows) {
                EXPECT_EQ(rig.pool.read_socket_repeats_from(out), record.repeats_from[o]) << label << ", output " << o;
            }
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t v = 0; v < live; ++v)
                    if (std::bit_cast<std::uint32_t>(rig.at(out, r, v)) !=
                        std::bit_cast<std::uint32_t>(loop.at(o, at + r, v))) {
                        ADD_FAILURE() << label << ", output " << o << " row " << r << " voice " << v << ": "
                                      << rig.at(out, r, v) << " against " << loop.at(o, at + r, v);
                        return gliding_quiet;
                    }
        }
        at += rows;
    }
    EXPECT_EQ(t.spacing, by_loop.spacing) << c.label;
    EXPECT_EQ(t.tick_length, by_loop.tick_length) << c.label;
    EXPECT_EQ(t.tick_counter, by_loop.tick_counter) << c.label;
    EXPECT_EQ(t.song_mode, by_loop.song_mode) << c.label;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(t.ln.previous), std::bit_cast<std::uint32_t>(by_loop.ln.previous))
        << c.label;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(t.tk.previous), std::bit_cast<std::uint32_t>(by_loop.tk.previous))
        << c.label;
    // By bits: a NaN level glides as NaN.
    EXPECT_EQ(t.pool.glides.size(), by_loop.pool.glides.size()) << c.label;
    if (t.pool.glides.size() != by_loop.pool.glides.size()) return gliding_quiet;
    EXPECT_EQ(
        std::memcmp(t.pool.glides.data(), by_loop.pool.glides.data(), t.pool.glides.size() * sizeof(t.pool.glides[0])),
        0)
        << c.label;
    return gliding_quiet;
}

TEST(TrackerOutputs, KeptBlocksPublishedFromTheSocketsAgreeWithTheBlockLoop) {
    // Through a buffer pool a whole block that leaves every output as the block before left it is
    // found and published from the sockets alone. The inputs: a square tick clock whose rises
    // fall anywhere in a block, lines on every fourth tick, a volume slide whose glides cross
    // block starts, a transpose that is NaN for a while and turns to -0; at one voice and at
    // many, with and without the inputs' records, the jump trigger wired or not, and with blocks
    // shorter than the sub-block among the whole ones (never published from the sockets: the
    // memory past a short block is not the block's). A jump target, read on a jump's edge alone,
    // still counts for the block's voices: wider than the tracker's own, and wider than lanes its
    // own voices fill already. Outputs no socket takes are passed over: some of the eight
    // unwired, or all but one. A reset and a jump trigger that move below their threshold leave
    // their edges' memory on each block's last row, the jump's only where it is wired.
    const QuietClock clock;
    // `pooled`: notes that fade on a new one keep voices of a pool past the lanes' own two each,
    // so that the voices the lanes sound fill fewer lanes than the tracker can play.
    const auto song = [](std::size_t lanes, bool pooled) {
        std::vector<Cell> cells{{0, 0, sliding_note()}, {2, 0, note(64, 2)}};
        if (lanes > 1) cells.push_back({0, 1, note(67, 2)});
        if (!pooled) return track(lanes, {pattern(4, lanes, cells)}, order({0}));
        return track(lanes, {pattern(4, lanes, cells)}, order({0}), TrackerFormat::IT,
                     with_action(NewNoteAction::NoteFade));
    };
    struct Case {
        SocketCase run;
        std::size_t lanes;
        bool pooled = false;
    };
    const std::vector<Case> cases{
        {{"one voice", 1, false, false, {}}, 1},
        {{"one voice, inputs with records", 1, true, false, {}}, 1},
        {{"many voices", 40, false, false, {}}, 3},
        {{"many voices, inputs with records", 40, true, false, {}}, 3},
        {{"many voices, song mode", 40, true, true, {}}, 3},
        {{"short blocks among whole ones", 4, true, false, {64, 64, 23, 64, 64, 64, 1, 64}}, 2},
        {{"a jump target wider than the voices", 40, true, false, {}, 20}, 3, true},
        {{"a jump target wider than the lanes the voices fill", 4, true, false, {}, 9}, 2},
        {{"some outputs unwired", 40, true, false, {}, 0, 0b10110101}, 3},
        {{"one output wired", 4, true, false, {64, 64, 23, 64}, 0, 0b01000000}, 2},
        {{"the reset and the jump trigger moving below the threshold", 40, true, true, {}, 0, 0xFF, true}, 3},
        {{"the reset and the jump trigger moving, without records", 4, false, true, {64, 64, 23, 64}, 0, 0xFF, true},
         2},
        {{"the reset moving, the jump trigger unwired", 40, true, false, {}, 0, 0xFF, true}, 3},
        {{"the tick moved to another socket", 4, true, false, {}, 0, 0xFF, false, 5}, 2},
        {{"the tick moved, in song mode, the reset moving", 40, false, true, {}, 0, 0xFF, true, 3}, 3},
        {{"the pool's tables built again", 4, true, false, {}, 0, 0xFF, false, 0, 5}, 2},
        {{"the tables built again, inputs without records", 40, false, false, {64, 64, 23, 64}, 0, 0xFF, true, 0, 3},
         3},
    };
    for (const Case& c : cases)
        (void)expect_sockets_agree(
            c.run, clock, [&] { return song(c.lanes, c.pooled); }, [](TrackerSequencer&, std::size_t) {});
}

TEST(TrackerOutputs, GlidingBlocksPublishedFromTheSocketsAgreeWithTheBlockLoop) {
    // A whole block in which no row starts while volumes and pans still glide from the tick
    // before is stored from the sockets: its rows, records and glides must be the block loop's.
    // The glides: a volume sliding down and one sliding up, a pan sliding, each over a tick of
    // 211 rows so that it crosses block starts and lands within a block; a level set to -0 or to
    // NaN between blocks; one lane and several, with and without the inputs' records, and with
    // short blocks among the whole ones; V and PN unwired, or wired alone; the reset and the
    // jump trigger moving below their threshold.
    const QuietClock clock;
    NoteEvent rising = note(62, 1, EffectCode::VolumeSlide, 0x40);
    rising.volume = 8;
    const NoteEvent panning = note(65, 2, EffectCode::PanningSlide, 0x30);
    const auto song = [&](std::size_t lanes) {
        const std::array<NoteEvent, 4> firsts{sliding_note(), rising, panning, note(67, 2)};
        std::vector<Cell> cells;
        for (std::size_t l = 0; l < lanes; ++l) cells.push_back({0, l, firsts[l % 4]});
        // A second note on lane 0 mid-pattern, so that a slide starts again from a new level.
        cells.push_back({2, 0, note(64, 2, EffectCode::VolumeSlide, 0x02)});
        return track(lanes, {pattern(4, static_cast<std::uint16_t>(lanes), cells)}, order({0}));
    };
    // A level set on the lane that holds still (the last) before block 9: a glide to it follows.
    struct Level {
        bool set;
        float volume;
        float pan;
    };
    struct Case {
        SocketCase run;
        std::size_t lanes;
        Level level{false, 0.0f, 0.0f};
        // Whether some whole block must have begun on a moving glide with no edge.
        bool glides_held = true;
    };
    const std::vector<Case> cases{
        {{"one lane sliding down", 2, false, false, {}}, 1},
        {{"one lane sliding down, inputs with records", 2, true, false, {}}, 1},
        {{"one lane sliding up", 2, true, false, {}}, 2, {true, 0.5f, 0.0f}},
        {{"several lanes", 40, true, false, {}}, 4},
        {{"several lanes, song mode", 40, false, true, {}}, 4},
        {{"many lanes", 40, true, false, {}}, 9},
        {{"short blocks among whole ones", 8, true, false, {64, 23, 64, 64, 1, 64, 40, 64}}, 4},
        {{"a level set to -0", 8, true, false, {}}, 4, {true, -0.0f, -0.0f}},
        {{"a level set to NaN", 8, true, false, {}}, 4, {true, kNaN, kNaN}},
        {{"V and PN unwired", 40, true, false, {}, 0, 0b01111011}, 4},
        {{"V and PN alone wired", 40, true, false, {}, 0, 0b10000100}, 4},
        {{"the reset and the jump trigger moving below the threshold", 40, true, true, {}, 0, 0xFF, true}, 4},
    };
    for (const Case& c : cases) {
        const auto poke = [&](TrackerSequencer& t, std::size_t block) {
            if (!c.level.set || block != 9) return;
            ts::LaneState& l = t.lanes[c.lanes - 1];
            l.volume = c.level.volume;
            l.pan = c.level.pan;
            t.lanes_moved();
        };
        const std::size_t gliding = expect_sockets_agree(
            c.run, clock, [&] { return song(c.lanes); }, poke);
        if (c.glides_held) {
            EXPECT_GT(gliding, 0u) << c.run.label;
        }
    }
}

TEST(TrackerOutputs, KeptBlocksRepublishedAfterOnePublishedStandingAgreeWithSocketsTestedWhole) {
    // A kept block right after one whose outputs were all published standing asks each wired
    // output's socket only whether it still holds that publication. Between such blocks: the
    // memory of an output written over and published by another, an output moved to another
    // socket of the same tables, the block's live count narrowed (a jump target's voices, which
    // count for the block's own). Each run must publish what the same tracker publishes when it
    // tests every socket's records whole (the record of the block before dropped ahead of every
    // block): the same live counts, records and rows bit for bit.
    enum class Change { None, WrittenOver, Moved, Narrowed };
    struct Case {
        std::string label;
        Change change;
    };
    const std::vector<Case> cases{{"nothing between the blocks", Change::None},
                                  {"an output's memory written over", Change::WrittenOver},
                                  {"an output moved to another socket", Change::Moved},
                                  {"the live count narrowed", Change::Narrowed}};
    using vantel_dsp::rail::RailSocket;
    using vantel_dsp::stream::StreamShape;
    constexpr std::size_t kRows = 64;
    constexpr std::size_t kBlocks = 16;
    constexpr std::size_t kChangeAt = 8;
    constexpr std::uint16_t kCapacity = 16;
    constexpr std::uint16_t kTarget = 12;
    // A line at the start and one more late: long stretches of kept blocks around the change.
    std::vector<float> lines(kRows * kBlocks, 0.0f);
    for (std::size_t s = 5; s < 60; ++s) lines[s] = 1.0f;
    for (std::size_t s = 11 * kRows + 20; s < 11 * kRows + 40; ++s) lines[s] = 1.0f;
    const std::vector<float> transpose(kRows * kBlocks, 0.0f);
    // What one block published on an output.
    struct Published {
        std::uint32_t live;
        // The lanes the socket's records name filled, which its next clear and publication read.
        std::uint64_t filled;
        std::size_t repeats_from;
        std::vector<std::uint32_t> bits;
        bool operator==(const Published&) const = default;
    };
    // `whole`: every block tests the sockets' records whole. Answers every block's outputs and
    // how many blocks were published standing right after one that was.
    const auto run = [&](const Case& c, bool whole, std::size_t& republished) {
        // Sockets 0 to 2 the line, the tick and the transpose, 3 the jump target, 4 to 11 the
        // outputs, 12 the one an output moves to.
        std::vector<StreamShape> shapes(3, StreamShape{1, 1, 1});
        shapes.push_back(StreamShape{1, kTarget, 1});
        shapes.insert(shapes.end(), 9, StreamShape{1, kCapacity, 1});
        vantel_dsp::test_support::KindRig rig(shapes);
        vantel_dsp::modules::Module m = vantel_dsp::modules::Module::create(
            vantel_dsp::modules::ModuleDiscriminants::TrackerSequencer, vantel_core::ids::ModuleId{7});
        TrackerSequencer& t = m.as<vantel_dsp::modules::TrackerSequencerPack>()->processor();
        // Notes that fade on a new one keep a pool of voices past the lanes' own, so that the jump
        // target's voices count for the block's.
        t = track(3, {pattern(4, 3, {{0, 0, note(60, 1)}, {0, 1, note(64, 2)}, {0, 2, note(67, 2)}})}, order({0}),
                  TrackerFormat::IT, with_action(NewNoteAction::NoteFade));
        m.resize_lanes(StreamShape{1, kCapacity, 1});
        rig.plug(m, 0, RailSocket{0});
        rig.plug(m, 1, RailSocket{1});
        rig.plug(m, 4, RailSocket{2});
        rig.plug(m, 5, RailSocket{3});
        std::array<RailSocket, 8> outputs{};
        for (std::size_t o = 0; o < 8; ++o) {
            outputs[o] = RailSocket{4 + o};
            rig.wire_out(m, outputs[o], o);
        }
        std::vector<std::array<Published, 8>> blocks;
        for (std::size_t b = 0; b < kBlocks; ++b) {
            rig.pool.reset();
            const std::size_t at = b * kRows;
            const auto feed = [&](RailSocket s, const std::vector<float>& x) {
                std::copy_n(x.data() + at, kRows, rig.pool.write(s).begin());
                rig.pool.publish_socket(
                    s, 1, 1, vantel_dsp::stream::ALL_VOICES,
                    static_cast<std::uint16_t>(vantel_dsp::modules::last_change(x.data() + at, kRows) + 1));
            };
            feed(RailSocket{0}, lines);
            feed(RailSocket{1}, lines);
            feed(RailSocket{2}, transpose);
            const bool changed = b >= kChangeAt;
            const std::uint16_t target = c.change == Change::Narrowed && changed ? 2 : kTarget;
            std::fill(rig.pool.write(RailSocket{3}).begin(), rig.pool.write(RailSocket{3}).end(), 0.0f);
            rig.pool.publish_socket(RailSocket{3}, target, kTarget, vantel_dsp::stream::ALL_VOICES, 1);
            if (b == kChangeAt && c.change == Change::WrittenOver) {
                std::fill(rig.pool.write(outputs[2]).begin(), rig.pool.write(outputs[2]).end(), 0.25f);
                rig.pool.publish_socket(outputs[2], kCapacity, kCapacity);
            }
            if (b == kChangeAt && c.change == Change::Moved) {
                outputs[2] = RailSocket{12};
                rig.wire_out(m, outputs[2], 2);
            }
            if (whole) t.standing_kept.at = 0;
            const bool after_standing = t.standing_kept.at != 0 && t.standing_kept.at + 1 == rig.pool.sub_block();
            rig.run(m, 1.0f / 44100.0f, kRows);
            if (after_standing && t.standing_kept.at == rig.pool.sub_block()) ++republished;
            std::array<Published, 8> out;
            for (std::size_t o = 0; o < 8; ++o) {
                out[o].live = rig.live(outputs[o]);
                out[o].filled = rig.pool.filled(outputs[o]);
                out[o].repeats_from = rig.pool.read_socket_repeats_from(outputs[o]);
                for (std::size_t r = 0; r < kRows; ++r)
                    for (std::size_t v = 0; v < out[o].live; ++v)
                        out[o].bits.push_back(std::bit_cast<std::uint32_t>(rig.at(outputs[o], r, v)));
            }
            blocks.push_back(std::move(out));
        }
        return blocks;
    };
    for (const Case& c : cases) {
        std::size_t republished = 0;
        std::size_t by_whole_tests = 0;
        const auto kept = run(c, false, republished);
        const auto whole = run(c, true, by_whole_tests);
        EXPECT_GT(republished, 4u) << c.label;
        for (std::size_t b = 0; b < kBlocks; ++b)
            for (std::size_t o = 0; o < 8; ++o) {
                EXPECT_GT(whole[b][o].live, 0u) << c.label << ", block " << b << ", output " << o;
                EXPECT_TRUE(kept[b][o] == whole[b][o]) << c.label << ", block " << b << ", output " << o << ": live "
                                                       << kept[b][o].live << " against " << whole[b][o].live;
            }
    }
}

TEST(TrackerOutputs, HeldOutputsKeptOnlyWhereEveryGlideWouldRestartAsItIs) {
    // A block's first row keeps the held outputs without recomputing them only where restarting
    // every glide to its own target would leave it as it is. A NaN level restarts its glide at
    // every recomputation, and so does a -0 met while the glide still falls to +0 (equal as
    // floats, it lets the glide run on with the other zero's bits as its target); the same level
    // again, gliding or landed, leaves it. The -0 comes of a channel volume of -0.
    struct Level {
        float volume;
        float channel = 1.0f;
    };
    struct Case {
        std::string label;
        Level first;
        Level second;
        bool holds;
    };
    const std::vector<Case> cases{{"a level held", {0.5f}, {0.5f}, true},
                                  {"a level set to NaN", {0.5f}, {kNaN}, false},
                                  {"+0 again while the fade to it glides", {0.0f}, {0.0f}, true},
                                  {"-0 while the fade to +0 glides", {0.0f}, {1.0f, -0.0f}, false}};
    for (const Case& c : cases) {
        TrackerSequencer t;
        t.load_track(lanes_of(1), {pattern(4, 1)}, order({0}), SongRules{});
        BlockRun run(2);
        t.lanes[0].gate = true;
        t.lanes[0].volume = 1.0f;
        t.pool.slots[0].state = SlotState::Playing;
        t.lanes_moved();
        run.run(t, 64);
        // One row each: a fade from 1 is still under way at the second.
        for (const Level& level : {c.first, c.second}) {
            t.lanes[0].volume = level.volume;
            t.lanes[0].channel_volume = level.channel;
            t.lanes_moved();
            run.run(t, 1);
        }
        EXPECT_EQ(t.held_basis.glides_hold, c.holds) << c.label;
    }
}

TEST(TrackerOutputs, FastTrackerRampsAreFiveMilliseconds) {
    TrackerSequencer t;
    t.load_track(lanes_of(1), {pattern(4, 1)}, order({0}),
                 SongRules{.volume_ramp = vantel_dsp::formats::types::VolumeRamp::FastTracker2});
    BlockRun run(2);
    run.run(t, 1);
    t.lanes[0].gate = true;
    t.lanes[0].volume = 1.0f;
    t.pool.slots[0].state = SlotState::Playing;
    t.lanes_moved();
    run.in[0] = pulses(400, {1});
    run.run(t, 300);
    EXPECT_LT(run.at(2, 1 + 219, 0), 1.0f);
    EXPECT_EQ(run.at(2, 1 + 220, 0), 1.0f);  // 221 samples counting the edge's own
}

TEST(TrackerOutputs, SoloFreeVoicesCutsAndRetriggers) {
    TrackerSequencer t = track(2, {pattern(2, 2, {{0, 0, note(69, 1)}, {0, 1, note(81, 1)}})}, order({0}),
                               TrackerFormat::XM, with_action(NewNoteAction::NoteFade));
    line(t);
    const auto lane0 = t.compute_lane_outputs(0, 0.0f, 0b10);
    EXPECT_EQ(lane0[1], 0.0f);
    EXPECT_EQ(lane0[2], 0.0f);
    EXPECT_EQ(lane0[4], 0.0f);
    EXPECT_EQ(lane0[0], 0.0f);
    EXPECT_EQ(lane0[3], 1.0f);
    EXPECT_EQ(lane0[6], -1.0f);
    const auto lane1 = t.compute_lane_outputs(2, 0.0f, 0b10);
    EXPECT_EQ(lane1[1], 1.0f);
    EXPECT_EQ(lane1[0], 1.0f);
    EXPECT_EQ(lane1[4], 1.0f);
    // A pool voice never used: CV follows the transpose, EP is none.
    const auto free = t.compute_lane_outputs(10, 0.0f, 0);
    EXPECT_EQ(free[0], 0.0f);
    EXPECT_EQ(free[6], -1.0f);
    EXPECT_EQ(free[1], 0.0f);
    EXPECT_EQ(t.compute_lane_outputs(10, 0.5f, 0)[0], 0.5f);
    // A free slot of a lane's pair shows the lane's pitch with its gate down.
    const auto pair = t.compute_lane_outputs(1, 0.0f, 0);
    EXPECT_EQ(pair[0], 0.0f);
    EXPECT_EQ(pair[1], 0.0f);

    // Two notes on consecutive edges of one lane keep RT up across the tick edge.
    TrackerSequencer rt =
        track(1, {pattern(2, 1, {{0, 0, note(60, 1)}, {1, 0, note(64, 1, EffectCode::Extended, 0xD1)}})}, order({0}));
    BlockRun run(2);
    run.in[0] = pulses(40, {0, 10});
    run.in[1] = pulses(40, {20});
    run.run(rt, 40);
    EXPECT_EQ(run.at(4, 0, 0), 1.0f);
    EXPECT_EQ(run.at(4, 10, 0), 0.0f);
    EXPECT_EQ(run.at(4, 19, 1), 0.0f);
    EXPECT_EQ(run.at(4, 20, 1), 1.0f);
    EXPECT_EQ(run.at(4, 39, 1), 1.0f);
    EXPECT_EQ(run.at(1, 39, 0), -1.0f) << "the first note was cut for the second";
}

// One row of one lane through the block loop: a line edge at sample 0, then `ticks` tick edges
// 100 samples apart, and the outputs read where each command must have acted on them.
TEST(TrackerOutputs, EffectsAndTheVolumeColumnActOnTheOutputs) {
    using ts::VolCmd;
    using vantel_dsp::formats::types::AutoVibrato;
    using vantel_dsp::formats::types::AutoVibratoState;
    using vantel_dsp::formats::types::VibratoShapes;
    constexpr float kC4 = -0.75f;  // note 60, equal-tempered
    constexpr std::size_t CV = 0, G = 1, V = 2, RT = 4, SO = 5, PN = 7;
    struct Check {
        std::size_t sample, output, voice;
        float value;
    };
    struct Case {
        const char* what;
        NoteEvent cell;
        std::size_t ticks;
        std::vector<Check> checks;
        TrackerFormat format = TrackerFormat::XM;
    };
    const auto with_volume = [](NoteEvent e, std::uint8_t v) {
        e.volume = v;
        return e;
    };
    const auto with_column = [](NoteEvent e, VolCmd cmd, std::uint8_t v) {
        e.vol_cmd = cmd;
        e.vol_val = v;
        return e;
    };
    // S3M note 60 sits at -0.75 octaves too; its period from the default slide reference.
    const float s3m_c4_period = ts::kDefaultSlideReference * std::exp2(0.75f);
    const float vibrato_1 = 8.0f * std::sin(3.14159265f / 8.0f) * ts::kVibratoScale;
    const Case cases[] = {
        {"A04 slides the volume down 4/64 a tick",
         note(60, 1, EffectCode::VolumeSlide, 0x04),
         3,
         {{99, V, 0, 1.0f}, {449, V, 0, 1.0f - 12.0f / 64.0f}}},
        {"the volume column slides down each tick",
         with_column(note(60, 1), VolCmd::VolSlideDown, 8),
         2,
         {{99, V, 0, 1.0f}, {349, V, 0, 1.0f - 16.0f / 64.0f}}},
        {"1xx raises the pitch a semitone a tick",
         note(60, 1, EffectCode::PortaUp, 0x10),
         2,
         {{99, CV, 0, kC4}, {150, CV, 0, kC4 + 1.0f / 12.0f}, {349, CV, 0, kC4 + 2.0f / 12.0f}}},
        {"S3M: a period slide",
         note(60, 1, EffectCode::PortaDown, 0x01),
         1,
         {{249, CV, 0, kC4 - std::log2((s3m_c4_period + 4.0f) / s3m_c4_period)}},
         TrackerFormat::S3M},
        {"4xy offsets the pitch from the first tick",
         note(60, 1, EffectCode::Vibrato, 0x48),
         1,
         {{99, CV, 0, kC4}, {249, CV, 0, kC4 + vibrato_1}}},
        {"037 steps the pitch by semitones",
         note(60, 1, EffectCode::Arpeggio, 0x37),
         2,
         {{99, CV, 0, kC4}, {150, CV, 0, kC4 + 3.0f / 12.0f}, {349, CV, 0, kC4 + 7.0f / 12.0f}}},
        {"K02 releases the gate at the second tick",
         note(60, 1, EffectCode::KeyOff, 0x02),
         2,
         {{150, G, 0, 1.0f}, {250, G, 0, 0.0f}}},
        {"E92 retriggers the note on the other slot",
         note(60, 1, EffectCode::Extended, 0x92),
         2,
         {{150, RT, 0, 0.0f}, {250, G, 0, -1.0f}, {250, G, 1, 1.0f}, {250, RT, 1, 1.0f}, {250, CV, 1, kC4}}},
        {"EC3 cuts the note at the third tick",
         note(60, 1, EffectCode::Extended, 0xC3),
         3,
         {{299, V, 0, 1.0f}, {449, V, 0, 0.0f}, {449, G, 0, 1.0f}}},
        {"I11 silences the volume in its off ticks",
         note(60, 1, EffectCode::Tremor, 0x11),
         5,
         {{249, V, 0, 1.0f}, {449, V, 0, 0.0f}, {649, V, 0, 1.0f}}},
        {"7xy offsets the volume",
         with_volume(note(60, 1, EffectCode::Tremolo, 0x48), 32),
         1,
         {{99, V, 0, 0.5f}, {249, V, 0, 0.5f + 8.0f * std::sin(3.14159265f / 8.0f) * ts::kTremoloScale}}},
        {"Yxy offsets the pan",
         note(60, 1, EffectCode::Panbrello, 0x48),
         1,
         {{99, PN, 0, 0.0f}, {249, PN, 0, 8.0f * std::sin(3.14159265f / 32.0f) / 16.0f}}},
        {"the volume column pans", with_column(note(60, 1), VolCmd::SetPanning, 255), 0, {{60, PN, 0, 1.0f}}},
        {"9xx with an instrument offsets the sample",
         note(60, 1, EffectCode::SampleOffset, 0x02),
         0,
         {{10, SO, 0, 512.0f}}},
        {"9xx without one does not", note(60, 0, EffectCode::SampleOffset, 0x02), 0, {{10, SO, 0, 0.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackerSequencer t = track(1, {pattern(1, 1, {{0, 0, c.cell}})}, order({0}), c.format);
        std::vector<std::size_t> edges;
        for (std::size_t k = 1; k <= c.ticks; ++k) edges.push_back(100 * k);
        const std::size_t length = 100 * c.ticks + 150;
        BlockRun run(2);
        run.in[0] = pulses(length, {0});
        run.in[1] = std::vector<float>(length, 0.0f);
        for (std::size_t e : edges) run.in[1][e] = 1.0f;
        run.run(t, length);
        for (const Check& k : c.checks)
            EXPECT_NEAR(run.at(k.output, k.sample, k.voice), k.value, 1e-6f)
                << "output " << k.output << " of voice " << k.voice << " at sample " << k.sample;
        (void)expect_repeat_records_hold(run, c.what);
    }

    // The instrument's automatic vibrato steps after the line and each tick and adds to the pitch.
    ts::InstrumentVoices tables;
    const AutoVibrato wobble{16, 32, VibratoShapes::Ft2{}};
    tables.instrument_vibrato = {AutoVibrato{}, wobble};
    TrackerSequencer t = track(1, {pattern(1, 1, {{0, 0, note(60, 1)}})}, order({0}), TrackerFormat::XM, tables);
    BlockRun run(2);
    run.in[0] = pulses(300, {0});
    run.in[1] = pulses(300, {100, 200});
    run.run(t, 300);
    AutoVibratoState expected;
    for (const std::size_t at : {50u, 150u, 250u}) {
        const float offset = expected.advance(wobble);
        EXPECT_NEAR(run.at(CV, at, 0), kC4 + offset, 1e-6f) << "at sample " << at;
    }
    EXPECT_NE(run.at(CV, 250, 0), kC4);
}

TEST(TrackerOutputs, ThePerSampleHookPlaysVoiceZero) {
    TrackerSequencer t = track(1, {pattern(2, 1, {{0, 0, note(81, 1)}})}, order({0}));
    vantel_dsp::module::processor::NoLaneState none;
    Inputs in{};
    in[0] = 0.0f;
    (void)t.tick_mut(none, in, 1.0f / 44100.0f);
    in[0] = 1.0f;
    in[4] = 0.5f;
    const auto out = t.tick_mut(none, in, 1.0f / 44100.0f);
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[4], 1.0f);
}

}  // namespace
