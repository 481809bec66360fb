// The dispatcher's routing of a note stream to instrument groups: held values, kill pulses, the
// group map and the steady-block shortcut against per-sample work.
#include "vantel_dsp/modules/tool/dispatcher.hpp"
#include "support/rate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kind_rig.hpp"
#include "support/expect_fatal.hpp"

using namespace vantel_dsp;
using modules::Module;
using modules::dispatcher::State;
using K = modules::ModuleDiscriminants;
using R = rail::RailSocket;
using test_support::KindRig;
using vantel_test_support::kDt;

namespace {

constexpr std::uint32_t kOutputs = 9;  // the outputs of groups 0 to 2 on sockets 0 to 8
constexpr std::uint32_t kCv = 9, kGate = 10, kVel = 11, kIns = 12;

std::vector<float> rows_of(std::size_t n, float before, float after, std::size_t from) {
    std::vector<float> v(n, before);
    for (std::size_t r = from; r < n; ++r) v[r] = after;
    return v;
}

// A dispatcher over `lanes` lanes with every input patched (INS one lane wide) and the outputs of
// its first three groups wired.
struct Dispatch {
    KindRig rig;
    Module m = Module::create(K::Dispatcher, vantel_core::ids::ModuleId{1});
    std::uint16_t lanes;

    explicit Dispatch(std::uint16_t lanes_ = 1, buffer::SubBlockPreset preset = buffer::SubBlockPreset::Samples64)
        : rig(shapes(lanes_), preset), lanes(lanes_) {
        m.resize_lanes({1, lanes, 1});
        for (std::uint32_t i = 0; i < 4; ++i) rig.plug(m, i, R{kCv + i});
        for (std::uint32_t o = 0; o < kOutputs; ++o) rig.wire_out(m, R{o}, o);
    }
    static std::vector<stream::StreamShape> shapes(std::uint16_t lanes) {
        std::vector<stream::StreamShape> s(13, stream::StreamShape{1, lanes, 1});
        s[kIns] = {1, 1, 1};
        return s;
    }
    State& state() { return m.as<modules::DispatcherPack>()->state(); }
    std::size_t n() const { return rig.frames(); }

    // One block: CV, gate and VEL the same on every lane, INS one value.
    void run(const std::vector<float>& cv, const std::vector<float>& gate, const std::vector<float>& vel,
             const std::vector<float>& ins) {
        auto lanes_of = [&](const std::vector<float>& rows) {
            return [&rows](std::size_t r, std::size_t) { return rows[std::min(r, rows.size() - 1)]; };
        };
        rig.feed(R{kCv}, lanes_of(cv), lanes);
        rig.feed(R{kGate}, lanes_of(gate), lanes);
        rig.feed(R{kVel}, lanes_of(vel), lanes);
        rig.feed_rows(R{kIns}, ins);
        rig.run(m, kDt);
    }
    std::vector<float> c(std::size_t g, std::size_t lane = 0) {
        return rig.lane(R{static_cast<std::uint32_t>(3 * g)}, lane);
    }
    std::vector<float> g(std::size_t g, std::size_t lane = 0) {
        return rig.lane(R{static_cast<std::uint32_t>(3 * g + 1)}, lane);
    }
    std::vector<float> v(std::size_t g, std::size_t lane = 0) {
        return rig.lane(R{static_cast<std::uint32_t>(3 * g + 2)}, lane);
    }
};

// A dispatcher over `lanes` lanes, instruments 1 to 3 in groups 0 to 2, every input patched from
// its socket and the first three groups' outputs wired.
Module wired_dispatcher(KindRig& rig, std::uint16_t lanes) {
    Module m = Module::create(K::Dispatcher, vantel_core::ids::ModuleId{1});
    m.resize_lanes({1, lanes, 1});
    m.as<modules::DispatcherPack>()->state().instrument_to_group = {{1, 0}, {2, 1}, {3, 2}};
    m.as<modules::DispatcherPack>()->state().num_groups = 3;
    for (std::uint32_t i = 0; i < 4; ++i) rig.plug(m, i, R{kCv + i});
    for (std::uint32_t o = 0; o < kOutputs; ++o) rig.wire_out(m, R{o}, o);
    return m;
}

// Each output's published voice mask against the rows of a whole block: a lane below the live
// count that holds anything but +0 (-0 included) in some row is named, and one that holds +0 in
// every row is not. Lanes from 64 up are in the second word, which the first output alone
// publishes (the others name every such lane); lanes from 128 up have no bit.
void expect_masks_name_the_rows(const KindRig& rig, std::size_t lanes, const std::string& where) {
    for (std::uint32_t o = 0; o < kOutputs; ++o) {
        const R s{o};
        const stream::VoiceMask low = rig.pool.read_socket_sounding(s);
        const stream::VoiceMask high = rig.pool.read_socket_sounding_high(s);
        if (o != 0) {
            ASSERT_EQ(high, stream::ALL_VOICES) << where << ", output " << o;
        }
        const std::size_t named_lanes = std::min<std::size_t>({lanes, rig.live(s), std::size_t{o == 0 ? 128u : 64u}});
        for (std::size_t l = 0; l < named_lanes; ++l) {
            bool holds = false;
            for (std::size_t r = 0; r < rig.frames() && !holds; ++r)
                holds = std::bit_cast<std::uint32_t>(rig.at(s, r, l)) != 0;
            const bool named = (((l < 64 ? low : high) >> (l % 64)) & 1) != 0;
            ASSERT_EQ(named, holds) << where << ", output " << o << " lane " << l;
        }
    }
}

std::vector<float> pulse_at(std::size_t n, std::size_t at) {
    std::vector<float> v(n, 0.0f);
    v[at] = -1.0f;
    return v;
}

}  // namespace

TEST(Dispatcher, RisingGateRoutesAndKillsTheOtherGroups) {
    Dispatch d;
    const std::vector<std::vector<std::uint8_t>> groups{{1}, {3}, {5}};
    d.state().set_groups(groups);
    const std::size_t n = d.n();
    std::vector<float> cv(n), vel(n);
    for (std::size_t r = 0; r < n; ++r) {
        cv[r] = 0.01f * static_cast<float>(r);
        vel[r] = 0.5f + 0.001f * static_cast<float>(r);
    }
    const auto gate = rows_of(n, 0.0f, 1.0f, 4);
    d.run(cv, gate, vel, {3.0f});
    EXPECT_EQ(d.g(1), gate);
    EXPECT_EQ(d.g(0), pulse_at(n, 4));
    EXPECT_EQ(d.g(2), pulse_at(n, 4));
    EXPECT_EQ(d.c(1), cv);
    EXPECT_EQ(d.v(1), vel);
    EXPECT_EQ(d.c(0), std::vector<float>(n, 0.0f));

    // Held high over more blocks: no further pulse.
    for (int b = 0; b < 2; ++b) {
        d.run({0.25f}, {1.0f}, {0.75f}, {3.0f});
        EXPECT_EQ(d.g(0), std::vector<float>(n, 0.0f));
        EXPECT_EQ(d.g(1), std::vector<float>(n, 1.0f));
    }

    // INS moves to group 2's instrument while the gate stays high: G2 takes the gate, the others
    // pulse once, and group 1 keeps what it held.
    d.run({0.5f}, {1.0f}, {0.125f}, {3.0f, 3.0f, 5.0f});
    EXPECT_EQ(d.g(2), rows_of(n, 0.0f, 1.0f, 2));
    EXPECT_EQ(d.g(0), pulse_at(n, 2));
    std::vector<float> left = pulse_at(n, 2);
    left[0] = left[1] = 1.0f;
    EXPECT_EQ(d.g(1), left);
    EXPECT_EQ(d.c(1), std::vector<float>(n, 0.5f));
    EXPECT_EQ(d.v(1), std::vector<float>(n, 0.125f));
    EXPECT_EQ(d.c(2), rows_of(n, 0.0f, 0.5f, 2));

    // Back to group 1 for a block, then INS moves to group 2 on row 1 with a new CV and VEL there:
    // row 0 of group 2 holds what that group held before, group 1 what row 0 routed to it.
    d.run({0.25f}, {1.0f}, {0.375f}, {3.0f});
    d.run({0.25f, 0.75f}, {1.0f}, {0.375f, 0.625f}, {3.0f, 5.0f});
    EXPECT_EQ(d.c(2), rows_of(n, 0.5f, 0.75f, 1));
    EXPECT_EQ(d.v(2), rows_of(n, 0.125f, 0.625f, 1));
    EXPECT_EQ(d.c(1), std::vector<float>(n, 0.25f));
    EXPECT_EQ(d.v(1), std::vector<float>(n, 0.375f));
    EXPECT_EQ(d.g(2), rows_of(n, 0.0f, 1.0f, 1));

    // An unassigned instrument: every gate 0, nothing held changes, no pulse.
    d.run({0.0f, 0.0f, 0.9f}, {0.0f, 0.0f, 1.0f}, {0.0f}, {2.0f});
    for (std::size_t g = 0; g < 3; ++g) EXPECT_EQ(d.g(g), std::vector<float>(n, 0.0f)) << g;
    EXPECT_EQ(d.c(2), std::vector<float>(n, 0.75f));
}

