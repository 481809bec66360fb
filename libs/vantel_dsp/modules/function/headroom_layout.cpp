/*
 * Declares the Headroom panel as compile-time tables: ports, then the slots, then the PanelDecl
 * that ties them together. The header's extern declaration has to be included here, since a
 * constexpr object would otherwise have internal linkage and no other unit could link to LAYOUT.
 */
#include "vantel_dsp/modules/function/headroom_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::headroom {
namespace {
using namespace layout_kit;

// The modulation is input 1 and passes to the output; input 0 is only the position it is
// measured from.
constexpr PortDeclData kPorts[] = {
    takes("I", 1, SignalKind::Amount, kCircle, "Modulation in, at full depth.").with_region(kHead).with_main(),
    follows("O", 0, 1, kCircle, "The modulation, scaled to the room left.").with_region(kTail).with_main(),
    takes("C", 0, SignalKind::Amount, kCircle, "Current position. The room is the ceiling less its distance from zero.")
        .with_region(kTrailSide),
};
// P(0) is the ceiling, visited as parameter 0 by State's each_param; the 0 to 1 range and the
// default of 1 match its clamp there.
constexpr SlotDecl kSlots[] = {
    SlotDecl::slider_for(Number{P(0), 0.0f, 1.0f, 1.0f, KnobMode::Linear}, PxSize{32.0f, 8.0f}, 0)
        .with_help("Ceiling: the limit the room is measured back from.")
        .with_span(2, 2)
        .with_frames(Frame::Panel, Frame::Panel)
        .with_align(Align::Centre, Align::End)
        .with_insets(0.0f, 0.0f, 8.0f, 8.0f),
    SlotDecl::icon(124 /* arrows-in-line-horizontal */).with_span(2, 2).with_frames(Frame::Panel, Frame::Panel),
};
}  // namespace

// Two by two fixed cells, the same size as the span of each slot.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(2),
    .cross_cells = Cells::fixed(2),
    .slots = kSlots,
    .ports = kPorts,
    .title = "Headroom",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::headroom
