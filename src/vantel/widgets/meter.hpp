#pragma once
// Level meter ballistics: a peak that jumps up and falls 36 dB a second, an RMS level that
// glides to each reading, on the meter scale from -70 dB to 0 dB.
#include <array>
#include <optional>

namespace vantel::widgets::meter {

inline constexpr float kFloorDb = -70.0f;

// 20 log10 of a linear amplitude, never below 1e-6 of it.
float to_db(float amplitude);

// The bar fraction of a level: straight lines through (-70, 0), (-60, 0.025), (-50, 0.075),
// (-40, 0.15), (-30, 0.3), (-20, 0.5), (0, 1).
float meter_fraction(float db);

struct PeakHold {
    std::optional<float> held;
    float observe(float amplitude);
};

class LevelBallistics {
public:
    // One released reading, linear amplitudes. A peak that is not finite counts as the largest
    // finite float; an RMS that is not finite as silence.
    void release(std::array<float, 2> peak, std::array<float, 2> rms);
    // One frame of dt seconds.
    void step(float dt);

    float shown_peak(int channel) const;
    float rms(int channel) const;
    float peak_fraction(int channel) const { return meter_fraction(shown_peak(channel)); }
    float rms_fraction(int channel) const { return meter_fraction(rms(channel)); }

private:
    std::array<PeakHold, 2> pending_{};
    std::array<float, 2> shown_peak_{kFloorDb, kFloorDb};
    std::array<float, 2> rms_{kFloorDb, kFloorDb};
    std::array<float, 2> rms_target_{kFloorDb, kFloorDb};
};

}  // namespace vantel::widgets::meter