TEST(Dispatcher, InstrumentNumbersSaturate) {
    struct Case {
        float ins;
        std::size_t group;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{2.6f, 1}, Case{2.4f, 0}, Case{-4.0f, 2}, Case{nan, 2}, Case{-inf, 2}, Case{300.0f, 0},
                          Case{inf, 0}, Case{254.5f, 0}}) {
        Dispatch d;
        d.state().instrument_to_group = {{2, 0}, {255, 0}, {3, 1}, {0, 2}};
        d.state().num_groups = 3;
        d.run({0.0f}, rows_of(d.n(), 0.0f, 1.0f, 1), {1.0f}, {c.ins});
        for (std::size_t g = 0; g < 3; ++g) {
            EXPECT_EQ(d.g(g)[5], g == c.group ? 1.0f : 0.0f) << "INS " << c.ins << " group " << g;
            EXPECT_EQ(d.g(g)[1], g == c.group ? 1.0f : -1.0f) << "INS " << c.ins << " group " << g;
        }
    }
    EXPECT_EQ(modules::dispatcher::instrument_of(0.5f), 1);
    EXPECT_EQ(modules::dispatcher::instrument_of(0.49f), 0);
    // Every half-way point and its neighbours a step either side, against rounding half away
    // from zero in full.
    for (int k = 0; k <= 256; ++k)
        for (const float at : {static_cast<float>(k) - 0.5f, static_cast<float>(k)})
            for (const float x : {std::nextafter(at, -1000.0f), at, std::nextafter(at, 1000.0f)}) {
                const float want = x > 0.0f ? std::min(std::round(x), 255.0f) : 0.0f;
                EXPECT_EQ(modules::dispatcher::instrument_of(x), static_cast<int>(want)) << x;
            }
}

TEST(Dispatcher, GroupsPastTheCount) {
    {
        // Instrument 7 in group 3 of 2: its rise pulses both active gates; its own is not written.
        Dispatch d;
        d.state().instrument_to_group = {{1, 0}, {2, 1}, {7, 3}};
        d.state().num_groups = 2;
        d.run({0.3f}, rows_of(d.n(), 0.0f, 1.0f, 3), {0.6f}, {7.0f});
        EXPECT_EQ(d.g(0), pulse_at(d.n(), 3));
        EXPECT_EQ(d.g(1), pulse_at(d.n(), 3));
        // Once group 3 is active it shows what it held.
        d.state().num_groups = 4;
        d.run({0.0f}, {0.0f}, {0.0f}, {1.0f});
        EXPECT_EQ(d.c(2), std::vector<float>(d.n(), 0.0f));
    }
    {
        // No group: the outputs, left uncleared by the engine with what another writer put there,
        // read +0, and their records say so from row 1 on.
        Dispatch d;
        d.state().instrument_to_group = {{1, 0}};
        d.state().num_groups = 0;
        for (std::uint32_t o = 0; o < kOutputs; ++o) {
            auto block = d.rig.pool.write(R{o});
            std::fill(block.begin(), block.end(), 7.0f);
        }
        d.run({0.3f}, rows_of(d.n(), 0.0f, 1.0f, 3), {0.6f}, {1.0f});
        for (std::uint32_t o = 0; o < kOutputs; ++o) {
            EXPECT_EQ(d.rig.lane(R{o}, 0), std::vector<float>(d.n(), 0.0f)) << o;
            EXPECT_FALSE(std::signbit(d.rig.at(R{o}, 0, 0))) << o;
            EXPECT_EQ(d.rig.pool.read_socket_repeats_from(R{o}), std::size_t{1}) << o;
        }
    }
    {
        // A group that falls past the count leaves no held value behind in memory kept between
        // blocks.
        Dispatch d;
        d.state().set_instruments(std::vector<std::uint8_t>{1, 2, 3});
        d.run({0.3f}, {1.0f}, {0.6f}, {3.0f});
        EXPECT_EQ(d.c(2), std::vector<float>(d.n(), 0.3f));
        d.state().num_groups = 2;
        d.rig.pool.clear_for_overwrite(R{6}, 1);
        d.run({0.3f}, {1.0f}, {0.6f}, {3.0f});
        EXPECT_EQ(d.c(2), std::vector<float>(d.n(), 0.0f));
        EXPECT_EQ(d.v(2), std::vector<float>(d.n(), 0.0f));
    }
    {
        // A saved count past 16 reads as 16.
        State s;
        s.num_groups = 40;
        s.settle();
        EXPECT_EQ(s.num_groups, 16u);
    }
}

TEST(Dispatcher, GroupMapsAndInstruments) {
    State s;
    s.instrument_to_group = {{1, 0}, {4, 0}, {2, 1}};
    s.num_groups = 2;
    EXPECT_EQ(s.instruments(), (std::vector<std::uint8_t>{4, 2}));
    s.num_groups = 3;
    EXPECT_EQ(s.instruments(), std::nullopt);
    s.instrument_to_group = {{1, 0}, {2, 5}, {3, 1}};
    EXPECT_EQ(s.instruments(), std::nullopt);
    s.instrument_to_group.clear();
    s.num_groups = 0;
    EXPECT_EQ(s.instruments(), std::vector<std::uint8_t>{});

    const std::vector<std::vector<std::uint8_t>> groups{{1, 9}, {2, 9}, {}};
    s.set_groups(groups);
    EXPECT_EQ(s.num_groups, 3u);
    EXPECT_EQ(s.instrument_to_group, (std::map<std::uint8_t, std::uint64_t>{{1, 0}, {2, 1}, {9, 1}}));
    const std::vector<std::uint8_t> each{7, 3};
    s.set_instruments(each);
    EXPECT_EQ(s.instrument_to_group, (std::map<std::uint8_t, std::uint64_t>{{7, 0}, {3, 1}}));
    EXPECT_EQ(s.instruments(), (std::vector<std::uint8_t>{7, 3}));

    const std::vector<std::vector<std::uint8_t>> sixteen(16, std::vector<std::uint8_t>{1});
    s.set_groups(sixteen);
    EXPECT_EQ(s.num_groups, 16u);
    const std::vector<std::vector<std::uint8_t>> seventeen(17);
    EXPECT_FATAL(s.set_groups(seventeen),
                 "a demux fans to 16 groups and was handed 17; a caller that cannot fit must not build one");
    const std::vector<std::uint8_t> too_many(20, 1);
    EXPECT_FATAL(s.set_instruments(too_many),
                 "a demux fans to 16 groups and was handed 20; a caller that cannot fit must not build one");
    EXPECT_EQ(s.num_groups, 16u) << "a refused call changes nothing";
}

