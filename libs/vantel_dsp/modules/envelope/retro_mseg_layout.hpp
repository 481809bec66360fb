#pragma once
// The breakpoint envelope's panel; its display is added by the panel factory.
namespace vantel_panel_decl::decl {
struct PanelDecl;
}

namespace vantel_dsp::modules::retro_mseg {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

}  // namespace vantel_dsp::modules::retro_mseg
