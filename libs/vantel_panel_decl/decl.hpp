#pragma once
// The declarative model in which each module kind declares its panel: ports, slots, belt items,
// repeats, menus and the panel record itself. Declarations are constant data (texts are views of
// literals, lists are spans over static arrays), so a kind declares its panel without allocating;
// the builders run in constant declarations as well as in a kind's dynamic lists, and a refusal
// there is a fault of the declaration.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vantel_core/fatal.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"
#include "vantel_panel_decl/align.hpp"
#include "vantel_panel_decl/edge_set.hpp"
#include "vantel_panel_decl/orient.hpp"
#include "vantel_panel_decl/role.hpp"
#include "vantel_panel_decl/section.hpp"

namespace vantel_panel_decl::decl {

using Text = std::string_view;
using vantel_core::ids::Direction;
using vantel_core::param::KnobMode;
using vantel_core::param::LayoutParamId;
using vantel_core::param::LedId;
using vantel_core::param::ParamId;
using vantel_core::param::ToggleId;
// What the computed parts of a panel read of the module laid out. This library only passes it
// through; the library that lays panels out (the DSP library's layout_ctx.hpp) completes it.
struct LayoutCtx;
using edge_set::EdgeSet;
using orient::Edge;
using role::PortRole;
using role::Follow;
using section::SectionDecl;
using align::Frame;
using align::Midway;
using SlotAlign = align::Align;
using align::BeltAlign;

// Icons are numbers of the program's icon catalogue.
using IconId = std::uint16_t;

// ---------------------------------------------------------------------------------------------
// Ports

// The channel a port carries.
enum class PortKind : std::uint8_t { Signal = 0, VoiceHold = 1, SongData = 2 };
// A signal port's drawn shape: gate, clock and trigger ports are square, the rest round.
enum class PortGlyph : std::uint8_t { Circle, Square, Diamond };

// The panel edges a port may sit on.
struct PortRegion {
    struct AnyEdge {
        constexpr bool operator==(const AnyEdge&) const = default;
    };
    // Cells inside the panel; the layout refuses it.
    struct Cells {
        constexpr bool operator==(const Cells&) const = default;
    };
    struct OneEdge {
        Edge edge;
        constexpr bool operator==(const OneEdge&) const = default;
    };
    struct Sides {
        constexpr bool operator==(const Sides&) const = default;
    };
    std::variant<AnyEdge, Cells, OneEdge, Sides> v;

    constexpr PortRegion() : v(AnyEdge{}) {}
    constexpr PortRegion(AnyEdge x) : v(x) {}
    constexpr PortRegion(Cells x) : v(x) {}
    constexpr PortRegion(OneEdge x) : v(x) {}
    constexpr PortRegion(Sides x) : v(x) {}
    static constexpr PortRegion edge(Edge e) { return OneEdge{e}; }

    // 15, none, the edge's bit, 12.
    constexpr EdgeSet edges() const noexcept {
        if (std::holds_alternative<AnyEdge>(v)) return EdgeSet::all();
        if (const auto* e = std::get_if<OneEdge>(&v)) return EdgeSet::of(e->edge);
        if (std::holds_alternative<Sides>(v)) return EdgeSet::sides();
        return EdgeSet{};
    }
    constexpr bool operator==(const PortRegion&) const = default;
};

// Where along its edge (or its near slot's extent) a port settles.
struct PortAnchor {
    struct Start {
        constexpr bool operator==(const Start&) const = default;
    };
    struct Middle {
        constexpr bool operator==(const Middle&) const = default;
    };
    struct End {
        constexpr bool operator==(const End&) const = default;
    };
    struct At {
        float fraction = 0.0f;  // 0..1
        constexpr bool operator==(const At&) const = default;
    };
    std::variant<Start, Middle, End, At> v;

    constexpr PortAnchor() : v(Middle{}) {}
    constexpr PortAnchor(Start x) : v(x) {}
    constexpr PortAnchor(Middle x) : v(x) {}
    constexpr PortAnchor(End x) : v(x) {}
    // The fraction is clamped to 0..1.
    constexpr PortAnchor(At x) : v(At{x.fraction < 0.0f ? 0.0f : (x.fraction > 1.0f ? 1.0f : x.fraction)}) {}

