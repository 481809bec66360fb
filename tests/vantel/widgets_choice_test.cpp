// Cycle selectors (index reading, drags, steps, opens, the scale) and number spinners (forms,
// measuring, stepping, writing, the 20-pixel drag rule and the arrows).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "support/alloc_count.hpp"
#include "support/expect_fatal.hpp"
#include "support/fonts.hpp"
#include "vantel/config/config.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/cycle_selector.hpp"
#include "vantel/widgets/fader.hpp"
#include "vantel/widgets/meter.hpp"
#include "vantel/widgets/number_spinner.hpp"
#include "vantel/widgets/random.hpp"
#include "vantel/widgets/range.hpp"
#include "vantel/widgets/slider.hpp"

using namespace vantel::widgets;
using cycle_selector::CycleSelector;
using cycle_selector::IndexStep;
using number_spinner::DragZone;
using number_spinner::NumberSpinner;
using number_spinner::SpinnerDrag;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using Spinner = vantel_panel_decl::decl::SlotControl::Spinner;
namespace cmd = vantel::graphics::cmd;

namespace {

// NaN compares unequal even to itself, so the cases that use it check whether a step happened or
// what text is shown, and not the value that comes back.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }

// Builds a selector with n labels "c0", "c1" and so on, without pictures and not quiet. Its
// default index is 1, which the test of open relies on; n must therefore be at least 2 for that
// default to be a choice.
CycleSelector selector(std::size_t n, bool locked = false) {
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < n; ++i) labels.push_back("c" + std::to_string(i));
    return CycleSelector(std::move(labels), std::nullopt, {36.0f, 13.0f}, 1, ParamId{4}, false, locked);
}

// Hands over the shared fonts, so that decimal and count spinners are measured with real glyphs.
// The default size matters to the captioned form, whose arrows are placed from a width of 40.
NumberSpinner spinner(Spinner::Form form, float min, float max, std::array<float, 2> size = {40.0f, 38.0f}) {
    return NumberSpinner(std::move(form), ParamId{2}, min, max, size, &fonts());
}

// A primary step is ten times a secondary one, so the same drag or step count shows which of the
// two was used.
const Spinner::Decimal kTenths{.decimals = 2, .primary_step = 0.1f, .secondary_step = 0.01f, .font_size = 16.0f};

}  // namespace

TEST(CycleSelector, AStoredIndexPastTheLastChoiceReadsAsTheLast) {
    const CycleSelector s = selector(4);
    EXPECT_EQ(s.index_of(ParamValue::U8{2}), 2u);
    // Four choices end at index 3, so a stored 9 reads as 3. The step below starts from that 3 and
    // lands on 2; stepping from the raw 9 would give 8 and look stuck to the user.
    EXPECT_EQ(s.index_of(ParamValue::U8{9}), 3u);
    EXPECT_EQ(s.step(s.index_of(ParamValue::U8{9}), -1), (IndexStep{true, 2}));
    EXPECT_FATAL(s.index_of(ParamValue::U16{3}), "a selector reads an index, not U16(3)");
}

