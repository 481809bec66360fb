/*
 * Answers which cells a panel holds from its placement alone: claimed_cell picks the cell out of
 * the current alternative, and claim widens it to the footprint.
 */
#include "vantel/layout/module_panel_parts.hpp"

namespace vantel::layout::module_panel {

std::optional<GridPos> PanelPlacement::claimed_cell() const noexcept {
    if (const auto* s = std::get_if<Settled>(&v)) return s->cell;
    if (const auto* d = std::get_if<Dragging>(&v)) return d->target;
    if (const auto* l = std::get_if<Landing>(&v)) return l->target;
    return std::nullopt;
}

// A 3 by 2 footprint settled at (4, 1) gives {4, 1, 3, 2}; an unplaced panel claims nothing.
std::optional<GridRect> PanelPlacement::claim(GridSize footprint) const noexcept {
    auto cell = claimed_cell();
    if (!cell) return std::nullopt;
    return GridRect{cell->x, cell->y, footprint.w, footprint.h};
}

}  // namespace vantel::layout::module_panel
