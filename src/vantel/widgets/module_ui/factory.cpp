/*
 * Connects each module kind to its port counts, its hooks and the typed code that builds its
 * panel. The macro list of kinds fills kKinds, and two tables of function pointers, indexed by the
 * kind's number, lead from a run-time kind to the template instance for it. A first build reads
 * settings and cords from the live module, a rebuild from a store snapshot and the canvas cords,
 * and both end in the shared build function. All of this relies on the kinds' numbers following
 * the order of the alternatives in Module::Variant.
 */
#include "vantel/widgets/module_ui/factory.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

#include "vantel/cord/store.hpp"
#include "vantel/cord/wiring.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/dispatch.hpp"
#include "vantel/widgets/module_ui/backdrops.hpp"
#include "vantel/widgets/module_ui/menus.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::widgets::module_ui {

namespace {

using vantel_dsp::modules::index_of;
using vantel_dsp::modules::kModuleKindCount;
using vantel_dsp::modules::Module;
using Variant = Module::Variant;
using vantel_core::ids::CordId;
using vantel_core::ids::ModuleId;
namespace ups = engine::ui_param_store;
namespace mp = layout::module_panel;

// A kind without a case gets None, which bind_hooks takes as no backdrop. A new display needs a
// case here and another in backdrop_fn; constexpr lets kKinds be filled at compile time.
constexpr BackdropHook backdrop_name(ModuleDiscriminants kind) {
    using K = ModuleDiscriminants;
    switch (kind) {
        case K::Ad: return BackdropHook::Ad;
        case K::Adsr: return BackdropHook::Adsr;
        case K::Bank: return BackdropHook::Bank;
        case K::Clipper: return BackdropHook::Clipper;
        case K::Machine: return BackdropHook::Machine;
        case K::KeyzoneSampler: return BackdropHook::Keyzone;
        case K::RetroMseg: return BackdropHook::RetroMseg;
        case K::Roller: return BackdropHook::Roller;
        case K::Sampler: return BackdropHook::Sampler;
        case K::Scope: return BackdropHook::Scope;
        case K::Spectrum: return BackdropHook::Spectrum;
        default: return BackdropHook::None;
    }
}

// Machine and Roller share a name because one function serves both and tells them apart by the
// panel's kind. bind_hooks uses the name just to see whether there is a menu and fetches the
// function from menu_hook_for by kind, so that switch and this one must cover the same kinds.
constexpr MenuHook menu_name(ModuleDiscriminants kind) {
    using K = ModuleDiscriminants;
    switch (kind) {
        case K::Arranger: return MenuHook::Arranger;
        case K::Machine:
        case K::Roller: return MenuHook::SlotSampler;
        case K::Dispatcher: return MenuHook::Dispatcher;
        case K::Sampler: return MenuHook::Sampler;
        case K::TrackerSequencer: return MenuHook::Tracker;
        case K::TeleTx: return MenuHook::TeleTx;
        case K::TeleRx: return MenuHook::TeleRx;
        default: return MenuHook::None;
    }
}

// Expands to one table entry with its trailing comma. The hook names are derived from the kind
// here, so the list of kinds itself carries nothing about displays or menus.
#define VANTEL_KIND_ENTRY(kind, header, processor, inputs, outputs, ...)                            \
    KindEntry{ModuleDiscriminants::kind, inputs, outputs, backdrop_name(ModuleDiscriminants::kind), \
              menu_name(ModuleDiscriminants::kind)},
// The size is fixed by kModuleKindCount: a surplus entry fails to compile, while a shortfall would
// leave default entries at the end.
constexpr std::array<KindEntry, kModuleKindCount> kKinds{VANTEL_MODULE_KINDS(VANTEL_KIND_ENTRY)};
#undef VANTEL_KIND_ENTRY

// The functions behind the hooks' names: the displays' and the menus' own, bound here and
// nowhere else. A name bound to nothing gives the kind no hook.
// The Machine's backdrop reads its grid from the record itself, which only its own kind hands in.
WidgetSpec machine_backdrop_of(const vantel_core::param::HasParamDispatch& settings, const LayoutCtx& ctx) {
    // The hook's signature carries just the base record, so the concrete type is recovered here.
    // The cast gives null for a record of another type, which the assertion catches before the
    // dereference.
    const auto* machine = dynamic_cast<const vantel_dsp::modules::machine::State*>(&settings);
    VANTEL_ASSERT(machine != nullptr, "a machine's backdrop is made from a machine's settings");
    return machine_backdrop(*machine, ctx);
}

layout::dispatch::BackdropFactory backdrop_fn(BackdropHook hook) {
    // With no default label, a compiler that warns about unhandled enumerators can point out a
    // name added without its function. The return after the switch covers values outside the
    // enumerators.
    switch (hook) {
        case BackdropHook::None: return {};
        case BackdropHook::Ad: return ad_backdrop;
        case BackdropHook::Adsr: return adsr_backdrop;
        case BackdropHook::Bank: return bank_backdrop;
        case BackdropHook::Clipper: return clipper_backdrop;
        case BackdropHook::Scope: return scope_backdrop;
        case BackdropHook::Spectrum: return spectrum_backdrop;
        case BackdropHook::Sampler: return sampler_backdrop;
        case BackdropHook::Keyzone: return keyzone_backdrop;
        case BackdropHook::Roller: return roller_backdrop;
        case BackdropHook::Machine: return machine_backdrop_of;
        case BackdropHook::RetroMseg: return retro_mseg_backdrop;
    }
    return {};
}
widgets::menu::PanelMenuFn menu_fn(ModuleDiscriminants kind) { return menu_hook_for(kind); }

std::array<layout::dispatch::KindHooks, kModuleKindCount> bind_hooks() {
    std::array<layout::dispatch::KindHooks, kModuleKindCount> out;
    // Hooks are stored by the kind's number, not by the position of its entry, and a kind whose
    // name is None keeps default-constructed hooks.
    for (const KindEntry& e : kKinds) {
        if (e.backdrop != BackdropHook::None) out[index_of(e.kind)].backdrop = backdrop_fn(e.backdrop);
        if (e.menu != MenuHook::None) out[index_of(e.kind)].menu = menu_fn(e.kind);
    }
    return out;
}

template <std::size_t I>
using PackAt = std::variant_alternative_t<I, Variant>;

// The one build every kind shares: the kind's settings record and its cords, from a live
// module or from the store and the canvas, evaluated with the kind's hooks.
template <class Pack>
void build(ModulePanel& panel, const typename Pack::State& state, const typename Pack::Cords& cords,
           const BuildContext& ctx, const vantel_dsp::layout_ctx::UiConcepts& concepts) {
    using P = typename Pack::Processor;
    // The source takes the address of the settings record, so the record must live until
    // materialize_declarative returns. In rebuild_at it is a local that outlasts this call.
    const layout::dispatch::Source source{Pack::KIND, panel.module, &state,
                                          vantel_core::param::collect_layout_values(state, ups::layout_table<P>()),
                                          cords.connected_inputs_bitmask()};
    const auto arriving = mp::panel_cords(panel.module, cords.input_cord_data());
    PanelManipulator(panel).materialize_declarative(source, arriving, concepts, ctx, hooks_of(Pack::KIND));
}

// Gives the instances one signature without a kind in it, so that their addresses fit a single
// table of MakeFn.
template <std::size_t I>
ModulePanel make_at(const Module& module, const BuildContext& ctx, const vantel_dsp::layout_ctx::UiConcepts& concepts,
                    bool& ports_dirty, PortFlow flow) {
    return make_panel_for<static_cast<ModuleDiscriminants>(I)>(module, ctx, concepts, ports_dirty, flow);
}

// The cords drawn into or out of one module, with their gains, in cord order: what its cord
// manager is built from, without listing every cord of the canvas.
vantel_dsp::module::cordman::DrawnCords drawn_for(ModuleId module, const cord::CordStore& store,
                                                  const cord::wiring::Wiring& wiring) {
    // Sorting comes first because unique drops just neighbouring repeats: ids 7, 3, 7 become 3, 7,
    // and each cord is then passed on once with its gain.
    std::vector<CordId> ids = store.signal_cords_for_module(module);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    vantel_dsp::module::cordman::DrawnCords out;
    out.reserve(ids.size());
    for (const CordId& id : ids) out.emplace_back(id, wiring.coef_of(id));
    return out;
}

template <std::size_t I>
void rebuild_at(ModulePanel& panel, const BuildContext& ctx, const cord::CordStore& cords,
                const cord::wiring::Wiring& wiring, const vantel_dsp::layout_ctx::UiConcepts& concepts,
                const ups::UiParamStore& store) {
    using Pack = PackAt<I>;
    // The record and the cords are temporaries made for this build, so the panel can be laid out
    // again without a Module at hand. The processor type picks which record the snapshot fills.
    const typename Pack::State state = ups::snapshot_kind<typename Pack::Processor>(store, panel.module);
    const auto drawn = Pack::Cords::from_drawn(panel.module, drawn_for(panel.module, cords, wiring));
    build<Pack>(panel, state, drawn, ctx, concepts);
}

using MakeFn = ModulePanel (*)(const Module&, const BuildContext&, const vantel_dsp::layout_ctx::UiConcepts&, bool&,
                               PortFlow);
using RebuildFn = void (*)(ModulePanel&, const BuildContext&, const cord::CordStore&, const cord::wiring::Wiring&,
                           const vantel_dsp::layout_ctx::UiConcepts&, const ups::UiParamStore&);

template <std::size_t... I>
constexpr std::array<MakeFn, sizeof...(I)> make_table(std::index_sequence<I...>) {
    // The expansion lists the addresses in index order, so entry i serves kind i. Taking them also
    // instantiates the build for every kind, and a kind lacking something the build needs then
    // fails at compile time.
    return {&make_at<I>...};
}
template <std::size_t... I>
constexpr std::array<RebuildFn, sizeof...(I)> rebuild_table(std::index_sequence<I...>) {
    return {&rebuild_at<I>...};
}
// Both tables span 0 to kModuleKindCount - 1, so a lookup by a valid kind stays inside them; the
// lookups do no range check of their own.
constexpr auto kMake = make_table(std::make_index_sequence<kModuleKindCount>{});
constexpr auto kRebuild = rebuild_table(std::make_index_sequence<kModuleKindCount>{});

}  // namespace

