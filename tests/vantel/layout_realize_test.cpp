// Widget specs realised into live widgets.
#include <gtest/gtest.h>

#include <cmath>

#include "support/expect_fatal.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/size.hpp"
#include "vantel/layout/widget_spec.hpp"
#include "vantel/widgets/widget.hpp"

namespace {

using namespace vantel::layout::widget_spec;
using vantel::widgets::DisplayKindDiscriminant;
using vantel::widgets::WidgetKindDiscriminant;
using Spinner = NumberSpinnerSpec::Form;

// The offsets follow from the diameter. For variant 0 it is 48 and the ring's extent is 19.917, so
// the ring offset is 24 - 19.917 = 4.083 and the label offset 24 + 4.083 = 28.083. A centred ring
// loses its own offset, but the label keeps its place.
TEST(Realize, KnobsTakeTheirRingAndTextFromTheSizeVariant) {
    struct Case {
        std::uint8_t variant;
        bool centred;
        float radius, text, label, ring;
    } cases[] = {
        {0, false, 19.167f, 12.0f, 28.083f, 4.083f},
        {0, true, 19.167f, 12.0f, 28.083f, 0.0f},
        {2, false, 14.481f, 12.0f, 24.769f, 4.769f},
        {3, false, 12.137f, 10.0f, 23.113f, 5.113f},
    };
    for (const auto& c : cases) {
        KnobSpec s;
        // The range runs to both sides of zero, which goes with the bipolar flag checked below.
        s.range = {-1.0f, 1.0f};
        s.ring_centred = c.centred;
        const auto kind = WidgetSpec{s}.realize(c.variant, 0, 0, nullptr);
        const auto* k = kind.get_if<vantel::widgets::knob::RotaryKnob>();
        ASSERT_NE(k, nullptr);
        // The unary plus promotes the 8-bit variant to int, so a failure prints a number and not a
        // character.
        EXPECT_NEAR(k->radius, c.radius, 1e-3f) << +c.variant;
        EXPECT_EQ(k->text_size, c.text);
        EXPECT_NEAR(k->label_offset, c.label, 1e-3f);
        EXPECT_NEAR(k->ring_offset, c.ring, 1e-3f);
        EXPECT_TRUE(k->bipolar);
        // The ring plus half its stroke is the layout's extent radius.
        EXPECT_NEAR(k->radius + 0.75f,
                    vantel::layout::size::knob_extent_radius(vantel::layout::size::diameter(c.variant)), 1e-4f);
    }
}

// These declarations are refused when realised, not when filled in, so a spec can hold a bad range
// until then. The start is tested before the end: {0.5, 0} passes the first test and fails the
// second, while {0, 0} breaks both rules and reports the start.
TEST(Realize, BrokenDeclarationsStopAtRealisation) {
    KnobSpec log;
    log.mode = KnobMode::Log;
    log.range = {0.0f, 1.0f};
    EXPECT_NO_FATAL_FAILURE(WidgetSpec{log}.realize(0, 0, 0, nullptr));
    log.range = {0.5f, 0.0f};
    EXPECT_FATAL(WidgetSpec{log}.realize(0, 0, 0, nullptr), "assertion failed: range.end > 0.0");
    log.range = {0.0f, 0.0f};
    EXPECT_FATAL(WidgetSpec{log}.realize(0, 0, 0, nullptr),
                 "assertion failed: range.start > 0.0 || (range.start == 0.0 && (range.end > range.start))");

    CycleSelectorSpec sel;
    sel.labels = {"a", "b", "c"};
    sel.pictures = std::vector<IconId>{1, 2};
    EXPECT_FATAL(WidgetSpec{sel}.realize(0, 36, 13, nullptr), "one picture per choice: 2 pictures for 3 labels");
    IconSpec icon;
    // Colours count from 0, so 19 is the first index past the 19 allowed.
    icon.colour = 19;
    EXPECT_FATAL(WidgetSpec{icon}.realize(0, 16, 16, nullptr), "an icon's colour is one of the 19 theme colours");
}

// Extents are halves: an explicit 30 x 10 button gives 15 x 5. Width and height are set in all
// three cases, so the first two also show that the Wide and Round forms ignore them. The colours
// are those of a default spec and do not change with shape or size.
TEST(Realize, ButtonsTakeTheirHalfExtentsAndBodyColours) {
    struct Case {
        ButtonSpec::Size size;
        ButtonShape shape;
        std::uint8_t variant;
        float rx, ry;
    } cases[] = {
        {ButtonSpec::Size::Wide, ButtonShape::Pad, 1, 22.0f, 11.0f},
        {ButtonSpec::Size::Square, ButtonShape::Round, 3, 20.0f, 20.0f},
        {ButtonSpec::Size::Explicit, ButtonShape::Ghost, 0, 15.0f, 5.0f},
    };
    for (const auto& c : cases) {
        ButtonSpec s;
        s.size = c.size;
        s.shape = c.shape;
        s.width = 30.0f;
        s.height = 10.0f;
        const auto b = s.build(c.variant);
        EXPECT_EQ(b.half, (vantel::widgets::button::HalfExtents{c.rx, c.ry}));
        EXPECT_EQ(b.shape, c.shape);
        EXPECT_EQ(b.base_color, vantel::theme::ThemeColor::Background);
        EXPECT_EQ(b.lit_color, vantel::theme::ThemeColor::Yellow);
        EXPECT_EQ(b.lit_hover_color, vantel::theme::ThemeColor::BrightYellow);
    }
}

TEST(Realize, EverySpecBecomesItsKind) {
    using K = WidgetKindDiscriminant;
    using D = DisplayKindDiscriminant;
    struct Case {
        WidgetSpec spec;
        K kind;
        // The comparison covers both parts of the discriminant, so kinds other than Display must
        // report this default, Scope, as well.
        D display = D::Scope;
    } cases[] = {
        {KnobSpec{}, K::Knob},
        {TitleSpec{"t"}, K::Title},
        {ButtonSpec{}, K::Button},
        {CycleSelectorSpec{std::nullopt, {"a", "b"}}, K::CycleSelector},
        {MachineSpec{}, K::Machine},
        {FaderSpec{}, K::Fader},
        {IconSpec{}, K::Icon},
        {LedSpec{}, K::Led},
        {MultiLedSpec{}, K::MultiLed},
        {SliderBankSpec{8}, K::Display, D::SliderBank},
        {SpectrumSpec{}, K::Display, D::Spectrum},
        {ClipperSpec{}, K::Display, D::ClipperDisplay},
        {EnvelopeSpec{1, {}}, K::Display, D::EnvelopeDisplay},
        {ScopeSpec{}, K::Display, D::Scope},
        {SamplerSpec{}, K::Display, D::Sampler},
        {KeyzoneSamplerSpec{}, K::Display, D::KeyzoneSampler},
        {RollerSpec{{{"a"}}}, K::Display, D::Roller},
        {ReadoutSpec{"000"}, K::Readout},
        {RetroMsegSpec{{{}}, 1}, K::Display, D::RetroMseg},
        {NumberSpinnerSpec{}, K::NumberSpinner},
        {RangeSpec{}, K::Range},
        {SliderSpec{}, K::Slider},
        {TrackerPatternSpec{}, K::Display, D::TrackerPattern},
        {ArrangementMatrixSpec{}, K::ArrangementMatrix},
    };
    // Ties the table to the variant: a new spec type without a row here fails the count, and a row
    // in the wrong place fails the index check in the loop. New rows therefore go in at the
    // position of their alternative.
    ASSERT_EQ(std::size(cases), std::variant_size_v<WidgetSpecVariant>);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(cases[i].spec.index(), i) << "cases in variant order";
        const auto kind = cases[i].spec.realize(0, 120.0f, 60.0f, nullptr);
        EXPECT_EQ(kind.discriminant(), (vantel::widgets::Discriminant{cases[i].kind, cases[i].display})) << i;
    }
    // The spec names only the 8 lanes; the display takes its 120 x 60 from the size handed to
    // realize.
    const auto bank = WidgetSpec{SliderBankSpec{8}}.realize(0, 120.0f, 60.0f, nullptr);
    const auto* kind = bank.get_if<vantel::widgets::display::DisplayKind>();
    ASSERT_NE(kind, nullptr);
    const auto* d = std::get_if<vantel::widgets::slider_bank::SliderBank>(&kind->v);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->lanes, 8);
    EXPECT_EQ(d->width, 120.0f);
    EXPECT_EQ(d->height, 60.0f);
    const auto multi = WidgetSpec{MultiLedSpec{}}.realize(0, 50.0f, 20.0f, nullptr);
    EXPECT_EQ(multi.get_if<vantel::widgets::multi_led::MultiLed>()->width, 50.0f);
}

