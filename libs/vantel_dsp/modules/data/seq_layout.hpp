#pragma once
// The step sequencer's panel: a knob and a light per step, as many steps as it is set to.
namespace vantel_panel_decl::decl {
struct PanelDecl;
}

namespace vantel_dsp::modules::seq {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

}  // namespace vantel_dsp::modules::seq
