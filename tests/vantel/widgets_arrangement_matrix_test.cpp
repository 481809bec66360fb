// The arrangement matrix: its view's snapshot, the geometry every hit test shares, presses,
// drags, scrolling, name editing and what a frame draws.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/expect_fatal.hpp"
#include "support/fonts.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/arrangement_matrix.hpp"

using namespace vantel::widgets::arrangement_matrix;
namespace arr = vantel_dsp::modules::arranger;
using vantel::graphics::Point;
using vantel::widgets::panel_context::MatrixReads;
using vantel::widgets::panel_context::MatrixRect;

namespace {

// The defaults give an unmuted pattern whose notes have density 0.5, the value the density tests
// below calculate with.
ArrangementCell pat(std::uint16_t n, arr::CellFill fill = arr::CellFills::Notes{0.5f}, bool muted = false) {
    return arr::ArrangementCells::Pattern{n, muted, std::nullopt, fill};
}
ArrangementCell blank() { return arr::ArrangementCells::Blank{}; }

// One track per string: a digit is that pattern with notes, '.' no pattern, 'e' pattern 14
// with events only, 's' pattern 15 silent.
CellGrid grid(std::initializer_list<std::string> rows) {
    CellGrid out;
    for (const std::string& r : rows) {
        auto& row = out.emplace_back();
        // Whatever is not one of the three special characters is taken as a digit, so the numbers
        // 14 and 15 cannot clash with a pattern written as 0 to 9.
        for (char ch : r) {
            if (ch == '.')
                row.push_back(blank());
            else if (ch == 'e')
                row.push_back(pat(14, arr::CellFills::Events{}));
            else if (ch == 's')
                row.push_back(pat(15, arr::CellFills::Silent{}));
            else
                row.push_back(pat(std::uint16_t(ch - '0')));
        }
    }
    return out;
}

// The Arranger's default declaration: 12 positions by 6 tracks, its top-left at the origin.
constexpr float kW = 12 * 22 - 2 + 92, kH = 6 * 22 - 2 + 73;
// The widget is placed by its centre. Half of 354 by 203 puts its top-left corner at the origin,
// so the test points can be read as offsets from that corner.
const Point kCentre{kW / 2.0f, kH / 2.0f};
// A column is 20 units of cell and 2 of gap, so twelve take 262 and leave 12 units at the right,
// where the pill sits.
constexpr float kX = 80.0f;  // grid left
constexpr float kR = 37.0f;  // rows top: band 20, rule 1, header 16, block centred in the area

ArrangementMatrixWidget arranger_widget() { return ArrangementMatrixSpec{std::nullopt, {}, 6, 12}.build(kW, kH); }

// The flag given to make selects the arranger's view; the strip tests pass false, which adds an
// append column after the last position.
MatrixView arranger_view(CellGrid cells, std::vector<ArrangementJump> jumps = {}) {
    MatrixView v = MatrixView::make(true);
    v.push_snapshot(std::move(cells), std::move(jumps));
    return v;
}

// A point `offset` units into column c, in visible row r.
Point in_cell(int c, float offset, int r = 0) {
    // The height is the middle of a 20-unit row, so `offset` alone decides which part of a cell is
    // hit. Offsets from 0 to 20 lie on the cell, and those between 20 and 22 in the gap.
    return {kX + 22.0f * float(c) + offset, kR + 22.0f * float(r) + 10.0f};
}

MatrixReads looping(std::uint16_t start, std::uint16_t end, bool on = true) {
    MatrixReads r;
    r.loop_start = start;
    r.loop_end = end;
    r.loop_switch = on;
    return r;
}

}  // namespace

TEST(ArrangementMatrix, DefaultDeclarationGivesTwentyUnitRowsAndAGridEightyUnitsIn) {
    const auto w = arranger_widget();
    const auto g = w.geometry(arranger_view(grid({"111"})), kCentre);
    EXPECT_FLOAT_EQ(g.row_height, 20.0f);
    EXPECT_FLOAT_EQ(g.grid_left, kX);
    EXPECT_FLOAT_EQ(g.rows_top, kR);
}

