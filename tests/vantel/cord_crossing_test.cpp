#include "vantel/cord/crossing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using vantel::cord::crossing;
using vantel::cord::crossing_depth;
using vantel::cord::Curve;
using vantel::cord::median;
using vantel::cord::Point;

// A curve along the straight line from a to b, its seven points evenly spaced.
Curve straight(Point a, Point b) {
    Curve c{};
    for (std::size_t i = 0; i < 7; ++i) {
        const float t = static_cast<float>(i) / 6.0f;
        c[i] = Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    return c;
}

TEST(CordCrossing, ASegmentMeetsTheCurveAtItsNearestCrossing) {
    const Curve upright = straight({10, -30}, {10, 30});
    EXPECT_EQ(crossing(upright, {0, 0}, {20, 0}), 10.0f);
    EXPECT_EQ(crossing(upright, {20, 0}, {0, 0}), 10.0f);
    EXPECT_EQ(crossing(upright, {0, 0}, {10, 0}), 10.0f) << "touching at the segment's end counts";
    EXPECT_EQ(crossing(upright, {10, 0}, {20, 0}), 0.0f) << "and at its start";
    EXPECT_FALSE(crossing(upright, {0, 0}, {9.5f, 0}));
    EXPECT_FALSE(crossing(upright, {0, 40}, {20, 40})) << "past the curve's end";

    // Up at x = 20, then back down to x = 8: the stroke from the left meets the second half first.
    const Curve hook{Point{20, 10},  Point{20, 3}, Point{20, -3}, Point{20, -10},
                     Point{14, -10}, Point{8, -4}, Point{8, 10}};
    const auto at = crossing(hook, {0, 0}, {30, 0});
    ASSERT_TRUE(at);
    EXPECT_GT(*at, 8.0f);
    EXPECT_LT(*at, 12.0f);
    EXPECT_EQ(crossing(hook, {30, 0}, {0, 0}), 10.0f);
}

TEST(CordCrossing, ADegenerateSegmentMeetsNothing) {
    const Curve upright = straight({10, -30}, {10, 30});
    EXPECT_FALSE(crossing(upright, {10, 0}, {10, 0}));
    EXPECT_FALSE(crossing(upright, {10, 0}, {10.0f + 1e-8f, 0}));
    // A curve that is a single point is crossed where a segment passes it.
    const Curve dot = straight({5, 5}, {5, 5});
    EXPECT_EQ(crossing(dot, {5, 0}, {5, 10}), 5.0f);
}

TEST(CordCrossing, DepthIsTheNearestCrossingOfTheOutlineToTheCentre) {
    // Through the box at y = 2: left and right edges, both sqrt(25 + 9) from the centre.
    const Curve across = straight({-10, 2}, {20, 2});
    const auto depth = crossing_depth(across, {0, 0}, {10, 10});
    ASSERT_TRUE(depth);
    EXPECT_NEAR(*depth, std::sqrt(34.0f), 1e-5f);
    // Down the middle: the top and bottom crossings are 5 from the centre.
    EXPECT_NEAR(*crossing_depth(straight({5, -10}, {5, 20}), {0, 0}, {10, 10}), 5.0f, 1e-5f);
    EXPECT_FALSE(crossing_depth(straight({2, 2}, {8, 8}), {0, 0}, {10, 10})) << "wholly inside";
    EXPECT_FALSE(crossing_depth(straight({20, 0}, {20, 10}), {0, 0}, {10, 10})) << "wholly outside";
}

TEST(CordCrossing, MedianTakesEachCoordinateOnItsOwn) {
    struct Case {
        std::vector<Point> points;
        Point median;
    };
    const std::vector<Case> cases{
        {{{2, 5}}, {2, 5}},
        {{{10, 2}, {0, 8}, {4, 0}}, {4, 2}},
        {{{2, 5}, {10, 2}}, {10, 5}},
        {{}, {0, 0}},
    };
    for (const Case& c : cases) {
        const Point m = median(c.points);
        EXPECT_EQ(m.x, c.median.x) << c.points.size() << " points";
        EXPECT_EQ(m.y, c.median.y) << c.points.size() << " points";
    }
}

}  // namespace
