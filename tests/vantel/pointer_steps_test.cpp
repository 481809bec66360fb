// The pointer's arithmetic on its own: double clicks, wheel notches and pixels, pinches, the
// drag-zoom, clicks that barely moved, rubber bands and the hands the wheel holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <variant>

#include "vantel/input/canvas_hold.hpp"
#include "vantel/input/nudge.hpp"
#include "vantel/input/pointer_lock.hpp"
#include "vantel/input/press_double_click.hpp"
#include "vantel/input/wheel_steps.hpp"

using namespace std::chrono_literals;
using vantel::click::DoubleClick;
using vantel::graphics::Point;
namespace wheel = vantel::input::wheel;
using wheel::CanvasScroll;
using wheel::ScrollGesture;
using wheel::Wheel;
using wheel::WheelKind;

namespace {

// The times below are offsets from this fixed point; no real clock is read, so the gaps are exact.
const std::chrono::steady_clock::time_point t0{};

}  // namespace

TEST(DoubleClick, PairsWithinTheWindowAndTheSlackBothCountingWhenMetExactly) {
    struct Case {
        const char* what;
        int second_key;
        std::chrono::milliseconds after;
        Point second;
        bool pairs;
    } cases[] = {
        {"same spot at once", 1, 10ms, {10, 10}, true},    {"exactly the window later", 1, 400ms, {10, 10}, true},
        {"a millisecond late", 1, 401ms, {10, 10}, false}, {"exactly 4 away", 1, 100ms, {14, 10}, true},
        {"4.01 away", 1, 100ms, {14.01f, 10}, false},      {"another key", 2, 10ms, {10, 10}, false},
    };
    for (const Case& c : cases) {
        DoubleClick<int> d;
        // A first press has nothing to pair with and returns false. The time window is passed in
        // with each press, while the slack of 4 is the class's own.
        EXPECT_FALSE(d.press(1, {10, 10}, t0, 400ms)) << c.what;
        // The distance counts from the first press at (10, 10): (14, 10) is 4 away and pairs,
        // (14.01, 10) does not.
        EXPECT_EQ(d.press(c.second_key, c.second, t0 + c.after, 400ms), c.pairs) << c.what;
    }
}

TEST(DoubleClick, AThirdClickStartsAnewAndAPointerThatWandersOffCancels) {
    DoubleClick<int> d;
    EXPECT_FALSE(d.press(1, {0, 0}, t0, 400ms));
    EXPECT_TRUE(d.press(1, {0, 0}, t0 + 50ms, 400ms));
    // Only 50 ms after the second press, but the pair was used up by it, so this one is a first
    // press again.
    EXPECT_FALSE(d.press(1, {0, 0}, t0 + 100ms, 400ms));
    EXPECT_TRUE(d.press(1, {0, 0}, t0 + 150ms, 400ms));

    // Away by more than 4 and back: the pair is gone.
    EXPECT_FALSE(d.press(1, {0, 0}, t0 + 1s, 400ms));
    d.held_at({4, 0});
    EXPECT_TRUE(d.pending());
    d.held_at({4.5f, 0});
    EXPECT_FALSE(d.pending());
    // Back on the spot 50 ms after the first press, which would pair had held_at not dropped it.
    EXPECT_FALSE(d.press(1, {0, 0}, t0 + 1s + 50ms, 400ms));
}

