/*
 * Plays a crew's task lists against each other on paper to decide whether one thread should run
 * them all. `plan_tasks` reduces a prepared list to costs, awaited sockets and published sockets.
 * `estimate_crew` looks up who publishes each socket, has `worker_order` sort whole workers by
 * their waits, and then steps the lists side by side for a makespan. `inline_order` weighs that
 * estimate against the hand-off and the pacing rate. Socket indices are the one link between
 * lists, so they must mean the same in each.
 */
#include "vantel/engine/schedule/inline_crew.hpp"

#include <algorithm>
#include <set>

#include "vantel_core/overload.hpp"

namespace vantel::engine {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool runs_something(const std::vector<PlanTask>& tasks) {
    return std::any_of(tasks.begin(), tasks.end(), [](const PlanTask& t) { return !t.awaits; });
}

// The workers with something to run, each after every worker it waits for; none on a cycle or
// on a wait that no worker meets. `producer` is indexed by socket.
std::optional<std::vector<std::size_t>> worker_order(const std::vector<std::vector<PlanTask>>& workers,
                                                     const std::vector<std::size_t>& producer) {
    const std::size_t n = workers.size();
    std::vector<std::set<std::size_t>> feeds(n);
    std::vector<std::size_t> awaited(n, 0);
    for (std::size_t w = 0; w < n; ++w)
        for (const PlanTask& t : workers[w]) {
            if (!t.awaits) continue;
            const std::size_t from = producer[t.awaits->index];
            if (from == kNone) return std::nullopt;
            // Several waits on one producer count once, because the set refuses the repeat; the
            // single decrement per fed worker below relies on that to reach zero. A wait on the
            // worker's own socket adds no edge.
            if (from != w && feeds[from].insert(w).second) ++awaited[w];
        }
    std::vector<std::size_t> order;
    std::vector<bool> placed(n, false);
    std::size_t useful = 0;
    for (std::size_t w = 0; w < n; ++w) useful += runs_something(workers[w]) ? 1 : 0;
    // Each pass places the lowest free worker and rescans from 0. With three useful workers where
    // 0 waits for 2, the order comes out as 1, 2, 0.
    for (;;) {
        std::size_t next = n;
        for (std::size_t w = 0; w < n && next == n; ++w)
            if (!placed[w] && awaited[w] == 0) next = w;
        if (next == n) break;
        placed[next] = true;
        // A worker holding nothing but waits is still placed, which releases those behind it, but
        // stays out of the order.
        if (runs_something(workers[next])) order.push_back(next);
        for (std::size_t w : feeds[next]) --awaited[w];
    }
    // Useful workers still unplaced here sit on a cycle or behind one.
    if (order.size() != useful) return std::nullopt;
    return order;
}

}  // namespace

