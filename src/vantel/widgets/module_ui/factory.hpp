#pragma once
// The one place that knows, kind by kind, how a module becomes its panel: the kinds' port counts
// and hooks (the backdrop display and the context-menu rows), the first build of a panel from a
// live module, the seeding of the parameter store, and the rebuild of a panel from the store and
// the cords drawn on the canvas, which needs no module object once the engine holds the module.
#include <cstdint>
#include <span>

#include "vantel/layout/panel_build.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_panel_decl/orient.hpp"

namespace vantel::widgets::module_ui {

using layout::module_panel::BuildContext;
using layout::module_panel::ModulePanel;
using layout::module_panel::PanelManipulator;
using vantel_dsp::modules::ModuleDiscriminants;
using vantel_panel_decl::orient::PortFlow;

// The display a kind shows in its backdrop area, by the name of the function that makes it.
enum class BackdropHook : std::uint8_t {
    None,
    Ad,
    Adsr,
    Bank,
    Clipper,
    Scope,
    Spectrum,
    Sampler,
    Keyzone,
    Roller,
    Machine,
    RetroMseg,
};
// The rows a kind adds to its context menu, by the name of the function that makes them.
enum class MenuHook : std::uint8_t {
    None,
    Arranger,
    Dispatcher,
    SlotSampler,
    Sampler,
    Tracker,
    TeleTx,
    TeleRx,
};

// One kind as the factory builds it.
struct KindEntry {
    ModuleDiscriminants kind{};
    std::uint64_t inputs = 0;
    std::uint64_t outputs = 0;
    BackdropHook backdrop = BackdropHook::None;
    MenuHook menu = MenuHook::None;
    bool operator==(const KindEntry&) const = default;
};

// Every kind in the kinds' order.
std::span<const KindEntry> kind_table();
// The kind's hooks as the layout takes them; a name bound to no function yet gives no hook.
const layout::dispatch::KindHooks& hooks_of(ModuleDiscriminants kind);

// A new, unplaced panel for the module, laid out with the kind's hooks. Sets `ports_dirty`.
ModulePanel make_panel(const vantel_dsp::modules::Module& module, const BuildContext& ctx,
                       const vantel_dsp::layout_ctx::UiConcepts& concepts, bool& ports_dirty, PortFlow flow);

// The module's way to its panel: the factory's, unchanged.
struct MakePanelExt {
    const vantel_dsp::modules::Module& module;
    ModulePanel make_panel(const BuildContext& ctx, const vantel_dsp::layout_ctx::UiConcepts& concepts,
                           bool& ports_dirty, PortFlow flow) const {
        return module_ui::make_panel(module, ctx, concepts, ports_dirty, flow);
    }
};

// The build of kind K; `module` must be of that kind.
template <ModuleDiscriminants K>
ModulePanel make_panel_for(const vantel_dsp::modules::Module& module, const BuildContext& ctx,
                           const vantel_dsp::layout_ctx::UiConcepts& concepts, bool& ports_dirty, PortFlow flow);

// Fills the store with a newly introduced module's settings and commands.
void seed_store(const vantel_dsp::modules::Module& module, engine::ui_param_store::UiParamStore& store);

// Lays the panel out again as a panel of `kind`, from a record of the store's values and the
// cords drawn into the module now. Nothing is written into a module; the panel keeps its place,
// identity, port motions of surviving ports and badges of surviving cords.
void rematerialise_panel(ModuleDiscriminants kind, PanelManipulator panel, const BuildContext& ctx,
                         const cord::CordStore& cords, const cord::wiring::Wiring& wiring,
                         const vantel_dsp::layout_ctx::UiConcepts& concepts,
                         const engine::ui_param_store::UiParamStore& store);

}  // namespace vantel::widgets::module_ui
