#pragma once
// Small samples for the sample tests.
#include <cmath>
#include <cstdint>
#include <vector>

#include "vantel_dsp/sample/data.hpp"

namespace sample_fixtures {

using vantel_dsp::sample::data::BitDepth;
using vantel_dsp::sample::data::SampleData;
using vantel_dsp::sample::data::SharedSample;

// Frame f of channel c holds f * 10 + c, so every read names the frame it came from.
inline SampleData counting(std::uint64_t frames, std::uint8_t channels = 1, BitDepth depth = BitDepth::F32) {
    std::vector<float> v(frames * channels);
    for (std::uint64_t f = 0; f < frames; ++f)
        for (std::uint8_t c = 0; c < channels; ++c) v[f * channels + c] = static_cast<float>(f * 10 + c);
    return SampleData::from_values(std::move(v), channels, 44100, depth);
}

// A tone within full scale.
inline SampleData tone(std::uint64_t frames, std::uint8_t channels = 1, BitDepth depth = BitDepth::I16,
                       std::uint32_t rate = 44100) {
    std::vector<float> v(frames * channels);
    for (std::uint64_t f = 0; f < frames; ++f)
        for (std::uint8_t c = 0; c < channels; ++c)
            v[f * channels + c] = 0.5f * std::sin(0.05f * static_cast<float>(f) * static_cast<float>(c + 1));
    return SampleData::from_values(std::move(v), channels, rate, depth);
}

inline SharedSample shared(SampleData s) { return std::move(s).into_arc(); }

}  // namespace sample_fixtures
