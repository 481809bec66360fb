// The preferences dock in the window handler: opening and closing it from the saved record, the
// canvas beside it, and presses over it.
#include <gtest/gtest.h>

#include <algorithm>

#include "fonts_rig.hpp"
#include "handler_fixture.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_window.hpp"
#include "vantel/widgets/menu.hpp"

using namespace vantel_test;
using vantel::input::MouseButton;
using vantel::prefs::PrefsState;
using vantel::prefs::Tab;
using vantel::test::RecordingWindow;
namespace menu = vantel::widgets::menu;

namespace {

struct Clocked {
    ManualClock clock;
};

// Bases are built in the order listed, so the clock exists before its address goes to HandlerRig
// and is destroyed after it. As a member of Rig it would be built too late.
struct Rig : Clocked, HandlerRig {
    Rig() : HandlerRig("prefs_handler", 2, Serve::Thread, vantel_test_support::kRate, {}, &clock) {
        handler.set_window({800, 500}, 1.0f);
    }
    const PrefsState& saved() const { return handler.app_state().value().preferences; }
    // The dock as a frame at scale 1 would have drawn it: 282 wide on the left, under the bar.
    void drawn() {
        // Needs a dock, so call it after toggle_preferences. The tests draw no frame, so this
        // rectangle is what pointer positions are held against; 28 + 472 reaches the window's
        // bottom at 500.
        auto& dock = handler.preferences()->dock;
        dock.rect = {0.0f, 28.0f, 282.0f, 472.0f};
        dock.side = vantel::config::dock::DockSide::Left;
    }
    RecordingWindow window;
};

// With fonts, so that what the window says reaches its message strip.
struct SpeakingRig : FontsRig {
    SpeakingRig() : FontsRig("prefs_handler_said") {}
    void drawn() {
        auto& dock = handler.preferences()->dock;
        dock.rect = {0.0f, 28.0f, 282.0f, 472.0f};
        dock.side = vantel::config::dock::DockSide::Left;
    }
};

}  // namespace

TEST(PrefsHandler, TogglingOpensFromTheRecordAndClosingKeepsIt) {
    Rig rig;
    EXPECT_EQ(rig.handler.canvas_rect().x, 0.0f);
    rig.handler.toggle_preferences();
    ASSERT_TRUE(rig.handler.open_preferences());
    EXPECT_EQ(rig.saved(), (PrefsState{282.0f, true, Tab::General, {}}));
    // The canvas starts beside the dock.
    EXPECT_EQ(rig.handler.canvas_rect().x, 282.0f);

    // Changes made straight on the live dock reach the saved record only through
    // remember_preferences, which is why the record is read after that call and not before.
    rig.handler.preferences()->tab = Tab::Engine;
    rig.handler.preferences()->dock.width = 320.0f;
    rig.handler.remember_preferences();
    EXPECT_EQ(rig.saved(), (PrefsState{320.0f, true, Tab::Engine, {}}));

    rig.handler.toggle_preferences();
    // Two accessors differ while the dock fades: open_preferences is already null, but preferences
    // still holds the closing dock. Code that must not act on a closing dock has to ask the first.
    EXPECT_EQ(rig.handler.open_preferences(), nullptr) << "the closing dock fades out";
    EXPECT_TRUE(rig.handler.preferences()) << "and is dropped by the frame";
    EXPECT_EQ(rig.saved(), (PrefsState{320.0f, false, Tab::Engine, {}}));
    // The canvas takes the full width back as soon as the dock is closed, without waiting for the
    // fade to end.
    EXPECT_EQ(rig.handler.canvas_rect().x, 0.0f);

    // Opening again while it still fades replaces it, with the kept look.
    rig.handler.toggle_preferences();
    ASSERT_TRUE(rig.handler.open_preferences());
    EXPECT_EQ(rig.handler.open_preferences()->tab, Tab::Engine);
    // A fraction of 0 shows a fresh dock that starts its opening from nothing, while its tab comes
    // from the record saved at closing.
    EXPECT_EQ(rig.handler.open_preferences()->open_fraction, 0.0f);
}

