#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel_dsp/buffer.hpp"

namespace {
using namespace vantel_dsp;
using buffer::BufferPool;
using buffer::BufferStorage;
using buffer::SocketStorage;
using buffer::SubBlockPreset;
using stream::StreamShape;

constexpr SubBlockPreset kPresets[] = {SubBlockPreset::Samples64, SubBlockPreset::Samples128,
                                       SubBlockPreset::Samples256};

BufferPool pool_of(SubBlockPreset preset, std::uint64_t total, std::vector<SocketStorage> sockets) {
    auto st = BufferStorage::for_preset(preset, total, std::move(sockets));
    auto pool = BufferPool::for_preset(preset);
    pool.exchange(st);
    return pool;
}

TEST(BufferPool, PresetsCountTheirSamples) {
    EXPECT_EQ(buffer::samples(SubBlockPreset::Samples64), 64u);
    EXPECT_EQ(buffer::samples(SubBlockPreset::Samples128), 128u);
    EXPECT_EQ(buffer::samples(SubBlockPreset::Samples256), 256u);
    EXPECT_STREQ(buffer::preset_name(SubBlockPreset::Samples128), "Samples128");
}

TEST(BufferPool, StorageChecksEverySocketFits) {
    EXPECT_FATAL(BufferStorage::make(100, {SocketStorage::at({1, 2, 1}, 0)}),
                 "socket offset plus samples times lanes must fit the sample count");
    EXPECT_FATAL(BufferStorage::make(64, {SocketStorage::at({}, ~std::uint64_t{0})}),
                 "socket offset plus samples times lanes must fit the sample count");
    const auto st = BufferStorage::make(128, {SocketStorage::at({1, 2, 1}, 0), SocketStorage::inactive()});
    EXPECT_EQ(st.arena.size(), 128u);
    EXPECT_EQ(st.flags.size(), 2u);

    // Placed flags: any records at all, but one of its own for every socket.
    auto two = [] { return std::vector<SocketStorage>{SocketStorage::at({}, 0), SocketStorage::at({}, 64)}; };
    auto spread = two();
    spread[0].flags = 5;
    spread[1].flags = 0;
    EXPECT_EQ(BufferStorage::placed(SubBlockPreset::Samples64, 128, spread, 8).flags.size(), 8u);
    EXPECT_FATAL(BufferStorage::placed(SubBlockPreset::Samples64, 128, spread, 5),
                 "every socket has a flag record of its own");
    auto shared = two();
    shared[0].flags = shared[1].flags = 3;
    EXPECT_FATAL(BufferStorage::placed(SubBlockPreset::Samples64, 128, shared, 8),
                 "every socket has a flag record of its own");
    EXPECT_FATAL(BufferStorage::placed(SubBlockPreset::Samples64, 128, two(), 1), "every socket has a flag record");
}

TEST(BufferPool, PublishingClearsOnlyLanesThatDied) {
    auto pool = pool_of(SubBlockPreset::Samples64, 4 * 64, {SocketStorage::at({1, 4, 1}, 0)});
    const rail::RailSocket s{0};
    auto write_all = [&](float v) {
        auto b = pool.write(s);
        std::fill(b.begin(), b.end(), v);
    };
    write_all(1.0f);
    pool.publish_socket(s, 4, 4);
    EXPECT_EQ(pool.filled(s), 4u);
    EXPECT_EQ(pool.read_socket_live(s), 4u);

    // Zero live lanes: block and filled untouched, the socket reads as silent.
    pool.reset();
    pool.publish_socket(s, 0, 4);
    EXPECT_EQ(pool.read(s)[3], 1.0f);
    EXPECT_EQ(pool.filled(s), 4u);
    EXPECT_EQ(pool.read_socket_live(s), 0u);

    // Two live lanes after four: lanes 2 and 3 of every frame read 0.
    pool.reset();
    auto b = pool.write(s);
    for (std::size_t f = 0; f < 64; ++f) b[f * 4] = b[f * 4 + 1] = 2.0f;
    pool.publish_socket(s, 2, 4);
    for (std::size_t f = 0; f < 64; ++f) {
        EXPECT_EQ(pool.read(s)[f * 4 + 1], 2.0f);
        EXPECT_EQ(pool.read(s)[f * 4 + 2], 0.0f);
        EXPECT_EQ(pool.read(s)[f * 4 + 3], 0.0f);
    }
    EXPECT_EQ(pool.filled(s), 2u);
    // Four again later clears nothing.
    write_all(3.0f);
    pool.publish_socket(s, 4, 4);
    EXPECT_EQ(pool.read(s)[3], 3.0f);

    EXPECT_FATAL(pool.publish_socket(s, 1, 0), "assertion failed: stride > 0 && N * stride <= size");
    EXPECT_FATAL(pool.publish_socket(s, 1, 5), "assertion failed: stride > 0 && N * stride <= size");
}

// A publisher with fewer live lanes than it left before clears the lanes between, each frame at
// its stride, to +0 (over a -0 too), whatever their count, and nothing else: not its live lanes,
// not the samples past the frames its stride covers.
TEST(BufferPool, PublishingFewerLanesClearsTheLanesBetweenInEveryFrameAndNoOthers) {
    constexpr std::size_t kLanes = 96;
    constexpr float kHeld = -0.0f;
    struct Case {
        std::uint16_t stride;
        std::uint16_t live;  // cleared: stride - live lanes a frame
    };
    const Case cases[] = {{12, 11}, {12, 10}, {12, 9},  {12, 8},  {12, 7},  {12, 6},  {12, 5}, {12, 4},
                          {12, 3},  {12, 1},  {80, 64}, {80, 63}, {80, 16}, {80, 15}, {80, 1}, {90, 25}};
    // Every frame of every sub-block length: the clear walks the frames several at a time.
    for (const SubBlockPreset preset : kPresets) {
        const std::uint64_t frames = buffer::samples(preset);
        for (const Case& c : cases) {
            auto pool = pool_of(preset, kLanes * frames, {SocketStorage::at({1, kLanes, 1}, 0)});
            const rail::RailSocket s{0};
            auto block = pool.write(s);
            std::fill(block.begin(), block.end(), kHeld);
            pool.publish_socket(s, c.stride, c.stride);
            pool.reset();
            pool.publish_socket(s, c.live, c.stride);
            EXPECT_EQ(pool.filled(s), c.live);
            const auto read = pool.read(s);
            for (std::size_t i = 0; i < read.size(); ++i) {
                const bool cleared = i < frames * c.stride && i % c.stride >= c.live;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(read[i]), cleared ? 0u : std::bit_cast<std::uint32_t>(kHeld))
                    << c.live << " of " << c.stride << " lanes live, " << frames << " frames: sample " << i;
            }
        }
    }
}

// Sockets of one worker take turns on a region, each perhaps of another width: clearing one
// clears what the region's last writer left, whichever socket that was, and nothing where no
// writer wrote. A sample a writer was not allowed to write (past the lanes it published) shows
// which samples a clear touched.
TEST(BufferPool, ClearingASocketClearsWhatItsRegionsLastWriterLeft) {
    constexpr float kUntouched = 9.0f;
    const auto fill = [](std::span<float> b, std::size_t stride, std::size_t lanes, float v) {
        for (std::size_t f = 0; f < 64; ++f)
            for (std::size_t l = 0; l < lanes; ++l) b[f * stride + l] = v;
    };
    const auto all_zero = [](std::span<const float> b) {
        return std::all_of(b.begin(), b.end(), [](float x) { return std::bit_cast<std::uint32_t>(x) == 0; });
    };

    // Sockets 0 (four lanes) and 1 (two lanes) share offset 0; socket 2 has a region of its own.
    auto pool = pool_of(
        SubBlockPreset::Samples64, 6 * 64,
        {SocketStorage::at({1, 4, 1}, 0), SocketStorage::at({1, 2, 1}, 0), SocketStorage::at({1, 2, 1}, 4 * 64)});
    EXPECT_EQ(pool.socket({0}).region, pool.socket({1}).region);
    EXPECT_NE(pool.socket({0}).region, pool.socket({2}).region);

    // A region no writer dirtied is left as it is.
    pool.write({0})[3] = kUntouched;
    pool.zero_socket({1});
    EXPECT_EQ(pool.read({0})[3], kUntouched);
    pool.write({0})[3] = 0.0f;

    // Socket 0's writer filled the first lane of its four-lane frames (-0 included: a sign the
    // next writer must not inherit); socket 1's block, two lanes a frame, reads +0 throughout.
    pool.zero_socket({0});
    fill(pool.write({0}), 4, 1, -0.0f);
    pool.write({0})[4 * 63] = 5.0f;
    pool.write({0})[4 * 63 + 2] = kUntouched;
    pool.publish_socket({0}, 1, 4);
    EXPECT_EQ(pool.region_fill({1}).lanes, 1u);
    pool.zero_socket({1});
    EXPECT_TRUE(all_zero(pool.read({1}).first(2 * 63)));
    EXPECT_EQ(pool.read({0})[4 * 63], 0.0f);
    EXPECT_EQ(pool.read({0})[4 * 63 + 2], kUntouched) << "past the lanes published nothing is cleared";
    EXPECT_EQ(pool.region_fill({0}).lanes, 0u);
    pool.write({0})[4 * 63 + 2] = 0.0f;

    // Socket 1's writer fills both lanes; a block published silent leaves the record as it was,
    // and socket 0's clear then clears socket 1's frames, which lie on its own first half.
    fill(pool.write({1}), 2, 2, 3.0f);
    pool.publish_socket({1}, 2, 2);
    pool.reset();
    pool.publish_socket({1}, 0, 2);
    pool.zero_socket({0});
    EXPECT_TRUE(all_zero(pool.read({0})));
    EXPECT_EQ(pool.filled({0}), 0u);

    // Another region's record is its own.
    fill(pool.write({2}), 2, 2, 1.0f);
    pool.publish_socket({2}, 2, 2);
    pool.zero_socket({0});
    EXPECT_EQ(pool.read({2})[0], 1.0f);
}

