#pragma once
// The delay's panel: time, feedback and mix, each with its modulation input beside it.
namespace vantel_panel_decl::decl {
struct PanelDecl;
}

namespace vantel_dsp::modules::delay {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

}  // namespace vantel_dsp::modules::delay
