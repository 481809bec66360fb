/*
 * Every test edits or steps a small blank song through a widget and a view, then reads the cells,
 * the order list or the view back. Cell and block edits take the view because it decides, through
 * its order position, which pattern a cursor addresses. The edit calls report refusal by their
 * result, and several tests compare the song before and after a refused call to show that nothing
 * was written. Many tests run their steps on one editor, so the expected values of later steps
 * build on the edits before them. The last two tests cover the view itself: cursors that wait for
 * their time, the follow modes, and a new song replacing the old one.
 */
#include <gtest/gtest.h>

#include "vantel/widgets/tracker_pattern.hpp"

using namespace vantel::widgets::tracker_pattern;
using vantel::tracker_edit::BlockRect;

namespace {

// What a cell without a volume holds. Zero can't serve for this, since 0 is a real volume: the
// interpolation test below ramps from 0 to 64.
constexpr std::uint8_t kNoVolume = 255;

// A song of `patterns` patterns of `rows` x `channels`, the order list playing 0, 1, ... once each.
Song song_of(TrackerFormat format, std::size_t patterns, std::uint16_t rows, std::uint16_t channels) {
    Song s;
    s.format = format;
    // Slot i plays pattern i, so an order position and a pattern index are interchangeable until a
    // test changes the sequence.
    for (std::size_t i = 0; i < patterns; ++i) {
        s.patterns.push_back(Pattern::empty(rows, channels));
        s.sequence.push_back(OrderSlot::to(static_cast<std::uint16_t>(i)));
    }
    for (std::uint16_t c = 0; c < channels; ++c) s.lanes.push_back({c, c, 0.5f, 1.0f});
    return s;
}

// Keeps a widget together with the view that its edits need. Tests reach into the public song and
// view directly to set up a state, and go through the widget's methods for the step under test.
struct Editor {
    TrackerPatternWidget widget;
    TrackerView view;

    explicit Editor(Song s, std::uint16_t visible = 16) {
        widget = TrackerPatternWidget::build(0, 0, std::make_shared<const Song>(std::move(s)), visible, 400, 400);
        // The view gets one lane even when the song has none, as in the tests that start from a
        // default Song.
        view.lanes.resize(std::max<std::size_t>(1, widget.song.lanes.size()));
    }
    // Takes a pattern index, not an order position, and the row before the channel. The reference
    // points into the widget's song, so writing through it bypasses the edit methods.
    NoteEvent& cell(std::size_t row, std::size_t channel, std::size_t pattern = 0) {
        return widget.song.patterns[pattern].at(row, channel);
    }
};

// Volume and effect stay at their defaults, so the cell counts as empty in those groups when
// blocks are mixed.
NoteEvent note(std::uint8_t n, std::uint8_t instrument = 1) {
    NoteEvent e;
    e.note = n;
    e.instrument = instrument;
    return e;
}

}  // namespace

