#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "support/expect_fatal.hpp"
#include "vantel/engine/schedule/distribute.hpp"

namespace vantel::engine {
namespace {

using namespace testing;

FullAssignment distribute(const Patch& p, std::size_t workers) {
    const std::vector<ModuleId> modules = ids_of(p.modules);
    return graph_distribute(modules, edges_from_cords(modules, cord_ids(p)), workers);
}

// Each worker's list as the module ids of its elements, in order.
std::vector<std::vector<std::uint64_t>> lists(const FullAssignment& a) {
    std::vector<std::vector<std::uint64_t>> out;
    for (const auto& list : a.workers) {
        out.emplace_back();
        for (const Element& e : list)
            for (ModuleId m : e.modules) out.back().push_back(m.value);
    }
    return out;
}

using Lists = std::vector<std::vector<std::uint64_t>>;

TEST(EngineDistribute, WorkedExampleSplitsTheSideBranch) {
    // A=1, B=2, C=3, D=4: A -> C, B -> C, C -> D.
    auto a = distribute(patch(4, {{1, 3}, {2, 3}, {3, 4}}), 2);
    EXPECT_EQ(lists(a), (Lists{{1, 3, 4}, {2}}));
    EXPECT_EQ(a.owners, (OwnerMap{{M(1), 0}, {M(2), 1}, {M(3), 0}, {M(4), 0}}));
    EXPECT_EQ(a.module_order, (std::vector<ModuleId>{M(1), M(2), M(3), M(4)}));
    EXPECT_EQ(a.element_preds, a.work_graph.preds);
    EXPECT_TRUE(a.waits.empty());
    EXPECT_TRUE(a.cords.empty());
}

TEST(EngineDistribute, Placements) {
    struct Case {
        const char* name;
        Patch patch;
        std::size_t workers;
        Lists expected;
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> heavy_chain, light_chain;
    // 1..10 a chain into 11. With 12 modules the threshold is 2: 12 -> 11 alone is too light to
    // hand off; with 13 modules (threshold still 2) 12 -> 13 -> 11 is just heavy enough.
    for (std::uint64_t i = 1; i < 10; ++i) heavy_chain.push_back({i, i + 1});
    heavy_chain.push_back({10, 11});
    light_chain = heavy_chain;
    light_chain.push_back({12, 11});
    // Two side branches of weight 1 each, together at the threshold of 2 (13 modules).
    auto summed = light_chain;
    summed.push_back({13, 11});
    auto handed = heavy_chain;
    handed.push_back({12, 13});
    handed.push_back({13, 11});
    // A side branch whose cone is a diamond (27 -> 28, 27 -> 29, both into 30, 30 into the sink
    // 26 at the end of the chain 1..25): its weight counts 27 once, 4 against a threshold of 5.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> diamond;
    for (std::uint64_t i = 1; i < 25; ++i) diamond.push_back({i, i + 1});
    diamond.insert(diamond.end(), {{25, 26}, {27, 28}, {27, 29}, {28, 30}, {29, 30}, {30, 26}});
    // The same diamond fed by 31: now 5, at the threshold of 31 / 6.
    auto fed_diamond = diamond;
    fed_diamond.push_back({31, 27});
    Lists diamond_kept{{1, 27, 2, 28, 29, 3, 30}, {}};
    for (std::uint64_t i = 4; i <= 26; ++i) diamond_kept[0].push_back(i);
    Lists diamond_handed{{}, {31, 27, 28, 29, 30}};
    for (std::uint64_t i = 1; i <= 26; ++i) diamond_handed[0].push_back(i);
    const Case cases[] = {
        {"a shared ancestor counts once in a branch's weight", patch(30, diamond), 2, diamond_kept},
        {"what feeds a shared ancestor counts in a branch's weight", patch(31, fed_diamond), 2, diamond_handed},
        {"empty patch", patch(0, {}), 3, {{}, {}, {}}},
        {"one worker runs everything in depth order", patch(4, {{1, 3}, {2, 3}, {3, 4}}), 1, {{1, 2, 3, 4}}},
        {"wide source and the elements it alone feeds run first on worker 0",
         patch(5, {{1, 2}, {1, 3}, {1, 4}, {2, 5}, {3, 5}, {4, 5}}),
         2,
         {{1, 2, 3, 4, 5}, {}}},
        {"an element also fed by an ordinary element is no head",
         patch(6, {{1, 2}, {1, 3}, {1, 4}, {5, 2}, {2, 6}}),
         2,
         {{1, 3, 4, 5, 2, 6}, {}}},
        {"equal sinks: the scan takes the earlier, the leftover follows its parent",
         patch(3, {{1, 2}, {1, 3}}),
         2,
         {{1, 2, 3}, {}}},
        {"a light side branch stays with its consumer",
         patch(12, light_chain),
         2,
         {{1, 12, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}}},
        {"a side branch at the threshold goes to an idle worker",
         patch(13, handed),
         2,
         {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {12, 13}}},
        {"light side branches go together once their summed weight reaches the threshold",
         patch(13, summed),
         2,
         {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {12, 13}}},
        {"an unreachable source goes to the least-loaded worker", patch(3, {{1, 2}}), 2, {{1, 2}, {3}}},
    };
    for (const Case& c : cases) {
        auto a = distribute(c.patch, c.workers);
        EXPECT_EQ(lists(a), c.expected) << c.name;
        EXPECT_EQ(a.owners.size(), c.patch.modules.size()) << c.name;
    }
}

TEST(EngineDistribute, EveryElementLandsOnceAfterItsLocalPredecessors) {
    // A feedback loop (2 <-> 3) inside a fan-out.
    auto a = distribute(patch(7, {{1, 2}, {2, 3}, {3, 2}, {3, 4}, {1, 5}, {5, 6}, {4, 7}, {6, 7}}), 3);
    std::vector<int> seen(a.work_graph.elements.size(), 0);
    for (std::size_t w = 0; w < a.workers.size(); ++w) {
        std::set<ElementId> earlier;
        for (const Element& e : a.workers[w]) {
            ++seen[e.id];
            for (ModuleId m : e.modules) EXPECT_EQ(a.owners.at(m), w);
            for (ElementId p : a.element_preds.at(e.id)) {
                if (a.owners.at(a.work_graph.elements[p].modules[0]) == w) {
                    EXPECT_TRUE(earlier.count(p)) << "element " << e.id << " before parent " << p;
                }
            }
            earlier.insert(e.id);
        }
    }
    for (int count : seen) EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace vantel::engine
