#pragma once
// The window handler's idea of the open project: where it lives on disk, if anywhere yet, and
// since when it has unsaved changes.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "vantel_core/result.hpp"

namespace vantel_core::paths {
class Paths;
}

namespace vantel::document {

struct RenameError {
    struct Exists {
        std::string name;
    };
    struct NotAName {};
    struct Io {
        std::string message;
    };
    std::variant<Exists, NotAName, Io> kind;

    std::string text() const;
};

// A project file path; its extension is always "vntl". Its data folder (which holds the
// project's samples folder) is the same path without the extension.
class DocumentPath {
public:
    explicit DocumentPath(std::filesystem::path path);

    const std::filesystem::path& path() const noexcept { return path_; }
    // The file name without its extension; "Untitled" when there is none.
    std::string name() const;
    std::filesystem::path data_dir() const;
    // The same folder with a typed name in place of the file name.
    vantel_core::Result<DocumentPath, RenameError> with_name(std::string_view typed) const;
    // Moves the project file and its data folder; never replaces an existing file or folder.
    vantel_core::Status<RenameError> rename_to(const DocumentPath& target) const;

    bool operator==(const DocumentPath&) const = default;

private:
    std::filesystem::path path_;
};

class Document {
public:
    using Clock = std::chrono::steady_clock;

    std::optional<DocumentPath> path;
    std::optional<Clock::time_point> dirty_since;

    // Keeps the first moment: autosave counts from the first unsaved change.
    void mark_dirty(Clock::time_point now = Clock::now()) {
        if (!dirty_since) dirty_since = now;
    }
    std::string name() const { return path ? path->name() : "Untitled"; }
    void rename(DocumentPath p) { path = std::move(p); }
    void save_as(DocumentPath p) {
        path = std::move(p);
        dirty_since.reset();
    }
    // Where the project is saved and where its data folder lies.
    std::filesystem::path target(const vantel_core::paths::Paths& paths) const;
};

}  // namespace vantel::document
