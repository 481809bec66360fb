#pragma once
// How a worker waits for its next start between sub-blocks while it serves control messages.
//
// `Blocking` takes what is pending and then sleeps until a start or the end; `CalmLoop` sleeps on
// start, control and end at once and serves control messages as they come; `Anxious` predicts
// the next start, parks (serving control) until shortly before it and then spins on the start
// channel, trading processor time for wake-up latency.
//
// The strategies are generic over the start and control message types of the worker loop.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "vantel/engine/run/realtime.hpp"
#include "vantel/engine/schedule/barrier.hpp"
#include "vantel_core/chan/channel.hpp"
#include "vantel_core/clock.hpp"
#include "vantel_core/result.hpp"
#include "vantel_core/spin.hpp"

namespace vantel::engine::sync {

enum class SyncMode : std::uint8_t { Blocking = 0, Calm = 1, Anxious = 2 };

// Saved as the bare identifiers; the older names "WorkAhead" and "Adaptive" read as Calm and
// Anxious.
std::string_view to_saved(SyncMode mode) noexcept;
vantel_core::Result<SyncMode> sync_mode_from_saved(std::string_view identifier);

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;

inline constexpr Duration kMarginFloor = std::chrono::microseconds(100);

// An exponential moving average of a duration.
struct Lead {
    double average = 0.0;  // seconds
    double weight = 0.1;

    // Feeds |b - a|, unless twice that exceeds `bound`.
    void observe(Instant a, Instant b, Duration bound);
};

// A whole number of nanoseconds from seconds.
Duration seconds_to_duration(double seconds);

// The smaller of max(I / 8, 100 us) and max(3 x deviation, 100 us).
Duration anxious_margin(Duration interval, double deviation_seconds);

// The instants of one active calm phase.
struct AnxiousPlan {
    Duration interval;  // the predicted start period
    Instant predicted;
    Instant wake;      // parking ends here
    Instant spin_end;  // spinning ends here; then it blocks
};

// The estimates `Anxious` carries from one calm phase to the next.
struct AnxiousEstimates {
    Lead interval;   // time between successive calm phases
    Instant last;    // the last calm phase's beginning (or the last reset)
    Lead deviation;  // how far starts arrive from their predicted instant

