// Keys through the window handler's entry points: the consumers that take a press before the key
// map, the key map in the focused editor's contexts, repeats, auditions and their gate-offs, the
// binding editors' capture, and the dispatch of actions to the settings, the application and the
// focused editor.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "handler_fixture.hpp"
#include "support/captured_log.hpp"
#include "support/child_process.hpp"
#include "support/manual_clock.hpp"
#include "vantel/app/logging.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

using vantel::MyWindowHandler;
using vantel::input::KeyCode;
using vantel::keymap::Binding;
using vantel::keymap::Chord;
using vantel::keymap::Context;
using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;
using vantel::keymap::chord::Mods;
using vantel_core::ids::ModuleId;
using Kind = vantel_dsp::modules::ModuleDiscriminants;
namespace ctx = vantel::keymap::context;

// A handler with a key map of the test's own, recording what reaches the editors and the notes.
struct Keys {
    // The clock is declared before the rig because the rig is constructed with its address.
    // Members are destroyed in reverse order, so the clock also outlives the handler that reads
    // it.
    vantel_test::ManualClock clock;
    vantel_test::HandlerRig rig;
    // This reference points into `rig`, and the recording lambdas capture `this`, so a Keys has to
    // stay where it was constructed.
    MyWindowHandler& h;
    std::vector<Action> app, pattern, matrix;
    // Each pair is a note number with true for its start and false for its gate-off, in the order
    // they were sent.
    std::vector<std::pair<int, bool>> notes;
    int strokes = 0;

    // The bindings replace the whole key map, also when none are given, so a test that passes no
    // bindings reaches its actions through `perform` and not through keys.
    explicit Keys(const std::string& name, std::vector<Binding> bindings = {})
        : rig(name, 1, vantel_test::Serve::Test, vantel_test_support::kRate, {}, &clock), h(rig.handler) {
        h.files().keymap.edit().replace_all(std::move(bindings));
        // The three action recorders drop the flags they are handed and keep only the action, so
        // the tests compare actions alone. Answering true reports the action as performed, which
        // lets `perform` return as it would with a willing editor.
        h.performers.app = [this](const Action& a, bool, std::optional<ModuleId>) {
            app.push_back(a);
            return true;
        };
        h.performers.pattern = [this](const Action& a, bool) {
            pattern.push_back(a);
            return true;
        };
        h.performers.matrix = [this](const Action& a) {
            matrix.push_back(a);
            return true;
        };
        h.performers.note_event = [this](std::uint8_t n, bool on) { notes.emplace_back(n, on); };
        // Strokes are only counted: what matters to the tests is whether a release reached this
        // call at all.
        h.performers.finish_stroke = [this] { ++strokes; };
    }
    // Modifiers are set first, since the key-down call takes none and the handler matches chords
    // against those it last heard of. The default is an empty set, so a press without `mods` also
    // lets go of modifiers left from an earlier press.
    void press(KeyCode k, std::optional<char32_t> ch = std::nullopt, Mods mods = {}, bool repeat = false) {
        h.on_modifiers(mods);
        h.on_key_down_impl(k, ch, repeat);
    }
    // A release leaves the modifiers as the last press set them.
    void release(KeyCode k, std::optional<char32_t> ch = std::nullopt) { h.on_key_up_impl(k, ch); }
    bool stats() const { return h.files().settings.value().debug.stats; }
    // A tracker sequencer selected, its pattern editor written with the cursor on `column`.
    void write_tracker(vantel::tracker_edit::SubCol column) {
        // The order matters. Settling the editors ends write mode when no tracker is selected, so
        // the module is inserted and selected first, and the edit state is assigned last, where
        // settling can no longer touch it. The assignment replaces the whole state, so anything
        // besides the cursor column and write mode falls back to its default.
        h.world().registry.insert(vantel_dsp::modules::Module::create(Kind::TrackerSequencer, ModuleId{7}));
        h.selection().insert(ModuleId{7});
        h.settle_editors();
        h.tracker_edit = {.cursor = {.sub = column}, .write = true};
    }
};

