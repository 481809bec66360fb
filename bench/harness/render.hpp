#pragma once
// A patch taken the whole way a user's project goes: world, schedule, prepared assignment,
// engine, and the headless render loop the offline renderer runs.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "vantel/engine/engine.hpp"
#include "vantel/files/project.hpp"
#include "vantel_core/result.hpp"

namespace vantel_bench {

using vantel::engine::SubBlockPreset;
using vantel::engine::SyncMode;

// FNV-1a over 64 bits.
class Fnv1a {
public:
    void add(const void* bytes, std::size_t n) noexcept;
    std::uint64_t value() const noexcept { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

struct Prepared {
    std::unique_ptr<vantel::engine::PreparedAssignment> assignment;
    // Modules that run in the engine.
    std::size_t modules = 0;
};

// The project's schedule for `workers` workers, with its modules sized for callbacks of
// `buffer` frames, as the engine receives it.
Prepared prepare(vantel::project::Project project, std::size_t workers, SubBlockPreset preset,
                 vantel::engine::BufferFrames buffer);

// A tracker song imported as the headless program imports it (along the instrument axis, the
// master's guarded high-pass) and scheduled as `prepare` schedules a project; a song that does not
// import answers its reader's sentence.
vantel_core::Result<Prepared> prepare_song(const std::filesystem::path& song, std::size_t workers,
                                           SubBlockPreset preset, vantel::engine::BufferFrames buffer);

struct RenderFigures {
    double seconds = 0.0;  // rendered after the warm-up
    double wall = 0.0;     // wall seconds of that part
    std::uint64_t allocs = 0;
    std::uint64_t hash = 0;  // of every output sample, warm-up included
    double rss_mb = 0.0;
};

// Renders `seconds` of the prepared patch at 44.1 kHz after a warm-up of `warmup` seconds.
// The patch must have been prepared for callbacks of kRenderCallback frames.
inline constexpr vantel::engine::BufferFrames kRenderCallback = vantel::engine::BufferFrames::N256;
RenderFigures render(Prepared prepared, std::size_t workers, SyncMode sync, double seconds, double warmup);
// The frames `render` plays for `seconds`: whole callbacks of kRenderCallback frames at 44.1 kHz.
std::size_t render_frames(double seconds);

// The engine for a real device: the assignment is waiting in its request queue.
struct EngineWithPatch {
    std::unique_ptr<vantel::engine::Engine> engine;
    vantel::engine::EngineReqSender requests;
    vantel::engine::EngineUi ui;
};
EngineWithPatch engine_for(Prepared prepared, std::size_t workers, SyncMode sync, vantel::engine::BufferFrames buffer);

// Resident memory of the process now, in MiB.
double resident_mb();

}  // namespace vantel_bench