    // The position along a span that starts at `start` and is `length` long.
    constexpr float along(float start, float length) const noexcept {
        if (std::holds_alternative<Start>(v)) return start;
        if (std::holds_alternative<End>(v)) return start + length;
        if (const auto* a = std::get_if<At>(&v)) return start + a->fraction * length;
        return start + length * 0.5f;
    }
    constexpr bool operator==(const PortAnchor&) const = default;
};

struct PortDeclData {
    std::optional<std::uint64_t> relays{};  // the input an output passes through unchanged
    std::optional<PortRole> role{};         // every signal port has one, side-channel ports none
    PortKind kind = PortKind::Signal;
    std::optional<PortGlyph> glyph{};  // signal ports only
    std::uint64_t index = 0;           // among the kind's signal inputs or outputs
    std::optional<Text> tag{};
    std::optional<Text> help{};
    Direction direction = Direction::In;
    PortRegion region{};
    std::optional<std::uint16_t> near{};  // the slot the port should sit beside
    std::optional<PortRegion> reach{};    // fallback when the region leaves no edge
    EdgeSet forced{};                     // always added to the region and the reach
    std::optional<Edge> prefer{};
    PortAnchor anchor{};
    std::optional<float> inset{};                 // handed to the port positioner unchanged
    bool main = false;                            // the port a newly spawned module is connected through
    std::optional<std::uint8_t> from_teleport{};  // receiver channel whose source names the port
    bool keep_tag = false;                        // with from_teleport: keep the tag, take only the help

    static constexpr PortDeclData signal_in(std::optional<Text> tag, std::uint64_t index, PortGlyph glyph) {
        return signal(tag, index, glyph, Direction::In);
    }
    static constexpr PortDeclData signal_out(std::optional<Text> tag, std::uint64_t index, PortGlyph glyph) {
        return signal(tag, index, glyph, Direction::Out);
    }
    static constexpr PortDeclData voice_hold_in(std::optional<Text> tag) {
        return side(PortKind::VoiceHold, tag, Direction::In);
    }
    static constexpr PortDeclData voice_hold_out(std::optional<Text> tag) {
        return side(PortKind::VoiceHold, tag, Direction::Out);
    }
    static constexpr PortDeclData song_data_in(std::optional<Text> tag) {
        return side(PortKind::SongData, tag, Direction::In);
    }
    static constexpr PortDeclData song_data_out(std::optional<Text> tag) {
        return side(PortKind::SongData, tag, Direction::Out);
    }

    // Gives a signal port its role.
    constexpr PortDeclData with_role(PortRole r) const {
        if (kind != PortKind::Signal) vantel_core::fatal("only a signal port has a role");
        if (relays) vantel_core::fatal("a relay's role is the input it relays");
        if ((direction == Direction::In) != r.is_input_role())
            vantel_core::fatal("an input takes, an output makes, follows or carries");
        PortDeclData out = *this;
        out.role = r;
        return out;
    }
    // Makes a signal output pass an input through; it then follows that input.
    constexpr PortDeclData with_relay(std::uint64_t input) const {
        if (kind != PortKind::Signal || direction != Direction::Out)
            vantel_core::fatal("only a signal output can relay");
        PortDeclData out = *this;
        out.relays = input;
        out.role = PortRole::Follows{Follow::Input{input}, std::nullopt};
        return out;
    }
    constexpr PortDeclData with_help(Text h) const {
        auto o = *this;
        o.help = h;
        return o;
    }
    constexpr PortDeclData with_region(PortRegion r) const {
        auto o = *this;
        o.region = r;
        return o;
    }
    constexpr PortDeclData with_near(std::uint16_t slot) const {
        auto o = *this;
        o.near = slot;
        return o;
    }
    constexpr PortDeclData with_reach(PortRegion r) const {
        auto o = *this;
        o.reach = r;
        return o;
    }
    constexpr PortDeclData with_forced(EdgeSet e) const {
        auto o = *this;
        o.forced = e;
        return o;
    }
    constexpr PortDeclData with_prefer(Edge e) const {
        auto o = *this;
        o.prefer = e;
        return o;
    }
    constexpr PortDeclData with_anchor(PortAnchor a) const {
        auto o = *this;
        o.anchor = a;
        return o;
    }
    constexpr PortDeclData with_inset(float px) const {
        auto o = *this;
        o.inset = px;
        return o;
    }
    constexpr PortDeclData with_main() const {
        auto o = *this;
        o.main = true;
        return o;
    }
    constexpr PortDeclData with_from_teleport(std::uint8_t channel) const {
        auto o = *this;
        o.from_teleport = channel;
        return o;
    }
    constexpr PortDeclData with_keep_tag() const {
        auto o = *this;
        o.keep_tag = true;
        return o;
    }
    constexpr PortDeclData with_tag(std::optional<Text> t) const {
        auto o = *this;
        o.tag = t;
        return o;
    }

