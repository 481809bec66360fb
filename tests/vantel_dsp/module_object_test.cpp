/*
 * Exercises a Module through its kind-independent interface and, where the answer depends on the
 * kind, through the concrete pack that as<Pack>() exposes. Most tests build a fresh module per
 * kind and compare its answers with the free functions of the kind table or with a literal set or
 * table. The block tests also need buffer pools: feed_out prepares a module once, then each block
 * resets the pool before the module writes to it. Calls that must be refused are checked by the
 * text of their fatal error. The hook_check namespace at the end runs nothing, because its checks
 * are settled when the file compiles.
 */
#include "vantel_dsp/modules/module.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <set>
#include <span>

#include "filter_rig.hpp"
#include "support/expect_fatal.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/song_data.hpp"

using namespace vantel_dsp::modules;
using vantel_dsp::module::PolicyScratch;
using vantel_dsp::stream::StreamShape;
using K = ModuleDiscriminants;

namespace {

// The default id matters to one test: the conversion test expects ModuleId{7} from a module made
// without an id.
Module make(K kind, std::uint64_t id = 7) { return Module::create(kind, ModuleId{id}); }

}  // namespace

// Walks the whole discriminant iterator rather than a list, so a kind added to it is checked here
// without an edit. The expected port counts come from the free functions of the same name, which
// ties each module to the kind table.
TEST(ModuleObject, EveryKindIsCreatedAsItsOwnVariantWithOneLane) {
    for (K kind : ModuleDiscriminantsIter{}) {
        SCOPED_TRACE(std::string(as_ref(kind)));
        Module m = make(kind, 3);
        EXPECT_EQ(m.kind(), kind);
        EXPECT_EQ(m.id(), ModuleId{3});
        EXPECT_EQ(m.input_count(), input_count(kind));
        EXPECT_EQ(m.output_count(), output_count(kind));
        EXPECT_EQ(m.module_shape(), (StreamShape{1, 1, 1}));
        EXPECT_EQ(m.lane_capacity(), 1u);
        EXPECT_TRUE(m.get_input_cords().empty());
        EXPECT_TRUE(m.get_output_cords().empty());
        // Sockets and cord data are sized by the ports from the start, while the cord lists stay
        // empty until something is connected.
        EXPECT_EQ(m.get_output_sockets().size(), output_count(kind));
        EXPECT_EQ(m.get_input_cord_data().size(), input_count(kind));
        EXPECT_EQ(m.wants_block_buffers(), wants_block_buffers(kind));
    }
}

// A task loop runs each module through its kind's routine of the pool's preset: the routine must
// be the module's own adaptor, block after block, as the kind's selection is.
TEST(ModuleObject, EveryKindsPresetRoutineRunsItsOwnAdaptor) {
    using vantel_dsp::buffer::SubBlockPreset;
    using vantel_dsp::test_support::feed_out;
    using vantel_dsp::test_support::pool_of;
    for (const SubBlockPreset preset :
         {SubBlockPreset::Samples64, SubBlockPreset::Samples128, SubBlockPreset::Samples256}) {
        const std::uint64_t rows = vantel_dsp::buffer::samples(preset);
        const BlockRoutine* routines = Module::preset_routines(rows);
        for (K kind : ModuleDiscriminantsIter{}) {
            // The comparison reads socket 0, which a kind without outputs does not have.
            if (output_count(kind) == 0) continue;
            SCOPED_TRACE(std::string(as_ref(kind)) + " at " + std::to_string(rows));
            // Two separate modules with the same kind and id, one per path, so that each path
            // advances only its own state. Running both paths on one module would let the first
            // block change what the second one starts from.
            Module selected = make(kind, 5);
            Module routed = make(kind, 5);
            auto by_kind = pool_of({StreamShape{1, 1, 1}}, preset);
            auto by_routine = pool_of({StreamShape{1, 1, 1}}, preset);
            feed_out(selected, 0, 0);
            feed_out(routed, 0, 0);
            // More than one block is run so that state carried from one block to the next is
            // compared too, not just the first output.
            for (int block = 0; block < 3; ++block) {
                // Both pools are reset before each block, so neither side can match on what an
                // earlier block left published.
                by_kind.reset();
                by_routine.reset();
                selected.pack_process_block(by_kind, rows, 1.0f / 44100.0f, {});
                // The table is indexed by kind, and the row count is already part of the routine
                // chosen. That is why this call takes no rows argument, while the one above passes
                // them.
                routines[index_of(kind)](routed, by_routine, 1.0f / 44100.0f, {});
                EXPECT_EQ(by_kind.read_socket_live({0}), by_routine.read_socket_live({0})) << "block " << block;
                const auto a = by_kind.read({0});
                const auto b = by_routine.read({0});
                // This has to stop the test rather than only record a failure, because the memcmp
                // below reads a.size_bytes() bytes from both sides.
                ASSERT_EQ(a.size(), b.size());
                // Compares bytes instead of values: for floating-point samples, NaNs with the same
                // bits count as equal, and 0.0 differs from -0.0.
                EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size_bytes()), 0) << "block " << block;
            }
        }
    }
}