TEST(ArrangementMatrix, ColumnHitsStopAtTheCellsEdge) {
    const auto w = arranger_widget();
    const auto v = arranger_view(grid({"1111", "2222"}));
    struct Case {
        Point p;
        std::optional<ColumnHit> hit;
    };
    // The song is four positions long in a grid with room for twelve, so the last case lies on the
    // widget but past the song.
    const Case cases[] = {
        {in_cell(1, 20.0f), ColumnHit{ColumnHit::Kind::Position, 1}},
        {in_cell(1, 21.0f), std::nullopt},                              // the gap
        {in_cell(0, -0.5f), std::nullopt},                              // left of the grid
        {{kX + 5.0f, 21.0f}, ColumnHit{ColumnHit::Kind::Position, 0}},  // the header counts as its column
        {{kX + 5.0f, 19.0f}, std::nullopt},                             // above the band
        {in_cell(4, 5.0f), std::nullopt},                               // past the last position
    };
    for (const Case& c : cases) EXPECT_EQ(w.hit_at(v, kCentre, c.p), c.hit) << c.p.x << "," << c.p.y;
    // A cell hit names the track first and the position second.
    EXPECT_EQ(w.cell_at(v, kCentre, in_cell(2, 3.0f, 1)), (CellHit{CellHit::Kind::Cell, 1, 2}));
    // A height of 30 is above the rows, which start at 37, so the hit names a column and leaves
    // the track at 0. The column is 1 because 25 units lie past the first 22.
    EXPECT_EQ(w.cell_at(v, kCentre, {kX + 25.0f, 30.0f}), (CellHit{CellHit::Kind::Column, 0, 1}));
}

TEST(ArrangementMatrix, SlotHitsTellEdgesSeamsBodiesAndEmptyCells) {
    const auto w = arranger_widget();
    // Track 0: pattern 1 over positions 0..2, nothing at 3, pattern 2 at 4.
    const auto v = arranger_view(grid({"111.2"}));
    struct Case {
        Point p;
        std::optional<Slot> slot;
    };
    // The sides of a cell act as handles and its middle as the body. Where the same pattern goes
    // on in the next cell the handle is a seam, named by the position on its right: the right side
    // of cell 1 and the left side of cell 2 are both seam 2. At the ends of a run the handle is an
    // edge instead, named by its own position.
    const Case cases[] = {
        {in_cell(0, 5.0f), Slot{0, 0, SlotPart::StartEdge}},
        {in_cell(1, 5.0f), Slot{0, 1, SlotPart::Seam}},
        {in_cell(2, 15.0f), Slot{0, 2, SlotPart::EndEdge}},
        {in_cell(1, 15.0f), Slot{0, 2, SlotPart::Seam}},
        {in_cell(1, 10.0f), Slot{0, 1, SlotPart::Body}},
        {in_cell(3, 20.0f), Slot{0, 3, SlotPart::Empty}},
        {in_cell(3, 21.0f), std::nullopt},
        {in_cell(0, 10.0f, 3), Slot{3, 0, SlotPart::Empty}},  // a row past the last track
    };
    for (const Case& c : cases) EXPECT_EQ(w.slot_at(v, kCentre, std::nullopt, c.p), c.slot) << c.p.x;
    // Inside the selection every cell is the body, edges included.
    const MatrixRect sel{0, 2, 0, 0};
    EXPECT_EQ(w.slot_at(v, kCentre, sel, in_cell(0, 1.0f)), (Slot{0, 0, SlotPart::Body}));
}

// With no columns there is nothing to clamp to, so the hit tests and the label drag have to return
// early instead of calculating a last index from zero.
TEST(ArrangementMatrix, AnEmptyMatrixHitsNothing) {
    const auto w = arranger_widget();
    MatrixView v = arranger_view({});
    EXPECT_EQ(v.total_positions(), 0);
    EXPECT_EQ(v.columns(), 0);
    EXPECT_EQ(w.hit_at(v, kCentre, in_cell(0, 5.0f)), std::nullopt);
    EXPECT_EQ(w.slot_at(v, kCentre, std::nullopt, in_cell(0, 5.0f)), std::nullopt);
    EXPECT_FALSE(w.geometry(v, kCentre).pill());
    // The target of 7 is out of range on purpose: with no tracks the drag must leave it as it was.
    TrackDrag drag{0, 7};
    w.drag_label(v, kCentre, drag, kR + 50.0f);
    EXPECT_EQ(drag.to, 7);
    // A tracker's strip without a row has no append column either.
    EXPECT_EQ(MatrixView::make(false).columns(), 0);
}

