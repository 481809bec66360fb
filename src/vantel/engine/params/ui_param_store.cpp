/*
 * Holds settings in three hash maps keyed by module and id, beside a map of declarations that says
 * which ids are commands. The setters consult the declaration first, so declare() must precede
 * them, and a command or an undeclared module is fatal there. Settings reads single values back
 * for one module, while stored() and stored_by_module() gather them in bulk. The tables at the end
 * supply each kind's commands and the toggles to seed, and the two must stay disjoint.
 */
#include "vantel/engine/params/ui_param_store.hpp"

#include <array>
#include <fmt/format.h>

#include "vantel/engine/schedule/module_write.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::engine {

std::string debug_string(const ParamAddress& a) {
    return fmt::format("ParamAddress {{ module: {}, param: {} }}", vantel_core::ids::debug_string(a.module),
                       vantel_core::param::debug_string(a.param));
}
std::string debug_string(const ToggleAddress& a) {
    return fmt::format("ToggleAddress {{ module: {}, toggle: {} }}", vantel_core::ids::debug_string(a.module),
                       vantel_core::param::debug_string(a.toggle));
}

}  // namespace vantel::engine

namespace vantel::engine::ui_param_store {

namespace {

// The multiplication makes the pair ordered: with a plain a ^ b, module 1 with id 2 and module 2
// with id 1 would both give 3 and share a bucket.
std::size_t mix(std::uint64_t a, std::uint64_t b) noexcept {
    return std::hash<std::uint64_t>{}(a * 0x9e3779b97f4a7c15ull ^ (b + 0x632be59bd9b4e019ull));
}

[[noreturn]] void never_seeded(ModuleId m) {
    vantel_core::fatal(fmt::format("{} was never seeded", vantel_core::ids::debug_string(m)));
}

}  // namespace

const char* persist_name(Persist p) noexcept { return p == Persist::Store ? "Store" : "Command"; }

std::size_t AddressHash::operator()(const ParamAddress& a) const noexcept { return mix(a.module.value, a.param.value); }
std::size_t AddressHash::operator()(const ToggleAddress& a) const noexcept {
    return mix(a.module.value, a.toggle.value);
}
std::size_t AddressHash::operator()(const LayoutParamAddress& a) const noexcept {
    return mix(a.module.value, a.param.value);
}

// The reference points into the store's map: a later write to the same parameter changes what it
// shows, and remove_module() leaves it dangling.
const ParamValue& Settings::param(ParamId id) const {
    const ParamAddress a{module_, id};
    const ParamValue* v = store_->find_param(a);
    if (!v) vantel_core::fatal("the store holds every setting of an arrived module, not " + engine::debug_string(a));
    return *v;
}

std::optional<bool> Settings::switch_(ToggleId id) const {
    // Commands are answered before the lookup, since they have no entry and would otherwise end in
    // the fatal below.
    if (store_->persist_toggle(module_, id) == Persist::Command) return std::nullopt;
    const ToggleAddress a{module_, id};
    auto on = store_->get_toggle(a);
    if (!on) vantel_core::fatal("the store holds every setting of an arrived module, not " + engine::debug_string(a));
    return on;
}

const Declared& UiParamStore::seeded(ModuleId m) const {
    auto it = declared_.find(m);
    if (it == declared_.end()) never_seeded(m);
    return it->second;
}

// A parameter is a command if the declaration lists it or if its kind treats it as a trigger; with
// no kind recorded, only the list counts.
bool UiParamStore::is_command(const Declared& d, ParamId p) const {
    for (ParamId c : d.params)
        if (c == p) return true;
    return d.kind && engine::is_trigger(*d.kind, p);
}

std::optional<ParamValue> UiParamStore::get_param(const ParamAddress& a) const {
    if (const ParamValue* v = find_param(a)) return *v;
    return std::nullopt;
}

// Null when nothing is held. Unlike get_param() this copies nothing, so the pointer lasts only as
// long as the entry does.
const ParamValue* UiParamStore::find_param(const ParamAddress& a) const {
    auto it = params_.find(a);
    return it == params_.end() ? nullptr : &it->second;
}

void UiParamStore::set_param(ModuleId m, ParamId p, ParamValue v) {
    // Counted before the checks, and even when the new value equals the old one, so the counter
    // marks write calls rather than differing values.
    ++writes_;
    if (is_command(seeded(m), p))
        vantel_core::fatal("a command is not held: " + engine::debug_string(ParamAddress{m, p}));
    params_.insert_or_assign(ParamAddress{m, p}, std::move(v));
}

std::optional<bool> UiParamStore::get_toggle(const ToggleAddress& a) const {
    auto it = toggles_.find(a);
    if (it == toggles_.end()) return std::nullopt;
    return it->second;
}

void UiParamStore::set_toggle(ModuleId m, ToggleId t, bool on) {
    ++writes_;
    if (persist_toggle(m, t) == Persist::Command)
        vantel_core::fatal("a command is not held: " + engine::debug_string(ToggleAddress{m, t}));
    toggles_.insert_or_assign(ToggleAddress{m, t}, on);
}

std::optional<ParamValue> UiParamStore::get_layout_param(ModuleId m, LayoutParamId l) const {
    auto it = layout_params_.find(LayoutParamAddress{m, l});
    if (it == layout_params_.end()) return std::nullopt;
    return it->second;
}

void UiParamStore::set_layout_param(ModuleId m, LayoutParamId l, ParamValue v) {
    ++writes_;
    // Called only for its check that the module was declared; layout values have no command form,
    // so nothing else can refuse them.
    seeded(m);
    layout_params_.insert_or_assign(LayoutParamAddress{m, l}, std::move(v));
}

Persist UiParamStore::persist_param(ModuleId m, ParamId p) const {
    return is_command(seeded(m), p) ? Persist::Command : Persist::Store;
}

Persist UiParamStore::persist_toggle(ModuleId m, ToggleId t) const {
    for (ToggleId c : seeded(m).toggles)
        if (c == t) return Persist::Command;
    return Persist::Store;
}

const Declared& UiParamStore::declared(ModuleId m) const { return seeded(m); }

// Values already held stay in place; only the declaration is replaced.
void UiParamStore::declare(ModuleId m, Declared d) {
    ++writes_;
    declared_.insert_or_assign(m, d);
}

// Scans all three maps in full, whatever the module holds, and returns each list in hash order, so
// callers must not rely on the sequence. An unknown module gives empty lists rather than a fatal
// error.
StoredSettings UiParamStore::stored(ModuleId m) const {
    StoredSettings s;
    for (const auto& [a, v] : layout_params_)
        if (a.module == m) s.layout_params.emplace_back(a.param, v);
    for (const auto& [a, v] : params_)
        if (a.module == m) s.params.emplace_back(a.param, v);
    for (const auto& [a, on] : toggles_)
        if (a.module == m) s.toggles.emplace_back(a.toggle, on);
    return s;
}

// Gathers every module in one pass over each map, where calling stored() per module would rescan
// them all. A module that is declared but holds no values gets no entry.
std::unordered_map<ModuleId, StoredSettings> UiParamStore::stored_by_module() const {
    std::unordered_map<ModuleId, StoredSettings> out;
    for (const auto& [a, v] : layout_params_) out[a.module].layout_params.emplace_back(a.param, v);
    for (const auto& [a, v] : params_) out[a.module].params.emplace_back(a.param, v);
    for (const auto& [a, on] : toggles_) out[a.module].toggles.emplace_back(a.toggle, on);
    return out;
}

std::vector<ParamAddress> UiParamStore::floating_settings() const {
    std::vector<ParamAddress> out;
    for (const auto& [a, v] : params_)
        if (v.is<ParamValue::F32>()) out.push_back(a);
    return out;
}

// Dropping the declaration as well means a later write to this module is fatal until it is
// declared again. Removing an unknown module erases nothing but still counts as a write.
void UiParamStore::remove_module(ModuleId m) {
    ++writes_;
    std::erase_if(params_, [m](const auto& e) { return e.first.module == m; });
    std::erase_if(toggles_, [m](const auto& e) { return e.first.module == m; });
    std::erase_if(layout_params_, [m](const auto& e) { return e.first.module == m; });
    declared_.erase(m);
}

namespace {

using K = vantel_dsp::modules::ModuleDiscriminants;

// These arrays need static storage because Declared and toggle_ids_for() hand out spans over them,
// which own nothing and are kept in the store.
constexpr std::array<ParamId, 1> kParam0{ParamId{0}};
constexpr std::array<ToggleId, 1> kToggle0{ToggleId{0}};

template <std::size_t N>
constexpr std::array<ToggleId, N> toggle_run(std::uint64_t first, std::uint64_t step) {
    std::array<ToggleId, N> out{};
    // Ids run upward from first: toggle_run<16>(0, 2) yields 0, 2, 4 and so on up to 30, the last
    // being 0 + 2 * 15.
    for (std::size_t i = 0; i < N; ++i) out[i] = ToggleId{first + step * i};
    return out;
}

constexpr auto kToggles1 = toggle_run<1>(0, 1);
constexpr auto kToggles2 = toggle_run<2>(0, 1);
constexpr auto kToggles3 = toggle_run<3>(0, 1);
constexpr auto kToggles4 = toggle_run<4>(0, 1);
constexpr auto kToggles12 = toggle_run<12>(0, 1);
constexpr auto kTogglesEven16 = toggle_run<16>(0, 2);

}  // namespace

// The kind is always recorded, so is_command() also catches its triggers, which are not listed
// here. A toggle named here must not appear in toggle_ids_for() for the same kind, or seeding
// would pass a command to set_toggle() and end fatally.
Declared declared_for(K kind) {
    Declared d;
    d.kind = kind;
    if (kind == K::Arranger) d.params = kParam0;
    if (kind == K::Trigger || kind == K::Trig) d.toggles = kToggle0;
    return d;
}

std::span<const ToggleId> toggle_ids_for(K kind) {
    switch (kind) {
        case K::Arranger:
        case K::Ad:
        case K::Adsr:
        case K::Delay:
        case K::Phasor:
        case K::SampleHold:
        case K::RetroMseg:
        case K::Scope:
        case K::Spectrum: return kToggles1;
        case K::Bank: return kToggles2;
        case K::Fold: return kToggles3;
        case K::Clock: return kToggles4;
        case K::Quantize: return kToggles12;
        case K::TrigSeq: return kTogglesEven16;
        // Covers kinds with no toggles to hold, among them Trigger and Trig, whose toggle 0 is a
        // command; seeding then writes no toggles for them.
        default: return {};
    }
}

}  // namespace vantel::engine::ui_param_store
