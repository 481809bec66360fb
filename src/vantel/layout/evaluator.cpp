/*
 * Turns a panel declaration and a module's current values into a PanelDescriptor. evaluate reads
 * the shaping values, builds a Ctx over them and the layout values, then feeds a PanelBuilder in a
 * fixed order: section, cells, paddings, title, backdrop, belt, menu, slots, ports, resize. The
 * apply_ functions translate declared items into descriptor items, resolving computed counts
 * through the same Ctx. Menus and the resize preview are stored as closures that run later, so
 * they keep their own copies of values that end with the evaluation. The preview calls evaluate
 * again with changed layout values and runs the layout passes on the result. A declaration that
 * breaks a rule ends in vantel_core::fatal rather than in a partial panel.
 */
#include "vantel/layout/evaluator.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/cache.hpp"
#include "vantel/layout/pass.hpp"
#include "vantel/layout/size.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel::layout::evaluator {

namespace decl = vantel_panel_decl::decl;
using namespace widget_spec;
using descriptor::PanelDescriptor;
using vantel_panel_decl::edge_set::EdgeSet;
using vantel_panel_decl::orient::Edge;
using widgets::menu::MenuBuildContext;
using widgets::menu::MenuItem;
using widgets::menu::WidgetRequest;

// A linear search in which the first entry with the id wins. It stands in for the live settings
// during a resize preview, where evaluate asks for the same shaped_by ids whose values were copied
// into the list.
std::optional<ParamValue> Shaped::get_param(ParamId id) const {
    for (const auto& [key, value] : values_)
        if (key == id) return value;
    return std::nullopt;
}

std::uint16_t resolve_panel_cells(const decl::Cells& cells, const Ctx& ctx, std::string_view kind_name,
                                  std::string_view what) {
    // Catches a computed count without a routine before ctx.cells evaluates it, while the kind and
    // the count's purpose are still known for the message. Repeat counts go through here too,
    // hence the `what` argument.
    if (const auto* c = std::get_if<decl::Cells::Computed>(&cells.v); c && c->f == nullptr)
        vantel_core::fatal(
            fmt::format("the {} panel declares its {} as computed but names no routine for it", kind_name, what));
    return ctx.cells(cells);
}

// `start` is a floor as well as the answer for an empty list: with start 16, patterns of 12 and 64
// rows give 64, while a single pattern of 12 rows gives 16.
std::uint16_t resolve_tracker_visible_rows(std::span<const std::uint16_t> pattern_rows, std::uint16_t start) {
    std::uint16_t most = start;
    for (auto r : pattern_rows) most = std::max(most, r);
    return most;
}

