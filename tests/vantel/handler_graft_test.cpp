// A single dragged panel grafted into the patch through the window handler: the candidate found
// on every move and every change of Shift (a cord to splice, an output to be fed from, an input to
// feed), and what the drop wires in.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/recording_window.hpp"
#include "vantel/canvas/cord_target.hpp"
#include "vantel/layout/port_positioner.hpp"

namespace vantel {
// "none", "onto 1:0->3:0", "after 1:0", "before 3:0", for failures that say which.
void PrintTo(const Dragging::GraftTarget& g, std::ostream* os) {
    using G = Dragging::GraftTarget;
    if (const auto* c = std::get_if<G::OntoCord>(&g.v))
        *os << "onto " << c->cord.src.module_id.value << ':' << c->cord.src.port_idx.value << "->"
            << c->cord.dst.module_id.value << ':' << c->cord.dst.port_idx.value;
    else if (const auto* o = std::get_if<G::AfterOutput>(&g.v))
        *os << "after " << o->output.module_id.value << ':' << o->output.port_idx.value;
    else if (const auto* i = std::get_if<G::BeforeInput>(&g.v))
        *os << "before " << i->input.module_id.value << ':' << i->input.port_idx.value;
    else
        *os << "none";
}
}  // namespace vantel

namespace {

using namespace vantel_test;
using vantel::Dragging;
using vantel::graphics::Point;
using vantel::input::MouseButton;
using vantel_core::ids::Direction;
using Graft = Dragging::GraftTarget;
using Placement = vantel::layout::module_panel::PanelPlacement;
namespace target = vantel::canvas::cord_target;

struct Rig {
    HandlerRig rig;
    vantel::test::RecordingWindow window;

    explicit Rig(const Project& project) : rig("handler_graft", 1, Serve::Test) {
        h().load_world(project);
        (void)rig.waiting();
        vantel::layout::port_positioner::Positioner positioner;
        positioner.recompute_positions(w().panels, w().cords, nullptr);
        for (auto& [id, panel] : w().panels) panel.settle_ports();
        w().cords.refresh_endpoints(w().panels);
        w().positions_dirty = false;
        (void)h().take_assignment();
        h().document().dirty_since.reset();
    }
    vantel::MyWindowHandler& h() { return rig.handler; }
    vantel::world::World& w() { return h().world(); }

