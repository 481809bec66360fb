// A new module of a chosen kind brought into the patch: introduced into the world, then landed
// in free room or handed to the pointer to carry, and counted in the usage record where it
// comes to rest.
#include <utility>

#include "vantel/app/my_window_handler.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel {

namespace kinds = vantel_dsp::modules;
using kinds::ModuleDiscriminants;
using vantel_core::ids::ModuleId;

std::optional<ModuleId> MyWindowHandler::introduce_spawn(ModuleDiscriminants kind, world::Landing landing) {
    // The patch plays through one audio output.
    if (kind == ModuleDiscriminants::Out && world_.output_module) return std::nullopt;
    cancel_panel_drag();
    const auto id = world_.registry.next_id();
    if (!id) {
        say_error(id.error().message);
        return std::nullopt;
    }
    world::Introduction::of(world_, headless_, fonts_)
        .introduce(kinds::Module::create(kind, *id), landing, world::PortFlow::Forward);
    recompute_graph_for(crew_);
    if (kind == ModuleDiscriminants::TeleRx)
        if (const auto tx = default_transmitter()) tune_teleport(*id, *tx);
    return *id;
}

std::optional<ModuleId> MyWindowHandler::spawn_at_pointer(ModuleDiscriminants kind) {
    const auto id = introduce_spawn(
        kind, world::Landing{world::Landing::Centred{view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y}});
    if (id) carry_spawn(*id, Dragging::Spawned{.kind = kind, .site = std::nullopt, .from = std::nullopt});
    return id;
}

void MyWindowHandler::carry_spawn(ModuleId module, Dragging::Spawned spawn) {
    selection_ = {module};
    settle_editors();
    begin_panel_drag();
    auto& drag = std::get<Dragging::Panels>(dragging_->v);
    drag.carry = Dragging::Carry::Carried;
    drag.spawn = std::move(spawn);
}

void MyWindowHandler::spawn_landed(ModuleId module) {
    selection_.clear();
    if (files_.settings.value().spawning.select_spawned) selection_.insert(module);
    settle_editors();
}

void MyWindowHandler::count_landed_spawn(const Dragging::Panels& drag) {
    if (!drag.spawn) return;
    VANTEL_ASSERT(drag.origins.size() == 1, "a spawn carries one module");
    usage::Usage& usage = files_.usage.edit();
    if (drag.spawn->site)
        usage::record_spawn_at(usage, drag.spawn->kind, *drag.spawn->site);
    else
        usage::record_spawn(usage, drag.spawn->kind);
    spawn_landed(drag.origins.begin()->first);
    if (drag.spawn->from) set_down_from(*drag.spawn->from);
}

}  // namespace vantel