static void steady_blocks_match_per_sample_work(buffer::SubBlockPreset preset) {
    // One lane, four, 13, then 66 and 70 (a second chunk of lanes past the one-lane INS), with
    // their own CV under one INS lane. Blocks: constant inputs with a rise on the first sample,
    // constant again (the shortcut), changing inputs, and a constant group change. The engine
    // does not clear the outputs before a block. Narrow: CV, gate and VEL each published live
    // over fewer of the lanes (three quarters, a half, a quarter), +0 past them, as a song's
    // note stream is wider than the voices it plays.
    struct Width {
        std::uint16_t lanes;
        bool narrow;
    };
    for (const Width width : {Width{1, false}, Width{4, false}, Width{13, false}, Width{66, false}, Width{70, false},
                              Width{4, true}, Width{13, true}, Width{70, true}}) {
        const std::uint16_t lanes = width.lanes;
        Dispatch block(lanes, preset);
        Module per_sample = Module::create(K::Dispatcher, vantel_core::ids::ModuleId{2});
        per_sample.resize_lanes({1, lanes, 1});
        // Instruments 7 and 8 go to groups past the count: their notes only pulse the active gates.
        const std::map<std::uint8_t, std::uint64_t> groups{{1, 0}, {2, 1}, {3, 2}, {7, 3}, {8, 4}};
        State& block_state = block.state();
        State& sample_state = per_sample.as<modules::DispatcherPack>()->state();
        block_state.instrument_to_group = sample_state.instrument_to_group = groups;
        const std::size_t n = block.n();

        using Rows = std::function<float(std::size_t, std::size_t)>;
        const Rows vel08 = [](std::size_t, std::size_t) { return 0.8f; };
        struct Block {
            Rows cv, gate;
            float ins;
            Rows vel = [](std::size_t, std::size_t) { return 0.8f; };
            std::function<float(std::size_t)> ins_rows = nullptr;  // INS by row, else `ins`
            std::uint64_t groups = 3;
        };
        const Rows held = [](std::size_t, std::size_t l) { return 0.1f * static_cast<float>(l); };
        const Rows high = [](std::size_t, std::size_t) { return 1.0f; };
        const Rows glide_cv = [](std::size_t r, std::size_t l) {
            return l == 0 ? 0.5f + 0.001f * static_cast<float>(r) : 0.1f * static_cast<float>(l);
        };
        const Rows slide_vel = [](std::size_t r, std::size_t l) {
            return l == 3 ? 0.8f - 0.002f * static_cast<float>(r) : 0.8f;
        };
        const std::vector<Block> blocks{
            {[](std::size_t, std::size_t l) { return 0.1f * static_cast<float>(l); },
             [](std::size_t, std::size_t) { return 1.0f; }, 1.0f},
            {[](std::size_t, std::size_t l) { return 0.1f * static_cast<float>(l); },
             [](std::size_t, std::size_t) { return 1.0f; }, 1.0f},
            {[](std::size_t r, std::size_t l) { return 0.01f * static_cast<float>(r + l); },
             [](std::size_t r, std::size_t l) { return (r / 8 + l) % 2 == 0 ? 1.0f : 0.0f; }, 2.0f},
            {[](std::size_t, std::size_t) { return -0.5f; }, [](std::size_t, std::size_t) { return 1.0f; }, 3.0f},
            {[](std::size_t, std::size_t) { return -0.5f; }, [](std::size_t, std::size_t) { return 1.0f; }, 3.0f},
            // Held lanes around a few that change: lane 2's CV on single rows, lane 1's gate falling
            // and rising again (its kill pulses) while the others repeat their rows.
            {[](std::size_t r, std::size_t l) { return l == 2 && (r == 5 || r == 6 || r == 20) ? 0.7f : 0.1f * l; },
             [](std::size_t r, std::size_t l) { return l == 1 && r >= 10 && r < 12 ? 0.0f : 1.0f; }, 1.0f},
            // Lane 0 gliding on every row, lane 1's CV turning from +0 to -0, lane 3 changing on
            // the last row only and lane 2's gate dropping for one row.
            {[n](std::size_t r, std::size_t l) {
                 if (l == 0) return 0.001f * static_cast<float>(r);
                 if (l == 1) return r >= 30 ? -0.0f : 0.0f;
                 return l == 3 && r + 1 == n ? 0.9f : 0.25f;
             },
             [](std::size_t r, std::size_t l) { return l == 2 && r == 2 ? 0.0f : 1.0f; }, 2.0f},
            // The group switching mid-block under a held gate (each lane's note taken by another
            // group, the others killed), then to an instrument with no group and back.
            {[](std::size_t, std::size_t l) { return 0.2f * static_cast<float>(l % 5); },
             [](std::size_t, std::size_t) { return 1.0f; }, 0.0f, vel08,
             [](std::size_t r) {
                 return r < 17 ? 1.0f : r < 40 ? 2.0f : r < 50 ? 9.0f : 3.0f;
             }},
            // NaN and -0 on the inputs: CV NaN on some rows, a NaN gate on one, VEL -0, INS NaN
            // (instrument 0, no group) for a stretch.
            {[](std::size_t r, std::size_t l) {
                 return (r + l) % 9 == 0 ? std::numeric_limits<float>::quiet_NaN() : -0.0f;
             },
             [](std::size_t r, std::size_t l) {
                 return r == 33 && l % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 1.0f;
             },
             0.0f, [](std::size_t r, std::size_t) { return r < 12 ? -0.0f : 0.5f; },
             [](std::size_t r) { return r >= 20 && r < 30 ? std::numeric_limits<float>::quiet_NaN() : 1.0f; }},
            // A NaN held on every row: NaN never repeats itself, so the steady test cannot settle it.
            {[](std::size_t, std::size_t) { return std::numeric_limits<float>::quiet_NaN(); },
             [](std::size_t, std::size_t) { return 1.0f; }, 1.0f},
            // Held notes, then a rise on the last row only: its kill pulses end the block, and the
            // same inputs held over the next block settle every lane anew.
            {held, high, 1.0f},
            {held, high, 1.0f},
            {held, [n](std::size_t r, std::size_t) { return r + 1 == n ? 1.0f : 0.0f; }, 2.0f},
            {held, high, 2.0f},
            {held, high, 2.0f},
            // Lane 0's VEL dipping on one row and back: its last row equals its first, so only a
            // look at every row finds the change (the narrow inputs are read lane by lane).
            {held, high, 2.0f, [](std::size_t r, std::size_t l) { return l == 0 && r == 7 ? 0.5f : 0.8f; }},
            {held, high, 2.0f},
            // A voice taken for another note from the block's first row: every input of lane 1
            // jumps and holds.
            {[](std::size_t, std::size_t l) { return l == 1 ? 0.9f : 0.1f * static_cast<float>(l); }, high, 2.0f,
             [](std::size_t, std::size_t l) { return l == 1 ? 0.3f : 0.8f; }},
            {[](std::size_t, std::size_t l) { return l == 1 ? 0.9f : 0.1f * static_cast<float>(l); }, high, 2.0f,
             [](std::size_t, std::size_t l) { return l == 1 ? 0.3f : 0.8f; }},
            // CV +0 on rows 0 and 1, -0 from row 2: equal as numbers, yet the held pitch changes.
            {[](std::size_t r, std::size_t) { return r < 2 ? 0.0f : -0.0f; }, high, 2.0f},
            {[](std::size_t, std::size_t) { return -0.0f; }, high, 2.0f},
            // Notes for groups past the count, one instrument after the other under a held gate:
            // every row pulses the active gates the same way, and what follows holds.
            {held, high, 0.0f, vel08, [](std::size_t r) { return r % 2 == 0 ? 7.0f : 8.0f; }},
            {held, high, 8.0f},
            {held, high, 8.0f},
            // The count falls and rises between held blocks: a group's outputs read +0 past the
            // count and what the group held once it is back.
            {held, high, 3.0f},
            {held, high, 3.0f, vel08, nullptr, 2},
            {held, high, 3.0f, vel08, nullptr, 2},
            {held, high, 3.0f},
            {held, high, 3.0f},
            // Glides under held notes: lane 0's CV on every row and lane 3's VEL, over two blocks
            // (the second over another writer's memory), then lane 0's glide ending on row 9 and
            // lane 3 holding, then both holding, at rest in the end.
            {glide_cv, high, 3.0f, slide_vel},
            {glide_cv, high, 3.0f, slide_vel},
            {glide_cv, high, 3.0f, slide_vel},
            {[](std::size_t r, std::size_t l) {
                 return l == 0 ? 0.2f + 0.01f * static_cast<float>(std::min<std::size_t>(r, 9))
                               : 0.1f * static_cast<float>(l);
             },
             high, 3.0f},
            {[](std::size_t, std::size_t l) { return l == 0 ? 0.29f : 0.1f * static_cast<float>(l); }, high, 3.0f},
            {[](std::size_t, std::size_t l) { return l == 0 ? 0.29f : 0.1f * static_cast<float>(l); }, high, 3.0f},
            // A glide under an instrument with no group, then under one past the count, then NaN
            // and -0 in a glide.
            {glide_cv, high, 9.0f, slide_vel},
            {glide_cv, high, 9.0f, slide_vel},
            {glide_cv, high, 7.0f, slide_vel},
            {glide_cv, high, 7.0f, slide_vel},
            {[](std::size_t r, std::size_t l) {
                 if (l != 0) return 0.1f * static_cast<float>(l);
                 return r % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : r % 3 == 1 ? -0.0f : 0.0f;
             },
             high, 3.0f},
            {[](std::size_t r, std::size_t l) {
                 if (l != 0) return 0.1f * static_cast<float>(l);
                 return r % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : r % 3 == 1 ? -0.0f : 0.0f;
             },
             high, 3.0f},
            // Lanes that move from row 3 on only, lane 0 in a glide and lane 3 with its gate
            // dropping too, then hold their row 0 again: the rows kept from before still differ
            // past row 2.
            {[](std::size_t r, std::size_t l) {
                 if (l == 0) return r < 3 ? 0.4f : 0.4f + 0.01f * static_cast<float>(r);
                 return l == 3 && r >= 3 ? 0.6f : 0.1f * static_cast<float>(l);
             },
             [](std::size_t r, std::size_t l) { return l == 3 && (r == 40 || r == 41) ? 0.0f : 1.0f; }, 3.0f},
            // Lane 0 gliding back to the value its kept row 2 holds, over rows from 3 on that
            // differ: they are stored again though the held value matches row 2.
            {[](std::size_t r, std::size_t l) {
                 if (l == 0) return r < 5 ? 0.45f + 0.001f * static_cast<float>(r) : 0.4f;
                 return l == 3 ? 0.6f : 0.1f * static_cast<float>(l);
             },
             high, 3.0f},
            {[](std::size_t, std::size_t l) { return l == 0 ? 0.4f : 0.1f * static_cast<float>(l); }, high, 3.0f},
            {[](std::size_t, std::size_t l) { return l == 0 ? 0.4f : 0.1f * static_cast<float>(l); }, high, 3.0f},
            // Lane 1's note let go from row 0 and taken again on row 0 of the block after (its kill
            // pulses on that row alone) while the other lanes rest, then held: the gates pulsed
            // read +0 again from the next block's row 0.
            {held, [](std::size_t, std::size_t l) { return l == 1 ? 0.0f : 1.0f; }, 3.0f},
            {held, [](std::size_t, std::size_t l) { return l == 1 ? 0.0f : 1.0f; }, 3.0f},
            {held, high, 3.0f},
            {held, high, 3.0f},
            {held, high, 3.0f},
            // Every held note taken by another group from row 0, then held; then lane 2's VEL
            // alone sliding and holding, its group's other outputs as they were.
            {held, high, 1.0f},
            {held, high, 1.0f},
            {held, high, 1.0f},
            {held, high, 1.0f, [](std::size_t r, std::size_t l) { return l == 2 && r > 0 ? 0.5f : 0.8f; }},
            {held, high, 1.0f, [](std::size_t, std::size_t l) { return l == 2 ? 0.5f : 0.8f; }},
            {held, high, 1.0f, [](std::size_t, std::size_t l) { return l == 2 ? 0.5f : 0.8f; }},
            // Lane 2's gate falling on row 0 and rising on row 1: its pulses end on row 2.
            {held, [](std::size_t r, std::size_t l) { return l == 2 && r == 0 ? 0.0f : 1.0f; }, 2.0f},
            {held, high, 2.0f},
            // Lane 3's gate rising on row 63 alone (the last row of a 64-row block), then held.
            {held, [](std::size_t r, std::size_t l) { return l == 3 && r < 63 ? 0.0f : 1.0f; }, 2.0f},
            {held, high, 2.0f},
            // Lane 5's CV alone stepping for one row while every other lane holds: the moving lane
            // is told apart from its neighbours, sixteen lanes a compare.
            {[](std::size_t r, std::size_t l) { return l == 5 && r == 30 ? 0.9f : 0.1f * static_cast<float>(l); }, high,
             2.0f},
        };
        // An input published with its true repeat record: one past the last row that differs from
        // the row before.
        const auto live_of = [&](std::uint32_t socket) -> std::size_t {
            if (!width.narrow) return lanes;
            return socket == kCv ? 3 * lanes / 4 : socket == kGate ? lanes / 2 : lanes / 4;
        };
        // The rows an input reads: +0 past its live lanes.
        const auto input = [&](std::uint32_t socket, const Rows& f) -> Rows {
            const std::size_t live = live_of(socket);
            return [live, f](std::size_t r, std::size_t l) { return l < live ? f(r, l) : 0.0f; };
        };
        const auto feed_recorded = [&](std::uint32_t socket, const Rows& f) {
            block.rig.feed(R{socket}, f, lanes);
            std::size_t from = 1;
            for (std::size_t r = 1; r < n; ++r)
                for (std::size_t l = 0; l < lanes; ++l)
                    if (std::bit_cast<std::uint32_t>(f(r, l)) != std::bit_cast<std::uint32_t>(f(r - 1, l)))
                        from = r + 1;
            block.rig.pool.publish_socket(R{socket}, static_cast<std::uint16_t>(live_of(socket)), lanes,
                                          stream::ALL_VOICES, static_cast<std::uint16_t>(from));
        };
        constexpr std::array<std::size_t, 9> kForeign{0, 3, 6, 9, 12, 20, 23, 26, 30};
        std::vector<float> out(48);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const Block& k = blocks[b];
            const auto ins_at = [&k](std::size_t r) { return k.ins_rows ? k.ins_rows(r) : k.ins; };
            block_state.num_groups = sample_state.num_groups = k.groups;
            const Rows cv = input(kCv, k.cv);
            const Rows gate = input(kGate, k.gate);
            const Rows vel = input(kVel, k.vel);
            feed_recorded(kCv, cv);
            feed_recorded(kGate, gate);
            feed_recorded(kVel, vel);
            block.rig.feed(
                R{kIns}, [&](std::size_t r, std::size_t) { return ins_at(r); }, 1);
            // Some blocks find the outputs holding another writer's block of NaN; the others find
            // their own block before, which they need not store again where it repeats (the
            // held blocks after a last-row rise, a taken voice, pulses past the count and a
            // count change among them).
            const bool foreign = std::find(kForeign.begin(), kForeign.end(), b) != kForeign.end();
            for (std::uint32_t o = 0; o < kOutputs && foreign; ++o) {
                auto mem = block.rig.pool.write(R{o});
                std::fill(mem.begin(), mem.end(), std::numeric_limits<float>::quiet_NaN());
                block.rig.pool.publish_socket(R{o}, lanes, lanes);
            }
            block.rig.run(block.m, kDt);
            expect_masks_name_the_rows(block.rig, lanes, std::to_string(lanes) + " lanes, block " + std::to_string(b));
            // Rows past each output's repeat record repeat the row before.
            for (std::uint32_t o = 0; o < kOutputs; ++o) {
                const std::size_t from = block.rig.pool.read_socket_repeats_from(R{o});
                for (std::size_t r = std::max<std::size_t>(from, 1); r < n; ++r)
                    for (std::size_t l = 0; l < block.rig.width(R{o}); ++l)
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(block.rig.at(R{o}, r, l)),
                                  std::bit_cast<std::uint32_t>(block.rig.at(R{o}, r - 1, l)))
                            << lanes << " lanes, block " << b << " output " << o << " row " << r << " lane " << l;
            }
            for (std::size_t r = 0; r < n; ++r) {
                for (std::uint64_t l = 0; l < lanes; ++l) {
                    const std::array<std::optional<float>, 4> row{cv(r, l), gate(r, l), vel(r, l), ins_at(r)};
                    per_sample.tick_sample_lane(l, row, kDt, out);
                    for (std::uint32_t o = 0; o < kOutputs; ++o)
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(block.rig.at(R{o}, r, l)),
                                  std::bit_cast<std::uint32_t>(out[o]))
                            << lanes << " lanes, block " << b << " row " << r << " lane " << l << " output " << o;
                }
            }
        }
    }
}

