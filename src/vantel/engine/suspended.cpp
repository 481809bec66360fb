/*
 * Carries one Engine::State and its retained workers across the gap between two streams. While the
 * worker owners sit in retained_, the methods here reach their modules directly to apply a new
 * rate or new view buffers; modules still waiting in s.pending belong to no retained owner and are
 * updated separately. resume moves the owners back into a crew and the state into a new Engine, so
 * it has to be the last call on this object.
 */
#include "vantel/engine/suspended.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "vantel/engine/engine_state.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::engine {

using namespace std::chrono;
using garbage::GarbageKind;

SuspendedEngine::SuspendedEngine(std::unique_ptr<Engine::State> engine, RetainedCrew retained)
    : engine_(std::move(engine)), retained_(std::move(retained)) {}

// Defaulted here, where engine_state.hpp is included, because unique_ptr needs the complete
// Engine::State to delete it.
SuspendedEngine::~SuspendedEngine() = default;

port::SuspendedDrain SuspendedEngine::handle_requests_until(const std::function<bool()>& stopped) {
    Engine::State& s = *engine_;
    for (;;) {
        // The stop test comes before each receive, so a stop wins over requests still queued. A
        // request that yields a result ends the drain at once and leaves later ones in the queue;
        // a receive that gets nothing ends it with monostate.
        if (stopped()) return port::Stopped{};
        auto got = s.requests.try_recv();
        if (!got.ok()) return std::monostate{};
        if (auto r = handle_request(s, std::move(got).value())) return *r;
    }
}

DecimatorHistory SuspendedEngine::reconfigure_rate(std::uint32_t rate) {
    Engine::State& s = *engine_;
    const float r = static_cast<float>(rate);
    // An unchanged rate leaves early, so the workers, the pending modules and the decimator
    // history stay untouched.
    if (r == s.device_rate) return DecimatorHistory::Retained;
    DecimatorHistory result = DecimatorHistory::Retained;
    // History is dropped only when a nonzero rate is replaced while oversampling, such as 48000 by
    // 44100. A first rate set over 0 reports Retained.
    if (s.device_rate != 0.0f && s.output.oversampling()) {
        s.output.reset_history();
        result = DecimatorHistory::Reset;
    }
    s.set_rates(r);
    s.send_sample_rate();
    auto run = RunState::prepare(s.pace);
    for (WorkerOwner* o : retained_.owners()) o->apply_retained_signals(run);
    if (s.pending)
        for (Module& m : s.pending->arrivals()) m.set_sample_rate(s.engine_rate);
    return result;
}

port::ViewConfiguration SuspendedEngine::reconfigure_views(BufferFrames frames) {
    Engine::State& s = *engine_;
    const std::uint32_t f = engine::frames(frames);
    const vantel_dsp::CallbackSize size = vantel_dsp::CallbackSize::for_compiled_presets(f, 2);
    const std::size_t kept_callbacks = size.buffers_in_flight();
    std::size_t modules = s.pending ? s.pending->arrivals().size() : 0;
    for (WorkerOwner* o : retained_.owners()) modules += o->worker.population.size();
    // Room is counted per callback in flight. With 10 modules and 3 callbacks kept, the second
    // argument is (10 + 16) * 3 = 78 and the first 256 * 3 = 768; from 240 modules on, the cap
    // holds the second at 768 as well.
    auto pool = ViewBufferPool::with_room(256 * kept_callbacks,
                                          std::min<std::size_t>(modules + 16, 256) * kept_callbacks, 2 * size.samples);
    for (WorkerOwner* o : retained_.owners()) {
        Bin& bin = o->worker.bin;
        for (Module& m : o->worker.population) bin.retire(GarbageKind::ViewReadings, m.reconfigure_view(size));
        // The exchange installs the new pool and yields the old one, which goes to the worker's
        // own bin along with the views its modules gave up.
        bin.retire(GarbageKind::ViewReadings, std::exchange(o->worker.view_buffers, pool));
        bin.flush();
    }
    if (s.pending)
        for (Module& m : s.pending->arrivals()) s.bin.retire(GarbageKind::ViewReadings, m.reconfigure_view(size));
    s.bin.flush();
    s.callback_size = size;
    s.view_buffers = pool;
    s.buffer_frames = f;
    return port::ViewConfiguration{pool, f};
}

std::unique_ptr<port::CrewReceipt> SuspendedEngine::reconfigure_workers() {
    return std::make_unique<CrewReceiptOf>(change_crew());
}

std::unique_ptr<port::RunningEngine> SuspendedEngine::resume(double period) {
    Engine::State& s = *engine_;
    auto run = RunState::prepare(s.pace);
    if (auto* solo = std::get_if<RetainedCrew::Solo>(&retained_.crew)) {
        solo->owner.prepare_resume(run, std::nullopt);
        s.crew.crew = Crew::Solo{std::move(solo->owner)};
    } else {
        auto& owners = std::get<RetainedCrew::Helpers>(retained_.crew).owners;
        std::vector<std::size_t> counts;
        // Counts follow the order of owners, because group.roles[i] is handed to owners[i] below.
        for (const WorkerOwner& o : owners) counts.push_back(o.worker.population.size());
        // The installed schedule's estimate holds as long as its populations do; the group checks
        // the order against them.
        RenderGroup group = RenderGroup::prepare(counts, s.barrier_limit, s.inline_order);
        VANTEL_ASSERT(group.roles.size() == owners.size(), "every retained owner has a prepared render role");
        // One place for each helper and one for this thread: 3 owners make a rendezvous of 4.
        barrier::PreparedRendezvous rendezvous = Barrier::prepare(owners.size() + 1, s.barrier_limit);
        std::optional<Barrier> coordinator = rendezvous.take();
        VANTEL_ASSERT(coordinator.has_value(), "the installation coordinator contributes");
        std::vector<WorkerThread> threads;
        for (std::size_t i = 0; i < owners.size(); ++i) {
            owners[i].prepare_resume(run, std::move(group.roles[i]));
            std::optional<Barrier> participant = rendezvous.take();
            VANTEL_ASSERT(participant.has_value(), "every retained helper contributes");
            threads.push_back(WorkerThread::spawn(std::move(owners[i]), s.sync, period, std::move(*participant)));
        }
        // This wait has to follow the whole spawn loop: inside it, the coordinator would wait for
        // helpers that are not started yet. Any value returned means the rendezvous failed, and
        // that is fatal.
        if (auto t = coordinator->wait(*run))
            vantel_core::fatal(
                fmt::format("retained helpers prepare before stream ownership is published: {}", barrier::name(*t)));
        s.crew.crew = Crew::Threaded{std::move(threads), std::move(group), std::move(*coordinator)};
    }
    s.run = run;
    s.interval = period;
    // Measurements start from zero, so nothing timed under the previous stream mixes with the new
    // period. window_start and base share one clock reading and so begin at the same instant.
    s.busy = s.busy_total = s.callback_total = nanoseconds(0);
    s.frames_total = 0;
    s.window_start = steady_clock::now();
    s.base = s.window_start;
    s.count = 0;
    s.callback_start.reset();
    s.dsp_started.reset();
    // Every write through s comes before this move; afterwards engine_ is null and the other
    // methods have no state to work on.
    return std::make_unique<Engine>(std::move(engine_));
}

}  // namespace vantel::engine
