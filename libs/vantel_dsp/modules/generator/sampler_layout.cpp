/*
 * Constant tables describe the Sampler's panel: the ports at its head and tail, the belt with its
 * title and two selectors, and the sizes LAYOUT gathers them with. A port is tied to the kind by
 * its number, not by its place in the table, so entries may be reordered for display while their
 * numbers stay.
 */
#include "vantel_dsp/modules/generator/sampler_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::sampler {
namespace {
using namespace layout_kit;

// The pitch input comes before the gate on the panel.
constexpr PortDeclData kPorts[] = {
    takes("CV", 1, SignalKind::Note, kCircle, "Pitch CV: playback rate, +1 per octave.").with_region(kHead),
    takes("G", 0, SignalKind::Gate, kSquare, "Gate: rising edge starts playback; in Gate mode, low stops it.")
        .with_region(kHead)
        .with_main(),
    takes("RT", 2, SignalKind::Trigger, kSquare, "Retrigger: rising edge restarts the playhead.").with_region(kHead),
    takes("SO", 3, SignalKind::Offset, kCircle, "Start offset: where the playhead starts, in frames.")
        .with_region(kHead),
    PortDeclData::voice_hold_in("VH")
        .with_help("Voice hold: keeps gated-off voices alive while coupled envelopes release.")
        .with_region(kHead),
    makes("O", 0, SignalKind::Audio, Band::Audio, kCircle, "Sample audio output.")
        .with_region(kTail)
        .with_anchor(PortAnchor::End{})
        .with_main(),
    PortDeclData::voice_hold_out("VH")
        .with_help("Voice hold: reports playing voices so they aren't stolen.")
        .with_region(kTail)
        .with_anchor(PortAnchor::End{}),
};
// P(0) and P(1) are the ids State::each_param gives mode and interp; renumbering there must be
// matched here. Parameter 2, the file path, has no selector on the belt.
constexpr BeltSlot kBelt[] = {
    BeltSlot::text("Sampler"),
    belt_selector(P(0), kTriggerModes, 0),
    belt_selector(P(1), kInterpolations, 1),
};
}  // namespace

// The header's extern declaration, included above, gives this constexpr object external linkage;
// without it the name would be local to this source file.
constexpr PanelDecl LAYOUT{
    .head_padding = 32.0f,
    .tail_padding = 32.0f,
    .main_cells = Cells::fixed(6),
    .cross_cells = Cells::fixed(3),
    .ports = kPorts,
    .belt = kBelt,
    .padding = 4.0f,
    .belt_align = {BeltAlign{1}, BeltAlign{0}},
};

}  // namespace vantel_dsp::modules::sampler