TEST(Dispatcher, SteadyBlocksMatchPerSampleWork) {
    // The fold of the input rows in its SSE2 encoding, and its AVX one where the processor has it.
    for (const bool avx : {false, true}) {
        if (modules::dispatcher::take_avx_kernels(avx) != avx) continue;
        SCOPED_TRACE(avx ? "AVX" : "SSE2");
        // Rows past the first 64 of a longer block are walked as the first are.
        for (const auto preset : {buffer::SubBlockPreset::Samples64, buffer::SubBlockPreset::Samples256}) {
            SCOPED_TRACE(preset == buffer::SubBlockPreset::Samples64 ? "64 rows" : "256 rows");
            steady_blocks_match_per_sample_work(preset);
        }
    }
    modules::dispatcher::take_avx_kernels(true);
}

TEST(Dispatcher, SilentLanesRestingOverBlocksMatchPerSampleWork) {
    // A song's note stream is live over a few lanes and +0 past them on every input, INS
    // included: the lanes past it rest block after block. Between blocks a lane is ticked alone,
    // the lanes are cut and grown back (fresh voices at the end), and instrument 0 is mapped to a
    // group and unmapped again, and instrument 1 is given another group while its lanes rest
    // beside lanes that do not; each must wake the resting lanes that it changed. The lanes
    // first hold notes in groups of their own, so that a resting lane's outputs are not all +0.
    for (const std::uint16_t lanes : {std::uint16_t{1}, std::uint16_t{5}, std::uint16_t{70}}) {
        std::vector<stream::StreamShape> shapes(13, stream::StreamShape{1, lanes, 1});
        KindRig rig(shapes);
        Module block = Module::create(K::Dispatcher, vantel_core::ids::ModuleId{1});
        Module per_sample = Module::create(K::Dispatcher, vantel_core::ids::ModuleId{2});
        for (Module* m : {&block, &per_sample}) {
            m->resize_lanes({1, lanes, 1});
            m->as<modules::DispatcherPack>()->state().instrument_to_group = {{1, 0}, {2, 1}, {3, 2}};
            m->as<modules::DispatcherPack>()->state().num_groups = 3;
        }
        for (std::uint32_t i = 0; i < 4; ++i) rig.plug(block, i, R{kCv + i});
        for (std::uint32_t o = 0; o < kOutputs; ++o) rig.wire_out(block, R{o}, o);
        const std::size_t n = rig.frames();

        enum class Between { Nothing, Tick, Regrow, MapZero, UnmapZero, RemapOne };
        struct Step {
            std::size_t live;  // the lanes every input is live over, +0 past them
            Between before = Between::Nothing;
        };
        const std::size_t all = lanes;
        const std::size_t few = lanes / 4;
        const std::vector<Step> steps{
            {all}, {all}, {few},
            {few}, {few}, {few, Between::Tick},
            {few}, {few}, {few, Between::Regrow},
            {few}, {few}, {few, Between::MapZero},
            {few}, {few}, {few, Between::UnmapZero},
            {few}, {all}, {all},
            {few}, {all}, {all, Between::RemapOne},
            {all}, {all}, {few},
        };
        // Held notes on the live lanes, each lane's instrument its own of the three.
        const auto value = [](std::uint32_t socket, std::size_t l) {
            switch (socket) {
                case kCv: return 0.05f + 0.01f * static_cast<float>(l);
                case kGate: return 1.0f;
                case kVel: return 0.5f;
                default: return static_cast<float>(1 + l % 3);
            }
        };
        std::vector<float> out(48);
        const auto both = [&](const std::function<void(Module&)>& f) {
            f(block);
            f(per_sample);
        };
        for (std::size_t b = 0; b < steps.size(); ++b) {
            const Step& step = steps[b];
            const std::size_t ticked = lanes > 1 ? lanes - 2 : 0;
            switch (step.before) {
                case Between::Nothing: break;
                case Between::Tick:
                    both([&](Module& m) {
                        const std::array<std::optional<float>, 4> row{0.7f, 1.0f, 0.3f, 2.0f};
                        m.tick_sample_lane(ticked, row, kDt, out);
                    });
                    break;
                case Between::Regrow:
                    both([&](Module& m) {
                        m.resize_lanes({1, std::max<std::uint16_t>(1, lanes / 2), 1});
                        m.resize_lanes({1, lanes, 1});
                    });
                    break;
                case Between::MapZero:
                    both([](Module& m) { m.as<modules::DispatcherPack>()->state().instrument_to_group[0] = 2; });
                    break;
                case Between::UnmapZero:
                    both([](Module& m) { m.as<modules::DispatcherPack>()->state().instrument_to_group.erase(0); });
                    break;
                case Between::RemapOne:
                    both([](Module& m) { m.as<modules::DispatcherPack>()->state().instrument_to_group[1] = 2; });
                    break;
            }
            const auto at = [&](std::uint32_t socket, std::size_t l) {
                return l < step.live ? value(socket, l) : 0.0f;
            };
            for (std::uint32_t socket = kCv; socket <= kIns; ++socket) {
                rig.feed(
                    R{socket}, [&](std::size_t, std::size_t l) { return at(socket, l); }, lanes);
                // Held rows repeat from row 1 on.
                rig.pool.publish_socket(R{socket}, static_cast<std::uint16_t>(step.live), lanes, stream::ALL_VOICES, 1);
            }
            rig.run(block, kDt);
            expect_masks_name_the_rows(rig, lanes, std::to_string(lanes) + " lanes, block " + std::to_string(b));
            for (std::size_t r = 0; r < n; ++r)
                for (std::uint64_t l = 0; l < lanes; ++l) {
                    const std::array<std::optional<float>, 4> row{at(kCv, l), at(kGate, l), at(kVel, l), at(kIns, l)};
                    per_sample.tick_sample_lane(l, row, kDt, out);
                    for (std::uint32_t o = 0; o < kOutputs; ++o) {
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(rig.at(R{o}, r, l)),
                                  std::bit_cast<std::uint32_t>(out[o]))
                            << lanes << " lanes, block " << b << " row " << r << " lane " << l << " output " << o;
                        // Readers take the lanes past the published count as +0 unread: a held
                        // voice past the live inputs is live.
                        if (std::bit_cast<std::uint32_t>(out[o]) != 0) {
                            ASSERT_LT(l, rig.live(R{o}))
                                << lanes << " lanes, block " << b << " row " << r << " output " << o;
                        }
                    }
                }
        }
    }
}