TEST(Realize, FadersTakeTheirScaleFromTheMinimum) {
    using vantel::widgets::fader::Fader;
    using vantel::widgets::fader::FaderScale;
    FaderSpec console;
    console.min = 0.0f;
    console.max = 1.0f;
    const auto c = WidgetSpec{console}.realize(0, 8, 100, nullptr);
    EXPECT_EQ(c.get_if<Fader>()->scale, FaderScale::Console);
    FaderSpec db = console;
    db.min = 0.001f;
    const auto d = WidgetSpec{db}.realize(0, 8, 100, nullptr);
    ASSERT_EQ(d.get_if<Fader>()->scale, FaderScale::Decibel);
    EXPECT_NEAR(d.get_if<Fader>()->travel_of_db(-60.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(d.get_if<Fader>()->travel_of_db(0.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(d.get_if<Fader>()->travel_of_db(-30.0f), 0.5f, 1e-5f);
}

TEST(Realize, DecimalSpinnersMeasureTheirWidestTextInTheLightMonoFace) {
    vantel::fonts::Fonts fonts;
    NumberSpinnerSpec s;
    s.form = Spinner{vantel_panel_decl::decl::SlotControl::Spinner::Decimal{2, 0.01f, 0.1f, 12.0f}};
    s.min = -1.0f;
    s.max = 0.5f;
    // The result holds width, height and text size. The width is that of the wider limit's text,
    // here "-1.00" with its sign, rounded up; the height is 1.1 x 12 = 13.2, rounded up to 14.
    const auto measured = s.measure_decimal(fonts);
    const float wide = fonts.layout_with_tracking_uncached("Iosevka", 300, "-1.00", 12.0f, 1.0f, 0.1f).width();
    EXPECT_EQ(measured[0], std::ceil(wide));
    EXPECT_EQ(measured[1], std::ceil(1.1f * 12.0f));
    EXPECT_EQ(measured[2], 12.0f);
    s.min = 0.0f;
    s.max = 0.25f;
    // The range ends at 0.25, yet "1.00" can serve as the yardstick: in a monospaced face two
    // texts of four characters are equally wide.
    const float one = fonts.layout_with_tracking_uncached("Iosevka", 300, "1.00", 12.0f, 1.0f, 0.1f).width();
    EXPECT_EQ(s.measure_decimal(fonts)[0], std::ceil(one));
    // The width depends on the decimal form's digits and text size, so a hex form is refused
    // instead of measured.
    s.form = Spinner{vantel_panel_decl::decl::SlotControl::Spinner::HexU16{}};
    EXPECT_FATAL(s.measure_decimal(fonts), "measure_decimal called on a hex spinner");
}

}  // namespace
