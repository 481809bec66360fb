/*
 * Constant tables describe the panel of the stereo unison: one pitch input, one output and three
 * knobs.
 */
#include "vantel_dsp/modules/generator/stereo_unison_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::stereo_unison {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Note, kCircle, "Pitch CV to spread.").with_region(kHead).with_main(),
    follows("O", 0, 0, kCircle, "Detuned stereo pitch CV, one lane per copy with L/R spread.")
        .with_region(kTail)
        .with_main(),
};
// Ranges and defaults repeat those in State, and P(0) to P(2) follow the ids of State::each_param;
// a change to either belongs in both places. The second coordinate advances by 2, the knobs' span,
// so they sit side by side without overlap.
constexpr SlotDecl kSlots[] = {
    knob("Voices", P(0), 1.0f, 16.0f, 3.0f, KnobMode::DiscreteU8)
        .with_help("Number of unison copies per voice")
        .with_span(2, 2),
    knob("Detune", P(1), 0.0f, 0.1f, 0.01f, KnobMode::Linear)
        .with_help("Detune spread (V/Oct)")
        .with_at(0, 2)
        .with_span(2, 2),
    knob("Spread", P(2), 0.0f, 1.0f, 1.0f, KnobMode::Linear)
        .with_help("Stereo spread: 0 = mono, 1 = full L/R mirror")
        .with_at(0, 4)
        .with_span(2, 2),
};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(3),
    .cross_cells = Cells::fixed(7),
    .slots = kSlots,
    .ports = kPorts,
    .title = "StUnison",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::stereo_unison
