#pragma once
// The Clipper's panel: the knee knob, and a second control in the section when it is open.
#include <vector>

#include "vantel_panel_decl/decl.hpp"

namespace vantel_dsp::modules::clipper {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

// The knee knob, and while the section (layout parameter 0) is open the slider beside it.
std::vector<vantel_panel_decl::decl::SlotDecl> body_slots(vantel_panel_decl::section::SectionPlacement section);
std::vector<vantel_panel_decl::decl::SlotDecl> body_slots(const vantel_panel_decl::decl::LayoutCtx& ctx);

}  // namespace vantel_dsp::modules::clipper
