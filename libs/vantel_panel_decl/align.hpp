#pragma once
// Axes and frames that slots are measured against, and the midway placement of a slot between
// two anchors.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace vantel_panel_decl::align {

enum class PanelAxis : std::uint8_t { Main = 0, Cross = 1 };
// What a slot's cell position is measured against.
enum class Frame : std::uint8_t { Cells = 0, Panel = 1, Body = 2, Content = 3, Section = 4 };
// The part of a widget an anchor refers to.
enum class Part : std::uint8_t { Ring };
// Where a widget sits inside its rectangle on one axis.
enum class Align : std::uint8_t { Start = 0, Centre = 1, End = 2 };
// Which end of a frame or slot an anchor takes.
enum class Side : std::uint8_t { Start, End };

// How one side of a belt aligns its items; code 0 leaves that side at the default.
struct BeltAlign {
    std::uint8_t code = 0;
    constexpr bool operator==(const BeltAlign&) const = default;
};

struct Anchor {
    struct FrameAnchor {
        Frame frame = Frame::Panel;
        Side side = Side::Start;
        constexpr bool operator==(const FrameAnchor&) const = default;
    };
    // An earlier slot of the same declaration, by its number.
    struct SlotAnchor {
        std::uint16_t slot = 0;
        std::optional<Part> part{};
        Side side = Side::Start;
        constexpr bool operator==(const SlotAnchor&) const = default;
    };
    std::variant<FrameAnchor, SlotAnchor> v;

    constexpr Anchor(FrameAnchor a) : v(a) {}
    constexpr Anchor(SlotAnchor a) : v(a) {}
    constexpr bool operator==(const Anchor&) const = default;
};

// The slot stands midway between two anchors along the axis.
struct Midway {
    Anchor a;
    Anchor b;
    PanelAxis axis = PanelAxis::Main;

    // The same midway with each slot reference r replaced by f(r); frame anchors, parts and sides
    // stay as they are.
    template <class F>
    constexpr Midway map_slot(F&& f) const {
        Midway out = *this;
        for (Anchor* an : {&out.a, &out.b})
            if (auto* s = std::get_if<Anchor::SlotAnchor>(&an->v)) s->slot = f(s->slot);
        return out;
    }
    constexpr bool operator==(const Midway&) const = default;
};

constexpr std::string_view frame_name(Frame f) noexcept {
    constexpr std::string_view names[] = {"Cells", "Panel", "Body", "Content", "Section"};
    return names[static_cast<unsigned>(f)];
}
constexpr std::string_view axis_name(PanelAxis a) noexcept { return a == PanelAxis::Main ? "Main" : "Cross"; }

}  // namespace vantel_panel_decl::align
