/*
 * Checks a reserved, ordered set of parameter ramps against fakes that record what reaches them. A
 * slot goes in after `reserve`, `compute_ramps` fills its block of values, and then either
 * `write_sample_into` hands one sample to a single module or `sweep_converged` retires finished
 * slots through the population. The tests cover the path to the target, inputs with no real ramp,
 * ordering, and the fatal checks on capacity and membership.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "support/alloc_count.hpp"
#include "support/expect_fatal.hpp"
#include "vantel_dsp/smoother.hpp"

namespace {
using namespace vantel_dsp::smoother;

// The map keeps just the latest value per parameter, so `writes` is what exposes a repeated or
// stray write.
struct FakeModule {
    std::map<std::uint64_t, float> params;
    int writes = 0;
    void set_param(ParamId id, const ParamValue& v) {
        params[id.value] = v.as_float();
        ++writes;
    }
};

struct FakePopulation {
    std::map<std::uint64_t, FakeModule> members;
    // An unknown id gives null, which is how a population without the ramp's module is presented
    // to the sweep.
    FakeModule* get_mut(ModuleId id) {
        auto it = members.find(id.value);
        return it == members.end() ? nullptr : &it->second;
    }
};

template <std::size_t N>
SmoothSlot<N> slot(std::uint64_t module, std::uint64_t param, float from, float to, float factor) {
    SmoothSlot<N> s;
    s.values.fill(from);
    s.module = ModuleId{module};
    s.param = ParamId{param};
    s.current = from;
    s.target = to;
    s.factor = factor;
    return s;
}

TEST(Smoother, RampRisesMonotonicallyAndLandsExactlyOnTarget) {
    RampStorage<64> ramps;
    ramps.reserve(1);
    ramps.insert(slot<64>(1, 0, 0.0f, 1.0f, 60.0f / 44100.0f));
    FakePopulation pop;
    pop.members[1];
    ramps.compute_ramps();
    const auto& s = ramps.slots()[0];
    EXPECT_LT(s.values[63], 1.0f);
    float prev = 0.0f;
    int blocks = 1;
    // The block limit ends the loop if the ramp never converges; the size check below then fails
    // instead of the test hanging.
    for (; blocks < 100000 && ramps.size() == 1; ++blocks) {
        for (float v : ramps.slots()[0].values) {
            ASSERT_GE(v, prev);
            ASSERT_LE(v, 1.0f);
            prev = v;
        }
        ramps.sweep_converged(pop);
        if (ramps.size() == 1) ramps.compute_ramps();
    }
    EXPECT_EQ(ramps.size(), 0u);
    EXPECT_EQ(prev, 1.0f);
    EXPECT_EQ(pop.members[1].params[0], 1.0f);
}

TEST(Smoother, DegenerateRampsConvergeInTheirFirstFrame) {
    struct Case {
        float from, to, factor;
    };
    // Already at the target, factor 1 and factor 0: each must hold the target from sample 0, so 0
    // to 1 with factor 0 jumps to 1 rather than staying at 0.
    const Case cases[] = {{0.5f, 0.5f, 0.01f}, {0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        RampStorage<128> ramps;
        ramps.reserve(1);
        ramps.insert(slot<128>(3, 1, c.from, c.to, c.factor));
        ramps.compute_ramps();
        EXPECT_EQ(ramps.slots()[0].values[0], c.to);
        EXPECT_EQ(ramps.slots()[0].values[127], c.to);
        FakePopulation pop;
        pop.members[3];
        ramps.sweep_converged(pop);
        EXPECT_EQ(ramps.size(), 0u);
    }
    // NaN never counts as converged.
    RampStorage<64> nan;
    nan.reserve(1);
    nan.insert(slot<64>(3, 1, 0.0f, std::nanf(""), 0.5f));
    nan.compute_ramps();
    FakePopulation pop;
    nan.sweep_converged(pop);
    EXPECT_EQ(nan.size(), 1u);
}

TEST(Smoother, WritesReachOnlyTheirModuleAndStayOrdered) {
    RampStorage<64> ramps;
    ramps.reserve(4);
    // Inserted as 5/2, 2/0, 5/1 but kept by module, then parameter: 2/0, 5/1, 5/2. Index 1 is
    // therefore 5/1.
    ramps.insert(slot<64>(5, 2, 0.0f, 1.0f, 0.1f));
    ramps.insert(slot<64>(2, 0, 0.0f, 1.0f, 0.1f));
    ramps.insert(slot<64>(5, 1, 1.0f, 0.0f, 0.1f));
    // Three slots are in use, so the first insert for module 9 fills the fourth place and stays;
    // the second one is fatal. That leaves the size at 4.
    EXPECT_FATAL(
        (ramps.reserve(3), ramps.insert(slot<64>(9, 0, 0.0f, 1.0f, 0.1f)), ramps.insert(slot<64>(9, 1, 0, 1, 0.1f))),
        "the assignment must prepare capacity for every persistent float setting");
    ASSERT_EQ(ramps.size(), 4u);
    EXPECT_EQ(ramps.slots()[1].module.value, 5u);
    EXPECT_EQ(ramps.slots()[1].param.value, 1u);
    ramps.compute_ramps();
    FakeModule m5, none;
    m5.params[1] = m5.params[2] = 0.0f;  // the fake's own map must not allocate under the guard
    {
        vantel_dsp::test_support::AllocationGuard guard;
        ramps.compute_ramps();
        ramps.write_sample_into(ModuleId{5}, 63, m5);
        // No slot names module 7, so `none` must see no write.
        ramps.write_sample_into(ModuleId{7}, 63, none);
        EXPECT_EQ(guard.allocations(), 0u);
    }
    EXPECT_EQ(m5.writes, 2);
    EXPECT_EQ(m5.params[1], ramps.slots()[1].values[63]);
    EXPECT_EQ(m5.params[2], ramps.slots()[2].values[63]);
    EXPECT_EQ(none.writes, 0);

    FakePopulation empty;
    RampStorage<64> done;
    done.reserve(1);
    // Start equals target, so the slot counts as converged without `compute_ramps`, and the sweep
    // must look up the absent module 8.
    done.insert(slot<64>(8, 0, 1.0f, 1.0f, 0.1f));
    EXPECT_FATAL(done.sweep_converged(empty), "an active parameter smoother belongs to this population");

    std::vector<ActiveRamp> out;
    ramps.drain_into(out);
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].module.value, 2u);
    EXPECT_EQ(ramps.size(), 0u);
}
}  // namespace
