/*
 * Turns a panel descriptor, counted in cells, into the pixel rectangles, centres, edges and
 * normals of a LayoutCache. run_all_passes drives the work in a fixed order, and later passes read
 * what earlier ones left in the shared cache: insets and frames, widget slots, group centring,
 * slots placed between others, belts, then ports. Widgets, belt slots and ports are stored in the
 * descriptor's order, so the passes match them by index. A full run rebuilds these parts, so a
 * cache can be laid out again. A descriptor that contradicts itself ends in a fatal error.
 */
#include "vantel/layout/pass.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <fmt/format.h>

#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/size.hpp"
#include "vantel/widgets/port_dynamic.hpp"
#include "vantel/widgets/widget.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_panel_decl/grid.hpp"

namespace vantel::layout::cache {

// y grows downward, so LeadSide is the top edge and points to -1.
std::array<float, 2> outward_normal(Edge e) noexcept {
    switch (e) {
        case Edge::Head: return {-1.0f, 0.0f};
        case Edge::Tail: return {1.0f, 0.0f};
        case Edge::LeadSide: return {0.0f, -1.0f};
        case Edge::TrailSide: return {0.0f, 1.0f};
    }
    return {0.0f, 0.0f};
}

// Keeps the caller's order, best edge first. Refusing a repeated edge also bounds the count: with
// four edges to name, the fixed array of four cannot overflow.
EdgeRanking EdgeRanking::make(const std::vector<Edge>& edges) {
    if (edges.empty()) vantel_core::fatal("a port ranks at least one edge");
    EdgeRanking r;
    for (Edge e : edges) {
        for (std::uint32_t i = 0; i < r.count_; ++i)
            if (r.edges_[i] == e) {
                EdgeRanking shown;
                // A list with a repeat may be longer than the array, so the copy made for the
                // message stops at four entries.
                shown.count_ = std::min<std::uint32_t>(static_cast<std::uint32_t>(edges.size()), 4);
                std::copy_n(edges.begin(), shown.count_, shown.edges_.begin());
                vantel_core::fatal(fmt::format("{} ranked twice in {}", e, shown.debug_string()));
            }
        r.edges_[r.count_++] = e;
    }
    return r;
}

// Ranks the edges again by how well their outward normals agree with the given vectors, each
// counted by direction and not by length. Vectors (3, 4) and (0, 2) become (0.6, 0.8) and (0, 1),
// so TrailSide scores 1.8, Tail 0.6, Head -0.6 and LeadSide -1.8.
EdgeRanking EdgeRanking::facing(const std::vector<std::array<float, 2>>& vectors) const {
    EdgeRanking out = *this;
    if (count_ < 2 || vectors.empty()) return out;
    auto key = [&](Edge e) {
        const auto n = outward_normal(e);
        float k = 0.0f;
        for (const auto& v : vectors) {
            const float inv = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1]);
            // A zero vector gives an infinite inverse and is skipped, as is one with a NaN or
            // infinite part; a NaN let through would spoil the whole sum and the sort.
            if (!(std::isfinite(inv) && inv > 0.0f)) continue;
            k += v[0] * inv * n[0] + v[1] * inv * n[1];
        }
        return k;
    };
    // At most four edges, ranked again for every port each time the ports are placed: an
    // insertion sort keeps equal keys in their order and, unlike std::stable_sort, takes no
    // buffer from the heap.
    std::array<float, 4> keys{};
    for (std::uint32_t i = 0; i < count_; ++i) keys[i] = key(out.edges_[i]);
    for (std::uint32_t i = 1; i < count_; ++i)
        for (std::uint32_t j = i; j > 0 && keys[j - 1] < keys[j]; --j) {
            std::swap(keys[j - 1], keys[j]);
            std::swap(out.edges_[j - 1], out.edges_[j]);
        }
    return out;
}

std::string EdgeRanking::debug_string() const {
    std::string s = "EdgeRanking(";
    for (std::uint32_t i = 0; i < count_; ++i) s += fmt::format("{}{}", i ? ", " : "", edges_[i]);
    return s + ")";
}

}  // namespace vantel::layout::cache