namespace {

// The routine of the 64-row preset run on a pool of 128: refused before anything is read or
// published, by a fresh module (no fixed point to test, the block run at once) and by the same
// module once its blocks left a fixed point for the routine to test first, where the kind tells
// them.
template <class Pack>
void refuses_another_preset(K kind, bool tells_fixed_points) {
    using vantel_dsp::buffer::SubBlockPreset;
    using vantel_dsp::test_support::feed_out;
    using vantel_dsp::test_support::pool_of;
    // Pack must be the adaptor type of kind, since the pointer from as<Pack>() is dereferenced
    // without a check. The order of steps matters too: the first refusal needs a module that has
    // run no block, and the second needs one that has.
    SCOPED_TRACE(std::string(as_ref(kind)));
    constexpr const char* kRefused = "a whole sub-block's rows are the pool's preset";
    constexpr float dt = 1.0f / 44100.0f;
    const BlockRoutine routine = Module::preset_routines(64)[index_of(kind)];
    Module m = make(kind, 5);
    feed_out(m, 0, 0);
    auto fitting = pool_of({StreamShape{1, 1, 1}}, SubBlockPreset::Samples64);
    auto other = pool_of({StreamShape{1, 1, 1}}, SubBlockPreset::Samples128);
    other.reset();
    // Zero means that no fixed point is recorded. This confirms that the first refusal below
    // really is the case without one.
    EXPECT_EQ(m.as<Pack>()->fixed_point_at(), 0u);
    EXPECT_FATAL(routine(m, other, dt, {}), kRefused);
    // These blocks use the pool that fits the routine, so they must succeed. They give a kind that
    // tells fixed points the chance to record one.
    for (int block = 0; block < 3; ++block) {
        fitting.reset();
        routine(m, fitting, dt, {});
    }
    // Checks the starting condition of the second refusal. If a telling kind had recorded nothing,
    // the call below would only repeat the first case.
    EXPECT_EQ(m.as<Pack>()->fixed_point_at() != 0, tells_fixed_points);
    // Cleared again so that the zero read at the end can be put down to the refused call alone.
    other.reset();
    EXPECT_FATAL(routine(m, other, dt, {}), kRefused);
    EXPECT_EQ(other.read_socket_live({0}), 0u) << "nothing published";
}

}  // namespace

// Pan and RetroMseg record a fixed point within the three blocks and Mixer does not, so the second
// refusal is reached both with and without one.
TEST(ModuleObject, APresetRoutineRefusesAPoolOfAnotherPresetWithOrWithoutAFixedPointToTest) {
    refuses_another_preset<PanPack>(K::Pan, true);
    refuses_another_preset<RetroMsegPack>(K::RetroMseg, true);
    refuses_another_preset<MixerPack>(K::Mixer, false);
}

// The counter is shared by all kinds and ignores the id: a and b have the same id and still get
// different incarnations. The exact steps of one hold only while nothing else creates a module
// between these three lines, so an extra make() here would break the test.
TEST(ModuleObject, IncarnationsIncreaseByOneAcrossKindsAndRebuilds) {
    Module a = make(K::Value, 5);
    Module b = make(K::Value, 5);
    Module c = make(K::Sampler, 9);
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ(b.incarnation().value, a.incarnation().value + 1);
    EXPECT_EQ(c.incarnation().value, b.incarnation().value + 1);
}

