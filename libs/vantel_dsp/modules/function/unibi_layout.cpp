/*
 * Declares the UniBi panel: one input, one output and an icon, with no title passed to
 * small_panel.
 */
#include "vantel_dsp/modules/function/unibi_layout.hpp"

#include "vantel_dsp/modules/shared/layout_kit.hpp"

namespace vantel_dsp::modules::unibi {
namespace {
using namespace layout_kit;

// The output follows input 0, so its kind comes from the signal being remapped.
constexpr PortDeclData kPorts[] = {
    takes("I", 0, SignalKind::Amount, kCircle, "Unipolar signal, 0..1.").with_region(kHead).with_main(),
    follows("O", 0, 0, kCircle, "Remapped to bipolar, -1..+1.").with_region(kTail).with_main(),
};
constexpr SlotDecl kSlots[] = {SlotDecl::icon(1434 /* unibi */)};
}  // namespace

constexpr PanelDecl LAYOUT = layout_kit::small_panel(kPorts, kSlots);

}  // namespace vantel_dsp::modules::unibi
