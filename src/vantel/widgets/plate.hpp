#pragma once
// The grab handles of display plates: which handle the pointer takes, the fill under a curve,
// and a handle's mark.
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vantel/utils/geometry.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}

namespace vantel::widgets::plate {

using graphics::Point;
using Triangle = std::array<Point, 3>;

inline constexpr float kReach = 7.0f;

// The nearest handle within 7 px of the pointer (the first of equally near ones), with its
// position less the pointer.
template <class H>
std::optional<std::pair<H, Point>> handle_at(std::span<const std::pair<H, Point>> handles, Point pointer) {
    std::optional<std::pair<H, Point>> best;
    float best_d2 = kReach * kReach;
    for (const auto& [h, p] : handles) {
        const float dx = p.x - pointer.x, dy = p.y - pointer.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 > best_d2 || (best && d2 == best_d2)) continue;
        best_d2 = d2;
        best = std::pair<H, Point>{h, Point{dx, dy}};
    }
    return best;
}

// Two triangles per segment between the polyline and the baseline, cut off at `limit`.
void fill_under(std::span<const Point> points, float baseline, float limit, std::vector<Triangle>& out);

// A disc (round) or a square of half side 3.5 at (x, y).
void draw_handle(surface::ScaledGraphics& g, bool round, float x, float y, const theme::Theme& theme, bool active);

}  // namespace vantel::widgets::plate
