/*
 * Adds, finds and removes the voice-hold and song-data links between modules, and removes signal
 * cords along with them. A side link is held twice, as a drawn cord in the cord store and as a
 * record in the world's song coupling or voice-hold links, and store_crossed and unstore change
 * the two together. couple_cross stores a link before it knows where the cord ends, looks up the
 * ports, then either places the cord or takes the link out again. cross_attach and crossed_ends
 * only read.
 */
#include "vantel/patch/side_links.hpp"

#include <string_view>
#include <variant>

#include "vantel/cord/tuning.hpp"
#include "vantel/patch/teleport_sync.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel_core/log.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::world {

namespace ph = widgets::port_handle;

namespace {

constexpr std::string_view kTarget = "vantel::input::cords";

// The role holds one alternative, so asking for the wrong kind yields a null pointer, which the
// lambda turns into no match.
bool is_kind(const widgets::port::VisualRole& role, CrossKind kind, Direction direction, std::uint8_t channel) {
    const auto matches = [&](const auto* side) {
        return side != nullptr && side->direction == direction && side->channel == channel;
    };
    return kind == CrossKind::VoiceHold ? matches(std::get_if<ph::VoiceHold>(&role))
                                        : matches(std::get_if<ph::SongData>(&role));
}

bool is_tx(const World& world, ModuleId id) {
    return world.registry.is(id, vantel_dsp::modules::ModuleDiscriminants::TeleTx);
}

// The reverse of store_crossed. Removing just the cord would leave the modules coupled with
// nothing drawn between them.
void unstore(World& world, const CrossPair& ends, CrossKind kind) {
    cord::CordsManipulator manipulator(world.cords, world.wiring);
    if (kind == CrossKind::SongData) {
        manipulator.remove_sd(ends);
        world.song_coupling.detach(ends.first, ends.second);
    } else {
        manipulator.remove_vh(ends);
        world.voice_hold_links.erase(ends);
    }
}

}  // namespace

std::optional<CrossPort> cross_port(const std::map<ModuleId, layout::module_panel::ModulePanel>& panels,
                                    ModuleId module, std::uint8_t channel, CrossKind kind, Direction direction) {
    auto panel = panels.find(module);
    if (panel == panels.end()) return std::nullopt;
    for (const widgets::port::VisualInstance& port : panel->second.ports) {
        if (!is_kind(port.role, kind, direction, channel)) continue;
        const PortHandle handle = panel->second.handle_for(port);
        // The handle's position is relative to the panel, so the origin is added: a port at (8,
        // 12) on a panel at (100, 40) ends its cord at (108, 52). A panel without an origin counts
        // as standing at (0, 0).
        const graphics::Point origin = panel->second.origin().value_or(graphics::Point{0.0f, 0.0f});
        const cord::CordPort at = panel->second.motion_for(handle);
        return CrossPort{handle, cord::CordPort{{origin.x + at.position.x, origin.y + at.position.y}, at.direction}};
    }
    return std::nullopt;
}

// The direction is fixed by the argument order: `from` must show an output of this kind and `to`
// an input, or there is no answer. Nothing is stored, so it can be asked before a link exists.
std::optional<CrossAttach> cross_attach(const World& world, const CrossEnd& from, const CrossEnd& to, CrossKind kind,
                                        const cord::RouteTuning& tuning) {
    const auto out = cross_port(world.panels, from.module, from.channel, kind, Direction::Out);
    const auto in = cross_port(world.panels, to.module, to.channel, kind, Direction::In);
    if (!out || !in) return std::nullopt;
    return CrossAttach{out->handle, in->handle, cord::Cord::make(out->end, in->end, tuning)};
}

