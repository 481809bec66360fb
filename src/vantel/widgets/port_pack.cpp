/*
 * Gives each port an edge and an offset along it, taking the items in order and trying each one's
 * ranked edges in turn. For every try pack_edge packs the whole edge again with the newcomer: it
 * limits each port's range, shares the ports out among the free stretches, and has settle space
 * them. Results go to trial_ and reach placements_ only when the whole edge succeeds, so a failed
 * try disturbs nothing. The remaining member vectors are mostly work buffers refilled along the
 * way, which makes a Packer unfit for overlapping calls.
 */
#include "vantel/widgets/port_pack.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include <fmt/format.h>

namespace vantel::widgets::port_pack {

namespace {

// Offsets on these edges run along y and are bounded by the panel's height; on the other two they
// run along x.
bool vertical(Edge e) { return e == Edge::Head || e == Edge::Tail; }

std::size_t at(Edge e) { return static_cast<std::size_t>(e); }

// Edges named by an item are checked here before at() turns them into an index.
bool valid(Edge e) { return static_cast<std::uint8_t>(e) <= 3; }

// How far along its own edge another, already placed port reaches from its centre.
float half_footprint(const PackItem& p, Edge on) {
    if (p.size_mode == kExplicitFootprint) return p.footprint / 2.0f;
    // Half of the 24 or 16 that slot_for gives on the same edge; the two have to agree.
    if (!vertical(on)) return p.has_atten ? 12.0f : 8.0f;
    return 8.0f;
}

}  // namespace

// The mean is the spot with the least squared distance to the members' wishes, then held within
// the limits they share. Callers keep low <= high.
float Packer::Block::value() const { return std::min(high, std::max(low, sum / static_cast<float>(n))); }

Slot Packer::slot_for(std::size_t index, const PackItem& item, Edge edge, float length) const {
    Slot s;
    s.item = index;
    s.footprint = item.size_mode == kExplicitFootprint ? item.footprint
                  : item.has_atten && !vertical(edge)  ? 24.0f
                                                       : 16.0f;
    // The range is for the port's centre and leaves 4 units free at each end: a footprint of 16 on
    // an edge of 100 gives 12 to 88. On a very short edge lo exceeds hi, which pack_edge refuses.
    s.lo = s.footprint / 2.0f + 4.0f;
    s.hi = length - 4.0f - s.footprint / 2.0f;
    if (item.region_kind != kNoRegion) {
        const float a = vertical(edge) ? item.region.y : item.region.x;
        const float b = a + (vertical(edge) ? item.region.h : item.region.w);
        // A region limits the centre, not the whole footprint. One lying wholly before or after
        // the usable range pins the port to the nearer end instead of making it impossible to
        // place.
        if (a <= s.hi && b >= s.lo) {
            s.lo = std::max(s.lo, a);
            s.hi = std::min(s.hi, b);
        } else if (b < s.lo) {
            s.hi = s.lo;
        } else if (a > s.hi) {
            s.lo = s.hi;
        }
    }
    switch (item.anchor) {
        case kAnchorStart: s.preferred = s.lo; break;
        case kAnchorEnd: s.preferred = s.hi; break;
        // Anchors count within the range left by the region. A fraction of 0.25 in 12 to 88 gives
        // 31.
        case kAnchorFraction: s.preferred = s.lo + (s.hi - s.lo) * std::clamp(item.fraction, 0.0f, 1.0f); break;
        default: s.preferred = (s.lo + s.hi) / 2.0f; break;
    }
    return s;
}

std::span<const Placement> Packer::pack(std::span<const PackItem> items, const Blocked& blocked, float width,
                                        float height, bool compact) {
    const Geometry g{width, height, compact};
    // The returned span views this vector, so the next call to pack overwrites or invalidates it.
    placements_.assign(items.size(), Placement{});
    trial_.assign(items.size(), Placement{});
    for (auto& m : members_) m.clear();
    unseated_.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PackItem& item = items[i];
        const std::uint32_t ranked = std::min<std::uint32_t>(item.edge_count, 4);
        bool seated = false;
        for (std::uint32_t r = 0; r < ranked && !seated; ++r) {
            const Edge e = item.edges[r];
            if (!valid(e)) continue;
            // A copy, so that a refused newcomer leaves the edge's member list as it was.
            candidate_.assign(members_[at(e)].begin(), members_[at(e)].end());
            candidate_.push_back(i);
            if (!pack_edge(e, candidate_, items, blocked, g)) continue;
            // The whole edge was packed again: its earlier ports may have moved.
            members_[at(e)].push_back(i);
            for (std::size_t m : members_[at(e)]) placements_[m] = trial_[m];
            seated = true;
        }
        if (seated) continue;
        const Edge e = ranked > 0 && valid(item.edges[0]) ? item.edges[0] : Edge::Head;
        const float length = vertical(e) ? height : width;
        // A port that fits nowhere still gets a place: its preferred spot on its first edge, or on
        // Head if that is not valid. It does not join members_, so later ports are packed as if it
        // were not there. The inner max keeps the clamp's bounds in order.
        placements_[i] = {std::clamp(slot_for(i, item, e, length).preferred, 0.0f, std::max(length, 0.0f)),
                          static_cast<std::uint8_t>(e)};
        unseated_.push_back(i);
    }
    return placements_;
}

