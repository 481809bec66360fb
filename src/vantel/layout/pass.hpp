#pragma once
// Turns a PanelDescriptor into pixel geometry: frame, slot layouts, centring, midway slots,
// belts and ranked port edges. Origin at the panel's top-left, x towards Tail, y towards
// TrailSide; a declaration the passes cannot honour is a fatal fault of that declaration.
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "vantel/layout/cache.hpp"
#include "vantel/layout/descriptor.hpp"
#include "vantel/layout/size.hpp"

namespace vantel::fonts {
class Fonts;
}
namespace vantel::widgets::widget {
struct WidgetKind;
}

namespace vantel::layout::pass {

using cache::LayoutCache;
using descriptor::PanelDescriptor;
using graphics::Rect;
using vantel_panel_decl::orient::Edge;

// Without fonts the belt widgets keep their band's rectangle; with them they flow
// (`flow_belt`) by their measured widths.
void run_all_passes(const PanelDescriptor& d, LayoutCache& cache, fonts::Fonts* fonts = nullptr);

// How wide a belt widget (realised at size variant 0) is at scale 1, for the flow; none for a
// kind that does not flow (and for a title with no text to show).
std::optional<float> belt_content_extent(const widgets::widget::WidgetKind& widget, fonts::Fonts& fonts);

std::pair<cache::EdgeRanking, std::array<float, 2>> rank_edges(const descriptor::PortDecl& port,
                                                               const region::Region& region,
                                                               vantel_panel_decl::edge_set::EdgeSet allowed,
                                                               vantel_panel_decl::orient::PortFlow flow,
                                                               const LayoutCache& cache);
std::array<float, 2> compute_calm_position(Edge edge, std::uint8_t code, float fraction,
                                           std::optional<ids::WidgetRef> near, const LayoutCache& cache);
float compute_calm_score(Edge edge, std::array<float, 2> point, std::optional<ids::WidgetRef> near,
                         const LayoutCache& cache);
Rect frame_box(vantel_panel_decl::align::Frame frame, const Rect& own, const LayoutCache& cache);
// Intervals along the edge around each belt slot on it, widened by 4 px.
std::vector<std::array<float, 2>> belt_obstacles_on_edge(Edge edge, const LayoutCache& cache);
// Flows the unanchored belt slots of each belt by their measured widths (none: not flowed).
void flow_belt(const PanelDescriptor& d, LayoutCache& cache, std::span<const std::optional<float>> widths);
void compute_belt_slot_rects(const PanelDescriptor& d, LayoutCache& cache);
void resolve_relational_slots(const PanelDescriptor& d, LayoutCache& cache);

}  // namespace vantel::layout::pass
