/*
 * Checks which waits on other workers a full assignment gives each worker. The table test puts a
 * patch into a placement written out by hand, compares the wait list of one worker and requires
 * the other lists to be empty. Another test lets the distribution choose the workers and looks at
 * waits in both directions, and the last one asks the work graph itself. A wait pairs a position
 * in the worker's own list with the socket of the parent awaited there.
 */
#include <gtest/gtest.h>

#include "engine_fixture.hpp"

namespace vantel::engine {
namespace {

using namespace testing;
using Waits = std::vector<TaskWait>;

TEST(EngineWaits, Reductions) {
    struct Case {
        const char* name;
        Patch patch;
        std::vector<std::vector<std::uint64_t>> placement;
        std::size_t worker;
        // Each entry is a position in the worker's list, then a module and its output port, which
        // the loop turns into a socket. With the list {4, 5, 6}, {2, {3, 0}} says that 6 awaits
        // output 0 of module 3.
        std::vector<std::pair<std::size_t, std::pair<std::uint64_t, std::uint32_t>>> expected;
    };
    // Two cords from different outputs of 1 into 2: the pair's socket is the one stored last.
    const Patch twice{{1, 2}, {{1, 2, 0, 0}, {1, 2, 1, 1}}, {}};
    // In the feedback case 1 and 2 feed each other and form one element, so the placement names
    // only 1 for both.
    const Case cases[] = {
        {"one worker waits for nothing", {{1, 2, 3}, {{1, 2}, {2, 3}}, {}}, {{1, 2, 3}}, 0, {}},
        {"a parent on the same worker needs no wait",
         {{1, 2, 3}, {{1, 3}, {2, 3}}, {}},
         {{1, 3}, {2}},
         0,
         {{1, {2, 0}}}},
        {"an ancestor of another cross-worker parent is dropped",
         {{1, 2, 3}, {{1, 2}, {1, 3}, {2, 3}}, {}},
         {{1, 2}, {3}},
         1,
         {{0, {2, 0}}}},
        {"unconnected parents on two workers are both awaited",
         {{1, 2, 3}, {{1, 3}, {2, 3}}, {}},
         {{1}, {2}, {3}},
         2,
         {{0, {1, 0}}, {0, {2, 0}}}},
        {"each producer module of a feedback parent gets its pair",
         {{1, 2, 3}, {{1, 2}, {2, 1, 1, 1}, {1, 3}, {2, 3, 1, 1}}, {}},
         {{1}, {3}},
         1,
         {{0, {1, 0}}, {0, {2, 1}}}},
        {"a parent awaited once is covered later on",
         {{1, 2, 3, 4, 5, 6, 7}, {{1, 4}, {1, 7}}, {}},
         {{1}, {2, 3, 4, 5, 6, 7}},
         1,
         {{2, {1, 0}}}},
        {"ancestors of an awaited parent are covered, descendants are not",
         {{1, 2, 3, 4, 5, 6}, {{1, 2}, {2, 3}, {2, 4}, {1, 5}, {3, 6}}, {}},
         {{1, 2, 3}, {4, 5, 6}},
         1,
         {{0, {2, 0}}, {2, {3, 0}}}},
        {"the socket stored last stands for the pair", twice, {{1}, {2}}, 1, {{0, {1, 1}}}},
    };
    for (const Case& c : cases) {
        const FullAssignment a = placed(c.patch, c.placement);
        ASSERT_EQ(a.waits.size(), c.placement.size()) << c.name;
        Waits expected;
        for (const auto& [pos, port] : c.expected) expected.push_back({pos, socket(c.patch, port.first, port.second)});
        EXPECT_EQ(a.waits[c.worker], expected) << c.name;
        // A wait filed under the wrong worker would escape the comparison above.
        for (std::size_t w = 0; w < a.waits.size(); ++w) {
            if (w == c.worker) continue;
            EXPECT_TRUE(a.waits[w].empty()) << c.name << ", worker " << w;
        }
    }
}

TEST(EngineWaits, HeadElementsOnWorkerZeroAreAwaitedElsewhere) {
    // 1 feeds three elements, more than two workers: 1, 2 and 3 are head elements. 4 is also fed
    // by 5, so it is no head; it is the lighter side branch of the sink 8 and goes to worker 1.
    const Patch p{{1, 2, 3, 4, 5, 6, 7, 8, 9},
                  {{1, 2}, {1, 3}, {1, 4}, {2, 8}, {3, 8}, {5, 4}, {4, 8}, {9, 6}, {6, 7}, {7, 8}},
                  {}};
    const FullAssignment a = distributed(p, 2);
    ASSERT_EQ(a.workers.size(), 2u);
    std::vector<std::vector<std::uint64_t>> lists(2);
    for (std::size_t w = 0; w < 2; ++w)
        for (const Element& e : a.workers[w]) lists[w].push_back(e.modules[0].value);
    EXPECT_EQ(lists, (std::vector<std::vector<std::uint64_t>>{{1, 2, 3, 9, 6, 7, 8}, {5, 4}}));
    // 4 stands at position 1 behind its parent 5, so only 1 is awaited from worker 0. In return 8,
    // at position 6, awaits 4; its other parents 2, 3 and 7 are on its own worker.
    EXPECT_EQ(a.waits[1], (Waits{{1, socket(p, 1)}}));
    EXPECT_EQ(a.waits[0], (Waits{{6, socket(p, 4)}}));
}

TEST(EngineWaits, ReducedParentsOfAnElementWithoutPredecessorEntry) {
    // The only cable runs from 1 to 2, so one element has no parent at all, and the reduction must
    // answer with an empty list.
    const FullAssignment a = placed({{1, 2}, {{1, 2}}, {}}, {{1}, {2}});
    EXPECT_TRUE(a.work_graph.reduced_cross_thread_parents(0, 1, {}, a.owners).empty());
}

}  // namespace
}  // namespace vantel::engine