TEST(Dispatcher, ItsLiveCountCoversEveryLaneThatHoldsAnything) {
    // The note stream is live over `live` lanes block by block, +0 past them; a lane past them
    // still holds what its last note held, signed zeros included, and readers take the lanes
    // past the published count as +0 without a look. The last note of lane 5 holds the case's
    // CV and VEL; lane 6 is ticked alone once, between blocks, and lane 7 never plays.
    struct Case {
        const char* what;
        float cv;
        float vel;
    };
    const Case cases[] = {
        {"a held note", 0.3f, 0.5f},       {"a note at CV +0", 0.0f, 0.5f},   {"a note at VEL +0", 0.3f, 0.0f},
        {"CV -0 and VEL +0", -0.0f, 0.0f}, {"CV +0 and VEL -0", 0.0f, -0.0f}, {"both +0", 0.0f, 0.0f},
    };
    constexpr std::uint16_t kLanes = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindRig rig(std::vector<stream::StreamShape>(13, stream::StreamShape{1, kLanes, 1}));
        Module m = wired_dispatcher(rig, kLanes);
        // Lanes 2 to 5 play only in the second and fifth blocks, lane 5 in group 2 at the case's
        // values; instrument 0 goes to no group, so the silent lanes keep what they held.
        const std::size_t blocks[] = {2, 6, 2, 2, 6, 2, 1};
        constexpr std::size_t kTicked = 3;  // the block before which lane 6 is ticked
        std::vector<float> ticked(48);
        for (std::size_t b = 0; b < std::size(blocks); ++b) {
            const std::size_t live = blocks[b];
            if (b == kTicked) {
                const std::array<std::optional<float>, 4> row{0.7f, 1.0f, 0.3f, 2.0f};
                m.tick_sample_lane(6, row, kDt, ticked);
            }
            const auto value = [&](std::uint32_t socket, std::size_t l) {
                if (l >= live) return 0.0f;
                switch (socket) {
                    case kCv: return l == 5 ? c.cv : 0.1f + 0.01f * static_cast<float>(l);
                    case kGate: return 1.0f;
                    case kVel: return l == 5 ? c.vel : 0.5f;
                    default: return l == 5 ? 3.0f : static_cast<float>(1 + l % 2);
                }
            };
            for (std::uint32_t socket = kCv; socket <= kIns; ++socket) {
                rig.feed(
                    R{socket}, [&](std::size_t, std::size_t l) { return value(socket, l); }, kLanes);
                rig.pool.publish_socket(R{socket}, static_cast<std::uint16_t>(live), kLanes, stream::ALL_VOICES, 1);
            }
            rig.run(m, kDt);
            expect_masks_name_the_rows(rig, kLanes, "block " + std::to_string(b));
            for (std::uint32_t o = 0; o < kOutputs; ++o)
                for (std::size_t r = 0; r < rig.frames(); ++r)
                    for (std::size_t l = 0; l < kLanes; ++l)
                        if (std::bit_cast<std::uint32_t>(rig.at(R{o}, r, l)) != 0) {
                            ASSERT_LT(l, rig.live(R{o}))
                                << "inputs live over " << live << ", output " << o << " row " << r;
                        }
            // Lane 5 holds its last note's values, bit for bit, once it has played, and lane 6
            // the ticked note's in group 1.
            for (std::size_t r = 0; r < rig.frames(); ++r) {
                if (b != 0) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(rig.at(R{6}, r, 5)), std::bit_cast<std::uint32_t>(c.cv));
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(rig.at(R{8}, r, 5)), std::bit_cast<std::uint32_t>(c.vel));
                }
                if (b >= kTicked) {
                    ASSERT_EQ(rig.at(R{3}, r, 6), 0.7f) << "block " << b << " row " << r;
                }
            }
        }
    }
}

