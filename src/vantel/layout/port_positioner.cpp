/*
 * Seats the ports of each panel on its edges and hands the resulting points to the panel's
 * motions. Each pass first indexes, from the cords, which modules lie at the far end of each port.
 * Panel by panel it then turns the cached layout, the directions to those modules and the
 * stretches blocked by belt widgets into pack items, and lets the packer choose edge and offset.
 * The scratch lists and the packer's results are reused from panel to panel, so warnings and
 * motions must be taken from them before the next panel is placed.
 */
#include "vantel/layout/port_positioner.hpp"

#include <fmt/format.h>

#include "vantel/cord/store.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/layout/pass.hpp"
#include "vantel/widgets/readout.hpp"
#include "vantel/widgets/title.hpp"
#include "vantel/widgets/widget.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"

namespace vantel::layout::port_positioner {

namespace {

namespace ph = widgets::port_handle;
using module_panel::ModulePanel;
using vantel_core::ids::Direction;
using vantel_panel_decl::orient::Edge;
using widgets::port_dynamic::PortMotion;
using widgets::port_pack::Blocked;
using widgets::port_pack::PackItem;
using widgets::port_pack::Placement;

constexpr std::string_view kTarget = "vantel::layout::port_positioner";

// How close to an end of its belt a widget blocks the edge met there, and how much room it keeps
// on its own edge beyond its extent.
constexpr float kCornerReach = 20.0f;
constexpr float kBeltClearance = 4.0f;

// Blocked stretches are kept per edge, so the enumerator's value serves as the index into them.
std::size_t at(Edge e) { return static_cast<std::size_t>(e); }

// Head lies at x = 0 and Tail at x = width, so an offset along either is a y; along the other two
// edges it is an x.
bool vertical(Edge e) { return e == Edge::Head || e == Edge::Tail; }

// The middle of the panel on the canvas; an unplaced panel stands at the origin.
graphics::Point centre_of(const ModulePanel& panel) {
    const graphics::Point p = panel.pos().value_or(graphics::Point{0.0f, 0.0f});
    return {p.x + panel.size[0] / 2.0f, p.y + panel.size[1] / 2.0f};
}

// The stretches one belt widget blocks: its edge over its extent widened on both sides, and the
// edge met at either end of the belt over the belt's depth when the widget comes within reach of
// that end. A belt on a vertical edge runs along y, so its ends meet the top and bottom edges.
void block_belt(Blocked& blocked, Edge edge, const graphics::Rect& slot, float e, float width, float height) {
    // Written as a negation so that a NaN extent is turned away along with zero and negative ones.
    // A widget without a measured width arrives here as 0 and blocks nothing.
    if (!(e > 0.0f)) return;
    const bool down = vertical(edge);
    const float centre = down ? slot.y + slot.h / 2.0f : slot.x + slot.w / 2.0f;
    const float length = down ? height : width;
    // The belt's depth, measured across its run. For a belt on a vertical edge this is an x
    // interval, which is just what the offsets on the top and bottom edges are measured in.
    const float cross0 = down ? slot.x : slot.y;
    const float cross1 = cross0 + (down ? slot.w : slot.h);
    const float start = centre - e, end = centre + e;
    if (cross1 > cross0) {
        // A widget hanging over the start counts while its far end is still within reach. With a
        // centre of 30 and a half extent of 15, start is 15, which is under 20, so the edge met at
        // the start is blocked over the belt's depth.
        const bool near_start = start >= 0.0f ? start < kCornerReach : end > -kCornerReach;
        // The same test mirrored. On a belt 200 long, a widget centred at 170 with half extent 15
        // ends at 185, past 180, and so blocks the edge met at the far end.
        const bool near_end = start >= length ? start - length < kCornerReach : end > length - kCornerReach;
        if (near_start) blocked[at(down ? Edge::LeadSide : Edge::Head)].push_back({cross0, cross1});
        if (near_end) blocked[at(down ? Edge::TrailSide : Edge::Tail)].push_back({cross0, cross1});
    }
    // The widget's own edge is blocked even when the belt has no depth. Centre 30 and half extent
    // 15 give the stretch 11 to 49.
    blocked[at(edge)].push_back({start - kBeltClearance, end + kBeltClearance});
}

}  // namespace

// Appends without sorting, so look-ups must wait until build has ordered the entries by hash.
void FarEnds::add(const PortHandle& at, ModuleId far) { entries_.push_back({std::hash<PortHandle>{}(at), at, far}); }

// Rebuilds the index from nothing. Every cord is entered under the handles of both its ends, so a
// port with several cords gets several entries; the signal input end is left out when its panel is
// not in the map.
void FarEnds::build(const cord::CordStore& cords, const PanelMap& panels) {
    entries_.clear();
    cords.iter_all([&](const cord::CordRef& ref, const cord::Cord&) {
        if (const auto* s = std::get_if<cord::CordRef::Signal>(&ref.ref)) {
            const vantel_core::ids::CordId& id = *s->id;
            add(PortHandle{id.src.module_id, ph::SignalOut{id.src.port_idx.value}}, id.dst.module_id);
            const auto to = panels.find(id.dst.module_id);
            if (to == panels.end()) return;
            // The handle must match the one the panel makes for its port. An input that takes many
            // cords has one handle per source, so each of its ports finds its own far end, while a
            // plain input has a single handle whatever feeds it.
            ph::InputSlot slot = ph::SingleSource{};
            if (to->second.input_is_multi(id.dst.port_idx.value)) slot = ph::MultiSlot{id.src};
            add(PortHandle{id.dst.module_id, ph::SignalIn{id.dst.port_idx.value, slot}}, id.src.module_id);
        } else if (const auto* v = std::get_if<cord::CordRef::VoiceHold>(&ref.ref)) {
            const auto& [out, in] = *v->ends;
            add(PortHandle{out.module, ph::VoiceHold{Direction::Out, out.channel}}, in.module);
            add(PortHandle{in.module, ph::VoiceHold{Direction::In, in.channel}}, out.module);
        } else if (const auto* d = std::get_if<cord::CordRef::SongData>(&ref.ref)) {
            const auto& [out, in] = *d->ends;
            add(PortHandle{out.module, ph::SongData{Direction::Out, out.channel}}, in.module);
            add(PortHandle{in.module, ph::SongData{Direction::In, in.channel}}, out.module);
        }
    });
    // Equal hashes side by side is all a look-up needs; the order among them does not matter.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
}

// Half the widget's width at scale 1, since the caller blocks that much on either side of the
// slot's centre. Kinds that are neither readout nor title are measured on every call.
float Positioner::half_extent(const widgets::widget::WidgetKind& widget, fonts::Fonts& fonts) {
    // Readouts and titles lay their text out to measure it: the widths are kept by text.
    Widths* widths = nullptr;
    std::string_view text;
    if (const auto* r = widget.get_if<widgets::readout::Readout>()) {
        widths = &readout_widths_;
        text = r->template_text();
    } else if (const auto* t = widget.get_if<widgets::title::Title>()) {
        widths = &title_widths_;
        text = t->displayed();
    }
    if (widths != nullptr)
        if (const auto found = widths->find(text); found != widths->end()) return found->second;
    // A kind that does not flow has no extent and yields 0, which later blocks nothing; for a
    // title or readout that 0 is remembered too.
    const float half = pass::belt_content_extent(widget, fonts).value_or(0.0f) / 2.0f;
    if (widths != nullptr) widths->emplace(std::string(text), half);
    return half;
}

// Builds one pack item per visual port, in the order of panel.ports, with handles_ kept in step.
// Callers rely on that shared index to match placements, handles and ports.
std::span<const Placement> Positioner::place_panel(const ModulePanel& panel, const FarEnds& far, const PanelMap& panels,
                                                   fonts::Fonts* fonts) {
    const cache::LayoutCache& cache = panel.layout_cache;
    const graphics::Point c = centre_of(panel);
    items_.clear();
    handles_.clear();
    for (const widgets::port::VisualInstance& port : panel.ports) {
        // The handle checks the logical index and the role against the logical port.
        handles_.push_back(panel.handle_for(port));
        VANTEL_ASSERT(
            port.logical_idx < cache.ports.size(),
            fmt::format("logical_idx {} out of range (logical_meta len = {})", port.logical_idx, cache.ports.size()));
        // Layouts are looked up by logical port, whereas items_ and handles_ follow the visual
        // order, so the two indices must not be mixed.
        const cache::PortLayout& l = cache.ports[port.logical_idx];
        PackItem item;
        if (l.gap) {
            item.size_mode = widgets::port_pack::kExplicitFootprint;
            item.footprint = *l.gap;
        }
        // A port bounded by the whole panel keeps the item's default region.
        if (l.bounds.kind != cache::PortBounds::Kind::Panel) {
            item.region_kind = static_cast<std::uint32_t>(l.bounds.kind);
            item.region = l.bounds.rect;
        }
        item.anchor = l.along_code;
        item.fraction = l.along_fraction;
        vectors_.clear();
        // One vector per cord whose far panel exists, from centre to centre: from (100, 50) to
        // (300, 50) gives (200, 0). Far modules without a panel are passed over.
        far.for_each(handles_.back(), [&](ModuleId m) {
            const auto other = panels.find(m);
            if (other == panels.end()) return;
            const graphics::Point o = centre_of(other->second);
            vectors_.push_back({o.x - c.x, o.y - c.y});
        });
        // An unconnected port, or one whose far panels are all missing, keeps the declared
        // ranking; otherwise the edges are ranked anew by the directions of its cords.
        const cache::EdgeRanking ranking = vectors_.empty() ? l.ranking : l.ranking.facing(vectors_);
        item.edge_count = ranking.count();
        for (std::uint32_t i = 0; i < ranking.count(); ++i) item.edges[i] = ranking[i];
        item.has_atten = panel.atten_for(port) != nullptr;
        items_.push_back(item);
    }

    // Cleared before the fonts check, so that without fonts no stretches of the previous panel
    // carry over and belts block nothing.
    for (auto& b : blocked_) b.clear();
    if (fonts != nullptr) {
        // Widgets and slots are paired by index, and the shorter list sets the limit.
        const std::size_t n = std::min(panel.belt_widgets.size(), cache.belt_slots.size());
        for (std::size_t i = 0; i < n; ++i) {
            const cache::BeltSlotLayout& slot = cache.belt_slots[i];
            block_belt(blocked_, slot.edge, slot.rect, half_extent(panel.belt_widgets[i].kind, *fonts), panel.size[0],
                       panel.size[1]);
        }
    }
    return packer_.pack(items_, blocked_, panel.size[0], panel.size[1], cache.labels_cramped);
}

// Must run right after place_panel for the same panel, because it reads the packer's unseated list
// and items_. A panel whose ports all found room is forgotten, so a later failure is reported
// again.
void Positioner::warn_once(const ModulePanel& panel) {
    const auto left = packer_.unseated();
    if (left.empty()) {
        warned_.erase(panel.module);
        return;
    }
    // The warning repeats when the incarnation, the port count or the first unseated port changes;
    // the same failure met pass after pass stays quiet.
    const Warned now{panel.incarnation, panel.ports.size(), left.front()};
    const auto [seen, fresh] = warned_.try_emplace(panel.module, now);
    if (!fresh && seen->second == now) return;
    seen->second = now;
    const PackItem& item = items_[left.front()];
    // Just the first edge_count entries of edges were filled in, so the rest must not enter the
    // ranking.
    const cache::EdgeRanking ranking =
        cache::EdgeRanking::make(std::vector<Edge>(item.edges.begin(), item.edges.begin() + item.edge_count));
    const std::string_view kind = panel.kind ? vantel_dsp::modules::as_ref(*panel.kind) : std::string_view("None");
    VANTEL_WARN(kTarget, "{}",
                widgets::port_pack::no_room_text(kind, ranking.debug_string(), panel.ports[left.front()].name));
}

// The far ends are built before the loop because every panel's ranking reads them.
void Positioner::recompute_positions(PanelMap& panels, const cord::CordStore& cords, fonts::Fonts* fonts) {
    far_.build(cords, panels);
    for (auto& [id, panel] : panels) {
        const std::span<const Placement> placed = place_panel(panel, far_, panels, fonts);
        warn_once(panel);
        const float w = panel.size[0], h = panel.size[1];
        for (std::size_t k = 0; k < placed.size(); ++k) {
            const widgets::port::VisualInstance& port = panel.ports[k];
            const Placement& p = placed[k];
            const Edge edge = p.side();
            // The side fixes one coordinate and the offset supplies the other. On a panel 200 by
            // 120, offset 60 gives (0, 60) on Head, (200, 60) on Tail, (60, 0) on LeadSide and
            // (60, 120) on TrailSide.
            const float tx = edge == Edge::Head ? 0.0f : edge == Edge::Tail ? w : p.offset;
            const float ty = edge == Edge::LeadSide ? 0.0f : edge == Edge::TrailSide ? h : p.offset;
            PortMotion rest = PortMotion::resting(port.rest, port.rest_edge);
            rest.normal = port.rest_normal;
            panel.view.motions.animate(handles_[k], rest, edge, tx, ty, w, h);
        }
    }
    // A panel gone takes its warning with it.
    std::erase_if(warned_, [&](const auto& entry) { return !panels.contains(entry.first); });
}

}  // namespace vantel::layout::port_positioner
