// vantel-bench: renders the standard patches through the engine and prints one line of figures
// per worker count; `idle` plays a patch on SDL's dummy device and measures the CPU it takes.
#include <cxxabi.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "harness/patches.hpp"
#include "harness/reference.hpp"
#include "harness/render.hpp"
#include "support/alloc_count.hpp"
#include "support/generated_songs.hpp"
#include "vantel/app/logging.hpp"
#include "vantel/audio/owner.hpp"
#include "vantel_core/chan/channel.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/thread.hpp"
#include "vantel_dsp/module/lane_tally.hpp"

namespace {

using namespace vantel_bench;
using vantel::engine::SubBlockPreset;
using vantel::engine::SyncMode;

// Printed below the sentence of a failed parse. The `songs` and `lanes` forms never reach parse
// when complete, since main picks them out first.
constexpr const char* kUsage =
    "usage: vantel-bench PATCH SIZE [--threads 1,2,4,8] [--preset 64|128|256] [--seconds S] [--reference]\n"
    "       vantel-bench idle SIZE --threads N --seconds S\n"
    "       vantel-bench songs DIR   (writes the import benchmark's generated songs into DIR)\n"
    "       vantel-bench lanes SECONDS SONG...   (lanes computed and published sounding, one worker)\n"
    "patches: sines N, poly V, fx V, feedback M; idle 0 plays an empty patch, idle N plays sines N\n";

// What a bare patch and size run with: four renders of 5 s, on 1, 2, 4 and 8 workers. Idle takes
// exactly one worker count, so it cannot run on these defaults.
struct Options {
    PatchChoice patch{PatchName::Sines, 0};
    std::vector<std::size_t> threads{1, 2, 4, 8};
    // Kept as a number of samples because the result lines print it; preset_of turns it into the
    // engine's enum.
    std::size_t preset = 64;
    double seconds = 5.0;
    bool reference = false;
};

// The whole text has to be the number: "12x" stops before the end and answers nothing. So do an
// empty text, a value too large for T and, for unsigned types, a minus sign.
template <class T>
std::optional<T> number(std::string_view s) {
    T v{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Answers either complete options or one sentence for the user. Rules that join several options
// are checked after the loop, because the options may come in any order.
std::variant<Options, std::string> parse(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() < 2) return std::string("Give a patch and its size.");
    Options o;
    const auto size = number<std::uint32_t>(args[1]);
    if (!size) return "The size \"" + std::string(args[1]) + "\" is not a whole number.";
    if (auto e = check_patch(args[0], *size, o.patch)) return *e;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--reference") {
            o.reference = true;
            continue;
        }
        if (a != "--threads" && a != "--preset" && a != "--seconds")
            return "There is no option \"" + std::string(a) + "\".";
        if (i + 1 >= args.size()) return "The option " + std::string(a) + " needs a value.";
        // Takes the value together with its option, so the loop's own step then moves past both.
        const std::string_view v = args[++i];
        if (a == "--threads") {
            // A given list replaces the defaults, and a second --threads replaces the first.
            o.threads.clear();
            // The bound includes the end of the text, so a trailing comma is read as an empty last
            // number and refused. For "1,8" the position goes 0, 2, 4, and 4 is past the length of
            // 3, which ends the loop.
            for (std::size_t at = 0; at <= v.size();) {
                // Without a further comma, find answers the largest size_t, and the minimum turns
                // that into the end of the text.
                const std::size_t comma = std::min(v.find(',', at), v.size());
                const auto n = number<std::size_t>(v.substr(at, comma - at));
                // Repeated counts are accepted, so "1,1" renders twice, which shows how much two
                // runs differ.
                if (!n || *n < 1 || *n > 16)
                    return "The worker counts \"" + std::string(v) +
                           "\" must be numbers from 1 to 16, separated by commas.";
                o.threads.push_back(*n);
                at = comma + 1;
            }
        } else if (a == "--preset") {
            const auto n = number<std::size_t>(v);
            if (!n || (*n != 64 && *n != 128 && *n != 256)) return std::string("The preset must be 64, 128 or 256.");
            o.preset = *n;
        } else {
            const auto s = number<double>(v);
            // The number reader accepts "nan", which would pass both range comparisons, so
            // finiteness is tested first.
            if (!s || !std::isfinite(*s) || *s <= 0.0 || *s > 3600.0)
                return std::string("The seconds must be a number above 0 and at most 3600.");
            o.seconds = *s;
        }
    }
    if (o.reference && o.patch.name != PatchName::Sines)
        return std::string("Only the sines patch has a reference loop.");
    // The default list has four counts, so idle without --threads is refused here too; run_idle
    // reads only the front of the list.
    if (o.patch.name == PatchName::Idle && o.threads.size() != 1)
        return std::string("The idle patch runs with one worker count at a time.");
    return o;
}