// Physical chords match the key whatever it types, and character chords match what was typed. KeyX
// is bound twice on purpose: plain in the global context and with Ctrl in the tracker's module
// context, so one key shows both what write mode holds back and what it lets through. The numbers
// given to `note_enter` are semitones above the C of the current octave.
std::vector<Binding> note_and_debug_keys() {
    return {
        Binding{Chord::physical(KeyCode::KeyZ), Action::note_enter(0), ctx::TrackerWriteNote},
        Binding{Chord::physical(KeyCode::KeyT), Action::note_enter(5), ctx::TrackerWriteNote},
        Binding{Chord::character(U'd'), Action(Tag::ToggleDebug), ctx::Global},
        Binding{Chord::physical(KeyCode::KeyX), Action(Tag::DeleteModules), ctx::Global},
        Binding{Chord::physical(KeyCode::KeyX, Mods{.ctrl = true}), Action(Tag::GatherIntoKit),
                Context::module(Kind::TrackerSequencer)},
        Binding{Chord::physical(KeyCode::F5), Action(Tag::ShowHelp), ctx::Global},
        Binding{Chord::physical(KeyCode::ArrowDown), Action(Tag::CursorDown), ctx::TrackerReadOnly},
        Binding{Chord::character(U's', Mods{.ctrl = true}), Action(Tag::SaveProject), ctx::Global},
        Binding{Chord::physical(KeyCode::KeyC), Action(Tag::CutCords), ctx::Global},
    };
}

// The unnamed press carries the very character that the debug toggle is bound to, so only the
// missing key code can hold it back. The named press afterwards proves that the binding itself
// works.
TEST(HandlerKeys, AKeyWithoutANameDoesNothingWhateverItTyped) {
    Keys k("keys_unnamed", note_and_debug_keys());
    k.h.on_key_down_impl(std::nullopt, U'd', false);
    k.h.on_key_up_impl(std::nullopt, U'd');
    EXPECT_FALSE(k.stats());
    k.press(KeyCode::KeyD, U'd');
    EXPECT_TRUE(k.stats());
}

// A key map consumer that takes every press must still not swallow the end of a note begun before
// it opened, or that note would sound on for good. This test holds a note across the opening of a
// text entry to check that.
TEST(HandlerKeys, AnOpenEntryTakesEveryKeyAndItsReleaseSendsOnlyAHeldNotesGateOff) {
    Keys k("keys_entry", note_and_debug_keys());
    // Out of write mode a key sounds the note it would enter.
    k.press(KeyCode::KeyZ, U'z');
    ASSERT_EQ(k.notes, (std::vector<std::pair<int, bool>>{{60, true}}));
    // From here on presses go to the entry. Z is still down, its note still sounding.
    k.h.begin_text(MyWindowHandler::TextTarget{MyWindowHandler::TextTarget::DocumentName{}}, "name");
    k.press(KeyCode::KeyD, U'd');
    // X is bound to the deletion of modules, D to the debug toggle. Neither runs; both letters are
    // typed instead.
    k.press(KeyCode::KeyX, U'x');
    EXPECT_FALSE(k.stats());
    EXPECT_TRUE(k.app.empty());
    // The text is exactly the two typed letters and not "namedx", so the typing took the place of
    // the text handed over at the opening.
    EXPECT_EQ(k.h.text_entry->field.text(), "dx");
    // Z's release is let through as a gate-off because its note is held. C's release has no held
    // note behind it, so with the entry open it does nothing, and no stroke is finished.
    k.release(KeyCode::KeyZ, U'z');
    k.release(KeyCode::KeyC, U'c');
    EXPECT_EQ(k.notes, (std::vector<std::pair<int, bool>>{{60, true}, {60, false}}));
    EXPECT_EQ(k.strokes, 0);
    // Closed again, the stroke key's release finishes the stroke.
    k.press(KeyCode::Escape);
    EXPECT_FALSE(k.h.text_entry);
    // C was never pressed in this test: the release of the key bound to cutting cords is enough to
    // finish the stroke.
    k.release(KeyCode::KeyC, U'c');
    EXPECT_EQ(k.strokes, 1);
}

