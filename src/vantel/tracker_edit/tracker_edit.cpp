/*
 * Moves the pattern cursor for navigation actions, steps its row and builds the select-all block,
 * all as pure functions of their arguments. `navigate` first clamps the cursor to the grid, then
 * asks the lane's sub-column list where left, right, home and end lead. An empty grid is treated
 * as one row and one lane, so there is a valid position to return.
 */
#include "vantel/tracker_edit/tracker_edit.hpp"

#include <algorithm>

#include "vantel/keymap/action.hpp"

namespace vantel::tracker_edit {

using keymap::action::Tag;

namespace {

std::span<const SubCol> subs_of(std::size_t lane, const NavGrid& grid) {
    return lane_sub_cols(static_cast<std::uint32_t>(lane), grid.lanes, grid.compact_mask, grid.format);
}

SubCol last_of(std::size_t lane, const NavGrid& grid) { return subs_of(lane, grid).back(); }

std::uint8_t lane_byte(std::size_t lane) { return static_cast<std::uint8_t>(lane); }

}  // namespace

// Lane numbers are stored in 8 bits, so lanes past 256 can't be addressed; the minimum of 1 keeps
// `n - 1` and `% n` valid.
std::size_t reachable_lanes(std::size_t lanes) noexcept { return std::clamp<std::size_t>(lanes, 1, 256); }

// Leaves `sub` alone, so it may name a sub-column the lane doesn't offer, such as VolHi in a MOD
// lane.
Cursor clamp_to(Cursor cursor, const NavGrid& grid) noexcept {
    const std::uint16_t last_row = grid.rows == 0 ? 0 : static_cast<std::uint16_t>(grid.rows - 1);
    cursor.row = std::min(cursor.row, last_row);
    cursor.lane = lane_byte(std::min<std::size_t>(cursor.lane, reachable_lanes(grid.lanes) - 1));
    return cursor;
}

// Returns nullopt for an action that isn't navigation, and a cursor even when the move changes
// nothing. `grid.wrap` governs up and down alone: lane moves wrap regardless, and page moves stop
// at the ends.
std::optional<Cursor> navigate(Cursor cursor, const keymap::action::Action& action, const NavGrid& grid) {
    Cursor c = clamp_to(cursor, grid);
    const std::size_t n = reachable_lanes(grid.lanes);
    const std::uint16_t last_row = static_cast<std::uint16_t>(std::max<std::uint16_t>(grid.rows, 1) - 1);
    const std::uint16_t page = std::max<std::uint16_t>(grid.page_step, 1);
    const auto next_lane = [&] { return lane_byte((c.lane + 1) % n); };
    // Adding `n` first keeps the unsigned sum from going below zero: lane 0 of 4 gives (0 + 4 - 1)
    // % 4 = 3.
    const auto prev_lane = [&] { return lane_byte((c.lane + n - 1) % n); };
    switch (action.tag()) {
        case Tag::CursorUp:
            c.row = c.row > 0 ? static_cast<std::uint16_t>(c.row - 1) : grid.wrap ? last_row : std::uint16_t{0};
            break;
        case Tag::CursorDown:
            c.row = c.row < last_row ? static_cast<std::uint16_t>(c.row + 1) : grid.wrap ? std::uint16_t{0} : last_row;
            break;
        case Tag::CursorLeft: {
            const auto subs = subs_of(c.lane, grid);
            const auto at = std::find(subs.begin(), subs.end(), c.sub);
            // A sub-column the lane lacks counts as its left edge, so the cursor goes to the end
            // of the previous lane.
            if (at == subs.end() || at == subs.begin()) {
                c.lane = prev_lane();
                c.sub = last_of(c.lane, grid);
            } else {
                c.sub = *(at - 1);
            }
            break;
        }
        case Tag::CursorRight: {
            const auto subs = subs_of(c.lane, grid);
            const auto at = std::find(subs.begin(), subs.end(), c.sub);
            // From a sub-column the lane lacks, the move goes to the one after Note; a compact
            // lane has none, so the next lane's Note is taken.
            const auto next = at == subs.end() ? subs.begin() + 1 : at + 1;
            if (subs.size() > 1 && next < subs.end()) {
                c.sub = *next;
            } else {
                c.lane = next_lane();
                c.sub = SubCol::Note;
            }
            break;
        }
        case Tag::CursorPageUp: c.row = static_cast<std::uint16_t>(c.row > page ? c.row - page : 0); break;
        case Tag::CursorPageDown: c.row = static_cast<std::uint16_t>(std::min<unsigned>(c.row + page, last_row)); break;
        // Each press goes one stage further: to Note, then to lane 0, then to row 0.
        case Tag::CursorHome:
            if (c.sub != SubCol::Note)
                c.sub = SubCol::Note;
            else if (c.lane != 0)
                c.lane = 0;
            else
                c.row = 0;
            break;
        // Mirrors home in stages: last sub-column, last lane, last row. The last sub-column is
        // looked up again after the lane changes, since the new lane may be compact.
        case Tag::CursorEnd:
            if (c.sub != last_of(c.lane, grid)) {
                c.sub = last_of(c.lane, grid);
            } else if (c.lane < n - 1) {
                c.lane = lane_byte(n - 1);
                c.sub = last_of(c.lane, grid);
            } else {
                c.row = last_row;
            }
            break;
        case Tag::CursorFirstRow: c.row = 0; break;
        case Tag::CursorLastRow: c.row = last_row; break;
        case Tag::CursorJumpQuarter:
            // With 64 rows, number 3 gives row 48; number 4 would give 64 and is held to 63.
            c.row = static_cast<std::uint16_t>(
                std::min<std::uint32_t>(std::uint32_t{action.number()} * grid.rows / 4, last_row));
            break;
        case Tag::CursorNextLane:
            c.lane = next_lane();
            c.sub = SubCol::Note;
            break;
        case Tag::CursorPrevLane:
            c.lane = prev_lane();
            c.sub = SubCol::Note;
            break;
        default: return std::nullopt;
    }
    return c;
}

// Wraps past the end: row 62 of 64 with step 4 lands on row 2. A row beyond the pattern is first
// pulled to the last one, but with step 0 it comes back unchanged.
std::uint16_t advance_row(std::uint16_t row, std::uint16_t rows, std::uint8_t step) noexcept {
    if (rows == 0 || step == 0) return row;
    const std::uint32_t from = std::min<std::uint32_t>(row, rows - 1u);
    return static_cast<std::uint16_t>((from + step) % rows);
}

BlockSel select_all(const std::optional<BlockSel>& current, std::uint8_t cursor_lane, std::uint16_t rows,
                    std::size_t lanes) noexcept {
    const std::size_t n = reachable_lanes(lanes);
    const auto lane = lane_byte(std::min<std::size_t>(cursor_lane, n - 1));
    const auto last_row = static_cast<std::uint16_t>(std::max<std::uint16_t>(rows, 1) - 1);
    const BlockRect lane_only{0, last_row, lane, lane};
    // When the cursor's whole lane is already selected, a repeat widens to every reachable lane.
    // Comparing rectangles makes the direction of the earlier selection irrelevant.
    if (current && current->rect() == lane_only) return BlockSel{0, 0, last_row, lane_byte(n - 1)};
    return BlockSel{0, lane, last_row, lane};
}

}  // namespace vantel::tracker_edit
