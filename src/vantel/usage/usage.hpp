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
#include "vantel_icons/icon.hpp"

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

// A collection's icon is saved by name; a name the icon set lacks reads as this one.
inline constexpr std::string_view default_collection_icon = "bookmarks-simple";
vantel_icons::Icon default_icon();

struct Collection {
    vantel_icons::Icon icon = default_icon();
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
    Collection* find(const UserLabel& name);
    // The others keep their order; a name that is not there changes nothing.
    void remove(const UserLabel& name);
    // The collection `from` takes the name `to` in its own place. The caller has made sure that
    // `from` is there and `to` is not.
    void rename(const UserLabel& from, UserLabel to);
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

// Queries. A collection the caller names comes from the record itself: one that is not there is
// a broken invariant.
const std::vector<std::pair<UserLabel, Collection>>& collections(const Usage& u);
const Collection& collection(const Usage& u, const UserLabel& name);
vantel_icons::Icon collection_icon(const Usage& u, const UserLabel& name);
bool is_favourite(const Usage& u, ModuleDiscriminants kind);
// In label order; empty when the kind has none.
std::set<UserLabel> tags_of(const Usage& u, ModuleDiscriminants kind);
// Every user tag in use, in label order, with the kinds that carry it.
std::map<UserLabel, std::set<ModuleDiscriminants>> user_tags(const Usage& u);
// Most used first; empty when nothing was ever spawned at the site.
std::vector<ModuleDiscriminants> used_at(const Usage& u, const vantel_dsp::recommend::SpawnSite& site);
std::vector<std::pair<ModuleDiscriminants, float>> most_used(const Usage& u);
// The kinds met anywhere in the spawn counts, the recent kinds or the habits.
std::size_t kinds_spawned(const Usage& u);

// Changes. The window handler marks the file dirty before each.
void record_spawn(Usage& u, ModuleDiscriminants kind);
void record_spawn_at(Usage& u, ModuleDiscriminants kind, const vantel_dsp::recommend::SpawnSite& site);
// Favourites, collections and tags stay.
void forget_spawns(Usage& u);
void set_favourite(Usage& u, ModuleDiscriminants kind, bool on);
// False, changing nothing, when the name is taken.
bool create_collection(Usage& u, UserLabel name, vantel_icons::Icon icon);
void remove_collection(Usage& u, const UserLabel& name);
// True when the collection now carries the new name; false, changing nothing, when another
// collection has it.
bool rename_collection(Usage& u, const UserLabel& from, UserLabel to);
void set_in_collection(Usage& u, const UserLabel& name, ModuleDiscriminants kind, bool on);
void set_collection_icon(Usage& u, const UserLabel& name, vantel_icons::Icon icon);
void add_tag(Usage& u, ModuleDiscriminants kind, UserLabel tag);
// A kind left without tags leaves the map, so it is no longer written.
void remove_tag(Usage& u, ModuleDiscriminants kind, const UserLabel& tag);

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
