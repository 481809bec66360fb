/*
 * Checks the key map in memory, from its smallest parts up. Modifiers, chords and contexts are
 * tested first for their labels, equality, order and saved text. Then come edits to the binding
 * list, where a chord given to one action is taken from another in the same context, and lookups,
 * which go through an index built from that list. The last test pins the factory list, which reset
 * and is_all_default measure against.
 */
#include "vantel/keymap/keymap.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "vantel/keymap/action_notation.hpp"
#include "vantel/keymap/defaults.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace {

using namespace vantel::keymap;
using action::Tag;
using chord::KeySpec;
using chord::Mods;
using K = vantel::input::KeyCode;
namespace nt = vantel_core::notation;

// The four flags are positional: shift, ctrl, alt, super_key. The text form uses another order,
// with Ctrl written before Shift.
constexpr Mods none{};
constexpr Mods shift{true, false, false, false};
constexpr Mods ctrl{false, true, false, false};
constexpr Mods alt{false, false, true, false};
constexpr Mods ctrl_shift{true, true, false, false};

// The result is dereferenced unchecked, so the name must be one that kind_from_identifier knows.
ModuleDiscriminants kind(std::string_view name) { return *vantel_dsp::modules::kind_from_identifier(name); }

TEST(Mods, TextFormBothWays) {
    EXPECT_EQ(chord::to_text(none), "");
    EXPECT_EQ(chord::to_text(ctrl_shift), "Ctrl+Shift");
    EXPECT_EQ(chord::to_text(Mods{false, false, true, true}), "Alt+Super");
    // Order and repeats do not matter when reading: "Shift+Ctrl+Shift" sets two flags. Cmd and
    // Super set the same flag, so a text with Cmd is written back with Super.
    const std::pair<std::string_view, Mods> read[] = {
        {"", none},
        {"Shift+Ctrl+Shift", ctrl_shift},
        {"Ctrl+Ctrl", ctrl},
        {"Cmd", Mods{false, false, false, true}},
        {"Super", Mods{false, false, false, true}},
        {"Alt", alt},
    };
    for (const auto& [text, mods] : read) {
        auto m = chord::mods_from_text(text);
        ASSERT_TRUE(m.ok()) << text;
        EXPECT_EQ(*m, mods) << text;
    }
    EXPECT_EQ(chord::to_text(*chord::mods_from_text("Cmd")), "Super");
    // The text is cut at each plus sign and every piece must match exactly, with no trimming and
    // no change of case. A leading, trailing or doubled plus leaves an empty piece, which is
    // refused although a wholly empty text means no modifiers. A quote inside the bad piece is
    // escaped in the message.
    const std::pair<std::string_view, std::string_view> refused[] = {
        {"Meta", "unknown modifier \"Meta\""},   {"ctrl", "unknown modifier \"ctrl\""},
        {" Ctrl", "unknown modifier \" Ctrl\""}, {"Ctrl+", "unknown modifier \"\""},
        {"+Ctrl", "unknown modifier \"\""},      {"Ctrl++Alt", "unknown modifier \"\""},
        {"a\"b", "unknown modifier \"a\\\"b\""},
    };
    for (const auto& [text, message] : refused) {
        auto m = chord::mods_from_text(text);
        ASSERT_FALSE(m.ok()) << text;
        EXPECT_EQ(m.error().message, message);
    }
    EXPECT_EQ(chord::debug(ctrl), "Mods { shift: false, ctrl: true, alt: false, super_key: false }");
}

