// The window handler's edits of whole panels: a module taken out of the patch, and the controls of
// the hovered panel (or of all) given random values or their defaults.
#include <algorithm>
#include <set>
#include <variant>
#include <vector>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/routed_writes.hpp"
#include "vantel/canvas/hover.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel/widgets/random.hpp"

namespace vantel {

namespace {

namespace ph = widgets::port_handle;
using vantel_core::ids::CordId;
using vantel_core::ids::ModuleId;

}  // namespace

std::optional<ModuleId> MyWindowHandler::panel_under_cursor() const {
    return canvas::hover::topmost_panel_at(world_.panels,
                                           {view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y});
}

void MyWindowHandler::remove_module(ModuleId module) {
    // A panel drag holding the module lets it go; the drag's own cancel comes with the drag.
    if (dragging_)
        if (const auto* panels = std::get_if<Dragging::Panels>(&dragging_->v);
            panels && panels->modules.contains(module))
            dragging_.reset();
    // The panels at the other ends of its signal cords lose a connection.
    std::set<ModuleId> neighbours;
    for (const CordId& c : world_.cords.signal_cords_for_module(module))
        neighbours.insert(c.src.module_id == module ? c.dst.module_id : c.src.module_id);
    neighbours.erase(module);
    // Its drawn voice-hold and song-data cords go the way a detach takes them, rebuilding the
    // panels they reached.
    if (const auto panel = world_.panels.find(module); panel != world_.panels.end()) {
        std::vector<ph::PortHandle> crossed;
        for (const auto& port : panel->second.ports) {
            const ph::PortHandle h = panel->second.handle_for(port);
            if ((std::holds_alternative<ph::VoiceHold>(h.role) || std::holds_alternative<ph::SongData>(h.role)) &&
                world_.cords.is_handle_connected(h))
                crossed.push_back(h);
        }
        for (const ph::PortHandle& h : crossed) detach_cords(h);
    }
    world::remove_module(world_, module, departed_, fonts_);
    selection_.erase(module);
    for (ModuleId m : neighbours) rematerialize(m);
    settle_editors();
    recompute_graph_for(crew_);
}

void MyWindowHandler::remove_selected_modules() {
    // One order for every run, so the rebuilds and the engine's retirements repeat.
    std::vector<ModuleId> doomed(selection_.begin(), selection_.end());
    std::sort(doomed.begin(), doomed.end());
    selection_.clear();
    for (ModuleId m : doomed) remove_module(m);
    recompute_graph_for(crew_);
    document_.mark_dirty(clock_->now());
}

void MyWindowHandler::remove_module_under_cursor() {
    const auto module = panel_under_cursor();
    if (!module) return;
    remove_module(*module);
    recompute_graph_for(crew_);
    document_.mark_dirty(clock_->now());
}

void MyWindowHandler::open_panel_under_cursor(bool randomize) {
    const auto module = panel_under_cursor();
    if (!module) return;
    auto rng = widgets::random::Random::from_entropy();
    const engine::ui_param_store::Settings settings(world_.params, *module);
    const std::vector<engine::ModuleWrite> writes = world_.panels.at(*module).open(randomize ? 1 : 0, settings, rng);
    RoutedWrites routed = routed_writes();
    bool reshaped = false;
    for (const engine::ModuleWrite& w : writes) reshaped |= routed.write(*module, w);
    if (reshaped) recompute_graph_for(crew_);
}

void MyWindowHandler::randomize_all_panels() {
    auto rng = widgets::random::Random::from_entropy();
    RoutedWrites routed = routed_writes();
    bool reshaped = false;
    for (auto& [module, panel] : world_.panels) {
        const engine::ui_param_store::Settings settings(world_.params, module);
        for (const engine::ModuleWrite& w : panel.open(1, settings, rng)) reshaped |= routed.write(module, w);
    }
    if (reshaped) recompute_graph_for(crew_);
}

}  // namespace vantel
