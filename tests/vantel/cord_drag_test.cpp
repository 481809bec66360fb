// Cords dragged out of ports and dropped through the window handler's pointer path, the target
// search on the drawn ports, and the cord operations under them: attaching with the default
// gains, the refused loops, connecting by addresses, detaching and pruning.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <variant>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/recording_window.hpp"
#include "vantel/canvas/cord_target.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/layout/port_positioner.hpp"
#include "vantel/patch/prune.hpp"

using namespace vantel_test;
using vantel::Dragging;
using vantel::graphics::Point;
using vantel::input::MouseButton;
using vantel_core::ids::CordId;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::Direction;
using vantel_core::ids::ModuleId;
namespace ph = vantel::widgets::port_handle;
namespace target = vantel::canvas::cord_target;
using ph::PortHandle;

namespace {

// The handle helpers build their values by hand and look nothing up, so a test can name a port
// that isn't drawn, as out(1, 5) does among the detach cases.
PortHandle out(std::uint64_t m, std::uint64_t p = 0) { return {M(m), ph::SignalOut{p}}; }
PortHandle in(std::uint64_t m, std::uint64_t p = 0) { return {M(m), ph::SignalIn{p, ph::SingleSource{}}}; }
// A slot is identified by the output that feeds it, not by its place in a row: slot(3, 1, 1) is
// the slot on input 1 of module 3 holding the cord from output 0 of module 1. Replace that cord
// with one from module 2 and the handle becomes slot(3, 1, 2).
PortHandle slot(std::uint64_t m, std::uint64_t p, std::uint64_t from, std::uint64_t from_out = 0) {
    return {M(m), ph::SignalIn{p, ph::MultiSlot{OutputAddr{M(from), {from_out}}}}};
}
// The free place of an input that takes several cords. It carries no source, so it names the input
// without naming a cord.
PortHandle vacancy(std::uint64_t m, std::uint64_t p) { return {M(m), ph::SignalIn{p, ph::Vacancy{}}}; }
PortHandle hold_out(std::uint64_t m) { return {M(m), ph::VoiceHold{Direction::Out, 0}}; }

using Cords = std::map<CordId, float>;

// A headless handler over a patch whose ports stand where the frame would put them.
struct Rig {
    HandlerRig rig;
    vantel::test::RecordingWindow window;

    explicit Rig(const vantel::project::Project& project) : rig("cord_drag", 1, Serve::Test) {
        h().load_world(project);
        (void)rig.waiting();
        // Comes after load_world, since it walks the panels and cords that the load has put in the
        // world.
        settle();
    }
    vantel::MyWindowHandler& h() { return rig.handler; }
    vantel::world::World& w() { return h().world(); }

