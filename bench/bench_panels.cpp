// Module panels of a large patch: one frame of service for 500 panels (lamps released, LED banks,
// meters and swings, sliding ports), with what a steady frame allocates and frees; building one
// panel of each kind from its descriptor; the factory's first build and its rebuild from the
// store and the drawn cords, per kind; and loading a patch of 200 modules.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "harness/steady_frames.hpp"
#include "vantel/cord/store.hpp"
#include "vantel/cord/wiring.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/files/project.hpp"
#include "vantel/layout/dispatch.hpp"
#include "vantel/layout/panel_build.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/widgets/module_ui/factory.hpp"
#include "vantel/widgets/panel_context.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

using namespace vantel::layout::module_panel;
using vantel_dsp::modules::Module;
using vantel_dsp::modules::ModuleDiscriminants;
namespace ph = vantel::widgets::port_handle;

constexpr std::size_t kPanels = 500;
// A mix of kinds with buttons, faders, knobs and lamps.
constexpr ModuleDiscriminants kMix[] = {ModuleDiscriminants::Vca, ModuleDiscriminants::Clock,
                                        ModuleDiscriminants::Mixer, ModuleDiscriminants::Adsr,
                                        ModuleDiscriminants::Delay};

void BM_ServicePanels500(benchmark::State& state) {
    vantel::engine::ui_param_store::UiParamStore store;
    std::vector<ModulePanel> panels;
    for (std::size_t i = 0; i < kPanels; ++i) {
        const ModuleDiscriminants kind = kMix[i % std::size(kMix)];
        const ModuleId id{i + 1};
        Module m = Module::create(kind, id);
        vantel::engine::ui_param_store::seed_module(store, m);
        ModulePanel p = ModulePanel::for_module(kind, id, 1);
        PanelManipulator(p).materialize_declarative(m, {}, {});
        panels.push_back(std::move(p));
    }
    const vantel::widgets::panel_context::ArrangerLabels none;
    const vantel::widgets::panel_context::PanelContext ctx{none};
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::seconds(1);
    std::uint64_t turn = 0;
    // Each frame sends one port of every tenth panel somewhere new, so some motions always run.
    auto before = [&] {
        ++turn;
        for (std::size_t i = 0; i < kPanels; i += 10) {
            ModulePanel& p = panels[i];
            if (p.ports.empty()) continue;
            const PortHandle h = p.handle_for(p.ports[0]);
            const float x = (turn % 2 == 0) ? 0.0f : p.size[0];
            p.view.motions.animate(h, p.motion_for(h), vantel_panel_decl::orient::Edge::LeadSide, x, 0.0f, p.size[0],
                                   p.size[1]);
        }
    };
    auto frame = [&] {
        now += std::chrono::milliseconds(16);
        for (ModulePanel& p : panels)
            p.service(1.0f / 60.0f, now, std::chrono::milliseconds(20),
                      vantel::engine::ui_param_store::Settings(store, p.module), ctx);
    };
    frame();  // the button lights are made once
    vantel_bench::steady_frames(state, before, frame);
}
BENCHMARK(BM_ServicePanels500)->Unit(benchmark::kMicrosecond);

// Applying a fresh descriptor to a built panel, as a layout edit does, for each kind.
void BM_ApplyDescriptor(benchmark::State& state) {
    const auto kind = static_cast<ModuleDiscriminants>(state.range(0));
    Module m = Module::create(kind, ModuleId{1});
    ModulePanel p = ModulePanel::for_module(kind, ModuleId{1}, 1);
    PanelManipulator(p).materialize_declarative(m, {}, {});
    const auto d = vantel::layout::dispatch::dispatch_build(p.port_flow, m, {});
    const auto cords = input_cords_of(m);
    const auto policies = input_policies_of(kind);
    for (auto _ : state) apply_descriptor(p, d.clone(), {}, cords, policies);
    state.SetLabel(std::string(vantel_dsp::modules::name(kind)));
}
void every_kind(benchmark::internal::Benchmark* b) {
    for (auto kind : vantel_dsp::modules::ModuleDiscriminantsIter{}) b->Arg(static_cast<int>(kind));
}
BENCHMARK(BM_ApplyDescriptor)->Apply(every_kind)->Unit(benchmark::kMicrosecond);

// The factory's first build of a kind's panel from its live module.
void BM_MakePanel(benchmark::State& state) {
    const auto kind = static_cast<ModuleDiscriminants>(state.range(0));
    const Module m = Module::create(kind, ModuleId{1});
    bool dirty = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vantel::widgets::module_ui::make_panel(m, {}, {}, dirty, vantel_panel_decl::orient::PortFlow::Forward));
    state.SetLabel(std::string(vantel_dsp::modules::name(kind)));
}
BENCHMARK(BM_MakePanel)->Apply(every_kind)->Unit(benchmark::kMicrosecond);

// The rebuild after a layout edit: a record from the store, a cord manager from the canvas.
void BM_RematerialisePanel(benchmark::State& state) {
    const auto kind = static_cast<ModuleDiscriminants>(state.range(0));
    const Module m = Module::create(kind, ModuleId{1});
    vantel::engine::ui_param_store::UiParamStore store;
    vantel::widgets::module_ui::seed_store(m, store);
    const auto cords = vantel::cord::CordStore::make();
    const vantel::cord::wiring::Wiring wiring;
    bool dirty = false;
    ModulePanel p =
        vantel::widgets::module_ui::make_panel(m, {}, {}, dirty, vantel_panel_decl::orient::PortFlow::Forward);
    for (auto _ : state)
        vantel::widgets::module_ui::rematerialise_panel(kind, PanelManipulator(p), {}, cords, wiring, {}, store);
    state.SetLabel(std::string(vantel_dsp::modules::name(kind)));
}
BENCHMARK(BM_RematerialisePanel)->Apply(every_kind)->Unit(benchmark::kMicrosecond);

// A world of 200 modules loaded from its project: 40 chains of Phasor, Sin, VCA, Scope and Attn,
// each module corded into the next.
void BM_LoadWorld200(benchmark::State& state) {
    using vantel_core::ids::InputAddr;
    using vantel_core::ids::OutputAddr;
    constexpr ModuleDiscriminants kChain[] = {ModuleDiscriminants::Phasor, ModuleDiscriminants::Sin,
                                              ModuleDiscriminants::Vca, ModuleDiscriminants::Scope,
                                              ModuleDiscriminants::Attn};
    vantel::project::Project project;
    for (std::uint64_t i = 0; i < 200; ++i) {
        const ModuleDiscriminants kind = kChain[i % std::size(kChain)];
        vantel::project::ProjectModule pm;
        pm.module_state.discriminant = kind;
        pm.module_state.state = Module::create(kind, ModuleId{i}).dump();
        pm.module_state.cordman.module_id = ModuleId{i};
        pm.panel_position = {static_cast<std::int32_t>((i % 5) * 12), static_cast<std::int32_t>((i / 5) * 8)};
        if (i % 5 != 0) pm.module_state.cordman.inputs = {{{OutputAddr{ModuleId{i - 1}, {0}}, 1.0f}}};
        if (i % 5 != 4) pm.module_state.cordman.outputs = {{InputAddr{ModuleId{i + 1}, {0}}}};
        project.modules.push_back(std::move(pm));
    }
    for (auto _ : state) benchmark::DoNotOptimize(vantel::world::from_project(project, {}));
}
BENCHMARK(BM_LoadWorld200)->Unit(benchmark::kMillisecond);

}  // namespace
