#pragma once
// The headless render: the patch played into a WAV file instead of into the audio device.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantel_core/result.hpp"

namespace vantel::render {

inline constexpr std::uint32_t sample_rate = 44100;
inline constexpr std::uint32_t channels = 2;
// Frames the transfer buffer holds: the longest sub-block.
inline constexpr std::size_t block_frames = 256;
// The most frames whose file still fits the 32-bit RIFF size field (60 + 8 per frame).
inline constexpr std::uint64_t max_wav_frames = 536'870'904;

// seconds x 44100, rounded half away from zero, saturated into 64 bits (negative or NaN: 0).
std::uint64_t frame_count(double seconds) noexcept;

// Where the rendered sound comes from. Each call computes the next block into `out`
// (interleaved left, right; room for `block_frames` frames) and answers how many frames the
// block holds, between 1 and `block_frames`. `frames_left` is how many the render still needs,
// so the source can tell its final block; only that many of a longer block reach the file.
class StereoSource {
public:
    virtual ~StereoSource() = default;
    virtual std::size_t fill(std::span<float> out, std::uint64_t frames_left) = 0;
};

// Silence, for as long as asked.
class SilentSource final : public StereoSource {
public:
    std::size_t fill(std::span<float> out, std::uint64_t frames_left) override;
};

struct RenderStats {
    std::chrono::nanoseconds elapsed{0};
    std::uint64_t frames = 0;
    float sample_rate = 44100.0f;
};

// "{audio s, 1 decimal}s of audio in {wall s, 2 decimals}s ({ratio, 0 decimals}x realtime)".
std::string to_text(const RenderStats& stats);

// While one lives, SIGINT, SIGTERM and SIGHUP do not end the process: they ask the render to
// stop at its next sub-block. The earlier handlers come back when it goes.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};
// The signal that asked the render to stop, or 0.
int interrupt_signal() noexcept;
// The error of a render that stopped for a signal.
inline constexpr std::string_view interrupted = "render interrupted";

// The file a render aimed at `target` writes: its links followed to their end, so that the
// links stay links and the file they lead to takes the render. A link that leads nowhere names
// the file to make. A chain of links too long (or a loop) is an error with the system's reason.
vantel_core::Result<std::filesystem::path> final_target(const std::filesystem::path& target);

// Whether a render may write `target` (its final file, see `final_target`): it must be a new
// path or a regular file that the user could write in place and that is none of `read` (the
// files the run reads, compared as files, whatever the paths say). A refusal is said on the error
// stream, naming `target` as given, and answers the exit status 2:
//   "vantel: {target} is a pipe, not a file: the render writes files only" (also "a folder",
//   "a device", "a socket");
//   "vantel: the render would overwrite {path}" (the file read);
//   "vantel: {target} is write-protected: the render leaves it as it is".
std::optional<int> refuse_target(const std::filesystem::path& target, const std::vector<std::filesystem::path>& read);

// Renders `seconds` of `source` into a 44.1 kHz stereo 32-bit float WAV file at `path` (at the
// file its links lead to: `final_target`), creating missing folders, streaming each block into a
// temporary file beside that file that replaces it only once the last block is written and
// flushed; a file already there is kept whole until then, and its permissions pass to the new
// one. A failure is logged and answered as "Failed to write {path}: {reason}";
// an interrupt (see `InterruptGuard`) as "render interrupted". Either way the temporary goes.
vantel_core::Result<RenderStats> render_offline(StereoSource& source, const std::filesystem::path& path,
                                                double seconds);

}  // namespace vantel::render
