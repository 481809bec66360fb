/*
 * Does the disk work and logging behind the settings and project templates. Text comes in through
 * one reader that tells a missing file from an unreadable one, and goes out through one writer
 * that replaces the target in a single step. Before a settings file is replaced, its old contents
 * can be kept under a second name. Those keeping steps answer false when the copy fails, and the
 * caller must then leave the file alone.
 */
#include "vantel/files/saved.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

#include <fmt/format.h>

#include "vantel_core/log.hpp"
#include "vantel_core/notation/reader.hpp"
#include "vantel_core/read_file.hpp"
#include "vantel_core/temp_files.hpp"

namespace vantel::saved::detail {

namespace {

constexpr const char* target = "vantel::project";

// Copied into a string at once, because a later call may overwrite the buffer `strerror` answers.
std::string system_error_text(int e) { return std::strerror(e); }

// Why a file was not read, without its path: the line that says it names the file.
std::string unread_reason(const vantel_core::files::ReadError& e) {
    using vantel_core::files::ReadError;
    switch (e.kind) {
        case ReadError::Kind::NotRegular: return "it is not a regular file";
        case ReadError::Kind::TooLarge:
            return fmt::format("it is larger than the {} such a file may hold",
                               vantel_core::files::size_text(vantel_core::files::text_limit));
        case ReadError::Kind::Missing:
        case ReadError::Kind::Failed: break;
    }
    // An error number of 0 means there is no system text to give, so the reader's own message
    // stands in.
    return e.error != 0 ? system_error_text(e.error) : e.message;
}

}  // namespace

FileState read_text(const std::filesystem::path& path, std::string& text, std::string* refused, std::string* why) {
    using vantel_core::files::ReadError;
    auto read = vantel_core::files::read_regular(path, vantel_core::files::text_limit);
    if (!read) {
        const ReadError& e = read.error();
        // Returns before `why` is touched: a missing file is no failure and has no reason to tell.
        if (e.kind == ReadError::Kind::Missing) return FileState::Missing;
        if (e.kind == ReadError::Kind::NotRegular || e.kind == ReadError::Kind::TooLarge) {
            if (!why) VANTEL_ERROR(target, "{}", e.message);
            if (refused) *refused = e.message;
        }
        if (why) *why = unread_reason(e);
        return FileState::Unreadable;
    }
    // Moved out before the check, so `text` holds the file's bytes even when they are refused as
    // not UTF-8. Callers go by the state, not by whether `text` is empty.
    text = std::move(read).value();
    if (const std::size_t bad = vantel_core::notation::find_invalid_utf8(text); bad != std::string_view::npos) {
        if (why) {
            // Where, so that a hand-edited file can be mended at the byte that broke it.
            const auto at = vantel_core::notation::locate(text, bad);
            *why = fmt::format("it is not UTF-8 text (line {}, column {})", at.line, at.column);
        }
        return FileState::Unreadable;
    }
    return FileState::Read;
}

std::string log_unread(const std::filesystem::path& path, const std::string& why) {
    std::string said = fmt::format("can't read {}: {}; using defaults", path.string(), why);
    VANTEL_WARN(target, "{}", said);
    return said;
}

std::string parse_failure(std::string_view text, const std::string& error) {
    // Holds for a text of no bytes as well as for one of blank lines, where a parser's error would
    // say little.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return "it is empty";
    return error;
}

void log_unparsable(const std::filesystem::path& path, const std::string& message) {
    VANTEL_ERROR(target, "Can't deserialize project {}: {}", path.string(), message);
}

std::string log_field_defaulted(const std::filesystem::path& path, const vantel_core::notation::Refused& field) {
    std::string said = fmt::format("In {}, {} does not read ({}); using defaults for that field and keeping the others",
                                   path.string(), field.field, field.error);
    VANTEL_WARN(target, "{}", said);
    return said;
}

std::string log_older_unreadable(const std::filesystem::path& path, const std::string& message) {
    std::string said = fmt::format("settings file {} is in the older layout but does not read: {}; using defaults",
                                   path.string(), message);
    VANTEL_WARN(target, "{}", said);
    return said;
}

void log_unwritable(const std::filesystem::path& path, const std::string& message) {
    VANTEL_ERROR(target, "Can't write {}: {}", path.string(), message);
}

bool write_atomically(const std::filesystem::path& path, std::string_view text, std::string* why) {
    std::filesystem::path parent = path.parent_path();
    // A bare file name has an empty parent; there is no folder to make for it.
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        // Only the error code counts: `create_directories` also answers false when the folder
        // already exists.
        if (ec) {
            VANTEL_ERROR(target, "Can't create parent dir {}: {}", parent.string(), ec.message());
            if (why) *why = ec.message();
            return false;
        }
    }
    // Temporaries of writers that were killed mid-write would otherwise pile up beside it.
    vantel_core::temp_files::remove_stale(path);
    // The answer is the failure, so an empty one means the new text is in place.
    if (auto failed = vantel_core::temp_files::replace_file(path, text)) {
        log_unwritable(path, *failed);
        if (why) *why = *failed;
        return false;
    }
    return true;
}

