#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "vantel/graphics/monotone_fill.hpp"
#include "vantel/graphics/raster.hpp"

using namespace vantel::graphics;

namespace {

// A trace's band as a scope draws it: each column's highest and lowest reading of a sine that
// runs several periods across, the tops left to right and the bottoms back.
std::vector<Vec2> sine_band(double left, double top, double w, double h, int columns, double periods) {
    std::vector<Vec2> tops, bottoms;
    for (int i = 0; i < columns; ++i) {
        const double x = left + i * w / columns;
        const double a = std::sin(2.0 * M_PI * periods * i / columns);
        const double b = std::sin(2.0 * M_PI * periods * (i + 1) / columns);
        const double hi = std::max(a, b), lo = std::min(a, b);
        tops.push_back({x, top + h / 2 - hi * h / 2});
        bottoms.push_back({x, top + h / 2 - lo * h / 2});
    }
    tops.insert(tops.end(), bottoms.rbegin(), bottoms.rend());
    return tops;
}

double shoelace(const std::vector<Vec2>& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec2 u = p[i], v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return std::fabs(a) / 2;
}

void fill_polygon(Scene& s, const std::vector<Vec2>& p, const Color& c) {
    const auto m = s.mark();
    s.move_to(p[0]);
    for (std::size_t i = 1; i < p.size(); ++i) s.line_to(p[i]);
    s.close();
    s.fill(s.since(m), c);
}

}  // namespace

