#pragma once
// The DSP load history fed by the engine's callback timing reports: a ring of per-callback loads
// (1.0 = the callback took exactly the audio it delivered) and the peaks of columns of 18 reports,
// which the title bar's load meter draws.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "vantel/graphics/path.hpp"

#include "vantel/engine/report.hpp"

namespace vantel::fonts {
class Fonts;
}
namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}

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
    // The debugging overlay near the bottom-right corner: the timing line and, once two loads
    // are in, the load history (window pixels).
    void draw(surface::ScaledGraphics& g, float width, float height, fonts::Fonts& fonts, const theme::Theme& theme);

    // Reports in the running column so far (0 to 17).
    std::uint32_t reports_in_column() const { return in_column_; }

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
    std::string text_;
    std::vector<graphics::Point> points_;
};

// The UI timing table of the same overlay, filled by the frame code every frame.
struct UiPerformance {
    std::array<std::uint64_t, 4> counters{};  // shown as "P:{}/{}  C:{}/{}"
    // "total", "overlays", "cord+vh", "draw", "service", "messages", in seconds.
    std::array<float, 6> durations{};
    float smoothed = 0.0f;

    void draw(surface::ScaledGraphics& g, float width, float height, fonts::Fonts& fonts, const theme::Theme& theme,
              float frame_time);

private:
    std::string text_;
};

}  // namespace vantel::drawing