// With the cursor on the note column the writing context comes before the global one. A plain
// letter with no note bound to it must stop there, or a slip while typing notes would delete the
// selected modules.
TEST(HandlerKeys, AWrittenPatternKeepsPlainLettersWhileCommandsAndFunctionKeysReachPast) {
    Keys k("keys_write_mode", note_and_debug_keys());
    k.write_tracker(vantel::tracker_edit::SubCol::Note);
    // X has no binding in the writing context, only the global deletion. Neither an action nor a
    // note may come of it.
    k.press(KeyCode::KeyX, U'x');
    k.release(KeyCode::KeyX, U'x');
    EXPECT_TRUE(k.app.empty());
    EXPECT_TRUE(k.notes.empty());
    // The gathering itself answers: the selected tracker is no row of slots.
    const std::string said = vantel_test::logged("vantel::messages", vantel_core::log::Level::Info,
                                                 [&] { k.press(KeyCode::KeyX, U'x', Mods{.ctrl = true}); });
    EXPECT_NE(said.find("Gathering wants more than one row of slots"), std::string::npos) << said;
    // The help is checked through `hotkeys()` because the handler shows it itself, so the
    // application recorder stays empty although the key got through.
    k.press(KeyCode::F5, std::nullopt, Mods{});
    EXPECT_TRUE(k.app.empty());
    EXPECT_TRUE(k.h.hotkeys()) << "F5 reached the help, which the window shows itself";
    EXPECT_TRUE(k.notes.empty());
}

// The sounding note is 12 * (octave + 1) + the bound number. Octave 4 with 5 gives 60 + 5 = 65.
// Octave 9 gives 120 + 5 = 125, which is past the limit of 120, so the note stays silent while the
// action still reaches the pattern editor.
TEST(HandlerKeys, AWrittenNoteEnterSoundsItsNoteBelow120AndIsPerformedEitherWay) {
    Keys k("keys_note_enter", note_and_debug_keys());
    k.write_tracker(vantel::tracker_edit::SubCol::Note);
    k.h.files().settings.edit().tracker.octave = 4;
    k.press(KeyCode::KeyT, U't');
    k.release(KeyCode::KeyT, U't');
    EXPECT_EQ(k.notes, (std::vector<std::pair<int, bool>>{{65, true}, {65, false}}));
    // An octave edited by hand past the range: performed, not sounded.
    k.h.files().settings.edit().tracker.octave = 9;
    k.press(KeyCode::KeyT, U't');
    // The two events are those of the first press and release. The second press added none.
    EXPECT_EQ(k.notes.size(), 2u);
    // The recorded action holds the bound 5 and not the sounding note, so both octaves hand the
    // editor the same action.
    EXPECT_EQ(k.pattern, (std::vector<Action>{Action::note_enter(5), Action::note_enter(5)}));
}

// Each loop sends one fresh press and two repeats. The cursor moves three times, while saving
// happens once: held down, Ctrl+S must not queue a save for each repeat.
TEST(HandlerKeys, AHeldKeyRepeatsOnlyTheActionsThatRepeat) {
    Keys k("keys_repeat", {Binding{Chord::physical(KeyCode::ArrowDown), Action(Tag::CursorDown), ctx::Global},
                           Binding{Chord::character(U's', Mods{.ctrl = true}), Action(Tag::SaveProject), ctx::Global}});
    // CursorDown is an editor's action, so it needs a focused editor to reach the recorder;
    // without a focus it would be dropped.
    k.h.focus = MyWindowHandler::Focus::Pattern;
    for (bool repeat : {false, true, true}) k.press(KeyCode::ArrowDown, std::nullopt, {}, repeat);
    EXPECT_EQ(k.pattern.size(), 3u);
    // Saving is given a path to write to, inside the rig's own folder. The rig's waiting list then
    // shows how many requests the presses made.
    k.h.document().path = vantel::document::DocumentPath(k.rig.folder / "p.vntl");
    for (bool repeat : {false, true, true}) k.press(KeyCode::KeyS, U's', Mods{.ctrl = true}, repeat);
    EXPECT_EQ(k.rig.waiting().size(), 1u);
}

