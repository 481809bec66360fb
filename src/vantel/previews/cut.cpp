/*
 * Builds the outline of a preview tile, with waves along a cut right or bottom edge, and uses that
 * one path both to clip the tile's content and to stroke its border. TileShape::path walks the
 * corners clockwise, adding a bend at a corner and then waves if the edge leaving it is torn; clip
 * and outline pass the result to the scene. Separately, room turns an area in pixels into grid
 * cells, and Fitted::of cuts a panel to those cells and tells which axes lost some.
 */
#include "vantel/previews/cut.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "vantel/graphics/outline.hpp"
#include "vantel/surface/scaled.hpp"

namespace vantel::previews::cut {

namespace {

using graphics::PathEl;
using graphics::Vec2;
using graphics::Verb;

// A grid cell is 24 units of panel and 8 of gap.
constexpr float kPitch = 32.0f;
constexpr float kGap = 8.0f;
// One wave of a torn edge per this many units of edge, and its depth.
constexpr float kWaveLength = 16.0f;
constexpr float kWaveDepth = 4.0f;

std::uint16_t cells(float length, float per_unit) {
    // n cells take n pitches less the last gap, so one gap is added before dividing: at 1 pixel
    // per unit, 88 pixels give (88 + 8) / 32 = 3 cells and 87 give 2.
    const float c = std::floor((length / per_unit + kGap) / kPitch);
    // Written so that a length that is not a number gives the one cell.
    const float held = c >= 0.0f ? std::min(c, 65535.0f) : 0.0f;
    return static_cast<std::uint16_t>(std::max(1.0f, held));
}

// Half-waves from `from` to `to`, biting into the tile by `depth` along the inward normal.
void waves(Vec2 from, Vec2 to, float zoom, std::vector<PathEl>& out) {
    const Vec2 d = to - from;
    const double length = std::hypot(d.x, d.y);
    // Two equal ends have no direction, and the division below would be by zero.
    if (!(length > 0.0)) return;
    const Vec2 u{d.x / length, d.y / length};
    // The outline runs clockwise with y downwards, so this quarter turn points into the tile: on
    // the right edge u is (0, 1) and n is (-1, 0).
    const Vec2 n{-u.y, u.x};
    // A whole number of waves is stretched to fill the edge, so the last ends exactly on the next
    // corner: 100 pixels at zoom 1 give 6 waves with halves of 8.33 pixels.
    const double count = std::max(1.0, std::round(length / (kWaveLength * zoom)));
    const double half = length / (2.0 * count);
    const double depth = kWaveDepth * zoom;
    // Both control points keep the depth of the end they belong to, so the curve runs level there
    // and the halves join without a kink.
    const double near = half * (1.0 - 2.0 / std::numbers::pi), far = half * 2.0 / std::numbers::pi;
    const auto at = [&](double along, double in) {
        return Vec2{from.x + u.x * along + n.x * in, from.y + u.y * along + n.y * in};
    };
    for (int j = 0; j < static_cast<int>(2.0 * count); ++j) {
        const double s = j * half;
        const bool outward = j % 2 == 0;
        out.push_back({Verb::Cubic,
                       {at(s + near, outward ? 0.0 : depth), at(s + far, outward ? depth : 0.0),
                        at(s + half, outward ? depth : 0.0)}});
    }
}

}  // namespace

std::vector<PathEl> TileShape::path(float radius, float smoothing) const {
    const double x0 = x, y0 = y, x1 = x + width, y1 = y + height;
    const std::array<Vec2, 4> corners{Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}};
    // Edge i runs from corner i to corner i + 1: top, right, bottom, left.
    const std::array<bool, 4> torn{false, cut_right, cut_bottom, false};
    const graphics::outline::Profile profile = graphics::outline::Profile::make(smoothing);
    const double cap = std::min(width, height) / 2.0;
    // Opposite corners must not meet: radius 12 at scale 2 asks for 24, but a tile 40 by 100 holds
    // it to 20.
    const double r = std::max(0.0, std::min(static_cast<double>(radius) * corner_scale, cap));
    std::vector<PathEl> out;
    for (std::size_t i = 0; i < 4; ++i) {
        const Vec2 corner = corners[i];
        const Vec2 prev = corners[(i + 3) % 4], next = corners[(i + 1) % 4];
        const auto unit = [](Vec2 v) {
            const double l = std::hypot(v.x, v.y);
            return l > 0.0 ? Vec2{v.x / l, v.y / l} : Vec2{};
        };
        // A corner touching a torn edge on either side gets no radius, because waves start and end
        // at the corner itself.
        const bool square = torn[i] || torn[(i + 3) % 4];
        const auto bend = graphics::outline::Bend::make(corner, unit(corner - prev), unit(next - corner),
                                                        square ? 0.0 : r, cap, profile);
        out.push_back({i == 0 ? Verb::Move : Verb::Line, {bend.start, {}, {}}});
        for (std::size_t k = 0; k < bend.count; ++k) out.push_back({Verb::Cubic, bend.segments[k]});
        if (torn[i]) waves(corner, next, zoom, out);
    }
    out.push_back({Verb::Close, {}});
    return out;
}

void TileShape::clip(surface::ScaledGraphics& g, Corner corner, float alpha,
                     const std::function<void(surface::ScaledGraphics&)>& draw) const {
    if (!cut_right && !cut_bottom && alpha >= 1.0f) {
        draw(g);
        return;
    }
    const auto els = path(corner.radius, corner.smoothing);
    // The clip carries the opacity too, which is why a faded tile comes here even when nothing is
    // cut.
    g.scene().push_clip(g.scene().add_path(els), alpha);
    draw(g);
    g.scene().pop_clip();
}

void TileShape::outline(surface::ScaledGraphics& g, Corner corner, float border, graphics::Color colour) const {
    const auto els = path(corner.radius, corner.smoothing);
    graphics::Scene& scene = g.scene();
    const graphics::PathRange shape = scene.add_path(els);
    scene.push_clip(shape, 1.0f);
    graphics::StrokeStyle style;
    // A stroke is centred on its path and the clip hides the outer half, so a border of 2 is
    // stroked 4 wide.
    style.width = 2.0 * border;
    style.join = graphics::Join::Round;
    style.start_cap = style.end_cap = graphics::Cap::Round;
    style.miter_limit = 4.0;
    scene.stroke(shape, style, colour);
    scene.pop_clip();
}

std::pair<std::uint16_t, std::uint16_t> room(float width, float height, float zoom, float scale) {
    const float per_unit = zoom * scale;
    return {cells(width, per_unit), cells(height, per_unit)};
}

Fitted Fitted::of(std::uint16_t panel_width, std::uint16_t panel_height, std::uint16_t room_width,
                  std::uint16_t room_height) {
    // An exact fit is not cut: a 5 by 2 panel in a 3 by 4 room becomes 3 by 2 with only its width
    // cut.
    return Fitted{std::min(panel_width, room_width), std::min(panel_height, room_height), room_width < panel_width,
                  room_height < panel_height};
}

}  // namespace vantel::previews::cut
