/*
 * Turns blocks of samples into timed peak and RMS readings and animates them as decibel levels.
 * `push_series` queues the readings; `service` later releases them into the ballistics and
 * advances the display by one frame.
 */
#include "vantel/widgets/meter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vantel_core/fatal.hpp"

namespace vantel::widgets::meter {

namespace {

// A non-finite peak reads as the loudest value, while a non-finite RMS below reads as silence.
float finite_peak(float x) { return std::isfinite(x) ? x : std::numeric_limits<float>::max(); }
float finite_rms(float x) { return std::isfinite(x) ? x : 0.0f; }

std::size_t channel_index(int channel) {
    VANTEL_ASSERT(channel == 0 || channel == 1, "a meter channel is 0 or 1");
    return static_cast<std::size_t>(channel);
}

}  // namespace

// The clamp keeps log10 away from zero: silence gives -120 dB, 0.5 about -6 dB.
float to_db(float amplitude) { return 20.0f * std::log10(std::max(amplitude, 0.000001f)); }

float meter_fraction(float db) {
    // Written negated so that NaN also lands at 0.
    if (!(db > kFloorDb)) return 0.0f;
    if (db >= 0.0f) return 1.0f;
    for (std::size_t i = 1; i < kLawPoints.size(); ++i)
        if (db <= kLawPoints[i][0]) {
            // Linear between neighbouring points, which must ascend in dB: halfway between their
            // levels gives halfway between their fractions.
            const auto& a = kLawPoints[i - 1];
            const auto& b = kLawPoints[i];
            return a[1] + (db - a[0]) / (b[0] - a[0]) * (b[1] - a[1]);
        }
    return 1.0f;
}

float PeakHold::observe(float amplitude) {
    held = std::max(held.value_or(kFloorDb), to_db(amplitude));
    return *held;
}

// Peaks accumulate until the next `step`, so a short one between frames still shows; the RMS
// target is simply replaced by the newest.
void LevelBallistics::release(std::array<float, 2> peak, std::array<float, 2> rms) {
    for (std::size_t c = 0; c < 2; ++c) {
        pending_[c].observe(finite_peak(peak[c]));
        rms_target_[c] = std::max(to_db(finite_rms(rms[c])), kFloorDb);
    }
}

void LevelBallistics::step(float dt) {
    for (std::size_t c = 0; c < 2; ++c) {
        // Falls 36 dB per second, 3.6 dB for a `dt` of 0.1, but a higher pending peak takes over
        // at once.
        float shown = shown_peak_[c] - 36.0f * dt;
        if (pending_[c].held && *pending_[c].held > shown) shown = *pending_[c].held;
        shown_peak_[c] = std::max(shown, kFloorDb);
        pending_[c].held.reset();
        // Capping the factor at 1 makes a long frame land on the target instead of overshooting
        // it.
        rms_[c] += std::min(12.0f * dt, 1.0f) * (rms_target_[c] - rms_[c]);
    }
}

void LevelMeter::push_series(const Series& series) {
    const std::uint64_t s = series.stride, c = series.channels;
    const std::size_t n = series.samples.size();
    if (n == 0 || s == 0) {
        readings_.push(series.start, Reading{});
        stereo_ = series.stereo;
        return;
    }
    VANTEL_ASSERT(c <= s, "a level series meters no more channels than its frames hold");
    // A rate that is not a positive number gives every chunk the series' own instant.
    const double rate = series.sample_rate;
    const bool timed = std::isfinite(rate) && rate > 0.0;
    // Samples are interleaved, so a chunk is 64 whole frames: 100 frames give two readings, of 64
    // and 36.
    const std::size_t chunk = 64 * s;
    for (std::size_t k = 0, from = 0; from < n; ++k, from += chunk) {
        const std::size_t len = std::min(chunk, n - from);
        const std::size_t frames = len / s;
        Reading r;
        if (frames > 0) {
            std::array<float, 2> energy{0.0f, 0.0f};
            for (std::uint64_t i = 0; i < c; ++i) {
                float peak = 0.0f, sum = 0.0f;
                bool wild = false;
                for (std::size_t f = 0; f < frames; ++f) {
                    const float x = series.samples[from + f * s + i];
                    const float a = std::fabs(x);
                    if (!std::isfinite(a))
                        wild = true;
                    else
                        peak = std::max(peak, a);
                    // A non-finite sample spoils this sum too; `finite_rms` later turns the result
                    // into silence.
                    sum += x * x;
                }
                // In stereo, even channels feed slot 0 and odd ones slot 1; otherwise all share
                // slot 0. Channel peaks add up, so two mono peaks of 0.5 read 1.0.
                const std::size_t slot = series.stereo ? i % 2 : 0;
                r.peak[slot] += wild ? std::numeric_limits<float>::max() : peak;
                energy[slot] += sum;
            }
            for (std::size_t slot = 0; slot < 2; ++slot)
                r.rms[slot] = std::sqrt(energy[slot] / static_cast<float>(std::max<std::size_t>(frames, 1)));
        }
        auto at = series.start;
        // Computed from the chunk index, so rounding does not build up: at 48000 Hz chunk 3 lies 4
        // ms after the start.
        if (timed)
            at += std::chrono::duration_cast<staging::Clock::duration>(
                std::chrono::duration<double>(static_cast<double>(k) * 64.0 / rate));
        readings_.push(at, r);
    }
    stereo_ = series.stereo;
}

void LevelMeter::service(float dt, staging::Clock::time_point now, staging::Clock::duration delay) {
    // Releasing before stepping lets a new peak show in this same frame.
    readings_.release(now, delay, [&](const Reading& r) { ballistics_.release(r.peak, r.rms); });
    ballistics_.step(dt);
}

void RangeLevel::service(staging::Clock::time_point now, staging::Clock::duration delay) {
    std::optional<float> largest;
    readings_.release(now, delay, [&](float v) {
        latest_ = v;
        if (!largest || v > *largest) largest = v;
    });
    // Shows the largest value released in this call, else the last one seen: after 0.2, 0.9, 0.4
    // it shows 0.9, then 0.4 when a call releases nothing.
    shown_ = largest ? largest : latest_;
}

float LevelBallistics::shown_peak(int channel) const { return shown_peak_[channel_index(channel)]; }
float LevelBallistics::rms(int channel) const { return rms_[channel_index(channel)]; }

}  // namespace vantel::widgets::meter
