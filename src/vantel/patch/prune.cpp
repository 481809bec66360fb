/*
 * Compares the cords in the patch with the ports their modules' panels declare, and removes the
 * cords that no longer have a port at one end. The declarations are first turned into per-module
 * sets, and the two orphan searches only read those sets and the cord store. The pruning loop
 * joins both results into one list, removes it from the world, rebuilds the affected panels and
 * the teleports, and then starts again from fresh declarations.
 */
#include "vantel/patch/prune.hpp"

#include <set>

#include "vantel/patch/side_links.hpp"
#include "vantel/patch/teleport_sync.hpp"
#include "vantel/patch/world_edit.hpp"

namespace vantel::prune {

namespace {

// Code 1 is an output; every other code is read as an input.
Direction direction_of(std::uint8_t code) { return code == 1 ? Direction::Out : Direction::In; }

// An end fails when its module declares ports and not this one.
template <class Key, class Set>
bool fails(const Declared& declared, ModuleId module, const Key& key, Set DeclaredPorts::*kind) {
    // A module without an entry passes, so a cord to a panel that is not built yet is kept.
    const auto it = declared.find(module);
    return it != declared.end() && !(it->second.*kind).contains(key);
}

using CrossSet = std::set<std::pair<Direction, std::uint8_t>>;

// The first end is looked up as an output and the second as an input, so the pair's order matters
// here.
bool cross_fails(const Declared& declared, const CrossPair& ends, CrossSet DeclaredPorts::*kind) {
    return fails(declared, ends.first.module, std::pair{Direction::Out, ends.first.channel}, kind) ||
           fails(declared, ends.second.module, std::pair{Direction::In, ends.second.channel}, kind);
}

}  // namespace

// Signal keys put the index first and crossed keys put the direction first, matching the pairs
// built by the searches below. A port of kind 1, direction 1 and index 3 becomes {Out, 3} in
// voice_hold. Ports of other kinds are left out.
DeclaredPorts DeclaredPorts::of(const layout::descriptor::PanelDescriptor& declaration) {
    DeclaredPorts out;
    for (const auto& port : declaration.ports) {
        const Direction d = direction_of(port.direction);
        switch (port.kind) {
            case 0: out.signal.emplace(port.index, d); break;
            case 1: out.voice_hold.emplace(d, static_cast<std::uint8_t>(port.index)); break;
            case 2: out.song_data.emplace(d, static_cast<std::uint8_t>(port.index)); break;
            default: break;
        }
    }
    return out;
}

Declared declared_ports(const layout::module_panel::PanelMap& panels) {
    Declared out;
    for (const auto& [module, panel] : panels)
        if (const auto* declaration = panel.descriptor()) out.emplace(module, DeclaredPorts::of(*declaration));
    return out;
}

std::vector<CordId> orphaned_signals(const cord::CordStore& cords, const Declared& declared) {
    std::vector<CordId> out;
    // With no entries no end can fail, so the walk over the cords is skipped.
    if (declared.empty()) return out;
    cords.for_each_signal([&](const CordId& id) {
        if (fails(declared, id.src.module_id, std::pair{id.src.port_idx.value, Direction::Out},
                  &DeclaredPorts::signal) ||
            fails(declared, id.dst.module_id, std::pair{id.dst.port_idx.value, Direction::In}, &DeclaredPorts::signal))
            out.push_back(id);
    });
    return out;
}

CrossedOrphans crossed_orphans(const cord::CordStore& cords, const Declared& declared) {
    CrossedOrphans out;
    if (declared.empty()) return out;
    cords.iter_all([&](const cord::CordRef& ref, const cord::Cord&) {
        if (const auto* vh = std::get_if<cord::CordRef::VoiceHold>(&ref.ref)) {
            if (cross_fails(declared, *vh->ends, &DeclaredPorts::voice_hold)) out.voice_hold.push_back(*vh->ends);
        } else if (const auto* sd = std::get_if<cord::CordRef::SongData>(&ref.ref)) {
            if (cross_fails(declared, *sd->ends, &DeclaredPorts::song_data)) out.song_data.push_back(*sd->ends);
        }
    });
    return out;
}

std::size_t prune_orphaned_cords(world::World& world, config::placement::CollisionPolicy policy, fonts::Fonts* fonts) {
    std::size_t removed = 0;
    // Each pass takes at least one cord out, so the passes end.
    for (;;) {
        // Read again on each pass, because the rebuilds at the end of the previous pass may have
        // changed what the panels declare.
        const Declared declared = declared_ports(world.panels);
        std::vector<cord::CrossedCord> orphans;
        // All orphans are gathered before anything is removed, so the store does not change while
        // it is being walked.
        for (const CordId& id : orphaned_signals(world.cords, declared))
            orphans.push_back(cord::CrossedCord{cord::CrossedCord::Signal{id}});
        const CrossedOrphans crossed = crossed_orphans(world.cords, declared);
        for (const CrossPair& ends : crossed.voice_hold)
            orphans.push_back(cord::CrossedCord{cord::CrossedCord::VoiceHold{ends}});
        for (const CrossPair& ends : crossed.song_data)
            orphans.push_back(cord::CrossedCord{cord::CrossedCord::SongData{ends}});
        if (orphans.empty()) return removed;
        removed += orphans.size();
        for (ModuleId module : world::remove_crossed(world, orphans))
            world::rematerialize(world, module, policy, fonts);
        // Runs after the panels are rebuilt and before the next pass reads the declarations.
        teleport::sync_teleports(world, policy, fonts);
    }
}

}  // namespace vantel::prune
