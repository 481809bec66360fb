#pragma once
// Record-notation files on disk and the settings values bound to them.
//
//   save_to_file(record, path)     writes the file form through a unique temporary file beside
//                                  the target (flushed and synced, renamed over the target, the
//                                  folder synced), so the target is always the old or the new
//                                  text; true when the new text is in place. Failures are logged
//                                  under `vantel::project`.
//   load_from_file<T>(path)        the record, or nothing: a missing, unreadable or non-UTF-8
//                                  file silently, a file that does not parse with a log line
//                                  (as a project); read_silently<T> without one.
//   Saved<T>                       a settings record with its path and dirty mark: load,
//                                  load_seeded, load_migrating (an older layout first),
//                                  unread (loaded on the first look), flush. A file that exists but
//                                  does not read gives the default with a line saying why, and
//                                  is kept beside the target as
//                                  `<file>.unreadable` (numbered when one exists) before the
//                                  first write replaces it. What loading said of the file is
//                                  kept (`told`) for the window to show.
//   WriteBack                      the window handler's write-back pass: at most one pass every
//                                  2 seconds, flushing the dirty files in the order given.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantel_core/notation/notation.hpp"
#include "vantel_core/result.hpp"

namespace vantel::saved {

// Offers `take` the names `name_of(1)`, `name_of(2)`, ... `name_of(1000)` in turn, so that a
// file put beside another never replaces an older one there: `take` answers true when it has
// made the name its own, false when the name is taken (the next one is offered), or the error
// that ends the search. Answers the name taken, that error, or `all_taken` when every name is.
template <class NameOf, class Take>
vantel_core::Result<std::filesystem::path> first_free_name(NameOf name_of, Take take, const char* all_taken) {
    for (unsigned n = 1; n <= 1000; ++n) {
        std::filesystem::path name = name_of(n);
        vantel_core::Result<bool> took = take(name);
        if (!took.ok()) return vantel_core::err(std::move(took).error());
        if (took.value()) return name;
    }
    return vantel_core::err(all_taken);
}

// What reading a record file found.
enum class FileState {
    Read,        // the record was read
    Missing,     // no file at the path
    Unreadable,  // a file is there but could not be read, is not UTF-8 or does not parse
};

template <class T>
struct Loaded {
    std::optional<T> value;
    FileState state = FileState::Missing;
    // Why an `Unreadable` file was refused unread, when it is not a regular file or is larger
    // than a settings or project text may be: a plain sentence naming the path. Empty otherwise.
    std::string refused;
    // The sentences logged of a settings file that was read in part or not at all.
    std::vector<std::string> told;
};

namespace detail {
// The whole file as text. `Missing` when there is no file, `Unreadable` when it cannot be read
// or is not valid UTF-8 (both silent). A file that is not a regular one, or is larger than
// 256 MiB, is refused unread, logged, and its sentence put in `refused`. With `why`, an
// `Unreadable` file's reason goes there ("it is not UTF-8 text (line 2, column 5)", the
// system's text) and nothing is logged: the caller says it in its own line.
FileState read_text(const std::filesystem::path& path, std::string& text, std::string* refused = nullptr,
                    std::string* why = nullptr);
void log_unparsable(const std::filesystem::path& path, const std::string& message);
// The loggers of a settings file that is not read whole answer the sentence they logged.
// "In {path}, {field} does not read ({error}); using defaults for that field and keeping the others".
std::string log_field_defaulted(const std::filesystem::path& path, const vantel_core::notation::Refused& field);
// "can't read {path}: {why}; using defaults".
std::string log_unread(const std::filesystem::path& path, const std::string& why);
// Why a text did not parse, for log_unread: "it is empty" for a text of white space alone, else
// the reader's error.
std::string parse_failure(std::string_view text, const std::string& error);
void log_unwritable(const std::filesystem::path& path, const std::string& message);
std::string log_older_unreadable(const std::filesystem::path& path, const std::string& message);
// Writes `text` over `target` atomically; logs and answers false on failure, with the reason
// in `why` when given.
bool write_atomically(const std::filesystem::path& target, std::string_view text, std::string* why = nullptr);
// Keeps the file at `path` as `<path>.unreadable` (or `.unreadable.2`, ...) and logs where.
// True when it is kept or there is no file any more.
bool keep_aside(const std::filesystem::path& path);
// Keeps a file of an older layout as `<path>.old` before its converted text replaces it, once:
// an `.old` already there is the first layout's and stays. False (with an error logged) when
// the copy cannot be made, so the file is not replaced.
bool keep_old(const std::filesystem::path& path);
}  // namespace detail

// `why`, when given, receives the reason of a failure (the text that is logged after the path).
template <class T>
bool save_to_file(const T& value, const std::filesystem::path& target, std::string* why = nullptr) {
    auto text = vantel_core::notation::to_text(value);
    if (!text) {
        detail::log_unwritable(target, text.error().message);
        if (why) *why = text.error().message;
        return false;
    }
    return detail::write_atomically(target, *text, why);
}

// How a file that does not parse is told: as a project that cannot be opened, or as a settings
// file whose defaults are used ("can't read {path}: {error}; using defaults"), or not at all
// (a second reading of a file whose own loader has told it).
enum class Unparsable { Project, Defaults, Silent };

template <class T>
Loaded<T> parse_record_text(const std::filesystem::path& path, std::string_view text,
                            Unparsable told = Unparsable::Project);

// Reads a record file and tells why nothing was read. A parse failure is logged.
template <class T>
Loaded<T> read_record_file(const std::filesystem::path& path) {
    std::string text;
    std::string refused;
    FileState state = detail::read_text(path, text, &refused);
    if (state != FileState::Read) return {std::nullopt, state, std::move(refused), {}};
    return parse_record_text<T>(path, text);
}

// The record in a file's text; a parse failure is logged. A record type that declares
// `keeps_readable_fields` (the settings) loses only the fields whose values do not read: each
// takes its default with a line naming it, and the rest of the file is kept.
template <class T>
Loaded<T> parse_record_text(const std::filesystem::path& path, std::string_view text, Unparsable told) {
    std::vector<vantel_core::notation::Refused> refused;
    auto value = [&] {
        // A silent second reading (the app state seeded from the settings file) takes the record
        // whole or not at all: what it would reset, nobody would be told.
        if constexpr (requires { T::keeps_readable_fields; })
            if (told != Unparsable::Silent) return vantel_core::notation::from_text_keeping_fields<T>(text, refused);
        return vantel_core::notation::from_text<T>(text);
    }();
    if (!value) {
        Loaded<T> unread{std::nullopt, FileState::Unreadable, {}, {}};
        if (told == Unparsable::Project)
            detail::log_unparsable(path, value.error().message);
        else if (told == Unparsable::Defaults)
            unread.told.push_back(detail::log_unread(path, detail::parse_failure(text, value.error().message)));
        return unread;
    }
    Loaded<T> read{std::move(value).value(), FileState::Read, {}, {}};
    for (const vantel_core::notation::Refused& field : refused)
        read.told.push_back(detail::log_field_defaulted(path, field));
    return read;
}

template <class T>
std::optional<T> load_from_file(const std::filesystem::path& path) {
    return read_record_file<T>(path).value;
}

// The record in a file, or nothing, without a word: for reading again a file that its own
// loader has already read and told about (the app state seeded from the settings file).
template <class T>
std::optional<T> read_silently(const std::filesystem::path& path) {
    std::string text;
    std::string why;
    if (detail::read_text(path, text, nullptr, &why) != FileState::Read) return std::nullopt;
    return parse_record_text<T>(path, text, Unparsable::Silent).value;
}

template <class T>
class Saved {
public:
    // A saved value made by a loader of its own (the key and mouse maps). `keep_aside` says that
    // the file at `path` exists but was not read, so it is kept before the first write.
    Saved(T value, std::filesystem::path path, bool dirty, bool keep_aside = false)
        : value_(std::in_place, std::move(value)), path_(std::move(path)), dirty_(dirty), keep_aside_(keep_aside) {}

