// The pattern editor's cursor moves, edit-step advance and select-all over a pattern's shape.
#include <gtest/gtest.h>

#include <vector>

#include "vantel/keymap/action.hpp"
#include "vantel/tracker_edit/tracker_edit.hpp"

namespace {

using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;
using vantel::tracker_edit::BlockSel;
using vantel::tracker_edit::Cursor;
using vantel::tracker_edit::NavGrid;
using vantel::tracker_edit::SubCol;
using vantel::tracker_edit::TrackerFormat;
namespace te = vantel::tracker_edit;

Cursor at(std::uint16_t row, std::uint8_t lane, SubCol sub = SubCol::Note) { return Cursor{row, lane, sub}; }

// Bit n of `compact` marks lane n, so 0b1000 is the last of four lanes. The page step is fixed at
// 16: from row 20 of 32 a page down would reach 36 and stops at 31.
NavGrid grid(std::uint16_t rows, std::size_t lanes, TrackerFormat format = TrackerFormat::S3M, bool wrap = true,
             std::uint64_t compact = 0) {
    return NavGrid{
        .rows = rows, .lanes = lanes, .compact_mask = compact, .format = format, .page_step = 16, .wrap = wrap};
}

// Every move runs the action over and over from `from`, each step's cursor compared.
TEST(TrackerNav, MovesOverTheViewedPatternClampFirstAndWrapAsTheSettingsSay) {
    // The list of steps is also the number of times the action runs, which lets Home and End show
    // their three stages in one case.
    struct Case {
        const char* what;
        NavGrid g;
        Cursor from;
        Action action;
        std::vector<Cursor> steps;
    };
    // Row 40 of a 32-row pattern becomes 31 first, and the move up then gives 30. Quarters are
    // rows * n / 4: the second of 64 rows is 32, while the fourth would be 64, past the end, and
    // becomes 63. A sub-column that the lane lacks counts as its first entry, so right leads to
    // the second entry and left leaves the lane.
    const Case cases[] = {
        {"a cursor left below a shorter pattern is clamped before its move",
         grid(32, 4),
         at(40, 2),
         Tag::CursorUp,
         {at(30, 2)}},
        {"up from row 0 wraps", grid(32, 4), at(0, 1), Tag::CursorUp, {at(31, 1)}},
        {"up from row 0 stays without wrap",
         grid(32, 4, TrackerFormat::S3M, false),
         at(0, 1),
         Tag::CursorUp,
         {at(0, 1)}},
        {"down from the last row wraps", grid(32, 4), at(31, 1), Tag::CursorDown, {at(0, 1)}},
        {"down from the last row stays without wrap",
         grid(32, 4, TrackerFormat::S3M, false),
         at(31, 1),
         Tag::CursorDown,
         {at(31, 1)}},
        {"page up never wraps", grid(32, 4), at(3, 0), Tag::CursorPageUp, {at(0, 0)}},
        {"page down stops on the last row", grid(32, 4), at(20, 0), Tag::CursorPageDown, {at(31, 0)}},
        {"right from the last lane's last digit goes to lane 0",
         grid(32, 4),
         at(5, 3, SubCol::FxLo),
         Tag::CursorRight,
         {at(5, 0)}},
        {"left from lane 0 goes to the last lane's last digit",
         grid(32, 4),
         at(5, 0),
         Tag::CursorLeft,
         {at(5, 3, SubCol::FxLo)}},
        {"left from lane 0 onto a compact last lane lands on its note",
         grid(32, 4, TrackerFormat::S3M, true, 0b1000),
         at(5, 0),
         Tag::CursorLeft,
         {at(5, 3)}},
        {"a compact lane's note moves right to the next lane",
         grid(32, 4, TrackerFormat::S3M, true, 0b10),
         at(5, 1),
         Tag::CursorRight,
         {at(5, 2)}},
        {"a MOD lane has no volume: the instrument's low digit goes to the command",
         grid(32, 4, TrackerFormat::MOD),
         at(0, 1, SubCol::InstLo),
         Tag::CursorRight,
         {at(0, 1, SubCol::FxCmd)}},
        {"a volume digit a MOD lane lacks moves right to the second entry",
         grid(32, 4, TrackerFormat::MOD),
         at(0, 1, SubCol::VolHi),
         Tag::CursorRight,
         {at(0, 1, SubCol::InstHi)}},
        {"and left to the previous lane",
         grid(32, 4, TrackerFormat::MOD),
         at(0, 1, SubCol::VolHi),
         Tag::CursorLeft,
         {at(0, 0, SubCol::FxLo)}},
        {"home: the note, then lane 0, then row 0",
         grid(32, 4),
         at(10, 2, SubCol::FxHi),
         Tag::CursorHome,
         {at(10, 2), at(10, 0), at(0, 0)}},
        {"end: the last digit, then the last lane, then the last row",
         grid(32, 4),
         at(10, 2),
         Tag::CursorEnd,
         {at(10, 2, SubCol::FxLo), at(10, 3, SubCol::FxLo), at(31, 3, SubCol::FxLo)}},
        {"half way down 64 rows", grid(64, 1), at(5, 0), Action::cursor_jump_quarter(2), {at(32, 0)}},
        {"the fourth quarter is the last row", grid(64, 1), at(5, 0), Action::cursor_jump_quarter(4), {at(63, 0)}},
        {"first and last rows", grid(64, 2), at(5, 1, SubCol::VolLo), Tag::CursorLastRow, {at(63, 1, SubCol::VolLo)}},
        {"next lane from the last one wraps to the note of lane 0",
         grid(32, 3),
         at(4, 2, SubCol::FxHi),
         Tag::CursorNextLane,
         {at(4, 0)}},
        {"previous lane from lane 0 wraps", grid(32, 3), at(4, 0, SubCol::FxHi), Tag::CursorPrevLane, {at(4, 2)}},
        // The lane is a byte: a view of more lanes keeps the cursor within the first 256.
        {"a wide view wraps back onto lane 255", grid(32, 300), at(4, 0), Tag::CursorPrevLane, {at(4, 255)}},
        {"and forward from 255 onto 0", grid(32, 300), at(4, 255), Tag::CursorNextLane, {at(4, 0)}},
        {"end of a wide view is lane 255",
         grid(32, 300),
         at(4, 7, SubCol::FxLo),
         Tag::CursorEnd,
         {at(4, 255, SubCol::FxLo)}},
    };
    for (const Case& c : cases) {
        Cursor cursor = c.from;
        for (const Cursor& want : c.steps) {
            const auto moved = te::navigate(cursor, c.action, c.g);
            // A move returns a new cursor or nothing. The assertion stops the test before an empty
            // result is read, and the cursor is carried into the next step below.
            ASSERT_TRUE(moved) << c.what;
            EXPECT_EQ(*moved, want) << c.what << ": row " << moved->row << " lane " << int(moved->lane) << " "
                                    << te::name(moved->sub);
            cursor = *moved;
        }
    }
    // An action that is not a cursor move gives an empty result rather than an unchanged cursor,
    // so it can be told apart from a move that had nowhere to go.
    EXPECT_FALSE(te::navigate(at(0, 0), Action(Tag::NoteOff), grid(32, 4)));
}

TEST(TrackerNav, TheEditStepAdvanceWrapsAtThePatternsEnd) {
    struct Case {
        std::uint16_t row, rows;
        std::uint8_t step;
        std::uint16_t want;
    };
    // Row 62 plus 4 is 66, which wraps to 2 in 64 rows, and a step of 0 stays put. Row 40 of a
    // 32-row pattern is clamped to 31 before the step, so it lands on 0; a plain remainder of 41
    // would give 9. With a single row every step ends on 0.
    const Case cases[] = {{62, 64, 4, 2}, {10, 64, 0, 10}, {0, 64, 1, 1}, {40, 32, 1, 0}, {3, 1, 5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(te::advance_row(c.row, c.rows, c.step), c.want) << c.row << "+" << int(c.step);
}

TEST(TrackerNav, SelectAllTakesTheLaneThenThePatternThenTheLaneAgain) {
    std::optional<BlockSel> sel;
    // Rectangles are first row, last row, first lane, last lane. With the cursor on lane 2 of
    // four, the selection is that lane, then lanes 0 to 3, then lane 2 again, over rows 0 to 63
    // throughout.
    const std::vector<te::BlockRect> want{{0, 63, 2, 2}, {0, 63, 0, 3}, {0, 63, 2, 2}};
    for (const te::BlockRect& rect : want) {
        // The previous selection is passed back in because it alone tells the presses apart: the
        // cursor lane and the pattern's shape stay the same. An empty selection starts with the
        // lane.
        sel = te::select_all(sel, 2, 64, 4);
        EXPECT_EQ(sel->rect(), rect);
    }
    // A cursor past the view's lanes selects its last lane.
    EXPECT_EQ(te::select_all(std::nullopt, 9, 16, 4).rect(), (te::BlockRect{0, 15, 3, 3}));
}

}  // namespace
