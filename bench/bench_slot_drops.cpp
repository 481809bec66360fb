// What the UI thread spends on audio files dropped on slot tables: the pump that hands 16
// modules' batches to their loader threads (the loading itself runs beside it), and the pump that
// installs the 16 tables they send back (samples registered, panels' tables recorded, requests
// sent).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel_dsp/sample/codec.hpp"

namespace {

using vantel_test::M;
namespace st = vantel_dsp::sample::slot_table;

constexpr std::size_t kModules = 16;

vantel_dsp::sample::data::SampleData tone(std::size_t frames) {
    return vantel_dsp::sample::data::SampleData::from_values(std::vector<float>(frames, 0.25f), 1, 44100,
                                                             vantel_dsp::sample::data::BitDepth::I16);
}

// Sixteen Rollers in a row, handed to the engine, and a short WAV beside them.
struct Rollers {
    std::unique_ptr<vantel_test::HandlerRig> rig;
    std::filesystem::path wav;

    Rollers() {
        std::vector<vantel_test::ModSpec> mods;
        for (std::size_t i = 0; i < kModules; ++i)
            mods.push_back({i, vantel_test::K::Roller, static_cast<std::int32_t>(i) * 20, 0});
        rig = std::make_unique<vantel_test::HandlerRig>("bench_slot_drops", 2, vantel_test::Serve::Test);
        rig->handler.files().settings.edit().general.autosave = false;
        rig->handler.load_world(vantel_test::project_of(mods, {}));
        (void)rig->waiting();
        wav = rig->folder / "kick.wav";
        const auto bytes = vantel_dsp::sample::codec::encode_wav(tone(4410));
        std::ofstream(wav, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    vantel::MyWindowHandler& h() { return rig->handler; }

    void drop_on_each() {
        for (std::size_t i = 0; i < kModules; ++i) {
            const auto r = *h().world().panels.at(M(i)).rect();
            h().drop_aim = {r.x + r.w / 2.0f - h().view().pan.x, r.y + r.h / 2.0f - h().view().pan.y};
            h().on_file_dropped(wav);
        }
    }
    // Pumps until every Roller holds `slots` slots.
    void settle(std::size_t slots) {
        for (;;) {
            h().pump();
            bool all = true;
            for (std::size_t i = 0; i < kModules && all; ++i) {
                const auto* c = h().world().slot_configs.get(M(i));
                all = c && c->slots().size() >= slots;
            }
            if (all) return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
};

// The pump whose first step takes 16 batches, one file each, and starts a loader for each.
void BM_PumpStartsSixteenSlotDrops(benchmark::State& state) {
    Rollers r;
    std::size_t slots = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.drop_on_each();
        state.ResumeTiming();
        r.h().pump();
        state.PauseTiming();
        // Every table grows by one slot; the next drops start from the installed ones.
        r.settle(++slots);
        r.rig->requests.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PumpStartsSixteenSlotDrops)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The pump that takes 16 loaders' tables of 16 slots each (fresh samples of 4,410 frames, whose
// content the registry hashes).
void BM_PumpInstallsSixteenSlotTables(benchmark::State& state) {
    Rollers r;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < kModules; ++i) {
            st::SlotTable table;
            for (std::size_t s = 0; s < 16; ++s)
                table.slots.push_back(st::Slot::make("kick.wav", tone(4410 + s).into_arc()));
            vantel::pump::send(
                *r.rig->ui,
                vantel::pump::UiMsg{vantel::pump::UiMsg::SlotConfig{
                    0, st::SlotConfig{st::SlotConfig::Flat{std::make_shared<const st::SlotTable>(std::move(table))}},
                    r.h().generation(), M(i)}});
        }
        state.ResumeTiming();
        r.h().pump();
        state.PauseTiming();
        r.rig->requests.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PumpInstallsSixteenSlotTables)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace
