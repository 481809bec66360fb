// Faders, sliders, ranges, cycle selectors and number spinners, idle, hovered, held and lit,
// drawn against the PNGs under tests/golden/.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "support/widget_picture.hpp"
#include "vantel/config/config.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/cycle_selector.hpp"
#include "vantel/widgets/fader.hpp"
#include "vantel/widgets/meter.hpp"
#include "vantel/widgets/number_spinner.hpp"
#include "vantel/widgets/range.hpp"
#include "vantel/widgets/slider.hpp"

using namespace vantel::widgets;
using cycle_selector::CycleSelector;
using number_spinner::NumberSpinner;
using vantel::surface::ScaledGraphics;
using vantel_core::param::ParamId;
using Spinner = vantel_panel_decl::decl::SlotControl::Spinner;

namespace {

// Returns a reference, not a copy, so the spinners below can take its address with &fonts() while
// the draw calls pass the same object.
vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }

// A meter that has heard one reading: left and right at their own amplitudes.
meter::LevelMeter heard(bool stereo, float left, float right) {
    // The meter is fed once and then serviced once before it is returned, so every fader gets one
    // that has already settled on its reading and needs no further feeding.
    meter::LevelMeter m;
    std::vector<float> samples;
    // Samples are interleaved, left before right, so 64 passes give 128 floats. Swapping the two
    // pushes would swap the channels in the stereo picture.
    for (int i = 0; i < 64; ++i) {
        samples.push_back(left);
        samples.push_back(right);
    }
    m.push_series({samples, 2, 2, 48000.0f, stereo, {}});
    // The time is a fixed point, one second past the clock's epoch, and not the current time, so
    // the meter is serviced with the same inputs on every run.
    m.service(0.05f, staging::Clock::time_point{} + std::chrono::seconds(1), {});
    return m;
}

// The lookup result is dereferenced unchecked, so the name must be one that from_name knows.
vantel_icons::Icon icon(const char* name) { return *vantel_icons::Icon::from_name(name); }

// Eight choices give indices 0 to 7. The draws below use 0 (Sine), 2 (Saw) and 3 (Sqr), and the
// nullopt stands where the pictured selector passes its icons.
CycleSelector texts(bool quiet, bool locked) {
    return CycleSelector({"Sine", "Tri", "Saw", "Sqr", "Noise", "Off", "Pulse", "Ramp"}, std::nullopt, {36.0f, 13.0f},
                         0, ParamId{1}, quiet, locked);
}

