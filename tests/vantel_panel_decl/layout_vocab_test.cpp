/*
 * Checks the arithmetic and small value types that panels are laid out with: grid cells to pixels
 * and back, edge sets, the edge a section opens on and its stored code, and the pixel windows of a
 * row. The tests share no state, and the longer ones run tables of inputs and expected results.
 * Pixel measures are compared with EXPECT_EQ, without a tolerance, so a change in rounding shows
 * here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel_panel_decl/edge_set.hpp"
#include "vantel_panel_decl/grid.hpp"
#include "vantel_panel_decl/row.hpp"
#include "vantel_panel_decl/section.hpp"

using namespace vantel_panel_decl;
using edge_set::EdgeSet;
using orient::Edge;
using orient::PortFlow;
using vantel_core::param::ParamValue;

namespace {
// The set grows through the result of with, assigned back on each turn; an empty list gives the
// empty set.
EdgeSet set_of(std::initializer_list<Edge> edges) {
    EdgeSet s;
    for (Edge e : edges) s = s.with(e);
    return s;
}
}  // namespace

// A run of n cells, n at least 1, spans 32n - 8 px: 24 for each cell and 8 between neighbours, so
// 3 cells take 3*24 + 2*8 = 88. No cells take 0, not -8.
TEST(Grid, CellMeasureBothWays) {
    struct Case {
        std::uint32_t n;
        float px;
    } measures[] = {{0, 0}, {1, 24}, {2, 56}, {3, 88}, {6, 184}, {12, 376}, {52, 1656}};
    for (const auto& c : measures) EXPECT_EQ(grid::cells_px(c.n), c.px) << c.n;

    // The way back rounds up to the smallest count that covers the width: 56 fits 2 cells, 57
    // needs 3. The count stays between 1 and 65535, so zero and negative widths still give one
    // cell and 1e9 stops at the 16-bit maximum.
    struct Least {
        float px;
        std::uint16_t n;
    } least[] = {{-5, 1},  {0, 1},   {24, 1},   {24.5f, 2}, {56, 2},    {57, 3},      {93, 4},
                 {184, 6}, {196, 7}, {354, 12}, {1498, 48}, {1640, 52}, {1e9f, 65535}};
    for (const auto& c : least) EXPECT_EQ(grid::cells_for_px(c.px), c.n) << c.px;
}

TEST(Grid, PortSpanAndShownForms) {
    using grid::PortFootprint;
    // Each of these ports adds 16 to a base of 8, so 8 + 3*16 = 56; with no ports the base alone
    // remains.
    std::vector<PortFootprint> narrow(3, PortFootprint{0, false});
    EXPECT_EQ(grid::port_span_px(narrow), 56.0f);
    EXPECT_EQ(grid::port_span_px({}), 8.0f);
    std::vector<PortFootprint> mixed{{0, true}, {1, true}, {2, true}, {2, false}};
    EXPECT_EQ(grid::port_span_px(mixed), 8.0f + 16 + 16 + 24 + 16);

    EXPECT_EQ(fmt::format("{}", grid::GridPos{12, -3}), "GridPos { x: 12, y: -3 }");
    // x decides before y: 1 < 2 settles it although 9 > 0.
    EXPECT_LT((grid::GridPos{1, 9}), (grid::GridPos{2, 0}));
}

TEST(EdgeSets, FlowIterationAndShownForm) {
    // Reversed swaps Head and Tail and leaves the sides alone, so the full set maps onto itself.
    EXPECT_EQ(orient::edges(PortFlow::Reversed, set_of({Edge::Head, Edge::LeadSide})),
              set_of({Edge::Tail, Edge::LeadSide}));
    EXPECT_EQ(orient::edges(PortFlow::Reversed, EdgeSet::all()), EdgeSet::all());
    EXPECT_EQ(orient::edges(PortFlow::Reversed, set_of({Edge::Tail})), set_of({Edge::Head}));
    EXPECT_EQ(orient::edges(PortFlow::Forward, set_of({Edge::Head})), set_of({Edge::Head}));

    std::vector<Edge> seen;
    // Iteration follows a fixed edge order, not the order of adding: TrailSide goes in first and
    // comes out last.
    for (Edge e : set_of({Edge::TrailSide, Edge::Head, Edge::LeadSide})) seen.push_back(e);
    EXPECT_EQ(seen, (std::vector<Edge>{Edge::Head, Edge::LeadSide, Edge::TrailSide}));
    EXPECT_EQ(EdgeSet{}.begin(), EdgeSet{}.end());

    EXPECT_EQ(fmt::format("{}", set_of({Edge::Head, Edge::LeadSide})), "EdgeSet(5)");
    EXPECT_EQ(orient::edge_from_name("LeadSide"), Edge::LeadSide);
    EXPECT_EQ(orient::edge_from_name("leadside"), std::nullopt);
}

TEST(Sections, OpeningEdgeAndPlacementCodes) {
    // The choice is not simply the first edge in iteration order: LeadSide wins over Head, though
    // Head is iterated first.
    EXPECT_EQ(section::opens_at(set_of({Edge::Head, Edge::LeadSide})), Edge::LeadSide);
    EXPECT_EQ(section::opens_at(set_of({Edge::Tail, Edge::TrailSide})), Edge::Tail);
    EXPECT_EQ(section::opens_at(set_of({Edge::TrailSide})), Edge::TrailSide);
    EXPECT_FATAL(section::opens_at(EdgeSet{}), "a section has an edge to open on");

    constexpr section::SectionDecl decl{{0}, 3, EdgeSet::all()};
    EXPECT_EQ(decl.on(set_of({Edge::LeadSide})).edges, set_of({Edge::LeadSide}));
    EXPECT_FATAL(decl.on(EdgeSet{}), "a section needs an edge to open on");

    using section::SectionPlacement;
    struct Case {
        std::optional<ParamValue> value;
        SectionPlacement want;
    } cases[] = {
        {std::nullopt, SectionPlacement::Closed{}},
        {ParamValue::U8{0}, SectionPlacement::Closed{}},
        {ParamValue::U8{1}, SectionPlacement::Open{Edge::Head}},
        {ParamValue::U8{2}, SectionPlacement::Open{Edge::Tail}},
        {ParamValue::U8{3}, SectionPlacement::Open{Edge::LeadSide}},
        {ParamValue::U8{4}, SectionPlacement::Open{Edge::TrailSide}},
        {ParamValue::U8{9}, SectionPlacement::Closed{}},
    };
    for (const auto& c : cases) {
        // An absent value is passed as a null pointer and reads as Closed, as does the unknown
        // code 9.
        auto got = section::placement_from_layout_value(c.value ? &*c.value : nullptr);
        EXPECT_EQ(got, c.want);
        // The code written back reads as the same placement.
        ParamValue code = ParamValue::U8{section::placement_code(got)};
        // Placements are compared, not codes, so 9 need not be written back as 9.
        EXPECT_EQ(section::placement_from_layout_value(&code), got);
    }
    // The type is checked as well as the number: 1 would be a valid code as a U8.
    ParamValue wrong = ParamValue::U16{1};
    EXPECT_FATAL(section::placement_from_layout_value(&wrong), "a section placement is a U8 code, got U16(1)");
    EXPECT_EQ(fmt::format("{}", SectionPlacement(SectionPlacement::Open{Edge::LeadSide})), "Open(LeadSide)");
    EXPECT_EQ(fmt::format("{}", SectionPlacement()), "Closed");
}

// A window is a start and a width. In the first case 100 - 2*4 - 8 - 30 leaves 54 for the flexible
// item, which starts at 4 + 30 + 8 = 42; two flexible items halve 84 into 42 each. At a total of 6
// nothing is left, so widths stop at 0 while starts still advance by the spacing. With fixed items
// only, the spare 70 stays unused.
TEST(Rows, WindowsShareWhatFixedItemsLeave) {
    using row::PxWindow;
    using row::RowItem;
    struct Case {
        float total, margin, spacing;
        std::array<RowItem, 2> items;
        std::array<PxWindow, 2> want;
    } cases[] = {
        {100, 4, 8, {RowItem::Fixed{30}, RowItem::Flex{}}, {{{4, 30}, {42, 54}}}},
        {100, 4, 8, {RowItem::Flex{}, RowItem::Flex{}}, {{{4, 42}, {54, 42}}}},
        {6, 4, 8, {RowItem::Flex{}, RowItem::Flex{}}, {{{4, 0}, {12, 0}}}},
        {100, 0, 0, {RowItem::Fixed{10}, RowItem::Fixed{20}}, {{{0, 10}, {10, 20}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(row::row_windows<2>(c.total, c.margin, c.spacing, c.items), c.want);
}
