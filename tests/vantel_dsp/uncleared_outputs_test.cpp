/*
 * Renders each case of a table once per kind of output memory and compares the results bit for
 * bit. The inner render lambda builds a module and an EnvelopeRig from scratch, feeds the case's
 * signals, runs the samples and collects outputs, live lanes and repeat records. The render over
 * the first memory is the reference for the rest. The signals depend on nothing but sample and
 * lane, so every render of a case sees identical input.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "envelope_rig.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/modules/whole_blocks.hpp"

namespace {

using namespace vantel_dsp;
using modules::Module;
using modules::ModuleDiscriminants;
using test_support::EnvelopeRig;
using test_support::Signal;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using Shape = stream::StreamShape;

// The engine leaves the outputs of the song's fixed chain uncleared (`writes_whole_blocks`): the
// memory holds their own block before, or another writer's samples (NaN here) before every block
// or some. Whatever it holds, every block must come out bit for bit as over a cleared block, with
// the same live lanes and the same repeat record.
TEST(UnclearedOutputs, TheFixedChainComesOutAsOverClearedMemory) {
    struct Input {
        Shape shape;
        Signal signal;
    };
    struct Case {
        const char* what;
        ModuleDiscriminants kind;
        std::function<void(Module&)> setup;
        // An empty entry stands for an unplugged input and keeps the later ones at their own
        // index.
        std::vector<std::optional<Input>> inputs;
        Shape out;
    };
    const auto none = [](Module&) {};
    const auto running = [](float bpm, std::uint8_t speed) {
        return [bpm, speed](Module& m) {
            m.set_param(ParamId{0}, ParamValue::F32{bpm});
            m.set_param(ParamId{1}, ParamValue::U8{speed});
            m.set_toggle(ToggleId{0}, true);
        };
    };
    // Pulses every `period` samples, one sample long.
    const auto pulses = [](std::size_t period, std::size_t offset) {
        // A larger `offset` moves the pulses earlier: period 13 with offset 5 fires at samples 8,
        // 21, 34, and period 1000 with offset 999 at 1, 1001, 2001. Both are captured by value
        // because the Signal outlives this call.
        return Signal([=](std::size_t s, std::size_t) { return (s + offset) % period == 0 ? 1.0f : 0.0f; });
    };
    // A tone with a block of NaN, a block of -0 and a stretch of silence: the filter's loops take
    // the blocks it cannot prove tame.
    const Signal tone = [](std::size_t s, std::size_t l) {
        if (s >= 200 && s < 210) return std::numeric_limits<float>::quiet_NaN();
        if (s >= 640 && s < 704) return -0.0f;
        if (s >= 900 && s < 1100) return 0.0f;
        return std::sin(0.01f * static_cast<float>(s) + static_cast<float>(l)) * (l % 2 == 0 ? 1.0f : 0.5f);
    };
    const Shape mono{1, 1, 1};
    const Shape stereo{2, 1, 1};
    const Shape voices{1, 5, 1};
    // The moving cutoff steps through -0.5, -0.25, 0 and 0.25, 70 samples each, and starts over at
    // sample 280, so its steps drift against any blocks of 64 samples.
    const Case cases[] = {
        {"a clock stopped", ModuleDiscriminants::Clock, none, {}, mono},
        {"a clock running fast", ModuleDiscriminants::Clock, running(255.0f, 1), {}, mono},
        {"a clock at tempo 0", ModuleDiscriminants::Clock, running(0.0f, 6), {}, mono},
        {"an arranger fed three clocks",
         ModuleDiscriminants::Arranger,
         none,
         {Input{mono, pulses(97, 0)}, Input{mono, pulses(13, 5)}, Input{mono, pulses(1000, 999)}},
         mono},
        {"an arranger with one clock", ModuleDiscriminants::Arranger, none, {Input{mono, pulses(50, 1)}}, mono},
        {"a high-pass of one lane", ModuleDiscriminants::Hpf, none, {Input{mono, tone}}, mono},
        {"a high-pass of a stereo signal", ModuleDiscriminants::Hpf, none, {Input{stereo, tone}}, stereo},
        {"a high-pass of a moving cutoff",
         ModuleDiscriminants::Hpf,
         none,
         {Input{stereo, tone},
          Input{mono, [](std::size_t s, std::size_t) { return static_cast<float>((s / 70) % 4) * 0.25f - 0.5f; }}},
         stereo},
        {"an attenuator of one lane", ModuleDiscriminants::Attn, none, {Input{mono, tone}}, mono},
        {"an attenuator of five voices", ModuleDiscriminants::Attn, none, {Input{voices, tone}}, voices},
        {"an attenuator of one lane to five voices", ModuleDiscriminants::Attn, none, {Input{mono, tone}}, voices},
    };
    using Memory = test_support::OutputMemory;
    const auto& memories = test_support::kOutputMemories;
    constexpr std::size_t kSamples = 2048;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The comparison is only fair for a kind that promises to write its whole block; any other
        // may leave old samples in place.
        ASSERT_TRUE(modules::writes_whole_blocks(c.kind));
        struct Render {
            std::vector<std::vector<float>> out;
            std::vector<std::uint32_t> live;
            std::vector<std::size_t> repeats;
        };
        const auto render = [&](const Memory& memory) {
            // Each render gets a new module, since filter memory or a clock position carried over
            // from the last one would change the output by itself.
            Module m = Module::create(c.kind, vantel_core::ids::ModuleId{1});
            m.resize_lanes(c.out);
            c.setup(m);
            std::vector<std::optional<Shape>> shapes;
            for (const auto& in : c.inputs) shapes.push_back(in ? std::optional<Shape>(in->shape) : std::nullopt);
            EnvelopeRig rig(m, shapes, c.out);
            for (std::size_t i = 0; i < c.inputs.size(); ++i)
                if (c.inputs[i]) rig.set(i, c.inputs[i]->signal);
            // How the output memory is prepared has to be set before `run`, which renders all the
            // samples in one call.
            rig.clear_output = memory.cleared;
            rig.poison_output = memory.foreign;
            rig.poison_period = memory.period;
            Render r;
            r.out = rig.run(kSamples);
            r.live = rig.live_lanes;
            r.repeats = rig.repeat_records;
            return r;
        };
        // The loop below renders this first memory again, which also shows that a render repeats
        // exactly.
        const Render want = render(memories[0]);
        for (const Memory& memory : memories) {
            SCOPED_TRACE(memory.what);
            const Render got = render(memory);
            EXPECT_EQ(got.live, want.live);
            EXPECT_EQ(got.repeats, want.repeats);
            // Has to stop the test on a mismatch, because the loop indexes got.out by the
            // reference's lanes.
            ASSERT_EQ(got.out.size(), want.out.size());
            // Bits are compared because == would call -0 and +0 equal and a NaN unequal to itself.
            // The first differing sample ends the test, so one early divergence does not report up
            // to 2048 failures a lane.
            for (std::size_t l = 0; l < want.out.size(); ++l)
                for (std::size_t s = 0; s < kSamples; ++s)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got.out[l][s]), std::bit_cast<std::uint32_t>(want.out[l][s]))
                        << "lane " << l << " sample " << s << ": " << got.out[l][s] << " against " << want.out[l][s];
        }
    }
}

}  // namespace