// `perform` tries the owners of an action in turn, and its return value tells whether one took it.
// The test walks that order from the settings to the focused editor.
TEST(HandlerDispatch, SettingsRowsThenTheApplicationThenTheFocusedEditor) {
    Keys k("dispatch");
    EXPECT_TRUE(k.h.perform(Action(Tag::ToggleDebug)));
    EXPECT_TRUE(k.stats());
    // The toggle also marks the settings as changed, not only the value in memory.
    EXPECT_TRUE(k.h.files().settings.dirty());
    // No focus and no cohort: an editor's action is dropped, an application one still runs.
    EXPECT_FALSE(k.h.perform(Action(Tag::CursorUp)));
    // Every application row is the handler's own now: none is handed on to `performers.app`.
    EXPECT_TRUE(k.h.perform(Action(Tag::ShowEffectPicker)));
    EXPECT_TRUE(k.pattern.empty() && k.matrix.empty() && k.app.empty());
    k.h.document().path = vantel::document::DocumentPath(k.rig.folder / "p.vntl");
    EXPECT_TRUE(k.h.perform(Action(Tag::SaveProject)));
    EXPECT_EQ(k.rig.waiting().size(), 1u);
    // With the pattern focus a matrix action goes to the pattern editor, which decides.
    k.h.focus = MyWindowHandler::Focus::Pattern;
    k.h.perform(Action(Tag::MatrixClearSlot));
    k.h.focus = MyWindowHandler::Focus::Matrix;
    k.h.perform(Action(Tag::CursorUp));
    EXPECT_EQ(k.pattern, (std::vector<Action>{Action(Tag::MatrixClearSlot)}));
    EXPECT_EQ(k.matrix, (std::vector<Action>{Action(Tag::CursorUp)}));
}

// Two kinds of sequencer are selected at once, and the lower id, here the Arranger's 3 against the
// tracker's 5, settles which editor gets the keys. No focus is set by hand, so the effective focus
// and the context stack follow from the selection.
TEST(HandlerDispatch, AnArrangerSelectedGivesTheMatrixTheKeysAndTheLowestIdDecides) {
    Keys k("dispatch_cohort");
    auto& reg = k.h.world().registry;
    reg.insert(vantel_dsp::modules::Module::create(Kind::Arranger, ModuleId{3}));
    reg.insert(vantel_dsp::modules::Module::create(Kind::TrackerSequencer, ModuleId{5}));
    k.h.selection() = {ModuleId{3}, ModuleId{5}};
    // Write mode is switched on before settling, so that the settling has something to keep or to
    // end.
    k.h.tracker_edit.write = true;
    k.h.settle_editors();
    ASSERT_TRUE(k.h.matrix_cohort);
    // The cohort holds only the Arranger. The tracker is selected as well but is no part of it.
    EXPECT_EQ(k.h.matrix_cohort->modules, std::vector<ModuleId>{ModuleId{3}});
    EXPECT_EQ(k.h.effective_focus(), MyWindowHandler::Focus::Matrix);
    EXPECT_EQ(k.h.keymap_context_stack().front(), ctx::ArrangementReadOnly);
    // A tracker is still selected: its write mode stays.
    EXPECT_TRUE(k.h.tracker_edit.write);
    // With the tracker out of the selection, settling ends write mode; otherwise it would still be
    // on when a tracker is next selected.
    k.h.selection() = {ModuleId{3}};
    k.h.settle_editors();
    EXPECT_FALSE(k.h.tracker_edit.write);
}

// Two receivers are tuned to the same module 2, so the test can tell untuning one receiver from
// dropping every link of the source. Only receiver 4 asks, and the link of 5 has to stay.
TEST(HandlerDispatch, ARequestToTuneToNothingUntunesTheReceiverAndMarksTheDocument) {
    Keys k("carry_out_untune");
    k.h.world().receptions.tune(ModuleId{4}, ModuleId{2});
    k.h.world().receptions.tune(ModuleId{5}, ModuleId{2});
    namespace menu = vantel::widgets::menu;
    k.h.carry_out(ModuleId{4}, menu::WidgetRequest{menu::request::Tune{std::nullopt}});
    EXPECT_EQ(k.h.world().receptions.links(), (std::vector<std::pair<ModuleId, ModuleId>>{{ModuleId{5}, ModuleId{2}}}));
    // Untuning leaves an assignment pending as well as an unsaved document, so both marks are
    // checked.
    EXPECT_TRUE(k.h.has_pending());
    EXPECT_TRUE(k.h.document().dirty_since);
}

TEST(HandlerDispatch, TheWaveformDetailLineIsTheInputsOwn) {
    // Logging is started for a whole process and its lines are read from standard output, so this
    // runs in a child whose output is captured. The environment variable is removed there first,
    // to keep the outcome independent of the shell the tests run in.
    auto out = vantel_test::run_in_child([] {
        ::unsetenv("VANTEL_LOG");
        vantel::logging::start();
        Keys k("dispatch_lod");
        // The value starts at 5, so the step up to 8 has to come from the action. The log line
        // prints it without decimals, and the line below prints the stored setting with two.
        k.h.files().settings.edit().debug.lod_waveforms = 5.0f;
        k.h.perform(Action(Tag::LodWaveUp));
        std::printf("now %.2f\n", k.h.files().settings.value().debug.lod_waveforms);
    });
    ASSERT_TRUE(out.exited(0)) << out.err;
    EXPECT_NE(out.out.find("vantel::input: "), std::string::npos) << out.out;
    EXPECT_NE(out.out.find(": LOD waveforms: 8\n"), std::string::npos) << out.out;
    EXPECT_NE(out.out.find("now 8.00\n"), std::string::npos) << out.out;
}

