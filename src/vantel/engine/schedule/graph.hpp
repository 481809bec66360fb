#pragma once
// The module graph of the patch, its strongly connected components and the element graph that
// the distribution and the cross-worker waits work on. Rebuilt from scratch on the UI thread
// after every edit. Every order here decides the schedule; the graphs keep their neighbour lists
// as ascending runs in flat tables, which walk in the same order an ordered set would.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vantel/engine/schedule/names.hpp"
#include "vantel/engine/schedule/small_run.hpp"
#include "vantel/utils/flat_map.hpp"

namespace vantel::engine {

// The worker of every scheduled module.
using OwnerMap = FlatMap<ModuleId, std::size_t>;

// Ascending ids without repeats, viewed where they are stored.
template <class Id>
class IdRun {
public:
    using value_type = Id;
    using iterator = const Id*;
    using const_iterator = const Id*;

    IdRun() = default;
    IdRun(const Id* first, const Id* last) : first_(first), last_(last) {}

    const Id* begin() const { return first_; }
    const Id* end() const { return last_; }
    std::size_t size() const { return static_cast<std::size_t>(last_ - first_); }
    bool empty() const { return first_ == last_; }
    const Id& front() const { return *first_; }
    std::size_t count(const Id& id) const { return std::binary_search(first_, last_, id) ? 1 : 0; }

    friend bool operator==(const IdRun& a, const IdRun& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const IdRun& a, const std::set<Id>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const IdRun& a, const std::vector<Id>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    const Id* first_ = nullptr;
    const Id* last_ = nullptr;
};

// One ascending run of ids per key, keys ascending: the run of key i is
// values[offsets[i]..offsets[i + 1]).
template <class Key, class Value>
class Runs {
public:
    static constexpr std::uint32_t kMissing = static_cast<std::uint32_t>(-1);

    Runs() = default;
    Runs(std::vector<Key> keys, std::vector<std::uint32_t> offsets, std::vector<Value> values)
        : keys_(std::move(keys)), offsets_(std::move(offsets)), values_(std::move(values)) {}

    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    const std::vector<Key>& keys() const { return keys_; }

    // The position of `key`, or kMissing.
    std::uint32_t index_of(const Key& key) const {
        auto it = lower_bound(key);
        if (it == keys_.end() || *it != key) return kMissing;
        return static_cast<std::uint32_t>(it - keys_.begin());
    }
    std::size_t count(const Key& key) const { return index_of(key) == kMissing ? 0 : 1; }
    IdRun<Value> run(std::size_t index) const {
        return {values_.data() + offsets_[index], values_.data() + offsets_[index + 1]};
    }
    std::optional<IdRun<Value>> find(const Key& key) const {
        const std::uint32_t i = index_of(key);
        if (i == kMissing) return std::nullopt;
        return run(i);
    }
    // The run of `key`; a key without one ends the program with "no entry found for key".
    IdRun<Value> at(const Key& key) const;
    IdRun<Value> operator[](const Key& key) const { return at(key); }

    bool operator==(const Runs&) const = default;

private:
    // Module keys are searched in the window their gaps allow (see `FlatMap`).
    typename std::vector<Key>::const_iterator lower_bound(const Key& key) const {
        if constexpr (std::is_same_v<Key, ModuleId>)
            return vantel_core::ids::id_lower_bound(keys_.begin(), keys_.end(), key,
                                                    [](const ModuleId& id) -> const ModuleId& { return id; });
        else
            return std::lower_bound(keys_.begin(), keys_.end(), key);
    }

    std::vector<Key> keys_;
    std::vector<std::uint32_t> offsets_;
    std::vector<Value> values_;
};

[[noreturn]] void fatal_no_entry();

template <class Key, class Value>
IdRun<Value> Runs<Key, Value>::at(const Key& key) const {
    const std::uint32_t i = index_of(key);
    if (i == kMissing) [[unlikely]]
        fatal_no_entry();
    return run(i);
}

// Producer to its consumers, every listed module keyed.
using EdgeMap = Runs<ModuleId, ModuleId>;

// The position of an element in the component list and in `WorkGraph::elements`.
using ElementId = std::size_t;

// The modules of one element. Nearly every element is a single module, kept inside the list; a
// feedback group's members live in one heap block. A patch's elements are copied into the
// worker lists at every rebuild, so a single module must not cost an allocation.
using ElementMembers = SmallRun<ModuleId, 1>;

// One schedulable unit: a single module, or a feedback group processed sample by sample.
struct Element {
    ElementMembers modules;  // in the order the component search pops them
    ElementId id = 0;
    bool single = true;
    bool operator==(const Element&) const = default;
};

// Consumer to its producers in ascending id; a module without producers has no entry.
using Upstream = Runs<ModuleId, ModuleId>;

struct Graph {
    std::vector<ModuleId> modules;
    Upstream upstream;
    EdgeMap edges;

