/*
 * Describes the keyzone sampler's panel as compile-time constants: a port table and a belt table,
 * which LAYOUT ties together with a fixed cell size. Nothing is computed while the program runs.
 */
#include "vantel_dsp/modules/generator/keyzone_sampler_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::keyzone_sampler {
namespace {
using namespace layout_kit;

// Inputs and outputs are numbered separately, so G and O are both 0, and the voice hold ports are
// given no number here. Inputs sit in the head region and outputs in the tail, with one main port
// on each side.
constexpr PortDeclData kPorts[] = {
    takes("G", 0, SignalKind::Gate, kSquare, "Gate: rising edge starts playback; in Gate mode, low stops it.")
        .with_region(kHead)
        .with_main(),
    takes("CV", 1, SignalKind::Note, kCircle, "Pitch CV: picks the keyzone and sets the playback rate.")
        .with_region(kHead),
    takes("RT", 2, SignalKind::Trigger, kSquare, "Retrigger: rising edge restarts the playhead.").with_region(kHead),
    takes("VOL", 3, SignalKind::Amount, kCircle, "Per-note level. Unconnected plays at full.").with_region(kHead),
    takes("SS", 4, SignalKind::Index, kCircle, "Map select: which keymap the next note reads. One map ignores it.")
        .with_region(kHead),
    takes("SO", 5, SignalKind::Offset, kCircle, "Start offset: where the playhead starts, in frames.")
        .with_region(kHead),
    PortDeclData::voice_hold_in("VH")
        .with_help("Voice hold: keeps gated-off voices alive while coupled envelopes release.")
        .with_region(kHead),
    makes("O", 0, SignalKind::Audio, Band::Audio, kCircle, "Sample audio output.").with_region(kTail).with_main(),
    PortDeclData::voice_hold_out("VH")
        .with_help("Voice hold: reports playing voices so they aren't stolen.")
        .with_region(kTail),
};
constexpr BeltSlot kBelt[] = {
    BeltSlot::text("Keyzone"),
    belt_selector(P(0), kTriggerModes, 0),
    belt_selector(P(1), kInterpolations, 1),
};
}  // namespace

// The header's extern declaration gives this constant external linkage. Without it a constexpr at
// namespace scope is local to its file, and code elsewhere that names LAYOUT would not link.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(9),
    .cross_cells = Cells::fixed(4),
    .ports = kPorts,
    .belt = kBelt,
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::keyzone_sampler
