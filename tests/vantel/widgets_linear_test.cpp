// Faders (both scales, drags, meter lanes), sliders and ranges: their drags, opens and drawing,
// and the values a hand-edited project can leave them with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/fader.hpp"
#include "vantel/widgets/meter.hpp"
#include "vantel/widgets/random.hpp"
#include "vantel/widgets/range.hpp"
#include "vantel/widgets/slider.hpp"

using namespace vantel::widgets;
using fader::Fader;
using fader::FaderScale;
using range::Handle;
using range::Range;
using slider::Slider;
using vantel::graphics::Scene;
using vantel_core::param::ParamId;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The text carries the limits it was raised with, so tests that expect it must set min to 1 and
// max to 0.
constexpr const char* kInverted = "min > max, or either was NaN. min = 1.0, max = 0.0";

// A scene drawn at scale 1 without a camera, so logical units are its pixels.
struct Drawn {
    vantel::elevation::ShadowRenderer shadows;
    Scene scene;
    // Members are initialised in declaration order, so scene and shadows must stay above g, which
    // is built from them.
    vantel::surface::ScaledGraphics g{scene, shadows, 1.0f, 200.0f, 200.0f};
    vantel::theme::Theme theme;

    // Every point of every fill and stroke.
    std::vector<vantel::graphics::Vec2> points() const {
        // Collects points in drawing order, which lets a test find the last shape drawn at the
        // back. A curve gives its end point and not its control points, and Close is skipped.
        std::vector<vantel::graphics::Vec2> out;
        for (const auto& c : scene.commands()) {
            vantel::graphics::PathRange r;
            if (const auto* f = std::get_if<vantel::graphics::cmd::Fill>(&c)) r = f->path;
            if (const auto* s = std::get_if<vantel::graphics::cmd::Stroke>(&c)) r = s->path;
            for (const auto& e : scene.path(r))
                if (e.verb != vantel::graphics::Verb::Close) out.push_back(e.end());
        }
        return out;
    }
    bool all_finite() const {
        for (const auto& p : points())
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        return true;
    }
    std::size_t fills() const {
        std::size_t n = 0;
        for (const auto& c : scene.commands()) n += std::holds_alternative<vantel::graphics::cmd::Fill>(c);
        return n;
    }
    // The horizontal extent of fill k.
    std::array<double, 2> fill_x(std::size_t k) const {
        // n advances on fills alone, so k counts fills in drawing order and strokes in between do
        // not shift it. Asking for a fill that was not drawn returns {0, 0}, so tests check
        // fills() where the number matters.
        std::size_t n = 0;
        for (const auto& c : scene.commands())
            if (const auto* f = std::get_if<vantel::graphics::cmd::Fill>(&c); f && n++ == k) {
                double lo = 1e9, hi = -1e9;
                for (const auto& e : scene.path(f->path))
                    if (e.verb != vantel::graphics::Verb::Close) {
                        lo = std::min(lo, e.end().x);
                        hi = std::max(hi, e.end().x);
                    }
                return {lo, hi};
            }
        return {0, 0};
    }
};

// A meter that has heard one reading of the given level on each channel.
meter::LevelMeter meter_of(bool stereo, float amplitude) {
    meter::LevelMeter m;
    // One chunk of 64 two-channel frames. With stereo false the channels add up, so an amplitude
    // of 1 gives a peak of 2, about +6 dB, which lies above the top of the fader's scale.
    std::vector<float> samples(64 * 2, amplitude);
    m.push_series({samples, 2, 2, 48000.0f, stereo, {}});
    // The series starts at the clock's epoch, so one second later with no delay its reading is
    // due, and the one-second step gives the ballistics time to follow it.
    m.service(1.0f, staging::Clock::time_point{} + std::chrono::seconds(1), {});
    return m;
}

Fader console_fader() { return Fader::build(ParamId{1}, 10.0f, 100.0f, 0.0f, 1.0f, 1.0f); }

}  // namespace

