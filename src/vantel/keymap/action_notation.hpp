#pragma once
// The text form of an action in the record notation: `ShowBrowser`, `SpawnModule(Vca)`,
// `NoteEnter(12)`, `FxCommand('A')`.
#include "vantel/keymap/action.hpp"
#include "vantel_core/notation/notation.hpp"

namespace vantel::keymap::action {

// One action at the reader's cursor; a text that is none fails through the reader.
Action read_action(vantel_core::notation::Reader& r);
// The rest of an action whose name `word` (at offset `at`) has been read.
Action read_action_named(vantel_core::notation::Reader& r, std::string_view word, std::size_t at);
void write_action(vantel_core::notation::Writer& w, const Action& action);

}  // namespace vantel::keymap::action
