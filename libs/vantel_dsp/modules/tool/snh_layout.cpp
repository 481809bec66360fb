/*
 * Declares the sample and hold's panel, a fixed four by four grid with three inputs at the head,
 * two controls in the body and the held output at the tail.
 */
#include "vantel_dsp/modules/tool/snh_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::snh {
namespace {
using namespace layout_kit;

// The ids, not the row order, match the order in which tick_mut unpacks its inputs: 0 signal, 1
// clock, 2 FM.
constexpr PortDeclData kPorts[] = {
    takes("C", 1, SignalKind::Clock, kSquare,
          "External clock: rising edge samples the input. Unpatched, the internal clock runs.")
        .with_region(kHead),
    takes("FM", 2, SignalKind::Amount, kCircle, "Internal clock rate modulation.").with_region(kHead),
    takes("I", 0, SignalKind::Amount, kCircle, "Signal to sample.").with_region(kHead).with_main(),
    makes("O", 0, SignalKind::Amount, Band::Modulation, kCircle, "Held sample of the input, updated on each clock.")
        .with_region(kTail)
        .with_main(),
};
// Each control spans two cells, so starting at 0 and 2 they sit side by side without overlap.
constexpr SlotDecl kSlots[] = {
    button(T(0), "Ext Clk").with_at(0, 0).with_span(2, 2),
    knob("Rate", P(0), 0.1f, 100.0f, 1.0f, KnobMode::Log).with_at(2, 0).with_span(2, 2),
};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(4),
    .cross_cells = Cells::fixed(4),
    .slots = kSlots,
    .ports = kPorts,
    .title = "S&H",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::snh
