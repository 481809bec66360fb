#pragma once
// The project a run opens: the one named on the command line, or the last run's.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "vantel/files/project.hpp"
#include "vantel_core/paths.hpp"
#include "vantel_core/result.hpp"

namespace vantel {

struct StartupProject {
    // Named on the command line: its path (always with the `vntl` extension) and its record.
    struct Given {
        std::filesystem::path path;
        project::Project project;
    };
    // The default project file's record, or nothing when it is missing or does not read.
    struct LastRun {
        std::optional<project::Project> project;
        // Why the default project file was not even read (not a regular file, too large).
        std::string refused;
    };
    std::variant<Given, LastRun> which;
};

// With a (resolved) path from the command line, the project file at that path with the `vntl`
// extension, or an error naming that file: "there is no project file {path}", "{path} is not a
// regular file" (or its size, when it was refused unread), "can't read {path}: {why}" (no
// access, not UTF-8) or "{path} is not a project this build can read" (its text does not parse;
// the reader's error is logged). Without one, the default project file of `paths`.
vantel_core::Result<StartupProject> choose_startup_project(const std::optional<std::filesystem::path>& given,
                                                           const vantel_core::paths::Paths& paths);

}  // namespace vantel
