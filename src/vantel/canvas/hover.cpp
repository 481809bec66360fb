#include "vantel/canvas/hover.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/panel_draw.hpp"
#include "vantel_core/fatal.hpp"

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

// The rectangle of half extents (hx, hy) around `c`: closed, or open on every side.
bool in_box(Point p, Point c, float hx, float hy, bool closed) {
    const float dx = std::abs(p.x - c.x), dy = std::abs(p.y - c.y);
    return closed ? dx <= hx && dy <= hy : dx < hx && dy < hy;
}

Hover widget_item(ModuleId id, widgets::WidgetKey key) {
    return Hover{Hover::PanelItem{HoveredWidget{HoveredWidget::Widget{std::move(key)}}, id}};
}

// A body widget's own rectangle test; knobs and buttons have their own passes. A display is hit
// where it has a grip, a tracker's grid on its lane headers, a pad grid where a press would strike
// a pad or scroll; the arrangement matrix answers for itself in its own pass.
bool widget_hit(const widgets::widget::Widget& w, const ModulePanel& panel, Point local,
                const engine::ui_param_store::Settings* settings) {
    namespace wd = widgets;
    if (const auto* d = w.kind.get_if<wd::display::DisplayKind>()) {
        const Point corner = layout::module_panel::display_origin(w, {0.0f, 0.0f});
        // A tracker's grid is hit on its lane headers.
        if (const auto* grid = std::get_if<wd::tracker_pattern::TrackerPatternWidget>(&d->v)) {
            const auto* view =
                panel.view.display ? std::get_if<wd::tracker_pattern::TrackerView>(&panel.view.display->v) : nullptr;
            const Point centre{corner.x + grid->width / 2.0f, corner.y + grid->height / 2.0f};
            return view && grid->lane_header_at(*view, local.x, local.y, centre).has_value();
        }
        return settings && d->grip_at(local, corner, *settings, false);
    }
    if (const auto* grid = w.kind.get_if<wd::machine::MachineWidget>()) {
        const auto* machine =
            panel.view.display ? std::get_if<wd::machine::MachineView>(&panel.view.display->v) : nullptr;
        return machine &&
               grid->press_target(local, layout::module_panel::display_origin(w, {0.0f, 0.0f}), *machine).has_value();
    }
    const auto sized = [&](std::array<float, 2> size, float grow) {
        return in_box(local, w.centre, (size[0] + grow) / 2.0f, size[1] / 2.0f, true);
    };
    if (const auto* c = w.kind.get_if<wd::cycle_selector::CycleSelector>()) return sized(c->size(), 0.0f);
    if (const auto* n = w.kind.get_if<wd::number_spinner::NumberSpinner>()) return sized(n->size(), 0.0f);
    if (const auto* r = w.kind.get_if<wd::range::Range>()) return sized({r->width, r->height}, 0.0f);
    if (const auto* s = w.kind.get_if<wd::slider::Slider>()) return sized({s->width, s->height}, 0.0f);
    if (const auto* f = w.kind.get_if<wd::fader::Fader>()) return sized({f->width, f->height}, 8.0f);
    return false;
}

// A button's half extents; one sized by its content needs the fonts to be measured.
std::optional<widgets::button::HalfExtents> button_half(const widgets::button::Button& b, fonts::Fonts* fonts,
                                                        float zoom) {
    if (!b.sized_by_content) return b.half;
    if (fonts == nullptr) return std::nullopt;
    return b.effective_radius(*fonts, zoom);
}

// The first shown port whose end or label row holds the point, at its place as it is drawn: its
// motion's, else where it rests.
std::optional<Hover> port_hover(ModuleId id, const ModulePanel& panel, Point local) {
    namespace ph = widgets::port_handle;
    const auto logical = panel.logical_ports();
    for (const auto& port : panel.ports) {
        if (!port.shown) continue;
        const ph::PortHandle handle = layout::module_panel::handle_from_role(port, logical, id);
        const auto* motion = panel.view.motions.get(handle);
        const widgets::port::Place place = motion ? widgets::port::Place{motion->position, motion->normal}
                                                  : widgets::port::Place{port.rest, port.rest_normal};
        const auto* atten = panel.atten_for(port);
        const auto part = port_part_at(port, place, atten != nullptr, local);
        if (!part) continue;
        if (*part == PortPart::Port) return Hover{Hover::PanelItem{HoveredWidget{HoveredWidget::Port{handle}}, id}};
        const auto* in = std::get_if<ph::SignalIn>(&handle.role);
        const auto* slot = in ? std::get_if<ph::MultiSlot>(&in->slot) : nullptr;
        if (slot == nullptr) vantel_core::fatal("an attenuated row has one");
        const CordId cord{slot->source, vantel_core::ids::InputAddr{id, {in->port}}};
        return Hover{Hover::PanelItem{HoveredWidget{HoveredWidget::AttenBadge{cord}}, id}};
    }
    return std::nullopt;
}

