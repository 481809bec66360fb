/*
 * Builds the low-pass and high-pass panels at compile time from one shared port table and knob
 * table, through a helper that takes the title.
 */
#include "vantel_dsp/modules/filter/one_pole_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::one_pole {
namespace {
using namespace layout_kit;

// Both filters show the same ports and knob; only the title tells them apart.
constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Audio, kCircle, "Audio input.").with_region(kHead).with_main(),
    takes("FM", 1, SignalKind::Amount, kCircle, "Cutoff frequency modulation (exponential).").with_region(kSides),
    follows("O", 0, 0, kCircle, "Filtered signal.").with_region(kTail).with_main(),
};
// Range and default repeat those of `State::cutoff` in one_pole.hpp, so a change to either must be
// made in both.
constexpr SlotDecl kSlots[] = {
    knob("Cutoff", P(0), 20.0f, 20000.0f, 261.626f, KnobMode::Log).with_span(2, 2),
};
constexpr PanelDecl filter(Text title) {
    return PanelDecl{
        .main_cells = Cells::fixed(3),
        .cross_cells = Cells::fixed(3),
        .slots = kSlots,
        .ports = kPorts,
        .title = title,
        .padding = 4.0f,
    };
}
}  // namespace

// Externally visible only because the included header declares both constants extern first.
constexpr PanelDecl LPF_LAYOUT = filter("LPF");
constexpr PanelDecl HPF_LAYOUT = filter("HPF");

}  // namespace vantel_dsp::modules::one_pole