// A writer that names silent voices has left +0 in their lanes, so the clear before the region's
// next writer clears only the voices published sounding, and every voice from 64 up, which has no
// bit. A sample the writer was not allowed to leave (in a silent voice) shows what was cleared.
// Under unison copies a writer's voice is not the socket's, and the whole prefix is cleared.
TEST(BufferPool, ClearingFollowsTheVoicesTheLastWriterPublishedSounding) {
    constexpr float kUntouched = 9.0f;
    // Socket 0: 66 stereo voices, 132 lanes; socket 1 (four stereo voices) and socket 2 (two
    // voices of two unison copies each) share its region.
    auto pool =
        pool_of(SubBlockPreset::Samples64, 132 * 64,
                {SocketStorage::at({2, 66, 1}, 0), SocketStorage::at({2, 4, 1}, 0), SocketStorage::at({2, 2, 2}, 0)});
    const auto at = [&](std::size_t f, std::size_t lane) { return pool.read({0})[f * 132 + lane]; };
    for (std::size_t f = 0; f < 64; ++f) {
        float* frame = pool.write({0}).data() + f * 132;
        for (const std::size_t lane : {2, 3, 6, 7, 128, 129, 130}) frame[lane] = -1.0f;
        frame[4] = kUntouched;  // voice 2, published silent
    }
    // Lane 131, the second half of voice 65, lies past the lanes published.
    pool.publish_socket({0}, 131, 132, 0b1010);
    pool.zero_socket({1});
    for (const std::size_t f : {0, 31, 63}) {
        for (const std::size_t lane : {2, 3, 6, 7, 128, 129, 130})
            EXPECT_EQ(std::bit_cast<std::uint32_t>(at(f, lane)), 0u) << "frame " << f << " lane " << lane;
        EXPECT_EQ(at(f, 4), kUntouched) << "a voice published silent is not cleared";
    }
    EXPECT_EQ(pool.region_fill({0}).lanes, 0u);
    EXPECT_EQ(pool.held({1}), 0u);

    // A writer with unison copies: its voice mask names pairs of lanes, not the socket's voices.
    for (std::size_t f = 0; f < 64; ++f) pool.write({2})[f * 8 + 4] = -1.0f;
    pool.publish_socket({2}, 8, 8, 0b100);
    pool.zero_socket({1});
    for (std::size_t f = 0; f < 64; ++f) EXPECT_EQ(std::bit_cast<std::uint32_t>(pool.read({2})[f * 8 + 4]), 0u);
    EXPECT_EQ(at(0, 4), 0.0f);
}

// Exactly the lanes of the voices published sounding, within the lanes published, read +0 after
// the clear; every other sample keeps what it held, whatever the run of voices looks like.
TEST(BufferPool, AClearTouchesTheLanesOfTheVoicesPublishedSoundingAndNoOthers) {
    struct Case {
        const char* name;
        std::uint8_t spatial;
        std::uint16_t voices;
        std::uint16_t live;
        stream::VoiceMask sounding;
        // Voices 64 to 127; those from 128 up have no bit.
        stream::VoiceMask sounding_high = stream::ALL_VOICES;
    };
    const Case cases[] = {
        {"mono voices, every other one sounding", 1, 8, 8, 0b10100101},
        {"stereo neighbours sounding together", 2, 6, 12, 0b011110},
        {"three channels, the last voice cut short by the lanes published", 3, 4, 11, 0b1001},
        {"fewer lanes published than the socket holds", 2, 8, 6, 0b11111111},
        {"mono voices from 64 up have no bit and are cleared", 1, 70, 70, (stream::VoiceMask{1} << 63) | 1},
        {"no voice sounding", 2, 4, 8, 0},
        {"sixty-four mono voices, none sounding", 1, 64, 64, 0},
        {"none of seventy voices sounding: those from 64 up are still cleared", 1, 70, 70, 0},
        {"none of sixty-six stereo voices sounding, the last one cut short", 2, 66, 131, 0},
        {"a run up to the last voice with a bit runs on into those from 64 up", 2, 68, 136,
         stream::VoiceMask{0xF} << 60},
        {"every voice but the first of exactly sixty-four sounding", 1, 64, 64, ~stream::VoiceMask{1}},
        {"a mask naming voices the socket does not have", 2, 4, 8, 0xF0A},
        {"a mask naming only voices the socket does not have", 2, 4, 8, ~stream::VoiceMask{0xF}},
        {"only the voice cut short by the lanes published sounding", 2, 4, 7, 0b1000},
        {"a mask naming only voices past the lanes published", 2, 4, 5, 0b1000},
        {"one mono voice, silent", 1, 1, 1, 0},
        {"a run of twenty mono voices sounding", 1, 24, 24, 0xFFFFF0},
        {"a run of thirty-nine stereo voices sounding", 2, 40, 80,
         ((stream::VoiceMask{1} << 40) - 1) & ~stream::VoiceMask{1}},
        {"none of 128 stereo voices sounding, past 64 named too", 2, 128, 256, 0, 0},
        {"two stereo voices past 64 sounding, none below", 2, 128, 256, 0, 0b101 << 7},
        {"a run across voice 64", 2, 100, 200, stream::VoiceMask{1} << 63, 0b11},
        {"voice 127 sounding runs on into those from 128 up", 1, 140, 140, 0, stream::VoiceMask{1} << 63},
        {"none of 140 mono voices named: those from 128 up are still cleared", 1, 140, 140, 0, 0},
        {"further bits past the lanes published", 2, 70, 131, 0, ~stream::VoiceMask{0}},
        {"a mono voice below 64 and one past it", 1, 90, 90, 0b10, stream::VoiceMask{1} << 20},
    };
    constexpr float kHeld = 5.0f;
    for (const SubBlockPreset preset : kPresets) {
        const std::uint64_t frames = buffer::samples(preset);
        for (const Case& c : cases) {
            const StreamShape shape{c.spatial, c.voices, 1};
            const std::size_t width = shape.lanes();
            auto pool = pool_of(preset, width * frames, {SocketStorage::at(shape, 0)});
            auto block = pool.write({0});
            std::fill(block.begin(), block.end(), kHeld);
            pool.publish_socket({0}, c.live, width, c.sounding, 0xFFFF, c.sounding_high);
            pool.zero_socket({0});
            for (std::size_t f = 0; f < frames; ++f) {
                for (std::size_t lane = 0; lane < width; ++lane) {
                    const std::size_t voice = lane / c.spatial;
                    const bool named = voice >= 128 || (voice >= 64 ? ((c.sounding_high >> (voice - 64)) & 1) != 0
                                                                    : ((c.sounding >> voice) & 1) != 0);
                    const bool cleared = lane < c.live && named;
                    const float v = pool.read({0})[f * width + lane];
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(v), cleared ? 0u : std::bit_cast<std::uint32_t>(kHeld))
                        << c.name << ", " << frames << " frames: frame " << f << " lane " << lane;
                }
            }
        }
    }
}

// A writer that writes every lane it publishes in every row, at the stride it names, keeps what
// its region holds when the region's last writer wrote from the same offset at that stride (its
// own last block or another socket's): it writes over the lanes it publishes, and publishing
// clears the rest. A region laid out otherwise is cleared first.
TEST(BufferPool, AWholeBlockWriterKeepsABlockLaidOutAsItsOwnAndClearsAnyOther) {
    auto pool = pool_of(SubBlockPreset::Samples64, 4 * 64,
                        {SocketStorage::at({1, 4, 1}, 0), SocketStorage::at({1, 4, 1}, 0), SocketStorage::at({}, 0)});
    const auto write_lanes = [&](rail::RailSocket s, std::size_t stride, std::size_t lanes, float v) {
        auto b = pool.write(s);
        for (std::size_t f = 0; f < 64; ++f)
            for (std::size_t l = 0; l < lanes; ++l) b[f * stride + l] = v;
    };
    const auto lanes_zero_from = [&](rail::RailSocket s, std::size_t stride, std::size_t from) {
        const auto b = pool.read(s);
        for (std::size_t f = 0; f < 64; ++f)
            for (std::size_t l = from; l < stride; ++l)
                if (std::bit_cast<std::uint32_t>(b[f * stride + l]) != 0) return false;
        return true;
    };

    pool.clear_for_overwrite({0}, 4);
    EXPECT_EQ(pool.filled({0}), 0u);
    write_lanes({0}, 4, 3, 1.0f);
    pool.publish_socket({0}, 3, 4);
    pool.reset();
    pool.clear_for_overwrite({0}, 4);
    EXPECT_EQ(pool.read({0})[2], 1.0f) << "its own block stays for the writer to write over";
    EXPECT_EQ(pool.filled({0}), 3u);
    write_lanes({0}, 4, 1, 2.0f);
    pool.publish_socket({0}, 1, 4);
    EXPECT_TRUE(lanes_zero_from({0}, 4, 1));

    // Socket 1, as wide, takes the region for a block: its lanes are socket 0's to write over.
    pool.reset();
    pool.zero_socket({1});
    write_lanes({1}, 4, 4, 5.0f);
    pool.publish_socket({1}, 4, 4);
    pool.clear_for_overwrite({0}, 4);
    EXPECT_EQ(pool.filled({0}), 4u);
    write_lanes({0}, 4, 2, 6.0f);
    pool.publish_socket({0}, 2, 4);
    EXPECT_TRUE(lanes_zero_from({0}, 4, 2));
    EXPECT_EQ(pool.read({0})[1], 6.0f);

    // Socket 2, one lane a frame, leaves samples where socket 0's frames have other lanes; a
    // writer at another stride than the record's is no different.
    pool.reset();
    pool.zero_socket({2});
    write_lanes({2}, 1, 1, 3.0f);
    pool.publish_socket({2}, 1, 1);
    pool.clear_for_overwrite({0}, 4);
    EXPECT_TRUE(lanes_zero_from({0}, 4, 0));
    EXPECT_EQ(pool.filled({0}), 0u);
    write_lanes({0}, 4, 4, 1.0f);
    pool.publish_socket({0}, 4, 4);
    pool.clear_for_overwrite({0}, 2);
    EXPECT_TRUE(lanes_zero_from({0}, 4, 0));
}

