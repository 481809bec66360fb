#pragma once
// Where a dragged cord can land: the port under the pointer that faces the other way, found on
// the panel the pointer is over as it is drawn, and the drawn end of a port. Pure geometry over
// the panels as they stand.
#include <cstdint>
#include <optional>

#include "vantel/cord/port.hpp"
#include "vantel/cord/port_handle.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel_core/ids.hpp"

namespace vantel::canvas::cord_target {

using graphics::Point;
using vantel_core::ids::Direction;
using vantel_core::ids::ModuleId;
using widgets::port_handle::PortHandle;

// A signal output, or a voice-hold or song-data port facing out.
bool is_output_end(const PortHandle& handle);

// The port's drawn end on the canvas: the panel's position plus the port's place as it is drawn
// now (its slide included), with the way it faces. None on an unplaced panel.
std::optional<cord::CordPort> drawn_end(const layout::module_panel::ModulePanel& panel, const PortHandle& handle);

// The port under `q` (canvas units) that can take a cord dragged from `dragged`: on the topmost
// placed panel whose rectangle holds `q` (the one drawn and hovered on top), the first shown port
// facing the other way whose end or label row holds `q`, as the hover finds ports. Kinds are not
// compared: the attach judges them.
std::optional<PortHandle> cord_drop_target(const layout::module_panel::PanelMap& panels, const PortHandle& dragged,
                                           Point q);

// The handle of the panel's first drawn signal port numbered `port` that faces `direction`.
std::optional<PortHandle> signal_port(const layout::module_panel::ModulePanel& panel, std::uint64_t port,
                                      Direction direction);
// The drawn end of module `module`'s signal port `port` facing `direction`: its first such drawn
// port. None without the panel, a placed one, or such a port.
std::optional<cord::CordPort> port_end(const layout::module_panel::PanelMap& panels, ModuleId module,
                                       std::uint64_t port, Direction direction);

}  // namespace vantel::canvas::cord_target
