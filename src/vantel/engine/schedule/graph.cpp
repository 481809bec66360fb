/*
 * Turns the patch's cords into an order in which its modules can run. Cords become a
 * producer-to-consumers map, `Graph::build` adds the inverse, and a depth-first component search
 * gathers modules that feed each other into one element. `WorkGraph::build` numbers elements in
 * the order the search completes them, so a producer's id is higher than its consumers' ids.
 * `element_depths` depends on that numbering, and its result feeds `depth_order` and then
 * `module_order`. Inside the builders, modules are handled by their position among the edge map's
 * keys rather than by id.
 */
#include "vantel/engine/schedule/graph.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "vantel/engine/schedule/checks.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::engine {

void fatal_no_entry() { vantel_core::fatal(kNoEntry); }

IdRun<ElementId> ElementSets::at(ElementId element) const {
    if (!contains(element)) [[unlikely]]
        fatal_no_entry();
    return run(element);
}

namespace {

// Sorted (key, value) pairs without repeats, each key in `keys`, become one run per key.
Runs<ModuleId, ModuleId> runs_of(std::vector<ModuleId> keys, const std::vector<std::pair<ModuleId, ModuleId>>& pairs) {
    std::vector<std::uint32_t> offsets;
    offsets.reserve(keys.size() + 1);
    std::vector<ModuleId> values;
    values.reserve(pairs.size());
    offsets.push_back(0);
    auto next = pairs.begin();
    for (ModuleId key : keys) {
        // `next` only moves forward, so both inputs must ascend, and a pair whose key is absent
        // would stop it there and lose every later pair. Keys 1, 2, 3 with pairs (1,2), (1,3),
        // (3,1) give offsets 0, 2, 2, 3 and values 2, 3, 1.
        for (; next != pairs.end() && next->first == key; ++next) values.push_back(next->second);
        offsets.push_back(static_cast<std::uint32_t>(values.size()));
    }
    return {std::move(keys), std::move(offsets), std::move(values)};
}

// Each module's consumers by their positions among the edge map's keys, in the edge map's
// order (kMissing for a consumer that is not a key).
struct DenseTargets {
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> targets;