    // The ports placed and at rest, the cords on them.
    void settle() {
        // The order matters: positions are computed from the panels and cords, the ports are then
        // brought to rest, and the cord ends are read from the panels last. Refreshing the cords
        // earlier would leave them ending where the ports stood before.
        vantel::layout::port_positioner::Positioner positioner;
        positioner.recompute_positions(w().panels, w().cords, nullptr);
        for (auto& [id, panel] : w().panels) panel.settle_ports();
        w().cords.refresh_endpoints(w().panels);
        // The positions have just been recomputed by hand, so the flag must not claim that this is
        // still to be done.
        w().positions_dirty = false;
    }
    Point end_of(const PortHandle& handle) {
        const auto end = target::drawn_end(w().panels.at(handle.module), handle);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. A port that isn't drawn fails the test here, and the origin is returned
        // so that the caller can go on.
        EXPECT_TRUE(end) << "the port is drawn";
        return end ? end->position : Point{};
    }
    void pointer_at(Point canvas) {
        const auto& view = h().view();
        // The handler takes window coordinates, so the canvas point is shifted by the pan and then
        // scaled: with a pan of 100 and a zoom of 2, canvas x 150 is sent as 100.
        h().on_mouse_move_impl(window, (canvas.x - view.pan.x) * view.zoom, (canvas.y - view.pan.y) * view.zoom);
    }
    // A Left drag from the port's end to `to` (canvas units), let go with Shift held or not.
    void drag(const PortHandle& from, Point to, bool shift = false) {
        // The press carries no position of its own, so the pointer has to stand on the port before
        // the button goes down.
        pointer_at(end_of(from));
        h().on_mouse_button_down_impl(window, MouseButton::left());
        // dragging() is tested before it is dereferenced. A failure here leaves drag() but not the
        // test that called it, so the caller's own checks still run.
        ASSERT_TRUE(h().dragging() && std::holds_alternative<Dragging::Cord>(h().dragging()->v));
        ASSERT_TRUE(h().drag_cord);
        pointer_at(to);
        // Set after the last move and right before the release, so it is the drop that sees Shift.
        // It is cleared afterwards so that a later drag on the same rig starts without it.
        h().modifiers.shift = shift;
        h().on_mouse_button_up_impl(window, MouseButton::left());
        h().modifiers.shift = false;
        // A release ends the drag whether or not a cord was attached, so these hold for refused
        // drops too.
        EXPECT_FALSE(h().dragging());
        EXPECT_FALSE(h().drag_cord);
    }
    Cords cords() {
        Cords out;
        // The ids come from the cord store and the gains from the wiring, so comparing this map
        // checks both sides together. Being keyed by id, it doesn't depend on the order in which
        // cords were inserted.
        w().cords.for_each_signal([&](const CordId& id) { out.emplace(id, w().wiring.coef_of(id)); });
        return out;
    }
};

// 1, 2, 6 Sin; 3 Vca (input 0 takes one cord, input 1 up to four); 4 AD (a voice-hold output);
// 5 Delay (its feedback input 2 takes two, both held).
vantel::project::Project drop_patch() {
    // Each connection row reads source module, output, target module, input, gain. The two cords
    // into the Vca have gains of 0.3 and 0.25, unlike the default of 1, so a kept gain can be told
    // from a fresh one.
    return project_of({{1, K::Sin, 0, 0},
                       {2, K::Sin, 0, 4},
                       {3, K::Vca, 8, 0},
                       {4, K::Ad, 8, 8},
                       {5, K::Delay, 16, 0},
                       {6, K::Sin, 0, 8}},
                      {{1, 0, 3, 0, 0.3f}, {1, 0, 3, 1, 0.25f}, {2, 0, 5, 2, 0.5f}, {6, 0, 5, 2, 0.5f}});
}

TEST(CordDrag, DropsAttachUnderTheTargetInputsRules) {
    const Cords start = Rig(drop_patch()).cords();
    // Expected results are written as changes to the starting cords. Drops are applied before
    // additions, so an id given in both would end up present with its new gain.
    const auto with = [&](std::initializer_list<std::pair<CordId, float>> add, std::initializer_list<CordId> drop) {
        Cords c = start;
        for (const auto& id : drop) c.erase(id);
        for (const auto& [id, g] : add) c[id] = g;
        return c;
    };
    // Of these drops, just the one onto an occupied slot without Shift hands on the old gain: 1 to
    // 3 at 0.25 becomes 2 to 3 at 0.25. Moving a connected input to another output does not: its
    // cord had 0.3 and the new one has 1.
    struct Case {
        const char* what;
        PortHandle from;
        std::optional<PortHandle> onto;  // none: empty canvas
        bool shift;
        Cords after;
    } cases[] = {
        {"over empty canvas", out(2), std::nullopt, false, start},
        {"onto a port facing the same way", out(2), out(6), false, start},
        {"onto a connected single-source input: replaced, at the input's default gain", out(2), in(3), false,
         with({{cord_id(2, 0, 3, 0), 1.0f}}, {cord_id(1, 0, 3, 0)})},
        {"onto an occupied slot: replaced, keeping the slot's gain", out(2), slot(3, 1, 1), false,
         with({{cord_id(2, 0, 3, 1), 0.25f}}, {cord_id(1, 0, 3, 1)})},
        {"onto an occupied slot with Shift: added", out(2), slot(3, 1, 1), true,
         with({{cord_id(2, 0, 3, 1), 1.0f}}, {})},
        {"with Shift onto a full input: nothing", out(1), slot(5, 2, 2), true, start},
        {"a voice-hold cord onto an occupied slot: nothing", hold_out(4), slot(3, 1, 1), false, start},
        {"a voice-hold cord onto a connected single-source input: nothing", hold_out(4), in(3), false, start},
        {"a connected input onto an output: moved to it", in(3), out(2), false,
         with({{cord_id(2, 0, 3, 0), 1.0f}}, {cord_id(1, 0, 3, 0)})},
        {"an empty multi-input's vacancy onto an output", vacancy(4, 1), out(2), false,
         with({{cord_id(2, 0, 4, 1), 0.0f}}, {})},
    };
    for (const auto& c : cases) {
        // A fresh rig for each case, since a drop that succeeds changes the cords the next case
        // would start from.
        Rig rig(drop_patch());
        // The target's end is read before the drag begins, while its port is at rest. The point at
        // 5000, 5000 lies far from the panels and stands for empty canvas.
        rig.drag(c.from, c.onto ? rig.end_of(*c.onto) : Point{5000.0f, 5000.0f}, c.shift);
        EXPECT_EQ(rig.cords(), c.after) << c.what;
        // The document becomes dirty exactly when the cords differ from the start, so a refused
        // drop must not mark it as changed.
        EXPECT_EQ(rig.h().document().dirty_since.has_value(), c.after != start) << c.what;
    }
}

TEST(CordDrag, AReplacedSlotsNewCordSlidesFromWhereTheOldOneStood) {
    Rig rig(drop_patch());
    // Taken before the drag, because the drop removes the cord from module 1 and this handle then
    // no longer names a slot on the panel.
    const auto old_place = rig.w().panels.at(M(3)).motion_for(slot(3, 1, 1));
    rig.drag(out(2), rig.end_of(slot(3, 1, 1)));
    // Looked up under the new source, module 2, and without calling settle() first: the motion is
    // wanted where it starts, not where it comes to rest.
    const auto* motion = rig.w().panels.at(M(3)).view.motions.get(slot(3, 1, 2));
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->position, old_place.position);
    EXPECT_EQ(motion->normal, old_place.normal);
}

