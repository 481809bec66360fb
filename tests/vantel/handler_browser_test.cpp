// The window handler's commands for the module browser that need no drawing: the icon picker
// choosing a collection's icon, the menu rows that name a collection, and the floating card's
// presses outside it.
#include <gtest/gtest.h>

#include <optional>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "vantel/keymap/action.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/usage/usage.hpp"
#include "vantel/widgets/menu.hpp"

namespace {

using namespace vantel_test;
using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;
using vantel::usage::UserLabel;
using vantel_icons::Icon;
namespace ip = vantel::widgets::icon_picker;
namespace app = vantel::widgets::menu::app;

// Unwrapped with value(), so a test must pass a name that from_name accepts.
Icon icon(std::string_view name) { return Icon::from_name(name).value(); }
UserLabel label(std::string_view text) { return UserLabel::try_from(text).value(); }

// Each test starts from a one-module patch and a usage record to which the collection "Synths" has
// been added with the default icon and no kinds. The tests then edit that record through the
// handler.
struct Rig : HandlerRig {
    Rig() : HandlerRig("handler_browser") {
        // The handler is headless, so its size and scale are given by hand.
        handler.set_window({1280, 800}, 1.0f);
        handler.load_world(project_of({{0, K::Sin, 3, 3}}, {}));
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(vantel::usage::create_collection(handler.files().usage.edit(), label("Synths"),
                                                     vantel::usage::default_icon()));
    }
    // Looks the collection up afresh on each call and gives null once it is gone, so tests call it
    // again after an edit instead of keeping the pointer.
    const vantel::usage::Collection* synths() {
        return handler.files().usage.value().collections.find(label("Synths"));
    }
};

TEST(HandlerBrowser, TheIconPickerGivesTheChosenIconToTheCollection) {
    Rig rig;
    auto& h = rig.handler;
    h.open_collection_icons(ip::NamedCollection{"Synths"}, {100, 100, 200, 28}, icon("heart"));
    ASSERT_TRUE(h.icon_picker_open());
    // Enter comes with no text and no earlier move in the picker, so the choice is the icon it was
    // opened with.
    ASSERT_TRUE(h.key_icon_picker(vantel::input::KeyCode::Enter, std::nullopt));
    ASSERT_NE(rig.synths(), nullptr);
    EXPECT_EQ(rig.synths()->icon, icon("heart"));
    EXPECT_FALSE(h.icon_picker_open());
    // Closed, it takes no more keys.
    EXPECT_FALSE(h.key_icon_picker(vantel::input::KeyCode::Enter, std::nullopt));
}

TEST(HandlerBrowser, ACollectionThatWentMeanwhileTakesNothing) {
    Rig rig;
    auto& h = rig.handler;
    h.open_collection_icons(ip::NamedCollection{"Synths"}, {100, 100, 200, 28}, icon("heart"));
    // Removed directly in the usage record while the picker is open, which leaves the picker
    // holding a name that no longer finds anything.
    vantel::usage::remove_collection(h.files().usage.edit(), label("Synths"));
    // The open picker still takes the key, although there is no collection to change.
    ASSERT_TRUE(h.key_icon_picker(vantel::input::KeyCode::Enter, std::nullopt));
    EXPECT_EQ(rig.synths(), nullptr);
    // The lookup above covers one name; this also shows that no other entry was created.
    EXPECT_TRUE(h.files().usage.value().collections.entries().empty());
    // Stale menu rows naming it do nothing either.
    h.perform_menu_action({app::SetInCollection{"Synths", K::Vca, true}});
    h.perform_menu_action({app::RemoveCollection{"Synths"}});
    h.perform_menu_action({app::CollectionIcon{"Synths", 0}});
    EXPECT_TRUE(h.files().usage.value().collections.entries().empty());
    EXPECT_FALSE(h.icon_picker_open());
}

TEST(HandlerBrowser, MenuRowsChangeTheUsageRecordAndTheOpenCardRelists) {
    Rig rig;
    auto& h = rig.handler;
    // Opened first, so that the edits below happen while the card is showing and
    // floating_browser() has a card to read.
    ASSERT_TRUE(h.perform(Action(Tag::ShowBrowser)));
    h.perform_menu_action({app::SetInCollection{"Synths", K::Vca, true}});
    EXPECT_TRUE(rig.synths()->kinds.contains(K::Vca));
    h.perform_menu_action({app::SetFavourite{K::Attn, true}});
    EXPECT_TRUE(vantel::usage::is_favourite(h.files().usage.value(), K::Attn));
    h.perform_menu_action({app::BrowserSortKey{2, 0}});
    EXPECT_EQ(h.floating_browser()->body.style.sort.key, vantel::browser::listing::SortKey::Used);
    h.perform_menu_action({app::RemoveCollection{"Synths"}});
    EXPECT_EQ(rig.synths(), nullptr);
}

TEST(HandlerBrowser, PressingTheOnlyHotkeyChipOfAKindLeavesItWithoutOne) {
    Rig rig;
    auto& h = rig.handler;
    namespace km = vantel::keymap;
    const km::Place place{Action::spawn_module(K::Phasor), km::context::Global};
    const std::vector<km::Chord> bound = h.files().keymap.value().chords_in(place);
    // With a second chord bound, taking one chip away would leave the place non-empty and the last
    // check on it would fail.
    ASSERT_EQ(bound.size(), 1u) << "the default map spawns a Phasor with one key";
    ASSERT_TRUE(h.perform(Action(Tag::ShowBrowser)));
    // The card as drawn: its frame, the Phasor selected, its chip under the pointer.
    auto& card = *h.floating_browser();
    card.drawn = vantel::browser::floating::Geometry{0, 28, 800, 500, 168, 168};
    card.body.selected = K::Phasor;
    // The chip covers x 300 to 340 and y 300 to 320, so the pointer at (310, 310) lands on it.
    card.body.drawn.parts = {{vantel::browser::body::part::Hotkey{bound.front()}, {300, 300, 40, 20}}};
    // The button calls carry no position, so the pointer has to be moved onto the chip before the
    // press.
    h.on_mouse_move_impl(h.window_helper(), 310.0f, 310.0f);
    h.on_mouse_button_down_impl(h.window_helper(), vantel::input::MouseButton::left());
    h.on_mouse_button_up_impl(h.window_helper(), vantel::input::MouseButton::left());
    EXPECT_TRUE(h.files().keymap.value().chords_in(place).empty());
    EXPECT_TRUE(h.floating_shown()) << "a press on the card keeps it";
}

}  // namespace
