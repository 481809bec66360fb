/*
 * Replaces a file whole and sweeps up the temporaries of writers that died. `replace_file` first
 * sweeps through `remove_stale`, then takes a name from `beside`, writes and syncs that file, and
 * renames it over the target. `writer_of` takes apart the names that `beside` builds, so the two
 * must change together, or the sweep stops recognising leftovers. The only state kept between
 * calls is the atomic counter in `beside`.
 */
#include "vantel_core/temp_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "vantel_core/log.hpp"

namespace vantel_core::temp_files {

namespace {

// The process number of a temporary name of a file `ours` accepts, or nothing when `name` is
// not one.
std::optional<pid_t> writer_of(std::string_view name, const std::function<bool(std::string_view)>& ours) {
    if (!name.ends_with(".tmp")) return std::nullopt;
    // Split from the right, since the file's own name may hold dots: `a.b.json.412.7.tmp` gives
    // counter 7, process 412 and file `a.b.json`.
    std::string_view rest = name.substr(0, name.size() - 4);
    // "<file>.<pid>.<n>"
    const auto counter_dot = rest.rfind('.');
    if (counter_dot == std::string_view::npos || counter_dot + 1 == rest.size()) return std::nullopt;
    for (char c : rest.substr(counter_dot + 1))
        if (c < '0' || c > '9') return std::nullopt;
    rest = rest.substr(0, counter_dot);
    const auto pid_dot = rest.rfind('.');
    if (pid_dot == std::string_view::npos || pid_dot == 0 || pid_dot + 1 == rest.size()) return std::nullopt;
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(rest.data() + pid_dot + 1, rest.data() + rest.size(), pid);
    // `from_chars` accepts a minus sign, and to `kill` zero or a negative number means a group of
    // processes, so only positive numbers pass.
    if (ec != std::errc{} || end != rest.data() + rest.size() || pid <= 0) return std::nullopt;
    if (!ours(rest.substr(0, pid_dot))) return std::nullopt;
    return pid;
}

// Signal 0 delivers nothing and only checks that the process exists. An error other than ESRCH,
// such as EPERM for another user's process, counts as running, so in doubt the file stays.
bool runs(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

std::filesystem::path beside(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path tmp = target;
    tmp += "." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
    return tmp;
}

std::size_t remove_stale_in(const std::filesystem::path& folder, const std::function<bool(std::string_view)>& ours) {
    // The names straight from the folder's entries: a render scans the folder of its output
    // first, and a path made of every entry had cost a third of a millisecond in a folder of
    // three hundred files.
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    DIR* dir = ::opendir(where.c_str());
    if (dir == nullptr) return 0;
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        auto pid = writer_of(name, ours);
        if (!pid || runs(*pid)) continue;
        const std::filesystem::path file = where / name;
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(file.c_str()) == 0) {
            ++removed;
            VANTEL_INFO("vantel::project", "Removed {}, left behind by a write that did not finish", file.string());
        }
    }
    ::closedir(dir);
    return removed;
}

std::size_t remove_stale(const std::filesystem::path& target) {
    const std::string file = target.filename().string();
    if (file.empty()) return 0;
    return remove_stale_in(target.parent_path(), [&file](std::string_view name) { return name == file; });
}

std::optional<std::string> replace_file(const std::filesystem::path& target, std::string_view bytes) {
    // Temporaries of writers that were killed mid-write would otherwise pile up beside it.
    remove_stale(target);
    const std::filesystem::path tmp = beside(target);
    // The error number comes in by value because `unlink` may overwrite errno. `made` is false
    // when the exclusive open failed: a file of that name is then not this call's to delete.
    auto failed = [&](int e, bool made) {
        if (made) ::unlink(tmp.c_str());
        return std::optional<std::string>(std::strerror(e));
    };
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return failed(errno, false);
    struct stat st {};
    // The mode given to `open` is cut by the umask; `fchmod` is not, so it can carry over bits the
    // umask would drop.
    if (::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return failed(e, true);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Synced before the rename, or a crash could leave the target's name on a file whose bytes
    // never reached the disk.
    if (::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        return failed(e, true);
    }
    if (::close(fd) != 0) return failed(errno, true);
    if (::rename(tmp.c_str(), target.c_str()) != 0) return failed(errno, true);
    // The rename itself reaches the disk only with the folder.
    const std::filesystem::path parent = target.parent_path();
    const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place here, so a folder that cannot be opened is not reported as
    // a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

}  // namespace vantel_core::temp_files
