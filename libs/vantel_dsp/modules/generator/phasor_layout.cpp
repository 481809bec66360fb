/*
 * Builds the phasor panel as compile-time data: the port, knob and menu tables feed LAYOUT, and
 * their indices tie each control to the module's inputs and settings.
 */
#include "vantel_dsp/modules/generator/phasor_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::phasor {
namespace {
using namespace layout_kit;

// The numbers, not the order here, follow the processor's inputs: CV 0, PM 1, FM 2, R 3. FM scales
// by fm + 1, so -1 stops the ramp and -2 runs it backwards.
constexpr PortDeclData kPorts[] = {
    takes("PM", 1, SignalKind::Amount, kCircle, "Phase modulation: offsets the output phase, in revolutions.")
        .with_region(kSides)
        .with_prefer(Edge::LeadSide)
        .with_inset(32.0f),
    takes("FM", 2, SignalKind::Amount, kCircle,
          "Linear frequency modulation: 100% swings the frequency by the whole note, through zero.")
        .with_region(kSides)
        .with_prefer(Edge::LeadSide)
        .with_inset(32.0f),
    takes("CV", 0, SignalKind::Note, kCircle, "Pitch CV: +1 raises the pitch by one octave.")
        .with_region(kHead)
        .with_main(),
    takes("R", 3, SignalKind::Trigger, kSquare, "Reset: a rising edge sets the phase back to zero.")
        .with_region(kSides)
        .with_prefer(Edge::TrailSide),
    makes("O", 0, SignalKind::Phase, Band::Audio, kCircle, "Phase ramp cycling 0 to 1 at the set frequency.")
        .with_region(kTail)
        .with_main(),
};
// Limits and start value match State::freq.
constexpr SlotDecl kSlots[] = {
    knob("Phasor", P(0), 20.0f, 20000.0f, 261.626f, KnobMode::Log).with_help("Base frequency").with_span(2, 2),
};
// Toggle 0 is State::random_phase; when on, a reset edge jumps to a random phase instead of 0.
constexpr MenuDecl kMenu[] = {MenuDecl::toggle(T(0), "Random Phase")};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(3),
    .cross_cells = Cells::fixed(3),
    .slots = kSlots,
    .ports = kPorts,
    .menu = kMenu,
};

}  // namespace vantel_dsp::modules::phasor
