#pragma once
// A worker's owner record, and the "Worker-{n}" thread that runs it: wait for a start, apply
// the signals, run the tasks, meet the other workers, do the display work, wait again. The
// owner moves into the thread and comes back when the thread is joined.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

#include "vantel/engine/run/names.hpp"
#include "vantel/engine/run/realtime.hpp"
#include "vantel/engine/run/sync.hpp"
#include "vantel/engine/run/worker.hpp"
#include "vantel_core/chan/channel.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::engine {

using realtime::RealtimeSetup;

struct WorkerStart {
    struct Stop {};
    struct Output {
        RealtimeSetup setup;
        Barrier participant;
    };
    struct Render {
        RenderStart start;
    };
    struct RenderAll {
        RenderStart start;
    };
    std::variant<Stop, Output, Render, RenderAll> start;
};

using StartSender = vantel_core::chan::OneSender<WorkerStart>;
using StartReceiver = vantel_core::chan::OneReceiver<WorkerStart>;

struct PreparedOwner;

struct WorkerOwner {
    Worker worker;
    SignalReceiver signals;
    ControlReceiver control;

    static PreparedOwner prepare(std::size_t index, std::shared_ptr<RunState> run_state,
                                 std::shared_ptr<BufferPool> pool, std::shared_ptr<ViewBufferPool> view_buffers,
                                 Bin bin);
    void prepare_resume(std::shared_ptr<RunState> run_state, std::optional<RenderRole> role);
    void apply_retained_signals(std::shared_ptr<RunState> run_state);
};

// A new owner and the three ends that stay with its maker.
struct PreparedOwner {
    WorkerOwner owner;
    SignalSender signals;
    ControlSender control;
    ViewEventConsumer views;
};

// How a worker thread waits for its next start between sub-blocks.
using SyncStrategy = sync::SyncStrategy<WorkerStart>;

class WorkerThread {
public:
    // Starts "Worker-{index}". `interval` is the expected time between two starts in seconds.
    static WorkerThread spawn(WorkerOwner owner, SyncMode mode, double interval, Barrier crew);

    WorkerThread(WorkerThread&&) noexcept = default;
    WorkerThread& operator=(WorkerThread&&) noexcept = default;
    ~WorkerThread();

    // The coordinator's start: never waits; a start still waiting there hands the new one back.
    bool try_start(WorkerStart start);
    // Closing the start channel ends the thread's run as stopped.
    void close_starts() { start_.close(); }
    // How many starts `try_start` has delivered.
    std::uint64_t starts_sent() const noexcept { return starts_sent_; }
    // Another sending handle on the same start channel.
    StartSender start_sender() const { return start_; }
    // Whether the thread body has returned, so that a join would not block.
    bool finished() const noexcept { return finished_ && finished_->load(std::memory_order_acquire); }
    // Joins; a thread whose body ended without handing its owner back ends the program.
    WorkerOwner join();
    // The thread's owner, for the coordinator to run inline while the thread has lent itself
    // (after a block under a lent render role, until the next start).
    WorkerOwner& lent_owner() const;

private:
    WorkerThread(StartSender start, std::thread handle, std::unique_ptr<std::optional<WorkerOwner>> slot,
                 std::shared_ptr<std::atomic<bool>> finished, std::unique_ptr<std::atomic<WorkerOwner*>> lend)
        : start_(std::move(start)),
          handle_(std::move(handle)),
          slot_(std::move(slot)),
          finished_(std::move(finished)),
          lend_(std::move(lend)) {}

    StartSender start_;
    std::thread handle_;
    std::unique_ptr<std::optional<WorkerOwner>> slot_;
    std::shared_ptr<std::atomic<bool>> finished_;
    std::unique_ptr<std::atomic<WorkerOwner*>> lend_;
    std::uint64_t starts_sent_ = 0;
};

// The thread body: runs until a stop, a closed start channel or the end of the run, catches a
// fatal assertion raised on the way (ending the run as failed), and hands the owner back. With
// `lend_slot` it publishes its owner there and lends itself after each block of a lent role.
WorkerOwner worker_loop(WorkerOwner owner, SyncStrategy sync, Barrier crew, std::shared_ptr<RunState> run_state,
                        std::atomic<WorkerOwner*>* lend_slot = nullptr);

}  // namespace vantel::engine
