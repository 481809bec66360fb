/*
 * Constant tables describe the declicker's ports, icon and fade menu, and LAYOUT gathers them into
 * the one object the header exports.
 */
#include "vantel_dsp/modules/mix/declick_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::declick {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("G", 0, SignalKind::Gate, kSquare,
          "Gate: rising ramps the note in, below -0.5 says it is over and ramps it out. A gate at zero is a key-off "
          "and holds the ramp open.")
        .with_region(kHead)
        .with_anchor(PortAnchor::End{})
        .with_main(),
    makes("E", 0, SignalKind::Envelope, Band::Modulation, kCircle,
          "The note's edges, as a gain from 0 to 1. Patch it into a VCA's CV.")
        .with_region(kTail)
        .with_anchor(PortAnchor::End{})
        .with_main(),
    PortDeclData::voice_hold_out("VH")
        .with_help("Voice hold: reports fading voices so the source keeps them running.")
        .with_region(kTrailSide),
};
constexpr SlotDecl kSlots[] = {SlotDecl::icon(842 /* line-segment */)};
// Each choice's number is a FadeTime value in declaration order (0 is Sharp, 3 is Softest), so
// reordering that enum would mislabel the settings. The times are plain text and do not follow
// `fade_ms`.
constexpr MenuDecl kMenu[] = {
    MenuDecl::heading("Fade in / out"),
    MenuDecl::choice_u8(P(0), 0, "Sharp  0.18 / 0.48 ms"),
    MenuDecl::choice_u8(P(0), 1, "OpenMPT  0.36 / 0.95 ms"),
    MenuDecl::choice_u8(P(0), 2, "Soft  2 ms"),
    MenuDecl::choice_u8(P(0), 3, "Softest  5 ms"),
};
}  // namespace

// The header's extern declaration gives this constexpr object external linkage; without that
// include it would be local to this file.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(2),
    .cross_cells = Cells::fixed(2),
    .slots = kSlots,
    .ports = kPorts,
    .title = "Declick",
    .menu = kMenu,
    .padding = 20.0f,
};

}  // namespace vantel_dsp::modules::declick
