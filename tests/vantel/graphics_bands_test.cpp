// A frame rasterised in bands on a pool of threads, or tile by tile, against one serial replay of
// the whole image: every byte the same.
#include <gtest/gtest.h>

#include <cstddef>

#include "support/default_frame.hpp"
#include "vantel/graphics/raster.hpp"

namespace {

using namespace vantel;
using graphics::Color;
using graphics::Image;
using graphics::Rows;

// The pixels of `a` and `b` that differ in `rows`.
std::size_t differing(const Image& a, const Image& b, Rows rows) {
    std::size_t n = 0;
    for (int y = rows.top; y < rows.end(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) == b.pixel(x, y) ? 0 : 1;
    return n;
}

Image serial(const graphics::Scene& scene, int w, int h, Color base) {
    Image img(w, h);
    img.clear(base);
    graphics::Rasterizer r;
    r.rasterize(scene, img);
    return img;
}

// The default patch with the debug statistics and layout on, the pointer over a panel.
struct Frame {
    test::DefaultFrame frame;
    Frame(std::uint32_t w, std::uint32_t h, float scale) : frame(w, h, scale) {
        frame.settings.debug.stats = true;
        frame.settings.debug.layout = true;
        (void)frame.settled();
    }
    const graphics::Scene& scene() const { return frame.scene; }
};

TEST(RasterBands, BandsOnThePoolMatchOneSerialReplay) {
    struct Case {
        std::uint32_t w, h;
        float scale;
        unsigned threads;
        Color base;
    };
    const Case cases[] = {
        {1920, 1080, 1.0f, 0, {0, 0, 0, 0}},
        {1600, 1000, 2.0f, 3, {0, 0, 0, 0}},
        {800, 500, 1.0f, 5, {0.2f, 0.1f, 0.3f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.scale);
        Frame f(c.w, c.h, c.scale);
        const int w = static_cast<int>(c.w), h = static_cast<int>(c.h);
        const Image want = serial(f.scene(), w, h, c.base);
        graphics::ParallelRasterizer bands(c.threads);
        Image got(w, h);
        got.clear({1, 1, 1, 1});  // the bands clear what they draw
        bands.rasterize(f.scene(), got, c.base);
        EXPECT_EQ(differing(want, got, {0, h}), 0u);
        // Again with the masks cached.
        bands.rasterize(f.scene(), got, c.base);
        EXPECT_EQ(differing(want, got, {0, h}), 0u);
    }
}

TEST(RasterBands, RowsAreDrawnAsTheWholeImageDrawsThemAndNothingElse) {
    Frame f(800, 500, 1.0f);
    const Color base{0, 0, 0, 0};
    const Image want = serial(f.scene(), 800, 500, base);
    const Color other{0.5f, 0.5f, 0.5f, 1.0f};
    const Image untouched = serial(graphics::Scene{}, 800, 500, other);
    const Rows spans[] = {{77, 211}, {0, 1}, {499, 1}, {-50, 100}, {450, 500}};
    for (const Rows& rows : spans) {
        SCOPED_TRACE(testing::Message() << "rows " << rows.top << " + " << rows.count);
        Image got(800, 500);
        got.clear(other);
        graphics::Rasterizer r;
        r.rasterize(f.scene(), got, rows, base);
        const Rows in = rows.cut({0, 500});
        EXPECT_EQ(differing(want, got, in), 0u);
        EXPECT_EQ(differing(untouched, got, {0, in.top}), 0u);
        EXPECT_EQ(differing(untouched, got, {in.end(), 500 - in.end()}), 0u);
    }
}

}  // namespace
