#pragma once
// The spectrum's panel; the display is added by the panel factory, the signal passes through.
namespace vantel_panel_decl::decl {
struct PanelDecl;
}

namespace vantel_dsp::modules::spectrum {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

}  // namespace vantel_dsp::modules::spectrum
