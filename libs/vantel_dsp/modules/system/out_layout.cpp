/*
 * Declares the Out panel: one audio port, the processor's input 0, and an icon.
 */
#include "vantel_dsp/modules/system/out_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::out {
namespace {
using namespace layout_kit;

constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Audio, kCircle, "Master audio output: everything patched here is summed and played.")
        .with_region(kHead)
        .with_main(),
};
constexpr SlotDecl kSlots[] = {SlotDecl::icon(762 /* headphones */)};
}  // namespace

// External only through the extern declaration in out_layout.hpp; constexpr alone would make it
// internal.
constexpr PanelDecl LAYOUT = layout_kit::small_panel(kPorts, kSlots, "Out");

}  // namespace vantel_dsp::modules::out
