/*
 * Arms an editor on a place in the key map, feeds it a key and checks which chord lands there,
 * then checks the notices, listings and summaries drawn from the map. A capture takes two calls in
 * order: arm names the place, and optionally the chord to replace, and key writes the map and
 * disarms. The map lives outside the editor and is passed to each call, so the tests can also
 * change it between the editor's calls. Its generation counts the changes, and an edit made
 * elsewhere makes a standing notice lapse.
 */
#include "vantel/keymap/editor.hpp"

#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"
#include "vantel/keymap/defaults.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace {

using namespace vantel::keymap;
using namespace vantel::keymap::editor;
using action::Category;
using action::Tag;
using chord::Mods;
using K = vantel::input::KeyCode;
using vantel::saved::Saved;

constexpr Mods none{};
// The fields are set by position, in the order Shift, Ctrl, Alt; reordering them in Mods would
// silently change these constants.
constexpr Mods shift{true, false, false, false};
constexpr Mods ctrl{false, true, false, false};
constexpr Mods alt{false, false, true, false};

// Passing {} gives a map with no bindings at all, not the default argument. The map starts clean,
// which the dirty checks rest on.
Saved<KeyMap> saved_map(std::vector<Binding> bindings = defaults::default_bindings()) {
    return Saved<KeyMap>(KeyMap(std::move(bindings)), "unused.vset", false);
}

const Place quit{Tag::Quit, context::Global};

TEST(KeyEditor, CapturedChords) {
    struct Case {
        std::string_view what;
        K code;
        std::optional<char32_t> character;
        Mods mods;
        Chord expected;
        std::string_view label;
    };
    // A character is preferred to a key position when there is one, except under Alt, where the
    // position is kept and the typed character ignored. Shift is dropped from a character chord
    // because the capital already carries it: Shift+A is stored as 'A' without modifiers, and the
    // label puts the Shift back.
    const Case cases[] = {
        {"Ctrl with a character", K::KeyS, U's', ctrl, Chord::character('s', ctrl), "Ctrl+S"},
        {"Ctrl without a character", K::KeyS, std::nullopt, ctrl, Chord::physical(K::KeyS, ctrl), "Ctrl+S"},
        {"a capital letter", K::KeyA, U'A', shift, Chord::character('A'), "Shift+A"},
        {"Alt takes the position", K::KeyA, U'å', alt, Chord::physical(K::KeyA, alt), "Alt+A"},
    };
    for (const Case& c : cases) {
        auto map = saved_map({});
        Editor e;
        e.arm(quit);
        e.key(c.code, c.character, c.mods, map);
        EXPECT_FALSE(e.armed()) << c.what;
        EXPECT_TRUE(map.dirty()) << c.what;
        ASSERT_EQ(map.value().chords_in(quit), std::vector<Chord>{c.expected}) << c.what;
        EXPECT_EQ(c.expected.label(), c.label) << c.what;
    }

    auto map = saved_map({});
    Editor e;
    e.arm(quit);
    e.key(K::Escape, std::nullopt, none, map);
    EXPECT_FALSE(e.armed());
    EXPECT_FALSE(map.dirty());
    EXPECT_EQ(map.value().generation(), 0u);
    // Escape has disarmed the editor without binding anything, so a further key has no place to go
    // and is fatal.
    EXPECT_FATAL(e.key(K::KeyA, U'a', none, map), "only an armed editor takes a key");
}

TEST(KeyEditor, AStolenChordCanBeGivenBackWhileTheNoticeStands) {
    auto map = saved_map();
    // A copy, not a reference, so that it still holds the old bindings after the capture has
    // changed the map.
    const KeyMap before = map.value();
    Editor e;
    e.arm(quit);
    e.key(K::KeyB, U'b', none, map);  // 'b' shows the browser
    const Notice* n = e.notice(map.value());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ("Taken from " + label(n->taken_from), "Taken from Show module browser");
    EXPECT_EQ(map.value().chord_label(Tag::ShowBrowser), std::nullopt);

    e.give_back(map);
    EXPECT_EQ(map.value().bindings(), before.bindings());
    // The capture, which both takes the chord and binds it, counts as one change and giving it
    // back as the second.
    EXPECT_EQ(map.value().generation(), 2u);
    EXPECT_EQ(e.notice(map.value()), nullptr);
    EXPECT_FATAL(e.give_back(map), "a chord is given back from its notice");

    // Any other change of the key map hides the notice.
    e.arm(quit);
    e.key(K::KeyB, U'b', none, map);
    // This binding touches neither Quit nor 'b', yet the notice lapses: undoing a capture on a map
    // changed since could overwrite the newer edit. The fatal message differs from the one above,
    // where the notice was already used up.
    map.edit().bind(Place{Tag::NewProject, context::Global}, Chord::character('y'));
    EXPECT_EQ(e.notice(map.value()), nullptr);
    EXPECT_FATAL(e.give_back(map), "a notice is given back only while it stands");

    // A capture that takes nothing clears the notice.
    e.arm(quit);
    // The two captures rely on the defaults: 'z' is taken from another binding and so raises a
    // notice, while 'j' takes nothing.
    e.key(K::KeyZ, U'z', none, map);
    ASSERT_NE(e.notice(map.value()), nullptr);
    e.arm(quit);
    e.key(K::KeyJ, U'j', none, map);
    EXPECT_EQ(e.notice(map.value()), nullptr);
}

