// The window handler's context menus: opening, replacing, choosing rows and presses on them,
// against a window that only records what it is asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler_fixture.hpp"
#include "support/expect_fatal.hpp"
#include "support/fonts.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_window.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/titlebar/theme_picker.hpp"
#include "vantel/titlebar/titlebar.hpp"

using namespace vantel_test;
using vantel::input::MouseButton;
using vantel::test::RecordingWindow;
using vantel::titlebar::HitCode;
namespace menu = vantel::widgets::menu;

namespace {

// The clock sits in a base of its own because bases are constructed in the order they are listed.
// As a member of Rig it would come to life only after HandlerRig had been given its address.
struct Clocked {
    ManualClock clock;
};

struct Rig : Clocked, HandlerRig {
    Rig() : HandlerRig("handler_menus", 2, Serve::Thread, vantel_test_support::kRate, {}, &clock) {}

    void point_at(float x, float y) { handler.on_mouse_move_impl(window, x, y); }
    // Both halves go to wherever the pointer was last moved, so a test points first and clicks
    // second.
    void click(MouseButton b = MouseButton::left()) {
        handler.on_mouse_button_down_impl(window, b);
        handler.on_mouse_button_up_impl(window, b);
    }
    // Lays the open menu's levels out as a frame would, in a window of 800 x 600.
    void draw_menu(float dt = 0.05f) {
        // The scene and shadows are thrown away. What the tests need is left in the menu itself:
        // the row rectangles and the progress of the fade.
        vantel::elevation::ShadowRenderer shadows;
        vantel::graphics::Scene scene;
        vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 800, 600);
        vantel::fonts::Fonts& own = vantel::test::shared_fonts();
        vantel::fonts::Fonts& fonts = handler.fonts() ? *handler.fonts() : own;
        // `draw` answers false once a closing menu has faded out, and the menu is dropped here.
        // Until then `menu()` still holds it, although `live_menu()` is already null.
        if (handler.menu() && !handler.menu()->draw(g, fonts, handler.theme(), std::nullopt, dt, 800, 600, 1))
            handler.menu().reset();
    }
    // Whatever is neither an entry nor a submenu reads as "-", so captions and separators look the
    // same in this list.
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const menu::MenuItem& r : handler.menu()->items) {
            if (const auto* e = r.entry())
                out.push_back(e->label);
            else if (const auto* s = r.sub())
                out.push_back(s->label + " >");
            else
                out.push_back("-");
        }
        return out;
    }
    // The centre of a root row as last drawn.
    void point_at_row(std::size_t row) {
        // Row rectangles exist only after a draw, and `at` throws for a row that was not laid out,
        // so `draw_menu` has to run first.
        const auto r = handler.menu()->levels[0].rows.at(row);
        point_at(r.x + r.w / 2, r.y + r.h / 2);
    }

    RecordingWindow window;
};

menu::MenuItem row(std::string label, bool disabled = false) {
    return menu::MenuItemBuilder(std::move(label)).disabled(disabled).app_action({menu::app::SaveProject{}}).build();
}

}  // namespace

TEST(HandlerMenus, TheDocumentMenusRowsAndItsMark) {
    Rig rig;
    rig.point_at(20, 14);
    rig.handler.on_titlebar_press(rig.window, {HitCode::MarkButton}, MouseButton::left());
    ASSERT_TRUE(rig.handler.live_menu());
    EXPECT_TRUE(rig.handler.document_menu_live());
    EXPECT_EQ(rig.labels(), (std::vector<std::string>{"New", "Open...", "-", "Save", "Save As...", "-", "Autosave",
                                                      "Preferences", "-", "Add module >", "-", "Hotkeys"}))
        << "no recent projects in a fresh folder";
    // Index 6 counts the separators too: New, Open..., a separator, Save, Save As..., a separator,
    // then Autosave.
    const auto* autosave = rig.handler.menu()->items[6].entry();
    const auto mark = std::get<menu::RowIcon::Mark>(autosave->icon.v);
    EXPECT_FALSE(mark.radio);
    EXPECT_EQ(mark.on, rig.handler.files().settings.value().general.autosave);
    EXPECT_TRUE(autosave->hint);

    rig.handler.on_titlebar_press(rig.window, {HitCode::MarkButton}, MouseButton::left());
    EXPECT_EQ(rig.handler.live_menu(), nullptr) << "a second press on the mark only closes it";
    // The menu opened here is live but is not the document's, so the press on the mark replaces it
    // instead of merely closing it.
    rig.handler.open_menu_at_cursor({row("Other")});
    rig.handler.on_titlebar_press(rig.window, {HitCode::MarkButton}, MouseButton::left());
    EXPECT_TRUE(rig.handler.document_menu_live()) << "another menu is replaced";
}

