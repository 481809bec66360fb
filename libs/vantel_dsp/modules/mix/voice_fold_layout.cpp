/*
 * Describes the voice folder's panel as constant data, one input and one output, which LAYOUT
 * presents under a short title.
 */
#include "vantel_dsp/modules/mix/voice_fold_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::voice_fold {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Audio, kCircle, "Multi-voice stream to collapse.").with_region(kHead).with_main(),
    follows("O", 0, 0, kCircle, "Sum of all voices, per channel.").with_region(kTail).with_main(),
};
}  // namespace

// Visible to other translation units only because the included header declares it extern first.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(2),
    .cross_cells = Cells::fixed(2),
    .ports = kPorts,
    .title = "V·Fold",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::voice_fold
