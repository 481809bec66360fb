#pragma once
// How the framework's shared setting types read and write in the record notation. A ranged
// number is written as its bare value and read back clamped into the range the record gives it.
#include <array>
#include <string_view>

#include "vantel_core/notation/notation.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/panel.hpp"
#include "vantel_dsp/stream.hpp"

// Ranged numbers read and write through the mapping beside Clamped (vantel_core/param.hpp).

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::panel::Edge> {
    static constexpr std::string_view name = "Edge";
    static constexpr std::array<std::string_view, 4> variants{"Head", "Tail", "LeadSide", "TrailSide"};
};

template <>
struct vantel_core::notation::Codec<vantel_dsp::panel::SectionPlacement> {
    static void write(Writer& w, const vantel_dsp::panel::SectionPlacement& s) { write_value(w, s.form); }
    static void read(Reader& r, vantel_dsp::panel::SectionPlacement& s) { read_value(r, s.form); }
};

// StreamAxis's names stand beside it in stream.hpp.
