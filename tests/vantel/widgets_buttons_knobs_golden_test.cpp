// Buttons and knobs in their states, drawn against the PNGs under tests/golden/.
#include <gtest/gtest.h>

#include <string>

#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "support/widget_picture.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/layout/widget_spec.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/widget.hpp"

using namespace vantel::widgets;
using namespace vantel::layout::widget_spec;
using vantel::surface::ScaledGraphics;
using F32 = vantel_core::param::ParamValue::F32;
using U8 = vantel_core::param::ParamValue::U8;

namespace {

// Draws the whole picture for one scale and returns its image. Positions and sizes go to the
// widgets unscaled, so one layout serves both scales; the raw rectangle further down is the
// exception and multiplies by scale itself.
vantel::graphics::Image buttons_knobs_picture(float scale) {
    vantel::fonts::Fonts& fonts = vantel::test::shared_fonts();
    vantel::test::WidgetPicture picture(400, 260, scale);
    ScaledGraphics& g = picture.g();
    const vantel::theme::Theme& theme = picture.theme();
    const auto& c = theme.current;

    g.batch_text([&](ScaledGraphics& s) {
        // Pad buttons idle, hovered, lit, lit and hovered.
        ButtonSpec pad;
        pad.label = "Mute";
        pad.size = ButtonSpec::Size::Wide;
        const led_bank::ButtonLight unlit{}, lit{1.2f, 0.25f, 1.0f};
        // The index encodes the state: its low bit is the hover and 2 or more means lit. So i = 3
        // is lit and hovered, drawn at x = 35 + 55 * 3 = 200.
        for (int i = 0; i < 4; ++i) {
            button::Button b = pad.build(0);
            b.draw(s, 35.0f + 55.0f * i, 20, fonts, theme, i >= 2, i >= 2 ? lit : unlit, i % 2 == 1, false);
        }
        // Round, ghost (plain and inverse), an icon with its name below, content-sized with an
        // icon and a second text, and a pulsing one half way through its pulse.
        ButtonSpec round;
        round.shape = ButtonShape::Round;
        round.icon_off = IconId{120};
        round.build(0).draw(s, 260, 30, fonts, theme, false, unlit, false, false);
        round.build(0).draw(s, 310, 30, fonts, theme, true, lit, true, false);
        ButtonSpec ghost;
        ghost.shape = ButtonShape::Ghost;
        ghost.label = "Sync";
        ghost.size = ButtonSpec::Size::Explicit;
        ghost.width = 40;
        ghost.height = 16;
        ghost.build(0).draw(s, 360, 20, fonts, theme, false, unlit, false, false);
        // The inverse ink is for a ghost on a lit surface.
        s.draw_raw_rect(340 * scale, 34 * scale, 380 * scale, 54 * scale, c.foreground);
        // Has to come after the rectangle, which would otherwise paint over it. The body is 40
        // wide around x = 360, so it fills the rectangle's 340 to 380 exactly; the 16 high body
        // leaves 2 above and below.
        ghost.build(0).draw(s, 360, 44, fonts, theme, true, lit, false, true);
        ButtonSpec below;
        below.name_below = true;
        below.label = "Loop";
        below.icon_off = IconId{200};
        below.size = ButtonSpec::Size::Wide;
        below.build(1).draw(s, 35, 70, fonts, theme, false, unlit, true, false);
        ButtonSpec content;
        content.sized_by_content = true;
        content.label = "Rate";
        content.icon_off = IconId{300};
        content.second_text = "1/4";
        content.build(0).draw(s, 130, 70, fonts, theme, true, lit, false, false);
        ButtonSpec pulse;
        pulse.label = "Rec";
        pulse.pulses = true;
        pulse.size = ButtonSpec::Size::Wide;
        // The last lamp number mixes the body colour between base at 0 and lit at 1, so 0.6
        // catches it in between.
        pulse.build(0).draw(s, 230, 70, fonts, theme, true, {1.2f, 0.5f, 0.6f}, false, false);

        // Knobs: idle, hovered, held, crossed, bipolar at centre and off it, ring-centred,
        // variant 3, a discrete knob held, and one swinging.
        KnobSpec k;
        k.label = "Cutoff";
        k.range = {0.0f, 1.0f};
        // The value's type must suit the spec's mode, since a mismatch is fatal when the knob
        // draws. The swing is empty except in the last call.
        const auto knob_at = [&](KnobSpec spec, std::uint8_t variant, float x, float y,
                                 vantel_core::param::ParamValue v, bool held, bool hovered,
                                 std::optional<knob::KnobSwing> swing = std::nullopt) {
            spec.build(variant).draw(s, x, y, fonts, theme, v, swing, held, hovered);
        };
        knob_at(k, 0, 30, 140, F32{0.3f}, false, false);
        knob_at(k, 0, 80, 140, F32{0.6f}, false, true);
        knob_at(k, 0, 130, 140, F32{0.9f}, true, false);
        // The variants below start as copies of k, so a difference in the picture comes from the
        // changed fields and not from a different label or range.
        KnobSpec crossed = k;
        crossed.crossed = true;
        knob_at(crossed, 0, 180, 140, F32{0.5f}, false, false);
        KnobSpec bipolar = k;
        bipolar.label = "Pan";
        // With ends at -1 and 1 the value 0 is the middle of the travel, where a bipolar knob has
        // no arc; -0.5 then shows an arc on the lower side.
        bipolar.range = {-1.0f, 1.0f};
        knob_at(bipolar, 0, 230, 140, F32{0.0f}, false, false);
        knob_at(bipolar, 0, 280, 140, F32{-0.5f}, false, true);
        KnobSpec centred = k;
        centred.ring_centred = true;
        knob_at(centred, 0, 330, 140, F32{1.0f}, false, false);
        knob_at(k, 3, 30, 210, F32{0.5f}, false, false);
        KnobSpec steps = k;
        steps.mode = KnobMode::DiscreteU8;
        // The value 5 of 16 puts the pointer just under a third of the way round, and it is passed
        // as U8 because the mode is DiscreteU8.
        steps.range = {0.0f, 16.0f};
        knob_at(steps, 1, 80, 210, U8{5}, true, false);
        // The stored value is already 1 while the swing started from 0, so this draws a knob
        // between the two.
        knob_at(k, 2, 130, 210, F32{1.0f}, false, false, knob::KnobSwing{0.0f, 0.5f});
    });
    return picture.image();
}

}  // namespace

TEST(Golden, ButtonsAndKnobsInTheirStates) {
    // The cast to int keeps the golden's name short: scale 2 gives "buttons_knobs_x2", where
    // std::to_string of the float would give "2.000000".
    for (float scale : {1.0f, 2.0f})
        vantel::test::expect_golden(buttons_knobs_picture(scale),
                                    "buttons_knobs_x" + std::to_string(static_cast<int>(scale)));
}
