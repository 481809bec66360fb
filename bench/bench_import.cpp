// How long each song of the shared tracker corpus takes to import, step by step, since the UI
// thread waits for it: for now reading the file and parsing it with its format's reader.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "vantel_dsp/formats/import_entry.hpp"
#include "vantel_dsp/formats/tracker_file.hpp"

namespace {
namespace fs = std::filesystem;
using namespace vantel_dsp::formats;

fs::path songs_folder() {
    for (fs::path p = fs::current_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::is_directory(p / "shared/corpus/tracker/songs")) return p / "shared/corpus/tracker/songs";
    for (fs::path p = VANTEL_BENCH_SOURCE_DIR; !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::is_directory(p / "shared/corpus/tracker/songs")) return p / "shared/corpus/tracker/songs";
    return {};
}

// Reading and parsing one song, as the import does before it touches the project.
void BM_ReadAndParse(benchmark::State& state, fs::path song) {
    for (auto _ : state) {
        auto parsed = import::parse_tracker_file(song);
        if (!parsed) {
            state.SkipWithError(parsed.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.SetLabel(song.filename().string());
}

const bool registered = [] {
    const fs::path songs = songs_folder();
    if (songs.empty()) return false;
    for (const auto& e : fs::directory_iterator(songs))
        benchmark::RegisterBenchmark(("BM_ReadAndParse/" + e.path().filename().string()).c_str(), BM_ReadAndParse, e.path())
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
