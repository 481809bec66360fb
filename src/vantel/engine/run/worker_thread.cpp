#include "vantel/engine/run/worker_thread.hpp"

#include <chrono>
#include <exception>
#include <string>
#include <system_error>

#include "vantel/crash/crash.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"
#include "vantel_core/priority.hpp"
#include "vantel_core/thread.hpp"

namespace vantel::engine {

namespace {

// A render's view events are read by nobody while it runs: its handler is not pumped, so a ring
// of the device run's size (some 420 KB a worker) would only be filled and left.
constexpr std::size_t kOfflineViewEvents = 64;

}  // namespace

PreparedOwner WorkerOwner::prepare(std::size_t index, std::shared_ptr<RunState> run_state,
                                   std::shared_ptr<BufferPool> pool, std::shared_ptr<ViewBufferPool> view_buffers,
                                   Bin bin) {
    auto [signal_tx, signal_rx] = vantel_core::chan::channel<WorkerSignal>();
    auto [views_tx, views_rx] = run_state->offline()
                                    ? vantel_core::chan::ring<vantel_dsp::ViewEvent>(kOfflineViewEvents)
                                    : vantel_dsp::ViewEventRing::make();
    auto [control_tx, control_rx] = vantel_core::chan::channel<WorkerMessage>();
    VANTEL_ASSERT(control_rx.try_recv().error() == vantel_core::chan::RecvError::Empty,
                  "new control queues are unpublished during preparation");
    Worker worker(index, std::move(run_state), std::move(pool), std::move(view_buffers), std::move(bin),
                  std::move(views_tx));
    return PreparedOwner{WorkerOwner{std::move(worker), std::move(signal_rx), std::move(control_rx)},
                         std::move(signal_tx), std::move(control_tx), std::move(views_rx)};
}

void WorkerOwner::prepare_resume(std::shared_ptr<RunState> run_state, std::optional<RenderRole> role) {
    worker.run_state = std::move(run_state);
    worker.render_role = std::move(role);
}

void WorkerOwner::apply_retained_signals(std::shared_ptr<RunState> run_state) {
    worker.run_state = std::move(run_state);
    worker.render_role.reset();
    if (auto t = worker.apply_signals(signals))
        vantel_core::fatal(std::string("failed retained DSP cannot resume: ") + std::string(barrier::name(*t)));
}

namespace {

using vantel_core::Overload;

bool dormant(const Worker& w) { return !w.render_role || w.render_role->is_dormant(); }

bool lends(const Worker& w) { return w.render_role && w.render_role->is_lent(); }

void run_body(WorkerOwner& owner, SyncStrategy& sync, Barrier& crew, RunState& run,
              std::atomic<WorkerOwner*>* lend_slot) {
    Worker& worker = owner.worker;
    const RenderRole no_role = RenderRole::dormant();
    if (lend_slot) lend_slot->store(&owner, std::memory_order_release);
    sync.prepare();
    if (crew.wait(run)) return;
    // While lent, the coordinator runs this worker's blocks and serves its control queue: the
    // thread touches nothing of the worker until the next start hands it back.
    bool lent = false;
    // After the last sub-block of a device buffer no start comes for a buffer's length.
    bool buffer_ended = false;
    for (;;) {
        if (run.check()) return;
        auto start = lent ? sync.lent_phase(run)
                          : sync.calm_phase(
                                owner.control, [&](WorkerMessage m) { worker.apply_control(std::move(m)); },
                                worker.render_role ? *worker.render_role : no_role, run, !buffer_ended);
        buffer_ended = false;
        if (!start) {
            run.end(Termination::Stopped);
            return;
        }
        const bool go_on = std::visit(
            Overload{[&](WorkerStart::Stop&) {
                         worker.end_view_run();
                         return false;
                     },
                     [&](WorkerStart::Output& o) {
                         // Told of a sound device: from now on the crew's hand-offs pace a
                         // stream, so the thread takes the priority the device's thread takes.
                         (void)vantel_core::prefer_realtime_scheduling();
                         sync.configure_output(o.setup);
                         Barrier participant = std::move(o.participant);
                         return !participant.wait(run);
                     },
                     [&](auto& render) {
                         constexpr bool all = std::is_same_v<std::decay_t<decltype(render)>, WorkerStart::RenderAll>;
                         worker.begin(render.start);
                         buffer_ended = render.start.buffer_ends;
                         if (worker.apply_signals(owner.signals, &owner.control)) return false;
                         if (dormant(worker)) {
                             VANTEL_ASSERT(all, "a dormant worker cannot receive a render start");
                             VANTEL_ASSERT(worker.population.size() == 0 && worker.tasks.empty(),
                                           "a dormant worker has no modules or tasks");
                         }
                         if (worker.run_block(owner.control)) return false;
                         // A worker about to be lent finishes before it arrives: once the
                         // barrier completes the coordinator may run the next block itself.
                         const bool lend = lends(worker) && lend_slot != nullptr;
                         if (!all && run.offline()) {
                             // A headless render paces no device: nothing is gained by waiting
                             // for the crew before the next start, which comes only once the
                             // crew has arrived, and a worker parked there costs a wake-up.
                             worker.finish_block();
                             return !worker.render_role->arrive(run);
                         }
                         if (lend) worker.finish_block();
                         const Outcome met = all ? crew.wait(run) : worker.render_role->wait(run);
                         if (met) return false;
                         if (!lend) worker.finish_block();
                         lent = lend;
                         return true;
                     }},
            start->start);
        if (!go_on) return;
    }
}

}  // namespace

WorkerOwner worker_loop(WorkerOwner owner, SyncStrategy sync, Barrier crew, std::shared_ptr<RunState> run_state,
                        std::atomic<WorkerOwner*>* lend_slot) {
    try {
        run_body(owner, sync, crew, *run_state, lend_slot);
    } catch (const vantel_core::FatalError&) {
        // The fatal hook has written its report already; the run ends and the owner goes home.
        run_state->end(Termination::Failed);
    } catch (const std::exception&) {
        run_state->end(Termination::Failed);
    }
    return owner;
}

WorkerThread WorkerThread::spawn(WorkerOwner owner, SyncMode mode, double interval, Barrier crew) {
    auto [start_tx, start_rx] = vantel_core::chan::bounded1<WorkerStart>();
    SyncStrategy sync = SyncStrategy::spawn(mode, std::move(start_rx), interval);
    auto slot = std::make_unique<std::optional<WorkerOwner>>();
    std::optional<WorkerOwner>* out = slot.get();
    auto run_state = owner.worker.run_state;
    const std::string name = "Worker-" + std::to_string(owner.worker.index);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto lend_slot = std::make_unique<std::atomic<WorkerOwner*>>(nullptr);
    std::atomic<WorkerOwner*>* lend = lend_slot.get();
    try {
        std::thread handle = vantel_core::spawn_named(name, [owner = std::move(owner), sync = std::move(sync),
                                                             crew = std::move(crew), run_state = std::move(run_state),
                                                             out, finished, lend]() mutable {
            struct Mark {
                std::atomic<bool>& flag;
                ~Mark() { flag.store(true, std::memory_order_release); }
            } mark{*finished};
            out->emplace(worker_loop(std::move(owner), std::move(sync), std::move(crew), std::move(run_state), lend));
        });
        return WorkerThread(std::move(start_tx), std::move(handle), std::move(slot), std::move(finished),
                            std::move(lend_slot));
    } catch (const std::system_error& e) {
        vantel_core::fatal(std::string("DSP worker thread could not start: ") + e.what());
    }
}

WorkerThread::~WorkerThread() {
    if (handle_.joinable()) {
        if (start_.is_closed() == false) start_.close();
        handle_.join();
    }
}

bool WorkerThread::try_start(WorkerStart start) {
    if (!start_.try_send(std::move(start)).ok()) return false;
    ++starts_sent_;
    return true;
}

WorkerOwner& WorkerThread::lent_owner() const {
    WorkerOwner* owner = lend_ ? lend_->load(std::memory_order_acquire) : nullptr;
    VANTEL_ASSERT(owner != nullptr, "a lent worker has published its owner");
    return *owner;
}

WorkerOwner WorkerThread::join() {
    handle_.join();
    if (!slot_ || !slot_->has_value()) crash::fatal("DSP worker escaped its owned failure boundary");
    WorkerOwner owner = std::move(**slot_);
    slot_->reset();
    return owner;
}

}  // namespace vantel::engine
