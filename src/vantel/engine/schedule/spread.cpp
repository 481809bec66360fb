#include "vantel/engine/schedule/spread.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "vantel_core/fatal.hpp"

namespace vantel::engine {
namespace {

// Where an element runs in its list: worker 0's list runs first what the other lists read (and
// what that reads), then its own work, then what reads the other lists; every other list is one
// run of its own work.
enum class Phase : std::uint8_t { Feeds, Own, Joins };

// Moves to worker 0 what keeps the lists from that shape, and names each element's phase. An
// element of worker 0 both read by another list and reading one, and an element read by a list
// other than its own and worker 0's, take with them to worker 0 either what other lists hold
// upstream of them (a light producer: the arranger, a track's sequencer) or what they hold
// downstream (a light reader: a scope after the mixdown), whichever costs less. A round that
// finds the shape broken moves at least one element, so at worst every element ends on worker 0.
std::vector<Phase> settle_phases(const WorkGraph& wg, const std::vector<ElementId>& order,
                                 std::span<const std::uint64_t> cost, std::vector<std::size_t>& worker_of,
                                 std::size_t& visits) {
    const std::size_t n = wg.elements.size();
    std::vector<bool> feeds(n), reads(n);
    std::vector<ElementId> pending, up, down;
    std::vector<bool> seen(n);
    // What other lists hold beyond `from`, one way, and what that costs.
    std::vector<ElementId> visited;
    const auto beyond = [&](ElementId from, bool upstream, std::vector<ElementId>& found) {
        found.clear();
        visited.clear();
        std::uint64_t sum = 0;
        pending.assign(1, from);
        while (!pending.empty()) {
            const ElementId at = pending.back();
            pending.pop_back();
            ++visits;
            for (ElementId next : upstream ? wg.preds_of(at) : wg.succs_of(at)) {
                if (seen[next]) continue;
                seen[next] = true;
                visited.push_back(next);
                pending.push_back(next);
                if (worker_of[next] == 0) continue;
                found.push_back(next);
                sum += cost[next];
            }
        }
        for (ElementId e : visited) seen[e] = false;
        return sum;
    };
    const auto take = [&](const std::vector<ElementId>& found) {
        for (ElementId e : found) worker_of[e] = 0;
        return !found.empty();
    };
    // The flags of a round only grow stale towards fewer elements on other lists: an element
    // they name is looked at again as the lists now stand, and left alone where an earlier move
    // of the round settled it.
    const auto take_cheaper = [&](ElementId at) {
        const std::uint64_t up_cost = beyond(at, true, up);
        const std::uint64_t down_cost = beyond(at, false, down);
        if (up.empty() || down.empty()) return false;
        return take(up_cost <= down_cost ? up : down);
    };
    for (bool moved = true; moved;) {
        moved = false;
        visits += 3 * n;
        // Of worker 0's elements, which lead to another list and which follow from one.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const ElementId e = *it;
            feeds[e] = false;
            for (ElementId s : wg.succs_of(e)) feeds[e] = feeds[e] || worker_of[s] != 0 || feeds[s];
        }
        for (ElementId e : order) {
            reads[e] = false;
            for (ElementId p : wg.preds_of(e)) reads[e] = reads[e] || worker_of[p] != 0 || reads[p];
        }
        for (ElementId e : order) {
            if (worker_of[e] == 0) {
                if (feeds[e] && reads[e]) moved = take_cheaper(e) || moved;
                continue;
            }
            for (ElementId p : wg.preds_of(e))
                if (worker_of[p] != 0 && worker_of[p] != worker_of[e]) {
                    // Upstream from the producer, itself included; downstream from the reader.
                    const std::uint64_t up_cost = cost[p] + beyond(p, true, up);
                    up.push_back(p);
                    const std::uint64_t down_cost = cost[e] + beyond(e, false, down);
                    down.push_back(e);
                    moved = take(up_cost <= down_cost ? up : down) || moved;
                    break;
                }
        }
    }
    std::vector<Phase> phase(n, Phase::Own);
    for (ElementId e = 0; e < n; ++e)
        if (worker_of[e] == 0) phase[e] = feeds[e] ? Phase::Feeds : reads[e] ? Phase::Joins : Phase::Own;
    return phase;
}

// `lists_makespan` over lists of element ids.
std::uint64_t makespan_of(const WorkGraph& wg, const std::vector<std::vector<ElementId>>& lists,
                          std::span<const std::uint64_t> cost, std::uint64_t wait) {
    const std::size_t n = wg.elements.size();
    VANTEL_ASSERT(cost.size() == n, "a cost for every element");
    constexpr std::uint64_t kPending = static_cast<std::uint64_t>(-1);
    std::vector<std::uint64_t> finish(n, kPending);
    std::vector<std::size_t> list_of(n, lists.size());
    for (std::size_t w = 0; w < lists.size(); ++w)
        for (ElementId e : lists[w]) list_of[e] = w;
    std::vector<std::size_t> next(lists.size(), 0);
    std::vector<std::uint64_t> clock(lists.size(), 0);
    std::uint64_t serial = 0;
    for (std::uint64_t c : cost) serial += c;
    // Round after round each list runs as far as its producers have finished; a round in which
    // none moves leaves lists that wait on each other, which run one after the other at best.
    for (bool moved = true; moved;) {
        moved = false;
        for (std::size_t w = 0; w < lists.size(); ++w)
            for (; next[w] < lists[w].size(); ++next[w]) {
                const ElementId e = lists[w][next[w]];
                std::uint64_t begin = clock[w];
                bool ready = true;
                for (ElementId p : wg.preds_of(e)) {
                    if (finish[p] == kPending) {
                        ready = false;
                        break;
                    }
                    // What another list produced reaches this one a hand-over later.
                    begin = std::max(begin, finish[p] + (list_of[p] == w ? 0 : wait));
                }
                if (!ready) break;
                finish[e] = clock[w] = begin + cost[e];
                moved = true;
            }
    }
    std::uint64_t makespan = 0;
    for (std::size_t w = 0; w < lists.size(); ++w) {
        if (next[w] < lists[w].size()) return serial;
        makespan = std::max(makespan, clock[w]);
    }
    return makespan;
}

}  // namespace

