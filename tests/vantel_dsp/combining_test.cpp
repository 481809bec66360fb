#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/alloc_count.hpp"
#include "support/expect_fatal.hpp"
#include "test_cords.hpp"
#include "vantel_dsp/module/lane_mapper.hpp"
#include "vantel_dsp/module/pack_dsp.hpp"
#include "vantel_dsp/module/policy_lane.hpp"
#include "vantel_dsp/module/policy_scratch.hpp"

namespace {
using namespace vantel_dsp;
using module::LaneMapper;
using module::LaneRoute;
using module::LaneRouteKind;
using module::PolicyScratch;
using module::policy_lane::PolicyPort;
using module::policy_lane::PolicySource;
using stream::StreamShape;
namespace proc = module::processor;
constexpr auto Follow = proc::LaneTake::FollowShape;
constexpr auto Sum = proc::LaneTake::SumLanes;

PolicySource source(const std::vector<float>& block, float coef, std::size_t rows, StreamShape shape = {},
                    proc::LaneTake take = Follow) {
    return PolicySource::make(block, coef, take, shape, rows);
}

std::vector<float> combined(const PolicyPort& port, std::size_t rows) {
    std::vector<float> list;
    list.reserve(rows * port.combined_lanes());
    port.combine_into(list, rows);
    return list;
}

TEST(Combining, WhenAPortCombines) {
    const std::vector<float> one(4, 0.5f);
    PolicyPort p;
    EXPECT_FALSE(p.wants_combining());
    EXPECT_EQ(p.combined_lanes(), 1u);
    EXPECT_EQ(p.combined_shape(), StreamShape{});
    p.push(source(one, 1.0f, 4));
    EXPECT_FALSE(p.wants_combining()) << "one cord at 1.0 is read in place";
    p.sources[0].coef = 0.5f;
    EXPECT_TRUE(p.wants_combining());
    p.sources[0].coef = 1.0f;
    p.push(source(one, 1.0f, 4));
    EXPECT_TRUE(p.wants_combining());
}

// Combining only the leading lanes of each row gives those lanes the very bits of the whole
// combination, for sources as wide as the port, of one lane, wrapping, or cut short.
TEST(Combining, LeadingLanesAloneMatchTheWholeCombination) {
    constexpr std::size_t rows = 5;
    const auto block = [](std::size_t lanes, std::size_t len, float bias) {
        std::vector<float> v(len);
        for (std::size_t i = 0; i < len; ++i) v[i] = bias + 0.37f * static_cast<float>(i % (lanes + 3)) - 0.8f;
        return v;
    };
    const std::vector<float> wide = block(6, 6 * rows, 0.1f);
    const std::vector<float> mono = block(1, rows, -0.2f);
    const std::vector<float> wrap = block(4, 4 * rows, 0.3f);
    const std::vector<float> short_rows = block(6, 6 * 2 + 3, -0.4f);
    for (const bool multiply : {false, true}) {
        PolicyPort p;
        p.multiply = multiply;
        p.push(PolicySource{wide.data(), wide.size(), 6, 0.7f, StreamShape{1, 6, 1}});
        p.push(PolicySource{mono.data(), mono.size(), 1, -1.5f, StreamShape{}, true});
        p.push(PolicySource{wrap.data(), wrap.size(), 4, 0.25f, StreamShape{1, 4, 1}});
        p.push(PolicySource{short_rows.data(), short_rows.size(), 6, 1.0f, StreamShape{1, 6, 1}});
        const auto whole = combined(p, rows);
        for (std::size_t reach = 0; reach <= 6; ++reach) {
            SCOPED_TRACE(reach);
            std::vector<float> list;
            list.reserve(rows * 6);
            p.combine_into(list, rows, reach);
            ASSERT_EQ(list.size(), whole.size());
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t l = 0; l < reach; ++l)
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(list[r * 6 + l]),
                              std::bit_cast<std::uint32_t>(whole[r * 6 + l]))
                        << multiply << " row " << r << " lane " << l;
        }
    }
}

TEST(Combining, SingleCordAtHalfAddsOrCrossFades) {
    const std::vector<float> signal{0.0f, 0.4f, 1.0f, -1.0f};
    struct Case {
        bool multiply;
        float coef;
        std::vector<float> want;
    };
    const Case cases[] = {
        {false, 0.5f, {0.0f, 0.2f, 0.5f, -0.5f}},
        {true, 0.5f, {0.5f, 0.7f, 1.0f, 0.0f}},  // 0.5 + 0.5 x signal
        {true, 1.0f, signal},
        {true, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}},
        {true, -1.0f, {1.0f, 0.6f, 0.0f, 2.0f}},  // 1 - signal
        {true, std::nanf(""), {1.0f, 0.6f, 0.0f, 2.0f}},
    };
    for (const auto& c : cases) {
        PolicyPort p;
        p.multiply = c.multiply;
        p.push(source(signal, c.coef, 4));
        const auto got = combined(p, 4);
        if (std::isnan(c.coef)) {
            for (float g : got) EXPECT_TRUE(std::isnan(g));
            continue;
        }
        for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << c.coef << " at " << i;
    }
}

