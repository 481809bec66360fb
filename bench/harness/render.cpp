/*
 * Takes a project or a tracker song to a running engine and times it without an audio device. Both
 * kinds of input become a headless world and meet in one function that schedules it, ships its
 * modules, sizes them and prepares the assignment. A new engine then gets that assignment through
 * its request queue, and the render loop drives it sub-block by sub-block while hashing the
 * output. The schedule and the module sizes depend on the worker count and buffer size, so the
 * preparing and the playing step must be given the same ones.
 */
#include "render.hpp"

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/alloc_count.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel/patch/recompute.hpp"
#include "vantel/patch/tracker_install.hpp"
#include "vantel/patch/world.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/formats/import_entry.hpp"
#include "vantel_dsp/formats/import_pipeline.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel_bench {

namespace engine = vantel::engine;

// The xor comes before the multiply, as FNV-1a requires, and the multiply wraps at 64 bits. The
// state carries over between calls, so two pieces hash like the same bytes given at once.
void Fnv1a::add(const void* bytes, std::size_t n) noexcept {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; ++i) {
        h_ ^= p[i];
        h_ *= 0x100000001b3ull;
    }
}

namespace {

vantel::world::World headless_world(vantel::project::Project project) {
    vantel::world::LoadContext ctx;
    ctx.headless = true;
    return vantel::world::from_project(std::move(project), ctx);
}

Prepared prepare_world(vantel::world::World world, std::size_t workers, SubBlockPreset preset,
                       vantel::engine::BufferFrames buffer) {
    // The schedule comes first, because its owners decide how the registry ships the modules. The
    // worker count is narrowed to 8 bits here, so it must not exceed 255.
    engine::FullAssignment full =
        vantel::recompute::recompute_graph(vantel::recompute::PatchView::of(world), static_cast<std::uint8_t>(workers));
    std::vector<vantel_dsp::modules::Module> shipped = world.registry.ship(full.owners);
    Prepared out;
    out.modules = shipped.size();
    // As the engine sizes them: callbacks under any preset, with room for oversampling.
    const auto size = vantel_dsp::CallbackSize::for_compiled_presets(vantel::engine::frames(buffer), 2);
    // As the program ships them: a voice-hold writer with room for every coupling it writes, a
    // Vca at the lanes it will run with.
    std::map<vantel::engine::ModuleId, std::size_t> writes;
    // A new key starts at 0, so a module named as writer by three couplings ends at 3 and reserves
    // room for three.
    for (const auto& c : full.voice_hold_couplings) ++writes[c.writer];
    for (vantel_dsp::modules::Module& m : shipped) {
        if (auto* writer = m.voice_hold_writer())
            if (auto w = writes.find(m.id()); w != writes.end()) writer->reserve(w->second);
        if (m.as<vantel_dsp::modules::VcaPack>())
            if (auto shape = full.module_shapes.find(m.id()); shape != full.module_shapes.end())
                m.resize_lanes(shape->second);
        m.size_view(size);
        // Moves the module away, so the reserving and sizing above must be finished by now;
        // `shipped` holds only moved-from modules after the loop.
        full.arrivals.push_back(std::move(m));
    }
    full.generation = 1;
    // The engine plays these at 44.1 kHz (`engine_for`): a crew is light or not as in the window.
    full.paced_rate = 44100;
    const vantel::registry::ModuleRegistry& registry = world.registry;
    // Captures the registry by reference, so `world` has to stay alive until the assignment has
    // been prepared.
    const engine::KindLookup lookup = [&registry](engine::ModuleId id) {
        auto kind = registry.discriminant(id);
        VANTEL_ASSERT(kind.has_value(), "every scheduled module is registered");
        return *kind;
    };
    const std::vector<engine::ParamAddress> floating;
    // Consumes `full`, so the arrivals, generation and rate must all be set before this point.
    out.assignment = std::make_unique<engine::PreparedAssignment>(
        std::move(full).prepare(static_cast<std::uint8_t>(preset), floating, lookup));
    return out;
}

}  // namespace

Prepared prepare(vantel::project::Project project, std::size_t workers, SubBlockPreset preset,
                 vantel::engine::BufferFrames buffer) {
    return prepare_world(headless_world(std::move(project)), workers, preset, buffer);
}

vantel_core::Result<Prepared> prepare_song(const std::filesystem::path& song, std::size_t workers,
                                           SubBlockPreset preset, vantel::engine::BufferFrames buffer) {
    namespace import = vantel_dsp::formats::import;
    auto parsed = import::parse_tracker_file(song);
    if (!parsed) return vantel_core::err(parsed.error().message);
    vantel::world::World world = headless_world(vantel::project::Project{});
    // The imported modules are numbered from the world's next id, and a world that can give none
    // ends the import with its own message.
    auto first = world.registry.next_id();
    if (!first) return vantel_core::err(first.error().message);
    import::ImportedPatch patch =
        import::import_parsed(parsed->raw, *first, 0, 0, vantel_dsp::formats::extract::TrackAxis::Instrument,
                              import::MasterHighPass::Guarded);
    (void)vantel::world::install_imported(world, std::move(patch), true, nullptr, vantel::world::Panels::None);
    return prepare_world(std::move(world), workers, preset, buffer);
}