// Before a whole-block writer runs, `held` names at least every voice whose lanes hold anything
// but +0, in the writer's own voices: a writer that skips the voices it leaves out of `held`
// (the VCA's and the Pan's silent ones) otherwise leaves a stale sample there. Where the region
// holds the socket's own last block that is the voices it published sounding, so that the
// writer clears no more than sounded; where any socket's block named every voice silent, none;
// where another socket's block sounds, every voice. Each block is written as its writer promises
// (+0 in the voices it names silent), so that the samples show what `held` must cover.
TEST(BufferPool, AWholeBlockWriterIsHeldToTheVoicesItsOwnLastBlockSounded) {
    // Sockets 0 and 1: four stereo voices sharing one region. Socket 2: two voices of two unison
    // copies each, a region of its own (a writer's voice is then a frame of channels, two lanes).
    using Step = std::function<void(BufferPool&)>;
    const auto publish = [](std::uint32_t socket, std::uint16_t live, std::uint64_t stride,
                            stream::VoiceMask sounding) {
        return [=](BufferPool& pool) {
            auto b = pool.write({socket});
            std::fill(b.begin(), b.end(), 0.0f);
            for (std::size_t f = 0; f < pool.frames(); ++f)
                for (std::size_t lane = 0; lane < live; ++lane)
                    if (lane / 2 >= 64 || ((sounding >> (lane / 2)) & 1) != 0) b[f * stride + lane] = 1.0f;
            pool.publish_socket({socket}, live, stride, sounding);
        };
    };
    const Step reset = [](BufferPool& pool) { pool.reset(); };
    const Step cleared_for_the_other = [](BufferPool& pool) { pool.zero_socket({1}); };
    const Step reshaped = [](BufferPool& pool) { pool.set_shape({0}, {1, 8, 1}); };
    constexpr stream::VoiceMask kAll = stream::ALL_VOICES;
    struct Case {
        const char* what;
        std::uint32_t socket;
        stream::VoiceMask held;  // what the writer is told before its block
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {"a fresh region", 0, 0, {}},
        {"its own block, two voices sounding", 0, 0b0101, {publish(0, 8, 8, 0b0101), reset}},
        {"its own block, the bits past its voices set as a writer's `~skip` has them",
         0,
         ~stream::VoiceMask{0b1010},
         {publish(0, 8, 8, ~stream::VoiceMask{0b1010}), reset}},
        {"its own block, fewer lanes than the socket's",
         0,
         0b0011,
         {publish(0, 8, 8, 0b0011), publish(0, 3, 8, 0b0011)}},
        {"its own block, every voice silent", 0, 0, {publish(0, 8, 8, 0), reset}},
        {"its own block, sounding only in voices it does not have", 0, 0xF0, {publish(0, 8, 8, 0xF0)}},
        {"another socket's block, one voice sounding", 0, kAll, {publish(0, 8, 8, 0), publish(1, 8, 8, 0b1000)}},
        {"another socket's block, every voice silent", 0, 0, {publish(0, 8, 8, 0b1111), publish(1, 8, 8, 0)}},
        {"its own block, then published empty", 0, kAll, {publish(0, 8, 8, 0b0101), publish(0, 0, 8, 0)}},
        {"its own block, then cleared for another socket", 0, 0, {publish(0, 8, 8, 0b0101), cleared_for_the_other}},
        {"its own block at another stride", 0, 0, {publish(0, 2, 2, 0b1)}},
        {"its own block, then reshaped in place", 0, kAll, {publish(0, 8, 8, 0b0101), reshaped}},
        {"its own block under unison copies", 2, 0b10, {publish(2, 8, 8, 0b10), reset}},
    };
    for (const Case& c : cases) {
        auto pool = pool_of(
            SubBlockPreset::Samples64, 16 * 64,
            {SocketStorage::at({2, 4, 1}, 0), SocketStorage::at({2, 4, 1}, 0), SocketStorage::at({2, 2, 2}, 8 * 64)});
        for (const Step& step : c.steps) step(pool);
        pool.clear_for_overwrite({c.socket}, 8);
        EXPECT_EQ(pool.held({c.socket}), c.held) << c.what;
        // The samples agree: a voice left out holds +0 in both its lanes.
        const auto b = pool.read({c.socket});
        for (std::size_t f = 0; f < pool.frames(); ++f)
            for (std::size_t lane = 0; lane < 8; ++lane)
                if (((pool.held({c.socket}) >> (lane / 2)) & 1) == 0) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(b[f * 8 + lane]), 0u)
                        << c.what << ": frame " << f << " lane " << lane;
                }
    }
}

// Clears through tables taken once, before a whole run of them, or through sites found before
// it, leave every sample and every record exactly as the same clears each reading the tables
// afresh: sockets sharing a region within one run, a region silent, sounding in a few voices or
// laid out at another stride, blocks holding NaN and -0.
TEST(BufferPool, ClearsThroughTablesTakenOnceAreTheClearsAlone) {
    using Step = std::function<void(BufferPool&)>;
    // Lanes below `live` of the voices `sounding` names hold NaN, -0 and numbers by turns.
    const auto publish = [](std::uint32_t socket, std::uint16_t live, std::uint64_t stride,
                            stream::VoiceMask sounding = stream::ALL_VOICES, std::uint16_t per_voice = 2) {
        return [=](BufferPool& pool) {
            auto b = pool.write({socket});
            const float kinds[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.75f, -3.0f};
            for (std::size_t f = 0; f < pool.frames(); ++f)
                for (std::size_t lane = 0; lane < live; ++lane)
                    if (lane / per_voice >= 64 || ((sounding >> (lane / per_voice)) & 1) != 0)
                        b[f * stride + lane] = kinds[(f + lane) % 4];
            pool.publish_socket({socket}, live, stride, sounding);
        };
    };
    const Step reset = [](BufferPool& pool) { pool.reset(); };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<rail::RailSocket> run;
        std::uint64_t stride;  // 0: the run is zeroed, else cleared for a writer at this stride
    };
    const std::vector<Case> cases{
        {"fresh regions", {}, {{0}, {2}, {3}}, 0},
        {"an empty run", {publish(0, 8, 8)}, {}, 0},
        {"one socket's own block", {publish(2, 8, 8, 0b10), reset}, {{2}}, 0},
        {"two sockets of one region in one run", {publish(0, 8, 8, 0b0110)}, {{1}, {0}}, 0},
        {"a region whose block named every voice silent", {publish(0, 8, 8, 0)}, {{1}, {3}}, 0},
        {"fewer lanes than the stride, one lane a frame", {publish(0, 3, 8), publish(3, 1, 1, 1, 1)}, {{0}, {4}}, 0},
        {"a block published empty after one that sounded",
         {publish(2, 8, 8, 0b01), publish(2, 0, 8, 0)},
         {{2}, {3}},
         0},
        {"the writer's own blocks, kept", {publish(0, 8, 8, 0b0101), publish(2, 6, 8, 0b1), reset}, {{0}, {2}}, 8},
        {"another socket's block in the region", {publish(1, 8, 8, 0b1000)}, {{0}, {2}}, 8},
        {"a block laid out at another stride", {publish(0, 2, 2, 0b1), publish(2, 8, 8)}, {{0}, {2}}, 8},
        {"a whole-block writer's run naming one region twice", {publish(1, 4, 8, 0b11)}, {{0}, {1}}, 8},
        {"one-lane sockets sharing a region", {publish(3, 1, 1, 1, 1)}, {{4}, {3}}, 1},
    };
    const auto state = [](const BufferPool& pool) {
        std::vector<std::uint64_t> out;
        for (const std::uint64_t s : {0u, 2u, 3u})
            for (const float v : pool.read({s})) out.push_back(std::bit_cast<std::uint32_t>(v));
        for (std::uint64_t s = 0; s < pool.socket_count(); ++s) {
            const buffer::RegionFill& r = pool.region_fill({s});
            out.insert(out.end(), {pool.filled({s}), pool.held({s}), r.at, r.stride, r.lanes, r.sounding, r.voice_lanes,
                                   r.writer});
        }
        return out;
    };
    for (const Case& c : cases) {
        const auto make = [&] {
            auto pool = pool_of(
                SubBlockPreset::Samples64, 17 * 64,
                {SocketStorage::at({2, 4, 1}, 0), SocketStorage::at({2, 4, 1}, 0), SocketStorage::at({2, 2, 2}, 8 * 64),
                 SocketStorage::at({1, 1, 1}, 16 * 64), SocketStorage::at({1, 1, 1}, 16 * 64)});
            for (const Step& step : c.steps) step(pool);
            return pool;
        };
        BufferPool once = make();
        BufferPool alone = make();
        BufferPool sited = make();
        const BufferPool::ClearTables tables = once.clear_tables();
        // Found before the run, as the task loop finds its sites before its blocks.
        std::vector<BufferPool::ClearSite> sites;
        for (const rail::RailSocket s : c.run) sites.push_back(BufferPool::clear_site(sited.clear_tables(), s));
        for (std::size_t k = 0; k < c.run.size(); ++k) {
            const rail::RailSocket s = c.run[k];
            if (c.stride == 0) {
                once.zero_socket(tables, s);
                alone.zero_socket(s);
                sited.zero_site(sites[k]);
            } else {
                once.clear_for_overwrite(tables, s, c.stride);
                alone.clear_for_overwrite(s, c.stride);
                sited.clear_site_for_overwrite(sites[k], c.stride);
            }
        }
        EXPECT_EQ(state(once), state(alone)) << c.what;
        EXPECT_EQ(state(sited), state(alone)) << c.what << " (through sites)";
        // The run cleared something wherever the case has it to clear.
        if (!c.steps.empty() && !c.run.empty() && c.stride == 0) {
            EXPECT_NE(state(once), state(make())) << c.what;
        }
    }
    // A clear through the tables checks its socket as one alone does.
    auto pool = pool_of(SubBlockPreset::Samples64, 64, {SocketStorage::at({1, 1, 1}, 0), SocketStorage::inactive()});
    const BufferPool::ClearTables tables = pool.clear_tables();
    EXPECT_FATAL(pool.zero_socket(tables, {2}), "a socket index lies within the pool's sockets");
    EXPECT_FATAL(pool.clear_for_overwrite(tables, {1}, 1), "sample access to an inactive socket");
}

