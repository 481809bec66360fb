// A panel's fold-out section moved by its corners, opened and closed. The panel's body keeps its
// place on the canvas: the panel's cell moves by what the section gained or gave up on the edges
// that face its top-left corner.
#include <optional>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/routed_writes.hpp"
#include "vantel/patch/world_edit.hpp"

namespace vantel {

using vantel_core::ids::ModuleId;
using vantel_panel_decl::orient::Edge;

void MyWindowHandler::drag_section(ModuleId module, Edge main, bool lead, float dx, float dy) {
    const auto seat = world_.panels.find(module);
    if (seat == world_.panels.end() || !seat->second.section) return;
    const layout::module_panel::SectionDrag target =
        layout::module_panel::section_drag_target(main, lead, seat->second.section->edges, dx, dy);
    using Kind = layout::module_panel::SectionDrag::Kind;
    switch (target.kind) {
        case Kind::Undecided: return;
        case Kind::Close: place_section(module, std::nullopt); return;
        case Kind::Open: place_section(module, target.edge); return;
    }
}

void MyWindowHandler::place_section(ModuleId module, std::optional<Edge> edge) {
    const auto seat = world_.panels.find(module);
    if (seat == world_.panels.end() || !seat->second.section) return;
    const layout::descriptor::PanelSection before = *seat->second.section;
    if (before.placement == edge) return;
    const layout::module_panel::GridSize size0 = seat->second.footprint;
    {
        RoutedWrites routed = routed_writes();
        const auto stored = static_cast<std::uint8_t>(edge ? static_cast<std::uint8_t>(*edge) + 1 : 0);
        routed.layout(module, before.param, vantel_core::param::ParamValue::U8{stored});
    }
    // Rebuilt where it stands and placed once, at the shifted cell: placing it at its old cell
    // first could push neighbours aside for a footprint it never takes there.
    world::rebuild_panel(world_, module, fonts_);
    auto& panel = world_.panels.at(module);
    const layout::module_panel::GridSize size1 = panel.footprint;
    const auto shift = layout::module_panel::section_origin_shift_cells(before.depth, before.placement, edge, size0.w,
                                                                        size0.h, size1.w, size1.h);
    if (const auto cell = panel.placement.claimed_cell())
        resolve_footprint_change_at(module, cell->x + shift[0], cell->y + shift[1]);
}

void MyWindowHandler::toggle_section(ModuleId module) {
    const auto seat = world_.panels.find(module);
    if (seat == world_.panels.end() || !seat->second.section) return;
    const layout::descriptor::PanelSection& section = *seat->second.section;
    if (section.placement)
        place_section(module, std::nullopt);
    else
        place_section(module, section.opens_at());
}

}  // namespace vantel
