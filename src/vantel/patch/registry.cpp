/*
 * Keeps a map of entries and three flat tables (kinds, engine identities, staged identities) that
 * must agree about which modules exist. Inserting and removing update the map and the tables
 * together. A module of an engine kind starts out staged and can be edited in place until shipping
 * moves its object out; its entry then stays behind, marked shipped. Questions about a module's
 * kind are answered from the flat table, not the map.
 */
#include "vantel/patch/registry.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "vantel/patch/id_position.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::registry {

namespace kinds = vantel_dsp::modules;

void ModuleDeleter::operator()(Module* module) const noexcept { delete module; }

namespace {

// Both tables are ascending by identity; a new module takes one past the largest, so a sorted
// insert is nearly always an append and a lookup mostly lands on its entry at once.
template <class T, class Key>
auto position_of(std::vector<T>& table, ModuleId id, const Key& key) {
    return patch::id_lower_bound(table.begin(), table.end(), id, key);
}

const auto kind_key = [](const std::pair<ModuleId, ModuleDiscriminants>& e) { return e.first; };
const auto id_key = [](ModuleId m) { return m; };

}  // namespace

ModuleRegistry::ModuleRegistry() = default;
ModuleRegistry::~ModuleRegistry() = default;
ModuleRegistry::ModuleRegistry(ModuleRegistry&&) noexcept = default;
ModuleRegistry& ModuleRegistry::operator=(ModuleRegistry&&) noexcept = default;

void ModuleRegistry::insert(Module module) {
    // Identity and kind are read first, because the module may be moved from a few lines down.
    const ModuleId id = module.id();
    const ModuleDiscriminants kind = module.kind();
    Entry entry;
    entry.kind = kind;
    if (kinds::residence(kind))
        entry.state.where = EntryState::UiResident{};
    else
        entry.state.where = EntryState::Staged{StagedModule(new Module(std::move(module)))};
    // Replacing an entry also destroys the object it still had staged.
    entries_.insert_or_assign(id, std::move(entry));

    auto k = position_of(kinds_, id, kind_key);
    if (k != kinds_.end() && k->first == id)
        k->second = kind;
    else
        kinds_.insert(k, {id, kind});
    // An engine kind's entry is staged afresh, whatever the entry it replaces was.
    for (std::vector<ModuleId>* table : {&engine_ids_, &staged_ids_}) {
        // An identity can come back with a kind of the other residence, so both tables are
        // corrected either way: 7, once an engine kind and now UI-resident, is erased from each
        // table that lists it.
        auto e = position_of(*table, id, id_key);
        const bool listed = e != table->end() && *e == id;
        if (kinds::residence(kind)) {
            if (listed) table->erase(e);
        } else if (!listed) {
            table->insert(e, id);
        }
    }
}

bool ModuleRegistry::remove(ModuleId id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) vantel_core::fatal(fmt::format("{} is leaving a document it is not in", id.value));
    // Read before the erase, which invalidates the iterator.
    const bool resident = kinds::residence(it->second.kind);
    entries_.erase(it);
    kinds_.erase(position_of(kinds_, id, kind_key));
    if (!resident) engine_ids_.erase(position_of(engine_ids_, id, id_key));
    // Unlike the two tables above, this one may lack the identity, since a shipped module has
    // already left it.
    if (auto st = position_of(staged_ids_, id, id_key); st != staged_ids_.end() && *st == id) staged_ids_.erase(st);
    return resident;
}

vantel_core::Result<ModuleId> ModuleRegistry::next_id() const {
    if (entries_.empty()) return ModuleId{0};
    const std::uint64_t largest = entries_.rbegin()->first.value;
    // Adding one to the largest value would wrap to 0. Otherwise gaps are not filled: with 0, 3
    // and 7 registered the next is 8.
    if (largest == std::numeric_limits<std::uint64_t>::max())
        return vantel_core::err("the patch has used up its module identities, so no module can be added");
    return ModuleId{largest + 1};
}

bool ModuleRegistry::contains(ModuleId id) const { return discriminant(id).has_value(); }

std::optional<ModuleDiscriminants> ModuleRegistry::discriminant(ModuleId id) const {
    auto it = patch::id_find(kinds_.begin(), kinds_.end(), id, kind_key);
    if (it == kinds_.end()) return std::nullopt;
    return it->second;
}

// An unregistered identity compares as an empty optional, which equals no kind, so the answer is
// false.
bool ModuleRegistry::is(ModuleId id, ModuleDiscriminants kind) const { return discriminant(id) == kind; }

bool ModuleRegistry::is_ui_resident(ModuleId id) const {
    auto k = discriminant(id);
    return k && kinds::residence(*k);
}

bool ModuleRegistry::holds(ModuleDiscriminants kind) const {
    return std::any_of(kinds_.begin(), kinds_.end(), [&](const auto& e) { return e.second == kind; });
}

// Null for an unregistered, shipped or UI-resident module. The pointer lasts only until the module
// is shipped, removed or replaced.
Module* ModuleRegistry::staged_mut(ModuleId id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return nullptr;
    auto* staged = std::get_if<EntryState::Staged>(&it->second.state.where);
    return staged ? staged->module.get() : nullptr;
}

std::vector<ModuleId> ModuleRegistry::ids_of(ModuleDiscriminants kind) const {
    std::vector<ModuleId> out;
    for (const auto& [id, k] : kinds_)
        if (k == kind) out.push_back(id);
    return out;
}

std::vector<Module> ModuleRegistry::ship_ids(const std::vector<ModuleId>& ids) {
    std::vector<Module> out;
    // Walk the staged identities rather than the keys, so the objects come out in ascending
    // identity whatever order the caller's set iterates in.
    std::vector<ModuleId> sorted;
    const std::vector<ModuleId>* placed = &ids;
    if (!std::is_sorted(ids.begin(), ids.end())) {
        sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        placed = &sorted;
    }
    // Compacts the table in place while shipping: with 2, 5 and 9 staged and 5 placed, 5 is moved
    // out, 9 slides into its position and the table is cut to two.
    std::size_t kept = 0;
    for (ModuleId id : staged_ids_) {
        if (!std::binary_search(placed->begin(), placed->end(), id)) {
            staged_ids_[kept++] = id;
            continue;
        }
        // Both the find and the get below rely on every staged identity having an entry in the
        // staged state.
        Entry& e = entries_.find(id)->second;
        out.push_back(std::move(*std::get<EntryState::Staged>(e.state.where).module));
        // Comes after the move, as this assignment destroys the moved-from object.
        e.state.where = EntryState::Shipped{};
    }
    staged_ids_.resize(kept);
    return out;
}

}  // namespace vantel::registry
