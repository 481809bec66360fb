/*
 * Declares the Attn panel: input 0, output 0 and the knob for parameter 0, the factor tick
 * multiplies by, so 0.8 at knob 0.5 gives 0.4.
 */
#include "vantel_dsp/modules/tool/attn_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::attn {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Amount, kCircle, "Signal input.").with_region(kHead).with_main(),
    follows("O", 0, 0, kCircle, "Signal scaled by the knob amount.").with_region(kTail).with_main(),
};
// Same range and default as State::amp, so change both together.
constexpr SlotDecl kSlots[] = {
    knob("Amplify", P(0), 0.0f, 1.0f, 0.5f, KnobMode::Linear).with_span(2, 2),
};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(3),
    .cross_cells = Cells::fixed(3),
    .slots = kSlots,
    .ports = kPorts,
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::attn
