#pragma once
// The module graph of the patch, its strongly connected components and the element graph that
// the distribution and the cross-worker waits work on. Rebuilt from scratch on the UI thread
// after every edit. Every order here decides the schedule, so ordered containers carry them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vantel/engine/names.hpp"

namespace vantel::engine {

// Producer to its consumers, every listed module keyed.
using EdgeMap = std::map<ModuleId, std::set<ModuleId>>;

// The position of an element in the component list and in `WorkGraph::elements`.
using ElementId = std::size_t;

// One schedulable unit: a single module, or a feedback group processed sample by sample.
struct Element {
    std::vector<ModuleId> modules;  // in the order the component search pops them
    ElementId id = 0;
    bool single = true;
    bool operator==(const Element&) const = default;
};

struct Graph {
    std::vector<ModuleId> modules;
    // Consumer to its producers in ascending id; a module without producers has no entry.
    std::unordered_map<ModuleId, std::vector<ModuleId>> upstream;
    EdgeMap edges;

    static Graph build(std::vector<ModuleId> modules, EdgeMap edges);

    const std::set<ModuleId>& successors(ModuleId module) const;
    // Each candidate with at least one consumer among the targets.
    std::unordered_set<ModuleId> dependences(const std::vector<ModuleId>& candidates,
                                             const std::vector<ModuleId>& targets) const;
};

using ElementSets = std::map<ElementId, std::set<ElementId>>;

struct WorkGraph {
    std::vector<Element> elements;
    ElementSets succs;  // never including the element itself
    ElementSets preds;  // every element keyed, the inverse of `succs`

    // Components become elements; the element ids follow the completion order of the search.
    static WorkGraph build(const Graph& graph);

    // The successor set, or one shared empty set when the element has none.
    const std::set<ElementId>& succs_of(ElementId element) const;
    const std::set<ElementId>& preds_of(ElementId element) const;

    // The cross-worker parents of `element` for worker `worker`, dropping every parent that is
    // an ancestor of another one: once the descendant is complete, so is the ancestor.
    std::vector<ElementId> reduced_cross_thread_parents(
        ElementId element, std::size_t worker, const ElementSets& element_preds,
        const std::map<ModuleId, std::size_t>& owners) const;
};

std::vector<std::vector<ModuleId>> strongly_connected_components(const Graph& graph);

// The module graph on dense indices: module i is the i-th key of `Graph::edges`, and each
// module's consumers are a run of `targets` in ascending id, so the searches over it touch
// contiguous memory instead of tree nodes.
struct DenseModules {
    static constexpr std::uint32_t kMissing = static_cast<std::uint32_t>(-1);
    std::vector<ModuleId> ids;              // the keys of the edge map, ascending
    std::vector<std::uint32_t> offsets;     // consumers of module i: targets[offsets[i]..offsets[i+1])
    std::vector<std::uint32_t> targets;     // kMissing for a consumer the edge map does not key

    static DenseModules of(const Graph& graph);
    // The dense index of `module`, or kMissing.
    std::uint32_t index_of(ModuleId module) const;
};

// The components over dense indices, with the component of every module index the search
// reached (kMissing for the others).
struct Components {
    std::vector<std::vector<ModuleId>> members;
    std::vector<std::uint32_t> of;
};
Components dense_components(const Graph& graph, const DenseModules& dense);

EdgeMap edges_from_cords(const std::vector<ModuleId>& modules, const std::vector<CordId>& cords);

// Longest path from a source element, counted in edges.
std::vector<std::size_t> element_depths(const WorkGraph& work_graph);
// Ascending depth, ties by ascending element id: every element follows its predecessors.
std::vector<ElementId> depth_order(const std::vector<std::size_t>& depths);
// The members of the elements taken in depth order.
std::vector<ModuleId> module_order(const WorkGraph& work_graph,
                                   const std::vector<ElementId>& order);

}  // namespace vantel::engine
