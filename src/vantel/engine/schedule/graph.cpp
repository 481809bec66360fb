#include "vantel/engine/schedule/graph.hpp"

#include <algorithm>
#include <utility>

#include "vantel/engine/schedule/checks.hpp"

namespace vantel::engine {

EdgeMap edges_from_cords(const std::vector<ModuleId>& modules, const std::vector<CordId>& cords) {
    EdgeMap edges;
    for (ModuleId m : modules) edges[m];
    for (const CordId& cord : cords) edges[cord.src.module_id].insert(cord.dst.module_id);
    return edges;
}

Graph Graph::build(std::vector<ModuleId> modules, const EdgeMap& edges) {
    Graph graph;
    graph.modules = std::move(modules);
    for (const auto& [producer, consumers] : edges)
        for (ModuleId consumer : consumers) graph.upstream[consumer].push_back(producer);
    graph.edges = edges;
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

std::vector<std::vector<ModuleId>> strongly_connected_components(const Graph& graph) {
    // Iterative so that a long chain of modules cannot exhaust the UI thread's stack.
    struct Mark {
        std::size_t index;
        std::size_t low;
        bool on_stack;
    };
    struct Frame {
        ModuleId module;
        std::set<ModuleId>::const_iterator next;
        std::set<ModuleId>::const_iterator end;
    };
    std::unordered_map<ModuleId, Mark> marks;
    std::vector<ModuleId> stack;
    std::vector<Frame> frames;
    std::vector<std::vector<ModuleId>> components;
    std::size_t counter = 0;

    auto discover = [&](ModuleId m) {
        marks[m] = Mark{counter, counter, true};
        ++counter;
        stack.push_back(m);
        const auto& consumers = graph.successors(m);
        frames.push_back(Frame{m, consumers.begin(), consumers.end()});
    };

    for (ModuleId root : graph.modules) {
        if (marks.count(root) != 0) continue;
        discover(root);
        while (!frames.empty()) {
            Frame& frame = frames.back();
            if (frame.next != frame.end) {
                const ModuleId w = *frame.next++;
                auto it = marks.find(w);
                if (it == marks.end()) {
                    discover(w);
                } else if (it->second.on_stack) {
                    Mark& v = marks[frame.module];
                    v.low = std::min(v.low, it->second.index);
                }
                continue;
            }
            const ModuleId v = frame.module;
            frames.pop_back();
            const Mark mark = marks[v];
            if (mark.low == mark.index) {
                std::vector<ModuleId> component;
                ModuleId popped;
                do {
                    popped = stack.back();
                    stack.pop_back();
                    marks[popped].on_stack = false;
                    component.push_back(popped);
                } while (popped != v);
                components.push_back(std::move(component));
            }
            if (!frames.empty()) {
                Mark& parent = marks[frames.back().module];
                parent.low = std::min(parent.low, mark.low);
            }
        }
    }
    return components;
}

WorkGraph WorkGraph::build(const Graph& graph) {
    WorkGraph wg;
    auto components = strongly_connected_components(graph);
    std::unordered_map<ModuleId, ElementId> component_of;
    for (ElementId id = 0; id < components.size(); ++id)
        for (ModuleId m : components[id]) component_of[m] = id;

    for (ElementId id = 0; id < components.size(); ++id) {
        std::set<ElementId> feeds;
        for (ModuleId m : components[id])
            for (ModuleId consumer : graph.successors(m)) {
                const ElementId target = entry(component_of, consumer);
                if (target != id) feeds.insert(target);
            }
        wg.succs.emplace(id, std::move(feeds));
        const bool single = components[id].size() == 1;
        wg.elements.push_back(Element{std::move(components[id]), id, single});
    }
    for (ElementId id = 0; id < wg.elements.size(); ++id) wg.preds[id];
    for (const auto& [a, targets] : wg.succs)
        for (ElementId s : targets) wg.preds[s].insert(a);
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
