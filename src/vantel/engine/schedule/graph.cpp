#include "vantel/engine/schedule/graph.hpp"

#include <algorithm>
#include <utility>

#include "vantel/engine/schedule/checks.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::engine {

EdgeMap edges_from_cords(const std::vector<ModuleId>& modules, const std::vector<CordId>& cords) {
    // Sorted first, so that every set and the map itself fill at their ends.
    std::vector<std::pair<ModuleId, ModuleId>> pairs;
    pairs.reserve(cords.size());
    for (const CordId& cord : cords) pairs.emplace_back(cord.src.module_id, cord.dst.module_id);
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    std::vector<ModuleId> keys(modules);
    for (const auto& pair : pairs) keys.push_back(pair.first);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    EdgeMap edges;
    auto next = pairs.begin();
    for (ModuleId key : keys) {
        std::set<ModuleId> consumers;
        for (; next != pairs.end() && next->first == key; ++next)
            consumers.emplace_hint(consumers.end(), next->second);
        edges.emplace_hint(edges.end(), key, std::move(consumers));
    }
    return edges;
}

Graph Graph::build(std::vector<ModuleId> modules, EdgeMap edges) {
    Graph graph;
    graph.modules = std::move(modules);
    graph.upstream.reserve(edges.size());
    for (const auto& [producer, consumers] : edges)
        for (ModuleId consumer : consumers) graph.upstream[consumer].push_back(producer);
    graph.edges = std::move(edges);
    return graph;
}

const std::set<ModuleId>& Graph::successors(ModuleId module) const { return entry(edges, module); }

std::unordered_set<ModuleId> Graph::dependences(const std::vector<ModuleId>& candidates,
                                                const std::vector<ModuleId>& targets) const {
    std::unordered_set<ModuleId> found;
    for (ModuleId candidate : candidates) {
        const auto& consumers = successors(candidate);
        for (ModuleId target : targets) {
            if (consumers.count(target) != 0) {
                found.insert(candidate);
                break;
            }
        }
    }
    return found;
}

DenseModules DenseModules::of(const Graph& graph) {
    DenseModules dense;
    dense.ids.reserve(graph.edges.size());
    dense.offsets.reserve(graph.edges.size() + 1);
    for (const auto& [module, consumers] : graph.edges) dense.ids.push_back(module);
    dense.offsets.push_back(0);
    for (const auto& [module, consumers] : graph.edges) {
        for (ModuleId consumer : consumers) dense.targets.push_back(dense.index_of(consumer));
        dense.offsets.push_back(static_cast<std::uint32_t>(dense.targets.size()));
    }
    return dense;
}

std::uint32_t DenseModules::index_of(ModuleId module) const {
    auto it = std::lower_bound(ids.begin(), ids.end(), module);
    if (it == ids.end() || *it != module) return kMissing;
    return static_cast<std::uint32_t>(it - ids.begin());
}

Components dense_components(const Graph& graph, const DenseModules& dense) {
    // Iterative so that a long chain of modules cannot exhaust the UI thread's stack.
    constexpr std::uint32_t kUnseen = DenseModules::kMissing;
    const std::size_t n = dense.ids.size();
    std::vector<std::uint32_t> index(n, kUnseen), low(n, 0);
    std::vector<bool> on_stack(n, false);
    struct Frame {
        std::uint32_t module;
        std::uint32_t next;
    };
    std::vector<std::uint32_t> stack;
    std::vector<Frame> frames;
    Components out;
    out.of.assign(n, DenseModules::kMissing);
    std::uint32_t counter = 0;

    auto discover = [&](std::uint32_t m) {
        if (m == DenseModules::kMissing) [[unlikely]]
            vantel_core::fatal(kNoEntry);
        index[m] = low[m] = counter++;
        on_stack[m] = true;
        stack.push_back(m);
        frames.push_back(Frame{m, dense.offsets[m]});
    };

    for (ModuleId root_id : graph.modules) {
        const std::uint32_t root = dense.index_of(root_id);
        if (root != DenseModules::kMissing && index[root] != kUnseen) continue;
        discover(root);
        while (!frames.empty()) {
            Frame& frame = frames.back();
            if (frame.next != dense.offsets[frame.module + 1]) {
                const std::uint32_t w = dense.targets[frame.next++];
                if (w == DenseModules::kMissing || index[w] == kUnseen) {
                    discover(w);
                } else if (on_stack[w]) {
                    low[frame.module] = std::min(low[frame.module], index[w]);
                }
                continue;
            }
            const std::uint32_t v = frame.module;
            frames.pop_back();
            if (low[v] == index[v]) {
                const auto id = static_cast<std::uint32_t>(out.members.size());
                std::vector<ModuleId> component;
                std::uint32_t popped;
                do {
                    popped = stack.back();
                    stack.pop_back();
                    on_stack[popped] = false;
                    out.of[popped] = id;
                    component.push_back(dense.ids[popped]);
                } while (popped != v);
                out.members.push_back(std::move(component));
            }
            if (!frames.empty()) {
                const std::uint32_t parent = frames.back().module;
                low[parent] = std::min(low[parent], low[v]);
            }
        }
    }
    return out;
}

