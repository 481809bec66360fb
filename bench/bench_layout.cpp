// Panel layout and canvas placement: describing and laying out each kind's panel from a fresh
// module (its belt text measured, as the world lays panels out), and settling a Displace drop
// among 500 panels.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vantel/canvas/placement.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/dispatch.hpp"
#include "vantel/layout/pass.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

using vantel_dsp::modules::Module;
using vantel_dsp::modules::ModuleDiscriminants;

void BuildAndPass(benchmark::State& state) {
    const auto kind = static_cast<ModuleDiscriminants>(state.range(0));
    const Module m = Module::create(kind, vantel_core::ids::ModuleId{1});
    static vantel::fonts::Fonts fonts;
    vantel::layout::cache::LayoutCache cache;
    for (auto _ : state) {
        auto d = vantel::layout::dispatch::dispatch_build(vantel_panel_decl::orient::PortFlow::Forward, m, {});
        vantel::layout::pass::run_all_passes(d, cache, &fonts);
        benchmark::DoNotOptimize(cache.ports.data());
    }
    state.SetLabel(std::string(vantel_dsp::modules::name(kind)));
}
BENCHMARK(BuildAndPass)
    ->DenseRange(0, static_cast<int>(vantel_dsp::modules::kModuleKindCount) - 1)
    ->Unit(benchmark::kMicrosecond);

// 500 panels of 2 to 4 cells on a crowded 110 x 110 stretch; a 3 x 3 panel dropped onto one of
// them pushes its neighbours aside.
void DisplaceAmong500(benchmark::State& state) {
    using namespace vantel::canvas::placement;
    using vantel::config::placement::CollisionPolicy;
    std::mt19937 rng(7);
    std::vector<Claim> claims;
    std::vector<GridRect> taken;
    for (std::uint64_t id = 1; claims.size() < 500; ++id) {
        const GridRect r{static_cast<std::int32_t>(rng() % 110), static_cast<std::int32_t>(rng() % 110),
                         static_cast<std::uint16_t>(2 + rng() % 3), static_cast<std::uint16_t>(2 + rng() % 3)};
        bool free = true;
        for (const auto& t : taken) free = free && !overlaps(r, t);
        if (!free) {
            if (id > 200000) break;
            continue;
        }
        taken.push_back(r);
        claims.emplace_back(vantel_core::ids::ModuleId{id}, r);
    }
    const Placer placer(claims);
    // Dropped onto a panel near the middle of the list, so the cascade always has work.
    const GridRect under = taken[taken.size() / 2];
    const std::vector<Claim> drop{{vantel_core::ids::ModuleId{0}, GridRect{under.x, under.y, 3, 3}}};
    std::size_t displaced = 0;
    for (auto _ : state) {
        const DropPlan plan = placer.resolve_drop(drop, CollisionPolicy::Displace);
        displaced = plan.displaced.size();
        benchmark::DoNotOptimize(plan.displaced.data());
    }
    state.counters["panels"] = static_cast<double>(claims.size());
    state.counters["displaced"] = static_cast<double>(displaced);
}
BENCHMARK(DisplaceAmong500)->Unit(benchmark::kMicrosecond);

}  // namespace