static void velocity_outputs_promise_the_unit_range_only_where_they_hold_it() {
    // A reader that multiplies by a velocity output skips its scan of the block when the block
    // comes with the promise: a promised block holding a value past [-0, 1] would be multiplied
    // wrongly. Every promised block is scanned here, and the blocks marked `Yes` must promise.
    // The note stream plays each lane in a group of its own, the gate held on the even lanes
    // past 0 (a velocity slide there is copied, not routed) and moving on the others; the value
    // out of range lies on the last lane. A block may be shorter than the sub-block, a lone row
    // (routed row by row), or carry VEL with a repeat record from row 1 over fewer live lanes.
    // At 72 lanes the last lane ends a run of eight, folded eight lanes a vector in AVX.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    enum class Want { Yes, No, Either };
    using Rows = std::function<float(std::size_t, std::size_t)>;
    struct Step {
        Rows vel;
        Want want;
        std::size_t rows = 0;                             // the whole sub-block
        std::function<float(std::size_t)> ins = nullptr;  // by lane, else each lane its own of the three
        bool held_vel = false;                            // VEL repeats from row 1 and is live over half the lanes
        std::optional<float> tick_vel = std::nullopt;     // a lone tick of the last lane before the block, in group 1
    };
    const Rows within = [](std::size_t r, std::size_t l) {
        constexpr std::array<float, 5> v{0.8f, -0.0f, 0.0f, 1.0f, 0.25f};
        return v[(r / 5 + l) % v.size()];
    };
    std::size_t last_lane = 0;
    const auto with_at = [within, &last_lane](float bad, std::size_t row) {
        return Rows([within, bad, row, &last_lane](std::size_t r, std::size_t l) {
            return r == row && l == last_lane ? bad : within(r, l);
        });
    };
    // Within the range without a -0, so that no value has to be looked at one by one.
    const Rows positive = [](std::size_t r, std::size_t l) {
        constexpr std::array<float, 5> v{0.8f, 0.0f, 1.0f, 0.25f, 0.5f};
        return v[(r / 5 + l) % v.size()];
    };
    // The first and the last row of the block being fed are read apart from the rows between.
    std::size_t last_row = 0;
    const auto with_at_end = [positive, &last_lane, &last_row](float bad, bool first) {
        return Rows([positive, bad, first, &last_lane, &last_row](std::size_t r, std::size_t l) {
            return r == (first ? 0 : last_row) && l == last_lane ? bad : positive(r, l);
        });
    };
    const auto constant = [](float x) { return Rows([x](std::size_t, std::size_t) { return x; }); };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"within the range, -0 and 1 among them",
         {{within, Want::Yes}, {within, Want::Yes}, {within, Want::Yes, 17}, {within, Want::Yes, 1}}},
        {"just past 1 on one row",
         {{within, Want::Yes}, {with_at(1.0000001f, 40), Want::No}, {within, Want::Either}, {within, Want::Yes}}},
        {"a NaN in a block of one row", {{within, Want::Yes}, {with_at(nan, 0), Want::No, 1}}},
        {"a NaN in a short block", {{with_at(nan, 3), Want::No, 17}, {within, Want::Either}}},
        {"no -0, a NaN on the last row",
         {{positive, Want::Yes}, {with_at_end(nan, false), Want::No}, {positive, Want::Either}, {positive, Want::Yes}}},
        {"no -0, a 2 on the last row of a short block of even length",
         {{positive, Want::Yes}, {with_at_end(2.0f, false), Want::No, 18}, {positive, Want::Either}}},
        {"no -0, just past 1 on the first row", {{positive, Want::Yes}, {with_at_end(1.0000001f, true), Want::No}}},
        // Below -1 a value's bits carry past the top when stepped past 1: only its sign tells.
        {"no -0, a -2 on the last row",
         {{positive, Want::Yes},
          {with_at_end(-2.0f, false), Want::No},
          {positive, Want::Either},
          {positive, Want::Yes}}},
        {"no -0, -1 on the first row of a short block", {{with_at_end(-1.0f, true), Want::No, 9}}},
        {"just below -0", {{with_at(-1e-45f, 0), Want::No}}},
        {"a 2 held by a group the note has left",
         {{constant(2.0f), Want::No, 0, [](std::size_t) { return 2.0f; }},
          {constant(0.5f), Want::No, 0, [](std::size_t) { return 1.0f; }},
          {constant(0.5f), Want::No, 0, [](std::size_t) { return 1.0f; }}}},
        {"a 2 from a lane ticked alone",
         {{within, Want::Yes}, {within, Want::No, 0, nullptr, false, 2.0f}, {within, Want::No}}},
        {"held from row 1 over half the lanes",
         {{constant(0.5f), Want::Yes, 0, nullptr, true},
          {constant(1.5f), Want::No, 0, nullptr, true},
          {constant(0.75f), Want::Either, 0, nullptr, true},
          {constant(0.75f), Want::Yes, 0, nullptr, true}}},
    };
    for (const std::uint16_t lanes : {std::uint16_t{1}, std::uint16_t{13}, std::uint16_t{70}, std::uint16_t{72}})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(lanes) + " lanes");
            last_lane = lanes - 1u;
            std::vector<stream::StreamShape> shapes(13, stream::StreamShape{1, lanes, 1});
            KindRig rig(shapes);
            Module m = Module::create(K::Dispatcher, vantel_core::ids::ModuleId{1});
            m.resize_lanes({1, lanes, 1});
            m.as<modules::DispatcherPack>()->state().set_instruments(std::vector<std::uint8_t>{1, 2, 3});
            for (std::uint32_t i = 0; i < 4; ++i) rig.plug(m, i, R{kCv + i});
            for (std::uint32_t o = 0; o < kOutputs; ++o) rig.wire_out(m, R{o}, o);
            for (std::size_t b = 0; b < c.steps.size(); ++b) {
                const Step& step = c.steps[b];
                const std::size_t rows = step.rows == 0 ? rig.frames() : step.rows;
                last_row = rows - 1;
                const std::function<float(std::size_t)> own = [](std::size_t l) {
                    return static_cast<float>(1 + l % 3);
                };
                const auto& ins = step.ins ? step.ins : own;
                const std::size_t live = step.held_vel ? std::max<std::size_t>(lanes / 2, 1) : lanes;
                rig.feed(
                    R{kCv}, [](std::size_t r, std::size_t l) { return 0.01f * static_cast<float>(r + l); }, lanes);
                rig.feed(
                    R{kGate},
                    [](std::size_t r, std::size_t l) {
                        return (l % 2 == 0 && l != 0) || (r / 8 + l) % 3 != 0 ? 1.0f : 0.0f;
                    },
                    lanes);
                rig.feed(
                    R{kIns}, [&](std::size_t, std::size_t l) { return ins(l); }, lanes);
                if (step.held_vel) {
                    rig.feed(
                        R{kVel}, [&](std::size_t, std::size_t l) { return l < live ? step.vel(0, l) : 0.0f; }, lanes);
                    rig.pool.publish_socket(R{kVel}, static_cast<std::uint16_t>(live), lanes, stream::ALL_VOICES, 1);
                } else {
                    rig.feed(R{kVel}, step.vel, lanes);
                }
                if (step.tick_vel) {
                    std::vector<float> out(48);
                    const std::array<std::optional<float>, 4> row{0.7f, 1.0f, *step.tick_vel, 2.0f};
                    m.tick_sample_lane(last_lane, row, kDt, out);
                }
                rig.run(m, kDt, rows);
                bool in_range = true;
                for (std::uint32_t o = 2; o < kOutputs; o += 3)
                    for (std::size_t l = 0; l < lanes; ++l)
                        for (const float x : rig.lane(R{o}, l, rows)) in_range = in_range && x >= 0.0f && x <= 1.0f;
                for (std::uint32_t o = 2; o < kOutputs; o += 3) {
                    const bool promised = rig.pool.read_published(R{o}).within_unit;
                    EXPECT_TRUE(!promised || in_range) << "block " << b << " output " << o;
                    if (step.want == Want::Yes) {
                        EXPECT_TRUE(promised) << "block " << b << " output " << o;
                    }
                }
                if (step.want != Want::Either) {
                    EXPECT_EQ(in_range, step.want == Want::Yes)
                        << "block " << b << ": the fixture shows what it means to";
                }
            }
        }
}

