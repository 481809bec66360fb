#pragma once
// The key map file `vantel-keymap.vset`: written as version 9, read leniently (retired action
// names rewritten or dropped, version 8 carried forward, actions a file lacks given their
// defaults, other versions moved to a backup). The loader never writes: it answers the key map
// with a dirty mark, and the write-back pass writes it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "vantel/files/saved.hpp"
#include "vantel/keymap/keymap.hpp"

namespace vantel_core::paths {
class Paths;
}

namespace vantel::keymap::persist {

inline constexpr std::uint32_t current_version = 9;
inline constexpr std::uint32_t previous_version = 8;

// The written record.
struct KeymapFile {
    std::uint32_t version = current_version;
    std::vector<Binding> bindings;
    template <class V>
    void fields(V& v) {
        v.required("version", version);
        v.required("bindings", bindings);
    }
};

// An action, or nothing for a retired one that is dropped.
struct ReadAction {
    std::optional<Action> action;
};

struct ReadBinding {
    Chord chord;
    ReadAction action;
    Context context;
    template <class V>
    void fields(V& v) {
        v.required("chord", chord);
        v.required("action", action);
        v.required("context", context);
    }
};

struct ReadFile {
    std::uint32_t version = 0;
    std::vector<ReadBinding> bindings;
    template <class V>
    void fields(V& v) {
        v.required("version", version);
        v.required("bindings", bindings);
    }
};

// The text with the retired names that have a successor replaced, wherever they occur.
std::string replace_retired(std::string text);

// Appends the defaults of every action the list does not mention; true when any was added.
std::pair<std::vector<Binding>, bool> merge_new_defaults(std::vector<Binding> bindings,
                                                         const std::filesystem::path& path);

// A version-8 binding kept in Global for an action whose defaults live elsewhere moves onto the
// contexts of those defaults.
std::vector<Binding> onto_modules(const std::vector<Binding>& bindings, const std::vector<Binding>& defaults);

// `<file>.v7.bak`, or `.v7.2.bak`, ... when older backups are there.
std::filesystem::path backup_path(const std::filesystem::path& path, std::uint32_t version, unsigned n);

saved::Saved<KeyMap> load_from(const std::filesystem::path& path);
saved::Saved<KeyMap> load_or_create(const vantel_core::paths::Paths& paths);

}  // namespace vantel::keymap::persist

template <>
struct vantel_core::notation::Codec<vantel::keymap::persist::ReadAction> {
    static void write(Writer& w, const vantel::keymap::persist::ReadAction& a);
    static void read(Reader& r, vantel::keymap::persist::ReadAction& a);
};
// The key map is saved as its file record, version 9 and the bindings in order.
template <>
struct vantel_core::notation::Codec<vantel::keymap::KeyMap> {
    static void write(Writer& w, const vantel::keymap::KeyMap& m);
    static void read(Reader& r, vantel::keymap::KeyMap& m);
};
