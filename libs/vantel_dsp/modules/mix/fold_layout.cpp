/*
 * Builds the constant panel from a port table and a slot table, both of which LAYOUT takes in at
 * the end.
 */
#include "vantel_dsp/modules/mix/fold_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::fold {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Audio, kCircle, "Multi-lane stream to sum across the enabled dimensions.")
        .with_region(kHead)
        .with_main(),
    follows("O", 0, 0, kCircle, "Summed signal.").with_region(kTail).with_main(),
};
// T(n) follows State::each_toggle: 2 is channels, 0 voices, 1 unison. Each button spans 2, so the
// later two start at 2 and 4.
constexpr SlotDecl kSlots[] = {
    button(T(2), "Ch").with_span(2, 2),
    button(T(0), "V", 1).with_at(0, 2).with_span(2, 2),
    button(T(1), "U", 1).with_at(0, 4).with_span(2, 2),
};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(2),
    .cross_cells = Cells::fixed(7),
    .slots = kSlots,
    .ports = kPorts,
    .title = "Fold",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::fold
