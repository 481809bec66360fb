/*
 * Declares the Pan panel as constant tables of ports, one knob and a law menu, gathered into
 * `LAYOUT`.
 */
#include "vantel_dsp/modules/mix/pan_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::pan {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Audio, kCircle, "Audio input.").with_region(kHead).with_main(),
    takes("CV", 1, SignalKind::Pan, kCircle, "Pan position CV: -1 hard left, +1 hard right.").with_region(kTrailSide),
    follows("O", 0, 0, kCircle, "Stereo output (equal-power pan).").with_region(kTail).with_main(),
};
// P(0) is the balance, index 0 in `State::each_param`; the range and default here repeat its clamp
// of -1 to 1 and its start at 0.
constexpr SlotDecl kSlots[] = {
    knob("Pan", P(0), -1.0f, 1.0f, 0.0f, KnobMode::Linear).with_span(2, 2),
};
// The values 0 and 1 are the `PanLaw` enumerators in order, so reordering that enum would swap the
// labels.
constexpr MenuDecl kMenu[] = {
    MenuDecl::heading("Pan law"),
    MenuDecl::choice_u8(P(1), 0, "Equal power"),
    MenuDecl::choice_u8(P(1), 1, "Linear (tracker)"),
};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(3),
    .cross_cells = Cells::fixed(3),
    .slots = kSlots,
    .ports = kPorts,
    .menu = kMenu,
    .padding = 20.0f,
};

}  // namespace vantel_dsp::modules::pan
