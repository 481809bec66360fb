#pragma once
// Shorthands the kinds' panel declarations are written in. Only the `_layout` sources include
// this; it keeps each declaration close to a table of ports and slots.
#include <cstdint>
#include <optional>
#include <span>

#include "vantel_panel_decl/decl.hpp"
#include "vantel_panel_decl/role.hpp"

namespace vantel_dsp::modules::layout_kit {

using namespace vantel_panel_decl::decl;
using vantel_panel_decl::align::Align;
using vantel_panel_decl::role::Band;
using vantel_panel_decl::role::SignalKind;

inline constexpr PortGlyph kCircle = PortGlyph::Circle;
inline constexpr PortGlyph kSquare = PortGlyph::Square;

inline constexpr PortRegion kHead = PortRegion::edge(Edge::Head);
inline constexpr PortRegion kTail = PortRegion::edge(Edge::Tail);
inline constexpr PortRegion kLeadSide = PortRegion::edge(Edge::LeadSide);
inline constexpr PortRegion kTrailSide = PortRegion::edge(Edge::TrailSide);
inline constexpr PortRegion kSides = PortRegion::Sides{};
inline constexpr PortRegion kAnyEdge = PortRegion::AnyEdge{};

inline constexpr EdgeSet kForcedTrail = EdgeSet::of(Edge::TrailSide);

constexpr ParamId P(std::uint64_t n) { return ParamId{n}; }
constexpr ToggleId T(std::uint64_t n) { return ToggleId{n}; }
constexpr LedId L(std::uint64_t n) { return LedId{n}; }
constexpr LayoutParamId LP(std::uint64_t n) { return LayoutParamId{n}; }

// Signal inputs and outputs with their role and help.
constexpr PortDeclData takes(Text tag, std::uint64_t index, SignalKind kind, PortGlyph glyph, Text help) {
    return PortDeclData::signal_in(tag, index, glyph).with_role(PortRole::Takes{kind}).with_help(help);
}
constexpr PortDeclData takes_any(std::optional<Text> tag, std::uint64_t index, PortGlyph glyph, Text help) {
    return PortDeclData::signal_in(tag, index, glyph).with_role(PortRole::TakesAny{}).with_help(help);
}
constexpr PortDeclData makes(std::optional<Text> tag, std::uint64_t index, SignalKind kind, Band band, PortGlyph glyph,
                             Text help) {
    return PortDeclData::signal_out(tag, index, glyph).with_role(PortRole::Makes{kind, band}).with_help(help);
}
constexpr PortDeclData follows(Text tag, std::uint64_t index, std::uint64_t input, PortGlyph glyph, Text help) {
    return PortDeclData::signal_out(tag, index, glyph)
        .with_role(PortRole::Follows{Follow::Input{input}, std::nullopt})
        .with_help(help);
}
constexpr PortDeclData follows_all(Text tag, std::uint64_t index, PortGlyph glyph, Text help) {
    return PortDeclData::signal_out(tag, index, glyph)
        .with_role(PortRole::Follows{Follow::AllInputs{}, std::nullopt})
        .with_help(help);
}

// A knob over a numeric parameter declared in place.
constexpr SlotDecl knob(Text label, ParamId p, float min, float max, float def, KnobMode mode) {
    return SlotDecl::knob_for(label, Number{p, min, max, def, mode});
}
// A knob that does not act.
constexpr SlotDecl disabled(SlotDecl s) {
    if (auto* k = std::get_if<SlotControl::Knob>(&s.control.v)) {
        k->disabled = true;
        return s;
    }
    vantel_core::fatal("only a knob is declared disabled");
}
// A button with the payload fields the affordance builders leave alone.
constexpr SlotDecl button(ToggleId toggle, std::optional<Text> label, std::uint8_t option = 0,
                          ButtonStyle style = ButtonStyle::Plain) {
    return SlotDecl::of(SlotControl::Button{.style = style, .option = option, .toggle = toggle, .label = label});
}
constexpr SlotDecl sized_button(SlotDecl s, PxSize size) {
    if (auto* b = std::get_if<SlotControl::Button>(&s.control.v)) {
        b->size = size;
        return s;
    }
    vantel_core::fatal("only a button is drawn at a declared size");
}

constexpr BeltSlot belt_switch(ToggleId toggle, Text label, IconId off, IconId on,
                               std::optional<Text> label2 = std::nullopt) {
    return BeltSlot::of(BeltSlot::Button{
        .style = ButtonStyle::Ghost, .icon = off, .icon2 = on, .toggle = toggle, .label = label, .label2 = label2});
}
constexpr BeltSlot belt_selector(ParamId p, std::span<const Text> choices, std::uint8_t mode) {
    return BeltSlot::cycle_selector_for(std::nullopt, Choice{choices, p, mode}, mode);
}

// The panel of a small kind: two cells by two, nothing but its ports and its slots (an icon).
constexpr PanelDecl small_panel(std::span<const PortDeclData> ports, std::span<const SlotDecl> slots,
                                std::optional<Text> title = std::nullopt) {
    return PanelDecl{
        .main_cells = Cells::fixed(2),
        .cross_cells = Cells::fixed(2),
        .slots = slots,
        .ports = ports,
        .title = title,
        .padding = 20.0f,
    };
}

inline constexpr IconId kToggleLeft = 1388;   // toggle-left
inline constexpr IconId kToggleRight = 1389;  // toggle-right
inline constexpr IconId kBoxingGlove = 229;   // boxing-glove

}  // namespace vantel_dsp::modules::layout_kit

namespace vantel_dsp::modules::layout_kit {

// The two selectors every sampler's belt carries: trigger mode (param 0) and interpolation
// (param 1).
inline constexpr Text kTriggerModes[] = {"Gate", "Trig"};
inline constexpr Text kInterpolations[] = {"Near", "Lin", "Herm", "Sinc"};

}  // namespace vantel_dsp::modules::layout_kit