// Everything but 64 and 128 becomes 256, which relies on parse having let only the three sizes
// through.
SubBlockPreset preset_of(std::size_t samples) {
    return samples == 64    ? SubBlockPreset::Samples64
           : samples == 128 ? SubBlockPreset::Samples128
                            : SubBlockPreset::Samples256;
}

// The figures shared by renders and reference, whose line puts a word where the worker count goes.
// `rt` is audio time over wall time: 5 s rendered in 0.5 s gives 10.00, and values above 1 are
// faster than real time.
std::string head(const Options& o, std::string_view threads, double seconds, double wall) {
    return fmt::format("patch={} size={} threads={} preset={} seconds={:.3f} wall={:.3f} rt={:.2f}",
                       patch_label(o.patch.name), o.patch.size, threads, o.preset, seconds, wall, seconds / wall);
}

// Time spent per module and sample frame: 1 s for 100 modules over 5 s of audio is 1e9 / (100 * 5
// * 44100), about 45.35 ns. An empty patch answers 0 instead of dividing by zero.
double ns_per_module_sample(double wall, std::size_t modules, double seconds) {
    return modules == 0 ? 0.0 : wall * 1e9 / (static_cast<double>(modules) * seconds * 44100.0);
}

int run_renders(const Options& o) {
    // A warm-up long enough for every lazily grown store to reach its size.
    const double warmup = 0.25;
    const vantel::project::Project project = of(o.patch);
    for (std::size_t workers : o.threads) {
        // The project is passed by value, so each worker count starts from a fresh copy of the
        // same patch.
        Prepared p = prepare(project, workers, preset_of(o.preset), kRenderCallback);
        // Read now, because the next statement moves `p` into the render.
        const std::size_t modules = p.modules;
        const RenderFigures f = render(std::move(p), workers, SyncMode::Calm, o.seconds, warmup);
        fmt::print("{} ns_per_module_sample={:.2f} rss_mb={:.1f} allocs={} hash={:016x}\n",
                   head(o, std::to_string(workers), f.seconds, f.wall),
                   ns_per_module_sample(f.wall, modules, f.seconds), f.rss_mb, f.allocs, f.hash);
        // Shows each line as soon as its render is done, even when the output goes to a pipe or a
        // file.
        std::fflush(stdout);
    }
    if (o.reference) {
        // Given the same length and warm-up as the renders, so both hashes cover the same number
        // of frames and can be compared.
        const ReferenceFigures r = reference_sines(o.patch.size, o.seconds, warmup);
        fmt::print("{} ns_per_module_sample={:.2f} rss_mb={:.1f} allocs=0 hash={:016x}\n",
                   head(o, "reference", r.seconds, r.wall), ns_per_module_sample(r.wall, r.modules, r.seconds),
                   resident_mb(), r.hash);
    }
    return 0;
}

// User and system time of all threads of the process together, so with several workers it can grow
// faster than the wall clock.
double cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

std::string_view sync_label(SyncMode s) {
    return s == SyncMode::Blocking ? "Blocking" : s == SyncMode::Calm ? "Calm" : "Anxious";
}

