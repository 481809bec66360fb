#include "vantel/render/render.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "vantel/render/wav.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/read_file.hpp"
#include "vantel_core/temp_files.hpp"

namespace vantel::render {

std::uint64_t frame_count(double seconds) noexcept {
    double frames = std::round(seconds * static_cast<double>(sample_rate));
    if (!(frames > 0.0)) return 0;  // negative, zero or NaN
    if (frames >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(frames);
}

std::size_t SilentSource::fill(std::span<float> out, std::uint64_t) {
    std::fill(out.begin(), out.end(), 0.0f);
    return block_frames;
}

std::string to_text(const RenderStats& stats) {
    double audio = static_cast<double>(stats.frames) / static_cast<double>(stats.sample_rate);
    double wall = std::chrono::duration<double>(stats.elapsed).count();
    double ratio = wall > 0.0 ? audio / wall : std::numeric_limits<double>::infinity();
    return fmt::format("{:.1f}s of audio in {:.2f}s ({:.0f}x realtime)", audio, wall, ratio);
}

namespace {

std::atomic<int> interrupting_signal{0};
struct sigaction earlier[3];
constexpr int interrupting[3] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void ask_to_stop(int signal) {
    int none = 0;
    interrupting_signal.compare_exchange_strong(none, signal);
}

vantel_core::Unexpected<vantel_core::Error> failed(const std::filesystem::path& path, std::string_view why) {
    std::string message = fmt::format("Failed to write {}: {}", path.string(), why);
    VANTEL_ERROR("vantel::render", "{}", message);
    return vantel_core::err(std::move(message));
}

// Removes the temporary on every way out that does not rename it over the target, and the
// earlier render once the two have traded places.
struct Temporary {
    std::filesystem::path path;
    ~Temporary() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

InterruptGuard::InterruptGuard() {
    interrupting_signal.store(0);
    struct sigaction act {};
    act.sa_handler = ask_to_stop;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) ::sigaction(interrupting[i], &act, &earlier[i]);
}

InterruptGuard::~InterruptGuard() {
    for (int i = 0; i < 3; ++i) ::sigaction(interrupting[i], &earlier[i], nullptr);
}

int interrupt_signal() noexcept { return interrupting_signal.load(std::memory_order_relaxed); }

vantel_core::Result<std::filesystem::path> final_target(const std::filesystem::path& target) {
    // As many links as the system itself follows in one path before it calls the chain a loop.
    constexpr int most_links = 40;
    std::filesystem::path file = target;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
        if (links == most_links) return vantel_core::err(std::string(std::strerror(ELOOP)));
        std::error_code ec;
        std::filesystem::path next = std::filesystem::read_symlink(file, ec);
        if (ec) return vantel_core::err(ec.message());
        file = next.is_absolute() ? next : file.parent_path() / next;
    }
}

namespace {

// What a path that is no regular file holds, as a refusal names it.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "no regular file";
}

// Whether the user could not write `file` in place. The system answers for an ordinary user,
// ACLs included. Root may write anything, so for root a file counts as write-protected only when
// nobody may write it: one made read-only stays so for a render run as root too, while another
// user's writable file is not refused.
bool write_protected(const std::filesystem::path& file, const struct stat& st) {
    if (::geteuid() != 0) return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::optional<int> refuse_target(const std::filesystem::path& target, const std::vector<std::filesystem::path>& read) {
    auto refused = [](const std::string& sentence) {
        std::fprintf(stderr, "vantel: %s\n", sentence.c_str());
        return std::optional<int>(2);
    };
    auto file = final_target(target);
    if (!file)
        return refused(
            fmt::format("the render cannot follow the links of {}: {}", target.string(), file.error().message));
    struct stat st {};
    if (::lstat(file->c_str(), &st) != 0) return std::nullopt;  // a new path, or one a link leads to
    if (!S_ISREG(st.st_mode))
        return refused(
            fmt::format("{} is {}, not a file: the render writes files only", target.string(), kind_of(st.st_mode)));
    const auto target_id = vantel_core::files::identity_of(*file);
    for (const std::filesystem::path& f : read)
        if (target_id && vantel_core::files::identity_of(f) == target_id)
            return refused(fmt::format("the render would overwrite {}", f.string()));
    if (write_protected(*file, st))
        return refused(fmt::format("{} is write-protected: the render leaves it as it is", target.string()));
    return std::nullopt;
}

vantel_core::Result<RenderStats> render_offline(StereoSource& source, const std::filesystem::path& path,
                                                double seconds) {
    const std::uint64_t frames = frame_count(seconds);
    if (frames > max_wav_frames)
        return failed(path,
                      fmt::format("a WAV file holds at most {} seconds at 44,100 Hz", max_wav_frames / sample_rate));

    // The temporary goes beside the file the links lead to, and is renamed over that file alone.
    auto resolved = final_target(path);
    if (!resolved) return failed(path, resolved.error().message);
    const std::filesystem::path& file = *resolved;
    std::optional<unsigned> permissions;
    if (struct stat st{}; ::stat(file.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return failed(path, std::strerror(EISDIR));
        permissions = st.st_mode & 0777;
    }
    std::error_code ec;
    if (auto parent = file.parent_path(); !parent.empty()) {
        std::filesystem::create_directories(parent, ec);
        if (ec) return failed(path, ec.message());
    }
    vantel_core::temp_files::remove_stale(file);
    Temporary temporary{vantel_core::temp_files::beside(file)};
    auto writer = wav::Writer::create(temporary.path, frames, permissions);
    if (!writer) {
        temporary.path.clear();  // never made
        return failed(path, writer.error().message);
    }

    const auto start = std::chrono::steady_clock::now();
    std::array<float, block_frames * channels> block{};
    std::uint64_t done = 0;
    while (done < frames) {
        if (interrupt_signal() != 0) {
            VANTEL_WARN("vantel::render", "Render interrupted; {} is unchanged", path.string());
            return vantel_core::err(std::string(interrupted));
        }
        const std::uint64_t left = frames - done;
        const std::size_t length = source.fill(block, left);
        VANTEL_ASSERT(length >= 1 && length <= block_frames, "a source block holds between 1 and 256 frames");
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, left));
        if (auto wrote = writer->write(std::span<const float>(block.data(), n * channels)); !wrote)
            return failed(path, wrote.error().message);
        done += n;
    }
    if (auto finished = writer->finish(); !finished) return failed(path, finished.error().message);
    // Over an earlier render the two trade places and the earlier one goes with the temporary's
    // name: ext4 writes a file renamed over another out to the disk before the rename returns,
    // which costs milliseconds per ten megabytes, more than the import of a song. The name holds
    // a whole file at every moment either way. A new name, or a file system that cannot trade,
    // takes the plain rename.
    const bool traded = ::renameat2(AT_FDCWD, temporary.path.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0;
    if (!traded) {
        if (::rename(temporary.path.c_str(), file.c_str()) != 0) return failed(path, std::strerror(errno));
        temporary.path.clear();
    }
    RenderStats stats{std::chrono::steady_clock::now() - start, frames, static_cast<float>(sample_rate)};

    VANTEL_INFO("vantel::render", "Rendered {} to {}", to_text(stats), path.string());
    return stats;
}

}  // namespace vantel::render
