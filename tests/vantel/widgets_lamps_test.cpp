// LEDs, the LED bank's easing, the multi-LED grid, level meters and range levels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vantel/theme/theme.hpp"
#include "vantel/widgets/led.hpp"
#include "vantel/widgets/led_bank.hpp"
#include "vantel/widgets/level_reports.hpp"
#include "vantel/widgets/meter.hpp"
#include "vantel/widgets/multi_led.hpp"

using namespace vantel::widgets;
using led_bank::ButtonLamp;
using led_bank::LedBank;
using vantel_core::param::LedId;
using vantel_core::param::ToggleId;
using Clock = staging::Clock;
using namespace std::chrono_literals;

// The lit report leaves a mark that outlives the unlit report after it, and the next service turns
// that mark into a restarted button flash. The lamp itself follows the last report, so both
// reports have to land before the same service for this case to arise.
TEST(LedBank, ABlinkWithinOneFrameRestartsTheButtonFadeButNotTheLamp) {
    constexpr float dt = 0.01f;
    LedBank bank;
    bank.declare(LedId{3}, false);
    const ButtonLamp button{ToggleId{1}, false, LedId{3}};
    bank.report_mask(1u << 3);
    bank.report_mask(0);
    bank.service(dt, {&button, 1});
    EXPECT_FLOAT_EQ(bank.lamp(LedId{3})->level, 0.0f);
    // The restart to 1 and one fade step happen in the same service, so the flash already reads 1
    // - 8 * 0.01 = 0.92 here.
    EXPECT_FLOAT_EQ(bank.button(ToggleId{1}).flash, 1.0f - 8.0f * dt);
    // Once seen, the next step fades on.
    bank.service(dt, {&button, 1});
    // 0.84 shows that the first service used up the mark; had it stayed, the flash would start
    // again and read 0.92.
    EXPECT_FLOAT_EQ(bank.button(ToggleId{1}).flash, 1.0f - 16.0f * dt);
}

TEST(LedBank, MasksLightOnlyTheFirst64IdsAndAddUndeclaredLamps) {
    LedBank bank;
    bank.declare(LedId{64}, false);
    bank.declare(LedId{2}, true);
    bank.report_mask(1u << 5);
    // A report sets lit and seen but leaves the level at 0, because levels move in service. Lamp 2
    // keeps its level of 1 below for the same reason, although its bit is clear.
    EXPECT_EQ(bank.lamp(LedId{5}), (led_bank::Lamp{0.0f, true, true}));
    EXPECT_EQ(bank.lamp(LedId{2}), (led_bank::Lamp{1.0f, false, false})) << "a clear bit puts a declared lamp out";
    // Lamps light at once: a step of 1 ms takes the level from 0 to 1, where a fade over 1/16 s
    // would only reach 0.016. The same service clears seen.
    bank.service(0.001f, {});
    EXPECT_FLOAT_EQ(bank.level(LedId{5}), 1.0f);
    EXPECT_FALSE(bank.lamp(LedId{5})->seen);

    // Bits 0 to 63 stand for ids 0 to 63, so even a full mask leaves the declared lamp 64 as it
    // was and adds no lamp 65. For a lamp that does not exist, lamp() gives an empty optional
    // while level() gives 0.
    bank.report_mask(~std::uint64_t{0});
    EXPECT_FALSE(bank.lamp(LedId{64})->lit);
    EXPECT_TRUE(bank.lamp(LedId{63})->lit);
    EXPECT_FALSE(bank.lamp(LedId{65}).has_value());
    EXPECT_FLOAT_EQ(bank.level(LedId{99}), 0.0f) << "an unknown LED draws dark";
}

