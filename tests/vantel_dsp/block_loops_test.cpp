#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/alloc_count.hpp"
#include "support/expect_fatal.hpp"
#include "support/rate.hpp"
#include "test_cords.hpp"
#include "vantel_dsp/module/pack_dsp.hpp"

namespace {

using namespace vantel_dsp;
using module::LoopForm;
using module::LoopPlan;
using module::PackDsp;
using stream::StreamShape;
using test_support::AllocationGuard;
using test_support::TestCords;
namespace proc = module::processor;

constexpr float UNFED = -1.0f;
constexpr float SENTINEL = 99.0f;

// Passes its one input through (an unfed input gives -1) and counts its calls per lane.
struct Echo {
    struct LaneState {
        int calls = 0;
    };
    std::uint64_t demand = 0;
    std::uint64_t live_voices(const StreamShape&) const { return demand; }
    proc::Outputs<1> tick_mut(LaneState& s, const proc::Inputs<1>& in, float) {
        ++s.calls;
        return {in[0].value_or(UNFED)};
    }
};

// Two inputs, the second summed over its lanes.
struct SumSecond {
    static constexpr std::array<proc::LaneTake, 2> LANE_TAKES{proc::LaneTake::FollowShape, proc::LaneTake::SumLanes};
    std::uint64_t live_voices(const StreamShape&) const { return 0; }
    proc::Outputs<1> tick(const proc::Inputs<2>& in, float) const {
        return {in[0].value_or(0.0f) * 1000.0f + in[1].value_or(0.0f)};
    }
};

float source_value(std::size_t r, std::size_t l) { return static_cast<float>(r * 100 + l); }

// A pool of sockets with the given shapes, laid out back to back.
buffer::BufferPool make_pool(buffer::SubBlockPreset preset, const std::vector<StreamShape>& shapes) {
    std::vector<buffer::SocketStorage> sockets;
    std::uint64_t at = 0;
    for (const auto& s : shapes) {
        sockets.push_back(buffer::SocketStorage::at(s, at));
        at += s.lanes() * buffer::samples(preset);
    }
    auto storage = buffer::BufferStorage::for_preset(preset, at, std::move(sockets));
    auto pool = buffer::BufferPool::for_preset(preset);
    pool.exchange(storage);
    return pool;
}

// Writes source_value into every lane of a socket and publishes `live` lanes.
void feed(buffer::BufferPool& pool, rail::RailSocket s, std::uint16_t live) {
    auto block = pool.write(s);
    const std::size_t w = pool.read_shape(s).lanes();
    for (std::size_t r = 0; r < pool.frames(); ++r)
        for (std::size_t l = 0; l < w; ++l) block[r * w + l] = source_value(r, l);
    pool.publish_socket(s, live, w);
}

void fill(buffer::BufferPool& pool, rail::RailSocket s, float v) {
    auto block = pool.write(s);
    std::fill(block.begin(), block.end(), v);
}

template <class P, std::size_t IN, std::size_t OUT>
struct Rig {
    P processor{};
    std::vector<proc::LaneStateOf<P>> lanes;
    TestCords<IN, OUT> cords;
    StreamShape shape;