TEST(ModuleObject, ConversionHandsOverTheAdaptorOfItsOwnKindOnly) {
    Module s = make(K::Sampler, 4);
    // Read before the move, because s is handed over on the next line and must not be asked
    // afterwards.
    const auto inc = s.incarnation();
    auto pack = Module::into<SamplerPack>(std::move(s));
    ASSERT_TRUE(pack.has_value());
    EXPECT_EQ(pack->id(), ModuleId{4});
    EXPECT_EQ(pack->incarnation(), inc);

    // Asking for another kind's adaptor gives an empty result rather than a fatal error.
    EXPECT_FALSE(Module::into<RollerPack>(make(K::Sampler)).has_value());

    Module kept = make(K::Clock);
    EXPECT_EQ(kept.kind(), K::Clock);
    EXPECT_EQ(kept.id(), ModuleId{7});
    // kind_of takes the module by move, so this stays the last use of kept.
    EXPECT_EQ(Module::kind_of(std::move(kept)), K::Clock);
}

TEST(ModuleObject, StartValues) {
    Module hpf = make(K::Hpf);
    // A reference into the module, not a copy, so the checks after set_sample_rate see the new
    // values through the same p.
    const auto& p = hpf.as<HpfPack>()->processor();
    EXPECT_EQ(p.sample_rate, 44100.0f);
    // omega is derived from the rate and must be recomputed with it: about 0.00014248 at 44100 and
    // 0.00013090 at 48000. The comparison is exact, so the processor has to arrive at the same
    // float as this single division.
    EXPECT_EQ(p.omega, 6.2831855f / 44100.0f);
    hpf.set_sample_rate(48000.0f);
    EXPECT_EQ(p.sample_rate, 48000.0f);
    EXPECT_EQ(p.omega, 6.2831855f / 48000.0f);

    Module clock = make(K::Clock);
    EXPECT_EQ(clock.as<ClockPack>()->processor().transport.tempo, 120.0f);
    EXPECT_EQ(clock.as<ClockPack>()->processor().transport.speed, 6);
    // The temporary module lives until the end of the full expression, which is long enough for
    // the comparison. Storing the processor's address for a later line would leave it dangling.
    EXPECT_EQ(make(K::AudioCollector).as<AudioCollectorPack>()->processor().active_inputs, 8);
    EXPECT_FALSE(make(K::Trig).as<TrigPack>()->processor().pending);
    EXPECT_EQ(make(K::Vca).as<VcaPack>()->processor().sample_rate, 44100.0f);
    EXPECT_EQ(make(K::Delay).as<DelayPack>()->processor().sample_rate, 44100.0f);
    EXPECT_EQ(make(K::Arranger).as<ArrangerPack>()->processor().tracks.size(), 0u);
}

// Collects, for each capability, the kinds that answer, then compares whole sets. A kind that
// gains or loses a capability therefore fails here until its set is edited, and a failure prints
// both sets.
TEST(ModuleObject, CapabilitiesAnswerOnlyForTheirKinds) {
    std::set<K> consumers, providers, demux, pools, envelopes, kept_false, readers;
    for (K kind : ModuleDiscriminantsIter{}) {
        Module m = make(kind);
        if (m.reads_block()) readers.insert(kind);
        if (m.song_data_consumer() != nullptr) consumers.insert(kind);
        if (m.song_data_provider() != nullptr) providers.insert(kind);
        if (m.demux_instruments()) demux.insert(kind);
        // Only the presence of a rule counts here, not what it says: the tracker's rule is present
        // although its pools flag is false at the start.
        if (m.pool_rule()) pools.insert(kind);
        if (m.envelope()) envelopes.insert(kind);
        if (!m.inputs_kept()) kept_false.insert(kind);
    }
    EXPECT_EQ(consumers, (std::set<K>{K::Arranger, K::Clock}));
    EXPECT_EQ(providers, (std::set<K>{K::TrackerSequencer}));
    EXPECT_EQ(demux, (std::set<K>{K::Dispatcher}));
    EXPECT_EQ(pools, (std::set<K>{K::TrackerSequencer}));
    EXPECT_EQ(envelopes, (std::set<K>{K::RetroMseg}));
    // The kinds whose views record readings after each block; a worker skips the others.
    EXPECT_EQ(readers,
              (std::set<K>{K::Ad, K::Adsr, K::Clipper, K::Machine, K::RetroMseg, K::Roller, K::Sampler, K::Scope,
                           K::Seq, K::TrackerSequencer, K::TrigSeq, K::Spectrum, K::Trigger, K::VoiceMeter}));
    // Envelopes start unwatched and keep no rows until a display watches them; the others never
    // keep them by themselves.
    EXPECT_TRUE(kept_false.empty());
}

