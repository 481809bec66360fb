// The matrix editing model on its own: cursor moves over a small matrix, selection extension,
// select all, the move of a track under the cursor, and what each matrix is served.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "vantel/matrix_edit/matrix_edit.hpp"

namespace {

using vantel::keymap::action::Tag;
using vantel::matrix_edit::Cohort;
using vantel::matrix_edit::GridKind;
using vantel::matrix_edit::MatrixBlock;
using vantel::matrix_edit::MatrixBounds;
using vantel::matrix_edit::MatrixEdit;
using vantel::matrix_edit::serve;
using vantel::widgets::panel_context::MatrixCursor;
using vantel::widgets::panel_context::MatrixRect;
using vantel_core::ids::ModuleId;

// Four tracks of ten positions, a page of three.
const MatrixBounds kBounds = *MatrixBounds::make(10, 4, 3);

MatrixEdit at(bool on_track, std::uint16_t track, std::uint16_t position) {
    return MatrixEdit{ModuleId{1}, on_track, track, position};
}

}  // namespace

TEST(MatrixEdit, BoundsNeedATrackAndAPositionAndAPageOfOne) {
    EXPECT_FALSE(MatrixBounds::make(0, 3, 4));
    EXPECT_FALSE(MatrixBounds::make(3, 0, 4));
    EXPECT_EQ(MatrixBounds::make(5, 2, 0), (MatrixBounds{4, 1, 1}));
}

TEST(MatrixEdit, EachCursorActionMovesByItsRule) {
    struct Case {
        MatrixEdit from;
        Tag action;
        bool on_track;
        std::uint16_t track;
        std::uint16_t position;
    };
    const std::vector<Case> cases{
        {at(true, 0, 4), Tag::CursorUp, false, 0, 4},    // off the tracks
        {at(false, 0, 4), Tag::CursorDown, true, 0, 4},  // and back onto track 0
        {at(false, 2, 4), Tag::CursorUp, false, 2, 4},
        {at(true, 2, 4), Tag::CursorUp, true, 1, 4},
        {at(true, 3, 4), Tag::CursorDown, true, 3, 4},
        {at(true, 9, 40), Tag::CursorDown, true, 3, 9},  // a stale cursor re-clamped
        {at(true, 1, 0), Tag::CursorLeft, true, 1, 0},
        {at(true, 1, 9), Tag::CursorRight, true, 1, 9},
        {at(false, 1, 4), Tag::CursorRight, false, 1, 5},
        {at(true, 1, 2), Tag::CursorPageUp, true, 1, 0},
        {at(true, 1, 5), Tag::CursorPageUp, true, 1, 2},
        {at(true, 1, 8), Tag::CursorPageDown, true, 1, 9},
        {at(true, 2, 5), Tag::CursorHome, true, 2, 0},
        {at(true, 2, 0), Tag::CursorHome, true, 0, 0},
        {at(false, 2, 0), Tag::CursorHome, true, 0, 0},
        {at(true, 1, 5), Tag::CursorEnd, true, 1, 9},
        {at(true, 1, 9), Tag::CursorEnd, true, 3, 9},
        {at(false, 1, 12), Tag::CursorEnd, true, 3, 9},
    };
    for (const Case& c : cases) {
        MatrixEdit e = c.from;
        EXPECT_TRUE(e.navigate(c.action, kBounds));
        EXPECT_EQ(e.cursor(), (MatrixCursor{c.on_track, c.track, c.position}))
            << "from track " << c.from.track << " position " << c.from.position << " tag " << int(c.action);
    }
    MatrixEdit e = at(true, 1, 5);
    EXPECT_FALSE(e.navigate(Tag::CursorFirstRow, kBounds));
    EXPECT_EQ(e.cursor(), (MatrixCursor{true, 1, 5}));
}

TEST(MatrixEdit, AOnePositionMatrixKeepsPositionZero) {
    const MatrixBounds one = *MatrixBounds::make(1, 2, 4);
    for (Tag t : {Tag::CursorRight, Tag::CursorPageDown, Tag::CursorEnd}) {
        MatrixEdit e = at(true, 0, 0);
        e.navigate(t, one);
        EXPECT_EQ(e.position, 0);
    }
}

TEST(MatrixEdit, TargetIsTheSelectionElseTheCursorCellOnATrack) {
    MatrixEdit e = at(true, 2, 5);
    EXPECT_EQ(e.target(), (MatrixRect{5, 5, 2, 2}));
    e.on_track = false;
    EXPECT_FALSE(e.target());
    e.selection = MatrixBlock{{7, 3}, {4, 1}};
    EXPECT_EQ(e.target(), (MatrixRect{4, 7, 1, 3}));
}

