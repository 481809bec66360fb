#pragma once
// The pattern editor's cursor and block selection, and which sub-columns a lane offers: the
// vocabulary the handler's editing side and the pattern widget share. Lane numbers are 8-bit
// throughout the editor.
#include <cstdint>
#include <optional>
#include <span>

#include "vantel/tracker_edit/sub_col.hpp"
#include "vantel_dsp/formats/types.hpp"

namespace vantel::tracker_edit {

using vantel_dsp::formats::types::TrackerFormat;

// The column group of a sub-column: 0 note, 1 instrument, 2 volume, 3 effect.
enum class ColumnGroup : std::uint8_t { Note, Instrument, Volume, Effect };
ColumnGroup group_of(SubCol sub) noexcept;

// A compact lane shows only its note; only a view of several lanes has one, and only below 64.
bool is_compact(std::uint32_t lane, std::size_t lane_count, std::uint64_t compact_mask) noexcept;

// The lane's sub-columns in cursor order: `Note` first always.
std::span<const SubCol> lane_sub_cols(std::uint32_t lane, std::size_t lane_count, std::uint64_t compact_mask,
                                      TrackerFormat format) noexcept;
bool lane_has(std::span<const SubCol> subs, SubCol sub) noexcept;

struct Cursor {
    std::uint16_t row = 0;
    std::uint8_t lane = 0;
    SubCol sub = SubCol::Note;
    bool operator==(const Cursor&) const = default;
};

// A cursor remembered with its sub-column possibly missing: the byte 255 stands for none.
struct SeenCursor {
    static constexpr std::uint8_t no_sub = 255;
    std::uint16_t row = 0;
    std::uint8_t lane = 0;
    std::uint8_t sub = no_sub;
    bool operator==(const SeenCursor&) const = default;

    std::optional<SubCol> sub_col() const noexcept {
        return sub < 8 ? std::optional<SubCol>{static_cast<SubCol>(sub)} : std::nullopt;
    }
};

// Rows and lanes, first not greater than last on each axis.
struct BlockRect {
    std::uint16_t first_row = 0;
    std::uint16_t last_row = 0;
    std::uint8_t first_lane = 0;
    std::uint8_t last_lane = 0;
    bool operator==(const BlockRect&) const = default;
};

// A selection of rows and whole lanes: the anchor is where it started, the head follows the
// cursor while it is extended.
struct BlockSel {
    std::uint16_t anchor_row = 0;
    std::uint8_t anchor_lane = 0;
    std::uint16_t head_row = 0;
    std::uint8_t head_lane = 0;
    bool operator==(const BlockSel&) const = default;

    BlockRect rect() const noexcept;
};

}  // namespace vantel::tracker_edit