// Plays the patch once in each sync mode, with a new engine, channel and device owner every time.
// A device that does not start ends the whole run, while a failure reported during play only sets
// the exit status and lets the next mode go on.
int run_idle(const Options& o) {
    // One constant serves the preparation, the engine and the device, so the modules are sized for
    // the callbacks they will get.
    constexpr vantel::engine::BufferFrames kIdleBuffer = vantel::engine::BufferFrames::N512;
    using namespace std::chrono_literals;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::size_t workers = o.threads.front();
    int status = 0;
    for (SyncMode sync : {SyncMode::Blocking, SyncMode::Calm, SyncMode::Anxious}) {
        Prepared p = prepare(of(o.patch), workers, preset_of(o.preset), kIdleBuffer);
        const std::size_t modules = p.modules;
        EngineWithPatch e = engine_for(std::move(p), workers, sync, kIdleBuffer);
        auto [tx, rx] = vantel_core::chan::channel<vantel::audio::runtime::AudioOutcome>();
        // Shared ownership makes the callback below copyable and keeps the sender alive for as
        // long as a copy of that callback exists.
        auto sender = std::make_shared<decltype(tx)>(std::move(tx));
        vantel::audio::AudioOwner owner = vantel::audio::AudioOwner::start(
            std::move(e.engine), kIdleBuffer,
            [sender](vantel::audio::runtime::AudioOutcome out) { (void)sender->send(std::move(out)); });
        // A timeout and a first outcome other than Resumed are treated alike, as a device that did
        // not start.
        auto first = rx.recv_timeout(5s);
        if (!first.ok() ||
            !std::holds_alternative<vantel::audio::runtime::AudioOutcome::Resumed>(first.value().value)) {
            fmt::print(stderr, "The dummy audio device did not start.\n");
            owner.request_stop();
            return 1;
        }
        std::uint64_t frames = 0;
        double rate = 0.0;
        // Each callback's processing time, for the median and the slow tail: the mean hides the
        // callbacks that come too late. Room is made before the measure, which counts allocations.
        std::vector<std::int64_t> busy;
        // Callbacks of 512 frames at 44.1 kHz come about 86 times a second, so 400 entries a
        // second leave ample room: 5 s reserve 3024.
        busy.reserve(static_cast<std::size_t>(o.seconds * 400.0) + 1024);
        bool measuring = false;
        // Empties the report queue and keeps only the callback timings. A busy time is stored only
        // while measuring and below the reserved capacity, because growing the list would add
        // allocations to the count.
        auto drain = [&] {
            while (auto r = e.ui.reports.pop())
                if (auto* t = std::get_if<vantel::engine::EngineReport::CallbackTiming>(&r->report)) {
                    frames += t->frames;
                    rate = t->sample_rate;
                    if (measuring && busy.size() < busy.capacity()) busy.push_back(t->busy.count());
                }
        };
        // The first callbacks start the workers; the measure begins once they run.
        std::this_thread::sleep_for(200ms);
        // Drains the start-up reports before the frame count is reset; in the other order they
        // would be counted as measured playing.
        drain();
        frames = 0;
        measuring = true;
        // Optional so that the count can start here and be ended by reset() before the shutdown,
        // while its figures outlive it.
        std::optional<vantel_test_support::AllocationCount> count;
        count.emplace(vantel_test_support::CountedThreads::MarkedAndWorkers);
        // Covers the whole process, so the polling of this thread every 20 ms is part of the CPU
        // figure.
        const double cpu0 = cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        const auto until = t0 + std::chrono::duration<double>(o.seconds);
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
            drain();
            owner.poll();
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = cpu_seconds() - cpu0;
        // Must be read before reset(), which destroys the counter.
        const std::uint64_t allocs = count->allocations() + count->frees();
        count.reset();
        measuring = false;
        owner.request_stop();
        // Polling and draining go on while the owner stops, but only up to the deadline, so a
        // device that never finishes cannot hang the run here.
        const auto deadline = std::chrono::steady_clock::now() + vantel::audio::kShutdownDeadline;
        while (!owner.is_finished() && std::chrono::steady_clock::now() < deadline) {
            owner.poll();
            drain();
            std::this_thread::sleep_for(1ms);
        }
        // Seconds of audio by the device's own reports: 220500 frames at 44100 are 5.0. The rate
        // stays 0 when no timing arrived, and the time played is then 0.
        const double played = rate > 0.0 ? static_cast<double>(frames) / rate : 0.0;
        std::sort(busy.begin(), busy.end());
        // Needs the sorted list. The index is cut down to a whole number: with 430 entries, 0.9 *
        // 429 = 386.1 picks entry 386. An empty list answers 0.
        const auto busy_us = [&](double q) {
            return busy.empty()
                       ? 0.0
                       : static_cast<double>(busy[static_cast<std::size_t>(q * static_cast<double>(busy.size() - 1))]) /
                             1000.0;
        };
        // The time per module sample is taken from CPU time here, not wall time as in the renders.
        // With nothing played, 1 s stands in so that the division has a divisor. The output is not
        // hashed, hence the dash.
        fmt::print(
            "patch=idle size={} threads={} preset={} seconds={:.3f} wall={:.3f} rt={:.2f} "
            "ns_per_module_sample={:.2f} rss_mb={:.1f} allocs={} hash=- sync={} cpu={:.3f} "
            "busy_p50_us={:.0f} busy_p90_us={:.0f}\n",
            o.patch.size, workers, o.preset, played, wall, played / wall,
            ns_per_module_sample(cpu, modules, played > 0.0 ? played : 1.0), resident_mb(), allocs, sync_label(sync),
            cpu / wall, busy_us(0.5), busy_us(0.9));
        std::fflush(stdout);
        // The Resumed outcome was already taken from the channel, so another one waiting here is
        // treated as a failure.
        if (rx.try_recv().ok()) {
            fmt::print(stderr, "The audio runtime reported a failure while playing.\n");
            status = 1;
        }
    }
    return status;
}