namespace vantel::layout::pass {

using cache::BeltMeta;
using cache::BeltSlotLayout;
using cache::EdgeRanking;
using cache::PortLayout;
using cache::WidgetLayout;
using vantel_panel_decl::align::Frame;
using vantel_panel_decl::align::PanelAxis;
using vantel_panel_decl::edge_set::EdgeSet;
using vantel_panel_decl::grid::cells_px;
using vantel_panel_decl::orient::Edge;
using vantel_panel_decl::orient::PortFlow;

namespace {

// With no larger claim on that side, the inset of 20 puts the band of 16 right against the content
// and leaves 4 pixels to the panel's edge.
constexpr float kBeltInset = 20.0f;
constexpr float kBeltHeight = 16.0f;
// Flowing belt slots keep this distance from the panel's left and right sides, whatever frame
// their run is measured in.
constexpr float kFlowMargin = 12.0f;
constexpr float kFlowGap = 6.0f;

// NaN-ignoring maximum: a NaN operand yields the other.
float fmax3(float a, float b, float c) { return std::fmax(std::fmax(a, b), c); }

std::uint16_t span_for(const descriptor::PxExtent& e, std::uint16_t cells) {
    if (!e.given) return cells;
    return vantel_panel_decl::grid::cells_for_px(e.size);
}

// A size_variant of 255 means none was declared. The footprint comes from the spec alone, so the
// fit is the same for each candidate: a fit takes the first and a miss the last. A knob with no
// declared size thus gets 0 when it fits and 2 when it does not, and a declared size that does not
// fit is replaced by the last candidate too.
std::uint8_t choose_variant(const descriptor::WidgetDecl& w, std::uint16_t span_main, std::uint16_t span_cross) {
    const auto fp = size::WidgetSized::cell_footprint(w.spec);
    const bool fits = fp.main <= span_main && fp.cross <= span_cross;
    if (w.size_variant != 255 && fits) return w.size_variant;
    std::vector<std::uint8_t> candidates{0};
    if (w.spec.get_if<widget_spec::KnobSpec>()) candidates = {0, 1, 2};
    if (const auto* b = w.spec.get_if<widget_spec::ButtonSpec>())
        candidates = b->shape == widget_spec::ButtonShape::Round ? std::vector<std::uint8_t>{2}
                                                                 : std::vector<std::uint8_t>{0, 1, 2};
    for (auto c : candidates)
        if (fits) return c;
    return candidates.back();
}

// Answers a centre, not a corner. Between 10 and 110, something 30 wide is centred at 25 for the
// start, 60 for align 1 and 95 for align 2. Bounds that cross count as no room at left.
float place(float left, float right, std::uint8_t align, float visual) {
    const float room = std::max(right - left, 0.0f);
    if (align == 1) return left + room / 2.0f;
    if (align == 2) return left + room - visual / 2.0f;
    return left + visual / 2.0f;
}

// Sets the cache's outer, content, body and section boxes, which the later passes measure from. An
// edge's inset is the largest of its port or belt room, its declared padding and the open
// section's claim; they are not added together.
void frame_and_insets(const PanelDescriptor& d, LayoutCache& c) {
    // Takes in the reach and forced edges as well, because the ports are laid last and the edge
    // they will stand on is not known yet.
    EdgeSet logical{};
    for (const auto& p : d.ports) {
        logical = logical | p.region.edges | p.extra_edges;
        if (p.reach) logical = logical | p.reach->edges;
    }
    const EdgeSet physical = vantel_panel_decl::orient::edges(d.port_flow, logical);
    const float m = d.cross_cells >= 2 ? d.label_band + 4.0f : 4.0f;
    const auto open = d.open_section();
    const float p = open ? cells_px(d.section->depth) : 0.0f;
    // Leaves 8 pixels between the section's strip and the body: a strip 96 deep claims 104.
    const float claim = p + 8.0f;
    bool lead_belt = false, trail_belt = false;
    // A belt on the lead or trail side replaces the port room there instead of adding to it.
    for (const auto& b : d.belt) (b.side == 0 ? lead_belt : trail_belt) = true;
    auto section_claim = [&](Edge e) { return open && *open == e ? claim : 0.0f; };
    const float head = fmax3(physical.contains(Edge::Head) ? m : 0.0f, d.head_padding, section_claim(Edge::Head));
    const float tail = fmax3(physical.contains(Edge::Tail) ? m : 0.0f, d.tail_padding, section_claim(Edge::Tail));
    const float lead = fmax3(lead_belt ? kBeltInset : (physical.contains(Edge::LeadSide) ? m : 0.0f), d.lead_padding,
                             section_claim(Edge::LeadSide));
    const float trail = fmax3(trail_belt ? kBeltInset : (physical.contains(Edge::TrailSide) ? m : 0.0f),
                              d.trail_padding, section_claim(Edge::TrailSide));
    const float W = cells_px(d.main_cells), H = cells_px(d.cross_cells);
    c.outer = {W, H};
    c.main_cells = d.main_cells;
    c.cross_cells = d.cross_cells;
    // Not clamped: insets wider than the panel give a negative size, which compute_calm_position
    // handles by taking the middle.
    c.content = {head, lead, W - head - tail, H - lead - trail};
    c.body = {0.0f, 0.0f, W, H};
    // Cleared first because frame_box and centre_group take a set section to mean an open one.
    c.section.reset();
    if (open) {
        switch (*open) {
            case Edge::Head:
                c.body = {claim, 0, W - claim, H};
                c.section = Rect{0, 0, p, H};
                break;
            case Edge::Tail:
                c.body = {0, 0, W - claim, H};
                c.section = Rect{W - p, 0, p, H};
                break;
            case Edge::LeadSide:
                c.body = {0, claim, W, H - claim};
                c.section = Rect{0, 0, W, p};
                break;
            case Edge::TrailSide:
                c.body = {0, 0, W, H - claim};
                c.section = Rect{0, H - p, W, p};
                break;
        }
    }
    // A panel one cell high gets port insets of just 4, so with a label band of 14 the need is 18
    // and the labels count as cramped unless padding, a belt or a section makes up the difference.
    const float need = d.label_band + 4.0f;
    const std::pair<Edge, float> insets[] = {
        {Edge::Head, head}, {Edge::Tail, tail}, {Edge::LeadSide, lead}, {Edge::TrailSide, trail}};
    c.labels_cramped = false;
    for (const auto& [e, inset] : insets)
        if (physical.contains(e) && inset < need) c.labels_cramped = true;
}

// Gives each slot its cell rectangle, size variant, visual size, centre and touched edges.
// Positions on the Cells frame are provisional until centre_group moves them.
void lay_slots(const PanelDescriptor& d, LayoutCache& c) {
    c.widgets.clear();
    for (const auto& s : d.slots) {
        if (s.relation) {
            const auto axis = s.relation->axis;
            if (s.frames[axis == PanelAxis::Main ? 0 : 1] == Frame::Cells)
                vantel_core::fatal(
                    fmt::format("a slot standing midway on {} is placed after centring and cannot take "
                                "part in it; name the frame it stands in there",
                                vantel_panel_decl::align::axis_name(axis)));
        }
        Rect r;
        // Cells stand 32 pixels apart from the content's corner. A given extent shifts the start
        // and replaces the cell width: cell 2 with an offset of 5 starts at content.x + 69.
        r.x = c.content.x + 32.0f * static_cast<float>(s.cell[0]) + (s.main_extent.given ? s.main_extent.offset : 0.0f);
        r.w = s.main_extent.given ? s.main_extent.size : cells_px(s.cells[0]);
        r.y =
            c.content.y + 32.0f * static_cast<float>(s.cell[1]) + (s.cross_extent.given ? s.cross_extent.offset : 0.0f);
        r.h = s.cross_extent.given ? s.cross_extent.size : cells_px(s.cells[1]);
        WidgetLayout w;
        w.cell_rect = r;
        w.size_variant =
            choose_variant(s.widget, span_for(s.main_extent, s.cells[0]), span_for(s.cross_extent, s.cells[1]));
        auto vis = size::WidgetSized::visual_bounds(s.widget.spec, w.size_variant);
        // The matrix and the pattern editor lay their grids out inside whatever room their slot
        // gives them.
        if (s.widget.spec.get_if<widget_spec::ArrangementMatrixSpec>() ||
            s.widget.spec.get_if<widget_spec::TrackerPatternSpec>())
            vis = {r.w, r.h};
        w.visual = {vis.w, vis.h};
        w.frames = s.frames;
        // The two axes may be measured against different frames, so x and width come from one box
        // and y and height from the other.
        const Rect fx = frame_box(s.frames[0], r, c);
        const Rect fy = frame_box(s.frames[1], r, c);
        // The insets run left, right, top, bottom. The offset is added after alignment, so it can
        // carry the widget beyond the insets.
        w.centre[0] = place(fx.x + s.insets[0], fx.x + fx.w - s.insets[1], s.align[0], vis.w) + s.offset[0];
        w.centre[1] = place(fy.y + s.insets[2], fy.y + fy.h - s.insets[3], s.align[1], vis.h) + s.offset[1];
        // Touching is decided by cell numbers, not pixels, so centring does not change it: on 8
        // main cells, a slot at cell 6 that is 2 wide touches Tail.
        EdgeSet t{};
        if (s.cell[0] == 0) t = t.with(Edge::Head);
        if (static_cast<std::uint32_t>(s.cell[0]) + s.cells[0] == d.main_cells) t = t.with(Edge::Tail);
        if (s.cell[1] == 0) t = t.with(Edge::LeadSide);
        if (static_cast<std::uint32_t>(s.cell[1]) + s.cells[1] == d.cross_cells) t = t.with(Edge::TrailSide);
        w.touches = t;
        c.widgets.push_back(w);
    }
}

// Moves the widgets framed by Cells on this axis as one block to the middle of the content,
// keeping their spacing. For content from 20 with length 200, a block from 30 to 150 gets a target
// of 60 and moves by 30. Widgets on other frames stay where they are.
void centre_group(LayoutCache& c, int axis) {
    float top = INFINITY, bottom = -INFINITY;
    bool any = false;
    for (const auto& w : c.widgets) {
        if (w.frames[axis] != Frame::Cells) continue;
        any = true;
        const float a = axis == 0 ? w.cell_rect.x : w.cell_rect.y;
        const float b = a + (axis == 0 ? w.cell_rect.w : w.cell_rect.h);
        top = std::min(top, a);
        bottom = std::max(bottom, b);
    }
    // With no such widget the bounds are still infinite and the shift would be meaningless.
    if (!any) return;
    const float extent = bottom - top;
    const float start = axis == 0 ? c.content.x : c.content.y;
    const float length = axis == 0 ? c.content.w : c.content.h;
    float target = start + (length - extent) / 2.0f;
    // A block larger than the content would spill over both ends when centred, so on the axis
    // where the section takes a strip it is held at the end beside the section. With content from
    // 104, length 100 and a block of 140, the target of 84 is raised to 104.
    if (c.section) {
        const Rect& s = *c.section;
        const bool across_strip = axis == 0 ? s.w < c.outer[0] : s.h < c.outer[1];
        const float s_start = axis == 0 ? s.x : s.y;
        if (across_strip)
            target = s_start <= 0.0f ? std::max(target, start) : std::min(target, start + length - extent);
    }
    const float dv = target - top;
    for (auto& w : c.widgets) {
        if (w.frames[axis] != Frame::Cells) continue;
        (axis == 0 ? w.cell_rect.x : w.cell_rect.y) += dv;
        // The rectangle and the centre move together; ports read the first and relational slots
        // the second.
        w.centre[axis] += dv;
    }
}

// Makes one band for each side that has belt slots, then places the slots in it. It needs the
// content and section from frame_and_insets and the settled widget rectangles for anchored slots.
void lay_belts(const PanelDescriptor& d, LayoutCache& c) {
    c.belts.clear();
    c.belt_slots.clear();
    if (d.belt.empty()) return;
    bool lead = false, trail = false;
    for (const auto& b : d.belt) (b.side == 0 ? lead : trail) = true;
    const float W = c.outer[0], H = c.outer[1];
    const auto open = d.open_section();
    auto band = [&](bool lead_side) -> Rect {
        // Without an open section the band lies against the content. With one it moves into the
        // section's strip, 4 pixels below the strip's top, whichever side was asked for.
        if (!open)
            return lead_side ? Rect{0, c.content.y - kBeltHeight, W, kBeltHeight}
                             : Rect{0, c.content.y + c.content.h, W, kBeltHeight};
        const float p = cells_px(d.section->depth);
        switch (*open) {
            case Edge::Head: return {0, 4, p, kBeltHeight};
            case Edge::Tail: return {W - p, 4, p, kBeltHeight};
            case Edge::LeadSide: return {0, 4, W, kBeltHeight};
            case Edge::TrailSide: return {0, H - p + 4, W, kBeltHeight};
        }
        return {};
    };
    // The edge and side name the declared side even when the band has moved into a Head or Tail
    // section; slots are matched by them.
    if (lead) c.belts.push_back(BeltMeta{band(true), Edge::LeadSide, d.belt_align[0], 0});
    if (trail) c.belts.push_back(BeltMeta{band(false), Edge::TrailSide, d.belt_align[1], 1});
    compute_belt_slot_rects(d, c);
}

}  // namespace

// The Section frame is an error while no section is open, since there is no box to answer with.
Rect frame_box(Frame frame, const Rect& own, const LayoutCache& c) {
    switch (frame) {
        case Frame::Cells: return own;
        case Frame::Panel: return {0, 0, c.outer[0], c.outer[1]};
        case Frame::Body: return c.body;
        case Frame::Content: return c.content;
        case Frame::Section:
            if (!c.section) vantel_core::fatal("a slot measured against the section while no section is open");
            return *c.section;
    }
    return own;
}

// Pushes one entry for each declared belt slot, which lets flow_belt and the ports use the same
// indices. A slot starts with the whole band; an anchored one takes its widget's x and width and
// keeps the band's height.
void compute_belt_slot_rects(const PanelDescriptor& d, LayoutCache& c) {
    c.belt_slots.clear();
    for (const auto& b : d.belt) {
        const BeltMeta* meta = nullptr;
        for (const auto& m : c.belts)
            if (m.side == b.side) meta = &m;
        if (meta == nullptr) vantel_core::fatal("belt meta missing for slot's side");
        BeltSlotLayout l{meta->rect, meta->edge};
        if (b.anchor) {
            if (b.anchor->value >= c.widgets.size()) vantel_core::fatal("belt slot anchor references unknown widget");
            const Rect& a = c.widgets[b.anchor->value].cell_rect;
            l.rect.x = a.x;
            l.rect.w = a.w;
        }
        c.belt_slots.push_back(l);
    }
}

// Centres a slot halfway between two anchors on the one axis its relation names: anchors at 40 and
// 100 put it at 70. It must run after centre_group, because the anchors read final rectangles and
// centres.
void resolve_relational_slots(const PanelDescriptor& d, LayoutCache& c) {
    using vantel_panel_decl::align::Anchor;
    using vantel_panel_decl::align::Side;
    for (std::size_t i = 0; i < d.slots.size(); ++i) {
        const auto& rel = d.slots[i].relation;
        if (!rel) continue;
        const int axis = rel->axis == PanelAxis::Main ? 0 : 1;
        auto coord = [&](const Anchor& a) -> float {
            if (const auto* f = std::get_if<Anchor::FrameAnchor>(&a.v)) {
                const Rect b = frame_box(f->frame, c.widgets[i].cell_rect, c);
                const float s = axis == 0 ? b.x : b.y;
                return f->side == Side::Start ? s : s + (axis == 0 ? b.w : b.h);
            }
            const auto& s = std::get<Anchor::SlotAnchor>(a.v);
            // Slots are settled in declaration order, so an earlier one already has its final
            // centre. This also refuses a slot that names itself.
            if (s.slot >= i)
                vantel_core::fatal(fmt::format(
                    "a slot stands midway only from slots declared before it: widget {} names {}", i, s.slot));
            const WidgetLayout& named = c.widgets[s.slot];
            float start, length;
            if (s.part) {
                auto ring = size::WidgetSized::part_bounds(d.slots[s.slot].widget.spec, named.size_variant);
                if (!ring)
                    vantel_core::fatal(fmt::format("widget {} has no Ring for widget {} to stand by", s.slot, i));
                // The part's box is measured from the widget's centre, so adding the centre gives
                // panel coordinates.
                start = named.centre[axis] + (axis == 0 ? ring->x : ring->y);
                length = axis == 0 ? ring->w : ring->h;
            } else {
                // The drawn extent counts here, not the cell rectangle, so the midpoint looks even
                // between widgets smaller than their cells.
                start = named.centre[axis] - named.visual[axis] / 2.0f;
                length = named.visual[axis];
            }
            return s.side == Side::Start ? start : start + length;
        };
        c.widgets[i].centre[axis] = (coord(rel->a) + coord(rel->b)) / 2.0f;
    }
}

// Sets belt slots side by side, grouping those of one belt that share an alignment into a run.
// Slots without a width keep the rectangle they had. Only x and width change.
void flow_belt(const PanelDescriptor& d, LayoutCache& c, std::span<const std::optional<float>> widths) {
    const float W = c.outer[0];
    for (const auto& meta : c.belts) {
        // Runs by alignment, in order of first appearance.
        std::vector<std::pair<std::uint8_t, std::vector<std::size_t>>> runs;
        for (std::size_t i = 0; i < d.belt.size(); ++i) {
            if (c.belt_slots[i].edge != meta.edge || i >= widths.size() || !widths[i]) continue;
            // An align of 255 takes the belt's own alignment.
            const std::uint8_t align = d.belt[i].align == 255 ? meta.align : d.belt[i].align;
            auto it = std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.first == align; });
            if (it == runs.end()) {
                runs.push_back({align, {}});
                it = runs.end() - 1;
            }
            it->second.push_back(i);
        }
        for (const auto& [align, items] : runs) {
            const std::uint8_t span = d.belt[items.front()].span;
            // The room is worked out once for the run from its first slot, so a slot with another
            // span could not be honoured.
            for (auto i : items)
                if (d.belt[i].span != span) vantel_core::fatal("belt slots flowing in one run disagree about its span");
            float start, length;
            // Span 0 keeps the run within the content, or within the section's band while one is
            // open; other values use the panel's full width.
            if (span == 0) {
                if (!c.section) {
                    start = c.content.x;
                    length = c.content.w;
                } else {
                    start = meta.rect.x;
                    length = meta.rect.w;
                }
            } else {
                start = 0.0f;
                length = W;
            }
            const float left = std::max(start, kFlowMargin);
            const float right = std::min(start + length, W - kFlowMargin);
            const float room = std::max(right - left, 0.0f);
            float total = 0.0f;
            for (auto i : items) total += *widths[i];
            const float n = static_cast<float>(items.size());
            float gap, pos;
            // Align 3 spreads the run over the room: three slots of 40 in 200 get gaps of 40. A
            // single slot has no gap to stretch and is centred below.
            if (align == 3 && items.size() >= 2) {
                gap = std::max(room - total, 0.0f) / (n - 1.0f);
                pos = left;
            } else {
                gap = kFlowGap;
                const float used = total + kFlowGap * (n - 1.0f);
                // The codes differ from those of place: here 1 is the start, 2 the end and the
                // rest the middle. Three slots of 40 use 132 with their gaps, so in a room of 200
                // they start 0, 68 or 34 from the left.
                pos = align == 1 ? left : (align == 2 ? left + room - used : left + (room - used) / 2.0f);
            }
            for (auto i : items) {
                c.belt_slots[i].rect.x = pos;
                c.belt_slots[i].rect.w = *widths[i];
                pos += *widths[i] + gap;
            }
        }
    }
}

