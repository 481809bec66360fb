/*
 * Describes the delay's panel as constant tables that `LAYOUT` gathers, tied to the module's state
 * and ports by number alone.
 */
#include "vantel_dsp/modules/tool/delay_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::delay {
namespace {
using namespace layout_kit;

// The `with_near` numbers follow the order of `kSlots` (0 Time, 1 Feedback, 2 Dry/Wet), so
// reordering the knobs means renumbering them here.
constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Audio, kCircle, "Audio input.").with_region(kHead).with_main(),
    takes("CV", 1, SignalKind::Amount, kCircle, "Delay time modulation, in octaves: +1 doubles the time, -1 halves it.")
        .with_region(kSides)
        .with_near(0)
        .with_forced(kForcedTrail),
    takes("FB", 2, SignalKind::Amount, kCircle, "Feedback amount modulation.")
        .with_region(kSides)
        .with_near(1)
        .with_forced(kForcedTrail),
    takes("DW", 3, SignalKind::Amount, kCircle, "Dry/wet mix modulation.")
        .with_region(kSides)
        .with_near(2)
        .with_forced(kForcedTrail),
    follows("O", 0, 0, kCircle, "Delayed signal (dry/wet mix).").with_region(kTail).with_main(),
};
// Each `P(n)` matches index n in `State::each_param`, and limits and defaults repeat the
// `ClampedF32` ones there: change both together.
constexpr SlotDecl kSlots[] = {
    knob("Time", P(0), 0.001f, 4.0f, 0.25f, KnobMode::Log)
        .with_help("Delay time in seconds (logarithmic)")
        .with_span(2, 2),
    knob("Feedback", P(1), 0.0f, 0.99f, 0.4f, KnobMode::Linear).with_at(2, 0).with_span(2, 2),
    knob("Dry/Wet", P(2), 0.0f, 1.0f, 0.5f, KnobMode::Linear).with_at(4, 0).with_span(2, 2),
};
// Toggles count apart from knobs: `T(0)` is `soft_clip` in `State::each_toggle`.
constexpr BeltSlot kBelt[] = {
    BeltSlot::text("Delay").with_run(0),
    belt_switch(T(0), "Clip", kToggleLeft, kToggleRight).with_run(1),
};
}  // namespace

// The header's `extern` declaration gives this constant external linkage; without that include,
// `constexpr` would keep it local to this file.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(7),
    .cross_cells = Cells::fixed(3),
    .slots = kSlots,
    .ports = kPorts,
    .belt = kBelt,
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::delay
