/*
 * Turns the saved key map text into a KeyMap and back, repairing older files on the way. load_from
 * swaps retired names in the text, parses it into lenient records, leaves out dropped actions and
 * then chooses by version: fill in defaults, carry forward, or start from defaults. What a later
 * write needs travels in the returned Saved, as the dirty and keep-aside marks and the first-write
 * callbacks. The codecs at the end supply the leniency for single actions and the written form.
 */
#include "vantel/keymap/persist.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

#include "vantel/keymap/action_notation.hpp"
#include "vantel/keymap/defaults.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_core/paths.hpp"

#ifndef RENAME_NOREPLACE
// Fallback for system headers that lack the macro; with this flag renameat2 fails with EEXIST when
// the target exists.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace vantel::keymap::persist {

namespace {

namespace nt = vantel_core::notation;
namespace fs = std::filesystem;

struct Replaced {
    std::string_view old_name;
    std::string_view replacement;
};
// Applied to the raw text before parsing, because a successor can have another shape: the bare
// SpawnPhasor becomes SpawnModule with a payload.
constexpr std::array<Replaced, 2> replaced = {{
    {"SpawnPhasor", "SpawnModule(Phasor)"},
    {"RotateCw", "ReversePorts"},
}};

struct Dropped {
    std::string_view name;
    bool payload;
};
// The payload flag tells the reader whether a parenthesised value follows the name and must be
// skipped with it. RotateCcw survives the text replacement to be caught here, since it does not
// contain RotateCw.
constexpr std::array<Dropped, 9> dropped = {{
    {"ToggleCordTuning", false},
    {"DrawLevel", true},
    {"StageFlyUp", false},
    {"StageFlyDown", false},
    {"LodWidgetsDown", false},
    {"LodWidgetsUp", false},
    {"LodCordsDown", false},
    {"LodCordsUp", false},
    {"RotateCcw", false},
}};

// Only reports: which binding is kept and which ignored was already settled by build_index.
void log_conflicts(const std::vector<Conflict>& conflicts) {
    for (const Conflict& c : conflicts)
        VANTEL_WARN("vantel::keymap::persist", "keymap conflict: {} + {} bound to both {} (kept) and {} (ignored)",
                    c.context.text(), c.chord.label(), action::to_text(c.kept), action::to_text(c.ignored));
}

// Moves the file to the first free backup name; never replaces an older backup.
vantel_core::Result<fs::path> move_to_backup(const fs::path& path, std::uint32_t version) {
    return saved::first_free_name(
        [&](unsigned n) { return backup_path(path, version, n); },
        [&](const fs::path& backup) -> vantel_core::Result<bool> {
            // The kernel tests for the target and renames in one step, so a backup that appears in
            // between is not overwritten, as it could be with a separate existence test.
            if (syscall(SYS_renameat2, AT_FDCWD, path.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0)
                return true;
            // Only EEXIST means the name is taken, which is answered with false; another errno is
            // returned as an error.
            if (errno != EEXIST) return vantel_core::err(std::string(std::strerror(errno)));
            return false;
        },
        "every backup name is taken");
}

}  // namespace

std::string replace_retired(std::string text) {
    for (const Replaced& r : replaced) {
        std::string out;
        out.reserve(text.size());
        std::size_t from = 0;
        // Copies the stretch before each hit, then the replacement, and resumes behind the old
        // name, so inserted text is not searched again for the same name. In "a RotateCw b" the
        // hit is at 2: "a " is copied, ReversePorts added, and the search resumes at 10.
        for (std::size_t at; (at = text.find(r.old_name, from)) != std::string::npos; from = at + r.old_name.size()) {
            out.append(text, from, at - from);
            out += r.replacement;
        }
        out.append(text, from);
        text = std::move(out);
    }
    return text;
}

std::pair<std::vector<Binding>, bool> merge_new_defaults(std::vector<Binding> bindings, const fs::path& path) {
    // Filled from the incoming bindings only and not extended in the loop below, so a missing
    // action with several default chords gets all of them. One existing binding, in whatever
    // context, is enough to hold back all defaults of that action.
    std::unordered_set<Action> present;
    for (const Binding& b : bindings) present.insert(b.action);
    // Counted by member: a payload family is one action to the reader of the log.
    std::unordered_set<action::Tag> taken;
    bool added = false;
    for (Binding& d : defaults::default_bindings()) {
        if (present.contains(d.action)) continue;
        taken.insert(d.action.tag());
        bindings.push_back(std::move(d));
        added = true;
    }
    if (added)
        VANTEL_INFO("vantel::keymap::persist", "keymap {} predates {} action(s); took their default chords",
                    path.string(), taken.size());
    return {std::move(bindings), added};
}

std::vector<Binding> onto_modules(const std::vector<Binding>& bindings, const std::vector<Binding>& defaults) {
    std::unordered_map<Action, std::vector<Context>> contexts;
    for (const Binding& d : defaults) {
        auto& list = contexts[d.action];
        // Two default chords in the same context must count once, or a moved binding would be
        // duplicated there.
        if (std::find(list.begin(), list.end(), d.context) == list.end()) list.push_back(d.context);
    }
    std::vector<Binding> out;
    out.reserve(bindings.size());
    for (const Binding& b : bindings) {
        auto it = contexts.find(b.action);
        // Moves only a Global binding whose action has defaults, none of them in Global. If those
        // defaults sit in two contexts, the one binding becomes two with the same chord. An action
        // without defaults, or with a Global one, passes through unchanged.
        if (b.context == context::Global && it != contexts.end() &&
            std::find(it->second.begin(), it->second.end(), context::Global) == it->second.end()) {
            for (const Context& c : it->second) out.push_back(Binding{b.chord, b.action, c});
        } else {
            out.push_back(b);
        }
    }
    return out;
}

fs::path backup_path(const fs::path& path, std::uint32_t version, unsigned n) {
    fs::path backup = path;
    // An n of 0 or 1 gives the unnumbered name; the number shows from 2 on.
    backup += n <= 1 ? fmt::format(".v{}.bak", version) : fmt::format(".v{}.{}.bak", version, n);
    return backup;
}

saved::Saved<KeyMap> load_from(const fs::path& path) {
    std::vector<Binding> bindings;
    bool dirty = false;
    bool keep_aside = false;
    // A map of another version: moved to its backup name before the first write replaces it.
    std::optional<std::uint32_t> back_up;
    // No file yet: the first write creates it, and says so then (a run that writes nothing back,
    // a headless render, says nothing).
    bool created = false;

    // What the window shows of the file beside the log.
    std::vector<std::string> told;
    // Shared by the unreadable and the unparsable case. It leaves dirty false, so falling back to
    // defaults does not itself ask for a write.
    auto untouched = [&](const std::string& why) {
        std::string said =
            fmt::format("failed to parse keymap {}: {}; using defaults (file left untouched)", path.string(), why);
        VANTEL_ERROR("vantel::keymap::persist", "{}", said);
        told.push_back(std::move(said));
        bindings = defaults::default_bindings();
        // Kept aside before the first write, so that a typo never costs a hand-edited map.
        keep_aside = true;
    };

    std::string text;
    std::string why;
    switch (saved::detail::read_text(path, text, nullptr, &why)) {
        case saved::FileState::Missing:
            bindings = defaults::default_bindings();
            dirty = true;
            created = true;
            break;
        case saved::FileState::Unreadable: untouched(why); break;
        case saved::FileState::Read: {
            // Parsed as ReadFile rather than KeymapFile, so that a dropped action can come back as
            // an empty ReadAction, which the loop below leaves out.
            auto read = nt::from_text<ReadFile>(replace_retired(std::move(text)));
            if (!read) {
                untouched(read.error().message);
                break;
            }
            std::vector<Binding> loaded;
            loaded.reserve(read->bindings.size());
            for (ReadBinding& b : read->bindings)
                if (b.action.action) loaded.push_back(Binding{b.chord, *b.action.action, b.context});
            if (read->version == current_version) {
                auto [merged, added] = merge_new_defaults(std::move(loaded), path);
                bindings = std::move(merged);
                // A current file is marked for writing only when defaults were added; a replaced
                // or dropped name alone does not mark it.
                dirty = added;
            } else if (read->version == previous_version) {
                // The added flag is discarded because the file has to be rewritten anyway to carry
                // the new version number.
                bindings = merge_new_defaults(onto_modules(loaded, defaults::default_bindings()), path).first;
                dirty = true;
            } else {
                std::string said = fmt::format(
                    "keymap {} has version {} (expected {}); using defaults, and the file is backed up before it is "
                    "replaced",
                    path.string(), read->version, current_version);
                VANTEL_WARN("vantel::keymap::persist", "{}", said);
                told.push_back(std::move(said));
                bindings = defaults::default_bindings();
                dirty = true;
                // Also supplies the number in the backup name: a file of version 7 goes to a name
                // ending in .v7.bak.
                back_up = read->version;
            }
            break;
        }
    }

    // Must run before the bindings are moved into the KeyMap below. Conflicts are logged and do
    // not stop the load.
    auto [index, conflicts] = build_index(bindings);
    log_conflicts(conflicts);
    saved::Saved<KeyMap> out(KeyMap(std::move(bindings), std::move(index)), path, dirty, keep_aside);
    if (created)
        out.before_first_write([](const fs::path& file) {
            VANTEL_INFO("vantel::keymap::persist", "writing the default keymap to {}", file.string());
            return true;
        });
    for (std::string& sentence : told) out.tell(std::move(sentence));
    if (back_up) {
        // The version is copied into the callback because back_up is a local that is gone once
        // load_from returns.
        out.before_first_write([version = *back_up](const fs::path& file) {
            auto backup = move_to_backup(file, version);
            if (!backup) {
                VANTEL_ERROR("vantel::keymap::persist",
                             "keymap {} has version {} (expected {}) and backup failed ({}); it is not replaced",
                             file.string(), version, current_version, backup.error().message);
                return false;
            }
            VANTEL_WARN("vantel::keymap::persist",
                        "keymap {} has version {} (expected {}); backed it up to {} and regenerated defaults",
                        file.string(), version, current_version, backup->string());
            return true;
        });
    }
    return out;
}

saved::Saved<KeyMap> load_or_create(const vantel_core::paths::Paths& paths) { return load_from(paths.keymap_file()); }

}  // namespace vantel::keymap::persist

