/*
 * Works out what each teleport transmitter carries and rebuilds the panels that this changes.
 * carried_by follows a transmitter's signal cords and crossed links back to the ports they come
 * from, and channel_source describes each such port from its panel. sync_teleports does this for
 * all transmitters while the old map is still in the world, compares old with new module by
 * module, then swaps the map in and rebuilds. The comparison needs the old map and the rebuild the
 * new one, so the order matters.
 */
#include "vantel/patch/teleport_sync.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "vantel/patch/registry.hpp"
#include "vantel/patch/teleport.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::teleport {

namespace kinds = vantel_dsp::modules;
namespace ph = widgets::port_handle;
using kinds::ModuleDiscriminants;
using vantel_dsp::layout_ctx::Carrying;
using vantel_dsp::layout_ctx::ChannelSource;

std::optional<ChannelSource> channel_source(const layout::module_panel::PanelMap& panels, ModuleId module,
                                            const ph::PortHandle& port) {
    const auto panel = panels.find(module);
    if (panel == panels.end()) return std::nullopt;
    const auto facts = panel->second.port_facts(port);
    if (!facts) return std::nullopt;
    std::string title;
    // A typed name wins over the name of the module's kind; a panel with neither leaves the title
    // empty.
    if (auto typed = panel->second.typed_name())
        title = std::move(*typed);
    else if (panel->second.kind)
        title = std::string(kinds::name(*panel->second.kind));
    return ChannelSource{facts->label, std::move(title), facts->detail.value_or(std::string()),
                         facts->glyph == widgets::port::PortGlyph::Square};
}

namespace {

// The side channels ending on the transmitter, by its channel, each described by the first
// source end behind its writer; channels of one number keep the order they were found in.
std::vector<ChannelSource> carried_sides(const world::World& world, const SideLinks& links,
                                         const std::vector<CrossPair>& ending, CrossKind kind) {
    std::vector<std::pair<std::uint8_t, ChannelSource>> found;
    for (const auto& [from, to] : ending) {
        const std::vector<CrossEnd> sources = behind(links, from, kind);
        // A link with nothing behind its writer is dropped, as is one whose source port can't be
        // described, so the result may be shorter than `ending` and an index into it is no channel
        // number.
        if (sources.empty()) continue;
        const CrossEnd& first = sources.front();
        const ph::PortRole role = kind == CrossKind::VoiceHold
                                      ? ph::PortRole{ph::VoiceHold{vantel_core::ids::Direction::Out, first.channel}}
                                      : ph::PortRole{ph::SongData{vantel_core::ids::Direction::Out, first.channel}};
        if (auto source = channel_source(world.panels, first.module, ph::PortHandle{first.module, role}))
            found.emplace_back(to.channel, std::move(*source));
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ChannelSource> out;
    out.reserve(found.size());
    for (auto& [channel, source] : found) out.push_back(std::move(source));
    return out;
}

}  // namespace

Carrying carried_by(const world::World& world, ModuleId transmitter) {
    Carrying out;
    const Patch patch{world.registry, world.cords, world.teleports};
    for (const CordId& c : world.cords.signal_cords_for_module(transmitter)) {
        // The port becomes an 8-bit key below, so one above 255 is skipped: 256 would turn into 0
        // and overwrite channel 0's description.
        if (c.dst.module_id != transmitter || c.dst.port_idx.value > 0xff) continue;
        const auto source = effective_source(patch, c.src);
        if (!source) continue;
        auto described = channel_source(world.panels, source->module_id,
                                        ph::PortHandle{source->module_id, ph::SignalOut{source->port_idx.value}});
        if (!described) continue;
        out.signals.insert_or_assign(static_cast<std::uint8_t>(c.dst.port_idx.value), std::move(*described));
    }
    number_collisions(out.signals);

    const SideLinks links{world.registry, world.teleports, world.voice_hold_links, world.song_coupling};
    std::vector<CrossPair> voice_holds;
    for (const CrossPair& link : world.voice_hold_links)
        if (link.second.module == transmitter) voice_holds.push_back(link);
    out.voice_holds = carried_sides(world, links, voice_holds, CrossKind::VoiceHold);
    std::vector<CrossPair> songs;
    for (const CrossPair& link : world.song_coupling.links())
        if (link.second.module == transmitter) songs.push_back(link);
    // carried_sides keeps the order found within a channel, so sorting first makes the result
    // independent of the order links() gives, and unchanged links don't read as a change in
    // sync_teleports.
    std::sort(songs.begin(), songs.end());
    out.song_data = carried_sides(world, links, songs, CrossKind::SongData);
    return out;
}

void sync_teleports(world::World& world, config::placement::CollisionPolicy policy, fonts::Fonts* fonts) {
    std::vector<ModuleId> transmitters = world.registry.ids_of(ModuleDiscriminants::TeleTx);
    std::map<ModuleId, Carrying> carried;
    // Every transmitter gets an entry, even one that carries nothing, so a failed lookup in
    // `carried` means there is no such transmitter now.
    for (ModuleId tx : transmitters) carried.emplace(tx, carried_by(world, tx));
    std::map<ModuleId, ModuleId> links;
    // The search relies on ids_of answering in ascending order. A reception whose transmitter is
    // gone gets no link here but stays in world.receptions.
    for (const auto& [rx, tx] : world.receptions.map())
        if (std::binary_search(transmitters.begin(), transmitters.end(), tx)) links.emplace(rx, tx);

    // A module is compared with the transmitter it listened to before, so a receiver just
    // retuned or untuned is rebuilt by its own edit, not here.
    std::vector<ModuleId> changed;
    for (const auto& [id, entry] : world.registry.entries()) {
        const Carrying* was = world.teleports.carrying(id);
        ModuleId key = id;
        if (auto tx = world.teleports.transmitter_of(id))
            key = *tx;
        else if (auto link = links.find(id); link != links.end())
            key = link->second;
        // If transmitter 2 was removed, its receiver 5 still has 2 as its key from the old map;
        // the lookup finds nothing, `is` is null while `was` is not, and 5 is rebuilt.
        const auto now = carried.find(key);
        const Carrying* is = now == carried.end() ? nullptr : &now->second;
        if ((was == nullptr) != (is == nullptr) || (was != nullptr && *was != *is)) changed.push_back(id);
    }
    std::sort(changed.begin(), changed.end());

    world.teleports.replace(std::move(transmitters), std::move(carried), std::move(links));
    for (ModuleId id : changed) world::rematerialize(world, id, policy, fonts);
}

}  // namespace vantel::teleport
