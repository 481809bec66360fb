#pragma once
// A module's panel as far as the canvas and the spawn code read it so far: its kind, footprint,
// placement, port flow, the description it was last built from (its mirror) and that
// description laid out.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "vantel/graphics/geometry.hpp"
#include "vantel/layout/cache.hpp"
#include "vantel/layout/descriptor.hpp"
#include "vantel/layout/module_panel_parts.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::layout::module_panel {

using vantel_core::ids::Direction;
using vantel_core::ids::ModuleId;

struct ModulePanel {
    std::optional<vantel_dsp::modules::ModuleDiscriminants> kind{};
    GridSize footprint{};
    PanelPlacement placement{};
    vantel_panel_decl::orient::PortFlow port_flow = vantel_panel_decl::orient::PortFlow::Forward;
    std::optional<layout::descriptor::PanelDescriptor> description{};
    // The description's pixel geometry: where its widgets sit and which edges its ports take.
    layout::cache::LayoutCache layout{};
    // Where a file dragged over the window would land on this panel, drawn as its target
    // highlight; none while no file hovers or it would land elsewhere.
    std::optional<AudioDropTarget> drop_aim{};

    // The indices of the signal ports in one direction, in declaration order.
    std::vector<std::uint64_t> signal_ports(Direction d) const;
    // The first signal port in that direction marked as the module's main path.
    std::optional<std::uint64_t> trunk(Direction d) const;
    std::optional<std::uint64_t> trunk_in() const { return trunk(Direction::In); }
    std::optional<std::uint64_t> trunk_out() const { return trunk(Direction::Out); }
    const layout::descriptor::PortDecl* signal_port(Direction d, std::uint64_t index) const;

    // Where the panel is drawn on the canvas (its top-left corner, canvas units): a settled panel
    // at its cell, a dragged one where the pointer holds it, a landing one where its glide is now.
    // An unplaced panel is nowhere.
    std::optional<graphics::Point> pos() const;
    // The drawn rectangle: the position and the laid-out size.
    std::optional<graphics::Rect> rect() const;
};

using PanelMap = std::map<ModuleId, ModulePanel>;

}  // namespace vantel::layout::module_panel
