/*
 * Declares the Bank's panel as constant tables plus three parts worked out on demand: width,
 * height and the lane-count spinner. Each of those has two overloads: one does the work from plain
 * values, the other takes a LayoutCtx, fetches the parameters and passes them on. LAYOUT ties the
 * tables and the computed parts together. The tables rely on the parameter and toggle numbers that
 * State in bank.cpp uses.
 */
#include "vantel_dsp/modules/tool/bank_layout.hpp"

#include <algorithm>

#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/shared/layout_kit.hpp"
#include "vantel_dsp/shape_rule.hpp"
#include "vantel_panel_decl/grid.hpp"

namespace vantel_dsp::modules::bank {
namespace {
using namespace layout_kit;
using vantel_core::param::ParamValue;
using vantel_dsp::stream::StreamAxis;
using vantel_panel_decl::align::Anchor;
using vantel_panel_decl::align::PanelAxis;
using vantel_panel_decl::align::Side;

constexpr PortDeclData kPorts[] = {
    takes("R", 0, SignalKind::Trigger, kSquare,
          "Randomize: a rising edge draws a new value for the lane it arrives on.")
        .with_region(kHead)
        .with_anchor(PortAnchor::End{}),
    makes("O", 0, SignalKind::Amount, Band::Modulation, kCircle,
          "Per-lane constant: lane k holds the bank's k-th value.")
        .with_region(kTail)
        .with_main(),
};

// Indexed by the value of parameter 0, so the order is that of the stream axes: 1 is Notes, the
// voices axis, whose count is parameter 2. The pictures below follow the same order.
constexpr Text kDimensions[] = {"Unison", "Notes", "Spatial"};
constexpr IconId kDimensionPictures[] = {1282, 1072, 1298};
// The dimension selector must stay first: count_spinner hangs its spinner on slot 0.
constexpr SlotDecl kSlots[] = {
    SlotDecl::cycle_selector_for("Dimension", Choice{kDimensions, P(0), 1})
        .pictured(kDimensionPictures)
        .with_help("Which dimension the lanes spread across: unison copies, notes, or spatial positions.")
        .with_frames(Frame::Panel, Frame::Panel)
        .with_align(Align::Start, Align::Start)
        .with_style(1)
        .with_insets(3.0f, 0.0f, 3.0f, 0.0f),
    sized_button(button(T(0), std::nullopt).ghost().button_icon(1098 /* plus-minus */), PxSize{16.0f, 16.0f})
        .with_help("Bipolar: the sliders swing the output either side of zero.")
        .with_at(1, 0)
        .with_frames(Frame::Panel, Frame::Panel)
        .with_align(Align::End, Align::Start)
        .with_style(1)
        .with_insets(0.0f, 3.0f, 3.0f, 0.0f),
};
constexpr MenuDecl kMenu[] = {MenuDecl::toggle(T(1), "Wide Sliders")};

// A stored cell count, converted as the kind's writers store it; `absent` when none is stored.
std::uint16_t stored_cells(const ParamValue* value, std::uint16_t absent) {
    return value == nullptr ? absent : shape_rule::count_of(*value);
}
}  // namespace

// The header's extern declaration gives this constant external linkage; without it a constexpr
// object at namespace scope would be private to this file.
constexpr PanelDecl LAYOUT{
    .resize = ResizeDecl{.axes = ResizeDecl::Both{{LP(0), 2, 24}, {LP(1), 2, 8}}, .value = 16.0f},
    .main_cells = Cells::Computed{&panel_width},
    .cross_cells = Cells::Computed{&panel_height},
    .slots = kSlots,
    .ports = kPorts,
    .shaped_by = SHAPED_BY,
    .dynamic_slots = &count_spinner,
    .menu = kMenu,
    .padding = 4.0f,
    .label_band = 15.0f,
};

ParamId count_param(const ParamValue& dimension) {
    return ParamId{1 + static_cast<std::uint64_t>(shape_rule::axis_of(dimension))};
}

std::uint16_t panel_width(const ParamValue* length, const ParamValue& lanes) {
    // 4 lanes need 76 px and 32 lanes 356 px. The stored length is not changed, so a panel pushed
    // wider by its lanes goes back to the dragged length when the count drops.
    const float needed = 10.0f * static_cast<float>(shape_rule::count_of(lanes)) + 36.0f;
    return std::max(stored_cells(length, 4), vantel_panel_decl::grid::cells_for_px(needed));
}

std::uint16_t panel_height(const ParamValue* height) { return stored_cells(height, 2); }

std::vector<SlotDecl> count_spinner(const ParamValue& dimension) {
    // The limits repeat count_cap and the floor of 1 in count_from. If they drift apart, the
    // spinner offers counts that a parameter write cuts back.
    const bool spatial = shape_rule::axis_of(dimension) == StreamAxis::Spatial;
    const SlotDecl spinner = SlotDecl::of(SlotControl::Spinner{.min = 1.0f,
                                                               .max = spatial ? 2.0f : 32.0f,
                                                               .param = count_param(dimension),
                                                               .form = SlotControl::Spinner::Count{16.0f}})
                                 .with_help("How many lanes the bank feeds.")
                                 .with_at(0, 1)
                                 .with_frames(Frame::Panel, Frame::Panel)
                                 .with_insets(0.0f, 0.0f, 19.0f, 0.0f)
                                 .with_align(Align::Centre, Align::Start)
                                 // Centred under the dimension selector, the first slot.
                                 .with_midway({Anchor::SlotAnchor{.slot = 0, .side = Side::Start},
                                               Anchor::SlotAnchor{.slot = 0, .side = Side::End}, PanelAxis::Main});
    return {spinner};
}

// Two lookups: parameter 0 picks the axis, then that axis's count is read. Parameters 0 to 3 are
// the ones listed in SHAPED_BY.
std::uint16_t panel_width(const LayoutCtx& ctx) {
    return panel_width(ctx.layout_param(LP(0)), ctx.param(count_param(ctx.param(P(0)))));
}
std::uint16_t panel_height(const LayoutCtx& ctx) { return panel_height(ctx.layout_param(LP(1))); }
std::vector<SlotDecl> count_spinner(const LayoutCtx& ctx) { return count_spinner(ctx.param(P(0))); }

}  // namespace vantel_dsp::modules::bank
