/*
 * Changes a World in place by updating its stores one after another, so that cords, links, side
 * registries, panels and the module registry agree on which modules exist. Cord edits mark the
 * panels left at their ends stale and set positions_dirty; where teleports are affected, their
 * sync runs last, on the finished state. Replacing a sampler is a removal followed by an
 * introduction under the same id, with cell, port flow and sample entries copied out beforehand. A
 * footprint change goes from the rebuilt panel to a drop plan for that one panel, whose entries
 * are then landed.
 */
#include "vantel/patch/world_edit.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <variant>

#include "vantel/layout/panel_build.hpp"
#include "vantel/patch/side_links.hpp"
#include "vantel/patch/teleport.hpp"
#include "vantel/patch/teleport_sync.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/modules/tool/teleport_layout.hpp"

namespace vantel::world {

namespace kinds = vantel_dsp::modules;
using kinds::ModuleDiscriminants;
using vantel_core::ids::CordId;
using vantel_panel_decl::grid::GridRect;

namespace {

bool is_tx(const World& world, ModuleId id) { return world.registry.is(id, ModuleDiscriminants::TeleTx); }

}  // namespace

// Cords and links go first, while the registry can still tell what kind of module each end is;
// then the stores kept per module, then the registry entry. An unknown id changes nothing and is
// not added to departed, so a second call for the same module does nothing.
void remove_module(World& world, ModuleId module, std::vector<ModuleId>& departed, fonts::Fonts* fonts) {
    if (!world.registry.contains(module)) return;
    // A teleport end, or a module feeding a transmitter, changes what the teleports carry.
    bool teleports_change = world.registry.is(module, ModuleDiscriminants::TeleTx) ||
                            world.registry.is(module, ModuleDiscriminants::TeleRx);
    cord::CordsManipulator manipulator(world.cords, world.wiring);
    // Copied out first, because each removal below changes the store the list was read from.
    const std::vector<CordId> cords = world.cords.signal_cords_for_module(module);
    for (const CordId& c : cords) {
        teleports_change = teleports_change || is_tx(world, c.dst.module_id);
        manipulator.remove_signal(c);
        // Only the far end needs a new layout, since this module's own panel is erased further
        // down. For a cord from module 5 to module 8, removing 5 marks 8 and removing 8 marks 5.
        mark_stale(world, c.src.module_id == module ? c.dst.module_id : c.src.module_id);
    }
    // A link whose ports were never drawn has no cord; the drawn ones go with their links.
    std::vector<cord::CrossedCord> crossed;
    const auto touches = [&](const CrossPair& p) { return p.first.module == module || p.second.module == module; };
    // The walk only collects; the cords are removed after it, so the store does not change while
    // it is being iterated.
    world.cords.iter_all([&](const cord::CordRef& ref, const cord::Cord&) {
        const cord::CrossedCord c = cord::CrossedCord::of(ref);
        if (const auto* vh = std::get_if<cord::CrossedCord::VoiceHold>(&c.cord); vh && touches(vh->ends))
            crossed.push_back(c);
        if (const auto* sd = std::get_if<cord::CrossedCord::SongData>(&c.cord); sd && touches(sd->ends))
            crossed.push_back(c);
    });
    if (!crossed.empty()) (void)remove_crossed(world, crossed);
    std::erase_if(world.voice_hold_links, touches);
    for (const auto& [from, to] : world.song_coupling.links())
        if (touches({from, to})) world.song_coupling.detach(from, to);
    world.receptions.forget(module);

    world.panels.erase(module);
    world.params.remove_module(module);
    world.slot_configs.remove(module);
    world.saved_slot_configs.erase(module);
    world.samples.remove_consumer(module);
    world.song_data.remove(module);
    world.voice_hold_cells.erase(module);
    world.introduced.remove(module);
    world.shape_rules.erase(module);
    // Left set, it would go on naming an output module that is no longer in the registry.
    if (world.output_module == module) world.output_module.reset();
    // Teleport ends live on this side only; the engine never had them to retire.
    if (!world.registry.remove(module)) departed.push_back(module);
    world.positions_dirty = true;
    // Waits until every store has let go of the module, because the sync reads the world as it now
    // stands. One run covers however many cords were removed.
    if (teleports_change) teleport::sync_teleports(world, config::placement::CollisionPolicy::FindFree, fonts);
}

// The cord is stored before the sync, which derives a transmitter's channels from the cords in the
// world. Both ends are marked stale, as either panel may change its layout with the new cord.
void connect_signal(World& world, const OutputAddr& from, const InputAddr& to, float gain, fonts::Fonts* fonts) {
    cord::CordsManipulator manipulator(world.cords, world.wiring);
    const bool relayed = teleport::signal_source(world.registry, from.module_id, from.port_idx.value);
    manipulator.insert_signal(CordId{from, to}, cord::Cord{}, gain, relayed);
    world.positions_dirty = true;
    mark_stale(world, from.module_id);
    mark_stale(world, to.module_id);
    if (is_tx(world, to.module_id))
        teleport::sync_teleports(world, config::placement::CollisionPolicy::FindFree, fonts);
}

std::optional<std::uint64_t> free_transmitter_input(const World& world, ModuleId transmitter) {
    // A cord past the channels a transmitter carries would have no port on its panel.
    std::set<std::uint64_t> taken;
    // The store answers with cords at either end of the module, so only those that end on it count
    // as taken.
    for (const CordId& c : world.cords.signal_cords_for_module(transmitter))
        if (c.dst.module_id == transmitter) taken.insert(c.dst.port_idx.value);
    // Lowest number first, so a gap is filled before the end: with inputs 0, 1 and 3 taken the
    // answer is 2.
    for (std::uint64_t in = 0; in < kinds::teleport::kChannels; ++in)
        if (!taken.contains(in)) return in;
    return std::nullopt;
}

// The old module's cords and links are not carried over. The config is read again after the
// removal, so it must not refer to the module's own entry in world.slot_configs, which the removal
// drops. The id is appended to departed by the removal although a module with that id stands in
// the world again on return.
void install_sampler(World& world, ModuleId module, ModuleDiscriminants kind,
                     const vantel_dsp::sample::slot_table::SlotConfig& config,
                     const std::vector<std::pair<vantel_core::param::ParamId, vantel_core::param::ParamValue>>& carry,
                     std::vector<ModuleId>& departed, bool headless, fonts::Fonts* fonts) {
    auto panel = world.panels.find(module);
    VANTEL_ASSERT(panel != world.panels.end(), "the module is still here");
    const auto cell = panel->second.placement.claimed_cell();
    VANTEL_ASSERT(cell.has_value(), "a placed panel has a cell");
    // Flow and cell are copied because remove_module erases the panel, after which the iterator
    // can no longer be used.
    const PortFlow flow = panel->second.port_flow;
    const GridPos at = *cell;
    // The samples the new table still plays keep their entries (ids, storage, codec, source) for
    // the next save; the removal would drop the ones only this module held.
    std::set<const vantel_dsp::sample::data::SampleData*> played;
    // Samples are matched by the address of their data, not by name or slot number; empty slots
    // add nothing.
    for (const auto& slot : config.slots())
        if (slot.sample) played.insert(slot.sample.get());
    std::vector<std::pair<vantel_dsp::sample::registry::SampleEntry, vantel_dsp::sample::data::SharedSample>> kept;
    for (const auto& [id, entry] : world.samples.entries()) {
        if (std::find(entry.consumers.begin(), entry.consumers.end(), module) == entry.consumers.end()) continue;
        auto data = world.samples.sample_by_hash(entry.hash);
        if (data && played.contains(data.get())) kept.emplace_back(entry, std::move(data));
    }
    // Restores in ascending entry id, whatever order the registry is walked in: entries 7 and 3
    // come back as 3, then 7.
    std::sort(kept.begin(), kept.end(),
              [](const auto& a, const auto& b) { return a.first.entry_id.value < b.first.entry_id.value; });
    remove_module(world, module, departed, fonts);
    for (auto& [entry, data] : kept) {
        // An entry that another module also uses outlives the removal and only gains this module
        // again. One that went with the removal is put back with its consumers cleared, as the
        // copy still lists those from before, and the registration below then names the module.
        if (!world.samples.entries().contains(entry.entry_id)) {
            entry.consumers.clear();
            world.samples.restore_entry(entry, data);
        }
        (void)world.samples.register_slot(module, data, entry.name);
    }

    kinds::Module fresh = kinds::Module::create(kind, module);
    for (const auto& [param, value] : carry) fresh.set_param(param, value);
    (void)kinds::apply_slot_config(fresh, config);
    // Set before the introduction, because the panel built there reads its slot configuration from
    // this registry.
    world.slot_configs.set(module, config);
    Introduction::of(world, headless, fonts).introduce(std::move(fresh), Landing{Landing::At{at}}, flow);
}

// Does nothing for a module without a panel or whose panel has no layout yet, so cord edits can
// call it for either end without checking.
void mark_stale(World& world, ModuleId module) {
    if (auto panel = world.panels.find(module); panel != world.panels.end() && panel->second.layout)
        panel->second.layout->stale = true;
}

// Every id in the plan must still have a panel, so a plan has to be applied before any module it
// names is removed. An empty plan leaves positions_dirty as it was.
void apply_drop(World& world, const canvas::placement::DropPlan& plan) {
    const auto land = [&](const std::pair<ModuleId, canvas::placement::ResolvedPos>& entry) {
        auto panel = world.panels.find(entry.first);
        VANTEL_ASSERT(panel != world.panels.end(), "planned module is live");
        world.positions_dirty = true;
        layout::module_panel::PanelManipulator(panel->second)
            .land(entry.second.x, entry.second.y, layout::module_panel::landing_spring());
    };
    for (const auto& entry : plan.dropped) land(entry);
    for (const auto& entry : plan.displaced) land(entry);
}

void resolve_footprint_change_at(World& world, ModuleId module, GridPos cell,
                                 config::placement::CollisionPolicy policy) {
    const auto panel = world.panels.find(module);
    // A panel off the canvas has nowhere to glide from.
    if (panel == world.panels.end() || !panel->second.placement.claimed_cell()) return;
    const vantel_panel_decl::grid::GridSize size = panel->second.footprint;
    // The claim joins the given cell to the present footprint: cell (4, 2) with a 6 by 3 panel
    // claims x 4 to 9 and y 2 to 4.
    const canvas::placement::Claim moved{module, GridRect{cell.x, cell.y, size.w, size.h}};
    canvas::placement::DropPlan plan =
        canvas::placement::Placer::over(world.panels).resolve_drop(std::span(&moved, 1), policy);
    // A panel under the pointer is left to its drag, whose drop places it: landing it now would
    // pull it from under the pointer in the middle of the gesture.
    const auto dragged = [&](const std::pair<ModuleId, canvas::placement::ResolvedPos>& entry) {
        const auto p = world.panels.find(entry.first);
        return p != world.panels.end() &&
               std::holds_alternative<layout::module_panel::PanelPlacement::Dragging>(p->second.placement.v);
    };
    // Only the dragged panels' own entries go; the other panels still land where the plan put
    // them.
    std::erase_if(plan.dropped, dragged);
    std::erase_if(plan.displaced, dragged);
    apply_drop(world, plan);
}

void resolve_footprint_change(World& world, ModuleId module, config::placement::CollisionPolicy policy) {
    const auto panel = world.panels.find(module);
    if (panel == world.panels.end()) return;
    if (const auto cell = panel->second.placement.claimed_cell())
        resolve_footprint_change_at(world, module, *cell, policy);
}

void rebuild_panel(World& world, ModuleId module, fonts::Fonts* fonts) {
    const auto panel = world.panels.find(module);
    if (panel == world.panels.end()) return;
    world.positions_dirty = true;
    layout::module_panel::PanelManipulator(panel->second)
        .materialize_from_mirror({fonts}, world.cords, world.wiring, world.ui_concepts(), world.params);
}

void rematerialize(World& world, ModuleId module, config::placement::CollisionPolicy policy, fonts::Fonts* fonts) {
    const auto panel = world.panels.find(module);
    if (panel == world.panels.end()) return;
    // Copied before the rebuild, which changes the footprint in place. A panel going from 6 by 3
    // to 6 by 4 is placed again, while one that keeps its size stays put and moves no neighbour.
    const vantel_panel_decl::grid::GridSize before = panel->second.footprint;
    rebuild_panel(world, module, fonts);
    if (panel->second.footprint != before) resolve_footprint_change(world, module, policy);
}

}  // namespace vantel::world