TEST(CordDrag, TheDragCordFollowsThePointerAndItsTargetIsHovered) {
    Rig rig(drop_patch());
    rig.pointer_at(rig.end_of(out(2)));
    rig.h().on_mouse_button_down_impl(rig.window, MouseButton::left());
    ASSERT_TRUE(rig.h().drag_cord);
    const Point port = rig.end_of(out(2));
    EXPECT_EQ(rig.h().drag_cord->start.position, port);
    const Point aim = rig.end_of(in(3));
    rig.pointer_at(aim);
    EXPECT_EQ(rig.h().drag_cord->start.position, port) << "the fixed end stays on the port";
    // Compared with a tolerance, as the aim is turned into window coordinates and back again on
    // its way to the cord. The fixed end is taken from the port and must match exactly.
    EXPECT_NEAR(rig.h().drag_cord->end.position.x, aim.x, 1e-3f);
    EXPECT_NEAR(rig.h().drag_cord->end.position.y, aim.y, 1e-3f);
    const auto* item = rig.h().hover.item();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(std::get<vantel::canvas::hover::HoveredWidget::Port>(item->v).handle, in(3));
    // Away from the panels the hover has to clear, or the last target would go on showing as
    // hovered.
    rig.pointer_at({5000.0f, 5000.0f});
    EXPECT_TRUE(rig.h().hover.nothing());
}

