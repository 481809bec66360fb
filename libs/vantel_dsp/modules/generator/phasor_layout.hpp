#pragma once
// The Phasor's panel: frequency knob, phase and frequency modulation, reset.
namespace vantel_panel_decl::decl {
struct PanelDecl;
}

namespace vantel_dsp::modules::phasor {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

}  // namespace vantel_dsp::modules::phasor
