// Random patches with feedback loops and wide fan-outs, distributed over 1, 2, 4 and 8 workers,
// and spread again by their lanes as a headless render spreads them: every element runs once,
// after everything it reads is known complete on its worker, the workers side by side meet every
// wait, and no two values that are live at once share a region of the arena.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "engine_fixture.hpp"
#include "vantel/engine/schedule/buffer_layout.hpp"
#include "vantel/engine/schedule/inline_crew.hpp"
#include "vantel/engine/schedule/spread.hpp"

namespace vantel::engine {
namespace {

using namespace testing;

Patch random_patch(std::mt19937& rng) {
    return random_patch_with(
        rng, 0, 40, [](std::uint64_t) {},
        [&](std::uint64_t, std::uint64_t) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
            return std::pair<std::uint32_t, std::uint32_t>{std::uint32_t(pick(rng, 0, 1)),
                                                           std::uint32_t(pick(rng, 0, 3))};
        });
}

FullAssignment scheduled(const Patch& patch, std::size_t workers, bool by_lanes) {
    FullAssignment a = distributed(patch, workers);
    if (by_lanes) spread_by_lanes(a, workers);
    return a;
}

void check_schedule(const Patch& patch, std::size_t workers, bool by_lanes, const std::string& label) {
    const FullAssignment a = scheduled(patch, workers, by_lanes);
    const WorkGraph& wg = a.work_graph;
    ASSERT_EQ(a.workers.size(), workers) << label;

    std::map<ModuleId, ElementId> element_of;
    for (const Element& e : wg.elements)
        for (ModuleId m : e.modules) element_of[m] = e.id;
    std::map<RailSocket, ElementId> producer_of;
    for (const CordOp& op : a.cords) producer_of[op.cord().socket] = element_of.at(op.cord().src.module_id);

    // Every element exactly once, on the worker the owner map names.
    std::vector<int> placed_count(wg.elements.size());
    for (std::size_t w = 0; w < workers; ++w)
        for (const Element& e : a.workers[w]) {
            ++placed_count[e.id];
            for (ModuleId m : e.modules) EXPECT_EQ(a.owners.at(m), w) << label;
        }
    for (int c : placed_count) EXPECT_EQ(c, 1) << label;

    // Replay each worker's tasks: a passed wait makes its producer and all that producer's
    // ancestors complete; an element may run only once all of its predecessors are complete.
    const Prepared prepared = prepare_tasks(a);
    for (std::size_t w = 0; w < workers; ++w) {
        std::set<ElementId> complete;
        std::size_t position = 0;
        for (const PreparedTask& task : prepared.tasks[w].tasks) {
            if (const auto* wait = std::get_if<PreparedTask::Wait>(&task.task)) {
                std::vector<ElementId> pending{producer_of.at(wait->socket)};
                while (!pending.empty()) {
                    const ElementId at = pending.back();
                    pending.pop_back();
                    if (!complete.insert(at).second) continue;
                    for (ElementId up : wg.preds_of(at)) pending.push_back(up);
                }
                continue;
            }
            const Element& e = a.workers[w][position++];
            for (ElementId p : wg.preds_of(e.id))
                EXPECT_TRUE(complete.count(p)) << label << ": worker " << w << " runs element " << e.id
                                               << " before element " << p << " is complete";
            complete.insert(e.id);
        }
        EXPECT_EQ(position, a.workers[w].size()) << label;
    }

    // No worker waits for one that waits for it in turn.
    {
        std::vector<std::vector<PlanTask>> plan;
        for (const PreparedTasks& tasks : prepared.tasks) plan.push_back(plan_tasks(tasks, a.module_shapes));
        EXPECT_TRUE(estimate_crew(plan).completes) << label;
    }

    // Layout: regions tile the arena, fit their sockets, and are shared only by one worker's
    // sockets whose lifetimes do not overlap.
    const BufferLayout layout = BufferLayout::prepare(SubBlockPreset::Samples64, prepared.lists(), prepared.wiring,
                                                      prepared.cords, a.socket_shapes, a.logical_sockets, std::nullopt);
    std::size_t end = 0;
    for (const PhysicalSlot& slot : layout.slots) {
        EXPECT_EQ(slot.offset, end) << label;
        end += slot.len;
    }
    struct Life {
        std::size_t worker;
        TaskIndex first;
        TaskIndex last;
    };
    std::map<RailSocket, Life> lives;
    std::map<RailSocket, std::set<std::size_t>> reader_workers;
    for (std::size_t w = 0; w < workers; ++w) {
        for (const auto& [t, access] : prepared.tasks[w].accesses(prepared.wiring)) {
            for (RailSocket s : access.writes) lives[s] = Life{w, t, t};
            for (RailSocket s : access.reads) reader_workers[s].insert(w);
        }
    }
    for (std::size_t w = 0; w < workers; ++w)
        for (const auto& [t, access] : prepared.tasks[w].accesses(prepared.wiring))
            for (RailSocket s : access.reads)
                if (lives.at(s).worker == w) lives[s].last = std::max(lives[s].last, t);

    const std::map<RailSocket, StreamShape> shapes(a.socket_shapes.begin(), a.socket_shapes.end());
    std::map<SlotId, std::vector<RailSocket>> users;
    for (const auto& [s, planned] : layout.sockets) {
        EXPECT_GE(layout.slots[planned.slot].len, shapes.at(s).lanes() * 64) << label;
        users[planned.slot].push_back(s);
        const auto& readers = reader_workers[s];
        const bool foreign =
            std::any_of(readers.begin(), readers.end(), [&](std::size_t r) { return r != lives.at(s).worker; });
        if (foreign) {
            EXPECT_TRUE(planned.pins) << label << ": socket " << s.index;
        }
    }
    for (const auto& [slot, sockets] : users) {
        if (sockets.size() < 2) continue;
        for (std::size_t i = 0; i < sockets.size(); ++i)
            for (std::size_t j = i + 1; j < sockets.size(); ++j) {
                const Life x = lives.at(sockets[i]), y = lives.at(sockets[j]);
                EXPECT_FALSE(layout.sockets.at(sockets[i]).pins) << label;
                EXPECT_EQ(x.worker, y.worker) << label;
                EXPECT_TRUE(x.last < y.first || y.last < x.first)
                    << label << ": sockets " << sockets[i].index << " and " << sockets[j].index
                    << " are live together in slot " << slot;
            }
    }

    // The whole preparation accepts every such patch.
    FullAssignment again = scheduled(patch, workers, by_lanes);
    const PreparedAssignment out = std::move(again).prepare(2, {}, plain_kind);
    EXPECT_EQ(out.workers.size(), workers) << label;
}

TEST(EngineScheduleProperty, RandomPatchesScheduleSoundly) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 300; ++round) {
        const Patch patch = random_patch(rng);
        for (std::size_t workers : {1u, 2u, 4u, 8u})
            for (bool by_lanes : {false, true}) {
                check_schedule(patch, workers, by_lanes,
                               "round " + std::to_string(round) + ", " + std::to_string(workers) + " workers" +
                                   (by_lanes ? ", spread by lanes" : ""));
                if (::testing::Test::HasFailure()) return;
            }
    }
}