TEST(ArrangementMatrix, AStripHasAnAppendColumnAndAPillOnceTracksOutnumberItsRow) {
    // The missing track count makes this a strip with a single row, and the coordinates are taken
    // from its geometry because the arranger's constants do not apply to it.
    const auto w = ArrangementMatrixSpec{std::nullopt, {}, std::nullopt, 8}.build(200.0f, 40.0f);
    MatrixView v = MatrixView::make(false);
    v.push_snapshot(grid({"123"}), {});
    const Point c{100.0f, 20.0f};
    const auto g = w.geometry(v, c);
    EXPECT_EQ(v.columns(), 4);
    // Three positions are stored, so column 3 is the append column, and the hit reports its kind
    // as well as its index.
    const Point append{g.grid_left + 3 * 22.0f + 5.0f, g.rows_top + 2.0f};
    EXPECT_EQ(w.hit_at(v, c, append), (ColumnHit{ColumnHit::Kind::Append, 3}));
    EXPECT_FALSE(g.pill());
    // Strip presses on a cell carry both the position and the slot.
    const Point cell{g.grid_left + 22.0f + 10.0f, g.rows_top + 2.0f};
    const auto t = w.press_target(v, c, cell, MatrixReads{});
    const auto* press = std::get_if<MatrixTarget::Grid>(&t.v);
    // The pointer is used right below, so a wrong kind of target has to end the test here.
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->press, (GridPress{GridPress::Position{1, Slot{0, 1, SlotPart::Body}}}));
    EXPECT_EQ(press->press.slot(), (Slot{0, 1, SlotPart::Body}));
    // A press on the header belongs to no track, so it has no slot to give.
    EXPECT_EQ((GridPress{GridPress::Header{}}).slot(), std::nullopt);

    v.push_snapshot(grid({"123", "456"}), {});
    // The scroll is set by hand to the second track. The same point on the widget then names track
    // 1, because a hit adds the scroll to the visible row.
    v.scroll_y = 1;
    EXPECT_TRUE(w.geometry(v, c).pill());
    EXPECT_EQ(w.cell_at(v, c, cell), (CellHit{CellHit::Kind::Cell, 1, 1}));
}

TEST(ArrangementMatrix, MarksFollowJumpsAndTheLoop) {
    // One jump, from position 12 to position 20.
    const std::vector<ArrangementJump> jumps{{12, 20}};
    // Collects the marked positions in rising order, looking past the jump's target so that a
    // stray mark further on would show.
    const auto marked = [&](const MatrixReads& reads) {
        std::vector<int> out;
        for (std::uint16_t p = 0; p < 30; ++p)
            if (mark_stands_on(p, jumps, reads).stands) out.push_back(p);
        return out;
    };
    // A jump out of the loop lands on the loop start; the loop ends are marks too.
    EXPECT_EQ(marked(looping(8, 15)), (std::vector<int>{8, 12, 15}));
    EXPECT_EQ(marked(looping(8, 15, false)), (std::vector<int>{12, 20}));
    EXPECT_TRUE(mark_stands_on(8, jumps, looping(8, 15)).loop_start);
    EXPECT_FALSE(mark_stands_on(8, jumps, looping(8, 15, false)).loop_start);
}

TEST(ArrangementMatrix, LoopMarkersAreHitOnlyWhileTheLoopIsOn) {
    const auto w = arranger_widget();
    const auto v = arranger_view(grid({"11111111"}));
    // The marker is centred in its cell, 10 units in, and reaches 6 units to either side. This
    // point is on its right limit, which still counts, and the later one half a unit further
    // misses.
    const Point on_col3{kX + 3 * 22.0f + 10.0f + 6.0f, kR - 7.0f};
    const auto target = [&](const MatrixReads& r) { return w.press_target(v, kCentre, on_col3, r); };
    // The marker names the grabbed end first and the other end second, so the loop from 1 to 3
    // gives 3 and then 1. When both ends share a position, the two values are equal.
    EXPECT_EQ(target(looping(3, 5)), (MatrixTarget{MatrixTarget::LoopMarker{3, 5}}));
    EXPECT_EQ(target(looping(1, 3)), (MatrixTarget{MatrixTarget::LoopMarker{3, 1}}));
    EXPECT_EQ(target(looping(3, 3)), (MatrixTarget{MatrixTarget::LoopMarker{3, 3}}));
    EXPECT_FALSE(std::holds_alternative<MatrixTarget::LoopMarker>(target(looping(3, 5, false)).v));
    const Point off{on_col3.x + 0.5f, on_col3.y};
    EXPECT_FALSE(std::holds_alternative<MatrixTarget::LoopMarker>(w.press_target(v, kCentre, off, looping(3, 5)).v));
}