Hover on_panel(ModuleId id, const ModulePanel& panel, Point local, fonts::Fonts* fonts, float zoom,
               const engine::ui_param_store::UiParamStore* params) {
    namespace wd = widgets;
    // The tests of the panel's parts, in the order that settles overlaps: a knob over anything
    // under it, the other widgets, then buttons, belt widgets, ports, the resize corner and the
    // section corners.
    for (const auto& w : panel.widgets)
        if (const auto* k = w.kind.get_if<wd::knob::RotaryKnob>())
            if (std::hypot(local.x - w.centre.x, local.y - (w.centre.y - k->ring_offset)) <= k->radius)
                return widget_item(id, w.key);
    std::optional<engine::ui_param_store::Settings> settings;
    if (params) settings.emplace(*params, id);
    for (const auto& w : panel.widgets)
        if (widget_hit(w, panel, local, settings ? &*settings : nullptr)) return widget_item(id, w.key);
    // The matrix answers for its names, scroll controls and grid; the rest of it is panel body.
    for (const auto& w : panel.widgets)
        if (const auto* m = w.kind.get_if<wd::arrangement_matrix::ArrangementMatrixWidget>(); m && panel.view.matrix)
            if (!std::holds_alternative<wd::arrangement_matrix::MatrixTarget::Nothing>(
                    m->press_target(*panel.view.matrix, w.centre, local, {}).v))
                return widget_item(id, w.key);
    for (const auto& w : panel.widgets)
        if (const auto* b = w.kind.get_if<wd::button::Button>())
            if (const auto half = button_half(*b, fonts, zoom)) {
                const float grow = b->sized_by_content ? 4.0f : 0.0f;
                if (in_box(local, w.centre, half->rx + grow, half->ry + grow, true)) return widget_item(id, w.key);
            }
    const std::size_t belt = std::min(panel.belt_widgets.size(), panel.layout_cache.belt_slots.size());
    for (std::size_t i = 0; i < belt; ++i) {
        const auto& w = panel.belt_widgets[i];
        const Rect& slot = panel.layout_cache.belt_slots[i].rect;
        const Point c{slot.x + slot.w / 2.0f, slot.y + slot.h / 2.0f};
        bool hit = false;
        if (const auto* b = w.kind.get_if<wd::button::Button>()) {
            if (const auto half = button_half(*b, fonts, zoom)) hit = in_box(local, c, half->rx, half->ry, false);
        } else if (const auto* s = w.kind.get_if<wd::cycle_selector::CycleSelector>()) {
            hit = in_box(local, c, s->size()[0] / 2.0f, s->size()[1] / 2.0f, false);
        } else if (const auto* n = w.kind.get_if<wd::number_spinner::NumberSpinner>()) {
            hit = in_box(local, c, n->size()[0] / 2.0f, n->size()[1] / 2.0f, false);
        } else if (const auto* t = w.kind.get_if<wd::title::Title>(); t != nullptr && fonts != nullptr) {
            hit = t->is_point_inside(local.x, local.y, c.x, c.y, *fonts, zoom);
        }
        if (hit) return widget_item(id, w.key);
    }
    if (auto port = port_hover(id, panel, local)) return *port;
    if (panel.resize && in_resize_corner(local, panel.size, panel.resize->handle_size, panel.resize->mirrored))
        return Hover{Hover::PanelItem{HoveredWidget{HoveredWidget::ResizeCorner{}}, id}};
    if (panel.section)
        if (const auto corner = section_corner_at(local, panel.size[0], panel.section->edges))
            return Hover{Hover::PanelItem{HoveredWidget{HoveredWidget::SectionCorner{*corner, 1}}, id}};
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
    const auto top = topmost_panel_at(in.panels, at);
    if (!top) return {};
    const auto& panel = in.panels.at(*top);
    const auto rect = panel.rect();
    return on_panel(*top, panel, {at.x - rect->x, at.y - rect->y}, in.fonts, in.zoom, in.params);
}

std::optional<vantel_core::ids::ModuleId> topmost_panel_at(const layout::module_panel::PanelMap& panels, Point at) {
    // Panels are drawn in ascending id order, so the one on top is found first from the end.
    for (auto it = panels.rbegin(); it != panels.rend(); ++it)
        if (const auto rect = it->second.rect(); rect && holds_closed(*rect, at)) return it->first;
    return std::nullopt;
}

std::optional<PortPart> port_part_at(const widgets::port::VisualInstance& port, const widgets::port::Place& place,
                                     bool attenuated, Point p) {
    if (std::hypot(p.x - place.position.x, p.y - place.position.y) <= kPortReach) return PortPart::Port;
    switch (port.row_part_at(p.x, p.y, 0.0f, 0.0f, place, attenuated)) {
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