namespace {

// A missing text and an empty one both come out as an empty string, so use this where the
// difference doesn't matter.
std::string text(std::optional<std::string_view> t) { return t ? std::string(*t) : std::string(); }

// Null covers both an absent parameter and one holding something other than text. The result
// points into the stored value, so callers copy the string instead of keeping the pointer.
const std::string* layout_text(const Ctx& ctx, LayoutParamId id) {
    const ParamValue* v = ctx.layout_param(id);
    if (v == nullptr) return nullptr;
    const auto* s = v->get_if<ParamValue::Str>();
    return s == nullptr ? nullptr : &s->value;
}

ButtonShape shape_of(decl::ButtonStyle s) {
    switch (s) {
        case decl::ButtonStyle::Plain: return ButtonShape::Pad;
        case decl::ButtonStyle::Ghost: return ButtonShape::Ghost;
        case decl::ButtonStyle::Third: return ButtonShape::Round;
    }
    // Reached only by a value outside the enumerators, which then draws as a plain pad.
    return ButtonShape::Pad;
}

std::vector<std::string> texts(std::span<const std::string_view> in) {
    std::vector<std::string> out;
    for (auto t : in) out.emplace_back(t);
    return out;
}

// The song rows the tracker shows when no row count is asked for.
std::uint32_t song_rows(const Ctx& ctx) {
    // 64 is the fallback at every stage: no song source, no song for this module, or a song
    // without patterns.
    if (ctx.concepts.songs == nullptr) return 64;
    auto song = ctx.concepts.songs->get(ctx.module);
    if (!song) return 64;
    // The longest pattern's rows; a song without patterns shows 64.
    if (song->patterns.empty()) return 64;
    std::uint16_t most = 0;
    for (const auto& p : song->patterns) most = std::max(most, p.num_rows);
    return most;
}

// Translates a declared control into the widget it stands for, copying labels into owned strings.
// The visit picks a branch by the control's type at compile time, and the static_assert in the
// last branch makes a newly added control type fail to build until it gets a branch of its own.
WidgetSpec slot_spec(const decl::SlotControl& control, const Ctx& ctx) {
    return std::visit(
        [&](const auto& c) -> WidgetSpec {
            using T = std::decay_t<decltype(c)>;
            using SC = decl::SlotControl;
            if constexpr (std::is_same_v<T, SC::Knob>) {
                return KnobSpec{std::string(c.label), c.param,        {c.min, c.max}, c.default_value,
                                c.disabled,           c.ring_centred, c.mode};
            } else if constexpr (std::is_same_v<T, SC::Button>) {
                ButtonSpec b;
                b.lit_by = c.lit_by;
                b.label = text(c.label);
                b.toggle = c.toggle;
                // An explicit size takes precedence over `option`, which is then not read. Without
                // one, option 1 gives the wide button and any other value the square one.
                if (c.size) {
                    b.size = ButtonSpec::Size::Explicit;
                    b.width = c.size->w;
                    b.height = c.size->h;
                } else {
                    b.size = c.option == 1 ? ButtonSpec::Size::Wide : ButtonSpec::Size::Square;
                }
                b.icon_off = c.icon;
                b.icon_on = c.icon2;
                b.name_below = c.name_below;
                b.shape = shape_of(c.style);
                return b;
            } else if constexpr (std::is_same_v<T, SC::CycleSelector>) {
                CycleSelectorSpec s;
                if (c.pictures) s.pictures = std::vector<IconId>(c.pictures->begin(), c.pictures->end());
                s.labels = texts(c.choices);
                s.param = c.param;
                s.width = c.size.w;
                s.height = c.size.h;
                // `mode` is a pair of independent bits: 1 sets quiet_at_default, 2 sets locked,
                // and 3 sets both.
                s.quiet_at_default = (c.mode & 1) != 0;
                s.locked = (c.mode & 2) != 0;
                return s;
            } else if constexpr (std::is_same_v<T, SC::Spinner>) {
                return NumberSpinnerSpec{c.param, c.min, c.max, c.form};
            } else if constexpr (std::is_same_v<T, SC::Slider>) {
                // The control's proportions decide the flag after the default value: 12 by 60
                // gives true, 60 by 12 gives false, and a square gives false as well. The range
                // control below uses the same test.
                return SliderSpec{c.param,     c.size.w, c.size.h, {c.min, c.max}, c.default_value, c.size.h > c.size.w,
                                  c.style != 0};
            } else if constexpr (std::is_same_v<T, SC::Range>) {
                return RangeSpec{c.low, c.high, c.size.w, c.size.h, {c.min, c.max}, c.size.h > c.size.w};
            } else if constexpr (std::is_same_v<T, SC::Fader>) {
                return FaderSpec{c.param, c.size.w, c.size.h, c.min, c.max, c.default_value};
            } else if constexpr (std::is_same_v<T, SC::TextSlot>) {
                // Fixed text becomes the title itself. For an editable slot the title is the text
                // stored in the layout parameter, or empty when none is stored, and the declared
                // text travels in the binding instead.
                if (!c.editable) return TitleSpec{std::string(c.text), std::nullopt};
                const std::string* now = layout_text(ctx, c.param);
                return TitleSpec{now ? *now : std::string(), TitleBinding{c.param, std::string(c.text)}};
            } else if constexpr (std::is_same_v<T, SC::Icon>) {
                return IconSpec{c.icon, 16.0f, 0};
            } else if constexpr (std::is_same_v<T, SC::Led>) {
                LedSpec l;
                l.led = c.led;
                // A rectangular light needs both extents above zero; with 8 by 0 it stays round.
                // The radius falls back to 3 when the declared value is zero or negative, and it
                // is filled in even for a rectangular light.
                l.round = !(c.size.w > 0.0f && c.size.h > 0.0f);
                l.radius = c.value > 0.0f ? c.value : 3.0f;
                l.width = c.size.w;
                l.height = c.size.h;
                l.extra = c.mode;
                l.first = c.first;
                return l;
            } else if constexpr (std::is_same_v<T, SC::VoiceGrid>) {
                return MultiLedSpec{};
            } else if constexpr (std::is_same_v<T, SC::TrackerPattern>) {
                TrackerPatternSpec t;
                const ParamValue* rows = ctx.layout_param(c.rows);
                const auto* r16 = rows ? rows->get_if<ParamValue::U16>() : nullptr;
                // A stored row count of 0 means the same as no count: the song decides. A stored
                // 32 is used as it is, even if the longest pattern has 64 rows.
                t.visible_rows = (r16 && r16->value != 0) ? r16->value : song_rows(ctx);
                // A lane mask that is absent or not stored as a U64 reads as 0, so no lane is
                // marked compact or solo.
                auto mask = [&](LayoutParamId id) -> std::uint64_t {
                    const ParamValue* v = ctx.layout_param(id);
                    const auto* m = v ? v->get_if<ParamValue::U64>() : nullptr;
                    return m ? m->value : 0;
                };
                t.compact_lanes = mask(c.compact_lanes);
                t.solo_lanes = mask(c.solo_lanes);
                if (ctx.concepts.songs) t.song = ctx.concepts.songs->get(ctx.module);
                return t;
            } else {
                static_assert(std::is_same_v<T, SC::ArrangementMatrix>);
                ArrangementMatrixSpec a{c.columns, c.rows, c.value, std::nullopt};
                // The text stays unset, not empty, when there is no text parameter or it holds no
                // string.
                if (c.text_param)
                    if (const std::string* t = layout_text(ctx, *c.text_param)) a.text = *t;
                return a;
            }
        },
        control.v);
}

EdgeSet region_edges(const decl::PortRegion& r) {
    if (std::holds_alternative<decl::PortRegion::Cells>(r.v))
        vantel_core::fatal("not implemented: PortRegion::Cells lands in Stage E5+");
    return r.edges();
}

// Produces the codes documented on descriptor::Along. An anchor that is neither start, end nor a
// fraction falls through to 1, the middle; an anchor at 0.25 becomes {3, 0.25}, the one case where
// the fraction carries meaning.
descriptor::Along along_of(const decl::PortAnchor& a) {
    if (std::holds_alternative<decl::PortAnchor::Start>(a.v)) return {0, 0.0f};
    if (std::holds_alternative<decl::PortAnchor::End>(a.v)) return {2, 0.0f};
    if (const auto* at = std::get_if<decl::PortAnchor::At>(&a.v)) return {3, at->fraction};
    return {1, 0.0f};
}

// The cast ties the order of the Align enumerators to the codes the descriptor documents: 0 start,
// 1 centre, 2 end. Reordering the enum would silently change alignments.
std::uint8_t align_code(vantel_panel_decl::align::Align a) { return static_cast<std::uint8_t>(a); }

// `found` separates a stored 0 from no usable value, since both return 0. A U8 is widened; a value
// of any other type counts as not found, which makes steps_of fall back to the axis minimum.
std::uint16_t value_u16(const ParamValue* v, bool& found) {
    found = false;
    if (v == nullptr) return 0;
    if (const auto* x = v->get_if<ParamValue::U16>()) {
        found = true;
        return x->value;
    }
    if (const auto* x = v->get_if<ParamValue::U8>()) {
        found = true;
        return x->value;
    }
    return 0;
}

struct BuiltCtx {
    LayoutValues layout;
    ShapingValues shaping;
    Ctx ctx;
};

// The layout context over a parameter list the caller keeps alive.
Ctx make_ctx(const UiConcepts& concepts, ModuleId module, const LayoutValues& layout, const ShapingValues& shaping,
             std::uint64_t mask) {
    Ctx c;
    c.concepts = concepts;
    c.module = module;
    c.layout_params = layout;
    c.params = shaping;
    c.connected_inputs = mask;
    return c;
}

// Builds the table of panel sizes a drag can snap to. For every value from min to max it evaluates
// the axis's cell count as if that value were stored, so extents[v - min] is the pixel length for
// v. An axis from 2 to 4 gives three extents, for 2, 3 and 4, and they need not be evenly spaced,
// because the cell count may be computed.
module_panel::ResizeSteps steps_of(const decl::ResizeAxis& axis, bool main_axis, const PanelDecl& d, const Ctx& ctx,
                                   std::string_view kind_name) {
    // Beyond reporting a bad declaration, this check gives std::clamp below the ordered bounds it
    // requires and ensures the table has at least one entry.
    if (axis.max < axis.min) vantel_core::fatal(fmt::format("min > max. min = {}, max = {}", axis.min, axis.max));
    module_panel::ResizeSteps s;
    s.param = axis.param;
    s.min = axis.min;
    s.max = axis.max;
    bool found = false;
    const std::uint16_t now = value_u16(ctx.layout_param(axis.param), found);
    // A stored value outside the declared range is pulled to the nearest end: with a range of 2 to
    // 8, a stored 12 starts at 8. A missing value starts at 2.
    s.current = found ? std::clamp(now, axis.min, axis.max) : axis.min;
    LayoutValues values;
    // The counter is wider than the 16-bit bounds, so a maximum of 65535 still ends the loop; a
    // 16-bit counter would wrap to 0 and never pass it.
    for (std::uint32_t v = axis.min; v <= axis.max; ++v) {
        values.clear();
        // Drops the axis's stored value before adding the candidate, so the id occurs once. The
        // other parameters keep their current values, which matters when a count depends on both
        // axes.
        for (const auto& e : ctx.layout_params)
            if (e.first != axis.param) values.push_back(e);
        values.emplace_back(axis.param, ParamValue::U16{static_cast<std::uint16_t>(v)});
        Ctx c = ctx;
        c.layout_params = values;
        const std::uint16_t cells = resolve_panel_cells(main_axis ? d.main_cells : d.cross_cells, c, kind_name,
                                                        main_axis ? "main cells" : "cross cells");
        s.extents.push_back(vantel_panel_decl::grid::cells_px(cells));
    }
    return s;
}

// Reduces a laid-out panel to what the resize preview draws: knobs, buttons and the outer frame.
// Widget i in the cache must belong to slot i in the descriptor; the loop stops at the shorter of
// the two. Controls of other types are left out.
module_panel::PanelSkeleton skeleton_of(const PanelDescriptor& d, const cache::LayoutCache& c) {
    module_panel::PanelSkeleton s;
    for (std::size_t i = 0; i < d.slots.size() && i < c.widgets.size(); ++i) {
        const auto& w = c.widgets[i];
        if (const auto* k = d.slots[i].widget.spec.get_if<KnobSpec>()) {
            const float z = size::diameter(w.size_variant);
            // Derives the radius of the knob's body from the full diameter z. For z = 32, (32 -
            // 14) / 1.7071068 is about 10.54, below the limit of 16, so r is about 10.54. The 0.75
            // is taken off and put back around the max, which makes the smallest radius 4.75: z =
            // 20 gives about 3.51 and is raised to that.
            const float r = std::max(std::min((z - 14.0f) / 1.7071068f, z / 2.0f) - 0.75f, 4.0f) + 0.75f;
            // Unless the ring is centred, the body moves towards smaller y by half the room left
            // over. For z = 32 and r of about 10.54 that is (32 - 21.09) / 2, about 5.46 pixels.
            const float lift = k->ring_centred ? 0.0f : (z - 2.0f * r) / 2.0f;
            s.knobs.push_back({k->label, w.centre[0], w.centre[1] - lift, z});
        } else if (d.slots[i].widget.spec.get_if<ButtonSpec>() != nullptr) {
            // Buttons are given by centre and half extents, so a cell rectangle 32 wide passes 16.
            s.buttons.push_back({w.centre[0], w.centre[1], w.cell_rect.w / 2.0f, w.cell_rect.h / 2.0f, {}, false});
        }
    }
    s.frame = {0.0f, 0.0f, c.outer[0], c.outer[1]};
    return s;
}

// Declared ahead of its body because the resize preview calls back into it, while evaluate itself
// calls apply_resize.
PanelDescriptor evaluate(const EvalInput& in, bool static_menu_only);

}  // namespace