    static Graph build(std::vector<ModuleId> modules, EdgeMap edges);

    IdRun<ModuleId> successors(ModuleId module) const;
    // Each candidate with at least one consumer among the targets.
    std::unordered_set<ModuleId> dependences(std::span<const ModuleId> candidates,
                                             std::span<const ModuleId> targets) const;
};

// One ascending set of element ids for every element 0..n-1, in two flat tables.
class ElementSets {
public:
    ElementSets() = default;
    ElementSets(std::vector<std::uint32_t> offsets, std::vector<ElementId> ids)
        : offsets_(std::move(offsets)), ids_(std::move(ids)) {}

    std::size_t size() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
    bool empty() const { return size() == 0; }
    bool contains(ElementId element) const { return element < size(); }
    // The set of `element`; beyond the elements, "no entry found for key".
    IdRun<ElementId> at(ElementId element) const;
    // The set of `element`, empty beyond the elements.
    IdRun<ElementId> of(ElementId element) const { return contains(element) ? run(element) : IdRun<ElementId>{}; }

    bool operator==(const ElementSets&) const = default;

private:
    IdRun<ElementId> run(ElementId element) const {
        return {ids_.data() + offsets_[element], ids_.data() + offsets_[element + 1]};
    }
    std::vector<std::uint32_t> offsets_;
    std::vector<ElementId> ids_;
};

struct WorkGraph {
    std::vector<Element> elements;
    ElementSets succs;  // never including the element itself
    ElementSets preds;  // every element keyed, the inverse of `succs`

    // Components become elements; the element ids follow the completion order of the search.
    static WorkGraph build(const Graph& graph);

    // The successor set, or an empty one when the element has none.
    IdRun<ElementId> succs_of(ElementId element) const { return succs.of(element); }
    IdRun<ElementId> preds_of(ElementId element) const { return preds.of(element); }

    // The cross-worker parents of `element` for worker `worker`, dropping every parent that is
    // an ancestor of another one: once the descendant is complete, so is the ancestor.
    std::vector<ElementId> reduced_cross_thread_parents(ElementId element, std::size_t worker,
                                                        const ElementSets& element_preds, const OwnerMap& owners) const;
    // The same with every element's worker given by element id (kNoWorker for an element that
    // has none), for a caller that asks for every element in turn.
    static constexpr std::size_t kNoWorker = static_cast<std::size_t>(-1);
    std::vector<ElementId> reduced_cross_thread_parents(ElementId element, std::size_t worker,
                                                        const ElementSets& element_preds,
                                                        const std::vector<std::size_t>& element_workers) const;

private:
    template <class WorkerOf>
    std::vector<ElementId> reduced_parents(ElementId element, std::size_t worker, const ElementSets& element_preds,
                                           const WorkerOf& worker_of) const;
};

std::vector<std::vector<ModuleId>> strongly_connected_components(const Graph& graph);

EdgeMap edges_from_cords(const std::vector<ModuleId>& modules, const std::vector<CordId>& cords);

// The components with the component of every module, by its position among the edge map's keys
// (kMissing for a module the search did not reach).
struct Components {
    std::vector<std::vector<ModuleId>> members;
    std::vector<std::uint32_t> of;
};
Components dense_components(const Graph& graph);

// Longest path from a source element, counted in edges.
std::vector<std::size_t> element_depths(const WorkGraph& work_graph);
// Ascending depth, ties by ascending element id: every element follows its predecessors.
std::vector<ElementId> depth_order(const std::vector<std::size_t>& depths);
// The members of the elements taken in depth order.
std::vector<ModuleId> module_order(const WorkGraph& work_graph, const std::vector<ElementId>& order);

}  // namespace vantel::engine
