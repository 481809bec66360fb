#include "vantel/render/wav.hpp"

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "vantel/render/render.hpp"

namespace vantel::render::wav {

using vantel_core::err;

static_assert(std::endian::native == std::endian::little,
              "samples are written in memory order, which must be little-endian");

namespace {

constexpr std::uint32_t bytes_per_frame = channels * sizeof(float);

void put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string system_error() { return std::strerror(errno); }

}  // namespace

std::array<std::uint8_t, header_size> header(std::uint64_t frames) {
    VANTEL_ASSERT(frames <= max_wav_frames, "a WAV header describes at most the frames its size fields can hold");
    auto data_bytes = static_cast<std::uint32_t>(frames * bytes_per_frame);
    std::array<std::uint8_t, header_size> h{};
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], static_cast<std::uint32_t>(header_size - 8) + data_bytes);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 40);
    put16(&h[20], 0xFFFE);
    put16(&h[22], channels);
    put32(&h[24], sample_rate);
    put32(&h[28], sample_rate * bytes_per_frame);
    put16(&h[32], bytes_per_frame);
    put16(&h[34], 32);
    put16(&h[36], 22);
    put16(&h[38], 32);
    put32(&h[40], 3);  // front left, front right
    // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 00000003-0000-0010-8000-00AA00389B71, in GUID byte order.
    static constexpr std::uint8_t ieee_float[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::memcpy(&h[44], ieee_float, 16);
    std::memcpy(&h[60], "data", 4);
    put32(&h[64], data_bytes);
    return h;
}

Writer::Writer(std::FILE* file) : buffer_(std::make_unique_for_overwrite<char[]>(buffer_bytes)), file_(file) {
    // Before the first write, as stdio asks; a refusal leaves the default buffer, which works.
    std::setvbuf(file, buffer_.get(), _IOFBF, buffer_bytes);
}

vantel_core::Result<Writer> Writer::create(const std::filesystem::path& path) {
    // A new file only: the temporary of a render never replaces anything.
    std::FILE* file = std::fopen(path.c_str(), "wbxe");
    if (!file) return err(system_error());
    Writer writer(file);
    auto h = header(0);
    if (std::fwrite(h.data(), 1, h.size(), file) != h.size()) return err(system_error());
    return writer;
}

vantel_core::Status<> Writer::write(std::span<const float> samples) {
    VANTEL_ASSERT(file_ != nullptr, "samples are written only to an open file");
    if ((samples_ + samples.size()) / channels > max_wav_frames)
        return err("the render is longer than a WAV file can hold");
    if (std::fwrite(samples.data(), sizeof(float), samples.size(), file_.get()) != samples.size())
        return err(system_error());
    samples_ += samples.size();
    return vantel_core::ok();
}

vantel_core::Status<> Writer::finish() {
    VANTEL_ASSERT(file_ != nullptr, "a file is finished once");
    auto h = header(samples_ / channels);
    std::FILE* file = file_.get();
    if (std::fseek(file, 4, SEEK_SET) != 0 || std::fwrite(&h[4], 1, 4, file) != 4 ||
        std::fseek(file, 64, SEEK_SET) != 0 || std::fwrite(&h[64], 1, 4, file) != 4 || std::fflush(file) != 0)
        return err(system_error());
    // No fsync: a render can be made again from its patch at any time, and syncing 5 MB took
    // longer than rendering a short song. The rename still puts only a whole file in place.
    // Closing reports a failure of its own when the last buffered bytes cannot be written.
    if (std::fclose(file_.release()) != 0) return err(system_error());
    return vantel_core::ok();
}

}  // namespace vantel::render::wav