// A drag works on d = index + residual - dy / 20, so moving up raises the index. The new index is
// d rounded and held within the choices, and what rounding left over becomes the next residual. At
// a bound the leftover is dropped.
TEST(CycleSelector, DragsStepEveryTwentyPixelsAndCarryTheFraction) {
    const CycleSelector s = selector(6);
    const CycleSelector locked = selector(6, true);
    struct Case {
        const CycleSelector* s;
        std::size_t index;
        // The residual is in steps, not pixels, unlike the spinner's rest further down.
        float residual, dy;
        IndexStep want;
        float residual_after;
    };
    // The second case goes on from the first: 4 - 0.5 + 4 / 20 = 3.7 rounds to 4 again, so nothing
    // changes and -0.3 is carried. In the fourth, 5 + 0.25 + 3 = 8.25 is held at 5 and the 3.25
    // beyond it is lost, so dragging back responds at once.
    const Case cases[] = {
        {&s, 3, 0.0f, -10.0f, {true, 4}, -0.5f},  // d = 3.5 rounds up, the half carried
        {&s, 4, -0.5f, -4.0f, {false, 4}, -0.3f}, {&s, 3, 0.0f, 40.0f, {true, 1}, 0.0f},
        {&s, 5, 0.25f, -60.0f, {false, 5}, 0.0f},  // clamped at the last choice
        {&s, 0, 0.0f, 30.0f, {false, 0}, 0.0f},   {&locked, 3, 0.0f, -40.0f, {false, 3}, 0.0f},
    };
    for (const Case& c : cases) {
        // handle_mouse_delta updates the residual in place, so it gets a copy and the const case
        // keeps its starting value for the messages.
        float residual = c.residual;
        EXPECT_EQ(c.s->handle_mouse_delta(c.index, residual, 0.0f, c.dy), c.want) << c.index << " " << c.dy;
        EXPECT_NEAR(residual, c.residual_after, 1e-6f) << c.index << " " << c.dy;
    }
    // Steps past an end are held there, and the flag tells whether the index moved: 4 + 3 stops at
    // 5 and reports a change, while 0 - 1 stays at 0 and reports none.
    EXPECT_EQ(s.step(4, 3), (IndexStep{true, 5}));
    EXPECT_EQ(s.step(0, -1), (IndexStep{false, 0}));
    EXPECT_EQ(locked.step(2, 1), (IndexStep{false, 2}));
}

// Mode 1 draws a random choice, while 0 and 2 return the default index. The lock stops drags and
// steps but not open, hence the run over both settings.
TEST(CycleSelector, OpenDrawsEveryChoiceButNeverPastTheLast) {
    for (bool locked : {false, true}) {
        const CycleSelector s = selector(4, locked);
        // The fixed seed makes the draws the same on each run, so the set below cannot change from
        // one run to the next.
        random::Random rng(11);
        std::set<std::size_t> seen;
        // Collecting into a set catches both errors at once: a choice that is not drawn is absent,
        // and an index of 4 would be a fifth member.
        for (int i = 0; i < 400; ++i) seen.insert(s.open(1, rng));
        EXPECT_EQ(seen, (std::set<std::size_t>{0, 1, 2, 3}));
        EXPECT_EQ(s.open(0, rng), 1u);
        EXPECT_EQ(s.open(2, rng), 1u);
    }
}

TEST(CycleSelector, TheOutlineShowsWhereTheBoxSaysSomething) {
    const vantel::theme::Theme theme;
    const auto& c = theme.current;
    std::vector<std::string> labels{"A", "B", "C"};
    // The default index is 0 here, so a quiet selector shows no outline at 0 and a faint one at 2.
    // The last two flags are quiet and locked.
    CycleSelector quiet(labels, std::nullopt, {36, 13}, 0, ParamId{1}, true, false);
    CycleSelector locked(labels, std::nullopt, {36, 13}, 0, ParamId{1}, false, true);
    // The lookup is dereferenced without a test, so the name must stay in the icon set. One icon
    // is given for each of the three labels.
    const auto wave = *vantel_icons::Icon::from_name("wave-sine");
    CycleSelector pictured(labels, std::vector{wave, wave, wave}, {16, 16}, 0, ParamId{1}, false, false);
    struct Case {
        const char* what;
        CycleSelector* s;
        std::size_t index;
        bool hovered, held;
        // Empty means that no stroke at all may be drawn, not that its colour is ignored.
        std::optional<vantel::graphics::Color> outline;
    };
    const Case cases[] = {
        {"quiet at its default", &quiet, 0, false, false, std::nullopt},
        {"quiet at its default, hovered", &quiet, 0, true, false, c.foreground},
        {"quiet elsewhere", &quiet, 2, false, false, c.surface_high},
        {"locked, dimmed even when hovered", &locked, 1, true, false, c.surface_mid},
        {"a picture not held", &pictured, 1, true, false, std::nullopt},
        {"a picture held", &pictured, 1, false, true, c.foreground},
    };
    for (const Case& k : cases) {
        // A new scene for each case keeps the strokes of earlier cases out of the count.
        vantel::elevation::ShadowRenderer shadows;
        vantel::graphics::Scene scene;
        vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 100.0f, 100.0f);
        k.s->draw(g, 50, 50, fonts(), theme, k.index, k.hovered, k.held);
        std::vector<vantel::graphics::Color> strokes;
        // std::get throws if the brush holds something other than a plain colour, so an outline
        // drawn with another kind of brush fails the test as well.
        for (const auto& command : scene.commands())
            if (const auto* st = std::get_if<cmd::Stroke>(&command))
                strokes.push_back(std::get<vantel::graphics::Color>(st->brush));
        // An ASSERT and not an EXPECT, because strokes[0] is read next and needs the one stroke to
        // exist.
        ASSERT_EQ(strokes.size(), k.outline ? 1u : 0u) << k.what;
        if (k.outline) {
            EXPECT_EQ(strokes[0], *k.outline) << k.what;
        }
    }
}

