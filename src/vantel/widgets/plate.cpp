/*
 * Builds the triangles that fill the area under a polyline and draws the mark of a grab handle.
 * The two functions share no state: the first only writes geometry into the caller's vector, the
 * second draws at once.
 */
#include "vantel/widgets/plate.hpp"

#include <algorithm>

#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::widgets::plate {

// Clearing first lets a caller reuse one vector between calls. Fewer than two points leave it
// empty.
void fill_under(std::span<const Point> points, float baseline, float limit, std::vector<Triangle>& out) {
    out.clear();
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Point p = points[i];
        const Point q = points[i + 1];
        const float x1 = std::min(q.x, limit);
        // Points must ascend in x. The first segment that has no width left of the limit ends the
        // whole fill, and later points are not looked at.
        if (!(p.x < x1)) break;
        // A flat line at y = 5 from x = 10 to 20, with limit 15 and baseline 0, gives the quad 10
        // to 15 by 0 to 5, split along the diagonal from p to the far baseline corner.
        out.push_back({p, Point{x1, q.y}, Point{x1, baseline}});
        out.push_back({p, Point{x1, baseline}, Point{p.x, baseline}});
    }
}

void draw_handle(surface::ScaledGraphics& g, bool round, float x, float y, const theme::Theme& theme, bool active) {
    const auto& c = theme.current;
    // An active handle takes the outline's own colour and becomes one solid mark; an idle one
    // shows the foreground inside that outline.
    const graphics::Color fill = active ? c.surface : c.foreground;
    constexpr float h = 3.5f;
    if (round) {
        g.draw_circle(x, y, h, fill);
        g.draw_circle_outline(x, y, h, 1.5f, c.surface);
    } else {
        const Point square[4] = {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}};
        g.draw_polygon(square, 0.0f, 0.0f, fill);
        g.stroke_box(x - h, y - h, x + h, y + h, 1.5f, c.surface);
    }
}

}  // namespace vantel::widgets::plate