TEST(FaderScale, TheConsoleLawAndItsInverseMeetAtEveryPoint) {
    // Full travel is left out of the inverse because it has no single level: 0 dB and 6 dB both
    // map to 1. The inverse answers 0 dB there, as checked below.
    for (const auto& [db, travel] : meter::kLawPoints) {
        EXPECT_FLOAT_EQ(fader::console_travel(db), travel) << db;
        if (travel < 1.0f) {
            EXPECT_FLOAT_EQ(fader::console_db(travel), db) << travel;
        }
    }
    // -25 dB lies between the -20 dB point at travel 0.5 and the lower part of the law. Outside 0
    // to 1 the travel is clamped, so the inverse stays within -70 to 0 dB.
    EXPECT_FLOAT_EQ(fader::console_travel(-25.0f), 0.4f);
    EXPECT_FLOAT_EQ(fader::console_db(0.4f), -25.0f);
    EXPECT_FLOAT_EQ(fader::console_travel(6.0f), 1.0f);
    EXPECT_FLOAT_EQ(fader::console_travel(-90.0f), 0.0f);
    EXPECT_FLOAT_EQ(fader::console_db(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(fader::console_db(-0.5f), -70.0f);
    EXPECT_FLOAT_EQ(fader::console_db(2.0f), 0.0f);
}

TEST(Fader, ItsScaleFollowsItsMinimum) {
    const Fader console = console_fader();
    EXPECT_EQ(console.scale, FaderScale::Console);
    EXPECT_FLOAT_EQ(console.reference_db, 0.0f);

    // A minimum above 0 has a finite level, 20 * log10(0.001) = -60 dB, so travel can run evenly
    // in dB and -30 dB sits at 0.5. A minimum of 0 has none, which is why the fader above uses the
    // console law.
    const Fader db = Fader::build(ParamId{1}, 10.0f, 100.0f, 0.001f, 1.0f, 1.0f);
    EXPECT_EQ(db.scale, FaderScale::Decibel);
    EXPECT_NEAR(db.reference_db, -60.0f, 1e-4f);
    EXPECT_NEAR(db.top_db, 0.0f, 1e-6f);
    EXPECT_NEAR(db.travel_of_db(-30.0f), 0.5f, 1e-5f);
    // Half the travel up from the bottom is half way in dB.
    float residual = 0.0f;
    // Up is negative: -50 of the 100 units adds 0.5 of travel, from -60 to -30 dB, a stored value
    // of about 0.0316. The whole move is used, so no residual is left.
    const auto step = db.handle_mouse_delta(0.001f, residual, -50.0f);
    EXPECT_TRUE(step.changed);
    EXPECT_NEAR(20.0f * std::log10(step.value), -30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(residual, 0.0f);
}

TEST(Fader, DragsFollowTheConsoleLawAndKeepNoTravelPastAnEnd) {
    const Fader f = console_fader();
    struct Case {
        const char* what;
        float value, residual, delta;
        bool changed;
        float value_after, residual_after;
    };
    // From -20 to -10 dB the law covers 0.25 of travel, 25 units, so one unit is 0.4 dB. The
    // residual counts upwards in the same units: 3 left over plus 2 up is 5 units, or 2 dB, ending
    // at -18 dB. Values that are not finite leave the residual as it was.
    const Case cases[] = {
        // -20 dB is half way; 25 px up from there lands at -10 dB.
        {"up from -20 dB", 0.1f, 0.0f, -25.0f, true, std::pow(10.0f, -0.5f), 0.0f},
        {"to the very bottom writes silence", 0.1f, 0.0f, 500.0f, true, 0.0f, 0.0f},
        {"0 is -120 dB, which is already the bottom", 0.0f, 0.0f, 10.0f, false, 0.0f, 0.0f},
        {"past the top keeps nothing", 1.0f, 0.0f, -40.0f, false, 1.0f, 0.0f},
        {"the residual carries on", 0.1f, 3.0f, -2.0f, true, std::pow(10.0f, (-20.0f + 5.0f * 0.4f) / 20.0f), 0.0f},
        {"a stored NaN takes no step", kNaN, 4.0f, -30.0f, false, kNaN, 4.0f},
        {"a stored infinity takes no step", kInf, 4.0f, -30.0f, false, kInf, 4.0f},
    };
    for (const Case& c : cases) {
        float residual = c.residual;
        const auto step = f.handle_mouse_delta(c.value, residual, c.delta);
        EXPECT_EQ(step.changed, c.changed) << c.what;
        // NaN equals nothing, and the difference of two infinities is NaN, so neither would pass
        // EXPECT_NEAR; each gets its own check.
        if (std::isnan(c.value_after))
            EXPECT_TRUE(std::isnan(step.value)) << c.what;
        else if (std::isinf(c.value_after))
            EXPECT_EQ(step.value, c.value_after) << c.what;
        else
            EXPECT_NEAR(step.value, c.value_after, 1e-5f) << c.what;
        EXPECT_FLOAT_EQ(residual, c.residual_after) << c.what;
    }
    // Silence clamps into a range that does not reach it.
    Fader floor = f;
    // The minimum is changed after build, so the scale stays Console; building with 0.01 would
    // have chosen Decibel. The drag asks for 0 and is held at 0.01.
    floor.min = 0.01f;
    float residual = 0.0f;
    EXPECT_FLOAT_EQ(floor.handle_mouse_delta(0.1f, residual, 500.0f).value, 0.01f);
}

TEST(Fader, ATrackOfNoLengthOrAnInvertedRangeNeverDivides) {
    Fader flat = console_fader();
    // Travel is the drag divided by the height, so a height of 0 has to return before the
    // division. The residual of 2 is kept as it was.
    flat.height = 0.0f;
    float residual = 2.0f;
    EXPECT_EQ(flat.handle_mouse_delta(0.5f, residual, -10.0f), (linear::Step{false, 0.5f}));
    EXPECT_FLOAT_EQ(residual, 2.0f);

    Fader inverted = console_fader();
    inverted.min = 1.0f;
    inverted.max = 0.0f;
    // The stored NaN would by itself mean no step, so the fatal error here shows that the range is
    // checked before the value.
    EXPECT_FATAL(inverted.handle_mouse_delta(kNaN, residual, -10.0f), kInverted);

    // A Decibel fader whose two ends meet stays put instead of writing NaN.
    Fader point = Fader::build(ParamId{1}, 10.0f, 100.0f, 0.5f, 0.5f, 0.5f);
    residual = 0.0f;
    // Both ends lie at about -6.02 dB, so the span in dB is 0 and a plain travel calculation would
    // be 0 / 0.
    const auto step = point.handle_mouse_delta(0.5f, residual, -30.0f);
    EXPECT_FALSE(std::isnan(step.value));
    EXPECT_NEAR(step.value, 0.5f, 1e-6f);
}

TEST(Fader, OpenGivesTheDefaultOrADrawWithinTheRange) {
    Fader f = Fader::build(ParamId{1}, 10.0f, 100.0f, 0.25f, 0.75f, 0.5f);
    random::Random rng(7);
    // Opening with 0 or 2 gives the default, and opening with 1 draws a random value. The fixed
    // seed makes the 200 draws the same on each run.
    EXPECT_FLOAT_EQ(f.open(0, rng), 0.5f);
    EXPECT_FLOAT_EQ(f.open(2, rng), 0.5f);
    for (int i = 0; i < 200; ++i) {
        const float v = f.open(1, rng);
        EXPECT_GE(v, 0.25f);
        EXPECT_LE(v, 0.75f);
    }
}

TEST(Fader, LanesSplitTheWidthWithATwoPixelGap) {
    for (bool stereo : {false, true}) {
        Drawn d;
        const Fader f = Fader::build(ParamId{1}, 12.0f, 100.0f, 0.0f, 1.0f, 1.0f);
        // The fader is centred on x = 50, so its 12 units run from 44 to 56. Each stereo lane is 5
        // wide, which puts the gap from 49 to 51.
        f.draw(d.g, 50.0f, 50.0f, d.theme, 0.5f, meter_of(stereo, 0.0f), false);
        if (stereo) {
            EXPECT_EQ(d.fill_x(0), (std::array<double, 2>{44.0, 49.0})) << "(12 - 2) / 2 wide";
            EXPECT_EQ(d.fill_x(1), (std::array<double, 2>{51.0, 56.0}));
        } else {
            EXPECT_EQ(d.fill_x(0), (std::array<double, 2>{44.0, 56.0}));
        }
        // Silence draws no bars: the lanes, then the handle bar and its two arrows.
        EXPECT_EQ(d.fills(), (stereo ? 2u : 1u) + 3u);
    }
}

TEST(Fader, LevelsFillTheirLanesAndNothingNonFiniteIsDrawn) {
    Drawn loud;
    // The centre is at y = 60 with a height of 100, so the track's top is at y = 10. A stored 1.0
    // is 0 dB, full travel, which places the handle exactly there.
    console_fader().draw(loud.g, 50.0f, 60.0f, loud.theme, 1.0f, meter_of(false, 1.0f), true);
    // Lane, peak bar, level bar, handle and arrows; at the reference the bars reach the top.
    ASSERT_EQ(loud.fills(), 6u);
    double top = 1e9;
    for (const auto& p : loud.points()) top = std::min(top, p.y);
    EXPECT_DOUBLE_EQ(top, 10.0 - 4.0) << "the arrows reach 4 above the handle at the top";

    for (float stored : {kNaN, kInf, -kInf}) {
        Drawn d;
        // The stored value and the metered samples are both bad here, so the handle's position and
        // the bars each have to fall back to finite numbers.
        console_fader().draw(d.g, 50.0f, 60.0f, d.theme, stored, meter_of(true, kNaN), false);
        EXPECT_TRUE(d.all_finite()) << stored;
    }
}

TEST(Slider, DragsSweepTheRangeOverTheTrackLength) {
    const Slider across{.width = 100.0f, .height = 10.0f, .min = -1.0f, .max = 1.0f};
    Slider up = across;
    up.vertical = true;
    up.width = 10.0f;
    up.height = 50.0f;
    struct Case {
        const Slider* s;
        float value, dx, dy;
        linear::Step want;
    };
    // The range is 2 wide, so the horizontal slider moves 0.02 a unit and the vertical one, 50
    // tall, 0.04: 25 up adds 1. From 0.9 a move of 50 would reach 1.9 and is held at 1. Starting
    // at the end, the clamped value equals the old one, so the step reports no change.
    const Case cases[] = {
        {&across, -1.0f, 100.0f, 0.0f, {true, 1.0f}},  // the whole length, the whole range
        {&across, 0.0f, 25.0f, 40.0f, {true, 0.5f}},   // a horizontal slider ignores dy
        {&across, 0.9f, 50.0f, 0.0f, {true, 1.0f}},   {&across, 1.0f, 5.0f, 0.0f, {false, 1.0f}},
        {&up, 0.0f, 30.0f, -25.0f, {true, 1.0f}},  // up raises
        {&up, 0.0f, 0.0f, 12.5f, {true, -0.5f}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.s->handle_mouse_delta(c.value, c.dx, c.dy), c.want) << c.value;

    // The drag divides by the track's length, which is the width for a horizontal slider, so a
    // width of 0 must leave the value alone.
    Slider flat = across;
    flat.width = 0.0f;
    EXPECT_EQ(flat.handle_mouse_delta(0.2f, 10.0f, 0.0f), (linear::Step{false, 0.2f}));
    for (float stored : {kNaN, kInf}) EXPECT_FALSE(across.handle_mouse_delta(stored, 10.0f, 0.0f).changed) << stored;
    Slider inverted = across;
    inverted.min = 1.0f;
    inverted.max = 0.0f;
    EXPECT_FATAL(inverted.handle_mouse_delta(0.5f, 1.0f, 0.0f), kInverted);
}

TEST(Slider, OpenResetsFromZeroOnlyOnADoubleClick) {
    random::Random rng(3);
    Slider s{.width = 100.0f, .height = 10.0f, .min = -1.0f, .max = 1.0f, .default_value = 0.5f};
    // The flag affects opening with 2 alone; opening with 0 still gives the default of 0.5, and
    // opening with 1 still draws at random.
    s.resets_to_zero = true;
    EXPECT_FLOAT_EQ(s.open(2, rng), 0.0f);
    EXPECT_FLOAT_EQ(s.open(0, rng), 0.5f);
    s.min = 0.25f;
    EXPECT_FLOAT_EQ(s.open(2, rng), 0.25f) << "0 clamped into the range";
    s.resets_to_zero = false;
    EXPECT_FLOAT_EQ(s.open(2, rng), 0.5f);
    // Both limits may be drawn, and after the change above the lower one is 0.25.
    for (int i = 0; i < 100; ++i) {
        const float v = s.open(1, rng);
        EXPECT_TRUE(v >= 0.25f && v <= 1.0f) << v;
    }
}

TEST(Slider, TheFillRunsFromZeroAndTheThumbSitsAtTheValue) {
    Drawn d;
    Slider s{.width = 100.0f, .height = 10.0f, .min = -1.0f, .max = 1.0f, .resets_to_zero = true};
    s.draw(d.g, 50.0f, 50.0f, d.theme, -0.5f, false);
    // Track, then the fill from the quarter to the middle.
    ASSERT_EQ(d.fills(), 2u);
    // The track runs from x = 0 to 100. The value -0.5 is a quarter of the way from -1 to 1, so x
    // = 25, and zero is half way, x = 50. The thumb is a stroke, which keeps it out of the fill
    // count.
    EXPECT_NEAR(d.fill_x(1)[0], 25.0, 1e-9);
    EXPECT_NEAR(d.fill_x(1)[1], 50.0, 1e-9);

    Drawn point;
    Slider degenerate{.width = 100.0f, .height = 10.0f, .min = 1.0f, .max = 1.0f};
    // With min equal to max, the position along the track would be 0 / 0, so it is taken as the
    // start instead.
    degenerate.draw(point.g, 50.0f, 50.0f, point.theme, 1.0f, false);
    EXPECT_EQ(point.fills(), 1u) << "a range of no width has no fill";
    const auto thumb = point.points();
    EXPECT_DOUBLE_EQ(thumb.back().x, 0.0) << "its thumb at the start";

    Drawn nan;
    s.draw(nan.g, 50.0f, 50.0f, nan.theme, kNaN, true);
    EXPECT_TRUE(nan.all_finite());
}

TEST(Range, HandlesMeetButNeverCross) {
    const Range r{.width = 100.0f, .height = 10.0f, .min = 0.0f, .max = 1.0f};
    struct Case {
        float low, high;
        Handle handle;
        float dx;
        linear::Step want;
    };
    // A step carries the new value of the handle that was dragged. Low is held between min and
    // high, and high between low and max: low at 0.25 moved by 0.75 would reach 1.0 but stops at
    // 0.75.
    const Case cases[] = {
        {0.25f, 0.75f, Handle::Low, 75.0f, {true, 0.75f}},
        {0.25f, 0.75f, Handle::High, -75.0f, {true, 0.25f}},
        {0.25f, 0.75f, Handle::High, 12.5f, {true, 0.875f}},
        {0.5f, 0.5f, Handle::High, -12.5f, {false, 0.5f}},  // met: high only moves up
        {0.5f, 0.5f, Handle::Low, 12.5f, {false, 0.5f}},    // and low only down
        {0.5f, 0.5f, Handle::Low, -12.5f, {true, 0.375f}},
        {0.0f, 1.0f, Handle::Low, -10.0f, {false, 0.0f}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.handle_mouse_delta(c.low, c.high, c.handle, c.dx, 0.0f), c.want)
            << c.low << ".." << c.high << " " << range::handle_name(c.handle);

    Range up = r;
    up.vertical = true;
    up.width = 10.0f;
    up.height = 50.0f;
    // On a track 50 tall, 12.5 up is a quarter of the range, so high goes from 0.5 to 0.75.
    EXPECT_EQ(up.handle_mouse_delta(0.25f, 0.5f, Handle::High, 0.0f, -12.5f), (linear::Step{true, 0.75f}));
}

TEST(Range, AStoredBandThatCannotBeDraggedWritesNothing) {
    const Range r{.width = 100.0f, .height = 10.0f, .min = 0.0f, .max = 1.0f};
    // One inverted band and three that are not finite. Both handles are tried on each, because a
    // sound handle must also stay put when its partner cannot bound it.
    const std::array<std::array<float, 2>, 4> bands{{{0.8f, 0.3f}, {kNaN, 0.5f}, {0.2f, kInf}, {-kInf, 0.5f}}};
    for (const auto& [low, high] : bands)
        for (Handle h : {Handle::Low, Handle::High})
            EXPECT_FALSE(r.handle_mouse_delta(low, high, h, 10.0f, 0.0f).changed)
                << low << ".." << high << " " << range::handle_name(h);
    // Above the range the high handle's bounds invert; it stays where it is.
    EXPECT_EQ(r.handle_mouse_delta(2.0f, 3.0f, Handle::High, -10.0f, 0.0f), (linear::Step{false, 3.0f}));

    Range declared = r;
    declared.min = 1.0f;
    declared.max = 0.0f;
    // The band is inverted as well, which alone would only mean no step; the fatal error shows
    // that the declared range is checked first.
    EXPECT_FATAL(declared.handle_mouse_delta(0.8f, 0.3f, Handle::Low, 10.0f, 0.0f), kInverted);

    Range flat = r;
    flat.width = 0.0f;
    EXPECT_FALSE(flat.handle_mouse_delta(0.2f, 0.6f, Handle::Low, 10.0f, 0.0f).changed);
}

TEST(Range, APressTakesTheHandleOnItsSideOfTheMidpoint) {
    const Range r{.width = 100.0f, .height = 10.0f, .min = 0.0f, .max = 1.0f};
    // The pointer comes before the centre in the arguments. The track spans 0 to 100 and the
    // band's midpoint, 0.5, lies at x = 50, so 49 falls on the low side.
    EXPECT_EQ(r.nearest_handle(0.25f, 0.75f, 49.0f, 0.0f, 50.0f, 0.0f), Handle::Low);
    EXPECT_EQ(r.nearest_handle(0.25f, 0.75f, 50.0f, 0.0f, 50.0f, 0.0f), Handle::High) << "the midpoint takes high";
    Range up{.width = 10.0f, .height = 100.0f, .min = 0.0f, .max = 1.0f, .vertical = true};
    // On a vertical range smaller y means a larger value: y = 10 is 0.9, above the midpoint, and y
    // = 70 is 0.3, below it.
    EXPECT_EQ(up.nearest_handle(0.25f, 0.75f, 0.0f, 10.0f, 0.0f, 50.0f), Handle::High);
    EXPECT_EQ(up.nearest_handle(0.25f, 0.75f, 0.0f, 70.0f, 0.0f, 50.0f), Handle::Low);
    // A degenerate range takes high unless the press lies before the track's start.
    const Range point{.width = 100.0f, .height = 10.0f, .min = 0.5f, .max = 0.5f};
    EXPECT_EQ(point.nearest_handle(0.5f, 0.5f, 0.0f, 0.0f, 50.0f, 0.0f), Handle::High);
    EXPECT_EQ(point.nearest_handle(0.5f, 0.5f, -1.0f, 0.0f, 50.0f, 0.0f), Handle::Low);
    // A track of no length always takes high: this press lies well before the track's start, which
    // on the degenerate range above would have taken low.
    Range none = r;
    none.width = 0.0f;
    EXPECT_EQ(none.nearest_handle(0.0f, 0.0f, -50.0f, 0.0f, 50.0f, 0.0f), Handle::High);
}

TEST(Range, AnInvertedOrNonFiniteBandDrawsBothThumbsWithoutASpan) {
    const Range r{.width = 100.0f, .height = 10.0f, .min = 0.0f, .max = 1.0f};
    Drawn sound;
    r.draw(sound.g, 50.0f, 50.0f, sound.theme, 0.2f, 0.6f, 0.5f, false);
    EXPECT_EQ(sound.fills(), 3u) << "track, span, level marker";
    EXPECT_NEAR(sound.fill_x(1)[0], 20.0, 1e-4);
    EXPECT_NEAR(sound.fill_x(1)[1], 60.0, 1e-4);
    // The level marker starts at the track's start and not at the low handle, so 0.5 fills 0 to
    // 50.
    EXPECT_EQ(sound.fill_x(2), (std::array<double, 2>{0.0, 50.0}));

    for (const auto& [low, high] : std::array<std::array<float, 2>, 3>{{{0.8f, 0.3f}, {kNaN, 0.6f}, {0.2f, kInf}}}) {
        Drawn d;
        // No level is passed, so the track is the one fill left. The thumbs are strokes and still
        // appear, which leaves the user something to grab even when one end has no finite position
        // of its own.
        r.draw(d.g, 50.0f, 50.0f, d.theme, low, high, std::nullopt, true);
        EXPECT_EQ(d.fills(), 1u) << low << ".." << high;
        EXPECT_TRUE(d.all_finite()) << low << ".." << high;
        EXPECT_EQ(d.scene.commands().size(), 3u) << "the track and two thumbs";
    }
}