TEST(Chord, LabelsAndCanonicalForms) {
    // An ASCII capital shows as Shift plus the letter whether or not the Shift flag is set, so 'A'
    // with Ctrl and 'A' with Ctrl and Shift share a label. Letters outside ASCII are shown as they
    // are, with no Shift added. Physical letters and digits lose their Key or Digit prefix; Escape
    // and PageDown have short names, while the other keys listed keep their own.
    const std::pair<Chord, std::string_view> labels[] = {
        {Chord::character('a', ctrl), "Ctrl+A"},
        {Chord::character('A', ctrl), "Ctrl+Shift+A"},
        {Chord::character('A', ctrl_shift), "Ctrl+Shift+A"},
        {Chord::character('A'), "Shift+A"},
        {Chord::character(U'é'), "é"},
        {Chord::character(U'É'), "É"},
        {Chord::character('?'), "?"},
        {Chord::physical(K::Digit1, alt), "Alt+1"},
        {Chord::physical(K::Escape), "Esc"},
        {Chord::physical(K::NumpadEnter), "NumpadEnter"},
        {Chord::physical(K::KeyQ, Mods{true, false, true, false}), "Alt+Shift+Q"},
        {Chord::physical(K::PageDown), "PgDn"},
        {Chord::physical(K::ShiftLeft), "ShiftLeft"},
        {Chord::physical(K::F5), "F5"},
        {Chord::physical(K::Minus), "Minus"},
    };
    for (const auto& [c, text] : labels) EXPECT_EQ(c.label(), text);

    EXPECT_TRUE(Chord::character('A', shift).same_chord(Chord::character('A')));
    // On a physical key Shift is real information, because the key name does not change with it,
    // so the two chords differ. A character already reflects Shift, which is why the flag is
    // ignored there.
    EXPECT_FALSE(Chord::physical(K::KeyA, shift).same_chord(Chord::physical(K::KeyA)));
    // A character and the key that usually types it are different chords, whatever the keyboard
    // layout.
    EXPECT_FALSE(Chord::character('a').same_chord(Chord::physical(K::KeyA)));
    EXPECT_NE(Chord::character('A', shift), Chord::character('A'));  // plain equality keeps Shift
    EXPECT_EQ(vantel::input::name(K::Backquote), "Backquote");
    EXPECT_EQ(vantel::input::name(K::F35), "F35");
    // The count is right only while F35 is the last key code; a code added after it makes this
    // check fail.
    EXPECT_EQ(static_cast<std::size_t>(K::F35) + 1, vantel::input::key_code_count);
    EXPECT_EQ(vantel::input::key_code_from_name("Katakana"), K::Katakana);
    EXPECT_EQ(vantel::input::key_code_from_name("keya"), std::nullopt);
}

TEST(Chord, SavedFormReadsBackAndRefusesBadPieces) {
    const Chord c = Chord::physical(K::KeyS, ctrl_shift);
    EXPECT_EQ(*nt::to_compact(c), "(key:Physical(KeyS),mods:\"Ctrl+Shift\")");
    EXPECT_EQ(*nt::to_compact(Chord::character('\'')), "(key:Char('\\''),mods:\"\")");
    // A backslash and a letter outside ASCII are included because they need care in quoting and
    // encoding.
    for (const Chord& x : {c, Chord::character('q'), Chord::character('\\', ctrl), Chord::character(U'ß')}) {
        auto back = nt::from_text<Chord>(*nt::to_text(x));
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, x);
    }
    EXPECT_TRUE(nt::from_text<Chord>("Chord(mods: \"Cmd\", key: Char('q'))").ok());
    // Both fields are required, so a chord without modifiers still has to say so with an empty
    // text. Names are case-sensitive: Keys is not KeyS. The checks below look for the message
    // inside a possibly longer one.
    const std::pair<std::string_view, std::string_view> refused[] = {
        {"(key: Physical(KeyS))", "missing field `mods`"},
        {"(mods: \"\")", "missing field `key`"},
        {"(key: Physical(KeyS), mods: \"Meta\")", "unknown modifier \"Meta\""},
        {"(key: Logical(KeyS), mods: \"\")", "unknown variant `Logical`"},
        {"(key: Physical(Keys), mods: \"\")", "unknown variant `Keys`"},
        {"Cord(key: Char('q'), mods: \"\")", "expected struct Chord, found the record name `Cord`"},
    };
    for (const auto& [text, message] : refused) {
        auto back = nt::from_text<Chord>(text);
        ASSERT_FALSE(back.ok()) << text;
        EXPECT_NE(back.error().message.find(message), std::string::npos) << back.error().message;
    }
}

