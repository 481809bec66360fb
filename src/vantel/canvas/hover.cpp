#include "vantel/canvas/hover.hpp"

#include <algorithm>
#include <cmath>

namespace vantel::canvas::hover {

namespace {

using layout::module_panel::ModulePanel;
using vantel_panel_decl::orient::Edge;

constexpr float kPortReach = 8.0f;
constexpr float kSectionWedge = 12.0f;

// Closed on every side: a pointer on a panel's very edge is over the panel.
bool holds_closed(const Rect& r, Point p) { return p.x >= r.x && p.x <= r.right() && p.y >= r.y && p.y <= r.bottom(); }

// The legs measured from a corner of the triangle: both at least 0 and their sum within `legs`.
bool in_wedge(float along, float down, float legs) { return along >= 0.0f && down >= 0.0f && along + down <= legs; }

std::optional<Hover> menu_row_at(std::span<const std::vector<MenuRowBox>> levels, Point px) {
    for (std::size_t level = levels.size(); level-- > 0;) {
        const auto& rows = levels[level];
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (rows[row].hoverable && rows[row].rect.contains(px.x, px.y)) return Hover{Hover::MenuRow{level, row}};
    }
    return std::nullopt;
}

Hover on_panel(ModuleId id, const ModulePanel& panel, Point local) {
    (void)panel;
    (void)local;
    // The tests of the panel's parts, in the order that settles overlaps: a knob over anything
    // under it, the other widgets (a display's grip after the display itself), then buttons, belt
    // widgets, ports (`port_part_at`), the resize corner (`in_resize_corner`) and the section
    // corners (`section_corner_at`). Panels carry no live widgets, drawn ports, resize spec or
    // section corners yet: each test joins here, in that order, when its part does.
    return Hover{Hover::PanelBody{id}};
}

}  // namespace

std::optional<ModuleId> Hover::module() const {
    if (const auto* b = std::get_if<PanelBody>(&v)) return b->module;
    if (const auto* i = std::get_if<PanelItem>(&v)) return i->module;
    return std::nullopt;
}

const HoveredWidget* Hover::item() const {
    const auto* i = std::get_if<PanelItem>(&v);
    return i ? &i->item : nullptr;
}

Hover detect_hover(const HoverInput& in) {
    if (in.over_theme_picker) return {};
    const Point px{in.pointer.x * in.zoom, in.pointer.y * in.zoom};
    if (auto row = menu_row_at(in.menu, px)) return *row;
    const Point at{in.pan.x + in.pointer.x, in.pan.y + in.pointer.y};
    // Panels are drawn in ascending id order, so the one on top is found first from the end.
    for (auto it = in.panels.rbegin(); it != in.panels.rend(); ++it) {
        const auto rect = it->second.rect();
        if (!rect || !holds_closed(*rect, at)) continue;
        return on_panel(it->first, it->second, {at.x - rect->x, at.y - rect->y});
    }
    return {};
}

std::optional<PortPart> port_part_at(const PortPlace& port, Point p) {
    if (std::hypot(p.x - port.e.x, p.y - port.e.y) <= kPortReach) return PortPart::Port;
    switch (widgets::port::row_part_of(p, {port.e, port.d}, port.labelled, port.attenuated)) {
        case widgets::port::RowPart::Label: return PortPart::Port;
        case widgets::port::RowPart::Attenuator: return PortPart::Badge;
        case widgets::port::RowPart::None: break;
    }
    return std::nullopt;
}

bool in_resize_corner(Point local, std::array<float, 2> size, float wedge, bool at_top) {
    const float down = at_top ? local.y : size[1] - local.y;
    return in_wedge(size[0] - local.x, down, wedge);
}

std::optional<std::uint8_t> section_corner_at(Point local, float width, vantel_panel_decl::edge_set::EdgeSet edges) {
    const bool lead = edges.contains(Edge::LeadSide);
    if ((lead || edges.contains(Edge::Head)) && in_wedge(local.x, local.y, kSectionWedge)) return 0;
    if ((lead || edges.contains(Edge::Tail)) && in_wedge(width - local.x, local.y, kSectionWedge)) return 1;
    return std::nullopt;
}

}  // namespace vantel::canvas::hover
