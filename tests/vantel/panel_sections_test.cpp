/*
 * Checks the geometry behind a panel's attachable section and its resize grip. The section tests
 * turn corner drags into an edge to open or close, compute how far the origin moves, and find the
 * corner under a point. The resize tests snap a pointer to a step, place a preview and commit the
 * chosen steps. Panels are built by hand without a placement, because the hit tests take the
 * origin as an argument.
 */
#include <gtest/gtest.h>

#include "vantel/layout/panel_map.hpp"
#include "vantel_dsp/layout_ctx.hpp"

using namespace vantel::layout::module_panel;
using vantel::graphics::Point;
using vantel_panel_decl::edge_set::EdgeSet;
using vantel_panel_decl::orient::Edge;
using K = SectionDrag::Kind;

namespace {

// A default ModulePanel has no section, which is why the tests below use one for the case without
// handles.
ModulePanel with_section(EdgeSet edges, float w = 100, float h = 80) {
    ModulePanel p;
    p.section = vantel::layout::descriptor::PanelSection{{}, 3, edges, std::nullopt};
    p.size = {w, h};
    return p;
}

// A panel whose main axis runs from 2 to 3 cells (56 and 88 units), optionally its cross axis
// too.
ModulePanel resizable(bool cross, bool top) {
    ModulePanel p;
    p.size = {88, 120};
    ResizeSpec spec;
    // The sizes are listed from the lowest step up: 56 units is step 2 and 88 is step 3. The last
    // number is the current step, which commit compares against.
    spec.axes.main = ResizeSteps{{56, 88}, vantel_core::param::LayoutParamId{0}, 2, 3, 2};
    if (cross) spec.axes.cross = ResizeSteps{{56, 88, 120}, vantel_core::param::LayoutParamId{1}, 2, 4, 4};
    spec.handle_size = 16;
    spec.mirrored = top;
    p.resize = spec;
    return p;
}

}  // namespace

// The longer part of a drag picks the horizontal or vertical edge of the corner; moving outward
// opens and moving inward closes. Both parts count toward the minimum length: (10, 10) is decided
// at about 14.1 units, while 11.9 along one axis is too short.
TEST(PanelSections, CornerDragsDecideTheirEdge) {
    struct Case {
        Edge horizontal;
        bool top;
        EdgeSet allowed;
        float dx, dy;
        SectionDrag want;
    } cases[] = {
        {Edge::Head, true, EdgeSet::all(), 11.9f, 0, {}},                    // too short
        {Edge::Head, true, EdgeSet::all(), -20, -5, {K::Open, Edge::Head}},  // 20 against 5
        {Edge::Head, true, EdgeSet::all(), -5, -20, {K::Open, Edge::LeadSide}},
        {Edge::Head, true, EdgeSet::all(), -10, -10, {K::Open, Edge::Head}},  // a tie is horizontal
        {Edge::Head, true, EdgeSet::all(), 10, 10, {K::Close, Edge::Head}},
        {Edge::Head, true, EdgeSet::of(Edge::Tail), -20, -5, {}},  // not allowed: undecided
        {Edge::Tail, false, EdgeSet::all(), 3, 30, {K::Open, Edge::TrailSide}},
    };
    for (const auto& c : cases) {
        const SectionDrag got = section_drag_target(c.horizontal, c.top, c.allowed, c.dx, c.dy);
        EXPECT_EQ(got.kind, c.want.kind) << c.dx << ", " << c.dy;
        // The edge is compared for Open alone, so the edge given in the Close row is not checked.
        if (got.kind == K::Open) {
            EXPECT_EQ(got.edge, c.want.edge) << c.dx << ", " << c.dy;
        }
    }
}

// Sizes are in cells, before and after the change. The origin is the top left corner, so a section
// on Head or LeadSide moves it by the section's depth, while one on Tail or TrailSide leaves it
// alone. Going from Head to LeadSide at depth 3 combines closing, +3 across, with opening, -3
// down.
TEST(PanelSections, OriginShiftsKeepTheFarEdgeInPlace) {
    struct Case {
        std::optional<Edge> from, to;
        std::uint16_t w, h, w1, h1;
        std::array<std::int32_t, 2> want;
    } cases[] = {
        {Edge::Head, std::nullopt, 10, 4, 7, 4, {3, 0}},   // closing on the left
        {std::nullopt, Edge::Head, 7, 4, 10, 4, {-3, 0}},  // opening there again
        {Edge::Tail, std::nullopt, 10, 4, 7, 4, {0, 0}},
        {std::nullopt, Edge::Tail, 7, 4, 10, 4, {0, 0}},
        {Edge::LeadSide, std::nullopt, 5, 9, 5, 6, {0, 3}},
        {Edge::Head, Edge::LeadSide, 10, 4, 7, 7, {3, -3}},  // moved from the left to the top
    };
    for (const auto& c : cases)
        EXPECT_EQ(section_origin_shift_cells(3, c.from, c.to, c.w, c.h, c.w1, c.h1), c.want)
            << c.w << "x" << c.h << " -> " << c.w1 << "x" << c.h1;
    // Two cells deep from the tail to the head, the size unchanged: two cells toward the head.
    EXPECT_EQ(section_origin_shift_cells(2, Edge::Tail, Edge::Head, 8, 4, 8, 4), (std::array<std::int32_t, 2>{-2, 0}));
}