// Lays every widget on one 440 by 300 sheet at fixed coordinates. Only the scale handed to the
// picture differs between runs, so moving or resizing a widget here changes the golden image at
// each scale.
vantel::graphics::Image values_picture(float scale) {
    vantel::test::WidgetPicture picture(440, 300, scale);
    ScaledGraphics& g = picture.g();
    const vantel::theme::Theme& theme = picture.theme();

    g.batch_text([&](ScaledGraphics& s) {
        // Faders: console idle, hovered, lit in stereo; a decibel one lit in mono.
        const fader::Fader console = fader::Fader::build(ParamId{1}, 12.0f, 80.0f, 0.0f, 1.0f, 1.0f);
        // Differs from the console fader only in its minimum, which stays above zero because a
        // logarithm has no value there. As amplitudes, 0.001 is -60 dB and the 0.01 drawn below is
        // -40 dB.
        const fader::Fader decibel = fader::Fader::build(ParamId{1}, 12.0f, 80.0f, 0.001f, 1.0f, 1.0f);
        console.draw(s, 20, 55, theme, 1.0f, heard(false, 0.0f, 0.0f), false);
        console.draw(s, 50, 55, theme, 0.1f, heard(false, 0.0f, 0.0f), true);
        // The channels are far apart, 0.8 against 0.05, so a swap or a merge of the two would show
        // in the picture.
        console.draw(s, 80, 55, theme, 0.3f, heard(true, 0.8f, 0.05f), false);
        decibel.draw(s, 110, 55, theme, 0.01f, heard(false, 0.2f, 0.0f), true);

        // Sliders: idle, hovered, from zero below it, vertical.
        const slider::Slider plain{.width = 80.0f, .height = 8.0f, .min = 0.0f, .max = 1.0f};
        slider::Slider centred{.width = 80.0f, .height = 8.0f, .min = -1.0f, .max = 1.0f};
        // Zero lies in the middle of -1 to 1, so -0.5 falls a quarter of the way along and 0.75
        // seven eighths, one value on each side of zero.
        centred.resets_to_zero = true;
        const slider::Slider upright{.width = 8.0f, .height = 80.0f, .min = 0.0f, .max = 1.0f, .vertical = true};
        plain.draw(s, 180, 25, theme, 0.3f, false);
        plain.draw(s, 180, 45, theme, 0.7f, true);
        centred.draw(s, 180, 65, theme, -0.5f, false);
        centred.draw(s, 180, 85, theme, 0.75f, true);
        upright.draw(s, 235, 55, theme, 0.6f, true);

        // Ranges: a band with its level, hovered, inverted, vertical.
        const range::Range band{.width = 80.0f, .height = 8.0f, .min = 0.0f, .max = 1.0f};
        const range::Range upward{.width = 8.0f, .height = 80.0f, .min = 0.0f, .max = 1.0f, .vertical = true};
        band.draw(s, 300, 25, theme, 0.2f, 0.7f, 0.5f, false);
        band.draw(s, 300, 45, theme, 0.2f, 0.7f, std::nullopt, true);
        // The first end, 0.8, lies above the second, 0.3, which is what makes this band inverted.
        band.draw(s, 300, 65, theme, 0.8f, 0.3f, std::nullopt, false);
        upward.draw(s, 360, 55, theme, 0.25f, 0.5f, 0.4f, false);

        // Selectors: quiet at its default, hovered there, off the default, locked; pictures idle,
        // hovered and held.
        CycleSelector quiet = texts(true, false), plain_sel = texts(false, false), locked = texts(false, true);
        quiet.draw(s, 30, 130, fonts(), theme, 0, false, false);
        quiet.draw(s, 75, 130, fonts(), theme, 0, true, false);
        plain_sel.draw(s, 120, 130, fonts(), theme, 3, false, false);
        locked.draw(s, 165, 130, fonts(), theme, 2, false, false);
        // Texts and icons pair up by index, so both lists need the same order and length.
        CycleSelector pictured({"Sine", "Square", "Triangle"},
                               std::vector{icon("wave-sine"), icon("wave-square"), icon("wave-triangle")},
                               {16.0f, 16.0f}, 0, ParamId{2}, false, false);
        pictured.draw(s, 200, 130, fonts(), theme, 0, false, false);
        pictured.draw(s, 225, 130, fonts(), theme, 1, true, false);
        // Held without being hovered, as when the pointer has left a selector that is still
        // pressed.
        pictured.draw(s, 250, 130, fonts(), theme, 2, false, true);

        // A held selector with its scale, half way to the next choice, and a pictured one.
        const vantel::config::SelectorScale look;
        plain_sel.draw(s, 320, 200, fonts(), theme, 3, true, true);
        // Drawn after the selector, at the same position and with the same choice, so that the two
        // line up. Choice 3 of eight has neighbours on both sides for the scale to show.
        plain_sel.draw_scale(s, 320, 200, fonts(), theme, look, 3, -0.5f);
        pictured.draw(s, 380, 200, fonts(), theme, 1, true, true);
        pictured.draw_scale(s, 380, 200, fonts(), theme, look, 1, 0.25f);

        // Spinners: hex idle and held, captioned with its left arrow lit and with a map that has
        // no entry, index, decimal with its secondary zone hovered, count held.
        NumberSpinner hex(Spinner::HexU16{}, ParamId{3}, 0, 255, {0, 0}, &fonts());
        // The values are given in decimal: 10 is A in hex and 171 is AB, which covers one and two
        // significant digits.
        hex.draw(s, 40, 190, fonts(), theme, false, std::nullopt, 10.0f, number_spinner::ZoneShown::None);
        hex.draw(s, 100, 190, fonts(), theme, true, std::nullopt, 171.0f, number_spinner::ZoneShown::None);
        NumberSpinner order(Spinner::CaptionedHexU16{"Order"}, ParamId{3}, 0, 255, {40, 38}, &fonts());
        order.draw(s, 40, 240, fonts(), theme, false, -15.0f, 26.0f, number_spinner::ZoneShown::None);
        // Set only after the first draw, which must show the plain number. The map has a single
        // empty entry, for value 0, so the next draw passes 0 to reach it.
        order.set_display_map(std::vector<std::optional<std::uint16_t>>{std::nullopt});
        order.draw(s, 90, 240, fonts(), theme, false, 15.0f, 0.0f, number_spinner::ZoneShown::None);
        NumberSpinner index(Spinner::IndexU16{}, ParamId{3}, 0, 99, {0, 0}, &fonts());
        index.draw(s, 150, 190, fonts(), theme, false, std::nullopt, 42.0f, number_spinner::ZoneShown::None);
        // Two decimals match the secondary step of 0.01, and -3.25 shows both a sign and a
        // fraction.
        NumberSpinner decimal(
            Spinner::Decimal{.decimals = 2, .primary_step = 1, .secondary_step = 0.01f, .font_size = 14}, ParamId{3},
            -10, 10, {0, 0}, &fonts());
        decimal.draw(s, 160, 240, fonts(), theme, false, 3.0f, -3.25f, number_spinner::ZoneShown::None);
        decimal.draw(s, 160, 270, fonts(), theme, true, std::nullopt, 7.5f, number_spinner::ZoneShown::Primary);
        NumberSpinner count(Spinner::Count{.font_size = 14}, ParamId{3}, 0, 300, {0, 0}, &fonts());
        count.draw(s, 230, 240, fonts(), theme, true, std::nullopt, 128.0f, number_spinner::ZoneShown::None);
        count.draw(s, 230, 270, fonts(), theme, false, std::nullopt, 7.0f, number_spinner::ZoneShown::None);
    });
    return picture.image();
}

}  // namespace

// The cast to int gives the names values_x1 and values_x2. A fractional scale such as 1.5 would
// also become values_x1 and be compared with the wrong picture.
TEST(Golden, FadersSlidersRangesSelectorsAndSpinners) {
    for (float scale : {1.0f, 2.0f})
        vantel::test::expect_golden(values_picture(scale), "values_x" + std::to_string(static_cast<int>(scale)));
}
