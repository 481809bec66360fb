// View lanes to pattern channels, as blocks are clamped, copied and pasted.
#include <gtest/gtest.h>

#include <vector>

#include "vantel/widgets/lane_map.hpp"

using vantel::widgets::lane_map::clamp_rect;
using vantel_dsp::song_data::LaneInfo;

TEST(LaneMap, LanesNameTheirTablesColumnsAndLanesPastItTheirOwnNumber) {
    const std::vector<LaneInfo> lanes{{0, 3}, {1, 0}, {2, 7}};
    EXPECT_EQ(clamp_rect(lanes, 0, 2), (std::vector<std::uint64_t>{3, 0, 7}));
    EXPECT_EQ(clamp_rect(lanes, 1, 4), (std::vector<std::uint64_t>{0, 7, 3, 4}));
    EXPECT_EQ(clamp_rect({}, 5, 5), (std::vector<std::uint64_t>{5}));
    EXPECT_TRUE(clamp_rect(lanes, 2, 1).empty());
}
