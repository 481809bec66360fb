/*
 * Runs lane-shaping modules one block at a time and checks which input lanes reach each output
 * lane. A case sizes the pack's lanes, builds a pool with matching socket shapes, connects the
 * cords, resets the pool, writes the input and only then processes; results are read back by
 * socket, row and lane, along with the published live count. Channels vary fastest within a lane
 * index, then unison copies, then voices: lane = channel + channels x (copy + copies x voice).
 * KeyPoly takes no input cord; its keys arrive as parameters, and its voices carry over from block
 * to block.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "filter_rig.hpp"
#include "support/rate.hpp"
#include "vantel_dsp/modules/generator/stereo_unison.hpp"
#include "vantel_dsp/modules/generator/unison.hpp"
#include "vantel_dsp/modules/mix/fold.hpp"
#include "vantel_dsp/modules/mix/stack.hpp"
#include "vantel_dsp/modules/mix/unison_fold.hpp"
#include "vantel_dsp/modules/mix/voice_fold.hpp"
#include "vantel_dsp/modules/system/key_poly.hpp"

namespace {

using namespace vantel_dsp;
using namespace vantel_dsp::test_support;
using module::ModulePack;
using stream::StreamShape;
using vantel_core::ids::ModuleId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

using vantel_test_support::kDt;

// Input lane l carries l + 1.
float lane_value(std::size_t, std::size_t l) { return static_cast<float>(l + 1); }

// Checks three values per copy: a position in -1..+1, a pitch offset scaled by detune, and an
// amplitude, which in these rows equals 1 - |position|.
TEST(Unison, CopiesPerModeAndCount) {
    using modules::unison::Copies;
    using modules::unison::SpreadMode;
    const float d = 0.01f;
    struct Case {
        SpreadMode mode;
        std::uint8_t count;
        std::vector<float> p, o, a;
    };
    // Equal scales d by the position. Alternate flips the sign from copy to copy, with sizes
    // growing away from the middle: five copies give 1, 0.6, 0.2, 0.6 and 1 times d. Prime keeps
    // copy 0 in tune and divides d by 2, 3, 5, 7 and 11 with alternating signs. Its copy i has
    // rank i / 2 + 1, rounded down, over half the count, so copy 2 of 4 stands at -2/2 = -1.
    const Case cases[] = {
        {SpreadMode::Equal, 1, {0}, {0}, {1}},
        {SpreadMode::Equal, 3, {-1, 0, 1}, {-d, 0, d}, {0, 1, 0}},
        {SpreadMode::Equal, 4, {-1, -1.0f / 3, 1.0f / 3, 1}, {-d, -d / 3, d / 3, d}, {0, 2.0f / 3, 2.0f / 3, 0}},
        {SpreadMode::Alternate, 2, {-1, 1}, {-d, d}, {0, 0}},
        {SpreadMode::Alternate, 3, {-1, 0, 1}, {-d, d / 3, -d}, {0, 1, 0}},
        {SpreadMode::Alternate, 4, {-1, -1.0f / 3, 1.0f / 3, 1}, {-d, d / 2, -d / 2, d}, {0, 2.0f / 3, 2.0f / 3, 0}},
        {SpreadMode::Alternate,
         5,
         {-1, -0.5f, 0, 0.5f, 1},
         {-d, 0.6f * d, -0.2f * d, 0.6f * d, -d},
         {0, 0.5f, 1, 0.5f, 0}},
        {SpreadMode::Prime, 2, {0, 1}, {0, d / 2}, {1, 0}},
        {SpreadMode::Prime, 4, {0, 0.5f, -1, 1}, {0, d / 2, -d / 3, d / 5}, {1, 0.5f, 0, 0}},
        {SpreadMode::Prime,
         6,
         {0, 1.0f / 3, -2.0f / 3, 2.0f / 3, -1, 1},
         {0, d / 2, -d / 3, d / 5, -d / 7, d / 11},
         {1, 2.0f / 3, 1.0f / 3, 1.0f / 3, 0, 0}},
        // Odd counts divide the ranks by ceil(c / 2), keeping every copy within -1..+1.
        {SpreadMode::Prime, 3, {0, 0.5f, -1}, {0, d / 2, -d / 3}, {1, 0.5f, 0}},
        {SpreadMode::Prime,
         5,
         {0, 1.0f / 3, -2.0f / 3, 2.0f / 3, -1},
         {0, d / 2, -d / 3, d / 5, -d / 7},
         {1, 2.0f / 3, 1.0f / 3, 1.0f / 3, 0}},
    };
    for (const auto& c : cases) {
        modules::unison::State s;
        s.count.set(c.count);
        s.detune.set(d);
        s.spread = c.mode;
        const Copies k = Copies::of(s);
        ASSERT_EQ(k.count, c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            const auto where = ::testing::Message() << static_cast<int>(c.mode) << "/" << int(c.count) << " copy " << i;
            EXPECT_FLOAT_EQ(k.position[i], c.p[i]) << where;
            EXPECT_FLOAT_EQ(k.offset[i], c.o[i]) << where;
            EXPECT_NEAR(k.amplitude[i], c.a[i], 1e-6f) << where;
        }
    }
    // A negative amplitude would mean that a position left -1..+1. Dividing the ranks by c / 2
    // rounded down would do that: copy 2 of 3 would stand at -2 with amplitude -1.
    for (std::uint8_t c = 1; c <= 32; ++c) {
        modules::unison::State s;
        s.count.set(c);
        s.spread = SpreadMode::Prime;
        const Copies k = Copies::of(s);
        for (std::size_t i = 0; i < c; ++i) EXPECT_GE(k.amplitude[i], 0.0f) << int(c);
    }
}

// Socket 0 is the input; sockets 1, 2 and 3 receive pitch, position and amplitude. Four voices in
// three copies make the 12 live lanes.
TEST(Unison, BlockSpreadsEveryVoiceIntoCopies) {
    ModulePack<modules::unison::Unison, 1, 3> m(ModuleId{1});
    m.resize_lanes({1, 4, 3});
    auto pool = pool_of({{1, 4, 1}, {1, 4, 3}, {1, 4, 3}, {1, 4, 3}});
    plug(m, 0, 0, pool);
    for (std::uint64_t o = 0; o < 3; ++o) feed_out(m, o, 1 + o);
    pool.reset();
    put(pool, 0, 4, lane_value);
    m.pack_process_block(pool, 64, kDt, {});
    for (std::uint64_t s = 1; s <= 3; ++s) EXPECT_EQ(pool.read_socket_live({s}), 12u);
    EXPECT_EQ(at(pool, 1, 7, 5), 2.0f + 0.01f) << "lane 5 is copy 2 of voice 1";
    EXPECT_EQ(at(pool, 2, 7, 5), 1.0f);
    EXPECT_EQ(at(pool, 3, 7, 4), 1.0f);

    // Without the pitch output the copies are not made: every lane passes, pan 0, amplitude 1.
    ModulePack<modules::unison::Unison, 1, 3> side(ModuleId{2});
    side.resize_lanes({1, 4, 3});
    plug(side, 0, 0, pool);
    feed_out(side, 1, 2);
    feed_out(side, 2, 3);
    pool.reset();
    put(pool, 0, 4, lane_value);
    side.pack_process_block(pool, 64, kDt, {});
    // Lane 11 is copy 2 of voice 3. With copies made it would read position 1 and amplitude 0, so
    // these two values tell the paths apart.
    EXPECT_EQ(at(pool, 2, 0, 11), 0.0f);
    EXPECT_EQ(at(pool, 3, 0, 11), 1.0f);

    // No cord: nothing live on any output.
    m.clear_cords();
    for (std::uint64_t o = 0; o < 3; ++o) feed_out(m, o, 1 + o);
    pool.reset();
    m.pack_process_block(pool, 64, kDt, {});
    for (std::uint64_t s = 1; s <= 3; ++s) EXPECT_EQ(pool.read_socket_live({s}), 0u);
}

TEST(StereoUnison, PitchPairsAndLanes) {
    using modules::stereo_unison::CopyList;
    const float d = 0.01f, h = d / 2;
    // Copy centres run evenly from -d to d, at p x d for p in -1..+1, and left and right stand (1
    // - |p|) x d apart around them. Copy 1 of 4 has p = -1/3: centre -d/3, half the gap d/3, hence
    // -2d/3 and 0. The outermost of several copies have no gap, while a single copy has the full
    // one.
    const std::vector<std::vector<std::pair<float, float>>> table = {
        {{-h, h}},
        {{-d, -d}, {d, d}},
        {{-d, -d}, {-h, h}, {d, d}},
        {{-d, -d}, {-2 * d / 3, 0}, {0, 2 * d / 3}, {d, d}},
        {{-d, -d}, {-0.75f * d, -0.25f * d}, {-h, h}, {0.25f * d, 0.75f * d}, {d, d}},
    };
    for (std::size_t c = 1; c <= table.size(); ++c) {
        modules::stereo_unison::State s;
        s.count.set(static_cast<std::uint8_t>(c));
        const CopyList k = CopyList::of(s);
        for (std::size_t i = 0; i < c; ++i) {
            EXPECT_NEAR(k.copies[i].left, table[c - 1][i].first, 1e-9f) << c << " " << i;
            EXPECT_NEAR(k.copies[i].right, table[c - 1][i].second, 1e-9f) << c << " " << i;
        }
    }
    modules::stereo_unison::State mono;
    mono.count.set(1);
    mono.spread.set(0.0f);
    EXPECT_EQ(CopyList::of(mono).copies[0], (modules::stereo_unison::CopyParams{0.0f, 0.0f}));

    ModulePack<modules::stereo_unison::StereoUnison, 1, 1> m(ModuleId{1});
    m.resize_lanes({2, 2, 3});
    auto pool = pool_of({{1, 2, 1}, {2, 2, 3}});
    plug(m, 0, 0, pool);
    feed_out(m, 0, 1);
    pool.reset();
    put(pool, 0, 2, lane_value);
    m.pack_process_block(pool, 64, kDt, {});
    EXPECT_EQ(pool.read_socket_live({1}), 12u);
    // Lanes 6 and 7 are left and right of copy 0 of voice 1. That is an outermost copy, so both
    // sides are lowered by the same 0.01.
    EXPECT_EQ(at(pool, 1, 3, 6), 2.0f - 0.01f);
    EXPECT_EQ(at(pool, 1, 3, 7), 2.0f - 0.01f);
}

// Runs a one-in, one-out lane kind on an input of `in` shape and answers the output row 0.
template <class P>
std::vector<float> lanes_of(P processor, StreamShape in, std::uint16_t live, std::uint32_t* published = nullptr,
                            const std::function<float(std::size_t, std::size_t)>& value = lane_value,
                            std::size_t row_at = 0) {
    // The output shape comes from the module's own shape rule, and both the pack's lanes and
    // socket 1 are sized from it, so they cannot disagree. live is the number of input lanes
    // declared live, which may be fewer than the shape has.
    ModulePack<P, 1, 1> m(std::move(processor), ModuleId{1});
    const StreamShape out = m.shape_rule().evaluate(in);
    m.resize_lanes(out);
    auto pool = pool_of({in, out});
    plug(m, 0, 0, pool);
    feed_out(m, 0, 1);
    pool.reset();
    put(pool, 0, live, value);
    m.pack_process_block(pool, 64, kDt, {});
    if (published) *published = pool.read_socket_live({1});
    std::vector<float> row;
    for (std::size_t l = 0; l < out.lanes(); ++l) row.push_back(at(pool, 1, row_at, l));
    return row;
}

std::vector<float> sources(std::initializer_list<std::size_t> lanes) {
    std::vector<float> v;
    for (auto l : lanes) v.push_back(lane_value(0, l));
    return v;
}

TEST(Stack, OutputLanesRepeatWrappedInputLanes) {
    using modules::stack::Stack;
    using modules::stack::VoiceStack;
    auto stack = [](std::uint16_t channels, VoiceStack voices, std::uint16_t unison) {
        Stack s;
        s.state.channels.set(channels);
        s.state.voices = voices;
        s.state.unison.set(unison);
        return s;
    };
    struct Case {
        Stack s;
        StreamShape in;
        std::vector<float> out;
    };
    // An axis narrower than its setting is filled by repeating its own lanes, and a wider one
    // keeps its width. Three voices under Four give voices 0, 1, 2, 0; two copies under a unison
    // of 3 give lanes 0, 1, 0 for voice 0 and 2, 3, 2 for voice 1.
    const Case cases[] = {
        {stack(1, VoiceStack::One, 1), {1, 1, 1}, sources({0})},
        {stack(1, VoiceStack::Eight, 1), {1, 1, 1}, sources({0, 0, 0, 0, 0, 0, 0, 0})},
        {stack(1, VoiceStack::Four, 1), {1, 3, 1}, sources({0, 1, 2, 0})},
        {stack(1, VoiceStack::Four, 1), {1, 8, 1}, sources({0, 1, 2, 3, 4, 5, 6, 7})},
        {stack(1, VoiceStack::Four, 1), {2, 2, 1}, sources({0, 1, 2, 3, 0, 1, 2, 3})},
        {stack(2, VoiceStack::One, 1), {1, 2, 1}, sources({0, 0, 1, 1})},
        {stack(1, VoiceStack::Two, 3), {1, 1, 1}, sources({0, 0, 0, 0, 0, 0})},
        {stack(1, VoiceStack::One, 3), {1, 2, 2}, sources({0, 1, 0, 2, 3, 2})},
        {stack(2, VoiceStack::Four, 1), {1, 3, 1}, sources({0, 0, 1, 1, 2, 2, 0, 0})},
        // A zero on an axis leaves one lane in the socket: every output lane reads that lane.
        {stack(1, VoiceStack::One, 4), {0, 1, 4}, sources({0})},
    };
    for (const auto& c : cases) {
        auto got = lanes_of(c.s, c.in, static_cast<std::uint16_t>(c.in.lanes()));
        // Lanes beyond those a case lists are left out of the comparison, while a result with too
        // few lanes still fails.
        got.resize(std::min(got.size(), c.out.size()));
        EXPECT_EQ(got, c.out) << int(c.in.spatial) << "x" << c.in.voices << "x" << c.in.unison;
    }
    std::uint32_t live = 99;
    (void)lanes_of(stack(1, VoiceStack::Four, 1), {1, 1, 1}, 0, &live);
    EXPECT_EQ(live, 0u);
    // Every output lane is live, however few input lanes are.
    (void)lanes_of(stack(1, VoiceStack::Four, 1), {1, 3, 1}, 1, &live);
    EXPECT_EQ(live, 4u);

    modules::stack::State s;
    // Neither write moves voices off One: 11 selects no other setting, and neither does a value
    // sent as U16. Unison does take a U16 and clamps it to 1..32.
    s.set_param(ParamId{1}, ParamValue::U8{11});
    s.set_param(ParamId{1}, ParamValue::U16{3});
    EXPECT_EQ(s.voices, VoiceStack::One);
    s.set_param(ParamId{2}, ParamValue::U16{40});
    EXPECT_EQ(s.unison.value, 32);
    s.set_param(ParamId{2}, ParamValue::U16{0});
    EXPECT_EQ(s.unison.value, 1);
}

TEST(Fold, SumsAcrossTheToggledAxes) {
    using modules::fold::Fold;
    auto fold = [](bool v, bool u, bool c) {
        Fold f;
        f.state = {};
        f.state.voices = v;
        f.state.unison = u;
        f.state.channels = c;
        return f;
    };
    const float all8 = 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8;
    struct Case {
        Fold f;
        StreamShape in;
        std::vector<float> out;
    };
    // A folded axis shrinks to 1, and the others keep their lanes apart. Folding only channels in
    // {2, 4, 1} adds neighbours, 1 + 2 = 3 and so on; folding only voices in {1, 2, 2} adds lanes
    // two apart, because each voice holds two copies.
    const Case cases[] = {
        {fold(true, true, false), {2, 4, 1}, {1 + 3 + 5 + 7, 2 + 4 + 6 + 8}},
        {fold(true, true, true), {2, 4, 1}, {all8}},
        {fold(false, false, false), {2, 4, 1}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {fold(false, false, true), {2, 4, 1}, {3, 7, 11, 15}},
        {fold(true, false, false), {1, 2, 2}, {1 + 3, 2 + 4}},
        {fold(false, true, true), {2, 2, 2}, {1 + 2 + 3 + 4, 5 + 6 + 7 + 8}},
        {fold(true, true, true), {1, 1, 1}, {1}},
    };
    for (const auto& c : cases) EXPECT_EQ(lanes_of(c.f, c.in, 8), c.out);
}

TEST(VoiceAndUnisonFold, SumsOfVoicesAndOfCopies) {
    // 4 stereo voices with 3 copies: 24 lanes.
    const StreamShape in{2, 4, 3};
    const auto v = lanes_of(modules::voice_fold::VoiceFold{}, in, 24);
    ASSERT_EQ(v.size(), 6u);
    // A voice spans 2 x 3 = 6 lanes, so the same channel and copy recur every 6 lanes. In the
    // unison fold below the step is 2, one stereo pair, and the sum stays inside voice 0.
    EXPECT_EQ(v[1], lane_value(0, 1) + lane_value(0, 7) + lane_value(0, 13) + lane_value(0, 19));
    const auto u = lanes_of(modules::unison_fold::UnisonFold{}, in, 24);
    ASSERT_EQ(u.size(), 8u);
    EXPECT_EQ(u[1], lane_value(0, 1) + lane_value(0, 3) + lane_value(0, 5));
    EXPECT_EQ(lanes_of(modules::voice_fold::VoiceFold{}, {1, 8, 1}, 8), std::vector<float>{36.0f});
    EXPECT_EQ(lanes_of(modules::voice_fold::VoiceFold{}, {2, 4, 1}, 8), (std::vector<float>{16.0f, 20.0f}));
    EXPECT_EQ(lanes_of(modules::unison_fold::UnisonFold{}, {1, 2, 4}, 8), (std::vector<float>{10.0f, 26.0f}));
    EXPECT_EQ(lanes_of(modules::unison_fold::UnisonFold{}, {1, 3, 1}, 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    std::uint32_t live = 99;
    (void)lanes_of(modules::voice_fold::VoiceFold{}, {1, 8, 1}, 0, &live);
    EXPECT_EQ(live, 0u);
}

// A fold sums only the voices that hold live lanes: what lies beyond the live lanes is not read.
// The silent voices it skips would each have added +0, which turns a sum of -0 into +0, and so
// does the fold.
TEST(VoiceAndUnisonFold, AVoiceFoldSumsTheLiveVoicesAsTheSilentOnesWouldLeaveThem) {
    // Reads row 63, the last of the 64-frame block, so a fold that stopped early would show.
    const auto fold = [](StreamShape in, std::uint16_t live, const std::function<float(std::size_t, std::size_t)>& f) {
        return lanes_of(modules::voice_fold::VoiceFold{}, in, live, nullptr, f, 63);
    };
    // Three of eight stereo voices live, the rest stained: 1 + 3 + 5 and 2 + 4 + 6.
    const auto stained = [](std::size_t, std::size_t l) { return l < 6 ? static_cast<float>(l + 1) : 1000.0f; };
    EXPECT_EQ(fold({2, 8, 1}, 6, stained), (std::vector<float>{9.0f, 12.0f}));
    // A live count inside a voice takes the whole voice.
    EXPECT_EQ(fold({2, 8, 1}, 5, [](std::size_t, std::size_t l) { return l < 6 ? 1.0f : 0.0f; }),
              (std::vector<float>{3.0f, 3.0f}));
    const auto negative_zero = [](std::size_t, std::size_t l) { return l < 4 ? -0.0f : 0.0f; };
    const auto sign_of = [](const std::vector<float>& v) {
        std::vector<bool> s;
        for (float x : v) s.push_back(std::signbit(x));
        return s;
    };
    // Every voice live: -0 + -0 stays -0. Silent voices beyond: +0.
    EXPECT_EQ(sign_of(fold({2, 2, 1}, 4, negative_zero)), (std::vector<bool>{true, true}));
    EXPECT_EQ(sign_of(fold({2, 8, 1}, 4, negative_zero)), (std::vector<bool>{false, false}));
}

TEST(VoiceAndUnisonFold, StreamsBeyondTheSocketLimitStayWithinIt) {
    // 2 x 65535 copies per voice: one voice alone is wider than a socket.
    const StreamShape wide{2, 4, 65535};
    std::uint32_t live = 0;
    const auto v = lanes_of(modules::voice_fold::VoiceFold{}, wide, 16384, &live);
    EXPECT_EQ(live, 16384u);
    EXPECT_EQ(v[3], lane_value(0, 3));
    // Here 20000 voices x 2 copies exceed the input socket, and 20000 sums exceed the output.
    // Voice 8191 holds lanes 16382 and 16383, the last pair that fits.
    const auto u = lanes_of(modules::unison_fold::UnisonFold{}, {1, 20000, 2}, 16384, &live);
    EXPECT_EQ(live, 16384u);
    EXPECT_EQ(u[8191], lane_value(0, 16382) + lane_value(0, 16383));
}

using modules::key_poly::KeyPoly;
using KeyPolyPack = ModulePack<KeyPoly, 0, 2>;

// Drives KeyPoly alone; socket 0 receives the pitches and socket 1 the gates. The voice count is
// set before the shape rule is asked, because the lanes and both sockets are sized from its
// answer. Key changes made between two block() calls are taken up together by the next one.
struct Keys {
    KeyPolyPack m{ModuleId{1}};
    buffer::BufferPool pool;
    explicit Keys(std::uint16_t voices) {
        m.set_param(ParamId{0}, ParamValue::U16{voices});
        const StreamShape s = m.shape_rule().evaluate({1, 1, 1});
        m.resize_lanes(s);
        pool = pool_of({s, s});
        feed_out(m, 0, 0);
        feed_out(m, 1, 1);
    }
    // Note n is parameter 128 + n, so notes 0..127 use 128..255; parameter 300 would be note 172.
    void key(std::uint8_t note, bool down) { m.set_param(ParamId{128u + note}, ParamValue::F32{down ? 1.0f : 0.0f}); }
    void block() {
        pool.reset();
        m.pack_process_block(pool, 64, kDt, {});
    }
    std::uint32_t live() const { return pool.read_socket_live({0}); }
    float pitch(std::size_t v) const { return at(pool, 0, 63, v); }
    float gate(std::size_t v) const { return at(pool, 1, 63, v); }
};

TEST(KeyPoly, HeldKeysBecomePitchesAndGates) {
    Keys k(8);
    for (std::uint8_t n : {60, 64, 67}) k.key(n, true);
    k.block();
    EXPECT_EQ(k.live(), 3u);
    // Pitch counts octaves from note 69: (60 - 69) / 12 = -0.75.
    EXPECT_EQ(k.pitch(0), -0.75f);
    EXPECT_EQ(k.pitch(1), -0.41666666f);
    EXPECT_EQ(k.pitch(2), -0.16666667f);
    EXPECT_EQ(k.gate(2), 1.0f);
    // Unlinked, a release frees the voice in the same preparation.
    k.key(64, false);
    k.block();
    // The live count reaches up to the highest voice in use, so voice 2 keeps it at 3 while the
    // freed voice 1 reads pitch 0 and gate 0.
    EXPECT_EQ(k.live(), 3u);
    EXPECT_EQ(k.pitch(1), 0.0f);
    EXPECT_EQ(k.gate(1), 0.0f);
    // A press of a held key does nothing; a press and release within a block cancel.
    k.key(60, true);
    k.key(72, true);
    k.key(72, false);
    k.block();
    EXPECT_EQ(k.m.processor().voices[1].state, modules::key_poly::VoiceState::Free);
    EXPECT_EQ(k.pitch(0), -0.75f);
    // Notes outside 0..127 from outside carry no key and stop nothing.
    k.m.set_param(ParamId{300}, ParamValue::F32{1.0f});
    k.m.set_param(ParamId{900}, ParamValue::F32{1.0f});
    k.block();
    EXPECT_EQ(k.live(), 3u);
    for (std::uint8_t n : {60, 67}) k.key(n, false);
    k.block();
    EXPECT_EQ(k.live(), 0u);
}

TEST(KeyPoly, StealingAndVoiceHold) {
    Keys k(2);
    k.key(60, true);
    k.key(62, true);
    k.block();
    // The voice whose note began longest ago goes first: 64 replaces 60 in voice 0, 65 replaces 62
    // in voice 1, and by then voice 0 is the older one again.
    const std::pair<std::uint8_t, std::size_t> steals[] = {{64, 0}, {65, 1}, {67, 0}};
    for (const auto& [note, voice] : steals) {
        k.key(note, true);
        k.block();
        EXPECT_EQ(k.m.processor().voices[voice].note, note);
        EXPECT_EQ(k.gate(voice), 1.0f) << "a stolen held voice keeps its gate";
    }

    Keys h(2);
    auto& reader = *h.m.voice_hold_reader_mut();
    // Coupling changes what a release does: the voice goes to Releasing and waits for its
    // envelope, where an uncoupled one is freed at once.
    reader.set_coupled(true);
    h.key(60, true);
    h.key(62, true);
    h.block();
    // A quiet bit ends a release only after a busy one was seen. Masks reach the reader late, so a
    // bit that was never set does not prove that the envelope has finished.
    h.key(62, false);
    h.block();
    // Never marked busy by its envelope: it stays releasing, gate low, pitch kept.
    EXPECT_EQ(h.m.processor().voices[1].state, modules::key_poly::VoiceState::Releasing);
    EXPECT_EQ(h.gate(1), 0.0f);
    EXPECT_EQ(h.pitch(1), (62.0f - 69.0f) / 12.0f);
    // A press takes the releasing voice even while it sounds.
    reader.cell->held.store(0b10);
    h.key(64, true);
    h.block();
    EXPECT_EQ(h.m.processor().voices[1].note, 64);
    EXPECT_EQ(h.gate(1), 1.0f);
    // Released again, it is freed once its envelope, seen busy, goes quiet.
    h.key(64, false);
    h.block();
    EXPECT_EQ(h.m.processor().voices[1].state, modules::key_poly::VoiceState::Releasing);
    reader.cell->held.store(0);
    h.block();
    EXPECT_EQ(h.m.processor().voices[1].state, modules::key_poly::VoiceState::Free);

    KeyPolyPack m(ModuleId{3});
    m.set_param(ParamId{0}, ParamValue::U16{33});
    EXPECT_EQ(m.state().max_voices.value, 32);
    m.set_param(ParamId{0}, ParamValue::U16{0});
    EXPECT_EQ(m.state().max_voices.value, 1);
}

}  // namespace
