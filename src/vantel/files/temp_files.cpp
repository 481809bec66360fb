/*
 * Replaces a file in one step and clears away what interrupted replacements leave behind. The
 * bytes go to a temporary whose name carries the process number, are synced, and only then take
 * the target's name. The cleanup reads that number back from the names in the folder, so the
 * format built by one side and parsed by the other must change together.
 */
#include "vantel/files/temp_files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "vantel_core/log.hpp"

namespace vantel::temp_files {

namespace {

// The process number of a temporary name of `file`, or nothing when `name` is not one.
std::optional<pid_t> writer_of(std::string_view name, std::string_view file) {
    if (!name.starts_with(file) || !name.ends_with(".tmp")) return std::nullopt;
    // When the name is too short to hold both parts, the count wraps round and `rest` is just a
    // tail of `.tmp`, such as `mp`, which the next test turns away.
    std::string_view rest = name.substr(file.size(), name.size() - file.size() - 4);
    // ".<pid>.<n>"
    if (!rest.starts_with('.')) return std::nullopt;
    rest.remove_prefix(1);
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) return std::nullopt;
    for (char c : rest.substr(dot + 1))
        if (c < '0' || c > '9') return std::nullopt;
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + dot, pid);
    // `from_chars` accepts a minus sign, and `kill` takes zero or a negative number as a process
    // group, so only positive numbers pass.
    if (ec != std::errc{} || end != rest.data() + dot || pid <= 0) return std::nullopt;
    return pid;
}

// Signal 0 only probes. An error other than ESRCH, such as EPERM for another user's process,
// counts as running, so that process's file stays.
bool runs(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH; }

// Closes a descriptor on every path out of the writer.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool write_all(int fd, std::span<const std::byte> bytes) {
    const std::byte* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the bytes; the loop goes on with the rest.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::error_code system_error(int e) { return {e, std::system_category()}; }

}  // namespace

std::filesystem::path beside(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path tmp = target;
    tmp += "." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
    return tmp;
}

std::error_code replace(const std::filesystem::path& target, std::span<const std::byte> bytes) {
    const std::filesystem::path tmp = beside(target);
    auto fail = [&](int e) {
        ::unlink(tmp.c_str());
        return system_error(e);
    };
    {
        Fd f{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
        // Returns without `fail`, because no file was created here: on EEXIST the name belongs to
        // another writer and must not be unlinked.
        if (f.fd < 0) return system_error(errno);
        // A replaced file keeps its permissions (a user may have made it private).
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0) ::fchmod(f.fd, st.st_mode & 07777);
        if (!write_all(f.fd, bytes) || ::fsync(f.fd) != 0) return fail(errno);
        const int fd = f.fd;
        // Cleared before closing so that the destructor can't close the same number again, when
        // another thread may already have been given it.
        f.fd = -1;
        if (::close(fd) != 0) return fail(errno);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
    // The rename itself reaches the disk only with the folder.
    const std::filesystem::path parent = target.parent_path();
    Fd dir{::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
    return {};
}

std::size_t remove_stale(const std::filesystem::path& target) {
    const std::string file = target.filename().string();
    if (file.empty()) return 0;
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    std::size_t removed = 0;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        auto pid = writer_of(name, file);
        if (!pid || runs(*pid)) continue;
        struct stat st {};
        // `lstat` looks at the entry itself, so a link is skipped whatever it points to.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(it->path().c_str()) == 0) {
            ++removed;
            VANTEL_INFO("vantel::project", "Removed {}, left behind by a write that did not finish",
                        it->path().string());
        }
    }
    return removed;
}

}  // namespace vantel::temp_files
