#include "vantel_dsp/sample/mipmap.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::sample::mipmap {

namespace {

// `n` buckets of `d` frames each (the last one shorter), `value(f)` giving frame f's channel mean.
// A mono sample's frame needs no channel loop, so the caller passes the cheapest reading it has.
template <class FrameValue>
std::vector<MipBucket> buckets(std::uint64_t frames, std::uint64_t d, std::uint64_t n, FrameValue value) {
    std::vector<MipBucket> level;
    level.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t begin = i * d;
        const std::uint64_t end = std::min(begin + d, frames);
        float lo = std::numeric_limits<float>::infinity();
        float hi = -std::numeric_limits<float>::infinity();
        float squares = 0.0f;
        for (std::uint64_t f = begin; f < end; ++f) {
            const float v = value(f);
            // A NaN compares false both ways and so leaves both bounds alone.
            if (v < lo) lo = v;
            if (v > hi) hi = v;
            squares += v * v;
        }
        level.push_back(MipBucket{lo, hi, std::sqrt(squares / static_cast<float>(end - begin))});
    }
    return level;
}

}  // namespace

WaveformMipmap WaveformMipmap::build(const float* values, std::size_t count, std::uint8_t channels,
                                     std::uint64_t frames) {
    VANTEL_ASSERT(channels >= 1, "a waveform overview has at least one channel");
    VANTEL_ASSERT(frames <= count / channels, "a waveform overview reads only values the sample holds");
    const std::uint64_t d = frames / 512 > 0 ? frames / 512 : 1;
    const std::uint64_t n = (frames + d - 1) / d;
    const float scale = 1.0f / static_cast<float>(channels);
    std::vector<MipBucket> level =
        channels == 1
            // Adding to zero turns a -0 into +0 exactly as the channel sum below does; the scale is 1.
            ? buckets(frames, d, n, [values](std::uint64_t f) { return 0.0f + values[f]; })
            : buckets(frames, d, n, [values, channels, scale](std::uint64_t f) {
                  float sum = 0.0f;
                  for (std::uint8_t c = 0; c < channels; ++c) sum += values[f * channels + c];
                  return sum * scale;
              });
    float peak = 0.0f;
    for (const MipBucket& b : level)
        if (b.rms > peak) peak = b.rms;
    if (peak > 0.0f) {
        const float inv = 1.0f / peak;
        for (MipBucket& b : level) b.rms *= inv;
    }
    WaveformMipmap out;
    out.levels.push_back(std::move(level));
    return out;
}

}  // namespace vantel_dsp::sample::mipmap