TEST(CycleSelector, TheScaleShowsClearRowsWholeAndFadesTheNext) {
    // With 2 clear rows and 3 fading ones the alpha at distance d is 1 up to d = 2 and then 1 - (d
    // - 2) / 3: distance 3 gives 2/3, distance 4 gives 1/3 and distance 5 gives 0.
    const float want[] = {1.0f, 1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f};
    for (int d = 1; d <= 5; ++d)
        EXPECT_NEAR(cycle_selector::scale_alpha(static_cast<float>(d), 2, 3), want[d - 1], 1e-6f) << d;

    // Held at index 2 of 8: two rows above, five below, each side inside its own clip, and
    // the labels drawn before their clip pops even inside an open text batch.
    CycleSelector s = selector(8);
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Scene scene;
    vantel::fonts::TextBatch batch;
    const vantel::fonts::TextSettings settings;
    vantel::surface::ScaledGraphics g(scene, shadows, 2.0f, 200.0f, 200.0f);
    g.set_text(batch, settings);
    const vantel::theme::Theme theme;
    const vantel::config::SelectorScale look;
    g.batch_text([&](vantel::surface::ScaledGraphics& in) { s.draw_scale(in, 50, 50, fonts(), theme, look, 2, 0.0f); });

    // The command stream is replayed to see which clip each label was drawn under: a PushClip
    // starts a new side, a PopClip ends it, and a glyph run counts for the side that is open. A
    // run after the pop would mean that the outer text batch had held the labels back too long.
    std::vector<std::vector<float>> sides;
    bool open = false;
    for (const auto& c : scene.commands()) {
        if (std::holds_alternative<cmd::PushClip>(c)) {
            sides.emplace_back();
            open = true;
        } else if (std::holds_alternative<cmd::PopClip>(c)) {
            open = false;
        } else if (const auto* run = std::get_if<cmd::GlyphRun>(&c)) {
            ASSERT_TRUE(open) << "a label escaped its clip";
            // Dividing by the theme's own alpha leaves just the fade, so the test holds for a
            // foreground that is not fully opaque.
            sides.back().push_back(run->color.a / theme.current.foreground.a);
        }
    }
    // The sides are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_EQ(sides[0].size(), 2u) << "choices 0 and 1";
    ASSERT_EQ(sides[1].size(), 4u) << "choices 3 to 6; 7 has faded out";
    // Entry i of the lower side is choice 3 + i, at distance 1 + i from the held index 2. So [1]
    // is choice 4, the last clear row, and [3] is choice 6 at distance 4, with alpha 1/3.
    EXPECT_NEAR(sides[1][1], 1.0f, 1e-5f);
    EXPECT_NEAR(sides[1][2], 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(sides[1][3], 1.0f / 3.0f, 1e-5f);
}

TEST(NumberSpinner, DecimalAndCountSpinnersMeasureTheirWidestText) {
    struct Case {
        Spinner::Form form;
        float min, max;
        const char* widest;
    };
    // The sign makes "-1.00" wider than "0.50". A range of 0 to 0.25 still measures "1.00", and a
    // count is limited to what a U16 can hold, so a maximum of 1e9 measures "65535".
    const Case cases[] = {
        {kTenths, -1.0f, 0.5f, "-1.00"},
        {kTenths, 0.0f, 0.25f, "1.00"},
        {Spinner::Count{.font_size = 12.0f}, 0.0f, 300.0f, "300"},
        {Spinner::Count{.font_size = 12.0f}, 0.0f, 1e9f, "65535"},
    };
    for (const Case& c : cases) {
        const auto w = number_spinner::widest_text(c.form, c.min, c.max);
        ASSERT_TRUE(w.has_value());
        EXPECT_EQ(w->text, c.widest);
        const auto m = number_spinner::measure_decimal(c.form, c.min, c.max, fonts());
        const float size = w->font_size;
        // The measurement holds width, height and font size in that order. At size 16 the height
        // is 17.6 rounded up to 18, and at 12 it is 13.2 rounded up to 14.
        EXPECT_EQ((*m)[1], std::ceil(1.1f * size));
        EXPECT_EQ((*m)[2], size);
        EXPECT_GT((*m)[0], 0.0f);
        // The estimate needs no fonts: it takes half the font size per character. "-1.00" at size
        // 16 gives 5 * 16 / 2 = 40.
        EXPECT_EQ((*number_spinner::estimate_decimal(c.form, c.min, c.max))[0],
                  std::ceil(static_cast<float>(std::string(c.widest).size()) * size / 2.0f));
    }
    // The hex and index forms have no text to measure and answer with an empty optional, so a
    // caller must test the result before using it.
    EXPECT_FALSE(number_spinner::widest_text(Spinner::HexU16{}, 0, 10));
    EXPECT_FALSE(number_spinner::measure_decimal(Spinner::IndexU16{}, 0, 10, fonts()));
}

TEST(NumberSpinner, EachFormTakesItsSizeAndWholeNumberRange) {
    // The size of 1 by 1 is passed to show that it is ignored in favour of the form's own 48 by
    // 18. The range is cut to what a U16 can store.
    const NumberSpinner hex = spinner(Spinner::HexU16{}, -5.0f, 70000.5f, {1, 1});
    EXPECT_EQ(hex.size(), (std::array<float, 2>{48, 18}));
    EXPECT_EQ(hex.min(), 0.0f);
    EXPECT_EQ(hex.max(), 65535.0f);
    EXPECT_EQ(spinner(Spinner::IndexU16{}, 0.0f, 9.7f, {1, 1}).max(), 9.0f) << "truncated";
    EXPECT_EQ(spinner(Spinner::IndexU16{}, 0.0f, 9.0f, {1, 1}).size(), (std::array<float, 2>{36, 13}));
    EXPECT_EQ(spinner(Spinner::CaptionedHexU16{"Pos"}, 0.0f, 9.0f).size(), (std::array<float, 2>{40, 38}));
    // A count rounds its bounds, 0.6 to 1 and 299.5 to 300, whereas the index form above truncates
    // 9.7 to 9. Using one rule for both would shift a range by one.
    const NumberSpinner count = spinner(Spinner::Count{}, 0.6f, 299.5f);
    EXPECT_EQ(count.min(), 1.0f) << "rounded first";
    EXPECT_EQ(count.max(), 300.0f);
    // A decimal keeps its fractional bounds as given, but takes its height from the font and not
    // from the 38 that the helper passes.
    const NumberSpinner dec = spinner(kTenths, -0.55f, 0.55f);
    EXPECT_EQ(dec.min(), -0.55f);
    EXPECT_EQ(dec.size()[1], std::ceil(1.1f * 16.0f));
    // Built without the helper, because the helper supplies fonts. The widest text "-1.00" has 5
    // characters, which gives 40.
    EXPECT_EQ(NumberSpinner(kTenths, ParamId{1}, -1, 1, {0, 0}, nullptr).size()[0], std::ceil(5 * 16.0f / 2.0f))
        << "estimated without fonts";
}

TEST(NumberSpinner, StepsWritesAndReadsByForm) {
    const NumberSpinner dec = spinner(kTenths, -1.0f, 1.0f);
    const NumberSpinner index = spinner(Spinner::IndexU16{}, 0.0f, 100.0f);
    // step_value returns whether the value changed and the value itself. At the upper bound a step
    // up changes nothing, so the caller has nothing to write.
    EXPECT_EQ(dec.step_value(1.0f, 1, false), (std::pair<bool, float>{false, 1.0f}));
    // The last argument selects the secondary step: 0.5 - 3 * 0.01 = 0.47. With the primary step
    // it would be 0.2.
    const auto fine = dec.step_value(0.5f, -3, true);
    EXPECT_TRUE(fine.first);
    EXPECT_NEAR(fine.second, 0.47f, 1e-6f);
    // 30 primary steps add 3, and the result is held at the maximum of 1; that still counts as a
    // change, since the value was 0.5.
    EXPECT_EQ(dec.step_value(0.5f, 30, false), (std::pair<bool, float>{true, 1.0f}));
    EXPECT_EQ(index.step_value(7.0f, 2, true), (std::pair<bool, float>{true, 9.0f})) << "every other form steps by 1";
    EXPECT_FALSE(dec.step_value(kNaN, 1, false).first);

    EXPECT_EQ(dec.written(0.25f), ParamValue(ParamValue::F32{0.25f}));
    // Non-decimal forms are stored as U16 after rounding, so 3.6 becomes 4. The next line shows
    // that written limits to the U16 range and not to this spinner's maximum of 100; holding a
    // value in range is the work of step_value.
    EXPECT_EQ(index.written(3.6f), ParamValue(ParamValue::U16{4}));
    EXPECT_EQ(index.written(70000.0f), ParamValue(ParamValue::U16{65535}));
    EXPECT_EQ(dec.value_of(ParamValue::F32{0.5f}), 0.5f);
    EXPECT_EQ(index.value_of(ParamValue::U16{12}), 12.0f);
    EXPECT_FATAL(
        dec.value_of(ParamValue::U16{3}),
        "a Decimal { decimals: 2, primary_step: 0.1, secondary_step: 0.01, font_size: 16.0 } spinner reads U16(3)");
    EXPECT_FATAL(index.value_of(ParamValue::F32{1.0f}), "a IndexU16 spinner reads F32(1.0)");

    NumberSpinner inverted = spinner(kTenths, 0.0f, 1.0f);
    // set_range takes the reversed bounds without complaint, and the fatal check comes at the next
    // step. Code that sets a range must therefore keep min at or below max itself.
    inverted.set_range(1.0f, 0.0f);
    EXPECT_FATAL(inverted.step_value(0.5f, 1, false), "min > max, or either was NaN. min = 1.0, max = 0.0");
}

TEST(NumberSpinner, TheTextShowsTheFormAndTheDisplayMap) {
    NumberSpinner cap = spinner(Spinner::CaptionedHexU16{"Pos"}, 0.0f, 255.0f);
    // 171 is AB in hexadecimal, shown without a prefix. Below, 10 shows as "0A", padded to two
    // digits.
    EXPECT_EQ(cap.text_of(171.0f), "AB");
    // The map is indexed by the value: 0 shows its entry 1F, 1 finds an empty entry, and 2 lies
    // past the end of the two entries.
    cap.set_display_map(std::vector<std::optional<std::uint16_t>>{0x1f, std::nullopt});
    EXPECT_EQ(cap.text_of(0.0f), "1F");
    EXPECT_EQ(cap.text_of(1.0f), "--") << "an empty entry";
    EXPECT_EQ(cap.text_of(2.0f), "--") << "no entry";
    EXPECT_EQ(spinner(Spinner::HexU16{}, 0, 255).text_of(10.0f), "0A");
    // The text rounds as written does, so the number shown for 3.6 is also the number that would
    // be stored.
    EXPECT_EQ(spinner(Spinner::IndexU16{}, 0, 255).text_of(3.6f), "4");
    EXPECT_EQ(spinner(kTenths, -1, 1).text_of(-1.0f), "-1.00");
    EXPECT_EQ(spinner(kTenths, -1, 1).text_of(kNaN), "-1.00") << "a stored NaN shows the minimum";
    EXPECT_EQ(spinner(Spinner::Count{}, 0, 300).text_of(300.0f), "300");
}

// Here the rest is in pixels. The travel is taken upwards from the rest, whole twenties become
// steps and the remainder is kept. Part steps are cut off and not rounded as in the selector: 19
// pixels give no step, where the selector would already have moved at 10.
TEST(NumberSpinner, DragsStepEveryTwentyPixelsAndDropTheRestAtABound) {
    const NumberSpinner dec = spinner(kTenths, -1.0f, 1.0f);
    struct Case {
        DragZone zone;
        float value, rest, travel;
        std::optional<float> want;
        float rest_after;
    };
    // First case: 45 pixels up are two steps of 0.1 with 5 left. Fourth: 41 down are two steps
    // back with -1 left. In the sixth, 12 + 5 = 17 is short of a step, yet the rest goes because
    // the value already sits at its bound. A NaN value returns nothing and leaves the rest
    // untouched.
    const Case cases[] = {
        {DragZone::Primary, 0.0f, 0.0f, -45.0f, 0.2f, 5.0f},
        {DragZone::Secondary, 0.0f, 0.0f, -45.0f, 0.02f, 5.0f},
        {DragZone::Primary, 0.0f, 5.0f, -14.0f, std::nullopt, 19.0f},
        {DragZone::Primary, 0.0f, 0.0f, 41.0f, -0.2f, -1.0f},
        {DragZone::Primary, 0.95f, 0.0f, -30.0f, 1.0f, 0.0f},  // reached the top: the rest goes
        {DragZone::Primary, 1.0f, 12.0f, -5.0f, std::nullopt, 0.0f},
        {DragZone::Primary, -1.0f, 0.0f, 10.0f, std::nullopt, 0.0f},
        {DragZone::Primary, kNaN, 3.0f, -45.0f, std::nullopt, 3.0f},
    };
    for (const Case& c : cases) {
        SpinnerDrag drag{c.zone, c.rest};
        const auto got = drag.apply(dec, c.value, c.travel);
        // Checks that both are present or both empty before either is dereferenced; the rest is
        // compared in both cases, since a drag that writes nothing still changes it.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.value << " " << c.travel;
        if (got) {
            EXPECT_NEAR(*got, *c.want, 1e-6f) << c.value << " " << c.travel;
        }
        EXPECT_FLOAT_EQ(drag.rest, c.rest_after) << c.value << " " << c.travel;
    }
}

TEST(NumberSpinner, CaptionedArrowsSitThirteenInsideEitherEnd) {
    const NumberSpinner cap = spinner(Spinner::CaptionedHexU16{"Pos"}, 0.0f, 65535.0f);
    // Positions are measured from the centre, so a width of 40 puts the ends at -20 and 20. The
    // left arrow reaches to -7 inclusive, and one pixel further in, at -6, the press is a drag.
    EXPECT_EQ(cap.arrow_at(-20.0f + 13.0f), -1);
    EXPECT_EQ(cap.arrow_at(-20.0f + 14.0f), std::nullopt) << "a drag instead";
    EXPECT_EQ(cap.arrow_at(20.0f - 13.0f), 1);
    EXPECT_EQ(cap.arrow_at(0.0f), std::nullopt);
    EXPECT_EQ(cap.step_value(65535.0f, 1, false).first, false) << "at the top an arrow writes nothing";
    EXPECT_EQ(spinner(Spinner::HexU16{}, 0, 10).arrow_at(-24.0f), std::nullopt) << "only a captioned one has arrows";

    // On a decimal spinner the right half, including the centre itself, drags by the secondary
    // step and the left half by the primary one. A count has no finer step, so its right side is
    // primary too.
    EXPECT_EQ(spinner(kTenths, -1, 1).zone_at(0.0f), DragZone::Secondary);
    EXPECT_EQ(spinner(kTenths, -1, 1).zone_at(-0.5f), DragZone::Primary);
    EXPECT_EQ(spinner(Spinner::Count{}, 0, 9).zone_at(5.0f), DragZone::Primary);
}

// Draws the same frame twice and counts allocations during the second. The widgets, labels and
// containers are set up beforehand, so what is counted is the drawing alone.
TEST(Controls, ASteadyFrameDrawsThemWithoutAllocating) {
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Scene scene;
    vantel::fonts::TextBatch batch;
    const vantel::fonts::TextSettings settings;
    const vantel::theme::Theme theme;
    const vantel::config::SelectorScale look;
    const fader::Fader f = fader::Fader::build(ParamId{1}, 12.0f, 80.0f, 0.0f, 1.0f, 1.0f);
    const meter::LevelMeter m;
    const slider::Slider sl{.width = 80.0f, .height = 8.0f, .min = -1.0f, .max = 1.0f, .resets_to_zero = true};
    const range::Range r{.width = 80.0f, .height = 8.0f, .min = 0.0f, .max = 1.0f};
    CycleSelector sel = selector(8);
    std::vector<NumberSpinner> spinners;
    spinners.push_back(spinner(Spinner::HexU16{}, 0, 255));
    spinners.push_back(spinner(Spinner::CaptionedHexU16{"Pos"}, 0, 255));
    spinners.push_back(spinner(Spinner::IndexU16{}, 0, 255));
    spinners.push_back(spinner(kTenths, -1, 1));
    spinners.push_back(spinner(Spinner::Count{}, 0, 300));
    spinners[1].set_display_map(std::vector<std::optional<std::uint16_t>>{3, std::nullopt});
    // Resets the scene and keeps using it along with the text batch and shadow renderer, so
    // storage they gained in one frame can serve the next.
    const auto frame = [&] {
        scene.reset();
        vantel::surface::ScaledGraphics g(scene, shadows, 2.0f, 400.0f, 400.0f);
        g.set_text(batch, settings);
        g.batch_text([&](vantel::surface::ScaledGraphics& s) {
            f.draw(s, 10, 50, theme, 0.5f, m, true);
            sl.draw(s, 60, 20, theme, -0.25f, true);
            r.draw(s, 60, 40, theme, 0.25f, 0.75f, 0.5f, true);
            sel.draw(s, 60, 80, fonts(), theme, 3, true, true);
            sel.draw_scale(s, 60, 80, fonts(), theme, look, 3, 0.25f);
            float y = 120;
            // By reference, since copying a spinner with its caption and display map could
            // allocate inside the counted frame.
            for (NumberSpinner& n : spinners) {
                n.draw(s, 60, y, fonts(), theme, true, 2.0f, 1.0f, number_spinner::ZoneShown::None);
                y += 40;
            }
        });
    };
    // This uncounted frame lets buffers and caches reach their working size. The guard is made
    // after it; made before, it would count that growth as well.
    frame();
    vantel_test_support::AllocationGuard guard;
    frame();
    EXPECT_EQ(guard.allocations(), 0u);
}
