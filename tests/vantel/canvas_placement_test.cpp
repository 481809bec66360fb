/*
 * Checks which grid cells panels claim and where they land when a wish meets cells already taken.
 * Claims pair an id with a rectangle; a Placer holds them and answers drops, introductions and
 * searches for room, while free functions turn float lengths into cells and measure pushes.
 * Expected results are exact cells, so the order in which equally near cells are tried counts as
 * behaviour. The last test sets ClaimIndex against a plain scan that uses overlaps().
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/canvas/placement.hpp"
#include "vantel/layout/panel_map.hpp"

using namespace vantel::canvas::placement;
using vantel::config::placement::CollisionPolicy;
using vantel::layout::module_panel::ModulePanel;
using vantel::layout::module_panel::PanelMap;
using vantel::layout::module_panel::PanelPlacement;

namespace {

ModuleId M(std::uint64_t v) { return ModuleId{v}; }
GridRect R(std::int32_t x, std::int32_t y, std::uint16_t w, std::uint16_t h) { return {x, y, w, h}; }

// Ids count up from 100, so the obstacles never share an id with the small ids that the tests
// drop.
Placer placer(std::vector<GridRect> rects) {
    std::vector<Claim> claims;
    std::uint64_t id = 100;
    for (const auto& r : rects) claims.emplace_back(M(id++), r);
    return Placer(std::move(claims));
}

// The probe is a single cell at the origin, so the offset returned is also the cell it would land
// on.
GridPos offset_for(std::vector<GridRect> occupied) {
    const GridRect f = R(0, 0, 1, 1);
    return nearest_free_offset(std::span(&f, 1), occupied);
}

}  // namespace

TEST(Placement, EmptyCanvasKeepsEveryDropAndIntroduction) {
    const Placer p({});
    const std::vector<Claim> drop{{M(1), R(3, 4, 2, 2)}, {M(2), R(5, 4, 1, 1)}};
    // With nothing to collide with, the three policies must agree and leave each wish as it is.
    for (auto policy : {CollisionPolicy::FindFree, CollisionPolicy::Reflow, CollisionPolicy::Displace}) {
        const DropPlan plan = p.resolve_drop(drop, policy);
        ASSERT_EQ(plan.dropped.size(), 2u);
        EXPECT_EQ(plan.dropped[0].second, (ResolvedPos{3, 4}));
        EXPECT_EQ(plan.dropped[1].second, (ResolvedPos{5, 4}));
        EXPECT_TRUE(plan.displaced.empty());
    }
    PanelMap panels;
    ModulePanel fresh;
    fresh.footprint = {2, 3};
    // Starts false, so the check below proves that introduce_panel set it.
    bool changed = false;
    introduce_panel(panels, changed, fresh, GridPos{7, -2});
    EXPECT_TRUE(changed);
    EXPECT_EQ(fresh.placement.claimed_cell(), (GridPos{7, -2}));
}

TEST(Placement, OneCellPrefersUpThenLeftThenRightThenDown) {
    // Each step blocks the cell that was just returned, so the next answer reveals the next
    // preference.
    std::vector<GridRect> occ{R(0, 0, 1, 1)};
    EXPECT_EQ(offset_for(occ), (GridPos{0, -1}));
    occ.push_back(R(0, -1, 1, 1));
    EXPECT_EQ(offset_for(occ), (GridPos{-1, 0}));
    occ.push_back(R(-1, 0, 1, 1));
    EXPECT_EQ(offset_for(occ), (GridPos{1, 0}));
    occ.push_back(R(1, 0, 1, 1));
    EXPECT_EQ(offset_for(occ), (GridPos{0, 1}));
    // All four taken: the nearest diagonal, the upper-left one first.
    occ.push_back(R(0, 1, 1, 1));
    EXPECT_EQ(offset_for(occ), (GridPos{-1, -1}));
}

TEST(Placement, FindFreeMovesTheGroupTogetherAndReflowSpreadsIt) {
    // The obstacle covers both wished cells. One step up frees the pair, so both members take the
    // same offset (0, -1) and stay side by side.
    const Placer p = placer({R(0, 0, 2, 1)});
    const std::vector<Claim> drop{{M(1), R(0, 0, 1, 1)}, {M(2), R(1, 0, 1, 1)}};
    const DropPlan group = p.resolve_drop(drop, CollisionPolicy::FindFree);
    EXPECT_EQ(group.dropped[0].second, (ResolvedPos{0, -1}));
    EXPECT_EQ(group.dropped[1].second, (ResolvedPos{1, -1}));

    // Both members want the same taken cell. The first moves up to (0, -1); that cell then counts
    // as taken for the second, which gets the next choice, left.
    const std::vector<Claim> same{{M(1), R(0, 0, 1, 1)}, {M(2), R(0, 0, 1, 1)}};
    const DropPlan reflow = placer({R(0, 0, 1, 1)}).resolve_drop(same, CollisionPolicy::Reflow);
    EXPECT_EQ(reflow.dropped[0].second, (ResolvedPos{0, -1}));
    EXPECT_EQ(reflow.dropped[1].second, (ResolvedPos{-1, 0}));
}

TEST(Placement, DisplacePushesAsideInACascade) {
    // A dropped over B's left cell; C touches B's right edge.
    const Placer p(std::vector<Claim>{{M(2), R(2, 0, 2, 1)}, {M(3), R(4, 0, 1, 1)}, {M(1), R(9, 9, 1, 1)}});
    // The drop covers x 1 and 2, so B has to start at 3. B then covers 3 and 4, which pushes C
    // from 4 to 5. The dropped panel itself keeps its wish.
    const std::vector<Claim> drop{{M(1), R(1, 0, 2, 1)}};
    const DropPlan plan = p.resolve_drop(drop, CollisionPolicy::Displace);
    ASSERT_EQ(plan.dropped.size(), 1u);
    EXPECT_EQ(plan.dropped[0].second, (ResolvedPos{1, 0}));
    ASSERT_EQ(plan.displaced.size(), 2u);
    EXPECT_EQ(plan.displaced[0], (std::pair{M(2), ResolvedPos{3, 0}}));
    EXPECT_EQ(plan.displaced[1], (std::pair{M(3), ResolvedPos{5, 0}}));
}

TEST(Placement, MostFreeTakesTheRoomiestCentre) {
    const Placer empty({});
    // A 2 by 2 panel has 8 cells of slack each way in a 10 by 10 area; half of that is 4, giving
    // 10 + 4 and 20 + 4.
    EXPECT_EQ(empty.most_free(2, 2, R(10, 20, 10, 10), {}), (GridPos{14, 24}));
    // No answer comes back when the panel is wider than the area, has a zero side, or finds each
    // cell of the area blocked.
    EXPECT_EQ(empty.most_free(11, 1, R(0, 0, 10, 10), {}), std::nullopt);
    EXPECT_EQ(empty.most_free(0, 1, R(0, 0, 10, 10), {}), std::nullopt);
    const GridRect all = R(0, 0, 10, 10);
    EXPECT_EQ(empty.most_free(1, 1, R(0, 0, 10, 10), std::span(&all, 1)), std::nullopt);
    // A claim in the middle pushes the answer towards the larger free side.
    const GridRect left = R(0, 0, 6, 10);
    // Columns 6 to 9 stay free, so a panel two wide sits centred at 7, with one free column on
    // each side.
    EXPECT_EQ(empty.most_free(2, 2, R(0, 0, 10, 10), std::span(&left, 1)), (GridPos{7, 4}));
}

TEST(Placement, NearestFreeSearchesTheAreaThenFallsBackOutside) {
    const Placer p = placer({R(0, 0, 4, 4)});
    // The area bounds the search: (1, -1) is only two steps away but lies outside, so the first
    // free column inside, x = 4, wins.
    EXPECT_EQ(p.nearest_free(R(1, 1, 1, 1), R(0, 0, 6, 4), {}), (GridPos{4, 1}));
    // Here the claim fills the whole area, so the search goes on outside it. Up and left are both
    // two steps away, and up is tried first.
    const GridPos outside = p.nearest_free(R(1, 1, 1, 1), R(0, 0, 4, 4), {});
    EXPECT_FALSE(outside.x >= 0 && outside.x < 4 && outside.y >= 0 && outside.y < 4);
    EXPECT_EQ(outside, (GridPos{1, -1}));
}

TEST(Placement, CellConversions) {
    EXPECT_EQ(cells_within(0, 0, 56, 24), R(0, 0, 2, 1));
    EXPECT_EQ(cells_touching(1, 1, 30, 30), R(0, 0, 1, 1));
    // A value that is not a number empties its own axis only: the width becomes 0 while the height
    // still counts one cell.
    EXPECT_EQ(cells_within(std::numeric_limits<float>::quiet_NaN(), 0, 24, 24), R(0, 0, 0, 1));
    EXPECT_EQ(cells_touching(0, 0, -100, 10).w, 0);
    // A drag's travel: halves away from zero, saturating, not-a-number none.
    EXPECT_EQ(cells_travelled(15.9f), 0);
    // One cell of travel is 32 units, so 16 is exactly half a cell and rounds outwards, while 15.9
    // stays at 0.
    EXPECT_EQ(cells_travelled(16.0f), 1);
    EXPECT_EQ(cells_travelled(-16.0f), -1);
    EXPECT_EQ(cells_travelled(1e12f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(cells_travelled(-1e12f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(cells_travelled(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(Placement, ClearanceAlongEachAxisAndARefusal) {
    const GridRect moving = R(0, 0, 2, 2), obstacle = R(1, 1, 3, 3);
    // The result is how far the first rectangle must travel to leave the second. Going right, its
    // left edge 0 must reach the obstacle's right edge 4; going left, its right edge 2 must come
    // back to 1.
    EXPECT_EQ(clearance(moving, obstacle, {1, 0}), 4);
    EXPECT_EQ(clearance(moving, obstacle, {-1, 0}), 1);
    EXPECT_EQ(clearance(moving, obstacle, {0, 1}), 4);
    EXPECT_EQ(clearance(moving, obstacle, {0, -1}), 1);
    // A diagonal gives no single axis to measure along, so the call ends fatally, and the message
    // must show the direction it got.
    EXPECT_FATAL(clearance(moving, obstacle, {1, 1}),
                 "shunt direction must be an axis unit vector, got GridPos { x: 1, y: 1 }");
}

TEST(Placement, PanelsAtTheEdgeOfTheGridDoNotWrap) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // A claim reaching past the 32-bit limit still overlaps what it covers.
    const GridRect edge = R(kMax - 1, 0, 4, 1);
    EXPECT_TRUE(overlaps(edge, R(kMax, 0, 1, 1)));
    const Placer p = placer({edge});
    const GridPos at = p.introduce({1, 1}, GridPos{kMax, 0});
    EXPECT_EQ(at, (GridPos{kMax, -1}));
    // A tall panel at the edge pushed right by one lands on the last cell, not on a negative one.
    const Placer tall = placer({R(kMax - 1, 0, 2, 3)});
    // The two overlap in one column. Leaving to the right takes 1 step, against 3 to the left, up
    // or down, so the panel goes from kMax - 1 to kMax.
    const std::vector<Claim> drop{{M(1), R(kMax - 2, 0, 2, 3)}};
    const DropPlan plan = tall.resolve_drop(drop, CollisionPolicy::Displace);
    ASSERT_EQ(plan.displaced.size(), 1u);
    EXPECT_EQ(plan.displaced[0].second, (ResolvedPos{kMax, 0}));
}

TEST(Placement, ClaimsFollowThePlacementAndSkipExcluded) {
    PanelMap panels;
    // Panel 3 is entered before panel 1, yet the claims below must come out with panel 1 first.
    panels[M(3)].footprint = {2, 1};
    // A panel being dragged still claims cells, at the grid position stored with the drag.
    panels[M(3)].placement.v = PanelPlacement::Dragging{GridPos{5, 5}, 0.0f, 0.0f};
    panels[M(1)].footprint = {1, 1};
    panels[M(1)].placement.v = PanelPlacement::Settled{GridPos{0, 0}};
    panels[M(2)].footprint = {1, 1};  // unplaced: no claim
    const Placer p = Placer::over(panels);
    const auto all = p.claims();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first, M(1));
    EXPECT_EQ(all[1].second, R(5, 5, 2, 1));
    const ModuleId skip = M(1);
    EXPECT_EQ(p.claims(std::span(&skip, 1)).size(), 1u);
}

// The index answers "free" exactly when no claim overlaps: across region edges, below zero,
// near the 32-bit limits and for claims too wide to file by region.
TEST(ClaimIndex, FreeExactlyWhenNoClaimOverlaps) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // The last claim has no area, so it must not block the wish for cell (40, 0) below.
    const std::vector<GridRect> claims{
        {14, 14, 4, 4}, {-20, -3, 2, 2}, {kMax - 3, 0, 3, 1}, {kMin, kMin, 2, 2}, {-1000, 500, 65535, 1}, {40, 0, 0, 0},
    };
    ClaimIndex index;
    for (const GridRect& c : claims) index.add(c);
    // Many wishes come in near pairs, one touching a claim and one overlapping it: the claim from
    // 14 to 17 takes cell 17 but not 18, and a wish from 10 reaches it when 5 wide but not when 4
    // wide.
    const std::vector<GridRect> wishes{
        {17, 17, 1, 1},      {18, 18, 1, 1},       {10, 10, 4, 4},
        {10, 10, 5, 5},      {-19, -2, 1, 1},      {-18, -3, 3, 3},
        {kMax - 1, 0, 1, 1}, {kMax - 10, 0, 7, 1}, {kMin + 1, kMin + 1, 1, 1},
        {30000, 500, 2, 2},  {30000, 501, 2, 2},   {40, 0, 1, 1},
        {0, 0, 0, 0},
    };
    for (const GridRect& w : wishes) {
        bool overlapping = false;
        // overlaps() serves as the reference answer, so a fault shared by it and the index would
        // go unseen here.
        for (const GridRect& c : claims) overlapping = overlapping || overlaps(w, c);
        EXPECT_EQ(index.free(w), !overlapping) << w.x << "," << w.y << " " << w.w << "x" << w.h;
    }
}