TEST(PrefsHandler, ARightPressOverTheDockOnlyClosesAMenu) {
    Rig rig;
    rig.handler.toggle_preferences();
    rig.drawn();
    rig.handler.on_mouse_move_impl(rig.window, 100.0f, 200.0f);
    // The cursor at (100, 200) is inside the dock, so the menu opens over it and the right press
    // that follows has both a menu and the dock beneath it.
    rig.handler.open_menu_at_cursor({menu::MenuItemBuilder("Save").app_action({menu::app::SaveProject{}}).build()});
    ASSERT_TRUE(rig.handler.live_menu());
    rig.handler.on_mouse_button_down_impl(rig.window, MouseButton::right());
    EXPECT_EQ(rig.handler.live_menu(), nullptr);
    EXPECT_FALSE(rig.handler.dragging());
    EXPECT_FALSE(rig.handler.preferences()->held);

    // A Left press off every part is the dock's, and its release remembers the dock.
    rig.handler.on_mouse_button_down_impl(rig.window, MouseButton::left());
    EXPECT_TRUE(rig.handler.dragging());
    rig.handler.on_mouse_button_up_impl(rig.window, MouseButton::left());
    EXPECT_FALSE(rig.handler.dragging());
    EXPECT_TRUE(rig.saved().open);

    // Off the dock the press goes on to the canvas.
    rig.handler.on_mouse_move_impl(rig.window, 500.0f, 200.0f);
    rig.handler.on_mouse_button_down_impl(rig.window, MouseButton::left());
    // Passes with no drag or with a drag of another kind; only a dock drag fails. The first
    // operand also keeps the variant from being read when there is no drag.
    EXPECT_FALSE(rig.handler.dragging() && std::holds_alternative<vantel::Dragging::Dock>(rig.handler.dragging()->v));
}

TEST(PrefsHandler, TheWheelScrollsThePageOnlyOverIt) {
    Rig rig;
    rig.handler.toggle_preferences();
    rig.drawn();
    auto& dock = *rig.handler.preferences();
    dock.drawn.page = vantel::graphics::Rect{0.0f, 126.0f, 282.0f, 374.0f};
    rig.handler.on_mouse_move_impl(rig.window, 100.0f, 200.0f);
    // False means the dock took the wheel, true that it is left for others. The first argument
    // chooses between moving the page at once and moving only its target.
    EXPECT_FALSE(rig.handler.scroll_preferences(true, 30.0f));
    EXPECT_EQ(dock.page_scroll.value, 30.0f);
    EXPECT_FALSE(rig.handler.scroll_preferences(false, 40.0f));
    // The direct step took the target along to 30, so the smooth step of 40 aims at 70. The value
    // itself stays at 30, as the check after the next scroll confirms.
    EXPECT_EQ(dock.page_scroll.target, 70.0f);
    // Inside the dock but over neither area: taken, nothing moves.
    rig.handler.on_mouse_move_impl(rig.window, 100.0f, 60.0f);
    EXPECT_FALSE(rig.handler.scroll_preferences(true, 30.0f));
    EXPECT_EQ(dock.page_scroll.value, 30.0f);
    EXPECT_EQ(dock.tab_scroll.value, 0.0f);
    rig.handler.on_mouse_move_impl(rig.window, 500.0f, 200.0f);
    EXPECT_TRUE(rig.handler.scroll_preferences(true, 30.0f));
}

TEST(PrefsHandler, ATypedValueIsWrittenAndAFilledFilterEmptiesBeforeItCloses) {
    Rig rig;
    // Set to 4 before the click, since the text entry opens with the setting's current value.
    rig.handler.files().settings.edit().engine.threads = vantel::engine::count::WorkerCount::of(4);
    rig.handler.toggle_preferences();
    rig.drawn();
    const vantel::prefs::Setting threads{vantel::config::setting::SectionKind::Engine, 0};
    // Parts are what the pointer can hit, and a frame would normally list them. This single number
    // box spans 150 to 190 by 180 to 204, so the click at (160, 190) lands in it.
    rig.handler.preferences()->drawn.parts = {
        {vantel::prefs::Part{vantel::prefs::Part::Number{threads}}, {150, 180, 40, 24}}};
    rig.handler.on_mouse_move_impl(rig.window, 160.0f, 190.0f);
    rig.handler.on_mouse_button_down_impl(rig.window, MouseButton::left());
    rig.handler.on_mouse_button_up_impl(rig.window, MouseButton::left());
    ASSERT_TRUE(rig.handler.text_entry);
    EXPECT_EQ(rig.handler.text_entry->field.text(), "4");
    ASSERT_TRUE(rig.handler.preferences()->typing);
    // Swapping the field stands in for typing. The commit then writes 3 and clears the dock's
    // typing target along with it.
    rig.handler.text_entry->field = vantel::widgets::text_field::TextField("3");
    rig.handler.commit_text();
    EXPECT_EQ(rig.handler.files().settings.value().engine.threads.count(), 3u);
    EXPECT_FALSE(rig.handler.preferences()->typing);

    // Letters change nothing.
    rig.handler.begin_text({vantel::MyWindowHandler::TextTarget::Preferences{}}, "x");
    rig.handler.preferences()->type_for({vantel::prefs::Typing::Value{threads}});
    rig.handler.commit_text();
    EXPECT_EQ(rig.handler.files().settings.value().engine.threads.count(), 3u);

    rig.handler.begin_text({vantel::MyWindowHandler::TextTarget::Preferences{}}, "gain");
    rig.handler.preferences()->type_for({vantel::prefs::Typing::Filter{}});
    // Escape has two stages on a filter: with text in it, it only empties the field and keeps the
    // entry; on an empty field it ends the entry and the dock's typing.
    rig.handler.escape_text();
    ASSERT_TRUE(rig.handler.text_entry) << "the first Escape empties the filter";
    EXPECT_EQ(rig.handler.text_entry->field.text(), "");
    rig.handler.escape_text();
    EXPECT_FALSE(rig.handler.text_entry);
    EXPECT_FALSE(rig.handler.preferences()->typing);
}