    static AnxiousEstimates at_spawn(double period_seconds, Instant now);
    // Begins an active calm phase at `now` and plans it.
    AnxiousPlan begin(Instant now);
    // After a dormant phase, and for a new output configuration.
    void reset(Instant now);
    void configure_output(const realtime::RealtimeSetup& setup, Instant now);
};

namespace detail {
[[noreturn]] void prepared_too_late();
}  // namespace detail

template <class Start>
using StartReceiver = vantel_core::chan::OneReceiver<Start>;
template <class Control>
using ControlReceiver = vantel_core::chan::Receiver<Control>;

// Takes a start without waiting: the start, or none with `closed` set when the channel closed.
template <class Start>
std::optional<Start> try_start(StartReceiver<Start>& start, bool& closed) {
    auto got = start.try_recv();
    if (got.ok()) return std::move(got).value();
    closed = got.error() == vantel_core::chan::RecvError::Disconnected;
    return std::nullopt;
}

// How long a worker that renders polls for its next start before it parks. The sub-blocks of one
// device buffer (or of a headless render) follow each other within microseconds: a polling crew
// takes them without a system call on either side, where a parked worker costs its coordinator a
// futex wake per start and the start a wake-up of tens of microseconds. Measured here, a start
// reached a polling worker 1 to 2 us after it was sent (20 us polls already caught nearly all);
// 50 us leaves room for a coordinator that is preempted between two sub-blocks. Between device
// buffers the poll ends long before the next one is due, so an idle crew still sleeps.
inline constexpr std::chrono::microseconds kStartPoll{50};

// When the poll of a calm phase that begins now ends. A worker without a render role expects no
// start before the next installation: it parks at once, and so never runs in a window where it
// owns no task. `poll` false (the block before closed a device buffer) parks at once too.
inline Instant poll_end_for(const barrier::RenderRole& role, const barrier::RunState& run, bool poll = true) {
    if (role.is_dormant() || !poll) return Instant{};
    return Clock::now() + (run.offline() ? Duration(barrier::kOfflinePoll) : Duration(kStartPoll));
}

// Polls until one of `ready` holds, the run ends or `until` has passed; the caller then looks at
// what came and parks only when nothing did.
template <class Ready>
void poll_before_parking(Instant until, Ready ready, barrier::RunState& run) {
    vantel_core::poll_until(until, [&] { return ready() || run.check().has_value(); });
}

template <class Start>
std::optional<Start> wait_start(StartReceiver<Start>& start, barrier::RunState& run) {
    for (;;) {
        if (run.check()) return std::nullopt;
        bool closed = false;
        if (auto s = try_start(start, closed)) return s;
        if (closed) return std::nullopt;
        auto which = vantel_core::chan::select_of({}, run.terminated(), start);
        if (which == std::size_t{0}) return std::nullopt;
    }
}

// Serves control messages until a start, the end, or a closed start channel; polls before it
// parks until `poll_end` (none: parks at once).
template <class Start, class Control, class Apply>
std::optional<Start> wait_parked(StartReceiver<Start>& start, ControlReceiver<Control>& control, Apply& apply,
                                 barrier::RunState& run, Instant poll_end = {}) {
    for (;;) {
        if (run.check()) return std::nullopt;
        bool closed = false;
        if (auto s = try_start(start, closed)) return s;
        if (closed) return std::nullopt;
        poll_before_parking(
            poll_end, [&] { return start.ready() || control.ready(); }, run);
        auto which = vantel_core::chan::select_of({}, run.terminated(), start, control);
        if (which == std::size_t{0}) return std::nullopt;
        if (which == std::size_t{2}) {
            auto msg = control.try_recv();
            if (msg.ok()) {
                apply(std::move(msg).value());
            } else if (msg.error() == vantel_core::chan::RecvError::Disconnected) {
                return wait_start(start, run);
            }
        }
    }
}

template <class Start>
void check_unpublished(StartReceiver<Start>& start) {
    if (start.ready()) detail::prepared_too_late();
}

template <class Start>
class Blocking {
public:
    explicit Blocking(StartReceiver<Start> start) : start(std::move(start)) {}
    void prepare() { check_unpublished(start); }

    template <class Control, class Apply>
    std::optional<Start> calm_phase(ControlReceiver<Control>& control, Apply& apply, const barrier::RenderRole& role,
                                    barrier::RunState& run, bool poll = true) {
        const Instant poll_end = poll_end_for(role, run, poll);
        while (!run.check()) {
            bool closed = false;
            if (auto s = try_start(start, closed)) return s;
            if (closed) return std::nullopt;
            auto msg = control.try_recv();
            if (!msg.ok()) break;
            apply(std::move(msg).value());
        }
        // Asleep as far as control goes: only a start ends the poll.
        poll_before_parking(
            poll_end, [&] { return start.ready(); }, run);
        return wait_start(start, run);
    }

    StartReceiver<Start> start;
};

template <class Start>
class CalmLoop {
public:
    explicit CalmLoop(StartReceiver<Start> start) : start(std::move(start)) {}
    void prepare() { check_unpublished(start); }

    template <class Control, class Apply>
    std::optional<Start> calm_phase(ControlReceiver<Control>& control, Apply& apply, const barrier::RenderRole& role,
                                    barrier::RunState& run, bool poll = true) {
        const Instant poll_end = poll_end_for(role, run, poll);
        return wait_parked(start, control, apply, run, poll_end);
    }

    StartReceiver<Start> start;
};

template <class Start>
class Anxious {
public:
    // Its predictions are made on `clock`; the channels still wait on the steady clock.
    Anxious(StartReceiver<Start> start, double period_seconds,
            const vantel_core::Clock& clock = vantel_core::steady_clock())
        : start(std::move(start)), estimates(AnxiousEstimates::at_spawn(period_seconds, clock.now())), clock_(&clock) {}
    void prepare() { check_unpublished(start); }
    void configure_output(const realtime::RealtimeSetup& setup) { estimates.configure_output(setup, clock_->now()); }
    void restart() { estimates.reset(clock_->now()); }