TEST(Dispatcher, VelocityOutputsPromiseTheUnitRangeOnlyWhereTheyHoldIt) {
    // The fold of the input rows in its SSE2 encoding, and its AVX one where the processor has it.
    for (const bool avx : {false, true}) {
        if (modules::dispatcher::take_avx_kernels(avx) != avx) continue;
        SCOPED_TRACE(avx ? "AVX" : "SSE2");
        velocity_outputs_promise_the_unit_range_only_where_they_hold_it();
    }
    modules::dispatcher::take_avx_kernels(true);
}

TEST(Dispatcher, QuietBlocksTakenFromTheSocketsMatchTheRoutedBlock) {
    // A block whose inputs repeat their row 0 throughout, on which every lane rests, is taken
    // from the sockets and the voices alone. Twin dispatchers take the same inputs, one with each
    // input's true repeat record (from row 1) and one with none, which routes the block: every
    // output row, live count, range promise and repeat record must match. Between blocks a lane
    // is ticked alone, the lanes are cut and grown back, the group map or count changes without
    // a word, another writer takes an output's memory, or a block is shorter than the sub-block;
    // the inputs start a note on row 0, drop a gate, turn VEL from +0 to -0 or out of the range,
    // or hold a NaN. INS is as wide as the other inputs or one lane that every lane reads. VEL's
    // cord moves to another socket (the one it left holding what it last held), and the pool's
    // tables are built again with every socket's block elsewhere (the tables before kept as they
    // stood), each before VEL changes.
    enum class Between { Nothing, Tick, Regrow, MoveInstrument, FewerGroups, AllGroups, Foreign, MoveVel, Rebuild };
    struct Step {
        std::size_t live;  // the lanes the note stream is live over, +0 past them
        Between before = Between::Nothing;
        float ins0 = 1.0f;     // lane 0's instrument
        float gate1 = 1.0f;    // lane 1's gate
        float vel = 0.5f;      // every live lane's VEL
        float cv2 = 0.3f;      // lane 2's CV
        std::size_t rows = 0;  // the whole sub-block
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Width {
        std::uint16_t lanes;
        std::uint16_t ins_lanes;
    };
    for (const auto [lanes, ins_lanes] : {Width{1, 1}, Width{5, 5}, Width{5, 1}, Width{70, 70}, Width{70, 1}}) {
        const std::size_t all = lanes;
        const std::size_t few = std::max<std::size_t>(lanes / 4, 1);
        const std::vector<Step> steps{
            {all},
            {all},
            {all},
            {all, Between::Nothing, 2.0f},
            {all, Between::Nothing, 2.0f},
            {all, Between::Nothing, 2.0f, 0.0f},
            {all, Between::Nothing, 2.0f, 0.0f},
            {all, Between::Nothing, 2.0f, 0.0f, 0.0f},
            {all, Between::Nothing, 2.0f, 0.0f, -0.0f},
            {all, Between::Nothing, 2.0f, 0.0f, -0.0f},
            {all, Between::Nothing, 2.0f, 0.0f, 2.0f},
            {all, Between::Nothing, 2.0f, 0.0f, 2.0f},
            {all, Between::Nothing, 2.0f, 0.0f, 0.5f},
            {all, Between::Nothing, 2.0f, 0.0f, 0.5f},
            {all, Between::Nothing, 2.0f, 0.0f, 0.5f, nan},
            {all, Between::Nothing, 2.0f, 0.0f, 0.5f, nan},
            {few},
            {few},
            {few},
            {few, Between::Tick},
            {few},
            {few, Between::Regrow},
            {few},
            {few, Between::MoveInstrument},
            {few},
            {few, Between::FewerGroups},
            {few},
            {few},
            {few, Between::AllGroups},
            {few},
            {few, Between::Foreign},
            {few},
            {few, Between::Nothing, 1.0f, 1.0f, 0.5f, 0.3f, 17},
            {few},
            {few},
            {all},
            {all},
            {all, Between::MoveVel},
            {all},
            {all, Between::Nothing, 1.0f, 1.0f, 0.25f},
            {all, Between::Nothing, 1.0f, 1.0f, 0.25f},
            {all, Between::Rebuild, 1.0f, 1.0f, 0.25f},
            {all, Between::Nothing, 1.0f, 1.0f, 0.25f},
            {all, Between::Nothing, 1.0f, 1.0f, 0.75f},
            {all, Between::Nothing, 1.0f, 1.0f, 0.75f},
        };
        struct Twin {
            KindRig rig;
            Module m = Module::create(K::Dispatcher, vantel_core::ids::ModuleId{1});
            // The socket VEL is fed on: kVel, then 13 once its cord moved.
            std::uint32_t vel_at = kVel;
            std::optional<buffer::BufferStorage> tables_before;
            std::uint16_t lanes;
            std::uint16_t ins_lanes;
            Twin(std::uint16_t lanes_, std::uint16_t ins_lanes_)
                : rig(shapes(lanes_, ins_lanes_)), lanes(lanes_), ins_lanes(ins_lanes_) {
                m.resize_lanes({1, lanes, 1});
                m.as<modules::DispatcherPack>()->state().instrument_to_group = {{1, 0}, {2, 1}, {3, 2}};
                m.as<modules::DispatcherPack>()->state().num_groups = 3;
                plug();
            }
            void plug() {
                for (std::uint32_t i = 0; i < 4; ++i) rig.plug(m, i, R{i == 2 ? vel_at : kCv + i});
                for (std::uint32_t o = 0; o < kOutputs; ++o) rig.wire_out(m, R{o}, o);
            }
            // Socket 13 is VEL's once its cord moves.
            static std::vector<stream::StreamShape> shapes(std::uint16_t lanes, std::uint16_t ins_lanes) {
                std::vector<stream::StreamShape> s(14, stream::StreamShape{1, lanes, 1});
                s[kIns] = {1, ins_lanes, 1};
                return s;
            }
            // The same sockets, their blocks laid out from the memory's end down.
            void rebuild() {
                const auto all = shapes(lanes, ins_lanes);
                std::uint64_t total = 0;
                for (const auto& shape : all) total += shape.lanes() * rig.frames();
                std::vector<buffer::SocketStorage> sockets;
                std::uint64_t end = total;
                for (const auto& shape : all) {
                    end -= shape.lanes() * rig.frames();
                    sockets.push_back(buffer::SocketStorage::at(shape, end));
                }
                auto storage =
                    buffer::BufferStorage::for_preset(buffer::SubBlockPreset::Samples64, total, std::move(sockets));
                rig.pool.exchange(storage);
                tables_before = std::move(storage);
            }
            State& state() { return m.as<modules::DispatcherPack>()->state(); }
        };
        Twin recorded(lanes, ins_lanes);
        Twin unrecorded(lanes, ins_lanes);
        std::vector<float> out(48);
        for (std::size_t b = 0; b < steps.size(); ++b) {
            const Step& step = steps[b];
            SCOPED_TRACE(std::to_string(lanes) + " lanes, INS " + std::to_string(ins_lanes) + " wide, block " +
                         std::to_string(b));
            for (Twin* t : {&recorded, &unrecorded}) {
                switch (step.before) {
                    case Between::Nothing: break;
                    case Between::Tick: {
                        const std::array<std::optional<float>, 4> row{0.7f, 1.0f, 0.3f, 2.0f};
                        t->m.tick_sample_lane(lanes > 1 ? 1 : 0, row, kDt, out);
                        break;
                    }
                    case Between::Regrow:
                        t->m.resize_lanes({1, std::max<std::uint16_t>(1, lanes / 2), 1});
                        t->m.resize_lanes({1, lanes, 1});
                        break;
                    case Between::MoveInstrument: t->state().instrument_to_group[1] = 2; break;
                    case Between::FewerGroups: t->state().num_groups = 2; break;
                    case Between::AllGroups: t->state().num_groups = 3; break;
                    case Between::Foreign: {
                        auto mem = t->rig.pool.write(R{4});
                        std::fill(mem.begin(), mem.end(), nan);
                        t->rig.pool.publish_socket(R{4}, lanes, lanes);
                        break;
                    }
                    case Between::MoveVel:
                        t->vel_at = 13;
                        t->m.clear_cords();
                        t->plug();
                        break;
                    case Between::Rebuild: t->rebuild(); break;
                }
                const auto value = [&](std::uint32_t socket, std::size_t l) {
                    if (l >= step.live) return 0.0f;
                    switch (socket) {
                        case kCv: return l == 2 ? step.cv2 : 0.1f + 0.01f * static_cast<float>(l);
                        case kGate: return l == 1 ? step.gate1 : 1.0f;
                        case kVel: return step.vel;
                        default: return l == 0 ? step.ins0 : static_cast<float>(1 + l % 3);
                    }
                };
                for (std::uint32_t socket = kCv; socket <= kIns; ++socket) {
                    const std::uint16_t width = socket == kIns ? ins_lanes : lanes;
                    const R at{socket == kVel ? t->vel_at : socket};
                    t->rig.feed(
                        at, [&](std::size_t, std::size_t l) { return value(socket, l); }, width);
                    t->rig.pool.publish_socket(at, static_cast<std::uint16_t>(std::min<std::size_t>(step.live, width)),
                                               width, stream::ALL_VOICES, t == &recorded ? 1 : 0xFFFF);
                }
                t->rig.run(t->m, kDt, step.rows);
            }
            const std::size_t rows = step.rows == 0 ? recorded.rig.frames() : step.rows;
            if (step.rows == 0) expect_masks_name_the_rows(recorded.rig, lanes, "taken from the sockets");
            for (std::uint32_t o = 0; o < kOutputs; ++o) {
                const R s{o};
                ASSERT_EQ(recorded.rig.live(s), unrecorded.rig.live(s)) << "output " << o;
                ASSERT_EQ(recorded.rig.pool.read_socket_sounding(s), unrecorded.rig.pool.read_socket_sounding(s))
                    << "output " << o;
                ASSERT_EQ(recorded.rig.pool.read_socket_sounding_high(s),
                          unrecorded.rig.pool.read_socket_sounding_high(s))
                    << "output " << o;
                ASSERT_EQ(recorded.rig.pool.read_published(s).within_unit,
                          unrecorded.rig.pool.read_published(s).within_unit)
                    << "output " << o;
                ASSERT_EQ(recorded.rig.pool.read_socket_repeats_from(s),
                          unrecorded.rig.pool.read_socket_repeats_from(s))
                    << "output " << o;
                for (std::size_t r = 0; r < rows; ++r)
                    for (std::size_t l = 0; l < lanes; ++l)
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(recorded.rig.at(s, r, l)),
                                  std::bit_cast<std::uint32_t>(unrecorded.rig.at(s, r, l)))
                            << "output " << o << " row " << r << " lane " << l;
            }
        }
    }
}