TEST(Context, LabelsOrderAndSavedForm) {
    std::vector<Context> plain;
    // The iteration covers just the contexts that need no payload; module contexts are made from a
    // kind and are not among the eight.
    for (ContextKind kind : ContextIter{}) plain.push_back(kind);
    ASSERT_EQ(plain.size(), 8u);
    EXPECT_EQ(plain.front(), context::Global);
    EXPECT_EQ(plain.back(), context::TrackerWriteFx);
    EXPECT_EQ(context::TrackerWriteNote.label(), "Note column");
    EXPECT_EQ(context::ArrangementReadOnly.label(), "Arrangement");
    // The label uses the module's display name, while the saved text uses its identifier, as
    // Module(Roller) shows on the next line.
    EXPECT_EQ(Context::module(kind("Vca")).label(), "VCA module");
    EXPECT_EQ(Context::module(kind("Roller")).text(), "Module(Roller)");
    // The last plain context still sorts before a module context, so all plain ones come first;
    // module contexts are then ordered by their kind.
    EXPECT_LT(context::TrackerWriteFx, Context::module(kind("Arranger")));
    EXPECT_LT(Context::module(kind("Ad")), Context::module(kind("Vca")));
    EXPECT_NE(Context::module(kind("Ad")), Context::module(kind("Adsr")));
    for (const Context& c : {context::Global, context::TrackerWriteValue, Context::module(kind("Vca"))}) {
        auto back = nt::from_text<Context>(*nt::to_text(c));
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, c);
    }
    // Saved contexts must match in case, and Module needs a payload that names a known kind.
    EXPECT_FALSE(nt::from_text<Context>("global").ok());
    EXPECT_FALSE(nt::from_text<Context>("Module").ok());
    EXPECT_FALSE(nt::from_text<Context>("Module(Vcb)").ok());
}

// ---- the key map ----

const Action A1 = Tag::ThemePrev;
const Action A2 = Tag::ThemeNext;
const Action A3 = Tag::ThemeRandom;
const Chord ca = Chord::character('a');
const Chord cb = Chord::character('b');
const Chord cc = Chord::character('c');

// Leaving out the context means Global, so the short entries in the tables below all compete for
// the same chords.
Binding b(Chord c, Action a, Context x = context::Global) { return Binding{c, a, x}; }

TEST(KeyMap, AssignTable) {
    // One call of assign: the list before, the place and the full set of chords it should have,
    // then the expected list and the bindings taken from other actions.
    struct Case {
        std::string_view what;
        std::vector<Binding> before;
        Place place;
        std::vector<Chord> chords;
        std::vector<Binding> after;
        std::vector<Steal> steals;
    };
    const Place p1{A1, context::Global};
    // Assign reuses the place's own slots in order, removes surplus ones and appends what does not
    // fit. With a on A1, c on A2 and c on A1, assigning b turns the first slot into b, leaves A2
    // alone and removes the third. Taking a chord deletes the other action's binding in that
    // context alone and returns it. The chords the place already holds are not reported, so
    // swapping a and b takes nothing.
    const Case cases[] = {
        {"repeats are dropped, first kept", {}, p1, {ca, cb, ca}, {b(ca, A1), b(cb, A1)}, {}},
        {"a character chord with Shift is the same chord",
         {},
         p1,
         {Chord::character('A', shift), Chord::character('A')},
         {b(Chord::character('A', shift), A1)},
         {}},
        {"rewrite in place, surplus removed", {b(ca, A1), b(cc, A2), b(cc, A1)}, p1, {cb}, {b(cb, A1), b(cc, A2)}, {}},
        {"swap in place", {b(ca, A1), b(cb, A1)}, p1, {cb, ca}, {b(cb, A1), b(ca, A1)}, {}},
        {"new chords are appended", {b(ca, A1), b(cc, A2)}, p1, {ca, cb}, {b(ca, A1), b(cc, A2), b(cb, A1)}, {}},
        {"a chord is stolen within the context only",
         {b(cb, A2), b(cb, A3, context::TrackerWrite), b(ca, A1)},
         p1,
         {cb},
         {b(cb, A3, context::TrackerWrite), b(cb, A1)},
         {b(cb, A2)}},
        {"Shift does not save a character chord from a steal",
         {b(Chord::character('A'), A2)},
         p1,
         {Chord::character('A', shift)},
         {b(Chord::character('A', shift), A1)},
         {b(Chord::character('A'), A2)}},
        {"a physical chord with Shift is another chord",
         {b(Chord::physical(K::KeyA), A2)},
         p1,
         {Chord::physical(K::KeyA, shift)},
         {b(Chord::physical(K::KeyA), A2), b(Chord::physical(K::KeyA, shift), A1)},
         {}},
        {"payloads count: another note is another action",
         {b(ca, Action::note_enter(3))},
         Place{Action::note_enter(5), context::Global},
         {ca},
         {b(ca, Action::note_enter(5))},
         {b(ca, Action::note_enter(3))}},
        {"the place's own bindings are never stolen", {b(ca, A1), b(cb, A1)}, p1, {cb, ca}, {b(cb, A1), b(ca, A1)}, {}},
        {"the same action elsewhere stays",
         {b(ca, A1, context::TrackerWrite)},
         p1,
         {ca},
         {b(ca, A1, context::TrackerWrite), b(ca, A1)},
         {}},
        {"an empty list removes the place", {b(ca, A1), b(cb, A2), b(cc, A1)}, p1, {}, {b(cb, A2)}, {}},
    };
    for (const Case& c : cases) {
        KeyMap map(c.before);
        auto steals = map.assign(c.place, c.chords);
        EXPECT_EQ(map.bindings(), c.after) << c.what;
        EXPECT_EQ(steals, c.steals) << c.what;
        // One call raises the generation by one, however many bindings it rewrites, removes or
        // appends.
        EXPECT_EQ(map.generation(), 1u) << c.what;
        // Resolve depends on the index, so an edit must leave it equal to one built afresh from
        // the new list.
        EXPECT_EQ(map.index(), build_index(map.bindings()).first) << c.what;
    }
}

