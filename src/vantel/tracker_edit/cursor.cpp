/*
 * Works out which sub-columns a lane offers the cursor, and puts a selection's two corners in
 * order. The compact test outranks the format, which otherwise decides whether the volume columns
 * are there.
 */
#include "vantel/tracker_edit/cursor.hpp"

#include <algorithm>
#include <array>

namespace vantel::tracker_edit {

ColumnGroup group_of(SubCol sub) noexcept {
    switch (sub) {
        case SubCol::Note: return ColumnGroup::Note;
        case SubCol::InstHi:
        case SubCol::InstLo: return ColumnGroup::Instrument;
        case SubCol::VolHi:
        case SubCol::VolLo: return ColumnGroup::Volume;
        case SubCol::FxCmd:
        case SubCol::FxHi:
        case SubCol::FxLo: break;
    }
    return ColumnGroup::Effect;
}

bool is_compact(std::uint32_t lane, std::size_t lane_count, std::uint64_t compact_mask) noexcept {
    // The bound on `lane` has to be tested before the shift, as shifting a 64-bit mask by 64 or
    // more is undefined.
    return lane_count > 1 && lane < 64 && ((compact_mask >> lane) & 1u) != 0;
}

std::span<const SubCol> lane_sub_cols(std::uint32_t lane, std::size_t lane_count, std::uint64_t compact_mask,
                                      TrackerFormat format) noexcept {
    using S = SubCol;
    static constexpr std::array<S, 8> all{S::Note,  S::InstHi, S::InstLo, S::VolHi,
                                          S::VolLo, S::FxCmd,  S::FxHi,   S::FxLo};
    static constexpr std::array<S, 6> mod{S::Note, S::InstHi, S::InstLo, S::FxCmd, S::FxHi, S::FxLo};
    // Just Note, the first element of `all`. The arrays are static, so the spans outlive the call.
    if (is_compact(lane, lane_count, compact_mask)) return {all.data(), 1};
    if (format == TrackerFormat::MOD) return mod;
    return all;
}

bool lane_has(std::span<const SubCol> subs, SubCol sub) noexcept {
    return std::find(subs.begin(), subs.end(), sub) != subs.end();
}

BlockRect BlockSel::rect() const noexcept {
    // Anchor row 12 with head row 4 gives rows 4 to 12.
    return BlockRect{std::min(anchor_row, head_row), std::max(anchor_row, head_row), std::min(anchor_lane, head_lane),
                     std::max(anchor_lane, head_lane)};
}

}  // namespace vantel::tracker_edit
