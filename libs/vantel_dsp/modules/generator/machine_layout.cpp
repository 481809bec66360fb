/*
 * Describes the Machine's panel, whose size follows two layout parameters instead of being fixed.
 * LAYOUT holds the port and belt tables, the resize limits and pointers to the size functions,
 * which read a parameter and bring it into range.
 */
#include "vantel_dsp/modules/generator/machine_layout.hpp"

#include <algorithm>

#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::machine {
namespace {
using namespace layout_kit;
using vantel_core::param::ParamValue;

// Input numbers must match the indices Machine::process_wide reads: 0 gate, 1 pitch, 2 velocity, 3
// retrigger, 4 start offset.
constexpr PortDeclData kPorts[] = {
    takes("G", 0, SignalKind::Gate, kSquare, "Gate, one lane per pad: lane k high is pad k firing.")
        .with_region(kHead)
        .with_main(),
    takes("CV", 1, SignalKind::Note, kCircle, "Pitch trim for the hit, +1 per octave. It does not pick the pad.")
        .with_region(kHead),
    takes("VEL", 2, SignalKind::Amount, kCircle, "Level of the hit, scaling what the pad puts into the sum.")
        .with_region(kHead),
    takes("RT", 3, SignalKind::Trigger, kSquare, "Retrigger: rising edge restarts the pad's playhead.")
        .with_region(kHead),
    takes("SO", 4, SignalKind::Offset, kCircle, "Start offset: where the playhead starts, in frames.")
        .with_region(kHead),
    makes("O", 0, SignalKind::Audio, Band::Audio, kCircle, "Every pad summed, at its own level and position.")
        .with_region(kTail)
        .with_main(),
};
constexpr BeltSlot kBelt[] = {
    BeltSlot::text("Machine").with_align(1),
    belt_selector(P(0), kTriggerModes, 1).with_align(2),
    belt_selector(P(1), kInterpolations, 1).with_align(2),
    BeltSlot::readout("Choke: all").with_fill(),
};

// A null value or one that is not a U16 gives `unset`, returned without clamping, so callers must
// pass a default inside the range. With 6, 24 and 12, a stored 30 gives 24, a stored 2 gives 6 and
// null gives 12.
std::uint16_t clamped_u16(const ParamValue* value, std::uint16_t lo, std::uint16_t hi, std::uint16_t unset) {
    if (value == nullptr) return unset;
    const auto* x = value->get_if<ParamValue::U16>();
    return x == nullptr ? unset : std::clamp(x->value, lo, hi);
}
}  // namespace

// The resize limits repeat those in the size functions below and in apply_main_cells and
// apply_cross_cells, so change them together. LP(0) and LP(1) are the ids State::layout_params
// lists.
constexpr PanelDecl LAYOUT{
    .resize = ResizeDecl{.axes = ResizeDecl::Both{{LP(0), 6, 24}, {LP(1), 3, 16}}, .value = 16.0f},
    .head_padding = 32.0f,
    .tail_padding = 32.0f,
    .main_cells = Cells::Computed{&machine_panel_main},
    .cross_cells = Cells::Computed{&machine_panel_cross},
    .ports = kPorts,
    .belt = kBelt,
    .padding = 4.0f,
};

std::uint16_t machine_panel_main(const ParamValue* main_cells) { return clamped_u16(main_cells, 6, 24, 12); }
std::uint16_t machine_panel_cross(const ParamValue* cross_cells) { return clamped_u16(cross_cells, 3, 16, 3); }

// Looks up the parameter and leaves null, type and range handling to the overload above.
std::uint16_t machine_panel_main(const LayoutCtx& ctx) { return machine_panel_main(ctx.layout_param(LP(0))); }
std::uint16_t machine_panel_cross(const LayoutCtx& ctx) { return machine_panel_cross(ctx.layout_param(LP(1))); }

}  // namespace vantel_dsp::modules::machine