TEST(KeyMap, BindReplaceUnbindAndReset) {
    const Place p1{A1, context::Global};
    KeyMap map({b(ca, A1), b(cb, A2)});
    // The place already has this chord, so the list stays the same, yet the call still counts as a
    // change in the generation.
    map.bind(p1, ca);
    EXPECT_EQ(map.bindings(), (std::vector<Binding>{b(ca, A1), b(cb, A2)}));
    EXPECT_EQ(map.generation(), 1u);

    // A1 moves from a to b, and A2, which held b, loses it. Only one binding is left, and the lost
    // one is returned.
    auto steals = map.replace(p1, ca, cb);
    EXPECT_EQ(map.bindings(), (std::vector<Binding>{b(cb, A1)}));
    EXPECT_EQ(steals, (std::vector<Steal>{b(cb, A2)}));
    map.replace(p1, cc, ca);  // the old chord is gone: nothing but the generation moves
    EXPECT_EQ(map.bindings(), (std::vector<Binding>{b(cb, A1)}));
    EXPECT_EQ(map.generation(), 3u);

    // Chords are matched as same_chord does: Shift on a character is ignored, so this removes the
    // plain b.
    map.unbind(p1, Chord::character('b', shift));
    EXPECT_TRUE(map.bindings().empty());
    // Nothing is left to remove, but the generation still moves. The five calls since
    // construction, one bind, two replaces and two unbinds, make 5.
    map.unbind(p1, cc);
    EXPECT_EQ(map.generation(), 5u);

    // Reset gives back the place's defaults in default order, taking them from whoever holds them.
    KeyMap help({b(Chord::character('?'), A2)});
    // ShowHelp has no binding here at first. Its three default chords are added in factory order,
    // and the question mark is taken from the action that held it.
    steals = help.reset(Place{Tag::ShowHelp, context::Global});
    EXPECT_EQ(help.chords_in(Place{Tag::ShowHelp, context::Global}),
              (std::vector<Chord>{Chord::physical(K::F1), Chord::character('?'), Chord::character('q')}));
    EXPECT_EQ(steals, (std::vector<Steal>{b(Chord::character('?'), A2)}));
}

