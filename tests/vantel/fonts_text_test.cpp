/*
 * Follows text from layout to pixels with the shared fonts. A layout call turns a string, a size
 * and a scale into a block of glyph runs. The block is drawn into a scene directly, through
 * ScaledGraphics, which fades small text, or by way of a TextBatch, which gathers glyphs of equal
 * key until it is flushed. The fonts count their layouts, and the cache test tells a hit from a
 * new layout by that count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/expect_fatal.hpp"
#include "support/fonts.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/surface/scaled.hpp"

using namespace vantel::fonts;
using vantel::graphics::Scene;
namespace cmd = vantel::graphics::cmd;

namespace {

Fonts& fonts() { return vantel::test::shared_fonts(); }

std::vector<cmd::GlyphRun> glyph_runs(const Scene& s) {
    std::vector<cmd::GlyphRun> out;
    for (const auto& c : s.commands())
        if (auto* g = std::get_if<cmd::GlyphRun>(&c)) out.push_back(*g);
    return out;
}

}  // namespace

TEST(FontsLayout, WrapsAtTheScaledWidthAndMeasuresWithoutTrailingSpace) {
    const char* text = "tone wave pulse noise drift chorus";
    // The limit of 100 is 200 pixels at scale 2. Lines are measured in scaled pixels, while
    // width() and height() of the block are divided by the scale again.
    const ScaledTextBlock b = fonts().layout_scaled_text_uncached("Inter Display", 400, text, 20, 2.0f, 100.0f);
    const Layout& l = b.layout();
    ASSERT_GT(l.lines.size(), 1u);
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
        // The space at which a line breaks may hang over the limit, so it is taken off first.
        EXPECT_LE(l.lines[i].advance - l.lines[i].trailing, 200.0f) << i;
        if (i + 1 < l.lines.size()) {
            // The next line's first word would not have fitted: the break is as late as it may be.
            const std::string_view t(text);
            // Runs from this line's start to the end of the next line's first word. If that word
            // ends the text, find() gives npos and substr() cuts the oversized length at the end.
            const std::string_view line_and_word =
                t.substr(l.lines[i].text_start, t.find(' ', l.lines[i + 1].text_start) - l.lines[i].text_start);
            const auto wider = fonts().layout_scaled_text_uncached("Inter Display", 400, line_and_word, 20, 2.0f);
            EXPECT_GT(wider.width() * 2.0f, 200.0f) << line_and_word;
        }
    }
    EXPECT_LE(b.width(), 100.0f);
    EXPECT_FLOAT_EQ(b.height(), l.lines.size() * l.lines[0].height / 2.0f);

    const auto plain = fonts().layout_regular_uncached("ab", 12, 1.5f);
    const auto spaced = fonts().layout_regular_uncached("ab ", 12, 1.5f);
    EXPECT_GT(plain.width(), 0.0f);
    EXPECT_FLOAT_EQ(spaced.width(), plain.width());

    const auto empty = fonts().layout_regular_uncached("", 12, 1.0f);
    EXPECT_EQ(empty.width(), 0.0f);
    Scene s;
    empty.draw(s, {}, {1, 1, 1, 1}, {});
    EXPECT_TRUE(glyph_runs(s).empty());

    // The middle sits half a cap height above the first baseline.
    const Face& inter = match(Family::Display, 400);
    ASSERT_TRUE(inter.cap_height);
    // The block was laid out at scale 1.5, yet the expected value uses the plain size 12: baseline
    // and middle are in unscaled units.
    EXPECT_NEAR(plain.middle(), plain.baseline() - *inter.cap_height / inter.units_per_em * 12.0f / 2.0f, 1e-3);
}

TEST(FontsLayout, WeightsFacesAndBuckets) {
    const auto bold = fonts().layout_scaled_text_uncached("Iosevka", 700, "ab", 12, 1.0f);
    ASSERT_FALSE(bold.runs().empty());
    // Asking for 700 gives the mono face of weight 500. Its bucket is Regular all the same,
    // although bucket_of(500) is Medium.
    EXPECT_EQ(bold.runs()[0].font, &match(Family::Mono, 500));
    EXPECT_EQ(bold.bucket(), WeightBucket::Regular);
    EXPECT_TRUE(bold.mono());
    // Weights outside the range go to its ends: 100 to 200, 600 to 500. Halfway values go to the
    // lighter face at 250 and 350, but 450 goes to 500.
    const std::pair<int, int> matched[] = {{100, 200}, {250, 200}, {350, 300}, {400, 400}, {450, 500}, {600, 500}};
    for (auto [asked, got] : matched) EXPECT_EQ(match(Family::Display, asked).weight, got) << asked;
    EXPECT_EQ(bucket_of(200), WeightBucket::ExtraLight);
    EXPECT_EQ(bucket_of(500), WeightBucket::Medium);
    // An unknown family is fatal; no other face is put in its place.
    EXPECT_FATAL(fonts().layout_scaled_text_uncached("Arial", 400, "x", 12, 1.0f),
                 "no stem darkening for font family Arial");

    const TextSettings defaults;
    // Darkening rises in a straight line from 0 at 15 pixels to 0.2 at 9 and is flat beyond both:
    // 12 lies halfway and gets 0.1.
    const std::pair<float, float> ramp[] = {{16, 0}, {15, 0}, {12, 0.1f}, {9, 0.2f}, {5, 0.2f}};
    for (auto [px, want] : ramp)
        EXPECT_NEAR(darkening(defaults, Family::Mono, WeightBucket::Regular, px), want, 1e-6) << px;

    // Tracking pulls each letter in by that fraction of the font size.
    const auto loose = fonts().layout_mono_light_uncached("abc", 10, 1.5f);
    const auto tight = fonts().layout_with_tracking_uncached("Iosevka", 300, "abc", 10, 1.5f, 0.1f);
    // Each of the three letters, the last included, loses 0.1 * 10 = 1 unit, which is 4.5 scaled
    // pixels in all.
    EXPECT_NEAR((loose.width() - tight.width()) * 1.5f, 3 * 1.5f, 1e-3);
}

TEST(FontsLayout, EmphasisSplitsRunsByOpacity) {
    // The end is exclusive: {1, 2} covers only the "b".
    const ByteRange second[] = {{1, 2}};
    const auto b = fonts().layout_emphasised_uncached("abc", second, 12, 1.0f);
    ASSERT_EQ(b.runs().size(), 3u);
    EXPECT_EQ(b.runs()[0].opacity, 0.5f);
    EXPECT_EQ(b.runs()[1].opacity, 1.0f);
    EXPECT_EQ(b.runs()[2].opacity, 0.5f);
    EXPECT_EQ(b.bucket(), WeightBucket::Medium);
    TextBatch batch;
    b.add_to(batch, 0, 0, {1, 1, 1, 1}, {});
    // "a" and "c" share an opacity and merge into one entry although "b" lies between them. The
    // opacity ends up in the alpha of the entry's colour.
    EXPECT_EQ(batch.active(), 2u);
    EXPECT_EQ(batch.runs()[0].glyphs.size(), 2u);
    EXPECT_EQ(batch.runs()[0].color.a, 0.5f);
}

TEST(TextBatch, MergesByKeyAndKeepsItsStorage) {
    const auto a = fonts().layout_regular_uncached("one", 12, 1.0f);
    const auto b = fonts().layout_regular_uncached("two", 12, 1.0f);
    TextBatch batch;
    a.add_to(batch, 0, 0, {1, 0, 0, 1}, {});
    b.add_to(batch, 0, 20, {1, 0, 0, 1}, {});
    EXPECT_EQ(batch.active(), 1u);
    // Colours are compared exactly, so the smallest step below 1 already opens a new entry.
    b.add_to(batch, 0, 40, {1, 0, 0, std::nextafter(1.0f, 0.0f)}, {});
    EXPECT_EQ(batch.active(), 2u);
    EXPECT_EQ(batch.runs()[0].glyphs.size(), a.runs()[0].glyphs.size() + b.runs()[0].glyphs.size());
    EXPECT_EQ(batch.runs()[0].glyphs[a.runs()[0].glyphs.size()].y, b.runs()[0].glyphs[0].y + 20);

    Scene s;
    batch.flush(s);
    EXPECT_EQ(glyph_runs(s).size(), 2u);
    EXPECT_EQ(batch.active(), 0u);
    // Taken after the flush, which sets the active count to 0 but keeps the entries. The three
    // letters added next fit into the room that held six, so the address must not change.
    const Glyph* storage = batch.runs()[0].glyphs.data();
    a.add_to(batch, 5, 5, {0, 1, 0, 1}, {});
    EXPECT_EQ(batch.active(), 1u);
    EXPECT_EQ(batch.runs()[0].glyphs.data(), storage);  // entry 0 and its storage reused
    EXPECT_EQ(batch.runs()[0].color, (vantel::graphics::Color{0, 1, 0, 1}));
}

TEST(TextCache, LaysOutOnlyWhenTheKeyChanges) {
    TextCache c;
    // Other tests may have raised this count on the shared fonts, so only the difference from here
    // means anything.
    const std::size_t before = fonts().layouts();
    fonts().layout_regular(c, "Gain", 12, 1.0f);
    fonts().layout_regular(c, "Gain", 12, 1.0f);
    EXPECT_EQ(fonts().layouts(), before + 1);
    fonts().layout_regular(c, "Gain", 12, 1.25f);  // a zoom change
    EXPECT_EQ(fonts().layouts(), before + 2);
    fonts().layout_regular(c, "Gains", 12, 1.25f);
    EXPECT_EQ(fonts().layouts(), before + 3);

    TextCache nan;
    const float n = std::numeric_limits<float>::quiet_NaN();
    fonts().layout_regular(nan, "x", n, 1.0f);
    fonts().layout_regular(nan, "x", n, 1.0f);
    // NaN does not equal itself, so the unchanged key misses both times: 3 + 2 = 5 layouts.
    EXPECT_EQ(fonts().layouts(), before + 5);

    TextCache tracked;
    fonts().layout_mono_light_with_tracking(tracked, "12.5", 10, 1.0f, 0.1f);
    fonts().layout_mono_light_with_tracking(tracked, "12.5", 10, 1.0f, 0.1f);
    fonts().layout_mono_light_with_tracking(tracked, "12.5", 10, 1.0f, 0.2f);
    EXPECT_EQ(fonts().layouts(), before + 7);
}

TEST(ScaledText, FadesBelowEightPixelsAndBatchesInScopes) {
    const auto block = fonts().layout_regular_uncached("Level", 10, 1.0f);
    const float h = block.height();
    // Picks the scale at which the block is screen_px high and returns the alpha it was drawn
    // with, or nothing if no glyph run was emitted.
    auto alpha_at = [&](float screen_px) -> std::optional<float> {
        Scene s;
        vantel::elevation::ShadowRenderer shadows;
        vantel::surface::ScaledGraphics g(s, shadows, screen_px / h, 200, 200);
        g.draw_scaled_text(0, 0, {1, 1, 1, 1}, block);
        auto runs = glyph_runs(s);
        if (runs.empty()) return std::nullopt;
        return runs[0].color.a;
    };
    // The fade runs from 0 at 7 pixels to 1 at 8, so 7.2 gives 0.2 and 6.9 draws nothing.
    EXPECT_NEAR(*alpha_at(7.2f), 0.2f, 1e-3);
    EXPECT_FALSE(alpha_at(6.9f));
    EXPECT_EQ(*alpha_at(8.0f), 1.0f);

    Scene s;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g(s, shadows, 1.0f, 200, 200);
    TextBatch batch;
    TextSettings settings;
    g.set_text(batch, settings);
    g.batch_text([&](vantel::surface::ScaledGraphics& outer) {
        outer.batch_text([&](vantel::surface::ScaledGraphics& inner) {
            inner.draw_scaled_text(10, 10, {1, 1, 1, 1}, block);
            inner.draw_scaled_text(10, 40, {1, 1, 1, 1}, block);
        });
        // The end of the inner scope must not flush; only the outermost one does, and both texts
        // then go out as a single run.
        EXPECT_TRUE(glyph_runs(s).empty());
    });
    const auto runs = glyph_runs(s);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].glyphs.count, 2 * block.runs()[0].glyphs.size());

    const auto rect = g.draw_raw_text_anchored(100, 50, 3, {1, 1, 1, 1}, block);
    // The rectangle is x, y, width and height. Anchor 3 puts the middle of the right edge on the
    // given point.
    EXPECT_FLOAT_EQ(rect[0] + rect[2], 100.0f);
    EXPECT_FLOAT_EQ(rect[1] + rect[3] / 2, 50.0f);
}

TEST(ScaledText, GlyphRunsReachThePixels) {
    Scene s;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g(s, shadows, 2.0f, 120, 40);
    const auto block = fonts().layout_medium_uncached("Vantel", 12, 2.0f);
    TextSettings darkened;
    TextBatch batch;
    g.set_text(batch, darkened);
    g.draw_scaled_text(4, 2, {1, 1, 1, 1}, block);
    vantel::graphics::Image img(120, 40);
    img.clear({0, 0, 0, 1});
    vantel::graphics::rasterize(s, img);
    int lit = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) lit += img.pixel(x, y).r > 128;
    // A loose bound out of 4800 pixels: it shows that glyphs were drawn, not what they look like.
    EXPECT_GT(lit, 60);
    EXPECT_EQ(img.pixel(119, 39).r, 0);  // nothing outside the text
}
