/*
 * Renders audio in fixed-size sub-blocks with a crew of workers and hands their stereo mixdown to
 * the output stage. The crew is Solo (one worker on the calling thread), Threaded (helpers met at
 * barriers, some of whose workers may be lent back to the caller), or Vacant once stopped or
 * suspended. The device rate has to be set before begin_callback; process then renders sub-blocks,
 * fill_output passes them on and end_callback reports timing and level. A pending assignment takes
 * effect at the start of process, never inside a sub-block. An Outcome is empty while the run goes
 * on and holds a Termination once it has ended, so callers return early on a set one.
 */
#include "vantel/engine/engine.hpp"

#include <fmt/format.h>

#include <cmath>
#include <span>
#include <string>

#include "vantel/engine/engine_state.hpp"
#include "vantel/engine/run/sync.hpp"
#include "vantel/engine/suspended.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/overload.hpp"
#include "vantel_core/thread.hpp"

namespace vantel::engine {

using namespace std::chrono;

namespace {

using vantel_core::Overload;

// A signed 64-bit nanosecond count ends near 9.22e9 seconds, hence the bound. The cast drops the
// fraction: 64 samples at 44100 Hz become 1451247 ns.
nanoseconds seconds_to_duration(double s) {
    VANTEL_ASSERT(std::isfinite(s) && s >= 0.0 && s < 9.2e9, "overflow when multiplying duration by scalar");
    return duration_cast<nanoseconds>(duration<double>(s));
}

constexpr std::size_t kOfflineViewBuffers = 16;
constexpr std::size_t kOfflineValueSlots = 64;
constexpr std::size_t kOfflineModuleSlots = 64;
constexpr std::size_t kOfflineReserve = 16;

// Same limit as seconds_to_duration, for single-precision input. The value is widened before the
// cast, so the conversion to nanoseconds adds no further float rounding.
nanoseconds float_seconds(float s) {
    VANTEL_ASSERT(std::isfinite(s) && s >= 0.0f && s < 9.2e9f,
                  "cannot convert float seconds to Duration: value is negative or too big");
    return duration_cast<nanoseconds>(duration<double>(static_cast<double>(s)));
}

}  // namespace

barrier::Outcome to_port(Outcome o) { return o; }

// --- state helpers ----------------------------------------------------------------------------

void Engine::State::set_rates(float device) {
    device_rate = device;
    engine_rate = device * (output.oversampling() ? 2.0f : 1.0f);
    period = 1.0f / engine_rate;
}

// Workers get the engine rate, not the device rate, so set_rates comes first. A refused send is
// ignored here.
void Engine::State::send_sample_rate() {
    for (SignalSender& s : signals) (void)s.send(WorkerSignal{WorkerSignal::SampleRate{engine_rate}});
}

// --- construction -----------------------------------------------------------------------------

std::pair<std::unique_ptr<Engine>, EngineUi> Engine::create(EngineReqReceiver requests,
                                                            const EngineSettings& settings) {
    // The callback's periodic DSP line must not be the first use of its log target: interning a
    // target allocates.
    (void)vantel_core::log::target_named("vantel::engine");
    // With n workers there are n + 1 garbage bins and n + 1 barrier shares, the extra one being
    // the engine's. Four workers make five of each: bin 0 stays with the engine and worker i takes
    // bin i + 1.
    const std::size_t n = settings.threads.count();
    const std::uint32_t f = engine::frames(settings.buffer_frames);
    auto pool = std::make_shared<BufferPool>();
    auto run = RunState::prepare(settings.pace);
    const vantel_dsp::CallbackSize callback_size = vantel_dsp::CallbackSize::for_compiled_presets(f, 2);
    const std::size_t kept_callbacks = callback_size.buffers_in_flight();
    // A render's readings go to nobody while it runs (its handler is not pumped): a few buffers
    // stand in for the hundreds a device run keeps in flight, which it would only lend and lose.
    const bool offline = run->offline();
    auto view_buffers =
        ViewBufferPool::with_room(offline ? kOfflineViewBuffers : 256 * kept_callbacks,
                                  offline ? kOfflineViewBuffers : 16 * kept_callbacks, 2 * callback_size.samples);
    barrier::PreparedRendezvous rendezvous = Barrier::prepare(n + 1, settings.barrier_limit);
    // The coordinator's share is taken before the helpers' shares, and the engine waits on it
    // below once the helpers have been spawned.
    std::optional<Barrier> coordinator = rendezvous.take();
    VANTEL_ASSERT(coordinator.has_value(), "the installation coordinator contributes");
    // A render retires a few values (mostly the assignments it installs) and drops every bin at
    // its end: the device run's rings and reserves (some 250 KB a bin) would only be faulted in
    // and freed. A backlog grows past its reserve when it must.
    garbage::CollectorSettings collecting;
    if (offline) {
        collecting.value_slots = kOfflineValueSlots;
        collecting.module_slots = kOfflineModuleSlots;
        collecting.value_reserve = kOfflineReserve;
        collecting.module_reserve = kOfflineReserve;
    }
    std::vector<garbage::Bin> bins = garbage::collector(n + 1, collecting);
    VANTEL_ASSERT(!bins.empty(), "the engine's own bin");

    // The workers are spawned first: the rest of the engine is made while they start.
    auto [report_tx, report_rx] = vantel_core::chan::ring<EngineReport>(kReportRoom);
    EngineUi ui{{}, {}, std::move(report_rx), view_buffers, callback_size};
    // No device rate has been passed in yet, so the callback interval is worked out at 44100 Hz:
    // 512 frames give about 11.6 ms. It goes to the worker threads and is kept in the state.
    const double interval = static_cast<double>(f) / 44100.0;
    std::vector<SignalSender> signals;
    std::optional<WorkerOwner> kept;
    std::vector<WorkerThread> threads;
    for (std::size_t i = 0; i < n; ++i) {
        VANTEL_ASSERT(i + 1 < bins.size(), "a bin for every worker");
        PreparedOwner p = WorkerOwner::prepare(i, run, pool, view_buffers, std::move(bins[i + 1]));
        signals.push_back(std::move(p.signals));
        ui.controls.push_back(std::move(p.control));
        ui.view_events.push_back(std::move(p.views));
        // A single worker gets no thread: its owner is kept and runs on the caller's thread as the
        // Solo crew. From two workers on, each gets its own thread and barrier share.
        if (n >= 2) {
            std::optional<Barrier> participant = rendezvous.take();
            VANTEL_ASSERT(participant.has_value(), "every helper has a prepared installation participant");
            threads.push_back(
                WorkerThread::spawn(std::move(p.owner), settings.sync, interval, std::move(*participant)));
        } else {
            kept.emplace(std::move(p.owner));
        }
    }

    auto s = std::make_unique<State>(std::move(requests), std::move(bins.front()), std::move(report_tx),
                                     settings.oversampling, !offline);
    s->pool = pool;
    s->run = run;
    s->callback_size = callback_size;
    s->view_buffers = view_buffers;
    s->sync = settings.sync;
    s->buffer_frames = f;
    s->barrier_limit = settings.barrier_limit;
    s->pace = settings.pace;
    s->interval = interval;
    s->signals = std::move(signals);
    // Blocks until each helper has reached the barrier, so no caller gets an engine whose threads
    // are still preparing. A set Outcome here means the run ended during start-up.
    if (!threads.empty() && coordinator->wait(*run))
        vantel_core::fatal("helpers prepare before the engine is published");

    s->base = steady_clock::now();
    s->window_start = steady_clock::now();
    if (kept && !threads.empty())
        vantel_core::fatal("internal error: entered unreachable code: production caller execution has one worker");
    if (kept)
        s->crew.crew = Crew::Solo{std::move(*kept)};
    else
        s->crew.crew = Crew::Threaded{std::move(threads), std::nullopt, std::move(*coordinator)};
    return {std::make_unique<Engine>(std::move(s)), std::move(ui)};
}

Engine::Engine(std::unique_ptr<State> state) : s_(std::move(state)) {}

// After a successful suspend() the state has moved away and nothing is left to do. Otherwise the
// run is ended, and threaded helpers are asked to stop and then joined before their handles go.
Engine::~Engine() {
    if (!s_) return;
    State& s = *s_;
    std::visit(Overload{[](Crew::Vacant&) {}, [&](Crew::Solo&) { s.end(Termination::Stopped); },
                        [&](Crew::Threaded& t) {
                            for (WorkerThread& w : t.threads) {
                                if (w.try_start(WorkerStart{WorkerStart::Stop{}})) continue;
                                // A refused stop: either a start is still unread, or the thread
                                // is gone already.
                                if (!s.check()) s.end(Termination::Failed);
                            }
                            // Comes before the join, so a helper that looks at the run state finds
                            // it ended. The owners handed back by the join are destroyed on this
                            // thread.
                            s.end(Termination::Stopped);
                            for (WorkerOwner& o : Crew::join(t.threads)) (void)o;
                        }},
               s.crew.crew);
    s.crew.crew = Crew::Vacant{};
}

// --- callbacks --------------------------------------------------------------------------------

void Engine::show_views(bool on) { s_->views = on; }

namespace {

// The workers the coordinator runs itself, or none where any of the crew's lists runs on a thread
// of its own: only those may be timed from here.
std::vector<Worker*> workers_run_here(Crew& crew) {
    std::vector<Worker*> here;
    if (auto* solo = std::get_if<Crew::Solo>(&crew.crew)) {
        here.push_back(&solo->owner.worker);
    } else if (auto* t = std::get_if<Crew::Threaded>(&crew.crew)) {
        // Three cases give an empty list: workers not lent yet (as right after an install), no
        // render group, or a group with a coordinated worker, where other lists run on their own
        // threads at the same time.
        if (!t->lent || !t->render_group || t->render_group->coordinated) return {};
        for (std::size_t w : t->render_group->lenders()) here.push_back(&t->threads[w].lent_owner().worker);
    }
    return here;
}

}  // namespace

// Returns whether timing is now on. Switching on fails with false when no worker runs on this
// thread; switching off resets the clocks of the workers found here and also returns false.
bool Engine::time_steps(bool on) {
    const std::vector<Worker*> here = workers_run_here(s_->crew);
    if (on && here.empty()) return false;
    for (Worker* w : here) {
        if (!on) {
            w->step_clock.reset();
            continue;
        }
        Worker::StepClock& clock = w->step_clock.emplace();
        // One counter per step, matched by index in step_costs(). Starting again replaces an
        // earlier clock, so its totals begin at zero.
        clock.ns.assign(w->steps.steps.size(), 0);
        clock.bound = w->steps.steps.data();
    }
    return on;
}

// Sums the timed nanoseconds by module. A module with several steps gets their total; steps that
// are neither module nor feedback steps are left out.
ModuleCosts Engine::step_costs() const {
    ModuleCosts costs;
    for (const Worker* w : workers_run_here(s_->crew)) {
        // One worker without a bound clock voids the whole answer, so a caller gets either costs
        // for all the workers run here or an empty result, not a partial sum.
        if (!w->step_clock || !w->step_clock->bound) return {};
        const Worker::StepClock& clock = *w->step_clock;
        for (std::size_t t = 0; t < clock.ns.size(); ++t) {
            const TaskStep& step = w->steps.steps[t];
            if (step.op == TaskStep::Op::Module) {
                costs[step.module] += clock.ns[t];
            } else if (step.op == TaskStep::Op::Feedback && step.index < w->tasks.size()) {
                // A loop's members are one element wherever the spread puts it: the first
                // carries the whole group's time.
                const auto* group = std::get_if<WorkerTasks::Feedback>(&w->tasks[step.index].task);
                // If a loop of modules A and B took 900 ns, A is charged 900 and B gets nothing
                // from this step.
                if (group && !group->group.members.empty()) costs[group->group.members.front()] += clock.ns[t];
            }
        }
    }
    return costs;
}

void Engine::set_output_latency(nanoseconds latency) {
    // A negative latency is reported as zero.
    if (latency < nanoseconds(0)) latency = nanoseconds(0);
    (void)s_->reports.push(EngineReport{EngineReport::Latency{latency}});
}

// Opens a callback and sets the time origin for its sub-blocks. `carried` counts samples already
// rendered but not yet delivered, so the first new sub-block starts that much after `now`: 32
// carried samples at 48000 Hz move the base by 666666 ns. The carry has to be shorter than one
// sub-block.
void Engine::begin_callback(Instant now, std::uint64_t carried) {
    State& s = *s_;
    VANTEL_ASSERT(carried < s.installed_samples(), "carry is shorter than one sub-block");
    VANTEL_ASSERT(s.device_rate > 0.0f, "configure the device rate before a callback");
    s.base = now + seconds_to_duration(static_cast<double>(carried) / static_cast<double>(s.device_rate));
    s.count = 0;
    s.callback_start = now;
    // True when this callback starts less than kStartPoll after the previous one ended. The first
    // callback has no predecessor and counts as not abutting. process() uses this to decide
    // whether a buffer end is marked for the workers.
    s.callbacks_abut = s.callback_end && now - *s.callback_end < sync::kStartPoll;
    s.busy = nanoseconds(0);
}

// Handles queued requests in order until the queue yields no more or one of them produces a stream
// request for the caller. In the second case the rest stay queued, so the caller has to call again
// to drain them.
std::optional<StreamRequest> Engine::handle_requests() {
    for (;;) {
        auto got = s_->requests.try_recv();
        if (!got.ok()) return std::nullopt;
        if (auto r = handle_request(*s_, std::move(got).value())) return r;
    }
}

// The size the next process() call will render. A pending assignment is installed at the start of
// that call, so its preset already counts here, while sub_block_samples() still gives the
// installed size.
std::size_t Engine::next_sub_block_samples() {
    if (s_->pending) return preset_samples(s_->pending->preset());
    return s_->installed_samples();
}

std::size_t Engine::sub_block_samples() { return s_->installed_samples(); }

void Engine::dsp_start() { s_->dsp_started = steady_clock::now(); }

// Adds the time since dsp_start() to this callback's busy total, so several start and end pairs in
// one callback add up. Without a matching start it does nothing. begin_callback() clears the
// total.
void Engine::dsp_end() {
    if (!s_->dsp_started) return;
    const nanoseconds spent = steady_clock::now() - *s_->dsp_started;
    VANTEL_ASSERT(s_->busy.count() <= std::numeric_limits<std::int64_t>::max() - spent.count(),
                  "overflow when adding durations");
    s_->busy += spent;
    s_->dsp_started.reset();
}

float Engine::device_rate() { return s_->device_rate; }
float Engine::engine_rate() const { return s_->engine_rate; }
std::uint64_t Engine::generation() const { return s_->generation; }
std::size_t Engine::workers() const { return s_->signals.size(); }

// One count per worker thread, in worker order; empty for a crew without threads.
std::vector<std::uint64_t> Engine::starts_sent() const {
    std::vector<std::uint64_t> out;
    if (const auto* t = std::get_if<Crew::Threaded>(&s_->crew.crew))
        for (const WorkerThread& w : t->threads) out.push_back(w.starts_sent());
    return out;
}

// The rates are set first because the message to the workers carries the engine rate derived from
// them.
void Engine::set_sample_rate(float device) {
    s_->set_rates(device);
    s_->send_sample_rate();
}

std::shared_ptr<barrier::RunState> Engine::run_state() { return s_->run; }

barrier::Outcome Engine::outcome() { return to_port(s_->check()); }

// --- rendering --------------------------------------------------------------------------------

Outcome Engine::install(std::unique_ptr<PreparedAssignment> owned) {
    State& s = *s_;
    PreparedAssignment& a = *owned;
    s.output_module = a.output_module;
    s.output_socket = a.mixdown_source;
    s.pool->exchange(a.storage);
    // Sent before the Install messages on the same senders, so each worker's queue holds the
    // removals ahead of its new assignment.
    if (!a.removed.empty())
        for (SignalSender& tx : s.signals) (void)tx.send(WorkerSignal{WorkerSignal::Retire{a.removed}});
    for (Module& m : a.arrivals) {
        auto it = a.owners.find(m.id());
        // An arrival needs an owner entry that names an existing worker; otherwise the module
        // would have nowhere to run.
        if (it == a.owners.end() || it->second >= a.workers.size())
            vantel_core::fatal(fmt::format("{} arrived with an assignment that does not place it", m.id().value));
        // An arriving module was in no worker when earlier rate messages went out, so it gets the
        // current engine rate here, before it is moved into its worker's population.
        m.set_sample_rate(s.engine_rate);
        a.workers[it->second]->population.push(std::move(m));
    }
    // The modules have been moved out; clearing drops the empty shells before the assignment is
    // retired.
    a.arrivals.clear();
    VANTEL_ASSERT(a.workers.size() == s.signals.size(), "every worker receives the prepared install");
    for (std::size_t w = 0; w < a.workers.size(); ++w) {
        auto sent = s.signals[w].send(WorkerSignal{WorkerSignal::Install{std::move(a.workers[w])}});
        if (!sent.ok()) {
            // Workers earlier in the loop may already hold their part while this one does not. The
            // crew would disagree about the schedule, so the whole run ends instead of rendering
            // on.
            s.end(Termination::Failed);
            // What could not be delivered still leaves through the "Garbage" thread.
            s.bin.retire(garbage::GarbageKind::Assignment, std::move(owned));
            s.bin.flush();
            return Termination::Failed;
        }
    }
    if (auto* t = std::get_if<Crew::Threaded>(&s.crew.crew)) {
        VANTEL_ASSERT(a.render_group.has_value(), "a threaded assignment prepares its render group");
        // The new group comes in and the old one leaves with the retired assignment.
        std::swap(t->render_group, a.render_group);
        // The lent workers take their installations from the start that follows.
        t->lent = false;
    }
    std::swap(s.owners, a.owners);
    std::swap(s.cells, a.voice_hold_cells);
    s.bin.retire(garbage::GarbageKind::Assignment, std::move(owned));
    s.bin.flush();
    return std::nullopt;
}

namespace {

// One sub-block of a worker run on the coordinator's thread: the solo crew's, or a lent worker
// of a threaded crew. Control messages queued since the last block are applied first.
// A block that stopped at a wait (`Worker::paused_at`) goes on from there at the next call;
// with `stop_at_waits` false the block waits there for the socket, as on the worker's own thread.
Outcome render_inline(Engine::State& s, WorkerOwner& owner, const RenderStart& start, bool stop_at_waits = true) {
    Worker& worker = owner.worker;
    // A paused block has already taken its control messages, begin and signals. Repeating them
    // would restart it, so a resumed call goes straight to run_block.
    if (!worker.paused_at) {
        for (;;) {
            // Checked before each message, so a long queue does not delay the end of the run.
            if (auto t = s.check()) return t;
            auto got = owner.control.try_recv();
            if (!got.ok()) break;
            worker.apply_control(std::move(got).value());
        }
        worker.begin(start);
        // Signals carry the Install sent by Engine::install. An inline worker has to take them
        // before run_block, or it would render this block with its former schedule.
        if (auto t = worker.apply_signals(owner.signals)) return t;
    }
    if (auto t = worker.run_block(owner.control, stop_at_waits)) return t;
    // A paused block is not done yet; the later call that completes it also finishes it.
    if (!worker.paused_at) worker.finish_block();
    return std::nullopt;
}

// The lent workers' blocks in their order. Where the workers wait on each other both ways (a
// headless render runs such a crew inline too) a block stops at a socket not yet published and
// goes on in a later round, once the worker that publishes it has run that far.
Outcome render_lenders(Engine::State& s, Crew::Threaded& t, std::span<const std::size_t> lenders,
                       const RenderStart& start) {
    // Say worker 0 pauses on a socket of worker 1. Round 0 starts both and worker 1 completes;
    // round 1 resumes only worker 0, which can now finish. If both still stand at the same pause
    // after round 1, no further round could help and the run fails.
    for (std::size_t round = 0;; ++round) {
        bool waiting = false;
        bool moved = false;
        for (std::size_t w : lenders) {
            WorkerOwner& owner = t.threads[w].lent_owner();
            const std::optional<std::size_t> before = owner.worker.paused_at;
            // After round 0 a worker without a pause has finished its block; calling it again
            // would render the block twice.
            if (round > 0 && !before) continue;
            if (auto o = render_inline(s, owner, start)) return o;
            // Progress means a block was started, finished, or paused at another place than
            // before.
            moved = moved || !before || owner.worker.paused_at != before;
            waiting = waiting || owner.worker.paused_at.has_value();
        }
        if (!waiting) return std::nullopt;
        if (!moved) {
            // Every block left waits for another: the crew cannot finish this sub-block.
            s.end(Termination::Failed);
            return Termination::Failed;
        }
    }
}

}  // namespace

// Renders one run of a sub-block with whichever crew is installed; `j` is the run's index within
// the sub-block. The pool reset and the publishing of the cells come before any worker starts,
// since the workers then run against both.
Outcome Engine::render_sub_block(bool installed, std::size_t j, const RenderStart& start) {
    State& s = *s_;
    s.pool->reset();
    for (const auto& cell : s.cells) cell->publish();
    return std::visit(
        Overload{[&](Crew::Threaded& t) -> Outcome {
                     const std::span<const std::size_t> lenders =
                         t.render_group ? t.render_group->lenders() : std::span<const std::size_t>{};
                     // The first run after an install starts every thread, even those without
                     // useful work, and meets them at the barrier of the whole crew, so that each
                     // one takes its new assignment. With oversampling, the second run (j == 1)
                     // already follows the normal path below.
                     if (j == 0 && installed) {
                         for (WorkerThread& w : t.threads)
                             if (!w.try_start(WorkerStart{WorkerStart::RenderAll{start}})) {
                                 s.end(Termination::Failed);
                                 return Termination::Failed;
                             }
                         const Outcome met = t.crew_barrier.wait(*s.run);
                         // An unset Outcome means the barrier was passed. Only then may the
                         // coordinator touch the lent workers, so `lent` stays false after a
                         // termination.
                         if (!met) t.lent = !lenders.empty();
                         return met;
                     }
                     // With no group or no useful worker there is nothing to render, and just the
                     // run state is reported.
                     if (!t.render_group || !t.render_group->useful) return s.check();
                     const std::optional<std::size_t> coordinated = t.render_group->coordinated;
                     if (t.lent && !coordinated) {
                         // No start, no barrier, no spin: in a topological order a wait always finds
                         // its socket published by a worker run before in this sub-block, and in a
                         // headless render's order for a cycle a block stops at the wait instead.
                         return render_lenders(s, t, lenders, start);
                     }
                     // A lent coordinated worker is skipped because this thread runs it below;
                     // before it is lent it gets a start like the others. These starts have to go
                     // out before the inline block, which waits for sockets the threads publish.
                     for (std::size_t w : *t.render_group->useful)
                         if ((!t.lent || w != coordinated) &&
                             !t.threads[w].try_start(WorkerStart{WorkerStart::Render{start}})) {
                             s.end(Termination::Failed);
                             return Termination::Failed;
                         }
                     // The coordinated worker's blocks wait for the threaded workers' sockets in
                     // place: the crew's lists keep the depth order, so every wait is met.
                     if (t.lent)
                         if (auto o = render_inline(s, t.threads[*coordinated].lent_owner(), start, false)) return o;
                     const Outcome met = t.render_group->wait(*s.run);
                     if (!met) t.lent = !lenders.empty();
                     return met;
                 },
                 [&](Crew::Solo& solo) -> Outcome { return render_inline(s, solo.owner, start); },
                 [&](Crew::Vacant&) -> Outcome {
                     vantel_core::fatal("internal error: entered unreachable code: a stopped engine cannot render");
                 }},
        s.crew.crew);
}

// Renders one sub-block, after installing a pending assignment if there is one. `closing` says
// that the caller takes this as the last sub-block of its buffer. A set result means the run has
// ended.
barrier::Outcome Engine::process(bool closing) {
    State& s = *s_;
    if (auto t = s.check()) return to_port(t);
    s.bin.flush();
    bool installed = false;
    if (s.pending) {
        const std::size_t next = preset_samples(s.pending->preset());
        const std::size_t current = s.installed_samples();
        if (next != current) {
            // Sub-block times are base plus count times the block length, so a new length would
            // shift them. The finished blocks are folded into the base at the old length first:
            // three blocks of 64 at 48000 Hz add 4 ms, and the count restarts at zero.
            s.base += seconds_to_duration(static_cast<double>(s.count) *
                                          (static_cast<double>(current) / static_cast<double>(s.device_rate)));
            s.count = 0;
        }
        if (auto t = s.check()) return to_port(t);
        PendingAssignment pending = std::move(*s.pending);
        // Moving the value out leaves the optional engaged, so without this reset the next call
        // would install a moved-from assignment.
        s.pending.reset();
        if (auto t = install(std::move(pending).into_graph())) return to_port(t);
        installed = true;
    }
    const std::size_t r = s.installed_samples();
    const double q_seconds = static_cast<double>(r) / static_cast<double>(s.device_rate);
    const nanoseconds q = seconds_to_duration(q_seconds);
    // Multiplying by the count, instead of adding one truncated block length each time, keeps the
    // nanosecond rounding from piling up.
    const Instant sub_start = s.base + seconds_to_duration(static_cast<double>(s.count) * q_seconds);
    // Uses the caller's `closing`, before it is widened below: a fade or a full count closes the
    // views but does not mark a buffer end.
    const bool buffer_ends = closing && !s.callbacks_abut;
    const auto fade = s.output.fade();
    // Rounds up, so 500 frames in blocks of 64 make 8 sub-blocks.
    const std::size_t per_callback = (s.buffer_frames + r - 1) / r;
    closing =
        closing || fade == output::Fade::OutThenOff || fade == output::Fade::OutThenOn || s.count + 1 == per_callback;
    // Length of one run in engine time. With oversampling it is half of `q`: 64 samples at 96000
    // Hz last about 0.67 ms, while the sub-block lasts 1.33 ms, and the two runs follow each other
    // inside it.
    const nanoseconds e = float_seconds(static_cast<float>(r) * s.period);
    const std::size_t runs = s.output.oversampling() ? 2 : 1;
    for (std::size_t j = 0; j < runs; ++j) {
        RenderStart start;
        start.block_start = sub_start + e * static_cast<std::int64_t>(j);
        start.run_start = s.base;
        start.reading_start = sub_start;
        start.device_block = q;
        start.sample_period = s.period;
        // 0 when views are off or another run follows, 2 when this sub-block closes, 1 otherwise.
        // Only the last run of a sub-block can therefore carry a nonzero value.
        start.views = (j + 1 < runs || !s.views) ? 0 : (closing ? 2 : 1);
        start.buffer_ends = buffer_ends && j + 1 == runs;
        if (auto t = render_sub_block(installed, j, start)) return to_port(t);
        // The mix is interleaved stereo, so a run of r samples takes 2 * r floats. With r at 64,
        // the second run writes floats 128 to 255. Without an output socket nothing is written,
        // and fill_output() tells the output stage so.
        if (s.output_socket) s.pool->mixdown_stereo(*s.output_socket, s.output.mix().subspan(2 * j * r, 2 * r));
    }
    if (closing) {
        // The base moves to the end of this sub-block and counting starts again, so further blocks
        // continue without a gap even if no begin_callback() comes between.
        s.base = sub_start + q;
        s.count = 0;
    } else {
        ++s.count;
    }
    return to_port(s.check());
}

// Passes the rendered sub-block to the output stage; `frames` has to equal the installed size, so
// it belongs after process() and before the next install.
void Engine::fill_output(std::span<float> stereo, std::size_t frames) {
    State& s = *s_;
    const std::size_t r = s.installed_samples();
    VANTEL_ASSERT(frames == r, "output matches the installed sub-block preset");
    VANTEL_ASSERT(stereo.size() >= 2 * r, "output matches the installed sub-block preset");
    // A true result calls for new rates. The device rate stays as it is, but set_rates() reads the
    // oversampling state again, and the workers then hear of the engine rate that follows from it.
    if (s.output.fill(stereo, r, s.output_socket.has_value())) {
        s.set_rates(s.device_rate);
        s.send_sample_rate();
    }
}

// Frames run from `start` up to but not including `end`, both within one sub-block.
void Engine::account_output(std::size_t start, std::size_t end) {
    VANTEL_ASSERT(start <= end && end <= s_->installed_samples(),
                  "assertion failed: frames.start <= frames.end && frames.end <= self.sub_block_samples()");
    s_->output.account(start, end, s_->output_socket.has_value());
}

// Closes the callback opened by begin_callback(): reports its timing and level, and adds it to the
// totals for the periodic log line. Without any earlier begin_callback() it returns with nothing
// reported.
void Engine::end_callback(std::uint64_t frames) {
    State& s = *s_;
    VANTEL_ASSERT(frames > 0, "a hardware callback delivers frames");
    if (!s.callback_start) return;
    const Instant now = steady_clock::now();
    // Kept for the next begin_callback(), which measures the gap between callbacks from here.
    s.callback_end = now;
    const nanoseconds callback = now - *s.callback_start;
    (void)s.reports.push(EngineReport{EngineReport::CallbackTiming{s.busy, callback, frames, s.device_rate}});
    const output::Level level = s.output.take_level();
    (void)s.reports.push(EngineReport{EngineReport::OutputLevel{level.peak_left, level.peak_right, level.rms_left,
                                                                level.rms_right, *s.callback_start}});
    s.busy_total += s.busy;
    s.callback_total += callback;
    s.frames_total += frames;
    if (now - s.window_start >= seconds(2)) {
        // Load is measured against the length of the audio delivered, not the wall clock. With
        // 96000 frames at 48000 Hz, d is 2 s, so 0.5 s of busy time reads as 25%.
        const double d = static_cast<double>(s.frames_total) / static_cast<double>(s.device_rate);
        const double busy_s = duration<double>(s.busy_total).count();
        const double callback_s = duration<double>(s.callback_total).count();
        VANTEL_DEBUG("vantel::engine", "[DSP] usage={:.1f}% dsp={:.1f}% ({:.1f}ms over a {:.1f}ms window) samples={}",
                     callback_s / d * 100.0, busy_s / d * 100.0, busy_s * 1000.0, d * 1000.0, s.frames_total);
        s.busy_total = s.callback_total = nanoseconds(0);
        s.frames_total = 0;
        s.window_start = now;
    }
}

// --- output owners ----------------------------------------------------------------------------

namespace {

// Hands the realtime setup to each worker thread as a start message and waits until all have met.
// It holds its own start senders and a share of the run state, with no pointer back to the engine.
// A solo crew has no senders, so install() then succeeds at once, provided the run has not ended.
class OutputSetup final : public port::OutputOwners {
public:
    OutputSetup(std::vector<StartSender> starts, std::shared_ptr<RunState> run)
        : starts_(std::move(starts)), run_(std::move(run)) {}