TEST(CordDrag, TheTopmostOfTwoOverlappingPanelsTakesTheDrop) {
    Rig rig(project_of({{1, K::Sin, 0, 0}, {7, K::Sin, 8, 0}, {8, K::Sin, 8, 4}}, {}));
    // 8 is drawn over 7, port on port.
    rig.w().panels.at(M(8)).placement = rig.w().panels.at(M(7)).placement;
    // The placement was changed directly, so ports and cord ends have to be placed again before
    // they are read.
    rig.settle();
    // The two inputs must coincide exactly; otherwise the drop could land on 8 merely because it
    // was nearer, and the order of drawing would not be tested.
    ASSERT_EQ(rig.end_of(in(7)), rig.end_of(in(8)));
    rig.drag(out(1), rig.end_of(in(7)));
    EXPECT_EQ(rig.cords(), (Cords{{cord_id(1, 0, 8, 0), 1.0f}}));
}

TEST(CordTarget, APortTakesADropWhereItShowsHovered) {
    Rig rig(project_of({{1, K::Sin, 0, 0}, {3, K::Vca, 8, 0}}, {{1, 0, 3, 1}}));
    auto& vca = rig.w().panels.at(M(3));
    const auto slot_port = vca.find_port(slot(3, 1, 1));
    ASSERT_TRUE(slot_port);
    // The badge is what lengthens the slot's reach inward to 28, against 20 for an input with a
    // label, so the distances below depend on it being there.
    ASSERT_NE(vca.atten_for(*slot_port->port), nullptr) << "the slot carries a badge";
    // The badged slot on the right edge, 20 down; the plain input on the left edge.
    const float right = vca.size[0];
    // Pins the slot to known numbers, with target equal to position so that it is at rest and the
    // distances below can be counted from right, 20.
    vca.view.motions.insert(slot(3, 1, 1),
                            {.position = {right, 20.0f}, .normal = {1.0f, 0.0f}, .target = {right, 20.0f}});
    const auto input = vca.motion_for(in(3));
    ASSERT_EQ(input.normal.x, -1.0f);
    // Motions are held in the panel's own coordinates, while the target search takes canvas
    // points, so the panel's origin is added to each point below.
    const Point o = *vca.pos();
    // Worked from the slot's end at right, 20: a point at height 12 is 8 away and taken, one at
    // 11.5 is 8.5 away and not. The point 12 inward and 8 down is farther from the end than
    // either, yet is taken because it lies on the edge of the badge's row.
    struct Case {
        const char* what;
        Point local;
        std::optional<PortHandle> want;
    } cases[] = {
        {"8 from the slot's end", {right, 12.0f}, slot(3, 1, 1)},
        {"just past 8, off its row", {right, 11.5f}, std::nullopt},
        {"28 inward along the badge", {right - 28.0f, 20.0f}, slot(3, 1, 1)},
        {"just past 28", {right - 28.5f, 20.0f}, std::nullopt},
        {"the badge row's edge, 8 across", {right - 12.0f, 28.0f}, slot(3, 1, 1)},
        {"20 inward along a label", {input.position.x + 20.0f, input.position.y}, in(3)},
        {"just past 20", {input.position.x + 20.5f, input.position.y}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(target::cord_drop_target(rig.w().panels, out(1), {o.x + c.local.x, o.y + c.local.y}), c.want)
            << c.what;
    // A port facing the same way as the dragged one takes nothing.
    EXPECT_EQ(target::cord_drop_target(rig.w().panels, in(1), {o.x + right, o.y + 20.0f}), std::nullopt);
    const auto vca_out = vca.motion_for(out(3));
    EXPECT_EQ(target::cord_drop_target(rig.w().panels, in(1), {o.x + vca_out.position.x, o.y + vca_out.position.y}),
              out(3));
}

// --- Attaching and detaching ------------------------------------------------------------------

TEST(CordAttach, ANewCordTakesTheInputsDefaultGainUnlessOneIsGiven) {
    // The three defaults differ by input: 0 for input 1 of the AD, 1 for input 0 of the Delay and
    // 0.5 for its input 2. The cord given 0.7 keeps that value.
    Rig rig(project_of({{1, K::Sin, 0, 0}, {2, K::Ad, 8, 0}, {3, K::Delay, 16, 0}}, {}));
    EXPECT_TRUE(rig.h().connect_signal(M(1), 0, M(2), 1));
    EXPECT_TRUE(rig.h().connect_signal(M(1), 0, M(3), 2));
    EXPECT_TRUE(rig.h().connect_signal(M(1), 0, M(3), 0));
    EXPECT_TRUE(rig.h().connect_signal(M(1), 0, M(2), 2, 0.7f));
    EXPECT_EQ(rig.cords(), (Cords{{cord_id(1, 0, 2, 1), 0.0f},
                                  {cord_id(1, 0, 2, 2), 0.7f},
                                  {cord_id(1, 0, 3, 0), 1.0f},
                                  {cord_id(1, 0, 3, 2), 0.5f}}));
    EXPECT_TRUE(rig.h().has_pending()) << "the graph was recomputed";
    // The same pair again replaces the cord and its gain.
    EXPECT_TRUE(rig.h().connect_signal(M(1), 0, M(3), 2, 0.1f));
    EXPECT_EQ(rig.cords().at(cord_id(1, 0, 3, 2)), 0.1f);
    // Still four: a cord is identified by its two ports, so connecting the same pair again changes
    // the gain and adds no second cord.
    EXPECT_EQ(rig.cords().size(), 4u);
    EXPECT_FALSE(rig.h().connect_signal(M(1), 0, M(9), 0)) << "no panel";
    EXPECT_FALSE(rig.h().connect_signal(M(1), 0, M(3), 9)) << "no such input";
}

TEST(CordAttach, APassThroughLoopingBackIntoItselfIsRefused) {
    Rig rig(project_of({{1, K::Scope, 0, 0}, {2, K::Scope, 8, 0}, {3, K::Scope, 16, 0}}, {}));
    EXPECT_FALSE(rig.h().connect_signal(M(1), 0, M(1), 0));
    EXPECT_TRUE(rig.h().connect_signal(M(1), 0, M(2), 0));
    EXPECT_TRUE(rig.h().connect_signal(M(2), 0, M(3), 0));
    // Would close the ring 1 to 2 to 3 to 1. The refusal has to look along the whole chain, since
    // no single cord here joins 3 and 1 directly, and it must leave the two accepted cords in
    // place.
    EXPECT_FALSE(rig.h().connect_signal(M(3), 0, M(1), 0));
    EXPECT_EQ(rig.cords(), (Cords{{cord_id(1, 0, 2, 0), 1.0f}, {cord_id(2, 0, 3, 0), 1.0f}}));
}

TEST(CordAttach, ACordByAddressToAPortNotDrawnIsTakenBackWithAWarning) {
    Rig rig(project_of({{1, K::Sin, 0, 0}, {3, K::Vca, 8, 0}}, {}));
    testing::internal::CaptureStdout();
    rig.h().connect_ports_at(M(1), 0, M(3), 7);
    rig.h().connect_ports_at(M(1), 4, M(3), 0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("connect_ports: no input port 7 on module 3"), std::string::npos) << log;
    EXPECT_NE(log.find("connect_ports: no output port 4 on module 1"), std::string::npos) << log;
    EXPECT_TRUE(rig.cords().empty());
    // The first call named a real output and a missing input, so the output could have been
    // claimed before the input was found to be absent. Taking the cord back must release that
    // claim too.
    EXPECT_FALSE(rig.w().wiring.socket_of(OutputAddr{M(1), {0}})) << "no claim is left behind";

    rig.h().connect_ports_at(M(1), 0, M(3), 1);
    EXPECT_EQ(rig.cords(), (Cords{{cord_id(1, 0, 3, 1), 1.0f}}));
    const auto* c = rig.w().cords.signal_get(cord_id(1, 0, 3, 1));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->start.position, rig.end_of(out(1))) << "the cord is drawn from the port";
}

TEST(CordDetach, AtAnOutputASlotOrAVacancy) {
    // A function rather than a value, so that each rig below loads a patch of its own.
    const auto patch = [] {
        return project_of({{1, K::Sin, 0, 0}, {2, K::Sin, 0, 4}, {3, K::Vca, 8, 0}, {4, K::Vca, 16, 0}},
                          {{1, 0, 3, 1}, {2, 0, 3, 1}, {1, 0, 4, 0}, {2, 0, 3, 0}});
    };
    struct Case {
        const char* what;
        PortHandle at;
        Cords after;
    } cases[] = {
        {"an output: all its cords", out(1), {{cord_id(2, 0, 3, 1), 1.0f}, {cord_id(2, 0, 3, 0), 1.0f}}},
        {"a slot: its one cord",
         slot(3, 1, 1),
         {{cord_id(2, 0, 3, 1), 1.0f}, {cord_id(1, 0, 4, 0), 1.0f}, {cord_id(2, 0, 3, 0), 1.0f}}},
        {"an empty input's vacancy: no other input's cord",
         vacancy(4, 1),
         {{cord_id(1, 0, 3, 1), 1.0f},
          {cord_id(2, 0, 3, 1), 1.0f},
          {cord_id(1, 0, 4, 0), 1.0f},
          {cord_id(2, 0, 3, 0), 1.0f}}},
        {"a port not drawn: nothing",
         out(1, 5),
         {{cord_id(1, 0, 3, 1), 1.0f},
          {cord_id(2, 0, 3, 1), 1.0f},
          {cord_id(1, 0, 4, 0), 1.0f},
          {cord_id(2, 0, 3, 0), 1.0f}}},
    };
    for (const auto& c : cases) {
        Rig rig(patch());
        rig.h().detach_cords(c.at);
        EXPECT_EQ(rig.cords(), c.after) << c.what;
    }
    // The panels the cords reached are rebuilt: the Vca draws one slot less.
    Rig rig(patch());
    // Counts the occupied slots drawn on the Vca. The panel is looked up on each call, so the
    // count reflects the panel as it stands after a detach. The cord into input 0 isn't counted,
    // as that input takes a single source and has no slots.
    const auto slots = [&] {
        std::size_t n = 0;
        const auto& vca = rig.w().panels.at(M(3));
        for (const auto& port : vca.ports) {
            const PortHandle handle = vca.handle_for(port);
            if (const auto* in = std::get_if<ph::SignalIn>(&handle.role))
                n += std::holds_alternative<ph::MultiSlot>(in->slot);
        }
        return n;
    };
    // Input 1 holds the cords from modules 1 and 2. Detaching at output 0 of module 1 takes the
    // first and leaves one slot.
    EXPECT_EQ(slots(), 2u);
    rig.h().detach_cords(out(1));
    EXPECT_EQ(slots(), 1u);
}

// --- Pruning -----------------------------------------------------------------------------------

TEST(CordPrune, CordsOnPortsNoLongerDeclaredGoPassAfterPass) {
    // 1 Sin -> 5 TX input 0; 6 RX, tuned to 5, output 0 -> 3 Vca.
    auto p = project_of({{1, K::Sin, 0, 0}, {3, K::Vca, 16, 0}, {5, K::TeleTx, 8, 0}, {6, K::TeleRx, 8, 6}},
                        {{1, 0, 5, 0}, {6, 0, 3, 0}});
    // The receiver comes first in the pair and the transmitter second. It is set before the rig
    // loads the project, so that the receiver's output is there for its cord.
    p.teleports = {vantel::project::ModulePair{M(6), M(5)}};
    Rig rig(p);
    // Both cords must have survived loading, or the count of 2 removed below would mean nothing.
    ASSERT_EQ(rig.cords().size(), 2u);
    auto& sine = rig.w().panels.at(M(1));
    // The sine's panel no longer declares its output: its cord into the transmitter goes, the
    // transmitter then carries nothing, and the receiver's output goes with it on the next pass.
    std::erase_if(sine.layout->descriptor.ports,
                  [](const auto& decl) { return decl.kind == 0 && decl.direction == 1; });
    // The result counts the cords removed over the passes: 1 to 5 on the first, then 6 to 3 once
    // the transmitter is empty. The second call returns 0, which shows that the first ran until
    // nothing more was orphaned.
    EXPECT_EQ(vantel::prune::prune_orphaned_cords(rig.w(), vantel::config::placement::CollisionPolicy::FindFree), 2u);
    EXPECT_TRUE(rig.cords().empty());
    EXPECT_EQ(vantel::prune::prune_orphaned_cords(rig.w(), vantel::config::placement::CollisionPolicy::FindFree), 0u);
}

TEST(CordPrune, OnlyModulesWithADeclarationArePruned) {
    Rig rig(project_of({{1, K::Sin, 0, 0}, {3, K::Vca, 8, 0}}, {}));
    // Put in through the manipulator, because connect_signal refuses an input that the module
    // doesn't have and the orphan could not be made that way.
    vantel::cord::CordsManipulator(rig.w().cords, rig.w().wiring).insert_signal(cord_id(1, 0, 3, 6), {}, 1.0f, false);
    auto declared = vantel::prune::declared_ports(rig.w().panels);
    EXPECT_EQ(vantel::prune::orphaned_signals(rig.w().cords, declared), (std::vector<CordId>{cord_id(1, 0, 3, 6)}));
    EXPECT_TRUE(vantel::prune::orphaned_signals(rig.w().cords, {}).empty()) << "nothing declared, nothing orphaned";
    // A module missing from the map is not treated as one that declares no ports: its cords are
    // left alone, even though the other end, module 1, is still declared.
    declared.erase(M(3));
    EXPECT_TRUE(vantel::prune::orphaned_signals(rig.w().cords, declared).empty()) << "3 declares nothing";
    // The recomputation prunes first.
    rig.h().recompute_graph_for(1);
    EXPECT_TRUE(rig.cords().empty());
}

TEST(CordPrune, CrossedCordsOnSidePortsNotDeclaredGoWithTheirLinks) {
    Rig rig(project_of({{1, K::Ad, 0, 0}, {2, K::Sampler, 8, 0}}, {}));
    const vantel::cord::CrossPair declared_pair{CrossEnd{M(1), 0}, CrossEnd{M(2), 0}};
    const vantel::cord::CrossPair bad_channel{CrossEnd{M(1), 3}, CrossEnd{M(2), 0}};
    vantel::cord::CordsManipulator m(rig.w().cords, rig.w().wiring);
    // The same pair goes in both as a voice-hold and as a song-data cord. The two kinds are judged
    // apart: channel 0 is declared for voice hold on both modules, so that cord stays while its
    // song-data twin is an orphan.
    m.insert_vh(declared_pair, {});
    m.insert_vh(bad_channel, {});
    m.insert_sd(declared_pair, {});
    const auto orphans = vantel::prune::crossed_orphans(rig.w().cords, vantel::prune::declared_ports(rig.w().panels));
    EXPECT_EQ(orphans.voice_hold, (std::vector<vantel::cord::CrossPair>{bad_channel}));
    EXPECT_EQ(orphans.song_data, (std::vector<vantel::cord::CrossPair>{declared_pair})) << "neither has a song port";
    // The links are set by hand to match the cords, so that pruning has something to remove beside
    // each one.
    rig.w().voice_hold_links = {declared_pair, bad_channel};
    rig.w().song_coupling.attach(declared_pair.first, declared_pair.second);
    // Two cords go: the voice-hold one on channel 3 and the song-data one.
    EXPECT_EQ(vantel::prune::prune_orphaned_cords(rig.w(), vantel::config::placement::CollisionPolicy::FindFree), 2u);
    EXPECT_EQ(rig.w().cords.vh_count(), 1u);
    EXPECT_EQ(rig.w().cords.sd_count(), 0u);
    EXPECT_EQ(rig.w().voice_hold_links, (std::set<vantel::cord::CrossPair>{declared_pair})) << "links go with cords";
    EXPECT_TRUE(rig.w().song_coupling.empty());

    // Detaching at the voice-hold output takes the one left, with its link.
    rig.h().detach_cords(hold_out(1));
    EXPECT_EQ(rig.w().cords.vh_count(), 0u);
    EXPECT_TRUE(rig.w().voice_hold_links.empty());
}

}  // namespace