// Adds one declared slot to the builder. The widget takes its id from the builder here, so slots
// must be applied in the order their ids are meant to follow. A slot without a size passes 255,
// which the descriptor reads as the first size that fits.
void apply_slot(builder::PanelBuilder& b, const decl::SlotDecl& slot, const Ctx& ctx) {
    descriptor::SlotDecl s{descriptor::WidgetDecl{slot_spec(slot.control, ctx), std::nullopt, b.next_widget(),
                                                  slot.style, slot.size.value_or(255)}};
    if (slot.help) s.widget.hint = std::string(*slot.help);
    s.offset = slot.nudge;
    s.insets = slot.insets;
    // Index 0 is the main axis and index 1 the cross axis, as in the other two-element arrays
    // here. An axis without a pixel extent keeps `given` false and so its cell-derived extent.
    if (slot.pixel_extent[0]) s.main_extent = {true, slot.pixel_extent[0]->offset, slot.pixel_extent[0]->length};
    if (slot.pixel_extent[1]) s.cross_extent = {true, slot.pixel_extent[1]->offset, slot.pixel_extent[1]->length};
    s.relation = slot.midway;
    s.frames = slot.frames;
    s.cell = {slot.at.main, slot.at.cross};
    s.cells = {slot.span.main, slot.span.cross};
    s.align = {align_code(slot.align[0]), align_code(slot.align[1])};
    b.push_slot(std::move(s));
}