    explicit Rig(StreamShape s) : lanes(s.lanes()), shape(s) {}
    void run(buffer::BufferPool& pool, std::size_t rows) {
        proc::Lend<P, TestCords<IN, OUT>> lend{processor, lanes, cords, shape, nullptr};
        PackDsp<P, IN, OUT>::process_block(lend, pool, rows, vantel_test_support::kDt, {});
    }
};

TEST(BlockLoops, LoopPlansCutLanesIntoChunksAndTails) {
    struct Case {
        std::size_t lanes;
        std::size_t widest;
        LoopPlan plan;
    };
    const Case cases[] = {
        {1, 32, {0, LoopForm::Fixed, 0, 1, LoopForm::Fixed}},
        {3, 32, {0, LoopForm::Fixed, 0, 3, LoopForm::Dynamic}},
        {16, 32, {0, LoopForm::Fixed, 0, 16, LoopForm::Fixed}},
        {32, 32, {0, LoopForm::Fixed, 0, 32, LoopForm::Fixed}},
        {33, 32, {1, LoopForm::Fixed, 32, 1, LoopForm::Fixed}},
        {38, 32, {1, LoopForm::Fixed, 32, 6, LoopForm::Dynamic}},
        {40, 32, {1, LoopForm::Fixed, 32, 8, LoopForm::Fixed}},
        {64, 32, {2, LoopForm::Fixed, 64, 0, LoopForm::Dynamic}},
        {100, 32, {3, LoopForm::Fixed, 96, 4, LoopForm::Fixed}},
        // A kind with only the one-lane copy sends wider blocks to the dynamic loop.
        {4, 1, {0, LoopForm::Fixed, 0, 4, LoopForm::Dynamic}},
        {1, 1, {0, LoopForm::Fixed, 0, 1, LoopForm::Fixed}},
    };
    for (const auto& c : cases) {
        LoopPlan p = module::plan_loops(c.lanes, c.widest);
        if (p.tail_count == 0) p.tail_form = c.plan.tail_form;
        EXPECT_EQ(p, c.plan) << c.lanes << " lanes";
    }
}

// The voices a block counts from an input's live lanes: the shift taken for a power-of-two voice
// width answers what the division does, for every width a stream can have.
TEST(BlockLoops, VoicesFromLiveLanesRoundUpForEveryVoiceWidth) {
    for (std::uint64_t width : {1u, 2u, 3u, 4u, 6u, 8u, 16u, 32u, 64u, 255u, 256u}) {
        for (std::uint64_t live : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 63u, 64u, 65u, 255u, 4096u, 65535u}) {
            EXPECT_EQ(module::detail::ceil_div(live, width), (live + width - 1) / width)
                << live << " lanes of voices " << width << " wide";
        }
    }
}

TEST(BlockLoops, UnfedModuleWithoutDemandPublishesNothingAndTicksNothing) {
    auto pool = make_pool(buffer::SubBlockPreset::Samples64, {StreamShape{}, StreamShape{}});
    feed(pool, {1}, 1);  // an earlier block left this output live
    pool.reset();
    Rig<Echo, 1, 1> rig(StreamShape{});
    rig.cords.output_sockets[0] = rail::RailSocket{1};
    rig.run(pool, 64);
    EXPECT_EQ(pool.read_socket_live({1}), 0u);
    EXPECT_EQ(rig.lanes[0].calls, 0);
    // An input cord from a silent socket brings no voices either.
    rig.cords.inputs[0].push_back({rail::RailSocket{0}, 1.0f});
    rig.run(pool, 64);
    EXPECT_EQ(pool.read_socket_live({1}), 0u);
    EXPECT_EQ(rig.lanes[0].calls, 0);
}

// Runs an Echo of `module` shape fed by a `source` socket with `live` lanes; answers the output
// block (pre-filled with SENTINEL) and the published live count.
struct EchoRun {
    std::vector<float> out;
    std::uint32_t live;
    std::size_t stride;
};
EchoRun run_echo(StreamShape module, StreamShape source, std::uint16_t live, std::size_t rows,
                 buffer::SubBlockPreset preset = buffer::SubBlockPreset::Samples64) {
    auto pool = make_pool(preset, {source, module});
    feed(pool, {0}, live);
    fill(pool, {1}, SENTINEL);
    Rig<Echo, 1, 1> rig(module);
    rig.cords.inputs[0].push_back({rail::RailSocket{0}, 1.0f});
    rig.cords.output_sockets[0] = rail::RailSocket{1};
    rig.run(pool, rows);
    auto block = pool.read({1});
    return {{block.begin(), block.end()}, pool.read_socket_live({1}), static_cast<std::size_t>(module.lanes())};
}