    constexpr bool is_signal() const noexcept { return kind == PortKind::Signal; }
    constexpr bool operator==(const PortDeclData&) const = default;

private:
    static constexpr PortDeclData signal(std::optional<Text> tag, std::uint64_t index, PortGlyph glyph, Direction d) {
        PortDeclData p{};
        p.kind = PortKind::Signal;
        p.glyph = glyph;
        p.index = index;
        p.tag = tag;
        p.direction = d;
        return p;
    }
    static constexpr PortDeclData side(PortKind k, std::optional<Text> tag, Direction d) {
        PortDeclData p{};
        p.kind = k;
        p.tag = tag;
        p.direction = d;
        return p;
    }
};

// ---------------------------------------------------------------------------------------------
// Parameter declarations: what the slot builders derive a control from

struct ParamDecl;

struct Number {
    ParamId param{};
    float min = 0.0f;
    float max = 1.0f;
    float default_value = 0.0f;
    KnobMode mode = KnobMode::Linear;
    constexpr bool operator==(const Number&) const = default;

    static constexpr Number of(const ParamDecl& p);
    // As `of`, for controls that spread their range evenly.
    static constexpr Number linear(const ParamDecl& p);
};

struct Choice {
    std::span<const Text> labels{};
    ParamId param{};
    std::uint8_t mode = 0;  // handed to the selector unchanged

    static constexpr Choice of(const ParamDecl& p);
};

struct ParamDecl {
    std::variant<Number, Choice> v;
    constexpr ParamDecl(Number n) : v(n) {}
    constexpr ParamDecl(Choice c) : v(c) {}
};

constexpr Number Number::of(const ParamDecl& p) {
    // index() rather than get_if: g++ 12 cannot compare the address of a temporary in a constant
    // expression.
    if (p.v.index() == 0) return std::get<0>(p.v);
    vantel_core::fatal("a choice has no range to build a number control over");
}
constexpr Number Number::linear(const ParamDecl& p) {
    Number n = of(p);
    if (n.mode != KnobMode::Linear) vantel_core::fatal("only a knob spreads its range by a taper");
    return n;
}
constexpr Choice Choice::of(const ParamDecl& p) {
    if (p.v.index() == 1) return std::get<1>(p.v);
    vantel_core::fatal("a number has no labels to build a selector over");
}

// ---------------------------------------------------------------------------------------------
// Slots

enum class ButtonStyle : std::uint8_t { Plain = 0, Ghost = 1, Third = 2 };

struct PxSize {
    float w = 0.0f;
    float h = 0.0f;
    constexpr bool operator==(const PxSize&) const = default;
};

struct SlotControl {
    struct Knob {
        KnobMode mode = KnobMode::Linear;
        bool disabled = false;
        bool ring_centred = false;
        float default_value = 0.0f;
        ParamId param{};
        float min = 0.0f;
        float max = 1.0f;
        Text label{};
        constexpr bool operator==(const Knob&) const = default;
    };
    struct Button {
        ButtonStyle style = ButtonStyle::Plain;
        std::uint8_t option = 0;
        bool name_below = false;
        std::optional<IconId> icon{};
        std::optional<IconId> icon2{};
        std::optional<PxSize> size{};
        ToggleId toggle{};
        std::optional<Text> label{};
        std::optional<LedId> lit_by{};
        constexpr bool operator==(const Button&) const = default;
    };
    struct CycleSelector {
        std::uint8_t mode = 0;
        ParamId param{};
        PxSize size{36.0f, 13.0f};
        std::optional<std::span<const IconId>> pictures{};  // one per choice
        Text label{};
        std::span<const Text> choices{};
    };
    struct Spinner {
        struct HexU16 {
            constexpr bool operator==(const HexU16&) const = default;
        };
        struct CaptionedHexU16 {
            Text caption{};
            constexpr bool operator==(const CaptionedHexU16&) const = default;
        };
        struct IndexU16 {
            constexpr bool operator==(const IndexU16&) const = default;
        };
        struct Decimal {
            std::uint8_t decimals = 0;
            float primary_step = 1.0f;
            float secondary_step = 0.1f;
            float font_size = 16.0f;
            constexpr bool operator==(const Decimal&) const = default;
        };
        struct Count {
            float font_size = 16.0f;
            constexpr bool operator==(const Count&) const = default;
        };
        using Form = std::variant<HexU16, CaptionedHexU16, IndexU16, Decimal, Count>;

