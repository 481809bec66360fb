// Placing the drawn ports of a large patch: `recompute_positions` over 500 panels and 1,000
// cords, as every frame of a landing panel runs it, with what a call allocates once its buffers
// have grown (expected: nothing).
#include <benchmark/benchmark.h>

#include <set>
#include <tuple>
#include <vector>

#include "support/alloc_count.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/port_positioner.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/patch_fixture.hpp"

namespace {

namespace count = vantel_test_support;
using vantel_test::K;

constexpr std::size_t kPanels = 500;
constexpr std::size_t kCords = 1000;
// Kinds with inputs and an output, some of them inputs that take several cords with badges.
constexpr K kMix[] = {K::Vca, K::Mixer, K::Lpf, K::Delay, K::Pan, K::Clipper, K::Sin, K::Adsr};

vantel::world::World patch(vantel::fonts::Fonts& fonts) {
    std::vector<vantel_test::ModSpec> mods;
    for (std::size_t i = 0; i < kPanels; ++i)
        mods.push_back({i + 1, kMix[i % std::size(kMix)], static_cast<std::int32_t>(i % 25) * 6,
                        static_cast<std::int32_t>(i / 25) * 6});
    // Each cord from one panel to another a fixed stride away, into one of its inputs in turn.
    std::vector<vantel_test::CordSpec> cords;
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> seen;
    for (std::size_t i = 0; cords.size() < kCords; ++i) {
        const std::size_t from = (i * 7) % kPanels, to = (i * 13 + 1) % kPanels;
        const auto inputs = vantel_dsp::modules::input_count(kMix[to % std::size(kMix)]);
        if (from == to || inputs == 0) continue;
        const std::uint64_t input = (i / kPanels) % inputs;
        if (!seen.insert({from, to, input}).second) continue;
        cords.push_back({from + 1, 0, to + 1, input});
    }
    vantel::world::LoadContext ctx;
    ctx.fonts = &fonts;
    return vantel::world::from_project(vantel_test::project_of(mods, cords), ctx);
}

void BM_RecomputePositions500(benchmark::State& state) {
    vantel::fonts::Fonts fonts;
    vantel::world::World w = patch(fonts);
    vantel::layout::port_positioner::Positioner positioner;
    positioner.recompute_positions(w.panels, w.cords, &fonts);  // the buffers grow once
    std::uint64_t allocations = 0, calls = 0;
    count::count_this_thread(true);
    for (auto _ : state) {
        count::arm();
        positioner.recompute_positions(w.panels, w.cords, &fonts);
        allocations += count::disarm();
        ++calls;
    }
    count::count_this_thread(false);
    state.counters["panels"] = double(w.panels.size());
    state.counters["cords"] = double(w.cords.signal_count());
    state.counters["allocs_and_frees_per_call"] = double(allocations) / double(calls);
}
BENCHMARK(BM_RecomputePositions500)->Unit(benchmark::kMillisecond);

}  // namespace
