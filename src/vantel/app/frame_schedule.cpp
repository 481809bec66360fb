/*
 * Works out when the next frame falls due and of which kind, from the instants passed in; it reads
 * no clock itself. Requests and finished ticks push next_frame on, while an unavailable surface
 * starts a backoff that makes the kind Background until it runs out or is cleared.
 */
#include "vantel/app/frame_schedule.hpp"

#include "vantel_core/fatal.hpp"

namespace vantel::frame_schedule {

using std::chrono::nanoseconds;

nanoseconds frame_period(std::uint32_t frames_per_second) {
    VANTEL_ASSERT(frames_per_second > 0, "a frame rate is above zero");
    constexpr std::int64_t second = 1'000'000'000;
    // Rounding up keeps the period from falling short: 60 frames per second give (1,000,000,000 +
    // 59) / 60 = 16,666,667 ns.
    return nanoseconds((second + frames_per_second - 1) / frames_per_second);
}

FrameKind FrameSchedule::kind(Instant now) const {
    bool backing_off = backoff_until && now < *backoff_until;
    return has_area && !occluded && !backing_off ? FrameKind::Visible : FrameKind::Background;
}

Instant FrameSchedule::deadline(Instant now) const {
    if (backoff_until && *backoff_until > now && *backoff_until < next_frame) return *backoff_until;
    return next_frame;
}

void FrameSchedule::request_visible_frame(Instant now, FramePeriod period) {
    VANTEL_ASSERT(now >= next_frame, "timer frame requested before its deadline");
    backoff_until.reset();
    pending = PendingFrame::Visible;
    if (!period) {
        next_frame = now;
        return;
    }
    // 128-bit intermediates keep the grid exact however long the program runs.
    auto elapsed = static_cast<__int128>(nanoseconds(now - next_frame).count());
    auto p = static_cast<__int128>(period->count());
    auto r = static_cast<std::int64_t>(elapsed % p);
    // Lands on the first grid point after now: with a 10 ms period and now 23 ms late, r is 3 ms
    // and the next frame comes 7 ms later, at 30 ms.
    next_frame = now + (*period - nanoseconds(r));
}

void FrameSchedule::request_capture_frame(Instant now, bool background, FramePeriod period) {
    pending = PendingFrame::Capture;
    // An early capture leaves the timer's deadline where it was.
    if (now < next_frame) return;
    if (background || !period) {
        next_frame = now + hidden_capture_interval;
    } else {
        next_frame = now + *period;
    }
}

void FrameSchedule::background_tick_finished(Instant now) { next_frame = now + background_tick; }

void FrameSchedule::surface_unavailable(Instant now) {
    backoff_until = now + surface_backoff;
    next_frame = now + surface_backoff;
    pending = PendingFrame::Idle;
}

void FrameSchedule::update_visibility(Instant now) {
    if (has_area && !occluded) {
        backoff_until.reset();
    } else if (pending == PendingFrame::Visible) {
        pending = PendingFrame::Idle;
    }
    next_frame = now;
}

}  // namespace vantel::frame_schedule
