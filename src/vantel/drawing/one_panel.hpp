#pragma once
// One module panel drawn from the frame's record: the frame-wide inputs pass on unchanged, the
// hover and the gesture are narrowed to this panel, and the panel's share of the frame's
// contexts is looked up by its module.
#include <optional>

#include "vantel/canvas/dragging.hpp"
#include "vantel/drawing/panel_contexts.hpp"
#include "vantel/layout/panel_draw.hpp"
#include "vantel/utils/geometry.hpp"

namespace vantel::canvas::hover {
struct Hover;
}
namespace vantel::cord {
class CordStore;
}
namespace vantel::engine::ui_param_store {
class UiParamStore;
}

namespace vantel::drawing {

// What the frame draws every panel with.
struct PanelFrame {
    fonts::Fonts& fonts;
    const theme::Theme& theme;
    const cord::CordStore& cords;
    const engine::ui_param_store::UiParamStore& params;
    const PanelContexts& contexts;
    layout::module_panel::PanelLook look{};
    const Dragging* dragging = nullptr;
    const canvas::hover::Hover* hover = nullptr;
    // The pointer's canvas point.
    std::optional<graphics::Point> pointer{};
    // The preview the resize gesture shows, for the panel it resizes.
    const layout::module_panel::ResizePreviewFrame* resize_preview = nullptr;
};

// The hover as one panel sees it: its item when the hover lies on that module, else nothing.
layout::module_panel::PanelHover hover_on(const canvas::hover::Hover* hover, ModuleId module);
// Shift held while a cord is dragged from its output end (the loose end is the input's).
bool add_cord_hint(bool shift, const Dragging* dragging);

void draw_one_panel(ModuleId module, layout::module_panel::ModulePanel& panel, const PanelFrame& frame,
                    surface::ScaledGraphics& g, const elevation::RimToken& shadow);

}  // namespace vantel::drawing