std::span<const KindEntry> kind_table() { return kKinds; }

const layout::dispatch::KindHooks& hooks_of(ModuleDiscriminants kind) {
    // Bound once, on the first call; the language makes concurrent first callers wait for it. The
    // returned reference stays good for the rest of the program.
    static const auto hooks = bind_hooks();
    return hooks[index_of(kind)];
}

template <ModuleDiscriminants K>
ModulePanel make_panel_for(const Module& module, const BuildContext& ctx,
                           const vantel_dsp::layout_ctx::UiConcepts& concepts, bool& ports_dirty, PortFlow flow) {
    using Pack = PackAt<index_of(K)>;
    const Pack* pack = module.as<Pack>();
    VANTEL_ASSERT(pack != nullptr, "a module's panel is built by its own kind");
    ModulePanel panel = ModulePanel::for_module(K, pack->id(), pack->incarnation().value);
    // Set ahead of build, so the layout runs on a panel that already has its port flow.
    panel.port_flow = flow;
    // The flag is raised and never cleared here, so a caller can gather several builds in one flag
    // and reset it afterwards.
    ports_dirty = true;
    build<Pack>(panel, pack->state(), pack->cords(), ctx, concepts);
    return panel;
}

// The template's body is in this source file, so these explicit instantiations are what callers
// elsewhere link against. Going through the list of kinds covers a new kind without further work.
#define VANTEL_KIND_MAKE(kind, ...)                                 \
    template ModulePanel make_panel_for<ModuleDiscriminants::kind>( \
        const Module&, const BuildContext&, const vantel_dsp::layout_ctx::UiConcepts&, bool&, PortFlow);
