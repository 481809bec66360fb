/*
 * Constant tables describe the Unison panel: the pitch input, three outputs and the controls for
 * count, detune and spread mode. Output numbers 0, 1 and 2 match the order in which process_wide
 * and tick give pitch, position and amplitude.
 */
#include "vantel_dsp/modules/generator/unison_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::unison {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Note, kCircle, "Pitch CV to spread across the unison copies.")
        .with_region(kHead)
        .with_main(),
    follows("CV", 0, 0, kCircle, "Detuned pitch CV, one lane per copy.").with_region(kTail).with_main(),
    makes("PAN", 1, SignalKind::Pan, Band::Modulation, kCircle, "Pan position per copy, -1..+1.").with_region(kTail),
    makes("AMP", 2, SignalKind::Amount, Band::Modulation, kCircle, "Amplitude per copy, center copies loudest.")
        .with_region(kTail),
};
// Labels stand in the order of SpreadMode's values, as the choice is made by index; a new mode
// needs its label at the same place.
constexpr Text kSpreads[] = {"Eq", "Alt", "Prm"};
// The knobs' limits and defaults repeat those of State, here with up to 32 copies, and the P
// numbers are the ids in State::each_param.
constexpr SlotDecl kSlots[] = {
    knob("Voices", P(0), 1.0f, 32.0f, 3.0f, KnobMode::DiscreteU8)
        .with_help("Number of unison copies per voice")
        .with_span(2, 2),
    knob("Detune", P(1), 0.0f, 0.1f, 0.01f, KnobMode::Linear)
        .with_help("Detune spread (V/Oct)")
        .with_at(0, 2)
        .with_span(2, 2),
    SlotDecl::cycle_selector_for("Spread", Choice{kSpreads, P(2), 0})
        .with_help("Spread mode: Equal / Alternate / Prime")
        .with_at(0, 4)
        .with_span(2, 1),
};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(3),
    .cross_cells = Cells::fixed(6),
    .slots = kSlots,
    .ports = kPorts,
    .title = "Unison",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::unison
