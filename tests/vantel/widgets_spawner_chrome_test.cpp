// The chrome kit: its label caches, the scroller, the tones, fields and headers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/fonts.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/spawner_chrome.hpp"
#include "vantel/widgets/text_field.hpp"

using namespace vantel::widgets::spawner_chrome;
using vantel::widgets::text_field::TextField;

namespace {

// The same Fonts serves every test here, so its layout counter carries over from one test to the
// next. Compare it with a count read shortly before, not with a fixed number.
vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }

// How many path elements one draw adds to a fresh scene.
template <class F>
std::size_t elements_of(F&& draw) {
    // The scene, the shadow renderer and g last only for this call. A draw callback may copy
    // results out through its captures, as the drawer tests do, but must not keep a reference to
    // g.
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Scene scene;
    vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 400, 300);
    draw(g);
    return scene.element_count();
}

}  // namespace

TEST(ChromeLabels, AScaleChangeEmptiesEveryCache) {
    Labels labels;
    auto& f = fonts();
    // Holding first to the end keeps its block alive after the cache drops it, so a block made
    // later cannot land at the same address and upset the inequality checks.
    const Block first = labels.get(f, "Oscillators", 1.0f);
    // Read after the first lookup has done its layout, so an unchanged count proves that the
    // repeat was a cache hit.
    const std::size_t made = f.layouts();
    EXPECT_EQ(labels.get(f, "Oscillators", 1.0f), first) << "kept";
    EXPECT_EQ(f.layouts(), made);
    // The fitted caption is a second entry although its text is the same, so blocks() sums over
    // the maps: 1 + 1 = 2.
    labels.fitted(Face::Small, f, "Oscillators", 40, 1.0f);
    EXPECT_EQ(labels.blocks(), 2u);
    // Scales are compared exactly, with no tolerance: a step of 0.01 already drops both old
    // entries, and only the new one is counted.
    EXPECT_NE(labels.get(f, "Oscillators", 1.01f), first);
    EXPECT_EQ(labels.blocks(), 1u) << "the old scale's blocks are gone";
    const Block again = labels.get(f, "Oscillators", 1.0f);
    EXPECT_NE(again, first) << "back at the old scale it is laid out anew";
    EXPECT_EQ(first->width(), again->width()) << "a kept block lives on with its holder";
    // NaN is unequal even to itself, so the second lookup also empties the caches before adding
    // its block. The count stays at 1 instead of growing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    labels.get(f, "x", nan);
    labels.get(f, "x", nan);
    EXPECT_EQ(labels.blocks(), 1u) << "a scale that is no number never matches";
}

TEST(ChromeLabels, FittedCaptionsShareTheWholeLogicalWidth) {
    Labels labels;
    auto& f = fonts();
    // Widths go in as pixels and are divided by the scale, then cut to whole units. At scale 2,
    // 200.4 and 201.8 become 100.2 and 100.9, both keyed as 100, while 202 gives 101 and a block
    // of its own.
    for (const float s : {1.0f, 2.0f}) {
        SCOPED_TRACE(s);
        const Block a = labels.fitted(Face::Small, f, "A rather long caption for a tile", 100.2f * s, s);
        const Block b = labels.fitted(Face::Small, f, "A rather long caption for a tile", 100.9f * s, s);
        EXPECT_EQ(a, b);
        EXPECT_LE(a->width(), 100.0f);
        EXPECT_NE(labels.fitted(Face::Small, f, "A rather long caption for a tile", 101.0f * s, s), a);
        EXPECT_EQ(labels.fitted(Face::Small, f, "Short", 100.0f * s, s)->width(),
                  lay_out(Face::Small, f, "Short", s).width())
            << "a text that fits is whole";
    }
}

TEST(ChromeLabels, ManyLabelsAreBounded) {
    Labels labels;
    auto& f = fonts();
    // Each number is a new text, so each pass adds one block. The faces alternate, so either one
    // holds only half the limit and the bound must apply to the sum.
    for (std::size_t i = 0; i < Labels::kMaxBlocks; ++i)
        labels.set_in(i % 2 ? Face::Small : Face::Label, f, std::to_string(i), 1.0f);
    EXPECT_EQ(labels.blocks(), Labels::kMaxBlocks);
    labels.fitted(Face::Small, f, "one more", 50, 1.0f);
    EXPECT_EQ(labels.blocks(), 1u) << "the 4,097th block empties all three maps first";
}

