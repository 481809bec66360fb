/*
 * Describes the Roller's panel as compile-time data. Three constant tables hold its ports, its
 * belt controls and its menu entries, and LAYOUT gathers them with the panel's cell counts and
 * padding.
 */
#include "vantel_dsp/modules/generator/roller_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::roller {
namespace {
using namespace layout_kit;

// Inputs and outputs are numbered separately from 0, so G and O both carry 0. The voice-hold pair
// takes no number and shares the label VH.
constexpr PortDeclData kPorts[] = {
    takes("G", 0, SignalKind::Gate, kSquare, "Gate: rising edge starts playback; in Gate mode, low stops it.")
        .with_region(kHead)
        .with_main(),
    takes("CV", 1, SignalKind::Note, kCircle, "Pitch CV: playback rate, +1 per octave. It does not pick the slot.")
        .with_region(kHead),
    takes("SS", 2, SignalKind::Index, kCircle, "Slot select: which slot the next note plays, by index.")
        .with_region(kHead),
    takes("RT", 3, SignalKind::Trigger, kSquare, "Retrigger: rising edge restarts the playhead.").with_region(kHead),
    takes("SO", 4, SignalKind::Offset, kCircle, "Start offset: where the playhead starts, in frames.")
        .with_region(kHead),
    PortDeclData::voice_hold_in("VH")
        .with_help("Voice hold: keeps gated-off voices alive while coupled envelopes release.")
        .with_region(kLeadSide)
        .with_anchor(PortAnchor::Start{}),
    makes("O", 0, SignalKind::Audio, Band::Audio, kCircle, "Sample audio output, panned and levelled per slot.")
        .with_region(kTail)
        .with_anchor(PortAnchor::End{})
        .with_main(),
    PortDeclData::voice_hold_out("VH")
        .with_help("Voice hold: reports playing voices so they aren't stolen.")
        .with_region(kTail)
        .with_anchor(PortAnchor::End{}),
};
constexpr BeltSlot kBelt[] = {
    BeltSlot::text("Roller"),
    belt_selector(P(0), kTriggerModes, 0),
    belt_selector(P(1), kInterpolations, 1),
    BeltSlot::spinner(P(3)).with_fill(),
};
// All three entries set P(2), which has no control on the belt, so they are alternatives. Each
// label belongs to its value: changing 0, 1 or 2 alone would make the text describe another
// choice.
constexpr MenuDecl kMenu[] = {
    MenuDecl::heading("A new slot under a running note"),
    MenuDecl::choice_u8(P(2), 0, "Waits for the next note"),
    MenuDecl::choice_u8(P(2), 1, "Takes over at the loop end"),
    MenuDecl::choice_u8(P(2), 2, "Takes over at once"),
};
}  // namespace

// A constexpr at namespace scope has internal linkage by default; the extern declaration in the
// included header is what lets other files link to it.
constexpr PanelDecl LAYOUT{
    .head_padding = 32.0f,
    .tail_padding = 32.0f,
    .main_cells = Cells::fixed(6),
    .cross_cells = Cells::fixed(3),
    .ports = kPorts,
    .belt = kBelt,
    .menu = kMenu,
    .padding = 4.0f,
    .belt_align = {BeltAlign{2}, BeltAlign{2}},
};

}  // namespace vantel_dsp::modules::roller