std::vector<std::vector<ModuleId>> strongly_connected_components(const Graph& graph) {
    return dense_components(graph, DenseModules::of(graph)).members;
}

WorkGraph WorkGraph::build(const Graph& graph) {
    WorkGraph wg;
    const DenseModules dense = DenseModules::of(graph);
    Components components = dense_components(graph, dense);
    const std::size_t count = components.members.size();

    // Successors per element, gathered flat and then handed to the sets in ascending order, so
    // each set and each map is filled at its end.
    std::vector<std::uint32_t> pred_counts(count + 1, 0);
    std::vector<ElementId> feeds;
    wg.elements.reserve(count);
    for (ElementId id = 0; id < count; ++id) {
        feeds.clear();
        for (ModuleId m : components.members[id]) {
            const std::uint32_t i = dense.index_of(m);
            for (std::uint32_t t = dense.offsets[i]; t < dense.offsets[i + 1]; ++t) {
                const std::uint32_t consumer = dense.targets[t];
                if (consumer == DenseModules::kMissing || components.of[consumer] == DenseModules::kMissing)
                    [[unlikely]]
                    vantel_core::fatal(kNoEntry);
                const ElementId target = components.of[consumer];
                if (target != id) feeds.push_back(target);
            }
        }
        std::sort(feeds.begin(), feeds.end());
        feeds.erase(std::unique(feeds.begin(), feeds.end()), feeds.end());
        for (ElementId s : feeds) ++pred_counts[s + 1];
        wg.succs.emplace_hint(wg.succs.end(), id, std::set<ElementId>(feeds.begin(), feeds.end()));
        const bool single = components.members[id].size() == 1;
        wg.elements.push_back(Element{std::move(components.members[id]), id, single});
    }
    // The inverse, filled producer by producer in ascending id.
    for (std::size_t i = 1; i <= count; ++i) pred_counts[i] += pred_counts[i - 1];
    std::vector<ElementId> preds(pred_counts[count]);
    std::vector<std::uint32_t> fill(pred_counts.begin(), pred_counts.end() - 1);
    for (const auto& [a, targets] : wg.succs)
        for (ElementId s : targets) preds[fill[s]++] = a;
    for (ElementId id = 0; id < count; ++id)
        wg.preds.emplace_hint(wg.preds.end(), id,
                              std::set<ElementId>(preds.begin() + pred_counts[id],
                                                  preds.begin() + pred_counts[id + 1]));
    return wg;
}

namespace {
const std::set<ElementId>& empty_set() {
    static const std::set<ElementId> none;
    return none;
}
}  // namespace

const std::set<ElementId>& WorkGraph::succs_of(ElementId element) const {
    auto it = succs.find(element);
    return it == succs.end() ? empty_set() : it->second;
}

const std::set<ElementId>& WorkGraph::preds_of(ElementId element) const {
    auto it = preds.find(element);
    return it == preds.end() ? empty_set() : it->second;
}

std::vector<ElementId> WorkGraph::reduced_cross_thread_parents(
    ElementId element, std::size_t worker, const ElementSets& element_preds,
    const std::map<ModuleId, std::size_t>& owners) const {
    auto found = element_preds.find(element);
    if (found == element_preds.end()) return {};

    std::vector<ElementId> parents;
    for (ElementId p : found->second) {
        check_index(p, elements.size());
        const auto& members = elements[p].modules;
        if (members.empty()) continue;
        auto owner = owners.find(members.front());
        if (owner != owners.end() && owner->second != worker) parents.push_back(p);
    }
    if (parents.size() < 2) return parents;

    std::vector<ElementId> parent_set(parents);
    std::sort(parent_set.begin(), parent_set.end());
    std::vector<ElementId> kept;
    // One mark per element, stamped anew for each walk and kept for the next rebuild: clearing
    // a whole patch's marks per parent would cost the patch's size for every parent.
    thread_local std::vector<std::size_t> seen;
    thread_local std::size_t walk = 0;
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
            VANTEL_ASSERT(p > i, "parents precede their consumer in topological order");
            depth = std::max(depth, depths[p] + 1);
        }
        depths[i] = depth;
    }
    return depths;
}

std::vector<ElementId> depth_order(const std::vector<std::size_t>& depths) {
    std::vector<ElementId> order(depths.size());
    for (ElementId i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](ElementId a, ElementId b) { return depths[a] < depths[b]; });
    return order;
}

std::vector<ModuleId> module_order(const WorkGraph& wg, const std::vector<ElementId>& order) {
    std::vector<ModuleId> modules;
    for (ElementId e : order)
        for (ModuleId m : wg.elements[e].modules) modules.push_back(m);
    return modules;
}

}  // namespace vantel::engine
