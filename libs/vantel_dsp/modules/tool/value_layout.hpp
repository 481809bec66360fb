#pragma once
// The constant's panel: one knob, one output.
namespace vantel_panel_decl::decl {
struct PanelDecl;
}

namespace vantel_dsp::modules::value {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

}  // namespace vantel_dsp::modules::value
