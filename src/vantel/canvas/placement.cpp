/*
 * Finds where rectangles of cells can go by testing candidate positions against the claimed ones,
 * widened to 64 bits on the way in and saturated to 32 on the way out. Two searches do most of the
 * work: an outward ring search that yields an offset from a start position, and a clearance map
 * that rates the cells of a bounded area. Placer's placement queries gather the occupied
 * rectangles afresh from its sorted claims and pass them to these searches or scan them directly.
 * ClaimIndex is a quicker yes-or-no test that files rectangles under coarse regions, so mostly
 * nearby ones are compared.
 */
#include "vantel/canvas/placement.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "vantel_core/fatal.hpp"

namespace vantel::canvas::placement {

using config::placement::CollisionPolicy;

namespace {

using i64 = std::int64_t;

// A rectangle in 64-bit cells, so moves and far edges never wrap.
struct WideRect {
    i64 x, y, w, h;
};

WideRect wide(const GridRect& r) noexcept { return {r.x, r.y, r.w, r.h}; }

// Rectangles are half-open, so ones that merely share an edge do not hit: x 0 with width 4 ends at
// 4 and leaves a neighbour at x 4 alone. A rectangle of zero width still hits when it lies
// strictly inside the other's span and the rows overlap.
bool hit(const WideRect& a, const WideRect& b) noexcept {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

std::int32_t sat32(i64 v) noexcept {
    return static_cast<std::int32_t>(
        std::clamp<i64>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The sum can overflow only when both terms have the same sign, so the sign of b tells which limit
// to stop at.
i64 sat_add(i64 a, i64 b) noexcept {
    i64 out;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<i64>::max() : std::numeric_limits<i64>::min();
    return out;
}

GridPos pos32(i64 x, i64 y) noexcept { return GridPos{sat32(x), sat32(y)}; }

bool any_hit(std::span<const WideRect> moving, i64 dx, i64 dy, std::span<const WideRect> occupied) noexcept {
    for (const WideRect& f : moving) {
        const WideRect m{f.x + dx, f.y + dy, f.w, f.h};
        for (const WideRect& o : occupied)
            if (hit(m, o)) return true;
    }
    return false;
}

// The ring search over 64-bit rectangles; answers a 64-bit offset.
std::pair<i64, i64> ring_offset(std::span<const WideRect> footprints, std::span<const WideRect> occupied) {
    // Offset zero is settled here because the rings below start at 1; with nothing to place or
    // nothing in the way the footprints stay put.
    if (footprints.empty() || occupied.empty() || !any_hit(footprints, 0, 0, occupied)) return {0, 0};
    using Key = std::tuple<i64, i64, i64>;
    std::optional<Key> best;
    std::optional<i64> last_ring;
    // Beyond the spread of everything involved every offset is free, so the search ends well
    // before this bound; reaching it means the claims were not finite.
    constexpr i64 kRingLimit = i64{1} << 33;
    // Ring r holds the offsets whose larger axis distance is exactly r. The answer is ranked by
    // straight-line distance instead, so the first ring with a free offset need not hold the best
    // one.
    for (i64 r = 1; r <= kRingLimit; ++r) {
        if (last_ring && r > *last_ring) break;
        auto visit = [&](i64 dx, i64 dy) {
            if (any_hit(footprints, dx, dy, occupied)) return;
            // Comparing squared distance, then dy, then dx makes the result independent of the
            // order in which offsets are visited.
            const Key k{dx * dx + dy * dy, dy, dx};
            if (!best || k < *best) best = k;
        };
        for (i64 dy = -r; dy <= r; ++dy) {
            if (dy == -r || dy == r) {
                for (i64 dx = -r; dx <= r; ++dx) visit(dx, dy);
            } else {
                // Inner rows add just their two end columns; the offsets between them belong to
                // smaller rings, which were visited before.
                visit(-r, dy);
                visit(r, dy);
            }
        }
        if (best && !last_ring) {
            // A free offset in ring r is at most r times the square root of 2 away, so anything
            // nearer lies within that many rings. If (5, 5) is found first, at squared distance
            // 50, the search runs on to ring 8 and can still prefer (7, 0) at 49.
            const float bound = std::ceil(static_cast<float>(r) * 1.4142135f);
            last_ring = bound >= 9.2e18f ? std::numeric_limits<i64>::max() : static_cast<i64>(bound);
        }
    }
    if (!best) vantel_core::fatal("an unbounded canvas always has a free offset");
    return {std::get<2>(*best), std::get<1>(*best)};
}

std::vector<WideRect> wide_all(std::span<const GridRect> rs) {
    std::vector<WideRect> out;
    out.reserve(rs.size());
    for (const auto& r : rs) out.push_back(wide(r));
    return out;
}

// The greatest-clearance search of an area's cells.
std::optional<std::pair<i64, i64>> most_free_cells(std::uint16_t width, std::uint16_t height, const WideRect& area,
                                                   std::span<const WideRect> occupied) {
    const i64 w = area.w, h = area.h;
    // An area without cells ends here too, since any non-zero size exceeds it.
    if (width == 0 || width > w || height == 0 || height > h) return std::nullopt;
    if (width < 1) vantel_core::fatal("a footprint is a cell wide");
    if (height < 1) vantel_core::fatal("a footprint is a cell tall");
    // The clearance of each cell: the number of steps, diagonal ones included, to the nearest
    // claim or to the outside of the area, with 0 for claimed cells. It starts as the distance to
    // the outside, so a free 5 x 5 area has 1 along its edge and 3 in the middle.
    std::vector<std::int32_t> d(static_cast<std::size_t>(w * h));
    auto at = [&](i64 x, i64 y) -> std::int32_t& { return d[static_cast<std::size_t>(y * w + x)]; };
    for (i64 y = 0; y < h; ++y)
        for (i64 x = 0; x < w; ++x) at(x, y) = static_cast<std::int32_t>(std::min({x + 1, y + 1, w - x, h - y}));
    for (const WideRect& o : occupied) {
        // Clips the claim to the area and makes it area-relative. A claim wholly outside gives an
        // empty range on some axis, so the loops write nothing.
        const i64 x0 = std::max(o.x, area.x) - area.x, x1 = std::min(o.x + o.w, area.x + w) - area.x;
        const i64 y0 = std::max(o.y, area.y) - area.y, y1 = std::min(o.y + o.h, area.y + h) - area.y;
        for (i64 y = y0; y < y1; ++y)
            for (i64 x = x0; x < x1; ++x) at(x, y) = 0;
    }
    auto relax = [&](i64 x, i64 y, i64 nx, i64 ny) {
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) return;
        at(x, y) = std::min(at(x, y), at(nx, ny) + 1);
    };
    // Two sweeps suffice when a diagonal step costs 1. This one carries distances rightward and
    // down, the next one back leftward and up. Each reads the four neighbours it has already
    // passed, so the scan direction and the neighbours chosen must change together.
    for (i64 y = 0; y < h; ++y)
        for (i64 x = 0; x < w; ++x) {
            relax(x, y, x - 1, y);
            relax(x, y, x, y - 1);
            relax(x, y, x - 1, y - 1);
            relax(x, y, x + 1, y - 1);
        }
    for (i64 y = h - 1; y >= 0; --y)
        for (i64 x = w - 1; x >= 0; --x) {
            relax(x, y, x + 1, y);
            relax(x, y, x, y + 1);
            relax(x, y, x + 1, y + 1);
            relax(x, y, x - 1, y + 1);
        }
    // The least clearance under the footprint is taken in two stages, along rows here and down
    // columns below, which needs about width plus height reads per position instead of width times
    // height. cw counts the start columns at which the footprint fits and is at least 1 after the
    // check at the top.
    const i64 cw = w - width + 1;
    std::vector<std::int32_t> row_min(static_cast<std::size_t>(cw * h));
    for (i64 y = 0; y < h; ++y)
        for (i64 x = 0; x < cw; ++x) {
            std::int32_t m = at(x, y);
            for (i64 k = 1; k < width; ++k) m = std::min(m, at(x + k, y));
            row_min[static_cast<std::size_t>(y * cw + x)] = m;
        }
    using Key = std::tuple<i64, i64, i64, i64>;
    std::optional<Key> best;
    for (i64 y = 0; y + height <= h; ++y)
        for (i64 x = 0; x < cw; ++x) {
            std::int32_t c = row_min[static_cast<std::size_t>(y * cw + x)];
            for (i64 k = 1; k < height; ++k) c = std::min(c, row_min[static_cast<std::size_t>((y + k) * cw + x)]);
            // Zero means that the footprint would cover a claimed cell.
            if (c <= 0) continue;
            // The distance from the centred position, doubled so that half cells stay whole
            // numbers. A height of 1 in an area 4 tall gives -3, -1, 1 and 3 for rows 0 to 3; rows
            // 1 and 2 tie, and the upper one wins through the key.
            const i64 ey = 2 * y - (h - height), ex = 2 * x - (w - width);
            // Clearance is negated so that the smallest key has the most room.
            const Key key{-i64{c}, ey * ey + ex * ex, y, x};
            if (!best || key < *best) best = key;
        }
    if (!best) return std::nullopt;
    return std::pair{std::get<3>(*best), std::get<2>(*best)};
}

// Picks the shortest of the four ways out; equal ones are preferred in the order right, left,
// down, up.
GridPos direction_of(i64 r, i64 l, i64 d, i64 u) {
    const i64 m = std::min({r, l, d, u});
    if (r == m) return {1, 0};
    if (l == m) return {-1, 0};
    if (d == m) return {0, 1};
    return {0, -1};
}

// For a moving rectangle at x 4 with width 2 and an obstacle at x 2 with width 4, right takes 2 +
// 4 - 4 = 2 cells and left takes 4 + 2 - 2 = 4. Either move ends with the edges touching, which is
// no hit. For two rectangles that hit, the result is at least 1.
i64 clearance_wide(const WideRect& moving, const WideRect& obstacle, GridPos dir) {
    if (dir == GridPos{1, 0}) return obstacle.x + obstacle.w - moving.x;
    if (dir == GridPos{-1, 0}) return moving.x + moving.w - obstacle.x;
    if (dir == GridPos{0, 1}) return obstacle.y + obstacle.h - moving.y;
    if (dir == GridPos{0, -1}) return moving.y + moving.h - obstacle.y;
    vantel_core::fatal(fmt::format("shunt direction must be an axis unit vector, got {}", dir));
}

}  // namespace

bool overlaps(const GridRect& a, const GridRect& b) noexcept { return hit(wide(a), wide(b)); }

GridPos nearest_free_offset(std::span<const GridRect> footprints, std::span<const GridRect> occupied) {
    const auto f = wide_all(footprints);
    const auto o = wide_all(occupied);
    const auto [dx, dy] = ring_offset(f, o);
    return pos32(dx, dy);
}

std::int64_t clearance(const GridRect& moving, const GridRect& obstacle, GridPos direction) {
    return clearance_wide(wide(moving), wide(obstacle), direction);
}

namespace {
// Saturating float-to-cell conversion; not-a-number gives 0.
i64 to_cell(float v) noexcept {
    // Not-a-number has to be caught first: it fails both comparisons below and would reach the
    // cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    // As a float this literal rounds up to 2147483648, so whatever passes the test fits into 32
    // bits.
    if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<i64>(v);
}
GridRect cell_rect(i64 x0, i64 y0, i64 x1, i64 y1) noexcept {
    // Sizes are kept in 16 bits. Far edges that fall before the near ones, as when a small
    // rectangle covers no whole cell, give size 0 instead of wrapping.
    return GridRect{sat32(x0), sat32(y0), static_cast<std::uint16_t>(std::clamp<i64>(x1 - x0, 0, 65535)),
                    static_cast<std::uint16_t>(std::clamp<i64>(y1 - y0, 0, 65535))};
}
}  // namespace

std::int32_t cells_travelled(float v) noexcept { return static_cast<std::int32_t>(to_cell(std::round(v / 32.0f))); }

// With x 10 and width 60 the near edge rounds up to column 1 and the far edge, (10 + 60 + 8) / 32
// = 2.4, down to 2, so one column is covered.
GridRect cells_within(float x, float y, float width, float height) {
    return cell_rect(to_cell(std::ceil(x / 32.0f)), to_cell(std::ceil(y / 32.0f)),
                     to_cell(std::floor((x + width + 8.0f) / 32.0f)), to_cell(std::floor((y + height + 8.0f) / 32.0f)));
}

// The same x 10 and width 60 run from column 0 to the rounded-up 70 / 32 = 3, so three columns are
// touched.
GridRect cells_touching(float x, float y, float width, float height) {
    return cell_rect(to_cell(std::floor(x / 32.0f)), to_cell(std::floor(y / 32.0f)),
                     to_cell(std::ceil((x + width) / 32.0f)), to_cell(std::ceil((y + height) / 32.0f)));
}

Placer::Placer(std::vector<Claim> claims) : claims_(std::move(claims)) {
    // claims() relies on this order for its ascending ids; entries with equal ids keep the order
    // they came in.
    std::stable_sort(claims_.begin(), claims_.end(), [](const Claim& a, const Claim& b) { return a.first < b.first; });
}

std::vector<Claim> Placer::claims(std::span<const ModuleId> excluded) const {
    std::vector<Claim> out;
    for (const auto& c : claims_)
        if (std::find(excluded.begin(), excluded.end(), c.first) == excluded.end()) out.push_back(c);
    return out;
}

// Tries each position at which the wish fits whole inside the area. If none is free, or the wish
// is larger than the area, the ring search takes over, and its answer may lie outside the area.
GridPos Placer::nearest_free(const GridRect& wish, const GridRect& area, std::span<const GridRect> extra) const {
    std::vector<WideRect> occupied;
    for (const auto& c : claims_) occupied.push_back(wide(c.second));
    for (const auto& r : extra) occupied.push_back(wide(r));
    const WideRect a = wide(area);
    const i64 ww = wish.w, wh = wish.h;
    using Key = std::tuple<i64, i64, i64>;
    std::optional<Key> best;
    for (i64 y = a.y; y <= a.y + a.h - wh; ++y)
        for (i64 x = a.x; x <= a.x + a.w - ww; ++x) {
            const WideRect f{x, y, ww, wh};
            bool free = true;
            for (const WideRect& o : occupied)
                if (hit(f, o)) {
                    free = false;
                    break;
                }
            if (!free) continue;
            const i64 ex = x - wish.x, ey = y - wish.y;
            const Key k{ex * ex + ey * ey, y, x};
            if (!best || k < *best) best = k;
        }
    if (best) return pos32(std::get<2>(*best), std::get<1>(*best));
    i64 sx = wish.x, sy = wish.y;
    // std::clamp needs its upper bound not to be below the lower one, hence the size checks; on an
    // axis where the wish is too large it keeps its wished position.
    if (ww <= a.w) sx = std::clamp(sx, a.x, a.x + a.w - ww);
    if (wh <= a.h) sy = std::clamp(sy, a.y, a.y + a.h - wh);
    const WideRect start{sx, sy, ww, wh};
    const auto [dx, dy] = ring_offset(std::span(&start, 1), occupied);
    return pos32(sat_add(sx, dx), sat_add(sy, dy));
}

std::optional<GridPos> Placer::most_free(std::uint16_t width, std::uint16_t height, const GridRect& area,
                                         std::span<const GridRect> extra) const {
    std::vector<WideRect> occupied;
    for (const auto& c : claims_) occupied.push_back(wide(c.second));
    for (const auto& r : extra) occupied.push_back(wide(r));
    const WideRect a = wide(area);
    auto found = most_free_cells(width, height, a, occupied);
    if (!found) return std::nullopt;
    // The search answers cells relative to the area, so the area's origin is added back.
    return pos32(a.x + found->first, a.y + found->second);
}

namespace {

// Regions of 16 x 16 cells; a rectangle over more than this many of them is kept apart.
constexpr int kRegionShift = 4;
constexpr i64 kMostRegions = 64;

// ry is cut to 32 unsigned bits before widening, so a negative one cannot spill into the half that
// holds rx: region (1, -1) becomes 0x00000001FFFFFFFF.
std::uint64_t region_key(i64 rx, i64 ry) noexcept {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(rx)) << 32) |
           static_cast<std::uint32_t>(static_cast<std::int32_t>(ry));
}

// The regions a rectangle touches, as first and last region on each axis.
std::array<i64, 4> regions_of(const WideRect& r) noexcept {
    // The last cell is inclusive, and size 0 counts as one cell so that the range is not empty.
    // The shift rounds down, which puts cell -1 in region -1, where a division would give 0. From
    // x 3 a width of 16 ends at cell 18 and touches regions 0 and 1.
    const i64 x1 = r.x + std::max<i64>(r.w, 1) - 1, y1 = r.y + std::max<i64>(r.h, 1) - 1;
    return {r.x >> kRegionShift, r.y >> kRegionShift, x1 >> kRegionShift, y1 >> kRegionShift};
}

}  // namespace

// A copy goes into each region touched, so two filed rectangles that share a cell also share a
// region. An aligned 128 x 128 rectangle touches 8 x 8 = 64 regions and is filed; one cell wider
// makes 72, and it goes to wide_.
void ClaimIndex::add(const GridRect& r) {
    const auto [rx0, ry0, rx1, ry1] = regions_of(wide(r));
    if ((rx1 - rx0 + 1) * (ry1 - ry0 + 1) > kMostRegions) {
        wide_.push_back(r);
        return;
    }
    for (i64 ry = ry0; ry <= ry1; ++ry)
        for (i64 rx = rx0; rx <= rx1; ++rx) regions_[region_key(rx, ry)].push_back(r);
}

// The wide rectangles are compared first because no region lists them. One filed under several
// regions may be compared repeatedly, which costs time but does not change the answer.
bool ClaimIndex::free(const GridRect& r) const {
    const WideRect f = wide(r);
    for (const GridRect& o : wide_)
        if (hit(f, wide(o))) return false;
    const auto [rx0, ry0, rx1, ry1] = regions_of(f);
    // A wished rectangle that large is rare: the full search answers it.
    if ((rx1 - rx0 + 1) * (ry1 - ry0 + 1) > kMostRegions) return false;
    for (i64 ry = ry0; ry <= ry1; ++ry)
        for (i64 rx = rx0; rx <= rx1; ++rx) {
            auto found = regions_.find(region_key(rx, ry));
            if (found == regions_.end()) continue;
            for (const GridRect& o : found->second)
                if (hit(f, wide(o))) return false;
        }
    return true;
}

GridPos Placer::introduce(GridSize footprint, GridPos wished) const {
    std::vector<WideRect> occupied;
    for (const auto& c : claims_) occupied.push_back(wide(c.second));
    const WideRect f{wished.x, wished.y, footprint.w, footprint.h};
    const auto [dx, dy] = ring_offset(std::span(&f, 1), occupied);
    return pos32(sat_add(wished.x, dx), sat_add(wished.y, dy));
}

// The former claims of the dropped panels are left out, so a panel can land on the spot it came
// from. FindFree and Reflow move the dropped panels and leave the others alone; Displace does the
// reverse.
DropPlan Placer::resolve_drop(std::span<const Claim> dropped, CollisionPolicy policy) const {
    std::vector<ModuleId> ids;
    for (const auto& d : dropped) ids.push_back(d.first);
    const std::vector<Claim> others = claims(ids);
    DropPlan plan;
    std::vector<WideRect> occupied;
    for (const auto& c : others) occupied.push_back(wide(c.second));

    switch (policy) {
        case CollisionPolicy::FindFree: {
            std::vector<WideRect> group;
            for (const auto& d : dropped) group.push_back(wide(d.second));
            // One offset serves the whole group, so the dropped panels keep their positions
            // relative to each other.
            const auto [dx, dy] = ring_offset(group, occupied);
            for (const auto& d : dropped)
                plan.dropped.emplace_back(d.first,
                                          ResolvedPos{sat32(sat_add(d.second.x, dx)), sat32(sat_add(d.second.y, dy))});
            return plan;
        }
        case CollisionPolicy::Reflow: {
            for (const auto& d : dropped) {
                const WideRect r = wide(d.second);
                const auto [dx, dy] = ring_offset(std::span(&r, 1), occupied);
                const WideRect moved{sat_add(r.x, dx), sat_add(r.y, dy), r.w, r.h};
                plan.dropped.emplace_back(d.first, ResolvedPos{sat32(moved.x), sat32(moved.y)});
                // Each settled panel blocks the ones after it, so the order of `dropped` decides
                // who gets the nearer spot.
                occupied.push_back(moved);
            }
            return plan;
        }
        case CollisionPolicy::Displace: break;
    }

    std::vector<WideRect> obstacles;
    for (const auto& d : dropped) {
        plan.dropped.emplace_back(d.first, ResolvedPos{d.second.x, d.second.y});
        obstacles.push_back(wide(d.second));
    }
    // Panels not moved so far. An entry leaves when its panel is shunted, so each panel moves at
    // most once.
    std::map<ModuleId, WideRect> rest;
    for (const auto& c : others) rest.emplace(c.first, wide(c.second));

    std::deque<std::pair<ModuleId, GridPos>> queue;
    for (const auto& [id, r] : rest) {
        // Per direction, the distance that clears all the dropped panels hit, hence the maximum.
        // For a 4 x 3 panel dropped at (0, 0) on another of that size at (3, 0), right is 1, left
        // 7, down and up 3, so it goes right.
        i64 R = std::numeric_limits<i64>::min(), L = R, D = R, U = R;
        bool any = false;
        for (const auto& d : dropped) {
            const WideRect dr = wide(d.second);
            if (!hit(r, dr)) continue;
            any = true;
            R = std::max(R, dr.x + dr.w - r.x);
            L = std::max(L, r.x + r.w - dr.x);
            D = std::max(D, dr.y + dr.h - r.y);
            U = std::max(U, r.y + r.h - dr.y);
        }
        if (any) queue.emplace_back(id, direction_of(R, L, D, U));
    }
    while (!queue.empty()) {
        // Copied, not referenced, because pop_front destroys the entry.
        const auto [id, dir] = queue.front();
        queue.pop_front();
        auto it = rest.find(id);
        // A panel can be queued several times; the first entry moves it and later ones are skipped
        // here.
        if (it == rest.end()) continue;
        WideRect r = it->second;
        rest.erase(it);
        // A step clears the obstacles hit now but may run into further ones, so the test repeats
        // until nothing is hit. The direction stays fixed, so the panel does not swing back.
        for (;;) {
            i64 step = 0;
            bool any = false;
            for (const WideRect& o : obstacles)
                if (hit(r, o)) {
                    any = true;
                    step = std::max(step, clearance_wide(r, o, dir));
                }
            if (!any) break;
            r.x = sat_add(r.x, step * dir.x);
            r.y = sat_add(r.y, step * dir.y);
        }
        plan.displaced.emplace_back(id, ResolvedPos{sat32(r.x), sat32(r.y)});
        obstacles.push_back(r);
        // Panels now in the way inherit the direction, so the push travels on in a line.
        for (const auto& [oid, o] : rest)
            if (hit(o, r)) queue.emplace_back(oid, dir);
    }
    return plan;
}

}  // namespace vantel::canvas::placement
