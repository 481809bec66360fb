// A panel's section wedges and resize grip: where they are, what a drag of them asks for, and
// the layout-parameter writes a finished resize makes.
#include <cmath>

#include "vantel/layout/descriptor.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel_panel_decl/section.hpp"

namespace vantel::layout::module_panel {

namespace {

using vantel_panel_decl::edge_set::EdgeSet;
using vantel_panel_decl::orient::Edge;

// One length sets the wedge's leg, the corner hit triangle and the travel a drag needs before it
// counts, so a change here moves all three.
constexpr float kSectionLeg = 12.0f;

// The index of the extent nearest to v; a tie goes to the later one.
std::size_t nearest(const std::vector<float>& extents, float v) {
    std::size_t best = 0;
    float best_d = INFINITY;
    for (std::size_t i = 0; i < extents.size(); ++i) {
        const float d = std::fabs(extents[i] - v);
        if (d <= best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

// The entry at index i is the size at step min + i. With min 2, max 4 and extents 100, 140, 180, a
// drag to 150 finds index 1 and answers step 3. With no extents the answer is min, capped at max.
std::uint16_t snap(const ResizeSteps& axis, float v) {
    const std::size_t offset = axis.extents.empty() ? 0 : nearest(axis.extents, v);
    const std::size_t step = std::min<std::size_t>(axis.min + offset, axis.max);
    return static_cast<std::uint16_t>(step);
}

// Moves the axis to `step`, answering the write when it changed.
void take(std::optional<ResizeSteps>& axis, std::optional<std::uint16_t> step, std::vector<ResizeWrite>& out) {
    if (!axis || !step || *step == axis->current) return;
    axis->current = *step;
    out.push_back({axis->param, *step});
}

}  // namespace

// Moves the stored steps as well as listing the writes, so committing the same drag again lists
// nothing.
std::vector<ResizeWrite> ResizeSpecAxes::commit(const DraggedAxes& dragged) {
    std::vector<ResizeWrite> out;
    take(main, dragged.main, out);
    take(cross, dragged.cross, out);
    return out;
}

std::optional<SectionWedge> ModulePanel::section_handle(bool right, bool top) const {
    if (!section) return std::nullopt;
    const EdgeSet edges = section->edges;
    // One of the two edges meeting at the corner is enough for a wedge.
    if (!edges.contains(right ? Edge::Tail : Edge::Head) && !edges.contains(top ? Edge::LeadSide : Edge::TrailSide))
        return std::nullopt;
    return SectionWedge{
        {right ? size[0] : 0.0f, top ? 0.0f : size[1]}, {right ? 1.0f : -1.0f, top ? -1.0f : 1.0f}, size, kSectionLeg};
}

// Hits a right triangle in either top corner: (5, 6) from the top left sums to 11 and is in, (7,
// 6) sums to 13 and is out. The left corner is tested first and wins where the two overlap on a
// narrow panel.
std::optional<SectionCorner> ModulePanel::section_corner_at(graphics::Point point, graphics::Point origin) const {
    if (!section) return std::nullopt;
    const EdgeSet edges = section->edges;
    const float x = point.x - origin.x;
    const float y = point.y - origin.y;
    if ((edges.contains(Edge::Head) || edges.contains(Edge::LeadSide)) && x >= 0.0f && y >= 0.0f &&
        x + y <= kSectionLeg)
        return SectionCorner::TopLeft;
    const float e = size[0] - x;
    if ((edges.contains(Edge::Tail) || edges.contains(Edge::LeadSide)) && y >= 0.0f && e >= 0.0f &&
        e + y <= kSectionLeg)
        return SectionCorner::TopRight;
    return std::nullopt;
}

// Scores the outward travel on both axes and picks the larger; a tie goes to the horizontal edge.
// With Tail and top, a drag of (10, -15) is about 18 long, scores 10 against 15 and picks
// LeadSide.
SectionDrag section_drag_target(Edge horizontal, bool top, EdgeSet allowed, float dx, float dy) {
    if (std::sqrt(dx * dx + dy * dy) < kSectionLeg) return {};
    const float h_score = horizontal == Edge::Tail ? dx : -dx;
    const float v_score = top ? -dy : dy;
    const Edge v_edge = top ? Edge::LeadSide : Edge::TrailSide;
    const bool vertical = v_score > h_score;
    const float score = vertical ? v_score : h_score;
    const Edge edge = vertical ? v_edge : horizontal;
    // The close test stands before the allowed check, so an inward drag closes whatever edges may
    // open.
    if (!(score > 0.0f)) return {SectionDrag::Kind::Close, edge};
    if (!allowed.contains(edge)) return {};
    return {SectionDrag::Kind::Open, edge};
}

// Answers the origin's move, in cells, that keeps the body in place while a section opens, closes
// or changes edge. From Tail to Head with depth 3 and width 10 before and after, the body is 7
// wide and dx is 7 - 10 = -3.
std::array<std::int32_t, 2> section_origin_shift_cells(std::uint16_t depth, std::optional<Edge> from,
                                                       std::optional<Edge> to, std::uint16_t w, std::uint16_t h,
                                                       std::uint16_t w1, std::uint16_t h1) {
    const std::int32_t W = w, H = h, W1 = w1, H1 = h1, D = depth;
    std::int32_t dx = 0, dy = 0;
    std::int32_t wi = W, hi = H;
    if (from) {
        if (to) {
            if (*from == Edge::Head || *from == Edge::Tail)
                wi = W - D;
            else
                hi = H - D;
        } else {
            // When the section closes, the new size is the bare body.
            wi = W1;
            hi = H1;
        }
        switch (*from) {
            case Edge::Head:
            case Edge::LeadSide: dx += W - wi, dy += H - hi; break;
            case Edge::Tail: dy += H - hi; break;
            case Edge::TrailSide: dx += W - wi; break;
        }
    }
    if (to) {
        switch (*to) {
            case Edge::Head:
            case Edge::LeadSide: dx += wi - W1, dy += hi - H1; break;
            case Edge::Tail: dy += hi - H1; break;
            case Edge::TrailSide: dx += wi - W1; break;
        }
    }
    return {dx, dy};
}

// 0 stands for main alone, 2 for both axes, 3 for both on a mirrored panel, and 1 for the rest.
std::optional<std::uint8_t> ModulePanel::resize_grip() const {
    if (!resize) return std::nullopt;
    if (resize->axes.main && resize->axes.cross) return resize->mirrored ? 3 : 2;
    return resize->axes.main ? 0 : 1;
}

bool ModulePanel::is_point_in_resize_handle(graphics::Point point, graphics::Point origin) const {
    if (!resize) return false;
    const float x = point.x - origin.x;
    const float y = point.y - origin.y;
    const float e = size[0] - x;
    // A mirrored panel has its grip in the top right corner instead of the bottom right.
    const float g = resize->mirrored ? y : size[1] - y;
    return e >= 0.0f && g >= 0.0f && e + g <= resize->handle_size;
}

std::optional<DraggedAxes> ModulePanel::snap_steps_for_mouse(graphics::Point local) const {
    if (!resize) return std::nullopt;
    // A mirrored panel grows upward, so its height is measured from the bottom edge: at height
    // 200, a mouse at y -40 asks for 240.
    const float y = resize->mirrored ? size[1] - local.y : local.y;
    DraggedAxes out;
    if (resize->axes.main) out.main = snap(*resize->axes.main, local.x);
    if (resize->axes.cross) out.cross = snap(*resize->axes.cross, y);
    return out;
}

std::optional<ResizePreviewFrame> ModulePanel::resize_preview(
    const DraggedAxes& steps, const vantel_dsp::layout_ctx::UiConcepts& concepts) const {
    if (!resize || !resize->preview) return std::nullopt;
    ResizePreviewFrame out{steps, (*resize->preview)(steps, concepts), {}};
    // Keeps the bottom edge still: a preview 264 high over a panel of 200 is offset by -64.
    if (resize->mirrored) out.offset.y = size[1] - out.skeleton.frame.h;
    return out;
}

}  // namespace vantel::layout::module_panel

namespace vantel::layout::descriptor {

Edge PanelSection::opens_at() const { return vantel_panel_decl::section::opens_at(edges); }

}  // namespace vantel::layout::descriptor
