#pragma once
// The text form of an action in the record notation: `ShowBrowser`, `SpawnModule(Vca)`,
// `NoteEnter(12)`, `FxCommand('A')`.
#include "vantel/keymap/action.hpp"
#include "vantel_core/notation/notation.hpp"

namespace vantel::keymap::action {

// One action at the reader's cursor; a text that is none fails through the reader.
Action read_action(vantel_core::notation::Reader& r);
void write_action(vantel_core::notation::Writer& w, const Action& action);

}  // namespace vantel::keymap::action

template <>
struct vantel_core::notation::Codec<vantel::keymap::action::Action> {
    static void write(Writer& w, const vantel::keymap::action::Action& a) { vantel::keymap::action::write_action(w, a); }
    static void read(Reader& r, vantel::keymap::action::Action& a) { a = vantel::keymap::action::read_action(r); }
};