// A writer learns that its memory still holds its own block before, with that block's repeat
// record, only while no other socket of the region published since, nothing cleared it, and it
// writes at the stride it wrote at.
TEST(BufferPool, AWriterFindsItsOwnBlockKeptOnlyUntilAnotherWriterOrAClear) {
    auto pool = pool_of(SubBlockPreset::Samples64, 4 * 64,
                        {SocketStorage::at({1, 4, 1}, 0), SocketStorage::at({1, 4, 1}, 0), SocketStorage::at({}, 0)});
    EXPECT_EQ(pool.kept_repeats_from({0}, 4), 0xFFFF) << "a fresh region holds nobody's block";
    pool.publish_socket({0}, 3, 4, stream::ALL_VOICES, 2);
    pool.reset();
    pool.clear_for_overwrite({0}, 4);
    EXPECT_EQ(pool.kept_repeats_from({0}, 4), 2u) << "its own block, kept through the overwrite clear";
    EXPECT_EQ(pool.kept_repeats_from({0}, 2), 0xFFFF) << "written at another stride";
    EXPECT_EQ(pool.kept_repeats_from({1}, 4), 0xFFFF) << "socket 1 shares the region, not the block";
    pool.publish_socket({0}, 3, 4);
    EXPECT_EQ(pool.kept_repeats_from({0}, 4), 0xFFFF) << "published with no repeat record";
    pool.publish_socket({0}, 3, 4, stream::ALL_VOICES, 1);
    pool.publish_socket({1}, 4, 4, stream::ALL_VOICES, 1);
    EXPECT_EQ(pool.kept_repeats_from({0}, 4), 0xFFFF) << "socket 1 wrote over it";
    EXPECT_EQ(pool.kept_repeats_from({1}, 4), 1u);
    pool.zero_socket({1});
    EXPECT_EQ(pool.kept_repeats_from({1}, 4), 0xFFFF) << "cleared";
    pool.publish_socket({2}, 1, 1, stream::ALL_VOICES, 1);
    pool.publish_socket({0}, 2, 4, stream::ALL_VOICES, 1);
    pool.clear_for_overwrite({0}, 4);
    EXPECT_EQ(pool.kept_repeats_from({0}, 4), 1u);
    pool.clear_for_overwrite({0}, 2);
    EXPECT_EQ(pool.kept_repeats_from({0}, 2), 0xFFFF) << "an overwrite at another stride clears it";
}

// A writer's promises that its block lies within [-0, 1] or within the bound travel with that
// block's publication alone, beside the live count and without changing it, through a kept
// block's publication too; [-0, 1] reads as bounded.
TEST(BufferPool, ARangePromiseTravelsWithItsBlockAlone) {
    auto pool = pool_of(SubBlockPreset::Samples64, 4 * 64, {SocketStorage::at({1, 4, 1}, 0)});
    const auto unit = static_cast<std::uint32_t>(buffer::kLiveWithinUnit);
    const auto bounded = static_cast<std::uint32_t>(buffer::kLiveBounded);
    struct Case {
        std::uint16_t live;
        std::uint32_t promise;
    };
    for (const bool kept : {false, true})
        for (const Case c : {Case{3, unit}, Case{3, 0}, Case{3, bounded}, Case{4, unit}, Case{4, bounded},
                             Case{4, unit | bounded}, Case{0, unit}, Case{1, bounded}, Case{1, unit}}) {
            SCOPED_TRACE(testing::Message() << c.live << " " << c.promise << (kept ? ", kept" : ""));
            const std::uint32_t word = c.live | c.promise;
            if (kept) {
                const auto block = pool.write_block<true>({0}, 4);
                // A repeat record, so that a publication like the one before stores the word alone.
                pool.publish_kept(block.target, block.kept_repeats_from, word, 4, stream::ALL_VOICES, 1);
            } else {
                pool.publish_socket_word({0}, word, 4, stream::ALL_VOICES, 0xFFFF);
            }
            const auto p = pool.read_published({0});
            EXPECT_EQ(p.live, c.live);
            EXPECT_EQ(pool.read_socket_live({0}), c.live);
            EXPECT_EQ(p.within_unit, (c.promise & unit) != 0 && c.live != 0);
            EXPECT_EQ(p.bounded, c.promise != 0 && c.live != 0);
        }
    pool.reset();
    EXPECT_EQ(pool.read_published({0}).live, 0u) << "an earlier sub-block's block";
    EXPECT_FALSE(pool.read_published({0}).within_unit) << "an earlier sub-block's promise";
    EXPECT_FALSE(pool.read_published({0}).bounded) << "an earlier sub-block's promise";
}

// The loops' one look-up per socket answers what the single accessors answer, in every state a
// socket passes through: fresh, published (with a mask and a repeat record, or with no lanes),
// of an earlier sub-block, kept through an overwrite clear, written over by a region's other
// socket, cleared. The look-up that copies the shape count by count answers the same, and so
// do those that take less of the record, of what they take.
TEST(BufferPool, OneLookUpAnswersAsTheSingleAccessorsDo) {
    auto pool =
        pool_of(SubBlockPreset::Samples64, 14 * 64,
                {SocketStorage::at({1, 4, 1}, 0), SocketStorage::at({2, 2, 1}, 0), SocketStorage::at({1, 4, 1}, 4 * 64),
                 SocketStorage::at({2, 1, 3}, 8 * 64), SocketStorage::inactive()});
    const auto check = [&](const char* state) {
        for (std::uint32_t i = 0; i < 4; ++i) {
            const rail::RailSocket s{i};
            const auto p = pool.read_published(s);
            EXPECT_EQ(p.live, pool.read_socket_live(s)) << state << ", socket " << i;
            EXPECT_EQ(p.samples, pool.read(s).data()) << state << ", socket " << i;
            EXPECT_EQ(p.shape, pool.read_shape(s)) << state << ", socket " << i;
            const auto counts = pool.read_published<true>(s);
            EXPECT_EQ(counts.shape, p.shape) << state << ", socket " << i;
            EXPECT_EQ(std::tie(counts.samples, counts.live, counts.lanes, counts.sounding, counts.repeats_from,
                               counts.within_unit, counts.sounding_high, counts.bounded),
                      std::tie(p.samples, p.live, p.lanes, p.sounding, p.repeats_from, p.within_unit, p.sounding_high,
                               p.bounded))
                << state << ", socket " << i;
            // The look-ups that take less answer what they take as the whole one does, and leave
            // what they do not take at its default.
            using Take = BufferPool::Take;
            const auto low = pool.read_published<false, Take::Low>(s);
            const auto repeats_only = pool.read_published<true, Take::Repeats>(s);
            const auto count = pool.read_published<false, Take::Count>(s);
            for (const auto& [form, q] :
                 {std::pair{"Low", low}, std::pair{"Repeats", repeats_only}, std::pair{"Count", count}}) {
                EXPECT_EQ(std::tie(q.samples, q.shape, q.live, q.lanes, q.within_unit, q.bounded),
                          std::tie(p.samples, p.shape, p.live, p.lanes, p.within_unit, p.bounded))
                    << state << ", socket " << i << ", " << form;
                EXPECT_EQ(q.sounding_high, stream::ALL_VOICES) << state << ", socket " << i << ", " << form;
            }
            EXPECT_EQ(std::pair(low.sounding, low.repeats_from), std::pair(p.sounding, p.repeats_from))
                << state << ", socket " << i;
            EXPECT_EQ(std::pair(repeats_only.sounding, repeats_only.repeats_from),
                      std::pair(stream::ALL_VOICES, p.repeats_from))
                << state << ", socket " << i;
            EXPECT_EQ(std::pair(count.sounding, count.repeats_from),
                      std::pair(stream::ALL_VOICES, std::uint16_t{0xFFFF}))
                << state << ", socket " << i;
            if (p.live != 0) {
                EXPECT_EQ(p.lanes, pool.read_shape(s).lanes()) << state << ", socket " << i;
                EXPECT_EQ(p.sounding, pool.read_socket_sounding(s)) << state << ", socket " << i;
                EXPECT_EQ(p.sounding_high, pool.read_socket_sounding_high(s)) << state << ", socket " << i;
                const std::size_t repeats = p.repeats_from == 0xFFFF ? static_cast<std::size_t>(-1) : p.repeats_from;
                EXPECT_EQ(repeats, pool.read_socket_repeats_from(s)) << state << ", socket " << i;
            }
            for (const std::uint64_t stride : {2u, 4u}) {
                const auto kept = pool.write_block<true>(s, stride);
                const auto plain = pool.write_block<false>(s, stride);
                EXPECT_EQ(kept.samples, pool.write(s).data()) << state << ", socket " << i;
                EXPECT_EQ(kept.len, pool.write(s).size()) << state << ", socket " << i;
                EXPECT_EQ(kept.held, pool.held(s)) << state << ", socket " << i;
                EXPECT_EQ(kept.kept_repeats_from, pool.kept_repeats_from(s, stride)) << state << ", socket " << i;
                EXPECT_EQ(plain.kept_repeats_from, 0xFFFF) << state << ", socket " << i;
            }
        }
    };
    check("fresh");
    pool.publish_socket({0}, 3, 4, 0b101, 2);
    pool.publish_socket({2}, 0, 4);
    pool.publish_socket({3}, 6, 6, 0b1, 5, 0b10);
    check("published");
    pool.reset();
    check("an earlier sub-block");
    pool.clear_for_overwrite({0}, 4);
    check("kept through an overwrite clear");
    pool.publish_socket({1}, 4, 4, stream::ALL_VOICES, 1);
    check("written over by the region's other socket");
    pool.zero_socket({1});
    check("cleared");
    EXPECT_EQ(pool.read_published({4}).live, 0u) << "an inactive socket reads as unpublished";
    EXPECT_FATAL((void)pool.write_block<false>({4}, 1), "sample access to an inactive socket");
}

