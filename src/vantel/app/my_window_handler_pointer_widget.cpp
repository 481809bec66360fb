// A Left press on a panel's widget, by kind: a value written at once, a reset on a double click,
// or a held control that later moves and the release finish. Each kind's press arrives with its
// control; until then the press passes on and does nothing.
#include "vantel/app/my_window_handler.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel {

namespace {

// The hover names only widgets of panels the map holds.
void expect_panel(const layout::module_panel::PanelMap& panels, vantel_core::ids::ModuleId module) {
    if (!panels.contains(module)) vantel_core::fatal("the hover named it");
}

}  // namespace

MyWindowHandler::WidgetPress MyWindowHandler::press_widget(vantel_core::ids::ModuleId module,
                                                           const widgets::WidgetKey&) {
    expect_panel(world_.panels, module);
    return {};
}

MyWindowHandler::WidgetPress MyWindowHandler::press_belt_slot(vantel_core::ids::ModuleId module,
                                                              const widgets::WidgetKey&) {
    expect_panel(world_.panels, module);
    return {};
}

}  // namespace vantel