// Answers the stretches along the edge taken by belt slots, widened by 4 pixels at both ends so
// that ports keep clear of them.
std::vector<std::array<float, 2>> belt_obstacles_on_edge(Edge edge, const LayoutCache& c) {
    std::vector<std::array<float, 2>> out;
    for (const auto& b : c.belt_slots) {
        if (b.edge != edge) continue;
        if (edge == Edge::LeadSide || edge == Edge::TrailSide)
            out.push_back({b.rect.x - 4.0f, b.rect.x + b.rect.w + 4.0f});
        else
            out.push_back({b.rect.y - 4.0f, b.rect.y + b.rect.h + 4.0f});
    }
    return out;
}

// Finds where a port stands on an edge: at the start for code 0, the end for 2, a fraction for 3
// and the middle otherwise, along the named widget if there is one and the content if not. With
// content from 20, width 200 and a widget from 60 to 100, the middle is 80, held as the fraction
// 0.3.
std::array<float, 2> compute_calm_position(Edge edge, std::uint8_t code, float fraction,
                                           std::optional<ids::WidgetRef> near, const LayoutCache& c) {
    const bool vertical = edge == Edge::Head || edge == Edge::Tail;
    const float d0 = vertical ? c.content.y : c.content.x;
    const float g = vertical ? c.content.h : c.content.w;
    const float t = std::clamp(fraction, 0.0f, 1.0f);
    float q;
    if (near) {
        if (near->value >= c.widgets.size()) vantel_core::fatal("port region references unknown widget");
        const Rect& r = c.widgets[near->value].cell_rect;
        const float a = vertical ? r.y : r.x;
        const float b = a + (vertical ? r.h : r.w);
        q = code == 0 ? a : code == 2 ? b : code == 3 ? a + (b - a) * t : (a + b) / 2.0f;
    } else {
        q = code == 0 ? d0 : code == 2 ? d0 + g : code == 3 ? d0 + t * g : d0 + g / 2.0f;
    }
    // An empty content takes its middle rather than dividing by zero.
    float m = g > 0.0f ? std::clamp((q - d0) / g, 0.0f, 1.0f) : 0.5f;
    // std::clamp passes a NaN through, so it is caught here.
    if (std::isnan(m)) m = 0.5f;
    bool has_belt = false;
    for (const auto& meta : c.belts) has_belt = has_belt || meta.edge == edge;
    if (has_belt) {
        const auto obstacles = belt_obstacles_on_edge(edge, c);
        if (!obstacles.empty()) {
            const auto free = widgets::port_dynamic::compute_free_intervals(d0, d0 + g, obstacles);
            // When the belt leaves no free stretch, the port keeps the position it asked for.
            if (!free.empty()) {
                const float v = d0 + g * m;
                const std::array<float, 2>* chosen = nullptr;
                for (const auto& f : free)
                    if (f[0] <= v && v <= f[1]) {
                        chosen = &f;
                        break;
                    }
                // A blocked position goes to the stretch whose middle is nearest, then to the
                // closest point in it. At 100 with free stretches 20 to 80 and 130 to 220, the
                // middles are 50 and 75 away, so the port lands on 80.
                if (chosen == nullptr) {
                    float best = INFINITY;
                    for (const auto& f : free) {
                        const float dist = std::fabs((f[0] + f[1]) / 2.0f - v);
                        if (dist < best) {
                            best = dist;
                            chosen = &f;
                        }
                    }
                }
                // std::clamp below has no defined result when its lower bound is above its upper
                // one.
                if ((*chosen)[0] > (*chosen)[1]) vantel_core::fatal("a free stretch starts after it ends");
                if (g > 0.0f) m = (std::clamp(v, (*chosen)[0], (*chosen)[1]) - d0) / g;
            }
        }
    }
    // Across the edge the port sits on the panel's outline; along it, the fraction runs over the
    // content and not the whole panel.
    switch (edge) {
        case Edge::Head: return {0.0f, c.content.y + c.content.h * m};
        case Edge::Tail: return {c.outer[0], c.content.y + c.content.h * m};
        case Edge::LeadSide: return {c.content.x + c.content.w * m, 0.0f};
        case Edge::TrailSide: return {c.content.x + c.content.w * m, c.outer[1]};
    }
    return {0.0f, 0.0f};
}

