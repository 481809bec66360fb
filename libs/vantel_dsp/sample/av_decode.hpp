#pragma once
// The general audio decoder over FFmpeg, shared by the decode of stored bytes and the file
// loader: a byte source wrapped in FFmpeg's media stream (65,536-byte buffer, the extension as a
// hint), the first audio track, every packet decoded and converted to interleaved floats.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vantel_core/result.hpp"
#include "vantel_dsp/sample/data.hpp"

namespace vantel_dsp::sample::av {

// Reads up to n bytes into the buffer and answers how many (0 at the end, negative on failure);
// `seek` takes the offset and whence of FFmpeg's stream callbacks (AVSEEK_SIZE included).
struct Source {
    std::function<int(std::uint8_t*, int)> read;
    std::function<std::int64_t(std::int64_t, int)> seek;
};

struct Failure {
    enum class Step { Probe, NoTrack, NoChannels, TooManyChannels, Decoder, Read, Decode, TooLong };
    Step step;
    std::string text;  // FFmpeg's own text
    std::uint32_t channels = 0;
};

struct Options {
    // Bits per sample taken when the track states none.
    std::uint32_t default_bits = 16;
    // More channels than this fail with TooManyChannels; 0 is no limit but the 8-bit count.
    std::uint32_t max_channels = 0;
    // Hears the byte length of every packet of the track.
    std::function<void(std::uint64_t)> on_packet;
};

vantel_core::Result<data::SampleData, Failure> decode(Source& source, std::string_view hint, const Options& options);

}  // namespace vantel_dsp::sample::av
