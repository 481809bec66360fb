#pragma once
// A short summary of a sample's waveform that the displays draw from without touching the frames:
// at most 1023 buckets whatever the sample's length.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantel_dsp::sample::mipmap {

struct MipBucket {
    float min = 0.0f;  // of the channel-mean frame values
    float max = 0.0f;
    float rms = 0.0f;  // relative to the loudest bucket of the overview
    bool operator==(const MipBucket&) const = default;
};

struct WaveformMipmap {
    // Finest first; `build` makes exactly one level.
    std::vector<std::vector<MipBucket>> levels;

    // Reads only the first frames x channels of the interleaved values, so loop windows appended
    // later never enter the overview. `count` must hold them and `channels` must be at least 1.
    static WaveformMipmap build(const float* values, std::size_t count, std::uint8_t channels, std::uint64_t frames);
    bool operator==(const WaveformMipmap&) const = default;
};

}  // namespace vantel_dsp::sample::mipmap
