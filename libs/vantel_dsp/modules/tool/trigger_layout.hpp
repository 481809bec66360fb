#pragma once
// The Trigger's panel: compact at two cells, large at three, with the gate thresholds and the
// hand trigger drawn to suit.
#include <cstdint>
#include <vector>

#include "vantel_panel_decl/decl.hpp"

namespace vantel_dsp::modules::trigger {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

// The panel size layout parameter 0 asks for: 2 (compact) or 3 (large).
std::uint16_t body_size(const vantel_core::param::ParamValue* size);
std::vector<vantel_panel_decl::decl::SlotDecl> body_slots(const vantel_core::param::ParamValue* size);
std::vector<vantel_panel_decl::decl::SlotDecl> body_slots(const vantel_panel_decl::decl::LayoutCtx& ctx);

}  // namespace vantel_dsp::modules::trigger