// Scores an edge by the distance from the point to the nearest widget touching that edge; higher
// is better. A point at 80 scores 20 against a widget from 100 to 140 and 0 when level with one.
// The port's own widget is left out, and an edge with no other widget scores infinity.
float compute_calm_score(Edge edge, std::array<float, 2> point, std::optional<ids::WidgetRef> near,
                         const LayoutCache& c) {
    const bool vertical = edge == Edge::Head || edge == Edge::Tail;
    const float at = vertical ? point[1] : point[0];
    float best = INFINITY;
    for (std::size_t i = 0; i < c.widgets.size(); ++i) {
        const auto& w = c.widgets[i];
        if (!w.touches.contains(edge) || (near && near->value == i)) continue;
        const float a = vertical ? w.cell_rect.y : w.cell_rect.x;
        const float b = a + (vertical ? w.cell_rect.h : w.cell_rect.w);
        const float dist = at < a ? a - at : (at > b ? at - b : 0.0f);
        best = std::min(best, dist);
    }
    return best;
}

namespace {
Edge flip(Edge e, PortFlow flow) {
    if (flow == PortFlow::Forward) return e;
    if (e == Edge::Head) return Edge::Tail;
    if (e == Edge::Tail) return Edge::Head;
    return e;
}
// Floats in total order, as a sort key.
std::int32_t total_key(float f) {
    std::int32_t i;
    std::memcpy(&i, &f, sizeof i);
    // For a negative float the shifts give a mask of 31 ones, which reverses the order of the
    // negatives so that -2 sorts below -1; for the others the mask is zero. Integer keys also keep
    // the sort's comparison consistent if a NaN turns up.
    return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
}
}  // namespace

