#pragma once
// Between the engine's stereo mix and the device frames: the 2x decimator, mute, the fades
// around a change of the oversampling mode, and the output level meter.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace vantel::engine::output {

inline constexpr std::size_t kTaps = 85;
inline constexpr std::size_t kHistory = kTaps - 1;
inline constexpr std::size_t kMixFrames = 512;

// The decimation filter: an 85-tap Kaiser-windowed sinc (beta 7.857) with its cut-off at 0.22
// of the engine rate, normalised to unit sum.
const std::array<float, kTaps>& decimator_taps();

enum class Fade : std::uint8_t { OutThenOff = 0, OutThenOn = 1, Steady, In };

struct Level {
    float peak_left = 0.0f, peak_right = 0.0f, rms_left = 0.0f, rms_right = 0.0f;
};

class OutputStage {
public:
    // `callback`: the stage serves a device callback, which must never be the one to build the
    // decimation filter; a render's thread may build it when it first oversamples.
    explicit OutputStage(bool oversampling, bool callback = true);

    // Left/right interleaved; the engine renders one sub-block at frame 0 and, while
    // oversampling, a second one at frame r.
    std::span<float> mix() noexcept { return mix_; }
    bool oversampling() const noexcept { return history_.has_value(); }

    void set_mute(bool on) noexcept { mute_ = on; }
    bool muted() const noexcept { return mute_; }
    // From the oversampling request: 0 switches off, 1 on, each behind a fade.
    void request_oversampling(std::uint8_t mode) noexcept { fade_ = mode == 0 ? Fade::OutThenOff : Fade::OutThenOn; }
    Fade fade() const noexcept { return fade_; }
    // A device-rate change while suspended restarts the filter from silence.
    void reset_history() noexcept;

    // Writes exactly r stereo frames. Returns true when the oversampling mode was switched, so
    // the engine re-rates itself and its workers.
    bool fill(std::span<float> device, std::size_t r, bool has_output_socket) noexcept;

    // Meters mix frames [start, end) of the last fill.
    void account(std::size_t start, std::size_t end, bool has_output_socket) noexcept;
    // The level since the last take; resets the accumulators.
    Level take_level() noexcept;

private:
    void switch_mode() noexcept;

    std::array<float, 2 * kMixFrames> mix_{};
    std::optional<std::array<float, 2 * kHistory>> history_;
    std::array<float, 2 * (kHistory + 2 * 256)> work_{};
    bool mute_ = false;
    Fade fade_ = Fade::Steady;
    double sum_sq_[2] = {0.0, 0.0};
    float peak_[2] = {0.0f, 0.0f};
    std::uint64_t frames_ = 0;
};

}  // namespace vantel::engine::output
