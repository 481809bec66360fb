// Random patches with feedback loops and wide fan-outs, distributed over 1, 2, 4 and 8 workers,
// and spread again by their lanes or by measured costs as a headless render spreads them: every
// element runs once,
// after everything it reads is known complete on its worker, the workers side by side meet every
// wait, and no two values that are live at once share a region of the arena.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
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

// How a schedule is made: as distributed, spread by lanes, or spread by costs as uneven as
// measured ones (some modules costing nothing, a few a hundred times the rest).
enum class Spread { None, Lanes, Costs };

ModuleCosts uneven_costs(const Patch& patch) {
    ModuleCosts costs;
    for (std::uint64_t m : patch.modules) {
        const std::uint64_t h = m * 2654435761u % 1000;
        costs[M(m)] = h < 200 ? 0 : h < 950 ? h : 100 * h;
    }
    return costs;
}

FullAssignment scheduled(const Patch& patch, std::size_t workers, Spread spread) {
    FullAssignment a = distributed(patch, workers);
    if (spread == Spread::Lanes) spread_by_lanes(a, workers);
    if (spread == Spread::Costs) spread_by_costs(a, workers, element_costs(a, uneven_costs(patch)));
    return a;
}

// The shape that lets the lists wait on each other once each way a sub-block: every list reads
// only itself and worker 0, and worker 0 runs what the other lists read, and only that and its
// producers, before anything else; the first element on it that reads another list comes after
// all of them. Each list runs an element after its producers on that list.
void expect_once_each_way(const FullAssignment& a) {
    const WorkGraph& wg = a.work_graph;
    if (a.workers.empty()) return;
    std::map<ElementId, std::pair<std::size_t, std::size_t>> at;  // worker, position
    for (std::size_t w = 0; w < a.workers.size(); ++w)
        for (std::size_t i = 0; i < a.workers[w].size(); ++i) at[a.workers[w][i].id] = {w, i};
    std::set<ElementId> feeds;  // on worker 0, what another list reads and its producers
    std::size_t first_reading = a.workers[0].size();
    for (const auto& [e, place] : at)
        for (ElementId p : wg.preds_of(e)) {
            const auto [pw, pi] = at.at(p);
            if (pw == place.first) {
                EXPECT_LT(pi, place.second) << "element " << e << " runs before its producer " << p;
            } else if (place.first == 0) {
                first_reading = std::min(first_reading, place.second);
            } else {
                EXPECT_EQ(pw, 0u) << "list " << place.first << " reads list " << pw;
                std::vector<ElementId> pending{p};
                while (!pending.empty()) {
                    const ElementId up = pending.back();
                    pending.pop_back();
                    if (at.at(up).first == 0 && feeds.insert(up).second)
                        for (ElementId q : wg.preds_of(up)) pending.push_back(q);
                }
            }
        }
    for (std::size_t i = 0; i < a.workers[0].size(); ++i)
        EXPECT_EQ(feeds.count(a.workers[0][i].id) == 1, i < feeds.size()) << "worker 0 at " << i;
    EXPECT_LE(feeds.size(), first_reading);
}

void check_schedule(const Patch& patch, std::size_t workers, Spread spread, const std::string& label) {
    const FullAssignment a = scheduled(patch, workers, spread);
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

    if (spread != Spread::None) expect_once_each_way(a);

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
    FullAssignment again = scheduled(patch, workers, spread);
    const PreparedAssignment out = std::move(again).prepare(2, {}, plain_kind);
    EXPECT_EQ(out.workers.size(), workers) << label;
}

