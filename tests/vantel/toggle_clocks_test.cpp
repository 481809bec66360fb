/*
 * Builds a few module panels and a parameter store, then checks which Clock panels a Run/Stop
 * request flips and to what value. Panels decide who is asked, through their keyboard flag and run
 * button; the store supplies the state to flip.
 */
#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/panel_build.hpp"
#include "vantel/layout/toggle_clocks.hpp"
#include "vantel_dsp/modules/module.hpp"

using namespace vantel::layout::module_panel;
using vantel_core::param::ToggleId;
using vantel_dsp::modules::Module;
using vantel_dsp::modules::ModuleDiscriminants;

namespace {

// `play_on_space`: the Clock's toggle 1, which decides whether its panel listens to the keyboard.
ModulePanel built(ModuleDiscriminants kind, ModuleId id, bool play_on_space = true) {
    ModulePanel p = ModulePanel::for_module(kind, id, 1);
    Module m = Module::create(kind, id);
    // The toggle must be set before the panel is materialized, because the panel takes its
    // keyboard flag from the module at that point.
    if (kind == ModuleDiscriminants::Clock) m.set_toggle(ToggleId{1}, play_on_space);
    PanelManipulator(p).materialize_declarative(m, {}, {});
    return p;
}

}  // namespace

// Which clocks answer Run/Stop, in module order, each flipped from its stored state.
TEST(ToggleClocks, ListeningClocksFlipTheirRunButtonInModuleOrder) {
    // Clock 9 is added before clock 3, yet 3 must come first in the results: order follows the
    // ids, not insertion.
    const ModuleId a{9}, b{3}, vca{5};
    PanelMap panels;
    panels.emplace(a, built(ModuleDiscriminants::Clock, a));
    panels.emplace(b, built(ModuleDiscriminants::Clock, b, false));
    panels.emplace(vca, built(ModuleDiscriminants::Vca, vca));
    vantel::engine::ui_param_store::UiParamStore store;
    for (const auto& [id, panel] : panels) vantel::engine::ui_param_store::seed_default(store, *panel.kind, id);
    store.set_toggle(a, ToggleId{0}, true);

    EXPECT_TRUE(panels.at(a).keyboard_listener);
    EXPECT_FALSE(panels.at(b).keyboard_listener) << "its \"Play on Space\" is off";
    EXPECT_EQ(toggle_clocks(panels, store, false), (std::vector<ClockToggle>{{a, ToggleId{0}, false}}));
    // With true, clocks that do not listen are included too, but the Vca still is not. Clock 9 was
    // stored as running and turns off; clock 3 keeps its default and turns on.
    EXPECT_EQ(toggle_clocks(panels, store, true),
              (std::vector<ClockToggle>{{b, ToggleId{0}, true}, {a, ToggleId{0}, false}}));

    panels.at(b).widgets.clear();
    panels.at(b).belt_widgets.clear();
    EXPECT_FATAL(toggle_clocks(panels, store, true), "Clock must have a button");
}
