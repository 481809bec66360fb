#pragma once
// The Machine's panel; the pads are drawn by the panel factory, the panel only sizes them.
#include <cstdint>

namespace vantel_core::param {
struct ParamValue;
}
namespace vantel_panel_decl::decl {
struct PanelDecl;
struct LayoutCtx;
}

namespace vantel_dsp::modules::machine {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

// Layout parameters 0 `main_cells` (6..24, 12 when unset) and 1 `cross_cells` (3..16, 3 when
// unset), each a U16.
std::uint16_t machine_panel_main(const vantel_core::param::ParamValue* main_cells);
std::uint16_t machine_panel_cross(const vantel_core::param::ParamValue* cross_cells);
std::uint16_t machine_panel_main(const vantel_panel_decl::decl::LayoutCtx& ctx);
std::uint16_t machine_panel_cross(const vantel_panel_decl::decl::LayoutCtx& ctx);

}  // namespace vantel_dsp::modules::machine
