// Seeding by kind, chosen at run time: one table entry per module kind, in the order of the
// kinds, each the generic seeding specialised for that kind's processor.
#include <array>
#include <utility>
#include <variant>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::widgets::ui_param_store {

namespace {

using Variant = vantel_dsp::modules::Module::Variant;
using SeedFn = void (*)(UiParamStore&, ModuleId);

template <std::size_t I>
void seed_at(UiParamStore& store, ModuleId m) {
    using P = typename std::variant_alternative_t<I, Variant>::Processor;
    static_assert(static_cast<std::size_t>(P::KIND) == I, "kinds and module packs share one order");
    seed_kind<P>(store, m, typename P::State{});
}

template <std::size_t... I>
constexpr std::array<SeedFn, sizeof...(I)> seed_table(std::index_sequence<I...>) {
    return {&seed_at<I>...};
}

constexpr auto kSeed = seed_table(std::make_index_sequence<std::variant_size_v<Variant>>{});

}  // namespace

void seed_default(UiParamStore& store, vantel_dsp::modules::ModuleDiscriminants kind, ModuleId m) {
    kSeed[vantel_dsp::modules::index_of(kind)](store, m);
}

}  // namespace vantel::widgets::ui_param_store
