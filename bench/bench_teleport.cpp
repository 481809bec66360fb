// What one teleport stroke costs the window: sixteen cords from sixteen outputs sent through a
// new transmitter and receiver, with the panels rebuilt and the graph recomputed after each step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "vantel/app/my_window_handler.hpp"

namespace {

using vantel_test::CordSpec;
using vantel_test::K;
using vantel_test::ModSpec;

void BM_TeleportStrokeOf16Cords(benchmark::State& state) {
    std::vector<ModSpec> mods;
    std::vector<CordSpec> cords;
    std::vector<vantel::cord::CrossedCord> crossed;
    for (std::uint64_t i = 0; i < 16; ++i) {
        const auto y = static_cast<std::int32_t>(i) * 4;
        mods.push_back({i * 2, K::Sin, 0, y});
        mods.push_back({i * 2 + 1, K::Attn, 30, y});
        cords.push_back({i * 2, 0, i * 2 + 1, 0});
        crossed.push_back({vantel::cord::CrossedCord::Signal{vantel_test::cord_id(i * 2, 0, i * 2 + 1, 0)}});
    }
    auto rig = std::make_unique<vantel_test::HandlerRig>("bench_teleport", 1, vantel_test::Serve::Test);
    rig->handler.files().settings.edit().general.autosave = false;
    auto& h = rig->handler;
    for (auto _ : state) {
        state.PauseTiming();
        h.load_world(vantel_test::project_of(mods, cords));
        (void)rig->waiting();
        h.stroke = vantel::MyWindowHandler::Stroke{{0, 0}, vantel::MyWindowHandler::Stroke::Kind::Teleport, crossed};
        state.ResumeTiming();
        h.apply_instrument();
    }
    state.counters["cords"] = static_cast<double>(crossed.size());
}
BENCHMARK(BM_TeleportStrokeOf16Cords)->Unit(benchmark::kMillisecond);

}  // namespace