// The count may depend on layout or shaping values, so it is resolved for each evaluation. A count
// of 3 stamps indices 0, 1 and 2; a count of 0 adds nothing.
void apply_slot_repeat(builder::PanelBuilder& b, const decl::SlotRepeat& repeat, const Ctx& ctx,
                       std::string_view kind_name) {
    const std::uint16_t count = resolve_panel_cells(repeat.count, ctx, kind_name, "slot repeat count");
    for (std::uint64_t i = 0; i < count; ++i) apply_slot(b, repeat.stamp(i), ctx);
}

// Adds one declared port. Its own label and hint are set first, because a teleport source may then
// replace them. `teleports` may be null, in which case the declared texts stand.
void apply_port(builder::PanelBuilder& b, const vantel_dsp::layout_ctx::TeleportMap* teleports, ModuleId module,
                const decl::PortDeclData& port) {
    descriptor::PortDecl p;
    p.region.edges = region_edges(port.region);
    if (port.near) p.region.near = ids::WidgetRef{*port.near};
    p.label = text(port.tag);
    if (port.help) p.hint = std::string(*port.help);
    if (port.from_teleport && teleports != nullptr) {
        // When a source is found, its hint replaces even a declared help text. The label is
        // replaced under two conditions: the port doesn't keep its tag, and the source's label
        // isn't empty. A port tagged "In" with an unnamed source therefore still reads "In".
        if (const auto* src = teleports->source(module, port.kind, *port.from_teleport)) {
            p.hint = src->hint_text();
            if (!port.keep_tag && !src->label.empty()) p.label = src->label;
        }
    }
    p.kind = static_cast<std::uint8_t>(port.kind);
    // The glyph has a meaning for signal ports alone, so other kinds keep the default 0 even if
    // one is declared.
    if (port.is_signal() && port.glyph) p.glyph = static_cast<std::uint8_t>(*port.glyph);
    p.index = port.index;
    p.direction = port.direction == vantel_core::ids::Direction::In ? 0 : 1;
    p.along = along_of(port.anchor);
    p.preferred_edge = port.prefer ? static_cast<std::uint8_t>(*port.prefer) : 255;
    p.extra_edges = port.forced;
    p.gap = port.inset;
    p.primary = port.main;
    // The reach is described by edges alone and, unlike the region, is never tied to a nearby
    // widget.
    if (port.reach) p.reach = region::Region{std::nullopt, region_edges(*port.reach)};
    p.role = port.role;
    b.push_port(std::move(p));
}

