/*
 * Turns a key press into an action by searching binding contexts from the most specific to the
 * most general. The modifier flags and the context list are worked out by separate functions, and
 * both go into the search together with the key. Nothing is remembered between calls, so each
 * result depends on the arguments alone.
 */
#include "vantel/app/key_routing.hpp"

#include <algorithm>

namespace vantel::key_routing {

using keymap::ContextKind;
using vantel_dsp::modules::ModuleDiscriminants;

bool is_modifier(KeyCode code) noexcept {
    switch (code) {
        case KeyCode::AltLeft:
        case KeyCode::AltRight:
        case KeyCode::ControlLeft:
        case KeyCode::ControlRight:
        case KeyCode::SuperLeft:
        case KeyCode::SuperRight:
        case KeyCode::ShiftLeft:
        case KeyCode::ShiftRight: return true;
        default: return false;
    }
}

Mods after_modifier_key(Mods mods, KeyCode code, bool pressed) noexcept {
    switch (code) {
        case KeyCode::AltLeft:
        case KeyCode::AltRight: mods.alt = pressed; break;
        case KeyCode::ControlLeft:
        case KeyCode::ControlRight: mods.ctrl = pressed; break;
        case KeyCode::SuperLeft:
        case KeyCode::SuperRight: mods.super_key = pressed; break;
        case KeyCode::ShiftLeft:
        case KeyCode::ShiftRight: mods.shift = pressed; break;
        default: break;
    }
    return mods;
}

bool is_function_key(KeyCode code) noexcept {
    const auto c = static_cast<unsigned>(code);
    // The range test counts on F1 to F12 standing side by side and in order in `KeyCode`: a code
    // inserted between them would pass as a function key.
    return c >= static_cast<unsigned>(KeyCode::F1) && c <= static_cast<unsigned>(KeyCode::F12);
}

keymap::KeyPress key_press(KeyCode code, std::optional<char32_t> character, Mods mods) {
    return keymap::KeyPress::of(code, character, mods);
}

std::vector<Context> context_stack(const EditorState& e, std::span<const ModuleDiscriminants> target_kinds) {
    std::vector<Context> stack;
    // The matrix wins over the tracker: while it has the focus, a selected tracker adds no
    // contexts, even one being written.
    if (e.matrix_focus) {
        if (e.matrix_writing) stack.push_back(keymap::context::ArrangementWrite);
        stack.push_back(keymap::context::ArrangementReadOnly);
    } else if (e.tracker_selected) {
        if (e.tracker_writing) {
            stack.push_back(e.tracker_column == 0   ? keymap::context::TrackerWriteNote
                            : e.tracker_column == 5 ? keymap::context::TrackerWriteFx
                                                    : keymap::context::TrackerWriteValue);
            stack.push_back(keymap::context::TrackerWrite);
        }
        stack.push_back(keymap::context::TrackerReadOnly);
    }
    // Module contexts start at this index, so the duplicate search below passes over the editor
    // entries. It is an index because `push_back` may invalidate iterators.
    const std::size_t editors = stack.size();
    for (ModuleDiscriminants kind : target_kinds) {
        const Context c = Context::module(kind);
        if (std::find(stack.begin() + static_cast<std::ptrdiff_t>(editors), stack.end(), c) == stack.end())
            stack.push_back(c);
    }
    stack.push_back(keymap::context::Global);
    return stack;
}

std::optional<keymap::Action> resolve(const keymap::KeyMap& map, std::span<const Context> stack, KeyCode code,
                                      std::optional<char32_t> character, Mods mods, bool writing) {
    const keymap::KeyPress press = key_press(code, character, mods);
    if (!writing) return map.resolve(stack, press);
    // For TrackerWriteNote, TrackerWrite, TrackerReadOnly, one module and Global, `lead` becomes
    // 3. With no editor context in front it is 0, and the first search gets an empty span.
    const auto lead_end = std::find_if(
        stack.begin(), stack.end(), [](const Context& c) { return c.is_module() || c.kind() == ContextKind::Global; });
    const auto lead = static_cast<std::size_t>(lead_end - stack.begin());
    // This search comes before the test of the key, so an editor binding also wins for F1 to F12
    // and for chords with Ctrl, Alt or Super.
    if (auto found = map.resolve(stack.first(lead), press)) return found;
    if (!is_function_key(code) && !mods.ctrl && !mods.alt && !mods.super_key) return std::nullopt;
    return map.resolve(stack.subspan(lead), press);
}

std::optional<std::uint8_t> entered_note(std::uint32_t semitones, std::uint32_t octave) noexcept {
    // Semitone 0 at octave 4 gives 0 + 48 + 12 = 60. Semitone 11 at octave 8 gives 119, the
    // highest note returned; semitone 0 at octave 9 gives 120 and so none. The bound also keeps
    // the cast to 8 bits lossless.
    const std::uint64_t note = std::uint64_t{semitones} + 12u * std::uint64_t{octave} + 12u;
    if (note >= 120) return std::nullopt;
    return static_cast<std::uint8_t>(note);
}

}  // namespace vantel::key_routing
