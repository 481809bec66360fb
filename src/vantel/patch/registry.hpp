#pragma once
// The modules of the open patch, by identity: each one's kind, and for the kinds that run in the
// engine its processing object until an assignment takes it. UI thread only. Beside the entries
// the registry keeps every identity with its kind and the engine's identities in flat ascending
// tables, kept in step with each insert and removal, so that the schedule rebuild after an edit
// reads them without walking the entries or asking the map per module.
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "vantel_core/ids.hpp"
#include "vantel_core/result.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules {
class Module;
}

namespace vantel::registry {

using vantel_core::ids::ModuleId;
using vantel_dsp::modules::Module;
using vantel_dsp::modules::ModuleDiscriminants;

// Destroys a staged object where the module type is complete, so that this header need not
// carry every kind.
struct ModuleDeleter {
    void operator()(Module* module) const noexcept;
};
using StagedModule = std::unique_ptr<Module, ModuleDeleter>;

struct EntryState {
    // Registered, its object not yet given to the engine.
    struct Staged {
        StagedModule module;
    };
    // Moved into an engine assignment; the engine owns it now.
    struct Shipped {};
    // A kind that lives on the UI side only; no object is kept.
    struct UiResident {};
    std::variant<Staged, Shipped, UiResident> where;
};

struct Entry {
    EntryState state;
    ModuleDiscriminants kind{};
};

class ModuleRegistry {
public:
    ModuleRegistry();
    ~ModuleRegistry();
    ModuleRegistry(ModuleRegistry&&) noexcept;
    ModuleRegistry& operator=(ModuleRegistry&&) noexcept;

    // Registers the module under its own identity and kind; an entry already there is replaced.
    void insert(Module module);
    // Unregisters a registered module; true when its kind is UI-resident. Removing an identity
    // that is not registered is a broken contract of the caller.
    bool remove(ModuleId id);
    // The identity for the next new module: one past the largest registered, 0 when empty. Fails
    // once the largest possible identity is taken, rather than wrapping onto a registered one.
    vantel_core::Result<ModuleId> next_id() const;

    bool contains(ModuleId id) const;
    std::optional<ModuleDiscriminants> discriminant(ModuleId id) const;
    bool is(ModuleId id, ModuleDiscriminants kind) const;
    bool is_ui_resident(ModuleId id) const;
    bool holds(ModuleDiscriminants kind) const;
    Module* staged_mut(ModuleId id);

    // Every entry, in ascending identity.
    const std::map<ModuleId, Entry>& entries() const noexcept { return entries_; }
    // Every identity with its kind, ascending.
    const std::vector<std::pair<ModuleId, ModuleDiscriminants>>& kinds() const noexcept { return kinds_; }
    // The identities of the modules that run in the engine, ascending.
    const std::vector<ModuleId>& engine_ids() const noexcept { return engine_ids_; }
    std::vector<ModuleId> ids_of(ModuleDiscriminants kind) const;

    // Moves out the staged objects of the identities that `placed` has as keys, in ascending
    // identity, and marks them shipped; shipped, UI-resident and unregistered ones are skipped.
    template <class Placed>
    std::vector<Module> ship(const Placed& placed) {
        std::vector<ModuleId> ids;
        ids.reserve(placed.size());
        for (const auto& kv : placed) ids.push_back(kv.first);
        return ship_ids(ids);
    }

private:
    std::vector<Module> ship_ids(const std::vector<ModuleId>& ids);

    std::map<ModuleId, Entry> entries_;
    std::vector<std::pair<ModuleId, ModuleDiscriminants>> kinds_;
    std::vector<ModuleId> engine_ids_;
    // The identities whose entry is staged, ascending: every rebuild ships what is placed, and
    // after an edit that is one module or none, not a walk of every entry.
    std::vector<ModuleId> staged_ids_;
};

}  // namespace vantel::registry
