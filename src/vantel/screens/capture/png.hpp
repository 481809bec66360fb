#pragma once
// The PNG files of frame captures, written by our own encoder: 8-bit RGBA, no filtering, the
// image data in stored (uncompressed) deflate blocks inside one zlib stream in one IDAT chunk,
// and no chunks but IHDR, IDAT and IEND. Nothing here touches the GPU: the capture reads the
// frame back and hands its tight rows over.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "vantel_core/result.hpp"

namespace vantel::screens::capture {

// The CRC-32 of PNG and zlib (reflected polynomial 0xEDB88320), eight bytes a step. The two-argument
// form goes on from the CRC of the bytes before: crc32(crc32(a), b) is the CRC of a then b, and
// crc32(0, b) that of b alone.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);
std::uint32_t crc32(std::uint32_t running, std::span<const std::uint8_t> bytes);

// The Adler-32 of zlib; the two-argument form goes on from the checksum of the bytes before
// (adler32(1, b) is that of b alone).
std::uint32_t adler32(std::span<const std::uint8_t> bytes);
std::uint32_t adler32(std::uint32_t running, std::span<const std::uint8_t> bytes);

// Appends one chunk to `out`: the data's length, the type, the data, then the CRC of the type
// and the data, each number big-endian.
void write_chunk(std::vector<std::uint8_t>& out, std::array<char, 4> type, std::span<const std::uint8_t> data);

// The whole file for tight RGBA rows: 4 x `width` bytes a row, the top row first, so exactly
// 4 x width x height bytes. The zlib stream must fit the one IDAT chunk (at most 2^31 - 1
// bytes, some 23,000 pixels square), far past any texture a GPU renders. An empty image (a
// zero side) gives the one empty stored block, though PNG decoders refuse such a file.
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// Writes `bytes` at `path` through a temporary beside it that is renamed over it once complete,
// so a failure leaves no part of a file and an earlier file as it was. The folder is not
// created. The error is "writing {path}: {the system's text}".
vantel_core::Status<> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace vantel::screens::capture