    explicit DenseTargets(const EdgeMap& edges) {
        offsets.reserve(edges.size() + 1);
        offsets.push_back(0);
        for (std::size_t i = 0; i < edges.size(); ++i) {
            // A consumer without a key still takes a slot, so the offsets here match the edge
            // map's runs and the callers decide what a missing one means.
            for (ModuleId consumer : edges.run(i)) targets.push_back(edges.index_of(consumer));
            offsets.push_back(static_cast<std::uint32_t>(targets.size()));
        }
    }
};

// The components, and the members of each by their positions among the edge map's keys.
struct DenseComponents {
    Components components;
    // Starts with one zero, so the number of components is the size less one, and component c
    // occupies members[offsets[c]..offsets[c + 1]).
    std::vector<std::uint32_t> offsets{0};
    std::vector<std::uint32_t> members;
};

// `member_lists`: also list each component's members by id in `components.members`.
DenseComponents components_of(const Graph& graph, const DenseTargets& dense, bool member_lists) {
    // Iterative so that a long chain of modules cannot exhaust the UI thread's stack.
    constexpr std::uint32_t kMissing = EdgeMap::kMissing;
    const std::vector<ModuleId>& ids = graph.edges.keys();
    const std::size_t n = ids.size();
    // `index` is the order of discovery, kMissing until then; `low` is the smallest discovery
    // index known to be reachable within the still open component.
    std::vector<std::uint32_t> index(n, kMissing), low(n, 0);
    std::vector<bool> on_stack(n, false);
    struct Frame {
        std::uint32_t module;
        std::uint32_t next;
    };
    // `stack` holds discovered modules whose component is still open, while `frames` is only the
    // current path of the walk. A module can leave `frames` long before it leaves `stack`.
    std::vector<std::uint32_t> stack;
    std::vector<Frame> frames;
    DenseComponents dense_out;
    Components& out = dense_out.components;
    out.of.assign(n, kMissing);
    std::uint32_t counter = 0;

    auto discover = [&](std::uint32_t m) {
        if (m == kMissing) [[unlikely]]
            fatal_no_entry();
        index[m] = low[m] = counter++;
        on_stack[m] = true;
        stack.push_back(m);
        frames.push_back(Frame{m, dense.offsets[m]});
    };

    // The module list is usually the edge map's keys themselves: try the next key first.
    std::uint32_t guess = 0;
    for (ModuleId root_id : graph.modules) {
        const std::uint32_t root = guess < n && ids[guess] == root_id ? guess : graph.edges.index_of(root_id);
        if (root != kMissing) guess = root + 1;
        if (root != kMissing && index[root] != kMissing) continue;
        discover(root);
        while (!frames.empty()) {
            Frame& frame = frames.back();
            if (frame.next != dense.offsets[frame.module + 1]) {
                // The cursor is advanced before `discover` runs, because pushing a new frame may
                // move the storage and leave `frame` dangling. Nothing may touch `frame` after
                // that call.
                const std::uint32_t w = dense.targets[frame.next++];
                if (w == kMissing || index[w] == kMissing) {
                    discover(w);
                } else if (on_stack[w]) {
                    // Only a module still on the stack can share a component with this one.
                    // Lowering `low` through an already closed component would merge two
                    // components that have no path back.
                    low[frame.module] = std::min(low[frame.module], index[w]);
                }
                continue;
            }
            const std::uint32_t v = frame.module;
            frames.pop_back();
            // No path leads from v to anything discovered earlier and still open, so v and all
            // above it on the stack form one component. With modules 1, 2, 3 and edges 1 to 2, 2
            // to 1 and 2 to 3, module 3 closes first as component 0, then 2 and 1 are popped as
            // component 1.
            if (low[v] == index[v]) {
                const auto id = static_cast<std::uint32_t>(dense_out.offsets.size() - 1);
                std::vector<ModuleId> component;
                std::uint32_t popped;
                do {
                    popped = stack.back();
                    stack.pop_back();
                    on_stack[popped] = false;
                    out.of[popped] = id;
                    if (member_lists) component.push_back(ids[popped]);
                    dense_out.members.push_back(popped);
                } while (popped != v);
                if (member_lists) out.members.push_back(std::move(component));
                dense_out.offsets.push_back(static_cast<std::uint32_t>(dense_out.members.size()));
            }
            if (!frames.empty()) {
                const std::uint32_t parent = frames.back().module;
                // Also runs after v's component has closed, harmlessly: `low[v]` is then v's own
                // index, which is above the parent's.
                low[parent] = std::min(low[parent], low[v]);
            }
        }
    }
    return dense_out;
}

}  // namespace

EdgeMap edges_from_cords(const std::vector<ModuleId>& modules, const std::vector<CordId>& cords) {
    std::vector<std::pair<ModuleId, ModuleId>> pairs;
    pairs.reserve(cords.size());
    for (const CordId& cord : cords) pairs.emplace_back(cord.src.module_id, cord.dst.module_id);
    std::sort(pairs.begin(), pairs.end());
    // Several cords between the same two modules become a single edge.
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    // The producers come ascending with the pairs; the module list usually is already.
    std::vector<ModuleId> producers;
    producers.reserve(pairs.size());
    for (const auto& pair : pairs)
        if (producers.empty() || producers.back() != pair.first) producers.push_back(pair.first);
    // Producers are added to the listed modules because `runs_of` needs a key for every pair. A
    // consumer that appears only in cords gets no key, and `Graph::build` ends the program on it.
    std::vector<ModuleId> keys;
    // Merging is valid only for sorted input, so an unsorted list takes the full sort. Either way
    // a module that is both listed and a producer appears twice until the `unique` below.
    if (std::is_sorted(modules.begin(), modules.end())) {
        keys.reserve(modules.size() + producers.size());
        std::merge(modules.begin(), modules.end(), producers.begin(), producers.end(), std::back_inserter(keys));
    } else {
        keys = modules;
        keys.insert(keys.end(), producers.begin(), producers.end());
        std::sort(keys.begin(), keys.end());
    }
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return runs_of(std::move(keys), pairs);
}

