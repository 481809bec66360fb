#pragma once
// The pattern editor's one editing state per window: the cursor and block selection that every
// selected tracker's pattern shows, the block clipboard, the picked-up cell, write mode and the
// entry instrument. The window handler owns it; the moves here are pure, so the handler only
// resolves the viewed pattern and hands its shape in.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vantel/tracker_edit/cursor.hpp"
#include "vantel_dsp/formats/explode.hpp"

namespace vantel::keymap::action {
class Action;
}

namespace vantel::tracker_edit {

using NoteEvent = vantel_dsp::formats::explode::NoteEvent;
// Rows of cells, one cell per lane of the copied rectangle.
using Block = std::vector<std::vector<NoteEvent>>;

// A cell picked up whole, with the column group it was picked from.
struct PickedCell {
    ColumnGroup group = ColumnGroup::Note;
    NoteEvent cell{};
    bool operator==(const PickedCell&) const = default;
};

struct TrackerEdit {
    std::optional<Block> clipboard{};
    Cursor cursor{};
    std::optional<BlockSel> selection{};
    std::optional<PickedCell> stamp{};
    bool write = false;
    std::uint8_t instrument = 1;
    bool operator==(const TrackerEdit&) const = default;
};

// The viewed pattern as the cursor moves over it: `rows` above 0, `lanes` the view's lane count
// (at least 1; more than 256 are counted, but the cursor stays within the first 256).
struct NavGrid {
    std::uint16_t rows = 1;
    std::size_t lanes = 1;
    std::uint64_t compact_mask = 0;
    TrackerFormat format = TrackerFormat::XM;
    std::uint16_t page_step = 16;
    bool wrap = true;
};

// The lanes a cursor can stand on: the view's, at most 256.
std::size_t reachable_lanes(std::size_t lanes) noexcept;
// The cursor pulled inside the grid's rows and reachable lanes; its sub-column stays.
Cursor clamp_to(Cursor cursor, const NavGrid& grid) noexcept;
// The cursor clamped, then moved by a navigation action (`CursorUp` .. `CursorPrevLane`); none
// for any other action.
std::optional<Cursor> navigate(Cursor cursor, const keymap::action::Action& action, const NavGrid& grid);
// The row an entry moves to: `step` rows down, wrapping at the pattern's end.
std::uint16_t advance_row(std::uint16_t row, std::uint16_t rows, std::uint8_t step) noexcept;
// What a select-all makes of the selection: the cursor's lane over all rows, or, when exactly
// that is already selected, every lane.
BlockSel select_all(const std::optional<BlockSel>& current, std::uint8_t cursor_lane, std::uint16_t rows,
                    std::size_t lanes) noexcept;

}  // namespace vantel::tracker_edit
