#pragma once
// The teleport map is derived from the coupling, the cords into every transmitter and the source
// modules' panels: which transmitters there are, who listens to whom, and where each carried
// channel's signal really comes from. It is derived again at the start of every recomputation
// and after an edit that a receiver's ports must follow at once.
#include <optional>

#include "vantel/config/collision_policy.hpp"
#include "vantel/cord/port_handle.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/layout_ctx.hpp"

namespace vantel::fonts {
class Fonts;
}
namespace vantel::world {
struct World;
}

namespace vantel::teleport {

using vantel_core::ids::ModuleId;

// How the port is declared on the module's panel: its tag, its help, its glyph, and the module's
// title. None without a panel or without such a port.
std::optional<vantel_dsp::layout_ctx::ChannelSource> channel_source(const layout::module_panel::PanelMap& panels,
                                                                    ModuleId module,
                                                                    const widgets::port_handle::PortHandle& port);

// What the transmitter carries under the current map: a channel whose source resolves to nothing
// is left out.
vantel_dsp::layout_ctx::Carrying carried_by(const world::World& world, ModuleId transmitter);

// Derives the map again and rebuilds the panel of every module whose carried channels changed,
// re-placing it under `policy` when its footprint changed. `fonts` measures the rebuilt panels.
void sync_teleports(world::World& world,
                    config::placement::CollisionPolicy policy = config::placement::CollisionPolicy::FindFree,
                    fonts::Fonts* fonts = nullptr);

}  // namespace vantel::teleport
