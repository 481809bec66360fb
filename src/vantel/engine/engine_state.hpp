#pragma once
// The engine record itself, shared by the running engine, its request drain and the suspended
// engine. Nothing outside the engine's own files includes this.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vantel/engine/engine.hpp"
#include "vantel/engine/requests.hpp"
#include "vantel/engine/run/crew.hpp"
#include "vantel/engine/run/garbage.hpp"
#include "vantel/engine/run/output_stage.hpp"
#include "vantel/engine/schedule/barrier.hpp"
#include "vantel/engine/stream_request.hpp"
#include "vantel_dsp/view_buffer.hpp"

namespace vantel::engine {

struct Engine::State {
    // Assignment state.
    std::optional<ModuleId> output_module;
    std::optional<RailSocket> output_socket;
    EngineReqReceiver requests;
    std::optional<PendingAssignment> pending;
    std::vector<SignalSender> signals;
    std::vector<std::shared_ptr<VoiceHoldCell>> cells;
    garbage::Bin bin;
    Crew crew;
    OwnerMap owners;
    std::uint64_t generation = 0;
    // While suspended: the inline order of the installed schedule's render group, for the group
    // that resumption prepares (empty: threaded).
    std::vector<std::size_t> inline_order;

    // Timing and reports.
    std::chrono::nanoseconds busy{0};
    Instant base{};
    std::uint32_t count = 0;
    std::chrono::nanoseconds busy_total{0};
    std::chrono::nanoseconds callback_total{0};
    std::uint64_t frames_total = 0;
    Instant window_start{};
    std::optional<Instant> callback_start;
    std::optional<Instant> callback_end;  // when the last callback ended
    // This callback began within a start poll of the last one's end (a device that asks for
    // several buffers in a row, a benchmark's loop): its workers keep polling past a buffer's end.
    bool callbacks_abut = false;
    std::optional<Instant> dsp_started;
    ReportProducer reports;
    std::shared_ptr<RunState> run;
    std::shared_ptr<BufferPool> pool;
    vantel_dsp::CallbackSize callback_size;
    std::shared_ptr<ViewBufferPool> view_buffers;

    // Output.
    output::OutputStage output;
    float device_rate = 0.0f;
    float engine_rate = 0.0f;
    float period = 0.0f;
    SyncMode sync = SyncMode::Calm;
    std::uint32_t buffer_frames = 1024;
    std::chrono::nanoseconds barrier_limit{std::chrono::seconds(5)};
    // Every run state the engine makes waits at this pace.
    barrier::Pace pace = barrier::Pace::Device;
    // Whether sub-blocks record readings and send views: not for a render, which nothing shows.
    bool views = true;
    // The expected time between two starts in seconds, handed to every worker thread spawned.
    double interval = 1024.0 / 44100.0;

    State(EngineReqReceiver receiver, garbage::Bin own_bin, ReportProducer report_tx, bool oversampling,
          bool callback = true)
        : requests(std::move(receiver)),
          bin(std::move(own_bin)),
          reports(std::move(report_tx)),
          output(oversampling, callback) {}

    Outcome check() { return run->check(); }
    void end(Termination t) { run->end(t); }
    // Takes the inline order of the group leaving with the threads, for the group resumption
    // prepares.
    void keep_inline_order(std::optional<RenderGroup>& group) {
        inline_order.clear();
        if (group) std::swap(inline_order, group->inline_order);
    }
    std::size_t installed_samples() const { return preset_samples(pool->preset()); }
    void set_rates(float device);
    void send_sample_rate();
};

// One request; answers the stream request that ends the drain.
std::optional<StreamRequest> handle_request(Engine::State& s, EngineReq request);

}  // namespace vantel::engine
