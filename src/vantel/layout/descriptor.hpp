#pragma once
// One panel as the layout evaluator describes it: size in cells, paddings, section, belt, slots,
// ports, backdrop, menu and resize behaviour. Owned and self-contained; copies share only the
// menu builder and the resize preview.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel/layout/ids.hpp"
#include "vantel/layout/module_panel_parts.hpp"
#include "vantel/layout/region.hpp"
#include "vantel/layout/widget_spec.hpp"
#include "vantel/widgets/menu.hpp"
#include "vantel_panel_decl/align.hpp"
#include "vantel_panel_decl/decl.hpp"
#include "vantel_panel_decl/orient.hpp"
#include "vantel_panel_decl/role.hpp"

namespace vantel::layout::descriptor {

using ids::WidgetRef;
using region::Region;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_panel_decl::align::Frame;
using vantel_panel_decl::align::PanelAxis;
using vantel_panel_decl::edge_set::EdgeSet;
using vantel_panel_decl::orient::Edge;
using vantel_panel_decl::orient::PortFlow;
using widget_spec::WidgetSpec;

struct PanelSection {
    LayoutParamId param{};
    std::uint16_t depth = 0;
    EdgeSet edges{};
    std::optional<Edge> placement{};  // none: closed
    Edge opens_at() const;
};

struct WidgetDecl {
    WidgetSpec spec;
    std::optional<std::string> hint{};
    WidgetRef id{};
    std::uint8_t flag = 0;
    std::uint8_t size_variant = 255;  // 255: the first that fits
};

// A pixel extent on one axis replaces the cell-derived one.
struct PxExtent {
    bool given = false;
    float offset = 0.0f;
    float size = 0.0f;
};

// The slot anchors name WidgetRefs.
using Relation = vantel_panel_decl::align::Midway;

struct SlotDecl {
    WidgetDecl widget;
    std::array<float, 2> offset{};  // x, y
    std::array<float, 4> insets{};  // main start, main end, cross start, cross end
    PxExtent main_extent{};
    PxExtent cross_extent{};
    std::optional<Relation> relation{};
    std::array<Frame, 2> frames{Frame::Cells, Frame::Cells};
    std::array<std::uint16_t, 2> cell{};  // main, cross
    std::array<std::uint16_t, 2> cells{1, 1};
    std::array<std::uint8_t, 2> align{1, 1};  // 0 start, 1 centre, 2 end
};

struct BeltSlot {
    WidgetSpec widget;
    std::optional<WidgetRef> anchor{};
    std::uint8_t side = 0;  // 0 lead, 1 trail
    std::uint8_t span = 0;
    std::uint8_t align = 255;  // 255: the belt side's alignment
};

struct Along {
    std::uint8_t code = 1;  // 0 start, 1 middle, 2 end, 3 at a fraction
    float fraction = 0.0f;
    bool operator==(const Along&) const = default;
};

struct PortDecl {
    std::optional<vantel_panel_decl::role::PortRole> role{};
    std::string label;
    std::optional<std::string> hint{};
    std::uint8_t kind = 0;   // 0 signal, 1 voice hold, 2 song data
    std::uint8_t glyph = 0;  // signal ports: 0 circle, 1 square, 2 diamond
    std::uint64_t index = 0;
    Region region{};
    std::optional<Region> reach{};
    std::uint16_t handle = 0;
    std::uint8_t direction = 0;  // 0 input, 1 output
    Along along{};
    std::uint8_t preferred_edge = 255;
    EdgeSet extra_edges{};
    std::optional<float> gap{};
    bool primary = false;
};

struct PanelDescriptor {
    std::uint16_t main_cells = 0;
    std::uint16_t cross_cells = 0;
    float head_padding = 0.0f;
    float tail_padding = 0.0f;
    float lead_padding = 0.0f;
    float trail_padding = 0.0f;
    float label_band = 16.0f;
    std::optional<PanelSection> section{};
    std::vector<BeltSlot> belt;
    std::array<std::uint8_t, 2> belt_align{};
    std::vector<SlotDecl> slots;
    std::vector<PortDecl> ports;
    std::optional<WidgetDecl> backdrop{};
    bool backdrop_archetype = false;
    std::shared_ptr<const widgets::menu::PanelMenuBuilder> menu{};
    std::optional<module_panel::ResizeSpec> resize{};
    std::span<const ParamId> shaping_params{};
    PortFlow port_flow = PortFlow::Forward;
    bool keyboard = false;

    // A deep copy; the menu builder and the resize preview stay shared.
    PanelDescriptor clone() const { return *this; }
    // The section's edge while it is open.
    std::optional<Edge> open_section() const { return section ? section->placement : std::nullopt; }
};

}  // namespace vantel::layout::descriptor
