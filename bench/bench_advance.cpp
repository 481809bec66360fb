// The window handler's frame advance with its pump over a patch of 500 panels: a quiet frame,
// and a frame whose four workers' view-event rings arrive full (module values, range readings,
// readouts and tracker cursors, the payload buffers pooled) with a callback's worth of engine
// reports. Time a frame, and what the advance allocates and frees once its storage has grown.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/alloc_count.hpp"
#include "vantel/app/my_window_handler.hpp"

namespace {

using vantel_dsp::ViewEvent;
using vantel_dsp::ViewPayload;
using vantel_test::M;

constexpr std::size_t kPanels = 500;
constexpr std::size_t kWorkers = 4;

struct Frame {
    std::vector<vantel_dsp::ViewEventRing::Producer> rings;
    std::optional<vantel::engine::ReportProducer> reports;
    std::shared_ptr<vantel_dsp::ViewBufferPool<float>> pool;
    std::unique_ptr<vantel_test::HandlerRig> rig;

    Frame() {
        std::vector<vantel_test::ModSpec> mods;
        for (std::size_t i = 0; i < kPanels; ++i)
            mods.push_back(
                {i, vantel_test::K::Sin, static_cast<std::int32_t>(i % 25) * 6, static_cast<std::int32_t>(i / 25) * 4});
        vantel_test::RigLinks links;
        auto [report_tx, report_rx] =
            vantel_core::chan::ring<vantel::engine::EngineReport>(vantel::engine::kReportRoom);
        reports.emplace(std::move(report_tx));
        links.reports.emplace(std::move(report_rx));
        for (std::size_t w = 0; w < kWorkers; ++w) {
            auto [tx, rx] = vantel_dsp::ViewEventRing::make();
            rings.push_back(std::move(tx));
            links.rings.push_back(std::move(rx));
        }
        rig = std::make_unique<vantel_test::HandlerRig>(
            "bench_advance", static_cast<std::uint8_t>(kWorkers), vantel_test::Serve::Test, 48000.0f,
            vantel::MyWindowHandler::ViewLinks{}, &vantel_core::steady_clock(), std::move(links));
        auto& files = rig->handler.files();
        // Module values make the document unsaved; a save every few seconds is not the frame's cost.
        files.settings.edit().general.autosave = false;
        files.settings.flush();
        rig->handler.load_world(vantel_test::project_of(mods, {}));
        (void)rig->waiting();
        pool = vantel_dsp::ViewBufferPool<float>::with_room(2 * kWorkers * vantel_dsp::ViewEventRing::kCapacity,
                                                            2 * kWorkers * vantel_dsp::ViewEventRing::kCapacity, 4);
    }

    vantel_dsp::Pooled<float> buffer(std::initializer_list<float> values) {
        auto taken = pool->take();
        taken->buf().assign(values);
        return std::move(*taken);
    }

    // Module values, a range reading, a readout and a tracker cursor, in turn.
    ViewPayload payload_for(std::size_t i) {
        switch (i % 4) {
            case 0: return ViewPayload{ViewPayload::ParamRun{{0}, buffer({0.25f, 0.5f})}};
            case 1:
                return ViewPayload{ViewPayload::RangeLevels{{1}, vantel_dsp::BlockRows<float>{buffer({0.5f}), {}, 1}}};
            case 2: return ViewPayload{ViewPayload::Readout{vantel_dsp::InlineText::from("440 Hz"), {0}}};
            default: return ViewPayload{ViewPayload::ArrangementCursor{static_cast<std::uint16_t>(i)}};
        }
    }

    // Fills every ring to its capacity and queues one callback's reports.
    void fill() {
        for (std::size_t w = 0; w < kWorkers; ++w) {
            for (std::size_t i = 0; i < vantel_dsp::ViewEventRing::kCapacity; ++i) {
                const vantel_core::ids::ModuleId m = M((w * vantel_dsp::ViewEventRing::kCapacity + i) % kPanels);
                // The module object the panel shows: a reading of another is dropped unread.
                const auto panel = rig->handler.world().panels.find(m);
                const vantel_core::ids::Incarnation incarnation{
                    panel == rig->handler.world().panels.end() ? 0 : panel->second.incarnation};
                (void)rings[w].push(ViewEvent{payload_for(i), m, incarnation});
            }
        }
        using vantel::engine::EngineReport;
        for (int i = 0; i < 16; ++i) {
            (void)reports->push(EngineReport{EngineReport::CallbackTiming{
                std::chrono::microseconds(300), std::chrono::microseconds(1000), 48, 48000.0f}});
            (void)reports->push(EngineReport{EngineReport::OutputLevel{0.5f, 0.5f, 0.25f, 0.25f, {}}});
        }
        (void)reports->push(EngineReport{EngineReport::Latency{std::chrono::milliseconds(10)}});
    }

    void advance() { benchmark::DoNotOptimize(rig->handler.advance_frame(1.0f, {1920, 1080}).dt); }
};

void run(benchmark::State& state, bool full) {
    Frame f;
    // The storage of the first frames grows once.
    for (int i = 0; i < 3; ++i) {
        if (full) f.fill();
        f.advance();
    }
    namespace count = vantel_test_support;
    count::count_this_thread(true);
    std::uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        if (full) {
            state.PauseTiming();
            f.fill();
            state.ResumeTiming();
        }
        count::arm();
        f.advance();
        allocations += count::disarm();
        ++frames;
    }
    count::count_this_thread(false);
    state.counters["allocs_and_frees_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["panels"] = static_cast<double>(f.rig->handler.world().panels.size());
}

void BM_AdvanceQuiet(benchmark::State& state) { run(state, false); }
void BM_AdvanceFourFullRings(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_AdvanceQuiet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdvanceFourFullRings)->Unit(benchmark::kMicrosecond);

}  // namespace
