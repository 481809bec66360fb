// The browser's entries: a collection named or renamed in its card, a tag typed with completion
// and a chord captured for a kind, what each hands the window handler, and the handler carrying
// them out (the usage record and the key map changed, or a clear refusal).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/fonts.hpp"
#include "vantel/browser/body.hpp"
#include "vantel/browser/floating.hpp"
#include "vantel/keymap/action.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/usage/usage.hpp"
#include "vantel/widgets/menu.hpp"

namespace {

using namespace vantel::browser;
using namespace std::chrono_literals;
using body::Browser;
using vantel::graphics::Rect;
using vantel::input::KeyCode;
using vantel::usage::UserLabel;
using MD = vantel_dsp::modules::ModuleDiscriminants;
namespace part = body::part;
namespace chord = vantel::keymap::chord;

UserLabel label(std::string_view text) { return UserLabel::try_from(text).value(); }

// The browser is opened from the offer, and the offer is built from usage and keys, so the members
// have to stay in this order.
struct Fixture {
    vantel::usage::Usage usage;
    vantel::keymap::KeyMap keys;
    offer::Offer offer{usage, keys, false};
    Browser b = Browser::open(offer, body::BrowserStyle{}, body::Spot{}, false, 1.0f);
    body::BrowserKey key(std::optional<KeyCode> code, std::optional<char32_t> c = std::nullopt, chord::Mods m = {}) {
        return b.key(offer, code, c, m);
    }
    void type(std::string_view text) {
        for (const char c : text) key(KeyCode::KeyA, static_cast<char32_t>(c));
    }
    // Call this only while a tag is being typed, since the result of tag_field is dereferenced
    // unchecked.
    std::optional<std::string> completion() const { return b.tag_field(offer)->completion; }
};

TEST(BrowserEntries, ATypedTagCompletesFromTheTagsOnOfferTheKindLacks) {
    Fixture f;
    // A Vca carries no Oscillator tag; typed in lower case, the tail keeps the label's case.
    f.b.add_tag_to(MD::Vca);
    EXPECT_EQ(f.b.selected, std::optional<MD>(MD::Vca));
    EXPECT_FALSE(f.completion().has_value()) << "nothing typed, nothing offered";
    f.type("osc");
    EXPECT_EQ(f.completion(), std::optional<std::string>("illator"));
    // Backspace first hides the offer and keeps the text; the next one deletes.
    f.key(KeyCode::Backspace);
    EXPECT_EQ(f.b.tag_field(f.offer)->field.text(), "osc");
    EXPECT_FALSE(f.completion().has_value());
    f.key(KeyCode::Backspace);
    EXPECT_EQ(f.b.tag_field(f.offer)->field.text(), "os");
    EXPECT_EQ(f.completion(), std::optional<std::string>("cillator")) << "a change offers again";
    // Enter takes the text together with the offered tail, "os" and "cillator", so the start stays
    // in the case it was typed in. The browser only hands out the label and closes the entry;
    // recording the tag is left to the handler.
    const auto out = f.key(KeyCode::Enter);
    ASSERT_TRUE(std::holds_alternative<body::key::AddTag>(out));
    EXPECT_EQ(std::get<body::key::AddTag>(out).label.text(), "oscillator");
    EXPECT_EQ(std::get<body::key::AddTag>(out).kind, MD::Vca);
    EXPECT_FALSE(f.b.adding.has_value());
}

TEST(BrowserEntries, NoCompletionForATagCarriedOrTypedInFull) {
    Fixture f;
    // The Noise kind carries its Noise tag: typing it offers no Noise.
    f.b.add_tag_to(MD::Noise);
    f.type("Nois");
    // Not equal, rather than empty, because another tag that starts the same way could still be
    // offered.
    EXPECT_NE(f.completion(), std::optional<std::string>("e"));
    // Calling add_tag_to again starts a blank entry for the new kind; otherwise "Noise" would be
    // appended to the "Nois" typed before.
    f.b.add_tag_to(MD::Vca);
    f.type("Noise");
    EXPECT_NE(f.completion(), std::optional<std::string>(""));
    // A blank tag ends the adding without an outcome.
    f.b.add_tag_to(MD::Vca);
    f.type("   ");
    EXPECT_TRUE(std::holds_alternative<body::key::Nothing>(f.key(KeyCode::Enter)));
    EXPECT_FALSE(f.b.adding.has_value());
}

TEST(BrowserEntries, ACapturedChordIsTheTypedCharacterOrTheKey) {
    struct Case {
        std::optional<char32_t> typed;
        chord::Mods mods;
        chord::Chord want;
    };
    const chord::Mods shift{true, false, false, false}, alt{false, false, true, false};
    // A character already includes the shift that made it, so 'A' is stored without modifiers.
    // With alt held, or with no character at all, the physical key is stored together with its
    // modifiers.
    for (const Case& c : {Case{U'A', shift, chord::Chord::character(U'A', {})},
                          Case{U'a', alt, chord::Chord::physical(KeyCode::KeyA, alt)},
                          Case{std::nullopt, shift, chord::Chord::physical(KeyCode::KeyA, shift)}}) {
        Fixture f;
        f.b.assign_hotkey_to(MD::Sin);
        const auto out = f.key(KeyCode::KeyA, c.typed, c.mods);
        ASSERT_TRUE(std::holds_alternative<body::key::AssignHotkey>(out));
        EXPECT_EQ(std::get<body::key::AssignHotkey>(out).chord, c.want) << c.want.label();
        EXPECT_EQ(std::get<body::key::AssignHotkey>(out).kind, MD::Sin);
    }
    Fixture f;
    f.b.assign_hotkey_to(MD::Sin);
    EXPECT_TRUE(std::holds_alternative<body::key::Nothing>(f.key(KeyCode::Escape)));
    EXPECT_FALSE(f.b.adding.has_value()) << "Escape cancels instead of binding";
    // The waiting chip's pulse wraps.
    f.b.assign_hotkey_to(MD::Sin);
    f.b.advance(1.0f);
    EXPECT_NEAR(std::get<body::what::Hotkey>(f.b.adding->what).phase, 0.2f, 1e-5f);
}

TEST(BrowserEntries, NamingOpensTheFoldedSectionKeepsABlankNameAndEndsOnEnter) {
    Fixture f;
    // Folded first, so that the naming has a section to open; its card would be out of sight
    // otherwise.
    f.b.folds.toggle(body::Section::Collections, f.b.style.collapsed);
    f.b.add_tag_to(MD::Vca);
    f.b.name_collection(MD::Sin);
    EXPECT_FALSE(f.b.style.collapsed.contains(body::Section::Collections));
    EXPECT_FALSE(f.b.adding.has_value()) << "naming ends an adding";
    // Enter on a blank name does nothing and waits, unlike a blank tag, which ends its entry.
    EXPECT_TRUE(std::holds_alternative<body::key::Nothing>(f.key(KeyCode::Enter)));
    EXPECT_TRUE(f.b.naming.has_value()) << "a blank name keeps the card open";
    f.type("Drums");
    const auto out = f.key(KeyCode::Enter);
    ASSERT_TRUE(std::holds_alternative<body::key::CreateCollection>(out));
    const auto& made = std::get<body::key::CreateCollection>(out);
    EXPECT_EQ(made.label.text(), "Drums");
    EXPECT_EQ(made.icon, vantel::usage::default_icon());
    EXPECT_EQ(made.kind, std::optional<MD>(MD::Sin));
    EXPECT_FALSE(f.b.naming.has_value());
}

TEST(BrowserEntries, RenamingReplacesTheSelectedNameAndTheScopeFollows) {
    Fixture f;
    f.b.scope = listing::Collection{label("Pads")};
    const auto heart = vantel_icons::Icon::from_name("heart").value();
    f.b.rename_collection("Pads", heart);
    f.type("Keys");
    // The keypad's Enter has to count like the main one.
    const auto out = f.key(KeyCode::NumpadEnter);
    ASSERT_TRUE(std::holds_alternative<body::key::RenameCollection>(out));
    const auto& r = std::get<body::key::RenameCollection>(out);
    EXPECT_EQ(r.from, "Pads");
    EXPECT_EQ(r.to.text(), "Keys") << "the whole old name was selected";
    EXPECT_EQ(r.icon, heart);
    // The key only reports the wish to rename. The browser learns that the change was made through
    // collection_renamed; without that call the scope would go on naming Pads, a collection that
    // no longer exists.
    f.b.collection_renamed("Pads", label("Keys"));
    EXPECT_EQ(f.b.scope, listing::Scope(listing::Collection{label("Keys")}));
}

TEST(BrowserEntries, APressEndsTheEntriesExceptOnTheirOwnParts) {
    Fixture f;
    f.b.drawn.parts = {{part::NamingField{}, Rect{0, 0, 100, 20}},
                       {part::TagEntry{}, Rect{0, 40, 100, 20}},
                       {part::Filter{}, Rect{0, 80, 100, 20}}};
    f.b.name_collection(std::nullopt);
    f.b.press(f.offer, 10, 10, 400ms, 1.0f, {});
    EXPECT_TRUE(f.b.naming.has_value()) << "a press in its field keeps the naming";
    f.b.add_tag_to(MD::Vca);
    EXPECT_TRUE(f.b.naming.has_value()) << "an adding leaves a naming open";
    // The entries do not treat each other alike: starting an adding leaves a naming open, but
    // starting a naming ends an adding. Here both are open at once, and the press in the tag's own
    // field ends only the naming.
    f.b.press(f.offer, 10, 50, 400ms, 1.0f, {});
    EXPECT_TRUE(f.b.adding.has_value());
    EXPECT_FALSE(f.b.naming.has_value());
    f.b.press(f.offer, 10, 90, 400ms, 1.0f, {});
    EXPECT_FALSE(f.b.adding.has_value());
}

using namespace vantel_test;
namespace app = vantel::widgets::menu::app;

struct Rig : HandlerRig {
    // With fonts, so what the handler says reaches its message strip.
    Rig()
        : HandlerRig("browser_entries", 1, Serve::Thread, vantel_test_support::kRate, {}, &vantel_core::steady_clock(),
                     {}, &vantel::test::shared_fonts()) {
        handler.set_window({1280, 800}, 1.0f);
        handler.load_world(project_of({{0, K::Sin, 3, 3}}, {}));
        // The card has to be up before a test runs, since body() dereferences it.
        EXPECT_TRUE(handler.perform(vantel::keymap::action::Action(vantel::keymap::action::Tag::ShowBrowser)));
    }
    Browser& body() { return handler.floating_browser()->body; }
    // ASSERT_TRUE returns from this helper alone, so a key the browser did not take marks the test
    // failed but lets it run on.
    void key(std::optional<char32_t> c, KeyCode code = KeyCode::KeyA) { ASSERT_TRUE(handler.key_browser(code, c)); }
    void type(std::string_view text) {
        for (const char c : text) key(static_cast<char32_t>(c));
    }
    std::size_t said() { return handler.messages().lines().size(); }
    const vantel::usage::Usage& usage() { return handler.files().usage.value(); }
};

// The whole way is run here: a menu action opens the entry, keys fill it, and the handler carries
// out the outcome of Enter on the usage record.
TEST(HandlerBrowserEntries, ANamedCollectionIsMadeWithItsKindAndATakenNameIsRefused) {
    Rig rig;
    rig.handler.perform_menu_action({app::BeginAddingNew{K::Vca, 0}});
    ASSERT_TRUE(rig.body().naming.has_value());
    EXPECT_FALSE(rig.body().blurred);
    rig.type("Amps");
    rig.key(std::nullopt, KeyCode::Enter);
    const auto* amps = rig.usage().collections.find(label("Amps"));
    ASSERT_NE(amps, nullptr);
    EXPECT_TRUE(amps->kinds.contains(K::Vca));
    // The same name again, for another kind: refused, the existing one untouched.
    rig.handler.perform_menu_action({app::BeginAddingNew{K::Sin, 0}});
    rig.type("Amps");
    // Counted after the typing and just before Enter, so the one line added can only come from the
    // refusal.
    const std::size_t before = rig.said();
    rig.key(std::nullopt, KeyCode::Enter);
    EXPECT_EQ(rig.said(), before + 1) << "the refusal is said";
    // Looked up again instead of through amps, which points into a record that may have changed
    // since.
    EXPECT_FALSE(rig.usage().collections.find(label("Amps"))->kinds.contains(K::Sin));
    // Renamed through the collection menu's row: the card's scope follows.
    rig.body().scope = listing::Collection{label("Amps")};
    rig.handler.perform_menu_action({app::RenameCollection{"Amps", 0}});
    rig.type("Gain");
    rig.key(std::nullopt, KeyCode::Enter);
    // Both names are checked: a rename must move the collection, not leave a copy under the old
    // name.
    EXPECT_EQ(rig.usage().collections.find(label("Amps")), nullptr);
    ASSERT_NE(rig.usage().collections.find(label("Gain")), nullptr);
    EXPECT_EQ(rig.body().scope, listing::Scope(listing::Collection{label("Gain")}));
}

TEST(HandlerBrowserEntries, ATypedTagAndACapturedChordReachTheRecordAndTheKeyMap) {
    Rig rig;
    // The last number picks the entry: 0 opens the tag's text field, while the 1 used further down
    // waits for a chord.
    rig.handler.perform_menu_action({app::BeginAdding{K::Vca, 0, 0}});
    rig.type("loud");
    rig.key(std::nullopt, KeyCode::Enter);
    EXPECT_TRUE(vantel::usage::tags_of(rig.usage(), K::Vca).contains(label("loud")));
    // Removed by its chip.
    auto& card = *rig.handler.floating_browser();
    card.drawn = vantel::browser::floating::Geometry{0, 28, 800, 500, 168, 168};
    // The chip carries only its label, so the kind that loses the tag is the selected one.
    card.body.selected = K::Vca;
    // The chip covers (310, 310), where the click lands; the move comes first because the button
    // calls have no position.
    card.body.drawn.parts = {{part::UserTag{label("loud")}, {300, 300, 40, 20}}};
    rig.handler.on_mouse_move_impl(rig.handler.window_helper(), 310.0f, 310.0f);
    rig.handler.on_mouse_button_down_impl(rig.handler.window_helper(), vantel::input::MouseButton::left());
    rig.handler.on_mouse_button_up_impl(rig.handler.window_helper(), vantel::input::MouseButton::left());
    EXPECT_FALSE(vantel::usage::tags_of(rig.usage(), K::Vca).contains(label("loud")));
    // A chord captured for the Vca; one that another action held is taken from it and said.
    rig.handler.perform_menu_action({app::BeginAdding{K::Vca, 0, 1}});
    const std::size_t before = rig.said();
    // One key press is the whole entry: the chord is taken at once, with no Enter after it.
    rig.key(U'q', KeyCode::KeyQ);
    namespace km = vantel::keymap;
    const km::Place place{km::Action::spawn_module(K::Vca), km::context::Global};
    const auto bound = rig.handler.files().keymap.value().chords_in(place);
    // The chord is searched for among all that the place has, since a kind may have several. It is
    // the bare character q and not the physical KeyQ, as a character was typed with no modifiers.
    EXPECT_NE(std::find(bound.begin(), bound.end(), chord::Chord::character(U'q', {})), bound.end());
    EXPECT_EQ(rig.said(), before + 1) << "the binding is said";
}

}  // namespace