TEST(LedBank, LampsRowLampsAndButtonsFadeAtTheirOwnRates) {
    LedBank bank;
    bank.declare(LedId{0}, true);
    bank.size_row(2);
    // A row report is four 64-bit words with the lowest lamp first, so bit 0 of word 0 lights row
    // lamp 0 and leaves row lamp 1 dark.
    bank.report_row({1, 0, 0, 0});
    bank.service(1.0f / 32, {});
    EXPECT_FLOAT_EQ(bank.row()[0], 0.5f) << "a row lamp fades in over 1/16 s";
    EXPECT_FLOAT_EQ(bank.row()[1], 0.0f);
    bank.service(1.0f / 32, {});
    EXPECT_FLOAT_EQ(bank.row()[0], 1.0f);

    bank.report_mask(0);
    bank.report_row({0, 0, 0, 0});
    // Lamp 0 was declared lit and so starts from level 1. Over 1/32 s a lamp loses 16 / 32 = 0.5
    // and a row lamp 8 / 32 = 0.25, half as fast as the row lamp came on.
    bank.service(1.0f / 32, {});
    EXPECT_FLOAT_EQ(bank.level(LedId{0}), 0.5f);
    EXPECT_FLOAT_EQ(bank.row()[0], 0.75f);
    bank.service(1.0f / 32, {});
    EXPECT_FLOAT_EQ(bank.level(LedId{0}), 0.0f) << "a lamp is out after 1/16 s";
    EXPECT_FLOAT_EQ(bank.row()[0], 0.5f);
    bank.service(1.0f / 16, {});
    EXPECT_FLOAT_EQ(bank.row()[0], 0.0f) << "a row lamp is out after 1/8 s";

    // An on toggle keeps its button full and pulses it 1.2 times a second; off fades in 1/8 s.
    ButtonLamp toggle{ToggleId{7}, true, std::nullopt};
    // With no LED attached, the toggle alone drives the button. The light's fields are rate, phase
    // and flash, and the phase gains 0.25 * 1.2 = 0.3 in this step.
    bank.service(0.25f, {&toggle, 1});
    EXPECT_EQ(bank.button(ToggleId{7}), (led_bank::ButtonLight{1.2f, 0.3f, 1.0f}));
    bank.service(0.5f, {&toggle, 1});
    EXPECT_NEAR(bank.button(ToggleId{7}).phase, 0.9f, 1e-6);
    // The phase goes on from 0.9 to 1.2 and keeps the fraction, 0.2, so the pulse runs on without
    // a jump.
    bank.service(0.25f, {&toggle, 1});
    EXPECT_NEAR(bank.button(ToggleId{7}).phase, 0.2f, 1e-5) << "the phase wraps";
    toggle.on = false;
    // Turning the toggle off drops the phase to 0 at once, while the flash fades from 1 by 8 / 16
    // to 0.5.
    bank.service(1.0f / 16, {&toggle, 1});
    EXPECT_EQ(bank.button(ToggleId{7}), (led_bank::ButtonLight{1.2f, 0.0f, 0.5f}));
    bank.service(1.0f / 16, {&toggle, 1});
    EXPECT_FLOAT_EQ(bank.button(ToggleId{7}).flash, 0.0f);
}

TEST(LedBank, FlashAndRowSizing) {
    LedBank bank;
    EXPECT_EQ(bank.button(ToggleId{4}), (led_bank::ButtonLight{1.2f, 0.0f, 0.0f}));
    // A button that was never serviced reads as resting, and flash() raises it to 1 straight away,
    // without waiting for a service.
    bank.flash(ToggleId{4});
    EXPECT_EQ(bank.button(ToggleId{4}), (led_bank::ButtonLight{1.2f, 0.0f, 1.0f}));

    // The row is capped at 256 lamps, as many as the four words of a row report have bits. The
    // last of them is bit 63 of word 3: 3 * 64 + 63 = 255.
    bank.size_row(300);
    EXPECT_EQ(bank.row_len(), 256u);
    bank.report_row({0, 0, 0, std::uint64_t{1} << 63});
    bank.service(1.0f, {});
    EXPECT_FLOAT_EQ(bank.row()[255], 1.0f);
    // Shrinking changes the length and leaves the stored levels alone. No service runs before the
    // row is widened again, so the last check reads the old brightness and not a new fade.
    bank.size_row(10);
    EXPECT_EQ(bank.row_len(), 10u);
    EXPECT_EQ(bank.row_capacity(), 256u) << "the row never shrinks";
    bank.size_row(256);
    EXPECT_FLOAT_EQ(bank.row()[255], 1.0f) << "lamps out of use keep their brightness";
}