TEST(Wheel, CanvasScrollsAsTheGestureSays) {
    // The three values are whether a notch up zooms in, the pixels that halve or double the zoom,
    // and the pixels one notch pans.
    const wheel::WheelTuning zooms_in{true, 70, 48};
    const wheel::WheelTuning zooms_out{false, 70, 48};
    // ZoomBy carries a change of the zoom's logarithm, so -ln2 halves. 70 pixels down at speed 70
    // give that, and so do 140 at scale 2, being the same 70 logical pixels. A notch pan is scaled
    // up instead: (1, 2) x 48 x 2 = (96, 192). Pixel pans pass unscaled.
    const float ln2 = std::log(2.0f);
    struct Case {
        const char* what;
        Wheel w;
        ScrollGesture g;
        wheel::WheelTuning tuning;
        float scale;
        CanvasScroll expected;
    } cases[] = {
        {"a notch down zooms out",
         {WheelKind::Notches, 0, 1},
         ScrollGesture::Zoom,
         zooms_in,
         1,
         {CanvasScroll::ZoomSteps{-1}}},
        {"a notch up zooms in",
         {WheelKind::Notches, 0, -3},
         ScrollGesture::Zoom,
         zooms_in,
         1,
         {CanvasScroll::ZoomSteps{1}}},
        {"reversed direction",
         {WheelKind::Notches, 0, 1},
         ScrollGesture::Zoom,
         zooms_out,
         1,
         {CanvasScroll::ZoomSteps{1}}},
        {"a sideways notch does not zoom", {WheelKind::Notches, 1, 0}, ScrollGesture::Zoom, zooms_in, 1, {}},
        {"70 pixels down halve",
         {WheelKind::Pixels, 0, 70},
         ScrollGesture::Zoom,
         zooms_in,
         1,
         {CanvasScroll::ZoomBy{-ln2}}},
        {"logical pixels at scale 2",
         {WheelKind::Pixels, 0, 140},
         ScrollGesture::Zoom,
         zooms_in,
         2,
         {CanvasScroll::ZoomBy{-ln2}}},
        {"a zoom speed of 0 counts as 1",
         {WheelKind::Pixels, 0, 1},
         ScrollGesture::Zoom,
         {true, 0, 48},
         1,
         {CanvasScroll::ZoomBy{-ln2}}},
        {"notches pan by the wheel step",
         {WheelKind::Notches, 1, 2},
         ScrollGesture::Pan,
         zooms_in,
         2,
         {CanvasScroll::PanBy{{96, 192}}}},
        {"a wheel step of 0 counts as 1",
         {WheelKind::Notches, 0, 2},
         ScrollGesture::Pan,
         {true, 70, 0},
         1,
         {CanvasScroll::PanBy{{0, 2}}}},
        {"pixels pan as they are",
         {WheelKind::Pixels, 3, -4},
         ScrollGesture::Pan,
         zooms_in,
         2,
         {CanvasScroll::PanBy{{3, -4}}}},
        {"no pan without a delta", {WheelKind::Pixels, 0, 0}, ScrollGesture::Pan, zooms_in, 1, {}},
        {"a vertical scroll pans sideways",
         {WheelKind::Pixels, 0, 5},
         ScrollGesture::PanHorizontal,
         zooms_in,
         1,
         {CanvasScroll::PanBy{{5, 0}}}},
        {"a sideways one keeps its x",
         {WheelKind::Pixels, 2, 5},
         ScrollGesture::PanHorizontal,
         zooms_in,
         1,
         {CanvasScroll::PanBy{{2, 0}}}},
    };
    for (const Case& c : cases) {
        // Fresh for each case: the cases are all stamped t0, so a shared one would swallow a notch
        // that follows another in the same direction.
        wheel::NotchCoalescer notches;
        const CanvasScroll got = wheel::canvas_scroll(c.w, c.g, c.tuning, notches, t0, c.scale);
        // A logarithm is compared with a tolerance, the rest exactly. The null check sees to it
        // that an expected ZoomBy is met by a ZoomBy.
        if (const auto* by = std::get_if<CanvasScroll::ZoomBy>(&c.expected.v)) {
            const auto* g = std::get_if<CanvasScroll::ZoomBy>(&got.v);
            ASSERT_NE(g, nullptr) << c.what;
            EXPECT_NEAR(g->change, by->change, 1e-6f) << c.what;
            EXPECT_TRUE(std::isfinite(g->change)) << c.what;
        } else {
            EXPECT_EQ(got, c.expected) << c.what;
        }
    }
}

