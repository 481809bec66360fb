/*
 * Checks Wiring through its public calls: claiming and releasing sockets for outputs, setting and
 * forgetting gains for cords, listing, clearing, and walking with a Reader. The small tests expect
 * exact numbers, and there each answer depends on every earlier step on the same object. The two
 * larger ones make pseudo-random edits and compare the answers with a second source: std::map
 * copies in one, the plain lookups in the other. Their generators start from constants, so one
 * build repeats the same edits on each run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/splitmix.hpp"
#include "vantel/cord/wiring.hpp"

using vantel::cord::wiring::Wiring;
using vantel_core::ids::CordId;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using vantel_dsp::rail::RailSocket;

namespace {

// The letter's character code becomes the module id, so different letters are different outputs.
OutputAddr out(char name) { return OutputAddr{ModuleId{static_cast<std::uint64_t>(name)}, {0}}; }
// Both ends use port 0, so the two module ids and their direction alone tell cords apart.
CordId cord(std::uint64_t from, std::uint64_t to) {
    return CordId{OutputAddr{ModuleId{from}, {0}}, InputAddr{ModuleId{to}, {0}}};
}

enum class Op { Claim, Release };
struct Step {
    Op op;
    char port;
    // For a claim, the socket handed out or already held; for a release, the one given back, or
    // nothing if the output had none.
    std::optional<std::uint64_t> socket;  // what the step gives
};
struct NumberingCase {
    const char* name;
    std::vector<Step> steps;
};

}  // namespace

TEST(Wiring, SocketNumbering) {
    // Each expected number follows from the sockets left free by the steps before it. In the
    // second case A and B hold 0 and 1 and are released in that order, so C takes 1, D takes 0,
    // and E, with nothing left to reuse, opens 2.
    const std::vector<NumberingCase> cases{
        {"a released socket is reused before a fresh one",
         {{Op::Claim, 'A', 0}, {Op::Claim, 'B', 1}, {Op::Release, 'A', 0}, {Op::Claim, 'C', 0}, {Op::Claim, 'D', 2}}},
        {"the most recently released socket comes back first",
         {{Op::Claim, 'A', 0},
          {Op::Claim, 'B', 1},
          {Op::Release, 'A', 0},
          {Op::Release, 'B', 1},
          {Op::Claim, 'C', 1},
          {Op::Claim, 'D', 0},
          {Op::Claim, 'E', 2}}},
        {"claiming twice consumes no number", {{Op::Claim, 'A', 0}, {Op::Claim, 'A', 0}, {Op::Claim, 'B', 1}}},
        {"releasing an output without a socket changes nothing",
         {{Op::Release, 'A', std::nullopt},
          {Op::Claim, 'A', 0},
          {Op::Release, 'A', 0},
          {Op::Release, 'A', std::nullopt},
          {Op::Claim, 'B', 0},
          {Op::Claim, 'C', 1}}},
    };
    for (const NumberingCase& c : cases) {
        Wiring w;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            std::optional<RailSocket> got;
            if (s.op == Op::Claim)
                got = w.claim_port(out(s.port));
            else
                got = w.release_port(out(s.port));
            std::optional<RailSocket> want;
            if (s.socket) want = RailSocket{*s.socket};
            EXPECT_EQ(got, want) << c.name << ", step " << i;
        }
    }
}

TEST(Wiring, ClaimsAreListedAndLookedUp) {
    Wiring w;
    w.claim_port(out('A'));
    w.claim_port(out('B'));
    w.release_port(out('A'));
    w.claim_port(out('C'));
    EXPECT_EQ(w.socket_of(out('C')), RailSocket{0});
    EXPECT_EQ(w.socket_of(out('B')), RailSocket{1});
    EXPECT_EQ(w.socket_of(out('A')), std::nullopt);
    // Pairs compare by output first, so after sorting B with socket 1 stands before C with socket
    // 0, whatever order the call returned.
    auto claims = w.sockets();
    std::sort(claims.begin(), claims.end());
    using Claim = std::pair<OutputAddr, RailSocket>;
    EXPECT_EQ(claims, (std::vector<Claim>{{out('B'), RailSocket{1}}, {out('C'), RailSocket{0}}}));
}

TEST(Wiring, CoefficientsDefaultToOne) {
    Wiring w;
    EXPECT_EQ(w.coef_of(cord(1, 2)), 1.0f);
    // The return value is the gain that was replaced. It is empty here although coef_of has just
    // answered 1, because the default is not a stored gain.
    EXPECT_EQ(w.set_new_coef(cord(1, 2), 0.25f), std::nullopt);
    EXPECT_EQ(w.set_new_coef(cord(1, 2), -2.0f), 0.25f);
    EXPECT_EQ(w.coef_of(cord(1, 2)), -2.0f);
    EXPECT_EQ(w.coef_of(cord(2, 1)), 1.0f);
    w.forget_cord(cord(1, 2));
    // Forgetting a cord that has no gain is allowed and changes nothing.
    w.forget_cord(cord(1, 2));
    EXPECT_EQ(w.coef_of(cord(1, 2)), 1.0f);
}

TEST(Wiring, ClearStartsNumberingAgain) {
    Wiring w;
    for (char p : {'A', 'B', 'C'}) w.claim_port(out(p));
    w.release_port(out('B'));
    w.set_new_coef(cord(1, 2), 0.5f);
    w.clear();
    EXPECT_TRUE(w.sockets().empty());
    EXPECT_EQ(w.coef_of(cord(1, 2)), 1.0f);
    // The released socket 1 is gone with the free list, not handed out after the fresh 0.
    EXPECT_EQ(w.claim_port(out('D')), RailSocket{0});
    EXPECT_EQ(w.claim_port(out('E')), RailSocket{1});
    EXPECT_EQ(w.claim_port(out('F')), RailSocket{2});
}

// Claims and gains made, changed and dropped in scrambled order are found again, and the claims
// are listed ascending by socket.
TEST(Wiring, LookupsFollowScrambledEdits) {
    Wiring w;
    // These maps hold the expected state and must be edited in step with the wiring. A missing key
    // means no socket, or a gain of 1.
    std::map<OutputAddr, RailSocket> claims;
    std::map<CordId, float> gains;
    std::uint64_t state = 99;
    // A linear congruential generator that relies on unsigned wrap-around. The shift keeps the
    // upper 31 bits, because the low bits of such a generator repeat after short periods.
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    for (int step = 0; step < 500; ++step) {
        // Only 48 outputs are possible (16 modules with 3 ports), so 500 steps often claim one
        // twice or release one that has no socket.
        const OutputAddr port{ModuleId{next() % 16}, {next() % 3}};
        const CordId c = cord(next() % 16, next() % 16);
        switch (next() % 4) {
            // A repeated claim leaves the map entry as it was, so the check below demands that the
            // output still has its first socket.
            case 0: claims.emplace(port, w.claim_port(port)); break;
            case 1: EXPECT_EQ(w.release_port(port).has_value(), claims.erase(port) == 1) << "step " << step; break;
            case 2: {
                // Gains run from 0 to 2 in quarters, which a float holds exactly, so they can be
                // compared with ==.
                const float gain = static_cast<float>(next() % 9) / 4.0f;
                w.set_new_coef(c, gain);
                gains[c] = gain;
                break;
            }
            default:
                w.forget_cord(c);
                gains.erase(c);
                break;
        }
        // Every possible key is asked after every step, so damage to an entry the step did not
        // touch shows up at once.
        for (std::uint64_t m = 0; m < 16; ++m)
            for (std::uint64_t p = 0; p < 3; ++p) {
                const OutputAddr probe{ModuleId{m}, {p}};
                auto it = claims.find(probe);
                ASSERT_EQ(w.socket_of(probe), it == claims.end() ? std::nullopt : std::optional{it->second})
                    << "step " << step;
            }
        for (std::uint64_t a = 0; a < 16; ++a)
            for (std::uint64_t b = 0; b < 16; ++b) {
                auto it = gains.find(cord(a, b));
                ASSERT_EQ(w.coef_of(cord(a, b)), it == gains.end() ? 1.0f : it->second) << "step " << step;
            }
        // The map runs by output, so the copy is reordered by socket. The wiring's own list is
        // compared as it comes, which checks its order too.
        std::vector<std::pair<OutputAddr, RailSocket>> want(claims.begin(), claims.end());
        std::sort(want.begin(), want.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
        ASSERT_EQ(w.sockets(), want) << "step " << step;
    }
}

// A walk that asks in ascending order, with repeats and with keys the wiring lacks, and one that
// asks in scrambled order, get the answers of the plain lookups.
TEST(Wiring, ReaderAnswersAsTheLookups) {
    Wiring w;
    vantel_test::SplitMix64 next{31};
    for (int i = 0; i < 200; ++i) {
        w.claim_port(OutputAddr{ModuleId{next() % 64}, {next() % 2}});
        w.set_new_coef(cord(next() % 64, next() % 64), static_cast<float>(i) * 0.5f);
    }
    std::vector<CordId> keys;
    // The edits use modules 0 to 63, so sources and destinations 64 and 65 are certain misses.
    for (std::uint64_t a = 0; a < 66; ++a)
        for (std::uint64_t b = 0; b < 66; b += 1 + next() % 5) keys.push_back(cord(a, b));
    std::vector<CordId> scrambled = keys;
    // A Fisher-Yates shuffle: the last unsettled element swaps with one at or before it.
    for (std::size_t i = scrambled.size(); i > 1; --i) std::swap(scrambled[i - 1], scrambled[next() % i]);
    std::vector<CordId> ascending_with_repeats;
    for (const CordId& c : keys) {
        ascending_with_repeats.push_back(c);
        if (next() % 4 == 0) ascending_with_repeats.push_back(c);
    }
    // One Reader serves a whole walk, so each answer must hold whatever was asked before it. The
    // wiring is not edited meanwhile.
    for (const std::vector<CordId>* walk : {&ascending_with_repeats, &scrambled}) {
        Wiring::Reader read{w};
        for (const CordId& c : *walk) {
            ASSERT_EQ(read.socket_of(c.src), w.socket_of(c.src))
                << c.src.module_id.value << "." << c.src.port_idx.value;
            ASSERT_EQ(read.coef_of(c), w.coef_of(c)) << c.src.module_id.value << " to " << c.dst.module_id.value;
        }
    }
}