TEST(ModuleObject, SongDataProviderSharesTheTrackersOwnSong) {
    Module t = make(K::TrackerSequencer);
    auto first = t.song_data_provider();
    // Taken while first is alive, so the count already includes it. The second call must add
    // exactly one owner, which shows that both pointers share one song instead of each call making
    // a copy.
    const long before = first.use_count();
    auto second = t.song_data_provider();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(second.use_count(), before + 1);
    EXPECT_EQ(t.pool_rule()->pools, false);
}

// The watch is set explicitly in both directions, so the result does not depend on what a fresh
// module answers.
TEST(ModuleObject, WatchingAnEnvelopeDecidesWhetherItsInputsAreKept) {
    Module ad = make(K::Ad);
    ad.set_watch(false);
    EXPECT_FALSE(ad.inputs_kept());
    ad.set_watch(true);
    EXPECT_TRUE(ad.inputs_kept());
}

TEST(ModuleObject, PortShapeCodes) {
    for (K kind : ModuleDiscriminantsIter{}) {
        Module m = make(kind);
        // The four kinds whose inputs report code 2. Other inputs report 0, and so do the outputs
        // of all kinds, these four included.
        const bool tapped = kind == K::MotionDetector || kind == K::Out || kind == K::Scope || kind == K::Spectrum;
        for (auto s : m.input_port_shapes()) EXPECT_EQ(s.kind, tapped ? 2 : 0) << as_ref(kind);
        for (auto s : m.output_port_shapes()) EXPECT_EQ(s.kind, 0) << as_ref(kind);
        EXPECT_EQ(m.input_port_shapes().size(), input_count(kind));
        EXPECT_EQ(m.output_port_shapes().size(), output_count(kind));
    }
}

// Asks for the live lanes straight after a resize, with no block run. Value counts the product of
// all three axes, so {1, 4, 2} gives 8 and a zero axis gives 0. Noise leaves out the middle axis:
// {2, 8, 3} gives 2 * 3 = 6. Kinds expected to answer 0 do so although the resize gave them lanes.
TEST(ModuleObject, LiveLanesByKind) {
    struct Case {
        K kind;
        StreamShape shape;
        std::uint64_t live;
    };
    const Case cases[] = {
        {K::Value, {1, 1, 1}, 1},  {K::Value, {1, 4, 2}, 8},   {K::Noise, {1, 4, 2}, 2},  {K::Noise, {2, 8, 3}, 6},
        {K::Value, {2, 8, 3}, 48}, {K::Value, {1, 0, 1}, 0},   {K::Phasor, {2, 8, 1}, 2}, {K::Mixer, {2, 8, 3}, 0},
        {K::Sin, {1, 4, 1}, 0},    {K::Sampler, {1, 4, 1}, 0}, {K::Adsr, {1, 8, 1}, 0},   {K::Machine, {2, 1, 1}, 0},
        {K::TeleRx, {1, 3, 1}, 3}, {K::Seq, {1, 2, 1}, 2},     {K::Vca, {1, 4, 1}, 0},
    };
    for (const Case& c : cases) {
        Module m = make(c.kind);
        m.resize_lanes(c.shape);
        EXPECT_EQ(m.live_lanes(), c.live) << as_ref(c.kind);
    }
}