TEST(Combining, SourcesOfOtherWidthsWrapByLane) {
    // Two rows. One lane + four lanes over four lanes.
    const std::vector<float> mono{1.0f, 2.0f};
    const std::vector<float> quad{10, 20, 30, 40, 50, 60, 70, 80};
    PolicyPort p;
    p.push(source(mono, 1.0f, 2));
    p.push(source(quad, 1.0f, 2, {1, 4, 1}));
    EXPECT_EQ(p.combined_lanes(), 4u);
    EXPECT_EQ(combined(p, 2), (std::vector<float>{11, 21, 31, 41, 52, 62, 72, 82}));

    // Two lanes + three lanes over three: the 2-lane source gives lanes 0, 1, 0.
    const std::vector<float> two{1, 2, 3, 4};
    const std::vector<float> three{10, 20, 30, 40, 50, 60};
    PolicyPort q;
    q.push(source(two, 1.0f, 2, {2, 1, 1}));
    q.push(source(three, 1.0f, 2, {1, 3, 1}));
    EXPECT_EQ(combined(q, 2), (std::vector<float>{11, 22, 31, 43, 54, 63}));
    EXPECT_EQ(q.combined_shape(), (StreamShape{1, 3, 1}));

    // Among equals the last source gives the shape.
    PolicyPort r;
    r.push(source(quad, 1.0f, 2, {1, 4, 1}));
    r.push(source(quad, 1.0f, 2, {2, 2, 1}));
    EXPECT_EQ(r.combined_shape(), (StreamShape{2, 2, 1}));
}

TEST(Combining, APortTakesTheFirstEightCords) {
    const std::vector<float> one{1.0f};
    PolicyPort p;
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(p.push(source(one, 1.0f, 1)));
    EXPECT_FALSE(p.push(source(one, 100.0f, 1)));
    EXPECT_EQ(p.count, 8u);
    EXPECT_EQ(combined(p, 1), std::vector<float>{8.0f});
}

TEST(Combining, SourcesReadBySumOrBroadcastPerLane) {
    const std::vector<float> three{1, 2, 4};
    const auto summed = source(three, 1.0f, 1, {1, 3, 1}, Sum);
    EXPECT_TRUE(summed.broadcast);
    EXPECT_TRUE(summed.sum_lanes);
    EXPECT_EQ(summed.value_at(0, 2, {1, 3, 1}), 7.0f);
    const auto direct = source(three, 1.0f, 1, {1, 3, 1});
    EXPECT_FALSE(direct.broadcast);
    EXPECT_EQ(direct.value_at(0, 2, {1, 3, 1}), 4.0f);
    EXPECT_EQ(direct.value_at(0, 4, {1, 6, 1}), 2.0f);  // mapped: voice 4 wraps to 1
    const auto mono = source(std::vector<float>{5.0f}, 1.0f, 1, {}, Sum);
    EXPECT_TRUE(mono.broadcast);
    EXPECT_FALSE(mono.sum_lanes);
    PolicyPort p;
    EXPECT_EQ(p.value_at(0, 0, {}), std::nullopt);
    p.multiply = true;
    p.push(source(three, 0.5f, 1, {1, 3, 1}));
    EXPECT_FLOAT_EQ(*p.value_at(0, 1, {1, 3, 1}), 1.5f);
}

TEST(Combining, ScratchHasRoomPerInputAndStartsEmpty) {
    const std::uint64_t caps[] = {2, 0, 8};
    const auto s = PolicyScratch::for_input_capacities(buffer::SubBlockPreset::Samples128, caps);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s.room(0), 256u);
    EXPECT_EQ(s.room(1), 0u);
    EXPECT_EQ(s.room(2), 1024u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(s.list(i)->empty());
    EXPECT_EQ(s.list(3), nullptr);
}