Graph Graph::build(std::vector<ModuleId> modules, EdgeMap edges) {
    Graph graph;
    graph.modules = std::move(modules);
    // Every consumer is a key of the edge map: the inverse is counted out by its position there,
    // each consumer's producers filled in ascending order as the producers are walked.
    const DenseTargets dense(edges);
    const std::size_t n = edges.size();
    // Counts are stored one place up, so `count[i + 1]` belongs to the key at position i.
    std::vector<std::uint32_t> count(n + 1, 0);
    for (std::uint32_t consumer : dense.targets) {
        if (consumer == EdgeMap::kMissing) [[unlikely]]
            fatal_no_entry();
        ++count[consumer + 1];
    }
    std::vector<ModuleId> consumers;
    std::vector<std::uint32_t> offsets;
    offsets.reserve(n + 1);
    offsets.push_back(0);
    std::vector<std::uint32_t> first(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // Where the producers of key i begin, and later the write cursor for them. Edges 1 to 2, 1
        // to 3 and 2 to 3 give consumers 2, 3, offsets 0, 1, 3 and producers 1, 1, 2. A key
        // without producers is skipped below and its cursor goes unused.
        first[i] = offsets.back();
        if (count[i + 1] == 0) continue;
        consumers.push_back(edges.keys()[i]);
        offsets.push_back(offsets.back() + count[i + 1]);
    }
    std::vector<ModuleId> producers(dense.targets.size());
    for (std::size_t i = 0; i < n; ++i)
        for (std::uint32_t t = dense.offsets[i]; t < dense.offsets[i + 1]; ++t)
            producers[first[dense.targets[t]]++] = edges.keys()[i];
    graph.upstream = Upstream(std::move(consumers), std::move(offsets), std::move(producers));
    // The edge map is moved last, since the loops above still read its keys.
    graph.edges = std::move(edges);
    return graph;
}

IdRun<ModuleId> Graph::successors(ModuleId module) const { return edges.at(module); }

// Each target is looked up by binary search in the candidate's consumers. A candidate that feeds
// itself counts when it is also a target, and one without a key in the edge map ends the program.
std::unordered_set<ModuleId> Graph::dependences(std::span<const ModuleId> candidates,
                                                std::span<const ModuleId> targets) const {
    std::unordered_set<ModuleId> found;
    for (ModuleId candidate : candidates) {
        const auto consumers = successors(candidate);
        for (ModuleId target : targets) {
            if (consumers.count(target) != 0) {
                found.insert(candidate);
                break;
            }
        }
    }
    return found;
}

Components dense_components(const Graph& graph) {
    return std::move(components_of(graph, DenseTargets(graph.edges), true).components);
}

// Components come in completion order, so one that is fed by another stands before it.
std::vector<std::vector<ModuleId>> strongly_connected_components(const Graph& graph) {
    return dense_components(graph).members;
}