void apply_port_repeat(builder::PanelBuilder& b, const decl::PortRepeat& repeat, const Ctx& ctx,
                       std::string_view kind_name) {
    const std::uint16_t count = resolve_panel_cells(repeat.count, ctx, kind_name, "port repeat count");
    for (std::uint64_t i = 0; i < count; ++i) apply_port(b, ctx.concepts.teleports, ctx.module, repeat.stamp(i));
}

// The belt's counterpart of slot_spec, with its own smaller set of items and the same compile-time
// guard at the end. The finished spec is wrapped with its anchor, side and alignment; 255 leaves
// the alignment to the belt side.
void install_belt_slot(builder::PanelBuilder& b, const decl::BeltSlot& slot) {
    WidgetSpec spec = std::visit(
        [](const auto& c) -> WidgetSpec {
            using T = std::decay_t<decltype(c)>;
            using BS = decl::BeltSlot;
            if constexpr (std::is_same_v<T, BS::TextItem>) {
                return TitleSpec{std::string(c.text), std::nullopt};
            } else if constexpr (std::is_same_v<T, BS::Button>) {
                ButtonSpec s;
                s.label = std::string(c.label);
                if (c.label2) s.second_text = std::string(*c.label2);
                s.toggle = c.toggle;
                s.icon_off = c.icon;
                s.icon_on = c.icon2;
                s.shape = shape_of(c.style);
                return s;
            } else if constexpr (std::is_same_v<T, BS::CycleSelector>) {
                CycleSelectorSpec s;
                s.labels = texts(c.choices);
                s.param = c.param;
                s.width = c.size.w;
                s.height = c.size.h;
                return s;
            } else if constexpr (std::is_same_v<T, BS::Spinner>) {
                // A belt spinner runs from 0 to the declared maximum in the 16-bit index form; a
                // slot spinner, by contrast, chooses its own minimum and form.
                return NumberSpinnerSpec{c.param, 0.0f, static_cast<float>(c.max),
                                         decl::SlotControl::Spinner::IndexU16{}};
            } else if constexpr (std::is_same_v<T, BS::Readout>) {
                return ReadoutSpec{std::string(c.sample), {}};
            } else {
                static_assert(std::is_same_v<T, BS::Led>);
                LedSpec l;
                l.led = c.led;
                // The declared radius is used as given here, without the fallback to 3 that slot
                // lights have.
                l.radius = c.value;
                l.first = c.first;
                return l;
            }
        },
        slot.item);
    descriptor::BeltSlot s{std::move(spec)};
    if (slot.run) s.anchor = ids::WidgetRef{*slot.run};
    s.side = slot.fill ? 1 : 0;
    s.span = slot.option;
    s.align = slot.align.value_or(255);
    b.push_belt(std::move(s));
}

// Fixed items go in before repeated ones, so a repeat can't be placed between two fixed items by
// declaration order alone.
void apply_belt(builder::PanelBuilder& b, const PanelDecl& d, const Ctx& ctx, std::string_view kind_name) {
    for (const auto& slot : d.belt) install_belt_slot(b, slot);
    for (const auto& repeat : d.belt_repeats) {
        const std::uint16_t count = resolve_panel_cells(repeat.count, ctx, kind_name, "belt repeat count");
        for (std::uint64_t i = 0; i < count; ++i) install_belt_slot(b, repeat.stamp(i));
    }
    // Code 0 means the declaration states no alignment for that side, so the builder's value is
    // left alone.
    for (std::size_t side = 0; side < 2; ++side)
        if (d.belt_align[side].code != 0) b.d.belt_align[side] = d.belt_align[side].code;
}

