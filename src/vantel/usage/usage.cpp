/*
 * Applies the queries and changes to the usage record, and reads and writes its parts in the
 * notation format. Text becomes a label only once its outer white space is cut and something is
 * left; the label reader takes the same path, so a stored label meets the same rule as a typed
 * one. RecentKinds and Collections each pair an ordered vector with an index over it, and their
 * changing methods keep the two in step. Their readers start from an empty container and refill it
 * through add and put, so the index is built along with the order.
 */
#include "vantel/usage/usage.hpp"

#include <algorithm>

#include "vantel_core/fatal.hpp"
#include "vantel_core/notation/notation.hpp"

namespace vantel::usage {

namespace {

// Enough of Unicode's white space for names typed into a field.
bool is_space_at(std::string_view s, std::size_t at, std::size_t& len) {
    const auto c = static_cast<unsigned char>(s[at]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
        len = 1;
        return true;
    }
    // The UTF-8 forms of two and three bytes. A longer one added here would also need the limit of
    // 3 in trailing_space_start raised.
    static constexpr std::string_view wide[] = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
        "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
        "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
    };
    for (std::string_view w : wide) {
        if (s.substr(at, w.size()) == w) {
            len = w.size();
            return true;
        }
    }
    return false;
}

// The start of the white space that ends the text.
std::size_t trailing_space_start(std::string_view s) {
    std::size_t end = s.size();
    for (bool moved = true; moved && end > 0;) {
        moved = false;
        // Tries the last one, two and three bytes as a single space character. In "a\xC2\xA0" the
        // last byte alone is no space, but the last two are, so the end moves from 3 to 1.
        // Requiring len == back rejects a space that stops short of the end, such as the one in "
        // a" seen from two bytes back.
        for (std::size_t back = 1; back <= std::min<std::size_t>(3, end); ++back) {
            std::size_t len = 0;
            if (is_space_at(s, end - back, len) && len == back) {
                end -= back;
                moved = true;
                break;
            }
        }
    }
    return end;
}

}  // namespace

// Cuts the front first, so text made only of white space is already empty when the end is looked
// at, and is refused. White space between words stays.
vantel_core::Result<UserLabel> UserLabel::try_from(std::string_view text) {
    std::size_t start = 0, len = 0;
    while (start < text.size() && is_space_at(text, start, len)) start += len;
    text.remove_prefix(start);
    text = text.substr(0, trailing_space_start(text));
    if (text.empty()) return vantel_core::err("a label cannot be blank");
    return UserLabel(std::string(text));
}

vantel_icons::Icon default_icon() {
    // Looked up once, on the first call, and copied out from then on. A missing name is fatal
    // because there is no further icon to fall back to.
    static const vantel_icons::Icon icon = [] {
        const auto found = vantel_icons::Icon::from_name(default_collection_icon);
        if (!found) vantel_core::fatal("the icon set holds \"bookmarks-simple\"");
        return *found;
    }();
    return icon;
}

// Recording A when the order is A, B, C gives B, C, A. The bit test spares a new kind the search
// through the vector.
void RecentKinds::touch(ModuleDiscriminants kind) {
    if (contains(kind)) std::erase(order_, kind);
    order_.push_back(kind);
    present_.set(vantel_dsp::modules::index_of(kind));
}

// Unlike touch, a kind already present keeps its place: adding A, B, A in turn leaves A, B.
void RecentKinds::add(ModuleDiscriminants kind) {
    if (contains(kind)) return;
    order_.push_back(kind);
    present_.set(vantel_dsp::modules::index_of(kind));
}

void Collections::put(UserLabel name, Collection collection) {
    if (auto it = at_.find(name.text()); it != at_.end()) {
        entries_[it->second].second = std::move(collection);
        return;
    }
    // The size before the append is the new entry's place. The name is copied into the index
    // first, because the next line moves it away.
    at_.emplace(name.text(), entries_.size());
    entries_.emplace_back(std::move(name), std::move(collection));
}

const Collection* Collections::find(const UserLabel& name) const {
    auto it = at_.find(name.text());
    return it == at_.end() ? nullptr : &entries_[it->second].second;
}

Collection* Collections::find(const UserLabel& name) {
    auto it = at_.find(name.text());
    return it == at_.end() ? nullptr : &entries_[it->second].second;
}

void Collections::remove(const UserLabel& name) {
    auto it = at_.find(name.text());
    if (it == at_.end()) return;
    // The place is copied out because erasing the index entry invalidates the iterator.
    const std::size_t place = it->second;
    at_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(place));
    // Each entry behind the gap has moved up by one, and its stored place must follow: removing
    // place 1 of four turns places 2 and 3 into 1 and 2.
    for (auto& [text, at] : at_)
        if (at > place) --at;
}

