#pragma once
// Panels for the tests that only need where a panel is and how large it is.
#include <cstdint>

#include "vantel/layout/panel_map.hpp"

namespace vantel::test {

inline layout::module_panel::ModulePanel placed_panel(layout::module_panel::PanelPlacement placement, float w,
                                                      float h) {
    layout::module_panel::ModulePanel p;
    p.placement = placement;
    p.layout_cache.outer = {w, h};
    return p;
}

inline layout::module_panel::PanelPlacement settled(std::int32_t x, std::int32_t y) {
    return {layout::module_panel::PanelPlacement::Settled{vantel_panel_decl::grid::GridPos{x, y}}};
}

}  // namespace vantel::test
