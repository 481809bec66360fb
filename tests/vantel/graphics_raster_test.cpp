/*
 * Draws small scenes and checks single pixels of the result. Calls on ScaledGraphics apply camera
 * and scale and record commands in a Scene; rasterize then replays the scene into an Image, so a
 * test records first, renders and reads pixels after. Where an exact value is hard to state, two
 * renderings are compared with each other, such as swapped against ordered corners, or the blur is
 * held against a slow reference convolution. The cache test keeps a Rasterizer of its own so that
 * it can read the counters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "support/expect_fatal.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

using namespace vantel::graphics;
using vantel::surface::ScaledGraphics;

namespace {

// Ties a scene, its graphics layer and the target image together. Members are initialised in
// declaration order and g is built from scene and shadows, so those two must stay declared ahead
// of it. The image that render returns is a member: a reference to it is good only while the Frame
// lives.
struct Frame {
    Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    ScaledGraphics g;
    Image image;
    explicit Frame(int w = 100, int h = 80, float scale = 1.0f)
        : g(scene, shadows, scale, static_cast<float>(w), static_cast<float>(h)), image(w, h) {}
    Image& render() {
        rasterize(scene, image);
        return image;
    }
};

const Color kWhite{1, 1, 1, 1};

// Exact equality with no tolerance. Sizes are compared first because the loops run over a's extent
// and read b at the same places.
bool same_image(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!(a.pixel(x, y) == b.pixel(x, y))) return false;
    return true;
}

// Counts commands by which alternative they hold. The clip test passes 2 for a push and 3 for a
// pop, so reordering the alternatives of Command would change what it counts.
std::size_t count_commands(const Scene& s, std::size_t index) {
    std::size_t n = 0;
    for (const Command& c : s.commands()) n += c.index() == index;
    return n;
}

}  // namespace

TEST(Clip, ReversedRectangleClipsLikeTheNormalisedOne) {
    auto draw = [](float x0, float y0, float x1, float y1, Corners c) {
        Frame f;
        f.g.clipped_rounded(x0, y0, x1, y1, c, [](ScaledGraphics& g) { g.draw_raw_rect(0, 0, 100, 80, kWhite); });
        // The Frame ends with this call, so the image is moved out of it; the lambda returns an
        // Image by value, not a reference into the dead Frame.
        return std::move(f.render());
    };
    const Image normal = draw(10, 10, 90, 70, {30, 8, -4, 0});
    EXPECT_TRUE(same_image(normal, draw(90, 70, 10, 10, {30, 8, -4, 0})));
    // An oversized radius acts as half the shorter side; a negative one as its absolute value.
    EXPECT_TRUE(same_image(draw(10, 10, 90, 70, {30, 8, 4, 0}), normal));
    EXPECT_EQ(normal.pixel(50, 40).a, 255);
    // The first radius, 30, belongs to the top-left corner, with its centre at 40, 40. The middle
    // of this pixel is about 40 away from that centre, so it lies outside the arc.
    EXPECT_EQ(normal.pixel(11, 11).a, 0);    // the round top-left corner
    EXPECT_EQ(normal.pixel(10, 69).a, 255);  // the sharp bottom-left one
}

TEST(Clip, EveryPushHasOnePopAndABadShapeClipsEverything) {
    Frame f;
    f.g.clipped_rounded(0, 0, 50, 50, Corners::all(4), [](ScaledGraphics&) {});
    EXPECT_EQ(count_commands(f.scene, 2), 1u);
    EXPECT_EQ(count_commands(f.scene, 3), 1u);
    // With a NaN coordinate the callback may still draw over the whole surface, but nothing of it
    // may show: a bad shape has to act as an empty clip, not as no clip.
    f.g.clipped_rounded(NAN, 0, 50, 50, Corners::all(4),
                        [](ScaledGraphics& g) { g.draw_raw_rect(0, 0, 100, 80, kWhite); });
    EXPECT_EQ(f.render().pixel(20, 20).a, 0);
}

TEST(Shapes, DegenerateInputDrawsNothing) {
    Frame f;
    const Point two[2] = {{0, 0}, {10, 10}};
    const Point one[1] = {{5, 5}};
    f.g.draw_polygon(two, 0, 0, kWhite);
    f.g.draw_polyline(std::span<const Point>(one, 1), 2, kWhite);
    f.g.draw_raw_polyline(std::span<const Point>(one, 1), 2, kWhite);
    f.g.draw_raw_polygon({}, kWhite);
    f.g.draw_icon({}, 0, 0, 10, 10, kWhite);
    // None of the five calls above has recorded anything: two points make no polygon, one point
    // makes no polyline, and empty lists make neither a polygon nor an icon.
    EXPECT_TRUE(f.scene.commands().empty());
    f.g.draw_raw_polygon(one, kWhite);  // a zero-area path
    EXPECT_EQ(f.scene.commands().size(), 1u);
}

TEST(Shapes, RoundedRectCornersInEitherOrderAndRadiusLimited) {
    Frame a, b;
    // The corners come in reverse order and span 80 by 40, so the radius of 50 is limited to 40 /
    // 2 = 20, the value given to b directly.
    a.g.draw_raw_rounded_rect(90, 60, 10, 20, Corners::all(50), kWhite);
    b.g.draw_raw_rounded_rect(10, 20, 90, 60, Corners::all(20), kWhite);
    EXPECT_TRUE(same_image(a.render(), b.render()));
}

TEST(Shapes, BandOutsideLeavesTheInsideEmptyAndASharpCornerSquare) {
    Frame f(120, 100);
    const outline::Outline o{{0, 12, 12, 12}, outline::Profile::make(0.6f)};
    // A band of 6 around 20..100 by 20..80 has its outer contour at 14..106 by 14..86. That puts
    // row 16 inside the band and row 88 beyond it.
    f.g.fill_band_outside(20, 20, 100, 80, o, 6, kWhite);
    const Image& img = f.render();
    EXPECT_EQ(img.pixel(60, 50).a, 0);    // inside
    EXPECT_EQ(img.pixel(60, 16).a, 255);  // in the band above
    EXPECT_EQ(img.pixel(15, 15).a, 255);  // the sharp top-left corner of the outer contour
    EXPECT_EQ(img.pixel(104, 15).a, 0);   // the round top-right one leaves its corner empty
    EXPECT_EQ(img.pixel(60, 88).a, 0);    // beyond the band
}

TEST(Shapes, SplitStrokeHasNoDarkJoint) {
    Frame f(200, 40);
    // Seven points make two cubics that share the fourth point, here 100, 20. All of them lie on
    // one row, so the stroke is a straight bar whose joint is easy to sample.
    const std::array<Point, 7> p{{{20, 20}, {50, 20}, {70, 20}, {100, 20}, {130, 20}, {150, 20}, {180, 20}}};
    const GradientStop half[2] = {{0, kWhite.with_alpha(0.5f)}, {1, kWhite.with_alpha(0.5f)}};
    f.g.draw_bezier_pair_split(p, 8, LinearGradient({20, 20}, {100, 20}, half),
                               LinearGradient({100, 20}, {180, 20}, half));
    const Image& img = f.render();
    const int joint = img.pixel(100, 20).a, body = img.pixel(60, 20).a;
    // Two half-transparent strokes overlapping at the joint would give 1 - 0.5 * 0.5 = 0.75, about
    // 191, where a single layer gives 128.
    EXPECT_NEAR(joint, body, 2);
    EXPECT_NEAR(body, 128, 2);
    EXPECT_NEAR(img.pixel(99, 20).a, body, 2);
    // Round outer ends: a cap pixel beyond each end, nothing beyond the cap.
    EXPECT_NEAR(img.pixel(17, 20).a, body, 2);
    // Half the width is 4, so the caps extend the bar from x 20 and 180 out to 16 and 184. Pixels
    // 17 and 182 are covered and pixel 14 is not.
    EXPECT_NEAR(img.pixel(182, 20).a, body, 2);
    EXPECT_EQ(img.pixel(14, 20).a, 0);
}

TEST(Shapes, BezierPairAtScaleTwoIsTwiceAsWide) {
    auto height = [](float scale) {
        Frame f(200, 100, scale);
        const std::array<Point, 7> p{{{10, 20}, {20, 20}, {30, 20}, {40, 20}, {50, 20}, {60, 20}, {70, 20}}};
        f.g.draw_bezier_pair(p, 4, kWhite);
        const Image& img = f.render();
        int n = 0;
        // Counts the rows more than half covered in the column that shows canvas x 40 at either
        // scale. The stroke spans y 18 to 22 at scale 1, four rows, and 36 to 44 at scale 2, eight
        // rows.
        for (int y = 0; y < 100; ++y) n += img.pixel(static_cast<int>(40 * scale), y).a > 127;
        return n;
    };
    EXPECT_EQ(height(2.0f), 2 * height(1.0f));
}

TEST(Icons, SecondaryFillAtOneFifthAlphaMirrorAndScale) {
    vantel::icons::IconArt art(2);
    // The art fills a box of 256 units: its left half is secondary and its right half primary.
    // Drawn 32 wide, each half takes 16 pixels.
    art[0].primary = false;
    art[0].path.move_to({0, 0});
    art[0].path.line_to({128, 0});
    art[0].path.line_to({128, 256});
    art[0].path.line_to({0, 256});
    art[0].path.close();
    // The primary flag is left at its default here; the full alpha expected at pixel 24 depends on
    // that default being true.
    art[1].path.move_to({128, 0});
    art[1].path.line_to({256, 0});
    art[1].path.line_to({256, 256});
    art[1].path.line_to({128, 256});
    art[1].path.close();
    Frame f(130, 40);
    f.g.draw_raw_icon(art, 0, 0, 32, 32, kWhite);
    f.g.draw_raw_icon_mirrored(art, 40, 0, 32, 32, kWhite);
    // The camera is subtracted before scaling: (0 + 160) * 0.5 = 80 for the left edge, and 64 *
    // 0.5 = 32 for the width. The two halves are therefore 80..96 and 96..112.
    f.g.set_camera(-160, 0);
    f.g.set_scale(0.5f);
    f.g.draw_icon(art, 0, 0, 64, 64, kWhite);  // the box at pixel 80, 32 wide
    const Image& img = f.render();
    // A secondary layer is drawn at one fifth of the colour's alpha: 255 / 5 = 51.
    EXPECT_NEAR(img.pixel(88, 16).a, 51, 1);
    EXPECT_EQ(img.pixel(104, 16).a, 255);
    EXPECT_EQ(img.pixel(116, 36).a, 0);
    EXPECT_NEAR(img.pixel(8, 16).a, 51, 1);
    EXPECT_EQ(img.pixel(24, 16).a, 255);
    EXPECT_EQ(img.pixel(48, 16).a, 255);  // mirrored: the primary half on the left
    EXPECT_NEAR(img.pixel(64, 16).a, 51, 1);
}

TEST(Shapes, GradientPolygonMovesWithTheView) {
    auto draw = [](float cam_x, float cam_y) {
        Frame f(120, 120, 2.0f);
        f.g.set_camera(cam_x, cam_y);
        const Point pts[4] = {{0, 0}, {30, 0}, {30, 30}, {0, 30}};
        const GradientStop stops[2] = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
        // The points are local and shifted by 10, 10, while the gradient's ends are given where
        // the shifted square lies, 10 to 40. At scale 2 the square covers pixels 20 to 80.
        f.g.draw_polygon_brush(pts, 10, 10, LinearGradient({10, 10}, {40, 40}, stops));
        return std::move(f.render());
    };
    // A camera of 5, 3 at scale 2 moves the picture by 10 and 6 whole pixels, which is why exact
    // equality can be asked for. The sampled range stays inside the square in both images.
    const Image a = draw(0, 0), b = draw(5, 3);
    for (int y = 30; y < 70; y += 3)
        for (int x = 30; x < 70; x += 3) ASSERT_EQ(a.pixel(x, y), b.pixel(x - 10, y - 6)) << x << "," << y;
    EXPECT_GT(a.pixel(22, 22).r, a.pixel(22, 22).b);
    EXPECT_GT(a.pixel(78, 78).b, a.pixel(78, 78).r);
}

TEST(ScaleAbout, EqualTermsDrawDirectlyOthersAppendUnderTheTransform) {
    Frame f;
    f.g.batch_text([](ScaledGraphics& g) {
        // Equal terms give a factor of 1, so the callback draws straight into g and the open batch
        // is no obstacle.
        g.with_scale_about(3, 3, 0, 0, [](ScaledGraphics& inner) { inner.draw_raw_rect(0, 0, 10, 10, kWhite); });
        // A factor of 1 / 2 needs a scene of its own appended under a transform, which is refused
        // while a text batch is open.
        EXPECT_FATAL(g.with_scale_about(1, 2, 0, 0, [](ScaledGraphics&) {}),
                     "a transformed scene inside an open text batch");
    });
    EXPECT_EQ(f.g.batch_depth(), 0u);
    // The one command is the 10 by 10 rectangle drawn with equal terms; the refused call has added
    // none.
    EXPECT_EQ(f.scene.commands().size(), 1u);
    f.g.with_scale_about(1, 2, 100, 80, [](ScaledGraphics& inner) {
        // The inner graphics counts its batches from zero, as it records into a scene of its own.
        EXPECT_EQ(inner.batch_depth(), 0u);
        inner.draw_raw_rect(0, 0, 100, 80, kWhite);
    });
    const Image& img = f.render();
    // Each coordinate moves halfway to the pivot at 100, 80, so the rectangle lands on 50..100 by
    // 40..80. This pixel is just outside its corner.
    EXPECT_EQ(img.pixel(49, 39).a, 0);  // halved toward the bottom-right pivot
    EXPECT_EQ(img.pixel(60, 50).a, 255);
}

TEST(Batch, NestedScopesCloseOnce) {
    Frame f;
    std::uint32_t inner_depth = 0;
    f.g.batch_text([&](ScaledGraphics& g) { g.batch_text([&](ScaledGraphics& h) { inner_depth = h.batch_depth(); }); });
    EXPECT_EQ(inner_depth, 2u);
    EXPECT_EQ(f.g.batch_depth(), 0u);
}

namespace {

// The coverage of the rounded rectangle (corner radius r) by brute force: 3 x 3 cells a pixel,
// each cell's coverage from 4 x 4 point samples, convolved with a sampled Gaussian along x and
// then along y, read at the pixel centres.
std::vector<float> brute_force(double x0, double y0, double x1, double y1, double r, double sigma, int left, int top,
                               int w, int h) {
    // An odd number of cells puts the centre of a pixel on the centre of its middle cell: cell px
    // * 3 + 1 is centred at px + 1.5 / 3 = px + 0.5, so the result needs no interpolation.
    constexpr int F = 3;
    const int W = w * F, H = h * F;
    auto inside = [&](double x, double y) {
        if (x < x0 || x > x1 || y < y0 || y > y1) return false;
        // The nearest point of the rectangle shrunk by r. Along the straight sides the distance is
        // at most r anyway, so the test below cuts only at the corners; with r = 0 it accepts the
        // whole rectangle.
        const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
    std::vector<double> grid(static_cast<std::size_t>(W) * H), tmp(grid.size());
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
            int n = 0;
            for (int b = 0; b < 4; ++b)
                for (int a = 0; a < 4; ++a) n += inside(left + (i + (a + 0.5) / 4) / F, top + (j + (b + 0.5) / 4) / F);
            grid[static_cast<std::size_t>(j) * W + i] = n / 16.0;
        }
    const int K = static_cast<int>(std::ceil(4 * sigma * F));
    std::vector<double> k(2 * K + 1);
    double sum = 0;
    for (int t = -K; t <= K; ++t) sum += k[t + K] = std::exp(-0.5 * (t / (F * sigma)) * (t / (F * sigma)));
    // The kernel is cut off at four sigma, so it is divided by its own sum; a fully covered
    // neighbourhood then still gives 1.
    for (double& v : k) v /= sum;
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
            double v = 0;
            // Cells outside the window count as empty. That loses nothing here, since the caller's
            // padded window holds the whole rectangle.
            for (int t = -K; t <= K; ++t)
                if (i + t >= 0 && i + t < W) v += k[t + K] * grid[static_cast<std::size_t>(j) * W + i + t];
            tmp[static_cast<std::size_t>(j) * W + i] = v;
        }
    std::vector<float> out(static_cast<std::size_t>(w) * h);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            const int i = px * F + 1, j = py * F + 1;
            double v = 0;
            for (int t = -K; t <= K; ++t)
                if (j + t >= 0 && j + t < H) v += k[t + K] * tmp[static_cast<std::size_t>(j + t) * W + i];
            out[static_cast<std::size_t>(py) * w + px] = static_cast<float>(v);
        }
    return out;
}

}  // namespace

TEST(Blur, AnalyticCoverageMatchesABruteForceConvolution) {
    double worst = 0;
    for (double sigma : {2.42, 10.61, 20.73})
        for (double r : {0.0, 8.0, 24.0}) {
            // The fractional offsets place the edges inside pixels, so partly covered pixels are
            // compared too.
            const double x0 = 0.3, y0 = 0.6, x1 = x0 + 64, y1 = y0 + 48;
            // Three sigma of padding on each side: for sigma 2.42 that is 7.26, rounded up to 8,
            // and a window of 80 by 64.
            const int pad = static_cast<int>(std::ceil(3 * sigma));
            const int left = -pad, top = -pad, w = 64 + 2 * pad, h = 48 + 2 * pad;
            std::vector<float> fast;
            blurred_rect_coverage(x0, y0, x1, y1, r, sigma, left, top, w, h, fast);
            const std::vector<float> slow = brute_force(x0, y0, x1, y1, r, sigma, left, top, w, h);
            double err = 0;
            for (std::size_t i = 0; i < fast.size(); ++i) err = std::max(err, std::fabs(double(fast[i]) - slow[i]));
            // The tolerance of 0.02 is about 5 levels out of 255.
            EXPECT_LT(err, 0.02) << "sigma " << sigma << " radius " << r;
            worst = std::max(worst, err);
        }
    std::printf("largest blur error against brute force: %.5f\n", worst);
}

TEST(Blur, MaskIsCachedAndAHugeBlurCostsAtMostTheSurface) {
    Rasterizer raster;
    Image img(64, 64);
    Scene s;
    std::vector<PathEl> confine;
    // A square far larger than the 64 pixel surface, so the confining path cuts nothing visible
    // from the blurs.
    outline::SmoothRect{-1000, -1000, 1000, 1000, {0, 0, 0, 0}, outline::Profile::circular()}.path_elements(confine);
    const PathRange all = s.add_path(confine);
    s.blurred_rounded_rect(10, 10, 40, 40, 4, 3, {0, 0, 0, 1}, all);
    s.blurred_rounded_rect(10, 10, 40, 40, 4, 3, {0, 0, 0, 1}, all);
    // Drawn at whole pixels, a blur is laid down already cut by its confining path, kept.
    raster.rasterize(s, img);
    EXPECT_EQ(raster.stats().pieces_drawn, 1u);
    EXPECT_EQ(raster.stats().pieces_kept, 1u);
    // Moved by half a pixel, through the blur's own mask, made once.
    Scene moved;
    moved.append(s, Affine::translate(0.5, 0.0));
    raster.rasterize(moved, img);
    EXPECT_EQ(raster.stats().mask_misses, 1u);
    EXPECT_EQ(raster.stats().mask_hits, 1u);
    // A hand-edited huge blur: its extent is cut to the surface, so its mask is not cached.
    Scene huge;
    // The path is added again because a range refers to the scene whose add_path returned it. The
    // rectangle's edges lie ten times the blur's size away, so the surface sits deep inside the
    // shadow.
    huge.blurred_rounded_rect(-1e6, -1e6, 1e6, 1e6, 0, 1e5, {0, 0, 0, 1}, huge.add_path(confine));
    raster.rasterize(huge, img);
    EXPECT_EQ(raster.stats().masks_uncached, 1u);
    EXPECT_GT(img.pixel(32, 32).a, 100);
}

TEST(Shapes, SectorsArcsAndDashesLandWhereTheirAnglesSay) {
    Frame f(200, 100);
    // Angles in radians, clockwise on screen (y down).
    f.g.draw_pie_slice(50, 50, 30, 0.0f, static_cast<float>(M_PI / 2), kWhite);
    // Half a turn with a width of 6 gives a ring from radius 27 to 33 below the centre. Row 80
    // falls inside it and row 84 beyond it.
    f.g.draw_arc(150, 50, 30, 0.0f, static_cast<float>(M_PI), 6, kWhite);
    f.g.draw_raw_line_dashed(0, 95, 200, 95, 2, kWhite, {10.0, 10.0});
    const Image& img = f.render();
    EXPECT_EQ(img.pixel(60, 60).a, 255);  // inside the quarter below and right of the centre
    EXPECT_EQ(img.pixel(40, 60).a, 0);
    EXPECT_EQ(img.pixel(60, 40).a, 0);
    EXPECT_EQ(img.pixel(150, 80).a, 255);  // the ring at a quarter turn
    EXPECT_EQ(img.pixel(150, 50).a, 0);    // not its centre
    EXPECT_EQ(img.pixel(150, 20).a, 0);    // nor the half it does not sweep
    EXPECT_EQ(img.pixel(150, 84).a, 0);    // nor beyond its outer radius
    EXPECT_EQ(img.pixel(5, 95).a, 255);    // a dash
    EXPECT_EQ(img.pixel(15, 95).a, 0);     // a gap (round caps reach 1 px into it)
}

namespace {

// A stroke in a gradient is composited by the rasteriser itself outside clip groups and by
// Cairo inside them: the two agree to a level or so, whatever the stops, the brush's transform,
// the dashes and the caps.
TEST(Raster, GradientStrokesMatchCairosOwnCompositing) {
    struct Case {
        const char* what;
        std::vector<GradientStop> stops;
        Affine brush;
        StrokeStyle style;
    };
    const std::vector<GradientStop> two = {{0.0f, {1, 0, 0, 1}}, {1.0f, {0, 0, 1, 1}}};
    const Case cases[] = {
        {"two stops", two, {}, {.width = 5.0}},
        {"stops out of order, translucent",
         {{1.0f, {0, 1, 0, 0.3f}}, {0.2f, {1, 1, 0, 0.9f}}, {0.6f, {0, 0, 1, 0.6f}}},
         {},
         {.width = 4.0}},
        {"a turned, scaled brush", two, Affine{0.0, 0.5, -0.5, 0.0, 60.0, 10.0}, {.width = 3.0}},
        {"dashed", two, {}, {.width = 3.0, .dashes = {6.0, 4.0}}},
        {"unequal caps", two, {}, {.width = 7.0, .start_cap = Cap::Butt, .end_cap = Cap::Square}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto draw = [&](bool in_clip) {
            Scene s;
            const auto back = s.mark();
            s.rect({0, 0}, {120, 90});
            // An opaque backdrop lets the translucent stops show how each path blends, not merely
            // what it draws.
            s.fill(s.since(back), Color{0.1f, 0.2f, 0.3f, 1.0f});
            if (in_clip) {
                const auto m = s.mark();
                // The clip is larger than the 120 by 90 image, so it cuts nothing away and merely
                // sends the stroke down the other compositing path.
                s.rect({-10, -10}, {130, 100});
                s.push_clip(s.since(m));
            }
            const auto m = s.mark();
            s.move_to({10, 80});
            s.curve_to({30, -20}, {90, 120}, {110, 12});
            s.stroke(s.since(m), c.style, LinearGradient({20, 0}, {100, 0}, c.stops), c.brush);
            if (in_clip) s.pop_clip();
            Image img(120, 90);
            rasterize(s, img);
            return img;
        };
        const Image ours = draw(false), cairos = draw(true);
        int worst = 0;
        std::size_t drawn = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) {
                const Pixel a = ours.pixel(x, y), b = cairos.pixel(x, y);
                worst = std::max(
                    {worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
                // Pixel 0, 0 is backdrop, far from the curve. Counting the pixels that differ from
                // it guards against two images that agree because neither holds a stroke.
                drawn += a == ours.pixel(0, 0) ? 0 : 1;
            }
        EXPECT_LE(worst, 2);
        EXPECT_GT(drawn, 200u) << "the stroke is there";
    }
}

}  // namespace