// Puts the preferred edge first and the others by falling score, and answers the calm position on
// the winner. The allowed set must not be empty, as EdgeRanking::make refuses an empty list.
std::pair<EdgeRanking, std::array<float, 2>> rank_edges(const descriptor::PortDecl& port, const region::Region& region,
                                                        EdgeSet allowed, PortFlow flow, const LayoutCache& c) {
    std::optional<Edge> preferred;
    // Values above 3 mean no preference. The declared edge is flipped with the port flow because
    // the allowed set is already physical, and a preference outside that set is dropped.
    if (port.preferred_edge <= 3) {
        const Edge e = flip(static_cast<Edge>(port.preferred_edge), flow);
        if (allowed.contains(e)) preferred = e;
    }
    struct Scored {
        Edge e;
        std::int32_t key;
    };
    std::vector<Scored> list;
    for (Edge e : allowed) {
        const auto pos = compute_calm_position(e, port.along.code, port.along.fraction, region.near, c);
        list.push_back({e, total_key(compute_calm_score(e, pos, region.near, c))});
    }
    // The stable sort keeps equal scores in list order, so reversing first lets the later edge of
    // the set win a tie, for example between two edges that both score infinity.
    std::reverse(list.begin(), list.end());
    std::stable_sort(list.begin(), list.end(), [&](const Scored& a, const Scored& b) {
        const bool pa = preferred && a.e == *preferred, pb = preferred && b.e == *preferred;
        if (pa != pb) return pa;
        return a.key > b.key;
    });
    std::vector<Edge> edges;
    for (const auto& s : list) edges.push_back(s.e);
    EdgeRanking ranking = EdgeRanking::make(edges);
    return {ranking, compute_calm_position(ranking.first(), port.along.code, port.along.fraction, region.near, c)};
}