TEST(HandlerMenus, CommandsAndPressesOnTheMenu) {
    // Each case presses one row. `goes_on` is what the menu surface answers to the press, and
    // `stays_open` is whether the menu is still live after the whole click.
    struct Case {
        const char* name;
        std::vector<menu::MenuItem> rows;
        std::size_t pressed;
        bool goes_on;     // press_menu_surface
        bool stays_open;  // after the press
    };
    std::vector<Case> cases;
    cases.push_back({"a disabled row swallows the press", {row("A"), row("B", true)}, 1, false, true});
    cases.push_back({"a caption too", {menu::MenuItem::heading("H"), row("A")}, 0, false, true});
    cases.push_back({"a separator too", {row("A"), menu::MenuItem::separator(), row("B")}, 1, false, true});
    cases.push_back({"an enabled row is chosen", {row("A")}, 0, true, false});
    cases.push_back(
        {"a submenu row opens its flyout", {menu::MenuItem::submenu("S", std::nullopt, {row("x")})}, 0, true, true});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.point_at(100, 100);
        // The rows are moved into the menu, so from here on the case has only its flags and its
        // row number left to read.
        rig.handler.open_menu_at_cursor(std::move(c.rows));
        rig.draw_menu();
        rig.point_at_row(c.pressed);
        // The answer is asked for directly; the click that follows then takes the handler's
        // ordinary route. A chosen row and a submenu row both go on, but only the first closes the
        // menu.
        EXPECT_EQ(rig.handler.press_menu_surface(), c.goes_on);
        rig.click();
        EXPECT_EQ(rig.handler.live_menu() != nullptr, c.stays_open);
    }

    // Autosave flips the setting; a theme row refreshes an open picker instead of a second one.
    Rig rig;
    const bool was = rig.handler.files().settings.value().general.autosave;
    rig.handler.perform_menu_action({menu::app::SetAutosave{!was}});
    EXPECT_EQ(rig.handler.files().settings.value().general.autosave, !was);
    // The picker opens without the hidden themes listed, so finding them listed afterwards shows
    // that the row's `true` reached the picker already open.
    rig.handler.open_theme_picker_at({400, 40}, false);
    const auto* before = &*rig.handler.theme_picker();
    rig.handler.perform_menu_action({menu::app::OpenThemePicker{true}});
    ASSERT_TRUE(rig.handler.theme_picker());
    EXPECT_EQ(&*rig.handler.theme_picker(), before);
    EXPECT_TRUE(rig.handler.theme_picker()->hidden_listing());
    // Binding a spawn is no choice for an ordinary menu, and choosing a row needs a menu. Both are
    // broken preconditions, which end the process instead of being ignored.
    EXPECT_FATAL(rig.handler.perform_menu_action({menu::app::BindSpawn{}}),
                 "internal error: entered unreachable code: only the sheet and the dock pick a module to bind");
    rig.handler.menu().reset();
    EXPECT_FATAL(rig.handler.choose_menu_row(0, 0), "a row is chosen off an open menu");
}

// Replacing a menu must not make it flicker, so the new one takes over the fade of the old one.
TEST(HandlerMenus, AReplacementAtThePointerKeepsTheFadeAndAPressOutsideCloses) {
    Rig rig;
    rig.point_at(100, 100);
    rig.handler.open_menu_at_cursor({row("A")});
    rig.draw_menu(0.05f);
    rig.handler.open_menu_at_cursor({row("B")});
    // One frame of 0.05 s brought the first menu to 0.4, and the second starts there without
    // having been drawn itself.
    EXPECT_FLOAT_EQ(rig.handler.menu()->levels[0].popover.progress, 0.4f);
    // The new menu needs a draw of its own before its row can be pointed at.
    rig.draw_menu();
    rig.point_at_row(0);
    EXPECT_EQ(rig.handler.hover, (vantel::canvas::hover::Hover{vantel::canvas::hover::Hover::MenuRow{0, 0}}));
    rig.point_at(700, 550);
    EXPECT_TRUE(rig.handler.press_menu_surface());
    rig.click();
    EXPECT_EQ(rig.handler.live_menu(), nullptr) << "a press outside closes it";
    // A whole second is more than the fade needs, so this one draw finishes it and the helper
    // drops the menu.
    rig.draw_menu(1.0f);
    EXPECT_FALSE(rig.handler.menu()) << "dropped once faded";

    rig.handler.open_canvas_menu();
    ASSERT_TRUE(rig.handler.menu());
    ASSERT_TRUE(rig.handler.menu()->filter);
    EXPECT_EQ(rig.handler.menu()->filter->placeholder, "Filter modules");
    EXPECT_TRUE(rig.handler.menu_key(vantel::input::KeyCode::KeyV, U'v', {}));
    EXPECT_FALSE(rig.handler.menu()->count_text().empty());
    // With text in the filter the first Escape does not close the menu, for the second is still
    // taken. The third finds no live menu and is left to others.
    EXPECT_TRUE(rig.handler.menu_key(vantel::input::KeyCode::Escape, std::nullopt, {}));
    EXPECT_TRUE(rig.handler.menu_key(vantel::input::KeyCode::Escape, std::nullopt, {}));
    EXPECT_EQ(rig.handler.live_menu(), nullptr);
    EXPECT_FALSE(rig.handler.menu_key(vantel::input::KeyCode::Escape, std::nullopt, {})) << "no live menu";
}

TEST(HandlerMenus, TheSubClassMenuGroupsItsRows) {
    const auto rows = vantel::sub_class_rows(vantel::cord::SubClass::DownFace);
    // The grouping is written as a string, "r" for a row and "|" for a divider, so order and
    // groups are compared in one go.
    std::string shape;
    std::vector<std::string> checked;
    for (const auto& r : rows) {
        const auto* e = r.entry();
        shape += e ? "r" : "|";
        if (e && std::get<menu::RowIcon::Mark>(e->icon.v).on) checked.push_back(e->label);
    }
    EXPECT_EQ(shape, "rr|r|rr|rrr");
    EXPECT_EQ(checked, (std::vector<std::string>{"ed0_1_face_to_face"}));
    // Choices are numbered without the dividers. Position 5 in "rr|r|rr|rrr" is the fourth row,
    // which is choice 3 counted from zero.
    EXPECT_EQ(std::get<menu::app::PreferencesChoice>(rows[5].entry()->action.v).choice, 3);

    Rig rig;
    // The anchor starts at y 200 and is 20 high, so it ends at 220, and the menu is placed 4 below
    // it at 224.
    rig.handler.open_sub_class_menu({100, 200, 80, 20}, vantel::cord::SubClass::Left);
    EXPECT_EQ(rig.handler.menu()->placement, menu::Placement::below(100, 224));
}
