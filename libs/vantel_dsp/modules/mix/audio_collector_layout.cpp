/*
 * Describes the collector's panel as constant data: eight audio inputs at the head and their sum
 * at the tail.
 */
#include "vantel_dsp/modules/mix/audio_collector_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::audio_collector {
namespace {
using namespace layout_kit;

constexpr Text kSummed = "Audio input, summed to the output.";
// The second argument is the port number and must agree with the processor: inputs 0 to 7 index
// tick's `Inputs<8>`, and output 0 is its single sum.
constexpr PortDeclData kPorts[] = {
    takes("0", 0, SignalKind::Audio, kCircle, kSummed).with_region(kHead).with_main(),
    takes("1", 1, SignalKind::Audio, kCircle, kSummed).with_region(kHead),
    takes("2", 2, SignalKind::Audio, kCircle, kSummed).with_region(kHead),
    takes("3", 3, SignalKind::Audio, kCircle, kSummed).with_region(kHead),
    takes("4", 4, SignalKind::Audio, kCircle, kSummed).with_region(kHead),
    takes("5", 5, SignalKind::Audio, kCircle, kSummed).with_region(kHead),
    takes("6", 6, SignalKind::Audio, kCircle, kSummed).with_region(kHead),
    takes("7", 7, SignalKind::Audio, kCircle, kSummed).with_region(kHead),
    follows_all("O", 0, kCircle, "Sum of all inputs.").with_region(kTail).with_main(),
};
}  // namespace

// A constexpr object would normally be private to this source file; the extern declaration in the
// included header is what lets the kind table take its address.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::fixed(2),
    .cross_cells = Cells::fixed(8),
    .ports = kPorts,
    .title = "Collect",
    .padding = 4.0f,
};

}  // namespace vantel_dsp::modules::audio_collector
