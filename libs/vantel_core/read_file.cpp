#include "vantel_core/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

namespace vantel_core::files {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

Unexpected<ReadError> failure(ReadError::Kind kind, std::string message, int e = 0) {
    return err(ReadError{kind, std::move(message), e});
}

Unexpected<ReadError> system_failure(const std::filesystem::path& path, int e) {
    const auto kind = e == ENOENT || e == ENOTDIR ? ReadError::Kind::Missing : ReadError::Kind::Failed;
    return failure(kind, fmt::format("{}: {}", path.string(), std::strerror(e)), e);
}

Unexpected<ReadError> too_large(const std::filesystem::path& path, std::uint64_t size, std::uint64_t limit) {
    return failure(ReadError::Kind::TooLarge, fmt::format("{} is {}, more than the {} such a file may hold",
                                                          path.string(), size_text(size), size_text(limit)));
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} bytes", bytes);
    const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double v = static_cast<double>(bytes) / 1024.0;
    std::size_t u = 0;
    while (v >= 1024.0 && u + 1 < std::size(units)) {
        v /= 1024.0;
        ++u;
    }
    if (v == static_cast<double>(static_cast<std::uint64_t>(v)))
        return fmt::format("{} {}", static_cast<std::uint64_t>(v), units[u]);
    return fmt::format("{:.1f} {}", v, units[u]);
}

Result<std::string, ReadError> read_regular(const std::filesystem::path& path, std::uint64_t limit) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (f.fd < 0) return system_failure(path, errno);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return system_failure(path, errno);
    if (!S_ISREG(st.st_mode))
        return failure(ReadError::Kind::NotRegular, fmt::format("{} is not a regular file", path.string()));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > limit) return too_large(path, size, limit);
    // A regular file never blocks; reads go back to the ordinary mode all the same.
    const int flags = ::fcntl(f.fd, F_GETFL);
    if (flags >= 0) ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK);

    std::string text;
    text.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            // Whether the file ends here is asked of a small buffer: growing the text to ask it
            // would double its storage, and a large file would cost twice its size.
            char more[65536];
            ssize_t n = ::read(f.fd, more, sizeof more);
            if (n < 0) {
                if (errno == EINTR) continue;
                return system_failure(path, errno);
            }
            if (n == 0) break;
            // The file grows while it is read: one byte past the limit is enough to refuse it.
            if (got + static_cast<std::size_t>(n) > limit) return too_large(path, got + n, limit);
            text.append(more, static_cast<std::size_t>(n));
            got += static_cast<std::size_t>(n);
            continue;
        }
        ssize_t n = ::read(f.fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_failure(path, errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit) return too_large(path, got, limit);
    text.resize(got);
    return text;
}

std::optional<FileId> identity_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

}  // namespace vantel_core::files
