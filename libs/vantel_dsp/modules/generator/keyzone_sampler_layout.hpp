#pragma once
// The keyzone sampler's panel; the keyzone display is added by the panel factory.
namespace vantel_panel_decl::decl {
struct PanelDecl;
}

namespace vantel_dsp::modules::keyzone_sampler {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

}  // namespace vantel_dsp::modules::keyzone_sampler