WorkGraph WorkGraph::build(const Graph& graph) {
    WorkGraph wg;
    const DenseTargets dense(graph.edges);
    // Id lists per component are not requested, because the members are copied from the flat
    // positions below.
    DenseComponents found = components_of(graph, dense, false);
    const Components& components = found.components;
    const std::size_t count = found.offsets.size() - 1;
    const std::vector<ModuleId>& ids = graph.edges.keys();
    std::vector<ModuleId> members;

    // Successors per element, gathered flat; then the inverse, filled producer by producer in
    // ascending id, so both come out ascending.
    std::vector<std::uint32_t> succ_offsets;
    succ_offsets.reserve(count + 1);
    succ_offsets.push_back(0);
    std::vector<ElementId> succ_ids;
    std::vector<std::uint32_t> pred_offsets(count + 1, 0);
    wg.elements.reserve(count);
    for (ElementId id = 0; id < count; ++id) {
        const std::size_t first = succ_ids.size();
        for (std::uint32_t k = found.offsets[id]; k < found.offsets[id + 1]; ++k) {
            const std::uint32_t i = found.members[k];
            for (std::uint32_t t = dense.offsets[i]; t < dense.offsets[i + 1]; ++t) {
                const std::uint32_t consumer = dense.targets[t];
                if (consumer == EdgeMap::kMissing || components.of[consumer] == EdgeMap::kMissing) [[unlikely]]
                    fatal_no_entry();
                const ElementId target = components.of[consumer];
                // Edges within a component are dropped, including a module's edge to itself. What
                // remains has no cycles, which the depths and the parent reduction depend on.
                if (target != id) succ_ids.push_back(target);
            }
        }
        // Only the tail added for this element is sorted and stripped of repeats, which arise when
        // two members feed the same target. This must come before the predecessor counts, or such
        // a target would reserve too many places.
        std::sort(succ_ids.begin() + first, succ_ids.end());
        succ_ids.erase(std::unique(succ_ids.begin() + first, succ_ids.end()), succ_ids.end());
        for (auto s = succ_ids.begin() + first; s != succ_ids.end(); ++s) ++pred_offsets[*s + 1];
        succ_offsets.push_back(static_cast<std::uint32_t>(succ_ids.size()));
        members.clear();
        for (std::uint32_t k = found.offsets[id]; k < found.offsets[id + 1]; ++k)
            members.push_back(ids[found.members[k]]);
        // Tells the size only: a module that feeds itself is still single.
        const bool single = members.size() == 1;
        wg.elements.push_back(Element{ElementMembers(members.data(), members.data() + members.size()), id, single});
    }
    // Turns the counts into run starts. If element 2 feeds 0 and 1, and 1 feeds 0, the counts 0,
    // 2, 1, 0 become offsets 0, 2, 3, 3, and the predecessor ids come out as 1, 2, 2.
    for (std::size_t i = 1; i <= count; ++i) pred_offsets[i] += pred_offsets[i - 1];
    std::vector<ElementId> pred_ids(pred_offsets[count]);
    {
        // A copy serves as the write cursors, because the offsets themselves must survive for
        // `preds`.
        std::vector<std::uint32_t> fill(pred_offsets.begin(), pred_offsets.end() - 1);
        for (ElementId a = 0; a < count; ++a)
            for (std::uint32_t k = succ_offsets[a]; k < succ_offsets[a + 1]; ++k) pred_ids[fill[succ_ids[k]]++] = a;
    }
    // An empty graph keeps default sets, which compare equal to other default ones; a lone zero
    // offset would not.
    if (count != 0) {
        wg.succs = ElementSets(std::move(succ_offsets), std::move(succ_ids));
        wg.preds = ElementSets(std::move(pred_offsets), std::move(pred_ids));
    }
    return wg;
}

std::vector<ElementId> WorkGraph::reduced_cross_thread_parents(ElementId element, std::size_t worker,
                                                               const ElementSets& element_preds,
                                                               const OwnerMap& owners) const {
    return reduced_parents(element, worker, element_preds, [&](ElementId p) {
        const auto& members = elements[p].modules;
        if (members.empty()) return kNoWorker;
        // The first member speaks for the whole element, so the modules of a feedback group need
        // to share one owner.
        auto owner = owners.find(members.front());
        return owner == owners.end() ? kNoWorker : owner->second;
    });
}

std::vector<ElementId> WorkGraph::reduced_cross_thread_parents(ElementId element, std::size_t worker,
                                                               const ElementSets& element_preds,
                                                               const std::vector<std::size_t>& element_workers) const {
    // Ids are checked against `elements` only, so `element_workers` needs an entry for each
    // element.
    return reduced_parents(element, worker, element_preds, [&](ElementId p) { return element_workers[p]; });
}

