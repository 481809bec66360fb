// The distribution works backward from the deepest sink along the heaviest parent chain,
// handing side branches to idle workers once they carry enough work to be worth a wait.
#include "vantel/engine/schedule/distribute.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

#include "vantel/engine/schedule/checks.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::engine {

namespace {

// An upstream cone as the ids of the elements it holds, descending. Cones are sparse: a patch of
// many small chains holds a few ids per element, where one bit per element of the whole patch
// would cost the square of its size. Descending, because an element's id is below every id of
// its cone: it joins its own cone at the end.
using Cone = std::vector<std::uint32_t>;

// Joins `other` into `into`, keeping the order and no repeats; returns the modules it added
// (each id standing for `worth` of them).
// Room is left for the consumer's own id, which follows the last join.
std::size_t join(Cone& into, const Cone& other, Cone& scratch, const std::vector<std::size_t>& worth) {
    scratch.clear();
    scratch.reserve(into.size() + other.size() + 1);
    std::size_t added = 0;
    auto a = into.begin();
    auto b = other.begin();
    while (a != into.end() && b != other.end()) {
        if (*a > *b) {
            scratch.push_back(*a++);
        } else if (*b > *a) {
            added += worth[*b];
            scratch.push_back(*b++);
        } else {
            scratch.push_back(*a++);
            ++b;
        }
    }
    scratch.insert(scratch.end(), a, into.end());
    for (; b != other.end(); ++b) {
        added += worth[*b];
        scratch.push_back(*b);
    }
    into.swap(scratch);
    return added;
}

// One flag per element, a byte each: read far more often than written, unlike packed bits.
using Flags = std::vector<std::uint8_t>;

constexpr std::size_t kUnassigned = static_cast<std::size_t>(-1);
constexpr std::size_t kNoWeight = static_cast<std::size_t>(-1);

struct Scan {
    const WorkGraph& wg;
    const ElementSets& preds;
    const Flags& head;
    const std::vector<std::size_t>& weights;  // kNoWeight for head elements
    std::size_t threshold;
    std::vector<std::size_t>& assigned;  // the worker of each element, kUnassigned until then
    std::vector<std::size_t> load;
    std::vector<std::optional<ElementId>> cursor;
    Flags done;
    std::deque<ElementId> queue;
    std::vector<std::optional<ElementId>> snapshot;
    std::vector<ElementId> candidates;

    std::size_t weight_of(ElementId e) const {
        if (weights[e] == kNoWeight) [[unlikely]]
            vantel_core::fatal(kNoEntry);
        return weights[e];
    }