// Each case types one digit into a prepared cell of a fresh song and checks a single field. The
// same digit gives different values by format: volume 45 with a low digit 3 becomes 43 where
// volumes are typed in decimal, but 0x23, which is 35, where they are typed in hex.
TEST(TrackerPatternEdit, DigitsPerSubColumnAndFormat) {
    struct Case {
        TrackerFormat format;
        SubCol sub;
        std::uint8_t digit;
        NoteEvent before;
        // A pointer to member lets one table check volumes, effect values and instruments alike.
        std::uint8_t NoteEvent::*field;
        std::uint8_t want;
    };
    // 45 is 0x2D, so its decimal and hex digits differ and a case shows which reading was used.
    NoteEvent vol45;
    vol45.volume = 45;
    NoteEvent ext;
    // The high digit starts at zero, so a refused digit leaves 0x0A while an accepted one shows up
    // in front of the A.
    ext.effect_cmd = EffectCode::Extended;
    ext.effect_val = 0x0A;
    NoteEvent inst;
    // Two different digits, so that replacing one also proves the other was kept: 0x5B and 0x25.
    inst.instrument = 0x2B;
    const Case cases[] = {
        {TrackerFormat::S3M, SubCol::VolHi, 7, vol45, &NoteEvent::volume, 64},   // 75, capped
        {TrackerFormat::XM, SubCol::VolHi, 7, vol45, &NoteEvent::volume, 64},    // 0x7D, capped
        {TrackerFormat::XM, SubCol::VolLo, 3, vol45, &NoteEvent::volume, 0x23},  // 0x2D -> 0x23
        {TrackerFormat::S3M, SubCol::VolLo, 3, vol45, &NoteEvent::volume, 43},
        {TrackerFormat::S3M, SubCol::VolHi, 10, vol45, &NoteEvent::volume, 45},       // decimal: no digit A
        {TrackerFormat::S3M, SubCol::VolHi, 3, NoteEvent{}, &NoteEvent::volume, 30},  // none reads as 0
        {TrackerFormat::S3M, SubCol::FxHi, 1, ext, &NoteEvent::effect_val, 0x3A},     // sub-command 1 kept as 3
        {TrackerFormat::S3M, SubCol::FxHi, 9, ext, &NoteEvent::effect_val, 0x9A},
        {TrackerFormat::IT, SubCol::FxHi, 9, ext, &NoteEvent::effect_val, 0x0A},  // refused in IT
        {TrackerFormat::IT, SubCol::FxHi, 5, ext, &NoteEvent::effect_val, 0x0A},  // no such sub-command
        {TrackerFormat::XM, SubCol::FxHi, 5, ext, &NoteEvent::effect_val, 0x5A},  // XM takes it plainly
        {TrackerFormat::XM, SubCol::FxLo, 7, ext, &NoteEvent::effect_val, 0x07},
        {TrackerFormat::XM, SubCol::InstHi, 5, inst, &NoteEvent::instrument, 0x5B},
        {TrackerFormat::XM, SubCol::InstLo, 5, inst, &NoteEvent::instrument, 0x25},
        {TrackerFormat::XM, SubCol::Note, 5, inst, &NoteEvent::instrument, 0x2B},
    };
    for (const Case& c : cases) {
        Editor e(song_of(c.format, 1, 4, 1));
        e.cell(2, 0) = c.before;
        // The result must hold a cursor even in the cases where the digit is refused and the value
        // stays as it was. It tells that the lane has the sub-column, not that the song changed.
        const auto moved = e.widget.apply_cell_edit(e.view, Cursor{2, 0, c.sub}, CellEdit{CellEdit::HexDigit{c.digit}});
        ASSERT_TRUE(moved);
        // The int conversions make a failure print numbers; a std::uint8_t would be printed as a
        // character.
        EXPECT_EQ(int{e.cell(2, 0).*c.field}, int{c.want})
            << vantel::tracker_edit::name(c.sub) << " digit " << int{c.digit} << " format " << int(c.format);
    }
}

TEST(TrackerPatternEdit, SubColumnsTheLaneLacksChangeNothing) {
    // Kept as a separate copy, because the editor takes its song by value and the comparison below
    // needs the untouched one.
    Song mod = song_of(TrackerFormat::MOD, 1, 4, 2);
    Editor e(mod);
    EXPECT_FALSE(e.widget.apply_cell_edit(e.view, Cursor{0, 0, SubCol::VolHi}, CellEdit{CellEdit::HexDigit{3}}));
    EXPECT_EQ(e.widget.song, mod);

    Editor compact(song_of(TrackerFormat::XM, 1, 4, 2));
    // Bit n of the mask stands for lane n, so 0b10 makes lane 1 compact, which leaves it without
    // an instrument sub-column.
    compact.widget.compact_lanes_mask = 0b10;
    const Song before = compact.widget.song;
    EXPECT_FALSE(
        compact.widget.apply_cell_edit(compact.view, Cursor{0, 1, SubCol::InstHi}, CellEdit{CellEdit::Clear{}}));
    EXPECT_EQ(compact.widget.song, before);
    // The note works on every lane; the cursor comes back clamped.
    const auto moved =
        compact.widget.apply_cell_edit(compact.view, Cursor{99, 7, SubCol::Note}, CellEdit{CellEdit::NoteEntry{49, 3}});
    ASSERT_TRUE(moved);
    // Row 99 is held to the last of four rows and lane 7 to the last of two. The note is written
    // at that clamped cell, not dropped.
    EXPECT_EQ(*moved, (Cursor{3, 1, SubCol::Note}));
    EXPECT_EQ(compact.cell(3, 1).note, 49);
    EXPECT_EQ(compact.cell(3, 1).instrument, 3);

    // No viewed pattern: an empty slot.
    Editor empty(song_of(TrackerFormat::XM, 1, 4, 1));
    // The pattern is still in the song, but the viewed order position no longer names it, so there
    // is nothing for a cursor to address.
    empty.widget.song.sequence[0] = OrderSlot::empty();
    EXPECT_FALSE(empty.widget.apply_cell_edit(empty.view, Cursor{}, CellEdit{CellEdit::NoteOff{}}));
    EXPECT_FALSE(empty.widget.cell_at(empty.view, Cursor{}));
}