VANTEL_MODULE_KINDS(VANTEL_KIND_MAKE)
#undef VANTEL_KIND_MAKE

ModulePanel make_panel(const Module& module, const BuildContext& ctx,
                       const vantel_dsp::layout_ctx::UiConcepts& concepts, bool& ports_dirty, PortFlow flow) {
    // The index comes from the module's own kind, which is what makes the assertion in
    // make_panel_for hold.
    return kMake[index_of(module.kind())](module, ctx, concepts, ports_dirty, flow);
}

void seed_store(const Module& module, ups::UiParamStore& store) { ups::seed_module(store, module); }

void rematerialise_panel(ModuleDiscriminants kind, PanelManipulator panel, const BuildContext& ctx,
                         const cord::CordStore& cords, const cord::wiring::Wiring& wiring,
                         const vantel_dsp::layout_ctx::UiConcepts& concepts, const ups::UiParamStore& store) {
    // The manipulator is passed by value but leads to the caller's panel, which is changed in
    // place. The store's values for that module are read as a record of this kind, so the kind
    // must be the one they were stored for.
    kRebuild[index_of(kind)](panel.panel(), ctx, cords, wiring, concepts, store);
}

}  // namespace vantel::widgets::module_ui

namespace vantel::layout::module_panel {

void PanelManipulator::materialize_from_mirror(const BuildContext& ctx, const cord::CordStore& cords,
                                               const cord::wiring::Wiring& wiring,
                                               const vantel_dsp::layout_ctx::UiConcepts& concepts,
                                               const engine::ui_param_store::UiParamStore& store) {
    // A panel without a kind has no entry in the rebuild table and is left as it stands.
    if (!panel_->kind) return;
    widgets::module_ui::rematerialise_panel(*panel_->kind, *this, ctx, cords, wiring, concepts, store);
}

}  // namespace vantel::layout::module_panel