bool offline_threads_fit(std::uint64_t serial, std::size_t threads, std::uint64_t thread) {
    // serial x percent / 100, in two parts so that neither product overflows.
    const std::uint64_t budget =
        serial / 100 * kOfflineThreadBudgetPercent + serial % 100 * kOfflineThreadBudgetPercent / 100;
    return threads <= budget / std::max<std::uint64_t>(1, thread);
}

std::size_t offline_spread_lists(std::uint64_t serial, std::span<const std::uint64_t> makespans, std::uint64_t thread) {
    std::size_t best = 1;
    std::uint64_t best_saving = 0;
    for (std::size_t i = 0; i < makespans.size() && offline_threads_fit(serial, i + 1, thread); ++i) {
        const std::uint64_t threads = (i + 1) * thread;
        if (makespans[i] >= serial) continue;
        const std::uint64_t saved = serial - makespans[i];
        if (saved > threads && saved - threads > best_saving) {
            best_saving = saved - threads;
            best = i + 2;
        }
    }
    return best;
}

OfflineSpread spread_offline(FullAssignment& full, std::span<const std::uint64_t> cost, std::size_t crew,
                             std::uint64_t thread, std::uint64_t wait) {
    OfflineSpread spread;
    for (std::uint64_t c : cost) spread.serial += c;
    // Only the counts whose threads the budget allows: each spread takes a few milliseconds of a
    // patch of hundreds of modules, and a render weighs its lists several times.
    for (std::size_t k = 2; k <= crew && offline_threads_fit(spread.serial, k - 1, thread); ++k)
        spread.makespans.push_back(spread_by_costs(full, k, cost, wait));
    spread.lists = offline_spread_lists(spread.serial, spread.makespans, thread);
    spread.makespan = spread.serial;
    // The last count tried is what `full` holds now.
    if (spread.lists >= 2) {
        spread.makespan = spread.makespans[spread.lists - 2];
        if (spread.lists != spread.makespans.size() + 1) spread_by_costs(full, spread.lists, cost, wait);
    }
    return spread;
}

std::vector<std::uint64_t> element_lanes(const FullAssignment& full) {
    const WorkGraph& wg = full.work_graph;
    std::vector<std::uint64_t> cost(wg.elements.size(), 0);
    for (ElementId e = 0; e < wg.elements.size(); ++e)
        for (ModuleId m : wg.elements[e].modules) {
            auto shape = full.module_shapes.find(m);
            cost[e] += shape == full.module_shapes.end() ? 1 : std::max<std::uint64_t>(1, shape->second.lanes());
        }
    return cost;
}

