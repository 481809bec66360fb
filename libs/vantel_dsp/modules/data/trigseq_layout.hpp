#pragma once
// The trigger sequencer's panel: a switch, a light and a ratchet selector per step.
namespace vantel_panel_decl::decl {
struct PanelDecl;
}

namespace vantel_dsp::modules::trigseq {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

}  // namespace vantel_dsp::modules::trigseq
