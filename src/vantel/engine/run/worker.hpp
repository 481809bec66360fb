#pragma once
// One DSP worker: the modules it holds, its ramps and task list, and what it does between two
// sub-blocks (drain its signals, install an assignment, exchanging modules with its peers) and
// during one (drain its control writes, advance its ramps, run its tasks).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vantel/engine/run/kind_payloads.hpp"
#include "vantel/engine/run/names.hpp"
#include "vantel/engine/run/ramps.hpp"
#include "vantel/engine/schedule/assignment.hpp"
#include "vantel/engine/schedule/tasks.hpp"
#include "vantel_core/chan/channel.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::engine {

// What every render start carries.
struct RenderStart {
    Instant block_start{};
    Instant run_start{};
    Instant reading_start{};
    std::chrono::nanoseconds device_block{0};
    float sample_period = 0.0f;
    std::uint8_t views = 0;  // 0 no display work, 1 record readings, 2 record and send
    // The last sub-block of a device buffer whose callbacks come apart: the next start comes
    // with the next buffer, so a worker parks at once after it instead of polling for a start.
    bool buffer_ends = false;
};

struct WorkerSignal {
    struct Control {
        WorkerMessage message;
    };
    struct CordCoef {
        CordId cord;
        float coef = 0.0f;
    };
    // The payloads of run/kind_payloads.hpp, as the UI's request carried them.
    struct Sample {
        VANTEL_ENGINE_SAMPLE_PAYLOAD
    };
    struct SlotConfig {
        VANTEL_ENGINE_SLOT_CONFIG_PAYLOAD
    };
    struct PatternData {
        VANTEL_ENGINE_PATTERN_DATA_PAYLOAD
    };
    struct SongData {
        SongDataOp op;
    };
    struct Retire {
        std::vector<ModuleId> ids;
    };
    struct SampleRate {
        float rate = 0.0f;
    };
    struct Install {
        std::unique_ptr<WorkerAssignment> assignment;
    };
    std::variant<Control, CordCoef, Sample, SlotConfig, PatternData, SongData, Retire, SampleRate, Install> signal;
};

using SignalSender = vantel_core::chan::Sender<WorkerSignal>;
using SignalReceiver = vantel_core::chan::Receiver<WorkerSignal>;
using ControlSender = vantel_core::chan::Sender<WorkerMessage>;
using ControlReceiver = vantel_core::chan::Receiver<WorkerMessage>;

// Applies one control message; hands it back when its module is not in `population`.
std::optional<WorkerMessage> apply_worker_message(WorkerMessage message, Population& population,
                                                  WorkerSmoother& smoother, Bin& bin);

// Hands one song-data operation to its target when the caller holds it and it consumes song
// data; whatever comes back, or the whole operation, is retired.
void apply_song_data_op(Module* target, SongDataOp op, Bin& bin);

struct Worker {
    Worker(std::size_t index, std::shared_ptr<RunState> run_state, std::shared_ptr<BufferPool> pool,
           std::shared_ptr<ViewBufferPool> view_buffers, Bin bin, ViewEventProducer view_events);
    Worker(Worker&&) noexcept = default;
    Worker& operator=(Worker&&) noexcept = default;

    // Room for control writes that wait for their module; beyond it the list grows.
    static constexpr std::size_t kDeferredRoom = 256;

    WorkerSmoother smoother;
    Population population;
    std::vector<WorkerMessage> deferred;
    std::vector<WorkerTasks> tasks;
    // The loop's compact view of `tasks`, bound with it.
    TaskSteps steps;
    Bin bin;
    RenderStart start;
    std::shared_ptr<RunState> run_state;
    std::shared_ptr<BufferPool> pool;
    ViewEventProducer view_events;
    std::shared_ptr<ViewBufferPool> view_buffers;
    std::size_t index = 0;
    std::optional<RenderRole> render_role;
    // The step at which a block run with `stop_at_waits` stopped, waiting for a socket another
    // worker has not published yet; none between blocks.
    std::optional<std::size_t> paused_at;
    // While a headless render measures its modules: the nanoseconds each step has taken, by its
    // position in `steps`, for the steps bound at `bound` (others bound since leave the reading
    // void: `bound` is cleared).
    struct StepClock {
        std::vector<std::uint64_t> ns;
        const TaskStep* bound = nullptr;
    };
    std::optional<StepClock> step_clock;

    // Drains the signal queue. With `control` given, the control writes already queued are
    // applied before an installation, so that a write queued for a module that is about to move
    // to another worker still reaches it.
    Outcome apply_signals(SignalReceiver& signals, ControlReceiver* control = nullptr);
    // Runs the sub-block's tasks. With `stop_at_waits` (a worker run on the coordinator among
    // others) a wait for a socket not yet published stops the block at that step instead of
    // waiting (`paused_at`), and the next call goes on from there without draining control again.
    Outcome run_block(ControlReceiver& control, bool stop_at_waits = false);
    void begin(const RenderStart& next);
    void finish_block();
    void end_view_run();

    // Applies a control message or keeps it for the module's arrival.
    void apply_control(WorkerMessage message);
    void handle(WorkerSignal signal);
    Outcome install(std::unique_ptr<WorkerAssignment> assignment);

private:
    // How a block's steps ended: `stopped` at a wait (paused, or the run's end), with the
    // outcome to answer; otherwise every step ran.
    struct StepsEnd {
        bool stopped = false;
        Outcome outcome;
    };
    // What a block's loop may take from the steps as they were bound: nothing (`Checked`: each
    // module is found by its position and its kind asked), each step's member (`Bound`), or
    // that too and that no step marks a socket ready (`Unmarked`: no other worker waits for one).
    enum class StepsForm : std::uint8_t { Checked, Bound, Unmarked };
    template <std::size_t N>
    Outcome run_tasks(RampStorage<N>& ramps, bool stop_at_waits);
    template <std::size_t N, StepsForm FORM>
    StepsEnd run_in_form(RampStorage<N>& ramps, std::size_t first, bool stop_at_waits, bool ramping);
    template <std::size_t N, bool PREFETCH, bool RAMPING, StepsForm FORM>
    StepsEnd run_steps(RampStorage<N>& ramps, std::size_t first, std::size_t last, bool stop_at_waits);
    // The steps one at a time, each timed into `step_clock`.
    template <std::size_t N, StepsForm FORM>
    StepsEnd run_timed(RampStorage<N>& ramps, std::size_t first, bool stop_at_waits, bool ramping);
    // Finds every clear's site in the pool as its tables stand.
    void find_sites();
    void drain_control(ControlReceiver& control);
    void send_views();
};

// Keeps a feedback group's state over an installation when the loop itself did not change.
void carry_over_feedback(std::vector<WorkerTasks>& tasks, std::vector<std::pair<ModuleId, SCCStruct>>& history);

// Whether another worker has published the socket in this sub-block.
bool socket_ready(const BufferPool& pool, RailSocket socket);
// The wait of a headless render for another worker's socket: a poll for `poll`, then asleep on
// the socket's flag until its writer marks it; the run's end if it ends first.
Outcome wait_parking(const BufferPool& pool, RailSocket socket, RunState& run, std::chrono::nanoseconds poll);

}  // namespace vantel::engine
