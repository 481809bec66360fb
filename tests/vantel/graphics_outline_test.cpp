/*
 * Checks rounded corners from the unit shape up to whole contours. Profile::make turns a smoothing
 * amount into cubic segments measured in radii; SmoothRect scales them to a rectangle's corners as
 * bends and strings the bends into a closed path; Outline pairs radii with a profile and can be
 * grown. The expected coordinates follow by hand from the radius and the profile's reach, which is
 * 1 plus the clamped smoothing in the cases here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vantel/graphics/outline.hpp"

using namespace vantel::graphics;
using namespace vantel::graphics::outline;

TEST(Profile, CircularAtZeroAndClampedOutside) {
    // NaN has to end up as 0 like the negative amount; std::clamp alone would hand it back
    // unchanged. The control offset 0.447715 is 1 - 0.552285, the usual cubic for a quarter
    // circle.
    for (float s : {0.0f, -0.5f, NAN}) {
        const Profile p = Profile::make(s);
        ASSERT_EQ(p.count, 1u);
        EXPECT_FLOAT_EQ(p.segments[0].c1[0], 0.447715f);
        EXPECT_FLOAT_EQ(p.segments[0].c1[1], 0.0f);
        EXPECT_FLOAT_EQ(p.segments[0].c2[0], 0.0f);
        EXPECT_FLOAT_EQ(p.segments[0].c2[1], 0.447715f);
        EXPECT_FLOAT_EQ(p.segments[0].end[0], 0.0f);
        EXPECT_FLOAT_EQ(p.segments[0].end[1], 1.0f);
        EXPECT_EQ(p.reach, 1.0f);
        EXPECT_EQ(p.smoothing, 0.0f);
    }
    EXPECT_EQ(Profile::make(3.0f), Profile::make(1.0f));
}

TEST(Profile, FullSmoothingHasNoArcAndMirrorsAcrossTheDiagonal) {
    const Profile p = Profile::make(1.0f);
    ASSERT_EQ(p.count, 2u);
    EXPECT_FLOAT_EQ(p.reach, 2.0f);
    // The first segment's end is the mirror of the last segment's start.
    EXPECT_NEAR(p.segments[0].end[0], p.segments[0].end[1], 1e-6);
    EXPECT_FLOAT_EQ(p.segments[1].end[1], 2.0f);
    EXPECT_FLOAT_EQ(p.segments[0].c1[0], p.segments[1].c2[1]);
    EXPECT_FLOAT_EQ(p.segments[0].c2[0], p.segments[1].c1[1]);
}

TEST(Profile, ArcSegmentStaysOnTheUnitCircleAboutOneOne) {
    const Profile p = Profile::make(0.6f);
    ASSERT_EQ(p.count, 3u);
    for (const auto& pt : {p.segments[0].end, p.segments[1].end})
        EXPECT_NEAR(std::hypot(pt[0] - 1.0, pt[1] - 1.0), 1.0, 1e-6);
    EXPECT_FLOAT_EQ(p.reach, 1.6f);
}

TEST(SmoothRect, CornerThatDoesNotFitFallsBackToACircularArc) {
    // Radius 12 at 0.85 on a rectangle 20 high: budget 10, so a plain arc of radius 10.
    const SmoothRect r{0, 0, 200, 20, {12, 12, 12, 12}, Profile::make(0.85f)};
    // The signs pick the corner. The full reach would be 12 * 1.85 = 22.2, more than the 10
    // available, so smoothing is dropped as well as the radius being cut.
    const Bend b = r.bend(-1, -1);
    ASSERT_EQ(b.count, 1u);
    EXPECT_NEAR(b.start.x, 0.0, 1e-9);
    EXPECT_NEAR(b.start.y, 10.0, 1e-9);
    EXPECT_NEAR(b.segments[0][2].x, 10.0, 1e-6);
    EXPECT_NEAR(b.segments[0][2].y, 0.0, 1e-6);
    EXPECT_NEAR(b.segments[0][0].y, 10.0 * 0.447715, 1e-5);
}

TEST(SmoothRect, SmoothCornerMeetsTheEdgesAtItsReach) {
    const SmoothRect r{0, 0, 100, 100, {12, 12, 12, 12}, Profile::make(0.85f)};
    const auto bends = r.bends();
    // The reach is 12 * 1.85 = 22.2, well under half the side, so the smoothing is kept.
    EXPECT_NEAR(bends[0].start.y, 22.2, 1e-5);  // top-left starts up the left edge
    EXPECT_NEAR(bends[0].segments[bends[0].count - 1][2].x, 22.2, 1e-5);
    EXPECT_NEAR(bends[1].start.x, 100 - 22.2, 1e-5);  // top-right along the top edge
    EXPECT_NEAR(bends[2].start.y, 100 - 22.2, 1e-5);
    EXPECT_NEAR(bends[3].start.x, 22.2, 1e-5);
    // One move, four corners of three curves, three lines between them and the close: 1 + 12 + 3 +
    // 1 = 17.
    EXPECT_EQ(r.path().size(), 17u);
}

TEST(SmoothRect, ZeroRadiiAreTheFourSides) {
    const SmoothRect r{10, 20, 30, 60, {0, 0, 0, 0}, Profile::make(0.5f)};
    const auto els = r.path();
    ASSERT_EQ(els.size(), 5u);
    EXPECT_EQ(els[0].verb, Verb::Move);
    EXPECT_EQ(els[0].p[0], (Vec2{10, 20}));
    EXPECT_EQ(els[1].p[0], (Vec2{30, 20}));
    EXPECT_EQ(els[2].p[0], (Vec2{30, 60}));
    EXPECT_EQ(els[3].p[0], (Vec2{10, 60}));
    EXPECT_EQ(els[4].verb, Verb::Close);
}

TEST(SmoothRect, SwappedCornersGiveTheSameContour) {
    const Outline o{{12, 4, 0, 8}, Profile::make(0.6f)};
    // The radii all differ, so equal paths also show that each radius stays with its place on
    // screen when the coordinates are put in order.
    EXPECT_EQ(SmoothRect::of(100, 80, 0, 0, o).path(), SmoothRect::of(0, 0, 100, 80, o).path());
}

TEST(SmoothRect, ReversedContourVisitsTheSamePointsBackwards) {
    const SmoothRect r{0, 0, 100, 60, {12, 12, 0, 6}, Profile::make(0.6f)};
    std::vector<PathEl> fwd, rev;
    r.path_elements(fwd);
    r.reversed_elements(rev);
    // Same start, a closing line first, then every segment reversed; the signed area flips.
    auto area = [](const std::vector<PathEl>& els) {
        // A shoelace sum over segment end points, giving twice the signed area. Curves count as
        // their chords, which is enough because both directions pass through the same end points.
        double a = 0;
        Vec2 prev = els[0].p[0], first = prev;
        for (const PathEl& e : els) {
            if (e.verb == Verb::Move || e.verb == Verb::Close) continue;
            const Vec2 p = e.end();
            a += prev.x * p.y - p.x * prev.y;
            prev = p;
        }
        return a + prev.x * first.y - first.x * prev.y;
    };
    EXPECT_EQ(rev.front().p[0], fwd.front().p[0]);
    EXPECT_NEAR(area(fwd), -area(rev), 1e-6);
    EXPECT_GT(area(fwd), 0);  // clockwise on a y-down screen
}

TEST(Outline, GrownKeepsSharpCornersSharp) {
    const Outline o{{12, 0, 12, -3}, Profile::make(0.4f)};
    const Outline g = o.grown(4);
    // 12 grows to 16, while 0 stays 0 and -3 becomes 0 instead of 1.
    EXPECT_EQ(g.radii, (std::array<float, 4>{16, 0, 16, 0}));
    EXPECT_EQ(g.profile, o.profile);
}
