// New modules brought into the patch through the window handler: a kind spawned at the pointer
// and carried until a press sets it down, counted in the usage record where it lands, given up
// again by a cancel; a second output refused; a new receiver tuned; a kind placed from the
// floating browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/manual_clock.hpp"
#include "vantel/engine/engine.hpp"
#include "vantel/keymap/action.hpp"
#include "vantel/usage/usage.hpp"

namespace {

using namespace vantel_test;
using vantel::Dragging;
using vantel::input::MouseButton;
using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;

// Engined is listed first so that it is built before HandlerRig, whose constructor is handed links
// and clock.
struct Rig : Engined, HandlerRig {
    explicit Rig(const Project& project)
        : HandlerRig("handler_spawn", 2, Serve::Thread, vantel_test_support::kRate, std::move(links), &clock) {
        handler.set_window({1280, 800}, 1.0f);
        handler.load_world(project);
        (void)handler.take_assignment();
        // Clears what loading may have marked. The assignment is taken just above for a like
        // reason: one found later was raised by the test's own change.
        handler.document().dirty_since.reset();
    }
    // Takes canvas units and undoes the view's pan and zoom, so tests can compare the same numbers
    // with panel rectangles, which are in canvas units.
    void point_at(float x, float y) {
        const auto& v = handler.view();
        handler.on_mouse_move_impl(handler.window_helper(), (x - v.pan.x) * v.zoom, (y - v.pan.y) * v.zoom);
    }
    // Presses and releases wherever the pointer last was, so point_at has to come first.
    void click() {
        handler.on_mouse_button_down_impl(handler.window_helper(), MouseButton::left());
        handler.on_mouse_button_up_impl(handler.window_helper(), MouseButton::left());
    }
    // True only for a panel drag in the Carried state; another kind of drag, or panels held in
    // another way, answers false. The alternative is tested before std::get, which would throw on
    // a mismatch.
    bool carrying() const {
        const auto& d = handler.dragging();
        return d && std::holds_alternative<Dragging::Panels>(d->v) &&
               std::get<Dragging::Panels>(d->v).carry == Dragging::Carry::Carried;
    }
    const vantel::usage::Usage& usage() { return handler.files().usage.value(); }
    // A kind never counted has no entry and answers 0. It is looked up with find, so asking adds
    // nothing to the record.
    double spawns(K kind) {
        const auto& counts = usage().spawns.counts();
        const auto at = counts.find(kind);
        return at == counts.end() ? 0.0 : static_cast<double>(at->second);
    }
};

// Ids 0 and 1 are taken, so the next module spawned is M(2). The patch also has its one output
// already.
Project pair() { return project_of({{0, K::Sin, 3, 3}, {1, K::Out, 12, 3}}, {{0, 0, 1, 0}}); }

TEST(HandlerSpawn, SpawnModuleCarriesTheKindUntilAPressSetsItDownAndCountsItThere) {
    Rig rig(pair());
    auto& h = rig.handler;
    rig.point_at(400.0f, 300.0f);
    ASSERT_TRUE(h.perform(Action::spawn_module(K::Vca)));
    ASSERT_TRUE(h.world().registry.contains(M(2))) << "the next id after the largest";
    EXPECT_TRUE(rig.carrying());
    // The selection is exactly the new module; anything selected before is dropped.
    EXPECT_EQ(h.selection(), (std::unordered_set<ModuleId>{M(2)}));
    // Not counted while it is carried.
    EXPECT_EQ(rig.spawns(K::Vca), 0.0);
    // The pointer moves on before the click, so the check on the rectangle below shows that the
    // panel followed it and didn't stay at (400, 300).
    rig.point_at(600.0f, 400.0f);
    rig.click();
    EXPECT_FALSE(h.dragging().has_value());
    EXPECT_EQ(rig.spawns(K::Vca), 1.0);
    EXPECT_EQ(rig.usage().recent.kinds(), (std::vector<K>{K::Vca}));
    const auto rect = h.world().panels.at(M(2)).rect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_TRUE(rect->contains(600.0f, 400.0f)) << "set down under the pointer";
    EXPECT_TRUE(h.document().dirty_since.has_value());
}

TEST(HandlerSpawn, ACancelledCarryLeavesThePatchAsItWas) {
    Rig rig(pair());
    auto& h = rig.handler;
    rig.point_at(400.0f, 300.0f);
    ASSERT_TRUE(h.perform(Action::spawn_module(K::Attn)));
    ASSERT_TRUE(h.world().registry.contains(M(2)));
    // While a module is carried, CloseOverlay gives it up. It must leave both the registry and the
    // panels, and since it was never set down its count stays at 0.
    ASSERT_TRUE(h.perform(Action(Tag::CloseOverlay)));
    EXPECT_FALSE(h.world().registry.contains(M(2)));
    EXPECT_FALSE(h.world().panels.contains(M(2)));
    EXPECT_EQ(rig.spawns(K::Attn), 0.0);
}

TEST(HandlerSpawn, ASecondOutputIsRefusedSilently) {
    Rig rig(pair());
    auto& h = rig.handler;
    // The refusal is an empty answer: no third entry in the registry and no drag begun.
    EXPECT_FALSE(h.introduce_spawn(K::Out, vantel::world::Landing{vantel::world::Landing::Centred{500, 500}}));
    EXPECT_EQ(h.world().registry.entries().size(), 2u);
    EXPECT_FALSE(h.dragging().has_value());
}

TEST(HandlerSpawn, AnEmptyPatchGivesIdZeroAndASpawnedModuleShipsWithTheNextAssignment) {
    Rig rig(project_of({}, {}));
    auto& h = rig.handler;
    const auto id = h.introduce_spawn(K::Sin, vantel::world::Landing{vantel::world::Landing::Centred{200, 200}});
    // With no ids in use, numbering starts at 0. Comparing with an optional makes a refused spawn
    // fail here instead of being dereferenced.
    ASSERT_EQ(id, std::optional<ModuleId>(M(0)));
    // The rig has already taken the assignment left by loading, so this one must come from the
    // spawn.
    auto full = h.take_assignment();
    ASSERT_TRUE(full.has_value());
    // Only the module's presence in the order is checked, not its place there.
    EXPECT_NE(std::find(full->module_order.begin(), full->module_order.end(), M(0)), full->module_order.end());
}

TEST(HandlerSpawn, ANewReceiverListensToThePatchsOnlyTransmitter) {
    Rig rig(project_of({{0, K::TeleTx, 3, 3}}, {}));
    auto& h = rig.handler;
    const auto rx = h.introduce_spawn(K::TeleRx, vantel::world::Landing{vantel::world::Landing::Centred{600, 300}});
    ASSERT_TRUE(rx.has_value());
    ASSERT_TRUE(h.world().receptions.map().contains(*rx));
    // The map goes from receiver to transmitter: the new module is the key and M(0), the only
    // transmitter in the project, is its value.
    EXPECT_EQ(h.world().receptions.map().at(*rx), M(0));
}

TEST(HandlerSpawn, EnterInTheFloatingBrowserPlacesTheTypedKindNearThePointerAndCloses) {
    Rig rig(pair());
    auto& h = rig.handler;
    rig.point_at(700.0f, 500.0f);
    ASSERT_TRUE(h.perform(Action(Tag::ShowBrowser)));
    ASSERT_TRUE(h.floating_shown());
    // Each letter is sent with the same key code, KeyA, and only the character differs. Since
    // Enter then places a Vca, the query is built from the characters and not from the key codes.
    for (const char32_t c : {U'v', U'c', U'a'}) ASSERT_TRUE(h.key_browser(vantel::input::KeyCode::KeyA, c));
    ASSERT_TRUE(h.key_browser(vantel::input::KeyCode::Enter, std::nullopt));
    ASSERT_TRUE(h.world().registry.contains(M(2)));
    EXPECT_EQ(h.world().registry.entries().at(M(2)).kind, K::Vca);
    // Counted at once, with no click in between, unlike a module spawned at the pointer and
    // carried.
    EXPECT_EQ(rig.spawns(K::Vca), 1.0);
    // The floating card's rules close it after Enter by default.
    EXPECT_FALSE(h.floating_shown());
    const auto rect = h.world().panels.at(M(2)).rect();
    ASSERT_TRUE(rect.has_value());
    // Measures from the panel's centre to the pointer, in canvas units. The bound is strict: a
    // centre 120 across and 160 down is exactly 200 away and would fail.
    EXPECT_LT(std::hypot(rect->x + rect->w / 2.0f - 700.0f, rect->y + rect->h / 2.0f - 500.0f), 200.0f);
}

TEST(HandlerSpawn, ShowBrowserTwiceClosesItAndKeepsItsQueryInTheAppState) {
    Rig rig(pair());
    auto& h = rig.handler;
    ASSERT_TRUE(h.perform(Action(Tag::ShowBrowser)));
    ASSERT_TRUE(h.key_browser(vantel::input::KeyCode::KeyS, U's'));
    // The action is a toggle and answers true both times, so closing counts as performed too.
    ASSERT_TRUE(h.perform(Action(Tag::ShowBrowser)));
    EXPECT_FALSE(h.floating_shown());
    // The query typed before closing must outlive the card, so it is read from the app state.
    EXPECT_EQ(h.app_state().value().floating_browser.spot.query, "s");
    // A closed card takes no keys: they go on to the key map.
    EXPECT_FALSE(h.key_browser(vantel::input::KeyCode::KeyS, U's'));
}

TEST(HandlerSpawn, TheSidebarToggleKeepsItsOpenFlag) {
    Rig rig(pair());
    auto& h = rig.handler;
    // The sidebar starts closed, so the first toggle opens it. Both the shown state and the flag
    // kept in the app state are checked after each toggle, as the two must change together.
    ASSERT_TRUE(h.perform(Action(Tag::ToggleSidebar)));
    EXPECT_TRUE(h.sidebar_shown());
    EXPECT_TRUE(h.app_state().value().sidebar_browser.open);
    ASSERT_TRUE(h.perform(Action(Tag::ToggleSidebar)));
    EXPECT_FALSE(h.sidebar_shown());
    EXPECT_FALSE(h.app_state().value().sidebar_browser.open);
}

}  // namespace
