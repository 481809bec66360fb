#pragma once
// The real-time engine. Whichever thread holds it coordinates the render: the device callback
// while a stream plays, the "Audio" thread while it is suspended, the main thread when rendering
// headless. With one worker the coordinator runs that worker itself; with more, every worker has
// its own thread and the coordinator only starts them, meets them and mixes down.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/engine/buffer_frames.hpp"
#include "vantel/engine/port.hpp"
#include "vantel/engine/requests.hpp"
#include "vantel/engine/run/count.hpp"
#include "vantel/engine/run/names.hpp"
#include "vantel/engine/run/worker.hpp"
#include "vantel/engine/schedule/spread.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/view_buffer.hpp"

namespace vantel::engine {

struct EngineSettings {
    count::WorkerCount threads;
    BufferFrames buffer_frames = BufferFrames::N1024;
    SyncMode sync = SyncMode::Calm;
    bool oversampling = false;
    // How long a barrier wait may last before the run fails.
    std::chrono::nanoseconds barrier_limit{std::chrono::seconds(5)};
    // `Offline` for an engine that renders headless and never serves a device.
    barrier::Pace pace = barrier::Pace::Device;
};

// The UI's side of a new engine; the engine keeps none of it.
struct EngineUi {
    std::vector<ViewEventConsumer> view_events;
    std::vector<ControlSender> controls;
    ReportConsumer reports;
    std::shared_ptr<ViewBufferPool> view_buffers;
    vantel_dsp::CallbackSize callback_size;
};

class SuspendedEngine;

class Engine final : public port::RunningEngine {
public:
    struct State;

    static std::pair<std::unique_ptr<Engine>, EngineUi> create(EngineReqReceiver requests,
                                                               const EngineSettings& settings);
    explicit Engine(std::unique_ptr<State> state);
    // Stops and joins the workers.
    ~Engine() override;

    void set_output_latency(std::chrono::nanoseconds latency) override;
    void begin_callback(Instant now, std::uint64_t carried) override;
    std::optional<StreamRequest> handle_requests() override;
    std::size_t next_sub_block_samples() override;
    std::size_t sub_block_samples() override;
    void dsp_start() override;
    void dsp_end() override;
    barrier::Outcome process(bool closing) override;
    void fill_output(std::span<float> stereo, std::size_t frames) override;
    void account_output(std::size_t start, std::size_t end) override;
    void end_callback(std::uint64_t frames) override;

    float device_rate() override;
    void set_sample_rate(float device_rate) override;
    std::unique_ptr<port::OutputOwners> output_setup() override;
    std::shared_ptr<barrier::RunState> run_state() override;
    std::variant<std::unique_ptr<port::SuspendedEngine>, barrier::Termination> suspend() override;

    barrier::Outcome outcome();
    float engine_rate() const;
    std::size_t workers() const;
    std::uint64_t generation() const;
    // How many starts each worker thread has been sent so far, in worker order; empty while the
    // engine runs its one worker itself. A crew run inline on the coordinator takes none.
    // Only the engine's tests read it: a crew run inline and one woken for every block sound the
    // same, so the starts are the one outside sign of which the engine chose, and of the block a
    // hand-off reached its new worker; the program itself has no use for the count.
    std::vector<std::uint64_t> starts_sent() const;
    // Whether the workers record the modules' readings and send their views after sub-blocks
    // (they do until told otherwise). A render has no window to show them, and its readers would
    // only fill rings nobody drains.
    void show_views(bool on);
    // Whether every step of the workers is timed (a headless render measuring its modules before
    // it spreads them over its crew). Only workers run on this thread can be: where one runs on a
    // thread of its own nothing is timed and the answer is false.
    bool time_steps(bool on);
    // What each module's steps took, in nanoseconds, since the steps were first timed; empty
    // where nothing is timed or a worker's steps were bound anew meanwhile (its positions then
    // name other modules).
    ModuleCosts step_costs() const;

private:
    friend class SuspendedEngine;
    Outcome install(std::unique_ptr<PreparedAssignment> assignment);
    Outcome render_sub_block(bool installed, std::size_t j, const RenderStart& start);

    std::unique_ptr<State> s_;
};

barrier::Outcome to_port(Outcome o);

}  // namespace vantel::engine