CrewEstimate estimate_crew(const std::vector<std::vector<PlanTask>>& workers) {
    const std::size_t n = workers.size();
    CrewEstimate e;
    // Sockets are dense indices: the tables below are indexed by them.
    std::size_t sockets = 0;
    for (const auto& tasks : workers)
        for (const PlanTask& t : tasks) {
            // Awaited sockets widen the tables too, so looking up one that nobody publishes stays
            // in range and finds `kNone`.
            if (t.awaits) sockets = std::max<std::size_t>(sockets, t.awaits->index + 1);
            for (RailSocket s : t.publishes) sockets = std::max<std::size_t>(sockets, s.index + 1);
        }
    std::vector<std::size_t> producer(sockets, kNone);
    for (std::size_t w = 0; w < n; ++w)
        for (const PlanTask& t : workers[w]) {
            e.serial += t.cost;
            for (RailSocket s : t.publishes)
                if (producer[s.index] == kNone) producer[s.index] = w;
        }
    e.order = worker_order(workers, producer);

    // Each worker runs as far as its next wait allows; a wait is met at the time its producer
    // marked the socket. Rounds go on while some worker moves.
    std::vector<std::size_t> at(n, 0);
    std::vector<std::uint64_t> clock(n, 0);
    std::vector<std::optional<std::uint64_t>> ready(sockets);
    // Say worker 0 runs cost 4, publishing a socket, then cost 2, and worker 1 waits for that
    // socket, then runs cost 5. Worker 0 ends at 6 with the socket ready at 4; worker 1 goes from
    // 4 to 9. The makespan is 9 against a serial 11, a gain of 2.
    for (bool moved = true; moved;) {
        moved = false;
        for (std::size_t w = 0; w < n; ++w)
            for (; at[w] < workers[w].size(); ++at[w], moved = true) {
                const PlanTask& t = workers[w][at[w]];
                if (t.awaits) {
                    const std::optional<std::uint64_t>& when = ready[t.awaits->index];
                    // The position stays on the unmet wait, so the next round tries it again.
                    if (!when) break;
                    clock[w] = std::max(clock[w], *when);
                    continue;
                }
                clock[w] += t.cost;
                for (RailSocket s : t.publishes) ready[s.index] = clock[w];
            }
    }
    bool finished = true;
    for (std::size_t w = 0; w < n; ++w) finished = finished && at[w] == workers[w].size();
    e.completes = finished;
    // An unfinished crew reports its serial cost, which makes the gain 0. The empty crew is
    // handled apart because `max_element` would return an end iterator.
    e.makespan = !finished ? e.serial : n == 0 ? 0 : *std::max_element(clock.begin(), clock.end());
    return e;
}

std::vector<PlanTask> plan_tasks(const PreparedTasks& tasks, const ModuleShapes& shapes) {
    const auto lanes_of = [&](ModuleId m) -> std::uint64_t {
        auto it = shapes.find(m);
        return it == shapes.end() ? 1 : std::max<std::uint64_t>(1, it->second.lanes());
    };
    std::vector<PlanTask> out;
    out.reserve(tasks.tasks.size());
    for (const PreparedTask& t : tasks.tasks)
        std::visit(vantel_core::Overload{[&](const PreparedTask::Module& m) {
                                             out.push_back(PlanTask{lanes_of(m.module), std::nullopt, m.outputs});
                                         },
                                         [&](const PreparedTask::Feedback& f) {
                                             // The whole group is one task, so its sockets become
                                             // ready only after the cost of all its members.
                                             PlanTask p;
                                             for (const PreparedSccMember& member : f.group->prepared)
                                                 p.cost += std::max<std::uint64_t>(1, member.shape.lanes());
                                             for (const SccChildOutput& c : f.group->child_outputs)
                                                 p.publishes.push_back(c.socket);
                                             out.push_back(std::move(p));
                                         },
                                         [&](const PreparedTask::Wait& w) {
                                             out.push_back(PlanTask{0, w.socket, {}});
                                         }},
                   t.task);
    return out;
}

std::optional<std::vector<std::size_t>> inline_order(const std::vector<std::vector<PlanTask>>& workers,
                                                     std::uint64_t frames, std::uint64_t hand_off,
                                                     std::uint32_t paced_rate) {
    CrewEstimate e = estimate_crew(workers);
    if (hand_off == kOfflineHandOffLaneSamples) {
        if (!e.order && e.completes) {
            std::vector<std::size_t> useful;
            for (std::size_t w = 0; w < workers.size(); ++w)
                if (runs_something(workers[w])) useful.push_back(w);
            e.order = std::move(useful);
        }
        if (!e.order || e.order->size() < 2) return std::nullopt;
        return std::move(e.order);
    }
    if (!e.order || e.order->size() < 2) return std::nullopt;
    // Threading needs both a gain that covers the hand-off and work too heavy to be light. At 64
    // frames a gain of 32 just reaches 2048; at 48000 samples a second the light limit is 231
    // lanes, so a serial cost of 231 still runs inline and 232 does not.
    if (e.gain() * frames >= hand_off && e.serial > light_crew_lanes(paced_rate)) return std::nullopt;
    return std::move(e.order);
}

}  // namespace vantel::engine