TEST(BlockLoops, LanesFollowTheSourceByRoute) {
    struct Case {
        const char* name;
        StreamShape module;
        StreamShape source;
        std::uint16_t live;
        std::size_t lanes;                                      // lanes the block runs
        std::function<float(std::size_t, std::size_t)> expect;  // (row, lane)
    };
    const Case cases[] = {
        {"broadcast of one lane", {1, 8, 1}, {1, 1, 1}, 1, 1, [](auto r, auto) { return source_value(r, 0); }},
        {"direct", {1, 8, 1}, {1, 8, 1}, 8, 8, [](auto r, auto l) { return source_value(r, l); }},
        {"three live lanes of four: dynamic",
         {1, 4, 1},
         {1, 3, 1},
         3,
         3,
         [](auto r, auto l) { return source_value(r, l); }},
        // Module 2 voices x 2 unison, source 4 voices: lane l = (voice, copy) reads voice l / 2.
        {"mapped", {1, 2, 2}, {1, 4, 1}, 4, 4, [](auto r, auto l) { return source_value(r, l / 2); }},
        {"40 lanes: a chunk and an 8-lane tail",
         {1, 40, 1},
         {1, 40, 1},
         40,
         40,
         [](auto r, auto l) { return source_value(r, l); }},
        {"38 lanes: a chunk and a 6-lane tail",
         {1, 38, 1},
         {1, 38, 1},
         38,
         38,
         [](auto r, auto l) { return source_value(r, l); }},
        {"100 lanes", {1, 100, 1}, {1, 100, 1}, 100, 100, [](auto r, auto l) { return source_value(r, l); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = run_echo(c.module, c.source, c.live, 64);
        EXPECT_EQ(res.live, c.lanes);
        for (std::size_t r = 0; r < 64; ++r)
            for (std::size_t l = 0; l < res.stride; ++l) {
                const float want = l < c.lanes ? c.expect(r, l) : SENTINEL;
                ASSERT_EQ(res.out[r * res.stride + l], want) << "row " << r << " lane " << l;
            }
    }
}

TEST(BlockLoops, PrefixBlockTouchesOnlyItsRows) {
    const auto res = run_echo({1, 2, 1}, {1, 2, 1}, 2, 100, buffer::SubBlockPreset::Samples128);
    for (std::size_t r = 0; r < 128; ++r)
        for (std::size_t l = 0; l < 2; ++l) ASSERT_EQ(res.out[r * 2 + l], r < 100 ? source_value(r, l) : SENTINEL) << r;
    // An unfed input reads zeros for the prefix: the Echo gives -1 for it.
    auto pool = make_pool(buffer::SubBlockPreset::Samples128, {StreamShape{}});
    fill(pool, {0}, SENTINEL);
    Rig<Echo, 1, 1> rig(StreamShape{});
    rig.processor.demand = 1;
    rig.cords.output_sockets[0] = rail::RailSocket{0};
    rig.run(pool, 100);
    EXPECT_EQ(rig.lanes[0].calls, 100);
    EXPECT_EQ(pool.read({0})[99], UNFED);
    EXPECT_EQ(pool.read({0})[100], SENTINEL);
}

TEST(BlockLoops, SummedInputIsTheSameOnEveryLane) {
    auto pool = make_pool(buffer::SubBlockPreset::Samples64, {{1, 3, 1}, {1, 6, 1}, {1, 3, 1}});
    feed(pool, {0}, 3);
    feed(pool, {1}, 6);
    Rig<SumSecond, 2, 1> rig({1, 3, 1});
    rig.cords.inputs[0].push_back({{0}, 1.0f});
    rig.cords.inputs[1].push_back({{1}, 1.0f});
    rig.cords.output_sockets[0] = rail::RailSocket{2};
    rig.run(pool, 64);
    const auto out = pool.read({2});
    for (std::size_t r : {0u, 5u, 63u})
        for (std::size_t l = 0; l < 3; ++l) {
            float sum = 0;
            for (std::size_t j = 0; j < 6; ++j) sum += source_value(r, j);
            EXPECT_EQ(out[r * 3 + l], source_value(r, l) * 1000.0f + sum);
        }
}

TEST(BlockLoops, BrokenBlockInvariantsAreFatal) {
    auto pool = make_pool(buffer::SubBlockPreset::Samples64, {StreamShape{}});
    Rig<Echo, 1, 1> rig(StreamShape{});
    EXPECT_FATAL(rig.run(pool, 0), "processing blocks contain samples");
    EXPECT_FATAL(rig.run(pool, 65), "processing fits the installed pool extent");
    auto inactive =
        buffer::BufferStorage::for_preset(buffer::SubBlockPreset::Samples64, 64, {buffer::SocketStorage::inactive()});
    pool.exchange(inactive);
    rig.cords.inputs[0].push_back({{0}, 1.0f});
    rig.processor.demand = 1;
    EXPECT_FATAL(rig.run(pool, 64), "sample access to an inactive socket");
}

TEST(BlockLoops, BlocksAllocateNothing) {
    for (const auto preset : {buffer::SubBlockPreset::Samples64, buffer::SubBlockPreset::Samples256}) {
        const std::size_t n = buffer::samples(preset);
        for (const std::uint16_t lanes : {1, 3, 32, 40, 100}) {
            const StreamShape shape{1, lanes, 1};
            auto pool = make_pool(preset, {shape, shape});
            feed(pool, {0}, lanes);
            Rig<Echo, 1, 1> rig(shape);
            rig.cords.inputs[0].push_back({{0}, 1.0f});
            rig.cords.output_sockets[0] = rail::RailSocket{1};
            AllocationGuard guard;
            rig.run(pool, n);
            rig.run(pool, n - 7);
            EXPECT_EQ(guard.allocations(), 0u) << lanes << " lanes";
            EXPECT_EQ(guard.frees(), 0u);
        }
    }
}

// A whole-block kind that notes the context it is offered and, when told, answers for every
// output, wired or not, what no fresh context holds, each output its own (`seer_sounding`,
// `seer_repeats`). Its 40 outputs make a context wide enough
// (2 KB and more) for the loops to keep it from block to block. `Base` may make it a kind that
// reads its kept rows (`KeptRows`), whose ports carry each socket's kept record.
constexpr std::size_t kSeerOutputs = 40;
static_assert(sizeof(module::io::WideContext<3, kSeerOutputs>) >= 2048);
struct KeptRows {
    static constexpr bool READS_KEPT_ROWS = true;
};
struct NoKeptRows {};
stream::VoiceMask seer_sounding(std::size_t o) { return stream::VoiceMask{0x5} << (o % 7); }
std::size_t seer_repeats(std::size_t o) { return 7 + o; }
// An output's port as the kind was offered it.
struct SeenPort {
    const float* samples = nullptr;
    std::size_t len = 0;
    std::size_t stride = 0;
    stream::VoiceMask held = 0;
    std::size_t kept_repeats_from = 0;
    stream::VoiceMask held_high = 0;
    bool operator==(const SeenPort&) const = default;
};
std::ostream& operator<<(std::ostream& os, const SeenPort& p) {
    return os << "{samples " << p.samples << ", len " << p.len << ", stride " << p.stride << ", held " << p.held
              << ", kept " << p.kept_repeats_from << ", held_high " << p.held_high << "}";
}
template <class Base>
struct Seer : Base {
    struct Seen {
        std::array<bool, 3> input{};
        std::array<StreamShape, 3> input_shape{};
        std::array<std::size_t, 3> input_live{};
        std::array<bool, kSeerOutputs> output{};
        bool operator==(const Seen&) const = default;
    };
    bool answer = false;
    Seen seen;
    std::array<SeenPort, kSeerOutputs> ports{};
    proc::Outputs<kSeerOutputs> tick(const proc::Inputs<3>&, float) const { return {}; }
    std::optional<std::uint64_t> process_wide(module::io::WideContext<3, kSeerOutputs>& ctx) {
        seen = {};
        ports = {};
        for (std::size_t i = 0; i < 3; ++i) {
            seen.input[i] = ctx.inputs[i].has_value();
            seen.input_shape[i] = ctx.input_shapes[i];
            seen.input_live[i] = ctx.input_live[i];
        }
        for (std::size_t o = 0; o < kSeerOutputs; ++o) {
            seen.output[o] = ctx.outputs[o].has_value();
            if (const auto& p = ctx.outputs[o])
                ports[o] = {p->samples, p->len, p->stride, p->held, p->kept_repeats_from, p->held_high};
        }
        if (answer)
            for (std::size_t o = 0; o < kSeerOutputs; ++o) {
                ctx.output_sounding[o] = seer_sounding(o);
                ctx.output_repeats_from[o] = seer_repeats(o);
            }
        return ctx.lanes;
    }
};

// Modules of one kind wired apart, run in turn on one thread, are each offered what a context
// of their own would hold, each wired output's port its own socket's block with the voices it
// holds and, for a kind that reads them, its kept record, and publish only their own answers;
// of a block shorter than the pool's, which leaves rows past it as they were, no answer.
template <class Base>
void whole_block_kinds_see_only_their_own_ports() {
    const StreamShape two{1, 2, 1};
    // Sockets 0 to 2 feed (two live lanes, none, one); 3 to 5 are written.
    auto pool = make_pool(buffer::SubBlockPreset::Samples64, {two, two, StreamShape{}, two, two, two});
    using SeerRig = Rig<Seer<Base>, 3, kSeerOutputs>;
    constexpr bool kKept = requires { Base::READS_KEPT_ROWS; };
    SeerRig a(two);
    a.cords.inputs[0].push_back({rail::RailSocket{0}, 1.0f});
    a.cords.inputs[2].push_back({rail::RailSocket{1}, 1.0f});
    a.cords.output_sockets[0] = rail::RailSocket{3};
    a.cords.output_sockets[39] = rail::RailSocket{5};
    SeerRig b(two);
    b.cords.inputs[1].push_back({rail::RailSocket{2}, 1.0f});
    b.cords.output_sockets[0] = rail::RailSocket{4};
    b.cords.output_sockets[1] = rail::RailSocket{5};

    typename Seer<Base>::Seen seen_a;
    seen_a.input = {true, false, false};
    seen_a.input_shape = {two, StreamShape{}, two};
    seen_a.input_live = {2, 0, 0};
    seen_a.output[0] = seen_a.output[39] = true;
    typename Seer<Base>::Seen seen_b;
    seen_b.input = {false, true, false};
    seen_b.input_shape = {StreamShape{}, StreamShape{}, StreamShape{}};
    seen_b.input_live = {0, 1, 0};
    seen_b.output[0] = seen_b.output[1] = true;

    struct Step {
        bool a;
        bool answer;
        std::size_t rows = 64;
    };
    // A socket holds, before its first block, every voice and no kept block; after one, what
    // that block's publication named, whichever module wrote it: socket 5 is written by both.
    const Step steps[] = {{true, true},   {false, false}, {true, false}, {false, true},    {true, false},
                          {false, false}, {false, true},  {false, true}, {true, true, 40}, {true, true}};
    std::array<stream::VoiceMask, 6> held;
    held.fill(stream::ALL_VOICES);
    std::array<std::size_t, 6> kept;
    kept.fill(module::io::NO_REPEATS);
    for (std::size_t n = 0; n < std::size(steps); ++n) {
        SCOPED_TRACE(testing::Message() << "step " << n);
        const Step& step = steps[n];
        pool.reset();
        feed(pool, {0}, 2);
        pool.publish_socket({1}, 0, 2);
        feed(pool, {2}, 1);
        SeerRig& rig = step.a ? a : b;
        rig.processor.answer = step.answer;
        rig.run(pool, step.rows);
        EXPECT_EQ(rig.processor.seen, step.a ? seen_a : seen_b);
        const bool answered = step.answer && step.rows == pool.frames();
        for (std::size_t o = 0; o < kSeerOutputs; ++o) {
            const auto s = rig.cords.output_sockets[o];
            if (!s) {
                EXPECT_EQ(rig.processor.ports[o], SeenPort{}) << "output " << o;
                continue;
            }
            const std::size_t k = s->index;
            const SeenPort want{pool.read(*s).data(),
                                step.rows * two.lanes(),
                                two.lanes(),
                                held[k],
                                kKept ? kept[k] : module::io::NO_REPEATS,
                                stream::ALL_VOICES};
            EXPECT_EQ(rig.processor.ports[o], want) << "output " << o;
            held[k] = answered ? seer_sounding(o) : stream::ALL_VOICES;
            kept[k] = answered ? seer_repeats(o) : module::io::NO_REPEATS;
            const auto p = pool.read_published(*s);
            EXPECT_EQ(p.sounding, held[k]) << "output " << o;
            EXPECT_EQ(p.repeats_from, answered ? seer_repeats(o) : 0xFFFFu) << "output " << o;
        }
    }
}
TEST(BlockLoops, WholeBlockKindsSeeOnlyTheirOwnPorts) { whole_block_kinds_see_only_their_own_ports<NoKeptRows>(); }
TEST(BlockLoops, WholeBlockKindsReadingKeptRowsSeeOnlyTheirOwnPorts) {
    whole_block_kinds_see_only_their_own_ports<KeptRows>();
}

// A whole-block kind with `IN` inputs and a few outputs, counting no voices of its own, that
// notes what it is offered: which ports its context holds and the lanes of the block.
constexpr std::size_t kFewOutputs = 5;
template <std::size_t IN>
struct Gatherer {
    struct Seen {
        std::array<bool, IN> input{};
        std::array<const float*, IN> input_samples{};
        std::array<StreamShape, IN> input_shape{};
        std::array<std::size_t, IN> input_live{};
        std::array<bool, kFewOutputs> output{};
        std::size_t lanes = 0;
        bool operator==(const Seen&) const = default;
    };
    Seen seen;
    bool ran = false;
    std::uint64_t live_voices(const StreamShape&) const { return 0; }
    proc::Outputs<kFewOutputs> tick(const proc::Inputs<IN>&, float) const { return {}; }
    std::optional<std::uint64_t> process_wide(module::io::WideContext<IN, kFewOutputs>& ctx) {
        ran = true;
        seen = {};
        for (std::size_t i = 0; i < IN; ++i) {
            seen.input[i] = ctx.inputs[i].has_value();
            if (ctx.inputs[i]) seen.input_samples[i] = ctx.inputs[i]->samples;
            seen.input_shape[i] = ctx.input_shapes[i];
            seen.input_live[i] = ctx.input_live[i];
        }
        for (std::size_t o = 0; o < kFewOutputs; ++o) seen.output[o] = ctx.outputs[o].has_value();
        seen.lanes = ctx.lanes;
        return ctx.lanes;
    }
};

// Inputs and outputs wired at the ends and in between, live or published silent, are offered
// to the kind exactly as their cords name them, and the block's lanes follow the input of the
// most voices, whatever lanes a voice takes; what the kind is told is worked out here port by
// port from the wiring. Many inputs (a Mixer's) and a few (a sampler's) are gathered apart.
template <std::size_t IN>
void offers_ports_by_their_cords() {
    const StreamShape mono{1, 1, 1};
    const StreamShape four{1, 4, 1};
    const StreamShape stereo_pair{2, 2, 1};
    const StreamShape unison_three{1, 2, 3};
    // Sockets 0 to 4 feed (mono live, four voices with three live, a stereo pair with both
    // voices live, four voices published silent, two voices of three unison lanes with five
    // live); 5 to 9 are written.
    constexpr std::uint32_t kFeeds = 5;
    const std::vector<StreamShape> shapes{mono, four, stereo_pair, four, unison_three, four, four, four, four, four};
    struct Feed {
        std::size_t input;
        std::uint32_t socket;
    };
    struct Case {
        const char* name;
        std::vector<Feed> feeds;
        std::vector<std::size_t> outputs;
        bool every_input = false;  // each input fed in turn by the feeding sockets
    };
    const Case cases[] = {
        {"nothing wired", {}, {}},
        {"a silent input only", {{IN / 2, 3}}, {0}},
        {"the first input", {{0, 0}}, {4}},
        {"the last input", {{IN - 1, 1}}, {0, 4}},
        {"scattered, one silent", {{0, 2}, {IN / 3, 0}, {IN - 2, 3}, {IN - 1, 1}}, {1, 3}},
        {"unison lanes beside a stereo pair", {{1, 4}, {IN - 1, 2}}, {2}},
        {"every input", {}, {0, 1, 2, 3, 4}, true},
    };
    // Live lanes and voices of each feeding socket as published.
    const std::uint16_t live[] = {1, 3, 4, 0, 5};
    const std::uint64_t voices[] = {1, 3, 2, 0, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << IN << " inputs, " << c.name);
        std::vector<Feed> feeds = c.feeds;
        if (c.every_input)
            for (std::size_t i = 0; i < IN; ++i) feeds.push_back({i, static_cast<std::uint32_t>(i % kFeeds)});
        auto pool = make_pool(buffer::SubBlockPreset::Samples64, shapes);
        for (std::uint32_t s = 0; s < kFeeds; ++s) {
            if (live[s] == 0) {
                pool.publish_socket({s}, 0, shapes[s].lanes());
            } else {
                feed(pool, {s}, live[s]);
            }
        }
        Rig<Gatherer<IN>, IN, kFewOutputs> rig(four);
        typename Gatherer<IN>::Seen want;
        std::uint64_t want_voices = 0;
        for (const Feed& f : feeds) {
            rig.cords.inputs[f.input].push_back({rail::RailSocket{f.socket}, 1.0f});
            want.input[f.input] = live[f.socket] != 0;
            if (want.input[f.input]) want.input_samples[f.input] = pool.read(rail::RailSocket{f.socket}).data();
            want.input_shape[f.input] = shapes[f.socket];
            want.input_live[f.input] = live[f.socket];
            want_voices = std::max(want_voices, voices[f.socket]);
        }
        for (const std::size_t o : c.outputs) {
            rig.cords.output_sockets[o] = rail::RailSocket{static_cast<std::uint32_t>(kFeeds + o)};
            want.output[o] = true;
        }
        want.lanes = static_cast<std::size_t>(want_voices);
        rig.run(pool, 64);
        EXPECT_EQ(rig.processor.ran, want_voices != 0);
        if (want_voices != 0) {
            EXPECT_EQ(rig.processor.seen, want);
        }
        for (std::size_t o = 0; o < kFewOutputs; ++o) {
            const auto p = pool.read_published(rail::RailSocket{static_cast<std::uint32_t>(kFeeds + o)});
            EXPECT_EQ(p.live, want.output[o] ? want.lanes : 0u) << "output " << o;
        }
    }
}

TEST(BlockLoops, ManyPortsAreOfferedByTheirCords) { offers_ports_by_their_cords<32>(); }
TEST(BlockLoops, AFewPortsAreOfferedByTheirCords) {
    offers_ports_by_their_cords<5>();
    offers_ports_by_their_cords<8>();
}

}  // namespace

namespace {
TEST(BlockLoops, AllocationGuardSeesHeapUse) {
    vantel_dsp::test_support::AllocationGuard guard;
    auto* v = new std::vector<int>(3);
    delete v;
    EXPECT_EQ(guard.allocations(), 2u);
    EXPECT_EQ(guard.frees(), 2u);
}
}  // namespace