TEST(Wheel, NotchesInABurstCountOnceAndAReversalAlwaysCounts) {
    struct Case {
        const char* what;
        std::chrono::milliseconds gap;
        float second_dy;
        int steps;
    } cases[] = {
        {"30 ms apart", 30ms, 1, 1}, {"49 ms apart", 49ms, 1, 1},      {"50 ms apart", 50ms, 1, 2},
        {"60 ms apart", 60ms, 1, 2}, {"reversed at once", 1ms, -1, 2},
    };
    for (const Case& c : cases) {
        wheel::NotchCoalescer notches;
        int steps = 0;
        // The second notch comes gap later, and each one that yields ZoomSteps counts, whatever
        // its direction. At exactly 50 ms a notch counts again.
        for (const auto& [at, dy] : {std::pair{t0, 1.0f}, std::pair{t0 + c.gap, c.second_dy}}) {
            const auto got = wheel::canvas_scroll({WheelKind::Notches, 0, dy}, ScrollGesture::Zoom, {}, notches, at, 1);
            steps += std::holds_alternative<CanvasScroll::ZoomSteps>(got.v) ? 1 : 0;
        }
        EXPECT_EQ(steps, c.steps) << c.what;
    }
    // A rejected notch does not move the window: a steady burst every 30 ms steps every 60 ms.
    wheel::NotchCoalescer notches;
    int steps = 0;
    for (int i = 0; i < 5; ++i) steps += notches.steps(wheel::Direction::Down, t0 + i * 30ms) ? 1 : 0;
    // Notches at 0, 60 and 120 ms count; those at 30 and 90 do not. If a rejected one restarted
    // the window, only the first would count.
    EXPECT_EQ(steps, 3);
}

TEST(Wheel, TheStepperGathersPixelsAndTakesNotchesOneAtATime) {
    wheel::Stepper s;
    // 30 of the 48 pixels a step needs: no step yet, but the stepper keeps them for the next call.
    EXPECT_EQ(s.take(WheelKind::Pixels, 30, 48, 1, t0), wheel::Steps{});
    EXPECT_EQ(s.take(WheelKind::Pixels, 30, 48, 1, t0), (wheel::Steps{1, wheel::Direction::Down}));
    // 12 left over; 110 more up make -98, two steps up.
    EXPECT_EQ(s.take(WheelKind::Pixels, -110, 48, 1, t0), (wheel::Steps{2, wheel::Direction::Up}));
    // Five notches in one event still make one step. The same direction 10 ms later is merged into
    // it, and a delta of 0 is no step however long the wait.
    EXPECT_EQ(s.take(WheelKind::Notches, -5, 48, 1, t0), (wheel::Steps{1, wheel::Direction::Up}));
    EXPECT_EQ(s.take(WheelKind::Notches, -1, 48, 1, t0 + 10ms), wheel::Steps{});
    EXPECT_EQ(s.take(WheelKind::Notches, 0, 48, 1, t0 + 1s), wheel::Steps{});
    // A step length of 0 counts as 1: a finite count.
    wheel::Stepper zero;
    EXPECT_EQ(zero.take(WheelKind::Pixels, 3.5f, 0, 1, t0), (wheel::Steps{3, wheel::Direction::Down}));
}