// The import benchmark's songs, written as files for the players to read.
int write_songs(const std::filesystem::path& folder) {
    // With an error code, a folder that cannot be made gives a sentence and status 1 instead of an
    // exception, which main would not catch. A folder that already exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        fmt::print(stderr, "The folder {} cannot be made: {}\n", folder.string(), ec.message());
        return 1;
    }
    for (const auto& [name, recipe] : vantel_test::songs::benchmark_set()) {
        const std::filesystem::path file = folder / (name + "." + vantel_test::songs::extension(recipe.format));
        std::ofstream out(file, std::ios::binary);
        const std::string bytes = vantel_test::songs::song(recipe);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Also catches a file that did not open, because the stream stays in its failed state
        // through the write.
        if (!out) {
            fmt::print(stderr, "The song {} could not be written.\n", file.string());
            return 1;
        }
    }
    return 0;
}

// The counts kind by kind, most lanes computed first, named as the compiler spells the type.
void print_kinds(double seconds) {
    namespace tally = vantel_dsp::module::lane_tally;
    // One printed line. Both figures are averages per sample frame: a count of 441000 over 10 s
    // gives 441000 / (10 * 44100) = 1.0.
    struct Row {
        std::string name;
        double computed = 0.0;
        double sounding = 0.0;
    };
    std::vector<Row> rows;
    // Limited to the table's length, so the loop stays inside `kinds` even if the counter runs
    // past it.
    const std::size_t n = std::min(tally::kinds_named.load(), tally::MAX_KINDS);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& k = tally::kinds[i];
        const double computed = static_cast<double>(k.counts.computed.load()) / (seconds * 44100.0);
        // Drops kinds that computed nothing in this song, including those named while an earlier
        // song was rendered, as their counts are reset to 0.
        if (computed <= 0.0) continue;
        int status = 0;
        // The readable name comes in a malloc buffer that the caller must free. It is copied into
        // the string first; on failure the raw name is used, and freeing a null pointer does
        // nothing.
        char* readable = abi::__cxa_demangle(k.name.load(), nullptr, nullptr, &status);
        std::string name = status == 0 && readable ? readable : k.name.load();
        std::free(readable);
        // The kind's own name, without its namespaces.
        if (const auto cut = name.rfind("::"); cut != std::string::npos && name.find('<') == std::string::npos)
            name = name.substr(cut + 2);
        rows.push_back(
            {std::move(name), computed, static_cast<double>(k.counts.sounding.load()) / (seconds * 44100.0)});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.computed > b.computed; });
    for (const auto& r : rows)
        fmt::print("  kind={} lanes_computed={:.1f} lanes_sounding={:.1f}\n", r.name, r.computed, r.sounding);
}

