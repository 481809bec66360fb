// The schedule rebuild the UI waits for after every edit: the graph, its distribution over the
// crew, the shapes, the waits and the prepared per-worker assignments, for patches of about 100,
// 1,000 and 10,000 modules (`sines N` at N = modules / 2); the same with what the UI keeps of it
// and without the preparation; and the hand-over's taking of the assignment after a cord edit. `page_faults` counts the
// minor faults per rebuild: what the heap hands back to the kernel after one rebuild and faults in again at the next
// shows there.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include "handler_fixture.hpp"
#include "harness/patches.hpp"
#include "vantel/cord/wiring.hpp"
#include "vantel/patch/recompute.hpp"
#include "vantel/patch/world.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

// `sines N` with about `modules` modules, as a headless load builds it.
vantel::world::World sines_world(std::int64_t modules) {
    vantel::world::LoadContext ctx;
    ctx.headless = true;
    return vantel::world::from_project(vantel_bench::sines(static_cast<std::size_t>(modules) / 2), ctx);
}

void BM_ScheduleRebuild(benchmark::State& state) {
    vantel::world::World world = sines_world(state.range(0));
    const auto crew = static_cast<std::uint8_t>(state.range(1));
    const vantel::registry::ModuleRegistry& registry = world.registry;
    const vantel::engine::KindLookup lookup = [&registry](vantel::engine::ModuleId id) {
        auto kind = registry.discriminant(id);
        VANTEL_ASSERT(kind.has_value(), "every scheduled module is registered");
        return *kind;
    };
    const std::vector<vantel::engine::ParamAddress> floating;
    std::size_t scheduled = 0;
    const auto minor_faults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_minflt);
    };
    const double faults_before = minor_faults();
    for (auto _ : state) {
        vantel::engine::FullAssignment full =
            vantel::recompute::recompute_graph(vantel::recompute::PatchView::of(world), crew);
        scheduled = full.owners.size();
        vantel::engine::PreparedAssignment prepared = std::move(full).prepare(1, floating, lookup);
        benchmark::DoNotOptimize(prepared);
    }
    state.counters["modules"] = static_cast<double>(scheduled);
    state.counters["page_faults"] =
        benchmark::Counter(minor_faults() - faults_before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScheduleRebuild)->ArgsProduct({{100, 1000, 10000}, {4}})->Unit(benchmark::kMillisecond);

// The rebuild as an edit leaves it for the UI: the schedule, then what the UI keeps of it (each
// worker's jobs list, every cord's debug label, where each module's writes go). Nothing is
// prepared: the hand-over does that once a frame.
void BM_RecomputeWithUiResults(benchmark::State& state) {
    vantel::world::World world = sines_world(state.range(0));
    const auto crew = static_cast<std::uint8_t>(state.range(1));
    std::size_t labels = 0;
    for (auto _ : state) {
        vantel::engine::FullAssignment full =
            vantel::recompute::recompute_graph(vantel::recompute::PatchView::of(world), crew);
        auto jobs = vantel::recompute::job_lists(full);
        auto cords = vantel::recompute::cord_labels(full);
        auto destinations = vantel::recompute::param_destinations(world.registry, full);
        labels = cords.size();
        benchmark::DoNotOptimize(jobs);
        benchmark::DoNotOptimize(destinations);
        benchmark::DoNotOptimize(full);
    }
    state.counters["cords"] = static_cast<double>(labels);
}
BENCHMARK(BM_RecomputeWithUiResults)->ArgsProduct({{100, 1000, 10000}, {4}})->Unit(benchmark::kMillisecond);

// Taking the pending assignment after a cord edit, as the frame's hand-over does: every module is
// in the engine already, so what it costs is walking the registry for staged objects and the
// Delays, and moving the held-back writes in. The edit and its recomputation are not timed.
void BM_TakeAssignmentAfterCordEdit(benchmark::State& state) {
    const auto modules = static_cast<std::size_t>(state.range(0));
    vantel_test::HandlerRig rig("bench_take_assignment", 4, vantel_test::Serve::Test);
    rig.handler.load_world(vantel_bench::sines(modules / 2));
    vantel::world::World& world = rig.handler.world();
    const auto drawn = world.cords.drawn(world.wiring);
    VANTEL_ASSERT(!drawn.empty(), "the patch has cords");
    const auto [cord, coef] = drawn.front();
    bool connected = true;
    for (auto _ : state) {
        state.PauseTiming();
        vantel::cord::CordsManipulator edit(world.cords, world.wiring);
        if (connected)
            edit.remove_signal(cord);
        else
            edit.insert_signal(cord, vantel::cord::Cord{}, coef, false);
        connected = !connected;
        rig.handler.recompute_graph_for(rig.handler.crew());
        state.ResumeTiming();
        auto taken = rig.handler.take_assignment();
        benchmark::DoNotOptimize(taken);
        state.PauseTiming();
        taken.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TakeAssignmentAfterCordEdit)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// What the hand-over of the rebuilt schedule adds: the staged objects of the placed modules are
// shipped, and after most edits every module but the new one has been shipped before.
void BM_ShipAfterEdit(benchmark::State& state) {
    vantel::world::World world = sines_world(state.range(0));
    const vantel::engine::FullAssignment full =
        vantel::recompute::recompute_graph(vantel::recompute::PatchView::of(world), 4);
    benchmark::DoNotOptimize(world.registry.ship(full.owners));
    for (auto _ : state) benchmark::DoNotOptimize(world.registry.ship(full.owners));
}
BENCHMARK(BM_ShipAfterEdit)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A chain of `n` attenuators from a phasor to the output, their panels side by side in rows
// of 100, as a save of a large patch holds them.
vantel::project::Project attenuator_chain(std::uint64_t n) {
    using vantel_core::ids::InputAddr;
    using vantel_core::ids::ModuleId;
    using vantel_core::ids::OutputAddr;
    using K = vantel_dsp::modules::ModuleDiscriminants;
    vantel::project::Project p;
    for (std::uint64_t id = 1; id <= n + 2; ++id) {
        const K kind = id == 1 ? K::Phasor : id == n + 2 ? K::Out : K::Attn;
        vantel::project::ProjectModule pm;
        pm.module_state.discriminant = kind;
        pm.module_state.state = vantel_dsp::modules::Module::create(kind, ModuleId{id}).dump();
        pm.module_state.cordman.module_id = ModuleId{id};
        if (id > 1) pm.module_state.cordman.inputs = {{{OutputAddr{ModuleId{id - 1}, {0}}, 1.0f}}};
        if (id < n + 2) pm.module_state.cordman.outputs = {{InputAddr{ModuleId{id + 1}, {0}}}};
        pm.panel_position = {static_cast<std::int32_t>(id % 100) * 4, static_cast<std::int32_t>(id / 100) * 4};
        p.modules.push_back(std::move(pm));
    }
    return p;
}

// Opening a saved chain of 2,000 and 20,000 modules: every panel is settled against the claims
// of those before it, so the time must grow about as the module count does (at most 10 times
// for 10 times the modules).
void BM_WorldBuild(benchmark::State& state) {
    const vantel::project::Project project = attenuator_chain(static_cast<std::uint64_t>(state.range(0)));
    vantel::world::LoadContext ctx;
    ctx.headless = true;
    for (auto _ : state) {
        vantel::world::World world = vantel::world::from_project(project, ctx);
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_WorldBuild)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