        float min = 0.0f;
        float max = 0.0f;
        ParamId param{};
        Form form{};
        constexpr bool operator==(const Spinner&) const = default;
    };
    struct Slider {
        std::uint8_t style = 0;
        float min = 0.0f;
        float max = 1.0f;
        float default_value = 0.0f;
        PxSize size{};
        float value = 0.0f;
        ParamId param{};
        constexpr bool operator==(const Slider&) const = default;
    };
    // Two ends over one shared range.
    struct Range {
        float min = 0.0f;
        float max = 1.0f;
        PxSize size{};
        float value = 0.0f;
        ParamId low{};
        ParamId high{};
        constexpr bool operator==(const Range&) const = default;
    };
    struct Fader {
        float min = 0.0f;
        float max = 1.0f;
        float default_value = 0.0f;
        PxSize size{};
        ParamId param{};
        constexpr bool operator==(const Fader&) const = default;
    };
    // An editable text bound to a layout parameter, or a fixed text.
    struct TextSlot {
        bool editable = false;
        LayoutParamId param{};
        Text text{};
        constexpr bool operator==(const TextSlot&) const = default;
    };
    struct Icon {
        IconId icon = 0;
        constexpr bool operator==(const Icon&) const = default;
    };
    struct Led {
        std::uint8_t mode = 0;
        bool first = false;  // the first light of a run of step lights
        LedId led{};
        PxSize size{};
        float value = 0.0f;
        constexpr bool operator==(const Led&) const = default;
    };
    struct VoiceGrid {
        constexpr bool operator==(const VoiceGrid&) const = default;
    };
    struct TrackerPattern {
        LayoutParamId rows{};
        LayoutParamId compact_lanes{};
        LayoutParamId solo_lanes{};
        constexpr bool operator==(const TrackerPattern&) const = default;
    };
    struct ArrangementMatrix {
        std::uint16_t columns = 0;
        std::optional<std::uint16_t> rows{};  // none for a single strip
        std::uint64_t value = 0;
        std::optional<LayoutParamId> text_param{};
        constexpr bool operator==(const ArrangementMatrix&) const = default;
    };

    using Variant = std::variant<Knob, Button, CycleSelector, Spinner, Slider, Range, Fader, TextSlot, Icon, Led,
                                 VoiceGrid, TrackerPattern, ArrangementMatrix>;
    Variant v;

    template <class T>
        requires std::is_constructible_v<Variant, T>
    constexpr SlotControl(T x) : v(std::move(x)) {}

    // The variant's code, 0 (Knob) to 12 (ArrangementMatrix).
    constexpr std::uint8_t code() const noexcept { return static_cast<std::uint8_t>(v.index()); }
};

struct CellPair {
    std::uint16_t main = 0;
    std::uint16_t cross = 0;
    constexpr bool operator==(const CellPair&) const = default;
};

// An exact extent on one axis: `length` px long, starting `offset` px past the cell position.
struct PxExtent {
    float offset = 0.0f;
    float length = 0.0f;
    constexpr bool operator==(const PxExtent&) const = default;
};

struct SlotDecl {
    std::optional<Text> help{};
    std::array<float, 4> insets{};  // main start, main end, cross start, cross end
    std::array<float, 2> nudge{};   // main, cross
    SlotControl control;
    CellPair span{1, 1};
    std::array<std::optional<PxExtent>, 2> pixel_extent{};  // main, cross
    CellPair at{0, 0};
    std::array<Frame, 2> frames{Frame::Cells, Frame::Cells};
    std::optional<Midway> midway{};
    std::optional<std::uint8_t> size{};  // none: the largest step whose footprint fits the span
    std::array<SlotAlign, 2> align{SlotAlign::Centre, SlotAlign::Centre};
    std::uint8_t style = 0;

    static constexpr SlotDecl of(SlotControl c) { return SlotDecl{.control = c}; }