bool couple_cross(World& world, const CrossEnd& from, const CrossEnd& to, CrossKind kind,
                  const cord::RouteTuning* tuning, fonts::Fonts* fonts) {
    const CrossPair ends{from, to};
    // Both ends of the first cord sit at this default point, a placeholder until the ports can be
    // looked up.
    const cord::CordPort origin{};
    const auto routed = [&](const cord::CordPort& a, const cord::CordPort& b) {
        return tuning ? cord::Cord::make(a, b, *tuning) : cord::Cord{a, b, 1.0f, {}};
    };
    // The link goes in first: a transmitter shows a side port only for a link ending on it.
    store_crossed(world, ends, kind, routed(origin, origin));
    // Set before the outcome is known, so it stays set when the link is taken out again.
    world.positions_dirty = true;
    const bool relays = is_tx(world, to.module);
    // This must come between storing the link and looking up the ports, since the sync is what
    // gives the transmitter its side port.
    if (relays) teleport::sync_teleports(world, config::placement::CollisionPolicy::FindFree, fonts);

    const auto out = cross_port(world.panels, from.module, from.channel, kind, Direction::Out);
    const auto in = cross_port(world.panels, to.module, to.channel, kind, Direction::In);
    if (!out || !in) {
        unstore(world, ends, kind);
        // A second sync, after the link is gone, so that the transmitter does not keep a port made
        // for it.
        if (relays) teleport::sync_teleports(world, config::placement::CollisionPolicy::FindFree, fonts);
        VANTEL_WARN(kTarget, "couple_cross: no {} port for {}:{} -> {}:{}", cord::to_string(kind), from.module.value,
                    from.channel, to.module.value, to.channel);
        return false;
    }
    // Only the cord is inserted again, now between the real port positions; the link's record was
    // already made by store_crossed.
    cord::CordsManipulator manipulator(world.cords, world.wiring);
    if (kind == CrossKind::SongData)
        manipulator.insert_sd(ends, routed(out->end, in->end));
    else
        manipulator.insert_vh(ends, routed(out->end, in->end));
    return true;
}

// Both end modules of each listed cord are reported, whether or not the store still held the cord.
// The dirty flag is set inside the loop, so an empty list leaves the world untouched. Teleports
// are not synced here.
std::set<ModuleId> remove_crossed(World& world, std::span<const CrossedCord> cords) {
    std::set<ModuleId> touched;
    cord::CordsManipulator manipulator(world.cords, world.wiring);
    for (const CrossedCord& c : cords) {
        world.positions_dirty = true;
        if (const auto* signal = std::get_if<CrossedCord::Signal>(&c.cord)) {
            touched.insert(signal->id.src.module_id);
            touched.insert(signal->id.dst.module_id);
            manipulator.remove_signal(signal->id);
        } else if (const auto* vh = std::get_if<CrossedCord::VoiceHold>(&c.cord)) {
            touched.insert(vh->ends.first.module);
            touched.insert(vh->ends.second.module);
            unstore(world, vh->ends, CrossKind::VoiceHold);
        } else if (const auto* sd = std::get_if<CrossedCord::SongData>(&c.cord)) {
            touched.insert(sd->ends.first.module);
            touched.insert(sd->ends.second.module);
            unstore(world, sd->ends, CrossKind::SongData);
        }
    }
    return touched;
}

// The positions are copied out, so the answer stays valid after the store changes. A cord the
// store does not hold gives none.
std::optional<std::pair<cord::Point, cord::Point>> crossed_ends(const cord::CordStore& store, const CrossedCord& c) {
    const cord::Cord* found = std::visit(
        [&](const auto& ref) -> const cord::Cord* {
            using T = std::decay_t<decltype(ref)>;
            if constexpr (std::is_same_v<T, CrossedCord::Signal>)
                return store.signal_get(ref.id);
            else if constexpr (std::is_same_v<T, CrossedCord::VoiceHold>)
                return store.vh_get(ref.ends);
            else
                return store.sd_get(ref.ends);
        },
        c.cord);
    if (found == nullptr) return std::nullopt;
    return std::pair{found->start.position, found->end.position};
}

void store_crossed(World& world, const CrossPair& ends, CrossKind kind, cord::Cord c) {
    cord::CordsManipulator manipulator(world.cords, world.wiring);
    if (kind == CrossKind::SongData) {
        manipulator.insert_sd(ends, std::move(c));
        world.song_coupling.attach(ends.first, ends.second);
    } else {
        manipulator.insert_vh(ends, std::move(c));
        world.voice_hold_links.insert(ends);
    }
}

}  // namespace vantel::world