namespace {

// The permitted physical edges of a region for a port.
EdgeSet permitted(const region::Region& r, const descriptor::PortDecl& p, PortFlow flow, const LayoutCache& c) {
    EdgeSet e = r.edges;
    // A widget's port may use just the edges its widget touches. The forced edges are added
    // afterwards, so they survive this narrowing.
    if (r.near) {
        if (r.near->value >= c.widgets.size()) vantel_core::fatal("port region references unknown widget");
        e = e & c.widgets[r.near->value].touches;
    }
    e = e | p.extra_edges;
    // For kind 0 the direction strikes out one edge bit, forced edges included. This must come
    // before the flow mapping, since the bits are still logical here.
    if (p.kind == 0) e = EdgeSet{static_cast<std::uint8_t>(e.bits & (p.direction == 0 ? ~2u : ~1u))};
    return vantel_panel_decl::orient::edges(flow, e);
}

std::string reach_text(const std::optional<region::Region>& r) {
    return r ? fmt::format("Some({})", *r) : std::string("None");
}

// Tries each port's region first and turns to its reach when no edge is left there; a port with
// neither is fatal. Belt slots and widgets must be final, as the ranking measures against both.
void lay_ports(const PanelDescriptor& d, LayoutCache& c) {
    c.ports.clear();
    for (const auto& p : d.ports) {
        region::Region r = p.region;
        EdgeSet allowed = permitted(r, p, d.port_flow, c);
        bool by_reach = false;
        if (allowed.empty()) {
            auto refuse = [&] {
                vantel_core::fatal(
                    fmt::format("port {} has no valid edge after resolution (region {}, reach {}, forced {})", p.label,
                                p.region, reach_text(p.reach), p.extra_edges));
            };
            if (!p.reach) refuse();
            // The reach replaces the region whole, so its own widget decides the position and
            // bounds below.
            r = *p.reach;
            allowed = permitted(r, p, d.port_flow, c);
            if (allowed.empty()) refuse();
            by_reach = true;
        }
        PortLayout l;
        l.gap = p.gap;
        auto [ranking, calm] = rank_edges(p, r, allowed, d.port_flow, c);
        // A port near a widget is bounded by that widget's cells, even with a section open.
        // Otherwise an open section limits it to the body.
        if (r.near)
            l.bounds = {cache::PortBounds::Kind::Widget, c.widgets[r.near->value].cell_rect};
        else if (c.section)
            l.bounds = {cache::PortBounds::Kind::Body, c.body};
        l.along_code = p.along.code;
        l.along_fraction = p.along.fraction;
        l.calm_position = calm;
        l.normal = cache::outward_normal(ranking.first());
        l.ranking = ranking;
        l.by_reach = by_reach;
        c.ports.push_back(l);
    }
}

}  // namespace

