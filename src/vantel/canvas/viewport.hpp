#pragma once
// Where the canvas shows in the window, and the rectangles of the panels on it that the view
// fits to.
#include <optional>
#include <vector>

#include "vantel/config/browser_spawns.hpp"
#include "vantel/config/dock.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/utils/view.hpp"

namespace vantel::canvas::viewport {

// An open dock: its width setting in logical pixels and the window edge it takes.
struct Dock {
    float width = 0.0f;
    config::dock::DockSide side = config::dock::DockSide::Left;
};

struct Docks {
    std::optional<Dock> prefs{};    // the preferences dock, when open
    std::optional<Dock> sidebar{};  // the docked module browser, when open
    // Only a sidebar that stays while a module is dragged off it narrows the canvas.
    config::browser::OnDrag sidebar_drag = config::browser::OnDrag::StepAside;
};

// A dock's width in physical pixels when `available` physical pixels of width are there for it:
// at most half of them, at least 200 logical pixels.
float dock_pixels(float width_setting, float available, float scale_factor);

// The part of a `window_w` x `window_h` window (physical pixels) in which the canvas shows: all of
// it less the open docks. Without docks, the window.
graphics::Rect canvas_rect(float window_w, float window_h, float scale_factor, const Docks& docks = {});

// The canvas rectangle of every panel that has a cell (its own, the one it is dragged over or
// the one it lands on), at that cell and with the panel's size; panels without one are left out.
std::vector<graphics::Rect> placed_boxes(const layout::module_panel::PanelMap& panels);

}  // namespace vantel::canvas::viewport
