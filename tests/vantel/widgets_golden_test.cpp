// Lamps, LED grids, text fields, a title and a readout drawn against the PNGs under tests/golden/.
#include <gtest/gtest.h>

#include <string>

#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "support/widget_picture.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/field.hpp"
#include "vantel/widgets/led.hpp"
#include "vantel/widgets/led_bank.hpp"
#include "vantel/widgets/multi_led.hpp"
#include "vantel/widgets/readout.hpp"
#include "vantel/widgets/text_field.hpp"
#include "vantel/widgets/title.hpp"

using namespace vantel::widgets;
using vantel::surface::ScaledGraphics;

namespace {

// A bank whose row of n lamps is part lit, part fading.
led_bank::LedBank row_of(std::size_t n) {
    led_bank::LedBank bank;
    bank.size_row(n);
    std::array<std::uint64_t, 4> lit{};
    // Lamp i is bit i % 64 of word i / 64, so the four words hold at most 256 lamps. With n = 16
    // this lights 0, 3, 6, 9, 12 and 15.
    for (std::size_t i = 0; i < n; i += 3) lit[i / 64] |= std::uint64_t{1} << (i % 64);
    bank.report_row(lit);
    // Service this report before the next one, so that the bank has lit lamps that can then go
    // out.
    bank.service(1.0f, {});
    for (std::size_t i = 0; i < n; i += 3) lit[i / 64] &= ~(std::uint64_t{1} << (i % 64));
    // Every third lamp was just cleared and every sixth is set again: with n = 16, lamps 0, 6 and
    // 12 stay lit while 3, 9 and 15 fade. With n = 3 only lamp 0 was ever lit, and it stays lit.
    for (std::size_t i = 0; i < n; i += 6) lit[i / 64] |= std::uint64_t{1} << (i % 64);
    bank.report_row(lit);
    bank.service(1.0f / 16, {});  // the lamps put out are half lit
    return bank;
}

// Positions are in unscaled units on a 320 by 200 canvas, so one layout serves each scale; the raw
// field below is the exception.
vantel::graphics::Image widgets_picture(float scale) {
    vantel::fonts::Fonts& fonts = vantel::test::shared_fonts();
    vantel::test::WidgetPicture picture(320, 200, scale);
    ScaledGraphics& g = picture.g();
    const vantel::theme::Theme& theme = picture.theme();
    const auto& c = theme.current;

    // Both lamp shapes at brightness 0, 0.5 and 1.
    const float levels[] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        led::Led round{led::LedShape::Circle, 6.0f, 0.0f, 0.0f, {}, vantel::theme::ThemeColor::Red};
        round.draw(g, 20.0f + 30.0f * i, 20, theme, levels[i]);
        led::Led square{led::LedShape::RoundedSquare, 16.0f, 10.0f, 3.0f, {}, vantel::theme::ThemeColor::BrightGreen};
        square.draw(g, 180.0f + 30.0f * i, 20, theme, levels[i]);
    }

    // Grids of 3, 16 and 64 lamps, their rectangles outlined.
    const std::array<std::pair<std::size_t, vantel::graphics::Rect>, 3> grids{
        {{3, {10, 40, 40, 40}}, {16, {60, 40, 200, 20}}, {64, {60, 64, 250, 40}}}};
    for (const auto& [n, r] : grids) {
        // stroke_box takes two corners, while MultiLed takes a width and height.
        g.stroke_box(r.x, r.y, r.right(), r.bottom(), 1.0f, c.muted);
        multi_led::MultiLed{r.w, r.h}.draw(g, r.x, r.y, theme, row_of(n));
    }

    g.batch_text([&](ScaledGraphics& s) {
        // A raw field with a selection, a fitted scaled one with its caret.
        field::FieldStyle style;
        style.border = true;
        style.border_colour = c.foreground.times_alpha(0.3f);
        style.background_colour = c.surface_low;
        style.text_colour = c.foreground;
        style.selection_colour = c.blue.times_alpha(0.5f);
        style.caret_colour = c.cursor;
        style.radius = 4;
        style.padding_x = 6;
        style.size = 12;
        style.scale = scale;
        text_field::TextField selected("Filter cutoff");
        selected.place_caret(7);
        // The selection runs from 7 to 13, which is the word "cutoff".
        selected.extend_to(13);
        // This rectangle is multiplied by hand: at scale 2 it becomes 20, 232, 280, 44.
        vantel::graphics::Rect raw{10 * scale, 116 * scale, 140 * scale, 22 * scale};
        field::draw(s, fonts, selected, selected.text(), raw, style);

        text_field::TextField typing("C-4 02");
        typing.place_caret(3);
        // The same style object is changed from here on, so border, colours, radius, padding_x and
        // size carry over from the raw field. Keep these lines after its draw.
        style.background = field::Background::Fit;
        style.minimum_width = 40;
        style.padding_y = 3;
        style.scaled = true;
        style.font = field::FieldFont::Mono;
        // With style.scaled set, the rectangle stays in unscaled units.
        vantel::graphics::Rect fitted{160, 116, 60, 22};
        field::draw(s, fonts, typing, typing.text(), fitted, style);

        title::Title named("Drum bus", vantel_core::param::LayoutParamId{1}, "Bus");
        named.draw(s, 80, 165, fonts, theme);
        const auto entry = named.field_style(nullptr, theme, scale);
        text_field::TextField rename("Drum bus");
        // The title supplies both the style and the rectangle of its rename field, placed 20 units
        // lower than the title itself so both show.
        vantel::graphics::Rect at = *named.field_rect(80, 185, nullptr);
        field::draw(s, fonts, rename, rename.text(), at, entry);

        readout::Readout position("000:00:000");
        // The drawn text is one character shorter than the constructor's string, so the picture
        // also fixes where a shorter value sits.
        position.draw(s, 240, 175, fonts, theme, "12:03:250");
    });
    return picture.image();
}

}  // namespace

TEST(Golden, LampsGridsFieldsTitleAndReadout) {
    // Each scale has its own PNG, widgets_x1 and widgets_x2. The cast drops fractions, so 1.5
    // would share the name widgets_x1.
    for (float scale : {1.0f, 2.0f})
        vantel::test::expect_golden(widgets_picture(scale), "widgets_x" + std::to_string(static_cast<int>(scale)));
}
