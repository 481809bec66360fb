#pragma once
// What the pointer is over: nothing, a row of the open context menu, or something on the topmost
// panel under it. Pure geometry over the current layout; presses, the wheel, the hint and the
// panel drawing all ask the same question, so it is answered in one place.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vantel/cord/port_handle.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/widget_key.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_panel_decl/edge_set.hpp"

namespace vantel::engine::ui_param_store {
class UiParamStore;
}

namespace vantel::canvas::hover {

using graphics::Point;
using graphics::Rect;
using vantel_core::ids::CordId;
using vantel_core::ids::ModuleId;

// The item of a panel the pointer is over. The module beside it is the caller's business: two
// items are alike when they name the same thing, whichever panel they were found on (a port's
// handle names its module itself).
struct HoveredWidget {
    struct Widget {
        widgets::WidgetKey key;
        bool operator==(const Widget&) const = default;
    };
    struct Port {
        widgets::port_handle::PortHandle handle;
        bool operator==(const Port&) const = default;
    };
    struct AttenBadge {
        CordId cord;
        bool operator==(const AttenBadge&) const = default;
    };
    struct ResizeCorner {
        bool operator==(const ResizeCorner&) const = default;
    };
    struct SectionCorner {
        std::uint8_t corner = 0;  // 0 top-left, 1 top-right
        std::uint8_t grip = 1;    // read by the section drag; the hover always gives 1
        bool operator==(const SectionCorner&) const = default;
    };
    std::variant<Widget, Port, AttenBadge, ResizeCorner, SectionCorner> v;

    bool eq(const HoveredWidget& o) const { return v == o.v; }
    bool operator==(const HoveredWidget& o) const { return eq(o); }
};

struct Hover {
    struct Nothing {
        bool operator==(const Nothing&) const = default;
    };
    struct MenuRow {
        std::size_t level = 0;  // from the root
        std::size_t row = 0;    // on that level
        bool operator==(const MenuRow&) const = default;
    };
    struct PanelBody {
        ModuleId module;
        bool operator==(const PanelBody&) const = default;
    };
    struct PanelItem {
        HoveredWidget item;
        ModuleId module;
        bool operator==(const PanelItem&) const = default;
    };
    std::variant<Nothing, MenuRow, PanelBody, PanelItem> v{Nothing{}};

    bool nothing() const { return std::holds_alternative<Nothing>(v); }
    // The panel hovered, for a body or an item.
    std::optional<ModuleId> module() const;
    const HoveredWidget* item() const;
    // Two hovers are equal when they are of one case with equal payloads, modules included.
    bool operator==(const Hover&) const = default;
};

// One row of an open menu level as the hover sees it: its rectangle (physical pixels) and whether
// it can be hovered at all (an enabled action row or a submenu row; captions, separators and
// disabled rows never are).
struct MenuRowBox {
    Rect rect{};
    bool hoverable = false;
};

struct HoverInput {
    const layout::module_panel::PanelMap& panels;
    Point pan{};      // the canvas point at the window's top-left corner
    Point pointer{};  // canvas units from that corner
    float zoom = 1.0f;
    // The open theme picker's surface holds the pointer (it has been drawn once and is not closing).
    bool over_theme_picker = false;
    // The open menu's levels, root first; empty without a menu or while its root level closes.
    std::span<const std::vector<MenuRowBox>> menu{};
    // Measures the buttons sized by their text and the belt titles; without it they are not hit.
    fonts::Fonts* fonts = nullptr;
    // The settings the displays' grips are found by; without them no grip is hit.
    const engine::ui_param_store::UiParamStore* params = nullptr;
};

// The first of these that hits: the theme picker (nothing), the menu rows from the deepest level
// up, the topmost placed panel under the pointer (the largest module id; edges included) and what
// on it the pointer is over, else its body. No panel: nothing.
Hover detect_hover(const HoverInput& in);
// The topmost placed panel whose drawn rectangle holds `at` (canvas units), edges included: the
// largest module id among overlapping ones.
std::optional<vantel_core::ids::ModuleId> topmost_panel_at(const layout::module_panel::PanelMap& panels, Point at);

enum class PortPart : std::uint8_t { Port, Badge };
// A drawn port at `place` (panel-local, as is the point): within 8 of its end, the port.
// Otherwise, for a port with a badge or a drawn label, its label row running inward from the end
// (edges included): the badge in the right half of an attenuated row, the port in the rest.
std::optional<PortPart> port_part_at(const widgets::port::VisualInstance& port, const widgets::port::Place& place,
                                     bool attenuated, Point local);

// The resize wedge: the right-angled triangle with legs of `wedge` at the top-right corner (when
// `at_top`) or the bottom-right corner of a `size` panel, edges included.
bool in_resize_corner(Point local, std::array<float, 2> size, float wedge, bool at_top);
// Which section corner holds the point (triangles with 12-unit legs): the top-left one, 0, when the
// section may sit on the head or the lead side; failing that the top-right one, 1, when it may sit
// on the tail or the lead side.
std::optional<std::uint8_t> section_corner_at(Point local, float width, vantel_panel_decl::edge_set::EdgeSet edges);

}  // namespace vantel::canvas::hover