TEST(PanelSections, WedgesAndCornersFollowTheAllowedEdges) {
    const ModulePanel all = with_section(EdgeSet::all());
    // The arguments choose right and top, so this is the bottom right corner, and the diagonal
    // points out of the panel.
    const auto wedge = all.section_handle(true, false);
    ASSERT_TRUE(wedge);
    EXPECT_EQ(wedge->corner, (Point{100, 80}));
    EXPECT_EQ(wedge->diagonal, (Point{1, 1}));
    EXPECT_EQ(wedge->leg, 12.0f);
    const ModulePanel head_only = with_section(EdgeSet::of(Edge::Head));
    // The top right corner touches neither allowed edge. The bottom left one touches Head, and one
    // allowed edge is enough for a handle.
    EXPECT_FALSE(head_only.section_handle(true, true));
    EXPECT_TRUE(head_only.section_handle(false, false));
    EXPECT_FALSE(ModulePanel{}.section_handle(false, false));

    // With this origin the panel covers 10 to 110 across and 10 to 90 down. The point (14, 14) is
    // 4 + 4 = 8 units in, within the wedge's leg of 12; (18, 18) is 8 + 8 = 16, beyond it.
    const Point origin{10, 10};
    EXPECT_EQ(all.section_corner_at({14, 14}, origin), SectionCorner::TopLeft);
    EXPECT_EQ(all.section_corner_at({106, 14}, origin), SectionCorner::TopRight);
    EXPECT_FALSE(all.section_corner_at({18, 18}, origin));  // 16 units in
    EXPECT_FALSE(all.section_corner_at({9, 12}, origin));   // outside
    EXPECT_FALSE(head_only.section_corner_at({106, 14}, origin));
}

TEST(PanelResize, GripsSnapsAndPreviewOffsets) {
    const ModulePanel main = resizable(false, false);
    // Zero is a real grip value here; a panel without a resize spec returns an empty optional
    // instead.
    EXPECT_EQ(main.resize_grip(), 0);
    EXPECT_EQ(resizable(true, false).resize_grip(), 2);
    EXPECT_EQ(resizable(true, true).resize_grip(), 3);
    EXPECT_FALSE(ModulePanel{}.resize_grip());

    // 72 lies midway between 56 and 88 and goes to the larger step. Pointers beyond either end
    // stay at the first or last step.
    for (const auto& [x, want] : {std::pair{60.0f, 2}, {72.0f, 3}, {500.0f, 3}, {-50.0f, 2}})
        EXPECT_EQ(main.snap_steps_for_mouse({x, 0})->main, want) << x;
    // A top grip measures from the bottom edge: 10 from the top of 120 is 110, nearest 120.
    EXPECT_EQ(resizable(true, true).snap_steps_for_mouse({0, 10})->cross, 4);
    // Without mirroring the same pointer is measured from the top, and 10 is nearest 56, the
    // lowest step.
    EXPECT_EQ(resizable(true, false).snap_steps_for_mouse({0, 10})->cross, 2);

    // The grip corner itself hits, one unit outside the panel does not.
    const Point origin{0, 0};
    EXPECT_TRUE(main.is_point_in_resize_handle({88, 120}, origin));
    EXPECT_FALSE(main.is_point_in_resize_handle({89, 120}, origin));
    // The mirrored grip sits at the top right: (84, 4) is 4 units from both edges, inside the
    // handle size of 16.
    EXPECT_TRUE(resizable(true, true).is_point_in_resize_handle({84, 4}, origin));
    EXPECT_FALSE(ModulePanel{}.is_point_in_resize_handle({88, 120}, origin));

    ModulePanel top = resizable(true, true);
    // The callback returns a fixed frame 56 units high whatever steps it is given, so the offset
    // below depends only on the two heights.
    top.resize->preview =
        std::make_shared<const ResizePreview>([](const DraggedAxes&, const vantel_dsp::layout_ctx::UiConcepts&) {
            PanelSkeleton s;
            s.frame = {0, 0, 88, 56};
            return s;
        });
    const auto frame = top.resize_preview({2, 2}, {});
    ASSERT_TRUE(frame);
    // A top grip keeps the bottom edge in place, so the preview starts 120 - 56 = 64 units lower.
    EXPECT_EQ(frame->offset, (Point{0, 64}));
    EXPECT_EQ(frame->steps, (DraggedAxes{2, 2}));
}

// commit returns one write for each axis whose step differs from the current one, and stores the
// new step. Steps 2 and 4 are already current, so the first call returns nothing.
TEST(PanelResize, CommitWritesWhatChangedMainFirst) {
    ResizeSpecAxes both = resizable(true, false).resize->axes;
    EXPECT_TRUE(both.commit({2, 4}).empty());
    EXPECT_EQ(both.commit({3, 2}), (std::vector<ResizeWrite>{{vantel_core::param::LayoutParamId{0}, 3},
                                                             {vantel_core::param::LayoutParamId{1}, 2}}));
    EXPECT_EQ(both.main->current, 3);
    // An empty step leaves its axis alone. Cross goes from the 2 stored by the previous commit to
    // 3.
    EXPECT_EQ(both.commit({std::nullopt, 3}), (std::vector<ResizeWrite>{{vantel_core::param::LayoutParamId{1}, 3}}));
    // A spec of the main axis alone ignores a cross step.
    ResizeSpecAxes main = resizable(false, false).resize->axes;
    EXPECT_TRUE(main.commit({std::nullopt, 3}).empty());
    // Main changes from 2 to 3 and gives the single write; the cross step is dropped.
    EXPECT_EQ(main.commit({3, 3}).size(), 1u);
}