TEST(ArrangementMatrix, PressesFindNamesScrollControlsAndTheGrid) {
    const auto w = arranger_widget();
    // Seven tracks in six rows, so the pill exists. Two positions fit the width easily, yet the
    // strip below the rows still takes presses.
    auto v = arranger_view(grid({"11", "22", "33", "44", "55", "66", "77"}));
    EXPECT_EQ(w.press_target(v, kCentre, {20.0f, kR + 22.0f + 5.0f}, {}), (MatrixTarget{MatrixTarget::TrackName{1}}));
    EXPECT_EQ(w.press_target(v, kCentre, {kX + 40.0f, kR + 130.0f + 8.0f}, {}),
              (MatrixTarget{MatrixTarget::Scroll{ScrollControl::Strip}}));
    EXPECT_EQ(w.press_target(v, kCentre, {kW - 6.0f, kR + 2.0f}, {}),
              (MatrixTarget{MatrixTarget::Scroll{ScrollControl::Pill}}));
    EXPECT_EQ(
        w.press_target(v, kCentre, {kX + 30.0f, kR - 10.0f}, {}),
        (MatrixTarget{MatrixTarget::Grid{GridPress{GridPress::Header{ColumnHit{ColumnHit::Kind::Position, 1}}}}}));
    EXPECT_EQ(w.press_target(v, kCentre, {5.0f, 5.0f}, {}), (MatrixTarget{MatrixTarget::Nothing{}}));
    // press_scroll expects a point that press_target has already found to be on the strip or the
    // pill, and stops on any other.
    EXPECT_FATAL(w.press_scroll(v, kCentre, {5.0f, 5.0f}), "a scroll press lands on a scroll control");
}

TEST(ArrangementMatrix, FollowScrollsOnlyToBringThePositionIntoView) {
    const auto w = arranger_widget();
    // Forty positions with twelve visible allow a scroll of 40 - 12 = 28 at most.
    auto v = arranger_view(grid({std::string(40, '1')}));
    w.follow(v, 5);
    EXPECT_EQ(v.scroll_x, 0);
    // Columns 0 to 11 are in view, so reaching 12 takes one step and puts it at the right edge.
    w.follow(v, 12);
    EXPECT_EQ(v.scroll_x, 1);
    w.follow(v, 12);  // the same position again changes nothing
    v.scroll_x = 9;
    w.follow(v, 12);
    EXPECT_EQ(v.scroll_x, 9);
    // Stored past the end it is shown clamped (28), and the comparison uses the clamped value.
    v.scroll_x = 500;
    EXPECT_EQ(w.geometry(v, kCentre).scroll_x, 28);
    // From the clamped 28, columns 28 to 39 are in view. Position 30 needs no scroll, and the
    // stored 500 is left alone.
    w.follow(v, 30);
    EXPECT_EQ(v.scroll_x, 500);
    // Position 20 lies to the left of the view, so it becomes the first visible column.
    w.follow(v, 20);
    EXPECT_EQ(v.scroll_x, 20);
}

TEST(ArrangementMatrix, StripScrollingCarriesItsRemainders) {
    const auto w = arranger_widget();
    auto v = arranger_view(grid({std::string(48, '1')}));
    const auto g = w.geometry(v, kCentre);
    const auto [thumb_x, thumb_len] = g.thumb();
    const float strip_y = kR + 130.0f + 8.0f;
    // A press at the middle of the thumb grabs it without moving the view, and the grab starts
    // with no remainder.
    ScrollGrab grab = w.press_scroll(v, kCentre, {thumb_x + thumb_len / 2.0f, strip_y});
    EXPECT_EQ(grab, (ScrollGrab{ScrollControl::Strip, 0.0f, 0.0f}));
    EXPECT_EQ(v.scroll_x, 0);
    // The strip shows the whole song over the grid's width, so one position takes a 48th of it.
    const float u = g.grid_width / 48.0f;
    // Each drag is a quarter of a position, too little to scroll by itself. The grab is passed by
    // reference and carries the fraction on; if it were dropped between calls, a slow drag would
    // get nowhere.
    for (int i = 0; i < 4; ++i) w.drag_scroll(v, kCentre, grab, u / 4.0f, 0.0f);
    EXPECT_EQ(v.scroll_x, 1);
    // A press off the thumb jumps so that the point is centred.
    w.press_scroll(v, kCentre, {kX + 30.0f * u, strip_y});
    // Position 30 minus half of the twelve visible columns gives 24.
    EXPECT_EQ(v.scroll_x, 24);
}

TEST(ArrangementMatrix, ThePillScrollsTheTracksInStepsOfItsTravel) {
    const auto w = arranger_widget();
    auto v = arranger_view(grid({"1", "1", "1", "1", "1", "1", "1", "1"}));
    const auto pill = w.geometry(v, kCentre).pill();
    ASSERT_TRUE(pill);
    // The point is just inside the pill, so the press grabs it where it stands.
    ScrollGrab grab = w.press_scroll(v, kCentre, {pill->x + 1.0f, pill->y + 1.0f});
    EXPECT_EQ(grab.control, ScrollControl::Pill);
    // Two tracks more than rows share the pill's spare travel.
    const float step = (130.0f - pill->h) / 2.0f;
    w.drag_scroll(v, kCentre, grab, 0.0f, step);
    EXPECT_EQ(v.scroll_y, 1);
    // Dragging far past either end stops at the last or the first step.
    w.drag_scroll(v, kCentre, grab, 0.0f, 10.0f * step);
    EXPECT_EQ(v.scroll_y, 2);
    w.drag_scroll(v, kCentre, grab, 0.0f, -20.0f * step);
    EXPECT_EQ(v.scroll_y, 0);
}