// The backdrop comes from a hook and not from the declaration, so its type is checked here, before
// it reaches the builder.
void apply_backdrop(builder::PanelBuilder& b, WidgetSpec spec) {
    if (!spec.is_display()) vantel_core::fatal("backdrop factory returned a non-display WidgetSpec");
    b.set_backdrop(std::move(spec));
}

// Records the size steps of the resizable axes and the closure that previews a drag. The steps are
// worked out now, against the current values; the preview is evaluated whenever it is called.
void apply_resize(builder::PanelBuilder& b, const decl::ResizeDecl& resize, const EvalInput& in, const Ctx& ctx) {
    module_panel::ResizeSpec spec;
    const PanelDecl& d = *in.decl;
    if (const auto* m = std::get_if<decl::ResizeDecl::Main>(&resize.axes)) {
        spec.axes.main = steps_of(m->axis, true, d, ctx, in.kind_name);
    } else if (const auto* c = std::get_if<decl::ResizeDecl::Cross>(&resize.axes)) {
        spec.axes.cross = steps_of(c->axis, false, d, ctx, in.kind_name);
    } else {
        const auto& both = std::get<decl::ResizeDecl::Both>(resize.axes);
        spec.axes.main = steps_of(both.main, true, d, ctx, in.kind_name);
        spec.axes.cross = steps_of(both.cross, false, d, ctx, in.kind_name);
    }
    spec.handle_size = resize.value;
    spec.mirrored = resize.flag;

    // The preview lays the panel out again as it was built, resized along the dragged axes only.
    LayoutValues layout(ctx.layout_params.begin(), ctx.layout_params.end());
    // The closure outlives this evaluation, while ctx merely refers to lists held further up the
    // stack, so both lists are copied. The kind name is copied into a string for the same reason.
    // The declaration is captured as a plain pointer and must outlive the preview.
    ShapingValues shaping(ctx.params.begin(), ctx.params.end());
    std::optional<LayoutParamId> main_param, cross_param;
    if (spec.axes.main) main_param = spec.axes.main->param;
    if (spec.axes.cross) cross_param = spec.axes.cross->param;
    const PanelDecl* decl_ptr = in.decl;
    const ModuleId module = in.module;
    const std::uint64_t mask = in.connected_inputs;
    const PortFlow flow = in.port_flow;
    const std::string kind_name(in.kind_name);
    spec.preview = std::make_shared<const module_panel::ResizePreview>(
        [=](const module_panel::DraggedAxes& dragged, const UiConcepts& concepts) {
            // Dragged values go in first and stored ones fill in the ids still missing, so a
            // dragged value wins. With main stored as 4 and cross as 6, dragging main to 9 gives 9
            // and 6; an axis that isn't dragged keeps its stored size.
            LayoutValues values;
            if (main_param && dragged.main) values.emplace_back(*main_param, ParamValue::U16{*dragged.main});
            if (cross_param && dragged.cross) values.emplace_back(*cross_param, ParamValue::U16{*dragged.cross});
            for (const auto& e : layout)
                if (std::none_of(values.begin(), values.end(), [&](const auto& v) { return v.first == e.first; }))
                    values.push_back(e);
            // The shaping values are those of the time the panel was built, whereas the concepts
            // are supplied by the caller of the preview.
            const Shaped state(shaping);
            EvalInput again;
            again.decl = decl_ptr;
            again.state = &state;
            again.layout_params = std::move(values);
            again.port_flow = flow;
            again.concepts = concepts;
            again.module = module;
            again.connected_inputs = mask;
            again.kind_name = kind_name;
            // This nested evaluation also passes through apply_resize and creates another preview
            // closure, but doesn't call it, so the recursion stops after one level. No backdrop or
            // menu function is handed over; skeleton_of reads neither.
            const PanelDescriptor desc = evaluate(again, true);
            cache::LayoutCache c;
            pass::run_all_passes(desc, c);
            return skeleton_of(desc, c);
        });
    b.set_resize(std::move(spec));
}

