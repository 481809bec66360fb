// What a key press and a pointer press cost: KeyMap::resolve over a stack of contexts and
// MouseMap::press on the factory maps, with the heap allocations each makes (counted by
// the engine benchmark's counter, which replaces the global allocation functions; expected 0).
#include <benchmark/benchmark.h>

#include "support/alloc_count.hpp"
#include "vantel/keymap/defaults.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/mousemap/defaults.hpp"
#include "vantel/mousemap/mousemap.hpp"

namespace {

using namespace vantel::keymap;
using K = vantel::input::KeyCode;

// Counts the allocations and frees of the timed loop and reports them per iteration.
template <class F>
void measured(benchmark::State& state, F&& f) {
    namespace count = vantel_test_support;
    count::count_this_thread(true);
    count::arm();
    for (auto _ : state) benchmark::DoNotOptimize(f());
    state.counters["allocs/op"] =
        benchmark::Counter(static_cast<double>(count::disarm()), benchmark::Counter::kAvgIterations);
}

void BM_ResolveHitFirstContext(benchmark::State& state) {
    const KeyMap map(defaults::default_bindings());
    const Context stack[] = {context::TrackerWriteNote, context::TrackerWrite, context::TrackerReadOnly,
                             context::Global};
    const KeyPress press{std::nullopt, Chord::physical(K::KeyQ)};
    measured(state, [&] { return map.resolve(stack, press); });
}
BENCHMARK(BM_ResolveHitFirstContext);

void BM_ResolveHitLastContext(benchmark::State& state) {
    const KeyMap map(defaults::default_bindings());
    const Context stack[] = {context::TrackerWriteNote, context::TrackerWrite, context::TrackerReadOnly,
                             context::Global};
    const KeyPress press{Chord::character('b'), Chord::physical(K::KeyB)};
    measured(state, [&] { return map.resolve(stack, press); });
}
BENCHMARK(BM_ResolveHitLastContext);

void BM_ResolveMiss(benchmark::State& state) {
    const KeyMap map(defaults::default_bindings());
    const Context stack[] = {context::TrackerWriteNote, context::TrackerWrite, context::TrackerReadOnly,
                             context::Global};
    const KeyPress press{Chord::character(U'§'), Chord::physical(K::F7, chord::Mods{false, true, true, false})};
    measured(state, [&] { return map.resolve(stack, press); });
}
BENCHMARK(BM_ResolveMiss);

void BM_MousePress(benchmark::State& state) {
    using namespace vantel::mousemap;
    const MouseMap map = MouseMap::make(vantel::mousemap::defaults::default_bindings()).first;
    const Mods shift{true, false, false, false};
    measured(state, [&] { return map.press(MouseButton::middle(), shift, Scope::Anywhere).is_bound(); });
}
BENCHMARK(BM_MousePress);

void BM_MouseScroll(benchmark::State& state) {
    using namespace vantel::mousemap;
    const MouseMap map = MouseMap::make(vantel::mousemap::defaults::default_bindings()).first;
    const Mods alt{false, false, true, false};
    measured(state, [&] { return map.scroll(ScrollSource::Wheel, alt); });
}
BENCHMARK(BM_MouseScroll);

}  // namespace
