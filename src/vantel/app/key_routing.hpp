#pragma once
// How a key press finds its action: the two chords a press is looked up as, the stack of binding
// contexts the focused editor and the operation targets give, the search that keeps plain keys for
// data entry while a pattern is written, and the note a key auditions.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vantel/input/keys.hpp"
#include "vantel/keymap/chord.hpp"
#include "vantel/keymap/keymap.hpp"

namespace vantel::key_routing {

using input::KeyCode;
using keymap::Context;
using keymap::chord::Mods;

// Left and right Alt, Control, Super and Shift; Caps Lock is not one.
bool is_modifier(KeyCode code) noexcept;
// The modifiers after a modifier key went down or up (either side of a pair sets and clears its
// flag); other keys leave them.
Mods after_modifier_key(Mods mods, KeyCode code, bool pressed) noexcept;
// F1 to F12: they reach past the pattern editor's contexts while it is written.
bool is_function_key(KeyCode code) noexcept;

// The physical chord with all four modifiers and, when the press typed a character, the character
// chord without Shift (the character already carries it).
keymap::KeyPress key_press(KeyCode code, std::optional<char32_t> character, Mods mods);

// What the focused editors tell the context stack.
struct EditorState {
    // The arrangement matrix has the keys, and whether it is written.
    bool matrix_focus = false;
    bool matrix_writing = false;
    // A tracker sequencer is among the selected modules; its editor's write mode and cursor column
    // (0 the note column, 5 the effect command, the others values).
    bool tracker_selected = false;
    bool tracker_writing = false;
    std::uint8_t tracker_column = 0;
};

// Most specific first: the editor's contexts, one `Module` context per kind of the operation
// targets (each kind once, in the order the targets first show it), `Global` last.
std::vector<Context> context_stack(const EditorState& editors,
                                   std::span<const vantel_dsp::modules::ModuleDiscriminants> target_kinds);

// The action a press resolves to. While the pattern is written (`writing`), the editor contexts
// before the first `Module` or `Global` entry are searched alone; the rest only for F1 to F12 or
// with Ctrl, Alt or Super held, so that plain and Shift keys stay data entry.
std::optional<keymap::Action> resolve(const keymap::KeyMap& map, std::span<const Context> stack, KeyCode code,
                                      std::optional<char32_t> character, Mods mods, bool writing);

// The note a written `NoteEnter` of `semitones` auditions at `octave`: n + 12 x octave + 12, summed
// wide so that a hand-edited octave cannot wrap round; none from 120 up.
std::optional<std::uint8_t> entered_note(std::uint32_t semitones, std::uint32_t octave) noexcept;

}  // namespace vantel::key_routing