    // The record at `path`, read as `load` reads it on the first look at the value: a run that
    // may never need it (a headless render and the drawn cords' tuning) leaves the file unread.
    // Clean until edited, so it is never written unread.
    static Saved unread(std::filesystem::path path) {
        Saved s(Unread{}, std::move(path));
        s.read_ = [](const Saved& self) { self.read_now(); };
        return s;
    }

    // The record read from `path`, or the default; clean either way.
    static Saved load(std::filesystem::path path) {
        std::string text;
        std::string why;
        const FileState state = detail::read_text(path, text, nullptr, &why);
        if (state != FileState::Read) return of_unread(state, why, std::move(path));
        Loaded<T> loaded = parse_record_text<T>(path, text, Unparsable::Defaults);
        return of_loaded(std::move(loaded), std::move(path));
    }

    // When no file exists at `path`, the record `seed()` gives (a std::optional<T>), dirty so
    // that the first write-back pass creates the file; otherwise plain loading.
    template <class Seed>
    static Saved load_seeded(std::filesystem::path path, Seed&& seed) {
        std::error_code ec;
        [[maybe_unused]] auto st = std::filesystem::status(path, ec);
        if (ec) {
            std::optional<T> seeded = seed();
            if (seeded) return Saved(std::move(*seeded), std::move(path), true);
        }
        return load(std::move(path));
    }

