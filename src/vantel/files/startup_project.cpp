/*
 * Chooses the project a run starts with. A given path must yield a record, and failing to read or
 * parse it ends in an error; without a path, a default project that can't be read still gives a
 * result, with an empty record.
 */
#include "vantel/files/startup_project.hpp"

#include <fmt/format.h>

#include "vantel/files/saved.hpp"

namespace vantel {

vantel_core::Result<StartupProject> choose_startup_project(const std::optional<std::filesystem::path>& given,
                                                           const vantel_core::paths::Paths& paths) {
    if (!given) {
        auto last = saved::read_record_file<project::Project>(paths.project_file());
        return StartupProject{StartupProject::LastRun{std::move(last.value), std::move(last.refused)}};
    }
    // A path naming the project's data folder opens the file of the same name beside it.
    std::filesystem::path path = *given;
    // The extension is replaced or added, so `song` and `song.bak` both open `song.vntl`, and the
    // errors below name that path.
    path.replace_extension("vntl");
    std::string text;
    std::string refused;
    std::string why;
    switch (saved::detail::read_text(path, text, &refused, &why)) {
        case saved::FileState::Missing:
            return vantel_core::err(fmt::format("there is no project file {}", path.string()));
        case saved::FileState::Unreadable:
            // `refused` already holds the whole message; `why` is only a reason and needs the path
            // put before it.
            if (!refused.empty()) return vantel_core::err(std::move(refused));
            return vantel_core::err(fmt::format("can't read {}: {}", path.string(), why));
        case saved::FileState::Read: break;
    }
    auto project = saved::parse_record_text<project::Project>(path, text);
    if (!project.value) return vantel_core::err(fmt::format("{} is not a project this build can read", path.string()));
    return StartupProject{StartupProject::Given{std::move(path), std::move(*project.value)}};
}

}  // namespace vantel
