// The song model's costs: the instrument cut of each corpus song (the partition's pair search
// grows fast with the instrument count) and the transport's rows per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/formats/extract.hpp"
#include "vantel_dsp/formats/it_parser.hpp"
#include "vantel_dsp/formats/mod_parser.hpp"
#include "vantel_dsp/formats/s3m_parser.hpp"
#include "vantel_dsp/formats/tracker_file.hpp"
#include "vantel_dsp/formats/xm_parser.hpp"
#include "vantel_dsp/transport_state.hpp"

namespace {
using namespace vantel_dsp::formats;

// One corpus file ready for the benchmarks: `song` and `shapes` come from the same parsed file and
// go into `extract::cut` together, so they must not be mixed between songs.
struct Song {
    std::string name;
    explode::ParsedSong song;
    std::vector<vantel_dsp::gather::SampleShape> shapes;
};

// Walks up from the working directory and takes the first ancestor that holds the corpus; the root
// itself isn't tried. Started in /a/b/build it looks in /a/b/build, /a/b and /a, then falls back
// to the fixed path without checking that it exists.
std::filesystem::path corpus_songs_dir() {
    for (std::filesystem::path p = std::filesystem::current_path(); !p.empty() && p != p.root_path();
         p = p.parent_path())
        if (std::filesystem::is_directory(p / "shared/corpus/tracker/songs")) return p / "shared/corpus/tracker/songs";
    return "/work/shared/corpus/tracker/songs";
}

std::vector<Song> load_songs() {
    std::vector<Song> out;
    std::error_code ec;
    std::vector<std::filesystem::path> paths;
    // With `ec` passed, a directory that can't be opened gives an empty range instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(corpus_songs_dir(), ec)) paths.push_back(e.path());
    // Directory order is unspecified. Sorting makes a benchmark argument, which is an index into
    // this list, mean the same song from run to run while the corpus is unchanged.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        auto bytes = read_tracker_file(path);
        if (!bytes) continue;
        const auto span = as_bytes(*bytes);
        const auto ext = path.extension().string();
        Song s{path.filename().string(), {}, {}};
        // Generic because each parser answers its own type. On a failed parse it returns false
        // before touching `s`, and the file is then left out of the list.
        auto take = [&](auto r, auto fn) {
            if (!r) return false;
            s.song = fn(*r);
            s.shapes = r->sample_shapes();
            return true;
        };
        bool ok = false;
        if (ext == ".it")
            ok = take(it_parser::parse_it(span), [](const auto& f) { return explode::explode_it(f); });
        else if (ext == ".xm")
            ok = take(xm_parser::parse_xm(span), [](const auto& f) { return explode::explode_xm(f); });
        else if (ext == ".s3m")
            ok = take(s3m_parser::parse_s3m(span), [](const auto& f) { return explode::explode_s3m(f); });
        else
            ok = take(mod_parser::parse_mod(span), [](const auto& f) { return explode::explode_mod(f); });
        if (ok) out.push_back(std::move(s));
    }
    return out;
}

// Loaded once, on the first call. That call comes from `each_song` while the benchmarks are being
// registered, so the parsing is over before any timing starts.
const std::vector<Song>& songs() {
    static const std::vector<Song> loaded = load_songs();
    return loaded;
}

void BM_CutByInstrument(benchmark::State& state) {
    const Song& s = songs()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(s.name);
    // Declared outside the loop so the last cut's track count can still be reported after timing.
    std::size_t tracks = 0;
    for (auto _ : state) {
        auto merged = extract::cut(extract::TrackAxis::Instrument, s.song, s.shapes);
        tracks = merged.tracks.size();
        benchmark::DoNotOptimize(merged);
    }
    std::size_t instruments = 0;
    for (const auto& ch : s.song.channels) instruments = std::max<std::size_t>(instruments, ch.instruments.size());
    state.counters["tracks"] = static_cast<double>(tracks);
    state.counters["channels"] = static_cast<double>(s.song.channels.size());
    state.counters["most_instruments_per_channel"] = static_cast<double>(instruments);
}

void BM_TransportRows(benchmark::State& state) {
    const Song& s = songs()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(s.name);
    const auto merged = extract::cut(extract::TrackAxis::Instrument, s.song, s.shapes);
    std::vector<std::optional<vantel_dsp::song_data::SharedSong>> tracks;
    // The transport takes shared song data, so each track of the cut is copied into its own
    // object. `row_delay` is a rule of the whole song and is repeated in each.
    for (const auto& t : merged.tracks) {
        auto d = std::make_shared<vantel_dsp::song_data::SequencerPatternData>();
        d->patterns = t.patterns;
        d->sequence = t.orders;
        d->lanes = t.lanes;
        d->format = t.format;
        d->row_delay = merged.rules.row_delay;
        tracks.emplace_back(std::move(d));
    }
    vantel_dsp::song_data::TransportState transport;
    transport.reset(merged.tempo, merged.speed, tracks);
    transport.follow(tracks);
    for (auto _ : state) {
        // One iteration is one row. `transport` keeps its state between iterations, so the song
        // moves on instead of replaying the same row.
        transport.consume_pending_tick0(tracks);
        benchmark::DoNotOptimize(transport.advance_line(transport.scan_global_effects(tracks), tracks));
    }
    // The rate counter divides by elapsed time: 500,000 iterations in half a second read as
    // 1,000,000 rows per second.
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void each_song(benchmark::internal::Benchmark* b) {
    for (std::size_t i = 0; i < songs().size(); ++i) b->Arg(static_cast<int>(i));
}

BENCHMARK(BM_CutByInstrument)->Apply(each_song)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransportRows)->Apply(each_song);

}  // namespace