    void pointer_at(Point canvas) {
        const auto& view = h().view();
        h().on_mouse_move_impl(window, (canvas.x - view.pan.x) * view.zoom, (canvas.y - view.pan.y) * view.zoom);
    }
    Point centre_of(std::uint64_t m) {
        const auto r = *w().panels.at(M(m)).rect();
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
    Point port_at(std::uint64_t m, std::uint64_t port, Direction d) {
        const auto end = target::port_end(w().panels, M(m), port, d);
        EXPECT_TRUE(end) << "module " << m << " draws that port";
        return end ? end->position : Point{};
    }
    // The cord's drawn route laid straight from `a` to `b`, so that what it crosses is plain.
    void lay(const CordId& id, Point a, Point b) {
        vantel::cord::Cord* c = w().cords.signal_get_mut(id);
        ASSERT_NE(c, nullptr);
        for (std::size_t i = 0; i < 7; ++i) {
            const float t = static_cast<float>(i) / 6.0f;
            c->anim.current.points[i] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        }
    }
    // The panel grabbed with the pointer at its centre and carried until the pointer is at `to`.
    void carry(std::uint64_t m, Point to) {
        pointer_at(centre_of(m));
        h().grab_panel(M(m));
        pointer_at(to);
    }
    Graft graft() const {
        const auto& g = rig.handler.dragging();
        return g ? std::get<Dragging::Panels>(g->v).graft : Graft{};
    }
    void release() { h().on_mouse_button_up_impl(window, MouseButton::left()); }
    std::optional<float> gain(const CordId& id) {
        if (!w().cords.signal_get(id)) return std::nullopt;
        return w().wiring.coef_of(id);
    }
};

Graft onto(const CordId& c) { return Graft{Graft::OntoCord{c}}; }
Graft after(std::uint64_t m, std::uint64_t o) { return Graft{Graft::AfterOutput{OutputAddr{M(m), {o}}}}; }
Graft before(std::uint64_t m, std::uint64_t i) { return Graft{Graft::BeforeInput{InputAddr{M(m), {i}}}}; }

// Sin 1 → Out 3, a spare Attn 2 and a Value 4 far below, and a Vca 5 whose second input (up to
// four cords) holds `into_vca` cords from Values 10 on.
Project patch(std::uint64_t into_vca = 0) {
    std::vector<ModSpec> mods{
        {1, K::Sin, 0, 0}, {3, K::Out, 20, 0}, {2, K::Attn, 0, 20}, {4, K::Value, 10, 20}, {5, K::Vca, 40, 0}};
    std::vector<CordSpec> cords{{1, 0, 3, 0, 0.5f}};
    for (std::uint64_t i = 0; i < into_vca; ++i) {
        mods.push_back({10 + i, K::Value, 40 + 6 * static_cast<std::int32_t>(i), 20});
        cords.push_back({10 + i, 0, 5, 1});
    }
    return project_of(mods, cords);
}

// Where the pointer goes for a case, the dragged panel moving with it.
// `OutUnderVcaGain`: the Out slid under the Vca (gliding there), its input right beneath the Vca's
// gain input.
enum class Aim { Cord, SinOutput, OutInput, VcaGain, OutUnderVcaGain };

TEST(HandlerGraft, TheCandidateOfOneDraggedPanel) {
    const CordId sin_out = cord_id(1, 0, 3, 0);
    struct Case {
        std::string name;
        std::uint64_t dragged;
        bool shift;
        Aim aim;
        std::uint64_t into_vca;
        Graft expected;
    } cases[] = {
        {"no Shift, no splice", 2, false, Aim::Cord, 0, {}},
        {"Shift splices the cord under the panel", 2, true, Aim::Cord, 0, onto(sin_out)},
        {"a source is never spliced", 4, true, Aim::Cord, 0, {}},
        {"a source feeds an input", 4, false, Aim::OutInput, 0, before(3, 0)},
        {"a source is fed by nothing", 4, false, Aim::SinOutput, 0, {}},
        {"an input that holds its one cord still takes the graft", 2, false, Aim::OutInput, 0, before(3, 0)},
        {"an output feeds the dragged module", 2, false, Aim::SinOutput, 0, after(1, 0)},
        {"the sink is fed from an output", 3, false, Aim::SinOutput, 0, after(1, 0)},
        {"a multi-input with room takes one more", 2, false, Aim::VcaGain, 3, before(5, 1)},
        {"a full multi-input is passed over", 2, false, Aim::VcaGain, 4, {}},
        {"past a full multi-input the panel beneath is asked", 2, false, Aim::OutUnderVcaGain, 4, before(3, 0)},
        {"a multi-input with room hides the panel beneath", 2, false, Aim::OutUnderVcaGain, 3, before(5, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(patch(c.into_vca));
        auto& h = rig.h();
        Point to{};
        switch (c.aim) {
            case Aim::Cord: {
                // The cord laid straight through the middle of where the panel goes.
                to = {700.0f, 500.0f};
                rig.lay(sin_out, {to.x - 200.0f, to.y + 3.0f}, {to.x + 200.0f, to.y + 3.0f});
                break;
            }
            case Aim::SinOutput: to = rig.port_at(1, 0, Direction::Out); break;
            case Aim::OutInput: to = rig.port_at(3, 0, Direction::In); break;
            case Aim::VcaGain: to = rig.port_at(5, 1, Direction::In); break;
            case Aim::OutUnderVcaGain: {
                to = rig.port_at(5, 1, Direction::In);
                auto& out = rig.w().panels.at(M(3));
                const Point at = *out.pos(), port = rig.port_at(3, 0, Direction::In);
                Placement::Landing glide{*out.placement.claimed_cell(), {}};
                glide.spring.x.value = to.x - (port.x - at.x);
                glide.spring.y.value = to.y - (port.y - at.y);
                out.placement.v = glide;
                break;
            }
        }
        h.on_modifiers({.shift = c.shift});
        rig.carry(c.dragged, to);
        EXPECT_EQ(rig.graft(), c.expected);
        // A port candidate shows its port hovered; anything else hovers nothing.
        const bool port = !std::holds_alternative<Graft::None>(c.expected.v) &&
                          !std::holds_alternative<Graft::OntoCord>(c.expected.v);
        EXPECT_EQ(h.hover.item() != nullptr, port);
    }
}

TEST(HandlerGraft, TheSpliceTakesTheCordCrossingNearestTheMiddleAndNeverTheModulesOwn) {
    // Phasor 0 → Sin 1 → Out 3, and Phasor → Scope 4: the Sin dragged with Shift held.
    Rig rig(project_of({{0, K::Phasor, 0, 0}, {1, K::Sin, 10, 0}, {3, K::Out, 20, 0}, {4, K::Scope, 30, 0}},
                       {{0, 0, 1, 0}, {1, 0, 3, 0}, {0, 0, 4, 0}}));
    auto& h = rig.h();
    const Point to{700.0f, 500.0f};
    h.on_modifiers({.shift = true});
    rig.carry(1, to);
    const auto r = *rig.w().panels.at(M(1)).rect();
    const Point mid{r.x + r.w / 2, r.y + r.h / 2};
    // Its own cords right through its middle; the Phasor's cord to the Scope near an edge.
    rig.lay(cord_id(0, 0, 1, 0), {mid.x - 300, mid.y}, {mid.x + 300, mid.y});
    rig.lay(cord_id(1, 0, 3, 0), {mid.x, mid.y - 300}, {mid.x, mid.y + 300});
    rig.lay(cord_id(0, 0, 4, 0), {mid.x - 300, r.y + 4}, {mid.x + 300, r.y + 4});
    h.resolve_graft();
    EXPECT_EQ(rig.graft(), onto(cord_id(0, 0, 4, 0)));

    // Of two cords across the Attn, the one crossing nearer its middle wins.
    Rig two(project_of({{0, K::Phasor, 0, 0}, {1, K::Sin, 10, 0}, {2, K::Attn, 0, 10}, {3, K::Out, 20, 0}},
                       {{0, 0, 1, 0}, {1, 0, 3, 0}}));
    two.h().on_modifiers({.shift = true});
    two.carry(2, to);
    const auto a = *two.w().panels.at(M(2)).rect();
    two.lay(cord_id(0, 0, 1, 0), {a.x - 300, a.y + 3}, {a.right() + 300, a.y + 3});
    two.lay(cord_id(1, 0, 3, 0), {a.x - 300, a.y + a.h / 2 - 2}, {a.right() + 300, a.y + a.h / 2 - 2});
    two.h().resolve_graft();
    EXPECT_EQ(two.graft(), onto(cord_id(1, 0, 3, 0)));
    // Shift let go: the candidate goes at once, with nothing under the pointer.
    two.h().on_modifiers({});
    EXPECT_EQ(two.graft(), Graft{});
}

TEST(HandlerGraft, TwoDraggedPanelsNeverGraft) {
    Rig rig(patch());
    auto& h = rig.h();
    h.selection() = {M(2), M(4)};
    h.on_modifiers({.shift = true});
    rig.carry(2, rig.port_at(3, 0, Direction::In));
    EXPECT_EQ(rig.graft(), Graft{});
    rig.release();
    EXPECT_EQ(rig.w().cords.signal_count(), 1u);
}

TEST(HandlerGraft, TheDropWiresTheModuleInAndASpliceMovesTheCutGainDownstream) {
    const CordId sin_out = cord_id(1, 0, 3, 0);
    // The Attn spliced between the Sin and the Out: the cut cord's 0.5 goes on to the Out, the Sin
    // feeds the Attn at the Attn's default.
    {
        Rig rig(patch());
        auto& h = rig.h();
        const Point to{700.0f, 500.0f};
        rig.lay(sin_out, {to.x - 200.0f, to.y}, {to.x + 200.0f, to.y});
        h.on_modifiers({.shift = true});
        rig.carry(2, to);
        ASSERT_EQ(rig.graft(), onto(sin_out));
        ASSERT_NE(h.graft_preview(), nullptr) << "the splice shows its cord into the Attn";
        rig.release();
        EXPECT_EQ(rig.gain(sin_out), std::nullopt);
        EXPECT_EQ(rig.gain(cord_id(1, 0, 2, 0)), h.default_gain(M(2), 0));
        EXPECT_EQ(rig.gain(cord_id(2, 0, 3, 0)), 0.5f);
        EXPECT_EQ(h.graft_preview(), nullptr);
        EXPECT_TRUE(h.document().dirty_since);
        EXPECT_TRUE(h.take_assignment()) << "the graph is recomputed";
    }
    // The Attn let go on the Out's input: it takes the Sin's place there.
    {
        Rig rig(patch());
        rig.carry(2, rig.port_at(3, 0, Direction::In));
        ASSERT_NE(rig.h().graft_preview(), nullptr);
        rig.release();
        EXPECT_EQ(rig.gain(sin_out), std::nullopt);
        EXPECT_EQ(rig.gain(cord_id(2, 0, 3, 0)), 1.0f);
    }
    // Let go on the Sin's output: the Sin feeds it too.
    {
        Rig rig(patch());
        rig.carry(2, rig.port_at(1, 0, Direction::Out));
        rig.release();
        EXPECT_EQ(rig.gain(sin_out), 0.5f);
        EXPECT_EQ(rig.gain(cord_id(1, 0, 2, 0)), 1.0f);
    }
    // A Vca's gain input with room keeps its cords and takes the Attn's at the input's default.
    {
        Rig rig(patch(2));
        rig.carry(2, rig.port_at(5, 1, Direction::In));
        rig.release();
        EXPECT_EQ(rig.gain(cord_id(10, 0, 5, 1)), 1.0f);
        EXPECT_EQ(rig.gain(cord_id(11, 0, 5, 1)), 1.0f);
        EXPECT_EQ(rig.gain(cord_id(2, 0, 5, 1)), rig.h().default_gain(M(5), 1));
    }
}

}  // namespace
