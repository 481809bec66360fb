#pragma once
// One running program per settings folder: a lock file in the folder, held (flock) for the run.
// A second program on the same folder learns that it is not its own and leaves its files alone,
// so two runs never write the same project and samples over each other.
#include <filesystem>
#include <string>

namespace vantel::folder_lock {

class FolderLock {
public:
    // Takes the lock of `folder` (made when missing), or learns who holds it. Never blocks.
    static FolderLock take(const std::filesystem::path& folder);
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;
    ~FolderLock();

    // This run holds the folder. Also true when no lock can be made at all (a folder that
    // cannot be written): then there is nothing to write over either.
    bool held() const noexcept { return held_; }
    // "Another Vantel is using {folder}; its files are left alone".
    std::string refusal() const;

private:
    FolderLock(std::filesystem::path folder, int fd, bool held) : folder_(std::move(folder)), fd_(fd), held_(held) {}
    std::filesystem::path folder_;
    int fd_ = -1;
    bool held_ = true;
};

}  // namespace vantel::folder_lock
