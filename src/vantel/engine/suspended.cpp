#include "vantel/engine/suspended.hpp"

#include <fmt/format.h>

#include "vantel/engine/engine_state.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::engine {

using namespace std::chrono;

SuspendedEngine::SuspendedEngine(std::unique_ptr<Engine::State> engine, RetainedCrew retained)
    : engine_(std::move(engine)), retained_(std::move(retained)) {}

SuspendedEngine::~SuspendedEngine() = default;

audio::SuspendedDrain SuspendedEngine::handle_requests_until(const std::function<bool()>& stopped) {
    Engine::State& s = *engine_;
    for (;;) {
        if (stopped()) return audio::Stopped{};
        auto got = s.requests.try_recv();
        if (!got.ok()) return std::monostate{};
        if (auto r = handle_request(s, std::move(got).value())) return *r;
    }
}

DecimatorHistory SuspendedEngine::reconfigure_rate(std::uint32_t rate) {
    Engine::State& s = *engine_;
    const float r = static_cast<float>(rate);
    if (r == s.device_rate) return DecimatorHistory::Retained;
    DecimatorHistory result = DecimatorHistory::Retained;
    if (s.device_rate != 0.0f && s.output.oversampling()) {
        s.output.reset_history();
        result = DecimatorHistory::Reset;
    }
    s.set_rates(r);
    s.send_sample_rate();
    auto run = std::make_shared<RunState>();
    for (WorkerOwner* o : retained_.owners()) o->apply_retained_signals(run);
    if (s.pending)
        for (Module& m : s.pending->arrivals()) m.set_sample_rate(s.engine_rate);
    return result;
}

audio::ViewConfiguration SuspendedEngine::reconfigure_views(audio::BufferFrames frames) {
    Engine::State& s = *engine_;
    const std::uint32_t f = audio::frames(frames);
    s.callback_size = vantel_dsp::CallbackSize::for_compiled_presets(f, 2);
    auto pool = std::make_shared<ViewBufferPool>();
    for (WorkerOwner* o : retained_.owners()) o->worker.view_buffers = pool;
    s.view_buffers = pool;
    s.buffer_frames = f;
    return audio::ViewConfiguration{pool, f};
}

std::unique_ptr<audio::CrewReceipt> SuspendedEngine::reconfigure_workers() {
    return std::make_unique<CrewReceiptOf>(change_crew());
}

std::unique_ptr<audio::RunningEngine> SuspendedEngine::resume(double period) {
    Engine::State& s = *engine_;
    auto run = std::make_shared<RunState>();
    if (auto* solo = std::get_if<RetainedCrew::Solo>(&retained_.crew)) {
        solo->owner.prepare_resume(run, std::nullopt);
        s.crew.crew = Crew::Solo{std::move(solo->owner)};
    } else {
        auto& owners = std::get<RetainedCrew::Helpers>(retained_.crew).owners;
        std::vector<std::size_t> counts;
        for (const WorkerOwner& o : owners) counts.push_back(o.worker.population.size());
        RenderGroup group = RenderGroup::prepare(counts);
        VANTEL_ASSERT(group.roles.size() == owners.size(), "every retained owner has a prepared render role");
        std::vector<Barrier> handles = Barrier::group(owners.size() + 1);
        std::vector<WorkerThread> threads;
        for (std::size_t i = 0; i < owners.size(); ++i) {
            owners[i].prepare_resume(run, group.roles[i]);
            VANTEL_ASSERT(i + 1 < handles.size(), "every retained helper contributes");
            threads.push_back(WorkerThread::spawn(std::move(owners[i]), s.sync, period, handles[i + 1]));
        }
        if (auto t = handles.front().wait(*run))
            vantel_core::fatal(fmt::format("retained helpers prepare before stream ownership is published: {}",
                                           termination_name(*t)));
        s.crew.crew = Crew::Threaded{std::move(threads), std::move(group), handles.front()};
    }
    s.run = run;
    s.port_run = barrier::RunState::prepare();
    s.busy = s.busy_total = s.callback_total = nanoseconds(0);
    s.frames_total = 0;
    s.window_start = steady_clock::now();
    s.base = s.window_start;
    s.count = 0;
    s.callback_start.reset();
    s.dsp_started.reset();
    return std::make_unique<Engine>(std::move(engine_));
}

CrewConfiguration SuspendedEngine::change_crew() {
    Engine::State& s = *engine_;
    VANTEL_ASSERT(s.pending && std::holds_alternative<PendingAssignment::Crew>(s.pending->pending),
                  "worker cut owns its prepared target");
    // The installation threads of a worker-count change come with the real worker types.
    vantel_core::fatal("a change of the worker count cannot be installed yet");
}

}  // namespace vantel::engine
