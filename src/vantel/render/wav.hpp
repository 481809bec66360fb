#pragma once
// The WAV files of the headless render: 44.1 kHz, two channels, 32-bit IEEE float, in the
// extensible RIFF layout with its 68-byte header. Samples stream to the file as they come; the
// two size fields are filled in when the file is finished.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>

#include "vantel_core/result.hpp"

namespace vantel::render::wav {

inline constexpr std::size_t header_size = 68;

// The header of a file of `frames` stereo frames (at most `render::max_wav_frames`).
std::array<std::uint8_t, header_size> header(std::uint64_t frames);

class Writer {
public:
    // Creates the file, which must not exist yet, and writes the header with zero sizes.
    static vantel_core::Result<Writer> create(const std::filesystem::path& path);

    // Appends interleaved samples, left then right.
    vantel_core::Status<> write(std::span<const float> samples);
    // Writes the two size fields, flushes and closes the file.
    vantel_core::Status<> finish();

private:
    struct Close {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };
    explicit Writer(std::FILE* file);

    // A render's samples come a few kilobytes at a time; written through stdio's default buffer
    // they cost a system call each, a tenth of a short song's render.
    static constexpr std::size_t buffer_bytes = std::size_t{1} << 20;
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<std::FILE, Close> file_;
    std::uint64_t samples_ = 0;
};

}  // namespace vantel::render::wav