TEST(TrackerPatternEdit, ClearStampAndPickWriteTheirGroups) {
    Editor e(song_of(TrackerFormat::IT, 1, 4, 1));
    NoteEvent full = note(50, 4);
    full.volume = 30;
    full.vol_cmd = VolCmd::SetPanning;
    full.effect_cmd = EffectCode::Vibrato;
    full.effect_val = 0x34;
    e.cell(1, 0) = full;
    // Clearing from either volume digit empties the whole volume group, value and command
    // together, and leaves the note and the effect alone.
    ASSERT_TRUE(e.widget.apply_cell_edit(e.view, Cursor{1, 0, SubCol::VolLo}, CellEdit{CellEdit::Clear{}}));
    EXPECT_EQ(e.cell(1, 0).volume, kNoVolume);
    EXPECT_EQ(e.cell(1, 0).vol_cmd, VolCmd::None);
    EXPECT_EQ(e.cell(1, 0).note, 50);
    EXPECT_EQ(e.cell(1, 0).effect_cmd, EffectCode::Vibrato);

    Stamp stamp;
    stamp.group = ColumnGroup::Effect;
    stamp.effect_cmd = EffectCode::Tremolo;
    stamp.effect_val = 0x11;
    stamp.note = 77;  // not of the group
    // The stamp's own group decides what is written: the cursor stands on the note, yet only the
    // effect changes.
    ASSERT_TRUE(e.widget.apply_cell_edit(e.view, Cursor{1, 0, SubCol::Note}, CellEdit{stamp}));
    EXPECT_EQ(e.cell(1, 0).effect_cmd, EffectCode::Tremolo);
    EXPECT_EQ(e.cell(1, 0).effect_val, 0x11);
    EXPECT_EQ(e.cell(1, 0).note, 50);

    // The picked sub-command goes into the high digit and the low digit of the old value stays:
    // 0x11 becomes 0xC1.
    ASSERT_TRUE(e.widget.apply_cell_edit(e.view, Cursor{1, 0, SubCol::FxCmd},
                                         CellEdit{CellEdit::EffectPick{EffectCode::Extended, 0xC}}));
    EXPECT_EQ(e.cell(1, 0).effect_cmd, EffectCode::Extended);
    EXPECT_EQ(e.cell(1, 0).effect_val, 0xC1);
}

TEST(TrackerPatternBlock, CopyPasteAndMix) {
    Editor e(song_of(TrackerFormat::XM, 1, 8, 3));
    e.cell(0, 0) = note(40);
    e.cell(0, 1) = note(41);
    e.cell(1, 0) = note(42);
    // Both ends of a BlockRect are included, so rows 0 to 1 by lanes 0 to 1 give four cells. The
    // block is indexed by row first, then lane.
    const auto block = e.widget.copy_block(e.view, BlockRect{0, 1, 0, 1});
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), 2u);
    ASSERT_EQ((*block)[0].size(), 2u);
    EXPECT_EQ((*block)[1][0].note, 42);

    // At the last row one row lands; the block's second lane past the last lane is dropped.
    ASSERT_TRUE(e.widget.paste_block(e.view, Cursor{7, 2, SubCol::Note}, *block, false));
    EXPECT_EQ(e.cell(7, 2).note, 40);
    EXPECT_EQ(e.cell(6, 2).note, 0);

    // Mix fills only what is empty.
    NoteEvent busy = note(60, 9);
    // This cell has a note, an instrument and an effect but no volume, so volume is the one thing
    // a mixing paste may fill in.
    busy.effect_cmd = EffectCode::Vibrato;
    e.cell(4, 0) = busy;
    NoteEvent source = note(30, 2);
    source.volume = 20;
    source.effect_cmd = EffectCode::Tremolo;
    ASSERT_TRUE(e.widget.paste_block(e.view, Cursor{4, 0, SubCol::Note}, Block{{source}}, true));
    EXPECT_EQ(e.cell(4, 0).note, 60);
    EXPECT_EQ(e.cell(4, 0).instrument, 9);
    EXPECT_EQ(e.cell(4, 0).volume, 20);
    EXPECT_EQ(e.cell(4, 0).effect_cmd, EffectCode::Vibrato);

    EXPECT_FALSE(e.widget.paste_block(e.view, Cursor{}, Block{}, false));
}

