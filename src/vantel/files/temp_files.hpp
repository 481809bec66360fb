#pragma once
// Temporary files written beside a target and renamed over it: `<file>.<pid>.<n>.tmp`, so that
// two writers (threads or processes) never share one, and so that one a killed writer left
// behind can be told by the process number in its name.
#include <cstddef>
#include <filesystem>
#include <span>
#include <system_error>

namespace vantel::temp_files {

// A new temporary path beside `target` for this process.
std::filesystem::path beside(const std::filesystem::path& target);

// Puts `bytes` at `target` through a new temporary beside it: created exclusively (never through
// a link), given the replaced file's permissions, written, synced, renamed over `target`, and the
// folder synced. `target` is therefore the earlier file or the whole new one, never a part; the
// temporary is removed on every failure. The folder is not created. Answers the system's error
// of the step that failed, or none.
std::error_code replace(const std::filesystem::path& target, std::span<const std::byte> bytes);

// Removes the temporaries of `target` left by processes that no longer run. Files of running
// processes, this one included, and anything that is not a regular file are left alone.
// Answers how many were removed.
std::size_t remove_stale(const std::filesystem::path& target);

}  // namespace vantel::temp_files
