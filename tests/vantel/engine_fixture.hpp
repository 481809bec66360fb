#pragma once
// Hand-placed assignments for the scheduler's tests: a patch of modules and cords, and for each
// worker the elements it runs (named by one of their modules) in order.
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "vantel/engine/schedule/assignment.hpp"
#include "vantel/engine/schedule/distribute.hpp"

namespace vantel::engine::testing {

inline ModuleId M(std::uint64_t v) { return ModuleId{v}; }

struct CordSpec {
    std::uint64_t from;
    std::uint64_t to;
    std::uint32_t out = 0;
    std::uint32_t in = 0;
};

struct Patch {
    std::vector<std::uint64_t> modules;
    std::vector<CordSpec> cords;
    std::map<std::uint64_t, StreamShape> shapes;  // modules not named here have one lane
};

// Modules 1 to `count` and, for each pair, a cord from the first's output 0 to the second's input 0.
inline Patch patch(std::uint64_t count, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& edges) {
    Patch p;
    for (std::uint64_t m = 1; m <= count; ++m) p.modules.push_back(m);
    for (auto [from, to] : edges) p.cords.push_back({from, to});
    return p;
}

// A random number from `lo` to `hi`, both included.
inline std::uint64_t pick(std::mt19937& rng, std::uint64_t lo, std::uint64_t hi) {
    return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng);
}

// A random patch for the property tests: `least` to `most` modules, some of them with several
// unison lanes; cords forward along the module order, a few loops and a few wide fan-outs.
// `made(m)` is called as module m is made (to give it a kind); `ports(from, to)` gives the output
// and input port of a cord, or nothing to leave that cord out.
template <class Made, class Ports>
Patch random_patch_with(std::mt19937& rng, std::uint64_t least, std::uint64_t most, Made&& made, Ports&& ports) {
    auto pick = [&](std::uint64_t lo, std::uint64_t hi) { return testing::pick(rng, lo, hi); };
    Patch p;
    const std::uint64_t n = pick(least, most);
    for (std::uint64_t m = 1; m <= n; ++m) {
        p.modules.push_back(m);
        made(m);
        if (pick(0, 3) == 0) p.shapes[m] = StreamShape{1, std::uint16_t(pick(1, 4)), 1};
    }
    if (n == 0) return p;
    auto add = [&](std::uint64_t from, std::uint64_t to) {
        if (const std::optional<std::pair<std::uint32_t, std::uint32_t>> at = ports(from, to))
            p.cords.push_back({from, to, at->first, at->second});
    };
    for (std::uint64_t i = 0, e = pick(0, 2 * n); i < e; ++i) {
        std::uint64_t a = pick(1, n), b = pick(1, n);
        if (a > b) std::swap(a, b);
        if (a != b) add(a, b);
    }
    for (std::uint64_t i = 0, loops = pick(0, 3); i < loops; ++i) add(pick(1, n), pick(1, n));
    for (std::uint64_t i = 0, wide = pick(0, 2); i < wide; ++i) {
        const std::uint64_t source = pick(1, n);
        for (std::uint64_t k = 0, fan = pick(3, 12); k < fan; ++k) add(source, pick(1, n));
    }
    return p;
}

// A stream of n lanes, one voice of one lane each.
inline StreamShape lanes(std::uint16_t n) { return StreamShape{1, n, 1}; }

inline StreamShape shape_of(const Patch& p, std::uint64_t m) {
    auto it = p.shapes.find(m);
    return it == p.shapes.end() ? StreamShape{} : it->second;
}

// One socket per distinct (module, output port), numbered in cord order.
inline std::map<std::pair<std::uint64_t, std::uint32_t>, RailSocket> sockets_of(const Patch& p) {
    std::map<std::pair<std::uint64_t, std::uint32_t>, RailSocket> sockets;
    for (const CordSpec& c : p.cords)
        sockets.emplace(std::pair{c.from, c.out}, RailSocket{static_cast<std::uint32_t>(sockets.size())});
    return sockets;
}

