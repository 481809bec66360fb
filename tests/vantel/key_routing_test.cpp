// The pure parts of key routing: the context stack each editor state gives, the search that keeps
// plain keys for a written pattern, and the note a written NoteEnter sounds.
#include "vantel/app/key_routing.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "vantel_dsp/modules/module_discriminants.hpp"

using vantel::input::KeyCode;
using vantel::key_routing::EditorState;
using vantel::keymap::Binding;
using vantel::keymap::Chord;
using vantel::keymap::Context;
using vantel::keymap::KeyMap;
using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;
using vantel::keymap::chord::Mods;
using Kind = vantel_dsp::modules::ModuleDiscriminants;
namespace ctx = vantel::keymap::context;

// Whole vectors are compared, so the order of the contexts counts as well as their presence: the
// editor's own contexts come first, narrowest in front, then the targets' module contexts, then
// Global.
TEST(KeyContextStack, EachEditorStateGivesItsContextsBeforeTheTargetsAndGlobal) {
    struct Case {
        const char* what;
        EditorState editors;
        std::vector<Kind> targets;
        std::vector<Context> want;
    };
    const Context vca = Context::module(Kind::Vca), tracker = Context::module(Kind::TrackerSequencer);
    // Fields left out of an initializer keep their defaults. The written matrix case also sets
    // both tracker flags and still gets no tracker context, so matrix focus wins over a selected
    // tracker. Column 5 gives the effect context only while writing; read only, the same column
    // adds nothing. Targets Vca, TrackerSequencer, Vca give two contexts, the repeated Vca being
    // dropped.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, {ctx::Global}},
        {"matrix read", {.matrix_focus = true}, {}, {ctx::ArrangementReadOnly, ctx::Global}},
        {"matrix written",
         {.matrix_focus = true, .matrix_writing = true, .tracker_selected = true, .tracker_writing = true},
         {},
         {ctx::ArrangementWrite, ctx::ArrangementReadOnly, ctx::Global}},
        {"tracker read", {.tracker_selected = true, .tracker_column = 5}, {}, {ctx::TrackerReadOnly, ctx::Global}},
        {"note column",
         {.tracker_selected = true, .tracker_writing = true, .tracker_column = 0},
         {Kind::TrackerSequencer},
         {ctx::TrackerWriteNote, ctx::TrackerWrite, ctx::TrackerReadOnly, tracker, ctx::Global}},
        {"effect column",
         {.tracker_selected = true, .tracker_writing = true, .tracker_column = 5},
         {},
         {ctx::TrackerWriteFx, ctx::TrackerWrite, ctx::TrackerReadOnly, ctx::Global}},
        {"value column",
         {.tracker_selected = true, .tracker_writing = true, .tracker_column = 3},
         {},
         {ctx::TrackerWriteValue, ctx::TrackerWrite, ctx::TrackerReadOnly, ctx::Global}},
        {"a write flag without a tracker", {.tracker_writing = true}, {}, {ctx::Global}},
        {"targets once, in first order",
         {},
         {Kind::Vca, Kind::TrackerSequencer, Kind::Vca},
         {vca, tracker, ctx::Global}},
    };
    for (const Case& c : cases) EXPECT_EQ(vantel::key_routing::context_stack(c.editors, c.targets), c.want) << c.what;
}

