#pragma once
// The DSP load history fed by the engine's callback timing reports: a ring of per-callback loads
// (1.0 = the callback took exactly the audio it delivered) and the peaks of columns of 18 reports,
// which the title bar's load meter draws.
#include <array>
#include <chrono>
#include <cstdint>

#include "vantel/engine/requests.hpp"

namespace vantel::drawing {

class DspPerformance {
public:
    static constexpr std::size_t kSamples = 512;
    static constexpr std::size_t kColumns = 29;
    static constexpr std::uint32_t kReportsPerColumn = 18;

    explicit DspPerformance(const engine::EngineReport::CallbackTiming& first);

    void update(const engine::EngineReport::CallbackTiming& report);
    // The completed columns oldest first (those not yet completed read 0 and come first), then
    // the running column's maximum: always 30 values.
    std::array<float, kColumns + 1> column_peaks() const;

    // Loads oldest first.
    std::size_t filled() const { return filled_; }
    float sample(std::size_t oldest_first) const;
    std::chrono::nanoseconds last_dsp_time() const { return last_dsp_; }
    std::chrono::nanoseconds smoothed_callback() const { return smoothed_; }
    std::uint64_t frames() const { return frames_; }
    float sample_rate() const { return sample_rate_; }

private:
    std::array<float, kSamples> samples_{};
    std::size_t write_ = 0;
    std::size_t filled_ = 0;
    std::chrono::nanoseconds last_dsp_{0};
    std::chrono::nanoseconds smoothed_{0};
    std::uint64_t frames_ = 0;
    float sample_rate_ = 0.0f;
    std::array<float, kColumns> peaks_{};
    std::size_t peak_at_ = 0;
    std::uint32_t in_column_ = 0;
    float running_max_ = 0.0f;
};

}  // namespace vantel::drawing
