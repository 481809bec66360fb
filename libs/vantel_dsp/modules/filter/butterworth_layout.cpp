/*
 * Builds the Butterworth low-pass's panel as a compile-time constant: a port table and a knob
 * table, joined by LAYOUT with the grid size and title.
 */
#include "vantel_dsp/modules/filter/butterworth_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::butterworth {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Audio, kCircle, "Audio input.").with_region(kHead).with_main(),
    takes("FM", 1, SignalKind::Amount, kCircle, "Cutoff frequency modulation, in semitones.")
        .with_region(kSides)
        .with_near(0)
        .with_forced(kForcedTrail),
    takes("RES", 2, SignalKind::Amount, kCircle, "Resonance modulation (Butterworth has no Q; currently inert).")
        .with_region(kSides)
        .with_near(1)
        .with_forced(kForcedTrail),
    follows("O", 0, 0, kCircle, "Filtered signal.").with_region(kTail).with_main(),
};
// Resonance, at 2 with a span of 2, covers 2 and 3 on its first axis, clear of a Cutoff that
// starts at 0.
constexpr SlotDecl kSlots[] = {
    knob("Cutoff", P(0), 20.0f, 20000.0f, 261.626f, KnobMode::Log)
        .with_help("Cutoff frequency (Hz, log taper)")
        .with_span(2, 2),
    disabled(knob("Resonance", P(1), 0.1f, 10.0f, 0.1f, KnobMode::Linear))
        .with_help("Resonance (Butterworth has no Q; disabled)")
        .with_at(2, 0)
        .with_span(2, 2),
};
}  // namespace

// The header's extern declaration gives this constant external linkage; without that include,
// constexpr would keep it local to this translation unit.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(5),
    .cross_cells = Cells::fixed(3),
    .slots = kSlots,
    .ports = kPorts,
    .title = "Butterworth LPF",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::butterworth