TEST(MonotoneFill, OnlyShapesThatCrossEveryVerticalAtMostTwiceQualify) {
    struct Case {
        const char* what;
        std::vector<Vec2> points;
        bool qualifies;
    };
    const Case cases[] = {
        {"a sine's band", sine_band(0, 0, 100, 40, 60, 3), true},
        {"a rectangle, its vertical sides included", {{0, 0}, {5, 0}, {5, 3}, {0, 3}}, true},
        {"a band started in the middle of its top", {{4, 0}, {8, 1}, {8, 5}, {0, 5}, {0, 1}}, true},
        {"a chevron", {{0, 5}, {2, 0}, {4, 5}, {2, 2}}, true},
        {"a zigzag closed back along its top", {{0, 0}, {4, 0}, {1, 2}, {4, 4}, {0, 4}}, false},
        {"a W whose middle dips back", {{0, 0}, {3, 0}, {2, 4}, {5, 4}, {4, 8}, {0, 8}}, false},
        {"two points", {{0, 0}, {1, 1}}, false},
        {"a point that is not a number", {{0, 0}, {NAN, 1}, {2, 2}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(crosses_verticals_twice(c.points), c.qualifies) << c.what;
}

TEST(MonotoneFill, EachPixelGetsTheShareOfItsAreaTheShapeCovers) {
    // A rectangle on quarter pixels: its rims' pixels a quarter or half covered, corners less.
    std::vector<float> cov;
    monotone_coverage(std::vector<Vec2>{{1.25, 0.5}, {3.75, 0.5}, {3.75, 2.5}, {1.25, 2.5}}, 0, 0, 5, 3, cov);
    const float want[3][5] = {{0, 0.375f, 0.5f, 0.375f, 0}, {0, 0.75f, 1, 0.75f, 0}, {0, 0.375f, 0.5f, 0.375f, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_NEAR(cov[y * 5 + x], want[y][x], 1e-6) << x << "," << y;

    // A steep sine's band, either way round: the coverage adds up to its area, and rows asked
    // for alone come out as they do among all of them.
    std::vector<Vec2> band = sine_band(3.3, 2.7, 90, 41.6, 180, 3.3);
    for (const bool reversed : {false, true}) {
        if (reversed) band.assign(band.rbegin(), band.rend());
        monotone_coverage(band, 3, 2, 92, 44, cov);
        double sum = 0;
        for (float v : cov) sum += v;
        EXPECT_NEAR(sum, shoelace(band), 1e-3);
        std::vector<float> part;
        monotone_coverage(band, 3, 19, 92, 7, part);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 92; ++x) ASSERT_EQ(part[y * 92 + x], cov[(y + 17) * 92 + x]) << x << "," << y;
    }
}

// A level line's stroke a pixel wide on quarter pixels, butt ended half way across its first and
// last columns; a steep one's stroke covers its length times its width.
TEST(MonotoneFill, AStrokeCoversItsWidthAlongItsLength) {
    std::vector<float> cov;
    std::vector<Vec2> level;
    for (int i = 0; i <= 16; ++i) level.push_back({0.5 + i * 0.5, 2.25});
    graph_stroke_coverage(level, 0.5, false, 0, 0, 10, 4, cov);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) {
            const float across = y == 1 ? 0.25f : y == 2 ? 0.75f : 0.0f;
            const float along = x == 0 || x == 8 ? 0.5f : x == 9 ? 0.0f : 1.0f;
            EXPECT_NEAR(cov[y * 10 + x], across * along, 1e-5) << x << "," << y;
        }
    std::vector<Vec2> steep;
    for (int i = 0; i <= 20; ++i) steep.push_back({10.0 + i * 0.25, 3.0 + i * 2.0});
    graph_stroke_coverage(steep, 0.3, false, 8, 0, 10, 48, cov);
    double sum = 0;
    for (float v : cov) sum += v;
    EXPECT_NEAR(sum, 0.6 * std::hypot(5.0, 40.0), 0.01);
}

// What lays a trace down looks only at each column's rows: every pixel a level or more covered
// must lie in them, for bands and strokes cut by the rows asked for, and for bands ending on
// level edges (a clipped or quantised signal), whose rows no sloping edge crosses.
TEST(MonotoneFill, EveryCoveredPixelLiesInItsColumnsRows) {
    std::vector<Vec2> flat = sine_band(2.0, 4.0, 80, 30, 80, 2.0);
    for (Vec2& p : flat) p.y = std::clamp(p.y, 8.5, 30.0);  // level tops at 8.5, bottoms at 30
    std::vector<Vec2> line;
    for (int i = 0; i < 160; ++i) line.push_back({2.0 + i * 0.5, 20.0 + 14.0 * std::sin(0.13 * i)});
    std::vector<Vec2> flat_line = line;
    for (Vec2& p : flat_line) p.y = std::round(std::clamp(p.y, 10.0, 30.0));
    struct Case {
        const char* what;
        const std::vector<Vec2>& points;
        bool band;
        int top, height;
    };
    const std::vector<Vec2> steep = sine_band(2.3, 2.7, 80, 36.6, 160, 3.3);
    const std::vector<Vec2> coarse = sine_band(2.0, 2.0, 80, 40, 12, 3);  // each column's band tall
    const Case cases[] = {
        {"a steep band, all its rows", steep, true, 0, 44},
        {"the same band, cut above and below", steep, true, 12, 9},
        {"a coarse band, cut above and below", coarse, true, 15, 10},
        {"a band of level tops and bottoms", flat, true, 0, 40},
        {"the same, its level top row left out", flat, true, 9, 20},
        {"a line's stroke", line, false, 0, 40},
        {"the same, cut", line, false, 15, 6},
        {"a stroke of level runs", flat_line, false, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> cov;
        std::vector<ColumnRows> columns;
        const int width = 90;
        if (c.band)
            monotone_coverage(c.points, 0, c.top, width, c.height, cov, &columns);
        else
            graph_stroke_coverage(c.points, 0.6, true, 0, c.top, width, c.height, cov, &columns);
        ASSERT_EQ(columns.size(), static_cast<std::size_t>(width));
        int covered = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < width; ++x) {
                if (cov[static_cast<std::size_t>(y * width + x)] * 255.0f + 0.5f < 1.0f) continue;
                ++covered;
                EXPECT_TRUE(y >= columns[x].first && y < columns[x].end) << x << "," << y;
            }
        EXPECT_GT(covered, 0);
    }
}

// The rasteriser fills such a band by its area and strokes its mid line by verticals; Cairo's
// own scan conversion (the same commands in a clip group) gives the same picture within the
// goldens' tolerance (a level of 2 on all but a two-hundredth of the pixels), opaque or not,
// under a transform and over what lies below.
TEST(MonotoneFill, ATraceLooksAsCairoWouldDrawItAndItsRowsAlikeAlone) {
    struct Case {
        const char* what;
        Color ink;
        Affine transform;
        double width = 0.5;
        Cap ends = Cap::Butt;
        bool band = true;
    };
    const Color yellow{0.95f, 0.85f, 0.2f, 1.0f};
    const Case cases[] = {
        {"opaque", yellow, {}},
        {"translucent", {0.3f, 0.9f, 0.6f, 0.55f}, {}},
        {"moved and scaled", yellow, Affine{1.5, 0, 0, 1.5, 7.3, -4.6}},
        {"the mid line alone", yellow, {}, 0.5, Cap::Butt, false},
        {"a wide line alone with round ends", yellow, Affine{1, 0, 0, 1, 0.3, 0.6}, 3.0, Cap::Round, false},
    };
    const std::vector<Vec2> band = sine_band(6.4, 10.3, 184, 88, 368, 3.4);
    std::vector<Vec2> mid;
    for (std::size_t i = 0; i < band.size() / 2; ++i)
        mid.push_back({band[i].x, (band[i].y + band[band.size() - 1 - i].y) / 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto draw = [&](bool in_clip) {
            Scene s;
            const auto back = s.mark();
            s.rect({0, 0}, {300, 160});
            s.fill(s.since(back), Color{0.1f, 0.2f, 0.3f, 1.0f});
            if (in_clip) {
                const auto m = s.mark();
                s.rect({-10, -10}, {310, 170});
                s.push_clip(s.since(m));
            }
            Scene shape;
            if (c.band) fill_polygon(shape, band, c.ink);
            const auto line = shape.mark();
            shape.move_to(mid[0]);
            for (std::size_t i = 1; i < mid.size(); ++i) shape.line_to(mid[i]);
            shape.stroke(shape.since(line), {.width = c.width, .start_cap = c.ends, .end_cap = c.ends}, c.ink);
            s.append(shape, c.transform);
            if (in_clip) s.pop_clip();
            return s;
        };
        const Scene ours = draw(false);
        Image mine(300, 160), cairos(300, 160);
        rasterize(ours, mine);
        rasterize(draw(true), cairos);
        std::size_t off = 0, drawn = 0;
        int worst = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 300; ++x) {
                const Pixel a = mine.pixel(x, y), b = cairos.pixel(x, y);
                const int d =
                    std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
                off += d > 2;
                worst = std::max(worst, d);
                drawn += !(a == mine.pixel(0, 0));
            }
        EXPECT_LE(static_cast<double>(off), 0.005 * 300 * 160) << "worst " << worst;
        EXPECT_LE(worst, 8);
        EXPECT_GT(drawn, 800u) << "the band is there";

        // Bands of rows drawn alone over the image leave it as the whole replay did.
        Image parts(300, 160);
        Rasterizer r;
        for (const Rows rows : {Rows{0, 37}, Rows{37, 1}, Rows{38, 55}, Rows{93, 67}})
            r.rasterize(ours, parts, rows, Color{0, 0, 0, 0});
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 300; ++x) ASSERT_EQ(parts.pixel(x, y), mine.pixel(x, y)) << x << "," << y;
    }
}
