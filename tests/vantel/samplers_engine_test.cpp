// Samples and slot configurations reach sampler kinds that already play on a worker: the new
// value sounds from the block it arrives in, the replaced one leaves through the garbage bin,
// and a steady many-voice render neither allocates nor frees.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/alloc_count.hpp"
#include "vantel/engine/requests.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "worker_fixture.hpp"

namespace vantel::engine {
namespace {

using namespace testing;
using vantel_dsp::sample::data::BitDepth;
using vantel_dsp::sample::data::LoopMode;
using vantel_dsp::sample::data::SampleData;
using vantel_dsp::sample::data::SampleLoop;
using vantel_dsp::sample::slot_table::Slot;
using vantel_dsp::sample::slot_table::SlotConfig;
using vantel_dsp::sample::slot_table::SlotTable;

std::shared_ptr<const SampleData> held(float value) {
    SampleData s = SampleData::from_values(std::vector<float>(512, value), 1, 44100, BitDepth::F32);
    s.loop = SampleLoop{0, 512, 0, LoopMode::Forward};
    s.add_loop_window();
    return std::move(s).into_arc();
}

struct Counted {
    std::size_t allocations = 0;
    std::size_t frees = 0;
};

// Runs `blocks` sub-blocks with the worker's and this thread's allocations counted.
Counted counted_blocks(Rig& rig, int blocks) {
    test_support::WorkerAllocationWindow window;
    for (int b = 0; b < blocks; ++b) EXPECT_FALSE(rig.block());
    return {window.allocations(), window.frees()};
}

// A 64-lane constant gate (module 1) into a player (module 2) whose output a mixer (3) reads.
struct Playing {
    Patch patch{{1, 2, 3}, {{1, 2}, {2, 3}}, {{1, StreamShape{1, 64, 1}}, {2, StreamShape{2, 64, 1}}}};
    Rig rig{1};

    explicit Playing(Kind player) {
        rig.kinds = {{M(1), Kind::Value}, {M(2), player}};
        rig.make_modules(patch);
        for (Module& m : rig.fresh)
            if (m.id() == M(1)) m.set_param(ParamId{0}, F(1.0f));
    }
    Module& fresh(std::uint64_t id) {
        for (Module& m : rig.fresh)
            if (m.id() == M(id)) return m;
        throw std::logic_error("no such module");
    }
    void start() {
        rig.assign(placed(patch, {{1, 2, 3}}));
        for (int b = 0; b < 3; ++b) ASSERT_FALSE(rig.block());
        rig.recording = false;  // the rig's own record of every socket would allocate
    }
    // Voice j's left channel at the block's first frame.
    float left(std::size_t j) const { return rig.read(socket(patch, 2))[2 * j]; }
};

TEST(SamplersOnAWorker, ANewSampleSoundsFromTheNextBlockAndTheOldOneLeavesThroughTheBin) {
    Playing p(Kind::Sampler);
    (void)vantel_dsp::modules::apply_sample(p.fresh(2), held(0.25f), "/s/first.wav");
    // The panel's copy of the message is not this test's concern: the sampler is the sample's
    // only holder when it ships.
    auto& queue = p.fresh(2).as<vantel_dsp::modules::SamplerPack>()->processor().messages;
    while (queue.pop()) {}
    p.start();
    EXPECT_EQ(p.left(0), 0.25f);
    EXPECT_EQ(p.left(63), 0.25f);

    (void)p.rig.signals[0].send(
        WorkerSignal{WorkerSignal::Sample{M(2), held(0.75f), "/s/second.wav", std::string("second.wav")}});
    const Counted counted = counted_blocks(p.rig, 1);
    // Nothing dropped its last reference on the worker: the old sample went to the bin.
    EXPECT_EQ(counted.allocations, 0u);
    EXPECT_EQ(counted.frees, 0u);
    EXPECT_EQ(p.left(0), 0.75f);
    EXPECT_EQ(p.left(63), 0.75f);
    const Module* m = p.rig.module(M(2));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->param_setting(ParamId{2}), std::optional<ParamValue>(ParamValue::Str{"/s/second.wav"}));
}

TEST(SamplersOnAWorker, ASteadySixtyFourVoiceRenderNeitherAllocatesNorFrees) {
    for (Kind kind : {Kind::Sampler, Kind::Roller, Kind::Machine}) {
        SCOPED_TRACE(std::string(as_ref(kind)));
        Playing p(kind);
        if (kind == Kind::Sampler) {
            (void)vantel_dsp::modules::apply_sample(p.fresh(2), held(0.25f), "held.wav");
        } else {
            SlotTable t;
            for (int k = 0; k < 16; ++k) t.slots.push_back(Slot::make("pad", held(0.25f)));
            (void)vantel_dsp::modules::apply_slot_config(
                p.fresh(2), SlotConfig{SlotConfig::Flat{std::make_shared<const SlotTable>(std::move(t))}});
        }
        p.start();
        const Counted counted = counted_blocks(p.rig, 64);
        EXPECT_EQ(counted.allocations, 0u);
        EXPECT_EQ(counted.frees, 0u);
        EXPECT_NE(p.left(0), 0.0f);  // it did play
    }
}

TEST(SamplersOnAWorker, AKitSentToAPlayingMachineIsInstalledInRoomMadeBeforeIt) {
    Playing p(Kind::Machine);
    SlotTable one;
    one.slots.push_back(Slot::make("kick", held(0.25f)));
    (void)vantel_dsp::modules::apply_slot_config(p.fresh(2),
                                                 SlotConfig{SlotConfig::Flat{std::make_shared<const SlotTable>(one)}});
    p.start();
    EXPECT_EQ(p.left(0), 0.25f);

    SlotTable two = one;
    two.slots.push_back(Slot::make("snare", held(0.5f)));
    EngineReq req{EngineReq::SlotConfig{0, M(2), SlotConfig{SlotConfig::Flat{std::make_shared<const SlotTable>(two)}}}};
    auto& made = std::get<EngineReq::SlotConfig>(req.req);
    ASSERT_TRUE(made.room);
    (void)p.rig.signals[0].send(
        WorkerSignal{WorkerSignal::SlotConfig{M(2), std::move(made.config), std::move(made.room)}});
    const Counted counted = counted_blocks(p.rig, 1);
    EXPECT_EQ(counted.allocations, 0u);
    EXPECT_EQ(counted.frees, 0u);
    EXPECT_EQ(p.left(0), 0.25f + 0.5f);  // both pads struck by the gate's first two lanes
}

}  // namespace
}  // namespace vantel::engine