TEST(KeyEditor, ReplaceRemoveResetAndResetAll) {
    auto map = saved_map();
    Editor e;
    const Place help{Tag::ShowHelp, context::Global};
    // With a chord given, the key replaces that chord and leaves the place's others alone: 'h'
    // stands between F1 and 'q'.
    e.arm(help, Chord::character('?'));
    e.key(K::KeyH, U'h', none, map);
    EXPECT_EQ(map.value().chords_in(help),
              (std::vector<Chord>{Chord::physical(K::F1), Chord::character('h'), Chord::character('q')}));

    // The armed chord removed elsewhere before the key comes: nothing changes but the generation.
    e.arm(help, Chord::character('h'));
    map.edit().unbind(help, Chord::character('h'));
    const auto bindings = map.value().bindings();
    e.key(K::KeyG, U'g', none, map);
    EXPECT_EQ(map.value().bindings(), bindings);

    e.remove(help, Chord::physical(K::F1), map);
    EXPECT_EQ(map.value().chords_in(help), std::vector<Chord>{Chord::character('q')});
    // With '?' now bound to Quit, the reset has to take it back for help, so a reset raises the
    // same kind of notice as a capture.
    map.edit().bind(Place{Tag::Quit, context::Global}, Chord::character('?'));
    e.reset(help, map);
    EXPECT_EQ(map.value().chords_in(help).size(), 3u);
    ASSERT_NE(e.notice(map.value()), nullptr);
    EXPECT_EQ(e.notice(map.value())->taken_from, Action(Tag::Quit));

    const auto generation = map.value().generation();
    e.reset_all(map);
    EXPECT_TRUE(map.value().is_all_default());
    // However many bindings are restored, resetting all is a single change of the map.
    EXPECT_EQ(map.value().generation(), generation + 1);
    EXPECT_EQ(e.notice(map.value()), nullptr);
}

TEST(KeyEditor, RowLabels) {
    EXPECT_EQ(label(Tag::TrackerToggleWrite), "Toggle write mode");
    EXPECT_EQ(label(Tag::CursorHome), "Home (column, lane, top)");
    EXPECT_EQ(label(Tag::ShowHelp), "Show help");
    EXPECT_EQ(label(Tag::ShowEffectReference), "Show effect reference");
    EXPECT_EQ(label(Action::hex_digit(10)), "Enter hex digit A");
}

TEST(KeyEditor, Summaries) {
    const auto d = defaults::default_bindings();
    EXPECT_EQ(summary(Family::Note, d), "Z-M / Q-P");
    EXPECT_EQ(summary(Family::Hex, d), "0-9 A-F");
    EXPECT_EQ(summary(Family::Effect, d), "0-9 A-Z");
    EXPECT_EQ(summary(Family::EditStep, d), "Ctrl+0-9");

    // Builds bindings whose digit is the chord's index in the list. The summaries depend on the
    // keys instead: 4, 3, 3 reads "3 4", sorted and without the repeat. Three neighbours join into
    // a range, as 0, 1, 2 do, but two stay apart.
    auto hex = [](std::vector<Chord> chords) {
        std::vector<Binding> out;
        for (std::size_t i = 0; i < chords.size(); ++i)
            out.push_back(
                Binding{chords[i], Action::hex_digit(static_cast<std::uint8_t>(i)), context::TrackerWriteValue});
        return summary(Family::Hex, out);
    };
    EXPECT_EQ(hex({Chord::character('0'), Chord::character('1'), Chord::character('2'), Chord::character('5')}),
              "0-2 5");
    EXPECT_EQ(hex({Chord::character('4'), Chord::character('3'), Chord::character('3')}), "3 4");
    EXPECT_EQ(hex({Chord::physical(K::F1, ctrl), Chord::character('a'), Chord::physical(K::F1)}), "Ctrl+A F1");
    EXPECT_EQ(hex({}), "");

    auto notes = [](std::vector<std::pair<K, std::uint8_t>> keys) {
        std::vector<Binding> out;
        for (auto [k, s] : keys)
            out.push_back(Binding{Chord::physical(k), Action::note_enter(s), context::TrackerWriteNote});
        return summary(Family::Note, out);
    };
    // Only white keys mark the ends of a range, so S at semitone 1 is passed over and Z at 0 and M
    // at 11 give "Z-M". Below, S is left out again and Q stands alone.
    EXPECT_EQ(notes({{K::KeyZ, 0}, {K::KeyS, 1}, {K::KeyM, 11}}), "Z-M");
    EXPECT_EQ(notes({{K::KeyS, 1}, {K::KeyQ, 12}}), "Q") << "black keys do not count";
    EXPECT_EQ(notes({{K::KeyQ, 255}}), "") << "above 254";
}

