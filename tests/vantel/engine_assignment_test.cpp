/*
 * Builds small assignments by hand or through the distributor, prepares them, and checks what
 * every worker is handed. The fixture fills in cords, sockets and shapes and then resolves the
 * waits, which preparation insists on. Preparing consumes the assignment and yields one payload
 * per worker next to the owner map, render group and sample arena. The expected sizes follow from
 * which worker owns which module, so moving a module in a placement changes the numbers checked
 * after it.
 */
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "support/expect_fatal.hpp"

namespace vantel::engine {
namespace {

using namespace testing;

// Takes the assignment by value because preparing consumes it, so a named one has to be moved in.
// The fixed 0 is the argument that picks the sub-block size; PayloadsFollowTheOwners calls the
// member itself with 1 to get 128 samples.
PreparedAssignment prepare(FullAssignment a, std::vector<ParamAddress> floating = {},
                           const KindLookup& kinds = plain_kind) {
    return std::move(a).prepare(0, floating, kinds);
}

TEST(EngineAssignment, SingleWorkerHasNoRenderGroupAndNoExchange) {
    const PreparedAssignment empty = prepare(placed({{}, {}, {}}, {{}}));
    ASSERT_EQ(empty.workers.size(), 1u);
    EXPECT_FALSE(empty.render_group);
    EXPECT_TRUE(empty.workers[0]->render_role.is_dormant());
    EXPECT_FALSE(empty.workers[0]->exchange);
    EXPECT_TRUE(empty.workers[0]->tasks.tasks.empty());
    EXPECT_EQ(empty.workers[0]->population.capacity(), 0u);
    EXPECT_EQ(empty.workers[0]->ramps.capacity(), 0u);
    EXPECT_TRUE(empty.storage.arena.empty());
}

TEST(EngineAssignment, CrewSizeIsOneToSixteen) {
    // Module 1 fans out to modules 2 to 40, which leaves enough independent work to give a crew of
    // 16 a render group.
    Patch p;
    for (std::uint64_t m = 1; m <= 40; ++m) {
        p.modules.push_back(m);
        if (m > 1) p.cords.push_back({1, m});
    }
    const PreparedAssignment sixteen = prepare(distributed(p, 16));
    EXPECT_EQ(sixteen.workers.size(), 16u);
    ASSERT_TRUE(sixteen.render_group);

    FullAssignment seventeen;
    seventeen.workers.resize(17);
    // The waits match the 17 workers, so the crew limit is the only thing that can be at fault
    // here.
    seventeen.waits.resize(17);
    EXPECT_FATAL(prepare(std::move(seventeen)), "prepared crews use 1..=16 contributors");

    FullAssignment none;
    EXPECT_FATAL(prepare(std::move(none)), "prepared crews use 1..=16 contributors");

    FullAssignment wide;
    // 256 workers break both size limits and have no waits either; the expected message shows that
    // the u8 check comes first.
    wide.workers.resize(256);
    EXPECT_FATAL(prepare(std::move(wide)), "crew size fits u8");

    FullAssignment unwaited = distributed(p, 4);
    unwaited.waits.pop_back();
    EXPECT_FATAL(prepare(std::move(unwaited)),
                 "assertion `left == right` failed: resolve waits before preparing worker "
                 "payloads\n  left: 3\n right: 4");

    FullAssignment mismatched = distributed(p, 2);
    // Module 40 stays in the processing plan but loses its owner, hence 40 planned modules against
    // 39 owned ones.
    mismatched.owners.erase(M(40));
    EXPECT_FATAL(prepare(std::move(mismatched)),
                 "assertion `left == right` failed: render membership matches the processing plan\n"
                 "  left: 40\n right: 39");

    FullAssignment beyond = distributed(p, 2);
    // With two workers the valid owners are 0 and 1. The extra entry also makes 41 owners for 40
    // modules, yet the bad index has to be caught before those counts are compared.
    beyond.owners[M(99)] = 2;
    EXPECT_FATAL(prepare(std::move(beyond)), "index out of bounds: the len is 2 but the index is 2");
}

TEST(EngineAssignment, PayloadsFollowTheOwners) {
    // Worker 0: 1 -> 2; worker 1: 3; worker 2: 4 -> 5. 2 -> 3 crosses workers 0 and 1.
    Patch p{{1, 2, 3, 4, 5, 6},
            {{1, 2}, {2, 3}, {4, 5}, {6, 3, 0, 1}},
            {{1, StreamShape{1, 4, 1}}, {6, StreamShape{1, 1, 1}}}};
    FullAssignment a = placed(p, {{1, 2, 6}, {3}, {4, 5}});
    auto cell = std::make_shared<VoiceHoldCell>();
    // Both couplings share one cell, which lets the use count further down reveal how many copies
    // preparation made.
    a.voice_hold_couplings = {{cell, M(1), M(4)}, {cell, M(4), M(5)}};
    a.song_data = {SongDataOp{SongDataOp::SetTransportCue{M(3), nullptr, true}}};
    const auto write = [](std::uint64_t param, float v) {
        return ModuleWrite{ModuleWrite::Param{ParamId{param}, ParamValue{ParamValue::F32{v}}}};
    };
    a.early_writes = {{M(5), write(1, 0.5f)}, {M(2), write(2, 0.25f)}};
    a.generation = 7;
    // Module 77 is not in the patch, so its address has no owner and must not add to any worker's
    // ramps.
    const std::vector<ParamAddress> floating{{M(1), 0}, {M(1), 1}, {M(5), 0}, {M(77), 0}};
    // Two inputs and one output each; module 3 combines its cords.
    const auto kinds = [](ModuleId m) { return m == M(3) ? ModuleDiscriminants::Headroom : ModuleDiscriminants::Lpf; };
    const PreparedAssignment out = std::move(a).prepare(1, floating, kinds);

    ASSERT_EQ(out.workers.size(), 3u);
    EXPECT_EQ(out.generation, 7u);
    const auto cords_of = [&](std::size_t w) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ends;
        for (const CordOp& op : out.workers[w]->cords)
            ends.emplace_back(op.cord().src.module_id.value, op.cord().drawn.cord.dst.module_id.value);
        return ends;
    };
    using Ends = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // A worker gets every cord with at least one end on it, in patch order. 2 -> 3 and 6 -> 3
    // therefore appear on worker 0, which produces them, and again on worker 1, which consumes
    // them.
    EXPECT_EQ(cords_of(0), (Ends{{1, 2}, {2, 3}, {6, 3}}));
    EXPECT_EQ(cords_of(1), (Ends{{2, 3}, {6, 3}}));
    EXPECT_EQ(cords_of(2), (Ends{{4, 5}}));