TEST(LaneMapper, RoutesEachInputOnce) {
    const StreamShape four_voices{1, 4, 1};
    struct Case {
        const char* name;
        std::size_t len;
        bool live;
        proc::LaneTake take;
        StreamShape input;
        StreamShape module;
        LaneRoute route;
        std::size_t step;
    };
    const Case cases[] = {
        {"unpatched", 64, false, Follow, {}, four_voices, {LaneRouteKind::Broadcast, {}}, 1},
        {"silent socket", 256, false, Follow, four_voices, four_voices, {LaneRouteKind::Broadcast, {}}, 1},
        {"same shape", 256, true, Follow, four_voices, four_voices, {LaneRouteKind::Direct, {}}, 4},
        {"other shape", 256, true, Follow, four_voices, {1, 2, 2}, {LaneRouteKind::Mapped, four_voices}, 4},
        {"summed", 384, true, Sum, {1, 6, 1}, {}, {LaneRouteKind::Sum, {}}, 6},
        {"one lane summed", 64, true, Sum, {}, four_voices, {LaneRouteKind::Broadcast, {}}, 1},
        {"one lane", 64, true, Follow, {}, four_voices, {LaneRouteKind::Broadcast, {}}, 1},
    };
    for (const auto& c : cases) {
        const auto m = LaneMapper<1>::make({c.len}, {c.live}, {c.take}, {c.input}, c.module, 64);
        EXPECT_EQ(m.routes[0], c.route) << c.name;
        EXPECT_EQ(m.steps[0], c.step) << c.name;
        EXPECT_EQ(m.live_count, c.live ? 1u : 0u) << c.name;
        const bool uniform = c.live && (c.route.kind == LaneRouteKind::Broadcast || c.route.kind == LaneRouteKind::Sum);
        EXPECT_EQ(m.uniform_count, uniform ? 1u : 0u) << c.name;
    }
    const auto m = LaneMapper<3>::make({128, 64, 32}, {true, false, true}, {Follow, Follow, Follow},
                                       {StreamShape{1, 2, 1}, StreamShape{}, StreamShape{}}, {1, 2, 1}, 64);
    EXPECT_EQ(m.live_count, 2u);
    EXPECT_EQ(m.live[0], 0u);
    EXPECT_EQ(m.live[1], 2u);
    EXPECT_EQ(m.uniform_count, 1u);
    EXPECT_EQ(m.uniform[0], 2u);
    const auto none = LaneMapper<0>::make({}, {}, {}, {}, {2, 1, 1}, 64);
    EXPECT_EQ(none.shape, (StreamShape{2, 1, 1}));
    EXPECT_EQ(none.live_count + none.uniform_count, 0u);
}

// A combining kind: the second input multiplies, and the output is in0 * in1.
struct Vcaish {
    static constexpr bool COMBINING = true;
    bool multiply(std::size_t i) const { return i == 1; }
    std::uint64_t live_voices(const StreamShape&) const { return 0; }
    proc::Outputs<1> tick(const proc::Inputs<2>& in, float) const {
        return {in[0].value_or(0.0f) * in[1].value_or(1.0f)};
    }
};

TEST(Combining, PolicyBlocksCombineIntoPreparedScratch) {
    // Sockets: two one-lane audio sources, one control, one output.
    std::vector<buffer::SocketStorage> sockets;
    for (std::uint64_t i = 0; i < 4; ++i) sockets.push_back(buffer::SocketStorage::at({}, i * 64));
    auto st = buffer::BufferStorage::make(256, std::move(sockets));
    buffer::BufferPool pool;
    pool.exchange(st);
    auto put = [&](std::uint64_t s, float v) {
        auto b = pool.write({s});
        std::fill(b.begin(), b.end(), v);
        pool.publish_socket({s}, 1, 1);
    };
    put(0, 1.0f);
    put(1, 2.0f);
    put(2, 0.8f);

    Vcaish p;
    std::vector<proc::NoLaneState> lanes(1);
    test_support::TestCords<2, 1> cords;
    cords.inputs[0] = {{{0}, 1.0f}, {{1}, 0.5f}};  // 1 + 0.5 x 2 = 2
    cords.inputs[1] = {{{2}, 0.5f}};               // 1 + 0.5 x (0.8 - 1) = 0.9
    cords.output_sockets[0] = rail::RailSocket{3};
    const std::uint64_t caps[] = {1, 1};
    auto scratch = PolicyScratch::for_input_capacities(buffer::SubBlockPreset::Samples64, caps);
    proc::Lend<Vcaish, test_support::TestCords<2, 1>> lend{p, lanes, cords, {}, &scratch};
    {
        test_support::AllocationGuard guard;
        module::PackDsp<Vcaish, 2, 1>::process_block(lend, pool, 64, 0.0f, {});
        EXPECT_EQ(guard.allocations(), 0u);
        EXPECT_EQ(guard.frees(), 0u);
    }
    EXPECT_FLOAT_EQ(pool.read({3})[63], 2.0f * 0.9f);
    EXPECT_TRUE(scratch.list(0)->empty()) << "lists are empty between blocks";

    // More than eight live cords: the first eight count and nothing stops.
    cords.inputs[0].clear();
    for (int k = 0; k < 9; ++k) cords.inputs[0].push_back({{0}, 1.0f});
    module::PackDsp<Vcaish, 2, 1>::process_block(lend, pool, 64, 0.0f, {});
    EXPECT_FLOAT_EQ(pool.read({3})[0], 8.0f * 0.9f);

    // Scratch missing for a combining input is a broken preparation.
    PolicyScratch none;
    lend.scratch = &none;
    using Loops = module::PackDsp<Vcaish, 2, 1>;
    EXPECT_FATAL(Loops::process_block(lend, pool, 64, 0.0f, {}),
                 "cord installation prepares the selected scratch extent");
    // One cord at 1.0 reads its socket in place: no scratch needed.
    cords.inputs[0] = {{{1}, 1.0f}};
    cords.inputs[1] = {{{2}, 1.0f}};
    module::PackDsp<Vcaish, 2, 1>::process_block(lend, pool, 64, 0.0f, {});
    EXPECT_FLOAT_EQ(pool.read({3})[10], 2.0f * 0.8f);
}
}  // namespace
