// How long each song of the shared tracker corpus takes to import, step by step, since the UI
// thread waits for it: reading and parsing, the explode, the cut along the instrument axis, and
// the whole import of the parsed file (explode, cut and the layout of its modules).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/formats/extract.hpp"
#include "vantel_dsp/formats/import_entry.hpp"
#include "vantel_dsp/formats/import_pipeline.hpp"
#include "vantel_dsp/formats/tracker_file.hpp"

namespace {
namespace fs = std::filesystem;
using namespace vantel_dsp::formats;

// Times the import steps separately for each song in a corpus folder found at run time. The search
// climbs from the working directory, then from the source directory, stopping before the
// filesystem root, and gives an empty path if neither finds it. The initialiser at the end
// registers four benchmarks per entry there, or none without a folder. `BM_ReadAndParse` parses
// inside its loop; the others get their file from `parsed_or_skip` first, so parsing stays out of
// their times.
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
            // `SkipWithError` only marks the run as failed, so the return is needed to leave the
            // loop.
            state.SkipWithError(parsed.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.SetLabel(song.filename().string());
}

// Picks the explode function by the type the variant holds. `if constexpr` discards the other
// branches, whose calls need not compile for that type. The last branch takes whatever is left, so
// a format added to the variant would land in `explode_it` unless it gets its own branch.
explode::ParsedSong explode_any(const import::RawTrackerFile& raw) {
    return std::visit(
        [](const auto& f) {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, mod_parser::RawModFile>)
                return explode::explode_mod(f);
            else if constexpr (std::is_same_v<T, s3m_parser::RawS3mFile>)
                return explode::explode_s3m(f);
            else if constexpr (std::is_same_v<T, xm_parser::RawXmFile>)
                return explode::explode_xm(f);
            else
                return explode::explode_it(f);
        },
        raw);
}

// An empty result means the state already carries the parser's message, and the caller must return
// before its timing loop.
std::optional<import::ParsedTrackerFile> parsed_or_skip(benchmark::State& state, const fs::path& song) {
    auto parsed = import::parse_tracker_file(song);
    if (!parsed) {
        state.SkipWithError(parsed.error().message.c_str());
        return std::nullopt;
    }
    state.SetLabel(song.filename().string());
    return std::move(parsed).value();
}

void BM_Explode(benchmark::State& state, fs::path song) {
    auto parsed = parsed_or_skip(state, song);
    if (!parsed) return;
    for (auto _ : state) benchmark::DoNotOptimize(explode_any(parsed->raw));
}

void BM_Cut(benchmark::State& state, fs::path song) {
    auto parsed = parsed_or_skip(state, song);
    if (!parsed) return;
    // Exploded once, ahead of the loop, so the time is the cut's alone.
    const explode::ParsedSong exploded = explode_any(parsed->raw);
    const auto shapes = std::visit([](const auto& f) { return f.sample_shapes(); }, parsed->raw);
    for (auto _ : state) benchmark::DoNotOptimize(extract::cut(extract::TrackAxis::Instrument, exploded, shapes));
}

// Explode, cut, sample conversion, rows, master section and transport: all of the import after
// the read.
void BM_Import(benchmark::State& state, fs::path song) {
    auto parsed = parsed_or_skip(state, song);
    if (!parsed) return;
    for (auto _ : state)
        benchmark::DoNotOptimize(import::import_parsed(parsed->raw, vantel_core::ids::ModuleId{0}, 0, 0,
                                                       extract::TrackAxis::Instrument,
                                                       import::MasterHighPass::Guarded));
}

// The value matters less than its initialiser, which runs at program start so that the benchmarks
// are registered before the library runs them.
const bool registered = [] {
    const fs::path songs = songs_folder();
    if (songs.empty()) return false;
    // Entries come in no specified order and are not filtered; one the parser refuses is reported
    // as an error under its own name.
    for (const auto& e : fs::directory_iterator(songs)) {
        const std::string name = e.path().filename().string();
        // The joined name is a temporary, which is enough because the library copies it, and the
        // path is kept by value for the later run. A file `a.xm` becomes `BM_ReadAndParse/a.xm`,
        // so a filter can pick one step or one song.
        benchmark::RegisterBenchmark(("BM_ReadAndParse/" + name).c_str(), BM_ReadAndParse, e.path())
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Explode/" + name).c_str(), BM_Explode, e.path())
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Cut/" + name).c_str(), BM_Cut, e.path())->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Import/" + name).c_str(), BM_Import, e.path())->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
