/*
 * Collects the toggle writes that flip the clocks' run state, reading the store and leaving it to
 * the caller to apply them.
 */
#include "vantel/layout/toggle_clocks.hpp"

#include <optional>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/widgets/button.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::layout::module_panel {

std::vector<ClockToggle> toggle_clocks(const PanelMap& panels, const engine::ui_param_store::UiParamStore& store,
                                       bool all_clocks) {
    std::vector<ClockToggle> writes;
    for (const auto& [module, panel] : panels) {
        if (panel.kind != vantel_dsp::modules::ModuleDiscriminants::Clock) continue;
        if (!all_clocks && !panel.keyboard_listener) continue;
        std::optional<vantel_core::param::ToggleId> run;
        panel.for_each_button([&](const widgets::button::Button& b) {
            // Later buttons are visited too, but the first one's toggle is kept.
            if (!run) run = b.toggle;
        });
        if (!run) vantel_core::fatal("Clock must have a button");
        const engine::ui_param_store::Settings settings(store, module);
        // A toggle without a stored value counts as off, so its write turns the clock on.
        writes.push_back(ClockToggle{module, *run, !settings.switch_(*run).value_or(false)});
    }
    return writes;
}

}  // namespace vantel::layout::module_panel
