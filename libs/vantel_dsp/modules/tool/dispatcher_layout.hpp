#pragma once
// The Dispatcher's panel: three outputs per group, as many groups as it is set to.
namespace vantel_panel_decl::decl {
struct PanelDecl;
}

namespace vantel_dsp::modules::dispatcher {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

}  // namespace vantel_dsp::modules::dispatcher
