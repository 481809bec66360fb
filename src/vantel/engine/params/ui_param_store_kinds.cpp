// Seeding by kind, chosen at run time: one table entry per module kind, in the order of the
// kinds, each the generic seeding specialised for that kind's processor.
#include <array>
#include <utility>
#include <variant>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::engine::ui_param_store {

namespace {

using Variant = vantel_dsp::modules::Module::Variant;
using SeedFn = void (*)(UiParamStore&, ModuleId);
using SeedModuleFn = void (*)(UiParamStore&, const vantel_dsp::modules::Module&);

// One instance exists for each alternative of the variant; the index picks the processor type, so
// functions for different kinds share one signature and can sit in one table.
template <std::size_t I>
void seed_at(UiParamStore& store, ModuleId m) {
    using P = typename std::variant_alternative_t<I, Variant>::Processor;
    static_assert(static_cast<std::size_t>(P::KIND) == I, "kinds and module packs share one order");
    seed_kind<P>(store, m, typename P::State{});
}

template <std::size_t I>
void seed_from(UiParamStore& store, const vantel_dsp::modules::Module& module) {
    using Pack = std::variant_alternative_t<I, Variant>;
    // The cast answers null when the module holds another kind, which would mean that the table
    // index and the module disagree.
    const Pack* pack = module.as<Pack>();
    VANTEL_ASSERT(pack != nullptr, "a module is seeded by its own kind");
    seed_kind<typename Pack::Processor>(store, module.id(), pack->state());
}

template <std::size_t... I>
constexpr std::array<SeedFn, sizeof...(I)> seed_table(std::index_sequence<I...>) {
    // With three alternatives this expands to seed_at<0>, seed_at<1>, seed_at<2>, so position
    // equals kind index.
    return {&seed_at<I>...};
}
template <std::size_t... I>
constexpr std::array<SeedModuleFn, sizeof...(I)> seed_module_table(std::index_sequence<I...>) {
    return {&seed_from<I>...};
}

constexpr auto kSeed = seed_table(std::make_index_sequence<std::variant_size_v<Variant>>{});
constexpr auto kSeedModule = seed_module_table(std::make_index_sequence<std::variant_size_v<Variant>>{});

}  // namespace

void seed_default(UiParamStore& store, vantel_dsp::modules::ModuleDiscriminants kind, ModuleId m) {
    // std::array's operator[] checks no range, so the index must stay below the variant's size.
    kSeed[vantel_dsp::modules::index_of(kind)](store, m);
}

void seed_module(UiParamStore& store, const vantel_dsp::modules::Module& module) {
    kSeedModule[vantel_dsp::modules::index_of(module.kind())](store, module);
}

}  // namespace vantel::engine::ui_param_store
