// The change of the worker count, on the "Audio" thread while no stream runs: the old owners are
// cut, every write in flight is routed to the module's new owner, the members install the target
// together on "DSP installation" threads, ramps carry over and the surplus members retire.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "vantel/crash/crash.hpp"
#include "vantel/engine/engine_state.hpp"
#include "vantel/engine/suspended.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"
#include "vantel_core/thread.hpp"

namespace vantel::engine {

using garbage::GarbageKind;

namespace {

using vantel_core::Overload;

std::optional<std::size_t> owner_of(const OwnerMap& owners, ModuleId m) {
    auto it = owners.find(m);
    if (it == owners.end()) return std::nullopt;
    return it->second;
}

// Appends a module write to the held messages of the module's new owner; a write for a module
// the target does not place is dropped through `bin`.
void route_held(PreparedAssignment& target, WorkerMessage message, garbage::Bin& bin, const char* contract) {
    const auto m = written_module(message);
    VANTEL_ASSERT(m.has_value(), contract);
    if (auto w = owner_of(target.owners, *m))
        target.workers.at(*w)->held_messages.push_back(std::move(message));
    else
        bin.retire(GarbageKind::Request, std::move(message));
}

void move_superseded_writes(PreparedAssignment& target, PreparedAssignment& superseded, garbage::Bin& bin) {
    const std::size_t m = target.workers.size();
    std::vector<std::vector<std::pair<ModuleId, ModuleWrite>>> lists(m);
    for (auto& worker : superseded.workers) {
        if (!worker) continue;
        for (auto& [module, write] : worker->early_writes) {
            const bool removed =
                std::find(target.removed.begin(), target.removed.end(), module) != target.removed.end();
            if (removed) continue;
            if (auto w = owner_of(target.owners, module)) lists.at(*w).emplace_back(module, std::move(write));
        }
        worker->early_writes.clear();
        for (WorkerMessage& message : worker->held_messages)
            route_held(target, std::move(message), bin, "early writes name a module");
        worker->held_messages.clear();
    }
    for (std::size_t w = 0; w < m; ++w) {
        auto& own = target.workers[w]->early_writes;
        lists[w].insert(lists[w].end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
        std::swap(own, lists[w]);
    }
    bin.retire(GarbageKind::Request, std::move(lists));
}

// One "DSP installation" thread: it owns its member until it is joined.
struct Installation {
    std::thread thread;
    std::unique_ptr<std::optional<WorkerOwner>> slot;
    std::shared_ptr<std::atomic<bool>> finished;
};

Installation start_installation(WorkerOwner member, std::shared_ptr<RunState> run) {
    Installation i{{}, std::make_unique<std::optional<WorkerOwner>>(), std::make_shared<std::atomic<bool>>(false)};
    std::optional<WorkerOwner>* out = i.slot.get();
    try {
        i.thread = vantel_core::spawn_named("DSP installation", [member = std::move(member), run = std::move(run), out,
                                                                 finished = i.finished]() mutable {
            struct Mark {
                std::atomic<bool>& flag;
                ~Mark() { flag.store(true, std::memory_order_release); }
            } mark{*finished};
            // A failed installation ends the run, which frees the other members' exchange
            // waits; the member comes back in every case.
            try {
                if (member.worker.apply_signals(member.signals)) run->end(Termination::Failed);
            } catch (const std::exception&) {
                run->end(Termination::Failed);
            }
            out->emplace(std::move(member));
        });
    } catch (const std::system_error& e) {
        crash::fatal(std::string("DSP installation thread could not start: ") + e.what());
    }
    return i;
}

std::vector<WorkerOwner> join_installations(std::vector<Installation>& threads) {
    vantel_core::wait_until_done(
        [&] {
            return std::all_of(threads.begin(), threads.end(),
                               [](const Installation& i) { return i.finished->load(std::memory_order_acquire); });
        },
        std::chrono::steady_clock::now() + std::chrono::seconds(5),
        [] { crash::fatal("crew installation did not return ownership"); });
    std::vector<WorkerOwner> members;
    members.reserve(threads.size());
    for (Installation& i : threads) {
        i.thread.join();
        if (!i.slot->has_value()) crash::fatal("DSP installation escaped its owned failure boundary");
        members.push_back(std::move(**i.slot));
    }
    threads.clear();
    return members;
}

// The steps of a crew change, in their order.

// The members of the retained crew, whatever its form; the crew is left empty.
std::vector<WorkerOwner> take_members(RetainedCrew& retained) {
    std::vector<WorkerOwner> members;
    if (auto* solo = std::get_if<RetainedCrew::Solo>(&retained.crew))
        members.push_back(std::move(solo->owner));
    else
        for (WorkerOwner& o : std::get<RetainedCrew::Helpers>(retained.crew).owners) members.push_back(std::move(o));
    retained.crew = RetainedCrew::Helpers{};
    return members;
}

// Cuts the old owners: everything sent before each cut is applied (or held for the module's new
// owner), and nothing may follow it. Gathers the watched modules and the held writes.
void cut_old_owners(std::vector<WorkerOwner>& members, const std::vector<ControlFence>& fences,
                    const std::shared_ptr<RunState>& run, WatchSet& watched, std::vector<WorkerMessage>& held) {
    for (std::size_t i = 0; i < members.size(); ++i) {
        WorkerOwner& owner = members[i];
        const ControlFence& fence = fences[i];
        owner.worker.run_state = run;
        owner.worker.render_role.reset();
        while (!fence.reached()) {
            auto got = owner.control.try_recv();
            if (!got.ok()) vantel_core::fatal("all pre-cut writes and the cut were sent before the runtime request");
            owner.worker.apply_control(std::move(got).value());
        }
        VANTEL_ASSERT(!owner.control.try_recv().ok(), "direct admission is closed behind a crew cut");
        if (auto t = owner.worker.apply_signals(owner.signals))
            vantel_core::fatal(fmt::format("old ordered signals complete before migration: {}", barrier::name(*t)));
        for (const Module& module : owner.worker.population)
            if (!owner.worker.population.watch_of(module.id())) watched.insert(module.id());
        for (WorkerMessage& message : owner.worker.deferred) held.push_back(std::move(message));
        owner.worker.deferred.clear();
    }
}

// The parameters the target writes itself: their old ramps do not continue.
std::set<std::pair<ModuleId, ParamId>> written_params(const PreparedAssignment& target) {
    std::set<std::pair<ModuleId, ParamId>> written;
    for (const auto& worker : target.workers)
        for (const auto& [module, write] : worker->early_writes)
            if (const auto* p = std::get_if<ModuleWrite::Param>(&write.v)) written.emplace(module, p->param);
    return written;
}

// Owners for the workers the target has beyond the old crew, with their queues.
void add_owners(Engine::State& s, std::vector<WorkerOwner>& members, std::size_t m,
                const std::shared_ptr<RunState>& run, CrewConfiguration& configuration) {
    const std::shared_ptr<ViewBufferPool> view_buffers = members.front().worker.view_buffers;
    for (std::size_t i = members.size(); i < m; ++i) {
        Bin bin = s.bin.register_bin();
        PreparedOwner p = WorkerOwner::prepare(i, run, s.pool, view_buffers, std::move(bin));
        p.owner.worker.smoother.set_sample_rate(s.engine_rate);
        members.push_back(std::move(p.owner));
        s.signals.push_back(std::move(p.signals));
        configuration.view_events.push_back(std::move(p.views));
        configuration.controls.push_back(std::move(p.control));
    }
}

// Held writes go to the modules' new owners, watch states follow the modules, removed modules
// leave every member, arrivals join their owners' populations.
void place_modules(Engine::State& s, PreparedAssignment& target, std::vector<WorkerOwner>& members, WatchSet& watched,
                   std::vector<WorkerMessage>& held) {
    for (WorkerMessage& message : held) route_held(target, std::move(message), s.bin, "held writes name a module");
    s.bin.retire(GarbageKind::Request, std::move(held));

    // A module keeps its watch state wherever it goes; an arriving one shows its readings.
    for (const Module& module : target.arrivals) watched.insert(module.id());
    for (WorkerOwner& member : members) {
        if (auto old = member.worker.population.set_watched(watched))
            member.worker.bin.retire(GarbageKind::WorkerAssignment, std::make_unique<WatchSet>(std::move(*old)));
    }

    for (ModuleId id : target.removed)
        for (WorkerOwner& member : members) {
            member.worker.smoother.remove_module(id);
            if (auto gone = member.worker.population.remove(id)) member.worker.bin.retire_module(std::move(*gone));
        }

    const std::size_t m = target.workers.size();
    for (Module& module : target.arrivals) {
        auto w = owner_of(target.owners, module.id());
        VANTEL_ASSERT(w.has_value() && *w < m, "no entry found for key");
        module.set_sample_rate(s.engine_rate);
        target.workers[*w]->population.push(std::move(module));
    }
    target.arrivals.clear();
}

// Every member installs its part of the target on an installation thread of its own; answers
// the members back.
std::vector<WorkerOwner> install_together(Engine::State& s, PreparedAssignment& target,
                                          std::vector<WorkerOwner> members, const std::shared_ptr<RunState>& run) {
    const std::size_t m = target.workers.size();
    s.pool->exchange(target.storage);

    VANTEL_ASSERT(s.signals.size() == m, "joined owners retain their actual receivers");
    for (std::size_t i = 0; i < m; ++i) {
        auto sent = s.signals[i].send(WorkerSignal{WorkerSignal::Install{std::move(target.workers[i])}});
        VANTEL_ASSERT(sent.ok(), "joined owners retain their actual receivers");
    }

    std::vector<Installation> threads;
    threads.reserve(m);
    for (WorkerOwner& member : members) threads.push_back(start_installation(std::move(member), run));
    members = join_installations(threads);

    if (auto t = run->check())
        vantel_core::fatal(fmt::format("failed installation cannot resume DSP: {}", barrier::name(*t)));
    return members;
}

// The ramps in flight go on at their modules' new owners, but for removed modules and
// parameters the target writes.
void continue_ramps(const std::vector<ActiveRamp>& ramps, const std::set<std::pair<ModuleId, ParamId>>& written,
                    const PreparedAssignment& target, std::vector<WorkerOwner>& members, std::size_t n) {
    for (const ActiveRamp& ramp : ramps) {
        if (std::find(target.removed.begin(), target.removed.end(), ramp.module) != target.removed.end()) continue;
        if (written.count({ramp.module, ramp.param})) continue;
        if (auto w = owner_of(target.owners, ramp.module); w && *w < n)
            members[*w].worker.smoother.continue_active(ramp);
    }
}

}  // namespace

CrewConfiguration SuspendedEngine::change_crew() {
    Engine::State& s = *engine_;
    VANTEL_ASSERT(s.pending && std::holds_alternative<PendingAssignment::Crew>(s.pending->pending),
                  "worker cut owns its prepared target");
    std::unique_ptr<PreparedCrew> crew = std::move(std::get<PendingAssignment::Crew>(s.pending->pending).crew);
    s.pending.reset();
    std::unique_ptr<PreparedAssignment> owned_target = std::move(crew->target);
    PreparedAssignment& target = *owned_target;
    const std::size_t n = crew->size.count();
    const std::size_t m = target.workers.size();

    if (crew->superseded) {
        move_superseded_writes(target, *crew->superseded, s.bin);
        s.bin.retire(GarbageKind::Assignment, std::move(crew->superseded));
    }

    std::vector<WorkerOwner> members = take_members(retained_);
    const std::size_t k = members.size();
    VANTEL_ASSERT(k == crew->fences.size(), "each old FIFO has a cut");

    auto run = RunState::prepare(s.pace);

    WatchSet watched;
    std::vector<WorkerMessage> held;
    cut_old_owners(members, crew->fences, run, watched, held);
    s.bin.retire(GarbageKind::Request, std::move(crew->fences));

    std::vector<ActiveRamp> ramps;
    for (WorkerOwner& owner : members) owner.worker.smoother.take_active(ramps);
    const std::set<std::pair<ModuleId, ParamId>> written = written_params(target);

    VANTEL_ASSERT(k <= 255, "old crew size fits u8");
    VANTEL_ASSERT(k >= 1 && k <= 16, "retained owners use a supported crew size");
    const count::WorkerCount previous = count::WorkerCount::of(static_cast<std::uint32_t>(k));

    CrewConfiguration configuration;
    add_owners(s, members, m, run, configuration);
    VANTEL_ASSERT(members.size() == m, "install membership covers old and target owners");

    place_modules(s, target, members, watched, held);
    members = install_together(s, target, std::move(members), run);
    continue_ramps(ramps, written, target, members, n);

    for (std::size_t i = n; i < members.size(); ++i)
        VANTEL_ASSERT(members[i].worker.population.size() == 0, "retiring contributors returned all modules");
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(std::min(n, members.size())), members.end());
    s.signals.erase(s.signals.begin() + static_cast<std::ptrdiff_t>(std::min(n, s.signals.size())), s.signals.end());

    s.output_module = target.output_module;
    s.output_socket = target.mixdown_source;
    std::swap(s.owners, target.owners);
    std::swap(s.cells, target.voice_hold_cells);
    s.keep_inline_order(target.render_group);
    s.bin.retire(GarbageKind::Assignment, std::move(owned_target));
    s.bin.flush();

    if (n == 1)
        retained_.crew = RetainedCrew::Solo{std::move(members.front())};
    else
        retained_.crew = RetainedCrew::Helpers{std::move(members)};

    configuration.routing = s.owners;
    configuration.size = crew->size;
    configuration.previous = previous;
    s.bin.retire(GarbageKind::Request, std::move(crew));
    s.bin.flush();
    return configuration;
}

}  // namespace vantel::engine
