// A steady render allocates and frees nothing on the worker threads: everything they touch was
// prepared with the assignment, and everything they replace goes to the garbage thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/alloc_count.hpp"
#include "worker_fixture.hpp"

namespace vantel::engine {
namespace {

using namespace testing;

TEST(WorkerAllocation, ASteadyCrewRenderNeitherAllocatesNorFrees) {
    // A constant through an attenuator into a sine, read across workers by a filter, a VCA, a mixer and a combining
    // headroom stage, and a loop of two mixers.
    const Patch p{{1, 2, 3, 4, 5, 6, 7, 8, 9},
                  {{1, 2},
                   {2, 3},
                   {3, 4},
                   {3, 5},
                   {4, 8},
                   {5, 8, 0, 1},
                   {3, 6},
                   {6, 7},
                   {7, 6, 0, 1},
                   {7, 9},
                   {8, 9, 0, 1},
                   {5, 9}},
                  {{3, StreamShape{1, 4, 1}}}};
    Rig rig(4);
    ASSERT_TRUE(rig.started);
    rig.kinds = {{M(1), Kind::Value}, {M(2), Kind::Attn}, {M(3), Kind::Sin},
                 {M(5), Kind::Lpf},   {M(8), Kind::Vca},  {M(9), Kind::Headroom}};
    rig.make_modules(p);
    const auto full = distributed(p, 4);
    // Workers that own a task; one left without work is never woken, so it cannot run.
    std::vector<std::string> busy;
    for (std::size_t w = 0; w < full.workers.size(); ++w)
        if (!full.workers[w].empty()) busy.push_back("Worker-" + std::to_string(w));
    ASSERT_GE(busy.size(), 2u) << "the patch must spread over several workers";
    rig.assign(distributed(p, 4));
    for (int b = 0; b < 4; ++b) ASSERT_FALSE(rig.block());
    rig.recording = false;
    std::vector<std::string> ran;
    // An idle worker that took part in the installing sub-block may still be on its way back to
    // sleep when a loaded machine first schedules it again, inside the first window; one woken
    // for every sub-block runs in every window, so a later window tells the two apart.
    for (int attempt = 0; attempt < 3 && ran != busy; ++attempt) {
        std::size_t allocations = 0, frees = 0;
        {
            // Counts the four workers and this thread, which coordinates the render.
            test_support::WorkerAllocationWindow window;
            for (int b = 0; b < 64; ++b) ASSERT_FALSE(rig.block());
            allocations = window.allocations();
            frees = window.frees();
            ran = window.workers_that_ran();
        }
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(frees, 0u);
    }
    // The counted threads did the work: a window over no worker would count nothing.
    EXPECT_EQ(ran, busy);
    // The patch did run: the sine is heard downstream.
    const auto heard = rig.read(socket(p, 3));
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](float v) { return v != 0.0f; }));
}

TEST(WorkerAllocation, ALaneCountThatGrowsOnAWorkerTakesRoomMadeWithTheAssignment) {
    // A phasor (a kind whose lanes carry state) read by a mixer, first with one lane, then with
    // eight: the worker holding it installs the new shape.
    const Patch one{{1, 2}, {{1, 2}}, {}};
    Patch eight = one;
    eight.shapes = {{1, StreamShape{1, 8, 1}}, {2, StreamShape{1, 8, 1}}};
    Rig rig(2);
    ASSERT_TRUE(rig.started);
    rig.kinds = {{M(1), Kind::Phasor}};
    rig.recording = false;
    rig.make_modules(one);
    rig.assign(distributed(one, 2));
    for (int b = 0; b < 4; ++b) ASSERT_FALSE(rig.block());
    rig.assign(distributed(eight, 2));
    std::size_t allocations = 0, frees = 0;
    {
        test_support::WorkerAllocationWindow window;
        for (int b = 0; b < 4; ++b) ASSERT_FALSE(rig.block());
        allocations = window.allocations();
        frees = window.frees();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    rig.stop();
    Module* phasor = rig.module(M(1));
    ASSERT_NE(phasor, nullptr);
    EXPECT_EQ(phasor->as<vantel_dsp::modules::PhasorPack>()->lane_capacity(), 8u);
}

}  // namespace
}  // namespace vantel::engine
