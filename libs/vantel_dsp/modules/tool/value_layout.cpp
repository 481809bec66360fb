/*
 * Declares a fixed two by two cell panel with one knob and one modulation output.
 */
#include "vantel_dsp/modules/tool/value_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::value {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    makes(std::nullopt, 0, SignalKind::Amount, Band::Modulation, kCircle, "Constant value set by the knob.")
        .with_region(kAnyEdge)
        .with_main(),
};
// The knob's range of -1 to 1 and default of 0.5 repeat those of State::value; change them
// together.
constexpr SlotDecl kSlots[] = {
    knob("Value", P(0), -1.0f, 1.0f, 0.5f, KnobMode::Linear).with_span(2, 2).with_size(3),
};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(2),
    .cross_cells = Cells::fixed(2),
    .slots = kSlots,
    .ports = kPorts,
};

}  // namespace vantel_dsp::modules::value