TEST(TrackerPatternBlock, ClearTransposeInterpolate) {
    Editor e(song_of(TrackerFormat::XM, 1, 8, 2));
    e.cell(0, 0) = note(10, 1);
    e.cell(2, 0) = note(20, 5);
    // The ends 0 and 64 have their midpoint at 32. The zero also checks that a silent volume
    // counts as an end value and not as a missing one.
    e.cell(0, 0).volume = 0;
    e.cell(2, 0).volume = 64;
    // Over two rows there is no row between the ends.
    const Song before = e.widget.song;
    EXPECT_FALSE(e.widget.interpolate_block(e.view, BlockRect{0, 1, 0, 0}, ColumnGroup::Note));
    EXPECT_EQ(e.widget.song, before);
    // Over three rows only the middle one is written.
    ASSERT_TRUE(e.widget.interpolate_block(e.view, BlockRect{0, 2, 0, 1}, ColumnGroup::Note));
    // Halfway from 10 to 20. The instrument isn't interpolated: it comes from the first end, 1,
    // and not from the 5 at the last.
    EXPECT_EQ(e.cell(1, 0).note, 15);
    EXPECT_EQ(e.cell(1, 0).instrument, 1);
    EXPECT_EQ(e.cell(0, 0).note, 10);
    EXPECT_EQ(e.cell(1, 1), NoteEvent{});  // lane 1 has no notes at its ends
    ASSERT_TRUE(e.widget.interpolate_block(e.view, BlockRect{0, 2, 0, 0}, ColumnGroup::Volume));
    EXPECT_EQ(e.cell(1, 0).volume, 32);

    e.cell(3, 0) = note(118);
    e.cell(4, 0).note = 255;
    // Row 3 would reach 118 + 5 = 123 and stops at 119. The 255 in row 4 is a marker rather than a
    // pitch, so it must not be shifted or clamped.
    ASSERT_TRUE(e.widget.transpose_block(e.view, BlockRect{0, 4, 0, 0}, 5));
    EXPECT_EQ(e.cell(0, 0).note, 15);
    EXPECT_EQ(e.cell(3, 0).note, 119);  // clamped
    EXPECT_EQ(e.cell(4, 0).note, 255);  // note off stays

    // The rectangle reaches far past the 8 rows and 2 lanes and is cut to the pattern, so it
    // clears everything.
    ASSERT_TRUE(e.widget.clear_block(e.view, BlockRect{0, 99, 0, 9}));
    for (const NoteEvent& cell : e.widget.song.patterns[0].cells) EXPECT_EQ(cell, NoteEvent{});
}

