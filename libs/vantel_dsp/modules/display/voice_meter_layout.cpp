/*
 * Lays out the voice meter's panel as constant data: one input port and a voice grid, with no
 * output port, matching the module's single input and empty outputs.
 */
#include "vantel_dsp/modules/display/voice_meter_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::voice_meter {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes_any("I", 0, kCircle, "Monitored signal: LEDs light up for active voices.")
        .with_region(kTrailSide)
        .with_main(),
};
constexpr SlotDecl kSlots[] = {SlotDecl::of(SlotControl::VoiceGrid{}).with_span(4, 6)};
}  // namespace

// constexpr alone would give internal linkage; the extern declaration in the header makes LAYOUT
// visible to other units.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(4),
    .cross_cells = Cells::fixed(7),
    .slots = kSlots,
    .ports = kPorts,
    .title = "VoiceMeter",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::voice_meter
