/*
 * Declares a fixed two by two cell panel with one button and one trigger output.
 */
#include "vantel_dsp/modules/tool/trig_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::trig {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    makes(std::nullopt, 0, SignalKind::Trigger, Band::Event, kSquare,
          "Fires a one-sample trigger when the button is pressed.")
        .with_region(kTail)
        .with_main(),
};
// Toggle 0 is the one Trig::on_toggle_changed listens to, and the span of 2 by 2 equals the fixed
// cell counts in LAYOUT.
constexpr SlotDecl kSlots[] = {
    button(T(0), std::nullopt, 0, ButtonStyle::Third)
        .button_icon(kBoxingGlove)
        .with_span(2, 2)
        .with_frames(Frame::Panel, Frame::Panel),
};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(2),
    .cross_cells = Cells::fixed(2),
    .slots = kSlots,
    .ports = kPorts,
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::trig
