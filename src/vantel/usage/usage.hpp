#pragma once
// What the program learns from the user about module kinds: decaying spawn counts, the kinds
// spawned lately, what is spawned at which kind of port, favourites, named collections and tags.
// Kept in `vantel-usage.vset` by a Saved value of the window handler.
#include <bitset>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantel_core/result.hpp"
#include "vantel_core/tally.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/recommend.hpp"

namespace vantel::usage {

using vantel_dsp::modules::ModuleDiscriminants;

// The name of a collection or a user tag: never blank, no white space at either end.
class UserLabel {
public:
    // Empty, only as the place a reader fills; every label the program holds comes from try_from.
    UserLabel() = default;
    static vantel_core::Result<UserLabel> try_from(std::string_view text);
    const std::string& text() const noexcept { return text_; }
    // Byte order, a shorter text before a longer one that begins with it.
    auto operator<=>(const UserLabel&) const = default;

private:
    explicit UserLabel(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// Until the icon set exists an icon is its kebab-case name; a name that cannot be one reads as
// the default.
inline constexpr std::string_view default_collection_icon = "bookmarks-simple";
bool is_icon_name(std::string_view name) noexcept;

struct Collection {
    std::string icon = std::string(default_collection_icon);
    std::set<ModuleDiscriminants> kinds;
    bool operator==(const Collection&) const = default;
};

// Kinds in the order they were first added, each once.
class RecentKinds {
public:
    // Moves the kind to the most recent end.
    void touch(ModuleDiscriminants kind);
    // Adds the kind at the end unless it is there already.
    void add(ModuleDiscriminants kind);
    bool contains(ModuleDiscriminants kind) const noexcept {
        return present_.test(vantel_dsp::modules::index_of(kind));
    }
    const std::vector<ModuleDiscriminants>& kinds() const noexcept { return order_; }
    bool operator==(const RecentKinds& o) const noexcept { return order_ == o.order_; }

private:
    std::vector<ModuleDiscriminants> order_;
    std::bitset<vantel_dsp::modules::kModuleKindCount> present_;
};

// Collections in the order they were created, looked up by name.
class Collections {
public:
    // A name already there keeps its place and takes the new value.
    void put(UserLabel name, Collection collection);
    const Collection* find(const UserLabel& name) const;
    const std::vector<std::pair<UserLabel, Collection>>& entries() const noexcept { return entries_; }
    bool operator==(const Collections& o) const noexcept { return entries_ == o.entries_; }

private:
    std::vector<std::pair<UserLabel, Collection>> entries_;
    std::unordered_map<std::string, std::size_t> at_;
};

struct Usage {
    vantel_core::tally::Tally<ModuleDiscriminants> spawns;
    RecentKinds recent;
    vantel_dsp::recommend::Habits habits;
    std::set<ModuleDiscriminants> favourites;
    Collections collections;
    std::map<ModuleDiscriminants, std::set<UserLabel>> tags;

    bool operator==(const Usage&) const = default;

    template <class V>
    void fields(V& v) {
        v("spawns", spawns);
        v("recent", recent);
        v("habits", habits);
        v("favourites", favourites);
        v("collections", collections);
        v("tags", tags);
    }
};

}  // namespace vantel::usage

namespace vantel_core::notation {
template <>
struct Codec<vantel::usage::UserLabel> {
    static void write(Writer& w, const vantel::usage::UserLabel& l);
    static void read(Reader& r, vantel::usage::UserLabel& l);
};
template <>
struct Codec<vantel::usage::Collection> {
    static void write(Writer& w, const vantel::usage::Collection& c);
    static void read(Reader& r, vantel::usage::Collection& c);
};
template <>
struct Codec<vantel::usage::RecentKinds> {
    static void write(Writer& w, const vantel::usage::RecentKinds& k);
    static void read(Reader& r, vantel::usage::RecentKinds& k);
};
template <>
struct Codec<vantel::usage::Collections> {
    static void write(Writer& w, const vantel::usage::Collections& c);
    static void read(Reader& r, vantel::usage::Collections& c);
};
// The sites in their sorted order, each with its tally.
template <>
struct Codec<vantel_dsp::recommend::Habits> {
    static void write(Writer& w, const vantel_dsp::recommend::Habits& h);
    static void read(Reader& r, vantel_dsp::recommend::Habits& h);
};
}  // namespace vantel_core::notation