void Collections::rename(const UserLabel& from, UserLabel to) {
    auto it = at_.find(from.text());
    VANTEL_ASSERT(it != at_.end(), "a collection named from the store");
    const std::size_t place = it->second;
    at_.erase(it);
    // The index takes its copy of the new text before the label is moved into the entry. Were the
    // name already indexed, emplace would keep the old place and two entries would share one name.
    at_.emplace(to.text(), place);
    entries_[place].first = std::move(to);
}

namespace {
const char* const kNamedFromStore = "a collection named from the store";

// Gives the changing functions a collection they can write to, and stops on an unknown name
// instead of creating one.
Collection& named(Usage& u, const UserLabel& name) {
    Collection* c = u.collections.find(name);
    if (!c) vantel_core::fatal(kNamedFromStore);
    return *c;
}
}  // namespace

const std::vector<std::pair<UserLabel, Collection>>& collections(const Usage& u) { return u.collections.entries(); }

const Collection& collection(const Usage& u, const UserLabel& name) {
    const Collection* c = u.collections.find(name);
    if (!c) vantel_core::fatal(kNamedFromStore);
    return *c;
}

vantel_icons::Icon collection_icon(const Usage& u, const UserLabel& name) { return collection(u, name).icon; }

bool is_favourite(const Usage& u, ModuleDiscriminants kind) { return u.favourites.contains(kind); }

std::set<UserLabel> tags_of(const Usage& u, ModuleDiscriminants kind) {
    auto it = u.tags.find(kind);
    return it == u.tags.end() ? std::set<UserLabel>{} : it->second;
}

// Turns the map from kinds to labels around: kinds A and B that both carry "bass" come out as one
// "bass" entry holding A and B.
std::map<UserLabel, std::set<ModuleDiscriminants>> user_tags(const Usage& u) {
    std::map<UserLabel, std::set<ModuleDiscriminants>> out;
    for (const auto& [kind, labels] : u.tags)
        for (const UserLabel& l : labels) out[l].insert(kind);
    return out;
}

std::vector<ModuleDiscriminants> used_at(const Usage& u, const vantel_dsp::recommend::SpawnSite& site) {
    return u.habits.used(site);
}

std::vector<std::pair<ModuleDiscriminants, float>> most_used(const Usage& u) {
    std::vector<std::pair<ModuleDiscriminants, float>> out;
    for (const ModuleDiscriminants k : u.spawns.ranked()) out.emplace_back(k, u.spawns.counts().at(k));
    return out;
}

std::size_t kinds_spawned(const Usage& u) {
    // One bit per kind, so a kind found in several of the three sources counts once.
    std::bitset<vantel_dsp::modules::kModuleKindCount> met;
    for (const auto& [k, count] : u.spawns.counts()) met.set(vantel_dsp::modules::index_of(k));
    for (const ModuleDiscriminants k : u.recent.kinds()) met.set(vantel_dsp::modules::index_of(k));
    for (const auto& [site, tally] : u.habits.sites())
        for (const auto& [k, count] : tally.counts()) met.set(vantel_dsp::modules::index_of(k));
    return met.count();
}

void record_spawn(Usage& u, ModuleDiscriminants kind) {
    u.spawns.record(kind);
    u.recent.touch(kind);
}

void record_spawn_at(Usage& u, ModuleDiscriminants kind, const vantel_dsp::recommend::SpawnSite& site) {
    record_spawn(u, kind);
    u.habits.record(site, kind);
}

void forget_spawns(Usage& u) {
    u.spawns = {};
    u.recent = {};
    u.habits = {};
}

void set_favourite(Usage& u, ModuleDiscriminants kind, bool on) {
    if (on)
        u.favourites.insert(kind);
    else
        u.favourites.erase(kind);
}

bool create_collection(Usage& u, UserLabel name, vantel_icons::Icon icon) {
    // Checked first because put would replace the contents of a collection that has this name.
    if (u.collections.find(name)) return false;
    u.collections.put(std::move(name), Collection{icon, {}});
    return true;
}

void remove_collection(Usage& u, const UserLabel& name) { u.collections.remove(name); }

bool rename_collection(Usage& u, const UserLabel& from, UserLabel to) {
    // Called only for its check: an unknown name is fatal even when both names are equal.
    named(u, from);
    // Has to come before the test for a taken name, which would otherwise find the collection
    // itself and report failure.
    if (from == to) return true;
    if (u.collections.find(to)) return false;
    u.collections.rename(from, std::move(to));
    return true;
}

