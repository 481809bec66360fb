/*
 * Turns the names a wait mode is saved under into modes and back, and does the timing arithmetic
 * behind `Anxious`. `begin` opens a calm phase and returns its plan from two running averages, the
 * start period and the deviation; `observe` later feeds the deviation, which sets how early the
 * next plan stops parking.
 */
#include "vantel/engine/run/sync.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace vantel::engine::sync {

std::string_view to_saved(SyncMode mode) noexcept {
    switch (mode) {
        case SyncMode::Blocking: return "Blocking";
        case SyncMode::Calm: return "Calm";
        case SyncMode::Anxious: break;
    }
    // Reached by `break`, so a value outside the enum also saves as "Anxious".
    return "Anxious";
}

vantel_core::Result<SyncMode> sync_mode_from_saved(std::string_view id) {
    if (id == "Blocking") return SyncMode::Blocking;
    if (id == "Calm" || id == "WorkAhead") return SyncMode::Calm;
    if (id == "Anxious" || id == "Adaptive") return SyncMode::Anxious;
    return vantel_core::err(fmt::format(
        "unknown variant `{}`, expected one of `Blocking`, `Calm`, `WorkAhead`, `Adaptive`, `Anxious`", id));
}

Duration seconds_to_duration(double seconds) {
    const double ns = std::round(seconds * 1e9);
    // The limit converts to 2^63 as a double, one past the largest count, so the comparison must
    // be strict for the cast to fit.
    VANTEL_ASSERT(std::isfinite(ns) && ns >= 0.0 && ns < static_cast<double>(std::numeric_limits<Duration::rep>::max()),
                  "a duration is finite and not negative");
    return Duration(static_cast<Duration::rep>(ns));
}

void Lead::observe(Instant a, Instant b, Duration bound) {
    const Duration sample = a > b ? a - b : b - a;
    // Keeps `2 * sample` below from overflowing.
    VANTEL_ASSERT(sample.count() <= std::numeric_limits<Duration::rep>::max() / 2,
                  "overflow when multiplying duration by scalar");
    if (2 * sample > bound) return;
    average = (1.0 - weight) * average + weight * std::chrono::duration<double>(sample).count();
}

// With a 10 ms interval and 0.2 ms deviation, the smaller of 1.25 ms and 0.6 ms gives 0.6 ms; with
// no deviation it is 100 us.
Duration anxious_margin(Duration interval, double deviation_seconds) {
    const Duration by_interval = std::max(interval / 8, kMarginFloor);
    const Duration by_deviation = std::max(seconds_to_duration(3.0 * deviation_seconds), kMarginFloor);
    return std::min(by_interval, by_deviation);
}

AnxiousEstimates AnxiousEstimates::at_spawn(double period_seconds, Instant now) {
    AnxiousEstimates e;
    e.interval.average = period_seconds;
    e.last = now;
    return e;
}

AnxiousPlan AnxiousEstimates::begin(Instant now) {
    const double dt = std::chrono::duration<double>(now - last).count();
    // Phases closer than half the average leave it alone: at 10 ms, a 4 ms gap is ignored and a 20
    // ms gap gives 11 ms. `last` moves either way.
    if (dt >= 0.5 * interval.average)
        interval.average = (1.0 - interval.weight) * interval.average + interval.weight * dt;
    last = now;
    const Duration i = seconds_to_duration(interval.average);
    AnxiousPlan plan;
    plan.interval = i;
    plan.predicted = now + i;
    plan.wake = plan.predicted - anxious_margin(i, deviation.average);
    plan.spin_end = plan.predicted + i;
    return plan;
}

void AnxiousEstimates::reset(Instant now) {
    // The learned period survives, rounded to whole nanoseconds; only the deviation is forgotten,
    // so the next margin is the 100 us floor.
    interval.average = std::chrono::duration<double>(seconds_to_duration(interval.average)).count();
    interval.weight = 0.1;
    deviation = Lead{};
    last = now;
}

void AnxiousEstimates::configure_output(const realtime::RealtimeSetup& setup, Instant now) {
    const double period = double(setup.buffer_frames) / double(setup.sample_rate);
    interval = Lead{std::chrono::duration<double>(seconds_to_duration(period)).count(), 0.1};
    deviation = Lead{};
    last = now;
}

namespace detail {

void prepared_too_late() { vantel_core::fatal("starts are unpublished during worker preparation"); }

}  // namespace detail
}  // namespace vantel::engine::sync
