#pragma once
// The Mixer's panel grows a gain row for every input that has a cord, keeps two rows at least,
// and offers one spare input for the next cord.
#include <cstdint>
#include <vector>

#include "vantel_panel_decl/decl.hpp"

namespace vantel_dsp::modules::mixer {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

// The inputs shown as gain rows, ascending, from the mask of inputs with a cord (bit i for input
// i; bits from 32 up are ignored).
std::vector<std::uint8_t> mixer_knob_rows(std::uint64_t connected);
std::uint16_t mixer_cross_cells(std::uint64_t connected);
std::vector<vantel_panel_decl::decl::SlotDecl> mixer_slots(std::uint64_t connected);
// The rows' inputs in row order, then the lowest input that is neither connected nor a row, as
// the main input (none when all 32 have cords).
std::vector<vantel_panel_decl::decl::PortDeclData> mixer_ports(std::uint64_t connected);

// The same, from the connected-inputs mask of the layout context: what the record points at.
std::uint16_t mixer_cross_cells(const vantel_panel_decl::decl::LayoutCtx& ctx);
std::vector<vantel_panel_decl::decl::SlotDecl> mixer_slots(const vantel_panel_decl::decl::LayoutCtx& ctx);
std::vector<vantel_panel_decl::decl::PortDeclData> mixer_ports(const vantel_panel_decl::decl::LayoutCtx& ctx);

}  // namespace vantel_dsp::modules::mixer
