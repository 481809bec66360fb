/*
 * Checks how text written to a monospaced page becomes glyph ids, positions and colour buckets,
 * and how the glyph table behind it is made. A page is begun with a face, a scale and an origin,
 * then written to, and then read or drawn. The fonts are shared between the tests, so faces made
 * by one test are still there for the next.
 */
#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"
#include "support/fonts.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"

using namespace vantel::fonts;

namespace {

Fonts& fonts() { return vantel::test::shared_fonts(); }

// Stops at used(), because a page that was begun again keeps its old buckets beyond that count.
// Ids come bucket by bucket, which is the order of writing only for text in one colour.
std::vector<std::uint32_t> ids(const MonoPage& p) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < p.used(); ++i)
        for (const Glyph& g : p.buckets()[i].glyphs) out.push_back(g.id);
    return out;
}

// A page written once with `text` in white.
std::vector<std::uint32_t> written(const char* text) {
    MonoPage p;
    p.begin(fonts().grid_face(12, 1.0f), 1.0f, 0, 0, true, 1.0f);
    p.write(0, 0, text, {1, 1, 1, 1});
    return ids(p);
}

// A block whose one run has `n` glyphs numbered from `first`.
ScaledTextBlock fake_block(std::size_t n, std::uint32_t first = 1) {
    // Builds a block by hand, so that a test can give the table maker any number of glyphs for a
    // text, also a wrong one.
    Layout l;
    l.lines.push_back(LayoutLine{0, 10, 12, 0, 0, 0, 0, 0, 1});
    LayoutRun r;
    r.face = &match(Family::Mono, 400);
    r.px = 16;
    for (std::size_t i = 0; i < n; ++i) r.glyphs.push_back({first + std::uint32_t(i), 0, 10});
    l.runs.push_back(r);
    return ScaledTextBlock(std::move(l), 1.0f, true, WeightBucket::Regular);
}

}  // namespace

TEST(MonoPage, JoinedFormsForRepeatsAndSinglesOtherwise) {
    const MonoGlyphs& t = *fonts().grid_face(12, 1.0f).glyphs;
    // Both tables start at the space character, so "-" (45) has index 45 - 32 = 13.
    const std::size_t dash = '-' - ' ', a = 'a' - ' ', q = '?' - ' ';
    using V = std::vector<std::uint32_t>;
    // Each character has five joined entries: the first two for a pair, the next three for a run
    // of three. For "-" these are 65 and 66, then 67 to 69.
    const V pair{t.joined[5 * dash], t.joined[5 * dash + 1]};
    const V three{t.joined[5 * dash + 2], t.joined[5 * dash + 3], t.joined[5 * dash + 4]};
    EXPECT_EQ(written("--"), pair);
    EXPECT_EQ(written("---"), three);
    EXPECT_EQ(written("-"), V{t.singles[dash]});
    EXPECT_EQ(written("-a"), (V{t.singles[dash], t.singles[a]}));
    // Longer runs are split into pairs, and an odd run ends in a three: four is 2 + 2, five is 2 +
    // 3, and no single is left over.
    EXPECT_EQ(written("----"), (V{pair[0], pair[1], pair[0], pair[1]}));
    EXPECT_EQ(written("-----"), (V{pair[0], pair[1], three[0], three[1], three[2]}));
    // The two bytes are one character in UTF-8 and must give one "?", not two.
    EXPECT_EQ(written("\xC3\xA9"), V{t.singles[q]});  // an accented letter draws as "?"
    EXPECT_EQ(written("a\tb").size(), 3u);
    EXPECT_TRUE(written("").empty());

    MonoPage p;
    p.begin(fonts().grid_face(12, 1.0f), 2.0f, 10, 0, true, 1.0f);
    p.write(12, 3, "ab", {1, 1, 1, 1});
    const MonoFace& f = *p.face();
    ASSERT_EQ(p.buckets()[0].glyphs.size(), 2u);
    // The origin is taken off before scaling: (12 - 10) * 2 = 4 across and (3 - 0) * 2 = 6 down,
    // to which the baseline is added. The second glyph follows one advance later.
    EXPECT_FLOAT_EQ(p.buckets()[0].glyphs[0].x, 4.0f);
    EXPECT_FLOAT_EQ(p.buckets()[0].glyphs[1].x, 4.0f + f.advance);
    EXPECT_FLOAT_EQ(p.buckets()[0].glyphs[0].y, 6.0f + f.baseline);
}