    template <class Control, class Apply>
    std::optional<Start> calm_phase(ControlReceiver<Control>& control, Apply& apply, const barrier::RenderRole& role,
                                    barrier::RunState& run, bool poll = true) {
        if (role.is_dormant()) {
            auto got = wait_parked(start, control, apply, run);
            estimates.reset(clock_->now());
            return got;
        }
        // A headless render's starts follow no period to predict: it waits as `CalmLoop` does.
        if (run.offline()) return wait_parked(start, control, apply, run, poll_end_for(role, run, poll));
        const AnxiousPlan plan = estimates.begin(clock_->now());
        const Duration bound = plan.interval;
        bool closed = false;
        // The starts of one device buffer come close together, long before the predicted one.
        const Instant poll_end = poll_end_for(role, run, poll);
        for (Instant now = clock_->now(); now < plan.wake; now = clock_->now()) {
            if (auto s = try_start(start, closed)) return s;
            if (closed) return std::nullopt;
            poll_before_parking(
                poll_end, [&] { return start.ready() || control.ready(); }, run);
            const Instant wake = Clock::now() + (plan.wake - now);
            auto which = vantel_core::chan::select_of(wake, run.terminated(), start, control);
            if (!which) continue;
            if (*which == 0) return std::nullopt;
            if (*which == 1) {
                auto s = try_start(start, closed);
                if (s) estimates.deviation.observe(plan.predicted, clock_->now(), bound);
                if (s || closed) return s;
                continue;
            }
            auto msg = control.try_recv();
            if (msg.ok()) {
                apply(std::move(msg).value());
            } else if (msg.error() == vantel_core::chan::RecvError::Disconnected) {
                return wait_start(start, run);
            }
        }
        vantel_core::Backoff backoff;
        for (;;) {
            if (run.check()) return std::nullopt;
            if (auto s = try_start(start, closed)) {
                estimates.deviation.observe(plan.predicted, clock_->now(), bound);
                return s;
            }
            if (closed) return std::nullopt;
            if (clock_->now() >= plan.spin_end) return wait_start(start, run);
            backoff.pause();
        }
    }

    StartReceiver<Start> start;
    AnxiousEstimates estimates;

private:
    const vantel_core::Clock* clock_;
};

// The wait strategy of one worker thread, fixed when the thread is spawned.
template <class Start>
class SyncStrategy {
public:
    static SyncStrategy spawn(SyncMode mode, StartReceiver<Start> start, double period_seconds,
                              const vantel_core::Clock& clock = vantel_core::steady_clock()) {
        switch (mode) {
            case SyncMode::Blocking: return SyncStrategy(Blocking<Start>(std::move(start)));
            case SyncMode::Calm: return SyncStrategy(CalmLoop<Start>(std::move(start)));
            case SyncMode::Anxious: break;
        }
        return SyncStrategy(Anxious<Start>(std::move(start), period_seconds, clock));
    }

    void prepare() {
        std::visit([](auto& s) { s.prepare(); }, strategy_);
    }
    void configure_output(const realtime::RealtimeSetup& setup) {
        if (auto* a = std::get_if<Anxious<Start>>(&strategy_)) a->configure_output(setup);
    }
    // The next start, or none once the run has ended or the start channel has closed. `apply`
    // is called once per control message, in arrival order. `poll` false: no poll before parking.
    template <class Control, class Apply>
    std::optional<Start> calm_phase(ControlReceiver<Control>& control, Apply&& apply, const barrier::RenderRole& role,
                                    barrier::RunState& run, bool poll = true) {
        return std::visit([&](auto& s) { return s.calm_phase(control, apply, role, run, poll); }, strategy_);
    }

    // The wait of a worker lent to the coordinator: the coordinator serves its control messages,
    // so only a start or the end can come. Under `Anxious` the time spent lent is not an interval
    // between starts, so the estimates begin afresh, as after a dormant phase.
    std::optional<Start> lent_phase(barrier::RunState& run) {
        return std::visit(
            [&](auto& s) {
                auto got = wait_start(s.start, run);
                if constexpr (std::is_same_v<std::decay_t<decltype(s)>, Anxious<Start>>) s.restart();
                return got;
            },
            strategy_);
    }

    std::variant<Blocking<Start>, CalmLoop<Start>, Anxious<Start>>& strategy() noexcept { return strategy_; }

private:
    template <class S>
    explicit SyncStrategy(S s) : strategy_(std::move(s)) {}
    std::variant<Blocking<Start>, CalmLoop<Start>, Anxious<Start>> strategy_;
};

}  // namespace vantel::engine::sync
