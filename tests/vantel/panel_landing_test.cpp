/*
 * Moves a module panel through its placement states (unplaced, settled on a cell, dragged,
 * landing) and checks where it stands after each change. PanelManipulator works on the panel it
 * was built with, so the tests call the manipulator and read the outcome from the panel. land sets
 * a target cell, and advance_landing then moves one time step per call and returns that step's
 * displacement, or nothing once the panel is settled.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/expect_fatal.hpp"
#include "vantel/layout/panel_build.hpp"
#include "vantel_core/fatal.hpp"

using vantel::graphics::Point;
using vantel::layout::module_panel::landing_spring;
using vantel::layout::module_panel::ModulePanel;
using vantel::layout::module_panel::PanelManipulator;
using vantel::layout::module_panel::PanelPlacement;
using vantel_dsp::modules::ModuleDiscriminants;
using vantel_panel_decl::grid::GridPos;

namespace {

// Writes the placement directly, so a test can start from a known cell without a drag or landing.
// x and y are cells, not units.
ModulePanel settled_at(std::int32_t x, std::int32_t y) {
    ModulePanel p = ModulePanel::for_module(ModuleDiscriminants::Vca, vantel_core::ids::ModuleId{4}, 9);
    p.placement.v = PanelPlacement::Settled{{x, y}};
    return p;
}

}  // namespace

TEST(PanelRecord, FreshPanelHasNothingAndSettledOnesStandAtTheirCell) {
    const ModulePanel fresh = ModulePanel::for_module(ModuleDiscriminants::Vca, vantel_core::ids::ModuleId{4}, 9);
    EXPECT_TRUE(fresh.ports.empty());
    EXPECT_FALSE(fresh.layout);
    EXPECT_FALSE(fresh.pos());
    EXPECT_EQ(fresh.kind, ModuleDiscriminants::Vca);
    EXPECT_EQ(fresh.incarnation, 9u);
    // A cell is 32 units wide and high, so cell (-1, 2) stands at (-32, 64); negative cells are
    // valid.
    EXPECT_EQ(settled_at(-1, 2).pos(), (Point{-32, 64}));

    ModulePanel dragged = settled_at(1, 1);
    PanelManipulator(dragged).begin_drag();
    // The free position comes first, then the claimed cell. Cell (3, 0) would stand at (96, 0), so
    // the checks below tell the two apart.
    PanelManipulator(dragged).drag_to(100, 7, 3, 0);
    EXPECT_EQ(dragged.pos(), (Point{100, 7}));
    EXPECT_EQ(dragged.placement.claimed_cell(), (GridPos{3, 0}));
}

TEST(PanelLanding, OwnCellDropSettlesAtOnce) {
    ModulePanel p = settled_at(2, 3);
    PanelManipulator m(p);
    m.land(2, 3, landing_spring());
    // Even a landing of zero length enters Landing; it takes one step to settle it, and that step
    // returns a zero displacement rather than nothing.
    ASSERT_TRUE(std::holds_alternative<PanelPlacement::Landing>(p.placement.v));
    EXPECT_EQ(m.advance_landing(1.0f / 60.0f), (Point{0, 0}));
    EXPECT_TRUE(std::holds_alternative<PanelPlacement::Settled>(p.placement.v));
    // Settled panels are not landing: nothing moves.
    EXPECT_FALSE(m.advance_landing(1.0f / 60.0f));
}

TEST(PanelLanding, ThirtyTwoUnitsSettleAfterThirtyFourStepsWithoutPassingAndTheStepsSumToTheWay) {
    ModulePanel p = settled_at(0, 0);
    PanelManipulator m(p);
    m.land(1, 0, landing_spring());
    float sum = 0.0f;
    int steps = 0;
    // The limit of 1000 ends the loop if the spring never settles.
    while (std::holds_alternative<PanelPlacement::Landing>(p.placement.v) && steps < 1000) {
        const auto d = m.advance_landing(1.0f / 60.0f);
        ASSERT_TRUE(d);
        sum += d->x;
        ++steps;
        EXPECT_LE(p.pos()->x, 32.0f) << "step " << steps;
    }
    // 34 steps of 1/60 s are about 0.57 s. Changing the spring or the condition for settling can
    // change this count.
    EXPECT_EQ(steps, 34);
    EXPECT_EQ(p.pos(), (Point{32, 0}));
    // The last step's displacement has to include whatever brings the panel exactly onto its cell,
    // or the sum would fall short of 32.
    EXPECT_NEAR(sum, 32.0f, 1e-4f);
}

TEST(PanelLanding, RetargetKeepsTheVelocitySoTheGlideSlowsThenReverses) {
    ModulePanel p = settled_at(0, 0);
    PanelManipulator m(p);
    m.land(4, 0, landing_spring());
    // Glide until the panel has passed cell 2 on its way right, then drop it there.
    float last = 0.0f;
    while (p.pos()->x <= 64.0f) last = m.advance_landing(1.0f / 60.0f)->x;
    ASSERT_GT(last, 0.0f);
    const float at = p.pos()->x;
    // The panel is already right of 64, where cell 2 stands, but still has its speed toward cell 4
    // at 128. Landing again mid-glide replaces the target and keeps position and velocity.
    m.land(2, 0, landing_spring());
    EXPECT_EQ(std::get<PanelPlacement::Landing>(p.placement.v).target, (GridPos{2, 0}));
    EXPECT_EQ(p.pos()->x, at);  // no jump
    const float first = m.advance_landing(1.0f / 60.0f)->x;
    EXPECT_GT(first, 0.0f);  // still moving right,
    EXPECT_LT(first, last);  // slower
    float d = first;
    // Stops at the first step that no longer moves right, within half a second of simulated time.
    for (int i = 0; i < 30 && d > 0.0f; ++i) d = m.advance_landing(1.0f / 60.0f)->x;
    EXPECT_LT(d, 0.0f);  // and back
}

TEST(PanelLanding, BeginDragTakesTheHeldCellAndWrongStatesAreFatal) {
    ModulePanel p = settled_at(0, 0);
    PanelManipulator m(p);
    m.land(5, 1, landing_spring());
    m.advance_landing(1.0f / 60.0f);
    m.begin_drag();  // abandons the glide at its target
    // One step into the glide the panel is still far from cell (5, 1), yet the drag starts from
    // that cell: 5 * 32 = 160 and 1 * 32 = 32.
    EXPECT_EQ(p.pos(), (Point{160, 32}));

    ModulePanel unplaced = ModulePanel::for_module(ModuleDiscriminants::Vca, vantel_core::ids::ModuleId{4}, 0);
    PanelManipulator u(unplaced);
    EXPECT_FATAL(u.begin_drag(), "begin_drag on an unplaced panel");
    EXPECT_FATAL(u.land(0, 0, landing_spring()), "land on an unplaced panel");
    ModulePanel resting = settled_at(0, 0);
    // The expected message also names the state the panel was in, here Settled with its cell.
    EXPECT_FATAL(PanelManipulator(resting).drag_to(1, 1, 0, 0),
                 "drag_to on a panel that is not being dragged: Settled(0, 0)");
}

TEST(PanelLanding, ReversePortsFlipsTheFlowAndForgetsTheMotions) {
    using vantel::widgets::port_dynamic::PortMotion;
    ModulePanel p = settled_at(0, 0);
    PortMotion moving;
    moving.state = PortMotion::State::Clockwise;
    // Seeds one motion so that the reversal has something to clear.
    p.view.motions.insert({p.module, vantel::widgets::port_handle::SignalOut{0}}, moving);
    PanelManipulator(p).reverse_ports();
    EXPECT_EQ(p.port_flow, vantel_panel_decl::orient::PortFlow::Reversed);
    EXPECT_EQ(p.view.motions.size(), 0u);
    EXPECT_EQ(p.view.motions.animating(), 0u);
    // A second reversal restores the first flow.
    PanelManipulator(p).reverse_ports();
    EXPECT_EQ(p.port_flow, vantel_panel_decl::orient::PortFlow::Forward);
    EXPECT_EQ(p.view.motions.size(), 0u);
}
