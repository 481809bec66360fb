#pragma once
// Temporary files written beside a target and renamed over it: `<file>.<pid>.<n>.tmp`, so that
// two writers (threads or processes) never share one, and so that one a killed writer left
// behind can be told by the process number in its name.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantel_core::temp_files {

// A new temporary path beside `target` for this process.
std::filesystem::path beside(const std::filesystem::path& target);

// Removes the temporaries of `target` left by processes that no longer run. Files of running
// processes, this one included, and anything that is not a regular file are left alone.
// Answers how many were removed.
std::size_t remove_stale(const std::filesystem::path& target);
// The same for every target in `folder` whose file name `ours` accepts.
std::size_t remove_stale_in(const std::filesystem::path& folder, const std::function<bool(std::string_view)>& ours);

// Replaces `target` (whose folder exists) with `bytes`: written into a new temporary beside it,
// created exclusively so that no link or earlier file of that name is ever written through,
// synced, then renamed over the target. A replaced file keeps its permissions. On failure the
// temporary is gone, the target as it was, and the answer is the system's reason; nothing is
// logged.
std::optional<std::string> replace_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace vantel_core::temp_files
