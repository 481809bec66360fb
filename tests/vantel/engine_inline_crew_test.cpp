// Whether a crew's workers save enough side by side to pay for their hand-off, and in which
// order the coordinator can run them one after the other instead.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "vantel/engine/schedule/inline_crew.hpp"

namespace vantel::engine {
namespace {

using namespace testing;
using Order = std::optional<std::vector<std::size_t>>;

std::vector<std::vector<PlanTask>> plan_of(const Patch& p, const std::vector<std::vector<std::uint64_t>>& placement) {
    const FullAssignment a = placed(p, placement);
    const Prepared prepared = prepare_tasks(a);
    std::vector<std::vector<PlanTask>> plan;
    for (const PreparedTasks& t : prepared.tasks) plan.push_back(plan_tasks(t, a.module_shapes));
    return plan;
}

// 1 and 2 run side by side on two workers and meet in 3 on worker 0; each is `n` lanes wide: gain
// n, serial 2n + 1.
std::vector<std::vector<PlanTask>> side_by_side(std::uint16_t n) {
    return plan_of({{1, 2, 3}, {{1, 3}, {2, 3, 0, 1}}, {{1, lanes(n)}, {2, lanes(n)}}}, {{1, 3}, {2}});
}

TEST(InlineCrew, TheEstimateOfEachSchedule) {
    struct Case {
        const char* name;
        Patch patch;
        std::vector<std::vector<std::uint64_t>> placement;
        std::uint64_t serial;
        std::uint64_t makespan;
        Order order;
    };
    const Case cases[] = {
        // Worker 0 waits for the head of the chain on worker 1: nothing runs side by side.
        {"a chain", {{1, 2, 3}, {{1, 2}, {2, 3}}, {{1, lanes(4)}}}, {{2, 3}, {1}}, 6, 6, Order{{1, 0}}},
        // 1 on worker 1 feeds 2 (worker 0) and 3 (worker 2); both meet in 4 on worker 0.
        {"a diamond across workers",
         {{1, 2, 3, 4}, {{1, 2}, {1, 3}, {2, 4}, {3, 4}}, {{2, lanes(4)}, {3, lanes(6)}}},
         {{2, 4}, {1}, {3}},
         12,
         8,
         Order{{1, 2, 0}}},
        // Worker 0 feeds worker 1, which feeds worker 0 back: neither can run in full first.
        {"a wait cycle", {{1, 2, 3}, {{1, 2}, {2, 3}}, {}}, {{1, 3}, {2}}, 3, 3, std::nullopt},
        {"one useful worker", {{1, 2}, {{1, 2}}, {{2, lanes(3)}}}, {{1, 2}, {}}, 4, 4, Order{{0}}},
        // The loop 1 <-> 2 on worker 1 publishes what 3 reads on worker 0; 4 runs beside it.
        {"a feedback group beside worker 0",
         {{1, 2, 3, 4}, {{1, 2}, {2, 1}, {2, 3}, {4, 3, 0, 1}}, {{1, lanes(2)}, {4, lanes(2)}}},
         {{4, 3}, {1}},
         6,
         4,
         Order{{1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CrewEstimate e = estimate_crew(plan_of(c.patch, c.placement));
        EXPECT_EQ(e.serial, c.serial);
        EXPECT_EQ(e.makespan, c.makespan);
        EXPECT_EQ(e.gain(), c.serial - c.makespan);
        EXPECT_EQ(e.order, c.order);
    }
}

TEST(InlineCrew, OnlyACrewThatSavesLessThanAHandOffRunsInline) {
    // The largest width whose gain over a sub-block of 64 stays below the hand-off.
    const auto below = static_cast<std::uint16_t>((kHandOffLaneSamples - 1) / 64);
    ASSERT_EQ(estimate_crew(side_by_side(below)).gain(), below);
    EXPECT_EQ(inline_order(side_by_side(below), 64), (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(inline_order(side_by_side(below + 1), 64), std::nullopt);
    // The same crew at a longer sub-block saves more per block.
    EXPECT_EQ(inline_order(side_by_side(below), 256), std::nullopt);

    // A cycle or a single useful worker never gets an order, however small the gain.
    EXPECT_EQ(inline_order(plan_of({{1, 2, 3}, {{1, 2}, {2, 3}}, {}}, {{1, 3}, {2}}), 64), std::nullopt);
    EXPECT_EQ(inline_order(plan_of({{1, 2}, {{1, 2}}, {}}, {{1, 2}, {}}), 64), std::nullopt);
    EXPECT_EQ(inline_order({}, 64), std::nullopt);

    // A headless render runs inline whatever the gain, and a cycle too, block by block in worker
    // order, while every wait can be met; one useful worker still needs no order.
    EXPECT_EQ(inline_order(side_by_side(4096), 256, kOfflineHandOffLaneSamples), (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(inline_order(plan_of({{1, 2, 3}, {{1, 2}, {2, 3}}, {}}, {{1, 3}, {2}}), 64, kOfflineHandOffLaneSamples),
              (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(inline_order(plan_of({{1, 2}, {{1, 2}}, {}}, {{1, 2}, {}}), 64, kOfflineHandOffLaneSamples),
              std::nullopt);
}

TEST(InlineCrew, ALightCrewRunsInlineWhateverItSaves) {
    const std::uint64_t at_44k = light_crew_lanes(44100);
    const std::uint64_t at_96k = light_crew_lanes(96000);
    ASSERT_GT(at_44k, 2 * at_96k);
    // The widths whose serial work is the last light one at 44.1 kHz and the first past it.
    const auto last_light = static_cast<std::uint16_t>((at_44k - 1) / 2);
    ASSERT_EQ(estimate_crew(side_by_side(last_light)).serial, 2 * last_light + 1);
    ASSERT_LE(2 * last_light + 1, at_44k);
    ASSERT_GT(2 * (last_light + 1) + 1, at_44k);
    // Every crew below saves a hand-off or more at 64 frames, so only lightness can put it inline.
    ASSERT_GE(static_cast<std::uint64_t>(last_light) * 64, kHandOffLaneSamples);
    struct Case {
        const char* name;
        std::uint16_t width;
        std::uint64_t frames;
        std::uint32_t rate;
        Order order;
    };
    const Case cases[] = {
        {"light at 44.1 kHz", last_light, 64, 44100, Order{{1, 0}}},
        {"light at the longest sub-block too", last_light, 256, 44100, Order{{1, 0}}},
        {"one lane past light", static_cast<std::uint16_t>(last_light + 1), 64, 44100, std::nullopt},
        {"light at 44.1 kHz, heavy at 96 kHz", last_light, 64, 96000, std::nullopt},
        {"no device paces it", last_light, 64, 0, std::nullopt},
        {"a heavy crew keeps its threads", 4096, 64, 44100, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inline_order(side_by_side(c.width), c.frames, kHandOffLaneSamples, c.rate), c.order);
    }
    // However light, a crew whose workers wait on each other both ways has no order to run in.
    EXPECT_EQ(inline_order(plan_of({{1, 2, 3}, {{1, 2}, {2, 3}}, {}}, {{1, 3}, {2}}), 64, kHandOffLaneSamples, 44100),
              std::nullopt);
}

}  // namespace
}  // namespace vantel::engine
