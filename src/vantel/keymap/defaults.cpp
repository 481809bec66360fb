/*
 * Lays out the factory key bindings in a table worked out at compile time and turns it into
 * run-time bindings on request. build appends entries to a fixed array, so the order of its add
 * calls is the order of the list that default_bindings returns. An entry keeps its action as a tag
 * and a plain number, from which default_bindings makes the real Action. Adding or removing a
 * binding means changing default_count in step, or compilation stops.
 */
#include "vantel/keymap/defaults.hpp"

#include <array>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::keymap::defaults {

namespace {

using action::Tag;
using chord::Mods;
using K = input::KeyCode;
using MD = ModuleDiscriminants;

// The initial values only fill the array until build overwrites them; payload stays 0 for a tag
// that takes none.
struct Entry {
    Chord chord;
    Tag tag = Tag::ShowHelp;
    std::uint32_t payload = 0;
    Context context;
};

// count is both the next free slot and the total that the static_assert compares with
// default_count.
struct Table {
    std::array<Entry, default_count> entries{};
    std::size_t count = 0;
};

// Mods is initialised by position, in the order shift, ctrl, alt, super_key, so reordering its
// fields would silently change the meaning of these constants.
constexpr Mods none{};
constexpr Mods shift{true, false, false, false};
constexpr Mods ctrl{false, true, false, false};
constexpr Mods alt{false, false, true, false};
constexpr Mods super{false, false, false, true};
constexpr Mods ctrl_shift{true, true, false, false};
constexpr Mods alt_shift{true, false, true, false};

// A character chord is given without Shift, because the character already says it: Ctrl+Shift+S is
// c('S', ctrl).
constexpr Chord c(char32_t ch, Mods m = none) { return Chord::character(ch, m); }
// A physical chord names only the key's position, so here Shift has to be given as a modifier.
constexpr Chord p(K code, Mods m = none) { return Chord::physical(code, m); }
// Counts on Digit0 to Digit9 following one another in KeyCode; d must be 0 to 9, so digit(7) is
// Digit7.
constexpr K digit(unsigned d) { return static_cast<K>(static_cast<unsigned>(K::Digit0) + d); }

constexpr Table build() {
    Table t;
    // There is no bounds test because build runs only at compile time, where writing past the
    // array's end is a compile error.
    auto add = [&t](Context where, Chord chord, Tag tag, std::uint32_t payload = 0) {
        t.entries[t.count++] = Entry{chord, tag, payload, where};
    };
    // The cursor moves alike in the arrangement matrix and the tracker,
    auto cursor_moves = [&add](Context where) {
        // Escape is added with the moves, so it toggles writing in both contexts, while under
        // Global it closes an overlay.
        add(where, p(K::Escape), Tag::TrackerToggleWrite);
        add(where, p(K::ArrowUp), Tag::CursorUp);
        add(where, p(K::ArrowDown), Tag::CursorDown);
        add(where, p(K::ArrowLeft), Tag::CursorLeft);
        add(where, p(K::ArrowRight), Tag::CursorRight);
        add(where, p(K::PageUp), Tag::CursorPageUp);
        add(where, p(K::PageDown), Tag::CursorPageDown);
        add(where, p(K::Home), Tag::CursorHome);
        add(where, p(K::End), Tag::CursorEnd);
    };
    // and so does selecting from the cursor.
    auto selections = [&add](Context where) {
        add(where, p(K::ArrowUp, shift), Tag::SelectUp);
        add(where, p(K::ArrowDown, shift), Tag::SelectDown);
        add(where, p(K::ArrowLeft, shift), Tag::SelectLeft);
        add(where, p(K::ArrowRight, shift), Tag::SelectRight);
        add(where, p(K::PageUp, shift), Tag::SelectPageUp);
        add(where, p(K::PageDown, shift), Tag::SelectPageDown);
        add(where, c('a', ctrl), Tag::SelectAll);
        add(where, c('d', ctrl), Tag::Deselect);
    };
    // One chord may stand under several contexts with different actions: Backspace deletes modules
    // under G, clears a slot under AW and deletes a row under TW. An entry is therefore told apart
    // by chord and context together.
    const Context G = context::Global;
    const Context AR = context::ArrangementReadOnly;
    const Context AW = context::ArrangementWrite;
    const Context TR = context::TrackerReadOnly;
    const Context TW = context::TrackerWrite;
    const Context TN = context::TrackerWriteNote;
    const Context TV = context::TrackerWriteValue;
    const Context TF = context::TrackerWriteFx;

    // 0-31
    add(G, p(K::F1), Tag::ShowHelp);
    add(G, c('?'), Tag::ShowHelp);
    add(G, c('q'), Tag::ShowHelp);
    add(G, p(K::Escape), Tag::CloseOverlay);
    // Application commands like this one are listed once with Super and once with Ctrl, so either
    // works. Each listing is a binding of its own and takes its own index.
    add(G, c(',', super), Tag::ShowPreferences);
    add(G, c(',', ctrl), Tag::ShowPreferences);
    add(G, c('q', super), Tag::Quit);
    add(G, c('q', ctrl), Tag::Quit);
    add(G, c('n', super), Tag::NewProject);
    add(G, c('n', ctrl), Tag::NewProject);
    add(G, c('o', super), Tag::OpenProject);
    add(G, c('o', ctrl), Tag::OpenProject);
    add(G, c('s', super), Tag::SaveProject);
    add(G, c('s', ctrl), Tag::SaveProject);
    // The capital alone separates this from SaveProject above: 's' and 'S' are different
    // characters, so the two chords stay distinct in canonical form.
    add(G, c('S', super), Tag::SaveProjectAs);
    add(G, c('S', ctrl), Tag::SaveProjectAs);
    add(G, p(K::F12), Tag::CaptureFrame);
    add(G, c('z'), Tag::ShowSpawner);
    add(G, c('b'), Tag::ShowBrowser);
    add(G, c('B'), Tag::ToggleSidebar);
    add(G, c('f', super), Tag::FocusBrowser);
    add(G, c('f', ctrl), Tag::FocusBrowser);
    add(G, c('x'), Tag::DeleteModules);
    add(G, c('X'), Tag::CutCords);
    add(G, c('T'), Tag::TeleportCords);
    add(G, p(K::Backspace), Tag::DeleteModules);
    add(G, c('r'), Tag::RandomizeModule);
    add(G, c('r', ctrl), Tag::RandomizeAll);
    add(G, c('i'), Tag::InitModule);
    add(G, c('R'), Tag::ReversePorts);
    // SpawnModule carries the module kind's enum value as its number, which default_bindings hands
    // to with_payload.
    add(G, c('p'), Tag::SpawnModule, static_cast<std::uint32_t>(MD::Phasor));
    add(G, p(K::Tab), Tag::SpawnOnPort);
    // 32-39
    add(Context::module(MD::Roller), c('k'), Tag::RetypeSlotSampler);
    // A module context names a single kind, so a command that serves two kinds needs one entry for
    // each.
    add(Context::module(MD::Machine), c('k'), Tag::RetypeSlotSampler);
    add(Context::module(MD::Roller), c('e'), Tag::ExplodeSlotSampler);
    add(Context::module(MD::Machine), c('e'), Tag::ExplodeSlotSampler);
    add(Context::module(MD::Dispatcher), c('E'), Tag::ImplodeDispatcher);
    add(G, c('g'), Tag::GatherIntoKit);
    add(Context::module(MD::TrackerSequencer), c('n'), Tag::InstrumentPicksSample);
    add(Context::module(MD::TrackerSequencer), c('N'), Tag::InstrumentPicksLane);
    // 40-56
    add(G, c('G'), Tag::ExtractByInstrument);
    add(G, c('['), Tag::ThemePrev);
    add(G, c(']'), Tag::ThemeNext);
    add(G, c('\\'), Tag::ThemeRandom);
    add(G, c('d'), Tag::ToggleDebug);
    add(G, c('C'), Tag::ToggleCordDebug);
    add(G, c('L'), Tag::ToggleLayoutDebug);
    add(G, c('t'), Tag::ToggleJobsOverlay);
    add(G, c('o'), Tag::ToggleOversampling);
    add(G, c('9'), Tag::CordOpacityDown);
    add(G, c('0'), Tag::CordOpacityUp);
    add(G, c('5'), Tag::LodWaveDown);
    add(G, c('6'), Tag::LodWaveUp);
    // Super makes this a different chord from the plain '0' above, so both can stand under Global.
    add(G, c('0', super), Tag::ResetZoom);
    add(G, c('1', super), Tag::FitPatch);
    add(G, c('2', super), Tag::ToggleZoomDouble);
    add(G, p(K::Space), Tag::ToggleClocks);
    // 57-80
    cursor_moves(AR);
    selections(AR);
    add(AR, c('l'), Tag::MatrixLoopHere);
    add(AR, c('L'), Tag::MatrixLoopSection);
    add(AR, c('n'), Tag::MatrixNewSection);
    add(AR, c('N'), Tag::MatrixRemoveSection);
    add(AR, c('S'), Tag::MatrixSectionOverBlock);
    add(AR, c('c'), Tag::MatrixCutSection);
    add(AR, p(K::F2), Tag::MatrixRenameSection);
    // 81-88
    add(AW, c('u'), Tag::MatrixMakeUnique);
    add(AW, c('p'), Tag::MatrixLabelSlot);
    add(AW, c('m'), Tag::MatrixToggleMute);
    add(AW, c('i'), Tag::MatrixInsertColumn);
    add(AW, c('d'), Tag::MatrixDuplicateColumn);
    add(AW, c('s'), Tag::MatrixSplitRun);
    add(AW, p(K::Backspace), Tag::MatrixClearSlot);
    add(AW, p(K::Backspace, shift), Tag::MatrixDeleteColumn);
    // 89-118
    cursor_moves(TR);
    add(TR, p(K::Home, ctrl), Tag::CursorFirstRow);
    add(TR, p(K::End, ctrl), Tag::CursorLastRow);
    add(TR, p(K::F1), Tag::ShowEffectReference);
    add(TR, c('?'), Tag::ShowEffectReference);
    add(TR, c('q'), Tag::ShowEffectReference);
    add(TR, c('/'), Tag::ShowEffectPicker);
    // One tag covers four jumps: F9 to F12 carry the payloads 0 to 3.
    add(TR, p(K::F9), Tag::CursorJumpQuarter, 0);
    add(TR, p(K::F10), Tag::CursorJumpQuarter, 1);
    add(TR, p(K::F11), Tag::CursorJumpQuarter, 2);
    add(TR, p(K::F12), Tag::CursorJumpQuarter, 3);
    add(TR, p(K::Tab), Tag::CursorNextLane);
    add(TR, p(K::Tab, shift), Tag::CursorPrevLane);
    selections(TR);
    add(TR, c('c', ctrl), Tag::BlockCopy);
    // 119-126
    add(TW, c('x', ctrl), Tag::BlockCut);
    add(TW, c('v', ctrl), Tag::BlockPaste);
    add(TW, c('V', ctrl), Tag::BlockMixPaste);
    // These go by key position, the same form in which Editor::key records a chord with Alt, so a
    // factory chord and one the user presses compare equal.
    add(TW, p(K::KeyQ, alt), Tag::TransposeSemitoneUp);
    add(TW, p(K::KeyA, alt), Tag::TransposeSemitoneDown);
    add(TW, p(K::KeyQ, alt_shift), Tag::TransposeOctaveUp);
    add(TW, p(K::KeyA, alt_shift), Tag::TransposeOctaveDown);
    add(TW, c('i', ctrl), Tag::Interpolate);
    // 127-128
    add(TN, c('`'), Tag::NoteOff);
    // Digit1 is not among the note keys below, so on a layout with '1' on that key the two do not
    // compete.
    add(TN, c('1'), Tag::NoteCut);
    // 129-146
    add(TW, p(K::Delete), Tag::ClearCell);
    add(TW, c('['), Tag::OctaveDown);
    add(TW, c(']'), Tag::OctaveUp);
    add(TW, p(K::Space), Tag::ToggleClocks);
    add(TW, c('=', ctrl), Tag::EditStepInc);
    add(TW, c('-', ctrl), Tag::EditStepDec);
    // On a US layout '+' and '_' are '=' and '-' with Shift, so the two keys that step the value
    // also double and halve it.
    add(TW, c('+', ctrl), Tag::EditStepDouble);
    add(TW, c('_', ctrl), Tag::EditStepHalve);
    add(TW, p(K::Insert), Tag::RowInsert);
    add(TW, p(K::Insert, shift), Tag::RowInsertAll);
    // Ctrl+Enter and Ctrl+Shift+Enter are second chords for the actions of Insert and
    // Shift+Insert.
    add(TW, p(K::Enter, ctrl), Tag::RowInsert);
    add(TW, p(K::Enter, ctrl_shift), Tag::RowInsertAll);
    add(TW, p(K::Backspace), Tag::RowDelete);
    add(TW, p(K::Backspace, shift), Tag::RowDeleteAll);
    add(TW, p(K::Enter), Tag::CellPickup);
    add(TW, p(K::Enter, shift), Tag::CellStamp);
    add(TW, p(K::ArrowDown, ctrl_shift), Tag::InstrumentNext);
    add(TW, p(K::ArrowUp, ctrl_shift), Tag::InstrumentPrev);

    // Edit step: Ctrl+0 .. Ctrl+9.
    for (unsigned n = 0; n < 10; ++n) add(TW, c(U'0' + n, ctrl), Tag::EditStepSet, n);
    // Note keys: the Z row and the row above for 0-11, the Q row and the digits for 12-23, then on.
    constexpr std::array<std::pair<K, std::uint32_t>, 29> notes = {{
        {K::KeyZ, 0},  {K::KeyX, 2},    {K::KeyC, 4},    {K::KeyV, 5},    {K::KeyB, 7},    {K::KeyN, 9},
        {K::KeyM, 11}, {K::KeyS, 1},    {K::KeyD, 3},    {K::KeyG, 6},    {K::KeyH, 8},    {K::KeyJ, 10},
        {K::KeyQ, 12}, {K::KeyW, 14},   {K::KeyE, 16},   {K::KeyR, 17},   {K::KeyT, 19},   {K::KeyY, 21},
        {K::KeyU, 23}, {K::Digit2, 13}, {K::Digit3, 15}, {K::Digit5, 18}, {K::Digit6, 20}, {K::Digit7, 22},
        {K::KeyI, 24}, {K::Digit9, 25}, {K::KeyO, 26},   {K::Digit0, 27}, {K::KeyP, 28},
    }};
    // Each semitone from 0 to 28 gets exactly one key. Keys go by position, so the piano shape
    // holds on any layout: KeyZ is 0 and KeyQ, at 12, is one octave above it. Digit4 and Digit8
    // are left out because no black key lies between semitones 16 and 17 or 23 and 24.
    for (const auto& [key, semitone] : notes) add(TN, p(key), Tag::NoteEnter, semitone);
    // Hexadecimal digits.
    for (unsigned d = 0; d < 10; ++d) add(TV, c(U'0' + d), Tag::HexDigit, d);
    // Both cases are bound because canonical ignores the Shift flag but not the case of the
    // letter: 'd' and 'D' are two chords, and both carry 13 (10 + 3).
    for (unsigned d = 0; d < 6; ++d) add(TV, c(U'a' + d), Tag::HexDigit, 10 + d);
    for (unsigned d = 0; d < 6; ++d) add(TV, c(U'A' + d), Tag::HexDigit, 10 + d);
    // Effect commands: digits, then each letter small and capital, both to the capital.
    for (unsigned d = 0; d < 10; ++d) add(TF, c(U'0' + d), Tag::FxCommand, U'0' + d);
    // The payload is the capital's code point: for l = 5 both 'f' and 'F' carry 'F'.
    for (unsigned l = 0; l < 26; ++l) {
        add(TF, c(U'a' + l), Tag::FxCommand, U'A' + l);
        add(TF, c(U'A' + l), Tag::FxCommand, U'A' + l);
    }
    // Shifted digits by position, for layouts whose shifted digit row gives no digit.
    for (unsigned d = 0; d < 10; ++d) {
        // For d = 7, Shift+Digit7 enters the value 7 under TV, while under TF the next line gives
        // it the character '7', so the two payloads differ for the same key.
        add(TV, p(digit(d), shift), Tag::HexDigit, d);
        add(TF, p(digit(d), shift), Tag::FxCommand, U'0' + d);
    }
    return t;
}

// constexpr forces build to run at compile time, which is what lets the next line check the count.
constexpr Table table = build();
// Catches a table with too few entries, which would leave default ShowHelp entries at its end; too
// many already fail inside build.
static_assert(table.count == default_count, "the factory key map has 290 bindings");

}  // namespace

// Makes a new list on each call, in table order, so a caller can keep or move it freely.
std::vector<Binding> default_bindings() {
    std::vector<Binding> out;
    out.reserve(default_count);
    for (const Entry& e : table.entries) {
        // A tag without a payload is made from the tag alone; the others go through with_payload,
        // which can refuse the number. The assertion below then stops on a wrong number in the
        // table, which the compile-time count cannot notice.
        auto action = action::payload_of(e.tag) == action::Payload::None ? std::optional<Action>(Action(e.tag))
                                                                         : Action::with_payload(e.tag, e.payload);
        VANTEL_ASSERT(action.has_value(), "a factory binding carries a payload of its action's type");
        out.push_back(Binding{e.chord, *action, e.context});
    }
    return out;
}

}  // namespace vantel::keymap::defaults