bool Packer::pack_edge(Edge edge, std::span<const std::size_t> members, std::span<const PackItem> items,
                       const Blocked& blocked, Geometry g) {
    const float length = vertical(edge) ? g.height : g.width;
    // The length of the two perpendicular edges, along which their ports' offsets are measured.
    const float cross = vertical(edge) ? g.width : g.height;
    const float margin = g.compact ? 4.0f : 20.0f;
    // The ports already placed on the two edges this one meets at its corners.
    const Edge near_side = vertical(edge) ? Edge::LeadSide : Edge::Head;
    const Edge far_side = vertical(edge) ? Edge::TrailSide : Edge::Tail;
    // Tail and TrailSide meet the perpendicular edges at their far ends, so there closeness is
    // measured back from cross instead of from 0.
    const bool far_corner = edge == Edge::Tail || edge == Edge::TrailSide;

    slots_.clear();
    for (std::size_t index : members) {
        const PackItem& item = items[index];
        Slot s = slot_for(index, item, edge, length);
        if (s.lo > s.hi) return false;
        const float half = s.footprint / 2.0f;
        // How deep this port's own row goes into the panel; outside compact mode these are the
        // depths row_part_of uses.
        const float reach = g.compact ? 4.0f : item.has_atten && vertical(edge) ? 28.0f : 20.0f;
        // Whether a port on the perpendicular edge `on` comes within the reach of this edge.
        auto close = [&](std::size_t other, Edge on) {
            const float offset = placements_[other].offset;
            const float h = half_footprint(items[other], on);
            // With a reach of 20 and a half footprint of 8, a port at offset 25 is close to the
            // near corner, as 17 < 20. On a cross length of 100 a port at 75 is close to the far
            // one, as 83 > 80.
            return far_corner ? offset + h > cross - reach : offset - h < reach;
        };
        for (std::size_t other : members_[at(near_side)]) {
            if (!close(other, near_side)) continue;
            // On a top or bottom edge the neighbour's row runs along this edge, so its depth has
            // to be kept clear: beside a badge, a footprint of 16 starts its centres at 36.
            const float keep = vertical(edge) ? margin : g.compact ? 4.0f : items[other].has_atten ? 28.0f : 20.0f;
            s.lo = std::max(s.lo, keep + half);
        }
        for (std::size_t other : members_[at(far_side)]) {
            if (!close(other, far_side)) continue;
            const float keep = vertical(edge) ? margin : g.compact ? 4.0f : items[other].has_atten ? 28.0f : 20.0f;
            // Corner limits may leave lo above hi; no stretch accepts such a slot below, and the
            // edge is refused. The preferred value stays as it was and is held within the limits
            // in Block::value.
            s.hi = std::min(s.hi, length - keep - half);
        }
        slots_.push_back(s);
    }

    order_.resize(slots_.size());
    for (std::size_t k = 0; k < order_.size(); ++k) order_[k] = k;
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
        // strong_order ranks even NaN, which plain < could not do without breaking the sort's
        // rules. The item index makes the order of equal wishes definite.
        const auto c = std::strong_order(slots_[a].preferred, slots_[b].preferred);
        if (c != 0) return c < 0;
        return slots_[a].item < slots_[b].item;
    });

    port_dynamic::compute_free_intervals(0.0f, length, blocked[at(edge)], scratch_, free_);
    used_.assign(free_.size(), 0.0f);
    home_.resize(order_.size());
    for (std::size_t k = 0; k < order_.size(); ++k) {
        const Slot& s = slots_[order_[k]];
        ranked_.clear();
        for (std::size_t f = 0; f < free_.size(); ++f) {
            const float d = s.preferred < free_[f][0]   ? free_[f][0] - s.preferred
                            : s.preferred > free_[f][1] ? s.preferred - free_[f][1]
                                                        : 0.0f;
            // Infinity puts a NaN distance last and keeps the comparison below a proper order.
            ranked_.push_back({std::isnan(d) ? std::numeric_limits<float>::infinity() : d, f});
        }
        std::sort(ranked_.begin(), ranked_.end(), [](const Ranked& a, const Ranked& b) {
            return a.distance != b.distance ? a.distance < b.distance : a.stretch < b.stretch;
        });
        bool placed = false;
        for (const Ranked& r : ranked_) {
            const Interval& f = free_[r.stretch];
            const float half = s.footprint / 2.0f;
            // Both tests are needed: the sum of footprints shows whether the stretch still has
            // length left, the second whether this port's own range reaches into it. A stretch of
            // 40 takes two ports of 16 and sends a third to the next nearest. Whether the ranges
            // work together is decided in settle.
            if (used_[r.stretch] + s.footprint <= f[1] - f[0] &&
                std::max(s.lo, f[0] + half) <= std::min(s.hi, f[1] - half)) {
                used_[r.stretch] += s.footprint;
                home_[k] = r.stretch;
                placed = true;
                break;
            }
        }
        if (!placed) return false;
    }

    for (std::size_t f = 0; f < free_.size(); ++f) {
        chain_.clear();
        // Going through order_ keeps each chain sorted by preferred position, the order in which
        // settle lines the ports up.
        for (std::size_t k = 0; k < order_.size(); ++k)
            if (home_[k] == f) chain_.push_back(order_[k]);
        if (!chain_.empty() && !settle(chain_, free_[f], edge)) return false;
    }
    return true;
}