TEST(MonoPage, BucketsByPackedColourAndLegibility) {
    MonoPage p;
    p.begin(fonts().grid_face(12, 1.0f), 1.0f, 0, 0, true, 1.0f);
    p.write(0, 0, "ab", {1, 0, 0, 1});
    // Blue 0.001 is about 0.26 of 255 and packs to 0, so this text joins the red bucket, which
    // keeps the colour it was opened with.
    p.write(0, 20, "cd", {1, 0, 0.001f, 1});
    p.write(0, 40, "ef", {0, 1, 0, 1});
    EXPECT_EQ(p.used(), 2u);
    EXPECT_EQ(p.buckets()[0].glyphs.size(), 4u);
    EXPECT_EQ(p.buckets()[0].color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(pack_color({1, 0, 0, 1}), 0xFF0000FFu);

    vantel::graphics::Scene s;
    p.draw(s, {});
    // One command for each bucket in use.
    EXPECT_EQ(s.commands().size(), 2u);

    // A page begun again reuses its buckets and starts empty.
    p.begin(fonts().grid_face(12, 1.0f), 1.0f, 0, 0, true, 1.0f);
    EXPECT_EQ(p.used(), 0u);
    EXPECT_TRUE(p.buckets()[0].glyphs.empty());

    // Picks the scale at which a line comes out line_px high, then returns the number of draw
    // commands and the page's opacity. Nothing is drawn at 6.9, 7.5 gives half opacity, and 9
    // gives full.
    auto shown_at = [&](float line_px) {
        vantel::graphics::Scene scene;
        vantel::elevation::ShadowRenderer shadows;
        const float h = fonts().grid_face(12, 1.0f).line_height;
        vantel::surface::ScaledGraphics g(scene, shadows, line_px / h, 100, 100);
        MonoPage page;
        g.begin_mono_page(page, fonts(), 12);
        page.write(0, 0, "x", {1, 1, 1, 1});
        g.draw_mono_page(page);
        return std::make_pair(scene.commands().size(), page.opacity());
    };
    EXPECT_EQ(shown_at(6.9f).first, 0u);
    EXPECT_NEAR(shown_at(7.5f).second, 0.5f, 1e-3);
    EXPECT_EQ(shown_at(9.0f), std::make_pair(std::size_t(1), 1.0f));

    MonoPage unbegun;
    EXPECT_TRUE(unbegun.buckets().empty());
}

TEST(MonoPage, TheTableIsMadeOnceAndFacesPerPixelSize) {
    (void)fonts().grid_face(12, 1.0f);
    // Counted from here, as the shared fonts may have laid out other text before. The faces for
    // 1.5 and 2.0 must still be new at this point, or the difference falls short of 2.
    const std::size_t before = fonts().layouts();
    const MonoFace a = fonts().grid_face(12, 1.5f);
    const MonoFace b = fonts().grid_face(12, 2.0f);
    EXPECT_EQ(fonts().layouts(), before + 2);  // one "M" each, no second table
    EXPECT_EQ(a.glyphs, b.glyphs);
    EXPECT_FLOAT_EQ(b.pixel_size, 24.0f);
    EXPECT_NEAR(b.advance, a.advance * 2.0f / 1.5f, 1e-3);
    (void)fonts().grid_face(12, 2.0f);
    // Asking for the same size again finds the face already made and lays out nothing.
    EXPECT_EQ(fonts().layouts(), before + 2);

    EXPECT_FATAL(make_mono_glyphs([](std::string_view t) { return fake_block(t.size() - 1); }),
                 "the alphabet did not shape one glyph a character");
    // Only the doubled space comes back as one glyph, as a ligature would; all other texts shape
    // normally, so the failure comes from the check of repeats and not from the alphabet check
    // above.
    EXPECT_FATAL(make_mono_glyphs([](std::string_view t) { return fake_block(t == "  " ? 1 : t.size()); }),
                 "\" \" repeated 2 times shapes to 1 glyphs; a grid places one glyph a cell and cannot draw a true "
                 "ligature");
}