// A source (module 1) feeding `chains` chains of three modules (the chain's first at 2 + 3 x its
// number), each module of `lanes(chain)` lanes, summed by a mixer into an output.
template <class Lanes>
Patch chains_into_mixer(std::uint64_t chains, Lanes lanes) {
    const std::uint64_t mixer = 2 + 3 * chains, out = mixer + 1;
    Patch p = patch(out, {});
    for (std::uint64_t chain = 0; chain < chains; ++chain) {
        const std::uint64_t first = 2 + 3 * chain;
        p.cords.push_back({1, first});
        p.cords.push_back({first, first + 1});
        p.cords.push_back({first + 1, first + 2});
        p.cords.push_back({first + 2, mixer, 0, std::uint32_t(chain)});
        for (std::uint64_t m = first; m < first + 3; ++m) p.shapes[m] = StreamShape{1, std::uint16_t(lanes(chain)), 1};
    }
    p.cords.push_back({mixer, out});
    return p;
}

// A source feeding nine chains of three wide modules, the last much lighter than the rest, summed
// by a mixer into an output: each chain goes whole to one worker, the heavy ones heaviest first
// to the least loaded (two a worker), and the workers side by side take about a quarter of the
// serial lanes. The distribution by module counts had left every chain, each below its
// threshold, on one worker.
TEST(EngineScheduleProperty, ASpreadByLanesSharesTheChainsOutEvenly) {
    constexpr std::uint64_t kChains = 9;
    const Patch p = chains_into_mixer(kChains, [](std::uint64_t chain) { return chain == kChains - 1 ? 8 : 64; });
    FullAssignment a = distributed(p, 4);
    spread_by_lanes(a, 4);
    std::map<std::size_t, std::size_t> heavy_chains;
    for (std::uint64_t chain = 0; chain < kChains; ++chain) {
        const std::uint64_t first = 2 + 3 * chain;
        const std::size_t w = a.owners.at(M(first));
        EXPECT_EQ(a.owners.at(M(first + 1)), w) << chain;
        EXPECT_EQ(a.owners.at(M(first + 2)), w) << chain;
        if (chain != kChains - 1) ++heavy_chains[w];
    }
    EXPECT_EQ(heavy_chains, (std::map<std::size_t, std::size_t>{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
    const CrewEstimate e = a.estimate();
    EXPECT_EQ(e.serial, 8u * 3u * 64u + 3u * 8u + 3u);
    EXPECT_EQ(e.makespan, 2u * 3u * 64u + 3u * 8u + 3u);
    EXPECT_TRUE(e.completes);
}

// Chains each below the light share, all of one heavy branch (a Dispatcher's chains into their
// Mixer), shared out over two workers rather than all left on worker 0 with the joins.
TEST(EngineScheduleProperty, ASpreadOverTwoSharesOutTheLightChainsOfAHeavyBranch) {
    constexpr std::uint64_t kChains = 16;
    const Patch p = chains_into_mixer(kChains, [](std::uint64_t) { return 8; });
    FullAssignment a = distributed(p, 2);
    spread_by_lanes(a, 2);
    std::map<std::size_t, std::size_t> chains;
    for (std::uint64_t chain = 0; chain < kChains; ++chain) ++chains[a.owners.at(M(2 + 3 * chain))];
    EXPECT_EQ(chains.size(), 2u);
    const CrewEstimate e = a.estimate();
    EXPECT_TRUE(e.completes);
    EXPECT_LE(e.makespan, e.serial * 6 / 10);
}

// A headless crew spreads over as many lists as the threads' budget allows: none below one
// thread's cost, one more list for each further thread the serial work pays, never more than the
// crew; a serial count near the type's limit does not wrap.
TEST(EngineScheduleProperty, AHeadlessSpreadTakesTheListsItsThreadsBudgetPays) {
    constexpr std::uint64_t thread = kOfflineThreadLaneSamples;
    // The least serial work whose budget pays for `n` threads.
    const auto pays = [](std::uint64_t n) {
        return (n * thread * 100 + kOfflineThreadBudgetPercent - 1) / kOfflineThreadBudgetPercent;
    };
    const struct {
        const char* name;
        std::uint64_t serial;
        std::size_t crew;
        std::size_t lists;
    } cases[] = {
        {"nothing", 0, 4, 1},
        {"just short of a thread", pays(1) - 1, 4, 1},
        {"one thread", pays(1), 4, 2},
        {"two threads", pays(2), 4, 3},
        {"more than the crew", pays(10), 4, 4},
        {"a crew of one", pays(10), 1, 1},
        {"a serial count near its limit", std::numeric_limits<std::uint64_t>::max(), 8, 8},
    };
    for (const auto& c : cases) EXPECT_EQ(offline_spread_lists(c.serial, c.crew), c.lists) << c.name;
}

}  // namespace
}  // namespace vantel::engine
