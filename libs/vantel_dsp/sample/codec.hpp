#pragma once
// The stored forms of a sample kept with a project: a WAV image, a zstd frame of the raw floats,
// a FLAC stream or an Ogg Vorbis stream, one encoder and one decoder each, the decode through the
// general audio decoder (Ogg Vorbis, and the rescue of FLAC streams libFLAC refuses), and the
// automatic choice of the smallest lossless form. Encoders read only the sample's own frames.
// Decoders return a sample without loops, overview built, or a plain error text; none of them
// allocates more than `data::kMaxValues` values whatever its input claims.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantel_core/result.hpp"
#include "vantel_dsp/sample/data.hpp"
#include "vantel_dsp/sample/registry.hpp"

namespace vantel_dsp::sample::codec {

using Bytes = std::vector<std::uint8_t>;
using data::SampleData;
using registry::SampleCodec;
using vantel_core::Result;

// Integer conversion of the WAV and FLAC encoders: x x scale clamped to [-scale, scale - 1] and
// truncated toward zero; NaN becomes 0.
std::int32_t to_integer(float x, std::int32_t scale) noexcept;
// The stored integer width of a source depth: F32 is stored at 16 bits.
data::BitDepth stored_depth(data::BitDepth source) noexcept;

Bytes encode_wav(const SampleData& s);
Result<SampleData> decode_wav(std::span<const std::uint8_t> bytes);

Bytes encode_zstd(const SampleData& s, std::int32_t level);
// The first frames x channels floats of the stream; decompression stops there.
Result<std::vector<float>> decode_zstd(std::span<const std::uint8_t> bytes, std::uint64_t frames,
                                       std::uint8_t channels);

// What FLAC can store: a rate of 1 to 96,000, at least 32 frames, 1 to 8 channels.
bool flac_can_encode(const SampleData& s) noexcept;
// Precondition: `flac_can_encode`.
Bytes encode_flac(const SampleData& s);
Result<SampleData> decode_flac(std::span<const std::uint8_t> bytes);

// Fails (with a text) only when libvorbis refuses the rate or channel count.
Result<Bytes> try_encode_ogg_vorbis(const SampleData& s, std::uint8_t quality);
Bytes encode_ogg_vorbis(const SampleData& s, std::uint8_t quality);
Result<SampleData> decode_ogg_vorbis(std::span<const std::uint8_t> bytes);

// Decodes any format the general audio decoder recognises; `extension` is a hint.
Result<SampleData> decode_with_probe(std::span<const std::uint8_t> bytes, std::string_view extension);

// The smallest of the WAV image, the zstd frame (when strictly smaller) and the FLAC stream
// (when it can be made and is strictly smaller still).
std::pair<SampleCodec, Bytes> trial_encode(const SampleData& s);

}  // namespace vantel_dsp::sample::codec