    void assign(ElementId e, std::size_t w) {
        assigned[e] = w;
        done[e] = true;
        load[w] += wg.elements[e].modules.size();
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
        snapshot = cursor;
        for (std::size_t w = 0; w < cursor.size(); ++w) {
            if (!snapshot[w]) continue;
            const ElementId e = *snapshot[w];
            if (done[e]) {
                cursor[w].reset();
                continue;
            }
            assign(e, w);
            candidates.clear();
            for (ElementId p : preds.of(e))
                if (!done[p] && !head[p]) candidates.push_back(p);
            if (candidates.empty()) {
                cursor[w].reset();
            } else {
                for (ElementId c : candidates) (void)weight_of(c);
                std::stable_sort(candidates.begin(), candidates.end(),
                                 [&](ElementId a, ElementId b) { return weights[a] > weights[b]; });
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
                    const std::size_t weight = weights[*c];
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
            if (std::any_of(cursor.begin(), cursor.end(), [](const auto& c) { return c.has_value(); })) continue;
            std::erase_if(queue, [&](ElementId e) { return done[e]; });
            if (queue.empty()) return;
        }
    }
};

}  // namespace

FullAssignment graph_distribute(const std::vector<ModuleId>& modules, EdgeMap edges, std::size_t workers) {
    VANTEL_ASSERT(workers >= 1, "a crew has at least one worker");
    FullAssignment out;
    out.graph = Graph::build(modules, std::move(edges));
    out.work_graph = WorkGraph::build(out.graph);
    const WorkGraph& wg = out.work_graph;
    const std::size_t n = wg.elements.size();
    const ElementSets& preds = wg.preds;
    const ElementSets& succs = wg.succs;
    std::vector<std::size_t> members(n);
    for (ElementId e = 0; e < n; ++e) members[e] = wg.elements[e].modules.size();

    // The worker of every element; its modules' owners are written once at the end.
    std::vector<std::size_t> assigned(n, kUnassigned);

    // Sources wider than the crew run first on worker 0, with the elements only they feed.
    Flags wide(n, 0), head(n, 0);
    for (ElementId e = 0; e < n; ++e) wide[e] = preds.of(e).empty() && succs.of(e).size() > workers;
    for (ElementId e = 0; e < n; ++e) {
        const auto up = preds.of(e);
        head[e] = wide[e] || (!up.empty() && std::all_of(up.begin(), up.end(), [&](ElementId p) { return wide[p]; }));
        if (head[e]) assigned[e] = 0;
    }

    const auto depths = element_depths(wg);
    const auto order = depth_order(depths);

    // Backward weights: the module count of each element's upstream cone, heads left out. A cone
    // is dropped once its last consumer has joined it, and handed over whole to a consumer that
    // is its only one, so a long chain costs its length, not its square.
    //
    // An element with one consumer, fed only by such elements, roots an in-tree: nothing of its
    // cone reaches any other element but through that consumer. Such a cone needs no list; its
    // weight is added to its consumer's (`value`, what the consumer's id stands for in a list),
    // so a patch that is a tree, such as voices summed by a mixer tree, keeps no list at all.
    std::vector<std::size_t> weights(n, kNoWeight);
    {
        std::vector<Cone> cones(n);
        Flags handled(n, 0);
        Flags tree(n, 0);
        std::vector<std::size_t> consumers_left(n, 0);
        for (ElementId e = 0; e < n; ++e)
            if (!head[e])
                for (ElementId p : preds.of(e))
                    if (!head[p]) ++consumers_left[p];
        std::vector<std::size_t> value(members);
        Cone scratch;
        for (ElementId e : order) {
            if (head[e]) continue;
            // A sink needs no list either: nothing joins its cone.
            bool rooted = consumers_left[e] <= 1;
            std::size_t absorbed = 0;
            for (ElementId p : preds.of(e)) {
                if (head[p]) continue;
                VANTEL_ASSERT(handled[p], "parents precede their consumer in topological order");
                if (tree[p])
                    absorbed += weights[p];
                else
                    rooted = false;
            }
            value[e] = members[e] + absorbed;
            handled[e] = true;
            if (rooted) {
                for (ElementId p : preds.of(e))
                    if (!head[p]) --consumers_left[p];
                tree[e] = true;
                weights[e] = value[e];
                continue;
            }
            Cone cone;
            std::size_t weight = 0;
            for (ElementId p : preds.of(e)) {
                if (head[p]) continue;
                --consumers_left[p];
                if (tree[p]) continue;
                if (consumers_left[p] == 0 && cone.empty()) {
                    cone = std::move(cones[p]);
                    weight = weights[p];
                } else {
                    weight += join(cone, cones[p], scratch, value);
                }
                if (consumers_left[p] == 0) Cone().swap(cones[p]);
            }
            cone.push_back(static_cast<std::uint32_t>(e));
            weights[e] = weight + value[e];
            if (consumers_left[e] != 0) cones[e] = std::move(cone);
        }
    }

    std::optional<ElementId> deepest;
    for (ElementId e : order)
        if (!head[e] && succs.of(e).empty() && (!deepest || depths[e] > depths[*deepest])) deepest = e;

    std::size_t total = 0;
    for (ElementId e = 0; e < n; ++e)
        if (!head[e]) total += members[e];

    Scan scan{wg,
              preds,
              head,
              weights,
              total / (3 * workers),
              assigned,
              std::vector<std::size_t>(workers, 0),
              std::vector<std::optional<ElementId>>(workers),
              Flags(n, 0),
              {},
              {},
              {}};
    scan.cursor[0] = deepest;
    scan.run();

    // An element's worker is that of its first module; an element without modules has none.
    const auto worker_of = [&](ElementId e) -> std::optional<std::size_t> {
        if (members[e] == 0 || assigned[e] == kUnassigned) return std::nullopt;
        return assigned[e];
    };

    // Leftovers, deepest first: next to their neighbours, else on the least-loaded worker.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const ElementId e = *it;
        if (scan.done[e] || head[e]) continue;
        std::optional<std::size_t> target;
        const auto up = preds.of(e);
        if (!up.empty()) {
            const auto first = worker_of(up.front());
            if (first && std::all_of(up.begin(), up.end(), [&](ElementId p) { return worker_of(p) == first; }))
                target = first;
        }
        for (ElementId s : succs.of(e)) {
            if (target) break;
            target = worker_of(s);
        }
        for (ElementId p : up) {
            if (target) break;
            target = worker_of(p);
        }
        if (!target) {
            std::size_t best = 0;
            for (std::size_t w = 1; w < workers; ++w)
                if (scan.load[w] < scan.load[best]) best = w;
            target = best;
        }
        scan.assign(e, *target);
    }

    // Every module is a key of the edge map, which lists them ascending: the owners are read
    // out along the keys instead of sorted.
    {
        const std::vector<ModuleId>& keys = out.graph.edges.keys();
        std::vector<std::size_t> owner_at(keys.size(), kUnassigned);
        std::size_t owned_count = 0;
        for (ElementId e = 0; e < n; ++e) {
            if (assigned[e] == kUnassigned) continue;
            for (ModuleId m : wg.elements[e].modules) {
                const std::uint32_t at = out.graph.edges.index_of(m);
                VANTEL_ASSERT(at != EdgeMap::kMissing, "every scheduled module is a key of the edge map");
                owner_at[at] = assigned[e];
                ++owned_count;
            }
        }
        std::vector<std::pair<ModuleId, std::size_t>> owned;
        owned.reserve(owned_count);
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (owner_at[i] != kUnassigned) owned.emplace_back(keys[i], owner_at[i]);
        out.owners = OwnerMap::of_sorted(std::move(owned));
    }

    out.workers.assign(workers, {});
    std::vector<std::size_t> per_worker(workers, 0);
    for (ElementId e = 0; e < n; ++e) ++per_worker[assigned[e]];
    for (std::size_t w = 0; w < workers; ++w) out.workers[w].reserve(per_worker[w]);
    for (ElementId e : order)
        if (head[e]) out.workers[0].push_back(wg.elements[e]);
    for (ElementId e : order)
        if (!head[e]) out.workers[assigned[e]].push_back(wg.elements[e]);

    out.element_preds = wg.preds;
    out.module_order = module_order(wg, order);
    return out;
}

}  // namespace vantel::engine