// Copies the entries and returns a builder that makes the rows when a menu is requested. Marks
// therefore follow the store at that moment and not at layout time.
std::shared_ptr<const widgets::menu::PanelMenuBuilder> apply_static_menu(std::span<const decl::MenuDecl> entries,
                                                                         widgets::menu::PanelMenuFn menu_fn) {
    using widgets::menu::MenuItemBuilder;
    using widgets::menu::RowIcon;
    std::vector<decl::MenuDecl> kept(entries.begin(), entries.end());
    return std::make_shared<const widgets::menu::PanelMenuBuilder>(
        [kept = std::move(kept), menu_fn = std::move(menu_fn)](const MenuBuildContext& ctx,
                                                               const widgets::menu::MenuContext& menu_ctx) {
            std::vector<MenuItem> rows;
            // Rows from the kind's own function come first, set apart by a separator; without a
            // function the menu starts directly with the declared entries.
            if (menu_fn) {
                rows = menu_fn(ctx);
                rows.push_back(MenuItem::separator());
            }
            for (const auto& e : kept) {
                switch (e.kind) {
                    case decl::MenuKind::Heading: rows.push_back(MenuItem::heading(std::string(e.label))); break;
                    case decl::MenuKind::Separator: rows.push_back(MenuItem::separator()); break;
                    case decl::MenuKind::Toggle: {
                        const vantel_core::param::ToggleId t{e.id};
                        std::optional<bool> on;
                        // Without a store, or without a stored value, the toggle shows as off and
                        // choosing it asks for on.
                        if (ctx.store) on = ctx.store->get_toggle({ctx.module, t});
                        const bool shown = on.value_or(false);
                        rows.push_back(
                            MenuItemBuilder(std::string(e.label))
                                .icon(RowIcon::mark(false, shown))
                                .action([t, shown](widgets::menu::MenuActionContext&) -> std::optional<WidgetRequest> {
                                    // The request carries the opposite of the state shown when the
                                    // menu was built. It sets a definite value instead of flipping
                                    // whatever is stored by then.
                                    return WidgetRequest{widgets::menu::request::SetToggle{t, !shown}};
                                })
                                .build());
                        break;
                    }
                    // The remaining kinds are choices: each sets one parameter to a fixed value
                    // and is marked when checked_by accepts the current one. Such an entry must
                    // carry a choice value. The value is copied into the action, which runs after
                    // this loop has ended.
                    default: {
                        const ParamId p{e.id};
                        std::optional<ParamValue> now;
                        if (ctx.store) now = ctx.store->get_param({ctx.module, p});
                        const ParamValue value = *e.choice_value();
                        rows.push_back(
                            MenuItemBuilder(std::string(e.label))
                                .icon(RowIcon::mark(true, e.checked_by(now)))
                                .action([p, value](widgets::menu::MenuActionContext&) -> std::optional<WidgetRequest> {
                                    return WidgetRequest{widgets::menu::request::SetParam{p, value}};
                                })
                                .build());
                        break;
                    }
                }
            }
            return widgets::menu::Menu(std::move(rows), menu_ctx);
        });
}

// For kinds with no declared entries. The caller checks that menu_fn is set, since calling an
// empty function would throw when the menu opens.
std::shared_ptr<const widgets::menu::PanelMenuBuilder> apply_dynamic_menu(widgets::menu::PanelMenuFn menu_fn) {
    return std::make_shared<const widgets::menu::PanelMenuBuilder>(
        [menu_fn = std::move(menu_fn)](const MenuBuildContext& ctx, const widgets::menu::MenuContext& menu_ctx) {
            return widgets::menu::Menu(menu_fn(ctx), menu_ctx);
        });
}

