/*
 * Finds which port a dragged cord would drop on, and where a port's cord end is drawn. Ports are
 * matched through handles built from each panel's drawn ports and its logical ports, with
 * is_output_end() deciding the side. Positions from motion_for() are relative to the panel, so
 * they are shifted by its origin on the way out, and the pointer is shifted the other way for hit
 * tests.
 */
#include "vantel/canvas/cord_target.hpp"

#include <variant>

#include "vantel/canvas/hover.hpp"

namespace vantel::canvas::cord_target {

namespace {

namespace ph = widgets::port_handle;
using layout::module_panel::ModulePanel;

bool holds_closed(const graphics::Rect& r, Point p) {
    return p.x >= r.x && p.x <= r.right() && p.y >= r.y && p.y <= r.bottom();
}

}  // namespace

// Signal roles carry their direction in their type; any other role must have a direction member,
// or this does not compile.
bool is_output_end(const PortHandle& handle) {
    return std::visit(
        [](const auto& role) {
            using T = std::decay_t<decltype(role)>;
            if constexpr (std::is_same_v<T, ph::SignalOut>)
                return true;
            else if constexpr (std::is_same_v<T, ph::SignalIn>)
                return false;
            else
                return role.direction == Direction::Out;
        },
        handle.role);
}

std::optional<cord::CordPort> drawn_end(const ModulePanel& panel, const PortHandle& handle) {
    const auto origin = panel.pos();
    if (!origin) return std::nullopt;
    const widgets::port_dynamic::PortMotion at = panel.motion_for(handle);
    return cord::CordPort{{origin->x + at.position.x, origin->y + at.position.y}, at.normal};
}

std::optional<PortHandle> cord_drop_target(const layout::module_panel::PanelMap& panels, const PortHandle& dragged,
                                           Point q) {
    // A cord joins opposite ends, so a drag from an output looks for inputs and the reverse.
    const bool want_output = !is_output_end(dragged);
    // Panels are drawn in ascending id order: the one on top is the last that holds the point,
    // and a port it covers cannot be seen to take the drop.
    for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
        const ModulePanel& panel = it->second;
        const auto rect = panel.rect();
        if (!rect || !holds_closed(*rect, q)) continue;
        // With the panel at (100, 50), a pointer at (130, 70) becomes (30, 20), the frame that
        // port positions use.
        const Point local{q.x - rect->x, q.y - rect->y};
        const auto logical = panel.logical_ports();
        for (const auto& port : panel.ports) {
            if (!port.shown) continue;
            const PortHandle handle = layout::module_panel::handle_from_role(port, logical, it->first);
            if (is_output_end(handle) != want_output) continue;
            const widgets::port_dynamic::PortMotion at = panel.motion_for(handle);
            const widgets::port::Place place{at.position, at.normal};
            if (hover::port_part_at(port, place, panel.atten_for(port) != nullptr, local)) return handle;
        }
        // The search ends at the topmost panel under the point even when none of its ports fits;
        // going on would drop the cord on a hidden port beneath.
        return std::nullopt;
    }
    return std::nullopt;
}

// Unlike the drop search, this does not skip ports that are not shown. Roles other than the two
// signal ones match neither test and are passed over.
std::optional<PortHandle> signal_port(const ModulePanel& panel, std::uint64_t port, Direction direction) {
    if (!panel.layout) return std::nullopt;
    const auto logical = panel.logical_ports();
    for (const auto& drawn : panel.ports) {
        const PortHandle handle = layout::module_panel::handle_from_role(drawn, logical, panel.module);
        if (is_output_end(handle) != (direction == Direction::Out)) continue;
        if (const auto* out = std::get_if<ph::SignalOut>(&handle.role); out && out->port == port) return handle;
        if (const auto* in = std::get_if<ph::SignalIn>(&handle.role); in && in->port == port) return handle;
    }
    return std::nullopt;
}

// Gives nothing when the module has no panel, the panel has no layout or position, or no signal
// port matches both number and direction.
std::optional<cord::CordPort> port_end(const layout::module_panel::PanelMap& panels, ModuleId module,
                                       std::uint64_t port, Direction direction) {
    const auto seat = panels.find(module);
    if (seat == panels.end()) return std::nullopt;
    const auto handle = signal_port(seat->second, port, direction);
    return handle ? drawn_end(seat->second, *handle) : std::nullopt;
}

}  // namespace vantel::canvas::cord_target