    barrier::Outcome install(const realtime::RealtimeSetup& setup) override {
        if (auto t = run_->check()) return t;
        if (starts_.empty()) return std::nullopt;
        // One share for each thread plus one for the caller, which waits on its own after the last
        // start is sent.
        barrier::PreparedRendezvous rendezvous = Barrier::prepare(starts_.size() + 1);
        std::optional<Barrier> coordinator = rendezvous.take();
        VANTEL_ASSERT(coordinator.has_value(), "the output coordinator contributes");
        for (StartSender& tx : starts_) {
            std::optional<Barrier> participant = rendezvous.take();
            VANTEL_ASSERT(participant.has_value(), "every output owner contributes");
            if (!tx.try_send(WorkerStart{WorkerStart::Output{setup, std::move(*participant)}}).ok()) {
                // A thread that cannot take the message would never arrive at the barrier, so the
                // run ends here instead of waiting for it.
                run_->end(Termination::Failed);
                return Termination::Failed;
            }
        }
        return coordinator->wait(*run_);
    }

private:
    std::vector<StartSender> starts_;
    std::shared_ptr<RunState> run_;
};

}  // namespace

// Has to be called before the first begin_callback(), as the worker threads take the setup through
// the same start channel as their render starts.
std::unique_ptr<port::OutputOwners> Engine::output_setup() {
    State& s = *s_;
    VANTEL_ASSERT(!s.callback_start, "output setup precedes callbacks");
    return std::visit(
        Overload{[&](Crew::Solo&) { return std::make_unique<OutputSetup>(std::vector<StartSender>{}, s.run); },
                 [&](Crew::Threaded& t) {
                     std::vector<StartSender> starts;
                     for (WorkerThread& w : t.threads) starts.push_back(w.start_sender());
                     return std::make_unique<OutputSetup>(std::move(starts), s.run);
                 },
                 [&](Crew::Vacant&) -> std::unique_ptr<OutputSetup> {
                     vantel_core::fatal("a suspended engine has no output owners");
                 }},
        s.crew.crew);
}

// --- suspension -------------------------------------------------------------------------------

std::variant<std::unique_ptr<port::SuspendedEngine>, barrier::Termination> Engine::suspend() {
    State& s = *s_;
    if (auto t = s.check()) return *to_port(t);
    Crew crew = std::move(s.crew);
    // Set before the crew is taken apart, so the destructor finds no crew to stop a second time if
    // suspension fails.
    s.crew.crew = Crew::Vacant{};
    std::optional<RetainedCrew> retained = std::visit(
        Overload{[&](Crew::Solo& solo) -> std::optional<RetainedCrew> {
                     solo.owner.worker.end_view_run();
                     return RetainedCrew{RetainedCrew::Solo{std::move(solo.owner)}};
                 },
                 [&](Crew::Threaded& t) -> std::optional<RetainedCrew> {
                     // The installed schedule comes back with the threads at resumption.
                     s.keep_inline_order(t.render_group);
                     // A refused stop marks the run as failed, but the loop goes on so that the
                     // other threads are still told to stop before the join.
                     for (WorkerThread& w : t.threads)
                         if (!w.try_start(WorkerStart{WorkerStart::Stop{}})) s.end(Termination::Failed);
                     return RetainedCrew{RetainedCrew::Helpers{Crew::join(t.threads)}};
                 },
                 [&](Crew::Vacant&) -> std::optional<RetainedCrew> {
                     vantel_core::fatal(
                         "internal error: entered unreachable code: suspension consumes an active crew once");
                 }},
        crew.crew);
    // Checked before the run is ended below; the other way round, the regular stop would itself be
    // returned as a termination.
    if (auto t = s.check()) return *to_port(t);
    s.end(Termination::Stopped);
    return std::unique_ptr<port::SuspendedEngine>(
        std::make_unique<SuspendedEngine>(std::move(s_), std::move(*retained)));
}

}  // namespace vantel::engine
