#include "vantel/layout/panel_map.hpp"

namespace vantel::layout::module_panel {
namespace {
std::uint8_t code(Direction d) { return d == Direction::In ? 0 : 1; }
constexpr float kCellUnits = 32.0f;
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

std::optional<graphics::Point> ModulePanel::pos() const {
    using P = PanelPlacement;
    if (const auto* s = std::get_if<P::Settled>(&placement.v))
        return graphics::Point{static_cast<float>(s->cell.x) * kCellUnits, static_cast<float>(s->cell.y) * kCellUnits};
    if (const auto* d = std::get_if<P::Dragging>(&placement.v)) return graphics::Point{d->x, d->y};
    if (const auto* l = std::get_if<P::Landing>(&placement.v)) return graphics::Point{l->x.value, l->y.value};
    return std::nullopt;
}

std::optional<graphics::Rect> ModulePanel::rect() const {
    const auto p = pos();
    if (!p) return std::nullopt;
    return graphics::Rect{p->x, p->y, layout.outer[0], layout.outer[1]};
}

}  // namespace vantel::layout::module_panel
