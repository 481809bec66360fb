#pragma once
// The pixel geometry of one panel as the layout passes computed it: outer size, content, body
// and section rectangles, one layout per slot, the belts and one layout per port. Every pass run
// rewrites it completely.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vantel/utils/geometry.hpp"
#include "vantel_panel_decl/align.hpp"
#include "vantel_panel_decl/edge_set.hpp"
#include "vantel_panel_decl/orient.hpp"

namespace vantel::layout::cache {

using graphics::Rect;
using vantel_panel_decl::orient::Edge;

struct WidgetLayout {
    Rect cell_rect{};
    std::array<float, 2> centre{};
    std::array<float, 2> visual{};
    vantel_panel_decl::edge_set::EdgeSet touches{};
    std::array<vantel_panel_decl::align::Frame, 2> frames{};
    std::uint8_t size_variant = 0;
};

// Edges in order of preference, one to four of them, none twice.
class EdgeRanking {
public:
    static EdgeRanking make(const std::vector<Edge>& edges);
    std::uint32_t count() const noexcept { return count_; }
    Edge operator[](std::size_t i) const noexcept { return edges_[i]; }
    Edge first() const noexcept { return edges_[0]; }
    std::vector<Edge> edges() const { return {edges_.begin(), edges_.begin() + count_}; }
    // The ranking re-ordered towards the summed directions of the vectors.
    EdgeRanking facing(const std::vector<std::array<float, 2>>& vectors) const;
    // "EdgeRanking(Head, Tail)"
    std::string debug_string() const;
    bool operator==(const EdgeRanking&) const = default;

private:
    std::uint32_t count_ = 0;
    std::array<Edge, 4> edges_{};
};

struct PortBounds {
    enum class Kind : std::uint8_t { Widget, Body, Panel };
    Kind kind = Kind::Panel;
    Rect rect{};
};

struct PortLayout {
    std::optional<float> gap{};
    PortBounds bounds{};
    std::uint8_t along_code = 1;
    float along_fraction = 0.0f;
    std::array<float, 2> calm_position{};
    std::array<float, 2> normal{};
    EdgeRanking ranking{};
    bool by_reach = false;
};

struct BeltSlotLayout {
    Rect rect{};
    Edge edge = Edge::LeadSide;
};

struct BeltMeta {
    Rect rect{};
    Edge edge = Edge::LeadSide;
    std::uint8_t align = 0;
    std::uint8_t side = 0;
};

struct LayoutCache {
    std::vector<WidgetLayout> widgets;
    std::vector<PortLayout> ports;
    std::vector<BeltSlotLayout> belt_slots;
    std::vector<BeltMeta> belts;
    std::array<float, 2> outer{};
    Rect content{};
    Rect body{};
    std::optional<Rect> section{};
    std::uint16_t main_cells = 0;
    std::uint16_t cross_cells = 0;
    bool labels_cramped = false;
};

// The outward normal of an edge in panel pixels.
std::array<float, 2> outward_normal(Edge e) noexcept;

}  // namespace vantel::layout::cache
