#pragma once
// One input through the WAV reader, the base64 decoder and the decode of a stored entry by each
// codec. The first byte picks the codec and the entry's shape; the rest are the stored bytes.
// Every outcome is allowed but a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantel_dsp/sample/base64.hpp"
#include "vantel_dsp/sample/codec.hpp"
#include "vantel_dsp/sample/registry.hpp"
#include "vantel_dsp/sample/storage.hpp"

namespace sample_fuzz {

inline void one(const std::uint8_t* data, std::size_t size) {
    using namespace vantel_dsp::sample;
    if (size == 0) return;
    const std::uint8_t pick = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    (void)codec::decode_wav(bytes);
    (void)base64::decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    registry::SampleEntry e;
    e.name = "fuzz";
    e.sample_rate = 44100;
    e.channels = static_cast<std::uint8_t>(1 + (pick >> 6));
    e.frames = (pick & 0x08) != 0 ? 4096 : 64;
    if ((pick & 0x10) != 0) {
        e.loop_mode = data::LoopMode::PingPong;
        e.loop_start = 3;
        e.loop_end = 70;
    }
    registry::SampleCodec c;
    switch (pick & 0x03) {
        case 0: c.v = registry::SampleCodec::RawWav{}; break;
        case 1: c.v = registry::SampleCodec::Zstd{3}; break;
        case 2: c.v = registry::SampleCodec::Flac{data::BitDepth::I16}; break;
        default:
            // The general decoder is slow on large junk; keep its inputs short.
            if (bytes.size() > 4096) return;
            c.v = registry::SampleCodec::OggVorbis{5};
            break;
    }
    (void)storage::decode_with_entry(bytes, c, e);
}

}  // namespace sample_fuzz