TEST(KeyMap, ResolveWalksTheContextsMostSpecificFirst) {
    const Chord ctrl_z = Chord::character('z', ctrl);
    KeyMap map({
        b(ctrl_z, A1), b(ctrl_z, A2, context::TrackerWrite),
        b(Chord::physical(K::KeyZ, ctrl), A3, context::TrackerWrite), b(Chord::character('A', shift), Tag::Quit),
        b(Chord::character('A'), Tag::NewProject),  // a repeat of the chord above: ignored
    });
    // A key press carries both forms, the typed character and the physical key, and either may be
    // missing.
    const KeyPress press{Chord::character('z', ctrl), Chord::physical(K::KeyZ, ctrl)};
    const Context stack[] = {context::TrackerWrite, context::TrackerReadOnly, context::Global};
    EXPECT_EQ(map.resolve(stack, press), A2);  // character before physical, in the first context
    // With only Global in the stack, the tracker's bindings are out of reach and the Global one
    // for Ctrl+Z answers.
    EXPECT_EQ(map.resolve(std::span(stack).last(1), press), A1);
    // Without a character the lookup falls back to the physical key, which is bound in the first
    // context.
    EXPECT_EQ(map.resolve(std::span(stack).first(1), KeyPress{std::nullopt, press.physical}), A3);
    EXPECT_EQ(map.resolve({}, press), std::nullopt);
    // The press has no Shift flag on its character and the binding has one, yet they match. Of the
    // two bindings on this chord the earlier, Quit, wins.
    EXPECT_EQ(map.resolve(std::span(stack).last(1), KeyPress{Chord::character('A'), Chord::physical(K::KeyA, shift)}),
              Action(Tag::Quit));
    // The conflict names the earlier binding as kept and the later as ignored, so the order of the
    // list decides which action a shared chord runs.
    auto [index, conflicts] = build_index(map.bindings());
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].kept, Action(Tag::Quit));
    EXPECT_EQ(conflicts[0].ignored, Action(Tag::NewProject));
}

TEST(KeyMap, QueriesOverTheList) {
    const Action spawn_vca = Action::spawn_module(kind("Vca"));
    KeyMap map({
        b(cb, A1, context::TrackerWrite),
        b(ca, A1),
        b(Chord::physical(K::KeyQ), Action::note_enter(12), context::TrackerWriteNote),
        b(Chord::physical(K::KeyW, shift), Action::note_enter(14), context::TrackerWriteNote),
        b(Chord::physical(K::KeyE), Action::note_enter(70), context::TrackerWriteNote),
        b(Chord::physical(K::KeyR), Action::note_enter(67), context::TrackerWriteNote),
        b(Chord::physical(K::KeyX), A2),
        b(Chord::character('v', ctrl), spawn_vca),
    });
    // The label comes from the first binding in list order, whatever its context: B in
    // TrackerWrite stands before A in Global.
    EXPECT_EQ(map.chord_label(A1), "B");
    EXPECT_EQ(map.chord_label(A3), std::nullopt);
    EXPECT_EQ(map.chords_of(A1), (std::vector<Chord>{cb, ca}));
    EXPECT_EQ(map.chords_of(spawn_vca), (std::vector<Chord>{Chord::character('v', ctrl)}));
    // The preview adds 60 to the bound note: 12 gives 72, and 67 gives 127, the highest MIDI note.
    // The 70 on E would give 130, so there is no preview for it.
    EXPECT_EQ(map.preview_note(K::KeyQ), 72);
    EXPECT_EQ(map.preview_note(K::KeyW), std::nullopt);  // bound only with Shift
    EXPECT_EQ(map.preview_note(K::KeyR), 127);
    EXPECT_EQ(map.preview_note(K::KeyE), std::nullopt);  // no MIDI note above 127
    // X is bound, but to an action that enters no note.
    EXPECT_EQ(map.preview_note(K::KeyX), std::nullopt);
    auto is_a1 = [&](const Action& a) { return a == A1; };
    EXPECT_TRUE(map.key_binds_action(K::KeyB, U'b', is_a1));
    // The binding is on the character b, so without a typed character the physical key alone does
    // not reach it. X in the next check is bound as a physical key and needs no character.
    EXPECT_FALSE(map.key_binds_action(K::KeyB, std::nullopt, is_a1));
    EXPECT_TRUE(
        map.key_binds_action(K::KeyX, std::nullopt, [](const Action& a) { return a == Action(Tag::ThemeNext); }));
}

