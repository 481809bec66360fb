/*
 * Connects scripted input steps to the notation library. The codec forwards both directions to
 * `read_step` and `write_step`, so code that works on any type with a codec can handle an
 * `InputStep` without knowing its variants.
 */
#pragma once
// Scripted input steps in the record notation: `Wait(100)`, `Event(Move(500.0,400.0))`,
// `Event(Key(KeyA,Some('a'),Released))`, `Event(Drop("song.xm"))`.
#include "vantel/cli/input.hpp"
#include "vantel_core/notation/notation.hpp"

namespace vantel::cli::input {

InputStep read_step(vantel_core::notation::Reader& r);
void write_step(vantel_core::notation::Writer& w, const InputStep& step);

}  // namespace vantel::cli::input

template <>
struct vantel_core::notation::Codec<vantel::cli::input::InputStep> {
    static void write(Writer& w, const vantel::cli::input::InputStep& s) { vantel::cli::input::write_step(w, s); }
    static void read(Reader& r, vantel::cli::input::InputStep& s) { s = vantel::cli::input::read_step(r); }
};
