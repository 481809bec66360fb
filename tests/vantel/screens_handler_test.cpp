// The hotkeys screen in the window handler: shown by its action and its menu row, fresh each
// time, and reached first by keys, presses and the wheel while it is up.
#include <gtest/gtest.h>

#include <array>

#include "fonts_rig.hpp"
#include "vantel/widgets/menu.hpp"

using namespace vantel_test;
using vantel::input::KeyCode;
using vantel::input::MouseButton;
using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;
namespace menu = vantel::widgets::menu;

namespace {

struct Rig : FontsRig {
    Rig() : FontsRig("screens_handler") {}
};

}  // namespace

TEST(ScreensHandler, ShowHelpShowsAFreshScreenThatTakesTheKeysAndTheHelpKeyCloses) {
    Rig rig;
    auto& h = rig.handler;
    EXPECT_TRUE(h.perform(Action(Tag::ShowHelp)));
    ASSERT_TRUE(h.hotkeys());
    EXPECT_TRUE(h.frame_busy()) << "the screen fades and scrolls frame by frame";
    // Typed keys reach the screen's filter, not the key map: "b" would open the browser.
    h.on_key_down_impl(KeyCode::KeyB, U'b', false);
    EXPECT_EQ(h.hotkeys()->filter().text(), "b");
    h.on_key_down_impl(KeyCode::ShiftLeft, std::nullopt, false);
    EXPECT_EQ(h.hotkeys()->filter().text(), "b") << "a modifier alone is no key to it";

    // Shown again from the menu, it is a fresh one.
    h.perform_menu_action(menu::MenuAction{menu::app::ShowHotkeys{}});
    ASSERT_TRUE(h.hotkeys());
    EXPECT_EQ(h.hotkeys()->filter().text(), "");

    h.on_key_down_impl(KeyCode::F1, std::nullopt, false);
    ASSERT_TRUE(h.hotkeys());
    EXPECT_TRUE(h.hotkeys()->closing());
    // A closing screen still holds the keys until it is gone.
    h.on_key_down_impl(KeyCode::KeyB, U'b', false);
    EXPECT_EQ(h.hotkeys()->filter().text(), "");
}

TEST(ScreensHandler, PressesAndTheWheelStopAtTheScreen) {
    Rig rig;
    auto& h = rig.handler;
    h.perform(Action(Tag::ShowHelp));
    // A Right press over the screen opens no context menu.
    h.on_mouse_move_impl(rig.window, 400.0f, 300.0f);
    h.on_mouse_button_down_impl(rig.window, MouseButton::right());
    h.on_mouse_button_up_impl(rig.window, MouseButton::right());
    EXPECT_EQ(h.live_menu(), nullptr);
    EXPECT_FALSE(h.dragging());
    // A wheel line moves the screen's scroll, not the canvas.
    const vantel::graphics::Point pan = h.view().pan;
    h.on_wheel_impl(vantel::input::wheel::Wheel{vantel::input::wheel::WheelKind::Pixels, 0.0f, 40.0f});
    EXPECT_EQ(h.hotkeys()->scroller().value, 40.0f);
    EXPECT_EQ(h.view().pan.x, pan.x);
    EXPECT_EQ(h.view().pan.y, pan.y);
}

TEST(ScreensHandler, AKindPickedForAHotkeyWaitsForItsChordInTheScreen) {
    Rig rig;
    auto& h = rig.handler;
    h.perform(Action(Tag::ShowHelp));
    const auto kind = vantel_dsp::modules::ModuleDiscriminants::Vca;
    h.perform_menu_action(menu::MenuAction{menu::app::BindSpawn{kind}});
    const auto& armed = h.hotkeys()->editor().armed();
    ASSERT_TRUE(armed);
    EXPECT_EQ(armed->place, (vantel::keymap::Place{Action::spawn_module(kind), vantel::keymap::context::Global}));
    h.on_key_down_impl(KeyCode::F9, std::nullopt, false);
    EXPECT_FALSE(h.hotkeys()->editor().armed());
    EXPECT_EQ(h.files().keymap.value().resolve(std::array{vantel::keymap::context::Global},
                                               vantel::keymap::KeyPress::of(KeyCode::F9, std::nullopt, {})),
              Action::spawn_module(kind));
}

TEST(ScreensHandler, TheSpawnBinderOpensBelowItsRectangleWithRowsThatBindAKind) {
    Rig rig;
    auto& h = rig.handler;
    h.perform(Action(Tag::ShowHelp));
    h.open_spawn_binder({120.0f, 80.0f, 60.0f, 24.0f});
    const menu::Menu* m = h.live_menu();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->placement, menu::Placement::below(120.0f, 104.0f));
    // Every kind row of the binder binds instead of spawning, wherever it sits in the groups.
    std::optional<menu::app::BindSpawn> bind;
    std::size_t spawning = 0;
    const auto walk = [&](const auto& self, const std::vector<menu::MenuItem>& rows) -> void {
        for (const auto& row : rows) {
            if (const auto* sub = std::get_if<menu::MenuItem::Submenu>(&row.v)) self(self, sub->children);
            if (const auto* e = std::get_if<menu::MenuItem::Entry>(&row.v)) {
                if (const auto* b = std::get_if<menu::app::BindSpawn>(&e->action.v); b && !bind) bind = *b;
                if (std::holds_alternative<menu::app::SpawnAtPointer>(e->action.v)) ++spawning;
            }
        }
    };
    walk(walk, m->items);
    ASSERT_TRUE(bind);
    EXPECT_EQ(spawning, 0u);
    // The chosen kind goes back to the screen that asked, which waits for its chord.
    h.perform_menu_action(menu::MenuAction{*bind});
    ASSERT_TRUE(h.hotkeys()->editor().armed());
    EXPECT_EQ(h.hotkeys()->editor().armed()->place.action, Action::spawn_module(bind->kind));
}