inline RailSocket socket(const Patch& p, std::uint64_t module, std::uint32_t out = 0) {
    return sockets_of(p).at({module, out});
}

// Fills everything the window handler would, then leaves waits to `compute_waits`.
inline void complete(FullAssignment& a, const Patch& p) {
    const auto sockets = sockets_of(p);
    for (const CordSpec& c : p.cords) {
        const RailSocket s = sockets.at({c.from, c.out});
        const CordId id{OutputAddr{M(c.from), {c.out}}, InputAddr{M(c.to), {c.in}}};
        a.cords.push_back(CordOp{CordOp::Connect{InputCord{DrawnCord{id}, id.src, s, 1.0f}}});
        a.cord_sockets[{M(c.from), M(c.to)}] = s;
    }
    for (const auto& [port, s] : sockets) a.socket_shapes.emplace_back(s, shape_of(p, port.first));
    a.logical_sockets = sockets.size();
    for (std::uint64_t m : p.modules) a.module_shapes[M(m)] = shape_of(p, m);
}

inline std::vector<ModuleId> ids_of(const std::vector<std::uint64_t>& vs) {
    std::vector<ModuleId> out;
    for (auto v : vs) out.push_back(M(v));
    return out;
}

inline std::vector<CordId> cord_ids(const Patch& p) {
    std::vector<CordId> out;
    for (const CordSpec& c : p.cords) out.push_back(CordId{OutputAddr{M(c.from), {c.out}}, InputAddr{M(c.to), {c.in}}});
    return out;
}

inline FullAssignment placed(const Patch& p, const std::vector<std::vector<std::uint64_t>>& placement) {
    FullAssignment a;
    const auto modules = ids_of(p.modules);
    a.graph = Graph::build(modules, edges_from_cords(modules, cord_ids(p)));
    a.work_graph = WorkGraph::build(a.graph);
    for (std::size_t w = 0; w < placement.size(); ++w) {
        a.workers.emplace_back();
        for (std::uint64_t named : placement[w])
            for (const Element& e : a.work_graph.elements)
                for (ModuleId m : e.modules)
                    if (m == M(named)) {
                        a.workers[w].push_back(e);
                        for (ModuleId member : e.modules) a.owners[member] = w;
                    }
    }
    a.element_preds = a.work_graph.preds;
    complete(a, p);
    a.compute_waits();
    return a;
}

inline FullAssignment distributed(const Patch& p, std::size_t workers) {
    const auto modules = ids_of(p.modules);
    FullAssignment a = graph_distribute(modules, edges_from_cords(modules, cord_ids(p)), workers);
    complete(a, p);
    a.compute_waits();
    return a;
}

// Eight inputs and eight outputs, no combining policy, no block buffers.
inline ModuleDiscriminants plain_kind(ModuleId) { return ModuleDiscriminants::TrackerSequencer; }

}  // namespace vantel::engine::testing

namespace vantel::engine::testing {

// Each worker's prepared tasks, as the assignment preparation builds them.
struct Prepared {
    TaskWiring wiring;
    std::vector<PreparedTasks> tasks;
    std::vector<InputCord> cords;
    std::vector<const PreparedTasks*> lists() const {
        std::vector<const PreparedTasks*> out;
        for (const auto& t : tasks) out.push_back(&t);
        return out;
    }
};

inline Prepared prepare_tasks(const FullAssignment& a, SubBlockPreset preset = SubBlockPreset::Samples64,
                              const KindLookup& kinds = plain_kind) {
    Prepared p{TaskWiring::make(a.cords, a.workers), {}, {}};
    const std::map<RailSocket, StreamShape> shapes(a.socket_shapes.begin(), a.socket_shapes.end());
    for (std::size_t w = 0; w < a.workers.size(); ++w)
        p.tasks.push_back(
            PreparedTasks::make(a.workers[w], a.waits[w], p.wiring, a.module_shapes, kinds, shapes, preset));
    for (const CordOp& op : a.cords) p.cords.push_back(op.cord());
    return p;
}

}  // namespace vantel::engine::testing
