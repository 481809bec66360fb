// The window handler's edits of whole panels: a module taken out of the patch, and the controls of
// the hovered panel (or of all) given random values or their defaults.
#include <algorithm>
#include <set>
#include <variant>
#include <vector>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/routed_writes.hpp"
#include "vantel/canvas/hover.hpp"
#include "vantel/canvas/placement.hpp"
#include "vantel/layout/panel_build.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel/widgets/random.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel {

namespace {

namespace ph = widgets::port_handle;
using vantel_core::ids::CordId;
using vantel_core::ids::ModuleId;
using canvas::placement::Claim;
using vantel_panel_decl::grid::GridPos;
using vantel_panel_decl::grid::GridRect;

// The dragged panels' rectangles moved by `by` cells from where they began, in id order.
std::vector<Claim> claims_at(const layout::module_panel::PanelMap& panels, const std::map<ModuleId, GridPos>& origins,
                             GridPos by) {
    // The map iterates in id order, and `update_panel_drag` relies on that order when it pairs
    // results with panels. An origin of (3, 2) moved by (2, -1) claims (5, 1); a move of (0, 0)
    // claims the starting cells, as a cancelled drag needs.
    std::vector<Claim> out;
    for (const auto& [id, origin] : origins) {
        const auto panel = panels.find(id);
        VANTEL_ASSERT(panel != panels.end(), "dragged module is live");
        const auto size = panel->second.footprint;
        out.emplace_back(id, GridRect{origin.x + by.x, origin.y + by.y, size.w, size.h});
    }
    return out;
}

}  // namespace

std::optional<ModuleId> MyWindowHandler::panel_under_cursor() const {
    // Adding the pan turns the pointer's window position into a canvas position: a pan of 100 and
    // a pointer at 40 look at 140.
    return canvas::hover::topmost_panel_at(world_.panels,
                                           {view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y});
}