namespace {

// The steps build on each other: the context needs the shaping values, the cell counts need the
// open section, and title, belt and slots need the final cross cells. in.decl must be set;
// in.state must be too if the declaration is shaped by any parameter.
PanelDescriptor evaluate(const EvalInput& in, bool static_menu_only) {
    const PanelDecl& d = *in.decl;
    // 1. The values the panel is shaped by.
    ShapingValues shaping;
    // A shaping value the state lacks is fatal, because computed counts would otherwise work from
    // incomplete input. The list must be complete before ctx is made over it.
    for (ParamId id : d.shaped_by) {
        auto v = in.state->get_param(id);
        if (!v) vantel_core::fatal(fmt::format("the panel is shaped by {}, which its state does not hold", id));
        shaping.emplace_back(id, std::move(*v));
    }
    const Ctx ctx = make_ctx(in.concepts, in.module, in.layout_params, shaping, in.connected_inputs);

    // 2.
    builder::PanelBuilder b;
    // The descriptor's field is a span, so it refers to the ids instead of copying them; they must
    // outlive the descriptor.
    b.d.shaping_params = d.shaped_by;
    b.d.port_flow = in.port_flow;
    if (d.label_band < 0.0f) vantel_core::fatal("a label band is a depth");
    b.d.label_band = d.label_band;

    // 3. Section.
    std::optional<Edge> open;
    // A closed section is still recorded, with no placement, but adds no cells below.
    if (d.section) {
        open = ctx.section(d.section->param);
        b.d.section = descriptor::PanelSection{d.section->param, d.section->cells, d.section->edges, open};
    }
    // 4. Cells.
    std::uint32_t cross = resolve_panel_cells(d.cross_cells, ctx, in.kind_name, "cross cells");
    // A section on the lead or trail side widens the cross axis; one at the head or tail lengthens
    // the main axis. With 6 cross cells, a section of 3 open on the lead side gives 9.
    if (open && (*open == Edge::LeadSide || *open == Edge::TrailSide)) cross += d.section->cells;
    std::uint32_t main = resolve_panel_cells(d.main_cells, ctx, in.kind_name, "main cells");
    if (open && (*open == Edge::Head || *open == Edge::Tail)) main += d.section->cells;
    if (main == 0) vantel_core::fatal("main_cells must be > 0");
    if (cross == 0) vantel_core::fatal("cross_cells must be > 0");
    // The sums are kept in 32 bits, so a large section can't wrap them: 65530 + 10 is held at
    // 65535, where 16-bit arithmetic would give 4.
    b.d.main_cells = static_cast<std::uint16_t>(std::min<std::uint32_t>(main, 65535));
    b.d.cross_cells = static_cast<std::uint16_t>(std::min<std::uint32_t>(cross, 65535));

    // 5. Paddings.
    if (d.padding > 0.0f) b.d.head_padding = b.d.tail_padding = b.d.lead_padding = b.d.trail_padding = d.padding;
    // A side's own padding overrides the common one, even when it is 0. A common padding of 4 with
    // a head padding of 8 gives 8 at the head and 4 on the other three sides.
    const std::pair<const std::optional<float>*, float*> pads[] = {{&d.head_padding, &b.d.head_padding},
                                                                   {&d.tail_padding, &b.d.tail_padding},
                                                                   {&d.lead_padding, &b.d.lead_padding},
                                                                   {&d.trail_padding, &b.d.trail_padding}};
    // Indexed together with `pads`, so the two lists must keep the same order.
    constexpr const char* refusals[] = {"head_padding must be non-negative", "tail_padding must be non-negative",
                                        "lead_padding must be non-negative", "trail_padding must be non-negative"};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!*pads[i].first) continue;
        if (**pads[i].first < 0.0f) vantel_core::fatal(refusals[i]);
        *pads[i].second = **pads[i].first;
    }
    // 6. A kind whose keyboard use the user switches (the Clock's "Play on Space") follows its
    // toggle; the others their declaration.
    b.d.keyboard = d.takes_keys_toggle && in.state ? in.state->get_toggle(*d.takes_keys_toggle) : d.takes_keys;
    // Tested after the section has been added, so an open side section can bring a narrow panel
    // over the limit: 3 cells plus 2 meet a minimum of 4. Below it, title, belt and slots are left
    // out, while backdrop, menu, ports and resize remain.
    const bool body = b.d.cross_cells >= d.min_cross_for_body;
    // 7. Title.
    if (d.title && body) {
        if (d.title_param) {
            // An editable title shows the stored text, or nothing if there is none. The handle's
            // index then locates the title in the belt so that the parameter and the declared text
            // can be attached to it.
            const std::string* now = layout_text(ctx, *d.title_param);
            const auto handle = b.title(now ? *now : std::string());
            builder::TitleHandle::editable(b.d.belt, handle.index, *d.title_param, std::string(*d.title));
        } else {
            b.title(std::string(*d.title));
        }
    }
    // 8. Backdrop.
    if (in.backdrop) apply_backdrop(b, *in.backdrop);
    // 9. Belt.
    if (body) apply_belt(b, d, ctx, in.kind_name);
    // 10. Menu.
    const widgets::menu::PanelMenuFn fn = static_menu_only ? widgets::menu::PanelMenuFn{} : in.menu_fn;
    // Declared entries take the function along with them; a function alone gives a dynamic menu;
    // with neither, no menu is set.
    if (!d.menu.empty())
        b.set_menu(apply_static_menu(d.menu, fn));
    else if (fn)
        b.set_menu(apply_dynamic_menu(fn));
    // 11. Slots.
    if (body) {
        for (const auto& s : d.slots) apply_slot(b, s, ctx);
        for (const auto& r : d.slot_repeats) apply_slot_repeat(b, r, ctx, in.kind_name);
        // Dynamic slots come after the fixed and repeated ones, and the ports below follow the
        // same order.
        if (d.dynamic_slots)
            for (const auto& s : d.dynamic_slots(ctx)) apply_slot(b, s, ctx);
    }
    // 12. Ports.
    for (const auto& p : d.ports) apply_port(b, ctx.concepts.teleports, ctx.module, p);
    for (const auto& r : d.port_repeats) apply_port_repeat(b, r, ctx, in.kind_name);
    if (d.dynamic_ports)
        for (const auto& p : d.dynamic_ports(ctx)) apply_port(b, ctx.concepts.teleports, ctx.module, p);
    // 13. Resize.
    if (d.resize) apply_resize(b, *d.resize, in, ctx);
    // 14.
    return std::move(b).finish();
}

}  // namespace

// The full evaluation, including the kind's menu function; the resize preview calls evaluate
// directly to leave that out.
PanelDescriptor dispatch_evaluate(const EvalInput& in) { return evaluate(in, false); }

}  // namespace vantel::layout::evaluator
