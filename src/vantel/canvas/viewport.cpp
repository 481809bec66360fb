/*
 * Works out how much window width the open docks take from the canvas, and lists the rectangles of
 * the panels that have a cell.
 */
#include "vantel/canvas/viewport.hpp"

#include <algorithm>
#include <cmath>

namespace vantel::canvas::viewport {

namespace {

using config::dock::DockSide;

constexpr float kMinDock = 200.0f;  // logical pixels
constexpr float kCellUnits = 32.0f;

}  // namespace

float dock_pixels(float width_setting, float available, float scale_factor) {
    // The minimum is applied last and wins over the half: at scale 2 with 600 pixels available,
    // half is 150 logical pixels, raised to 200, so the dock takes 400.
    return std::floor(std::max(std::min(width_setting, available / scale_factor * 0.5f), kMinDock) * scale_factor);
}

graphics::Rect canvas_rect(float window_w, float window_h, float scale_factor, const Docks& docks) {
    float left = 0.0f, right = window_w;
    float prefs_px = 0.0f;
    auto take = [&](DockSide side, float px) {
        if (side == DockSide::Left) {
            left += px;
        } else {
            right -= px;
        }
    };
    if (docks.prefs) {
        prefs_px = dock_pixels(docks.prefs->width, window_w, scale_factor);
        take(docks.prefs->side, prefs_px);
    }
    if (docks.sidebar && docks.sidebar_drag == config::browser::OnDrag::Stay) {
        const bool beside_prefs = docks.prefs && docks.prefs->side == docks.sidebar->side;
        // The preferences dock is taken first; a sidebar on the same edge is measured against what
        // it leaves, one on the other edge against the whole window.
        const float available = beside_prefs ? window_w - prefs_px : window_w;
        take(docks.sidebar->side, dock_pixels(docks.sidebar->width, available, scale_factor));
    }
    // Docks held at their minimum can together exceed a narrow window, so the width stops at 0.
    return {left, 0.0f, std::max(right - left, 0.0f), window_h};
}

std::vector<graphics::Rect> placed_boxes(const layout::module_panel::PanelMap& panels) {
    std::vector<graphics::Rect> boxes;
    for (const auto& [id, panel] : panels) {
        const auto cell = panel.placement.claimed_cell();
        if (!cell) continue;
        boxes.push_back({static_cast<float>(cell->x) * kCellUnits, static_cast<float>(cell->y) * kCellUnits,
                         panel.layout_cache.outer[0], panel.layout_cache.outer[1]});
    }
    return boxes;
}

}  // namespace vantel::canvas::viewport