// Does not mark the document changed. Callers making an edit do that themselves, while cancelling
// a spawn drag must not.
void MyWindowHandler::remove_module(ModuleId module) {
    // A panel drag holding the module is cancelled: the others glide back to where they began.
    if (dragging_)
        if (const auto* panels = std::get_if<Dragging::Panels>(&dragging_->v);
            panels && panels->origins.contains(module))
            cancel_panel_drag();
    // The panels at the other ends of its signal cords lose a connection.
    std::set<ModuleId> neighbours;
    // Gathered before the removal, while the module's cords can still be listed.
    for (const CordId& c : world_.cords.signal_cords_for_module(module))
        neighbours.insert(c.src.module_id == module ? c.dst.module_id : c.src.module_id);
    // A cord from the module to itself puts its own id in the set; left there, it would be rebuilt
    // below after its removal.
    neighbours.erase(module);
    // Its drawn voice-hold and song-data cords go the way a detach takes them, rebuilding the
    // panels they reached.
    if (const auto panel = world_.panels.find(module); panel != world_.panels.end()) {
        // The handles are collected before any is detached, because detaching rebuilds panels and
        // could change the port list under the loop.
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
    // The ids were copied first because `remove_module` erases from `selection_`, which would
    // upset a loop running over it.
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
    // `|=` does not short-circuit, so every write is sent even after one has reshaped the graph.
    // The recompute then happens once, after the last write.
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

void MyWindowHandler::grab_panel(ModuleId module) {
    // Grabbing a panel outside the selection makes it the whole selection; grabbing one inside
    // keeps the rest, so they move together.
    if (!selection_.contains(module)) {
        selection_ = {module};
        settle_editors();
    }
    begin_panel_drag();
}

void MyWindowHandler::begin_panel_drag() {
    Dragging::Panels drag;
    for (ModuleId m : selection_) {
        const auto panel = world_.panels.find(m);
        VANTEL_ASSERT(panel != world_.panels.end(), "selection holds a live module");
        const auto cell = panel->second.placement.claimed_cell();
        VANTEL_ASSERT(cell.has_value(), "a selectable panel is on the canvas");
        world_.positions_dirty = true;
        layout::module_panel::PanelManipulator(panel->second).begin_drag();
        // The starting cell is kept for the whole drag: moves are measured from it and a cancel
        // returns to it.
        drag.origins.emplace(m, *cell);
        drag.modules.insert(m);
    }
    dragging_ = Dragging{std::move(drag)};
    graft_preview_.reset();
}

void MyWindowHandler::update_panel_drag(float dx, float dy) {
    auto* drag = dragging_ ? std::get_if<Dragging::Panels>(&dragging_->v) : nullptr;
    VANTEL_ASSERT(drag != nullptr, "update_panel_drag outside a panel drag");
    // `dx` and `dy` are the step since the last call. The total is kept unrounded and turned into
    // cells afresh each time, so small steps add up instead of being rounded away.
    drag->offset = {drag->offset.x + dx, drag->offset.y + dy};
    const GridPos by{canvas::placement::cells_travelled(drag->offset.x),
                     canvas::placement::cells_travelled(drag->offset.y)};
    const std::vector<Claim> moving = claims_at(world_.panels, drag->origins, by);
    drag->plan =
        canvas::placement::Placer::over(world_.panels).resolve_drop(moving, files_.settings.value().canvas.collision);
    drag->preview.retarget(drag->plan, [&](ModuleId m) -> std::optional<vantel_panel_decl::grid::GridSize> {
        const auto panel = world_.panels.find(m);
        if (panel == world_.panels.end()) return std::nullopt;
        return panel->second.footprint;
    });
    // Walks the plan and the origins in step, so the plan's entries must keep the id order in
    // which `claims_at` listed them. A shorter plan ends the loop early.
    auto placed = drag->plan.dropped.begin();
    for (const auto& [id, origin] : drag->origins) {
        if (placed == drag->plan.dropped.end()) break;
        const auto panel = world_.panels.find(id);
        VANTEL_ASSERT(panel != world_.panels.end(), "dragged module is live");
        world_.positions_dirty = true;
        // A cell is 32 units wide, so an origin at column 3 dragged by 10 is drawn at 106. The
        // last two arguments are the cell the plan would give it.
        layout::module_panel::PanelManipulator(panel->second)
            .drag_to(static_cast<float>(origin.x) * 32.0f + drag->offset.x,
                     static_cast<float>(origin.y) * 32.0f + drag->offset.y, placed->second.x, placed->second.y);
        // The cords take only this call's step, since earlier steps have already moved them;
        // passing the total would count those twice.
        world_.cords.offset_module_cords(id, dx, dy);
        ++placed;
    }
    resolve_graft();
}

void MyWindowHandler::drop_panels(const Dragging::Panels& drag) {
    world::apply_drop(world_, drag.plan);
    if (!std::holds_alternative<Dragging::GraftTarget::None>(drag.graft.v)) {
        VANTEL_ASSERT(!drag.origins.empty(), "a graft came off a drag of one");
        apply_graft(drag.origins.begin()->first, drag.graft);
    }
    count_landed_spawn(drag);
    document_.mark_dirty(clock_->now());
}

void MyWindowHandler::cancel_panel_drag() {
    if (!dragging_) return;
    Dragging taken = std::move(*dragging_);
    // Cleared before anything else, so that the `remove_module` call below finds no drag and does
    // not come back here.
    dragging_.reset();
    const auto* drag = std::get_if<Dragging::Panels>(&taken.v);
    if (drag == nullptr) return;
    hover = {};
    if (drag->spawn) {
        // It never landed: the patch is as it was before it was asked for.
        for (const auto& [id, origin] : drag->origins) remove_module(id);
        return;
    }
    // Uses `FindFree` regardless of the collision setting, so a cancel does not apply the policy
    // chosen for ordinary drops.
    const std::vector<Claim> back = claims_at(world_.panels, drag->origins, {0, 0});
    world::apply_drop(world_, canvas::placement::Placer::over(world_.panels)
                                  .resolve_drop(back, config::placement::CollisionPolicy::FindFree));
}

}  // namespace vantel
