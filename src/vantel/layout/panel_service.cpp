// A panel's per-frame upkeep and what it does when its module's parameters and toggles change.
#include <algorithm>
#include <vector>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/panel_map.hpp"

namespace vantel::layout::module_panel {

void ModulePanel::notify_param(vantel_core::param::ParamId p, const vantel_core::param::ParamValue&) {
    if (!layout) return;
    const auto& shaping = layout->descriptor.shaping_params;
    if (std::find(shaping.begin(), shaping.end(), p) != shaping.end()) layout->stale = true;
}

void ModulePanel::notify_toggle(vantel_core::param::ToggleId t, bool flash) {
    if (!flash) return;
    bool shown = false;
    for_each_button([&](const vantel::widgets::button::Button& b) { shown = shown || b.toggle == t; });
    if (shown) view.leds.flash(t);
}

void ModulePanel::service(float dt, vantel::widgets::staging::Clock::time_point now,
                          vantel::widgets::staging::Clock::duration delay,
                          const engine::ui_param_store::Settings& settings,
                          const vantel::widgets::panel_context::PanelContext&) {
    // Kept across frames and panels, so a steady frame does not allocate.
    thread_local std::vector<vantel::widgets::led_bank::ButtonLamp> lamps;
    view.release_lamps(now, delay);
    lamps.clear();
    for_each_button([&](const vantel::widgets::button::Button& b) {
        lamps.push_back({b.toggle, settings.switch_(b.toggle).value_or(false), b.lit_by});
    });
    view.leds.service(dt, lamps);
    view.service_controls(dt, now, delay);
    view.motions.tick(dt, size[0], size[1]);
}

}  // namespace vantel::layout::module_panel
