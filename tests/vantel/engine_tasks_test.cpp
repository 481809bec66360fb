/*
 * Checks how an assignment, which places a patch's modules on workers, becomes an ordered task
 * list for each worker. The tests build small patches, place them by hand and compare the prepared
 * tasks, sockets and buffer sizes with values worked out from the cords and shapes. The fatal
 * cases spoil one input of a setup that otherwise prepares, so the expected message belongs to
 * that change. Lane maps and policy scratch are checked by direct calls, without going through a
 * task list.
 */
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "support/expect_fatal.hpp"

namespace vantel::engine {
namespace {

using namespace testing;

// Flattens a task list to labels so order and kind are compared in one step. A wait is labelled
// with its socket's index, not the element it guards, and whatever is neither module nor wait
// reads as feedback.
std::vector<std::string> kinds_of(const PreparedTasks& t) {
    std::vector<std::string> out;
    for (const auto& task : t.tasks) {
        if (auto* m = std::get_if<PreparedTask::Module>(&task.task))
            out.push_back("module " + std::to_string(m->module.value));
        else if (auto* w = std::get_if<PreparedTask::Wait>(&task.task))
            out.push_back("wait " + std::to_string(w->socket.index));
        else
            out.push_back("feedback");
    }
    return out;
}

TEST(EngineTasks, WaitsRunRightBeforeTheElementTheyGuard) {
    const Patch p{{1, 2, 3}, {{1, 3}, {2, 3, 0, 1}}, {}};
    FullAssignment a = placed(p, {{3}, {1, 2}});
    // Each wait pairs a position in the worker's list with a socket. Both guard position 0, and
    // sockets 1 then 0 show that the given order is kept, not sorted.
    a.waits[0] = {{0, RailSocket{1}}, {0, RailSocket{0}}};
    const Prepared prepared = prepare_tasks(a);
    EXPECT_EQ(kinds_of(prepared.tasks[0]), (std::vector<std::string>{"wait 1", "wait 0", "module 3"}));
    // The queue has room for the whole list: two waits and one module.
    EXPECT_EQ(prepared.tasks[0].queue.capacity(), 3u);
    EXPECT_TRUE(std::get<PreparedTask::Module>(prepared.tasks[0].tasks[2].task).outputs.empty());
    EXPECT_EQ(prepared.tasks[1].processing_modules(), (std::vector<ModuleId>{M(1), M(2)}));

    // Worker 0 has one element, at position 0, so a wait for position 1 has nothing to run before.
    a.waits[0] = {{1, RailSocket{0}}};
    EXPECT_FATAL(prepare_tasks(a),
                 "assertion `left == right` failed: every wait names a processing element\n"
                 "  left: 1\n right: 2");

    // The first braces are an empty patch (modules, cords, shapes), the second a single worker
    // with nothing to run.
    FullAssignment idle = placed({{}, {}, {}}, {{}});
    const Prepared none = prepare_tasks(idle);
    EXPECT_TRUE(none.tasks[0].tasks.empty());
    EXPECT_EQ(none.tasks[0].queue.capacity(), 0u);
}

TEST(EngineTasks, OneOutputPortFeedsEveryCordFromOneSocket) {
    const Patch p{{1, 2, 3}, {{1, 2}, {1, 3}}, {}};
    FullAssignment a = placed(p, {{1, 2, 3}});
    EXPECT_NO_THROW(prepare_tasks(a));
    // Both cords leave output 0 of module 1, so moving just one of them to another socket splits
    // the port.
    std::get<CordOp::Connect>(a.cords[1].op).cord.socket = RailSocket{5};
    EXPECT_FATAL(TaskWiring::make(a.cords, a.workers), "all fanout from one output port uses one socket");
}

TEST(EngineTasks, FeedbackGroupGeometry) {
    // 1 <-> 2 is a loop; 3 (two lanes, outside) feeds 1 and 2 reads 5 too; 2 feeds 4 outside.
    const Patch p{{1, 2, 3, 4, 5},
                  {{3, 1}, {1, 2}, {2, 1, 0, 1}, {2, 4}, {5, 2, 0, 1}, {2, 2, 1, 2}},
                  {{1, StreamShape{1, 2, 1}}, {3, StreamShape{1, 2, 1}}, {5, StreamShape{1, 1, 1}}}};
    // Module 2 is not listed: module 1 holds the loop's place, and the feedback task made there
    // contains both.
    FullAssignment a = placed(p, {{3, 5, 1, 4}});
    // Member 2 has three inputs and five outputs; member 1 two inputs, one output and block
    // buffers of its own.
    const auto kind = [](ModuleId m) { return m == M(1) ? ModuleDiscriminants::Vca : ModuleDiscriminants::Arranger; };
    const Prepared prepared = prepare_tasks(a, SubBlockPreset::Samples128, kind);
    ASSERT_EQ(kinds_of(prepared.tasks[0]), (std::vector<std::string>{"module 3", "module 5", "feedback", "module 4"}));
    const PreparedFeedback& g = *std::get<PreparedTask::Feedback>(prepared.tasks[0].tasks[2].task).group;

    // Member 2 comes first, and the prepared entries read below follow this same order.
    EXPECT_EQ(g.members, (std::vector<ModuleId>{M(2), M(1)}));
    const RailSocket s1 = socket(p, 1), s2 = socket(p, 2), s2b = socket(p, 2, 1);
    const RailSocket s3 = socket(p, 3), s5 = socket(p, 5);
    // Output list: the members' sockets ascending.
    std::vector<RailSocket> outputs{s1, s2, s2b};
    // Sorting here keeps the expected positions independent of how the sockets were numbered.
    std::sort(outputs.begin(), outputs.end());
    const auto at = [&](RailSocket s) {
        return std::size_t(std::find(outputs.begin(), outputs.end(), s) - outputs.begin());
    };
    EXPECT_EQ(g.output_count, 3u);
    EXPECT_EQ(g.inputs, (std::vector<RailSocket>{std::min(s3, s5), std::max(s3, s5)}));
    // Only module 4 reads the group from outside, through s2; s1 and s2b are read by members
    // alone.
    EXPECT_EQ(g.child_outputs, (std::vector<SccChildOutput>{{at(s2), s2}}));
    EXPECT_EQ(g.lanes, 2u);
    EXPECT_TRUE(g.wants_block_buffers);
    // Sized by the widest member: two lanes for three outputs, so 6 values, and 6 * 128 = 768 for
    // the block.
    EXPECT_EQ(g.values.size(), 2u * 3u);
    EXPECT_EQ(g.block.size(), 128u * 2u * 3u);
    EXPECT_EQ(g.layouts.capacity(), 2u);

    const PreparedSccMember& two = g.prepared[0];
    ASSERT_EQ(two.inputs.size(), 3u);
    // Port 0 from member 1 (two lanes into one lane: a map of one entry).
    ASSERT_EQ(two.inputs[0].sources.size(), 1u);
    const auto& internal = std::get<SccInputSource::Internal>(two.inputs[0].sources[0].source);
    EXPECT_EQ(internal.output, at(s1));
    EXPECT_EQ(internal.lane_map, (std::vector<std::size_t>{0}));
    // Port 1 from 5 outside, same shape: no map.
    const auto& external = std::get<SccInputSource::External>(two.inputs[1].sources[0].source);
    EXPECT_EQ(external, (SccInputSource::External{1.0f, s5, 1, std::nullopt}));
    // Port 2 from its own second output.
    EXPECT_EQ(std::get<SccInputSource::Internal>(two.inputs[2].sources[0].source).output, at(s2b));
    // Entries stay at their port's index, so the three uncabled ports are empty here but absent
    // from the socket list below.
    EXPECT_EQ(two.outputs, (std::vector<SccOutput>{at(s2), at(s2b), std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(two.output_sockets, (std::vector<RailSocket>{s2, s2b}));

    const PreparedSccMember& one = g.prepared[1];
    // A 2-lane member fed by a 1-lane member gets a map of two entries.
    const auto& from_two = std::get<SccInputSource::Internal>(one.inputs[1].sources[0].source);
    EXPECT_EQ(from_two.lane_map, (std::vector<std::size_t>{0, 0}));
    const auto& from_three = std::get<SccInputSource::External>(one.inputs[0].sources[0].source);
    EXPECT_EQ(from_three.lanes, 2u);
    EXPECT_FALSE(from_three.lane_map);
    EXPECT_EQ(one.outputs, (std::vector<SccOutput>{at(s1)}));

    a.module_shapes.erase(M(2));
    EXPECT_FATAL(prepare_tasks(a, SubBlockPreset::Samples128, kind), "feedback members have resolved shapes");
    // Putting an entry back for member 2 lets preparation get as far as the missing shape of
    // member 1.
    a.module_shapes[M(2)] = StreamShape{};
    a.module_shapes.erase(M(1));
    // Member 2 reads member 1 first: the missing source shape is a plain lookup failure.
    EXPECT_FATAL(prepare_tasks(a, SubBlockPreset::Samples128, kind), "no entry found for key");
    a.module_shapes[M(1)] = StreamShape{};
    const auto narrow = [](ModuleId) { return ModuleDiscriminants::Attn; };
    EXPECT_FATAL(prepare_tasks(a, SubBlockPreset::Samples128, narrow),
                 "index out of bounds: the len is 1 but the index is 1");
}

TEST(EngineTasks, LaneMapsBroadcastNarrowerSources) {
    // The reader's shape comes first, the source's second; equal shapes need no map.
    EXPECT_FALSE(scc_lane_map(StreamShape{2, 2, 1}, StreamShape{2, 2, 1}));
    // Two spatial lanes per voice: a one-channel source gives each voice's lane to both
    // channels, a one-voice source gives each channel to both voices.
    EXPECT_EQ(scc_lane_map(StreamShape{2, 2, 1}, StreamShape{1, 2, 1}), (std::vector<std::size_t>{0, 0, 1, 1}));
    // Reader lane 2 is the second voice's first channel: it takes lane 1 of the one-channel source
    // above, but lane 0 of this one-voice source.
    EXPECT_EQ(scc_lane_map(StreamShape{2, 2, 1}, StreamShape{2, 1, 1}), (std::vector<std::size_t>{0, 1, 0, 1}));
}

TEST(EngineTasks, PolicyScratchFollowsTheWidestCordPerInput) {
    // Both cords end at input 0 of module 3, one four lanes wide and one of default shape; input 1
    // has none.
    const Patch p{{1, 2, 3}, {{1, 3}, {2, 3}}, {{1, StreamShape{1, 4, 1}}}};
    const FullAssignment a = placed(p, {{1, 2, 3}});
    const TaskWiring wiring = TaskWiring::make(a.cords, a.workers);
    const std::map<RailSocket, StreamShape> shapes(a.socket_shapes.begin(), a.socket_shapes.end());
    const auto scratch =
        wiring.prepare_policy_scratch(M(3), ModuleDiscriminants::Headroom, SubBlockPreset::Samples64, shapes);
    ASSERT_TRUE(scratch);
    ASSERT_EQ(scratch->size(), 2u);
    // The widest cord decides, and widths are not added up: 64 samples * 4 lanes = 256.
    EXPECT_EQ(scratch->room(0), 64u * 4u);
    EXPECT_EQ(scratch->room(1), 0u);
    EXPECT_FALSE(wiring.prepare_policy_scratch(M(3), ModuleDiscriminants::Lpf, SubBlockPreset::Samples64, shapes));
}

}  // namespace
}  // namespace vantel::engine