// Sends the watch settings and the assignment before anyone drives the engine, so both are already
// queued at the first callback. The sending ends and the UI side are handed back, since the caller
// still has to drain the reports.
EngineWithPatch engine_for(Prepared prepared, std::size_t workers, SyncMode sync, vantel::engine::BufferFrames buffer) {
    auto [tx, rx] = engine::engine_req_queue();
    engine::EngineSettings settings;
    settings.threads = engine::count::WorkerCount::of(static_cast<std::uint32_t>(workers));
    settings.buffer_frames = buffer;
    settings.sync = sync;
    auto [eng, ui] = engine::Engine::create(std::move(rx), settings);
    // No panel is open: meters and scopes keep no readings that no view will take.
    for (engine::ControlSender& c : ui.controls) {
        const bool sent = c.send(engine::WorkerMessage{engine::WorkerMessage::Watch{engine::WatchSet{}}}).ok();
        VANTEL_ASSERT(sent, "a new worker takes control messages");
    }
    // A default-made Prepared has no assignment; the engine then starts with nothing queued.
    if (prepared.assignment) {
        const bool sent = tx.send(engine::EngineReq{engine::EngineReq::Assign{std::move(prepared.assignment)}}).ok();
        VANTEL_ASSERT(sent, "a new engine takes its first assignment");
    }
    return EngineWithPatch{std::move(eng), std::move(tx), std::move(ui)};
}

RenderFigures render(Prepared prepared, std::size_t workers, SyncMode sync, double seconds, double warmup) {
    const std::size_t kCallback = vantel::engine::frames(kRenderCallback);
    constexpr double kRate = 44100.0;
    EngineWithPatch e = engine_for(std::move(prepared), workers, sync, kRenderCallback);
    e.engine->set_sample_rate(static_cast<float>(kRate));
    e.engine->set_output_latency(std::chrono::nanoseconds{0});

    // Interleaved stereo, so 2 * 256 = 512 floats: room for a sub-block as long as the whole
    // callback.
    std::vector<float> block(2 * kCallback);
    Fnv1a hash;
    auto callback = [&] {
        e.engine->begin_callback(std::chrono::steady_clock::now(), 0);
        std::size_t done = 0;
        while (done < kCallback) {
            // Requests are taken before every sub-block, which is how the assignment queued by
            // engine_for gets in ahead of the first one.
            if (e.engine->handle_requests()) vantel_core::fatal("a headless render receives no stream requests");
            // True for the sub-block that completes the callback. With sub-blocks of 64 samples
            // and 192 done, 256 - 192 <= 64 marks the fourth as closing.
            const bool closing = kCallback - done <= e.engine->next_sub_block_samples();
            e.engine->dsp_start();
            if (e.engine->process(closing)) vantel_core::fatal("the render ended early");
            // Asked after process, because the fill, the hash and the progress must all use the
            // length of the sub-block just computed.
            const std::size_t n = e.engine->sub_block_samples();
            e.engine->fill_output(std::span<float>(block.data(), 2 * n), n);
            e.engine->dsp_end();
            e.engine->account_output(0, n);
            // Only the floats just filled are hashed. As the hash runs on from call to call, it
            // does not depend on how the callback was divided.
            hash.add(block.data(), 2 * n * sizeof(float));
            done += n;
        }
        e.engine->end_callback(kCallback);
        // The reports would pile up unread; a UI drains them between callbacks.
        while (e.ui.reports.pop()) {}
    };
    const auto callbacks = [&](double s) { return render_frames(s) / kCallback; };

    // Marks the rendering thread so that the count of marked threads and workers further down
    // includes it.
    vantel_test_support::count_this_thread(true);
    for (std::size_t i = 0, n = callbacks(warmup); i < n; ++i) callback();
    const std::size_t timed = callbacks(seconds);
    RenderFigures f;
    {
        // Made after the warm-up so that start-up allocations stay out, and read before the block
        // ends.
        const vantel_test_support::AllocationCount count(vantel_test_support::CountedThreads::MarkedAndWorkers);
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < timed; ++i) callback();
        const auto t1 = std::chrono::steady_clock::now();
        // Frees count as well, so one allocation that is released again adds 2.
        f.allocs = count.allocations() + count.frees();
        f.wall = std::chrono::duration<double>(t1 - t0).count();
    }
    f.seconds = static_cast<double>(timed * kCallback) / kRate;
    f.hash = hash.value();
    f.rss_mb = resident_mb();
    return f;
}

// Rounds to the nearest whole callback: 0.25 s is 11025 frames or 43.07 callbacks, which gives 43
// * 256 = 11008. A time below half a callback gives 0.
std::size_t render_frames(double seconds) {
    const std::size_t callback = vantel::engine::frames(kRenderCallback);
    return static_cast<std::size_t>(seconds * 44100.0 / static_cast<double>(callback) + 0.5) * callback;
}

// Reads the first word of each line as a key until it meets the resident size, given in kB: 51200
// becomes 50.0. Answers 0 where the file cannot be opened or has no such line.
double resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0.0;
            status >> kb;
            return kb / 1024.0;
        }
        // Drops the rest of the line, so that its values are not read as keys.
        status.ignore(1 << 12, '\n');
    }
    return 0.0;
}

}  // namespace vantel_bench