TEST(Led, BrightnessMixesTheColourWithTheBackgroundAlphaIncluded) {
    vantel::theme::Colors c{};
    c.red = {1.0f, 0.2f, 0.0f, 1.0f};
    c.background = {0.0f, 0.4f, 1.0f, 0.0f};
    using vantel::theme::ThemeColor;
    // At half brightness each channel is the mean of the two colours: green is (0.2 + 0.4) / 2 =
    // 0.3 and alpha is (1 + 0) / 2 = 0.5.
    EXPECT_EQ(led::lamp_colour(c, ThemeColor::Red, 0.5f), (vantel::graphics::Color{0.5f, 0.3f, 0.5f, 0.5f}));
    // Both ends are compared without a tolerance, so brightness 0 and 1 must give back the
    // background and the lamp colour exactly.
    EXPECT_EQ(led::lamp_colour(c, ThemeColor::Red, 0.0f), c.background);
    EXPECT_EQ(led::lamp_colour(c, ThemeColor::Red, 1.0f), c.red);
    EXPECT_FALSE((led::Led{static_cast<led::LedShape>(7)}.is_rounded_square())) << "any shape but 1 is a circle";
}

TEST(Led, RoundedRectangleVertices) {
    // Four segments need five points a corner, hence 4 * 5 = 20 in all. Each corner starts at a
    // multiple of five, and the list below holds the first and last point of each, where the arcs
    // meet the straight edges.
    const auto v = led::create_rounded_rectangle_vertices(20, 10, 3, 4);
    ASSERT_EQ(v.size(), 20u);
    const std::vector<std::pair<std::size_t, vantel::graphics::Point>> want{
        {0, {0, 3}},   {4, {3, 0}},    {5, {17, 0}},  {9, {20, 3}},
        {10, {20, 7}}, {14, {17, 10}}, {15, {3, 10}}, {19, {0, 7}}};
    for (const auto& [i, p] : want) {
        EXPECT_NEAR(v[i].x, p.x, 1e-5) << i;
        EXPECT_NEAR(v[i].y, p.y, 1e-5) << i;
    }
    // Clockwise on screen (y down): the shoelace sum is positive.
    double area = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto& a = v[i];
        const auto& b = v[(i + 1) % v.size()];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    EXPECT_GT(area, 0.0);
}

