// What the UI thread spends on row operations: a slot player of 256 loaded slots retyped into a
// Machine and back (the kit made and undone, the module put in its own place twice with its
// cords and sample entries), and the row each module of an imported song belongs to, for every
// song of the shared tracker corpus; a Roller of 16 loaded slots exploded into a dispatcher row
// and imploded back; the percussion of each corpus MOD song gathered onto a kit.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel/patch/row_inventory.hpp"
#include "vantel/patch/world_edit.hpp"

namespace {

namespace fs = std::filesystem;
namespace st = vantel_dsp::sample::slot_table;
using vantel_test::K;
using vantel_test::M;

fs::path songs_folder() {
    for (fs::path p = VANTEL_SOURCE_DIR; !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::is_directory(p / "shared/corpus/tracker/songs")) return p / "shared/corpus/tracker/songs";
    return {};
}

// A Roller (2) of `slots` slots, each with a sample of its own, fed by a Phasor (1) on its gate and,
// with `select`, its slot select, and feeding an Out (3).
void roller_row(vantel::MyWindowHandler& h, std::size_t slots, bool select) {
    h.files().settings.edit().general.autosave = false;
    h.load_world(vantel_test::project_of({{1, K::Phasor, 0, 0}, {2, K::Roller, 10, 0}, {3, K::Out, 60, 0}}, {}));
    auto table = std::make_shared<st::SlotTable>();
    for (std::size_t k = 0; k < slots; ++k)
        table->slots.push_back(st::Slot::make("slot", vantel_dsp::sample::data::SampleData::from_values(
                                                          std::vector<float>(64, float(k) / float(slots)), 1, 44'100,
                                                          vantel_dsp::sample::data::BitDepth::F32)
                                                          .into_arc()));
    std::vector<vantel_core::ids::ModuleId> departed;
    vantel::world::install_sampler(h.world(), M(2), K::Roller, st::SlotConfig{st::SlotConfig::Flat{table}}, {},
                                   departed, true);
    for (const auto& slot : table->slots) h.world().samples.register_slot(M(2), slot.sample, slot.name);
    vantel::world::connect_signal(h.world(), {M(1), {0}}, {M(2), {0}});
    if (select) vantel::world::connect_signal(h.world(), {M(1), {0}}, {M(2), {2}});
    vantel::world::connect_signal(h.world(), {M(2), {0}}, {M(3), {0}});
}

// A Roller of 256 slots retyped into a Machine and back.
void BM_Retype256SlotsBothWays(benchmark::State& state) {
    vantel_test::HandlerRig rig("bench_row_ops", 2, vantel_test::Serve::Test);
    auto& h = rig.handler;
    roller_row(h, 256, false);
    for (auto _ : state) {
        h.retype_slot_sampler(M(2));
        h.retype_slot_sampler(M(2));
        state.PauseTiming();
        (void)rig.waiting();
        (void)h.take_assignment();
        state.ResumeTiming();
    }
    if (!h.world().registry.is(M(2), K::Roller) || h.world().slot_configs.flat(M(2))->slots.size() != 256)
        state.SkipWithError("the Roller did not come back whole");
}
BENCHMARK(BM_Retype256SlotsBothWays)->Unit(benchmark::kMillisecond);

// A Roller of 16 slots: one explode into a Dispatcher, 16 Samplers and a Mixer, then one implode
// back under the dispatcher's id.
void BM_ExplodeImplode16Chains(benchmark::State& state) {
    vantel_test::HandlerRig rig("bench_row_ops_explode", 2, vantel_test::Serve::Test);
    auto& h = rig.handler;
    roller_row(h, 16, true);
    vantel_core::ids::ModuleId roller = M(2);
    for (auto _ : state) {
        h.explode_slot_samplers(roller);
        const auto demuxes = h.world().registry.ids_of(K::Dispatcher);
        if (demuxes.size() != 1) {
            state.SkipWithError("the Roller did not explode");
            return;
        }
        roller = demuxes.front();
        h.implode_dispatchers(roller);
        state.PauseTiming();
        (void)rig.waiting();
        (void)h.take_assignment();
        state.ResumeTiming();
    }
    if (!h.world().registry.is(roller, K::Roller) || h.world().slot_configs.flat(roller)->slots.size() != 16)
        state.SkipWithError("the Roller did not come back whole");
}
BENCHMARK(BM_ExplodeImplode16Chains)->Unit(benchmark::kMillisecond);

void BM_ModulesByRow(benchmark::State& state, fs::path song) {
    vantel_test::HandlerRig rig("bench_row_ops_songs", 2, vantel_test::Serve::Test);
    auto& h = rig.handler;
    if (!h.import_tracker_file(song, vantel_dsp::formats::extract::TrackAxis::Channel,
                               vantel_dsp::formats::import::MasterHighPass::Guarded)
             .ok()) {
        state.SkipWithError("the song did not import");
        return;
    }
    const auto rows = h.world().registry.ids_of(K::TrackerSequencer);
    for (auto _ : state) benchmark::DoNotOptimize(vantel::rows::modules_by_row(h.world(), rows));
    state.SetLabel(song.filename().string());
}

const bool registered = [] {
    const fs::path folder = songs_folder();
    if (folder.empty()) return false;
    std::vector<fs::path> songs;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) songs.push_back(e.path());
    std::sort(songs.begin(), songs.end());
    for (const fs::path& s : songs)
        benchmark::RegisterBenchmark(("BM_ModulesByRow/" + s.filename().string()).c_str(), BM_ModulesByRow, s)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

// Each corpus MOD song imported along its channels, then every row's slot player gathered onto
// one kit; the import stays outside the timing, and a few runs keep its untimed share short. The
// label gives the pads the kits hold (0: the song was refused).
void BM_GatherCorpusSong(benchmark::State& state, fs::path song) {
    vantel_test::HandlerRig rig("bench_row_ops_gather", 2, vantel_test::Serve::Test);
    auto& h = rig.handler;
    h.files().settings.edit().general.autosave = false;
    std::size_t pads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        h.load_world(std::nullopt);
        if (!h.import_tracker_file(song, vantel_dsp::formats::extract::TrackAxis::Channel,
                                   vantel_dsp::formats::import::MasterHighPass::Guarded)
                 .ok()) {
            state.SkipWithError("the song did not import");
            return;
        }
        auto& w = h.world();
        h.selection().clear();
        for (const auto& [id, entry] : w.registry.entries())
            if (w.slot_configs.flat(id)) h.selection().insert(id);
        (void)rig.waiting();
        (void)h.take_assignment();
        state.ResumeTiming();
        h.gather_into_kit(std::nullopt);
        state.PauseTiming();
        pads = 0;
        for (vantel_core::ids::ModuleId kit : h.world().registry.ids_of(K::Machine))
            pads += h.world().slot_configs.flat(kit) ? h.world().slot_configs.flat(kit)->slots.size() : 0;
        state.ResumeTiming();
    }
    state.SetLabel(song.filename().string() + ": " + std::to_string(pads) + " pads");
}

const bool gathers_registered = [] {
    const fs::path folder = songs_folder();
    if (folder.empty()) return false;
    std::vector<fs::path> songs;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".mod") songs.push_back(e.path());
    std::sort(songs.begin(), songs.end());
    for (const fs::path& s : songs)
        benchmark::RegisterBenchmark(("BM_GatherCorpusSong/" + s.filename().string()).c_str(), BM_GatherCorpusSong, s)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    return true;
}();

}  // namespace