// A publication through the socket `write_block` handed out leaves the pool as the plain
// publication does: the flags, the region's record, what a reader and the next writer see, and
// the samples a clearing publication makes +0. Two pools take the same blocks, one publishing
// each way, block after block, so every case starts from what the one before left.
TEST(BufferPool, APublicationThroughItsWritingIsThePlainOne) {
    const std::vector<SocketStorage> sockets{SocketStorage::at({1, 4, 1}, 0), SocketStorage::at({2, 2, 1}, 0),
                                             SocketStorage::at({1, 2, 2}, 4 * 64)};
    auto plain = pool_of(SubBlockPreset::Samples64, 8 * 64, sockets);
    auto through = pool_of(SubBlockPreset::Samples64, 8 * 64, sockets);
    struct Case {
        std::uint32_t socket;
        std::uint32_t word;
        std::uint64_t stride;
        stream::VoiceMask sounding;
        std::uint16_t repeats_from;
        bool next_block;
    };
    const std::uint32_t unit = static_cast<std::uint32_t>(buffer::kLiveWithinUnit);
    const Case cases[] = {
        {0, 4, 4, stream::ALL_VOICES, 0xFFFF, false},  // every lane
        {0, 2, 4, 0b01, 3, true},                      // fewer lanes than the block before: cleared
        {0, 2 | unit, 4, 0b10, 1, true},               // with the range promise
        {0, 0, 4, stream::ALL_VOICES, 0xFFFF, true},   // nothing published
        {1, 3, 4, 0b11, 0, true},                      // the region's other socket, stereo voices
        {1, 1, 2, 0b1, 2, true},                       // a narrower stride
        {2, 4, 4, 0b11, 5, true},                      // unison copies: no voice mask kept
        {2, 1 | unit, 4, 0b0, 0, false},               // fewer lanes within the same sub-block
    };
    for (const Case& c : cases) {
        const rail::RailSocket s{c.socket};
        if (c.next_block) {
            plain.reset();
            through.reset();
        }
        for (BufferPool* pool : {&plain, &through}) {
            const auto block = pool->write(s);
            for (std::size_t k = 0; k < block.size(); ++k) block[k] = 1.0f + static_cast<float>(k);
        }
        plain.publish_socket_word(s, c.word, c.stride, c.sounding, c.repeats_from);
        const auto writing = through.write_block<true>(s, c.stride);
        through.publish_written(writing.target, c.word, c.stride, c.sounding, c.repeats_from);
        const auto at = [&](std::uint32_t i) {
            return "case socket " + std::to_string(c.socket) + " word " + std::to_string(c.word) + ", socket " +
                   std::to_string(i);
        };
        for (std::uint32_t i = 0; i < sockets.size(); ++i) {
            const rail::RailSocket t{i};
            const auto a = plain.read_published(t);
            const auto b = through.read_published(t);
            EXPECT_EQ(a.live, b.live) << at(i);
            EXPECT_EQ(a.lanes, b.lanes) << at(i);
            EXPECT_EQ(a.sounding, b.sounding) << at(i);
            EXPECT_EQ(a.repeats_from, b.repeats_from) << at(i);
            EXPECT_EQ(a.within_unit, b.within_unit) << at(i);
            EXPECT_EQ(plain.filled(t), through.filled(t)) << at(i);
            EXPECT_EQ(plain.held(t), through.held(t)) << at(i);
            EXPECT_EQ(plain.kept_repeats_from(t, c.stride), through.kept_repeats_from(t, c.stride)) << at(i);
            const auto& ra = plain.region_fill(t);
            const auto& rb = through.region_fill(t);
            EXPECT_EQ(ra.at, rb.at) << at(i);
            EXPECT_EQ(ra.stride, rb.stride) << at(i);
            EXPECT_EQ(ra.lanes, rb.lanes) << at(i);
            EXPECT_EQ(ra.sounding, rb.sounding) << at(i);
            EXPECT_EQ(ra.voice_lanes, rb.voice_lanes) << at(i);
            EXPECT_EQ(ra.writer, rb.writer) << at(i);
            const auto sa = plain.read(t);
            const auto sb = through.read(t);
            EXPECT_TRUE(std::equal(sa.begin(), sa.end(), sb.begin(), sb.end())) << at(i);
        }
    }
    EXPECT_FATAL(through.publish_written(BufferPool::Written{}, 1, 1, stream::ALL_VOICES, 0xFFFF),
                 "a publication follows its socket's write_block");
    const auto writing = through.write_block<false>({0}, 4);
    EXPECT_FATAL(through.publish_written(writing.target, 1, 5, stream::ALL_VOICES, 0xFFFF),
                 "assertion failed: stride > 0 && N * stride <= size");
}

// A whole set of sockets taken kept in one pass answers as `take_kept` of each one does: kept
// where every socket keeps its block and is long enough, standing where every record stands too
// and every socket names the same lanes filled (socket 0 asked with the further word given, the
// others with every voice), and the same socket, record and `live` word for each. Asked of every subset of the sockets,
// at a length on either side of each block's, after every step of a pool's life.
void expect_kept_set_agrees(BufferPool& pool, const std::string& what, std::uint64_t stride, stream::VoiceMask sounding,
                            std::uint16_t repeats_from, stream::VoiceMask high) {
    constexpr std::size_t kCount = 3;
    std::array<std::optional<rail::RailSocket>, kCount> sockets;
    // Each socket asked with a mask of its own, one of them the publications' own.
    const std::array<stream::VoiceMask, kCount> masks{sounding, sounding, 0b01};
    std::vector<std::size_t> lengths{0};
    for (std::uint32_t i = 0; i < kCount; ++i) {
        sockets[i] = rail::RailSocket{i};
        const std::size_t len = pool.write(rail::RailSocket{i}).size();
        lengths.insert(lengths.end(), {len, len + 1});
    }
    for (std::uint64_t wired = 1; wired < (1u << kCount); ++wired)
        for (const std::size_t min_len : lengths)
            for (const stream::VoiceMask by_voice : {stream::VoiceMask{0}, stream::ALL_VOICES}) {
                const auto at = [&] {
                    return what + ", sockets " + std::to_string(wired) + ", length " + std::to_string(min_len) +
                           (by_voice == 0 ? "" : ", every voice");
                };
                std::array<BufferPool::Written, kCount> targets{};
                std::array<std::uint16_t, kCount> kept{};
                std::array<std::atomic<std::uint64_t>*, kCount> words{};
                const auto set = pool.take_kept_set(sockets, wired, stride, min_len, masks, by_voice, repeats_from,
                                                    high, targets, kept, words);
                bool all_kept = true;
                bool all_stand = true;
                std::optional<std::uint64_t> filled;
                for (std::size_t o = 0; o < kCount; ++o) {
                    if (((wired >> o) & 1) == 0) continue;
                    const auto one = pool.take_kept(*sockets[o], stride, masks[o] | by_voice, repeats_from,
                                                    o == 0 ? high : stream::ALL_VOICES);
                    all_kept = all_kept && one.kept_repeats_from != 0xFFFF && one.len >= min_len;
                    if (!filled) filled = one.filled;
                    all_stand = all_stand && one.live != nullptr && one.filled == *filled;
                    EXPECT_EQ(targets[o].socket, one.target.socket) << at();
                    EXPECT_EQ(targets[o].entry, one.target.entry) << at();
                    if (one.kept_repeats_from != 0xFFFF) {
                        EXPECT_EQ(kept[o], one.kept_repeats_from) << at();
                    }
                    if (one.live != nullptr) {
                        EXPECT_EQ(words[o], one.live) << at();
                    }
                }
                EXPECT_EQ(set.kept, all_kept) << at();
                if (set.kept) {
                    EXPECT_EQ(set.stand, all_stand) << at();
                }
                if (set.stand) {
                    EXPECT_EQ(set.filled, *filled) << at();
                }
            }
}

