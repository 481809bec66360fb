/*
 * Declares the Sin panel: one phase input, one output and an icon, with no control because the
 * kind's state is empty.
 */
#include "vantel_dsp/modules/function/sin_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::sin {
namespace {
using namespace layout_kit;

// The output follows input 0 with Phase paired to Waveform, since a sine of a phase is no longer a
// phase.
constexpr PortDeclData kPorts[] = {
    takes("φ", 0, SignalKind::Phase, kCircle, "Phase input, in revolutions: drive it with a Phasor.")
        .with_region(kHead)
        .with_main(),
    PortDeclData::signal_out("O", 0, kCircle)
        .with_role(PortRole::Follows{Follow::Input{0}, std::pair{SignalKind::Phase, SignalKind::Waveform}})
        .with_help("Sine wave shaped from the phase input.")
        .with_region(kTail)
        .with_main(),
};
constexpr SlotDecl kSlots[] = {SlotDecl::icon(1487 /* wave-sine */)};
}  // namespace

constexpr PanelDecl LAYOUT = layout_kit::small_panel(kPorts, kSlots, "Sine");

}  // namespace vantel_dsp::modules::sin