// Follows the capacity through growing, shrinking, a zero axis and a very large shape. What the
// lanes hold across a resize is checked on Bank in the next test.
TEST(ModuleObject, ResizingKeepsTheFirstLanesAndAddsFreshOnes) {
    Module lpf = make(K::Lpf);
    lpf.resize_lanes({1, 4, 1});
    EXPECT_EQ(lpf.lane_capacity(), 4u);
    lpf.resize_lanes({1, 2, 1});
    EXPECT_EQ(lpf.lane_capacity(), 2u);
    lpf.resize_lanes({2, 0, 3});
    // The product 2 * 0 * 3 is 0, yet one lane is kept, so the capacity does not fall to zero with
    // the shape. The shape itself is still reported as given, zero included.
    EXPECT_EQ(lpf.lane_capacity(), 1u);
    EXPECT_EQ(lpf.module_shape(), (StreamShape{2, 0, 3}));
    lpf.resize_lanes({2, 128, 128});
    // 2 * 128 * 128 would be 32768, but the capacity stops at 16384. Code that indexes lanes must
    // go by lane_capacity() and not by the product of the shape.
    EXPECT_EQ(lpf.lane_capacity(), 16384u);
}

TEST(ModuleObject, BankSeedsOnlyTheLanesItGains) {
    Module bank = make(K::Bank);
    auto* pack = bank.as<BankPack>();
    bank.resize_lanes({1, 2, 1});
    // A copy, because the next resize may move or rewrite the lanes. For the same reason
    // pack->lanes() is fetched again after each resize instead of being kept.
    const auto two = std::vector<bank::BankLane>(pack->lanes().begin(), pack->lanes().end());
    EXPECT_EQ(two[0].seed, 0x5EEDBA4Cu);
    // A lane's seed is its index times the multiplier, in wrapping 32-bit arithmetic, XORed with
    // the base. Lane 0 therefore has the bare base, lane 1 has 0xC0DAC3F5, and lane 3, whose
    // product wraps to 0xDAA66D2B, has 0x844BD767.
    EXPECT_EQ(two[1].seed, (1u * 0x9E3779B9u) ^ 0x5EEDBA4Cu);
    bank.resize_lanes({1, 4, 1});
    ASSERT_EQ(pack->lanes().size(), 4u);
    // Lane 1 existed before the growth, so the whole lane must be unchanged, not just its seed.
    EXPECT_EQ(pack->lanes()[1], two[1]);
    EXPECT_EQ(pack->lanes()[3].seed, (3u * 0x9E3779B9u) ^ 0x5EEDBA4Cu);
    EXPECT_EQ(pack->lanes()[3].slot, 3u);
    // The same shape again runs no hook: a lane changed since keeps its change.
    const auto before = std::vector<bank::BankLane>(pack->lanes().begin(), pack->lanes().end());
    bank.resize_lanes({1, 4, 1});
    EXPECT_EQ(std::vector<bank::BankLane>(pack->lanes().begin(), pack->lanes().end()), before);
}

// The scratch a module accepts is decided by the number of lists alone. Kinds in the table take
// exactly the count given there. The remaining kinds take only an empty scratch, so a new kind
// with combining inputs fails in the second loop until it is listed.
TEST(ModuleObject, PolicyScratchHasOneListPerCombiningInput) {
    const std::pair<K, std::size_t> combining[] = {{K::Vca, 2},   {K::Pan, 2},           {K::Headroom, 2},
                                                   {K::Delay, 4}, {K::Phasor, 4},        {K::Ad, 3},
                                                   {K::Adsr, 5},  {K::ButterworthLpf, 3}};
    std::set<K> seen;
    for (auto [kind, lists] : combining) {
        seen.insert(kind);
        Module m = make(kind);
        // One list too many, each with capacity 0.
        PolicyScratch wrong = PolicyScratch::for_input_capacities(vantel_dsp::buffer::SubBlockPreset::Samples64,
                                                                  std::vector<std::uint64_t>(lists + 1, 0));
        EXPECT_FATAL(m.replace_policy_scratch(wrong), "prepared policy ports match the processor");
        PolicyScratch right = PolicyScratch::for_input_capacities(vantel_dsp::buffer::SubBlockPreset::Samples128,
                                                                  std::vector<std::uint64_t>(lists, 2));
        // The call exchanges the two scratches. right was built with capacity 2 per list, so
        // finding no room in it afterwards proves that it now holds what the module had before.
        m.replace_policy_scratch(right);
        // The caller holds the module's previous scratch: as many lists, none of them sized.
        EXPECT_EQ(right.size(), lists);
        EXPECT_EQ(right.room(0), 0u);
    }
    for (K kind : ModuleDiscriminantsIter{}) {
        if (seen.contains(kind)) continue;
        Module m = make(kind);
        PolicyScratch one = PolicyScratch::for_input_capacities(vantel_dsp::buffer::SubBlockPreset::Samples64,
                                                                std::vector<std::uint64_t>(1, 0));
        EXPECT_FATAL(m.replace_policy_scratch(one), "prepared policy ports match the processor");
        PolicyScratch none;
        m.replace_policy_scratch(none);
        EXPECT_EQ(none.size(), 0u);
    }
}

