#include "vantel/files/document.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include "vantel_core/log.hpp"
#include "vantel_core/paths.hpp"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace vantel::document {

namespace fs = std::filesystem;

std::string RenameError::text() const {
    struct V {
        std::string operator()(const Exists& e) const { return e.name + " already exists"; }
        std::string operator()(const NotAName&) const { return "that is not a name"; }
        std::string operator()(const Io& e) const { return e.message; }
    };
    return std::visit(V{}, kind);
}

DocumentPath::DocumentPath(fs::path path) : path_(std::move(path)) {
    // A path with no file name has no extension to set.
    if (path_.has_filename()) path_.replace_extension("vntl");
}

std::string DocumentPath::name() const {
    const fs::path stem = path_.stem();
    if (stem.empty()) return "Untitled";
    // Paths on Linux are bytes; show them as UTF-8 with invalid sequences replaced.
    const std::string raw = stem.string();
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = n != 0 && i + n <= raw.size();
        for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(raw[i + k]) >> 6) == 2;
        if (ok) {
            out.append(raw, i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

fs::path DocumentPath::data_dir() const {
    fs::path p = path_;
    p.replace_extension();
    return p;
}

vantel_core::Result<DocumentPath, RenameError> DocumentPath::with_name(std::string_view typed) const {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!typed.empty() && is_space(typed.front())) typed.remove_prefix(1);
    while (!typed.empty() && is_space(typed.back())) typed.remove_suffix(1);
    const bool points_only = typed.find_first_not_of('.') == std::string_view::npos;
    // A NUL would cut the name short at the file system.
    if (typed.empty() || points_only || typed.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return vantel_core::err(RenameError{RenameError::NotAName{}});
    return DocumentPath(path_.parent_path() / fs::path(std::string(typed)));
}

namespace {

// Renames without ever replacing what is at the target: checking first and renaming after
// would race with anything that creates the target in between.
int rename_noreplace(const fs::path& from, const fs::path& to) {
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}

bool entry_exists(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

vantel_core::Status<RenameError> DocumentPath::rename_to(const DocumentPath& target) const {
    const RenameError exists_error{RenameError::Exists{target.name()}};
    if (entry_exists(target.path_)) return vantel_core::err(exists_error);

    const fs::path old_dir = data_dir(), new_dir = target.data_dir();
    bool moved_dir = false;
    if (entry_exists(old_dir)) {
        if (entry_exists(new_dir)) return vantel_core::err(exists_error);
        if (rename_noreplace(old_dir, new_dir) != 0) {
            if (errno == EEXIST) return vantel_core::err(exists_error);
            return vantel_core::err(RenameError{RenameError::Io{std::strerror(errno)}});
        }
        moved_dir = true;
    }
    if (rename_noreplace(path_, target.path_) == 0) return vantel_core::ok();

    const int file_errno = errno;
    RenameError failure = file_errno == EEXIST ? exists_error : RenameError{RenameError::Io{std::strerror(file_errno)}};
    if (moved_dir && rename_noreplace(new_dir, old_dir) != 0) {
        // The folder now sits under the new name beside a file under the old one: say so, since
        // the user has to put it back by hand.
        const std::string where = fmt::format("{}; the project folder could not be moved back and is now {}",
                                              failure.text(), new_dir.string());
        VANTEL_ERROR("vantel::document", "rename roll-back failed: {}", where);
        return vantel_core::err(RenameError{RenameError::Io{where}});
    }
    return vantel_core::err(failure);
}

fs::path Document::target(const vantel_core::paths::Paths& paths) const {
    return path ? path->path() : paths.project_file();
}

}  // namespace vantel::document
