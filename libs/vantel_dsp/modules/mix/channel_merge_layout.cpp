/*
 * Describes the merger's panel: two mono inputs at the head, one stereo output at the tail.
 */
#include "vantel_dsp/modules/mix/channel_merge_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::channel_merge {
namespace {
using namespace layout_kit;

// Port numbers choose the lanes: process_wide writes input 0 to the even lanes and input 1 to the
// odd ones, so swapping them would swap left and right.
constexpr PortDeclData kPorts[] = {
    takes("L", 0, SignalKind::Audio, kCircle, "Left channel input.").with_region(kHead).with_main(),
    takes("R", 1, SignalKind::Audio, kCircle, "Right channel input.").with_region(kHead),
    follows_all("ST", 0, kCircle, "Stereo output merged from L and R.").with_region(kTail).with_main(),
};
}  // namespace

constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(2),
    .cross_cells = Cells::fixed(2),
    .ports = kPorts,
    .title = "Ch Merge",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::channel_merge