TEST(Dispatcher, VoiceMasksNameTheLanesTheirRowsSound) {
    // Block after block over 70 lanes, each output's published voice mask against the rows it
    // wrote. Lanes 3 and 66 (in the second word) play one note: routed to a group, held (the
    // held blocks taken from the sockets), taken by another group under a held gate, released,
    // their held pitch gliding through +0 or away from it on row 1 alone, held at +0 and -0, a
    // velocity of -0, an instrument of no group; then every lane starts a note at once, all fall
    // silent, and every held pitch leaves +0 on row 1 alone. Every input is as
    // wide as the lanes and published with its true repeat record.
    constexpr std::uint16_t kLanes = 70;
    using Rows = std::function<float(std::size_t, std::size_t)>;
    struct Block {
        const char* what;
        Rows cv, gate, vel, ins;
    };
    const auto playing = [](std::size_t l) { return l == 3 || l == 66; };
    // The two lanes' values, +0 elsewhere.
    const auto on_lanes = [&](const std::function<float(std::size_t)>& by_row) -> Rows {
        return [=](std::size_t r, std::size_t l) { return playing(l) ? by_row(r) : 0.0f; };
    };
    const auto held = [&](float v) { return on_lanes([v](std::size_t) { return v; }); };
    const Rows silent = [](std::size_t, std::size_t) { return 0.0f; };
    const Rows every_cv = [](std::size_t, std::size_t l) { return 0.1f + 0.01f * static_cast<float>(l); };
    const Rows every_ins = [](std::size_t, std::size_t l) { return static_cast<float>(1 + l % 3); };
    const Rows every_gate = [](std::size_t r, std::size_t) { return r >= 9 ? 1.0f : 0.0f; };
    const Rows every_held = [](std::size_t, std::size_t) { return 1.0f; };
    const std::vector<Block> blocks{
        {"silence", silent, silent, silent, silent},
        {"a note to group 0 from row 5", held(0.3f), on_lanes([](std::size_t r) { return r >= 5 ? 1.0f : 0.0f; }),
         held(0.5f), held(1.0f)},
        {"the note held", held(0.3f), held(1.0f), held(0.5f), held(1.0f)},
        {"the note held again", held(0.3f), held(1.0f), held(0.5f), held(1.0f)},
        {"the note taken by group 1 on row 20", held(0.3f), held(1.0f), held(0.5f),
         on_lanes([](std::size_t r) { return r < 20 ? 1.0f : 2.0f; })},
        {"the note held in group 1", held(0.3f), held(1.0f), held(0.5f), held(2.0f)},
        {"the note released", held(0.3f), silent, held(0.5f), held(2.0f)},
        {"group 0 selected again, gate low", held(0.3f), silent, held(0.5f), held(1.0f)},
        {"its held pitch gliding from +0 through 0.2 back to +0",
         on_lanes([](std::size_t r) { return r >= 10 && r < 20 ? 0.2f : 0.0f; }), silent, held(0.5f), held(1.0f)},
        {"its held pitch at +0", held(0.0f), silent, held(0.5f), held(1.0f)},
        {"its held pitch at 0.2 on row 1 alone", on_lanes([](std::size_t r) { return r == 1 ? 0.2f : 0.0f; }), silent,
         held(0.5f), held(1.0f)},
        {"its held pitch at +0 again", held(0.0f), silent, held(0.5f), held(1.0f)},
        {"its held pitch at -0", held(-0.0f), silent, held(0.5f), held(1.0f)},
        {"its held velocity at -0", held(0.0f), silent, held(-0.0f), held(1.0f)},
        {"its held velocity at +0", held(0.0f), silent, held(0.0f), held(1.0f)},
        {"its held velocity at +0 again", held(0.0f), silent, held(0.0f), held(1.0f)},
        {"a note of an instrument with no group", held(0.6f), held(1.0f), held(0.7f), held(9.0f)},
        {"that note held", held(0.6f), held(1.0f), held(0.7f), held(9.0f)},
        {"every lane's note from row 9", every_cv, every_gate, held(0.5f), every_ins},
        {"every lane's note held", every_cv, every_held, held(0.5f), every_ins},
        {"every lane's note held again", every_cv, every_held, held(0.5f), every_ins},
        {"every lane released", every_cv, silent, held(0.5f), every_ins},
        {"every lane at +0", silent, silent, silent, every_ins},
        {"every lane's held pitch at 0.2 on row 1 alone",
         [](std::size_t r, std::size_t) { return r == 1 ? 0.2f : 0.0f; }, silent, silent, every_ins},
        {"every lane at +0 again", silent, silent, silent, every_ins},
    };
    KindRig rig(std::vector<stream::StreamShape>(13, stream::StreamShape{1, kLanes, 1}));
    Module m = wired_dispatcher(rig, kLanes);
    const std::size_t n = rig.frames();
    for (const Block& b : blocks) {
        const std::array<std::pair<std::uint32_t, const Rows*>, 4> inputs{
            {{kCv, &b.cv}, {kGate, &b.gate}, {kVel, &b.vel}, {kIns, &b.ins}}};
        for (const auto& [socket, rows] : inputs) {
            rig.feed(R{socket}, *rows, kLanes);
            std::size_t from = 1;
            for (std::size_t r = 1; r < n; ++r)
                for (std::size_t l = 0; l < kLanes; ++l)
                    if (std::bit_cast<std::uint32_t>((*rows)(r, l)) != std::bit_cast<std::uint32_t>((*rows)(r - 1, l)))
                        from = r + 1;
            rig.pool.publish_socket(R{socket}, kLanes, kLanes, stream::ALL_VOICES, static_cast<std::uint16_t>(from));
        }
        rig.run(m, kDt);
        expect_masks_name_the_rows(rig, kLanes, b.what);
    }
}
