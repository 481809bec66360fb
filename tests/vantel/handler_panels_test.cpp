// Whole-panel edits through the window handler: modules deleted (the selection, the one under the
// pointer), and the hovered panel's controls randomised or reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/manual_clock.hpp"
#include "vantel/config/collision_policy.hpp"
#include "vantel/engine/engine.hpp"
#include "vantel/keymap/action.hpp"
#include "vantel/patch/side_links.hpp"

namespace {

using namespace vantel_test;
using vantel::cord::CrossKind;
using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;

// Names slot 0 of the module as one end of a cross coupling.
CrossEnd E(std::uint64_t m) { return CrossEnd{M(m), 0}; }

// Engined comes first among the bases because its links and clock are handed to HandlerRig's
// constructor and must exist by then. The links are moved into the handler, so the rig can't use
// its own afterwards.
struct Rig : Engined, HandlerRig {
    explicit Rig(const Project& project)
        : HandlerRig("handler_panels", 2, Serve::Thread, vantel_test_support::kRate, std::move(links), &clock) {
        handler.load_world(project);
        settle();
    }
    // Clears what the load left pending, so the next assignment is the edit's own.
    void settle() {
        (void)handler.take_assignment();
        // Loading is no edit by the user, so its mark is cleared along with its assignment.
        handler.document().dirty_since.reset();
    }
    // The pointer over canvas point (x, y).
    void point_at(float x, float y) {
        // This turns canvas points into window points, since the handler expects the latter: with
        // a pan of 10 and a zoom of 2, canvas x 30 is sent as (30 - 10) * 2 = 40.
        const auto& v = handler.view();
        handler.on_mouse_move_impl(handler.window_helper(), (x - v.pan.x) * v.zoom, (y - v.pan.y) * v.zoom);
    }
    // The panel must exist and have a rectangle: `at` throws for an unknown module, and the
    // optional is dereferenced unchecked.
    vantel::graphics::Rect rect_of(std::uint64_t m) { return *handler.world().panels.at(M(m)).rect(); }
    // The modules the next assignment retires; none pending: nothing.
    std::optional<std::vector<ModuleId>> retired() {
        // Taking the assignment uses it up, so a second call reports only what happened since.
        // Nothing at all means no recomputation, while an empty list means a recomputation that
        // retired no module.
        auto full = handler.take_assignment();
        if (!full) return std::nullopt;
        return full->removed;
    }
    bool has(std::uint64_t m) { return handler.world().registry.contains(M(m)); }
};

// Four modules in a row, each feeding the next through one cord. Removing a middle one therefore
// cuts a cord on both of its sides.
Project chain() {
    return project_of({{0, K::Phasor, 3, 12}, {1, K::Sin, 9, 12}, {2, K::Attn, 15, 12}, {3, K::Out, 21, 12}},
                      {{0, 0, 1, 0}, {1, 0, 2, 0}, {2, 0, 3, 0}});
}

TEST(HandlerRemoval, TwoSelectedGoInAscendingIdAndTheSelectionEmpties) {
    Rig rig(chain());
    auto& h = rig.handler;
    // The selection is written in descending order, so the ascending order in the assignment can't
    // simply be copied from here.
    h.selection() = {M(2), M(1)};
    ASSERT_TRUE(h.perform(Action(Tag::DeleteModules)));
    EXPECT_FALSE(rig.has(1));
    EXPECT_FALSE(rig.has(2));
    EXPECT_TRUE(h.selection().empty());
    // Modules 1 and 2 between them touch all three cords, 0 to 1, 1 to 2 and 2 to 3, so none is
    // left.
    EXPECT_EQ(h.world().cords.signal_count(), 0u);
    EXPECT_TRUE(h.document().dirty_since);
    EXPECT_EQ(rig.retired(), (std::vector<ModuleId>{M(1), M(2)}));
}

TEST(HandlerRemoval, WithoutASelectionTheTopmostPanelUnderThePointerGoesEdgesIncluded) {
    Rig rig(chain());
    auto& h = rig.handler;
    // Nothing under the pointer: nothing changes, nothing is recomputed, nothing is marked.
    const auto far = rig.rect_of(3);
    // The last module of the chain lies furthest right, so a point well past its corner is over no
    // panel.
    rig.point_at(far.right() + 400, far.bottom() + 400);
    ASSERT_TRUE(h.perform(Action(Tag::DeleteModules)));
    EXPECT_EQ(h.world().registry.entries().size(), 4u);
    EXPECT_FALSE(h.document().dirty_since);
    EXPECT_EQ(rig.retired(), std::nullopt);

    // The bottom-right corner of the Sin still hits it.
    const auto sin = rig.rect_of(1);
    // The right and bottom edges count as part of the panel; a test for strictly inside would miss
    // this point.
    rig.point_at(sin.right(), sin.bottom());
    ASSERT_TRUE(h.perform(Action(Tag::DeleteModules)));
    EXPECT_FALSE(rig.has(1));
    EXPECT_TRUE(rig.has(0) && rig.has(2) && rig.has(3));
    EXPECT_TRUE(h.document().dirty_since);
    EXPECT_EQ(rig.retired(), (std::vector<ModuleId>{M(1)}));
}

// Where panels overlap, the higher id lies on top and is the one the pointer hits.
TEST(HandlerRemoval, OverlappingPanelsLoseTheHigherId) {
    Rig rig(chain());
    auto& h = rig.handler;
    // The Attn laid over the Sin (as a drag leaves them under an overlapping policy).
    const auto sin = rig.rect_of(1);
    const auto cell = h.world().panels.at(M(1)).placement.claimed_cell();
    ASSERT_TRUE(cell);
    // The placement is written directly, as the collision policy applied at a drop could keep the
    // two panels apart.
    h.world().panels.at(M(2)).placement.v = vantel::layout::module_panel::PanelPlacement::Settled{*cell};
    rig.point_at(sin.x + 1, sin.y + 1);
    ASSERT_TRUE(h.perform(Action(Tag::DeleteModules)));
    EXPECT_TRUE(rig.has(1));
    EXPECT_FALSE(rig.has(2));
}

// Removing a module changes its neighbours too. The sources lose a cord, and their panels have to
// be laid out afresh or they would go on showing it.
TEST(HandlerRemoval, AMixersThreeCordsGoAndTheirSourcesAreRebuilt) {
    Rig rig(project_of({{0, K::Sin, 0, 0}, {1, K::Sin, 0, 8}, {2, K::Sin, 0, 16}, {3, K::Mixer, 10, 0}},
                       {{0, 0, 3, 0}, {1, 0, 3, 1}, {2, 0, 3, 2}}));
    auto& h = rig.handler;
    ASSERT_EQ(h.world().cords.signal_count(), 3u);
    h.remove_module(M(3));
    EXPECT_EQ(h.world().cords.signal_count(), 0u);
    for (std::uint64_t m : {0u, 1u, 2u}) {
        const auto& panel = h.world().panels.at(M(m));
        ASSERT_TRUE(panel.layout);
        EXPECT_FALSE(panel.layout->stale) << m << " is laid out again without the cord";
    }
    EXPECT_EQ(rig.retired(), (std::vector<ModuleId>{M(3)}));
}

// These couplings are kept in two places, among the cords and in link tables of their own, and
// both have to be emptied. Each removal takes just one end of its pair, the key module for one and
// the Arranger for the other, which must be enough.
TEST(HandlerRemoval, VoiceHoldAndSongDataCordsGoWithTheirModule) {
    Rig rig(project_of(
        {{4, K::TrackerSequencer, 0, 0}, {6, K::Arranger, 30, 0}, {10, K::Ad, 60, 0}, {11, K::KeyPoly, 60, 20}}, {}));
    auto& h = rig.handler;
    vantel::world::World& w = h.world();
    ASSERT_TRUE(vantel::world::couple_cross(w, E(4), E(6), CrossKind::SongData));
    ASSERT_TRUE(vantel::world::couple_cross(w, E(10), E(11), CrossKind::VoiceHold));
    h.remove_module(M(11));
    h.remove_module(M(6));
    EXPECT_EQ(w.cords.vh_count(), 0u);
    EXPECT_EQ(w.cords.sd_count(), 0u);
    EXPECT_TRUE(w.voice_hold_links.empty());
    EXPECT_TRUE(w.song_coupling.empty());
}

// All three removals gather in one assignment because it is taken only at the end. The teleport
// ends leave the world like any module but are not listed, so the engine is asked to retire the
// Sin alone.
TEST(HandlerRemoval, ATeleportEndIsNeverRetiredByTheEngine) {
    Rig rig(project_of({{0, K::Sin, 0, 0}, {1, K::TeleTx, 10, 0}, {2, K::TeleRx, 20, 0}}, {{0, 0, 1, 0}}));
    auto& h = rig.handler;
    h.remove_module(M(1));
    h.remove_module(M(2));
    h.remove_module(M(0));
    EXPECT_EQ(rig.retired(), (std::vector<ModuleId>{M(0)}));
}

TEST(HandlerOpenPanel, ResetAndRandomiseReachTheHoveredModuleAndRecomputeOnlyOnAReshape) {
    Rig rig(
        project_of({{0, K::Attn, 0, 0, "(amp:1.0)"}, {1, K::Stack, 20, 0, "(channels:1,voices:Four,unison:3)"}}, {}));
    auto& h = rig.handler;
    // Reads the Attn's first parameter afresh at each call, so a value from before can be held
    // against one from after.
    const auto amp = [&] { return h.world().params.get_param({M(0), vantel_core::param::ParamId{0}}); };
    const auto before = amp();
    // Over a gap: nothing.
    const auto stack = rig.rect_of(1);
    rig.point_at(stack.right() + 300, stack.bottom() + 300);
    ASSERT_TRUE(h.perform(Action(Tag::InitModule)));
    ASSERT_TRUE(h.perform(Action(Tag::RandomizeModule)));
    EXPECT_EQ(amp(), before);
    EXPECT_FALSE(h.document().dirty_since);

    // The Attn's level is no shape: reset, it changes with no recomputation.
    const auto attn = rig.rect_of(0);
    rig.point_at(attn.x + attn.w / 2, attn.y + attn.h / 2);
    ASSERT_TRUE(h.perform(Action(Tag::InitModule)));
    // Checking the old value first shows that the project's 1.0 was in force, so the 0.5 below is
    // the default brought back by the reset.
    ASSERT_EQ(before, vantel_core::param::ParamValue{vantel_core::param::ParamValue::F32{1.0f}});
    EXPECT_EQ(amp(), vantel_core::param::ParamValue{vantel_core::param::ParamValue::F32{0.5f}});
    EXPECT_TRUE(h.document().dirty_since);
    // The document is marked, yet no assignment is pending: a changed level needs saving but
    // leaves the graph as it is.
    EXPECT_EQ(rig.retired(), std::nullopt);

    // The Stack's voices and unison are its shape: reset, the graph is recomputed.
    rig.settle();
    rig.point_at(stack.x + stack.w / 2, stack.y + stack.h / 2);
    ASSERT_TRUE(h.perform(Action(Tag::InitModule)));
    // Only the presence of an assignment matters here. The reset retires no module, but voices and
    // unison decide the graph's shape.
    EXPECT_NE(rig.retired(), std::nullopt);
    // Reset again: already at the defaults, the shape is unchanged.
    ASSERT_TRUE(h.perform(Action(Tag::InitModule)));
    // The call above took the first assignment, so finding none now means that the second reset
    // made no new one.
    EXPECT_EQ(rig.retired(), std::nullopt);
}

using Placement = vantel::layout::module_panel::PanelPlacement;
using vantel::config::placement::CollisionPolicy;
using vantel_panel_decl::grid::GridPos;

// Where the panel is headed: its drag target, its landing cell, or where it is settled.
std::optional<GridPos> cell_of(const vantel::MyWindowHandler& h, std::uint64_t m) {
    return h.world().panels.at(M(m)).placement.claimed_cell();
}
// A landing panel already claims its final cell while it is still gliding there, so `cell_of` and
// `lands` can both be checked straight after a drop.
bool lands(const vantel::MyWindowHandler& h, std::uint64_t m) {
    return std::holds_alternative<Placement::Landing>(h.world().panels.at(M(m)).placement.v);
}

Project two_sines() { return project_of({{1, K::Sin, 0, 0}, {2, K::Sin, 20, 0}}, {}); }

// A cell is 32 units wide. 15 / 32 is under a half and stays at 0, 16 / 32 is exactly a half and
// goes to 1, and -16 goes to -1 and not to 0. 47 / 32 is about 1.47 and gives 1, while 48 / 32 is
// 1.5 and gives 2.
TEST(HandlerPanelDrag, TheTravelMovesTheCellByHalvesAwayFromZero) {
    struct Case {
        float travel;
        std::int32_t cell;
    } cases[] = {{15.0f, 0}, {16.0f, 1}, {-16.0f, -1}, {47.0f, 1}, {48.0f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.travel);
        Rig rig(two_sines());
        auto& h = rig.handler;
        h.grab_panel(M(1));
        ASSERT_TRUE(h.dragging());
        // Two moves make the travel; the drawn panel follows the pointer exactly.
        h.update_panel_drag(c.travel / 2, 0.0f);
        // The travel has to be summed before it is rounded. For 16 the two moves are 8 each, and 8
        // / 32 alone would round to 0 both times, never reaching cell 1.
        h.update_panel_drag(c.travel / 2, 0.0f);
        EXPECT_EQ(cell_of(h, 1), (GridPos{c.cell, 0}));
        EXPECT_EQ(h.world().panels.at(M(1)).pos()->x, c.travel);
        const auto& ghosts = std::get<vantel::Dragging::Panels>(h.dragging()->v).preview.marks();
        ASSERT_EQ(ghosts.size(), 1u);
        EXPECT_TRUE(ghosts.contains(M(1)));
        // A drag still under way is no edit yet. The document is marked at the release, once the
        // panel has its cell.
        EXPECT_FALSE(h.document().dirty_since);
        h.on_mouse_button_up_impl(h.window_helper(), vantel::input::MouseButton::left());
        EXPECT_FALSE(h.dragging());
        EXPECT_TRUE(lands(h, 1));
        EXPECT_EQ(cell_of(h, 1), (GridPos{c.cell, 0}));
        EXPECT_TRUE(h.document().dirty_since);
    }
}

TEST(HandlerPanelDrag, OntoAnotherPanelFindFreeMovesNothingElseAndDisplacePushesItAside) {
    for (const CollisionPolicy policy : {CollisionPolicy::FindFree, CollisionPolicy::Displace}) {
        SCOPED_TRACE(static_cast<int>(policy));
        Rig rig(two_sines());
        auto& h = rig.handler;
        h.files().settings.edit().canvas.collision = policy;
        // The cell is copied before the drag, because under Displace panel 2 no longer has it
        // afterwards.
        const GridPos other = *cell_of(h, 2);
        h.grab_panel(M(1));
        // Panel 1 starts at the origin, so the other panel's cell times 32 is exactly the travel
        // that lays one over the other.
        h.update_panel_drag(static_cast<float>(other.x) * 32.0f, static_cast<float>(other.y) * 32.0f);
        h.on_mouse_button_up_impl(h.window_helper(), vantel::input::MouseButton::left());
        if (policy == CollisionPolicy::FindFree) {
            EXPECT_NE(cell_of(h, 1), other);
            EXPECT_EQ(cell_of(h, 2), other);
            EXPECT_FALSE(lands(h, 2));
        } else {
            EXPECT_EQ(cell_of(h, 1), other);
            EXPECT_NE(cell_of(h, 2), other);
            EXPECT_TRUE(lands(h, 2)) << "the panel pushed aside glides to its cell";
        }
    }
}

TEST(HandlerPanelDrag, ACancelOrARemovalSendsTheDraggedPanelsBackToWhereTheyBegan) {
    Rig rig(project_of({{1, K::Sin, 0, 0}, {2, K::Sin, 0, 10}, {3, K::Sin, 0, 20}}, {}));
    auto& h = rig.handler;
    h.selection() = {M(1), M(2), M(3)};
    // Grabbing one panel of the selection drags all of it, so panel 3 moves too: 320 / 32 = 10
    // cells to the right, with its row 20 unchanged.
    h.grab_panel(M(2));
    h.update_panel_drag(320.0f, 0.0f);
    EXPECT_EQ(cell_of(h, 3), (GridPos{10, 20}));
    // Closing the overlay cancels a drag in progress, and every dragged panel heads back to its
    // starting column 0.
    ASSERT_TRUE(h.perform(Action(Tag::CloseOverlay)));
    EXPECT_FALSE(h.dragging());
    for (std::uint64_t m : {1u, 2u, 3u}) EXPECT_EQ(cell_of(h, m)->x, 0) << m;

    // The one removed mid-drag goes; the other two glide back.
    h.grab_panel(M(2));
    h.update_panel_drag(320.0f, 0.0f);
    // Removing a dragged module ends the whole drag, so no panel stays tied to a pointer that no
    // longer moves it. The others return as after a cancel.
    h.remove_module(M(2));
    EXPECT_FALSE(h.dragging());
    EXPECT_FALSE(rig.has(2));
    EXPECT_EQ(cell_of(h, 1), (GridPos{0, 0}));
    EXPECT_EQ(cell_of(h, 3), (GridPos{0, 20}));
    EXPECT_TRUE(lands(h, 1) && lands(h, 3));
}

}  // namespace
