/*
 * Drives a FrameSchedule by hand with made-up instants, so no test waits on a real clock. Each
 * test starts a schedule at a chosen instant, sets its public fields or calls its request and
 * visibility methods, then checks the deadline, the pending mark and the kind of frame due.
 * Visible frames stay on a grid counted from the start, while captures, background ticks and
 * back-offs are timed from the moment they are asked for or reported.
 */
#include "vantel/app/frame_schedule.hpp"

#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"

namespace {

using namespace vantel::frame_schedule;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// An hour past the clock's epoch, so instants slightly before t0 are still positive.
const Instant t0 = Instant{} + std::chrono::hours(1);

TEST(FrameSchedule, PeriodsRoundUpToWholeNanoseconds) {
    const std::pair<std::uint32_t, std::int64_t> table[] = {
        {30, 33'333'334}, {60, 16'666'667}, {90, 11'111'112}, {120, 8'333'334},
        {144, 6'944'445}, {165, 6'060'607}, {240, 4'166'667},
    };
    // At 60 fps a second divides into 16,666,666.67 ns, which must give 16,666,667; truncating
    // would give one less.
    for (const auto& [fps, ns] : table) EXPECT_EQ(frame_period(fps).count(), ns) << fps;
}

TEST(FrameSchedule, VisibleFramesKeepTheGridPhase) {
    const nanoseconds p = frame_period(60);
    struct Case {
        nanoseconds late;     // how long after the deadline the frame is asked for
        nanoseconds next_in;  // from the moment of asking to the next deadline
    };
    // With p = 16,666,667 ns, asking 5 ms late leaves 11,666,667 ns to the first grid point.
    // Asking 40 ms late passes p and 2p, so the deadline is 3p, 10,000,001 ns away.
    const Case cases[] = {
        {milliseconds(5), nanoseconds(11'666'667)},
        {nanoseconds(0), p},                           // on a grid point: one whole period
        {milliseconds(40), 3 * p - milliseconds(40)},  // a slow frame skips grid points
        {p, p},
    };
    for (const Case& c : cases) {
        FrameSchedule s = FrameSchedule::starting_at(t0);
        s.request_visible_frame(t0 + c.late, p);
        EXPECT_EQ(s.next_frame - (t0 + c.late), c.next_in) << c.late.count();
        EXPECT_EQ(s.pending, PendingFrame::Visible);
    }
    // Hours later the grid still lies on multiples of the period from the start.
    FrameSchedule s = FrameSchedule::starting_at(t0);
    s.request_visible_frame(t0 + std::chrono::hours(5) + nanoseconds(3), p);
    EXPECT_EQ((s.next_frame - t0).count() % p.count(), 0);
}

TEST(FrameSchedule, UnlimitedAsksAtEveryTurn) {
    FrameSchedule s = FrameSchedule::starting_at(t0);
    // With no period the deadline becomes the moment of asking, so a second request at that same
    // instant meets it and is accepted too.
    s.request_visible_frame(t0 + milliseconds(3), std::nullopt);
    EXPECT_EQ(s.next_frame, t0 + milliseconds(3));
    s.request_visible_frame(t0 + milliseconds(3), std::nullopt);
    EXPECT_EQ(s.next_frame, t0 + milliseconds(3));
}

TEST(FrameSchedule, AskingBeforeTheDeadlineIsABrokenContract) {
    FrameSchedule s = FrameSchedule::starting_at(t0);
    // One nanosecond early is already fatal, whereas asking exactly at the deadline is allowed, as
    // the zero-lateness case of the grid test shows.
    EXPECT_FATAL(s.request_visible_frame(t0 - nanoseconds(1), frame_period(60)),
                 "timer frame requested before its deadline");
}

TEST(FrameSchedule, AHiddenWindowGetsBackgroundTicks) {
    FrameSchedule s = FrameSchedule::starting_at(t0);
    EXPECT_EQ(s.kind(t0), FrameKind::Visible);
    s.has_area = false;  // minimised
    s.update_visibility(t0);
    EXPECT_EQ(s.kind(t0), FrameKind::Background);
    s.background_tick_finished(t0 + milliseconds(2));
    // The next tick is counted from the end of the last one: 2 ms plus 50 ms.
    EXPECT_EQ(s.deadline(t0 + milliseconds(2)), t0 + milliseconds(52));

    s.has_area = true;  // restored: due at once, although the last deadline is ahead
    s.update_visibility(t0 + milliseconds(10));
    EXPECT_EQ(s.next_frame, t0 + milliseconds(10));
    EXPECT_EQ(s.kind(t0 + milliseconds(10)), FrameKind::Visible);
}

TEST(FrameSchedule, AnUnavailableSurfaceBacksOffFiftyMilliseconds) {
    FrameSchedule s = FrameSchedule::starting_at(t0);
    s.pending = PendingFrame::Visible;
    s.surface_unavailable(t0);
    EXPECT_EQ(s.pending, PendingFrame::Idle);
    EXPECT_EQ(s.kind(t0 + milliseconds(49)), FrameKind::Background);
    // The back-off's end is exclusive: at exactly 50 ms a visible frame is due again, and
    // requesting it clears the back-off.
    EXPECT_EQ(s.kind(t0 + milliseconds(50)), FrameKind::Visible);
    EXPECT_EQ(s.deadline(t0), t0 + milliseconds(50));
    s.request_visible_frame(t0 + milliseconds(50), frame_period(60));
    EXPECT_FALSE(s.backoff_until.has_value());
}

TEST(FrameSchedule, DeadlineTakesAnEarlierBackOff) {
    FrameSchedule s = FrameSchedule::starting_at(t0 + milliseconds(80));
    s.backoff_until = t0 + milliseconds(30);
    // A back-off counts only while it lies ahead: at t0 the 30 ms one comes before the 80 ms
    // frame, but at 40 ms it has passed and the frame's own deadline stands.
    EXPECT_EQ(s.deadline(t0), t0 + milliseconds(30));
    EXPECT_EQ(s.deadline(t0 + milliseconds(40)), t0 + milliseconds(80)) << "a back-off already past";
}

TEST(FrameSchedule, HidingCancelsAVisibleFrameButNotACapture) {
    for (PendingFrame before : {PendingFrame::Visible, PendingFrame::Capture}) {
        FrameSchedule s = FrameSchedule::starting_at(t0);
        s.pending = before;
        s.occluded = true;
        s.update_visibility(t0 + milliseconds(1));
        EXPECT_EQ(s.pending, before == PendingFrame::Capture ? PendingFrame::Capture : PendingFrame::Idle);
        // The deadline moves to the moment of hiding in both cases, even where the capture stays
        // pending.
        EXPECT_EQ(s.next_frame, t0 + milliseconds(1));
    }
}

TEST(FrameSchedule, CaptureFramesAreSpacedButNotGridLocked) {
    const nanoseconds p = frame_period(60);
    struct Case {
        bool background;
        FramePeriod period;
        nanoseconds spacing;
    };
    // Spacing runs from the asking at 7 ms, so one period ends at 23,666,667 ns and not on the
    // grid point at 16,666,667. A background capture, or one without a period, waits 50 ms
    // instead.
    const Case cases[] = {
        {false, p, p},
        {true, p, milliseconds(50)},
        {false, std::nullopt, milliseconds(50)},
    };
    for (const Case& c : cases) {
        FrameSchedule s = FrameSchedule::starting_at(t0);
        s.request_capture_frame(t0 + milliseconds(7), c.background, c.period);
        EXPECT_EQ(s.pending, PendingFrame::Capture);
        EXPECT_EQ(s.next_frame, t0 + milliseconds(7) + c.spacing);
        // Before the deadline only the pending mark changes.
        s.request_capture_frame(t0 + milliseconds(8), c.background, c.period);
        // Asking early is accepted here, unlike for a visible frame, and the spacing is not
        // counted again from 8 ms, so repeated asking cannot push the capture back.
        EXPECT_EQ(s.next_frame, t0 + milliseconds(7) + c.spacing);
    }
}

}  // namespace
