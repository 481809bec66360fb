#include "vantel/files/startup_project.hpp"

#include <fmt/format.h>

#include "vantel/files/saved.hpp"

namespace vantel {

vantel_core::Result<StartupProject> choose_startup_project(const std::optional<std::filesystem::path>& given,
                                                           const vantel_core::paths::Paths& paths) {
    if (!given) return StartupProject{StartupProject::LastRun{saved::load_from_file<project::Project>(paths.project_file())}};
    // A path naming the project's data folder opens the file of the same name beside it.
    std::filesystem::path path = *given;
    path.replace_extension("vntl");
    auto project = saved::load_from_file<project::Project>(path);
    if (!project) return vantel_core::err(fmt::format("{} is not a project this build can read", path.string()));
    return StartupProject{StartupProject::Given{std::move(path), std::move(*project)}};
}

}  // namespace vantel