// The pointers lead into the listing's own rows, so the listing must outlive the returned vector.
// Rows keep the listing's order.
std::vector<const Row*> rows_of(const Listing& l, Category c) {
    std::vector<const Row*> out;
    for (const Listed& x : l.listed)
        if (x.category == c)
            for (const Row& r : x.rows) out.push_back(&r);
    return out;
}

TEST(KeyEditor, ListingOfTheDefaults) {
    auto map = saved_map();
    Editor e;
    auto listing = e.listing(map.value());
    EXPECT_EQ(listing, e.listing(map.value())) << "cached while the basis stands";
    EXPECT_EQ(listing->listed.size(), 11u);
    EXPECT_EQ(listing->shown, listing->total);
    ASSERT_GE(listing->contexts.size(), 12u);
    EXPECT_EQ(listing->contexts[8].label(), "Dispatcher module");

    auto spawning = rows_of(*listing, Category::Spawning);
    ASSERT_FALSE(spawning.empty());
    // The row for adding a spawn key comes last, after the rows of the modules themselves.
    EXPECT_EQ(spawning.back()->label, "Spawn module...");
    EXPECT_EQ(spawning[spawning.size() - 2]->label, "Spawn Phasor");

    auto nav = rows_of(*listing, Category::TrackerNav);
    const Row* up = nullptr;
    int quarters = 0;
    for (const Row* r : nav) {
        // The label can occur in several contexts; the first match is kept, so the check below
        // also fixes which context is listed first.
        if (r->label == "Cursor up" && !up) up = r;
        if (r->label.starts_with("Jump to ")) ++quarters;
    }
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->shown_context, context::ArrangementReadOnly);
    EXPECT_EQ(quarters, 4);
    const Row* retype = nullptr;
    for (const Row* r : rows_of(*listing, Category::Patch))
        if (r->label.starts_with("Retype")) retype = r;
    ASSERT_NE(retype, nullptr);
    EXPECT_TRUE(retype->shown_context && retype->shown_context->is_module());

    for (const Row* r : rows_of(*listing, Category::TrackerEdit))
        if (const auto* s = std::get_if<Summary>(&r->line); s && s->family == Family::Note) {
            EXPECT_EQ(s->summary, "Z-M / Q-P");
        }
}

TEST(KeyEditor, FiltersKeepTheArmedRow) {
    auto map = saved_map();
    Editor e;
    // The return value tells whether the query changed. The row found is labelled just "Quit", so
    // the words of a query are not matched against the label alone.
    EXPECT_TRUE(e.set_query("ctrl quit"));
    EXPECT_FALSE(e.set_query("ctrl quit"));
    auto listing = e.listing(map.value());
    ASSERT_EQ(listing->listed.size(), 1u);
    ASSERT_EQ(listing->listed[0].rows.size(), 1u);
    EXPECT_EQ(listing->listed[0].rows[0].label, "Quit");
    EXPECT_EQ(listing->shown, 1u);

    // The add row never stands alone in its category.
    e.set_query("spawn module");
    listing = e.listing(map.value());
    for (const Listed& l : listing->listed)
        if (l.category == Category::Spawning) {
            EXPECT_NE(l.rows[0].label, "Spawn module...");
        }
    // These words fit the add row's own label, yet nothing is listed, since that row needs another
    // row of its category beside it.
    e.set_query("module...");
    EXPECT_TRUE(e.listing(map.value())->listed.empty());

    e.set_query("note column");
    listing = e.listing(map.value());
    EXPECT_FALSE(rows_of(*listing, Category::TrackerEdit).empty());
    e.set_query("");
    e.toggle_context(context::TrackerWriteFx);
    listing = e.listing(map.value());
    ASSERT_EQ(listing->listed.size(), 1u);
    EXPECT_EQ(listing->listed[0].rows[0].label, "Enter effect command");
    // Toggling the same context again removes it, so the next step starts without a context
    // filter.
    e.toggle_context(context::TrackerWriteFx);
    EXPECT_TRUE(e.contexts().empty());

    e.set_query("nothing matches this");
    const Place spawn_vca{Action::spawn_module(vantel_dsp::modules::ModuleDiscriminants::Vca), context::Global};
    // Arming alone brings the row back past a query that fits nothing, and it counts as shown;
    // otherwise the row waiting for a key could vanish from view.
    e.arm(spawn_vca);
    listing = e.listing(map.value());
    ASSERT_EQ(listing->listed.size(), 1u);
    EXPECT_EQ(listing->listed[0].rows[0].label, "Spawn VCA");
    EXPECT_EQ(listing->shown, 1u);
}

}  // namespace
