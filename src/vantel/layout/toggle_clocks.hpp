#pragma once
// Run/Stop for the patch's clocks: which clock panels answer, and the toggle write each makes.
#include <vector>

#include "vantel/layout/panel_map.hpp"

namespace vantel::engine::ui_param_store {
class UiParamStore;
}

namespace vantel::layout::module_panel {

// One clock's run control flipped.
struct ClockToggle {
    ModuleId module{};
    vantel_core::param::ToggleId toggle{};
    bool on = false;
    bool operator==(const ClockToggle&) const = default;
};

// In module order, one write per Clock panel that takes part: every clock when `all_clocks`, else
// those whose panel listens to the keyboard. A clock's run control is its panel's first button;
// the write switches it to the opposite of its stored state (a command toggle counts as off).
std::vector<ClockToggle> toggle_clocks(const PanelMap& panels, const engine::ui_param_store::UiParamStore& store,
                                       bool all_clocks);

}  // namespace vantel::layout::module_panel
