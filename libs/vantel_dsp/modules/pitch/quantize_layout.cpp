/*
 * Declares the quantizer's panel as constant tables: an input at the head, an output at the tail
 * and a grid of note switches between. Each switch's toggle number is the index of its note in the
 * settings, so the two orders must stay matched.
 */
#include "vantel_dsp/modules/pitch/quantize_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::quantize {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Note, kCircle, "Pitch CV to quantize.").with_region(kHead).with_main(),
    follows("O", 0, 0, kCircle, "Pitch CV snapped to the enabled scale notes.").with_region(kTail).with_main(),
};
// Twelve note switches, four to a row; C, Eb, G and Bb carry option 1.
constexpr SlotDecl kSlots[] = {
    button(T(0), "C", 1).with_at(0, 0).with_span(2, 2),   button(T(1), "Db").with_at(2, 0).with_span(2, 2),
    button(T(2), "D").with_at(4, 0).with_span(2, 2),      button(T(3), "Eb", 1).with_at(6, 0).with_span(2, 2),
    button(T(4), "E").with_at(0, 2).with_span(2, 2),      button(T(5), "F").with_at(2, 2).with_span(2, 2),
    button(T(6), "Gb").with_at(4, 2).with_span(2, 2),     button(T(7), "G", 1).with_at(6, 2).with_span(2, 2),
    button(T(8), "Ab").with_at(0, 4).with_span(2, 2),     button(T(9), "A").with_at(2, 4).with_span(2, 2),
    button(T(10), "Bb", 1).with_at(4, 4).with_span(2, 2), button(T(11), "B").with_at(6, 4).with_span(2, 2),
};
}  // namespace

// The header's extern declaration gives this constexpr object external linkage; without that
// include it would be local to this source. The grid is 8 by 6 cells: four switches across and
// three down, each 2 by 2.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(8),
    .cross_cells = Cells::fixed(6),
    .slots = kSlots,
    .ports = kPorts,
    .title = "Quantize",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::quantize
