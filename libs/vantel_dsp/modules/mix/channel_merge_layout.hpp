#pragma once
// The channel merger's panel.
namespace vantel_panel_decl::decl {
struct PanelDecl;
}

namespace vantel_dsp::modules::channel_merge {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

}  // namespace vantel_dsp::modules::channel_merge
