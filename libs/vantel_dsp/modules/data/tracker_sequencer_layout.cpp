/*
 * Works out the size, slots and ports of a panel from a few facts about a song. Control starts at
 * LAYOUT, whose function pointers lead through small wrappers to the overloads taking a LayoutCtx.
 * Those fetch the song through registry_song, reduce it to a SongShape and hand it, with the
 * layout parameters, to the overloads that do the arithmetic. No state is kept between calls. Size
 * and slots both build on shown_rows, pattern_px and tracker_panel_main, which keeps the panel and
 * its contents in step.
 */
#include "vantel_dsp/modules/data/tracker_sequencer_layout.hpp"

#include <algorithm>

#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/shared/layout_kit.hpp"
#include "vantel_panel_decl/grid.hpp"

namespace vantel_dsp::modules::tracker_sequencer {
namespace {
using namespace layout_kit;
using vantel_core::param::ParamValue;
using vantel_panel_decl::grid::cells_for_px;

// These ports do not depend on the song; the outputs that do come from trail_side_ports.
constexpr PortDeclData kPorts[] = {
    takes("LN", 0, SignalKind::Clock, kSquare, "Line clock: each rising edge advances one row.").with_region(kLeadSide),
    takes("TK", 1, SignalKind::Clock, kSquare,
          "Tick clock: drives per-tick effects between rows (slides, arps, retrigs).")
        .with_region(kLeadSide),
    takes("R", 2, SignalKind::Trigger, kSquare, "Reset: rising edge rewinds all lanes to row 0.")
        .with_region(kLeadSide),
    takes("PS", 3, SignalKind::Index, kCircle, "Pattern select: index of the pattern to play (not wired up yet).")
        .with_region(kLeadSide),
    takes("TR", 4, SignalKind::Note, kCircle, "Transpose, added to the pitch CV output.").with_region(kLeadSide),
    takes("JP", 5, SignalKind::Index, kCircle, "Jump target: sequence position applied when JT fires.")
        .with_region(kLeadSide),
    takes("JR", 6, SignalKind::Index, kCircle, "Jump target: pattern row applied when JT fires.")
        .with_region(kLeadSide),
    takes("JT", 7, SignalKind::Trigger, kSquare,
          "Jump trigger: rising edge jumps to JP/JR; patch from an Arranger for song mode.")
        .with_region(kLeadSide),
    PortDeclData::song_data_out("SD")
        .with_help("Song data: publishes patterns and sequence to Arranger and Clock.")
        .with_region(kLeadSide),
};

// A null pointer or a value of another variant reads as 0, which marks no lane as compact.
std::uint64_t compact_mask(const ParamValue* value) {
    if (value == nullptr) return 0;
    const auto* x = value->get_if<ParamValue::U64>();
    return x == nullptr ? 0 : x->value;
}

// The rows shown: the rows asked for, else the longest pattern, else 64.
std::uint32_t shown_rows(const std::optional<SongShape>& song, const ParamValue* visible_rows) {
    // A request of 0 rows, or one that is not a U16, counts as no request and falls through to the
    // song.
    if (visible_rows != nullptr)
        if (const auto* x = visible_rows->get_if<ParamValue::U16>(); x && x->value != 0) return x->value;
    if (song && song->most_rows != 0) return song->most_rows;
    return 64;
}

// 24 px a row plus a fixed 16 px, so 64 rows give 24 * 64 + 16 = 1552 px.
float pattern_px(std::uint32_t rows) { return 24.0f * static_cast<float>(rows) + 16.0f; }

std::uint16_t main_of(const LayoutCtx& ctx) { return tracker_panel_main(ctx); }
std::uint16_t cross_of(const LayoutCtx& ctx) { return tracker_panel_cross(ctx); }
std::vector<SlotDecl> slots_of(const LayoutCtx& ctx) { return tracker_dynamic_slots(ctx); }
std::vector<PortDeclData> ports_of(const LayoutCtx& ctx) { return trail_side_ports(ctx); }
}  // namespace

// constexpr alone would give LAYOUT internal linkage; the extern declaration in the header, seen
// first, is what lets other files link to it.
constexpr PanelDecl LAYOUT{
    .main_cells = Cells::Computed{&main_of},
    .cross_cells = Cells::Computed{&cross_of},
    .ports = kPorts,
    .dynamic_slots = &slots_of,
    .dynamic_ports = &ports_of,
    .padding = 4.0f,
};

std::uint16_t tracker_panel_main(const std::optional<SongShape>& song, const ParamValue* compact_lanes_mask) {
    // A song without lanes still gets the width of one lane, as does a missing song.
    const std::uint32_t lanes = song ? std::max<std::uint32_t>(song->lanes, 1) : 1;
    const std::uint32_t lane_chars = song && !song->wide_lanes ? 11 : 15;
    float px;
    if (lanes >= 2) {
        const std::uint64_t compact = compact_mask(compact_lanes_mask);
        // Four characters are counted before the lanes. Four narrow lanes with one compact give 4
        // + 3 * 11 + 5 = 42 characters, so 42 * 9.6 + 16 = 419.2 px. The 64-bit sum cannot
        // overflow for a 32-bit lane count.
        std::uint64_t chars = 4;
        // The mask covers 64 lanes and a shift by 64 or more is undefined, so the index is tested
        // first; later lanes keep their full width.
        for (std::uint32_t l = 0; l < lanes; ++l) chars += (l < 64 && ((compact >> l) & 1u) != 0) ? 5 : lane_chars;
        px = static_cast<float>(chars) * 16.0f * 0.6f + 16.0f;
    } else {
        // A lone lane ignores the compact mask. Both constants are lane_chars * 9.6 + 37.2.
        px = lane_chars == 11 ? 142.8f : 181.2f;
    }
    return std::max<std::uint16_t>(3, cells_for_px(px));
}

std::uint16_t tracker_panel_cross(const std::optional<SongShape>& song, const ParamValue* visible_rows) {
    // The slots span the pattern height plus 48 px; the panel adds 40 px beyond that.
    return cells_for_px(pattern_px(shown_rows(song, visible_rows)) + 88.0f);
}

std::vector<SlotDecl> tracker_dynamic_slots(const std::optional<SongShape>& song, const ParamValue* visible_rows,
                                            const ParamValue* compact_lanes_mask) {
    const float h = pattern_px(shown_rows(song, visible_rows));
    const std::uint16_t main = tracker_panel_main(song, compact_lanes_mask);
    const std::uint16_t cross = cells_for_px(h + 48.0f);
    // The width left for the order list once 70 px are taken off, at 32 px a cell. With main = 15
    // that is 410 px, and 410 / 22 truncates to 18 columns.
    const float order_px = std::max(0.0f, 32.0f * static_cast<float>(main) - 8.0f - 62.0f);
    const auto columns = static_cast<std::uint16_t>(std::clamp<float>(order_px / 22.0f, 1.0f, 65535.0f));
    const std::size_t order = song ? song->order_length : 0;
    // order is unsigned, so an empty order list is handled apart: 0 - 1 would wrap to a huge
    // maximum.
    const float last_pattern = order == 0 ? 0.0f : static_cast<float>(order - 1);

    // All three slots get the same span, so only their pixel extents keep them apart. A change to
    // the 48 px offset of the pattern must also be made in cross above.
    const auto whole = [&](SlotControl c) {
        return SlotDecl::of(c).with_span(main, cross).with_align(Align::Centre, Align::Centre);
    };
    return {
        whole(SlotControl::Spinner{.min = 0.0f,
                                   .max = last_pattern,
                                   .param = P(2),
                                   .form = SlotControl::Spinner::CaptionedHexU16{"Pattern"}})
            .with_help("Viewed pattern (steps by song order)")
            .with_pixel_extent(PxExtent{8.0f, 40.0f}, PxExtent{2.0f, 38.0f}),
        whole(SlotControl::ArrangementMatrix{.columns = columns, .rows = std::nullopt, .value = 2})
            .with_help("Order list: click a position to view it, `+` to append one")
            .with_pixel_extent(PxExtent{54.0f, order_px}, PxExtent{2.0f, 38.0f}),
        whole(SlotControl::TrackerPattern{.rows = LP(0), .compact_lanes = LP(1), .solo_lanes = LP(2)})
            .with_pixel_extent(std::nullopt, PxExtent{48.0f, h}),
    };
}

std::vector<PortDeclData> trail_side_ports(const std::optional<SongShape>& song) {
    std::vector<PortDeclData> ports{
        makes("CV", 0, SignalKind::Note, Band::Modulation, kCircle, "Pitch CV of the playing note, per lane."),
        makes("G", 1, SignalKind::Gate, Band::Event, kSquare, "Gate: high while a note is playing."),
        makes("V", 2, SignalKind::Amount, Band::Modulation, kCircle, "Note volume with tremolo applied, 0..1."),
    };
    // A song that maps pads picks the instrument itself; the outputs after it keep their numbers.
    if (!song || !song->pads_mapped)
        ports.push_back(
            makes("INS", 3, SignalKind::Index, Band::Modulation, kCircle, "Instrument number of the playing note."));
    // The port number is written out rather than taken from the position in the vector, so leaving
    // out INS leaves a gap at 3 and existing numbers stay valid.
    ports.push_back(
        makes("RT", 4, SignalKind::Trigger, Band::Event, kSquare, "Retrigger: one-sample pulse on every note start."));
    ports.push_back(makes("SO", 5, SignalKind::Offset, Band::Modulation, kCircle,
                          "Sample offset (Oxx): playback start point, in frames."));
    ports.push_back(makes("EP", 6, SignalKind::Offset, Band::Modulation, kCircle,
                          "Envelope position (Lxx): frame to jump to; negative when inactive."));
    ports.push_back(makes("PN", 7, SignalKind::Pan, Band::Modulation, kCircle,
                          "Where the channel sits: -1 hard left, +1 hard right."));
    ports.push_back(PortDeclData::voice_hold_in("VH").with_help(
        "Voice hold from the row's samplers: a kept note's lane is not reused until it is quiet."));
    // Set in one pass at the end, so that the optional port is covered too.
    for (auto& p : ports) p = p.with_region(kTrailSide);
    return ports;
}

std::optional<SongShape> song_shape(const song_data::SequencerPatternData* song) {
    if (song == nullptr) return std::nullopt;
    SongShape shape;
    shape.lanes = static_cast<std::uint32_t>(std::min<std::size_t>(song->lanes.size(), 0xFFFFFFFFu));
    shape.wide_lanes = song->format != formats::types::TrackerFormat::MOD;
    // Without patterns this stays 0, which shown_rows turns into 64.
    for (const auto& p : song->patterns) shape.most_rows = std::max<std::uint32_t>(shape.most_rows, p.num_rows);
    shape.order_length = song->sequence.size();
    // Any lane meaning other than Voice counts as mapping pads.
    shape.pads_mapped = !std::holds_alternative<song_data::LaneMeanings::Voice>(song->lane_meaning);
    return shape;
}

namespace {
// The module's song as the UI's registry holds it, read in place.
std::optional<SongShape> registry_song(const LayoutCtx& ctx) {
    const auto* songs = ctx.concepts.songs;
    if (songs == nullptr) return std::nullopt;
    // The local holds what the registry returned while song_shape reads it. SongShape consists of
    // plain values, so the result does not point into the song.
    const auto song = songs->get(ctx.module);
    return song_shape(song.get());
}
}  // namespace

std::uint16_t tracker_panel_main(const LayoutCtx& ctx) {
    return tracker_panel_main(registry_song(ctx), ctx.layout_param(LP(1)));
}
std::uint16_t tracker_panel_cross(const LayoutCtx& ctx) {
    // The depth reads layout parameter 0 and the length parameter 1; both go in as ParamValue
    // pointers, so the compiler would not notice a swap.
    return tracker_panel_cross(registry_song(ctx), ctx.layout_param(LP(0)));
}
std::vector<SlotDecl> tracker_dynamic_slots(const LayoutCtx& ctx) {
    return tracker_dynamic_slots(registry_song(ctx), ctx.layout_param(LP(0)), ctx.layout_param(LP(1)));
}
std::vector<PortDeclData> trail_side_ports(const LayoutCtx& ctx) { return trail_side_ports(registry_song(ctx)); }

}  // namespace vantel_dsp::modules::tracker_sequencer
