/*
 * Declares the Clock's panel as constant tables: ports, control slots and menu entries, gathered
 * into one panel declaration. The tables hold no state and tie to the module by number alone, so a
 * renumbered output, parameter or toggle in the Clock must be changed here too.
 */
#include "vantel_dsp/modules/clock/clock_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::clock {
namespace {
using namespace layout_kit;

// The outputs are listed by where they sit, not by number.
constexpr PortDeclData kPorts[] = {
    PortDeclData::song_data_in("SD")
        .with_help("Song data: pattern tempo and jump effects drive this clock.")
        .with_region(kHead),
    makes("C", 0, SignalKind::Clock, Band::Event, kSquare, "Line clock: high during the first half of each line.")
        .with_region(kTail)
        .with_main(),
    makes("T", 3, SignalKind::Clock, Band::Event, kSquare, "Tick clock: pulses once per tick, several ticks per line.")
        .with_region(kTail),
    makes("R", 1, SignalKind::Trigger, Band::Event, kSquare,
          "Reset: pulses once when the transport rewinds to the top of the song.")
        .with_region(kTail),
    makes("φ", 2, SignalKind::Phase, Band::Modulation, kCircle, "Phase within the current line, ramping 0 to 1.")
        .with_region(kSides)
        .with_anchor(PortAnchor::Start{}),
};
// P and T numbers are those of State's each_param and each_toggle, and the ranges repeat its
// clamps: 0 to 255 for tempo, 0 to 0.5 for swing. Speed, parameter 1, has no slot.
constexpr SlotDecl kSlots[] = {
    SlotDecl::float_spinner_for(Number{P(0), 0.0f, 255.0f, 0.0f, KnobMode::Linear}, 2, 1.0f, 0.01f, 16.0f)
        .with_help("BPM")
        .with_span(2, 1)
        .with_align(Align::Centre, Align::End),
    SlotDecl::slider_for(Number{P(2), 0.0f, 0.5f, 0.0f, KnobMode::Linear}, PxSize{48.0f, 16.0f}, 0)
        .with_help("Swing")
        .with_at(0, 1)
        .with_span(2, 1)
        .with_align(Align::Centre, Align::Start),
    SlotDecl::of(SlotControl::Button{
                     .style = ButtonStyle::Third, .icon = 1088 /* play */, .icon2 = 1302 /* stop */, .toggle = T(0)})
        .with_at(2, 0)
        .with_span(2, 2)
        .with_align(Align::Start, Align::Centre),
};
// Toggle 0, running, is left out because the button slot holds it.
constexpr MenuDecl kMenu[] = {
    MenuDecl::toggle(T(1), "Play on Space"),
    MenuDecl::toggle(T(2), "Reset on Run"),
    MenuDecl::toggle(T(3), "Reset on Stop"),
};
}  // namespace

// A constexpr at namespace scope is internal by default; the header's extern declaration, seen
// first, gives LAYOUT external linkage. Toggle 1 here is the menu's "Play on Space".
constexpr PanelDecl LAYOUT{
    .takes_keys_toggle = T(1),
    .head_padding = 32.0f,
    .main_cells = Cells::fixed(5),
    .cross_cells = Cells::fixed(2),
    .slots = kSlots,
    .ports = kPorts,
    .menu = kMenu,
    .padding = 20.0f,
};

}  // namespace vantel_dsp::modules::clock
