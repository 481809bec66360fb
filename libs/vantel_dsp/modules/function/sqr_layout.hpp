#pragma once
// The pulse shaper's panel.
namespace vantel_panel_decl::decl {
struct PanelDecl;
}

namespace vantel_dsp::modules::sqr {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

}  // namespace vantel_dsp::modules::sqr
