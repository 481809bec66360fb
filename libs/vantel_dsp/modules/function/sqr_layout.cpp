/*
 * Declares the Sqr panel, titled Pulse: one phase input, one output and an icon, with no control
 * because the state is empty.
 */
#include "vantel_dsp/modules/function/sqr_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::sqr {
namespace {
using namespace layout_kit;

// Both ports use index 0, the only input and output that the processor has. The output pairs Phase
// with Waveform, as its values are levels.
constexpr PortDeclData kPorts[] = {
    takes("φ", 0, SignalKind::Phase, kCircle, "Phase input, in revolutions: drive it with a Phasor.")
        .with_region(kHead)
        .with_main(),
    PortDeclData::signal_out("O", 0, kCircle)
        .with_role(PortRole::Follows{Follow::Input{0}, std::pair{SignalKind::Phase, SignalKind::Waveform}})
        .with_help("Square wave: +1 in the first half of the phase, -1 in the second.")
        .with_region(kTail)
        .with_main(),
};
constexpr SlotDecl kSlots[] = {SlotDecl::icon(1488 /* wave-square */)};
}  // namespace

constexpr PanelDecl LAYOUT = layout_kit::small_panel(kPorts, kSlots, "Pulse");

}  // namespace vantel_dsp::modules::sqr
