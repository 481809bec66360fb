/*
 * Expands the kind list into one constant table of panel pointers and answers each query by
 * indexing it with the kind. Because the table and the enum come from the same rows, a kind's
 * index finds its own panel, and no search or registration at startup is needed.
 */
#include "vantel_dsp/modules/layouts.hpp"

#include <array>

#include "vantel_dsp/modules/kind_panel_headers.hpp"
#include "vantel_panel_decl/decl.hpp"

namespace vantel_dsp::modules::layouts {
namespace {
using vantel_panel_decl::decl::CellPair;
using vantel_panel_decl::decl::PanelDecl;

// In the order of ModuleDiscriminants.
#define VANTEL_KIND_PANEL(kind, header, processor, in, out, panel_header, panel, ...) &panel,
// Holds addresses only, so it can be constant although the panels are defined in other source
// files.
constexpr std::array<const PanelDecl*, kModuleKindCount> kLayouts{VANTEL_MODULE_KINDS(VANTEL_KIND_PANEL)};
#undef VANTEL_KIND_PANEL
}  // namespace

std::span<const PanelDecl* const, kModuleKindCount> all() { return kLayouts; }

const PanelDecl& layout_of(ModuleDiscriminants kind) { return *kLayouts[index_of(kind)]; }

std::optional<std::uint64_t> relayed_input(ModuleDiscriminants kind, std::uint64_t output) {
    return layout_of(kind).relayed_input(output);
}
bool output_is_event(ModuleDiscriminants kind, std::uint64_t output) {
    // Inputs and outputs are numbered separately, so the direction must be tested too: on
    // ChannelSplit, output 0 is L, while ST is input 0.
    for (const auto& p : layout_of(kind).ports)
        if (p.is_signal() && p.direction == vantel_core::ids::Direction::Out && p.index == output)
            return p.glyph == vantel_panel_decl::decl::PortGlyph::Square;
    return false;
}
std::optional<std::uint16_t> panel_main_cells(ModuleDiscriminants kind) { return layout_of(kind).fixed_main_cells(); }
std::optional<std::uint16_t> panel_cross_cells(ModuleDiscriminants kind) { return layout_of(kind).fixed_cross_cells(); }
std::optional<CellPair> panel_cells(ModuleDiscriminants kind) { return layout_of(kind).fixed_cells(); }

}  // namespace vantel_dsp::modules::layouts