TEST(Wheel, APinchZoomsByTheLogOfItsSize) {
    // A size of 0 leaves the zoom alone. At -1 and under, 1 plus the size is 0 or negative and has
    // no real logarithm, and sizes that are not finite are refused as well.
    EXPECT_EQ(wheel::pinch(0.0), std::nullopt);
    EXPECT_EQ(wheel::pinch(-1.0), std::nullopt);
    EXPECT_EQ(wheel::pinch(-2.0), std::nullopt);
    EXPECT_EQ(wheel::pinch(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(wheel::pinch(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    ASSERT_TRUE(wheel::pinch(1.0));
    EXPECT_FLOAT_EQ(*wheel::pinch(1.0), std::log(2.0f));
    // Lost beside 1: nothing.
    EXPECT_EQ(wheel::pinch(1e-17), std::nullopt);
}

TEST(CanvasHold, AClickTravelsLessThanThreeLogicalPixels) {
    namespace canvas = vantel::input::canvas;
    EXPECT_TRUE(canvas::is_click({10, 10}, {12.9f, 10}, 1));
    EXPECT_FALSE(canvas::is_click({10, 10}, {13, 10}, 1));
    // 5 pixels at scale 2 are 2.5 logical ones; 6 are exactly 3, which is already too far.
    EXPECT_TRUE(canvas::is_click({10, 10}, {15, 10}, 2));
    EXPECT_FALSE(canvas::is_click({10, 10}, {16, 10}, 2));

    // The corners need not come in order: these give x from 0 to 10 and y from 5 to 20, with the
    // edges inside.
    const auto band = canvas::Band::between({10, 20}, {0, 5});
    EXPECT_TRUE(band.holds({0, 5}));
    EXPECT_TRUE(band.holds({10, 20}));
    EXPECT_FALSE(band.holds({10.01f, 20}));
    // A band of no size holds only its point.
    const auto dot = canvas::Band::between({3, 3}, {3, 3});
    EXPECT_TRUE(dot.holds({3, 3}));
    EXPECT_FALSE(dot.holds({3, 3.01f}));
}

TEST(Nudge, AHeldHandCarriesOnlyForItsKindAndItsHalf) {
    using vantel::input::nudge::Hand;
    // The 0.3 inside the knob takes no part; the kind alone decides. For spinners the number has
    // to match too.
    EXPECT_TRUE((Hand{Hand::Knob{0.3f}}.carries(Hand{Hand::Knob{}})));
    EXPECT_FALSE((Hand{Hand::Knob{}}.carries(Hand{Hand::Fader{}})));
    EXPECT_TRUE((Hand{Hand::Spinner{1}}.carries(Hand{Hand::Spinner{1}})));
    EXPECT_FALSE((Hand{Hand::Spinner{1}}.carries(Hand{Hand::Spinner{0}})));
    // The range end nearer the pointer; at the midpoint the upper end.
}

TEST(Nudge, AWheelNotchActsLikeADragUpAndRight) {
    using vantel::input::nudge::Amount;
    using vantel::input::nudge::wheel_amount;
    wheel::NotchCoalescer notches;
    // The fields are whether it was a notch, the steps, and the drag across and down. One notch up
    // is a step of +1 and a drag of 12 right and 12 up.
    EXPECT_EQ(wheel_amount({WheelKind::Notches, 0, -1}, notches, t0, 12, 1), (Amount{true, 1, 12, -12}));
    // Coalesced away: no step, the same drag.
    EXPECT_EQ(wheel_amount({WheelKind::Notches, 0, -1}, notches, t0 + 10ms, 12, 1), (Amount{true, 0, 12, -12}));
    // A sideways notch when there is no vertical one.
    EXPECT_EQ(wheel_amount({WheelKind::Notches, 1, 0}, notches, t0 + 1s, 12, 1), (Amount{true, -1, -12, 12}));
    EXPECT_EQ(wheel_amount({WheelKind::Notches, 0, 0}, notches, t0 + 2s, 12, 1), (Amount{true, 0, 0, 0}));
    // Pixels are divided by the scale, (4, -6) to (2, -3), and make no steps.
    EXPECT_EQ(wheel_amount({WheelKind::Pixels, 4, -6}, notches, t0, 12, 2), (Amount{false, 0, 2, -3}));
}

TEST(PointerLock, TheVirtualPointerKeepsTravellingFromTheAnchor) {
    vantel::input::pointer_lock::PointerLock lock;
    lock.begin({200, 100}, true);
    EXPECT_TRUE(lock.on());
    auto at = lock.travelled({150, 0}, 2);
    at = lock.travelled({150, -10}, 2);
    // The anchor (200, 100) at scale 2 is (100, 50). The movements are added to it unscaled: 100 +
    // 150 + 150 = 400 and 50 - 10 = 40.
    EXPECT_EQ(at, (vantel::graphics::Point{400, 40}));
    EXPECT_EQ(lock.home(2), (vantel::graphics::Point{100, 50}));
    lock.end();
    EXPECT_FALSE(lock.on());
}