    // Ramps are sized by the floating parameters of the worker's own modules: two on module 1,
    // none on module 3, one on module 5.
    EXPECT_EQ(out.workers[0]->ramps.capacity(), 2u);
    EXPECT_EQ(out.workers[1]->ramps.capacity(), 0u);
    EXPECT_EQ(out.workers[2]->ramps.capacity(), 1u);
    EXPECT_EQ(out.workers[2]->ramps.preset(), SubBlockPreset::Samples128);

    EXPECT_EQ(out.workers[1]->input_lanes, (std::map<ModuleId, std::size_t>{{M(3), 1}}));
    // Input lanes come from what feeds a module, not from its own shape: module 2 takes 4 from
    // module 1, while module 1 has four lanes itself but no cord into it and stays at 1.
    EXPECT_EQ(out.workers[0]->input_lanes, (std::map<ModuleId, std::size_t>{{M(1), 1}, {M(2), 4}, {M(6), 1}}));
    EXPECT_EQ(out.workers[0]->lane_shapes.at(M(1)), (StreamShape{1, 4, 1}));

    for (const auto& w : out.workers) {
        EXPECT_EQ(w->voice_hold_couplings.size(), 2u);
        EXPECT_EQ(w->owners.get(), out.workers[0]->owners.get());
    }
    // One local pointer plus two couplings on each of three workers makes 7; a higher count would
    // mean that a copy outlived preparation.
    EXPECT_EQ(cell.use_count(), 1 + 2 * 3);
    EXPECT_EQ(out.workers[1]->song_data.size(), 1u);
    EXPECT_TRUE(out.workers[0]->song_data.empty());
    ASSERT_EQ(out.workers[2]->early_writes.size(), 1u);
    EXPECT_EQ(out.workers[2]->early_writes[0].first, M(5));

    // Only module 3 has a kind that combines its cords, so only its worker needs scratch for that.
    ASSERT_EQ(out.workers[1]->policy_scratch.size(), 1u);
    EXPECT_EQ(out.workers[1]->policy_scratch[0].first, M(3));
    EXPECT_TRUE(out.workers[0]->policy_scratch.empty());

    EXPECT_EQ(out.workers[0]->population.capacity(), 3u);
    EXPECT_EQ(out.workers[0]->feedback_history_capacity(), 3u);
    ASSERT_TRUE(out.workers[1]->exchange);
    EXPECT_EQ(out.workers[1]->exchange->inbox_capacity(), 2u + 2u * 1u);
    // A worker starts out marked done at its own index, so it has just the other two to hear from.
    EXPECT_EQ(out.workers[1]->exchange->done, (std::vector<bool>{false, true, false}));
    std::vector<std::size_t> peer_room;
    for (const auto& peer : *out.workers[1]->exchange->peers) peer_room.push_back(peer->capacity());
    // Room grows by two for each module on the receiving worker: 3, 1 and 2 modules give 8, 4 and
    // 6. Entry 1 equals worker 1's own inbox, so peers are indexed by worker.
    EXPECT_EQ(peer_room, (std::vector<std::size_t>{2 + 6, 2 + 2, 2 + 4}));