namespace {

// Gives `path` the second name `kept`, or copies it there where a link cannot be made: the file
// stays in place until a new text replaces it, and nothing already at `kept` is replaced.
// True when `kept` now holds the file, false when the name was taken.
vantel_core::Result<bool> keep_as(const std::filesystem::path& path, const std::filesystem::path& kept) {
    // Both names now stand for the same file. That keeps the old contents only because a write
    // renames a new file over `path`; writing into the file in place would change the kept one
    // too. The link call itself refuses a taken name, so no earlier check is needed.
    if (::link(path.c_str(), kept.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    std::error_code ec;
    // With `none`, an existing `kept` is an error rather than overwritten, which matches the link
    // above.
    std::filesystem::copy_file(path, kept, std::filesystem::copy_options::none, ec);
    if (!ec) return true;
    if (ec == std::errc::file_exists) return false;
    return vantel_core::err(ec.message());
}

}  // namespace

bool keep_aside(const std::filesystem::path& path) {
    std::error_code ec;
    // `symlink_status` looks at the name itself, so a link whose target is gone still counts as a
    // file to keep.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return true;
    auto name_of = [&](unsigned n) {
        std::filesystem::path aside = path;
        // The suffix is added after the extension: `ui.cfg` becomes `ui.cfg.unreadable`, then
        // `ui.cfg.unreadable.2`.
        aside += n == 1 ? std::string(".unreadable") : ".unreadable." + std::to_string(n);
        return aside;
    };
    auto take = [&](const std::filesystem::path& aside) { return keep_as(path, aside); };
    // A taken name moves the search on to the next number, while any other error ends it at once.
    const auto kept = first_free_name(name_of, take, "too many kept copies");
    if (!kept.ok()) {
        VANTEL_ERROR(target, "Can't keep the unreadable file {} aside, so it is not replaced: {}", path.string(),
                     kept.error().message);
        // `Saved::flush` stops on this answer with its dirty mark still set, so the next pass
        // tries again.
        return false;
    }
    VANTEL_WARN(target, "Kept the unreadable file {} as {}", path.string(), kept.value().string());
    return true;
}

bool keep_old(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return true;
    std::filesystem::path old = path;
    old += ".old";
    // Just one name is tried, unlike the numbered search of `keep_aside`: finding it taken counts
    // as success.
    const auto kept = keep_as(path, old);
    // Taken: an `.old` of an earlier conversion, which stays.
    if (kept.ok() && !kept.value()) return true;
    if (!kept.ok()) {
        VANTEL_ERROR(target, "Can't keep the older settings file {} as {}, so it is not replaced: {}", path.string(),
                     old.string(), kept.error().message);
        return false;
    }
    VANTEL_INFO(target, "Kept the settings file {} of the older layout as {}", path.string(), old.string());
    return true;
}

}  // namespace vantel::saved::detail
