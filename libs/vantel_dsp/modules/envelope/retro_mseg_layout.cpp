/*
 * Describes the envelope's panel as constant data: its ports, one switch and a fixed size of 6 by
 * 3 cells. The port numbers and the switch's id tie these rows to the processor, so neither side
 * can be renumbered alone.
 */
#include "vantel_dsp/modules/envelope/retro_mseg_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::retro_mseg {
namespace {
using namespace layout_kit;

// Inputs 0 to 4 keep the field order of MsegInputs; VH takes no number, since the hold leaves
// through the module's VoiceHoldWriter and not as a tick output.
constexpr PortDeclData kPorts[] = {
    takes("TK", 0, SignalKind::Clock, kSquare, "Tick clock: each rising edge advances the envelope one frame.")
        .with_region(kHead),
    takes("G", 1, SignalKind::Gate, kSquare,
          "Gate: rising edge restarts, falling edge releases, below -0.5 hard-kills.")
        .with_region(kHead)
        .with_main(),
    takes("SP", 2, SignalKind::Offset, kCircle,
          "Set position (Lxx): a non-negative value jumps the envelope to that frame.")
        .with_region(kHead),
    takes("RT", 3, SignalKind::Trigger, kSquare, "Retrigger: rising edge resets the envelope to frame 0.")
        .with_region(kHead),
    takes("SEL", 4, SignalKind::Index, kCircle, "Shape select: which slot's envelope the next note plays.")
        .with_region(kHead),
    makes("ENV", 0, SignalKind::Envelope, Band::Modulation, kCircle, "Envelope level.").with_region(kTail).with_main(),
    PortDeclData::voice_hold_out("VH")
        .with_help("Voice hold: reports busy voices so tails aren't stolen.")
        .with_region(kTail),
};
// T(0) is the id under which State::each_toggle visits smooth.
constexpr BeltSlot kBelt[] = {belt_switch(T(0), "Smooth", kToggleLeft, kToggleRight).with_fill()};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(6),
    .cross_cells = Cells::fixed(3),
    .ports = kPorts,
    .belt = kBelt,
    .padding = 4.0f,
    .belt_align = {BeltAlign{0}, BeltAlign{3}},
};

}  // namespace vantel_dsp::modules::retro_mseg