// ---- the factory bindings ----

TEST(Defaults, TheFactoryList) {
    const auto d = defaults::default_bindings();
    ASSERT_EQ(d.size(), 290u);
    EXPECT_EQ(d.front(), b(Chord::physical(K::F1), Tag::ShowHelp));
    EXPECT_EQ(d.back(), b(Chord::physical(K::Digit9, shift), Action::fx_command(U'9'), context::TrackerWriteFx));
    EXPECT_EQ(d, defaults::default_bindings());
    // Within each context no two factory bindings share a chord; a clash would leave the later one
    // without effect.
    EXPECT_TRUE(build_index(d).second.empty());

    std::map<std::string, int> per_context;
    std::set<Tag> tags;
    for (const Binding& x : d) {
        ++per_context[x.context.text()];
        tags.insert(x.action.tag());
        // Shift on a character chord means nothing to the matching, so the factory list leaves it
        // unset and keeps one spelling per chord.
        EXPECT_FALSE(x.chord.key.is_char() && x.chord.mods.shift) << x.chord.label();
    }
    // The counts add up to the 290 checked above, so a binding moved between contexts shows up
    // here even though the total stays the same.
    const std::map<std::string, int> expected = {
        {"Global", 50},        {"ArrangementReadOnly", 24}, {"ArrangementWrite", 8},         {"TrackerReadOnly", 30},
        {"TrackerWrite", 36},  {"TrackerWriteNote", 31},    {"TrackerWriteValue", 32},       {"TrackerWriteFx", 72},
        {"Module(Roller)", 2}, {"Module(Machine)", 2},      {"Module(TrackerSequencer)", 2}, {"Module(Dispatcher)", 1},
    };
    EXPECT_EQ(per_context, expected);
    // Every action tag must have at least one factory chord, so a new tag without a default
    // binding fails here.
    EXPECT_EQ(tags.size(), action::tag_count);

    KeyMap map(d);
    EXPECT_TRUE(map.is_all_default());
    // DeleteModules has two chords, and the label shows the first, x, not Backspace. Swapping them
    // in the factory list would change what is displayed.
    EXPECT_EQ(map.chord_label(Tag::DeleteModules), "X");
    EXPECT_EQ(map.chords_in(Place{Tag::DeleteModules, context::Global}),
              (std::vector<Chord>{Chord::character('x'), Chord::physical(K::Backspace)}));
    const KeyPress f12{std::nullopt, Chord::physical(K::F12)};
    const Context tracker[] = {context::TrackerReadOnly, context::Global};
    // F12 has a binding in both contexts. The tracker's comes first in the stack and hides the
    // Global one, which answers when Global is asked alone.
    EXPECT_EQ(map.resolve(tracker, f12), Action::cursor_jump_quarter(3));
    EXPECT_EQ(map.resolve(std::span(tracker).last(1), f12), Action(Tag::CaptureFrame));
    EXPECT_EQ(map.preview_note(K::KeyQ), 72);
    const Context write[] = {context::TrackerWriteNote, context::TrackerWrite};
    // Modifiers are part of a physical chord: Q alone enters the note previewed as 72, while Alt+Q
    // transposes, even with the note column first in the stack.
    EXPECT_EQ(map.resolve(write, KeyPress{std::nullopt, Chord::physical(K::KeyQ, alt)}),
              Action(Tag::TransposeSemitoneUp));

    // Any reordering is no longer the factory list, although the set is unchanged.
    auto swapped = d;
    std::swap(swapped[0], swapped[1]);
    EXPECT_FALSE(KeyMap(swapped).is_all_default());
    auto shifted = d;
    shifted[1].chord.mods.shift = true;  // '?' with Shift is the same chord
    // The comparison with the factory list goes by same_chord, not by plain equality, which would
    // see the extra Shift flag as a change.
    EXPECT_TRUE(KeyMap(shifted).is_all_default());
}

}  // namespace
