/*
 * Describes the panel as constant tables, with no code run per song or per frame. Layout parameter
 * 0 sets how often each repeated entry appears and how long the panel is, so buttons, lights,
 * selectors and labels grow together. The ids computed here have to match the toggle and parameter
 * numbering that State uses in trigseq.cpp.
 */
#include "vantel_dsp/modules/data/trigseq_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::trigseq {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("C", 0, SignalKind::Clock, kSquare, "Clock: each rising edge advances one step.")
        .with_region(kHead)
        .with_main(),
    takes("R", 1, SignalKind::Trigger, kSquare, "Reset: rising edge jumps back to the first step.").with_region(kHead),
    makes("T", 0, SignalKind::Trigger, Band::Event, kSquare,
          "Trigger pulses on active steps, including ratchet repeats.")
        .with_region(kTail)
        .with_main(),
};
// Layout parameter 0 is `steps`. Step i switches toggle 2i and ratchets param 1 + 2i.
constexpr Cells::FromParam kSteps{.param = LP(0), .per = 1, .base = 0, .min = 1, .max = 16};
// Each repeat moves one cell along, starting at cell 1. Step 5 lands on cell 6 with toggle 10 and
// light 5.
constexpr SlotRepeat kSlotRepeats[] = {
    {
        .step = IdStep::PlusIndexTimes{2},
        .slot =
            SlotDecl::of(SlotControl::Button{.style = ButtonStyle::Plain, .size = PxSize{24.0f, 32.0f}, .toggle = T(0)})
                .with_at(1, 0)
                .with_span(1, 2)
                .with_align(Align::Centre, Align::Centre),
        .count = kSteps,
        .position_step = {1, 0, 0, 0},
    },
    {
        .step = IdStep::PlusIndex{},
        .slot =
            SlotDecl::of(SlotControl::Led{.mode = 13, .first = true, .led = L(0), .size = {16.0f, 4.0f}, .value = 1.0f})
                .with_at(1, 0)
                .with_span(1, 1)
                .with_align(Align::Centre, Align::End),
        .count = kSteps,
        .position_step = {1, 0, 0, 0},
    },
};
// The position in this list is the stored ratchet, so it must keep the order and length of the
// kRatchets table in trigseq.hpp: choice 6 shows "8" and fires 8 triggers.
constexpr Text kRatchets[] = {"-", "2", "3", "4", "5", "6", "8", "10", "12", "16", "24", "32", "48", "64"};
// Every fourth step is numbered.
constexpr std::optional<Text> kStepNumbers[] = {
    "1", std::nullopt, std::nullopt, std::nullopt, "5",  std::nullopt, std::nullopt, std::nullopt,
    "9", std::nullopt, std::nullopt, std::nullopt, "13", std::nullopt, std::nullopt, std::nullopt};
// Parameter ids advance by two from 1, so step 5 edits parameter 11, which set_param maps back to
// 11 / 2 = 5. The labels carry no id.
constexpr BeltRepeat kBeltRepeats[] = {
    {
        .step = IdStep::PlusIndexTimes{2},
        .count = kSteps,
        .slot = BeltSlot::of(
                    BeltSlot::CycleSelector{.mode = 0, .param = P(1), .size = {24.0f, 13.0f}, .choices = kRatchets})
                    .with_run(0),
        .run_step = 1,
    },
    {
        .step = IdStep::None{},
        .count = kSteps,
        .slot = BeltSlot::text(Text{}).with_run(0).with_fill(),
        .labels = kStepNumbers,
        .run_step = 1,
    },
};
}  // namespace

// Two cells are added to the steps: 8 steps take 10 cells, and the limits 3 and 18 match 1 and 16
// steps.
constexpr PanelDecl LAYOUT{
    .resize = ResizeDecl{.axes = ResizeDecl::Main{{LP(0), 1, 16}}, .value = 16.0f},
    .main_cells = Cells::FromParam{.param = LP(0), .per = 1, .base = 2, .min = 3, .max = 18},
    .cross_cells = Cells::fixed(3),
    .ports = kPorts,
    .slot_repeats = kSlotRepeats,
    .belt_repeats = kBeltRepeats,
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::trigseq