// A kept block's publication leaves the pool as the plain publication does, whether it finds
// the records standing and stores the stamp alone or publishes in full, and so does a block
// found standing before it is written and published through its flag record, and a written
// block's publication, which stores the stamp alone wherever the records stand, with no repeat
// record too: the same blocks, clears and maintenance go to four pools, one publishing each way,
// so every step starts from what the one before left, and after each the four agree in every
// record and sample. A block is found standing where the step before left it as the step
// publishes it with a repeat record.
TEST(BufferPool, AKeptPublicationIsThePlainOne) {
    // Sockets 0 and 1 share a region; socket 2 has unison copies, and no voice mask kept.
    const std::vector<SocketStorage> sockets{SocketStorage::at({1, 4, 1}, 0), SocketStorage::at({2, 2, 1}, 0),
                                             SocketStorage::at({1, 2, 2}, 4 * 64)};
    auto plain = pool_of(SubBlockPreset::Samples64, 8 * 64, sockets);
    auto kept = pool_of(SubBlockPreset::Samples64, 8 * 64, sockets);
    auto standing = pool_of(SubBlockPreset::Samples64, 8 * 64, sockets);
    auto written = pool_of(SubBlockPreset::Samples64, 8 * 64, sockets);
    enum class Do : std::uint8_t { Publish, ClearForOverwrite, Zero, Reshape, Grow };
    struct Step {
        const char* what;
        Do action;
        std::uint32_t socket;
        std::uint32_t word = 0;
        std::uint64_t stride = 4;
        stream::VoiceMask sounding = stream::ALL_VOICES;
        std::uint16_t repeats_from = 1;
        stream::VoiceMask sounding_high = stream::ALL_VOICES;
        bool stands = false;
    };
    constexpr auto all = stream::ALL_VOICES;
    const std::uint32_t unit = static_cast<std::uint32_t>(buffer::kLiveWithinUnit);
    const Step steps[] = {
        {"a fresh socket", Do::Publish, 0, 4},
        {"the same block again", Do::Publish, 0, 4, 4, all, 1, all, true},
        {"no repeat record", Do::Publish, 0, 4, 4, all, 0xFFFF},
        {"no repeat record again", Do::Publish, 0, 4, 4, all, 0xFFFF},
        {"a repeat record after none", Do::Publish, 0, 4, 4, all, 1},
        {"again through a clear for overwriting", Do::ClearForOverwrite, 0, 0},
        {"the block after that clear", Do::Publish, 0, 4, 4, all, 1, all, true},
        {"with the range promise", Do::Publish, 0, 4 | unit, 4, all, 1, all, true},
        {"another repeat record", Do::Publish, 0, 4, 4, stream::ALL_VOICES, 2},
        {"fewer lanes: cleared", Do::Publish, 0, 2, 4, stream::ALL_VOICES, 2},
        {"a voice mask", Do::Publish, 0, 2, 4, 0b01, 2},
        {"the same voice mask again", Do::Publish, 0, 2, 4, 0b01, 2, all, true},
        {"a further word", Do::Publish, 0, 2, 4, 0b01, 2, 0b110},
        {"the same further word again", Do::Publish, 0, 2, 4, 0b01, 2, 0b110, true},
        {"the further word alone changed", Do::Publish, 0, 2, 4, 0b01, 2, 0b100},
        {"the further word left unset", Do::Publish, 0, 2, 4, 0b01, 2},
        {"every voice again", Do::Publish, 0, 2, 4, stream::ALL_VOICES, 2},
        {"another stride", Do::Publish, 0, 2, 2, stream::ALL_VOICES, 2},
        {"nothing published", Do::Publish, 0, 0, 2, stream::ALL_VOICES, 2},
        {"after an empty block", Do::Publish, 0, 2, 2, stream::ALL_VOICES, 2},
        {"the region's other socket", Do::Publish, 1, 4},
        {"back to the first after the other", Do::Publish, 0, 4},
        {"a clear for the other socket", Do::Zero, 1},
        {"the first after that clear", Do::Publish, 0, 4},
        {"a clear of the first", Do::Zero, 0},
        {"the first's block as before that clear", Do::Publish, 0, 4},
        {"the same once more", Do::Publish, 0, 4, 4, all, 1, all, true},
        {"unison copies", Do::Publish, 2, 4, 4, 0b10},
        {"unison copies again", Do::Publish, 2, 4, 4, 0b10, 1, all, true},
        {"a socket reshaped in place, its voices two lanes wide", Do::Reshape, 0},
        {"after the reshape", Do::Publish, 0, 4},
        {"again under the new shape", Do::Publish, 0, 4, 4, all, 1, all, true},
        {"more sockets made", Do::Grow, 4},
        {"after they were made", Do::Publish, 2, 4, 4, 0b10},
    };
    for (const Step& step : steps) {
        const rail::RailSocket s{step.socket};
        for (BufferPool* pool : {&plain, &kept, &standing, &written}) {
            switch (step.action) {
                case Do::Publish: {
                    pool->reset();
                    const auto block = pool->write(s);
                    for (std::size_t k = 0; k < block.size(); ++k) block[k] = 1.0f + static_cast<float>(k % 4);
                    break;
                }
                case Do::ClearForOverwrite: pool->clear_for_overwrite(s, step.stride); break;
                case Do::Zero: pool->zero_socket(s); break;
                case Do::Reshape: pool->set_shape(s, {2, 2, 1}); break;
                case Do::Grow: pool->ensure_capacity(step.socket); break;
            }
        }
        if (step.action == Do::Publish) {
            plain.publish_socket_word(s, step.word, step.stride, step.sounding, step.repeats_from, step.sounding_high);
            const auto writing = kept.write_block<true>(s, step.stride);
            kept.publish_kept(writing.target, writing.kept_repeats_from, step.word, step.stride, step.sounding,
                              step.repeats_from, step.sounding_high);
            EXPECT_EQ(plain.read_published(s).sounding_high, step.sounding_high) << step.what;
            const auto found = standing.standing_block(s, step.stride, step.word, step.sounding, step.repeats_from,
                                                       step.sounding_high);
            EXPECT_EQ(found.live != nullptr, step.stands) << step.what;
            if (found.live != nullptr) {
                EXPECT_EQ(found.samples, standing.write(s).data()) << step.what;
                standing.publish_standing(found, step.word);
            } else {
                const auto w = standing.write_block<true>(s, step.stride);
                standing.publish_kept(w.target, w.kept_repeats_from, step.word, step.stride, step.sounding,
                                      step.repeats_from, step.sounding_high);
            }
            const auto w = written.write_block<false>(s, step.stride);
            written.publish_written(w.target, step.word, step.stride, step.sounding, step.repeats_from,
                                    step.sounding_high);
        }
        expect_kept_set_agrees(kept, step.what, step.stride, step.sounding, step.repeats_from, step.sounding_high);
        for (std::uint32_t i = 0; i < plain.socket_count(); ++i) {
            for (const BufferPool* other : {&kept, &standing, &written}) {
                const rail::RailSocket t{i};
                const auto at = [&] {
                    return std::string(step.what) + ", socket " + std::to_string(i) +
                           (other == &kept       ? ", kept"
                            : other == &standing ? ", found standing"
                                                 : ", written");
                };
                const auto a = plain.read_published(t);
                const auto b = other->read_published(t);
                EXPECT_EQ(a.live, b.live) << at();
                EXPECT_EQ(a.sounding, b.sounding) << at();
                EXPECT_EQ(a.sounding_high, b.sounding_high) << at();
                EXPECT_EQ(a.repeats_from, b.repeats_from) << at();
                EXPECT_EQ(a.within_unit, b.within_unit) << at();
                EXPECT_EQ(plain.filled(t), other->filled(t)) << at();
                EXPECT_EQ(plain.held(t), other->held(t)) << at();
                EXPECT_EQ(plain.held_high(t), other->held_high(t)) << at();
                const auto& ra = plain.region_fill(t);
                const auto& rb = other->region_fill(t);
                EXPECT_EQ(ra.at, rb.at) << at();
                EXPECT_EQ(ra.stride, rb.stride) << at();
                EXPECT_EQ(ra.lanes, rb.lanes) << at();
                EXPECT_EQ(ra.sounding, rb.sounding) << at();
                EXPECT_EQ(ra.sounding_high, rb.sounding_high) << at();
                EXPECT_EQ(ra.voice_lanes, rb.voice_lanes) << at();
                EXPECT_EQ(ra.writer, rb.writer) << at();
                const auto sa = plain.read(t);
                const auto sb = other->read(t);
                EXPECT_TRUE(std::equal(sa.begin(), sa.end(), sb.begin(), sb.end())) << at();
            }
        }
    }
    EXPECT_FATAL(kept.publish_kept(BufferPool::Written{}, 1, 1, 1, stream::ALL_VOICES, 1),
                 "a publication follows its socket's write_block");
}

