/*
 * Checks the tracker cursor's geometry: how two corners of a block become an ordered rectangle,
 * which sub-columns a lane shows, and which group a sub-column belongs to.
 */
#include <gtest/gtest.h>

#include "vantel/tracker_edit/cursor.hpp"

using namespace vantel::tracker_edit;

TEST(TrackerCursor, BlockRectIsTheSameEitherWayRound) {
    // A selection is row, lane, row, lane, whereas the rectangle is first and last row, then first
    // and last lane. Rows and lanes are ordered separately, so the crossed pair gives 2 to 9 and 1
    // to 4 as well.
    const BlockSel forward{2, 1, 9, 4};
    const BlockSel backward{9, 4, 2, 1};
    const BlockSel crossed{9, 1, 2, 4};
    const BlockRect want{2, 9, 1, 4};
    EXPECT_EQ(forward.rect(), want);
    EXPECT_EQ(backward.rect(), want);
    EXPECT_EQ(crossed.rect(), want);
}

TEST(TrackerCursor, LaneSubColumnsByCompactnessAndFormat) {
    struct Case {
        std::uint32_t lane;
        std::size_t lanes;
        std::uint64_t mask;
        TrackerFormat format;
        std::size_t count;
    };
    // Bit n of the mask makes lane n compact, so 0b10 touches lane 1 alone. The mask has 64 bits,
    // so lane 63 is the last it can reach. MOD loses both volume digits, 8 - 2 = 6.
    const Case cases[] = {
        {0, 1, ~0ull, TrackerFormat::XM, 8},    // one lane is never compact, whatever the mask
        {1, 4, 0b10, TrackerFormat::XM, 1},     // compact: the note only
        {2, 4, 0b10, TrackerFormat::XM, 8},     // its neighbour is whole
        {2, 4, 0b10, TrackerFormat::MOD, 6},    // no volume column in MOD
        {64, 80, ~0ull, TrackerFormat::IT, 8},  // lane 64 and above are never compact
        {63, 80, ~0ull, TrackerFormat::IT, 1},
    };
    for (const Case& c : cases) {
        const auto subs = lane_sub_cols(c.lane, c.lanes, c.mask, c.format);
        ASSERT_EQ(subs.size(), c.count) << "lane " << c.lane;
        EXPECT_EQ(subs.front(), SubCol::Note);
        EXPECT_EQ(subs.back(), c.count == 1 ? SubCol::Note : SubCol::FxLo);
    }
    const auto mod = lane_sub_cols(0, 1, 0, TrackerFormat::MOD);
    EXPECT_FALSE(lane_has(mod, SubCol::VolHi));
    EXPECT_FALSE(lane_has(mod, SubCol::VolLo));
    EXPECT_TRUE(lane_has(mod, SubCol::FxCmd));
}

TEST(TrackerCursor, ColumnGroups) {
    EXPECT_EQ(group_of(SubCol::Note), ColumnGroup::Note);
    EXPECT_EQ(group_of(SubCol::InstLo), ColumnGroup::Instrument);
    EXPECT_EQ(group_of(SubCol::VolHi), ColumnGroup::Volume);
    EXPECT_EQ(group_of(SubCol::FxLo), ColumnGroup::Effect);
}