    static constexpr SlotDecl knob_for(Text label, const ParamDecl& p) {
        Number n = Number::of(p);
        return of(SlotControl::Knob{.mode = n.mode,
                                    .default_value = n.default_value,
                                    .param = n.param,
                                    .min = n.min,
                                    .max = n.max,
                                    .label = label});
    }
    static constexpr SlotDecl slider_for(const ParamDecl& p, PxSize size, std::uint8_t style) {
        Number n = Number::linear(p);
        return of(SlotControl::Slider{.style = style,
                                      .min = n.min,
                                      .max = n.max,
                                      .default_value = n.default_value,
                                      .size = size,
                                      .param = n.param});
    }
    static constexpr SlotDecl fader_for(const ParamDecl& p, float width, float height) {
        Number n = Number::linear(p);
        return of(SlotControl::Fader{
            .min = n.min, .max = n.max, .default_value = n.default_value, .size = {width, height}, .param = n.param});
    }
    static constexpr SlotDecl range_for(const ParamDecl& low, const ParamDecl& high, PxSize size) {
        Number lo = Number::linear(low);
        Number hi = Number::linear(high);
        if (lo.min != hi.min || lo.max != hi.max) vantel_core::fatal("a band's two ends share one range");
        return of(SlotControl::Range{.min = lo.min, .max = lo.max, .size = size, .low = lo.param, .high = hi.param});
    }
    static constexpr SlotDecl float_spinner_for(const ParamDecl& p, std::uint8_t decimals, float step, float fine_step,
                                                float font_size) {
        Number n = Number::linear(p);
        return of(SlotControl::Spinner{.min = n.min,
                                       .max = n.max,
                                       .param = n.param,
                                       .form = SlotControl::Spinner::Decimal{decimals, step, fine_step, font_size}});
    }
    static constexpr SlotDecl index_spinner_for(const ParamDecl& p) {
        Number n = Number::of(p);
        if (n.mode != KnobMode::DiscreteU16) vantel_core::fatal("an index spinner steps a u16");
        return of(SlotControl::Spinner{
            .min = n.min, .max = n.max, .param = n.param, .form = SlotControl::Spinner::IndexU16{}});
    }
    static constexpr SlotDecl cycle_selector_for(Text label, const ParamDecl& p) {
        Choice c = Choice::of(p);
        return of(SlotControl::CycleSelector{.mode = c.mode, .param = c.param, .label = label, .choices = c.labels});
    }
    static constexpr SlotDecl button(ToggleId toggle, std::optional<Text> label) {
        return of(SlotControl::Button{.toggle = toggle, .label = label});
    }
    static constexpr SlotDecl icon(IconId icon) { return of(SlotControl::Icon{icon}); }

    // Affordances, each for one kind of control.
    constexpr SlotDecl name_below() const {
        SlotDecl o = *this;
        button_of(o, "name_below is a button's affordance").name_below = true;
        return o;
    }
    constexpr SlotDecl button_icon(IconId icon) const {
        SlotDecl o = *this;
        auto& b = button_of(o, "button_icon is a button's affordance");
        b.icon = icon;
        b.icon2 = icon;
        return o;
    }
    constexpr SlotDecl ghost() const {
        SlotDecl o = *this;
        button_of(o, "ghost is a button's affordance").style = ButtonStyle::Ghost;
        return o;
    }
    constexpr SlotDecl lit_by(LedId led) const {
        SlotDecl o = *this;
        button_of(o, "lit_by is a button's affordance").lit_by = led;
        return o;
    }
    constexpr SlotDecl ring_centred() const {
        SlotDecl o = *this;
        auto* k = std::get_if<SlotControl::Knob>(&o.control.v);
        if (k == nullptr) vantel_core::fatal("ring_centred is a knob's affordance");
        k->ring_centred = true;
        return o;
    }
    constexpr SlotDecl pictured(std::span<const IconId> pictures) const {
        SlotDecl o = *this;
        auto* c = std::get_if<SlotControl::CycleSelector>(&o.control.v);
        if (c == nullptr) vantel_core::fatal("pictured is a cycle selector's affordance");
        if (pictures.size() != c->choices.size()) vantel_core::fatal("one picture per choice");
        c->pictures = pictures;
        c->size = PxSize{16.0f, 16.0f};
        return o;
    }

