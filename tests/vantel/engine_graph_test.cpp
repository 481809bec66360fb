/*
 * Checks the path from a patch's cords to the order its modules run in. Cords are merged into a
 * map of module edges, Graph::build adds the producers of each module, and WorkGraph::build groups
 * modules that loop into one element. The elements' depths, sorted, then give the module order.
 * The sorted lookup tables keyed by module are compared with std::map, and a loop of 200000
 * modules tests the search's use of the stack.
 */
#include <gtest/gtest.h>

#include <map>
#include "support/expect_fatal.hpp"

#include "vantel/engine/schedule/graph.hpp"
#include "vantel/utils/flat_map.hpp"

namespace vantel::engine {
namespace {

ModuleId M(std::uint64_t v) { return ModuleId{v}; }
// Two cords between the same modules are told apart only by out and in, which is how the tests
// make parallel cords.
CordId cord(std::uint64_t from, std::uint64_t to, std::uint32_t out = 0, std::uint32_t in = 0) {
    return CordId{OutputAddr{M(from), {out}}, InputAddr{M(to), {in}}};
}
std::vector<ModuleId> ids(std::initializer_list<std::uint64_t> vs) {
    std::vector<ModuleId> out;
    for (auto v : vs) out.push_back(M(v));
    return out;
}

struct Built {
    Graph graph;
    WorkGraph wg;
};
// The work graph is built from g before g is moved into the result; the other way round it would
// read a moved-from graph.
Built build(std::initializer_list<std::uint64_t> modules, const std::vector<CordId>& cords) {
    auto list = ids(modules);
    Graph g = Graph::build(list, edges_from_cords(list, cords));
    WorkGraph wg = WorkGraph::build(g);
    return {std::move(g), std::move(wg)};
}

// Module-keyed tables search only the window their gaps allow: with gaps at the front, inside
// and at the back, filled out of order, every identity from below the first to above the last
// must land where an ordered map puts it.
TEST(EngineGraph, ModuleKeyedTablesFindWhatAnOrderedMapFinds) {
    const std::vector<std::uint64_t> tables[] = {{}, {5}, {1, 2, 3, 4}, {3, 4, 5, 9, 10, 11, 40}, {1, 2, 30, 31, 32}};
    for (const auto& table : tables) {
        FlatMap<ModuleId, std::uint64_t> flat;
        std::map<ModuleId, std::uint64_t> ordered;
        for (auto it = table.rbegin(); it != table.rend(); ++it) {  // each one below the last
            flat.emplace(M(*it), *it * 10);
            ordered.emplace(M(*it), *it * 10);
        }
        // Each key gets a run of exactly one value, itself: n keys need the n + 1 offsets 0, 1,
        // ..., n, and an empty table still has the single offset 0.
        std::vector<ModuleId> keys(ordered.size());
        std::vector<std::uint32_t> offsets{0};
        for (std::size_t i = 0; i < keys.size(); ++i) offsets.push_back(static_cast<std::uint32_t>(i + 1));
        std::transform(ordered.begin(), ordered.end(), keys.begin(), [](const auto& e) { return e.first; });
        const Runs<ModuleId, ModuleId> runs(keys, offsets, keys);
        const std::uint64_t last = table.empty() ? 0 : table.back();
        // For {3, 4, 5, 9, 10, 11, 40} this probes 0 to 42. At 6, which falls in a gap, both lower
        // bounds must point at 9, position 3, while the lookup in runs must miss.
        for (std::uint64_t v = 0; v <= last + 2; ++v) {
            const auto lower = ordered.lower_bound(M(v));
            const auto position = std::distance(ordered.begin(), lower);
            EXPECT_EQ(std::distance(flat.begin(), flat.lower_bound(M(v))), position) << v;
            EXPECT_EQ(flat.contains(M(v)), ordered.contains(M(v))) << v;
            if (ordered.contains(M(v))) {
                EXPECT_EQ(flat.at(M(v)), v * 10);
                EXPECT_EQ(runs.index_of(M(v)), static_cast<std::uint32_t>(position)) << v;
            } else {
                // The inner parentheses keep the macro from splitting its arguments at the comma
                // between the template parameters.
                EXPECT_EQ(runs.index_of(M(v)), (Runs<ModuleId, ModuleId>::kMissing)) << v;
            }
        }
    }
}

TEST(EngineGraph, EdgeMapKeysEveryModuleAndMergesDuplicateCords) {
    // The three cords from 1 to 2 differ only in out or in and leave one edge. Module 2 feeds
    // nothing yet keeps a key with an empty set, and 3 keeps its edge to itself.
    auto list = ids({1, 2, 3});
    auto edges = edges_from_cords(list, {cord(1, 2), cord(1, 2, 0, 1), cord(1, 2, 1, 0), cord(3, 3)});
    EXPECT_EQ(edges.size(), 3u);
    EXPECT_EQ(edges[M(1)], (std::set<ModuleId>{M(2)}));
    EXPECT_TRUE(edges[M(2)].empty());
    EXPECT_EQ(edges[M(3)], (std::set<ModuleId>{M(3)}));
}

TEST(EngineGraph, UpstreamListsProducersAscendingAndOmitsSources) {
    // The cord from 2 comes first and 1 feeds 3 twice, yet the producers of 3 are listed once
    // each, in ascending order.
    auto b = build({1, 2, 3}, {cord(2, 3), cord(1, 3), cord(1, 3, 1, 1)});
    EXPECT_EQ(b.graph.upstream.at(M(3)), ids({1, 2}));
    EXPECT_EQ(b.graph.upstream.count(M(1)), 0u);
    EXPECT_EQ(b.graph.successors(M(1)), (std::set<ModuleId>{M(3)}));
    // A module the graph was not built with is fatal here. In upstream, by contrast, a known
    // module has no entry when nothing feeds it, so test for the key first.
    EXPECT_FATAL(b.graph.successors(M(9)), "no entry found for key");
    EXPECT_EQ(b.graph.dependences(ids({1, 2}), ids({3})), (std::unordered_set<ModuleId>{M(1), M(2)}));
    EXPECT_FATAL(b.graph.dependences(ids({7}), ids({3})), "no entry found for key");
}

TEST(EngineGraph, ComponentOrdersFollowTheSearch) {
    // Chain 1 -> 2 -> 3 completes 3 first.
    auto chain = build({1, 2, 3}, {cord(1, 2), cord(2, 3)});
    ASSERT_EQ(chain.wg.elements.size(), 3u);
    EXPECT_EQ(chain.wg.elements[0].modules, ids({3}));
    EXPECT_EQ(chain.wg.elements[1].modules, ids({2}));
    EXPECT_EQ(chain.wg.elements[2].modules, ids({1}));
    // Depth counts from the sources, indexed by element: element 2 holds module 1 and has depth 0.
    // Sorting by depth therefore undoes the completion order and puts producers before their
    // readers.
    auto depths = element_depths(chain.wg);
    EXPECT_EQ(depths, (std::vector<std::size_t>{2, 1, 0}));
    EXPECT_EQ(depth_order(depths), (std::vector<ElementId>{2, 1, 0}));
    EXPECT_EQ(module_order(chain.wg, depth_order(depths)), ids({1, 2, 3}));

    // Loop A -> B -> A lists B first, the root last.
    auto loop = build({1, 2}, {cord(1, 2), cord(2, 1)});
    ASSERT_EQ(loop.wg.elements.size(), 1u);
    EXPECT_EQ(loop.wg.elements[0].modules, ids({2, 1}));
    EXPECT_FALSE(loop.wg.elements[0].single);

    // A longer loop with a tail: 1 -> 2 -> 3 -> 1, 3 -> 4.
    auto tail = build({1, 2, 3, 4}, {cord(1, 2), cord(2, 3), cord(3, 1), cord(3, 4)});
    ASSERT_EQ(tail.wg.elements.size(), 2u);
    EXPECT_EQ(tail.wg.elements[0].modules, ids({4}));
    EXPECT_EQ(tail.wg.elements[1].modules, ids({3, 2, 1}));
    // These keys are element numbers, not modules: the cord 3 -> 4 becomes the edge from element 1
    // to element 0. Cords inside the loop leave no edge, so element 1 has no predecessors.
    EXPECT_EQ(tail.wg.succs.at(1), (std::set<ElementId>{0}));
    EXPECT_EQ(tail.wg.preds.at(0), (std::set<ElementId>{1}));
    EXPECT_TRUE(tail.wg.preds.at(1).empty());
}

TEST(EngineGraph, SelfLoopStaysSingleWithoutElementEdges) {
    // The cord to itself survives in upstream but not between elements, where it would make the
    // element its own predecessor. The element also counts as single, unlike a loop of two
    // modules.
    auto b = build({5}, {cord(5, 5)});
    ASSERT_EQ(b.wg.elements.size(), 1u);
    EXPECT_TRUE(b.wg.elements[0].single);
    EXPECT_TRUE(b.wg.succs.at(0).empty());
    EXPECT_TRUE(b.wg.preds.at(0).empty());
    EXPECT_EQ(b.graph.upstream.at(M(5)), ids({5}));
    // An unknown element gives an empty set, whereas Graph::successors is fatal on an unknown
    // module.
    EXPECT_TRUE(b.wg.succs_of(42).empty());
}

TEST(EngineGraph, EmptyAndUnwiredPatches) {
    auto empty = build({}, {});
    EXPECT_TRUE(empty.wg.elements.empty());
    EXPECT_TRUE(empty.wg.succs.empty());
    EXPECT_TRUE(module_order(empty.wg, depth_order(element_depths(empty.wg))).empty());

    auto lone = build({3, 7}, {});
    ASSERT_EQ(lone.wg.elements.size(), 2u);
    EXPECT_EQ(lone.wg.elements[0].modules, ids({3}));
    // Both elements have depth 0, and the tie is resolved by the lower element number.
    EXPECT_EQ(depth_order(element_depths(lone.wg)), (std::vector<ElementId>{0, 1}));
}

TEST(EngineGraph, LongChainDoesNotExhaustTheStack) {
    std::vector<ModuleId> list;
    std::vector<CordId> cords;
    for (std::uint64_t i = 0; i < 200000; ++i) {
        list.push_back(M(i));
        if (i > 0) cords.push_back(cord(i - 1, i));
    }
    // Closing the chain turns all 200000 modules into one loop, so a search that recursed per
    // module would go that deep. As in the short loops, the root 0 is listed last and the module
    // reached last comes first.
    cords.push_back(cord(199999, 0));
    Graph g = Graph::build(list, edges_from_cords(list, cords));
    WorkGraph wg = WorkGraph::build(g);
    ASSERT_EQ(wg.elements.size(), 1u);
    EXPECT_EQ(wg.elements[0].modules.back(), M(0));
    EXPECT_EQ(wg.elements[0].modules.front(), M(199999));
}

}  // namespace
}  // namespace vantel::engine