// Measures at scale 1 the width a widget takes in a belt run. No answer means it takes no part in
// the flow, as with an empty title, which would otherwise leave a gap.
std::optional<float> belt_content_extent(const widgets::widget::WidgetKind& widget, fonts::Fonts& fonts) {
    using widgets::WidgetKindDiscriminant;
    if (const auto* b = widget.get_if<widgets::button::Button>()) return 2.0f * b->effective_radius(fonts, 1.0f).rx;
    const WidgetKindDiscriminant kind = widget.discriminant().kind;
    if (kind == WidgetKindDiscriminant::CycleSelector || kind == WidgetKindDiscriminant::NumberSpinner) return 36.0f;
    if (const auto* r = widget.get_if<widgets::readout::Readout>()) return r->measure_template_width(fonts, 1.0f);
    if (const auto* t = widget.get_if<widgets::title::Title>()) {
        if (t->displayed().empty()) return std::nullopt;
        return t->measure_text_width(fonts, 1.0f);
    }
    return std::nullopt;
}

// Lays out the whole panel. Centring comes before the relational slots, which read settled
// centres, and the belts follow because anchored slots copy widget rectangles. Without fonts the
// unanchored belt slots keep the full band.
void run_all_passes(const PanelDescriptor& d, LayoutCache& c, fonts::Fonts* fonts) {
    frame_and_insets(d, c);
    lay_slots(d, c);
    centre_group(c, 1);
    centre_group(c, 0);
    resolve_relational_slots(d, c);
    lay_belts(d, c);
    if (fonts != nullptr && !d.belt.empty()) {
        // Anchored slots take their anchor's run of the band and are not measured.
        std::vector<std::optional<float>> widths(d.belt.size());
        for (std::size_t i = 0; i < d.belt.size(); ++i)
            if (!d.belt[i].anchor) {
                const graphics::Rect& r = c.belt_slots[i].rect;
                // The widget is made only to be measured and is then discarded.
                widths[i] = belt_content_extent(d.belt[i].widget.realize(0, r.w, r.h, fonts), *fonts);
            }
        flow_belt(d, c, widths);
    }
    // Runs after the flow so that ports avoid the belt slots at their final widths.
    lay_ports(d, c);
}

}  // namespace vantel::layout::pass