TEST(ModuleObject, CombiningMatchesTheKindsTable) {
    for (K kind : ModuleDiscriminantsIter{}) {
        Module m = make(kind);
        PolicyScratch probe;
        // Only kinds without combining inputs take an empty scratch.
        bool empty_ok = true;
        // A fatal error arrives here as a FatalError exception, so it can be caught and turned
        // into an answer. Only that type is caught, and anything else still fails the test.
        try {
            m.replace_policy_scratch(probe);
        } catch (const vantel_core::FatalError&) {
            empty_ok = false;
        }
        EXPECT_EQ(!empty_ok, has_input_policy(kind)) << as_ref(kind);
    }
}

TEST(ModuleObject, VoiceHoldSidesOfEachKind) {
    std::set<K> readers, writers;
    for (K kind : ModuleDiscriminantsIter{}) {
        Module m = make(kind);
        if (m.voice_hold_reader() != nullptr) {
            readers.insert(kind);
            // The mutable and the const accessor must lead to the same object, or changes made
            // through one would not be seen through the other.
            EXPECT_EQ(m.voice_hold_reader_mut(), m.voice_hold_reader());
        } else {
            EXPECT_EQ(m.voice_hold_reader_mut(), nullptr);
        }
        if (m.voice_hold_writer() != nullptr) writers.insert(kind);
    }
    EXPECT_EQ(readers, (std::set<K>{K::KeyPoly, K::KeyzoneSampler, K::Roller, K::Sampler, K::TrackerSequencer}));
    EXPECT_EQ(writers,
              (std::set<K>{K::Ad, K::Adsr, K::Declick, K::KeyzoneSampler, K::Sampler, K::Roller, K::RetroMseg}));

    Module mseg = make(K::RetroMseg);
    // A position envelope still holds the voices whose gate is up.
    mseg.as<RetroMsegPack>()->state().role = retro_mseg::EnvelopeRole::Position;
    EXPECT_NE(mseg.voice_hold_writer(), nullptr);
}