TEST(ArrangementMatrix, SlotPressesAndDrags) {
    const auto w = arranger_widget();
    const auto v = arranger_view(grid({"1112222", "3333333"}));
    // The part decides here: a slot reported as empty starts no drag, whatever the grid holds at
    // that position.
    EXPECT_EQ(w.press_slot(v, Slot{0, 3, SlotPart::Empty}, {}), std::nullopt);
    auto drag = w.press_slot(v, Slot{0, 1, SlotPart::Body}, {});
    ASSERT_TRUE(drag);
    // In order: first and last track, pressed position, first and last position of the run,
    // current position, part, and whether a selection is carried. The press on position 1 picks up
    // the whole run from 0 to 2.
    EXPECT_EQ(*drag, (SlotDrag{0, 0, 1, 0, 2, 1, SlotPart::Body, false}));
    w.drag_slot(v, kCentre, *drag, kX + 4 * 22.0f + 3.0f);
    EXPECT_EQ(drag->current, 4);
    w.drag_slot(v, kCentre, *drag, kX + 40 * 22.0f);
    EXPECT_EQ(drag->current, 6);  // clamped to the last position
    MatrixReads reads;
    // The selection covers positions 1 to 4 on tracks 0 and 1. A press inside it takes these
    // bounds instead of the run of pattern 3 under the pointer, which would be 0 to 6 on track 1.
    reads.selection = MatrixRect{1, 4, 0, 1};
    const auto carried = w.press_slot(v, Slot{1, 2, SlotPart::Body}, reads);
    EXPECT_EQ(*carried, (SlotDrag{0, 1, 2, 1, 4, 2, SlotPart::Body, true}));
}

