#pragma once
// The UI thread's copy of every module's settings: what panels draw and what a save gathers,
// so neither has to ask the engine. Commands (writes that act rather than set) are never held.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantel/engine/schedule/param_address.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/module/arrived.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::engine {

struct ToggleAddress {
    vantel_core::ids::ModuleId module;
    vantel_core::param::ToggleId toggle;
    bool operator==(const ToggleAddress&) const = default;
};
// "ParamAddress { module: ModuleId(1), param: ParamId(2) }".
std::string debug_string(const ParamAddress& a);
std::string debug_string(const ToggleAddress& a);

}  // namespace vantel::engine

namespace vantel::engine::ui_param_store {

using engine::ParamAddress;
using engine::ToggleAddress;
using vantel_core::ids::ModuleId;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using vantel_dsp::module::arrived::StoredSettings;

struct LayoutParamAddress {
    ModuleId module;
    LayoutParamId param;
    bool operator==(const LayoutParamAddress&) const = default;
};

// One module's commands. The lists are constant per kind; the kind, when known, adds the
// striking parameters (note events, pad strikes), which act once and so are never held either.
struct Declared {
    std::span<const ParamId> params;
    std::span<const ToggleId> toggles;
    std::optional<vantel_dsp::modules::ModuleDiscriminants> kind;
};

enum class Persist { Store, Command };
const char* persist_name(Persist p) noexcept;

struct AddressHash {
    std::size_t operator()(const ParamAddress& a) const noexcept;
    std::size_t operator()(const ToggleAddress& a) const noexcept;
    std::size_t operator()(const LayoutParamAddress& a) const noexcept;
};

class UiParamStore;

// A read-only view of one module, built per use.
class Settings {
public:
    Settings(const UiParamStore& store, ModuleId module) : store_(&store), module_(module) {}
    const ParamValue& param(ParamId id) const;
    // None for a command toggle.
    std::optional<bool> switch_(ToggleId id) const;

private:
    const UiParamStore* store_;
    ModuleId module_;
};

class UiParamStore {
public:
    std::optional<ParamValue> get_param(const ParamAddress& a) const;
    const ParamValue* find_param(const ParamAddress& a) const;
    void set_param(ModuleId m, ParamId p, ParamValue v);
    std::optional<bool> get_toggle(const ToggleAddress& a) const;
    void set_toggle(ModuleId m, ToggleId t, bool on);
    std::optional<ParamValue> get_layout_param(ModuleId m, LayoutParamId l) const;
    void set_layout_param(ModuleId m, LayoutParamId l, ParamValue v);

    Persist persist_param(ModuleId m, ParamId p) const;
    Persist persist_toggle(ModuleId m, ToggleId t) const;
    const Declared& declared(ModuleId m) const;
    // Replaces any declaration recorded before for the module.
    void declare(ModuleId m, Declared d);

    StoredSettings stored(ModuleId m) const;
    std::unordered_map<ModuleId, StoredSettings> stored_by_module() const;
    // The addresses of every held F32 parameter; read before the store is next written.
    std::vector<ParamAddress> floating_settings() const;
    void remove_module(ModuleId m);
    // Counts every change made through the writers and declarations above, so that a reader can
    // tell that nothing was written since it last looked.
    std::uint64_t writes() const noexcept { return writes_; }

    // Seeding a module of settings record `State`: the declaration first (every write needs
    // it), then the record's parameters, its toggles in ascending order, its layout values.
    // Nothing held before is cleared.
    template <class State>
    void seed(ModuleId m, const State& state, Declared d, std::span<const ToggleId> toggle_ids,
              std::span<const vantel_core::param::LayoutParamSpec<State>> layout) {
        declare(m, d);
        for (auto& [id, value] : state.params()) set_param(m, id, std::move(value));
        for (ToggleId t : toggle_ids) set_toggle(m, t, state.get_toggle(t));
        for (const auto& spec : layout) set_layout_param(m, spec.id, spec.read(state));
    }

    // A fresh record of the module's kind with the held values written in: layout values,
    // then parameters, then toggles. Ids the kind does not list are skipped.
    template <class State>
    State snapshot_into_state(ModuleId m, std::span<const vantel_core::param::LayoutParamSpec<State>> layout) const {
        State state{};
        StoredSettings s = stored(m);
        for (const auto& [id, value] : s.layout_params)
            for (const auto& spec : layout)
                if (spec.id == id) spec.apply(state, value);
        for (const auto& [id, value] : s.params) state.set_param(id, value);
        for (const auto& [id, on] : s.toggles) state.set_toggle(id, on);
        return state;
    }

private:
    bool is_command(const Declared& d, ParamId p) const;
    const Declared& seeded(ModuleId m) const;

    std::unordered_map<ParamAddress, ParamValue, AddressHash> params_;
    std::unordered_map<ToggleAddress, bool, AddressHash> toggles_;
    std::unordered_map<LayoutParamAddress, ParamValue, AddressHash> layout_params_;
    std::unordered_map<ModuleId, Declared> declared_;
    std::uint64_t writes_ = 0;
};

}  // namespace vantel::engine::ui_param_store

namespace vantel::engine::ui_param_store {

// A kind's commands and the toggles its record holds (commands excluded).
Declared declared_for(vantel_dsp::modules::ModuleDiscriminants kind);
std::span<const ToggleId> toggle_ids_for(vantel_dsp::modules::ModuleDiscriminants kind);

// The kind's own layout table when it has one (teleports share a record but not a table),
// else the record's.
template <class M>
std::span<const vantel_core::param::LayoutParamSpec<typename M::State>> layout_table() {
    if constexpr (requires { M::layout_params(); })
        return M::layout_params();
    else if constexpr (requires { M::State::layout_params(); })
        return M::State::layout_params();
    else
        return {};
}

// Seeding and snapshots for a module kind M (its KIND and State).
template <class M>
void seed_kind(UiParamStore& store, ModuleId m, const typename M::State& state) {
    store.seed<typename M::State>(m, state, declared_for(M::KIND), toggle_ids_for(M::KIND), layout_table<M>());
}
template <class M>
typename M::State snapshot_kind(const UiParamStore& store, ModuleId m) {
    return store.snapshot_into_state<typename M::State>(m, layout_table<M>());
}

}  // namespace vantel::engine::ui_param_store

namespace vantel_dsp::modules {
class Module;
}

namespace vantel::engine::ui_param_store {

// Seeds a module of any kind with its kind's default settings record.
void seed_default(UiParamStore& store, vantel_dsp::modules::ModuleDiscriminants kind, ModuleId m);
// Seeds a module with the settings it holds now (its saved ones, after loading).
void seed_module(UiParamStore& store, const vantel_dsp::modules::Module& module);

}  // namespace vantel::engine::ui_param_store
