/*
 * Empties a world and fills it again from an imported song. The install works in stages that build
 * on one another: samples and slot configurations, then modules, then a teleport map with
 * placeholder channels so that receivers have their ports, then cords and crossed links, and after
 * them the true channel descriptions from sync_teleports. One Introduction and one cord
 * manipulator, both bound to the world's own members, serve until the output is added at the end.
 */
#include "vantel/patch/tracker_install.hpp"

#include <map>
#include <utility>

#include "vantel/patch/teleport_sync.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::world {

namespace kinds = vantel_dsp::modules;
using kinds::ModuleDiscriminants;
using vantel_core::ids::CordId;
using vantel_core::ids::CrossEnd;

void empty_patch(World& world, std::vector<ModuleId>& departed) {
    // The ids must be read out before the assignment below destroys the registry that holds them.
    for (const auto& [id, entry] : world.registry.entries()) departed.push_back(id);
    // A fresh world holds nothing of the old one: no cord, link, teleport, panel, parameter,
    // sample consumer or slot configuration. Only where the user was looking stays.
    World fresh = World::empty();
    fresh.view = world.view;
    fresh.scale = world.scale;
    fresh.positions_dirty = true;
    world = std::move(fresh);
}

std::optional<ModuleId> install_imported(World& world, vantel_dsp::formats::import::ImportedPatch patch, bool headless,
                                         fonts::Fonts* fonts, Panels panels) {
    // Each filled slot registers its own use of the sample, and that happens before the
    // configuration is moved into the world.
    for (auto& [id, config] : patch.slot_configs) {
        for (const auto& slot : config.slots())
            if (slot.sample) world.samples.register_slot(id, slot.sample, slot.name);
        world.slot_configs.set(id, std::move(config));
    }
    std::map<ModuleId, std::pair<vantel_dsp::sample::data::SharedSample, std::string>> samples;
    for (auto& [id, data, name] : patch.samples) {
        world.samples.register_sample(id, data, name, std::nullopt);
        samples.insert_or_assign(id, std::pair{std::move(data), std::move(name)});
    }

    Introduction intro = Introduction::of(world, headless, fonts);
    intro.laid_out = panels;
    for (auto& m : patch.modules) {
        // The sample has to go in while the module is still here, since introduce moves it into
        // the registry.
        if (auto s = samples.find(m.id); s != samples.end()) {
            std::string name = s->second.second;
            (void)kinds::apply_sample(m.module, std::move(s->second.first), name, name);
            samples.erase(s);
        }
        intro.introduce(std::move(m.module), Landing{Landing::At{m.position}}, m.port_flow);
    }

    // This asks the registry, so it answers rightly only once the modules above are introduced.
    auto is_tx = [&](ModuleId id) { return world.registry.is(id, ModuleDiscriminants::TeleTx); };
    for (const auto& [rx, tx] : patch.teleports) world.receptions.tune(rx, tx);
    std::map<ModuleId, World::TransmitterInputs> transmitter_inputs;
    // emplace keeps the first cord into a channel: with port 0 of module 4 and then port 1 of
    // module 5 feeding one channel, the map holds module 4's.
    for (const auto& c : patch.cords)
        if (is_tx(c.to.module_id)) transmitter_inputs[c.to.module_id].emplace(c.to.port_idx.value, c.from);
    // Voice holds are counted first and song data second: two of the former and one of the latter
    // into a transmitter give {2, 1}, and restore_receptions sizes its empty channel lists to that
    // before any link exists.
    std::map<ModuleId, std::pair<std::uint64_t, std::uint64_t>> link_counts;
    for (const auto& [writer, reader] : patch.voice_hold_links)
        if (is_tx(reader)) ++link_counts[reader].first;
    for (const auto& [from, to] : patch.song_data_links)
        if (is_tx(to.module)) ++link_counts[to.module].second;
    world.restore_receptions(transmitter_inputs, link_counts, fonts);

    // A transmitter's channels are known before anything its receivers feed is connected.
    cord::CordsManipulator manipulator(world.cords, world.wiring);
    auto connect = [&](const vantel_dsp::formats::import::ImportedCord& c) {
        const CordId id{c.from, c.to};
        const bool relayed = teleport::signal_source(world.registry, c.from.module_id, c.from.port_idx.value);
        manipulator.insert_signal(id, cord::Cord{}, c.gain.value_or(1.0f), relayed);
        // The panels were built before their cords: a Mixer grows its rows for them.
        mark_stale(world, c.from.module_id);
        mark_stale(world, c.to.module_id);
    };
    for (const auto& c : patch.cords)
        if (is_tx(c.to.module_id)) connect(c);
    for (const auto& c : patch.cords)
        if (!is_tx(c.to.module_id)) connect(c);

    // The import names just the two modules of a voice hold, so both ends take channel 0.
    for (const auto& [writer, reader] : patch.voice_hold_links)
        world.voice_hold_links.insert(CrossPair{CrossEnd{writer, 0}, CrossEnd{reader, 0}});
    for (const auto& [from, to] : patch.song_data_links)
        if (is_tx(to.module)) world.song_coupling.attach(from, to);
    for (const auto& [from, to] : patch.song_data_links)
        if (!is_tx(to.module)) world.song_coupling.attach(from, to);
    // With the cords in, each channel is described by where its signal really comes from.
    teleport::sync_teleports(world, config::placement::CollisionPolicy::FindFree, fonts);

    std::optional<ModuleId> out;
    const auto attenuators = world.registry.ids_of(ModuleDiscriminants::Attn);
    if (!attenuators.empty()) {
        const ModuleId attn = attenuators.front();
        auto next = world.registry.next_id();
        if (next) {
            // The output is wished directly right of the attenuator: one at (10, 4) and 3 cells
            // wide gives (13, 4). With no panel, or one that claims no cell, (0, 0) stands.
            GridPos cell{0, 0};
            if (auto p = world.panels.find(attn); p != world.panels.end())
                if (const auto at = p->second.placement.claimed_cell())
                    cell = GridPos{at->x + static_cast<std::int32_t>(p->second.footprint.w), at->y};
            out = *next;
            intro.introduce(kinds::Module::create(ModuleDiscriminants::Out, *out), Landing{Landing::At{cell}},
                            PortFlow::Forward);
            const CordId id{OutputAddr{attn, {0, {}}}, vantel_core::ids::InputAddr{*out, {0, {}}}};
            manipulator.insert_signal(id, cord::Cord{}, 1.0f, teleport::signal_source(world.registry, attn, 0));
            mark_stale(world, attn);
            mark_stale(world, *out);
        }
    }
    world.positions_dirty = true;
    return out;
}

}  // namespace vantel::world