// A whole-block writer's clear, and its look for the block it kept, take a region that names the
// socket its writer at the same stride as holding the socket's own last block, with nothing left
// to record: that holds only while the region's record stands as the socket's publication of a
// live count left it, at the socket's offset, its lanes the socket's `filled` and not 0. Every
// publication, clear and piece of maintenance below keeps that, for every socket after every step.
TEST(BufferPool, ARegionNamesItsWriterOnlyAsThatWritersPublicationLeftIt) {
    // Sockets 0 and 1 share a region; socket 2 has one of its own.
    auto pool = pool_of(
        SubBlockPreset::Samples64, 8 * 64,
        {SocketStorage::at({1, 4, 1}, 0), SocketStorage::at({2, 2, 1}, 0), SocketStorage::at({1, 2, 2}, 4 * 64)});
    enum class Do : std::uint8_t { Publish, ClearForOverwrite, Zero, Reshape, Grow, Compact };
    struct Step {
        const char* what;
        Do action;
        std::uint32_t socket = 0;
        std::uint16_t live = 0;
        std::uint64_t stride = 4;
        stream::VoiceMask sounding = stream::ALL_VOICES;
    };
    const Step steps[] = {
        {"a first block", Do::Publish, 0, 4},
        {"its clear at its stride", Do::ClearForOverwrite, 0},
        {"fewer lanes", Do::Publish, 0, 2},
        {"its clear at another stride", Do::ClearForOverwrite, 0, 0, 2},
        {"a block at that stride", Do::Publish, 0, 2, 2},
        {"nothing published", Do::Publish, 0, 0, 2},
        {"a block after the empty one", Do::Publish, 0, 3, 4, 0b001},
        {"the region's other socket", Do::Publish, 1, 4},
        {"the first one's clear after the other", Do::ClearForOverwrite, 0},
        {"the first again", Do::Publish, 0, 4},
        {"a clear of the other socket", Do::Zero, 1},
        {"a socket of a region of its own", Do::Publish, 2, 4, 4, 0b10},
        {"its plain clear", Do::Zero, 2},
        {"that socket again", Do::Publish, 2, 4, 4, 0b10},
        {"the first reshaped in place", Do::Reshape, 0},
        {"a block under the new shape", Do::Publish, 0, 4},
        {"more sockets made", Do::Grow, 4},
        {"a block after they were made", Do::Publish, 0, 4},
        {"the arena compacted", Do::Compact},
        {"a block in the compacted arena", Do::Publish, 2, 4},
        {"and its clear", Do::ClearForOverwrite, 2},
    };
    // Whether any step left a region naming its writer at all, without which nothing was shown.
    bool named = false;
    // Whether a site's one-word test found a socket owning its region at some stride: the task
    // loop passes over such a clear, so it must answer as the region's fields do, and never for
    // another socket of the region or another stride.
    bool owned = false;
    for (const Step& step : steps) {
        const rail::RailSocket s{step.socket};
        pool.reset();
        switch (step.action) {
            case Do::Publish: {
                const auto block = pool.write(s);
                std::fill(block.begin(), block.end(), 1.0f);
                pool.publish_socket(s, step.live, step.stride, step.sounding);
                break;
            }
            case Do::ClearForOverwrite: pool.clear_for_overwrite(s, step.stride); break;
            case Do::Zero: pool.zero_socket(s); break;
            case Do::Reshape: pool.set_shape(s, {2, 2, 1}); break;
            case Do::Grow: pool.ensure_capacity(step.socket); break;
            case Do::Compact: pool.compact(); break;
        }
        for (std::uint32_t i = 0; i < pool.socket_count(); ++i) {
            const rail::RailSocket t{i};
            const auto& r = pool.region_fill(t);
            if (r.writer != i) continue;
            named = true;
            const auto at = [&] { return std::string(step.what) + ", socket " + std::to_string(i); };
            EXPECT_EQ(r.at, pool.socket(t).offset) << at();
            EXPECT_NE(r.lanes, 0u) << at();
            EXPECT_EQ(pool.filled(t), r.lanes) << at();
        }
        const BufferPool::ClearTables tables = pool.clear_tables();
        for (std::uint32_t i = 0; i < pool.socket_count(); ++i) {
            if (!pool.socket({i}).active) continue;
            const auto& r = pool.region_fill({i});
            for (const std::uint32_t stride : {1u, 2u, 4u}) {
                const BufferPool::ClearSite site = BufferPool::clear_site(tables, {i}, stride);
                EXPECT_EQ(site.stride, stride);
                const bool owns = r.writer == i && r.stride == stride;
                owned = owned || owns;
                EXPECT_EQ(BufferPool::owns_site(site), owns)
                    << step.what << ", socket " << i << " at stride " << stride << " (region of socket " << r.writer
                    << " at stride " << r.stride << ")";
            }
        }
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(owned);
}

// Sockets whose blocks overlap without sharing an offset share a region all the same: a clear
// of the inner one clears the outer one's samples on it.
TEST(BufferPool, OverlappingSocketsShareARegionAndMaintenanceGivesFreshOnes) {
    auto pool = pool_of(SubBlockPreset::Samples64, 5 * 64,
                        {SocketStorage::at({1, 2, 1}, 0), SocketStorage::at({}, 64), SocketStorage::at({}, 4 * 64)});
    EXPECT_EQ(pool.socket({0}).region, pool.socket({1}).region);
    EXPECT_NE(pool.socket({0}).region, pool.socket({2}).region);
    auto outer = pool.write({0});
    std::fill(outer.begin(), outer.end(), 2.0f);
    pool.publish_socket({0}, 2, 2);
    pool.zero_socket({1});
    const auto inner = pool.read({1});
    EXPECT_TRUE(std::all_of(inner.begin(), inner.end(), [](float x) { return x == 0.0f; }));

    // Compacting moves every socket to a region of its own holding its whole block.
    pool.write({1})[7] = 4.0f;
    pool.write({2})[7] = 6.0f;
    pool.compact();
    EXPECT_NE(pool.socket({0}).region, pool.socket({1}).region);
    EXPECT_EQ(pool.region_fill({1}).lanes, 1u);
    pool.zero_socket({1});
    EXPECT_EQ(pool.read({1})[7], 0.0f);
    EXPECT_EQ(pool.read({2})[7], 6.0f);

    // A socket grown moves to a fresh region, which has nothing to clear, and leaves its old one.
    pool.set_shape({2}, {1, 2, 1});
    EXPECT_EQ(pool.region_fill({2}).lanes, 0u);
    EXPECT_NE(pool.socket({2}).region, pool.socket({1}).region);
}

TEST(BufferPool, ResetSilencesEverySocketAndInactiveSocketsAreFatal) {
    auto pool = pool_of(SubBlockPreset::Samples64, 128,
                        {SocketStorage::at({}, 0), SocketStorage::at({}, 64), SocketStorage::inactive()});
    pool.publish_socket({0}, 1, 1);
    pool.publish_socket({1}, 1, 1);
    pool.mark_ready({0});
    pool.reset();
    EXPECT_EQ(pool.read_socket_live({0}), 0u);
    EXPECT_EQ(pool.read_socket_live({1}), 0u);
    int polls = 0;
    EXPECT_EQ(pool.wait_ready({0}, [&] { return ++polls < 3 ? 0 : 1; }), buffer::WaitOutcome::Stopped);
    pool.mark_ready({0});
    EXPECT_EQ(pool.wait_ready({0}, [] { return 2; }), buffer::WaitOutcome::Ready);
    EXPECT_FATAL(pool.write({2}), "sample access to an inactive socket");
    EXPECT_FATAL((void)pool.read({2}), "sample access to an inactive socket");
    EXPECT_FATAL((void)pool.read_shape({2}), "sample access to an inactive socket");
    EXPECT_FATAL(pool.zero_socket({2}), "sample access to an inactive socket");
}

// A reader that parks on a socket wakes when the writer marks it in this sub-block, not for a
// mark of the last one; a park with nothing marked ends with its slice.
TEST(BufferPool, AParkedReaderWakesAtTheMarkOfItsSubBlock) {
    auto pool = pool_of(SubBlockPreset::Samples64, 128, {SocketStorage::at({}, 0), SocketStorage::at({}, 64)});
    pool.mark_ready({0});
    pool.reset();
    EXPECT_FALSE(pool.is_ready({0}));
    EXPECT_FALSE(pool.park_until_ready({0}, std::chrono::milliseconds(2)));
    pool.mark_ready({1});
    EXPECT_TRUE(pool.park_until_ready({1}, std::chrono::milliseconds(2)));

    std::atomic<bool> woke{false};
    std::thread reader([&] {
        // Slices far longer than the test: only the mark can end them in time.
        while (!pool.park_until_ready({0}, std::chrono::seconds(30))) {}
        woke.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(woke.load());
    const auto marked = std::chrono::steady_clock::now();
    pool.mark_ready({0});
    reader.join();
    EXPECT_TRUE(woke.load());
    EXPECT_LT(std::chrono::steady_clock::now() - marked, std::chrono::seconds(10));
}

TEST(BufferPool, FlagsOfAnEarlierSubBlockNeverReadAsCurrentAcrossTheNumbersWrap) {
    // Socket 0 was published and marked in sub-block 1, nearly a whole turn of the number ago.
    auto st = BufferStorage::for_preset(SubBlockPreset::Samples64, 128,
                                        {SocketStorage::at({}, 0), SocketStorage::at({}, 64)});
    st.flags[0].live.store((std::uint64_t{1} << 32) | 1);
    st.flags[0].ready.store(1);
    st.sub_block = 0xFFFFFFFEu;
    auto pool = BufferPool::for_preset(SubBlockPreset::Samples64);
    pool.exchange(st);
    const auto unready = [&](rail::RailSocket s) {
        return pool.wait_ready(s, [] { return 1; }) == buffer::WaitOutcome::Stopped;
    };
    const auto silent = [&] {
        for (std::uint64_t s = 0; s < 2; ++s) {
            EXPECT_EQ(pool.read_socket_live({s}), 0u) << "socket " << s << ", sub-block " << pool.sub_block();
            EXPECT_TRUE(unready({s})) << "socket " << s << ", sub-block " << pool.sub_block();
        }
    };
    silent();
    pool.publish_socket({1}, 1, 1);
    pool.mark_ready({1});
    EXPECT_EQ(pool.read_socket_live({1}), 1u);
    EXPECT_FALSE(unready({1}));
    // The last number before the wrap, the wrap, and the numbers the stale stamps hold.
    for (int k = 0; k < 3; ++k) {
        pool.reset();
        EXPECT_NE(pool.sub_block(), 0u) << "fresh records carry 0";
        silent();
    }
    pool.publish_socket({0}, 1, 1);
    pool.mark_ready({0});
    EXPECT_EQ(pool.read_socket_live({0}), 1u);
    EXPECT_FALSE(unready({0}));
    EXPECT_TRUE(unready({1}));
}

TEST(BufferPool, MixdownSumsMonoAndSplitsStereoLanes) {
    struct Case {
        StreamShape shape;
        float left;
        float right;
    };
    // Lane j of every frame holds 2^j.
    const Case cases[] = {
        {{1, 3, 1}, 1 + 2 + 4, 1 + 2 + 4},
        {{0, 3, 1}, 1, 1},  // a zero count makes one lane
        {{2, 2, 1}, 1 + 4, 2 + 8},
    };
    for (const auto& c : cases) {
        const std::uint64_t w = c.shape.lanes();
        auto pool = pool_of(SubBlockPreset::Samples64, w * 64, {SocketStorage::at(c.shape, 0)});
        auto b = pool.write({0});
        for (std::size_t f = 0; f < 64; ++f)
            for (std::size_t j = 0; j < w; ++j) b[f * w + j] = static_cast<float>(1u << j);
        std::vector<float> out(128, -1.0f);
        pool.mixdown_stereo({0}, out);
        EXPECT_EQ(out[0], 0.0f) << "an unpublished output mixes to silence";
        pool.publish_socket({0}, static_cast<std::uint16_t>(w), w);
        pool.mixdown_stereo({0}, out);
        for (std::size_t f = 0; f < 64; ++f) {
            EXPECT_EQ(out[2 * f], c.left);
            EXPECT_EQ(out[2 * f + 1], c.right);
        }
        std::vector<float> short_out(127);
        EXPECT_FATAL(pool.mixdown_stereo({0}, short_out), "mixdown output holds the installed sub-block");
    }
}

// Every shape mixes as lane sums started from +0, to the bit: a -0 lane comes out +0, NaN and
// infinities pass through, whichever path the shape takes.
TEST(BufferPool, MixdownOfEveryShapeMatchesTheLaneSumsBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {-0.0f, 0.0f, 1.5f, -inf, inf, nan, -2.25f, 3.0e-39f, -0.0f};
    const StreamShape shapes[] = {{1, 1, 1}, {2, 1, 1}, {0, 1, 1}, {1, 3, 1}, {2, 2, 1}, {2, 1, 2}, {1, 1, 2}};
    for (const StreamShape shape : shapes) {
        const std::uint64_t w = shape.lanes();
        const bool mono = shape.spatial <= 1;
        auto pool = pool_of(SubBlockPreset::Samples64, w * 64, {SocketStorage::at(shape, 0)});
        auto b = pool.write({0});
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = values[(i * 5 + i / 7) % std::size(values)];
        pool.publish_socket({0}, static_cast<std::uint16_t>(w), w);
        std::vector<float> out(128, -1.0f);
        pool.mixdown_stereo({0}, out);
        for (std::size_t f = 0; f < 64; ++f) {
            float left = 0.0f;
            float right = 0.0f;
            for (std::size_t j = 0; j < w; ++j) (mono || j % 2 == 0 ? left : right) += b[f * w + j];
            if (mono) right = left;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(out[2 * f]), std::bit_cast<std::uint32_t>(left))
                << "lanes " << w << " frame " << f;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(out[2 * f + 1]), std::bit_cast<std::uint32_t>(right))
                << "lanes " << w << " frame " << f;
        }
    }
}

TEST(BufferPool, MaintenanceGrowsMovesAndCompacts) {
    auto pool = BufferPool::for_preset(SubBlockPreset::Samples128);
    EXPECT_FATAL((void)pool.write({0}), "a socket index lies within the pool's sockets");
    pool.ensure_capacity(3);
    ASSERT_EQ(pool.socket_count(), 3u);
    // The look-ups follow the grown table.
    EXPECT_FATAL((void)pool.write({3}), "a socket index lies within the pool's sockets");
    EXPECT_EQ(pool.write({2}).size(), 128u);
    EXPECT_EQ(pool.arena_len(), 384u);
    for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(pool.socket({i}).offset, i * 128);

    pool.publish_socket({1}, 1, 1);
    pool.set_shape({1}, {1, 3, 1});  // larger: a fresh block at the end
    EXPECT_EQ(pool.socket({1}).offset, 384u);
    EXPECT_EQ(pool.arena_len(), 384u + 384u);
    EXPECT_EQ(pool.filled({1}), 0u);
    // The block a writer and a reader are given follows the new shape.
    EXPECT_EQ(pool.write({1}).size(), 3u * 128u);
    pool.write({1})[5] = 7.0f;
    pool.publish_socket({1}, 3, 3);
    pool.set_shape({1}, {1, 2, 1});  // smaller: stays, filled limited
    EXPECT_EQ(pool.socket({1}).offset, 384u);
    EXPECT_EQ(pool.filled({1}), 2u);
    EXPECT_EQ(pool.read({1}).size(), 2u * 128u);

    pool.compact();
    EXPECT_EQ(pool.arena_len(), 128u + 256u + 128u);
    EXPECT_EQ(pool.socket({1}).offset, 128u);
    EXPECT_EQ(pool.socket({2}).offset, 384u);
    EXPECT_EQ(pool.read({1})[5], 7.0f);
    const auto before = pool.memory_usage();
    pool.compact();
    EXPECT_EQ(pool.arena_len(), 512u);
    EXPECT_EQ(pool.memory_usage().arena_bytes, before.arena_bytes);
    EXPECT_EQ(before.sockets, 3u);
    EXPECT_EQ(before.arena_bytes, 512u * 4);
}
}  // namespace