TEST(EngineScheduleProperty, RandomPatchesScheduleSoundly) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 300; ++round) {
        const Patch patch = random_patch(rng);
        for (std::size_t workers : {1u, 2u, 4u, 8u})
            for (Spread spread : {Spread::None, Spread::Lanes, Spread::Costs}) {
                check_schedule(patch, workers, spread,
                               "round " + std::to_string(round) + ", " + std::to_string(workers) + " workers" +
                                   (spread == Spread::Lanes   ? ", spread by lanes"
                                    : spread == Spread::Costs ? ", spread by costs"
                                                              : ""));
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

// A spread by measured costs (one per module, nanoseconds a sub-block) on small songs' shapes: a
// source feeding chains of three modules summed by a mixer into an output, or two tracks so made
// summed by a master mixer. Each case names modules that share a list, modules on different
// lists, and the makespan of the lists side by side by the same costs. Every list keeps the depth
// order and meets its waits.
struct SpreadCase {
    const char* name;
    Patch patch;
    std::size_t workers;
    ModuleCosts costs;
    std::vector<std::vector<std::uint64_t>> together;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> apart;
    // Exact where the lists' times add up simply.
    std::optional<std::uint64_t> makespan;
};

// Every module of `p` at `each`, those named in `some` at theirs.
ModuleCosts costs_of(const Patch& p, std::uint64_t each, std::map<std::uint64_t, std::uint64_t> some = {}) {
    ModuleCosts c;
    for (std::uint64_t m : p.modules) c[M(m)] = some.count(m) ? some.at(m) : each;
    return c;
}

// Two tracks of `a` and `b` chains into their mixers, both into a master mixer and on to the
// output: track one's chains start at module 2, track two's after track one's mixer.
Patch two_tracks(std::uint64_t a, std::uint64_t b) {
    Patch p = chains_into_mixer(a, [](std::uint64_t) { return 1; });
    const std::uint64_t mixer_a = 2 + 3 * a, old_out = mixer_a + 1;
    // Track one's output becomes the master mixer; track two follows it.
    const std::uint64_t first_b = old_out + 1, mixer_b = first_b + 3 * b, out = mixer_b + 1;
    for (std::uint64_t m = old_out + 1; m <= out; ++m) p.modules.push_back(m);
    for (std::uint64_t chain = 0; chain < b; ++chain) {
        const std::uint64_t first = first_b + 3 * chain;
        p.cords.push_back({1, first});
        p.cords.push_back({first, first + 1});
        p.cords.push_back({first + 1, first + 2});
        p.cords.push_back({first + 2, mixer_b, 0, std::uint32_t(chain)});
    }
    p.cords.push_back({mixer_b, old_out, 0, 1});
    p.cords.push_back({old_out, out});
    return p;
}

TEST(EngineScheduleProperty, ASpreadByMeasuredCostsBalancesTheLists) {
    const Patch four = chains_into_mixer(4, [](std::uint64_t) { return 1; });
    // Four chains of 100 a module, the source, mixer and output at 1: two chains a list.
    SpreadCase balance{"costs that balance",
                       four,
                       2,
                       costs_of(four, 100, {{1, 1}, {14, 1}, {15, 1}}),
                       {{2, 3, 4}, {5, 6, 7}, {8, 9, 10}, {11, 12, 13}},
                       {},
                       1 + 600 + 1 + 1};
    // The lanes call every chain alike; measured, the first chain outweighs the other three
    // together and takes a list of its own.
    SpreadCase uneven{"an uneven chain alone",
                      four,
                      2,
                      costs_of(four, 10, {{2, 400}, {3, 400}, {4, 400}, {1, 1}, {14, 1}, {15, 1}}),
                      {{5, 8, 11}},
                      {{2, 5}, {2, 8}, {2, 11}},
                      1 + 1200 + 1 + 1};
    // Track one (eight chains) is more than a list's share: cut at its mixer, its chains go
    // four and four, while light track two stays whole; the source and the master mixer, which
    // the lists share, are the first list's.
    const Patch tracks = two_tracks(8, 2);
    const std::uint64_t mixer_a = 2 + 3 * 8, master = mixer_a + 1, first_b = master + 1, mixer_b = first_b + 6;
    std::map<std::uint64_t, std::uint64_t> light;
    for (std::uint64_t m = first_b; m <= mixer_b; ++m) light[m] = 2;
    light[1] = 1;
    light[mixer_a] = 1;
    light[master] = 1;
    light[mixer_b + 1] = 1;
    SpreadCase heavy{"a heavy branch cut at its joins",
                     tracks,
                     2,
                     costs_of(tracks, 100, light),
                     {{first_b, first_b + 1, first_b + 2, first_b + 3, first_b + 4, first_b + 5, mixer_b}, {1, master}},
                     {},
                     std::nullopt};
    // Nothing measured costs nothing: the lists take no time.
    SpreadCase silent{"nothing measured", four, 2, {}, {}, {}, 0};
    for (const SpreadCase& c : {balance, uneven, heavy, silent}) {
        SCOPED_TRACE(c.name);
        FullAssignment a = distributed(c.patch, c.workers);
        const std::vector<std::uint64_t> cost = element_costs(a, c.costs);
        spread_by_costs(a, c.workers, cost);
        for (const auto& group : c.together)
            for (std::uint64_t m : group) EXPECT_EQ(a.owners.at(M(m)), a.owners.at(M(group.front()))) << m;
        for (auto [x, y] : c.apart) EXPECT_NE(a.owners.at(M(x)), a.owners.at(M(y))) << x << " and " << y;
        expect_once_each_way(a);
        EXPECT_TRUE(a.estimate().completes);
        if (c.makespan) {
            EXPECT_EQ(lists_makespan(a, cost), *c.makespan);
        }
    }
    // The heavy track's chains, four a list, at 300 a chain: 1 + 4 x 300 + the joins.
    FullAssignment a = distributed(heavy.patch, 2);
    const std::vector<std::uint64_t> cost = element_costs(a, heavy.costs);
    spread_by_costs(a, 2, cost);
    std::map<std::size_t, int> chains;
    for (std::uint64_t chain = 0; chain < 8; ++chain) ++chains[a.owners.at(M(2 + 3 * chain))];
    EXPECT_EQ(chains, (std::map<std::size_t, int>{{0, 4}, {1, 4}}));
    EXPECT_LE(lists_makespan(a, cost), 1 + 4 * 300 + 6 * 2 + 2 + 3u);
}

// A source (1) feeding two chains of three directly (100 a module) and, through two light
// stages (2, 3), two more (200 a module), all four into a mixer (16) and an output (17): the lists
// balance only with one chain of each kind a list. Placed by depth alone, worker 0 ran stage 3,
// which the other list's heavy chain reads, after a chain module of its own; run first, the stages
// are ready before the other list needs them, and the lists meet once more, at the mixer.
TEST(EngineScheduleProperty, ASpreadRunsWhatTheOtherListsReadFirst) {
    Patch p = patch(17, {{1, 2}, {2, 3}, {16, 17}});
    for (std::uint64_t chain = 0; chain < 4; ++chain) {
        const std::uint64_t first = 4 + 3 * chain;
        p.cords.push_back({chain < 2 ? 3u : 1u, first});
        p.cords.push_back({first, first + 1});
        p.cords.push_back({first + 1, first + 2});
        p.cords.push_back({first + 2, 16, 0, std::uint32_t(chain)});
    }
    std::map<std::uint64_t, std::uint64_t> some{{1, 1}, {2, 1}, {3, 1}, {16, 1}, {17, 1}};
    for (std::uint64_t m = 4; m <= 9; ++m) some[m] = 200;
    const ModuleCosts costs = costs_of(p, 100, some);
    FullAssignment a = distributed(p, 2);
    const std::vector<std::uint64_t> cost = element_costs(a, costs);
    spread_by_costs(a, 2, cost);
    expect_once_each_way(a);
    EXPECT_TRUE(a.estimate().completes);
    // Worker 0: the stages, its chains (900) and the joins; the other list's light chain starts
    // a hand-over after the source, its heavy one finds the stages done, and the mixer waits a
    // hand-over for it.
    constexpr std::uint64_t wait = 5;
    EXPECT_EQ(lists_makespan(a, cost, wait), 1 + wait + 900 + wait + 2);
}

// A diamond (1 into 2 and 3, both into 4) at 10 an element: side by side the two middle ones
// overlap, while lists that wait on each other in a cycle take the serial sum.
TEST(EngineScheduleProperty, ListsSideBySideOverlapUnlessTheyWaitInACycle) {
    const Patch p = patch(4, {{1, 2}, {1, 3}, {2, 4}, {3, 4}});
    FullAssignment a = distributed(p, 2);
    std::map<std::uint64_t, Element> of;
    for (const Element& e : a.work_graph.elements) of[e.modules.front().value] = e;
    const std::vector<std::uint64_t> cost(a.work_graph.elements.size(), 10);
    const struct {
        const char* name;
        std::vector<std::uint64_t> first, second;
        std::uint64_t wait;
        std::uint64_t makespan;
    } cases[] = {
        {"the middle ones side by side", {1, 2, 4}, {3}, 0, 30},
        // 3 starts a hand-over after 1, and 4 one after 3.
        {"the middle ones a hand-over apart", {1, 2, 4}, {3}, 5, 40},
        {"all on one list", {1, 2, 3, 4}, {}, 5, 40},
        {"the join before its producer's producer", {4, 1}, {2, 3}, 5, 40},
    };
    for (const auto& c : cases) {
        a.workers.assign(2, {});
        for (std::uint64_t m : c.first) a.workers[0].push_back(of.at(m));
        for (std::uint64_t m : c.second) a.workers[1].push_back(of.at(m));
        EXPECT_EQ(lists_makespan(a, cost, c.wait), c.makespan) << c.name;
    }
}

// Four chains into a mixer (`chains_into_mixer`), the first chain (2, 3, 4) at `first` a module
// and the other three at `rest`, the source, mixer and output at 1.
ModuleCosts chain_costs(const Patch& four, std::uint64_t first, std::uint64_t rest) {
    return costs_of(four, rest, {{2, first}, {3, first}, {4, first}, {1, 1}, {14, 1}, {15, 1}});
}

// A headless crew's choice of lists for four chains into a mixer (`chain_costs`): only the counts
// whose threads fit the budget are spread, and the patch is left over the count chosen, laid out
// as a spread over that count alone lays it out.
TEST(EngineScheduleProperty, AHeadlessCrewSpreadsOnlyTheCountsItsBudgetAllows) {
    const Patch four = chains_into_mixer(4, [](std::uint64_t) { return 1; });
    constexpr std::uint64_t wait = 5;
    const struct {
        const char* name;
        std::size_t crew;
        ModuleCosts costs;
        std::uint64_t thread;
        std::size_t tried;  // the counts spread, from two lists on
        std::size_t lists;
    } cases[] = {
        // 1,803 of serial work pays for five threads of 100: 2, 3 and 4 lists are tried, and two
        // save most (the first chain alone).
        {"every count tried, two chosen", 4, chain_costs(four, 300, 100), 100, 3, 2},
        {"all four chains alike", 4, chain_costs(four, 300, 300), 100, 3, 4},
        // One thread of 400 fits in 30 % of 1,803, two do not.
        {"dear threads", 4, chain_costs(four, 300, 100), 400, 1, 2},
        {"too light for a thread", 4, chain_costs(four, 1, 1), 100, 0, 1},
        {"a crew of two", 2, chain_costs(four, 300, 300), 100, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullAssignment a = distributed(four, c.crew);
        const std::vector<std::uint64_t> cost = element_costs(a, c.costs);
        const OfflineSpread chosen = spread_offline(a, cost, c.crew, c.thread, wait);
        std::uint64_t serial = 0;
        for (std::uint64_t x : cost) serial += x;
        EXPECT_EQ(chosen.serial, serial);
        ASSERT_EQ(chosen.makespans.size(), c.tried);
        for (std::size_t i = 0; i < c.tried; ++i) {
            FullAssignment alone = distributed(four, c.crew);
            EXPECT_EQ(chosen.makespans[i], spread_by_costs(alone, i + 2, cost, wait)) << i + 2 << " lists";
        }
        EXPECT_EQ(chosen.lists, c.lists);
        if (c.lists < 2) {
            EXPECT_EQ(chosen.makespan, serial);
            continue;
        }
        FullAssignment alone = distributed(four, c.crew);
        spread_by_costs(alone, c.lists, cost, wait);
        EXPECT_EQ(a.workers.size(), c.lists);
        for (std::uint64_t m : four.modules) EXPECT_EQ(a.owners.at(M(m)), alone.owners.at(M(m))) << m;
        EXPECT_EQ(chosen.makespan, lists_makespan(a, cost, wait));
        expect_once_each_way(a);
    }
}

// The lists a headless crew takes from its measured costs: the count that saves most once its
// threads are paid for, within the budget (the threads at most 30 % of the serial work), and
// inline where none saves more than its threads or the serial work cannot pay for one.
TEST(EngineScheduleProperty, AHeadlessSpreadTakesTheListsTheirSavingPays) {
    constexpr std::uint64_t t = 100;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const struct {
        const char* name;
        std::uint64_t serial;
        std::vector<std::uint64_t> makespans;  // for 2, 3, 4 lists
        std::size_t lists;
    } cases[] = {
        {"nothing to spread", 0, {0, 0, 0}, 1},
        {"too light for one thread", 332, {166, 111, 83}, 1},
        {"two lists pay", 400, {200, 200, 200}, 2},
        {"a saving that only covers the thread", 400, {300, 300, 300}, 1},
        {"unbalanced lists save nothing", 1000, {1000, 1000, 1000}, 1},
        {"three pay more than two", 1000, {600, 350, 300}, 3},
        {"four within the budget", 1000, {600, 400, 200}, 4},
        {"four past the budget", 900, {500, 300, 100}, 3},
        {"fewer threads where more save no more", 1000, {500, 500, 500}, 2},
        {"a crew of one", 1000, {}, 1},
        {"a serial count near its limit", kMax, {kMax / 2, kMax / 3, kMax / 4}, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(offline_spread_lists(c.serial, c.makespans, t), c.lists) << c.name;
    EXPECT_FALSE(offline_threads_fit(332, 1, t));
    EXPECT_TRUE(offline_threads_fit(334, 1, t));
    EXPECT_FALSE(offline_threads_fit(1000, 4, t));
}

}  // namespace
}  // namespace vantel::engine
