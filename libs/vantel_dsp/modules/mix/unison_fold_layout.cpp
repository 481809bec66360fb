/*
 * Declares the panel of the unison fold, which has a title and two ports.
 */
#include "vantel_dsp/modules/mix/unison_fold_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::unison_fold {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Audio, kCircle, "Unison stream to collapse.").with_region(kHead).with_main(),
    follows("O", 0, 0, kCircle, "Sum of the unison copies, per voice and channel.").with_region(kTail).with_main(),
};
}  // namespace

// Neither slots nor a menu is set here, so this declaration offers no control to bind to a
// parameter.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(2),
    .cross_cells = Cells::fixed(2),
    .ports = kPorts,
    .title = "U·Fold",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::unison_fold
