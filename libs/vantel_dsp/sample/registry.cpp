/*
 * Keeps one entry for a sample's content and lets modules share it, so equal audio is held once.
 * New data flows through `take_hash`, which settles its hash, then `entry_for_content`, which
 * finds or makes the entry, and the module is then listed as a consumer. Going the other way,
 * `remove_consumer` empties consumer lists and `drop_entry` clears the maps behind them. The maps
 * point at each other by id, hash and data address, so a change to one has to be matched in the
 * rest. Ids come from `next_id_`, which only rises, so a dropped id is not handed out again.
 */
#include "vantel_dsp/sample/registry.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::sample::registry {

// The cases follow the order of the alternatives in the variant `v`; reordering those there
// changes the extensions here.
std::string_view SampleCodec::extension() const noexcept {
    switch (v.index()) {
        case 0: return "wav";
        case 1: return "flac";
        case 2: return "zst";
        default: return "ogg";
    }
}

// A loop the sample lacks leaves its mode at None and its bounds at 0. The consumer list stays
// empty, so the caller has to add the module.
SampleEntry SampleEntry::from_sample(EntryId id, ContentHash hash, std::string name, const SampleData& data) {
    SampleEntry e;
    e.entry_id = id;
    e.hash = hash;
    e.name = std::move(name);
    e.sample_rate = data.sample_rate;
    e.frames = data.frames;
    e.channels = data.channels;
    e.source_bit_depth = data.source_bit_depth;
    if (data.loop) {
        e.loop_mode = data.loop->mode;
        e.loop_start = data.loop->start;
        e.loop_end = data.loop->end;
    }
    if (data.sustain_loop) {
        e.sustain_loop_mode = data.sustain_loop->mode;
        e.sustain_loop_start = data.sustain_loop->start;
        e.sustain_loop_end = data.sustain_loop->end;
    }
    e.storage = SampleStorage{SampleStorage::Embedded{SampleCodec{SampleCodec::RawWav{}}, {}}};
    return e;
}

// ---- file names ----