    // Placement and look.
    constexpr SlotDecl with_help(Text h) const {
        auto o = *this;
        o.help = h;
        return o;
    }
    constexpr SlotDecl with_at(std::uint16_t main, std::uint16_t cross) const {
        auto o = *this;
        o.at = {main, cross};
        return o;
    }
    constexpr SlotDecl with_span(std::uint16_t main, std::uint16_t cross) const {
        auto o = *this;
        o.span = {main, cross};
        return o;
    }
    constexpr SlotDecl with_insets(float ms, float me, float cs, float ce) const {
        auto o = *this;
        o.insets = {ms, me, cs, ce};
        return o;
    }
    constexpr SlotDecl with_nudge(float main, float cross) const {
        auto o = *this;
        o.nudge = {main, cross};
        return o;
    }
    constexpr SlotDecl with_pixel_extent(std::optional<PxExtent> main, std::optional<PxExtent> cross) const {
        auto o = *this;
        o.pixel_extent = {main, cross};
        return o;
    }
    constexpr SlotDecl with_frames(Frame main, Frame cross) const {
        auto o = *this;
        o.frames = {main, cross};
        return o;
    }
    constexpr SlotDecl with_midway(Midway m) const {
        auto o = *this;
        o.midway = m;
        return o;
    }
    constexpr SlotDecl with_size(std::uint8_t step) const {
        auto o = *this;
        o.size = step;
        return o;
    }
    constexpr SlotDecl with_align(SlotAlign main, SlotAlign cross) const {
        auto o = *this;
        o.align = {main, cross};
        return o;
    }
    constexpr SlotDecl with_style(std::uint8_t s) const {
        auto o = *this;
        o.style = s;
        return o;
    }

private:
    static constexpr SlotControl::Button& button_of(SlotDecl& s, const char* refusal) {
        auto* b = std::get_if<SlotControl::Button>(&s.control.v);
        if (b == nullptr) vantel_core::fatal(refusal);
        return *b;
    }
};

// ---------------------------------------------------------------------------------------------
// Belt items: small controls along the panel's rim

struct BeltSlot {
    struct TextItem {
        Text text{};
        constexpr bool operator==(const TextItem&) const = default;
    };
    struct Button {
        ButtonStyle style = ButtonStyle::Plain;
        std::optional<IconId> icon{};
        std::optional<IconId> icon2{};
        ToggleId toggle{};
        Text label{};
        std::optional<Text> label2{};
        constexpr bool operator==(const Button&) const = default;
    };
    struct CycleSelector {
        std::uint8_t mode = 0;
        ParamId param{};
        PxSize size{36.0f, 13.0f};
        std::optional<Text> label{};
        std::span<const Text> choices{};
    };
    // A 16-bit number spinner.
    struct Spinner {
        ParamId param{};
        std::uint16_t max = 65535;
        constexpr bool operator==(const Spinner&) const = default;
    };
    // A text area sized by a sample text.
    struct Readout {
        Text sample{};
        constexpr bool operator==(const Readout&) const = default;
    };
    // A step light.
    struct Led {
        bool first = false;
        float value = 2.0f;
        LedId led{};
        constexpr bool operator==(const Led&) const = default;
    };
    using Variant = std::variant<TextItem, Button, CycleSelector, Spinner, Readout, Led>;

    Variant item;
    std::optional<std::uint16_t> run{};  // items of one run flow together
    bool fill = false;
    std::uint8_t option = 0;
    std::optional<std::uint8_t> align{};

    static constexpr BeltSlot of(Variant item) { return BeltSlot{.item = item}; }
    static constexpr BeltSlot text(Text t) { return of(TextItem{t}); }
    static constexpr BeltSlot spinner(ParamId p) { return of(Spinner{p}); }
    static constexpr BeltSlot readout(Text sample) { return of(Readout{sample}); }
    static constexpr BeltSlot cycle_selector_for(std::optional<Text> label, const ParamDecl& p, std::uint8_t mode) {
        Choice c = Choice::of(p);
        return of(CycleSelector{.mode = mode, .param = c.param, .label = label, .choices = c.labels});
    }

    constexpr BeltSlot with_run(std::uint16_t r) const {
        auto o = *this;
        o.run = r;
        return o;
    }
    constexpr BeltSlot with_fill() const {
        auto o = *this;
        o.fill = true;
        return o;
    }
    constexpr BeltSlot with_option(std::uint8_t x) const {
        auto o = *this;
        o.option = x;
        return o;
    }
    constexpr BeltSlot with_align(std::uint8_t a) const {
        auto o = *this;
        o.align = a;
        return o;
    }