TEST(KeyResolve, AWrittenPatternKeepsPlainKeysButLetsCommandsAndFunctionKeysThrough) {
    KeyMap map(std::vector<Binding>{
        Binding{Chord::physical(KeyCode::KeyZ), Action::note_enter(0), ctx::TrackerWriteNote},
        Binding{Chord::physical(KeyCode::KeyD), Action(Tag::DeleteModules), ctx::Global},
        Binding{Chord::physical(KeyCode::KeyD, Mods{.ctrl = true}), Action(Tag::InitModule),
                Context::module(Kind::Vca)},
        Binding{Chord::physical(KeyCode::F5), Action(Tag::ToggleDebug), ctx::Global},
        Binding{Chord::character(U'S', Mods{.ctrl = true}), Action(Tag::SaveProjectAs), ctx::Global},
    });
    // The same stack serves the cases with writing false, so the two plain D cases differ by the
    // flag alone: DeleteModules when it is false, nothing when it is true.
    const std::vector<Context> written = {ctx::TrackerWriteNote, ctx::TrackerWrite, ctx::TrackerReadOnly,
                                          Context::module(Kind::Vca), ctx::Global};
    struct Case {
        KeyCode key;
        std::optional<char32_t> ch;
        Mods mods;
        bool writing;
        std::optional<Action> want;
    };
    // Z and D are both plain keys, but Z is bound in TrackerWriteNote and D in Global: while
    // writing, Z yields its note and D nothing, with or without Shift. Ctrl+D and F5 still reach
    // their bindings outside the write contexts.
    const std::vector<Case> cases = {
        {KeyCode::KeyZ, U'z', {}, true, Action::note_enter(0)},
        {KeyCode::KeyD, U'd', {}, true, std::nullopt},
        {KeyCode::KeyD, U'D', {.shift = true}, true, std::nullopt},
        {KeyCode::KeyD, U'd', {}, false, Action(Tag::DeleteModules)},
        {KeyCode::KeyD, U'd', {.ctrl = true}, true, Action(Tag::InitModule)},
        {KeyCode::F5, std::nullopt, {}, true, Action(Tag::ToggleDebug)},
        // The character chord carries no Shift: Ctrl+Shift+S types "S".
        {KeyCode::KeyS, U'S', {.shift = true, .ctrl = true}, false, Action(Tag::SaveProjectAs)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vantel::key_routing::resolve(map, written, c.key, c.ch, c.mods, c.writing), c.want)
            << vantel::input::name(c.key) << " writing " << c.writing;
}

// The expected values follow 12 * (octave + 1) + semitone: 5 in octave 4 gives 60 + 5 = 65, and 11
// in octave 8 gives 108 + 11 = 119, the highest note accepted. Semitone 0 in octave 9 would be 120
// and is refused.
TEST(KeyAudition, AWrittenNoteSumsWithoutWrappingAndStopsBelow120) {
    EXPECT_EQ(vantel::key_routing::entered_note(5, 4), 65);
    EXPECT_EQ(vantel::key_routing::entered_note(11, 8), 119);
    EXPECT_EQ(vantel::key_routing::entered_note(0, 9), std::nullopt);
    // A hand-edited octave that would wrap an 8-bit sum round to a low note.
    EXPECT_EQ(vantel::key_routing::entered_note(5, 20), std::nullopt);
    // The semitone can overflow too: 12 + 250 = 262 would be 6 in eight bits, a valid note, so the
    // limit has to be checked on the wider sum.
    EXPECT_EQ(vantel::key_routing::entered_note(250, 0), std::nullopt);
}

TEST(KeyModifiers, TheEightModifierKeysAndTheTwelveFunctionKeys) {
    int modifiers = 0, functions = 0;
    for (std::size_t i = 0; i < vantel::input::key_code_count; ++i) {
        // Each bool adds 0 or 1, so one key more or fewer accepted by either predicate changes its
        // total.
        modifiers += vantel::key_routing::is_modifier(static_cast<KeyCode>(i));
        functions += vantel::key_routing::is_function_key(static_cast<KeyCode>(i));
    }
    EXPECT_EQ(modifiers, 8);
    EXPECT_EQ(functions, 12);
    // Two near misses: Caps Lock is not among the eight modifiers, and F13 has a key code but is
    // not among the twelve.
    EXPECT_FALSE(vantel::key_routing::is_modifier(KeyCode::CapsLock));
    EXPECT_FALSE(vantel::key_routing::is_function_key(KeyCode::F13));
}
