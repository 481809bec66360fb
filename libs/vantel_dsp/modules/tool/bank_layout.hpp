#pragma once
// The Bank's panel: its width follows the lane count of the selected dimension, its height and
// length can be dragged, and the lane count is set by a spinner that follows the dimension.
#include <cstdint>
#include <vector>

#include "vantel_panel_decl/decl.hpp"

namespace vantel_dsp::modules::bank {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

// The dimension (param 0) and the lane counts of the three dimensions (params 1, 2, 3).
inline constexpr vantel_core::param::ParamId SHAPED_BY[] = {{0}, {1}, {2}, {3}};

// The parameter holding the lane count of the dimension the value of param 0 selects. A value
// that is not a U8 stream axis breaks the kind's contract.
vantel_core::param::ParamId count_param(const vantel_core::param::ParamValue& dimension);

// Main cells: the dragged length (layout parameter 0, 4 when missing), at least what the lanes
// need, 10 px each and 36 px besides.
std::uint16_t panel_width(const vantel_core::param::ParamValue* length, const vantel_core::param::ParamValue& lanes);
// Cross cells: the dragged height (layout parameter 1), 2 when missing.
std::uint16_t panel_height(const vantel_core::param::ParamValue* height);
// The lane-count spinner over the selected dimension's count.
std::vector<vantel_panel_decl::decl::SlotDecl> count_spinner(const vantel_core::param::ParamValue& dimension);

// The same, read from the layout context.
std::uint16_t panel_width(const vantel_panel_decl::decl::LayoutCtx& ctx);
std::uint16_t panel_height(const vantel_panel_decl::decl::LayoutCtx& ctx);
std::vector<vantel_panel_decl::decl::SlotDecl> count_spinner(const vantel_panel_decl::decl::LayoutCtx& ctx);

}  // namespace vantel_dsp::modules::bank