TEST(ModuleObject, ShapeRulesFollowTheKindsSettings) {
    // Three different numbers, so an axis that is dropped, swapped or multiplied shows in the
    // result: VoiceFold turns the 4 into 1, UnisonFold turns the 3 into 1, and Unison turns the 3
    // into 9.
    const StreamShape arriving{2, 4, 3};
    struct Case {
        K kind;
        StreamShape out;
    };
    const Case cases[] = {
        {K::Clock, {1, 1, 1}},        {K::Seq, {2, 4, 3}},
        {K::Trig, {1, 1, 1}},         {K::Vca, {2, 4, 3}},
        {K::Out, {2, 4, 3}},          {K::Pan, {2, 4, 3}},
        {K::ChannelSplit, {1, 4, 3}}, {K::Machine, {2, 1, 1}},
        {K::VoiceFold, {2, 1, 3}},    {K::UnisonFold, {2, 4, 1}},
        {K::Unison, {2, 4, 9}},       {K::StereoUnison, {2, 4, 9}},
        {K::KeyPoly, {1, 8, 1}},      {K::TrackerSequencer, {1, 1, 1}},
        {K::Fold, {2, 1, 1}},         {K::Stack, {2, 4, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(make(c.kind).shape_rule().evaluate(arriving), c.out) << as_ref(c.kind);

    Module stack = make(K::Stack);
    // The number written is not itself the voice count: 9 gives 12 voices from an arriving one.
    stack.set_param(ParamId{1}, ParamValue::U8{9});
    EXPECT_EQ(stack.shape_rule().evaluate({1, 1, 1}).voices, 12);

    Module tracker = make(K::TrackerSequencer);
    // Even a written 0 leaves one voice.
    tracker.set_param(ParamId{3}, ParamValue::U16{0});
    EXPECT_EQ(tracker.shape_rule().evaluate({1, 1, 1}).voices, 1);

    Module fold = make(K::Fold);
    // With this toggle off the last axis passes through, giving {2, 1, 3}, where a fresh Fold
    // gives {2, 1, 1}. The middle axis is folded either way.
    fold.set_toggle(vantel_core::param::ToggleId{1}, false);
    EXPECT_EQ(fold.shape_rule().evaluate(arriving), (StreamShape{2, 1, 3}));

    // The three sizes differ so that the result shows which one was used. At the start the 5 of
    // parameter 2 lands on the middle axis. Once parameter 0 selects index 2, the 2 of parameter 3
    // lands on the first axis instead. The sizes not selected have no effect.
    Module bank = make(K::Bank);
    bank.set_param(ParamId{1}, ParamValue::U16{3});
    bank.set_param(ParamId{2}, ParamValue::U16{5});
    bank.set_param(ParamId{3}, ParamValue::U16{2});
    EXPECT_EQ(bank.shape_rule().evaluate({1, 1, 1}), (StreamShape{1, 5, 1}));
    bank.set_param(ParamId{0}, ParamValue::U8{2});
    EXPECT_EQ(bank.shape_rule().evaluate({1, 1, 1}), (StreamShape{2, 1, 1}));
}

// The adaptor calls only the hooks a kind names, and its build fails unless the named ones are
// exactly those the processor can be called with: a hook under a wrong name or in a wrong form is
// not callable, so naming it stops the build instead of leaving it silently unused.
namespace hook_check {

using vantel_dsp::module::Hook;
using vantel_dsp::module::pack_detail::callable_hooks;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
// An empty type is enough, because callable_hooks looks only at whether calls would compile and
// never makes one.
struct Lane {};
using Row = std::array<std::optional<float>, 1>;
using State = vantel_dsp::module::settings::EmptyState;

struct Right {
    void on_param_changed(ParamId, const ParamValue&) {}
    void set_sample_rate(float) {}
};
struct Misspelt {
    // The spelling is the point of the case: correcting it would make this hook callable and break
    // the assertion on misspelt below.
    void on_param_chnaged(ParamId, const ParamValue&) {}
    void set_sample_rate(float, std::span<Lane>) {}  // the form that also passes the lanes
};
struct Mistyped {
    void on_param_changed(ParamId, ParamValue&) {}  // must take the value as const
    void set_sample_rate(const char*) {}
};

constexpr auto right = callable_hooks<Right, Lane, Row, State>();
constexpr auto misspelt = callable_hooks<Misspelt, Lane, Row, State>();
constexpr auto mistyped = callable_hooks<Mistyped, Lane, Row, State>();
static_assert(right == vantel_dsp::module::Hooks{Hook::OnParamChanged, Hook::SetSampleRate});
// Only the sample rate hook remains. Its form with the lanes counts as the same hook as the plain
// form in Right.
static_assert(misspelt == vantel_dsp::module::Hooks{Hook::SetSampleRate});
static_assert(mistyped == vantel_dsp::module::Hooks{});
// Inherits both methods and adds the list that names them. Naming fewer or more hooks than are
// callable would make the assertion below fail.
struct Named : Right {
    static constexpr vantel_dsp::module::Hooks HOOKS{Hook::OnParamChanged, Hook::SetSampleRate};
};
static_assert(vantel_dsp::module::hooks_agree<Named, callable_hooks<Named, Lane, Row, State>()>());

}  // namespace hook_check
