/*
 * Lays out the scope's panel as constant data: one input, one output that relays it and a belt
 * with the slow switch. The relay matters because the module's own output is silent, so the signal
 * passes by wiring and not through its processing.
 */
#include "vantel_dsp/modules/display/scope_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::scope {
namespace {
using namespace layout_kit;

// The display watches the signal on its way through.
constexpr PortDeclData kPorts[] = {
    takes_any("I", 0, kCircle, "Monitored signal, drawn on the display.")
        .with_region(kHead)
        .with_anchor(PortAnchor::End{})
        .with_main(),
    PortDeclData::signal_out("O", 0, kCircle)
        .with_relay(0)
        .with_help("The input, passed through untouched.")
        .with_region(kTail)
        .with_anchor(PortAnchor::End{})
        .with_main(),
};
// T(0) is toggle 0, the state's slow flag.
constexpr BeltSlot kBelt[] = {belt_switch(T(0), "Slow", kToggleLeft, kToggleRight).with_fill()};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(6),
    .cross_cells = Cells::fixed(3),
    .ports = kPorts,
    .belt = kBelt,
    .title = "Scope",
    .padding = 4.0f,
    .belt_align = {BeltAlign{0}, BeltAlign{2}},
};

}  // namespace vantel_dsp::modules::scope
