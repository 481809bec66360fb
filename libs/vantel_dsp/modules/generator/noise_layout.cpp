/*
 * Builds the noise panel as compile-time data, gathering one clock input, one output and one knob
 * in LAYOUT.
 */
#include "vantel_dsp/modules/generator/noise_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::noise {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("S&H", 0, SignalKind::Clock, kSquare,
          "Sample & hold clock: each rising edge samples a new random value. Unpatched, noise runs freely.")
        .with_region(kHead),
    makes("O", 0, SignalKind::Audio, Band::Audio, kCircle, "Noise output, colored by the filter knob.")
        .with_region(kTail)
        .with_main(),
};
// Range and start value repeat those of State::color, so change both together.
constexpr SlotDecl kSlots[] = {
    knob("Color", P(0), 0.0f, 1.0f, 0.5f, KnobMode::Linear).ring_centred().with_span(2, 2),
};
}  // namespace

// The header's extern declaration gives this constexpr object external linkage; alone it would be
// internal.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(3),
    .cross_cells = Cells::fixed(3),
    .slots = kSlots,
    .ports = kPorts,
    .title = "Noise",
    .padding = 20.0f,
};

}  // namespace vantel_dsp::modules::noise
