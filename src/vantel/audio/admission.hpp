#pragma once
// The UI's gate between graph dispatch and device transitions: while a reconfiguration it asked
// for is not carried out, no graph goes out and control writes wait here, to follow the next
// assignment.
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/engine/buffer_frames.hpp"
#include "vantel/engine/run/count.hpp"
#include "vantel/engine/stream_request.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel::audio::runtime {

struct AudioOutcome;

// A write held back, with the world generation current when it was made.
using HeldWrite = std::pair<std::uint64_t, vantel_dsp::WorkerMessage>;

struct AdmissionState {
    struct Open {};
    struct Pending {
        std::vector<HeldWrite> pending_writes;
        engine::TransitionId transition;
        engine::BufferFrames buffer = engine::BufferFrames::N64;
        engine::count::WorkerCount workers;
    };
    struct Closed : Pending {};
    struct Rejected : Pending {};
    struct Applied : Pending {};
    std::variant<Open, Closed, Rejected, Applied> v;
};

class AudioAdmission {
public:
    void close(engine::TransitionId transition, engine::BufferFrames buffer, engine::count::WorkerCount workers);
    // Whether the audio side has caught up with what the UI asked for.
    bool applied(std::optional<engine::TransitionId> transition);
    void rejected(std::optional<engine::TransitionId> transition, engine::BufferFrames buffer,
                  engine::count::WorkerCount workers);
    // The held writes when the transition has been applied; nothing when open.
    std::optional<std::vector<HeldWrite>> dispatched();

    // False when the outcome is of a stream older than the newest one seen (and must be
    // ignored); otherwise the stream becomes the newest.
    bool admit_stream(engine::StreamId stream);
    // One audio outcome as the UI receives it: an outcome of an older stream is dropped, a
    // resumption applies its transition, a suspension rejects it under the worker count in
    // force, a notice leaves the gate alone.
    void outcome(const AudioOutcome& outcome, engine::count::WorkerCount in_force);

    bool is_open() const noexcept { return std::holds_alternative<AdmissionState::Open>(state_.v); }
    // Closed or Rejected: graphs and watch flushes wait.
    bool holds_graphs() const noexcept;
    // Where the parameter router appends its writes while not open; null when open.
    std::vector<HeldWrite>* hold_back() noexcept;

    const AdmissionState& state() const noexcept { return state_; }
    std::optional<engine::StreamId> newest_stream() const noexcept { return newest_stream_; }

private:
    std::optional<engine::StreamId> newest_stream_;
    AdmissionState state_;
};

}  // namespace vantel::audio::runtime
