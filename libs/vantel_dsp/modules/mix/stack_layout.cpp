/*
 * Declares the Stack panel: one control per stream axis, each bound by parameter index to the
 * settings that the kind's shape rule reads.
 */
#include "vantel_dsp/modules/mix/stack_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::stack {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Audio, kCircle, "Signal to restack.").with_region(kTrailSide).with_main(),
    follows("O", 0, 0, kCircle, "Input re-broadcast across the multiplied voice/unison lanes.")
        .with_region(kTrailSide)
        .with_main(),
};
// The voice counts the shape rule multiplies by.
constexpr Text kVoiceCounts[] = {"1", "2", "3", "4", "5", "6", "7", "8", "10", "12", "16"};
// P(0) to P(2) follow the order of `State::each_param`, and the spinner ranges repeat its clamps.
// The voice selector holds an index, not a count: index 8 shows "10" and `VOICE_COUNTS[8]` is 10,
// so both lists must keep the same order.
constexpr SlotDecl kSlots[] = {
    SlotDecl::index_spinner_for(Number{P(0), 1.0f, 2.0f, 1.0f, KnobMode::DiscreteU16})
        .with_help("Channel multiplier")
        .with_span(2, 1),
    SlotDecl::cycle_selector_for("Voices", Choice{kVoiceCounts, P(1), 0})
        .with_help("Voice multiplier")
        .with_at(0, 1)
        .with_span(2, 1),
    SlotDecl::index_spinner_for(Number{P(2), 1.0f, 32.0f, 1.0f, KnobMode::DiscreteU16})
        .with_help("Unison multiplier")
        .with_at(0, 2)
        .with_span(2, 1),
};
}  // namespace

// The header's earlier extern declaration gives this constexpr object external linkage; without it
// the name would be local to this source.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(2),
    .cross_cells = Cells::fixed(5),
    .slots = kSlots,
    .ports = kPorts,
    .title = "Stack",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::stack
