/*
 * Describes the splitter's panel: one stereo input at the head, left and right outputs at the
 * tail.
 */
#include "vantel_dsp/modules/mix/channel_split_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::channel_split {
namespace {
using namespace layout_kit;

// Output numbers match `side` in process_wide: 0 takes the even lanes for L, 1 the odd lanes for
// R.
constexpr PortDeclData kPorts[] = {
    takes("ST", 0, SignalKind::Audio, kCircle, "Stereo input to split.").with_region(kHead).with_main(),
    follows("L", 0, 0, kCircle, "Left channel.").with_region(kTail).with_main(),
    follows("R", 1, 0, kCircle, "Right channel.").with_region(kTail),
};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(2),
    .cross_cells = Cells::fixed(2),
    .ports = kPorts,
    .title = "Ch Split",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::channel_split