namespace nt = vantel_core::notation;
using vantel::keymap::persist::ReadAction;

void nt::Codec<ReadAction>::write(Writer& w, const ReadAction& a) {
    if (a.action)
        write_value(w, *a.action);
    else
        w.name("None");
}

void nt::Codec<ReadAction>::read(Reader& r, ReadAction& a) {
    r.skip_space();
    // Taken after the blanks and before the name, so it marks the name's first character when
    // passed on to read_action_named.
    const std::size_t at = r.offset();
    std::string_view word = r.ident("an action name");
    for (const auto& d : vantel::keymap::persist::dropped) {
        if (d.name != word) continue;
        // The value has to be consumed too, or the reader would be left at the parenthesis where
        // the next field is expected.
        if (d.payload) {
            r.open('(', "the retired action's value");
            r.skip_value();
            r.close(')');
        }
        a.action.reset();
        return;
    }
    a.action = vantel::keymap::action::read_action_named(r, word, at);
}

// Stamps current_version whatever the map was loaded from, so a carried-forward version 8 map is
// written as 9.
void nt::Codec<vantel::keymap::KeyMap>::write(Writer& w, const vantel::keymap::KeyMap& m) {
    write_value(w, vantel::keymap::persist::KeymapFile{vantel::keymap::persist::current_version, m.bindings()});
}

// Goes through the strict record and lets KeyMap take the bindings; choosing by version happens in
// load_from, not here.
void nt::Codec<vantel::keymap::KeyMap>::read(Reader& r, vantel::keymap::KeyMap& m) {
    vantel::keymap::persist::KeymapFile file;
    read_value(r, file);
    m = vantel::keymap::KeyMap(std::move(file.bindings));
}