TEST(ArrangementMatrix, ASlotDragReleasesAsWhatItsPartAsks) {
    using K = SlotOutcome::Kind;
    // Each case is a press on position 5 of a run from 4 to 6 on tracks 2 and 3; what varies is
    // the part, the position at release and whether a selection is carried.
    const auto drag = [](SlotPart part, std::uint16_t current, bool marquee = false) {
        return SlotDrag{2, 3, 5, 4, 6, current, part, marquee};
    };
    struct Case {
        SlotDrag d;
        std::optional<SlotOutcome> out;
    };
    // A body or an edge released where it was pressed asks for nothing. A stretch leaves the run's
    // bounds at zero, and its final flag tells the end edge from the start edge. A seam pressed at
    // 5 splits at 5 whether it is released on 5 or 6, and does nothing on 4 or 7.
    const Case cases[] = {
        {drag(SlotPart::Body, 5), std::nullopt},
        {drag(SlotPart::Body, 8), SlotOutcome{K::Move, 2, 3, 5, 8, 4, 6, false}},
        {drag(SlotPart::Body, 1, true), SlotOutcome{K::Carry, 2, 3, 5, 1, 4, 6, false}},
        {drag(SlotPart::StartEdge, 5), std::nullopt},
        {drag(SlotPart::StartEdge, 3), SlotOutcome{K::Stretch, 2, 3, 5, 3, 0, 0, false}},
        {drag(SlotPart::EndEdge, 9), SlotOutcome{K::Stretch, 2, 3, 5, 9, 0, 0, true}},
        {drag(SlotPart::Seam, 5), SlotOutcome{K::Split, 2, 3, 5, 5, 0, 0, false}},
        {drag(SlotPart::Seam, 6), SlotOutcome{K::Split, 2, 3, 5, 5, 0, 0, false}},
        {drag(SlotPart::Seam, 4), std::nullopt},
        {drag(SlotPart::Seam, 7), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.d.release(), c.out) << int(c.d.part) << " to " << c.d.current;
}

TEST(ArrangementMatrix, TrackDragsStayAmongTheTracks) {
    const auto w = arranger_widget();
    const auto v = arranger_view(grid({"1", "2", "3"}));
    TrackDrag d{0, 0};
    w.drag_label(v, kCentre, d, kR + 2 * 22.0f + 3.0f);
    EXPECT_EQ(d.to, 2);
    // Row 5 is on the widget but holds no track, so the target stays on the last one; above the
    // rows it stops at the first.
    w.drag_label(v, kCentre, d, kR + 5 * 22.0f);
    EXPECT_EQ(d.to, 2);
    w.drag_label(v, kCentre, d, kR - 40.0f);
    EXPECT_EQ(d.to, 0);
}

TEST(ArrangementMatrix, SnapshotsWeighColumnsByWhatTheyHold) {
    MatrixView v = arranger_view(grid({"1e.", "1s."}));
    ASSERT_TRUE(v.density_scale);
    // The densest notes are 0.5, and the scale stored is its reciprocal, 2.
    EXPECT_FLOAT_EQ(*v.density_scale, 2.0f);
    // Notes count 1, events 0.5, the rest 0; the mean of the tracks, times 4, at least 0.5.
    EXPECT_EQ(v.column_weights, (std::vector<float>{4.0f, 1.0f, 0.5f}));
    MatrixView strip = MatrixView::make(false);
    strip.push_snapshot(
        {{pat(1, arr::CellFills::Notes{0.25f}), pat(2, arr::CellFills::Notes{0.5f}), pat(3, arr::CellFills::Events{})}},
        {});
    // The strip weighs the density against the peak, and has the append column.
    EXPECT_EQ(strip.column_weights, (std::vector<float>{2.0f, 4.0f, 0.6f, 0.5f}));
    // A density that is not a number must not win the search for the peak, even when it comes
    // first.
    EXPECT_EQ(DensityScale::of({{pat(1, arr::CellFills::Notes{std::numeric_limits<float>::quiet_NaN()}),
                                 pat(2, arr::CellFills::Notes{0.3f})}}),
              0.3f);
    // Without notes there is no peak to scale by, so the result is empty rather than a zero that
    // would be divided by.
    EXPECT_EQ(DensityScale::of(grid({"e.s"})), std::nullopt);
    EXPECT_FALSE(arranger_view(grid({"e"})).density_scale);
}

TEST(ArrangementMatrix, RowTicketsCoverTheVisibleColumnsAndOneEitherSide) {
    const auto w = arranger_widget();
    // The runs are 0 to 1, 2 to 3, a blank at 4, 5 alone, and 6 to 25. A ticket holds the pattern
    // and the first and last position of its run.
    auto v = arranger_view(grid({"1122.3" + std::string(20, '4')}));
    EXPECT_EQ(w.row_tickets(v, 0).front(), (Ticket{1, 0, 1}));
    v.scroll_x = 3;
    const auto t = w.row_tickets(v, 0);
    // From position 2 up to 3 + 12.
    EXPECT_EQ(t, (std::vector<Ticket>{{2, 2, 3}, {3, 5, 5}, {4, 6, 15}}));
    EXPECT_EQ(run_at(t, 10), (Ticket{4, 6, 15}));
    // Position 4 is blank, so no ticket covers it although tickets stand on both sides.
    EXPECT_EQ(run_at(t, 4), std::nullopt);
    EXPECT_TRUE(w.row_tickets(v, 9).empty());
}

TEST(ArrangementMatrix, LabelsAreCutToWholeCharactersThatFit) {
    auto& fonts = vantel::test::shared_fonts();
    const std::string long_name = "Percussion and more";
    const auto fitted = fit_labels({"Bass", long_name, "WWWWWWWWWWWWWW"}, fonts, 1.0f);
    ASSERT_EQ(fitted.size(), 3u);
    EXPECT_EQ(fitted[0], "Bass");
    // Measures the text apart from fit_labels, so the checks compare its result with real widths.
    const auto width = [&](const std::string& s) {
        return fonts.layout_scaled_text_uncached("Inter Display", 500, s, 12.0f, 1.0f).width();
    };
    EXPECT_LE(width(fitted[1]), 60.0f);
    // The cut name has to be a plain beginning of the full one, with nothing added at its end.
    EXPECT_EQ(long_name.rfind(fitted[1], 0), 0u);
    // One character more would not have fitted.
    EXPECT_GT(width(long_name.substr(0, fitted[1].size() + 1)), 60.0f);
    EXPECT_LT(fitted[2].size(), 14u);
}

TEST(ArrangementMatrix, CommittedNamesBecomeLayoutWrites) {
    using vantel::widgets::menu::WidgetRequest;
    namespace rq = vantel::widgets::menu::request;
    // The widget is built with the same sections that the edits below start from.
    auto w = ArrangementMatrixSpec{std::string(R"({0:Start("Intro"),4:Start("B")})"), {}, 6, 12}.build(kW, kH);
    MatrixView v = arranger_view(grid({"11111111"}));
    // Points at the view itself, so a commit through it also ends the edit recorded there.
    vantel::widgets::text_edit::PanelView pv{&v};
    // Checks that the request writes layout parameter 6, then parses the sections back, so the
    // tests compare names and not the exact text written.
    const auto section_write = [](const std::optional<WidgetRequest>& r) {
        const auto* s = r ? std::get_if<rq::SetLayout>(&r->v) : nullptr;
        EXPECT_TRUE(s && s->param.value == 6);
        return s ? arr::Sections::from_wire(std::get<vantel_core::param::ParamValue::Str>(s->value.v).value)
                 : arr::Sections{};
    };
    EXPECT_EQ(w.begin_section_name(v, R"({0:Start("Intro"),4:Start("B")})", 4), "B");
    // The field starts at column 4, 4 * 22 = 88 units into the grid, and runs to the grid's right
    // edge: eight columns, 8 * 22 - 2 = 174 units. The song's end at position 8 does not shorten
    // it.
    EXPECT_EQ(w.field_rect(kCentre.x, kCentre.y, &pv), (vantel::graphics::Rect{kX + 88.0f, kR - 14.0f, 174.0f, 12.0f}));
    // The spaces around the typed name are dropped.
    EXPECT_EQ(section_write(w.commit_text(&pv, "  A ")).name_at(4), "A");
    // Committing ends the edit; a later commit has to be preceded by a new begin_section_name.
    EXPECT_EQ(v.name_edit, NameEdit{});
    ASSERT_TRUE(w.begin_section_name(v, R"({0:Start("Intro"),4:Start("B")})", 0));
    EXPECT_EQ(section_write(w.commit_text(&pv, "")).name_at(0), "");
    // No section starts at position 2, so no edit begins, and the commit below finds nothing to
    // write.
    EXPECT_EQ(w.begin_section_name(v, R"({0:Start("Intro")})", 2), std::nullopt);
    // Nothing being edited asks for nothing.
    EXPECT_FALSE(w.commit_text(&pv, "x"));
    EXPECT_FATAL(w.commit_text(nullptr, "x"), "a matrix's panel has a matrix's view");
}

TEST(ArrangementMatrix, PulsesWhileTheLoopRunsOrACueWaits) {
    MatrixView v = MatrixView::make(true);
    v.step_pulse(0.5f, true);
    // The phase grows by 1.2 for each unit of time: 0.5 gives 0.6, and the same step again reaches
    // 1.2 and wraps to 0.2.
    EXPECT_FLOAT_EQ(v.pulse_phase, 0.6f);
    v.step_pulse(0.5f, true);
    EXPECT_NEAR(v.pulse_phase, 0.2f, 1e-5f);
    // With neither a loop nor a waiting cue the phase returns to zero, so the next pulse starts
    // from the beginning.
    v.step_pulse(0.5f, false);
    EXPECT_EQ(v.pulse_phase, 0.0f);
    v.state = CueState::Pending;
    v.step_pulse(0.25f, false);
    EXPECT_FLOAT_EQ(v.pulse_phase, 0.3f);
}

TEST(ArrangementMatrixRibbon, PiecesRunCapToCapAndTheFillIsMirrored) {
    const std::vector<float> weights{1.0f, 1.0f, 3.0f};
    // Three columns share 30 units, so their centres lie at 5, 15 and 25, and a weight is the
    // ribbon's half height around the line at 50.
    const auto pieces = ribbon_pieces(weights, 0.0f, 30.0f, 50.0f);
    ASSERT_GE(pieces.size(), 4u);
    // A cap is as wide as its weight: the left one is centred at 0 + 1 and the right one at 30 - 3
    // = 27.
    EXPECT_EQ(pieces.front(), (RibbonPiece{RibbonPiece::Kind::Cap, 0, 1.0f, 50.0f, 1.0f, 0.0f}));
    EXPECT_EQ(pieces.back(), (RibbonPiece{RibbonPiece::Kind::Cap, 1, 27.0f, 50.0f, 3.0f, 0.0f}));
    bool flat = false, step = false;
    for (const auto& p : pieces) {
        // Equal neighbours are joined by a flat at 50 - 1 = 49. From weight 1 to 3 the step climbs
        // to 50 - 3 = 47.
        flat |= p.kind == RibbonPiece::Kind::Flat && p.a == 5.0f && p.b == 15.0f && p.c == 49.0f;
        step |= p.kind == RibbonPiece::Kind::Step && p.a == 15.0f && p.b == 25.0f && p.c == 49.0f && p.d == 47.0f;
    }
    EXPECT_TRUE(flat);
    EXPECT_TRUE(step);
    const auto outline = fill_ribbon(pieces, 10.0f, 20.0f, 50.0f);
    ASSERT_FALSE(outline.empty());
    for (const auto& p : outline) {
        EXPECT_GE(p.x, 10.0f);
        EXPECT_LE(p.x, 20.0f);
    }
    // Cut at the range, starting at its height there, and mirrored about the centre line.
    EXPECT_EQ(outline.front(), (Point{10.0f, 49.0f}));
    EXPECT_EQ(outline.back(), (Point{10.0f, 51.0f}));
    // A range with no width gives no outline.
    EXPECT_TRUE(fill_ribbon(pieces, 20.0f, 20.0f, 50.0f).empty());
}

namespace {

// Holds what a draw needs. The scene and the shadow renderer are declared before the scaled
// graphics because members are built in that order and its constructor takes both.
struct Stage {
    vantel::theme::Theme theme;
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Scene scene;
    vantel::surface::ScaledGraphics g;
    explicit Stage(float zoom = 1.0f) : g(scene, shadows, zoom, 800.0f, 500.0f) {}

    // Returns the number of elements this draw added, not the scene's total, so one stage can be
    // drawn on repeatedly.
    std::size_t draw(ArrangementMatrixWidget& w, const MatrixView& v, const MatrixReads& reads = {},
                     std::optional<Point> pointer = std::nullopt, std::string_view sections = "") {
        const std::size_t before = scene.element_count();
        const std::vector<std::string> names{"Drums", "Bass"};
        w.draw(g, v, {.reads = reads, .track_names = names, .sections = sections, .pointer = pointer}, kCentre,
               vantel::test::shared_fonts(), theme);
        return scene.element_count() - before;
    }
};

}  // namespace

TEST(ArrangementMatrixDraw, AHugeSongCostsWhatIsOnScreen) {
    Stage small, huge;
    auto w1 = arranger_widget(), w2 = arranger_widget();
    const auto small_view = arranger_view(grid({"111122223333", "444455556666"}));
    // Half a million cells, scrolled to the middle so that there is song on every side of the
    // view.
    CellGrid big(100, std::vector<ArrangementCell>(5000, pat(7)));
    auto big_view = arranger_view(std::move(big));
    big_view.scroll_x = 2500;
    big_view.scroll_y = 50;
    const std::size_t a = small.draw(w1, small_view);
    const std::size_t b = huge.draw(w2, big_view);
    // The big one fills every visible row; the small one two of six.
    EXPECT_GT(a, 0u);
    // Six full rows against two is about three times the work, and the limit of four leaves some
    // slack. Drawing cells outside the view would exceed it by far.
    EXPECT_LT(b, 4 * a);
}

TEST(ArrangementMatrixDraw, ARunDrawsItsCellsJoinedAndARedrawLaysOutNoText) {
    Stage s;
    auto w = arranger_widget();
    auto& fonts = vantel::test::shared_fonts();
    const auto joined = s.draw(w, arranger_view(grid({"111"})));
    // Both songs fill the same three cells, and the second gets a fresh widget and stage, so the
    // extra elements come from the joins.
    auto other = arranger_widget();
    const auto apart = Stage().draw(other, arranger_view(grid({"123"})));
    // Two capsules join the run's three cells; three separate patterns have none.
    EXPECT_GT(joined, apart);
    // Read after the first draw has laid out its text. The redraw uses a newly built but equal
    // view, so the text must be found again by its content.
    const std::size_t layouts = fonts.layouts();
    s.draw(w, arranger_view(grid({"111"})));
    EXPECT_EQ(fonts.layouts(), layouts);
}

TEST(ArrangementMatrixDraw, ASectionNameStepsPastTheMarkedColumns) {
    Stage s;
    auto w = arranger_widget();
    // Jump ends stand on positions 1 and 5; "Chorus" needs two clear columns.
    const auto v = arranger_view(grid({"11111111"}), {{1, 5}});
    const std::string_view sections = R"({0:Start("Chorus")})";
    s.draw(w, v, {}, std::nullopt, sections);
    // Column 0 is clear, but the mark on 1 leaves it too narrow. Columns 2 to 4 are free before
    // the mark on 5, so the section starting at 0 has its name at column 2, two columns wide.
    EXPECT_EQ(w.name_spans(), (std::vector<NameSpan>{{0, 2, 2}}));
    // While it is renamed it claims its whole section and nothing is drawn for it.
    auto editing = v;
    editing.name_edit = NameEdit{NameEdit::Kind::Section, 0};
    s.draw(w, editing, {}, std::nullopt, sections);
    EXPECT_EQ(w.name_spans(), (std::vector<NameSpan>{{0, 0, 8}}));
    // The name's place is where a press finds it.
    s.draw(w, v, {}, std::nullopt, sections);
    // Drawing records where the names stand, so the view was drawn again without the edit before
    // this press. Just the kind of target is compared, by its index in the variant.
    EXPECT_EQ(w.press_target(v, kCentre, {kX + 2 * 22.0f + 5.0f, kR - 8.0f}, {}).v.index(),
              (MatrixTarget{MatrixTarget::Label{}}).v.index());
}
