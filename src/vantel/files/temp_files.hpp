#pragma once
// Temporary files written beside a target and renamed over it: `<file>.<pid>.<n>.tmp`, so that
// two writers (threads or processes) never share one, and so that one a killed writer left
// behind can be told by the process number in its name.
#include <filesystem>

namespace vantel::temp_files {

// A new temporary path beside `target` for this process.
std::filesystem::path beside(const std::filesystem::path& target);

// Removes the temporaries of `target` left by processes that no longer run. Files of running
// processes, this one included, and anything that is not a regular file are left alone.
// Answers how many were removed.
std::size_t remove_stale(const std::filesystem::path& target);

}  // namespace vantel::temp_files