    // The variant's code, 0 (Text) to 5 (Led).
    constexpr std::uint8_t code() const noexcept { return static_cast<std::uint8_t>(item.index()); }
};

// ---------------------------------------------------------------------------------------------
// Cell counts, resizing, repeats and menus

struct Cells {
    struct Fixed {
        std::uint16_t n = 0;
        constexpr bool operator==(const Fixed&) const = default;
    };
    // base + per * v of a layout parameter, saturating in 16 bits, clamped to min..max.
    struct FromParam {
        LayoutParamId param{};
        std::uint16_t per = 1;
        std::uint16_t base = 0;
        std::uint16_t min = 0;
        std::uint16_t max = 65535;
        constexpr bool operator==(const FromParam&) const = default;
    };
    struct Computed {
        std::uint16_t (*f)(const LayoutCtx&) = nullptr;
        constexpr bool operator==(const Computed&) const = default;
    };
    std::variant<Fixed, FromParam, Computed> v;

    constexpr Cells() : v(Fixed{0}) {}
    constexpr Cells(Fixed x) : v(x) {}
    constexpr Cells(FromParam x) : v(x) {}
    constexpr Cells(Computed x) : v(x) {}
    static constexpr Cells fixed(std::uint16_t n) { return Fixed{n}; }

    // The count of a Fixed declaration, none for the other forms.
    constexpr std::optional<std::uint16_t> fixed_count() const noexcept {
        if (const auto* f = std::get_if<Fixed>(&v)) return f->n;
        return std::nullopt;
    }
    constexpr bool operator==(const Cells&) const = default;
};

// A FromParam count for the value of its layout parameter (null when missing): U8, U16, or I32
// with negatives as 0; anything else gives the minimum. A minimum above the maximum breaks the
// declaration.
std::uint16_t cells_from_value(const Cells::FromParam& spec, const vantel_core::param::ParamValue* value);

struct ResizeAxis {
    LayoutParamId param{};  // holds the current cell count
    std::uint16_t min = 0;
    std::uint16_t max = 0;
    constexpr bool operator==(const ResizeAxis&) const = default;
};

struct ResizeDecl {
    struct Main {
        ResizeAxis axis{};
        constexpr bool operator==(const Main&) const = default;
    };
    struct Cross {
        ResizeAxis axis{};
        constexpr bool operator==(const Cross&) const = default;
    };
    struct Both {
        ResizeAxis main{};
        ResizeAxis cross{};
        constexpr bool operator==(const Both&) const = default;
    };
    std::variant<Main, Cross, Both> axes;
    float value = 16.0f;
    bool flag = false;
    constexpr bool operator==(const ResizeDecl&) const = default;
};

// How a repetition moves the id a control is bound to.
struct IdStep {
    struct None {
        constexpr bool operator==(const None&) const = default;
    };
    struct PlusIndex {
        constexpr bool operator==(const PlusIndex&) const = default;
    };
    struct PlusIndexTimes {
        std::uint64_t stride = 1;
        constexpr bool operator==(const PlusIndexTimes&) const = default;
    };
    std::variant<None, PlusIndex, PlusIndexTimes> v;

    constexpr IdStep() : v(None{}) {}
    constexpr IdStep(None x) : v(x) {}
    constexpr IdStep(PlusIndex x) : v(x) {}
    constexpr IdStep(PlusIndexTimes x) : v(x) {}

    constexpr bool moves() const noexcept { return !std::holds_alternative<None>(v); }
    // What repetition i adds to an id.
    constexpr std::uint64_t offset(std::uint64_t i) const noexcept {
        if (std::holds_alternative<PlusIndex>(v)) return i;
        if (const auto* t = std::get_if<PlusIndexTimes>(&v)) return i * t->stride;
        return 0;
    }
    constexpr bool operator==(const IdStep&) const = default;
};

struct SlotRepeat {
    IdStep step{};
    SlotDecl slot;
    Cells count{};
    std::span<const std::optional<Text>> labels{};  // empty: the template's own label throughout
    std::array<std::uint16_t, 4> position_step{};   // main, cross per repetition; the other two unused

    // Repetition i of the template.
    SlotDecl stamp(std::uint64_t i) const;
};

struct PortRepeat {
    PortDeclData port;
    IdStep step{};
    Cells count{};
    std::span<const std::optional<Text>> tags{};

    PortDeclData stamp(std::uint64_t i) const;
};

struct BeltRepeat {
    IdStep step{};
    Cells count{};
    BeltSlot slot;
    std::span<const std::optional<Text>> labels{};
    std::uint16_t run_step = 0;

