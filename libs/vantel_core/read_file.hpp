#pragma once
// The one way the program reads a file it is given (projects, settings files, crash reports,
// samples, tracker modules): opened without blocking, so that a FIFO or a device named in place
// of a file never holds the program, and read only when it is a regular file no larger than
// the caller's limit, so that a link to /dev/zero or a huge file cannot exhaust memory.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "vantel_core/result.hpp"

namespace vantel_core::files {

inline constexpr std::uint64_t MiB = 1024 * 1024;
// Project and settings texts.
inline constexpr std::uint64_t text_limit = 256 * MiB;
// A crash report is a page or two of text.
inline constexpr std::uint64_t crash_report_limit = 16 * MiB;

struct ReadError {
    enum class Kind {
        Missing,     // nothing at the path (or a folder on the way is missing)
        NotRegular,  // a folder, FIFO, device or socket
        TooLarge,    // larger than the limit
        Failed,      // no access, or opening or reading failed otherwise
    };
    Kind kind = Kind::Failed;
    // A plain sentence naming the path: "{path} is not a regular file", "{path} is 300 MiB, more
    // than the 256 MiB such a file may hold", or "{path}: {system error}".
    std::string message;
    // The system's error number for `Missing` and `Failed`, else 0.
    int error = 0;
};

// The whole file at `path`, at most `limit` bytes of it.
Result<std::string, ReadError> read_regular(const std::filesystem::path& path, std::uint64_t limit);

// A file's identity: two paths name the same file when both agree.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};
// The identity of what `path` names (links followed), or nothing when there is nothing there.
std::optional<FileId> identity_of(const std::filesystem::path& path);

// "300 MiB", "1.5 KiB", "12 bytes".
std::string size_text(std::uint64_t bytes);

}  // namespace vantel_core::files
