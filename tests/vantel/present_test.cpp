#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "support/lattice_backdrop.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/present/dither.hpp"
#include "vantel/present/presenter.hpp"

using namespace vantel::present;
using vantel::graphics::Pixel;

namespace {

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

const Tile& blue_noise_tile() {
    static const Tile t = tile(DitherPattern::BlueNoise);
    return t;
}

BackdropUniform plain(float r, float g, float b, float a) {
    BackdropUniform u{};
    u.bg[0] = r;
    u.bg[1] = g;
    u.bg[2] = b;
    u.bg[3] = a;
    return u;
}

std::vector<std::uint8_t> sorted(std::vector<std::uint8_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(DitherTiles, OffAndBayerAndTheRankSpread) {
    const Tile off = tile(DitherPattern::Off);
    EXPECT_EQ(off.side, 1u);
    EXPECT_EQ(off.bytes, std::vector<std::uint8_t>{128});

    const Tile bayer = tile(DitherPattern::Bayer);
    ASSERT_EQ(bayer.side, 8u);
    ASSERT_EQ(bayer.bytes.size(), 64u);
    EXPECT_EQ(std::vector<std::uint8_t>(bayer.bytes.begin(), bayer.bytes.begin() + 8),
              (std::vector<std::uint8_t>{2, 66, 18, 82, 6, 70, 22, 86}));
    EXPECT_EQ(bayer.bytes[8 * 7 + 7], 4 * 42 + 2);  // the last row ends on index 42
    std::vector<std::uint8_t> every;
    for (int k = 0; k < 64; ++k) every.push_back(static_cast<std::uint8_t>(4 * k + 2));
    EXPECT_EQ(sorted(bayer.bytes), every);

    const std::uint32_t four[] = {0, 1, 2, 3};
    EXPECT_EQ(thresholds(four), (std::vector<std::uint8_t>{32, 96, 160, 224}));
    const std::uint32_t order_kept[] = {3, 0, 2, 1};
    EXPECT_EQ(thresholds(order_kept), (std::vector<std::uint8_t>{224, 32, 160, 96}));
    const std::uint32_t one[] = {0};
    EXPECT_EQ(thresholds(one), std::vector<std::uint8_t>{128});
    const std::uint32_t beyond[] = {7, 0};  // a rank past the count stays a byte
    EXPECT_EQ(thresholds(beyond), (std::vector<std::uint8_t>{255, 64}));
    EXPECT_TRUE(thresholds({}).empty());
}

TEST(DitherTiles, BlueNoiseKernelSeedsAndRanks) {
    const auto kernel = blue_noise::kernel();
    ASSERT_EQ(kernel.size(), 117u);
    EXPECT_EQ(kernel.front().dx, -4);  // the corner (-5, -5) is below the cut
    EXPECT_EQ(kernel.front().dy, -5);
    EXPECT_EQ(kernel.back().dx, 4);
    EXPECT_EQ(kernel.back().dy, 5);
    EXPECT_EQ(kernel[58].dx, 0);  // the centre, halfway along
    EXPECT_EQ(kernel[58].dy, 0);
    EXPECT_EQ(kernel[58].w, 1.0f);
    for (const auto& e : kernel) EXPECT_FALSE(std::abs(e.dx) == 5 && std::abs(e.dy) == 5);

    const auto seeds = blue_noise::seeds();
    ASSERT_EQ(seeds.size(), 409u);
    EXPECT_EQ(seeds.front(), 0x87985aa5u & 0xFFFu);  // the first xorshift draw from 0x12345678
    EXPECT_EQ(std::set<std::uint32_t>(seeds.begin(), seeds.end()).size(), 409u);
    EXPECT_LT(*std::max_element(seeds.begin(), seeds.end()), 4096u);

    const auto ranks = blue_noise::ranks();
    ASSERT_EQ(ranks.size(), 4096u);
    std::vector<std::uint32_t> order(ranks);
    std::sort(order.begin(), order.end());
    for (std::uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(order[i], i);

    // Blue noise spreads every level set evenly: in the sparsest tenth no two cells are side by
    // side anywhere on the torus (white noise of that density has some eighty such pairs).
    for (std::uint32_t c = 0; c < 4096; ++c) {
        if (ranks[c] >= 409) continue;
        const std::uint32_t x = c % 64, y = c / 64;
        for (std::uint32_t n : {y * 64 + (x + 1) % 64, ((y + 1) % 64) * 64 + x})
            EXPECT_GE(ranks[n], 409u) << "cells " << c << " and " << n;
    }

    const Tile& t = blue_noise_tile();
    ASSERT_EQ(t.side, 64u);
    ASSERT_EQ(t.bytes.size(), 4096u);
    std::array<int, 256> count{};
    for (std::uint8_t b : t.bytes) ++count[b];
    for (int v = 0; v < 256; ++v) EXPECT_EQ(count[static_cast<std::size_t>(v)], 16) << "byte " << v;
    for (std::uint32_t c = 0; c < 4096; ++c) ASSERT_EQ(t.bytes[c], ranks[c] / 16);
    // The tile is fixed for good: a change shows on every dithered screen (docs/graphics.md).
    EXPECT_EQ(fnv1a(t.bytes), 0xcf607256dd81503full);
}

// The fragment stage's reference, case by case: the frame's texel, the backdrop under it, the
// pattern and the pixel, and the levels written.
TEST(PresentFragment, MixesQuantisesAndDithersOnce) {
    const Tile off = tile(DitherPattern::Off);
    const Tile bayer = tile(DitherPattern::Bayer);
    BackdropUniform lit = plain(1.0f, 0.5f, 0.0f, 0.5f);
    lit.flags = kSpotlight;  // ignored without a lattice
    lit.spot_radius = 4.0f;
    lit.spot_falloff = 2.0f;
    struct Case {
        const char* what;
        BackdropUniform u;
        Pixel frame;
        const Tile* tile;
        std::uint32_t x, y;
        std::array<std::uint8_t, 3> rgb;
    };
    const Case cases[] = {
        {"alpha 0 shows the backdrop", plain(0.2f, 0.4f, 0.6f, 1.0f), {0, 0, 0, 0}, &off, 3, 4, {51, 102, 153}},
        {"alpha 1 shows the frame", plain(0.2f, 0.4f, 0.6f, 1.0f), {10, 200, 30, 255}, &bayer, 5, 2, {10, 200, 30}},
        {"a premultiplied half", plain(0.0f, 0.0f, 1.0f, 1.0f), {64, 0, 0, 128}, &off, 0, 0, {64, 0, 127}},
        {"no lattice: the canvas times its alpha", lit, {0, 0, 0, 0}, &off, 9, 9, {128, 64, 0}},
        {"127.5 rounds half up", plain(127.5f / 255.0f, 0, 0, 1), {0, 0, 0, 0}, &off, 0, 0, {128, 0, 0}},
        {"127.4 rounds down", plain(127.4f / 255.0f, 0, 0, 1), {0, 0, 0, 0}, &off, 0, 0, {127, 0, 0}},
        {"100.5 under a low threshold", plain(100.5f / 255.0f, 0, 0, 1), {0, 0, 0, 0}, &bayer, 1, 0, {100, 0, 0}},
        {"100.5 under a high one", plain(100.5f / 255.0f, 0, 0, 1), {0, 0, 0, 0}, &bayer, 0, 1, {101, 0, 0}},
        {"the tile repeats across", plain(100.5f / 255.0f, 0, 0, 1), {0, 0, 0, 0}, &bayer, 8, 1, {101, 0, 0}},
        {"the tile repeats down", plain(100.5f / 255.0f, 0, 0, 1), {0, 0, 0, 0}, &bayer, 1, 16, {100, 0, 0}},
        {"full white stays white", plain(1.0f, 1.0f, 1.0f, 1.0f), {0, 0, 0, 0}, &bayer, 7, 7, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        const auto out = fs_main(c.u, c.frame, *c.tile, c.x, c.y);
        EXPECT_EQ(out[0], c.rgb[0]) << c.what;
        EXPECT_EQ(out[1], c.rgb[1]) << c.what;
        EXPECT_EQ(out[2], c.rgb[2]) << c.what;
        EXPECT_EQ(out[3], 255) << c.what;
    }
}

TEST(PresentFragment, NearALevelIsThatLevelUnderEveryPattern) {
    const Tile tiles[] = {tile(DitherPattern::Off), tile(DitherPattern::Bayer), blue_noise_tile()};
    for (const Tile& t : tiles)
        for (float near : {100.05f, 99.95f, 0.04f, 254.93f})
            for (std::uint32_t y = 0; y < t.side; ++y)
                for (std::uint32_t x = 0; x < t.side; ++x) {
                    const auto out = fs_main(plain(near / 255.0f, 0, 0, 1), Pixel{0, 0, 0, 0}, t, x, y);
                    ASSERT_EQ(out[0], static_cast<std::uint8_t>(std::nearbyint(near)))
                        << near << " at " << x << ", " << y << " (side " << t.side << ")";
                    ASSERT_EQ(out[3], 255);
                }
}

// An ordered dither is unbiased: over a whole tile a flat level-and-a-half comes out as half of
// each neighbour, and a quarter as a quarter.
TEST(PresentFragment, ATileAveragesToTheValueItQuantises) {
    const Tile& t = blue_noise_tile();
    for (auto [value, ups] : {std::pair{100.5f, 2048}, std::pair{20.25f, 1024}}) {
        const int below = static_cast<int>(value);
        int up = 0;
        for (std::uint32_t y = 0; y < t.side; ++y)
            for (std::uint32_t x = 0; x < t.side; ++x) {
                const auto out = fs_main(plain(value / 255.0f, 0, 0, 1), Pixel{0, 0, 0, 0}, t, x, y);
                ASSERT_TRUE(out[0] == below || out[0] == below + 1) << int(out[0]);
                up += out[0] == below + 1;
            }
        EXPECT_EQ(up, ups) << value;
    }
    const Tile bayer = tile(DitherPattern::Bayer);
    int up = 0;
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x)
            up += fs_main(plain(20.25f / 255.0f, 0, 0, 1), Pixel{0, 0, 0, 0}, bayer, x, y)[0] == 21;
    EXPECT_EQ(up, 16);
}

// A pixel exactly halfway between two lattice lines belongs to the even one: here the major
// line 0 (twice as strong) rather than line 1.
TEST(PresentBackdrop, HalfwayBetweenMarksGoesToTheEvenCell) {
    BackdropUniform u = plain(0, 0, 0, 1);
    u.ink[0] = u.ink[1] = u.ink[2] = u.ink[3] = 1.0f;
    u.scale = 1.0f;
    u.pitch = 32.0f;
    u.origin = -4.0f;
    u.step = 1;
    u.stride = 1;
    u.line_half = 16.5f;  // wide enough to cover the pixel from either mark
    u.line_opacity = 0.3f;
    u.flags = kLines;
    // World x at the pixel centre 0.5 is 12: (12 + 4) / 32 = 0.5 cells. World y is 28, right on
    // the minor line 1, which adds 0.3 over whatever the x line gave.
    u.camera[0] = 11.5f;
    u.camera[1] = 27.5f;
    EXPECT_NEAR(backdrop_at(u, 0.5f, 0.5f).r, 0.6f + 0.3f * 0.4f, 1e-6f);
    // And -0.5 cells goes to 0 as well, not to -1.
    u.camera[0] = -20.5f;
    EXPECT_NEAR(backdrop_at(u, 0.5f, 0.5f).r, 0.6f + 0.3f * 0.4f, 1e-6f);
}

namespace {

using vantel::graphics::Area;

// A lattice of dots a little off the grid under a spotlight, as the canvas shows by default.
BackdropUniform dots_under_light() {
    BackdropUniform u = vantel_test_support::lattice_backdrop(0.75f, kDots | kSpotlight);
    u.dot_radius = 1.1f;
    u.spot_radius = 110.0f;
    u.spot_centre[0] = 120.0f;
    u.spot_centre[1] = 70.0f;
    return u;
}

}  // namespace

// The rectangles cover the area once, and every pixel left plain is the canvas exactly; where
// the marks cannot be bounded the whole area is marked.
TEST(PresentBackdrop, MarksSplitFromThePlainCanvas) {
    constexpr int kW = 300, kH = 170;
    struct Case {
        const char* what;
        BackdropUniform u;
        bool splits;
    };
    std::vector<Case> cases;
    const auto with = [&](const char* what, bool splits, auto change) {
        BackdropUniform u = dots_under_light();
        change(u);
        cases.push_back({what, u, splits});
    };
    with("square dots under the light", true, [](BackdropUniform&) {});
    with("round dots with knockout at scale 2", true, [](BackdropUniform& u) {
        u.flags = kDots | kRound | kKnockout;
        u.scale = 2.0f;
    });
    with("a thinned lattice with fine dots", true, [](BackdropUniform& u) {
        u.flags = kDots | kKnockout;
        u.step = 4;
        u.stride = 2;
        u.fine_alpha = 0.4f;
    });
    with("a light falling off softly, off the target's corner", true, [](BackdropUniform& u) {
        u.spot_falloff = 1.5f;
        u.spot_centre[0] = -60.0f;
        u.spot_centre[1] = 200.0f;
    });
    with("a light wholly off the target", true, [](BackdropUniform& u) { u.spot_centre[0] = 2000.0f; });
    with("no marks", true, [](BackdropUniform& u) { u.flags = kSpotlight; });
    with("lines", false, [](BackdropUniform& u) { u.flags = kLines | kDots; });
    with("dots too close together", false, [](BackdropUniform& u) { u.scale = 0.1f; });
    with("a flat falloff lighting everything", false, [](BackdropUniform& u) { u.spot_falloff = 0.0f; });
    with("a camera not a number", false, [](BackdropUniform& u) { u.camera[1] = std::nanf(""); });
    with("a camera too far out", false, [](BackdropUniform& u) { u.camera[0] = 3e6f; });

    const Area areas[] = {{{0, kH}, 0, kW}, {{37, 61}, 13, 251}};
    for (const Case& c : cases)
        for (const Area& area : areas) {
            std::vector<Area> marked, plain_parts;
            split_marks(c.u, area, kH, marked, plain_parts);
            std::vector<int> covered(kW * kH, 0);
            std::int64_t plain_pixels = 0;
            for (const auto* list : {&marked, &plain_parts})
                for (const Area& a : *list)
                    for (int y = a.rows.top; y < a.rows.end(); ++y)
                        for (int x = a.left; x < a.right; ++x) {
                            ASSERT_TRUE(x >= 0 && x < kW && y >= 0 && y < kH) << c.what;
                            ++covered[y * kW + x];
                        }
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const bool inside = y >= area.rows.top && y < area.rows.end() && x >= area.left && x < area.right;
                    ASSERT_EQ(covered[y * kW + x], inside ? 1 : 0) << c.what << " at " << x << ", " << y;
                }
            const vantel::graphics::Color canvas{c.u.bg[0] * c.u.bg[3], c.u.bg[1] * c.u.bg[3], c.u.bg[2] * c.u.bg[3],
                                                 c.u.bg[3]};
            for (const Area& a : plain_parts)
                for (int y = a.rows.top; y < a.rows.end(); ++y)
                    for (int x = a.left; x < a.right; ++x) {
                        const auto got = backdrop_at(c.u, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                        ASSERT_TRUE(got.r == canvas.r && got.g == canvas.g && got.b == canvas.b && got.a == canvas.a)
                            << c.what << ": a mark shows at " << x << ", " << y << ", left plain";
                        ++plain_pixels;
                    }
            if (c.splits)
                EXPECT_GT(plain_pixels * 2, std::int64_t{area.rows.count} * area.width()) << c.what;
            else
                EXPECT_EQ(marked, std::vector<Area>{area}) << c.what;
        }
}

// The changed runs of a picture split into what the pass must draw and what can be put as it is:
// every changed pixel lands in one of them, nothing translucent is put, and the pixels not opaque
// of runs next to one another are drawn as one rectangle.
TEST(SplitOpaque, PutsOnlyOpaquePixelsAndDrawsAroundTheRest) {
    using vantel::graphics::Area;
    using vantel::graphics::Image;
    constexpr int kW = 40, kH = 12;
    const Pixel solid{200, 100, 50, 255}, glaze{60, 30, 10, 128};
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> translucent;  // pixels (x, y) not opaque
        std::vector<Area> changes;
        std::vector<Area> drawn;
    };
    const Case cases[] = {
        {"all opaque: put whole", {}, {{{2, 3}, 5, 30}}, {}},
        {"a translucent pixel at each end of one row", {{5, 2}, {29, 2}}, {{{2, 1}, 5, 30}}, {{{2, 1}, 5, 30}}},
        {"a translucent corner: drawn to its last column, the rest put", {{6, 3}}, {{{3, 2}, 4, 30}}, {{{3, 2}, 6, 7}}},
        {"rows next to one another joined", {{4, 1}, {9, 2}}, {{{1, 1}, 2, 20}, {{2, 1}, 3, 21}}, {{{1, 2}, 4, 10}}},
        {"an opaque run between keeps them apart",
         {{4, 1}, {9, 3}},
         {{{1, 1}, 2, 20}, {{2, 1}, 3, 21}, {{3, 1}, 2, 20}},
         {{{1, 1}, 4, 5}, {{3, 1}, 9, 10}}},
        {"cut to the picture", {{39, 11}}, {{{10, 5}, 30, 50}}, {{{10, 2}, 39, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) image.set_pixel(x, y, solid);
        for (const auto& [x, y] : c.translucent) image.set_pixel(x, y, glaze);
        std::vector<Area> drawn, put;
        split_opaque(image, c.changes, drawn, put);
        EXPECT_EQ(drawn, c.drawn);
        const auto in = [](const std::vector<Area>& list, int x, int y) {
            return std::any_of(list.begin(), list.end(), [&](const Area& a) {
                return y >= a.rows.top && y < a.rows.end() && x >= a.left && x < a.right;
            });
        };
        for (const Area& a : put)
            for (int y = a.rows.top; y < a.rows.end(); ++y)
                for (int x = a.left; x < a.right; ++x) EXPECT_EQ(image.pixel(x, y).a, 255) << x << ", " << y;
        for (const Area& a : c.changes)
            for (int y = std::max(a.rows.top, 0); y < std::min(a.rows.end(), kH); ++y)
                for (int x = std::max(a.left, 0); x < std::min(a.right, kW); ++x)
                    EXPECT_TRUE(in(drawn, x, y) || in(put, x, y)) << x << ", " << y << " is neither drawn nor put";
    }
}
