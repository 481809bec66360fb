#include "vantel/layout/panel_map.hpp"

namespace vantel::layout::module_panel {
namespace {
std::uint8_t code(Direction d) { return d == Direction::In ? 0 : 1; }
}  // namespace

std::vector<std::uint64_t> ModulePanel::signal_ports(Direction d) const {
    std::vector<std::uint64_t> out;
    if (!description) return out;
    for (const auto& p : description->ports)
        if (p.kind == 0 && p.direction == code(d)) out.push_back(p.index);
    return out;
}

std::optional<std::uint64_t> ModulePanel::trunk(Direction d) const {
    if (!description) return std::nullopt;
    for (const auto& p : description->ports)
        if (p.kind == 0 && p.direction == code(d) && p.primary) return p.index;
    return std::nullopt;
}

const layout::descriptor::PortDecl* ModulePanel::signal_port(Direction d, std::uint64_t index) const {
    if (!description) return nullptr;
    for (const auto& p : description->ports)
        if (p.kind == 0 && p.direction == code(d) && p.index == index) return &p;
    return nullptr;
}

}  // namespace vantel::layout::module_panel
