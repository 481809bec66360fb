#pragma once
// The panel's ports layer: its drawn ports with their labels and attenuator badges, drawn at the
// panel's snapped origin. The panel's draw calls it at its ports step; the frame calls
// `draw_dragged_badge` over everything while a badge is dragged.
#include <optional>

#include "vantel/cord/port_handle.hpp"
#include "vantel/utils/geometry.hpp"

namespace vantel::cord {
class CordStore;
}
namespace vantel::fonts {
class Fonts;
}
namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
struct Colors;
}

namespace vantel::layout::module_panel {

struct ModulePanel;

// What the frame knows of a panel's ports beyond the panel itself. The hovered and dragged
// handles are given only to the panel they belong to.
struct PortsScene {
    const vantel::cord::CordStore* cords = nullptr;
    const vantel::theme::Colors* colors = nullptr;
    // Laying text out fills its caches, so the fonts are lent for writing.
    vantel::fonts::Fonts* fonts = nullptr;
    std::optional<vantel::widgets::port_handle::PortHandle> hovered_port{};
    std::optional<vantel::widgets::port_handle::PortHandle> hovered_badge{};
    std::optional<vantel::widgets::port_handle::PortHandle> dragged_badge{};
    bool add_cord_hint = false;
    float zoom = 1.0F;
    // The look's badge text size (11 to 16), for the dragged badge's full form.
    float badge_text_size = 11.0F;
    // Whether the dragged badge's input multiplies its cords, as the input-combine rule answers
    // for it; absent, the kind's default rule decides (a VCA's control input multiplies).
    std::optional<bool> dragged_badge_multiplies{};
};

void draw_ports(vantel::surface::ScaledGraphics& g, const ModulePanel& panel, graphics::Point origin,
                const PortsScene& scene);

void draw_dragged_badge(vantel::surface::ScaledGraphics& g, const ModulePanel& panel, graphics::Point origin,
                        const PortsScene& scene);

}  // namespace vantel::layout::module_panel
