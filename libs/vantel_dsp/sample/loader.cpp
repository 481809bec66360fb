/*
 * Loads a sample from disk: it opens the file, checks its type and size, and hands av::decode two
 * callbacks that read and seek on the one open descriptor. Failures come back as a SampleError,
 * whose kind is chosen from the step at which the decode stopped. load_sample takes the same path
 * without progress reports.
 */
#include "vantel_dsp/sample/loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

extern "C" {
#include <libavformat/avio.h>
}

#include "vantel_core/log.hpp"
#include "vantel_dsp/sample/av_decode.hpp"

namespace vantel_dsp::sample::loader {

namespace {

constexpr std::string_view kTarget = "vantel_dsp::sample::loader";

using Kind = SampleError::Kind;

vantel_core::Unexpected<SampleError> fail(Kind kind, std::string detail) {
    SampleError e;
    e.kind = kind;
    e.detail = std::move(detail);
    return vantel_core::err(std::move(e));
}

// The system's text first; the file follows it, as the callers' sentences name only the sample.
std::string io_reason(std::string_view why, const std::filesystem::path& path) {
    return fmt::format("{} ({})", why, path.string());
}

// Closes the descriptor on every return path. It must not be copied, since both copies would close
// the same number.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string SampleError::message() const {
    switch (kind) {
        case Kind::Io: return fmt::format("I/O error: {}", detail);
        case Kind::FileTooLarge: return fmt::format("File too large: {} bytes (max {})", size, limit);
        case Kind::UnsupportedFormat: return fmt::format("Unsupported format: {}", detail);
        case Kind::Decode: return fmt::format("Decode error: {}", detail);
        case Kind::NoAudioTrack: return "No audio track found";
        case Kind::TooManyChannels: break;
    }
    // The channel text stands after the switch so that the function returns on every path.
    return fmt::format("Too many channels: {} (max 2)", channels);
}

vantel_core::Result<data::SampleData, SampleError> load_sample_with_progress(
    const std::filesystem::path& path, std::uint64_t byte_limit, const std::function<void(float)>& progress) {
    // Opened without waiting, so a named pipe or device cannot hold the thread.
    Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return fail(Kind::Io, io_reason(std::strerror(errno), path));
    struct stat st {};
    // Type and size come from the open descriptor, not the path, so they describe the very file
    // being read even if the path is replaced meanwhile.
    if (::fstat(file.fd, &st) != 0) return fail(Kind::Io, io_reason(std::strerror(errno), path));
    if (!S_ISREG(st.st_mode)) return fail(Kind::Io, io_reason("not a regular file", path));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A file of exactly the limit passes. The limit concerns the bytes on disk, not the decoded
    // floats, which can take far more room.
    if (size > byte_limit) {
        SampleError e;
        e.kind = Kind::FileTooLarge;
        e.size = size;
        e.limit = byte_limit;
        return vantel_core::err(std::move(e));
    }
    VANTEL_INFO(kTarget, "Loading sample: {}", path.string());

    std::uint64_t consumed = 0;
    av::Source source{[&](std::uint8_t* buf, int n) {
                          // A signal can interrupt a read before any byte arrives; only that case
                          // is tried again, and other errors become -1.
                          for (;;) {
                              const ssize_t got = ::read(file.fd, buf, static_cast<std::size_t>(n));
                              if (got >= 0) return static_cast<int>(got);
                              if (errno != EINTR) return -1;
                          }
                      },
                      [&](std::int64_t offset, int whence) -> std::int64_t {
                          // libavformat also asks for the file's size through this callback; that
                          // request must be answered without moving the position.
                          if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(size);
                          // AVSEEK_FORCE is a flag added to the origin, so it is masked out before
                          // the comparison; lseek does not know it.
                          const int how = (whence & ~AVSEEK_FORCE) == SEEK_CUR   ? SEEK_CUR
                                          : (whence & ~AVSEEK_FORCE) == SEEK_END ? SEEK_END
                                                                                 : SEEK_SET;
                          return ::lseek(file.fd, offset, how);
                      }};
    av::Options options;
    options.default_bits = 32;  // a source that states no depth is taken as floats
    options.max_channels = 2;
    options.on_packet = [&](std::uint64_t bytes) {
        consumed += bytes;
        // The share is summed from reported packets, not read from the file position, so it is
        // capped at 1. With 250000 of 1000000 bytes it reports 0.25. The size test keeps an empty
        // file from dividing by zero.
        if (size != 0 && progress) progress(std::min(static_cast<float>(consumed) / static_cast<float>(size), 1.0f));
    };
    const std::string ext = path.extension().string();
    // The hint goes without its dot, so ".wav" becomes "wav". An empty extension is handled apart,
    // because substr(1) on an empty view throws. The view points into ext, which must therefore
    // live through the call.
    auto decoded = av::decode(source, ext.empty() ? std::string_view{} : std::string_view(ext).substr(1), options);
    if (!decoded.ok()) {
        const av::Failure& f = decoded.error();
        switch (f.step) {
            case av::Failure::Step::Probe:
            case av::Failure::Step::NoChannels: return fail(Kind::UnsupportedFormat, f.text);
            case av::Failure::Step::NoTrack: return fail(Kind::NoAudioTrack, {});
            case av::Failure::Step::TooManyChannels: {
                // This kind carries the count instead of a text, as message() builds its sentence
                // from it.
                SampleError e;
                e.kind = Kind::TooManyChannels;
                e.channels = f.channels;
                return vantel_core::err(std::move(e));
            }
            case av::Failure::Step::Decoder:
            case av::Failure::Step::Read:
            case av::Failure::Step::Decode:
            case av::Failure::Step::TooLong: break;
        }
        return fail(Kind::Decode, f.text);
    }
    data::SampleData s = std::move(decoded).value();
    VANTEL_INFO(kTarget, "Sample loaded: {}ch, {}Hz, {} frames ({:.1f}s), {:.1f} MB", s.channels, s.sample_rate,
                s.frames, static_cast<double>(s.frames) / s.sample_rate,
                static_cast<double>(s.samples.size()) * 4.0 / 1048576.0);
    return s;
}

vantel_core::Result<data::SampleData, SampleError> load_sample(const std::filesystem::path& path,
                                                               std::uint64_t byte_limit) {
    // The empty function tests false in on_packet, so no progress call is made.
    return load_sample_with_progress(path, byte_limit, {});
}

}  // namespace vantel_dsp::sample::loader
