#pragma once
// Every kind's panel declaration, found by kind, and what the kinds table reads from them.
#include <cstdint>
#include <optional>
#include <span>

#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_panel_decl::decl {
struct PanelDecl;
struct CellPair;
}  // namespace vantel_panel_decl::decl

namespace vantel_dsp::modules::layouts {

// The 53 declarations in kind order.
std::span<const vantel_panel_decl::decl::PanelDecl* const, kModuleKindCount> all();
const vantel_panel_decl::decl::PanelDecl& layout_of(ModuleDiscriminants kind);

// The input the kind's fixed signal output with that number relays, if any.
std::optional<std::uint64_t> relayed_input(ModuleDiscriminants kind, std::uint64_t output);
// Whether the kind's fixed signal output with that number is an event port (a gate, trigger or
// clock, drawn square); false for an output the panel does not declare in advance.
bool output_is_event(ModuleDiscriminants kind, std::uint64_t output);
// The fixed cell counts of the kind's panel; none where the panel computes them.
std::optional<std::uint16_t> panel_main_cells(ModuleDiscriminants kind);
std::optional<std::uint16_t> panel_cross_cells(ModuleDiscriminants kind);
std::optional<vantel_panel_decl::decl::CellPair> panel_cells(ModuleDiscriminants kind);

}  // namespace vantel_dsp::modules::layouts
