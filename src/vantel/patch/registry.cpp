#include "vantel/patch/registry.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::registry {

namespace kinds = vantel_dsp::modules;

void ModuleDeleter::operator()(Module* module) const noexcept { delete module; }

ModuleRegistry::ModuleRegistry() = default;
ModuleRegistry::~ModuleRegistry() = default;
ModuleRegistry::ModuleRegistry(ModuleRegistry&&) noexcept = default;
ModuleRegistry& ModuleRegistry::operator=(ModuleRegistry&&) noexcept = default;

void ModuleRegistry::insert(Module module) {
    const ModuleId id = module.id();
    const ModuleDiscriminants kind = module.kind();
    Entry entry;
    entry.kind = kind;
    if (kinds::residence(kind))
        entry.state.where = EntryState::UiResident{};
    else
        entry.state.where = EntryState::Staged{StagedModule(new Module(std::move(module)))};
    entries_.insert_or_assign(id, std::move(entry));
}

bool ModuleRegistry::remove(ModuleId id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) vantel_core::fatal(fmt::format("{} is leaving a document it is not in", id.value));
    const bool resident = kinds::residence(it->second.kind);
    entries_.erase(it);
    return resident;
}

vantel_core::Result<ModuleId> ModuleRegistry::next_id() const {
    if (entries_.empty()) return ModuleId{0};
    const std::uint64_t largest = entries_.rbegin()->first.value;
    if (largest == std::numeric_limits<std::uint64_t>::max())
        return vantel_core::err("the patch has used up its module identities, so no module can be added");
    return ModuleId{largest + 1};
}

bool ModuleRegistry::contains(ModuleId id) const { return entries_.contains(id); }

std::optional<ModuleDiscriminants> ModuleRegistry::discriminant(ModuleId id) const {
    auto it = entries_.find(id);
    if (it == entries_.end()) return std::nullopt;
    return it->second.kind;
}

bool ModuleRegistry::is(ModuleId id, ModuleDiscriminants kind) const { return discriminant(id) == kind; }

bool ModuleRegistry::is_ui_resident(ModuleId id) const {
    auto k = discriminant(id);
    return k && kinds::residence(*k);
}

bool ModuleRegistry::holds(ModuleDiscriminants kind) const {
    for (const auto& [id, e] : entries_)
        if (e.kind == kind) return true;
    return false;
}

Module* ModuleRegistry::staged_mut(ModuleId id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return nullptr;
    auto* staged = std::get_if<EntryState::Staged>(&it->second.state.where);
    return staged ? staged->module.get() : nullptr;
}

std::vector<std::pair<ModuleId, ModuleDiscriminants>> ModuleRegistry::kinds() const {
    std::vector<std::pair<ModuleId, ModuleDiscriminants>> out;
    out.reserve(entries_.size());
    for (const auto& [id, e] : entries_) out.emplace_back(id, e.kind);
    return out;
}

std::vector<ModuleId> ModuleRegistry::engine_ids() const {
    std::vector<ModuleId> out;
    for (const auto& [id, e] : entries_)
        if (!kinds::residence(e.kind)) out.push_back(id);
    return out;
}

std::vector<ModuleId> ModuleRegistry::ids_of(ModuleDiscriminants kind) const {
    std::vector<ModuleId> out;
    for (const auto& [id, e] : entries_)
        if (e.kind == kind) out.push_back(id);
    return out;
}

std::vector<Module> ModuleRegistry::ship_ids(const std::vector<ModuleId>& ids) {
    std::vector<Module> out;
    // Walk the registry rather than the keys, so the objects come out in ascending identity
    // whatever order the caller's set iterates in.
    std::vector<ModuleId> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    for (auto& [id, e] : entries_) {
        if (!std::binary_search(sorted.begin(), sorted.end(), id)) continue;
        auto* staged = std::get_if<EntryState::Staged>(&e.state.where);
        if (staged == nullptr) continue;
        out.push_back(std::move(*staged->module));
        e.state.where = EntryState::Shipped{};
    }
    return out;
}

}  // namespace vantel::registry
