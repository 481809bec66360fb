#pragma once
// Where panels go on the canvas grid: where a new panel settles, the free spot of an area nearest
// a wish or with the most room, and where dropped panels land under the collision policy. It
// never moves a panel: it reads the claims and answers positions. All arithmetic is on whole
// cells in 64 bits, so a hand-edited project with panels near the 32-bit limits cannot wrap;
// answers saturate into 32 bits.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantel/config/collision_policy.hpp"
#include "vantel/layout/module_panel_parts.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_panel_decl/grid.hpp"

namespace vantel::canvas::placement {

using vantel_core::ids::ModuleId;
using vantel_panel_decl::grid::GridPos;
using vantel_panel_decl::grid::GridRect;
using vantel_panel_decl::grid::GridSize;

struct ResolvedPos {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const ResolvedPos&) const = default;
};

struct DropPlan {
    std::vector<std::pair<ModuleId, ResolvedPos>> dropped;
    // The panels moved out of the way, in the order they were moved (Displace only).
    std::vector<std::pair<ModuleId, ResolvedPos>> displaced;
};

using Claim = std::pair<ModuleId, GridRect>;

bool overlaps(const GridRect& a, const GridRect& b) noexcept;

// The smallest move after which no footprint overlaps an occupied rectangle: nearest first, then
// the upper, then the left one. The footprints move together.
GridPos nearest_free_offset(std::span<const GridRect> footprints, std::span<const GridRect> occupied);

// How far `moving` must travel along an axis direction to clear `obstacle`.
std::int64_t clearance(const GridRect& moving, const GridRect& obstacle, GridPos direction);

// Canvas-unit rectangles to cells: the cells covered (allowing 8 units short of a cell's far
// edge), and every cell touched.
GridRect cells_within(float x, float y, float width, float height);
// The whole cells a travel of `v` canvas units amounts to: halves away from zero, saturating into
// 32 bits, not-a-number none.
std::int32_t cells_travelled(float v) noexcept;
GridRect cells_touching(float x, float y, float width, float height);

// A view of the panels' claims, read when it is made and used for one call.
class Placer {
public:
    explicit Placer(std::vector<Claim> claims);
    // Over a map from module id to panels with a `footprint` and a `placement` that answers
    // `claim(footprint)`.
    template <class Panels>
    static Placer over(const Panels& panels) {
        std::vector<Claim> claims;
        for (const auto& [id, panel] : panels)
            if (auto r = panel.placement.claim(panel.footprint)) claims.emplace_back(id, *r);
        return Placer(std::move(claims));
    }

    // In ascending module id, the excluded ones left out.
    std::vector<Claim> claims(std::span<const ModuleId> excluded = {}) const;
    GridPos nearest_free(const GridRect& wish, const GridRect& area, std::span<const GridRect> extra) const;
    std::optional<GridPos> most_free(std::uint16_t width, std::uint16_t height, const GridRect& area,
                                     std::span<const GridRect> extra) const;
    DropPlan resolve_drop(std::span<const Claim> dropped, config::placement::CollisionPolicy policy) const;
    // The cell a new panel settles at: the wished one moved clear of every claim.
    GridPos introduce(GridSize footprint, GridPos wished) const;

private:
    std::vector<Claim> claims_;  // ascending id
};

// The claimed rectangles by region, for telling at once whether a rectangle is free: a patch
// of many panels then loads in time linear in their number. It may hold rectangles no longer
// claimed (never fewer than are), so "not free" only sends the caller to the full search.
class ClaimIndex {
public:
    template <class Panels>
    static ClaimIndex over(const Panels& panels) {
        ClaimIndex index;
        for (const auto& [id, panel] : panels)
            if (auto r = panel.placement.claim(panel.footprint)) index.add(*r);
        return index;
    }
    void add(const GridRect& r);
    bool free(const GridRect& r) const;

private:
    std::unordered_map<std::uint64_t, std::vector<GridRect>> regions_;
    // Too wide to file by region: looked at every time.
    std::vector<GridRect> wide_;
};

// Settles a new panel (not yet in `panels`) at the wished cell moved clear of every claim, and
// tells the caller that placements changed.
template <class Panels, class Panel>
void introduce_panel(const Panels& panels, bool& placement_changed, Panel& panel, GridPos wished) {
    const GridPos cell = Placer::over(panels).introduce(panel.footprint, wished);
    panel.placement.v = layout::module_panel::PanelPlacement::Settled{cell};
    placement_changed = true;
}

}  // namespace vantel::canvas::placement
