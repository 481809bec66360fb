#pragma once
// The Spectrum's panel display: the view keeps the latest analysis window of heard samples; the
// display runs the transform when new samples came, smooths the result per unit of its width and
// draws it over a linear or logarithmic frequency axis, -96 dB at the bottom to 0 dB at the top.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/display_ctx.hpp"
#include "vantel/widgets/staging.hpp"
#include "vantel_dsp/modules/display/spectrum.hpp"

namespace vantel::widgets::spectrum {

using vantel_dsp::modules::spectrum::FftSize;

// The symmetric Hann window of length n: 0 at both ends.
std::vector<float> hann_window(std::size_t n);

// The sample count of a size choice.
std::size_t samples_of(FftSize size);

class SpectrumView {
public:
    SpectrumView();

    void push_samples(std::span<const float> samples, float rate, staging::Clock::time_point at);
    // Rebuilds the window for the current size and rate, and empties the samples.
    void reshape();
    void service(const display::ViewServiceCtx& ctx);

    // The analysis length: the size's count times the rate's multiple.
    std::size_t length() const { return samples_of(size_) * staging::rate_multiple(sample_rate_); }
    std::span<const float> samples() const { return samples_; }
    std::span<const float> window() const { return window_; }
    std::uint64_t released() const { return released_; }
    std::uint64_t generation() const { return generation_; }
    float sample_rate() const { return sample_rate_; }
    FftSize size() const { return size_; }

    // The transform of one analysis length and its buffers, made again when the length changes.
    // Scratch rather than state: an analysis overwrites all of it, so a display may use it
    // through a view it only reads.
    struct Transform {
        std::shared_ptr<void> plan;
        std::vector<float> input;
        std::vector<float> bins;  // n / 2 + 1 pairs (real, imaginary)
    };
    Transform& transform() const { return transform_; }

private:
    // The ring, oldest first; trimmed from the front once it holds twice the analysis length.
    std::vector<float> samples_;
    mutable Transform transform_;
    std::vector<float> window_;
    staging::AudibleSeries<float> series_;
    std::uint64_t released_ = 0;
    std::uint64_t generation_ = 0;
    float sample_rate_ = 44'100.0f;
    FftSize size_ = FftSize::Size1024;
};

struct SpectrumDisplay {
    float width = 0.0f;
    float height = 0.0f;
    std::vector<float> levels{};  // smoothed dB, one a whole unit of width
    std::vector<float> fresh{};   // one analysis's levels before smoothing; kept for its storage
    std::uint64_t analysed = 0;
    std::uint64_t seen_generation = 0;
    bool seen_log = false;
    std::vector<graphics::Point> points{};

    void draw(const display::DisplayDrawCtx& ctx);
    // One analysis of the last N samples of `view` into fresh per-column levels, smoothed into
    // `levels`.
    void analyse(const SpectrumView& view, bool log_axis);
};

}  // namespace vantel::widgets::spectrum
