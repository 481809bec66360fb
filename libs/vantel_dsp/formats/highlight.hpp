#pragma once
// A cell's texts cut into coloured runs: what kind of text each run is and, for commands and
// values, the family of effects it belongs to. Allocation-free: the pattern editor calls these
// for every visible cell it draws.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "vantel_dsp/formats/cell_text.hpp"
#include "vantel_dsp/formats/explode.hpp"

namespace vantel_dsp::formats::highlight {

using effect::EffectCode;
using effect::VolCmd;
using types::TrackerFormat;

enum class EffectClass : std::uint8_t { Pitch, Volume, Panning, Transport, Playback, Timing };
std::string_view label(EffectClass c) noexcept;

enum class SpanKind : std::uint8_t {
    Plain,
    Empty,
    Note,
    NoteAction,
    Instrument,
    Volume,
    Command,
    Fine,
    Value,
    Recall,
    Inert,
    Invalid
};

struct Span {
    CellText text;
    SpanKind kind = SpanKind::Plain;
    std::optional<EffectClass> cls;  // Command, Fine and Value carry one

    static Span make(std::string_view text, SpanKind kind, std::optional<EffectClass> cls = std::nullopt);
    bool operator==(const Span& o) const noexcept { return text == o.text && kind == o.kind && cls == o.cls; }
};

// At most three runs, left to right; their texts together are the field's cell text.
struct Spans {
    std::array<Span, 3> items{};
    std::uint8_t count = 0;
    void push(const Span& s);
    std::span<const Span> view() const noexcept { return {items.data(), count}; }
};

EffectClass class_of(EffectCode code, std::uint8_t param) noexcept;
EffectClass class_of(VolCmd cmd) noexcept;

Spans note_span(std::uint8_t note);
Spans instrument_span(std::uint8_t instrument);
Spans volume_spans(const explode::NoteEvent& event, TrackerFormat format);
Spans effect_spans(EffectCode code, std::uint8_t param, TrackerFormat format);

}  // namespace vantel_dsp::formats::highlight