template <class WorkerOf>
std::vector<ElementId> WorkGraph::reduced_parents(ElementId element, std::size_t worker,
                                                  const ElementSets& element_preds, const WorkerOf& worker_of) const {
    if (!element_preds.contains(element)) return {};

    std::vector<ElementId> parents;
    for (ElementId p : element_preds.at(element)) {
        check_index(p, elements.size());
        const std::size_t owner = worker_of(p);
        // Parents on the same worker, or on none, call for no cross-worker wait and are left out
        // before the reduction.
        if (owner != kNoWorker && owner != worker) parents.push_back(p);
    }
    if (parents.size() < 2) return parents;

    std::vector<ElementId> parent_set(parents);
    std::sort(parent_set.begin(), parent_set.end());
    std::vector<ElementId> kept;
    // One mark per element, stamped anew for each walk and kept for the next rebuild: clearing
    // a whole patch's marks per parent would cost the patch's size for every parent.
    thread_local std::vector<std::size_t> seen;
    thread_local std::size_t walk = 0;
    // The table only grows. New slots hold 0 and the first mark is 1, and since `walk` carries on
    // across calls, marks left from an earlier graph do not match a new walk.
    if (seen.size() < elements.size()) seen.resize(elements.size(), 0);
    std::vector<ElementId> pending;
    for (ElementId p : parents) {
        const std::size_t mark = ++walk;
        pending.assign(1, p);
        seen[p] = mark;
        bool redundant = false;
        while (!pending.empty()) {
            const ElementId at = pending.back();
            pending.pop_back();
            // Reaching another parent from p makes p its ancestor. If the parents are 5 and 7 and
            // 7 feeds 5, the walk from 7 meets 5 and drops 7, while 5 stays. Without cycles two
            // parents cannot drop each other, so at least one is kept. The walk passes through
            // elements of any worker, not just the parents.
            if (at != p && std::binary_search(parent_set.begin(), parent_set.end(), at)) redundant = true;
            for (ElementId next : succs_of(at)) {
                check_index(next, elements.size());
                if (seen[next] != mark) {
                    seen[next] = mark;
                    pending.push_back(next);
                }
            }
        }
        if (!redundant) kept.push_back(p);
    }
    return kept;
}

std::vector<std::size_t> element_depths(const WorkGraph& wg) {
    // The search completes an element only after everything it feeds, so predecessors always
    // carry higher ids: walking the ids downward visits every predecessor first.
    std::vector<std::size_t> depths(wg.elements.size(), 0);
    for (std::size_t i = wg.elements.size(); i-- > 0;) {
        std::size_t depth = 0;
        for (ElementId p : wg.preds_of(i)) {
            // A parent with a lower id would not have been visited yet, and its depth would still
            // read as 0.
            VANTEL_ASSERT(p > i, "parents precede their consumer in topological order");
            // The longest path wins: if 2 feeds 1 and 0, and 1 feeds 0, the depths are 0 for
            // element 2, 1 for element 1 and 2 for element 0.
            depth = std::max(depth, depths[p] + 1);
        }
        depths[i] = depth;
    }
    return depths;
}

std::vector<ElementId> depth_order(const std::vector<std::size_t>& depths) {
    std::vector<ElementId> order(depths.size());
    for (ElementId i = 0; i < order.size(); ++i) order[i] = i;
    // The ids start out ascending and a stable sort keeps that order among equal depths: depths 1,
    // 0, 0, 2 give the order 1, 2, 0, 3. A predecessor's depth is at least one less, so it lands
    // earlier.
    std::stable_sort(order.begin(), order.end(), [&](ElementId a, ElementId b) { return depths[a] < depths[b]; });
    return order;
}

// The members of a feedback group stay next to each other, in the order the element stores them.
std::vector<ModuleId> module_order(const WorkGraph& wg, const std::vector<ElementId>& order) {
    std::vector<ModuleId> modules;
    for (ElementId e : order)
        for (ModuleId m : wg.elements[e].modules) modules.push_back(m);
    return modules;
}

}  // namespace vantel::engine