std::vector<std::uint64_t> element_costs(const FullAssignment& full, const ModuleCosts& modules) {
    const WorkGraph& wg = full.work_graph;
    std::vector<std::uint64_t> cost(wg.elements.size(), 0);
    for (ElementId e = 0; e < wg.elements.size(); ++e)
        for (ModuleId m : wg.elements[e].modules)
            if (auto it = modules.find(m); it != modules.end()) cost[e] += it->second;
    return cost;
}

std::uint64_t lists_makespan(const FullAssignment& full, std::span<const std::uint64_t> cost, std::uint64_t wait) {
    std::vector<std::vector<ElementId>> lists(full.workers.size());
    for (std::size_t w = 0; w < full.workers.size(); ++w)
        for (const Element& e : full.workers[w]) lists[w].push_back(e.id);
    return makespan_of(full.work_graph, lists, cost, wait);
}

std::uint64_t spread_by_costs(FullAssignment& full, std::size_t workers, std::span<const std::uint64_t> cost,
                              std::uint64_t wait) {
    VANTEL_ASSERT(workers >= 1, "a crew has at least one worker");
    const WorkGraph& wg = full.work_graph;
    const std::size_t n = wg.elements.size();
    VANTEL_ASSERT(cost.size() == n, "a cost for every element");
    const std::vector<ElementId> order = depth_order(element_depths(wg));

    // Each element's nearest element downstream that every one of its ways to a sink passes
    // (`exit` for none but the end), found sinks first: an element's successors are placed
    // before it, and two of them meet where their chains first share an element.
    const std::size_t exit = n;
    std::vector<std::size_t> joins(n + 1, exit);
    std::vector<std::size_t> height(n + 1, 0);
    const auto meet = [&](std::size_t a, std::size_t b) {
        while (a != b) {
            if (height[a] >= height[b]) a = joins[a];
            if (height[b] > height[a]) b = joins[b];
        }
        return a;
    };
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const ElementId e = *it;
        std::size_t j = exit;
        bool first = true;
        for (ElementId s : wg.succs_of(e)) {
            j = first ? std::size_t{s} : meet(j, s);
            first = false;
        }
        joins[e] = j;
        height[e] = height[j] + 1;
    }
    // What each element's branch runs: the element and all that lead only through it. Upstream
    // elements come first in the depth order, so every branch is summed before its join.
    std::vector<std::uint64_t> branch(n + 1, 0);
    std::vector<std::vector<ElementId>> feeders(n + 1);
    for (ElementId e : order) {
        branch[e] += cost[e];
        branch[joins[e]] += branch[e];
        feeders[joins[e]].push_back(e);
    }
    const std::uint64_t total = branch[exit];
    const std::uint64_t share = total / workers;

    // The branches, cut at their joins while one carries more than a worker's share.
    std::vector<ElementId> branches(feeders[exit]);
    std::vector<bool> cut(n, false);
    for (;;) {
        auto heaviest = std::max_element(branches.begin(), branches.end(),
                                         [&](ElementId a, ElementId b) { return branch[a] < branch[b]; });
        if (heaviest == branches.end() || branch[*heaviest] <= share) break;
        // A branch that narrows to one feeder after another (a chain of effects) splits only
        // where it widens: cut at every link above that, or it stays whole.
        const ElementId j = *heaviest;
        std::size_t at = j;
        while (feeders[at].size() == 1) at = feeders[at].front();
        if (feeders[at].empty()) break;
        for (std::size_t link = j;; link = feeders[link].front()) {
            cut[link] = true;
            if (link == at) break;
        }
        branches.erase(heaviest);
        branches.insert(branches.end(), feeders[at].begin(), feeders[at].end());
    }
    // A branch worth less than a few lanes' share is not worth a wait of its own, as long as
    // worker 0 has room for the light ones: a heavy branch cut into many light ones (a Dispatcher's
    // chains, spread over two workers) would otherwise all land there.
    const std::uint64_t light = share / 8;
    std::stable_sort(branches.begin(), branches.end(), [&](ElementId a, ElementId b) { return branch[a] > branch[b]; });

    constexpr std::size_t kUnplaced = static_cast<std::size_t>(-1);
    std::vector<std::size_t> worker_of(n, kUnplaced);
    std::vector<std::uint64_t> load(workers, 0);
    for (ElementId e = 0; e < n; ++e)
        if (cut[e]) load[0] += cost[e];
    std::uint64_t light_load = 0;
    std::vector<bool> stays(n, false);
    for (ElementId b : branches)
        if (branch[b] <= light && load[0] + light_load + branch[b] <= share + light) {
            light_load += branch[b];
            stays[b] = true;
        }
    load[0] += light_load;
    // The heavy branches, and the light ones worker 0 has no room for: each to the least loaded
    // worker, the whole branch with it.
    std::vector<std::size_t> root_worker(n, kUnplaced);
    for (ElementId b : branches) {
        if (stays[b]) {
            root_worker[b] = 0;
            continue;
        }
        const std::size_t w = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        load[w] += branch[b];
        root_worker[b] = w;
    }
    // Every element of a branch goes where its branch root went; the rest (the cut joins) where
    // all their producers are, or on worker 0. Then the lists take the shape that waits once
    // each way.
    std::vector<std::vector<ElementId>> lists;
    std::size_t visits = 0;
    const auto place = [&](const std::vector<std::size_t>& roots) {
        worker_of.assign(n, kUnplaced);
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const ElementId e = *it;
            if (roots[e] != kUnplaced) {
                worker_of[e] = roots[e];
            } else if (!cut[e] && joins[e] != exit && worker_of[joins[e]] != kUnplaced && !cut[joins[e]]) {
                worker_of[e] = worker_of[joins[e]];
            }
        }
        for (ElementId e : order) {
            if (worker_of[e] != kUnplaced) continue;
            std::size_t w = kUnplaced;
            bool agree = true;
            for (ElementId p : wg.preds_of(e)) {
                if (w == kUnplaced)
                    w = worker_of[p];
                else if (worker_of[p] != w)
                    agree = false;
            }
            worker_of[e] = agree && w != kUnplaced ? w : 0;
        }
        const std::vector<Phase> phase = settle_phases(wg, order, cost, worker_of, visits);
        lists.assign(workers, {});
        for (Phase p : {Phase::Feeds, Phase::Own, Phase::Joins})
            for (ElementId e : order)
                if (phase[e] == p) lists[worker_of[e]].push_back(e);
        return makespan_of(wg, lists, cost, wait);
    };
    // The shape moves elements to worker 0 that the shares had counted elsewhere, and the shares
    // knew nothing of the waits: each branch in turn tries every other worker and stays where
    // the lists finish soonest, a few rounds over, as long as one saves anything. Only the
    // heaviest branches climb, and only while the tries have visited fewer elements than a few
    // milliseconds take: each places the whole patch again, and a patch of thousands of elements
    // that breaks the shape in many places visits it once for each.
    constexpr std::size_t kClimbingBranches = 32;
    constexpr int kClimbingRounds = 4;
    constexpr std::size_t kClimbingVisits = 4'000'000;
    const std::size_t climbing = std::min(branches.size(), kClimbingBranches);
    std::uint64_t best = place(root_worker);
    if (workers > 1)
        for (int round = 0; round < kClimbingRounds; ++round) {
            bool better = false;
            for (ElementId b : std::span(branches).first(climbing)) {
                const std::size_t was = root_worker[b];
                std::size_t keep = was;
                for (std::size_t w = 0; w < workers && visits < kClimbingVisits; ++w) {
                    if (w == was) continue;
                    root_worker[b] = w;
                    if (const std::uint64_t m = place(root_worker); m < best) {
                        best = m;
                        keep = w;
                        better = true;
                    }
                }
                root_worker[b] = keep;
            }
            if (!better) break;
        }
    const std::uint64_t makespan = place(root_worker);

    // The owners along the edge map's keys, as the distribution writes them.
    full.workers.assign(workers, {});
    for (std::size_t w = 0; w < workers; ++w)
        for (ElementId e : lists[w]) full.workers[w].push_back(wg.elements[e]);
    {
        const std::vector<ModuleId>& keys = full.graph.edges.keys();
        std::vector<std::size_t> owner_at(keys.size(), kUnplaced);
        for (ElementId e = 0; e < n; ++e)
            for (ModuleId m : wg.elements[e].modules) {
                const std::uint32_t at = full.graph.edges.index_of(m);
                VANTEL_ASSERT(at != EdgeMap::kMissing, "every scheduled module is a key of the edge map");
                owner_at[at] = worker_of[e];
            }
        std::vector<std::pair<ModuleId, std::size_t>> owned;
        owned.reserve(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (owner_at[i] != kUnplaced) owned.emplace_back(keys[i], owner_at[i]);
        full.owners = OwnerMap::of_sorted(std::move(owned));
    }
    full.compute_waits();
    return makespan;
}

}  // namespace vantel::engine
