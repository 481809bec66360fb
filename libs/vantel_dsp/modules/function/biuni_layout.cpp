/*
 * Builds the converter's panel at compile time from one input, one output and an icon, handed to
 * the shared small-panel helper.
 */
#include "vantel_dsp/modules/function/biuni_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::biuni {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Waveform, kCircle, "Bipolar signal, -1..+1.").with_region(kHead).with_main(),
    follows("O", 0, 0, kCircle, "Remapped to unipolar, 0..1.").with_region(kTail).with_main(),
};
// The sole slot is an icon, so the panel offers no knob.
constexpr SlotDecl kSlots[] = {SlotDecl::icon(202 /* biuni */)};
}  // namespace

constexpr PanelDecl LAYOUT = layout_kit::small_panel(kPorts, kSlots);

}  // namespace vantel_dsp::modules::biuni
