#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"
#include "vantel_dsp/stream.hpp"

namespace {
using vantel_dsp::stream::StreamShape;

TEST(StreamShape, LaneCountsAreCappedAndNeverZero) {
    struct Case {
        StreamShape s;
        std::uint64_t lanes;
    };
    const Case cases[] = {
        {{1, 1, 1}, 1},
        {{0, 4, 4}, 1},
        {{2, 3, 2}, 12},
        {{0, 0, 0}, 1},
        {{255, 65535, 65535}, 16384},
        {{2, 8192, 1}, 16384},
        {{1, 16385, 1}, 16384},
        {{2, 10000, 1}, 16384},  // a 20,000-lane socket reads as 16,384 lanes
    };
    for (const auto& c : cases) EXPECT_EQ(c.s.lanes(), c.lanes);
}

TEST(StreamShape, JoinTakesTheLargerCountPerAxis) {
    EXPECT_EQ(StreamShape::join({1, 2, 1}, {2, 1, 3}), (StreamShape{2, 2, 3}));
    EXPECT_EQ(StreamShape::join({}, {4, 5, 6}), (StreamShape{4, 5, 6}));
}

TEST(StreamShape, MapLaneWrapsEachAxisByTheSource) {
    const StreamShape target{2, 3, 2};
    const StreamShape source{2, 2, 1};
    EXPECT_EQ(StreamShape::map_lane(target, source, 9), 1u);
    // lane = (voice x 2 + copy) x 2 + channel in the target; source drops the copy and wraps voices.
    for (std::uint64_t lane = 0; lane < target.lanes(); ++lane) {
        const std::uint64_t s = lane % 2, u = (lane / 2) % 2, v = lane / 4;
        EXPECT_EQ(StreamShape::map_lane(target, source, lane), (v % 2) * 2 + s) << lane;
        EXPECT_EQ(StreamShape::map_lane(target, StreamShape{}, lane), 0u);
        (void)u;
    }
    // The voice index is not reduced by the target's voice count.
    EXPECT_EQ(StreamShape::map_lane({1, 1, 1}, {1, 3, 1}, 4), 1u);
    EXPECT_FATAL(StreamShape::map_lane(target, {0, 1, 1}, 0), "lane mapping runs over shapes with no zero count");
}
}  // namespace