TEST(TrackerPatternBlock, RowInsertAndDelete) {
    Editor e(song_of(TrackerFormat::XM, 1, 4, 2));
    for (std::uint8_t r = 0; r < 4; ++r) {
        // Lane 0 holds 1 to 4 and lane 1 holds 11 to 14, so each value tells which lane and row it
        // came from.
        e.cell(r, 0) = note(r + 1);
        e.cell(r, 1) = note(r + 11);
    }
    // False limits the shift to the cursor's lane: lane 0 goes from 1, 2, 3, 4 to 1, empty, 2, 3.
    ASSERT_TRUE(e.widget.insert_row(e.view, Cursor{1, 0, SubCol::FxLo}, false));
    EXPECT_EQ(e.cell(1, 0), NoteEvent{});
    EXPECT_EQ(e.cell(2, 0).note, 2);
    EXPECT_EQ(e.cell(3, 0).note, 3);   // row 4's note is lost
    EXPECT_EQ(e.cell(1, 1).note, 12);  // the other lane stays
    // True shifts every lane up by one. Lane 0 becomes empty, 2, 3, empty, its first row now being
    // the one inserted above, and lane 1 becomes 12, 13, 14, empty.
    ASSERT_TRUE(e.widget.delete_row(e.view, Cursor{0, 0, SubCol::Note}, true));
    EXPECT_EQ(e.cell(0, 0), NoteEvent{});
    EXPECT_EQ(e.cell(0, 1).note, 12);
    EXPECT_EQ(e.cell(3, 1), NoteEvent{});
    // On the last row both only empty it.
    e.cell(3, 0) = note(9);
    // Row 60 is clamped to row 3 before the delete.
    ASSERT_TRUE(e.widget.delete_row(e.view, Cursor{60, 0, SubCol::Note}, false));
    EXPECT_EQ(e.cell(3, 0), NoteEvent{});
    EXPECT_EQ(e.cell(2, 0).note, 3);
    e.cell(3, 0) = note(9);
    ASSERT_TRUE(e.widget.insert_row(e.view, Cursor{3, 0, SubCol::Note}, false));
    EXPECT_EQ(e.cell(3, 0), NoteEvent{});
    EXPECT_EQ(e.cell(2, 0).note, 3);
}

TEST(TrackerPatternOrder, ColumnsAndAppends) {
    Editor one(song_of(TrackerFormat::XM, 1, 8, 2));
    const Song before = one.widget.song;
    // The only column left can't be deleted, so the order list doesn't become empty this way.
    EXPECT_FALSE(one.widget.delete_column(one.view, 0));
    EXPECT_EQ(one.widget.song, before);

    Editor e(song_of(TrackerFormat::XM, 3, 8, 2));
    e.view.viewed_position = 2;
    // Deleting the viewed last column moves the view back to the new last one, so it still points
    // at a slot.
    ASSERT_TRUE(e.widget.delete_column(e.view, 2));
    EXPECT_EQ(e.view.viewed_position, 1);
    // The copy is another slot playing the same pattern; no pattern is duplicated.
    ASSERT_TRUE(e.widget.duplicate_column(0));
    EXPECT_EQ(e.widget.take_band(), (std::vector<std::optional<std::uint16_t>>{0, 0, 1}));
    // A position past the end is taken as the end, and the new slot is empty.
    ASSERT_TRUE(e.widget.insert_column(99));
    EXPECT_EQ(e.widget.take_band().back(), std::nullopt);

    // Appends: repeat, clone, new.
    e.view.viewed_position = 2;
    // Position 2 plays pattern 1 by now. The icon marks that pattern, so its clone can be
    // recognised.
    e.widget.song.patterns[1].icon = "star";
    ASSERT_TRUE(e.widget.append_order(e.view, AppendMode::RepeatSlot));
    ASSERT_TRUE(e.widget.append_order(e.view, AppendMode::ClonePattern));
    // Pattern 2 lost its only slot above but is still in the song, so the clone is the fourth
    // pattern, with index 3.
    EXPECT_EQ(e.widget.song.patterns.size(), 4u);
    EXPECT_EQ(e.widget.song.patterns[3].icon, "star");
    ASSERT_TRUE(e.widget.append_order(e.view, AppendMode::NewPattern));
    EXPECT_EQ(e.widget.take_band(), (std::vector<std::optional<std::uint16_t>>{0, 0, 1, std::nullopt, 1, 3, 4}));
    e.view.viewed_position = 3;  // the empty slot
    EXPECT_FALSE(e.widget.append_order(e.view, AppendMode::ClonePattern));
    // Past the seven slots, so there is no slot to repeat.
    e.view.viewed_position = 40;
    EXPECT_FALSE(e.widget.append_order(e.view, AppendMode::RepeatSlot));

    // A song without patterns gets 16 rows and a channel per view lane.
    Editor bare{Song{}};
    bare.view.lanes.resize(3);
    ASSERT_TRUE(bare.widget.append_order(bare.view, AppendMode::NewPattern));
    EXPECT_EQ(bare.widget.song.patterns.at(0).num_rows, 16);
    EXPECT_EQ(bare.widget.song.patterns.at(0).num_channels, 3);
    EXPECT_EQ(bare.widget.max_pattern_rows(), 16);
    // With no patterns to measure, the widget answers 64, although the first pattern appended
    // above got 16 rows.
    EXPECT_EQ(Editor{Song{}}.widget.max_pattern_rows(), 64);
}

