/*
 * Builds the constant panel declaration for the step sequencer out of compile-time tables. One
 * parameter, the step count held in layout parameter 0, drives the knob row, the light row and the
 * panel's length together, so their limits of 1 and 16 have to change together.
 */
#include "vantel_dsp/modules/data/seq_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::seq {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("C", 0, SignalKind::Clock, kSquare, "Clock: each rising edge advances one step.")
        .with_region(kHead)
        .with_main(),
    takes("R", 1, SignalKind::Trigger, kSquare, "Reset: rising edge jumps back to the first step.").with_region(kHead),
    makes("CV", 0, SignalKind::Note, Band::Modulation, kCircle, "Current step's value, held between clocks.")
        .with_region(kTail)
        .with_main(),
};
// Layout parameter 0 is `steps`.
constexpr Cells::FromParam kSteps{.param = LP(0), .per = 1, .base = 0, .min = 1, .max = 16};
// The sixteen entries match the largest count in kSteps; raising that maximum needs more labels
// here.
constexpr std::optional<Text> kStepLabels[] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                               "9", "10", "11", "12", "13", "14", "15", "16"};
// Knobs start at cell 1 and move 2 cells per step, so knob 16 covers cells 31 and 32.
constexpr SlotRepeat kSlotRepeats[] = {{
    .step = IdStep::PlusIndex{},
    .slot = knob(Text{}, P(0), -1.0f, 1.0f, 0.0f, KnobMode::Linear)
                .ring_centred()
                .with_at(1, 0)
                .with_span(2, 2)
                .with_align(Align::Centre, Align::Centre),
    .count = kSteps,
    .labels = kStepLabels,
    .position_step = {2, 0, 0, 0},
}};
constexpr BeltRepeat kBeltRepeats[] = {{
    .step = IdStep::PlusIndex{},
    .count = kSteps,
    .slot = BeltSlot::of(BeltSlot::Led{.first = true, .value = 2.0f, .led = L(0)}).with_run(0),
    .run_step = 1,
}};
}  // namespace

// Length is 2 cells per step plus 1: one step gives 3 and sixteen give 33, the stated min and max.
constexpr PanelDecl LAYOUT{
    .resize = ResizeDecl{.axes = ResizeDecl::Main{{LP(0), 1, 16}}, .value = 16.0f},
    .main_cells = Cells::FromParam{.param = LP(0), .per = 2, .base = 1, .min = 3, .max = 33},
    .cross_cells = Cells::fixed(3),
    .ports = kPorts,
    .slot_repeats = kSlotRepeats,
    .belt_repeats = kBeltRepeats,
    .padding = 20.0f,
};

}  // namespace vantel_dsp::modules::seq