    ASSERT_TRUE(out.render_group);
    EXPECT_EQ(out.render_group->useful, (std::vector<std::size_t>{0, 1, 2}));
    ASSERT_FALSE(out.workers[2]->render_role.is_dormant());
    // Owner 0 belongs to the coordinator, so the third useful worker is owner 3.
    EXPECT_EQ(out.workers[2]->render_role.handle()->owner(), 3u);
    EXPECT_EQ(out.owners.size(), 6u);
    // The crossing socket is pinned and published; the local one is cleared before its producer.
    const auto& two = std::get<PreparedTask::Module>(out.workers[0]->tasks.tasks[1].task);
    // Worker 1 reads module 2's output through 2 -> 3, so this task must not list it for clearing.
    EXPECT_TRUE(two.clears.empty());
    const auto& one = std::get<PreparedTask::Module>(out.workers[0]->tasks.tasks[0].task);
    EXPECT_EQ(one.clears, one.outputs);
    // Four sockets have a cord leaving them: module 1 with 4 lanes and modules 2, 4 and 6 with one
    // each. That is 7 lanes of 128 samples, 896 in all.
    EXPECT_EQ(out.storage.arena.size(), 128u * (4 + 1 + 1 + 1));
}

TEST(EngineAssignment, OnlyTheOutputsAnotherWorkerAwaitsAreMarkedReady) {
    // 1 -> 2 -> 3 and 4 -> 3 on its second input, placed in several ways (each worker's list in
    // its order): a module task marks exactly the outputs a task of another worker waits for.
    const Patch p{{1, 2, 3, 4}, {{1, 2}, {2, 3}, {4, 3, 0, 1}}, {}};
    struct Case {
        std::vector<std::vector<std::uint64_t>> placement;
        std::vector<std::uint64_t> marking;
    };
    // In the third placement 4 -> 3 stays on worker 1 and only 2 -> 3 crosses, so module 2 alone
    // marks; in the last one all three cords cross and every producer marks.
    const Case cases[] = {
        {{{1, 2, 4, 3}}, {}},    {{{1, 2, 4}, {3}}, {2, 4}},      {{{1, 2}, {4, 3}}, {2}},
        {{{1}, {2, 4, 3}}, {1}}, {{{1, 3}, {2}, {4}}, {1, 2, 4}},
    };
    for (const Case& c : cases) {
        const PreparedAssignment out = prepare(placed(p, c.placement));
        std::vector<std::uint64_t> marking;
        for (const auto& w : out.workers)
            for (const PreparedTask& t : w->tasks.tasks)
                if (const auto* m = std::get_if<PreparedTask::Module>(&t.task)) {
                    for (RailSocket s : m->marks)
                        EXPECT_NE(std::find(m->outputs.begin(), m->outputs.end(), s), m->outputs.end());
                    if (!m->marks.empty()) marking.push_back(m->module.value);
                    // Every output is published whether or not it is marked.
                    EXPECT_FALSE(m->module != M(3) && m->outputs.empty()) << m->module.value;
                }
        // Modules were collected worker by worker, so they are sorted to compare with the expected
        // list whatever the placement.
        std::sort(marking.begin(), marking.end());
        EXPECT_EQ(marking, c.marking) << c.placement.size() << " workers";
    }
}

TEST(EngineAssignment, CrewChangesCoverBothCrews) {
    const Patch p{{1, 2, 3, 4}, {{1, 3}, {2, 3}, {3, 4}}, {}};
    // Two assigned workers and the argument 3 give four payloads; those past the assignment's own
    // have to exist but stay empty and dormant.
    const PreparedAssignment shrink = std::move(distributed(p, 2)).prepare_crew(3, 0, {}, plain_kind);
    ASSERT_EQ(shrink.workers.size(), 4u);
    for (std::size_t w : {2u, 3u}) {
        EXPECT_TRUE(shrink.workers[w]->tasks.tasks.empty());
        EXPECT_EQ(shrink.workers[w]->population.capacity(), 0u);
        EXPECT_TRUE(shrink.workers[w]->render_role.is_dormant());
    }
    // The distributor keeps the chain 1, 3, 4 on worker 0 and hands the side branch, module 2, to
    // worker 1.
    EXPECT_EQ(shrink.workers[1]->tasks.processing_modules(), (std::vector<ModuleId>{M(2)}));

    const PreparedAssignment grow = std::move(distributed(p, 4)).prepare_crew(1, 0, {}, plain_kind);
    ASSERT_EQ(grow.workers.size(), 4u);
    // Here the assignment's own four workers set the size. Summing over them catches a module that
    // was dropped or prepared twice.
    std::size_t modules = 0;
    for (const auto& w : grow.workers) modules += w->tasks.processing_modules().size();
    EXPECT_EQ(modules, 4u);
}

}  // namespace
}  // namespace vantel::engine