TEST(MatrixEdit, ExtendingRunsFromTheAnchorAndNeedsATrack) {
    MatrixEdit e = at(true, 1, 3);
    e.extend(Tag::SelectRight, kBounds);
    e.extend(Tag::SelectDown, kBounds);
    ASSERT_TRUE(e.selection);
    EXPECT_EQ(e.selection->rect(), (MatrixRect{3, 4, 1, 2}));
    // Up twice passes the anchor: the rectangle turns round it.
    e.extend(Tag::SelectUp, kBounds);
    e.extend(Tag::SelectUp, kBounds);
    EXPECT_EQ(e.selection->rect(), (MatrixRect{3, 4, 0, 1}));
    // Off the tracks there is no selection, and none starts from the header row.
    e.extend(Tag::SelectUp, kBounds);
    EXPECT_FALSE(e.selection);
    EXPECT_FALSE(e.on_track);
    e.extend(Tag::SelectRight, kBounds);
    EXPECT_FALSE(e.selection);
    EXPECT_FALSE(e.extend(Tag::CursorRight, kBounds));
}

TEST(MatrixEdit, SelectAllAlternatesTrackAndWholeMatrix) {
    const MatrixCursor on{true, 2, 5};
    const MatrixBlock track = vantel::matrix_edit::select_all(std::nullopt, on, 3, 9);
    EXPECT_EQ(track.rect(), (MatrixRect{0, 9, 2, 2}));
    const MatrixBlock all = vantel::matrix_edit::select_all(track, on, 3, 9);
    EXPECT_EQ(all.rect(), (MatrixRect{0, 9, 0, 3}));
    EXPECT_EQ(vantel::matrix_edit::select_all(all, on, 3, 9).rect(), track.rect());
    // Off the tracks it works on track 0; a single track is the whole matrix.
    EXPECT_EQ(vantel::matrix_edit::select_all(std::nullopt, {false, 2, 5}, 3, 9).rect(), (MatrixRect{0, 9, 0, 0}));
    const MatrixBlock single = vantel::matrix_edit::select_all(std::nullopt, {true, 0, 1}, 0, 4);
    EXPECT_EQ(vantel::matrix_edit::select_all(single, {true, 0, 1}, 0, 4).rect(), single.rect());
}

TEST(MatrixEdit, ATrackMoveCarriesTheCursorAndTheSelection) {
    struct Case {
        std::uint16_t from, to, cursor, expected;
    };
    for (const Case& c : std::vector<Case>{{3, 1, 1, 2}, {3, 1, 3, 1}, {3, 1, 0, 0}, {1, 3, 2, 1}, {1, 3, 1, 3}}) {
        MatrixEdit e = at(true, c.cursor, 0);
        e.follow_track_move(ModuleId{1}, c.from, c.to);
        EXPECT_EQ(e.track, c.expected) << c.from << " to " << c.to << " with the cursor on " << c.cursor;
    }
    MatrixEdit e = at(true, 1, 0);
    e.selection = MatrixBlock{{0, 3}, {2, 1}};
    e.follow_track_move(ModuleId{1}, 3, 1);
    EXPECT_EQ(e.selection, (MatrixBlock{{0, 1}, {2, 2}}));
    e.follow_track_move(ModuleId{2}, 0, 2);
    EXPECT_EQ(e.track, 2);
}

TEST(MatrixEdit, TheLowestIdDecidesTheCohort) {
    const auto cohort = Cohort::of(
        {{ModuleId{5}, GridKind::Pattern}, {ModuleId{2}, GridKind::Matrix}, {ModuleId{9}, GridKind::Matrix}});
    ASSERT_TRUE(cohort);
    EXPECT_EQ(cohort->kind, GridKind::Matrix);
    EXPECT_EQ(cohort->modules, (std::vector<ModuleId>{ModuleId{2}, ModuleId{9}}));
    EXPECT_FALSE(Cohort::of({}));
}

TEST(MatrixEdit, MembersOfAMatrixCohortShareTheSelection) {
    MatrixEdit e = at(true, 1, 2);
    e.selection = MatrixBlock{{0, 0}, {3, 1}};
    e.write = true;
    const std::optional<MatrixEdit> edit = e;
    const Cohort matrices{GridKind::Matrix, {ModuleId{1}, ModuleId{4}}};
    const MatrixRect rect{0, 3, 0, 1};
    // The edit's own matrix, another member, and a module outside the cohort.
    EXPECT_EQ(serve(edit, ModuleId{1}, GridKind::Matrix, matrices),
              (vantel::matrix_edit::Served{rect, MatrixCursor{true, 1, 2}, true}));
    EXPECT_EQ(serve(edit, ModuleId{4}, GridKind::Matrix, matrices),
              (vantel::matrix_edit::Served{rect, std::nullopt, true}));
    EXPECT_EQ(serve(edit, ModuleId{7}, GridKind::Matrix, matrices), vantel::matrix_edit::Served{});
    // The pattern editor's focus shows the cursor alone; no focus at all, the cursor of its own matrix.
    EXPECT_EQ(serve(edit, ModuleId{1}, GridKind::Pattern, Cohort{GridKind::Pattern, {ModuleId{3}}}),
              (vantel::matrix_edit::Served{std::nullopt, MatrixCursor{true, 1, 2}, false}));
    EXPECT_EQ(serve(edit, ModuleId{1}, std::nullopt, std::nullopt),
              (vantel::matrix_edit::Served{std::nullopt, MatrixCursor{true, 1, 2}, false}));
    EXPECT_EQ(serve(edit, ModuleId{4}, std::nullopt, std::nullopt), vantel::matrix_edit::Served{});
}
