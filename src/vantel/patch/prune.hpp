#pragma once
// Cords whose ends a module's panel no longer declares are taken out before the graph is built:
// a panel rebuilt with fewer ports (a smaller bank, a mode without an input) leaves no cord
// hanging from a port that is gone.
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "vantel/config/collision_policy.hpp"
#include "vantel/cord/store.hpp"
#include "vantel/layout/descriptor.hpp"
#include "vantel/patch/world.hpp"
#include "vantel_core/ids.hpp"

namespace vantel::fonts {
class Fonts;
}

namespace vantel::prune {

using cord::CrossPair;
using vantel_core::ids::CordId;
using vantel_core::ids::Direction;
using vantel_core::ids::ModuleId;

// What a panel declaration offers cords: its signal ports by number and direction, and its
// voice-hold and song-data ports by direction and channel.
struct DeclaredPorts {
    std::set<std::pair<std::uint64_t, Direction>> signal;
    std::set<std::pair<Direction, std::uint8_t>> voice_hold;
    std::set<std::pair<Direction, std::uint8_t>> song_data;

    static DeclaredPorts of(const layout::descriptor::PanelDescriptor& declaration);
};

// Every panel's declared ports, by module; a panel not yet built has no entry.
using Declared = std::map<ModuleId, DeclaredPorts>;
Declared declared_ports(const layout::module_panel::PanelMap& panels);

// The signal cords with an end on a port its module does not declare, in id order. An end whose
// module has no entry never fails.
std::vector<CordId> orphaned_signals(const cord::CordStore& cords, const Declared& declared);
// The same for the voice-hold and the song-data cords, each in key order.
struct CrossedOrphans {
    std::vector<CrossPair> voice_hold;
    std::vector<CrossPair> song_data;
    bool empty() const { return voice_hold.empty() && song_data.empty(); }
};
CrossedOrphans crossed_orphans(const cord::CordStore& cords, const Declared& declared);

// Takes every orphaned cord out, rebuilds the panels it touched (placed again under `policy`
// when their footprint changed) and the teleports, and looks again, since a rebuilt panel may
// orphan more, until none is left. Answers how many cords went.
std::size_t prune_orphaned_cords(world::World& world, config::placement::CollisionPolicy policy,
                                 fonts::Fonts* fonts = nullptr);

}  // namespace vantel::prune
