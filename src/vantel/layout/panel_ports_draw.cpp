#include "vantel/layout/panel_ports_draw.hpp"

namespace vantel::layout::module_panel {

void draw_ports(vantel::surface::ScaledGraphics&, const ModulePanel&, graphics::Point, const PortsScene&) {}

void draw_dragged_badge(vantel::surface::ScaledGraphics&, const ModulePanel&, graphics::Point, const PortsScene&) {}

}  // namespace vantel::layout::module_panel