    // Tries the older layout `Legacy` first; a file in it is converted with
    // `convert(Legacy&&) -> T` and marked dirty. A `Legacy` with a static `claims(text)`
    // recognises its own files: one it claims but cannot read is not read as the current
    // layout either (that would lose it silently) but gives the default with a warning and is
    // kept aside before the first write. Without `claims` every text is tried, silently.
    // Otherwise plain loading of the current layout.
    template <class Legacy, class Convert>
    static Saved load_migrating(std::filesystem::path path, Convert&& convert) {
        std::string text;
        std::string why;
        const FileState state = detail::read_text(path, text, nullptr, &why);
        if (state != FileState::Read) return of_unread(state, why, std::move(path));
        constexpr bool recognises = requires { Legacy::claims(std::string_view{}); };
        bool claimed = true;
        if constexpr (recognises) claimed = Legacy::claims(text);
        if (claimed) {
            auto legacy = vantel_core::notation::from_text<Legacy>(text);
            if (legacy) {
                Saved converted(convert(std::move(legacy).value()), std::move(path), true);
                converted.keep_old_ = true;
                return converted;
            }
            if constexpr (recognises) {
                std::string said = detail::log_older_unreadable(path, legacy.error().message);
                Saved defaults(T{}, std::move(path), false, true);
                defaults.tell(std::move(said));
                return defaults;
            }
        }
        Loaded<T> loaded = parse_record_text<T>(path, text, Unparsable::Defaults);
        return of_loaded(std::move(loaded), std::move(path));
    }

    const T& value() const {
        if (!value_) read_(*this);
        return *value_;
    }
    // Changeable access; the value counts as changed.
    T& edit() {
        if (!value_) read_(*this);
        dirty_ = true;
        return *value_;
    }
    // Whether the value has been read yet (always, but for an `unread` one not yet looked at).
    bool read() const { return value_.has_value(); }
    void mark_dirty() { dirty_ = true; }
    bool dirty() const { return dirty_; }
    // A step the first write waits for (a loader that must keep the file it could not take, for
    // one): run with the path just before that write; the write happens only once it answers
    // true. So a run that writes nothing back (a headless render) changes nothing on disk.
    void before_first_write(std::function<bool(const std::filesystem::path&)> step) { before_write_ = std::move(step); }
    const std::filesystem::path& path() const { return path_; }
    // What loading logged of a file it read in part or not at all, sentence by sentence, for the
    // window's message strip; empty for a file read whole or missing.
    const std::vector<std::string>& told() const { return told_; }
    void tell(std::string sentence) { told_.push_back(std::move(sentence)); }

    // Writes a dirty value. The mark is cleared only when the new text is in place, so a failed
    // write is tried again at the next pass.
    void flush() {
        if (!dirty_) return;
        if (keep_aside_) {
            if (!detail::keep_aside(path_)) return;
            keep_aside_ = false;
        }
        if (keep_old_) {
            if (!detail::keep_old(path_)) return;
            keep_old_ = false;
        }
        if (before_write_) {
            if (!before_write_(path_)) return;
            before_write_ = nullptr;
        }
        if (save_to_file(value(), path_)) dirty_ = false;
    }

private:
    struct Unread {};
    Saved(Unread, std::filesystem::path path) : path_(std::move(path)), dirty_(false), keep_aside_(false) {}

    // The first look at an unread value reads the file as `load` would have at the start.
    void read_now() const {
        Saved loaded = load(path_);
        value_ = std::move(loaded.value_);
        keep_aside_ = loaded.keep_aside_;
        told_ = std::move(loaded.told_);
    }

    // A file that is there but was not read is said once, here; a missing one is not.
    static Saved of_unread(FileState state, const std::string& why, std::filesystem::path path) {
        Loaded<T> unread{std::nullopt, state, {}, {}};
        if (state == FileState::Unreadable) unread.told.push_back(detail::log_unread(path, why));
        return of_loaded(std::move(unread), std::move(path));
    }
    static Saved of_loaded(Loaded<T> l, std::filesystem::path path) {
        bool aside = l.state == FileState::Unreadable;
        Saved s(l.value ? std::move(*l.value) : T{}, std::move(path), false, aside);
        s.told_ = std::move(l.told);
        return s;
    }

    // Empty only while an `unread` value has not been looked at.
    mutable std::optional<T> value_;
    std::filesystem::path path_;
    bool dirty_;
    mutable bool keep_aside_;
    // How an `unread` value is read: set by `unread` alone, so a record type with a loader of its
    // own needs no reader of the notation.
    void (*read_)(const Saved&) = nullptr;
    // Converted from an older layout: that file is kept before the first write replaces it.
    bool keep_old_ = false;
    std::function<bool(const std::filesystem::path&)> before_write_;
    // Mutable: an `unread` value learns what its file said on the first look.
    mutable std::vector<std::string> told_;
};

// The write-back pass of the window handler: one time of the last pass for all saved files.
class WriteBack {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration spacing = std::chrono::seconds(2);

    explicit WriteBack(Clock::time_point created) : last_(created) {}

    // At a frame (or background tick) taken at `now`: when any file is dirty and more than
    // 2 seconds have passed since the last pass, flushes every file in the order given and
    // answers true.
    template <class... Files>
    bool pass(Clock::time_point now, Files&... files) {
        if (!(files.dirty() || ...)) return false;
        Clock::duration since = now - last_;
        if (since <= spacing) return false;
        (files.flush(), ...);
        last_ = now;
        return true;
    }

    // At shut-down: every dirty file, whatever the time.
    template <class... Files>
    static void shutdown(Files&... files) {
        (files.flush(), ...);
    }

    Clock::time_point last_pass() const { return last_; }

private:
    Clock::time_point last_;
};

}  // namespace vantel::saved
