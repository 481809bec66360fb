#pragma once
// What the engine learns of the patch's songs after every rebuild: each consumer's tracks, and
// for every transport group (consumers fed by one song source) one shared transport cue with at
// most one driving Arranger. UI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "vantel_core/ids.hpp"

namespace vantel::registry {
class ModuleRegistry;
}

namespace vantel::song_ops {

using vantel_core::ids::CrossEnd;
using vantel_core::ids::ModuleId;

// (source module, source channel, consumer module) of one song link.
using SongLink = std::tuple<ModuleId, std::uint8_t, ModuleId>;
// The module that really provides the song behind a source end (through teleport receivers).
using Behind = std::function<ModuleId(const CrossEnd&)>;

// Consumer to its group's key, the group's smallest consumer: consumers fed by the same source.
std::map<ModuleId, ModuleId> transport_groups(const std::vector<SongLink>& links, const Behind& behind);

// Group key to its driver: the group's Arranger of the smallest id. Clocks never drive.
std::map<ModuleId, ModuleId> transport_drivers(const std::map<ModuleId, ModuleId>& groups,
                                               const registry::ModuleRegistry& registry);

}  // namespace vantel::song_ops
