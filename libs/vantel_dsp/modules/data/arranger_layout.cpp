/*
 * Describes the panel through which the Arranger is patched and shown: its jacks, its belt and a
 * song matrix whose size follows two layout parameters. LAYOUT is a constant that holds the fixed
 * parts and points to functions for the rest, so the panel's span and its one dynamic slot are
 * worked out from the current parameters. Each count passes through shown_count, then through a
 * pixel formula, and ends as grid cells. The panel size and the matrix slot share these functions,
 * which keeps them in step.
 */
#include "vantel_dsp/modules/data/arranger_layout.hpp"

#include <algorithm>

#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/shared/layout_kit.hpp"
#include "vantel_panel_decl/grid.hpp"

namespace vantel_dsp::modules::arranger {
namespace {
using namespace layout_kit;
using vantel_core::param::ParamValue;
using vantel_panel_decl::grid::cells_for_px;

// Inputs and outputs are numbered separately. The output numbers must match kPos to kVolume in
// arranger.hpp (JP is 1, V is 4), so a change on one side needs the same change on the other.
constexpr PortDeclData kPorts[] = {
    takes("LN", 0, SignalKind::Clock, kSquare, "Line clock: each rising edge advances one song line.")
        .with_region(kLeadSide),
    takes("TK", 1, SignalKind::Clock, kSquare, "Tick clock: drives the per-tick half of global volume slides.")
        .with_region(kLeadSide),
    takes("RST", 2, SignalKind::Trigger, kSquare, "Reset: rising edge rewinds to the song start.")
        .with_region(kLeadSide),
    PortDeclData::song_data_in("SD")
        .with_help("Song data from sequencers: enables global effects (jumps, global volume).")
        .with_region(kTrailSide),
    makes("POS", 0, SignalKind::Index, Band::Modulation, kCircle, "Current song position index.")
        .with_region(kTrailSide),
    makes("JP", 1, SignalKind::Index, Band::Modulation, kCircle, "Jump target position; route to the sequencer's JP.")
        .with_region(kTrailSide),
    makes("JR", 2, SignalKind::Index, Band::Modulation, kCircle, "Jump target row; route to the sequencer's JR.")
        .with_region(kTrailSide),
    makes("JT", 3, SignalKind::Trigger, Band::Event, kSquare,
          "Jump trigger: pulses when a jump effect fires; route to the sequencer's JT.")
        .with_region(kTrailSide),
    makes("V", 4, SignalKind::Amount, Band::Modulation, kCircle, "Global volume from Gxx effects, 0..1.")
        .with_region(kTrailSide),
};
// Toggle 0 is the one State::each_toggle binds to `looping`.
constexpr BeltSlot kBelt[] = {
    belt_switch(T(0), "Song", kToggleLeft, kToggleRight, "Loop"),
    BeltSlot::readout("00 / 00").with_fill(),
};

// A U16 count, with 0 standing for the default; none when missing or of another type.
std::optional<std::uint32_t> shown_count(const ParamValue* value, std::uint32_t zero_as) {
    if (value == nullptr) return std::nullopt;
    const auto* x = value->get_if<ParamValue::U16>();
    if (x == nullptr) return std::nullopt;
    // A stored 0 becomes zero_as, so with the defaults below no caller ever sizes a matrix of zero
    // columns or rows.
    return x->value == 0 ? zero_as : std::uint32_t{x->value};
}

// Used both for a stored 0 and, through value_or, for a missing or mistyped parameter.
constexpr std::uint32_t kPositions = 12;
constexpr std::uint32_t kTracks = 6;

// 22 px per column or row, less the last gap, and the matrix's rulers.
float main_px(std::uint32_t positions) { return static_cast<float>(22 * positions) - 2.0f + 80.0f + 12.0f; }
// With 6 tracks this is 132 - 2 + 73 = 203 px.
float cross_px(std::uint32_t tracks) { return static_cast<float>(22 * tracks) - 2.0f + 73.0f; }
}  // namespace

constexpr PanelDecl LAYOUT{
    .resize = ResizeDecl{.axes = ResizeDecl::Both{{LP(0), 6, 64}, {LP(1), 1, 32}}, .value = 16.0f},
    .main_cells = Cells::Computed{&arranger_panel_main},
    .cross_cells = Cells::Computed{&arranger_panel_cross},
    .ports = kPorts,
    .belt = kBelt,
    .dynamic_slots = &arranger_dynamic_slots,
    .padding = 4.0f,
    .belt_align = {BeltAlign{2}, BeltAlign{2}},
};

// With the default 12 positions main_px gives 264 - 2 + 80 + 12 = 354 px, which is then turned
// into cells. The result is never below 6 cells, however few positions are shown.
std::uint16_t arranger_panel_main(const ParamValue* visible_positions) {
    const float px = main_px(shown_count(visible_positions, kPositions).value_or(kPositions));
    return std::max<std::uint16_t>(6, cells_for_px(px));
}

std::uint16_t arranger_panel_cross(const ParamValue* visible_tracks) {
    return cells_for_px(cross_px(shown_count(visible_tracks, kTracks).value_or(kTracks)));
}

// The casts back to 16 bits lose nothing, since a count is either a U16 value or one of the small
// defaults. The slot spans exactly what the panel functions return for the same parameters.
std::vector<SlotDecl> arranger_dynamic_slots(const ParamValue* visible_positions, const ParamValue* visible_tracks) {
    const auto columns = shown_count(visible_positions, kPositions).value_or(kPositions);
    const auto rows = shown_count(visible_tracks, kTracks).value_or(kTracks);
    return {SlotDecl::of(SlotControl::ArrangementMatrix{.columns = static_cast<std::uint16_t>(columns),
                                                        .rows = static_cast<std::uint16_t>(rows),
                                                        .value = 0,
                                                        .text_param = LP(6)})
                .with_span(arranger_panel_main(visible_positions), arranger_panel_cross(visible_tracks))
                .with_align(Align::Centre, Align::Centre)};
}

// The context overloads only look the parameters up and pass them on, so both forms give the same
// sizes.
std::uint16_t arranger_panel_main(const LayoutCtx& ctx) { return arranger_panel_main(ctx.layout_param(LP(0))); }
std::uint16_t arranger_panel_cross(const LayoutCtx& ctx) { return arranger_panel_cross(ctx.layout_param(LP(1))); }
std::vector<SlotDecl> arranger_dynamic_slots(const LayoutCtx& ctx) {
    return arranger_dynamic_slots(ctx.layout_param(LP(0)), ctx.layout_param(LP(1)));
}

}  // namespace vantel_dsp::modules::arranger
