/*
 * Claims a folder for one process through a non-blocking exclusive flock on a file inside it, held
 * for as long as the descriptor stays open.
 */
#include "vantel/files/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace vantel::folder_lock {

FolderLock FolderLock::take(const std::filesystem::path& folder) {
    std::error_code ec;
    // The error is not examined here; a folder that could not be made shows up as a failed open
    // below.
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = folder / "vantel.lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return FolderLock(folder, -1, true);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FolderLock(folder, fd, true);
    // errno is read before close, which may overwrite it. Only EWOULDBLOCK makes held_ false.
    const bool taken = errno == EWOULDBLOCK;
    ::close(fd);
    return FolderLock(folder, -1, !taken);
}

// The source is left with -1, so the descriptor is closed only once.
FolderLock::FolderLock(FolderLock&& other) noexcept
    : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)), held_(other.held_) {}

FolderLock::~FolderLock() {
    // Closing the last descriptor of the file lets the lock go.
    if (fd_ >= 0) ::close(fd_);
}

std::string FolderLock::refusal() const {
    return fmt::format("Another Vantel is using {}; its files are left alone", folder_.string());
}

}  // namespace vantel::folder_lock