TEST(PrefsHandler, AChordCapturedInTheKeymapTabLandsInTheKeyMapAndClosingDropsTheCapture) {
    using vantel::input::KeyCode;
    using vantel::keymap::Binding;
    using vantel::keymap::Chord;
    using vantel::keymap::action::Action;
    using vantel::keymap::action::Tag;
    namespace keys = vantel::prefs::keys;
    Rig rig;
    rig.handler.toggle_preferences();
    ASSERT_TRUE(rig.handler.binding_editors) << "the open dock lends the window its editors";
    rig.drawn();
    auto& dock = *rig.handler.preferences();
    dock.tab = Tab::Keymap;
    // A place is an action together with its context; the key captured later is bound to exactly
    // this pair.
    const vantel::keymap::Place place{Action(Tag::ToggleDebug), vantel::keymap::context::Global};
    const vantel::prefs::Part arm{vantel::prefs::Part::Keys{keys::Edit{keys::ArmRow{place}}}};
    dock.drawn.parts = {{arm, {150, 180, 100, 24}}};
    rig.handler.on_mouse_move_impl(rig.window, 160.0f, 190.0f);
    rig.handler.on_mouse_button_down_impl(rig.window, MouseButton::left());
    rig.handler.on_mouse_button_up_impl(rig.window, MouseButton::left());
    ASSERT_TRUE(dock.key_view.editor().armed());
    ASSERT_TRUE(rig.handler.binding_editors->keys.armed()) << "the window sees the capture the dock armed";

    // While a capture is armed the key becomes a binding, and one key is enough to end the
    // capture.
    rig.handler.on_key_down_impl(KeyCode::F7, std::nullopt, false);
    EXPECT_FALSE(dock.key_view.editor().armed());
    const auto& bindings = rig.handler.files().keymap.value().bindings();
    EXPECT_NE(
        std::find(bindings.begin(), bindings.end(),
                  Binding{Chord::physical(KeyCode::F7), Action(Tag::ToggleDebug), vantel::keymap::context::Global}),
        bindings.end());

    // A press away from the dock gives the waiting capture up.
    rig.handler.on_mouse_move_impl(rig.window, 160.0f, 190.0f);
    rig.handler.on_mouse_button_down_impl(rig.window, MouseButton::left());
    rig.handler.on_mouse_button_up_impl(rig.window, MouseButton::left());
    ASSERT_TRUE(dock.key_view.editor().armed());
    rig.handler.on_mouse_move_impl(rig.window, 600.0f, 300.0f);
    rig.handler.on_mouse_button_down_impl(rig.window, MouseButton::left());
    // Checked before the button is released: the press alone ends the capture.
    EXPECT_FALSE(dock.key_view.editor().armed());
    rig.handler.on_mouse_button_up_impl(rig.window, MouseButton::left());

    // The tab's reset puts every default binding back.
    dock.drawn.parts = {{vantel::prefs::Part{vantel::prefs::Part::ResetTab{}}, {16, 400, 120, 24}}};
    rig.handler.on_mouse_move_impl(rig.window, 20.0f, 410.0f);
    rig.handler.on_mouse_button_down_impl(rig.window, MouseButton::left());
    rig.handler.on_mouse_button_up_impl(rig.window, MouseButton::left());
    EXPECT_TRUE(rig.handler.files().keymap.value().is_all_default());

    rig.handler.toggle_preferences();
    // The editors go at the moment of closing, not when the fading dock is dropped.
    EXPECT_FALSE(rig.handler.binding_editors);
}

