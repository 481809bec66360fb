#pragma once
// Where a single dragged panel would be grafted into the patch: spliced into the cord its panel
// lies across (Shift held), fed from the output under the pointer, or feeding the input under it.
// Pure questions of the world as it stands; the window asks them on every move of the drag and
// wires the answer in at the drop.
#include <cstdint>
#include <optional>

#include "vantel/canvas/dragging.hpp"
#include "vantel/cord/port_handle.hpp"
#include "vantel/cord/store.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel_core/ids.hpp"

namespace vantel::graft {

using vantel_core::ids::CordId;
using vantel_core::ids::ModuleId;

// The module's first signal input and first signal output, in the order its panel declares its
// ports; none without a built panel.
struct GraftPorts {
    std::optional<std::uint64_t> in;
    std::optional<std::uint64_t> out;
};
GraftPorts graft_ports(const layout::module_panel::ModulePanel& panel);

// The signal cord to cut for `module` whose panel covers `rect` (canvas units): of the cords that
// neither start nor end on the module and whose seven route points' box overlaps the rectangle
// (touching counts), the one crossing its outline nearest its centre; the first in id order on
// equal depths.
std::optional<CordId> spliced_cord(const cord::CordStore& cords, ModuleId module, graphics::Rect rect);

// The candidate for the one dragged module with Shift held or not, the pointer at `pointer`
// (canvas units), and the port to show as hovered for a port candidate.
struct Resolved {
    Dragging::GraftTarget target;
    std::optional<widgets::port_handle::PortHandle> hovered;
};
Resolved resolve_graft(const world::World& world, ModuleId module, bool shift, graphics::Point pointer);

}  // namespace vantel::graft
