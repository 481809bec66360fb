/*
 * Turns callback timing reports into a load history. Each update smooths the callback time and
 * enters one load in the sample ring and in the running column's maximum; sample and column_peaks
 * unroll the rings oldest first. The first report only seeds the timing values, so no load is
 * stored until update runs.
 */
#include "vantel/drawing/dsp_performance.hpp"

#include <algorithm>
#include <cmath>

namespace vantel::drawing {

DspPerformance::DspPerformance(const engine::EngineReport::CallbackTiming& first)
    : last_dsp_(first.busy), smoothed_(first.callback), frames_(first.frames), sample_rate_(first.sample_rate) {}

void DspPerformance::update(const engine::EngineReport::CallbackTiming& r) {
    const double t = std::chrono::duration<double>(r.callback).count();
    const double smoothed = std::chrono::duration<double>(smoothed_).count();
    // Moves 5% of the way to the new time: 10 ms smoothed and a 20 ms report give 10.5 ms.
    smoothed_ = std::chrono::nanoseconds(std::llround((smoothed + (t - smoothed) * 0.05) * 1e9));
    last_dsp_ = r.busy;
    frames_ = r.frames;
    sample_rate_ = r.sample_rate;
    const double buffer = r.sample_rate > 0.0f ? static_cast<double>(r.frames) / r.sample_rate : 0.0;
    // A report without a buffer length has no load to show.
    const float load = buffer > 0.0 ? static_cast<float>(t / buffer) : 0.0f;
    samples_[write_] = load;
    write_ = (write_ + 1) % kSamples;
    filled_ = std::min(filled_ + 1, kSamples);
    running_max_ = std::max(running_max_, load);
    if (++in_column_ == kReportsPerColumn) {
        peaks_[peak_at_] = running_max_;
        peak_at_ = (peak_at_ + 1) % kColumns;
        in_column_ = 0;
        running_max_ = 0.0f;
    }
}

float DspPerformance::sample(std::size_t i) const {
    // While the ring fills, this is 0; once full, it is write_, the slot overwritten next. Callers
    // keep i below filled_.
    const std::size_t oldest = (write_ + kSamples - filled_) % kSamples;
    return samples_[(oldest + i) % kSamples];
}

std::array<float, DspPerformance::kColumns + 1> DspPerformance::column_peaks() const {
    std::array<float, kColumns + 1> out{};
    for (std::size_t i = 0; i < kColumns; ++i) out[i] = peaks_[(peak_at_ + i) % kColumns];
    out[kColumns] = running_max_;
    return out;
}

}  // namespace vantel::drawing