TEST(MultiLed, ColumnsAndPitch) {
    struct Case {
        std::size_t n;
        float w, h;
        multi_led::Grid want;
    };
    // A wanted grid reads columns, rows, pitch. The pitch is the smaller of width / columns and
    // height / rows, held between 6 and 14: 16 lamps in 200 x 20 give min(12.5, 20) = 12.5. The
    // columns are powers of two, so three lamps in 40 x 40 take 2 columns although 3 would be 13.3
    // apart.
    const Case cases[] = {
        {16, 200, 20, {16, 1, 12.5f}},  {3, 40, 40, {2, 2, 14.0f}},
        {4, 10, 40, {1, 4, 10.0f}},  // 4 and 2 columns too narrow, one column fits
        {4, 10, 20, {1, 4, 6.0f}},   // nothing fits: one column at the smallest pitch
        {1, 100, 100, {1, 1, 14.0f}},   {64, 200, 60, {32, 2, 6.25f}},
        {64, 100, 100, {16, 4, 6.25f}}, {64, 80, 200, {8, 8, 10.0f}},  // 32 and 16 columns too narrow
        {2, 5, 5, {1, 2, 6.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " lamps in " << c.w << " x " << c.h);
        EXPECT_EQ(multi_led::grid_for(c.n, c.w, c.h), c.want);
    }
    // The radius is 0.35 of the pitch: 12.5 * 0.35 = 4.375.
    EXPECT_FLOAT_EQ(multi_led::grid_for(16, 200, 20).radius(), 4.375f);
}

namespace {

meter::Series series(const std::vector<float>& samples, std::uint64_t stride, std::uint64_t channels, bool stereo,
                     Clock::time_point start, float rate = 48000.0f) {
    return meter::Series{samples, stride, channels, rate, stereo, start};
}

}  // namespace

TEST(LevelMeter, SeriesBecomeReadings) {
    const Clock::time_point t0{1s};
    std::vector<float> stereo128(256);
    for (std::size_t f = 0; f < 128; ++f) {
        // The two chunks of 64 frames hold constant magnitudes, so rms equals peak in each. The
        // negative right samples require the peak to be taken from the magnitude.
        stereo128[2 * f] = f < 64 ? 0.5f : 0.1f;
        stereo128[2 * f + 1] = f < 64 ? -0.25f : 0.2f;
    }
    std::vector<float> mono2(64 * 2);
    for (std::size_t f = 0; f < 64; ++f) {
        // The two peaks fall in different frames, 3 and 9, so the expected 0.75 can only come from
        // adding the channels' peaks; mixing the samples first would give 0.5. The rms adds the
        // channels' mean squares before the root.
        mono2[2 * f] = f == 3 ? 0.5f : 0.0f;
        mono2[2 * f + 1] = f == 9 ? -0.25f : 0.0f;
    }
    // Three samples a frame, the third not metered; the last frame is cut short.
    const std::vector<float> strided{0.1f, 0.2f, 0.9f, -0.3f, 0.0f, 0.9f, 0.4f};
    struct Case {
        const char* name;
        meter::Series s;
        std::vector<std::pair<Clock::duration, meter::Reading>> want;
    };
    // Input without one whole frame still yields a single zero reading at the start, so a push
    // never leaves the meter without one. In the strided case the left peak is |-0.3| and the lone
    // 0.4 is ignored.
    const Case cases[] = {
        {"stereo, two chunks",
         series(stereo128, 2, 2, true, t0),
         {{0ns, {{0.5f, 0.25f}, {0.5f, 0.25f}}},
          {std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(64.0 / 48000)),
           {{0.1f, 0.2f}, {0.1f, 0.2f}}}}},
        {"mono of two channels",
         series(mono2, 2, 2, false, t0),
         {{0ns, {{0.75f, 0.0f}, {std::sqrt(0.25f / 64 + 0.0625f / 64), 0.0f}}}}},
        {"empty", series({}, 2, 2, true, t0), {{0ns, {}}}},
        {"no stride", series(stereo128, 0, 0, true, t0), {{0ns, {}}}},
        {"strided, a partial frame left over",
         series(strided, 3, 2, true, t0),
         {{0ns, {{0.3f, 0.2f}, {std::sqrt(0.1f / 2), std::sqrt(0.04f / 2)}}}}},
        {"shorter than a frame", series({0.5f}, 2, 2, true, t0), {{0ns, {}}}},
        {"no rate: every chunk at the start",
         series(stereo128, 2, 2, true, t0, 0.0f),
         {{0ns, {{0.5f, 0.25f}, {0.5f, 0.25f}}}, {0ns, {{0.1f, 0.2f}, {0.1f, 0.2f}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        meter::LevelMeter m;
        m.push_series(c.s);
        EXPECT_EQ(m.stereo(), c.s.stereo);
        const auto& got = m.readings().staged();
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first - t0, c.want[i].first) << i;
            for (int ch = 0; ch < 2; ++ch) {
                EXPECT_NEAR(got[i].second.peak[ch], c.want[i].second.peak[ch], 1e-6) << i;
                EXPECT_NEAR(got[i].second.rms[ch], c.want[i].second.rms[ch], 1e-6) << i;
            }
        }
    }
}

TEST(LevelMeter, KeepsHalfASecondAndReleasesWhatIsHeard) {
    const Clock::time_point t0{5s};
    meter::LevelMeter m;
    // This makes 450 chunks of 1.33 ms. The newest starts near 598.7 ms, so readings from before
    // about 98.7 ms are dropped by the push itself, with no service involved.
    m.push_series(series(std::vector<float>(28800, 0.5f), 1, 1, false, t0));  // 0.6 s
    const auto& staged = m.readings().staged();
    const auto newest = staged.back().first;
    EXPECT_GE(staged.front().first, newest - 500ms);
    EXPECT_LT(staged.front().first - 64.0 / 48000 * 1s, newest - 500ms) << "only readings older than 0.5 s go";

    meter::LevelMeter late;
    late.push_series(series(std::vector<float>(64, 1.0f), 1, 1, false, t0));
    // A reading is heard once now reaches its instant plus the delay, here t0 + 20 ms, and one
    // nanosecond less is too early. The zero time step keeps the ballistics from falling, so the
    // full 0 dB can be read afterwards.
    late.service(0.0f, t0 + 20ms - 1ns, 20ms);
    EXPECT_FLOAT_EQ(late.ballistics().shown_peak(0), meter::kFloorDb) << "not heard yet";
    late.service(0.0f, t0 + 20ms, 20ms);
    EXPECT_NEAR(late.ballistics().shown_peak(0), 0.0f, 1e-5);
    EXPECT_FLOAT_EQ(late.ballistics().shown_peak(1), meter::kFloorDb);
    // Nothing new is due here, yet the shown peak still falls 36 dB over the one-second step.
    late.service(1.0f, t0 + 1s, 20ms);
    EXPECT_NEAR(late.ballistics().shown_peak(0), -36.0f, 1e-4) << "released once, stepped every frame";
}

TEST(LevelMeter, NonFiniteSamplesReadAsAFullPeakAndSilence) {
    const Clock::time_point t0{2s};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    meter::LevelMeter m;
    // The bad samples sit in the left channel alone, so the right one must still read 0.1, which
    // is -20 dB.
    m.push_series(series({nan, 0.1f, inf, 0.1f}, 2, 2, true, t0));
    m.service(0.1f, t0, 0ns);
    EXPECT_FLOAT_EQ(m.ballistics().peak_fraction(0), 1.0f);
    EXPECT_FLOAT_EQ(m.ballistics().rms_fraction(0), 0.0f);
    // A smoothed level that once took in a NaN would stay NaN on later steps, so the stored rms
    // has to remain finite.
    EXPECT_TRUE(std::isfinite(m.ballistics().rms(0)));
    EXPECT_NEAR(m.ballistics().shown_peak(1), meter::to_db(0.1f), 1e-4);
}

TEST(RangeLevel, ShowsNothingThenTheLargestReleasedThenTheLatest) {
    const Clock::time_point t0{3s};
    meter::RangeLevel r;
    r.service(t0, 0ns);
    EXPECT_FALSE(r.shown());
    r.push_level(0.2f, t0);
    r.service(t0, 10ms);
    EXPECT_FALSE(r.shown()) << "not heard yet";
    r.service(t0 + 10ms, 10ms);
    EXPECT_EQ(r.shown(), 0.2f);
    r.service(t0 + 20ms, 10ms);
    EXPECT_EQ(r.shown(), 0.2f) << "kept between releases";

    r.push_level(0.3f, t0 + 1ms);
    r.push_level(0.7f, t0 + 2ms);
    r.push_level(0.4f, t0 + 3ms);
    // All three values come due in this one service, so the largest is shown and a short peak is
    // not lost between frames. The following service releases nothing and falls back to the
    // latest, 0.4.
    r.service(t0 + 30ms, 10ms);
    EXPECT_EQ(r.shown(), 0.7f);
    EXPECT_EQ(r.latest(), 0.4f);
    r.service(t0 + 40ms, 10ms);
    EXPECT_EQ(r.shown(), 0.4f);
}

TEST(RangeLevel, StagesEveryValueOfAReportWithItsInstant) {
    const Clock::time_point t0{4s};
    vantel_dsp::ViewPayload::RangeLevels report{
        {}, {vantel_dsp::Pooled<float>(std::vector<float>{0.1f, 0.9f, 0.2f}, nullptr), {t0, 10ms}, 1}};
    meter::RangeLevel r;
    meter::push_levels(r, report);
    // The values lie 10 ms apart from t0, so 0.1 and 0.9 are due now and 0.2 at t0 + 20 ms. That
    // one is then released alone, and the earlier 0.9 no longer counts.
    r.service(t0 + 10ms, 0ns);
    EXPECT_EQ(r.shown(), 0.9f);
    EXPECT_EQ(r.latest(), 0.9f);
    r.service(t0 + 20ms, 0ns);
    EXPECT_EQ(r.shown(), 0.2f);
}

TEST(LevelMeter, TakesTheEnginesSeriesLanesAsChannelsAndPairingAsStereo) {
    const Clock::time_point t0{6s};
    vantel_dsp::ViewPayload::LevelSeries s{
        vantel_dsp::Pooled<float>(std::vector<float>{0.5f, 0.25f, 1.0f}, nullptr), t0, {}, 3, 2, 48000.0f, 1};
    meter::LevelMeter m;
    m.push_series(meter::series_of(s));
    ASSERT_EQ(m.readings().size(), 1u);
    // The frame is three lanes wide but two are metered; the third value, 1.0, would show in a
    // peak if it were read.
    EXPECT_EQ(m.readings().staged()[0].second.peak, (std::array<float, 2>{0.5f, 0.25f}));
    EXPECT_TRUE(m.stereo());
    s.pairing = 0;
    // No service ran in between, so the first reading is still staged and this one lands behind it
    // at index 1. Unpaired, the lanes add up: 0.5 + 0.25 = 0.75.
    m.push_series(meter::series_of(s));
    EXPECT_EQ(m.readings().staged()[1].second.peak, (std::array<float, 2>{0.75f, 0.0f}));
    EXPECT_FALSE(m.stereo());
}
