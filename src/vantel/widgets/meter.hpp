#pragma once
// Level meter ballistics: a peak that jumps up and falls 36 dB a second, an RMS level that
// glides to each reading, on the meter scale from -70 dB to 0 dB.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "vantel/widgets/staging.hpp"

namespace vantel::widgets::meter {

inline constexpr float kFloorDb = -70.0f;

// 20 log10 of a linear amplitude, never below 1e-6 of it.
float to_db(float amplitude);

// The meter law's points (dB, fraction), quietest first; faders with the console scale share it.
inline constexpr std::array<std::array<float, 2>, 7> kLawPoints{
    {{-70, 0}, {-60, 0.025f}, {-50, 0.075f}, {-40, 0.15f}, {-30, 0.30f}, {-20, 0.50f}, {0, 1.0f}}};

// The bar fraction of a level: straight lines through the law's points, 0 at or below -70 dB (and
// for a level that is not a number), 1 from 0 dB.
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

// A fader's signal as the engine sends it: frames of `stride` interleaved samples, of which the
// first `channels` are metered, the first frame heard at `start`.
struct Series {
    std::span<const float> samples;
    std::uint64_t stride = 0;
    std::uint64_t channels = 0;
    float sample_rate = 0.0f;
    bool stereo = false;  // even channels left, odd right; otherwise all left
    staging::Clock::time_point start{};
};

// The levels of 64 frames, linear amplitudes, left then right.
struct Reading {
    std::array<float, 2> peak{0.0f, 0.0f};
    std::array<float, 2> rms{0.0f, 0.0f};
    bool operator==(const Reading&) const = default;
};

// One fader's meter: readings staged until they are heard, then the ballistics.
class LevelMeter {
public:
    // A reading per 64 frames (one silent reading for an empty series), each at the instant its
    // first frame is heard; half a second of them is kept.
    void push_series(const Series& series);
    // Releases every reading heard by `now` less `delay` into the ballistics, then steps them.
    void service(float dt, staging::Clock::time_point now, staging::Clock::duration delay);

    bool stereo() const { return stereo_; }
    const LevelBallistics& ballistics() const { return ballistics_; }
    const staging::Audible<Reading>& readings() const { return readings_; }

private:
    staging::Audible<Reading> readings_;
    LevelBallistics ballistics_;
    bool stereo_ = false;
};

// The level a range widget shows: values staged until they are heard; a frame that releases
// some shows the largest, and between releases the last one released stays.
class RangeLevel {
public:
    void push_level(float value, staging::Clock::time_point at) { readings_.push(at, value); }
    void service(staging::Clock::time_point now, staging::Clock::duration delay);

    std::optional<float> shown() const { return shown_; }
    std::optional<float> latest() const { return latest_; }

private:
    staging::Audible<float> readings_;
    std::optional<float> shown_;
    std::optional<float> latest_;
};

}  // namespace vantel::widgets::meter
