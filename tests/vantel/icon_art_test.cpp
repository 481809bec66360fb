/*
 * Checks the path from SVG path text to icon art. parse_svg_path turns text into move, line, curve
 * and close elements with absolute points, or gives nothing when the text is malformed;
 * parse_fills runs it over the fills of an icon and treats a failure as fatal; IconExt::art keeps
 * the parsed result for the life of the process. Plain commands are compared element by element,
 * while arcs are checked by their geometry. The count of parsed icons is shared by all tests in
 * the process, so the caching test may not assume that it starts at zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "support/expect_fatal.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/icons/svg_path.hpp"

using vantel::graphics::Path;
using vantel::graphics::PathEl;
using vantel::graphics::Vec2;
using vantel::graphics::Verb;
using vantel::icons::parse_svg_path;

namespace {

// This and the helpers below leave unused points at zero, because expect_els compares all three
// points of every element whatever its verb.
PathEl mv(double x, double y) { return {Verb::Move, {Vec2{x, y}, {}, {}}}; }
PathEl ln(double x, double y) { return {Verb::Line, {Vec2{x, y}, {}, {}}}; }
PathEl cu(Vec2 a, Vec2 b, Vec2 c) { return {Verb::Cubic, {a, b, c}}; }
PathEl qu(Vec2 a, Vec2 b) { return {Verb::Quad, {a, b, {}}}; }
PathEl cl() { return {Verb::Close, {}}; }

// A failed ASSERT returns from this helper only, so the calls after it in the test still run. The
// checks on the result and on its size must come first, as the loop reads through both.
void expect_els(const char* text, const std::vector<PathEl>& want) {
    auto got = parse_svg_path(text);
    ASSERT_TRUE(got) << text;
    ASSERT_EQ(got->els.size(), want.size()) << text;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got->els[i].verb, want[i].verb) << text << " #" << i;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got->els[i].p[k].x, want[i].p[k].x, 1e-9) << text << " #" << i;
            EXPECT_NEAR(got->els[i].p[k].y, want[i].p[k].y, 1e-9) << text << " #" << i;
        }
    }
}

}  // namespace

// Relative commands count from the point reached so far: in "l5 5 5 5" the second pair starts at
// 15,25 and ends at 20,30. Numbers need no separator where a sign or a second dot can only begin a
// new one, so "6.87.6" reads as 6.87 and 0.6. S and T mirror the last control point about the
// current point: 2,2 about 3,3 gives 4,4, and 1,2 about 3,0 gives 5,-2.
TEST(SvgPath, CommandsBothWaysWithRepeats) {
    expect_els("M10,20L30,40", {mv(10, 20), ln(30, 40)});
    expect_els("m10 20 l5 5 5 5", {mv(10, 20), ln(15, 25), ln(20, 30)});
    expect_els("M0 0 10 0 20 0", {mv(0, 0), ln(10, 0), ln(20, 0)});  // pairs after a move are lines
    expect_els("m1,1 2,2", {mv(1, 1), ln(3, 3)});
    expect_els("M1,2H5V7h1v-2", {mv(1, 2), ln(5, 2), ln(5, 7), ln(6, 7), ln(6, 5)});
    expect_els("M6.87.6", {mv(6.87, 0.6)});
    expect_els("M-1-2.5e1", {mv(-1, -25)});
    expect_els("M0,0C1,1 2,2 3,3S5,5 6,6", {mv(0, 0), cu({1, 1}, {2, 2}, {3, 3}), cu({4, 4}, {5, 5}, {6, 6})});
    expect_els("M0,0c1,1 2,2 3,3s2,2 3,3", {mv(0, 0), cu({1, 1}, {2, 2}, {3, 3}), cu({4, 4}, {5, 5}, {6, 6})});
    expect_els("M0,0S1,1 2,2", {mv(0, 0), cu({0, 0}, {1, 1}, {2, 2})});  // no curve before: no reflection
    expect_els("M0,0Q1,2 3,0T6,0", {mv(0, 0), qu({1, 2}, {3, 0}), qu({5, -2}, {6, 0})});
    expect_els("M0,0q1,2 3,0t3,0", {mv(0, 0), qu({1, 2}, {3, 0}), qu({5, -2}, {6, 0})});
    expect_els("M1,1L2,2ZM5,5L6,6z", {mv(1, 1), ln(2, 2), cl(), mv(5, 5), ln(6, 6), cl()});
    expect_els("M1,1L2,2zl1,0", {mv(1, 1), ln(2, 2), cl(), ln(2, 1)});  // back at the start after a close
    expect_els("M0,0A0,5 0 0 1 4,4", {mv(0, 0), ln(4, 4)});             // a zero radius is a line
    expect_els("M3,3A5,5 0 0 1 3,3", {mv(3, 3)});                       // no arc to the same point
}

TEST(SvgPath, ArcsAreCubicsOfAtMostAQuarterTurn) {
    struct Case {
        const char* text;
        std::size_t pieces;
        Vec2 centre;
        double r;
        Vec2 end;
    };
    const Case cases[] = {
        {"M0,0A10,10 0 0 1 20,0", 2, {10, 0}, 10, {20, 0}},    // half circle
        {"M0,0a10,10 0 0110,10", 1, {0, 10}, 10, {10, 10}},    // packed flags, quarter turn
        {"M0,0a10,10 0 1 1 10,10", 3, {10, 0}, 10, {10, 10}},  // the large three quarters
        {"M0,0A1,1 0 0 0 40,0", 2, {20, 0}, 20, {40, 0}},      // radius too small: scaled up
    };
    for (const Case& c : cases) {
        auto p = parse_svg_path(c.text);
        ASSERT_TRUE(p) << c.text;
        // One more than the pieces, for the opening move.
        ASSERT_EQ(p->els.size(), c.pieces + 1) << c.text;
        for (std::size_t i = 1; i < p->els.size(); ++i) {
            const PathEl& e = p->els[i];
            ASSERT_EQ(e.verb, Verb::Cubic);
            const Vec2 from = p->els[i - 1].end();
            // The cubic's midpoint lies on the circle.
            const Vec2 mid = (from + e.p[0] * 3.0 + e.p[1] * 3.0 + e.p[2]) * 0.125;
            EXPECT_NEAR(std::hypot(mid.x - c.centre.x, mid.y - c.centre.y), c.r, c.r * 1e-3) << c.text;
            // No piece turns by more than 90 degrees.
            const Vec2 a = from - c.centre, b = e.p[2] - c.centre;
            // Rounding can push the quotient just past 1, where acos gives NaN and the comparison
            // would fail, hence the clamp.
            EXPECT_LE(std::acos(std::clamp((a.x * b.x + a.y * b.y) / (c.r * c.r), -1.0, 1.0)), M_PI / 2 + 1e-6);
        }
        // Compared exactly: the last piece must end on the point as written, not on one worked out
        // from the centre and the angle.
        EXPECT_EQ(p->els.back().p[2], c.end) << c.text;
    }
}

// Each text breaks one rule: no move at the start, a missing coordinate, an unknown letter, an arc
// flag other than 0 or 1, a number after a close, a dot without digits, or a curve one point
// short. Empty text is no error.
TEST(SvgPath, RefusesWhatIsNotPathData) {
    for (const char* bad :
         {"L0,0", "M0", "M0,0 X1,1", "M0,0a1,1 0 2 0 1,1", "M0,0z5", "5,5", "M0,0L1", "M.,0", "M0,0C1,1 2,2"})
        EXPECT_FALSE(parse_svg_path(bad)) << bad;
    EXPECT_TRUE(parse_svg_path(""));
}

TEST(IconArt, EveryCatalogueIconParses) {
    for (std::uint16_t i = 0; i < vantel_icons::kCount; ++i) {
        const auto fills = vantel_icons::Icon(i).fills();
        for (const auto& f : fills) {
            // Parsed directly and not through parse_fills, so that a bad path is reported with its
            // icon's name.
            auto p = parse_svg_path(f.path);
            ASSERT_TRUE(p) << vantel_icons::Icon(i).name();
            EXPECT_EQ(p->els.front().verb, Verb::Move) << vantel_icons::Icon(i).name();
        }
    }
}

TEST(IconArt, ParsedOnceAndCarriageReturnsDropped) {
    const vantel_icons::Fill lf[] = {{"M0,0L1,1Z", false}, {"M2,2L3,3Z", true}};
    const vantel_icons::Fill crlf[] = {{"M0,0L1,1Z\r", false}, {"M2,2L3,3Z\r", true}};
    const auto a = vantel::icons::parse_fills(lf), b = vantel::icons::parse_fills(crlf);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(a[i].path.els, b[i].path.els);
        EXPECT_EQ(a[i].primary, b[i].primary);
    }
    const vantel_icons::Fill broken[] = {{"M0,0Lx", true}};
    EXPECT_FATAL(vantel::icons::parse_fills(broken), "catalogue path data failed to parse");

    // The art lives as long as the process, so earlier tests may have asked for any icon: the
    // first one not asked for yet is the one a first request parses.
    std::optional<vantel_icons::Icon> fresh;
    for (std::uint16_t i = 0; i < vantel_icons::kCount && !fresh; ++i) {
        const std::size_t before = vantel::icons::parsed_icons();
        (void)vantel::icons::IconExt::art(vantel_icons::Icon(i));
        // Only a count that rose by exactly one marks a first request; an icon already parsed
        // leaves it as it was, and the search goes on.
        if (vantel::icons::parsed_icons() == before + 1) fresh = vantel_icons::Icon(i);
    }
    ASSERT_TRUE(fresh) << "no first request parsed its icon";
    const std::size_t parsed = vantel::icons::parsed_icons();
    // Both requests must give the same object, and the count below shows that neither parsed
    // again.
    EXPECT_EQ(&vantel::icons::IconExt::art(*fresh), &vantel::icons::IconExt::art(*fresh));
    EXPECT_EQ(vantel::icons::parsed_icons(), parsed);

    const auto& biuni = vantel::icons::IconExt::art(*vantel_icons::Icon::from_name("biuni"));
    ASSERT_EQ(biuni.size(), 3u);
    EXPECT_FALSE(biuni[0].primary);
    EXPECT_TRUE(biuni[1].primary && biuni[2].primary);
}
