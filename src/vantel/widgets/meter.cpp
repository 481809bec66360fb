#include "vantel/widgets/meter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vantel_core/fatal.hpp"

namespace vantel::widgets::meter {

namespace {

float finite_peak(float x) { return std::isfinite(x) ? x : std::numeric_limits<float>::max(); }
float finite_rms(float x) { return std::isfinite(x) ? x : 0.0f; }

std::size_t channel_index(int channel) {
    VANTEL_ASSERT(channel == 0 || channel == 1, "a meter channel is 0 or 1");
    return static_cast<std::size_t>(channel);
}

}  // namespace

float to_db(float amplitude) { return 20.0f * std::log10(std::max(amplitude, 0.000001f)); }

float meter_fraction(float db) {
    static constexpr std::array<std::array<float, 2>, 7> kPoints{
        {{-70, 0}, {-60, 0.025f}, {-50, 0.075f}, {-40, 0.15f}, {-30, 0.30f}, {-20, 0.50f}, {0, 1.0f}}};
    if (!(db > kFloorDb)) return 0.0f;
    if (db >= 0.0f) return 1.0f;
    for (std::size_t i = 1; i < kPoints.size(); ++i)
        if (db <= kPoints[i][0]) {
            const auto& a = kPoints[i - 1];
            const auto& b = kPoints[i];
            return a[1] + (db - a[0]) / (b[0] - a[0]) * (b[1] - a[1]);
        }
    return 1.0f;
}

float PeakHold::observe(float amplitude) {
    held = std::max(held.value_or(kFloorDb), to_db(amplitude));
    return *held;
}

void LevelBallistics::release(std::array<float, 2> peak, std::array<float, 2> rms) {
    for (std::size_t c = 0; c < 2; ++c) {
        pending_[c].observe(finite_peak(peak[c]));
        rms_target_[c] = std::max(to_db(finite_rms(rms[c])), kFloorDb);
    }
}

void LevelBallistics::step(float dt) {
    for (std::size_t c = 0; c < 2; ++c) {
        float shown = shown_peak_[c] - 36.0f * dt;
        if (pending_[c].held && *pending_[c].held > shown) shown = *pending_[c].held;
        shown_peak_[c] = std::max(shown, kFloorDb);
        pending_[c].held.reset();
        rms_[c] += std::min(12.0f * dt, 1.0f) * (rms_target_[c] - rms_[c]);
    }
}

float LevelBallistics::shown_peak(int channel) const { return shown_peak_[channel_index(channel)]; }
float LevelBallistics::rms(int channel) const { return rms_[channel_index(channel)]; }

}  // namespace vantel::widgets::meter