// An armed editor must wait for a complete chord. Shift by itself is only a modifier, and a repeat
// belongs to a key that was already down, so neither ends the capture.
TEST(HandlerCapture, TheKeyEditorWaitsForAChordAndAStolenChordLeavesANoticeToGiveBack) {
    Keys k("capture_keys", {Binding{Chord::physical(KeyCode::KeyQ), Action(Tag::ShowHelp), ctx::Global}});
    vantel::keymap::editor::Editor keys_editor;
    vantel::mousemap::editor::Editor mouse_editor;
    k.h.binding_editors.emplace(keys_editor, mouse_editor);
    auto& editor = k.h.binding_editors->keys;
    auto& map = k.h.files().keymap;
    editor.arm(vantel::keymap::Place{Action(Tag::ToggleDebug), ctx::Global});
    k.press(KeyCode::ShiftLeft, std::nullopt, Mods{.shift = true});
    k.press(KeyCode::KeyQ, U'q', {}, true);
    ASSERT_TRUE(editor.armed());
    // Taken just before the binding press, this is the state that giving the chord back must
    // restore.
    const auto before = map.value().bindings();
    k.press(KeyCode::KeyQ, std::nullopt);
    EXPECT_FALSE(editor.armed());
    // The captured press is used up by the capture: it binds Q to the debug toggle but does not
    // run it.
    EXPECT_FALSE(k.stats());
    const auto* notice = editor.notice(map.value());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->taken_from, Action(Tag::ShowHelp));
    // The bindings return to what they were, yet the generation must still rise. Anything that
    // compares generations would otherwise miss that the map was changed back.
    const auto generation = map.value().generation();
    editor.give_back(map);
    EXPECT_EQ(map.value().bindings(), before);
    EXPECT_GT(map.value().generation(), generation);
}

// The capture calls return true when the capture used the event and false when it goes on to the
// canvas. Each part arms one row, feeds it events and asks the map who holds the resulting
// trigger.
TEST(HandlerCapture, TheMouseEditorBindsPressesClicksAndNotchesThroughTheHandler) {
    using namespace vantel::mousemap;
    Keys k("capture_mouse");
    vantel::keymap::editor::Editor keys_editor;
    vantel::mousemap::editor::Editor mouse_editor;
    k.h.binding_editors.emplace(keys_editor, mouse_editor);
    auto& mouse = k.h.binding_editors->mouse;
    auto& map = k.h.files().mousemap;
    const auto middle = vantel::input::MouseButton::middle(), left = vantel::input::MouseButton::left();
    // A drag row binds at the press; the release of that button is the capture's too, once.
    mouse.arm(Place::drag_at(DragGesture::Cut, Scope::Anywhere));
    EXPECT_TRUE(k.h.capture_binding_press(middle));
    EXPECT_EQ(MouseMap::holder(map.value().bindings(), Trigger::drag(middle, Mods{}, Scope::Anywhere)),
              Place::drag_at(DragGesture::Cut, Scope::Anywhere));
    // The release is claimed once because its press was. The second release and the press after it
    // find nothing armed or owed and are let by.
    EXPECT_TRUE(k.h.capture_binding_release(middle));
    EXPECT_FALSE(k.h.capture_binding_release(middle));
    EXPECT_FALSE(k.h.capture_binding_press(middle));
    // A lone click is bound at the first tick past the double-click time.
    const ClickGesture browser{ClickGesture::Kind::Browser};
    // A click row can't bind at the press, since a second press might still make it a double
    // click. It has to wait for the clock.
    mouse.arm(Place::click_at(browser, Scope::EmptyCanvas));
    EXPECT_TRUE(k.h.capture_binding_press(left));
    const auto window = std::chrono::milliseconds(k.h.files().settings.value().pointer.double_click_ms);
    // At exactly the double-click time the capture is still waiting; one millisecond later it
    // binds as a single click. The limit itself therefore still counts as time for a second click.
    k.clock.advance(window);
    k.h.tick_binding_capture();
    EXPECT_TRUE(mouse.armed());
    k.clock.advance(std::chrono::milliseconds(1));
    k.h.tick_binding_capture();
    EXPECT_FALSE(mouse.armed());
    EXPECT_EQ(
        MouseMap::holder(map.value().bindings(), Trigger::click(left, Clicks::Single, Mods{}, Scope::EmptyCanvas)),
        Place::click_at(browser, Scope::EmptyCanvas));
    // A scroll row takes a Shift notch and lets presses by; Escape ends a capture unbound.
    mouse.arm(Place::scroll_of(ScrollGesture::PanHorizontal));
    EXPECT_FALSE(k.h.capture_binding_press(left));
    // The wheel call carries no modifiers, so Shift is told to the handler beforehand and ends up
    // in the trigger.
    k.h.on_modifiers(Mods{.shift = true});
    EXPECT_TRUE(k.h.capture_binding_wheel({vantel::input::wheel::WheelKind::Notches, 0.0f, 1.0f}));
    EXPECT_EQ(MouseMap::holder(map.value().bindings(), Trigger::scroll(ScrollSource::Wheel, Mods{.shift = true})),
              Place::scroll_of(ScrollGesture::PanHorizontal));
    mouse.arm(Place::drag_at(DragGesture::Pan, Scope::Anywhere));
    k.press(KeyCode::Escape);
    EXPECT_FALSE(mouse.armed());
}

}  // namespace