bool Packer::settle(std::span<const std::size_t> chain, Interval free, Edge edge) {
    // Neighbours touch centre to centre: slot k sits at its block's value plus its chain offset,
    // and the blocks are pooled until their values no longer fall along the chain.
    blocks_.clear();
    float offset = 0.0f;
    for (std::size_t k = 0; k < chain.size(); ++k) {
        Slot& s = slots_[chain[k]];
        s.lo = std::max(s.lo, free[0] + s.footprint / 2.0f);
        s.hi = std::min(s.hi, free[1] - s.footprint / 2.0f);
        if (k > 0) offset += (slots_[chain[k - 1]].footprint + s.footprint) / 2.0f;
        // With the chain offset taken off, touching neighbours have equal values and a rising
        // value means a gap between them.
        blocks_.push_back({1, s.preferred - offset, s.lo - offset, s.hi - offset});
        if (blocks_.back().low > blocks_.back().high) return false;
        // Two ports of footprint 16 that both want 50 get the values 50 and 34. These fall, so
        // they pool to 42, and the ports land at 42 and 58, touching and centred on 50. The loop
        // goes on because a lowered block may now fall below the one before it.
        while (blocks_.size() >= 2 && blocks_[blocks_.size() - 2].value() > blocks_.back().value()) {
            const Block top = blocks_.back();
            blocks_.pop_back();
            Block& below = blocks_.back();
            below.n += top.n;
            below.sum += top.sum;
            below.low = std::max(below.low, top.low);
            below.high = std::min(below.high, top.high);
            // The earlier ports cannot move far enough back for the later ones to stay within
            // their limits.
            if (below.low > below.high) return false;
        }
    }
    std::size_t k = 0;
    // The offsets are built up again exactly as in the first pass, since adding them back turns
    // block values into positions.
    offset = 0.0f;
    for (const Block& b : blocks_) {
        const float v = b.value();
        for (std::size_t j = 0; j < b.n; ++j, ++k) {
            const Slot& s = slots_[chain[k]];
            if (k > 0) offset += (slots_[chain[k - 1]].footprint + s.footprint) / 2.0f;
            trial_[s.item] = {v + offset, static_cast<std::uint8_t>(edge)};
        }
    }
    return true;
}

std::string no_room_text(std::string_view kind, std::string_view ranking, std::string_view port) {
    // The parts are copied into the result, so the views need to last only for the call.
    return fmt::format("{}: no edge in {} has room for port {}", kind, ranking, port);
}

}  // namespace vantel::widgets::port_pack
