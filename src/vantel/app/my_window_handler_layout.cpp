// The window handler's re-layout: the world's, under the collision policy the settings name.
#include <vector>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/patch/world_edit.hpp"

namespace vantel {

using vantel_core::ids::ModuleId;

void MyWindowHandler::rematerialize(ModuleId module) {
    world::rematerialize(world_, module, files_.settings.value().canvas.collision, fonts_);
}

void MyWindowHandler::resolve_footprint_change(ModuleId module) {
    world::resolve_footprint_change(world_, module, files_.settings.value().canvas.collision);
}

void MyWindowHandler::resolve_footprint_change_at(ModuleId module, std::int32_t x, std::int32_t y) {
    world::resolve_footprint_change_at(world_, module, {x, y}, files_.settings.value().canvas.collision);
}

bool MyWindowHandler::rematerialize_stale() {
    // Gathered first: placing one panel again moves others in the map being walked. Nothing
    // stale gathers nothing and allocates nothing.
    std::vector<ModuleId> stale;
    for (const auto& [id, panel] : world_.panels)
        if (panel.layout && panel.layout->stale) stale.push_back(id);
    for (const ModuleId id : stale) rematerialize(id);
    return !stale.empty();
}

}  // namespace vantel
