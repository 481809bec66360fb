#pragma once
// The WAV files of the headless render: 44.1 kHz, two channels, 32-bit IEEE float, in the
// extensible RIFF layout with its 68-byte header. Samples stream to the file as they come; the
// two size fields are filled in when the file is finished.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "vantel_core/result.hpp"

namespace vantel::render::wav {

inline constexpr std::size_t header_size = 68;

// The header of a file of `frames` stereo frames (at most `render::max_wav_frames`).
std::array<std::uint8_t, header_size> header(std::uint64_t frames);

class Writer {
public:
    // Creates the file, which must not exist yet, and writes the header with zero sizes.
    // `frames`: how many frames the render means to write, so that the writer's thread puts in
    // as many of its buffers' pages as those will fill, and no more. `permissions`: the mode bits
    // the file gets whatever the umask says (those of a file it is to replace); without them, a
    // new file's.
    static vantel_core::Result<Writer> create(const std::filesystem::path& path, std::uint64_t frames = 0,
                                              std::optional<unsigned> permissions = std::nullopt);

    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) = delete;
    // A writer never finished stops its thread and closes the file as it stands.
    ~Writer();

    // Appends interleaved samples, left then right. A failure of the disk is told by the call
    // after the one whose samples met it, or by `finish`.
    vantel_core::Status<> write(std::span<const float> samples);
    // Writes the last samples and the two size fields, and closes the file.
    vantel_core::Status<> finish();

private:
    struct Disk;
    explicit Writer(std::unique_ptr<Disk> disk);
    vantel_core::Status<> hand_over();

    // A render's samples come a few kilobytes at a time; they are gathered half a megabyte at a
    // time and written by a thread of their own, so that copying them to the file system, a
    // twentieth of a short song's run, overlaps the rendering of the next half megabyte.
    static constexpr std::size_t buffer_bytes = std::size_t{1} << 19;
    std::unique_ptr<char[]> filling_;
    // After the buffer: its thread, which touches both buffers as it starts, ends first.
    std::unique_ptr<Disk> disk_;
    std::size_t filled_ = 0;
    std::uint64_t samples_ = 0;
};

}  // namespace vantel::render::wav