    BeltSlot stamp(std::uint64_t i) const;
};

// One entry of a panel's context menu.
enum class MenuKind : std::uint8_t {
    ChoiceF32 = 0,
    ChoiceU8 = 1,
    ChoiceU16 = 2,
    ChoiceI32 = 3,
    Heading = 4,
    Separator = 5,
    Toggle = 6,
};

struct MenuDecl {
    MenuKind kind = MenuKind::Separator;
    double value = 0.0;  // a choice's value, exact for every type a choice sets
    Text label{};
    std::uint64_t id = 0;  // a choice's ParamId or a toggle's ToggleId

    static constexpr MenuDecl choice_f32(ParamId p, float v, Text label) {
        return {MenuKind::ChoiceF32, v, label, p.value};
    }
    static constexpr MenuDecl choice_u8(ParamId p, std::uint8_t v, Text label) {
        return {MenuKind::ChoiceU8, double(v), label, p.value};
    }
    static constexpr MenuDecl choice_u16(ParamId p, std::uint16_t v, Text label) {
        return {MenuKind::ChoiceU16, double(v), label, p.value};
    }
    static constexpr MenuDecl choice_i32(ParamId p, std::int32_t v, Text label) {
        return {MenuKind::ChoiceI32, double(v), label, p.value};
    }
    static constexpr MenuDecl heading(Text label) { return {MenuKind::Heading, 0.0, label, 0}; }
    static constexpr MenuDecl separator() { return {MenuKind::Separator, 0.0, {}, 0}; }
    static constexpr MenuDecl toggle(ToggleId t, Text label) { return {MenuKind::Toggle, 0.0, label, t.value}; }

    constexpr bool is_choice() const noexcept { return static_cast<std::uint8_t>(kind) <= 3; }
    // The value a choice writes, typed by its kind; none for the other entries.
    std::optional<vantel_core::param::ParamValue> choice_value() const;
    // A choice shows checked while its parameter holds exactly its value.
    bool checked_by(const std::optional<vantel_core::param::ParamValue>& current) const;
};

// ---------------------------------------------------------------------------------------------
// The panel declaration record

struct PanelDecl {
    std::optional<LayoutParamId> title_param{};
    std::optional<ToggleId> takes_keys_toggle{};
    std::optional<SectionDecl> section{};
    std::optional<ResizeDecl> resize{};
    std::optional<float> head_padding{};
    std::optional<float> tail_padding{};
    std::optional<float> lead_padding{};
    std::optional<float> trail_padding{};
    Cells main_cells{};
    Cells cross_cells{};
    std::span<const SlotDecl> slots{};
    std::span<const PortDeclData> ports{};
    std::span<const SlotRepeat> slot_repeats{};
    std::span<const PortRepeat> port_repeats{};
    std::span<const BeltSlot> belt{};
    std::span<const BeltRepeat> belt_repeats{};
    std::span<const ParamId> shaped_by{};
    std::optional<Text> title{};
    std::vector<SlotDecl> (*dynamic_slots)(const LayoutCtx&) = nullptr;
    std::vector<PortDeclData> (*dynamic_ports)(const LayoutCtx&) = nullptr;
    std::span<const MenuDecl> menu{};
    float padding = 0.0f;
    float label_band = 16.0f;
    std::array<BeltAlign, 2> belt_align{};
    std::uint16_t min_cross_for_body = 0;
    bool takes_keys = false;

    // The relay of the fixed signal output with that number, if it has one.
    constexpr std::optional<std::uint64_t> relayed_input(std::uint64_t output) const noexcept {
        for (const auto& p : ports)
            if (p.is_signal() && p.direction == Direction::Out && p.index == output) return p.relays;
        return std::nullopt;
    }
    // The counts of Fixed cell declarations; none for the other forms.
    constexpr std::optional<std::uint16_t> fixed_main_cells() const noexcept { return main_cells.fixed_count(); }
    constexpr std::optional<std::uint16_t> fixed_cross_cells() const noexcept { return cross_cells.fixed_count(); }
    constexpr std::optional<CellPair> fixed_cells() const noexcept {
        auto m = fixed_main_cells();
        auto c = fixed_cross_cells();
        if (!m || !c) return std::nullopt;
        return CellPair{*m, *c};
    }
};

}  // namespace vantel_panel_decl::decl