namespace {

// While a menu is live the toggle is spent on closing it, and the pattern editor hears nothing.
// The same action performed again, with the menu no longer live, reaches the editor.
TEST(HandlerMenu, TheWriteToggleOnlyClosesALiveMenu) {
    Keys k("menu_write_toggle");
    k.h.focus = MyWindowHandler::Focus::Pattern;
    k.h.menu() = vantel::widgets::menu::Menu({}, {});
    EXPECT_TRUE(k.h.perform(Action(Tag::TrackerToggleWrite)));
    EXPECT_TRUE(k.pattern.empty());
    EXPECT_EQ(k.h.live_menu(), nullptr);
    k.h.perform(Action(Tag::TrackerToggleWrite));
    EXPECT_EQ(k.pattern, std::vector<Action>{Action(Tag::TrackerToggleWrite)});
}

TEST(HandlerMenu, APanelRowsRequestIsCarriedOutForItsModuleAndTheMenuCloses) {
    Keys k("menu_panel_row");
    // The row's request needs a module that has a panel, so a world is loaded. The assertion below
    // guards the dereference of the first panel.
    k.h.load_world(std::nullopt);
    ASSERT_FALSE(k.h.world().panels.empty());
    const ModuleId module = k.h.world().panels.begin()->first;
    namespace menu = vantel::widgets::menu;
    // The row's action changes nothing itself. It returns a request, which the handler carries out
    // for the module named in the menu's context.
    menu::MenuItem check = menu::MenuItemBuilder("Statistics")
                               .icon(menu::RowIcon::mark(false, false))
                               .action([](menu::MenuActionContext&) {
                                   return std::optional<menu::WidgetRequest>(
                                       menu::WidgetRequest{menu::request::Perform{Action(Tag::ToggleDebug)}});
                               })
                               .build();
    k.h.menu() = menu::Menu({menu::MenuItem::heading("Look"), check}, {menu::MenuContext::Panel{module}});
    // Loading may have marked the document, so the mark is cleared to make a later one the row's
    // own.
    k.h.document().dirty_since.reset();
    // A heading runs nothing but still closes the menu.
    k.h.choose_menu_row(0, 0);
    EXPECT_EQ(k.h.live_menu(), nullptr);
    EXPECT_FALSE(k.stats());
    EXPECT_FALSE(k.h.document().dirty_since);
    // Choosing the heading only set the menu closing; the object is still there. Clearing the flag
    // on its root level makes it live again for the second choice.
    k.h.menu()->levels[0].popover.closing = false;
    k.h.choose_menu_row(0, 1);
    EXPECT_TRUE(k.stats());
    EXPECT_TRUE(k.h.document().dirty_since);
    EXPECT_EQ(k.h.live_menu(), nullptr);
}

}  // namespace
