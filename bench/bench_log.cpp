// The cost of a log event that the filter drops, which is what most debug and trace lines cost
// in a normal run.
#include <benchmark/benchmark.h>

#include "vantel_core/log.hpp"
#include "vantel_core/log_filter.hpp"

namespace {

void filtered_out_at_a_call_site(benchmark::State& state) {
    vantel_core::log::install(vantel_core::log::parse_filter("info").filter);
    int n = 0;
    for (auto _ : state) {
        VANTEL_DEBUG("vantel::engine::worker", "block={}", n);
        benchmark::DoNotOptimize(++n);
    }
}
BENCHMARK(filtered_out_at_a_call_site);

void filtered_out_by_name(benchmark::State& state) {
    vantel_core::log::install(vantel_core::log::parse_filter("info").filter);
    for (auto _ : state)
        benchmark::DoNotOptimize(vantel_core::log::enabled(vantel_core::log::Level::Debug, "vantel::engine::worker"));
}
BENCHMARK(filtered_out_by_name);

}  // namespace
