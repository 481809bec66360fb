/*
 * Builds the VCA's panel as constant data, with tables of ports, slots and menu entries gathered
 * by LAYOUT.
 */
#include "vantel_dsp/modules/mix/vca_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::vca {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("CV", 1, SignalKind::Amount, kCircle,
          "Gain CV, scaling the signal (1 when unpatched). Takes several cords; the panel menu says whether they "
          "multiply or add.")
        .with_region(kSides)
        .with_prefer(Edge::TrailSide),
    takes("I", 0, SignalKind::Audio, kCircle, "Signal input.").with_region(kHead).with_main(),
    follows("O", 0, 0, kCircle, "Scaled signal.").with_region(kTail).with_main(),
};
constexpr SlotDecl kSlots[] = {
    SlotDecl::fader_for(Number{P(0), 0.0f, 1.0f, 1.0f, KnobMode::Linear}, 16.0f, 44.0f)
        .with_help("Gain. The bars show the output level, one per channel.")
        .with_span(1, 2),
};
// Both choices name P(1), with values 0 and 1, so they are alternatives of one setting; the fader
// has P(0).
constexpr MenuDecl kMenu[] = {
    MenuDecl::heading("CV sources"),
    MenuDecl::choice_u8(P(1), 0, "Multiply"),
    MenuDecl::choice_u8(P(1), 1, "Add"),
};
}  // namespace

// The header's extern declaration gives this constant external linkage; without that include it
// would be local here.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(2),
    .cross_cells = Cells::fixed(3),
    .slots = kSlots,
    .ports = kPorts,
    .menu = kMenu,
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::vca
