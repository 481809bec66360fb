#pragma once
// The tracker's panel is shaped by its song: the lanes and their width set its length, the
// longest pattern (or the rows asked for) its depth, and a song that maps pads needs no
// instrument output.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vantel_dsp/song_data.hpp"
#include "vantel_panel_decl/decl.hpp"

namespace vantel_dsp::modules::tracker_sequencer {

extern const vantel_panel_decl::decl::PanelDecl LAYOUT;

// The labels of the tracker's follow modes, in their order.
inline constexpr std::string_view FOLLOW_LABELS[] = {"All", "Edge", "Off"};

// What the panel reads of the module's song data.
struct SongShape {
    std::uint32_t lanes = 0;
    bool wide_lanes = false;
    std::uint32_t most_rows = 0;  // the longest pattern; 0 without patterns
    std::size_t order_length = 0;
    bool pads_mapped = false;
};

// Layout parameters: 0 `visible_rows` (U16), 1 `compact_lanes_mask` (U64), 2 `solo_lanes_mask`
// (U64), 3 `track_name`.
std::uint16_t tracker_panel_main(const std::optional<SongShape>& song,
                                 const vantel_core::param::ParamValue* compact_lanes_mask);
std::uint16_t tracker_panel_cross(const std::optional<SongShape>& song,
                                  const vantel_core::param::ParamValue* visible_rows);
// The pattern number, the order list and the pattern view, each over the whole panel.
std::vector<vantel_panel_decl::decl::SlotDecl> tracker_dynamic_slots(
    const std::optional<SongShape>& song, const vantel_core::param::ParamValue* visible_rows,
    const vantel_core::param::ParamValue* compact_lanes_mask);
std::vector<vantel_panel_decl::decl::PortDeclData> trail_side_ports(const std::optional<SongShape>& song);

// What the panel reads of a song; none without one.
std::optional<SongShape> song_shape(const song_data::SequencerPatternData* song);

// The same four parts over a layout context: the song is the one the UI's song-data registry
// holds for the module; without one the panel is laid out for one wide lane and 64 rows.
std::uint16_t tracker_panel_main(const vantel_panel_decl::decl::LayoutCtx& ctx);
std::uint16_t tracker_panel_cross(const vantel_panel_decl::decl::LayoutCtx& ctx);
std::vector<vantel_panel_decl::decl::SlotDecl> tracker_dynamic_slots(const vantel_panel_decl::decl::LayoutCtx& ctx);
std::vector<vantel_panel_decl::decl::PortDeclData> trail_side_ports(const vantel_panel_decl::decl::LayoutCtx& ctx);

}  // namespace vantel_dsp::modules::tracker_sequencer
