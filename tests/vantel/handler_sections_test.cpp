// A panel's fold-out section moved by a drag of its corner through the window handler: which edge
// the drag picks, what it stores, and that the panel's body stays where it was.
#include <gtest/gtest.h>

#include <optional>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_window.hpp"
#include "vantel/layout/panel_map.hpp"

namespace {

using namespace vantel_test;
using vantel::input::MouseButton;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamValue;
using vantel_panel_decl::grid::GridRect;
using vantel_panel_decl::orient::Edge;

// Bases are built in the order they are listed, so Engined comes before HandlerRig, whose
// constructor takes links and the address of clock.
struct Rig : Engined, HandlerRig {
    Rig() : HandlerRig("handler_sections", 2, Serve::Thread, vantel_test_support::kRate, std::move(links), &clock) {
        // A Clipper, whose section is three cells deep and may open on every edge, alone in the
        // middle of the canvas.
        handler.load_world(project_of({{1, K::Clipper, 10, 10}}, {}));
        (void)handler.take_assignment();
        // Loading may leave its own mark. With it cleared, a dirty_since seen later comes from
        // what the test did.
        handler.document().dirty_since.reset();
    }
    const vantel::layout::module_panel::ModulePanel& panel() { return handler.world().panels.at(M(1)); }
    std::optional<Edge> placement() { return panel().section->placement; }
    // Reads the stored layout parameter rather than the panel, so a test can check that both hold
    // the same placement.
    std::optional<ParamValue> stored() { return handler.world().params.get_layout_param(M(1), LayoutParamId{0}); }
    // The panel's cells less its open section's.
    GridRect body() {
        // The body is worked out from the claimed cell and footprint, both of which include an
        // open section. A closed section takes nothing off.
        const auto& p = panel();
        const auto cell = *p.placement.claimed_cell();
        std::int32_t x = cell.x, y = cell.y, w = p.footprint.w, h = p.footprint.h;
        const std::int32_t depth = p.section->depth;
        // A section at the head or leading side pushes the body's origin in as well as shrinking
        // it; at the tail or trailing side it only shrinks it. With depth 3, a Head opening that
        // moves the claimed x from 10 to 7 and adds 3 to the width comes back to x 10 and the
        // closed width.
        if (const auto edge = p.section->placement) switch (*edge) {
                case Edge::Head: x += depth, w -= depth; break;
                case Edge::Tail: w -= depth; break;
                case Edge::LeadSide: y += depth, h -= depth; break;
                case Edge::TrailSide: h -= depth; break;
            }
        return GridRect{x, y, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
    }
    void point_at(vantel::test::RecordingWindow& window, float x, float y) {
        const auto& v = handler.view();
        // Turns canvas units into window pixels with the current view: at pan 100 and zoom 2,
        // canvas 150 becomes pixel 100.
        handler.on_mouse_move_impl(window, (x - v.pan.x) * v.zoom, (y - v.pan.y) * v.zoom);
    }
    // A Left drag of a top corner of the panel by (dx, dy) canvas units.
    void drag_corner(bool right, float dx, float dy) {
        vantel::test::RecordingWindow window;
        // Copied before the press, so the drag ends at exactly (dx, dy) from its start even if the
        // panel changes meanwhile.
        const auto rect = *panel().rect();
        const float x = right ? rect.x + rect.w - 2.0f : rect.x + 2.0f;
        const float y = rect.y + 2.0f;
        point_at(window, x, y);
        // Guards the back() below, which needs at least one call. A failed ASSERT leaves only this
        // helper; the calling test runs on.
        ASSERT_FALSE(window.calls.empty());
        EXPECT_EQ(window.calls.back().icon, right ? vantel::test::RecordingWindow::CursorIcon::NorthEastResize
                                                  : vantel::test::RecordingWindow::CursorIcon::NorthWestResize);
        handler.on_mouse_button_down_impl(window, MouseButton::left());
        ASSERT_TRUE(handler.dragging() && std::holds_alternative<vantel::Dragging::Section>(handler.dragging()->v));
        point_at(window, x + dx, y + dy);
        handler.on_mouse_button_up_impl(window, MouseButton::left());
        EXPECT_FALSE(handler.dragging());
    }
};

// Zero is kept for a closed section, so an edge is stored as its enum value plus one: LeadSide,
// value 2, is stored as 3.
std::uint8_t wire(std::optional<Edge> edge) { return edge ? static_cast<std::uint8_t>(*edge) + 1 : 0; }

TEST(HandlerSections, ACornerDragPicksTheEdgeItPointsAtAndTheBodyStaysPut) {
    struct Case {
        const char* what;
        std::optional<Edge> start;
        bool right;
        // Canvas units, with y growing downward: a dy of -12 is an upward drag.
        float dx, dy;
        std::optional<Edge> want;
    } cases[] = {
        {"11 units decide nothing", std::nullopt, true, 11, 0, std::nullopt},
        {"12 units open it", std::nullopt, true, 12, 0, Edge::Tail},
        {"upward from a top corner", std::nullopt, true, 0, -12, Edge::LeadSide},
        {"equal scores go to the main axis", std::nullopt, false, -12, -12, Edge::Head},
        {"inward closes", Edge::Tail, true, -20, 5, std::nullopt},
        {"across to the other end", Edge::Tail, false, -30, 0, Edge::Head},
        {"from the top to the tail", Edge::LeadSide, true, 20, 0, Edge::Tail},
        {"from the head up to the top", Edge::Head, false, 5, -30, Edge::LeadSide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rig for each case, so no placement or dirty mark carries over from the one
        // before.
        Rig rig;
        const GridRect closed = rig.body();
        if (c.start) rig.handler.place_section(M(1), c.start);
        ASSERT_EQ(rig.placement(), c.start);
        ASSERT_EQ(rig.body(), closed) << "opening it kept the body";
        // Opening the starting edge may mark the document, so the mark is cleared again before the
        // drag under test.
        rig.handler.document().dirty_since.reset();

        rig.drag_corner(c.right, c.dx, c.dy);
        EXPECT_EQ(rig.placement(), c.want);
        EXPECT_EQ(rig.body(), closed);
        // Only a changed placement may store a value and mark the document. The 11 unit drag ends
        // as it began, closed, and must leave no mark.
        if (c.want != c.start) {
            EXPECT_EQ(rig.stored(), (ParamValue{ParamValue::U8{wire(c.want)}}));
            EXPECT_TRUE(rig.handler.document().dirty_since);
        } else {
            EXPECT_FALSE(rig.handler.document().dirty_since);
        }
    }
}

TEST(HandlerSections, TailToHeadShiftsThePanelByTheSectionsDepth) {
    Rig rig;
    rig.handler.place_section(M(1), Edge::Tail);
    const auto at_tail = *rig.panel().placement.claimed_cell();
    const auto size = rig.panel().footprint;
    rig.handler.place_section(M(1), Edge::Head);
    EXPECT_EQ(rig.panel().footprint, size);
    const auto at_head = *rig.panel().placement.claimed_cell();
    // The body stays put, so the claimed cell moves left by the whole depth: 3 cells give a
    // difference of -3. The cast comes before the minus so that the negation is signed.
    EXPECT_EQ(at_head.x - at_tail.x, -static_cast<std::int32_t>(rig.panel().section->depth));
    EXPECT_EQ(at_head.y, at_tail.y);
}

TEST(HandlerSections, TheToggleOpensOnTheFirstEdgeAndClosesAgain) {
    Rig rig;
    const GridRect closed = rig.body();
    rig.handler.toggle_section(M(1));
    // Every edge allowed: the side that leads comes first.
    EXPECT_EQ(rig.placement(), Edge::LeadSide);
    EXPECT_EQ(rig.stored(), (ParamValue{ParamValue::U8{3}}));
    rig.handler.toggle_section(M(1));
    EXPECT_EQ(rig.placement(), std::nullopt);
    // Closing writes an explicit 0 instead of removing the parameter.
    EXPECT_EQ(rig.stored(), (ParamValue{ParamValue::U8{0}}));
    EXPECT_EQ(rig.body(), closed);
    // A module without a section, or none at all, is left alone.
    rig.handler.toggle_section(M(9));
    // The project holds only M(1), so M(9) names no module. No expectation follows: the test
    // passes if both calls return without throwing.
    rig.handler.drag_section(M(9), Edge::Tail, true, 40, 0);
}

}  // namespace
