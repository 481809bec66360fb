// The distribution works backward from the deepest sink along the heaviest parent chain,
// handing side branches to idle workers once they carry enough work to be worth a wait.
#include "vantel/engine/schedule/distribute.hpp"

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <unordered_map>

#include "vantel/engine/schedule/checks.hpp"

namespace vantel::engine {

namespace {

// An upstream cone as the ascending ids of the elements it holds. Cones are sparse: a patch of
// many small chains holds a few ids per element, where one bit per element of the whole patch
// would cost the square of its size.
using Cone = std::vector<std::uint32_t>;

// Joins `other` into `into`, keeping ascending order and no repeats.
void join(Cone& into, const Cone& other, Cone& scratch) {
    if (other.empty()) return;
    if (into.empty()) {
        into = other;
        return;
    }
    scratch.clear();
    scratch.reserve(into.size() + other.size());
    std::set_union(into.begin(), into.end(), other.begin(), other.end(), std::back_inserter(scratch));
    into.swap(scratch);
}

constexpr std::size_t kUnassigned = static_cast<std::size_t>(-1);

struct Scan {
    const WorkGraph& wg;
    const std::vector<bool>& head;
    const std::unordered_map<ElementId, std::size_t>& weights;
    std::size_t threshold;
    OwnerMap& owners;
    std::vector<std::size_t> assigned;  // the worker of each element, kUnassigned until then
    std::vector<std::size_t> load;
    std::vector<std::optional<ElementId>> cursor;
    std::vector<bool> done;
    std::deque<ElementId> queue;

    void assign(ElementId e, std::size_t w) {
        assigned[e] = w;
        done[e] = true;
        load[w] += wg.elements[e].modules.size();
        for (ModuleId m : wg.elements[e].modules) owners[m] = w;
    }

    void refill() {
        for (auto& c : cursor) {
            if (c || queue.empty()) continue;
            const ElementId e = queue.front();
            queue.pop_front();
            if (!done[e]) c = e;
        }
    }

    bool sweep() {
        bool progress = false;
        const auto snapshot = cursor;
        for (std::size_t w = 0; w < cursor.size(); ++w) {
            if (!snapshot[w]) continue;
            const ElementId e = *snapshot[w];
            if (done[e]) {
                cursor[w].reset();
                continue;
            }
            assign(e, w);
            std::vector<ElementId> candidates;
            for (ElementId p : wg.preds_of(e))
                if (!done[p] && !head[p]) candidates.push_back(p);
            if (candidates.empty()) {
                cursor[w].reset();
            } else {
                for (ElementId c : candidates) (void)entry(weights, c);
                std::stable_sort(candidates.begin(), candidates.end(), [&](ElementId a, ElementId b) {
                    return weights.at(a) > weights.at(b);
                });
                cursor[w] = candidates.front();
            }
            if (candidates.size() >= 2) {
                bool others_busy = true;
                for (std::size_t o = 0; o < cursor.size(); ++o)
                    if (o != w && !cursor[o]) others_busy = false;
                const bool busy = !queue.empty() || others_busy;
                // Side branches too light to be offered one by one are offered together once
                // their summed weight is worth a worker: a mixer tree has no single branch that
                // heavy, and without this every worker but one sat idle.
                std::size_t summed = 0;
                bool heavy = false;
                for (auto c = candidates.begin() + 1; c != candidates.end(); ++c) {
                    const std::size_t weight = weights.at(*c);
                    summed += weight;
                    if (weight >= threshold || summed >= threshold) heavy = true;
                }
                if (!busy && heavy) queue.insert(queue.end(), candidates.begin() + 1, candidates.end());
            }
            progress = true;
        }
        return progress;
    }