// A reader whose block was a fixed point is skipped while its inputs stand: the change stamp must
// advance with every publication or clear that may change what a reader takes of the socket, and
// only those that leave all of it as it was may keep it.
TEST(BufferPool, TheChangeStampAdvancesWithWhatAReaderMayTakeAndNothingElse) {
    auto pool = pool_of(SubBlockPreset::Samples64, 8 * 64,
                        {SocketStorage::at({1, 4, 1}, 0), SocketStorage::at({1, 4, 1}, 4 * 64)});
    const rail::RailSocket s{0};
    enum class Do : std::uint8_t { Plain, Standing, Kept, KeptRows, Written, WrittenRows, Zero };
    struct Step {
        const char* what;
        Do action;
        std::uint32_t word = 4;
        std::uint16_t repeats_from = 1;
        bool advances = true;
    };
    const std::uint32_t unit = static_cast<std::uint32_t>(buffer::kLiveWithinUnit);
    const Step steps[] = {
        {"a first publication", Do::Plain},
        {"the same block standing", Do::Standing, 4, 1, false},
        {"standing with another range promise", Do::Standing, 4 | unit, 1, true},
        {"standing with that promise again", Do::Standing, 4 | unit, 1, false},
        {"a kept block whose writer may have written rows", Do::Kept, 4 | unit},
        {"a kept block of rows the writer kept", Do::KeptRows, 4 | unit, 1, false},
        {"kept rows under another promise", Do::KeptRows, 4, 1, true},
        {"kept rows of another repeat record", Do::KeptRows, 4, 2, true},
        {"a written block, records standing", Do::Written, 4, 2},
        {"written rows kept, records standing", Do::WrittenRows, 4, 2, false},
        {"written rows kept, fewer lanes", Do::WrittenRows, 2, 2, true},
        {"a clear", Do::Zero},
        {"rows kept after a clear", Do::WrittenRows, 2, 2, true},
        {"nothing published", Do::Plain, 0},
        {"nothing published again", Do::Plain, 0},
    };
    for (const Step& step : steps) {
        pool.reset();
        const std::uint32_t before = pool.changed_at(s);
        switch (step.action) {
            case Do::Plain: pool.publish_socket_word(s, step.word, 4, stream::ALL_VOICES, step.repeats_from); break;
            case Do::Standing: {
                const auto b =
                    pool.standing_block(s, 4, step.word, stream::ALL_VOICES, step.repeats_from, stream::ALL_VOICES);
                ASSERT_NE(b.live, nullptr) << step.what;
                pool.publish_standing(b, step.word);
                break;
            }
            case Do::Kept:
            case Do::KeptRows: {
                const auto w = pool.write_block<true>(s, 4);
                if (step.action == Do::Kept) {
                    pool.publish_kept(w.target, w.kept_repeats_from, step.word, 4, stream::ALL_VOICES,
                                      step.repeats_from);
                } else {
                    pool.publish_kept<true>(w.target, w.kept_repeats_from, step.word, 4, stream::ALL_VOICES,
                                            step.repeats_from);
                }
                break;
            }
            case Do::Written:
            case Do::WrittenRows: {
                const auto w = pool.write_block<false>(s, 4);
                if (step.action == Do::Written) {
                    pool.publish_written(w.target, step.word, 4, stream::ALL_VOICES, step.repeats_from);
                } else {
                    pool.publish_written<true>(w.target, step.word, 4, stream::ALL_VOICES, step.repeats_from);
                }
                break;
            }
            case Do::Zero: pool.zero_socket(s); break;
        }
        EXPECT_EQ(pool.changed_at(s), step.advances ? pool.sub_block() : before) << step.what;
        // Published in this sub-block: a reader's fixed point of the sub-block before stands on it
        // exactly where nothing changed.
        if (step.action != Do::Zero) {
            EXPECT_EQ(pool.stood_since(s, pool.sub_block() - 1), !step.advances) << step.what;
        }
    }
    // Socket 1 is not published in this sub-block: no reader stands on it, whatever its stamp.
    EXPECT_FALSE(pool.stood_since({1}, pool.sub_block()));
}

// A writer's block republished as it stood: only where the memory is still its own last block,
// published in the sub-block named, and then nothing but the `live` word moves on.
TEST(BufferPool, ABlockStandsForRepublishingOnlyAsItsWritersLastPublicationLeftIt) {
    const std::vector<SocketStorage> sockets{SocketStorage::at({1, 4, 1}, 0), SocketStorage::at({1, 4, 1}, 0)};
    auto pool = pool_of(SubBlockPreset::Samples64, 4 * 64, sockets);
    const rail::RailSocket s{0};
    const std::uint32_t unit = static_cast<std::uint32_t>(buffer::kLiveWithinUnit);
    pool.reset();
    pool.publish_socket_word(s, 3 | unit, 4, 0b101, 7);
    const std::uint32_t published = pool.sub_block();
    const auto before = pool.read_published(s);
    pool.reset();
    EXPECT_EQ(pool.standing_since(s, published - 1), nullptr) << "another sub-block's publication";
    auto* word = pool.standing_since(s, published);
    ASSERT_NE(word, nullptr);
    pool.republish(*word);
    const auto after = pool.read_published(s);
    EXPECT_EQ(after.live, before.live);
    EXPECT_EQ(after.within_unit, before.within_unit);
    EXPECT_EQ(after.sounding, before.sounding);
    EXPECT_EQ(after.repeats_from, before.repeats_from);
    EXPECT_EQ(pool.changed_at(s), published) << "a republication changes nothing a reader takes";
    EXPECT_TRUE(pool.stood_since(s, published));
    // A clear, and another writer of the region, each take the memory from the socket.
    pool.reset();
    pool.zero_socket(s);
    EXPECT_EQ(pool.standing_since(s, pool.sub_block() - 1), nullptr) << "after a clear";
    pool.publish_socket_word(s, 3, 4, 0b101, 7);
    pool.reset();
    pool.publish_socket_word({1}, 2, 4, stream::ALL_VOICES, 0xFFFF);
    EXPECT_EQ(pool.standing_since(s, pool.sub_block() - 1), nullptr) << "after another writer";
}

// The pool's tables' number is what a record of a fixed point is held to: it must change where
// the sub-block numbers wrap, as a number recorded before may come again.
TEST(BufferPool, TheTablesNumberChangesWhereTheSubBlockNumbersWrap) {
    auto st = BufferStorage::for_preset(SubBlockPreset::Samples64, 64, {SocketStorage::at({}, 0)});
    st.sub_block = 0xFFFFFFFEu;
    auto pool = BufferPool::for_preset(SubBlockPreset::Samples64);
    pool.exchange(st);
    const std::uint64_t layout = pool.layout();
    pool.reset();
    EXPECT_EQ(pool.layout(), layout);
    pool.reset();
    EXPECT_NE(pool.layout(), layout);
    EXPECT_EQ(pool.changed_at({0}), 0u);
}
