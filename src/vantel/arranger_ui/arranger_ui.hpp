#pragma once
// How the window reads and writes an Arranger's arrangement settings: its sections (a text in
// layout parameter 6), its loop range (layout parameters 2 and 3) and its loop switch (toggle 0).
// The values live in the parameter store; every change goes through the parameter router.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vantel/layout/panel_map.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/modules/data/arranger_sections.hpp"

namespace vantel::engine::ui_param_store {
class UiParamStore;
}
namespace vantel::engine::router {
class ParamRouter;
}

namespace vantel::arranger_ui {

using engine::ui_param_store::UiParamStore;
using vantel_core::ids::ModuleId;
using vantel_dsp::modules::arranger::LoopRange;
using vantel_dsp::modules::arranger::Sections;

// The sections' text; empty when the value is missing or not a text.
std::string sections_wire(const UiParamStore& store, ModuleId module);
// None unless the module's panel is an Arranger's; an unreadable text gives no sections.
std::optional<Sections> sections(const layout::module_panel::PanelMap& panels, const UiParamStore& store,
                                 ModuleId module);
void write_sections(engine::router::ParamRouter& router, ModuleId module, const Sections& sections);
// A missing or non-position end counts as position 0.
LoopRange loop_ends(const UiParamStore& store, ModuleId module);
void write_loop_ends(engine::router::ParamRouter& router, ModuleId module, std::uint16_t start, std::uint16_t end);
// The loop switch; an Arranger's store always holds it.
bool loop_switch(const UiParamStore& store, ModuleId module);
bool is_arranger(const layout::module_panel::PanelMap& panels, ModuleId module);

// The Arranger matrices whose sections reach past their song, each with its sections trimmed to it.
std::vector<std::pair<ModuleId, Sections>> overlong_sections(const layout::module_panel::PanelMap& panels,
                                                             const UiParamStore& store);

}  // namespace vantel::arranger_ui
