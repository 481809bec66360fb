#include "vantel/cord/crossing.hpp"

#include "vantel/cord/wiring.hpp"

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

// A stored cord whose drawn route is `route`, fully shown unless told.
vantel::cord::Cord drawn(const Curve& route, float fade = 1.0f) {
    vantel::cord::Cord c;
    c.start.position = route.front();
    c.end.position = route.back();
    c.fade = fade;
    c.anim.current.points = route;
    c.anim.current.sub_class = vantel::cord::SubClass::DownBack;
    return c;
}

vantel_core::ids::CordId signal(std::uint64_t from, std::uint64_t to) {
    using namespace vantel_core::ids;
    return CordId{OutputAddr{ModuleId{from}, {0}}, InputAddr{ModuleId{to}, {0}}};
}

TEST(CordCrossing, APickAimsTheCordCrossingTheBoxNearestItsCentre) {
    using vantel::cord::CrossedCord;
    using vantel::cord::pick_cord;
    auto store = vantel::cord::CordStore::make();
    vantel::cord::wiring::Wiring wiring;
    vantel::cord::CordsManipulator m(store, wiring);
    // Across the box 3 below its centre, and 1 above it: the nearer is aimed, with its sub-class.
    m.insert_signal(signal(1, 2), drawn(straight({-50, 3}, {50, 3})), 1.0f, false);
    m.insert_signal(signal(3, 4), drawn(straight({-50, -1}, {50, -1})), 1.0f, false);
    const auto aimed = pick_cord(store, {0, 0}, 4.0f);
    ASSERT_TRUE(aimed);
    EXPECT_EQ(aimed->cord, CrossedCord{CrossedCord::Signal{signal(3, 4)}});
    EXPECT_EQ(aimed->sub_class, vantel::cord::SubClass::DownBack);
    EXPECT_FALSE(pick_cord(store, {0, 10}, 4.0f)) << "both more than 4 away";

    // Faded out over the nearest route, or wholly inside the box: never aimed.
    m.remove_signal(signal(3, 4));
    m.insert_signal(signal(3, 4), drawn(straight({-50, -1}, {50, -1}), 0.0f), 1.0f, false);
    m.insert_signal(signal(5, 6), drawn(straight({-2, 0}, {2, 0})), 1.0f, false);
    EXPECT_EQ(pick_cord(store, {0, 0}, 4.0f)->cord, CrossedCord{CrossedCord::Signal{signal(1, 2)}});

    // At equal distances the first listed wins: a signal cord before a voice-hold one, and of
    // two signal cords the smaller id.
    auto ties = vantel::cord::CordStore::make();
    vantel::cord::CordsManipulator t(ties, wiring);
    const vantel::cord::CrossPair hold{{vantel_core::ids::ModuleId{0}, 0}, {vantel_core::ids::ModuleId{1}, 0}};
    t.insert_vh(hold, drawn(straight({-50, 2}, {50, 2})));
    EXPECT_EQ(pick_cord(ties, {0, 0}, 4.0f)->cord, CrossedCord{CrossedCord::VoiceHold{hold}});
    t.insert_signal(signal(7, 8), drawn(straight({-50, 2}, {50, 2})), 1.0f, false);
    t.insert_signal(signal(2, 9), drawn(straight({-50, 2}, {50, 2})), 1.0f, false);
    EXPECT_EQ(pick_cord(ties, {0, 0}, 4.0f)->cord, CrossedCord{CrossedCord::Signal{signal(2, 9)}});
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
