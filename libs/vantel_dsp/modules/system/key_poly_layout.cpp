/*
 * Declares the KeyPoly panel as constants: a voice-hold input, two outputs and one knob. Port and
 * parameter numbers tie it to the processor: output 0 is pitch and output 1 is gate, in the order
 * tick_mut returns them.
 */
#include "vantel_dsp/modules/system/key_poly_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::key_poly {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    PortDeclData::voice_hold_in("VH")
        .with_help("Voice hold from envelopes: releasing voices aren't stolen until quiet.")
        .with_region(kLeadSide),
    makes("CV", 0, SignalKind::Note, Band::Modulation, kCircle, "Per-voice pitch CV from held keys.")
        .with_region(kTrailSide)
        .with_main(),
    makes("G", 1, SignalKind::Gate, Band::Event, kSquare, "Per-voice gate: high while the key is held.")
        .with_region(kTrailSide),
};
// Range and default repeat State::max_voices, 1 to 32 starting at 8, so change both together.
constexpr SlotDecl kSlots[] = {
    knob("Voices", P(0), 1.0f, 32.0f, 8.0f, KnobMode::DiscreteU16)
        .with_help("Polyphony: maximum simultaneous voices")
        .with_span(2, 2),
};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(4),
    .cross_cells = Cells::fixed(4),
    .slots = kSlots,
    .ports = kPorts,
    .title = "KeyPoly",
    .padding = 4.0f,
    .takes_keys = true,
};

}  // namespace vantel_dsp::modules::key_poly