namespace {

// Decimal digits are not alphabetic in Unicode, so the three number categories are asked for
// separately; they also admit characters such as "²" and "½".
bool keeps(UChar32 c) {
    if (c == '-') return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

// For "  Kick (01).wav" the mapping gives "_Kick_01_wav", since a replaced character adds no
// underscore after another, and trimming the ends leaves "Kick_01_wav".
std::string sanitize_sample_name(std::string_view name) {
    std::string mapped;
    mapped.reserve(name.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    // U8_NEXT counts in 32-bit signed offsets, so a longer name is read only up to INT32_MAX
    // bytes.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(name.size(), INT32_MAX));
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t begin = i;
        UChar32 c = 0;
        // Moves `i` past at least one byte even on malformed UTF-8, where `c` comes out negative,
        // so the loop ends and the bad bytes are replaced like any unwanted character.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && keeps(c)) {
            mapped.append(name.data() + begin, static_cast<std::size_t>(i - begin));
        } else if (mapped.empty() || mapped.back() != '_') {
            mapped.push_back('_');
        }
    }
    const std::size_t first = mapped.find_first_not_of('_');
    if (first == std::string::npos) return "sample";
    const std::size_t last = mapped.find_last_not_of('_');
    std::string stem = mapped.substr(first, last + 1 - first);
    // With 49 ASCII letters and then "é", the stem has 51 bytes and byte 50 is the second half of
    // "é", so the cut moves back to 49 and the whole character goes.
    if (stem.size() > 50) {
        std::size_t cut = 50;
        // Back to the start of the character byte 50 falls in.
        while (cut > 0 && (static_cast<std::uint8_t>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    return stem;
}

// "Kick", 255 and "wav" give "Kick_000000ff.wav".
std::string sample_filename(std::string_view name, std::uint32_t value, std::string_view extension) {
    return fmt::format("{}_{:08x}.{}", sanitize_sample_name(name), value, extension);
}

std::string sample_rel_path(std::string_view name, std::uint32_t value, std::string_view extension) {
    return "samples/" + sample_filename(name, value, extension);
}

std::filesystem::path sample_full_path(const std::filesystem::path& data_dir, std::string_view name,
                                       std::uint32_t value, std::string_view extension) {
    return data_dir / "samples" / sample_filename(name, value, extension);
}

// ---- the registry ----

namespace {

[[noreturn]] void no_entry() { vantel_core::fatal("no entry found for key"); }

void remove_all(std::vector<ModuleId>& list, ModuleId m) {
    list.erase(std::remove(list.begin(), list.end(), m), list.end());
}

void add_once(std::vector<ModuleId>& list, ModuleId m) {
    if (std::find(list.begin(), list.end(), m) == list.end()) list.push_back(m);
}

}  // namespace

// Data is recognised by its address, not its content: an equal copy held elsewhere is hashed anew.
// Only the sample values go into that hash, not the rate or the loops.
ContentHash SampleRegistry::hash_of(const SampleData& data) const {
    if (auto it = hash_by_data_.find(&data); it != hash_by_data_.end()) return it->second;
    return hash_sample_data(data.samples);
}

// The first data seen for a hash is the one kept; later data of the same hash is not recorded. The
// raw address in `hash_by_data_` stays valid because `data_by_hash_` holds a share of that data.
ContentHash SampleRegistry::take_hash(const SharedSample& data) {
    const ContentHash h = hash_of(*data);
    if (!data_by_hash_.contains(h)) {
        data_by_hash_.emplace(h, data);
        hash_by_data_.insert_or_assign(data.get(), h);
    }
    return h;
}

EntryId SampleRegistry::entry_for_content(ContentHash h, const SharedSample& data, std::string name) {
    auto& ids = ids_by_hash_[h];
    // The set has no order, so the lowest id is taken to make the choice repeatable: of 7 and 3 it
    // is 3. The given name is then ignored.
    if (!ids.empty()) return *std::min_element(ids.begin(), ids.end());
    const EntryId e = next_id_;
    next_id_ = EntryId{e.value + 1};
    entries_.insert_or_assign(e, SampleEntry::from_sample(e, h, std::move(name), *data));
    ids.insert(e);
    return e;
}

void SampleRegistry::register_sample(ModuleId module, const SharedSample& data, std::string name,
                                     std::optional<std::string> source_path) {
    VANTEL_ASSERT(data != nullptr, "a registered sample has data");
    // Has to come before the hash is taken: leaving the old entry can drop its content, which
    // would otherwise remove records just made for the new data.
    if (entry_of_module_.contains(module)) remove_consumer(module);
    const ContentHash h = take_hash(data);
    const EntryId e = entry_for_content(h, data, std::move(name));
    SampleEntry& entry = entries_.at(e);
    if (source_path) entry.source_path = std::move(source_path);
    add_once(entry.consumers, module);
    entry_of_module_.insert_or_assign(module, e);
}

// Leaves `entry_of_module_` alone, so a module can consume many entries through its slots while
// that map names at most one.
ContentHash SampleRegistry::register_slot(ModuleId module, const SharedSample& data, std::string name) {
    VANTEL_ASSERT(data != nullptr, "a registered sample has data");
    const ContentHash h = take_hash(data);
    const EntryId e = entry_for_content(h, data, std::move(name));
    auto it = entries_.find(e);
    if (it == entries_.end()) vantel_core::fatal("just inserted or found");
    add_once(it->second.consumers, module);
    return h;
}

void SampleRegistry::restore_entry(SampleEntry entry, SharedSample data) {
    VANTEL_ASSERT(data != nullptr, "a restored entry has data");
    const EntryId id = entry.entry_id;
    const ContentHash h = entry.hash;
    for (ModuleId m : entry.consumers) entry_of_module_.insert_or_assign(m, id);
    // The replaced data's address must leave `hash_by_data_` while its share is still held here; a
    // stale key could later match unrelated data allocated at the same address.
    if (auto old = data_by_hash_.find(h); old != data_by_hash_.end()) hash_by_data_.erase(old->second.get());
    hash_by_data_.insert_or_assign(data.get(), h);
    data_by_hash_.insert_or_assign(h, std::move(data));
    ids_by_hash_[h].insert(id);
    unloaded_.erase(id);
    entries_.insert_or_assign(id, std::move(entry));
    if (id >= next_id_) next_id_ = EntryId{id.value + 1};
}

// The id goes into `unloaded_` and not into `ids_by_hash_`, so `entry_for_content` does not hand
// this entry to new data of the same hash.
void SampleRegistry::keep_unloaded(SampleEntry entry) {
    const EntryId id = entry.entry_id;
    // An entry that did load under this id wins over one that did not.
    if (entries_.contains(id)) return;
    unloaded_.insert(id);
    entries_.insert_or_assign(id, std::move(entry));
    if (id >= next_id_) next_id_ = EntryId{id.value + 1};
}

// With `next_id_` at 4, a highest id of 9 raises it to 10, while 3 changes nothing.
void SampleRegistry::reserve_ids(EntryId highest) {
    if (highest >= next_id_) next_id_ = EntryId{highest.value + 1};
}

void SampleRegistry::drop_entry(EntryId id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    // Copied out because erasing the entry destroys it, and the hash is still needed to reach the
    // other maps.
    const ContentHash h = it->second.hash;
    const bool unloaded = unloaded_.erase(id) > 0;
    entries_.erase(it);
    if (unloaded) return;
    auto set = ids_by_hash_.find(h);
    if (set == ids_by_hash_.end()) return;
    set->second.erase(id);
    // The data goes only with the last entry of its content; entries split by `make_unique` share
    // one hash and one data. The address key is erased first, as it is read from the share.
    if (set->second.empty()) {
        ids_by_hash_.erase(set);
        if (auto d = data_by_hash_.find(h); d != data_by_hash_.end()) {
            hash_by_data_.erase(d->second.get());
            data_by_hash_.erase(d);
        }
    }
}

void SampleRegistry::remove_consumer(ModuleId module) {
    entry_of_module_.erase(module);
    // Emptied entries are dropped after the loop, because erasing from `entries_` inside it would
    // invalidate the iterator. All entries are searched since slots are not in `entry_of_module_`.
    std::vector<EntryId> emptied;
    for (auto& [id, entry] : entries_) {
        auto& list = entry.consumers;
        if (std::find(list.begin(), list.end(), module) == list.end()) continue;
        remove_all(list, module);
        if (list.empty()) emptied.push_back(id);
    }
    for (EntryId id : emptied) drop_entry(id);
}

// Splits the module off onto a copy of its entry; the audio stays shared through the hash. If
// entry 2 serves modules A and B and the next id is 5, a call for B leaves 2 with A and makes 5
// with B.
void SampleRegistry::make_unique(ModuleId module) {
    auto own = entry_of_module_.find(module);
    if (own == entry_of_module_.end()) no_entry();
    auto it = entries_.find(own->second);
    if (it == entries_.end()) no_entry();
    const EntryId n = next_id_;
    next_id_ = EntryId{n.value + 1};
    SampleEntry copy = it->second;
    copy.entry_id = n;
    copy.consumers = {module};
    remove_all(it->second.consumers, module);
    if (unloaded_.contains(own->second))
        unloaded_.insert(n);
    else
        ids_by_hash_[copy.hash].insert(n);
    // This insertion may rehash `entries_` and invalidate `it`, so the old entry's consumers are
    // changed before it.
    entries_.insert_or_assign(n, std::move(copy));
    own->second = n;
}

// Undoes a split: the module moves to the lowest other id of the same content. Having no such id
// is fatal, so callers need to know one exists.
void SampleRegistry::dedup(ModuleId module) {
    auto own = entry_of_module_.find(module);
    if (own == entry_of_module_.end()) no_entry();
    const EntryId e = own->second;
    auto it = entries_.find(e);
    if (it == entries_.end()) no_entry();
    auto set = ids_by_hash_.find(it->second.hash);
    if (set == ids_by_hash_.end()) no_entry();
    std::optional<EntryId> target;
    for (EntryId id : set->second)
        if (id != e && (!target || id < *target)) target = id;
    if (!target) vantel_core::fatal("dedup needs another entry of the same content");
    auto t = entries_.find(*target);
    if (t == entries_.end()) no_entry();
    t->second.consumers.push_back(module);
    own->second = *target;
    auto& list = it->second.consumers;
    const bool listed = std::find(list.begin(), list.end(), module) != list.end();
    remove_all(list, module);
    // The old entry goes only if this call took its last consumer. The hash's data needs no
    // clearing, as the target still uses it.
    if (!listed || !list.empty()) return;
    unloaded_.erase(e);
    entries_.erase(it);
    set->second.erase(e);
}

// Sums the consumers of every other entry of the content, though `dedup` joins just one. With the
// module on entry 5, three consumers on 2 and one on 7, the answer is 4.
std::uint64_t SampleRegistry::dedup_target_count(ModuleId module) const {
    auto own = entry_of_module_.find(module);
    if (own == entry_of_module_.end()) return 0;
    auto it = entries_.find(own->second);
    if (it == entries_.end()) return 0;
    auto set = ids_by_hash_.find(it->second.hash);
    if (set == ids_by_hash_.end()) return 0;
    std::uint64_t count = 0;
    for (EntryId id : set->second) {
        if (id == own->second) continue;
        if (auto other = entries_.find(id); other != entries_.end()) count += other->second.consumers.size();
    }
    return count;
}

std::uint64_t SampleRegistry::consumer_count(ModuleId module) const {
    const SampleEntry* e = get_entry_for_module(module);
    return e == nullptr ? 0 : e->consumers.size();
}

SharedSample SampleRegistry::sample_by_hash(ContentHash hash) const {
    auto it = data_by_hash_.find(hash);
    return it == data_by_hash_.end() ? nullptr : it->second;
}

SharedSample SampleRegistry::sample_for_module(ModuleId module) const {
    const SampleEntry* e = get_entry_for_module(module);
    return e == nullptr ? nullptr : sample_by_hash(e->hash);
}

// The pointer reaches into `entries_`: it survives insertions, but not the removal of that entry.
const SampleEntry* SampleRegistry::get_entry_for_module(ModuleId module) const {
    auto own = entry_of_module_.find(module);
    if (own == entry_of_module_.end()) return nullptr;
    auto it = entries_.find(own->second);
    return it == entries_.end() ? nullptr : &it->second;
}

void SampleRegistry::set_storage_mode(ModuleId module, StorageMode mode) {
    // The cast reuses the const lookup; the entry itself is not const, as this method is not. A
    // module without an entry is ignored.
    if (auto* e = const_cast<SampleEntry*>(get_entry_for_module(module))) e->storage_mode = mode;
}

void SampleRegistry::set_codec_pref(ModuleId module, CodecPref pref) {
    if (auto* e = const_cast<SampleEntry*>(get_entry_for_module(module))) e->codec_pref = pref;
}

std::vector<std::pair<SampleEntry, SharedSample>> SampleRegistry::entries_for_save() const {
    std::vector<std::pair<SampleEntry, SharedSample>> out;
    for (const auto& [id, entry] : entries_) {
        if (unloaded_.contains(id)) {
            out.emplace_back(entry, nullptr);
        } else if (SharedSample data = sample_by_hash(entry.hash)) {
            out.emplace_back(entry, std::move(data));
        }
    }
    // The map's iteration order is unspecified, so sorting by id keeps the saved order stable.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first.entry_id < b.first.entry_id; });
    return out;
}

}  // namespace vantel_dsp::sample::registry