    void run() {
        for (;;) {
            refill();
            const bool progress = sweep();
            if (!progress && queue.empty()) return;
            if (progress) continue;
            refill();
            if (std::any_of(cursor.begin(), cursor.end(), [](const auto& c) { return c.has_value(); }))
                continue;
            std::erase_if(queue, [&](ElementId e) { return done[e]; });
            if (queue.empty()) return;
        }
    }
};

std::optional<std::size_t> worker_of(const WorkGraph& wg, const OwnerMap& owners, ElementId e) {
    const auto& members = wg.elements[e].modules;
    if (members.empty()) return std::nullopt;
    auto it = owners.find(members.front());
    if (it == owners.end()) return std::nullopt;
    return it->second;
}

}  // namespace

FullAssignment graph_distribute(const std::vector<ModuleId>& modules, const EdgeMap& edges,
                                std::size_t workers) {
    VANTEL_ASSERT(workers >= 1, "a crew has at least one worker");
    FullAssignment out;
    out.graph = Graph::build(modules, edges);
    out.work_graph = WorkGraph::build(out.graph);
    const WorkGraph& wg = out.work_graph;
    const std::size_t n = wg.elements.size();

    // Sources wider than the crew run first on worker 0, with the elements only they feed.
    std::vector<bool> wide(n), head(n);
    for (ElementId e = 0; e < n; ++e)
        wide[e] = wg.preds_of(e).empty() && wg.succs_of(e).size() > workers;
    for (ElementId e = 0; e < n; ++e) {
        const auto& preds = wg.preds_of(e);
        head[e] = wide[e] || (!preds.empty() && std::all_of(preds.begin(), preds.end(),
                                                            [&](ElementId p) { return wide[p]; }));
        if (head[e])
            for (ModuleId m : wg.elements[e].modules) out.owners[m] = 0;
    }

    const auto depths = element_depths(wg);
    const auto order = depth_order(depths);

    // Backward weights: the module count of each element's upstream cone, heads left out. A cone
    // is dropped once its last consumer has joined it, and handed over whole to a consumer that
    // is its only one, so a long chain costs its length, not its square.
    std::unordered_map<ElementId, std::size_t> weights;
    {
        std::vector<Cone> cones(n);
        std::vector<bool> handled(n, false);
        std::vector<std::size_t> consumers_left(n, 0);
        for (ElementId e = 0; e < n; ++e)
            if (!head[e])
                for (ElementId p : wg.preds_of(e))
                    if (!head[p]) ++consumers_left[p];
        Cone scratch;
        weights.reserve(n);
        for (ElementId e : order) {
            if (head[e]) continue;
            Cone cone;
            for (ElementId p : wg.preds_of(e)) {
                if (head[p]) continue;
                VANTEL_ASSERT(handled[p], "parents precede their consumer in topological order");
                if (--consumers_left[p] == 0 && cone.empty()) {
                    cone = std::move(cones[p]);
                } else {
                    join(cone, cones[p], scratch);
                }
                if (consumers_left[p] == 0) Cone().swap(cones[p]);
            }
            const auto self = static_cast<std::uint32_t>(e);
            cone.insert(std::lower_bound(cone.begin(), cone.end(), self), self);
            std::size_t weight = 0;
            for (std::uint32_t i : cone) weight += wg.elements[i].modules.size();
            weights[e] = weight;
            handled[e] = true;
            if (consumers_left[e] != 0) cones[e] = std::move(cone);
        }
    }

    std::optional<ElementId> deepest;
    for (ElementId e : order)
        if (!head[e] && wg.succs_of(e).empty() && (!deepest || depths[e] > depths[*deepest]))
            deepest = e;

    std::size_t total = 0;
    for (ElementId e = 0; e < n; ++e)
        if (!head[e]) total += wg.elements[e].modules.size();

    Scan scan{wg,
              head,
              weights,
              total / (3 * workers),
              out.owners,
              std::vector<std::size_t>(n, kUnassigned),
              std::vector<std::size_t>(workers, 0),
              std::vector<std::optional<ElementId>>(workers),
              std::vector<bool>(n, false),
              {}};
    scan.cursor[0] = deepest;
    scan.run();

    // Leftovers, deepest first: next to their neighbours, else on the least-loaded worker.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const ElementId e = *it;
        if (scan.done[e] || head[e]) continue;
        std::optional<std::size_t> target;
        const auto& preds = wg.preds_of(e);
        if (!preds.empty()) {
            const auto first = worker_of(wg, out.owners, *preds.begin());
            if (first && std::all_of(preds.begin(), preds.end(), [&](ElementId p) {
                    return worker_of(wg, out.owners, p) == first;
                }))
                target = first;
        }
        for (ElementId s : wg.succs_of(e)) {
            if (target) break;
            target = worker_of(wg, out.owners, s);
        }
        for (ElementId p : preds) {
            if (target) break;
            target = worker_of(wg, out.owners, p);
        }
        if (!target) {
            std::size_t best = 0;
            for (std::size_t w = 1; w < workers; ++w)
                if (scan.load[w] < scan.load[best]) best = w;
            target = best;
        }
        scan.assign(e, *target);
    }

    out.workers.assign(workers, {});
    for (ElementId e : order)
        if (head[e]) out.workers[0].push_back(wg.elements[e]);
    for (std::size_t w = 0; w < workers; ++w)
        for (ElementId e : order)
            if (scan.assigned[e] == w) out.workers[w].push_back(wg.elements[e]);

    out.element_preds = wg.preds;
    out.module_order = module_order(wg, order);
    return out;
}

}  // namespace vantel::engine