// Each song rendered for `seconds` on one worker with the module blocks counted: the lanes they
// computed against those they published as sounding.
int count_lanes(double seconds, const std::vector<std::filesystem::path>& songs) {
    namespace tally = vantel_dsp::module::lane_tally;
    int status = 0;
    for (const auto& song : songs) {
        auto prepared = prepare_song(song, 1, SubBlockPreset::Samples64, kRenderCallback);
        if (!prepared) {
            // A song the import refuses has no lanes to count; the others still do.
            fmt::print("song={} refused: {}\n", song.filename().string(), prepared.error().message);
            status = 1;
            continue;
        }
        // The counters are global and only add up, so they go back to 0 before each song;
        // otherwise a song's figures would include those before it.
        tally::counts.computed = 0;
        tally::counts.sounding = 0;
        for (auto& k : tally::kinds) {
            k.counts.computed = 0;
            k.counts.sounding = 0;
        }
        // Switched on only around the render. The warm-up is 0 because counting covers all of it,
        // while the averages divide by `seconds` alone.
        tally::counting = true;
        (void)render(std::move(prepared).value(), 1, SyncMode::Calm, seconds, 0.0);
        tally::counting = false;
        const double computed = static_cast<double>(tally::counts.computed.load());
        const double sounding = static_cast<double>(tally::counts.sounding.load());
        fmt::print("song={} lanes_computed={:.0f} lanes_sounding={:.0f} sounding/computed={:.3f}\n",
                   song.filename().string(), computed / (seconds * 44100.0), sounding / (seconds * 44100.0),
                   computed > 0.0 ? sounding / computed : 0.0);
        print_kinds(seconds);
        std::fflush(stdout);
    }
    return status;
}

}  // namespace

// Exits with 2 for arguments that cannot be used, 101 for a fatal error while running, and
// otherwise with the status of the command that ran.
int main(int argc, char** argv) {
    vantel_core::name_current_thread("main");
    // Tested before parse, because "songs DIR" has the shape of a patch and its size and parse
    // would refuse the folder as a number.
    if (argc == 3 && std::string_view(argv[1]) == "songs") return write_songs(argv[2]);
    // Needs at least one song; with fewer arguments the words fall through to parse, which knows
    // no patch called lanes.
    if (argc >= 4 && std::string_view(argv[1]) == "lanes") {
        const auto seconds = number<double>(argv[2]);
        // Written as a negated comparison so that NaN is refused too, since comparing it with
        // anything is false. Infinity fails the upper bound.
        if (!seconds || !(*seconds > 0.0) || *seconds > 3600.0) {
            fmt::print(stderr, "The seconds must be a number above 0 and at most 3600.\n");
            return 2;
        }
        vantel::logging::start();
        try {
            return count_lanes(*seconds, std::vector<std::filesystem::path>(argv + 3, argv + argc));
        } catch (const vantel_core::FatalError& e) {
            fmt::print(stderr, "The benchmark failed: {}\n", e.what());
            return 101;
        }
    }
    auto parsed = parse(argc, argv);
    if (auto* e = std::get_if<std::string>(&parsed)) {
        fmt::print(stderr, "{}\n{}", *e, kUsage);
        return 2;
    }
    // Refers into `parsed`, which lives until main returns, so the options stay valid for the
    // whole run.
    const Options& o = std::get<Options>(parsed);
    // As the program starts its logging: the log targets exist before any render thread logs.
    vantel::logging::start();
    try {
        return o.patch.name == PatchName::Idle ? run_idle(o) : run_renders(o);
    } catch (const vantel_core::FatalError& e) {
        fmt::print(stderr, "The benchmark failed: {}\n", e.what());
        return 101;
    }
}
