#pragma once
// One decoded sample: its frames as interleaved floats, rate, channels, source bit depth, up to
// two loops with the short windows that let a voice read straight across a loop seam, and its
// waveform overview. Built complete on the thread that decodes it, then shared read-only by
// reference count between the UI, the "Tasks" thread and the engine; never changed once shared.
// The overview is only drawn, never played: it is built when first asked for, so a sample
// nothing displays (every sample of a headless render) never pays for it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/sample/mipmap.hpp"

namespace vantel_dsp::sample::data {

enum class LoopMode : std::uint8_t { None, Forward, PingPong };

// The integer width a sample is stored at is decided by the depth class of its source.
enum class BitDepth : std::uint8_t { I8, I16, I24, F32 };

BitDepth from_bits(std::uint32_t bits) noexcept;
std::uint32_t bits(BitDepth depth) noexcept;
// 128, 32768 or 8388608; F32 has none (a fatal error).
std::int32_t integer_scale(BitDepth depth);

// The most values (frames x channels) one sample may hold: 1 GiB of floats. Every size read
// from outside input is checked against it before anything is allocated.
inline constexpr std::uint64_t kMaxValues = std::uint64_t{1} << 28;
// frames x channels when it stays within `kMaxValues`, without overflow on the way.
std::optional<std::uint64_t> checked_values(std::uint64_t frames, std::uint64_t channels) noexcept;

// Frames of a loop window: 16 before the loop's end, 8 after it.
inline constexpr std::uint64_t kWindowFrames = 24;

struct SampleLoop {
    std::uint64_t start = 0;
    std::uint64_t end = 0;     // exclusive
    std::uint64_t window = 0;  // frame index of this loop's window in `samples`
    LoopMode mode = LoopMode::Forward;
    bool operator==(const SampleLoop&) const = default;
};

struct SampleData {
    // The sample's own frames x channels values, then 24 x channels per present loop.
    std::vector<float> samples;
    std::optional<SampleLoop> loop;
    std::optional<SampleLoop> sustain_loop;
    std::uint64_t frames = 0;  // the windows are not counted
    std::uint32_t sample_rate = 44100;
    BitDepth source_bit_depth = BitDepth::F32;
    std::uint8_t channels = 1;

    // A sample without loops from interleaved values: frames = values / channels (a partial
    // frame at the end is dropped). `channels` must be at least 1.
    static SampleData from_values(std::vector<float> values, std::uint8_t channels, std::uint32_t sample_rate,
                                  BitDepth depth);

    // The waveform overview of the sample's own frames (the loop windows never enter it), built
    // on the first ask from whichever thread asks, then kept.
    const mipmap::WaveformMipmap& overview() const;
    bool overview_built() const noexcept { return overview_.built(); }

    // Cuts the sample to its first `frames` frames, its overview with it; no loop may be set.
    void cut_to(std::uint64_t frames);

    // Appends one window per present loop, `loop` first, and records each window's start.
    // Called once, after the loops are set and before the value is shared.
    void add_loop_window();

    std::shared_ptr<const SampleData> into_arc() && { return std::make_shared<const SampleData>(std::move(*this)); }

private:
    mipmap::LazyMipmap overview_;
};

using SharedSample = std::shared_ptr<const SampleData>;

// A loop in force with mode None: loops are never built so.
[[noreturn]] void walked_none_loop();

}  // namespace vantel_dsp::sample::data

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::sample::data::LoopMode> {
    static constexpr std::string_view name = "LoopMode";
    static constexpr std::array<std::string_view, 3> variants{"None", "Forward", "PingPong"};
};

// Saved as its bit count; any unsigned 32-bit count reads and is classed.
template <>
struct vantel_core::notation::Codec<vantel_dsp::sample::data::BitDepth> {
    static void write(Writer& w, const vantel_dsp::sample::data::BitDepth& d);
    static void read(Reader& r, vantel_dsp::sample::data::BitDepth& d);
};
