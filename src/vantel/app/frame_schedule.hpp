#pragma once
// When the window's next frame or background tick is due, and of which kind. Visible frames
// sit on a fixed grid of instants at the configured rate, so a slow frame skips grid points
// rather than shifting the rhythm; a window that cannot be seen gets a tick every 50 ms.
#include <chrono>
#include <cstdint>
#include <optional>

namespace vantel::frame_schedule {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// The frame period of a rate limit; none means no limit of the program's own.
using FramePeriod = std::optional<std::chrono::nanoseconds>;

// One second divided by the rate, rounded up to whole nanoseconds.
std::chrono::nanoseconds frame_period(std::uint32_t frames_per_second);

inline constexpr std::chrono::milliseconds background_tick{50};
inline constexpr std::chrono::milliseconds surface_backoff{50};
inline constexpr std::chrono::milliseconds hidden_capture_interval{50};

enum class PendingFrame { Idle, Visible, Capture };
enum class FrameKind { Visible, Background };

struct FrameSchedule {
    Instant next_frame;
    std::optional<Instant> backoff_until;
    bool has_area = true;
    bool occluded = false;
    PendingFrame pending = PendingFrame::Idle;

    static FrameSchedule starting_at(Instant now) {
        return FrameSchedule{now, std::nullopt, true, false, PendingFrame::Idle};
    }

    FrameKind kind(Instant now) const;
    Instant deadline(Instant now) const;
    // Only once `now` has reached `next_frame`.
    void request_visible_frame(Instant now, FramePeriod period);
    void request_capture_frame(Instant now, bool background, FramePeriod period);
    void background_tick_finished(Instant now);
    void surface_unavailable(Instant now);
    // After `has_area` or `occluded` changed.
    void update_visibility(Instant now);
};

}  // namespace vantel::frame_schedule
