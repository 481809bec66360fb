#pragma once
// The Arranger's panel: a song matrix sized by the positions and tracks it shows.
#include <cstdint>
#include <vector>

#include "vantel_panel_decl/decl.hpp"

namespace vantel_dsp::modules::arranger {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

// Layout parameters: 0 `visible_positions`, 1 `visible_tracks`, 6 `sections` (a text).
std::uint16_t arranger_panel_main(const vantel_core::param::ParamValue* visible_positions);
std::uint16_t arranger_panel_cross(const vantel_core::param::ParamValue* visible_tracks);
std::vector<vantel_panel_decl::decl::SlotDecl> arranger_dynamic_slots(
    const vantel_core::param::ParamValue* visible_positions, const vantel_core::param::ParamValue* visible_tracks);

std::uint16_t arranger_panel_main(const vantel_panel_decl::decl::LayoutCtx& ctx);
std::uint16_t arranger_panel_cross(const vantel_panel_decl::decl::LayoutCtx& ctx);
std::vector<vantel_panel_decl::decl::SlotDecl> arranger_dynamic_slots(const vantel_panel_decl::decl::LayoutCtx& ctx);

}  // namespace vantel_dsp::modules::arranger