// A run is a stretch of neighbouring slots playing the same pattern. Each part starts a new editor
// from the same eight slots, so the expected bands don't depend on one another.
TEST(TrackerPatternOrder, RunsSpansAndLabels) {
    // Eight slots: 0 0 1 1 2 2 3 3.
    Song s = song_of(TrackerFormat::XM, 4, 4, 1);
    s.sequence.clear();
    for (std::uint16_t i = 0; i < 8; ++i) s.sequence.push_back(OrderSlot::to(i / 2));
    using Band = std::vector<std::optional<std::uint16_t>>;

    Editor carry(s);
    // Grab 3, drop 10: limited from 7 to 4, the span 2..3 lands at 6..7.
    ASSERT_TRUE(carry.widget.carry_span(2, 3, 3, 10, CarryMode::Move));
    EXPECT_EQ(carry.widget.take_band(), (Band{0, 0, std::nullopt, std::nullopt, 2, 2, 1, 1}));
    // Grabbed and dropped on the same slot, the span doesn't move, which counts as no change. A
    // span whose first slot lies after its last is refused as well.
    EXPECT_FALSE(carry.widget.carry_span(2, 3, 5, 5, CarryMode::Move));
    EXPECT_FALSE(carry.widget.carry_span(3, 2, 0, 1, CarryMode::Move));

    Editor own(s);
    // The run at 0 to 1 stays where it is and its copy overwrites slots 2 to 3.
    ASSERT_TRUE(own.widget.carry_run(0, 2, CarryMode::CopyOwnPatterns));
    EXPECT_EQ(own.widget.take_band(), (Band{0, 0, 4, 4, 2, 2, 3, 3}));  // one copy for both slots
    EXPECT_EQ(own.widget.song.patterns.size(), 5u);

    Editor stretch(s);
    // True drags the end of the run that holds slot 2, overwriting the runs after it. Asking for
    // slot 7 again below changes nothing and returns false.
    ASSERT_TRUE(stretch.widget.stretch_run(true, 2, 200));  // stops at the last slot
    EXPECT_EQ(stretch.widget.take_band(), (Band{0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_FALSE(stretch.widget.stretch_run(true, 2, 7));
    ASSERT_TRUE(stretch.widget.stretch_run(false, 7, 9));  // the start moves to the end: one slot left
    EXPECT_EQ(stretch.widget.take_band(),
              (Band{0, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1}));
    EXPECT_FALSE(stretch.widget.stretch_run(false, 7, 30));  // and cannot pass it
    // The run is found from any slot in it, here its single slot 7, and grows back over the
    // emptied slots as far as 3.
    ASSERT_TRUE(stretch.widget.stretch_run(false, 7, 3));
    EXPECT_EQ(stretch.widget.take_band(), (Band{0, 0, std::nullopt, 1, 1, 1, 1, 1}));
    EXPECT_FALSE(stretch.widget.stretch_run(false, 2, 0));  // an empty slot has no run

    Editor unique(s);
    // Slot 0 plays the same pattern, so slot 1 gets a copy with the next free index, 4, and slot 0
    // keeps the original.
    EXPECT_TRUE(unique.widget.make_slot_unique(1));
    EXPECT_EQ(unique.widget.take_band()[1], 4);
    EXPECT_FALSE(unique.widget.make_slot_unique(1));  // now the only player of its pattern
    EXPECT_EQ(unique.widget.song.patterns.size(), 5u);

    Editor split(s);
    // Slots 0 and 2 are first in their runs, so a cut there would separate nothing. Slot 5 is
    // inside the run 4 to 5, and the part from the cut on gets its own pattern 4.
    EXPECT_FALSE(split.widget.split_run(0));
    EXPECT_FALSE(split.widget.split_run(2));
    ASSERT_TRUE(split.widget.split_run(5));
    EXPECT_EQ(split.widget.take_band(), (Band{0, 0, 1, 1, 2, 4, 3, 3}));

    Editor label(s);
    ASSERT_TRUE(label.widget.label_slot(2, std::string("moon")));
    EXPECT_FALSE(label.widget.label_slot(3, std::string("moon")));  // the pattern has it already
    ASSERT_TRUE(label.widget.label_slot(6, std::string("sun")));
    // Labels belong to patterns, so patterns 0 and 1 now both carry this one, yet the list names
    // it once.
    ASSERT_TRUE(label.widget.label_slot(0, std::string("moon")));
    EXPECT_EQ(label.widget.labels_in_use(), (std::vector<std::string>{"moon", "sun"}));
}

TEST(TrackerPatternView, FollowModesAndTheStagedHalfSecond) {
    Editor e(song_of(TrackerFormat::XM, 2, 64, 1), 16);
    using namespace std::chrono;
    // Centre and Page: row 16 while the window starts at 0.
    for (const auto& [mode, want] : {std::pair{FollowMode::Page, 16}, std::pair{FollowMode::Centre, 8}}) {
        TrackerView view;
        view.push_cursor(0, 1, 16, false, 10, 0);
        view.service_at(seconds(10), mode, e.widget, nullptr);
        // The window shows 16 rows. Paging moves it by whole windows, so row 16 starts the second
        // page; centring puts half a window above the row, 16 - 8 = 8.
        EXPECT_EQ(view.top_row, want);
        EXPECT_EQ(view.viewed_position, 1);
        EXPECT_EQ(view.play_row, 16);
    }
    TrackerView off;
    off.push_cursor(0, 1, 16, true, 10, 0);
    off.push_cursor(3, 1, 2, false, 10, 300'000'000);  // not yet heard
    // With following off the window and the viewed position stay put, but the due cursor is still
    // taken in, which sets the jump flag. Lane 3's cursor is stamped 10.3 s and waits.
    off.service_at(seconds(10), FollowMode::Off, e.widget, nullptr);
    EXPECT_EQ(off.top_row, 0);
    EXPECT_EQ(off.viewed_position, 0);
    EXPECT_TRUE(off.external_jumps);
    EXPECT_EQ(off.lanes.size(), 1u);
    // A cursor is due at exactly its own time, and the lane list grows to hold index 3.
    off.service_at(milliseconds(10'300), FollowMode::Off, e.widget, nullptr);
    ASSERT_EQ(off.lanes.size(), 4u);
    EXPECT_EQ(off.lanes[3], (LaneData{1, 2}));

    TrackerView queue;
    queue.push_cursor(0, 0, 1, false, 1, 0);
    queue.push_cursor(0, 0, 2, false, 1, 400'000'000);
    queue.push_cursor(0, 0, 3, false, 1, 600'000'000);
    // Old entries are dropped as new ones are pushed, without any service call. At the push for
    // 1.6 s, the entry of 1.0 s is 0.6 s behind and goes, while that of 1.4 s is only 0.2 s behind
    // and stays.
    EXPECT_EQ(queue.staged.size(), 2u);
    EXPECT_EQ(queue.staged.front().row, 2);
}

TEST(TrackerPatternView, SongHandOverResetsTheView) {
    Editor e(song_of(TrackerFormat::XM, 2, 32, 2));
    e.view.viewed_position = 1;
    e.view.top_row = 5;
    // The new song has a single order slot, so the old position 1 would point past its end;
    // position and scroll go back to 0 and the lanes follow the new channel count.
    e.widget.push_snapshot(e.view, song_of(TrackerFormat::IT, 1, 16, 4), 3, 12);
    EXPECT_EQ(e.view.lanes.size(), 4u);
    EXPECT_EQ(e.view.viewed_position, 0);
    EXPECT_EQ(e.view.top_row, 0);
    EXPECT_EQ(e.widget.beat_rows, 3);
    EXPECT_EQ(e.widget.song.format, TrackerFormat::IT);
    const SharedSong shared = e.widget.snapshot_song_data();
    e.widget.song.patterns.clear();
    EXPECT_EQ(shared->patterns.size(), 1u);  // the snapshot is its own copy
    // Even an empty song leaves the view with one lane.
    e.widget.take_song(e.view, Song{});
    EXPECT_EQ(e.view.lanes.size(), 1u);
}
