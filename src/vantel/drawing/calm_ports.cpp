/*
 * Answers where a cord meets a panel, using the panel's stored layout. CalmPanels looks a module
 * up and wraps its panel in a CalmPorts, which then gives the panel's origin and a port's position
 * and normal. Both hold references to the panels without owning them, so results must not outlive
 * the map's entries.
 */
#include "vantel/drawing/calm_ports.hpp"

#include <variant>

#include "vantel/drawing/canvas.hpp"

namespace vantel::drawing {

namespace {

namespace ph = widgets::port_handle;

struct PortKey {
    std::uint8_t kind = 0;       // 0 signal, 1 voice hold, 2 song data
    std::uint8_t direction = 0;  // 0 input, 1 output
    std::uint64_t index = 0;
};

std::uint8_t code(vantel_core::ids::Direction d) { return d == vantel_core::ids::Direction::Out ? 1 : 0; }

// Reduces a port role to the three numbers a descriptor's port declaration is matched by. An input
// on signal port 2 becomes {0, 0, 2}.
PortKey key_of(const ph::PortRole& role) {
    return std::visit(
        [](const auto& r) -> PortKey {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, ph::SignalOut>) {
                return {0, 1, r.port};
            } else if constexpr (std::is_same_v<T, ph::SignalIn>) {
                return {0, 0, r.port};
            } else if constexpr (std::is_same_v<T, ph::VoiceHold>) {
                return {1, code(r.direction), r.channel};
            } else {
                return {2, code(r.direction), r.channel};
            }
        },
        role);
}

}  // namespace

std::optional<graphics::Point> CalmPorts::origin() const { return panel_origin(*panel_); }

cord::CordPort CalmPorts::motion_for(const ph::PortHandle& handle) const {
    const PortKey key = key_of(handle.role);
    if (const auto* descriptor = panel_->descriptor()) {
        const auto& decls = descriptor->ports;
        // Declarations and laid-out ports are paired by index; the second bound covers a layout
        // with fewer ports than the descriptor.
        for (std::size_t i = 0; i < decls.size() && i < panel_->layout_cache.ports.size(); ++i) {
            const auto& d = decls[i];
            if (d.kind != key.kind || d.direction != key.direction || d.index != key.index) continue;
            const auto& l = panel_->layout_cache.ports[i];
            return {{l.calm_position[0], l.calm_position[1]}, {l.normal[0], l.normal[1]}};
        }
    }
    // On a panel 96 by 64 an output falls back to (96, 32) facing right, an input to (0, 32)
    // facing left.
    const auto& outer = panel_->layout_cache.outer;
    const bool out = key.direction == 1;
    return {{out ? outer[0] : 0.0f, outer[1] * 0.5f}, {out ? 1.0f : -1.0f, 0.0f}};
}

CalmPanels::Found CalmPanels::find(vantel_core::ids::ModuleId id) const {
    auto it = panels_.find(id);
    // An empty Found equals end(), as the comparison looks only at whether an entry is present.
    if (it == panels_.end()) return {};
    return Found(CalmPorts(it->second));
}

}  // namespace vantel::drawing