TEST(PrefsHandler, TheDocksThemePickerLeavesTheTitleBarClosedAndCollectionsAreNamedAndRemoved) {
    using vantel::prefs::Part;
    using vantel::prefs::Typing;
    using TextTarget = vantel::MyWindowHandler::TextTarget;
    SpeakingRig rig;
    rig.handler.toggle_preferences();
    rig.drawn();
    auto& dock = *rig.handler.preferences();
    // Makes the given part the only one under a fixed point and clicks it, so each call is
    // independent of where a real page would place that part. It uses the dock reference, which
    // holds only while this dock is not replaced.
    auto click = [&](const Part& part) {
        dock.drawn.parts = {{part, {150, 180, 100, 24}}};
        rig.handler.on_mouse_move_impl(rig.window, 160.0f, 190.0f);
        rig.handler.on_mouse_button_down_impl(rig.window, MouseButton::left());
        rig.handler.on_mouse_button_up_impl(rig.window, MouseButton::left());
    };
    click(Part{Part::ThemePicker{}});
    ASSERT_TRUE(rig.handler.theme_picker());
    EXPECT_FALSE(rig.handler.theme_picker_from_titlebar()) << "it hangs from the dock's dropdown";
    rig.handler.open_theme_picker_at({600, 28}, false);
    EXPECT_TRUE(rig.handler.theme_picker_from_titlebar());
    // Drops the picker so that it is not open during the clicks and typing that follow.
    rig.handler.theme_picker().reset();

    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& [name, c] : vantel::usage::collections(rig.handler.files().usage.value()))
            out.push_back(name.text());
        return out;
    };
    // Typed names: a new one, a blank one (nothing), a taken one (refused aloud), a rename.
    const struct {
        Typing target;
        std::string text;
        // The full list expected after the row. Rows share one handler and build on each other, so
        // their order matters: the rename to Kits needs Drums from the first row and keeps its
        // position before Bass.
        std::vector<std::string> after;
        bool refused;
    } typed[] = {
        {{Typing::NewCollection{}}, "  Drums ", {"Drums"}, false},
        {{Typing::NewCollection{}}, "   ", {"Drums"}, false},
        {{Typing::NewCollection{}}, "Bass", {"Drums", "Bass"}, false},
        {{Typing::NewCollection{}}, "Drums", {"Drums", "Bass"}, true},
        {{Typing::Rename{"Drums"}}, "Bass", {"Drums", "Bass"}, true},
        {{Typing::Rename{"Drums"}}, "Kits", {"Kits", "Bass"}, false},
    };
    for (const auto& t : typed) {
        // Counted afresh for each row because messages from earlier rows may still be there; a
        // refusal must add exactly one line and everything else none.
        const std::size_t said = rig.handler.messages().lines().size();
        rig.handler.begin_text({TextTarget::Preferences{}}, t.text);
        dock.type_for(t.target);
        rig.handler.commit_text();
        EXPECT_EQ(names(), t.after) << t.text;
        EXPECT_EQ(rig.handler.messages().lines().size(), said + (t.refused ? 1 : 0)) << t.text;
        EXPECT_FALSE(dock.typing);
    }
    click(Part{Part::RemoveCollection{"Kits"}});
    EXPECT_EQ(names(), std::vector<std::string>{"Bass"});
    EXPECT_TRUE(rig.handler.files().usage.dirty());
}

TEST(PrefsHandler, AKindPickedForAHotkeyUnfoldsTheSpawningKeysAndWaitsForItsChord) {
    using vantel::keymap::action::Action;
    using vantel::prefs::page::Section;
    Rig rig;
    rig.handler.toggle_preferences();
    auto& dock = *rig.handler.preferences();
    const Section spawning = Section::keys(vantel::keymap::action::Category::Spawning);
    // The section is open by default, so one toggle folds it, and picking a kind then has
    // something to unfold.
    dock.toggle_fold(spawning);
    ASSERT_FALSE(dock.is_open(spawning));
    const auto kind = vantel_dsp::modules::ModuleDiscriminants::Vca;
    rig.handler.perform_menu_action(menu::MenuAction{menu::app::BindSpawn{kind}});
    EXPECT_TRUE(dock.is_open(spawning));
    // Only sections away from their default are kept in turned; unfolding must remove the entry
    // rather than record the section as open.
    EXPECT_TRUE(dock.turned.empty()) << "unfolded again, the section is at its default";
    ASSERT_TRUE(dock.key_view.editor().armed());
    rig.handler.on_key_down_impl(vantel::input::KeyCode::F9, std::nullopt, false);
    const vantel::keymap::Place place{Action::spawn_module(kind), vantel::keymap::context::Global};
    // Compares the whole list, so F9 must be the only chord for spawning this kind in the global
    // context.
    EXPECT_EQ(rig.handler.files().keymap.value().chords_in(place),
              std::vector{vantel::keymap::Chord::physical(vantel::input::KeyCode::F9)});
}
