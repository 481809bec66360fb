/*
 * Declares the motion detector's panel, a fixed three by three grid with the input at the head,
 * the Fade knob in the body and the envelope output at the tail.
 */
#include "vantel_dsp/modules/tool/motion_detector_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::motion_detector {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Amount, kCircle, "Monitored signal.").with_region(kHead).with_main(),
    makes("O", 0, SignalKind::Envelope, Band::Modulation, kCircle,
          "1 while the input is changing, fading to 0 after it stops.")
        .with_region(kTail)
        .with_main(),
};
// The range 0.01 to 2 and the default 0.1 repeat those of fadeout in State; change both together.
constexpr SlotDecl kSlots[] = {
    knob("Fade", P(0), 0.01f, 2.0f, 0.1f, KnobMode::Log).ring_centred().with_span(2, 2),
};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(3),
    .cross_cells = Cells::fixed(3),
    .slots = kSlots,
    .ports = kPorts,
    .title = "Motion",
    .padding = 20.0f,
};

}  // namespace vantel_dsp::modules::motion_detector
