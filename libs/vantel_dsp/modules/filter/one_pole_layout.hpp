#pragma once
// The one-pole filters' panels.
namespace vantel_panel_decl::decl {
struct PanelDecl;
}

namespace vantel_dsp::modules::one_pole {

extern const vantel_panel_decl::decl::PanelDecl LPF_LAYOUT;
extern const vantel_panel_decl::decl::PanelDecl HPF_LAYOUT;

}  // namespace vantel_dsp::modules::one_pole