void set_in_collection(Usage& u, const UserLabel& name, ModuleDiscriminants kind, bool on) {
    Collection& c = named(u, name);
    if (on)
        c.kinds.insert(kind);
    else
        c.kinds.erase(kind);
}

void set_collection_icon(Usage& u, const UserLabel& name, vantel_icons::Icon icon) { named(u, name).icon = icon; }

// The first tag of a kind creates its set; adding the same tag again changes nothing.
void add_tag(Usage& u, ModuleDiscriminants kind, UserLabel tag) { u.tags[kind].insert(std::move(tag)); }

void remove_tag(Usage& u, ModuleDiscriminants kind, const UserLabel& tag) {
    auto it = u.tags.find(kind);
    if (it == u.tags.end()) return;
    it->second.erase(tag);
    if (it->second.empty()) u.tags.erase(it);
}

}  // namespace vantel::usage

namespace nt = vantel_core::notation;
using namespace vantel::usage;

void nt::Codec<UserLabel>::write(Writer& w, const UserLabel& l) { w.write_str(l.text()); }

void nt::Codec<UserLabel>::read(Reader& r, UserLabel& l) {
    // Space is skipped before the offset is taken, so an error about a bad label points at the
    // start of its string and not behind it.
    const std::size_t at = (r.skip_space(), r.offset());
    auto label = UserLabel::try_from(r.read_string());
    if (!label) r.fail_at(at, label.error().message);
    l = std::move(label).value();
}

namespace {
// The stored form of a collection, with the icon as a name. The icon starts out as the default
// name, while the kinds are marked as required.
struct CollectionFields {
    static constexpr const char* record_name = "Collection";
    std::string icon = std::string(default_collection_icon);
    std::set<ModuleDiscriminants> kinds;
    template <class V>
    void fields(V& v) {
        v("icon", icon);
        v.required("kinds", kinds);
    }
};
}  // namespace

void nt::Codec<Collection>::write(Writer& w, const Collection& c) {
    CollectionFields f{std::string(c.icon.name()), c.kinds};
    detail::write_fields(w, f);
}

void nt::Codec<Collection>::read(Reader& r, Collection& c) {
    CollectionFields f;
    read_value(r, f);
    // A name the icon set lacks does not fail the load. The collection takes the default icon, and
    // the next write stores that icon's name in place of the unknown one.
    c.icon = vantel_icons::Icon::from_name(f.icon).value_or(default_icon());
    c.kinds = std::move(f.kinds);
}

void nt::Codec<RecentKinds>::write(Writer& w, const RecentKinds& k) { write_value(w, k.kinds()); }

void nt::Codec<RecentKinds>::read(Reader& r, RecentKinds& k) {
    std::vector<ModuleDiscriminants> kinds;
    read_value(r, kinds);
    k = RecentKinds{};
    // Going through add sets the presence bits and drops repeats, the first of equal kinds keeping
    // its place.
    for (ModuleDiscriminants kind : kinds) k.add(kind);
}

// Written entry by entry in creation order, which the file thereby preserves; the index is not
// stored.
void nt::Codec<Collections>::write(Writer& w, const Collections& c) {
    w.begin_map();
    for (const auto& [name, collection] : c.entries()) {
        w.key();
        write_value(w, name);
        w.map_value();
        write_value(w, collection);
    }
    w.end_map();
}

void nt::Codec<Collections>::read(Reader& r, Collections& c) {
    c = Collections{};
    r.open('{', "to open a map");
    for (bool first = true; r.next_member('}', first); first = false) {
        UserLabel name;
        read_value(r, name);
        r.expect(':', "after a map key");
        Collection collection;
        read_value(r, collection);
        // A repeated key keeps its first place and takes its last value: a, b, a reads as a, b
        // with the second value of a.
        c.put(std::move(name), std::move(collection));
    }
    r.close('}');
}

void nt::Codec<vantel_dsp::recommend::Habits>::write(Writer& w, const vantel_dsp::recommend::Habits& h) {
    write_value(w, h.sites());
}

void nt::Codec<vantel_dsp::recommend::Habits>::read(Reader& r, vantel_dsp::recommend::Habits& h) {
    // Only the sites are stored; the habits are built anew from them.
    vantel_dsp::recommend::Habits::Map sites;
    read_value(r, sites);
    h = vantel_dsp::recommend::Habits(std::move(sites));
}