TEST(ChromeScroller, StepsAndClamps) {
    Scroller sc;
    // The spring starts away from its target with some velocity, so that any unwanted step would
    // show in the value.
    sc.spring = {.value = 5, .velocity = 3, .target = 20, .stiffness = 200, .damping = 25};
    sc.advance(0.0f);
    EXPECT_EQ(sc.spring.value, 5.0f);
    EXPECT_EQ(sc.spring.velocity, 3.0f) << "dt 0 changes nothing";
    sc.advance(-1.0f);
    EXPECT_EQ(sc.spring.value, 5.0f);
    // One very long frame must still settle at the target rather than overshoot or diverge.
    sc.advance(2.0f);
    EXPECT_NEAR(sc.spring.value, 20.0f, 0.01f);

    // The first four numbers are the spring's state and the scroll extent, the last three what
    // must remain after clamping.
    struct Case {
        const char* name;
        float value, velocity, target, extent;
        float want_value, want_velocity, want_target;
    } cases[] = {
        {"negative extent pins all to 0", 10, 4, 30, -5, 0, 0, 0},
        {"inside, only the target moves", 10, 4, 30, 20, 10, 4, 20},
        {"above the range", 25, 4, 30, 20, 20, 0, 20},
        {"below the range", -3, -2, -1, 20, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scroller s;
        s.spring = {.value = c.value, .velocity = c.velocity, .target = c.target};
        // This call must come first: clamped() returns the value and also rewrites the spring,
        // which the next two checks read. For value 25, target 30 and extent 20, both become 20
        // and the velocity 0; a value of 10 keeps its velocity, so a running scroll goes on.
        EXPECT_EQ(s.clamped(c.extent), c.want_value);
        EXPECT_EQ(s.spring.velocity, c.want_velocity);
        EXPECT_EQ(s.spring.target, c.want_target);
    }
}

TEST(ChromeTones, TheSchemesAndTheDimFlag) {
    const vantel::theme::Theme theme;
    // Expected colours are taken from the same theme as the results, so a changed palette does not
    // break the table, only a changed mapping does.
    const auto& c = theme.current;
    using vantel::graphics::Color;
    const auto a = [](Color col, float k) { return col.times_alpha(k); };
    // A tone lists fill, ink and trailing; an empty third entry means the default colour.
    struct Case {
        const char* name;
        Tone got, want;
    } cases[] = {
        {"chip solid", chip_tone(theme, ChipTone::Solid, false), {c.foreground, c.background, {}}},
        {"chip faint", chip_tone(theme, ChipTone::Faint, false), {a(c.foreground, 0.3f), c.muted, {}}},
        {"chip lifted dim", chip_tone(theme, ChipTone::Lifted, true), {a(c.surface_high, 0.5f), c.muted, {}}},
        {"chip muted dim", chip_tone(theme, ChipTone::Muted, true), {a(c.surface_mid, 0.5f), c.muted, {}}},
        {"tag faint", tag_tone(theme, ChipTone::Faint), {a(c.foreground, 0.3f), a(c.foreground, 0.6f), {}}},
        {"tag muted", tag_tone(theme, ChipTone::Muted), {c.surface_mid, a(c.foreground, 0.6f), {}}},
        {"disc lifted", disc_tone(theme, DiscTone::Lifted), {c.surface_high, c.muted, {}}},
        {"disc bare", disc_tone(theme, DiscTone::Bare), {{0, 0, 0, 0}, c.muted, {}}},
        {"row solid", row_tone(theme, RowState::Solid), {c.foreground, c.background, c.background}},
        {"row faint", row_tone(theme, RowState::Faint), {a(c.foreground, 0.3f), c.foreground, c.muted}},
        {"row bare", row_tone(theme, RowState::Bare), {{0, 0, 0, 0}, c.foreground, c.muted}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.got.fill, k.want.fill);
        EXPECT_EQ(k.got.ink, k.want.ink);
        EXPECT_EQ(k.got.trailing, k.want.trailing);
    }
    for (const ChipTone t : {ChipTone::Solid, ChipTone::Faint})
        EXPECT_EQ(chip_tone(theme, t, true).fill, chip_tone(theme, t, false).fill) << "dim leaves tones 0 and 1";
    EXPECT_EQ(dropdown_fill(theme, 0), c.surface_mid);
    EXPECT_EQ(dropdown_fill(theme, 1), c.surface_high);
    EXPECT_EQ(dropdown_fill(theme, 2), c.surface);
    // A level far beyond the first three still gets a colour instead of failing.
    EXPECT_EQ(dropdown_fill(theme, 200), c.cursor);
}

TEST(ChromeMeasures, WidthsInTheirFaces) {
    auto& f = fonts();
    const float s = 2.0f;
    // Label widths are logical and the result is in pixels, so both the text and the padding of 16
    // are scaled: a label 40 wide gives 80 + 32 = 112.
    EXPECT_FLOAT_EQ(chip_width(f, "Drums", s), label(f, "Drums", s).width() * s + 16 * s);
    // The widest name sits in the middle, so measuring just the first or last one would fail.
    const std::string names[] = {"A", "Much wider label", "Mid"};
    EXPECT_FLOAT_EQ(dropdown_width(f, names, s), label(f, names[1], s).width() * s);
    const TextField empty;
    EXPECT_FLOAT_EQ(chip_field_width(f, empty, std::nullopt, 60, s), 120.0f) << "the minimum";
    // The minimum of 10 is kept low so that the text decides both widths; with a large one they
    // would be equal and the prefix would not show.
    const TextField text("a very long tag name indeed");
    const float prefixed = chip_field_width(f, text, "#", 10, s);
    EXPECT_GT(prefixed, chip_field_width(f, text, std::nullopt, 10, s));
}

TEST(ChromeDrawers, FieldsHeadersAndTheirRectangles) {
    auto& f = fonts();
    const vantel::theme::Theme theme;
    const vantel::graphics::Rect box{10, 20, 200, 24};
    std::optional<FieldDrawn> drawn;
    elements_of(
        [&](auto& g) { drawn = draw_field(g, 1, theme, f, TextField{}, "Search", "", box, false, false, false, 1); });
    EXPECT_EQ(drawn->clear, std::nullopt) << "no clear button on an empty field";
    elements_of([&](auto& g) {
        drawn = draw_field(g, 1, theme, f, TextField("osc"), "Search", "3 / 40", box, false, false, true, 1);
    });
    // Stops the test here if there is no rectangle, since reading an empty optional is undefined.
    ASSERT_TRUE(drawn->clear);
    // The box ends at x 210, so the 16 wide button leaves 6 to its right, and (24 - 16) / 2 = 4
    // centres it below y 20.
    EXPECT_EQ(*drawn->clear, (vantel::graphics::Rect{188, 24, 16, 16}));

    // Only the inactive flag differs between the two calls, so the difference in elements comes
    // from it alone.
    const auto well = [&](bool inactive) {
        return elements_of([&](auto& g) { draw_field_well(g, 1, theme, f, TextField{}, "", box, false, inactive, 1); });
    };
    EXPECT_LT(well(true), well(false)) << "an inactive field draws no border";

    const auto header = [&](std::uint8_t chevron) {
        return elements_of([&](auto& g) {
            // With neither icon nor title, the chevron is all that can add elements. The returned
            // rectangle is the same for each chevron value, even when nothing is drawn.
            const auto r = draw_section_header(g, 1, theme, std::nullopt, nullptr, 0, 200, 10, 8, chevron, 1, 1);
            EXPECT_EQ(r, (vantel::graphics::Rect{0, 10, 200, 24}));
        });
    };
    EXPECT_EQ(header(2), 0u) << "chevron 2 draws none";
    EXPECT_GT(header(0), 0u);
    EXPECT_GT(header(1), 0u);

    elements_of([&](auto& g) {
        const auto block = label(f, "Tag", 1);
        const auto [chip, mark] = draw_removable_chip(g, 1, theme, block, 5, 6, false, 1);
        // The chip is its label plus 28; the mark begins 18 before the right edge and is 16 wide,
        // which leaves a gap of 2.
        EXPECT_FLOAT_EQ(chip.w, block.width() + 28);
        EXPECT_EQ(mark, (vantel::graphics::Rect{chip.right() - 18, 8, 16, 16}));
        // The slot's side is scaled, 24 * 2 = 48, but its position is already in pixels and stays
        // at 3, 4.
        EXPECT_EQ(draw_icon_slot(g, 1, theme, *vantel_icons::Icon::from_name("x"), 3, 4, DiscTone::Bare, 2),
                  (vantel::graphics::Rect{3, 4, 48, 48}));
        // The y passed in is the baseline, so the rectangle starts above it by the block's own
        // baseline offset. Alignment 7 puts the right edge at x 100, alignment 1 centres the text
        // there.
        const auto right = draw_on_baseline(g, 1, block, 100, 50, 7, theme.current.muted, 1);
        EXPECT_FLOAT_EQ(right.right(), 100);
        EXPECT_FLOAT_EQ(right.y, 50 - block.baseline());
        EXPECT_FLOAT_EQ(draw_on_baseline(g, 1, block, 100, 50, 1, theme.current.muted, 1).x, 100 - block.width() / 2);
    });
}
