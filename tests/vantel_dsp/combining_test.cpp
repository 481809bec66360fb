#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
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
namespace io = module::io;
namespace proc = module::processor;
constexpr auto Follow = proc::LaneTake::FollowShape;
constexpr auto Sum = proc::LaneTake::SumLanes;

PolicySource source(const std::vector<float>& block, float coef, std::size_t rows, StreamShape shape = {},
                    proc::LaneTake take = Follow) {
    return PolicySource::make(block, coef, take, shape, rows);
}

std::vector<float> combined(const PolicyPort& port, std::size_t rows) {
    module::PolicyList list;
    list.reserve(rows * port.combined_lanes());
    port.combine_into(list, rows);
    return {list.begin(), list.end()};
}

// A list whose memory holds NaN where it has room, as a list a block before left: a lane the
// combination reads before it writes would carry the NaN on.
module::PolicyList stale_list(std::size_t n) {
    module::PolicyList list(n, std::numeric_limits<float>::quiet_NaN());
    list.clear();
    return list;
}

// One multiplied source of a port `expect_wanted_lanes_as_whole` builds: its block of `lanes`
// lanes (one lane is read by every lane), its coefficient and its repeat record.
struct Factor {
    const std::vector<float>* block;
    std::size_t lanes;
    float coef;
    std::size_t repeats_from;
};

// The port over `w` lanes combined for the `wanted` lanes alone: those hold the whole
// combination's values bit for bit, and the others are left.
// `wanted_high` names the lanes from 64 to 127; every lane from 128 up is combined.
void expect_port_wanted_as_whole(const PolicyPort& p, std::size_t rows, std::size_t w, io::VoiceMask wanted,
                                 io::VoiceMask wanted_high = io::ALL_VOICES) {
    const auto whole = combined(p, rows);
    module::PolicyList list = stale_list(rows * w);
    const module::policy_lane::Combined c = p.combine_into(list, rows, w, wanted, true, wanted_high);
    EXPECT_EQ(c.left, ~wanted & io::voices_below(std::min<std::size_t>(w, 64)));
    EXPECT_EQ(c.left_high, ~wanted_high & io::voices_below_high(w));
    const auto is_wanted = [&](std::size_t l) {
        if (l >= 128) return true;
        return ((l < 64 ? wanted >> l : wanted_high >> (l - 64)) & 1) != 0;
    };
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t l = 0; l < w; ++l)
            if (is_wanted(l)) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(list[r * w + l]), std::bit_cast<std::uint32_t>(whole[r * w + l]))
                    << "row " << r << " lane " << l;
            }
}

// `expect_port_wanted_as_whole` of the product of `factors`.
void expect_wanted_lanes_as_whole(const std::vector<Factor>& factors, std::size_t rows, std::size_t w,
                                  io::VoiceMask wanted) {
    PolicyPort p;
    p.multiply = true;
    for (std::size_t k = 0; k < factors.size(); ++k) {
        const Factor& f = factors[k];
        const StreamShape shape = f.lanes == 1 ? StreamShape{} : StreamShape{1, static_cast<std::uint16_t>(w), 1};
        p.push(PolicySource{f.block->data(), f.block->size(), f.lanes, f.coef, shape, f.lanes == 1});
        p.sources[k].repeats_from = f.repeats_from;
    }
    ASSERT_TRUE(p.unit_product(rows));
    expect_port_wanted_as_whole(p, rows, w, wanted);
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

// The combined width is the widest source's, and the shape the last of the widest sources';
// a source past the eighth, left out, changes neither.
TEST(Combining, TheWidestSourceGivesTheWidthAndShape) {
    const std::vector<float> values(64, 0.5f);
    const auto of = [&](std::size_t lanes, std::uint8_t spatial) {
        const StreamShape shape{spatial, static_cast<std::uint16_t>(lanes / spatial), 1};
        return PolicySource{values.data(), lanes * 4, lanes, 1.0f, shape};
    };
    struct Case {
        const char* name;
        std::vector<PolicySource> pushed;
        std::size_t lanes;
        StreamShape shape;
    };
    const Case cases[] = {
        {"one lane", {of(1, 1)}, 1, StreamShape{1, 1, 1}},
        {"widest first", {of(4, 1), of(2, 1), of(1, 1)}, 4, StreamShape{1, 4, 1}},
        {"widest last", {of(1, 1), of(2, 2), of(6, 2)}, 6, StreamShape{2, 3, 1}},
        {"equals: the last", {of(4, 1), of(4, 2), of(2, 1)}, 4, StreamShape{2, 2, 1}},
        {"a ninth source left out",
         {of(2, 1), of(2, 1), of(2, 1), of(2, 1), of(2, 1), of(2, 1), of(2, 1), of(2, 2), of(8, 1)},
         2,
         StreamShape{2, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolicyPort p;
        for (const PolicySource& s : c.pushed) p.push(s);
        EXPECT_EQ(p.combined_lanes(), c.lanes);
        EXPECT_EQ(p.combined_shape(), c.shape);
    }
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
            module::PolicyList list;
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

// A product is known to lie within [+0, 1] from its sources alone only where every coefficient
// lies within [-1, 1] and every value the sources hold within [-0, 1]; a repeat record bounds the
// rows the sources are read over, never past a row it does not promise.
TEST(Combining, AProductIsKnownWithinUnitOnlyFromUnitFactors) {
    constexpr std::size_t rows = 4;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> values;  // rows x 2 lanes
        float coef;
        bool multiply;
        std::size_t repeats_from;
        proc::LaneTake take;
        bool unit;
    };
    const std::vector<float> edges{0.0f, -0.0f, 1.0f, 0.5f, 1e-45f, 0.999f, 0.0f, 1.0f};
    const auto with = [&](std::size_t at, float v) {
        auto e = edges;
        e[at] = v;
        return e;
    };
    const Case cases[] = {
        {"edges of the range", edges, 1.0f, true, io::NO_REPEATS, Follow, true},
        {"a mirrored cord", edges, -1.0f, true, io::NO_REPEATS, Follow, true},
        {"a cord at -0", edges, -0.0f, true, io::NO_REPEATS, Follow, true},
        {"a value past 1", with(5, 1.0000001f), 1.0f, true, io::NO_REPEATS, Follow, false},
        {"a negative value", with(7, -1e-45f), 1.0f, true, io::NO_REPEATS, Follow, false},
        {"a NaN", with(3, nan), 0.5f, true, io::NO_REPEATS, Follow, false},
        {"an infinity", with(6, inf), 0.5f, true, io::NO_REPEATS, Follow, false},
        {"a coefficient past 1", edges, 1.5f, true, io::NO_REPEATS, Follow, false},
        {"a coefficient below -1", edges, -1.01f, true, io::NO_REPEATS, Follow, false},
        {"a NaN coefficient", edges, nan, true, io::NO_REPEATS, Follow, false},
        {"a sum of cords", edges, 1.0f, false, io::NO_REPEATS, Follow, false},
        {"lanes summed", edges, 1.0f, true, io::NO_REPEATS, Sum, false},
        {"a NaN on the row a record repeats", with(5, nan), 1.0f, true, 3, Follow, false},
        {"a record of row 0 still reads row 0", with(1, -0.5f), 1.0f, true, 0, Follow, false},
    };
    const std::vector<float> quarter(rows, 0.25f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolicyPort p;
        p.multiply = c.multiply;
        p.push(source(quarter, 0.5f, rows));
        auto s = source(c.values, c.coef, rows, {1, 2, 1}, c.take);
        s.repeats_from = c.repeats_from;
        p.push(s);
        EXPECT_EQ(p.unit_product(rows), c.unit);
        // A writer's promise of the range stands for its values, never for the coefficient or
        // the way the lanes are taken.
        PolicyPort promised = p;
        promised.sources[1].within_unit = true;
        const bool by_cord = c.multiply && c.coef >= -1.0f && c.coef <= 1.0f && c.take == Follow;
        EXPECT_EQ(promised.unit_product(rows), by_cord) << "promised";
        // Every cord promised, no value is read at all, and the answer is still the cords'.
        promised.sources[0].within_unit = true;
        EXPECT_EQ(promised.unit_product(rows), by_cord) << "every cord promised";
    }
}

// A sum is known finite from its cords where each coefficient and each value lies within 2^60,
// a writer's promise of a bounded block (or of one within [-0, 1]) standing for its values: with
// every cord promised nothing is read, with one cord unpromised its values are, and neither a
// promise nor a value's range answers for a coefficient past the bound, lanes summed across or a
// product.
TEST(Combining, ASumIsKnownFiniteFromItsCordsPromisesAndValues) {
    constexpr std::size_t rows = 3;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> plain{0.5f, -0.25f, 1.0f, 0.0f, -0.0f, 2.0f};
    const std::vector<float> odd{0.5f, nan, 1.0f, 0.0f, -0.0f, 2.0f};
    struct Case {
        const char* name;
        const std::vector<float>* second;  // rows x 2 lanes
        bool first_promised;
        bool second_promised;  // bounded, or within [-0, 1] where `unit`
        bool unit = false;
        float coef = 0.75f;
        proc::LaneTake take = Follow;
        bool multiply = false;
        bool finite = true;
    };
    const Case cases[] = {
        {"every value read and finite", &plain, false, false},
        {"a NaN read", &odd, false, false, false, 0.75f, Follow, false, false},
        {"a NaN promised bounded, the other cord read", &odd, false, true},
        {"every cord promised bounded", &odd, true, true},
        {"every cord promised, one within [-0, 1]", &odd, true, true, true},
        {"every cord promised, a coefficient past the bound", &plain, true, true, false, 0x1p61f, Follow, false, false},
        {"every cord promised, lanes summed", &plain, true, true, false, 0.75f, Sum, false, false},
        {"every cord promised, a product", &plain, true, true, false, 0.75f, Follow, true, false},
    };
    const std::vector<float> first(rows * 2, 0.125f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolicyPort p;
        p.multiply = c.multiply;
        p.push(source(first, 0.5f, rows, {1, 2, 1}));
        p.push(source(*c.second, c.coef, rows, {1, 2, 1}, c.take));
        p.sources[0].bounded = c.first_promised;
        p.sources[1].bounded = c.second_promised && !c.unit;
        p.sources[1].within_unit = c.second_promised && c.unit;
        EXPECT_EQ(p.finite_sum(rows), c.finite);
    }
}

// The range scan reads, of each row, the lanes up to the reach and no further, up to the row a
// record repeats from and the row the source ends in: one value out of range anywhere in that
// window fails the proof, and nowhere else does, for widths that four lanes do and do not divide,
// among values within [+0, 1] (the integer test alone decides) and among -0s (the float test
// decides again), in the SSE2 encoding and in the AVX one where the processor has it (runs of
// eight values and more: the test of bits and maxima thirty-two a step, the compare sixteen).
TEST(Combining, TheRangeProofReadsExactlyItsWindow) {
    constexpr std::size_t rows = 5;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const bool avx : {false, true}) {
        if (module::policy_lane::take_avx_kernels(avx) != avx) continue;
        SCOPED_TRACE(avx ? "AVX" : "SSE2");
        for (const float fill : {-0.0f, 0.0f, 1e-45f})
            for (const std::size_t lanes : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 13u, 16u, 17u, 24u, 33u})
                for (const std::size_t reach : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{6},
                                                std::size_t{9}, std::size_t{20}, SIZE_MAX})
                    for (const std::size_t repeats : {io::NO_REPEATS, std::size_t{1}, std::size_t{3}})
                        for (const std::size_t len : {rows * lanes, 2 * lanes + lanes / 2 + 1}) {
                            std::vector<float> values(len, fill);
                            for (std::size_t i = 0; i < len; i += 3) values[i] = i % 2 ? 1.0f : 0.25f;
                            const std::size_t read_rows = std::clamp<std::size_t>(repeats, 1, rows);
                            const std::size_t n = std::min(len, read_rows * lanes);
                            const std::size_t read = std::min(lanes, reach);
                            for (std::size_t at = 0; at < len; ++at)
                                for (const float bad :
                                     {nan, -nan, -1e-45f, 1.0000001f, 3.0f, std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity()}) {
                                    auto block = values;
                                    block[at] = bad;
                                    PolicyPort p;
                                    p.multiply = true;
                                    auto s = PolicySource{block.data(), block.size(), lanes, 1.0f,
                                                          StreamShape{1, static_cast<std::uint16_t>(lanes), 1}};
                                    s.repeats_from = repeats;
                                    p.push(s);
                                    const bool seen = at < n && at % lanes < read;
                                    ASSERT_EQ(p.unit_product(rows, reach), !seen)
                                        << lanes << " lanes, reach " << reach << ", record " << repeats << ", length "
                                        << len << ", " << bad << " at " << at << " among " << fill;
                                }
                        }
    }
    module::policy_lane::take_avx_kernels(true);
}

// Lanes a combining kind does not read for their values are left out of the combination only
// where the product is known within [+0, 1]; every lane combined carries the bits of the whole
// combination, for sources as wide as the port, of one lane, wrapping, or cut short, and across
// the 64 lanes a mask can name and the 64 its further word names, though the list's memory held
// NaN before.
TEST(Combining, LanesLeftOutAreNamedAndTheRestMatchTheWholeCombination) {
    constexpr std::size_t rows = 3;
    const auto block = [](std::size_t lanes, std::size_t len, float bias, bool unit) {
        std::vector<float> v(len);
        for (std::size_t i = 0; i < len; ++i) {
            const float x = bias + 0.37f * static_cast<float>(i % (lanes + 3));
            v[i] = unit ? x - std::floor(x) : x - 0.8f;
        }
        return v;
    };
    struct Case {
        const char* name;
        std::size_t width;
        bool unit;
        std::size_t reach;
        io::VoiceMask wanted;
        io::VoiceMask wanted_high = io::ALL_VOICES;
    };
    const Case cases[] = {
        {"holes within six lanes", 6, true, 6, 0b100101},
        {"no lane wanted", 6, true, 6, 0},
        {"no lane wanted, factors outside the range", 6, false, 6, 0},
        {"no lane wanted short of the reach", 6, true, 4, 0},
        {"every lane wanted", 6, true, 6, io::ALL_VOICES},
        {"holes short of the reach", 6, true, 4, 0b0010},
        {"a lone lane", 6, true, 6, 0b001000},
        {"factors outside the range", 6, false, 6, 0b100101},
        {"66 lanes, the last two always combined", 66, true, 66, 0x8000000000000001ull},
        {"66 lanes, the further word leaving out lane 65", 66, true, 66, io::ALL_VOICES, 0b01},
        {"66 lanes, lane 65 alone", 66, true, 66, 0, 0b10},
        {"130 lanes, one lane below 128 and the two past it", 130, true, 130, 0b10, 0},
        {"130 lanes, holes in both words, the last two always combined", 130, true, 130, 0b1001, 0x8000000000000005ull},
        {"130 lanes, every lane below 128 left out", 130, true, 130, 0, 0},
        {"130 lanes short of the reach", 130, true, 100, io::ALL_VOICES, 0},
        {"130 lanes, factors outside the range", 130, false, 130, 0b1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t w = c.width;
        const std::vector<float> wide = block(w, w * rows, 0.1f, c.unit);
        const std::vector<float> mono = block(1, rows, 0.2f, true);
        const std::vector<float> wrap = block(4, 4 * rows, 0.3f, c.unit);
        const std::vector<float> short_rows = block(w, w + 3, 0.4f, true);
        // The first factor is written in place of a starting 1 where it is walked down its
        // columns (a source as wide as the port), and starts from the 1 where it is not (one
        // that wraps).
        for (const bool wrap_first : {false, true}) {
            SCOPED_TRACE(wrap_first ? "a wrapping source first" : "a source as wide as the port first");
            PolicyPort p;
            p.multiply = true;
            const PolicySource wrapping{wrap.data(), wrap.size(), 4, 0.25f, StreamShape{1, 4, 1}};
            if (wrap_first) p.push(wrapping);
            p.push(PolicySource{wide.data(), wide.size(), w, 0.7f, StreamShape{1, static_cast<std::uint16_t>(w), 1}});
            p.push(PolicySource{mono.data(), mono.size(), 1, -1.0f, StreamShape{}, true});
            if (!wrap_first) p.push(wrapping);
            p.push(PolicySource{short_rows.data(), short_rows.size(), w, 1.0f,
                                StreamShape{1, static_cast<std::uint16_t>(w), 1}});
            ASSERT_EQ(p.unit_product(rows), c.unit);
            const auto whole = combined(p, rows);
            module::PolicyList list = stale_list(rows * w);
            const module::policy_lane::Combined got =
                p.combine_into(list, rows, c.reach, c.wanted, true, c.wanted_high);
            const io::VoiceMask left = got.left;
            const io::VoiceMask reachable = io::voices_below(std::min<std::size_t>(c.reach, 64));
            EXPECT_EQ(left, c.unit ? ~c.wanted & reachable : 0);
            EXPECT_EQ(got.left_high, c.unit ? ~c.wanted_high & io::voices_below_high(c.reach) : 0);
            ASSERT_EQ(list.size(), whole.size());
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t l = 0; l < c.reach; ++l) {
                    if (l < 64 && ((left >> l) & 1) != 0) continue;
                    if (l >= 64 && l < 128 && ((got.left_high >> (l - 64)) & 1) != 0) continue;
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(list[r * w + l]),
                              std::bit_cast<std::uint32_t>(whole[r * w + l]))
                        << "row " << r << " lane " << l;
                }
        }
    }
}

// Where every source's rows repeat from its record on, a product combined for some lanes only
// gives the rows past the last record the very bits of the whole combination, which multiplies
// every row: for runs of a lane or three and wider ones, records of one source or of all, signed
// zeros among the factors, factors standing at 1.0 in some lanes (the one-lane source's under
// its coefficient of -1 from a +0), standing factors after a moving one, a moving source under a
// negative coefficient and a run wider than 64 lanes.
TEST(Combining, RowsPastTheRecordsOfEverySourceRepeatTheWholeCombination) {
    constexpr std::size_t rows = 8;
    // Row r of a source repeating from row `from` holds the values of row min(r, from - 1).
    const auto block = [](std::size_t lanes, std::size_t from, float bias) {
        std::vector<float> v(lanes * rows);
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t l = 0; l < lanes; ++l) {
                const std::size_t at = std::min(r, from - 1) * lanes + l;
                const float x = bias + 0.37f * static_cast<float>(at % (lanes + 3));
                v[r * lanes + l] = at % 5 == 0 ? -0.0f : x - std::floor(x);
            }
        return v;
    };
    struct Case {
        const char* name;
        std::size_t width;
        std::array<std::size_t, 3> from;  // the rows each source repeats from
        bool recorded;                    // whether the sources publish those rows as records
        io::VoiceMask wanted;
        std::array<std::uint64_t, 3> ones;  // the lanes in which each source holds its factor of 1.0
        float first_coef = 0.7f;
    };
    const Case cases[] = {
        {"every source from row 3", 6, {3, 3, 3}, true, 0b100101, {0, 0, 0}},
        {"records apart", 6, {2, 5, 1}, true, 0b011011, {0, 0, 0}},
        {"one source unrecorded", 6, {2, 8, 2}, false, 0b100101, {0, 0, 0}},
        {"runs of a lane", 3, {2, 4, 2}, true, 0b101, {0, 0, 0}},
        {"wide runs", 66, {3, 2, 6}, true, 0x80000000000FFF0Full, {0, 0, 0}},
        {"records of row 1", 6, {1, 1, 1}, true, 0b111110, {0, 0, 0}},
        {"standing factors of 1.0 beside a moving one", 6, {1, 1, 4}, true, 0b010111, {0b000101, 1, 0}},
        {"a moving factor before standing ones", 6, {5, 1, 1}, true, 0b000111, {0, 1, 0b000011}},
        {"standing factors on both sides of a moving one", 6, {1, 4, 1}, true, 0b011011, {0b000001, 0, 0b000100}},
        {"a factor of 1.0 in the first row of a moving source", 6, {4, 1, 1}, true, 0b000011, {0b000011, 0, 0b000001}},
        {"every factor 1.0", 6, {1, 1, 1}, true, 0b011011, {0b111111, 1, 0b111111}},
        {"1.0 in wide runs", 66, {1, 1, 3}, true, 0x80000000000FFF0Full, {0xFFFFull, 1, 0}},
        {"standing factors after a moving one in wide runs", 66, {4, 1, 1}, true, 0x80000000000FFF0Full, {0, 0, 0}},
        {"a mirrored moving source in wide runs", 66, {5, 1, 3}, true, 0x80000000000FFF0Full, {0, 0, 0}, -0.7f},
        {"a run wider than 64 lanes", 70, {2, 1, 3}, true, ~std::uint64_t{1}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t w = c.width;
        const auto wide = static_cast<std::uint16_t>(w);
        // A factor of 1.0: a value of 1.0 under a coefficient of at least 0, a +0 under -1; in
        // every row of a source that repeats from row 1, in its first row alone in one that moves.
        const auto standing = [&](std::vector<float> v, std::size_t lanes, std::size_t from, std::uint64_t in,
                                  float one) {
            for (std::size_t r = 0; r < (from <= 1 ? rows : 1); ++r)
                for (std::size_t l = 0; l < std::min<std::size_t>(lanes, 64); ++l)
                    if (((in >> l) & 1) != 0) v[r * lanes + l] = one;
            return v;
        };
        const std::vector<float> a = standing(block(w, c.from[0], 0.1f), w, c.from[0], c.ones[0], 1.0f);
        const std::vector<float> b = standing(block(1, c.from[1], 0.2f), 1, c.from[1], c.ones[1], 0.0f);
        const std::vector<float> d = standing(block(w, c.from[2], 0.3f), w, c.from[2], c.ones[2], 1.0f);
        PolicyPort p;
        p.multiply = true;
        p.push(PolicySource{a.data(), a.size(), w, c.first_coef, StreamShape{1, wide, 1}});
        p.push(PolicySource{b.data(), b.size(), 1, -1.0f, StreamShape{}, true});
        p.push(PolicySource{d.data(), d.size(), w, 1.0f, StreamShape{1, wide, 1}});
        for (std::size_t k = 0; k < 3; ++k) p.sources[k].repeats_from = c.from[k];
        if (!c.recorded) p.sources[1].repeats_from = io::NO_REPEATS;
        ASSERT_TRUE(p.unit_product(rows));
        const auto whole = combined(p, rows);
        module::PolicyList list = stale_list(rows * w);
        const auto [left, record, left_high] = p.combine_into(list, rows, w, c.wanted);
        EXPECT_EQ(left_high, 0u);
        ASSERT_EQ(list.size(), whole.size());
        // The record handed on with the block: from it on, every combined row is the one before.
        const std::size_t from = std::min(record, rows);
        const std::size_t last = c.recorded ? *std::max_element(c.from.begin(), c.from.end()) : rows;
        EXPECT_EQ(from, std::min(last, rows));
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t l = 0; l < w; ++l) {
                if (l < 64 && ((left >> l) & 1) != 0) continue;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(list[r * w + l]), std::bit_cast<std::uint32_t>(whole[r * w + l]))
                    << "row " << r << " lane " << l;
                if (r >= from && r > 0) {
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(list[r * w + l]),
                              std::bit_cast<std::uint32_t>(list[(r - 1) * w + l]))
                        << "row " << r << " lane " << l << " past the record";
                }
            }
        // Left unwritten past the record, the rows before it are the same.
        module::PolicyList up_to = stale_list(rows * w);
        EXPECT_EQ(p.combine_into(up_to, rows, w, c.wanted, false).left, left);
        for (std::size_t r = 0; r < from; ++r)
            for (std::size_t l = 0; l < w; ++l)
                if (l >= 64 || ((left >> l) & 1) == 0) {
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(up_to[r * w + l]),
                              std::bit_cast<std::uint32_t>(list[r * w + l]))
                        << "row " << r << " lane " << l << " left unwritten past the record";
                }
    }
}

// A sum whose sources name silent voices (+0 in every row), voices of one lane and of two, with
// mirrored and infinite coefficients, a source silent throughout, NaN and -0 among the sounding
// values, and voices past 64: every lane holds, bit for bit, the per-lane fold of every source.
TEST(Combining, ASumOfSourcesWithSilentVoicesMatchesEveryLanesFold) {
    constexpr std::size_t rows = 5;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::uint16_t voices;
        std::uint8_t spatial;
        std::array<io::VoiceMask, 3> sounding;
        std::array<float, 3> coef;
    };
    const Case cases[] = {
        {"every voice sounds", 6, 1, {~0ull, ~0ull, ~0ull}, {0.5f, -1.0f, 2.0f}},
        {"voices apart", 6, 1, {0b000101, 0b110001, 0b011010}, {0.5f, -1.0f, 2.0f}},
        {"the first source silent throughout", 6, 1, {0, 0b110001, 0b000010}, {-0.5f, -1.0f, 1.0f}},
        {"every source silent", 6, 1, {0, 0, 0}, {-0.5f, -1.0f, 1.0f}},
        {"an infinite coefficient on a silent voice", 6, 1, {0b111111, 0b000001, 0}, {1.0f, inf, -1.0f}},
        {"stereo voices", 5, 2, {0b10101, 0b00011, 0b01000}, {0.25f, -2.0f, 1.0f}},
        {"past 64 voices", 70, 1, {0x8000'0000'0000'00F1ull, 0x3ull, 0}, {1.0f, -1.0f, 0.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StreamShape shape{c.spatial, c.voices, 1};
        const std::size_t w = shape.lanes();
        // A silent voice holds +0; a sounding one moving values, a -0 and a NaN among them.
        const auto block = [&](io::VoiceMask sounding, float bias) {
            std::vector<float> v(rows * w);
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t l = 0; l < w; ++l) {
                    const std::size_t voice = l / c.spatial;
                    if (voice < 64 && ((sounding >> voice) & 1) == 0) continue;
                    const std::size_t at = r * w + l;
                    v[at] = at % 7 == 3 ? -0.0f : at % 11 == 5 ? nan : bias - 0.13f * static_cast<float>(at % 9);
                }
            return v;
        };
        std::array<std::vector<float>, 3> blocks;
        PolicyPort p;
        for (std::size_t k = 0; k < 3; ++k) {
            blocks[k] = block(c.sounding[k], 0.1f * static_cast<float>(k + 1));
            p.push(source(blocks[k], c.coef[k], rows, shape));
            p.sources[k].sounding = c.sounding[k];
        }
        module::PolicyList list = stale_list(rows * w);
        p.combine_into(list, rows);
        ASSERT_EQ(list.size(), rows * w);
        // Two NaNs meeting give either one by the order of the addition's operands: NaN is NaN.
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t l = 0; l < w; ++l) {
                const float want = *p.value_at(r, l, shape);
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(list[r * w + l])) << "row " << r << " lane " << l;
                    continue;
                }
                EXPECT_EQ(std::bit_cast<std::uint32_t>(list[r * w + l]), std::bit_cast<std::uint32_t>(want))
                    << "row " << r << " lane " << l;
            }
    }
}

// A sum whose every value is finite (coefficients and values of magnitude at most 2^60) leaves
// out the lanes below 128 its reader does not want (those from 64 named in the further word),
// where it wants at most half of those the masks name, in runs
// of a few lanes and of many, and every lane it combines carries the whole
// combination's bits, rows past the sources' records included, for sources as wide as the port,
// of one lane, wrapping, cut short or silent in some voices, -0 among the values and the list's
// memory NaN before; a NaN, an infinity or a magnitude past the bound anywhere in what the sources
// hold, or a coefficient past it, leaves no lane out.
TEST(Combining, ASumKnownFiniteLeavesOutTheLanesNotWantedAndCombinesTheRestAsTheWhole) {
    constexpr std::size_t rows = 6;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::size_t width;
        io::VoiceMask wanted;
        float odd;  // one value of the wide source, at row 1, lane 2 unless named
        float coef;
        bool leaves;  // whether the lanes not wanted are left out
        std::size_t odd_row = 1;
        std::size_t odd_lane = 2;
        bool promised = false;  // the wide source's writer promised its magnitudes bounded
        io::VoiceMask wanted_high = io::ALL_VOICES;
    };
    const Case cases[] = {
        {"holes within seven lanes", 7, 0b1000101, 0.5f, 0.75f, true},
        {"no lane wanted", 7, 0, 0.5f, 0.75f, true},
        {"every lane wanted", 7, io::ALL_VOICES, 0.5f, 0.75f, true},
        {"a -0 and the largest value allowed", 7, 0b0100110, 0x1p60f, -0.0f, true},
        {"a NaN", 7, 0b1000101, nan, 0.75f, false},
        {"an infinity", 7, 0b1000101, -inf, 0.75f, false},
        {"a value past the bound", 7, 0b1000101, 0x1p61f, 0.75f, false},
        {"a coefficient past the bound", 7, 0b1000101, 0.5f, 0x1p61f, false},
        {"more than half the lanes wanted", 7, 0b1011101, 0.5f, 0.75f, false},
        {"66 lanes, the last two always combined", 66, 0x8000000000000001ull, 0.5f, 0.75f, true},
        {"66 lanes, a run of sixteen", 66, 0x3fffc00ull, 0.5f, 0.75f, true},
        // The test reads a block four values a step, the last four ending at its end.
        {"a NaN in the last value read", 66, 0x3fffc00ull, nan, 0.75f, false, 2, 65},
        {"an infinity amid the block", 66, 0x3fffc00ull, inf, 0.75f, false, 2, 37},
        {"a value past the bound in the first lane", 5, 0b00001, -0x1p61f, 0.75f, false, 0, 0},
        {"a NaN in the last lane of five", 5, 0b00001, nan, 0.75f, false, 2, 4},
        // A promise spares the source's reading: what it holds is taken at the writer's word.
        {"a value past the bound in a source promised bounded", 7, 0b1000101, 0x1p61f, 0.75f, true, 1, 2, true},
        // Past 64 the further word's lanes are left out as the first word's; from 128 up none is.
        {"130 lanes, holes in both words, the last two always combined", 130, 0b1001, 0.5f, 0.75f, true, 1, 2, false,
         0x8000000000000005ull},
        {"130 lanes, a NaN in a lane of the further word", 130, 0b1001, nan, 0.75f, false, 2, 100, false, 0b101},
        {"130 lanes, more than half of both words wanted", 130, io::ALL_VOICES, 0.5f, 0.75f, false, 1, 2, false, 0b1},
        // Below 128 lanes a block wanting none of the first word still combines the further
        // word's wanted lanes; wanting none of either, it combines nothing.
        {"100 lanes, none of the first word wanted, one of the further", 100, 0, 0.5f, 0.75f, true, 1, 2, false, 0b100},
        {"100 lanes, no lane of either word wanted", 100, 0, 0.5f, 0.75f, true, 1, 2, false, 0},
    };
    for (const Case& c : cases)
        for (const bool recorded : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (recorded ? ", every source repeating from row 3" : ""));
            const std::size_t w = c.width;
            const StreamShape shape{1, static_cast<std::uint16_t>(w), 1};
            // With records every source's rows from 3 on repeat row 2; without, one source is cut
            // short and the whole block is folded.
            const auto row_of = [&](std::size_t r) { return recorded ? std::min<std::size_t>(r, 2) : r; };
            std::vector<float> wide(rows * w);
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t l = 0; l < w; ++l) {
                    const std::size_t i = row_of(r) * w + l;
                    wide[r * w + l] = i % 5 == 2 ? -0.0f : 0.3f - 0.07f * static_cast<float>(i % 13);
                }
            wide[c.odd_row * w + c.odd_lane] = c.odd;
            std::vector<float> mono(rows);
            for (std::size_t r = 0; r < rows; ++r) mono[r] = 0.125f * static_cast<float>(row_of(r)) - 0.25f;
            std::vector<float> wrap(rows * 3);
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t l = 0; l < 3; ++l)
                    wrap[r * 3 + l] = -0.4f + 0.11f * static_cast<float>(std::min<std::size_t>(r, 2) * 3 + l);
            // Silent but for its voices 0 and 3.
            std::vector<float> quiet(rows * w, 0.0f);
            for (std::size_t r = 0; r < rows; ++r) {
                quiet[r * w] = 0.2f + 0.01f * static_cast<float>(row_of(r));
                quiet[r * w + 3] = -0.6f;
            }
            const std::vector<float> short_rows(w + 2, 0.45f);
            PolicyPort p;
            p.push(PolicySource{wide.data(), wide.size(), w, c.coef, shape});
            p.push(PolicySource{mono.data(), mono.size(), 1, -1.0f, StreamShape{}, true});
            p.push(PolicySource{wrap.data(), wrap.size(), 3, 0.5f, StreamShape{1, 3, 1}});
            p.push(PolicySource{quiet.data(), quiet.size(), w, 2.0f, shape});
            p.sources[3].sounding = 0b1001;
            p.sources[0].bounded = c.promised;
            if (recorded) {
                for (std::size_t k = 0; k < 4; ++k) p.sources[k].repeats_from = 3;
            } else {
                p.sources[2].repeats_from = 3;
                p.push(PolicySource{short_rows.data(), short_rows.size(), w, 1.0f, shape});
            }
            const auto whole = combined(p, rows);
            module::PolicyList list = stale_list(rows * w);
            const auto [left, record, left_high] = p.combine_into(list, rows, w, c.wanted, true, c.wanted_high);
            const io::VoiceMask below = io::voices_below(std::min<std::size_t>(w, 64));
            EXPECT_EQ(left, c.leaves ? ~c.wanted & below : 0);
            EXPECT_EQ(left_high, c.leaves ? ~c.wanted_high & io::voices_below_high(w) : 0);
            if (c.wanted != 0 || !c.leaves) {
                EXPECT_EQ(record, recorded ? 3u : io::NO_REPEATS);
            }
            ASSERT_EQ(list.size(), whole.size());
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t l = 0; l < w; ++l) {
                    if (l < 64 && ((left >> l) & 1) != 0) continue;
                    if (l >= 64 && l < 128 && ((left_high >> (l - 64)) & 1) != 0) continue;
                    const float want = whole[r * w + l];
                    if (std::isnan(want)) {
                        EXPECT_TRUE(std::isnan(list[r * w + l])) << "row " << r << " lane " << l;
                        continue;
                    }
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(list[r * w + l]), std::bit_cast<std::uint32_t>(want))
                        << "row " << r << " lane " << l;
                }
        }
}

// A sum leaving lanes out adds to each lane it combines only the sources that may sound there, and
// a lane whose sources all stand is summed once for every row; lanes wanted close together are
// summed as one wide run a row at a time: either way each lane carries the whole combination's
// bits, whichever sources stand, move to the end or to a record of their own, are silent in its
// voice (under a negative coefficient too) or throughout, wrap or read one lane, in either
// encoding of the walk.
TEST(Combining, ASumOfStandingAndSilentSourcesCombinesEachWantedLaneAsTheWhole) {
    constexpr std::size_t rows = 9;
    constexpr std::size_t w = 12;
    constexpr std::size_t wide = 130;
    const io::VoiceMask all = io::ALL_VOICES;
    struct Spec {
        std::size_t lanes;  // the port's width, 1 or a width that wraps
        std::size_t from;   // the row its rows repeat from (1: it stands; rows: it moves to the end)
        float coef;
        io::VoiceMask sounding;
        io::VoiceMask sounding_high = io::ALL_VOICES;
    };
    struct Case {
        const char* name;
        std::vector<Spec> sources;
        std::size_t width = w;
        io::VoiceMask wanted_high = io::ALL_VOICES;
    };
    const Case cases[] = {
        {"a moving source, then a standing one", {{w, rows, 0.75f, all}, {w, 1, 1.0f, all}}},
        {"a standing source, then a moving one", {{w, 1, -0.5f, all}, {w, rows, 1.0f, all}}},
        {"the moving source silent in most voices", {{w, rows, 1.0f, 0b000000100100}, {w, 1, 1.0f, all}}},
        {"silent voices under negative coefficients", {{w, rows, -1.0f, 0b0101}, {w, 1, -0.25f, 0b0011}}},
        {"a standing source between moving ones", {{w, rows, 0.5f, all}, {1, 1, -1.0f, all}, {w, rows, 2.0f, 0b1111}}},
        {"three standing", {{w, 1, 0.5f, all}, {1, 1, -1.0f, all}, {w, 1, 2.0f, 0b110011}}},
        {"a wrapping source standing", {{w, rows, 1.0f, all}, {5, 1, 0.5f, all}}},
        {"a one-lane source silent throughout", {{1, rows, 1.0f, 0}, {w, 1, 0.5f, all}}},
        {"four sources, one silent throughout",
         {{w, rows, 1.0f, all}, {w, 1, 0.5f, 0}, {1, rows, -0.75f, all}, {w, 1, 0.25f, all}}},
        {"a source moving to a record of its own", {{w, 4, 1.0f, 0b10000001}, {w, 1, 1.0f, all}}},
        // Lanes 64 to 67 wanted: both silent, both sounding, only the standing one, only the
        // moving one; from 128 up every lane is combined.
        {"silent voices past 64", {{wide, rows, 1.0f, all, 0b1010}, {wide, 1, 0.5f, all, 0b0110}}, wide, 0b1111},
        // Lanes from 128 up are always combined: a wide run past its first piece of 256 lanes.
        {"lanes past a piece of a wide run", {{300, rows, 1.0f, all}, {300, 1, -0.5f, all}}, 300, 0b1},
    };
    // Runs of one and two lanes, half the lanes below 64, lying close enough to be summed as one
    // wide run where every source is as wide as the port; and two lanes far apart, each walked down
    // its column.
    for (const io::VoiceMask wanted : {io::VoiceMask{0b100110110001}, io::VoiceMask{0b100000000001}})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", wanted " << wanted);
            const auto sounds = [](const Spec& sp, std::size_t l) {
                if (l >= 128) return true;
                return ((l < 64 ? sp.sounding >> l : sp.sounding_high >> (l - 64)) & 1) != 0;
            };
            std::vector<std::vector<float>> blocks;
            PolicyPort p;
            for (std::size_t k = 0; k < c.sources.size(); ++k) {
                const Spec& sp = c.sources[k];
                std::vector<float> v(sp.lanes * rows, 0.0f);
                for (std::size_t r = 0; r < rows; ++r)
                    for (std::size_t l = 0; l < sp.lanes; ++l) {
                        if (!sounds(sp, l)) continue;
                        const std::size_t at = std::min(r, sp.from - 1) * sp.lanes + l;
                        v[r * sp.lanes + l] =
                            at % 7 == 4 ? -0.0f
                                        : 0.21f * static_cast<float>(k + 1) - 0.09f * static_cast<float>(at % 23);
                    }
                blocks.push_back(std::move(v));
            }
            for (std::size_t k = 0; k < c.sources.size(); ++k) {
                const Spec& sp = c.sources[k];
                const StreamShape shape{1, static_cast<std::uint16_t>(sp.lanes), 1};
                p.push(PolicySource{blocks[k].data(), blocks[k].size(), sp.lanes, sp.coef, shape, sp.lanes == 1});
                p.sources[k].repeats_from = sp.from;
                p.sources[k].sounding = sp.sounding;
                p.sources[k].sounding_high = sp.sounding_high;
            }
            // A lane's walk in the SSE2 encoding, and in its AVX one where the processor has it.
            for (const bool avx : {false, true}) {
                if (module::policy_lane::take_avx_kernels(avx) != avx) continue;
                SCOPED_TRACE(avx ? "AVX" : "SSE2");
                expect_port_wanted_as_whole(p, rows, c.width, wanted, c.wanted_high);
            }
            module::policy_lane::take_avx_kernels(true);
        }
}

// A combined block is known bounded from its sources' promises and coefficients alone: a sum
// whose every source promised it, under one coefficient of magnitude at most 1 or several whose
// magnitudes sum to at most a half; never a product, a source summed across its lanes, a source
// without the promise or a NaN coefficient.
TEST(Combining, ABlockIsKnownBoundedFromItsSourcesPromisesAndCoefficients) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> block(8, 0.5f);
    struct Src {
        float coef;
        bool within_unit = false;
        bool bounded = true;
        bool sum_lanes = false;
    };
    struct Case {
        const char* name;
        std::vector<Src> sources;
        bool multiply;
        bool bounded;
    };
    const Case cases[] = {
        {"one source at 1", {{1.0f}}, false, true},
        {"one source at -1", {{-1.0f}}, false, true},
        {"one source past 1", {{1.0000001f}}, false, false},
        {"one source within [-0, 1]", {{0.5f, true, false}}, false, true},
        {"one source without a promise", {{0.5f, false, false}}, false, false},
        {"a NaN coefficient", {{nan}}, false, false},
        {"two halves' worth", {{0.25f}, {-0.25f}}, false, true},
        {"two past a half", {{0.25f}, {0.2500001f}}, false, false},
        {"two, one without a promise", {{0.25f}, {0.25f, false, false}}, false, false},
        {"a source summed across its lanes", {{0.5f, false, true, true}}, false, false},
        {"a product", {{0.5f}, {0.5f}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolicyPort p;
        p.multiply = c.multiply;
        for (const Src& s : c.sources) {
            PolicySource src{block.data(), block.size(), 2, s.coef, StreamShape{1, 2, 1}};
            src.within_unit = s.within_unit;
            src.bounded = s.bounded;
            src.sum_lanes = s.sum_lanes;
            p.push(src);
        }
        EXPECT_EQ(p.bounded(), c.bounded);
    }
}

// The record a combined block is handed on with, for sums and products, sources of one lane and
// many, NaN among the values, sources cut short and blocks of one row: from it on every row of
// the combined block is the row before bit for bit, and without it some source moves to the end.
TEST(Combining, TheCombinedRecordIsTheLastOfTheSourcesRecords) {
    struct Case {
        const char* name;
        bool multiply;
        std::size_t rows;
        std::size_t width;
        std::array<std::size_t, 2> from;  // each source's record (NO_REPEATS: none)
        std::size_t cut;                  // values the second source holds short of whole rows
        std::size_t expected;
    };
    constexpr std::size_t none = io::NO_REPEATS;
    const Case cases[] = {
        {"a sum, records apart", false, 8, 4, {3, 5}, 0, 5},
        {"a product, records apart", true, 8, 4, {6, 2}, 0, 6},
        {"one source without a record", false, 8, 4, {2, none}, 0, none},
        {"every source standing from row 1", true, 8, 1, {1, 1}, 0, 1},
        {"records past the block", false, 5, 3, {7, 9}, 0, none},
        {"a record at the last row", true, 5, 3, {4, 2}, 0, 4},
        {"a source cut short", false, 8, 4, {1, 1}, 3, none},
        {"one row", true, 1, 4, {1, 1}, 0, none},
        {"many lanes", true, 8, 66, {2, 3}, 0, 3},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t w = c.width;
        // Row r of a source recorded from `from` holds row min(r, from - 1)'s values: NaN, ±0 and
        // fractions, different in each row before the record.
        const auto block = [&](std::size_t lanes, std::size_t from, float bias) {
            std::vector<float> v(lanes * c.rows);
            for (std::size_t r = 0; r < c.rows; ++r)
                for (std::size_t l = 0; l < lanes; ++l) {
                    const std::size_t at = std::min(r, from - 1) * lanes + l;
                    const float x = bias + 0.29f * static_cast<float>(at);
                    v[r * lanes + l] = at % 7 == 3 ? nan : at % 5 == 0 ? -0.0f : x - std::floor(x);
                }
            return v;
        };
        const std::vector<float> a = block(w, std::min(c.from[0], c.rows), 0.1f);
        std::vector<float> b = block(1, std::min(c.from[1], c.rows), 0.4f);
        b.resize(b.size() - std::min(c.cut, b.size()));
        PolicyPort p;
        p.multiply = c.multiply;
        p.push(PolicySource{a.data(), a.size(), w, 0.6f, StreamShape{1, static_cast<std::uint16_t>(w), 1}});
        p.push(PolicySource{b.data(), b.size(), 1, -0.8f, StreamShape{}, true});
        p.sources[0].repeats_from = c.from[0];
        p.sources[1].repeats_from = c.from[1];
        EXPECT_EQ(p.repeats_from(c.rows), c.expected);
        module::PolicyList whole = stale_list(c.rows * w);
        EXPECT_EQ(p.combine_into(whole, c.rows).repeats_from, c.expected);
        ASSERT_EQ(whole.size(), c.rows * w);
        for (std::size_t r = std::max<std::size_t>(std::min(c.expected, c.rows), 1); r < c.rows; ++r)
            for (std::size_t l = 0; l < w; ++l)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(whole[r * w + l]),
                          std::bit_cast<std::uint32_t>(whole[(r - 1) * w + l]))
                    << "row " << r << " lane " << l;
        // Left unwritten past the record, the rows before it are the whole combination's.
        module::PolicyList up_to = stale_list(c.rows * w);
        EXPECT_EQ(p.combine_into(up_to, c.rows, SIZE_MAX, io::ALL_VOICES, false).repeats_from, c.expected);
        ASSERT_EQ(up_to.size(), c.rows * w);
        for (std::size_t e = 0; e < std::min(c.expected, c.rows) * w; ++e)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(up_to[e]), std::bit_cast<std::uint32_t>(whole[e])) << "value " << e;
    }
}

// A product combined for a few lanes folds each lane of a short run on its own, the factors
// that stand over the block before the first moving one taken as one value: every lane read
// holds what the whole combination holds, bit for bit, whichever sources stand or move, are one
// lane or many, or give a factor of 1.0.
TEST(Combining, StandingFactorsFoldLaneByLaneAsTheWholeCombination) {
    constexpr std::size_t rows = 8;
    constexpr std::size_t w = 6;
    struct Spec {
        std::size_t lanes;  // 1 or w
        bool moves;         // its rows differ to the end, or all repeat the first
        float coef;
        bool unit;  // every factor it gives is 1.0
    };
    struct Case {
        const char* name;
        std::vector<Spec> sources;
    };
    const Case cases[] = {
        {"two standing before a moving one",
         {{w, false, 0.7f, false}, {1, false, -0.6f, false}, {w, true, 0.9f, false}}},
        {"standing on both sides of a moving one",
         {{1, false, 0.5f, false}, {w, true, -1.0f, false}, {w, false, 0.8f, false}}},
        {"a factor of 1.0 among the standing ones",
         {{w, false, 1.0f, true}, {w, false, 0.4f, false}, {1, true, 0.6f, false}}},
        {"nothing moves", {{w, false, 0.3f, false}, {1, false, -0.9f, false}, {w, false, 1.0f, false}}},
        {"nothing moves, every factor 1.0", {{w, false, 0.3f, true}, {1, false, 1.0f, true}}},
        {"two moving after the standing ones",
         {{1, false, 0.2f, false}, {w, true, 0.5f, false}, {1, true, -0.7f, false}}},
        {"a moving one first", {{w, true, 0.6f, false}, {w, false, 0.5f, false}, {1, false, 1.0f, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> blocks;
        for (std::size_t k = 0; k < c.sources.size(); ++k) {
            const Spec& sp = c.sources[k];
            std::vector<float> v(sp.lanes * rows);
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t l = 0; l < sp.lanes; ++l) {
                    const std::size_t at = (sp.moves ? r : 0) * sp.lanes + l;
                    const float x = 0.13f * static_cast<float>(k + 1) + 0.31f * static_cast<float>(at);
                    v[r * sp.lanes + l] = sp.unit ? (sp.coef >= 0.0f ? 1.0f : 0.0f) : x - std::floor(x);
                }
            blocks.push_back(std::move(v));
        }
        std::vector<Factor> factors;
        for (std::size_t k = 0; k < c.sources.size(); ++k) {
            const Spec& sp = c.sources[k];
            factors.push_back({&blocks[k], sp.lanes, sp.coef, sp.moves ? io::NO_REPEATS : std::size_t{1}});
        }
        // Runs of one and two lanes, each folded a lane at a time.
        expect_wanted_lanes_as_whole(factors, rows, w, 0b110100);
    }
}

// A lane whose product keeps two or three factors past its leading standing ones, all under
// coefficients of at least 0, is walked once for all of them; a mirrored factor, or more factors,
// take a walk per factor. Either gives the whole combination's values bit for bit, whichever row
// each factor stops moving at (inside a step of four rows, at its end, past the last).
TEST(Combining, AFewFactorsDownOneLaneMatchTheWholeCombination) {
    constexpr std::size_t w = 5;
    struct Spec {
        std::size_t lanes;  // 1 or w
        std::size_t from;   // the row its rows repeat from (1: it stands)
        float coef;
    };
    struct Case {
        const char* name;
        std::size_t rows;
        std::vector<Spec> sources;
    };
    const Case cases[] = {
        {"two moving to the end", 16, {{w, 16, 1.0f}, {w, 16, 0.8f}}},
        {"a standing factor between two moving ones", 16, {{w, 16, 1.0f}, {1, 1, 0.6f}, {w, 16, 1.0f}}},
        {"led by a standing factor", 12, {{1, 1, 0.5f}, {w, 12, 0.9f}, {w, 1, 0.7f}}},
        {"one stops inside a step", 16, {{w, 2, 1.0f}, {w, 1, 0.4f}, {w, 16, 1.0f}}},
        {"steps of moving rows apart", 16, {{w, 9, 0.7f}, {w, 5, 1.0f}, {1, 14, 0.3f}}},
        {"rows past the last step", 15, {{w, 15, 1.0f}, {1, 7, 0.9f}}},
        {"every factor stops before the last row", 16, {{w, 6, 1.0f}, {w, 3, 0.5f}}},
        {"fewer rows than a step", 3, {{w, 3, 1.0f}, {w, 2, 0.6f}}},
        {"a mirrored factor", 16, {{w, 16, 1.0f}, {w, 16, -0.8f}}},
        {"four factors", 16, {{w, 16, 1.0f}, {w, 9, 0.5f}, {1, 16, 0.8f}, {w, 4, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t rows = c.rows;
        std::vector<std::vector<float>> blocks;
        for (std::size_t k = 0; k < c.sources.size(); ++k) {
            const Spec& sp = c.sources[k];
            std::vector<float> v(sp.lanes * rows);
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t l = 0; l < sp.lanes; ++l) {
                    const std::size_t at = std::min(r, sp.from - 1) * sp.lanes + l;
                    const float x = 0.17f * static_cast<float>(k + 1) + 0.29f * static_cast<float>(at);
                    v[r * sp.lanes + l] = x - std::floor(x);
                }
            blocks.push_back(std::move(v));
        }
        std::vector<Factor> factors;
        for (std::size_t k = 0; k < c.sources.size(); ++k) {
            const Spec& sp = c.sources[k];
            factors.push_back({&blocks[k], sp.lanes, sp.coef, sp.from});
        }
        // Runs of one and two lanes, each folded a lane at a time, in the SSE2 encoding of the
        // walk and in its AVX one where the processor has it.
        for (const bool avx : {false, true}) {
            if (module::policy_lane::take_avx_kernels(avx) != avx) continue;
            SCOPED_TRACE(avx ? "AVX" : "SSE2");
            expect_wanted_lanes_as_whole(factors, rows, w, 0b11001);
        }
        module::policy_lane::take_avx_kernels(true);
    }
}

// Lanes wanted close together, though not side by side, are folded as one wide run over the rows:
// each wanted lane holds the whole combination's value bit for bit, whichever steps follow the
// lead (a moving source, a standing one's factors, one factor for the row, a mirrored source),
// however many, under coefficients of 1.0 or others, and wherever a source stops moving. A run
// wider than a piece of 64 lanes, and wanted lanes in both words of the mask, are folded alike.
TEST(Combining, LanesWantedCloseTogetherFoldAsOneRunAsTheWholeCombination) {
    struct Spec {
        bool wide;         // as wide as the port, or one lane
        std::size_t from;  // the row its rows repeat from (1: it stands)
        float coef;
    };
    struct Case {
        const char* name;
        std::size_t width;
        io::VoiceMask wanted;
        io::VoiceMask wanted_high;
        std::vector<Spec> sources;
    };
    constexpr std::size_t rows = 11;
    constexpr io::VoiceMask every_third = 0x9249249249249249ull;
    const Case cases[] = {
        {"one moving source", 24, every_third, 0, {{true, rows, 0.9f}}},
        {"two moving", 24, every_third, 0, {{true, rows, 1.0f}, {true, rows, 0.8f}}},
        {"two moving at 1.0", 24, every_third, 0, {{true, rows, 1.0f}, {true, rows, 1.0f}}},
        {"led by a standing one, moving ones at 1.0 about a standing one",
         24,
         every_third,
         0,
         {{true, 1, 0.5f}, {true, rows, 1.0f}, {true, 1, 0.7f}, {true, rows, 1.0f}}},
        {"led by standing ones, then a moving one and a standing one",
         24,
         0b101101101101,
         0,
         {{true, 1, 0.5f}, {false, 1, 0.7f}, {true, rows, 1.0f}, {true, 1, 0.6f}}},
        {"three moving, one stopping midway",
         40,
         every_third,
         0,
         {{true, rows, 1.0f}, {true, 4, 0.3f}, {true, rows, 0.7f}}},
        {"every source stops before the last row", 24, every_third, 0, {{true, 5, 1.0f}, {true, 3, 0.5f}}},
        {"a one-lane moving step", 24, every_third, 0, {{true, rows, 1.0f}, {false, rows, 0.8f}}},
        {"a mirrored step", 24, every_third, 0, {{true, rows, 1.0f}, {true, rows, -0.8f}}},
        {"four steps",
         24,
         every_third,
         0,
         {{true, rows, 1.0f}, {true, 6, 0.5f}, {true, rows, 0.9f}, {true, rows, 0.4f}}},
        {"past one piece of lanes, in both words",
         130,
         every_third,
         every_third,
         {{true, rows, 1.0f}, {true, 1, 0.8f}, {true, rows, 0.6f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t w = c.width;
        std::vector<std::vector<float>> blocks;
        for (std::size_t k = 0; k < c.sources.size(); ++k) {
            const Spec& sp = c.sources[k];
            const std::size_t lanes = sp.wide ? w : 1;
            std::vector<float> v(lanes * rows);
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t l = 0; l < lanes; ++l) {
                    const std::size_t at = std::min(r, sp.from - 1) * lanes + l;
                    // Scaled, so that a value below 1/2 holds bits past those of 1 + (x - 1).
                    const float x = 0.19f * static_cast<float>(k + 1) + 0.23f * static_cast<float>(at);
                    v[r * lanes + l] = 0.9f * (x - std::floor(x));
                }
            blocks.push_back(std::move(v));
        }
        PolicyPort p;
        p.multiply = true;
        for (std::size_t k = 0; k < c.sources.size(); ++k) {
            const Spec& sp = c.sources[k];
            const std::size_t lanes = sp.wide ? w : 1;
            const StreamShape shape = sp.wide ? StreamShape{1, static_cast<std::uint16_t>(w), 1} : StreamShape{};
            p.push(PolicySource{blocks[k].data(), blocks[k].size(), lanes, sp.coef, shape, !sp.wide});
            p.sources[k].repeats_from = sp.from;
        }
        ASSERT_TRUE(p.unit_product(rows));
        // The walk's SSE2 encoding, and its AVX one where the processor has it.
        for (const bool avx : {false, true}) {
            if (module::policy_lane::take_avx_kernels(avx) != avx) continue;
            SCOPED_TRACE(avx ? "AVX" : "SSE2");
            expect_port_wanted_as_whole(p, rows, w, c.wanted & io::voices_below(std::min<std::size_t>(w, 64)),
                                        w > 64 ? c.wanted_high : io::ALL_VOICES);
        }
        module::policy_lane::take_avx_kernels(true);
    }
}

// Wanted lanes in stretches of several kinds over 128 lanes and 64 rows (an imported song's CV,
// its sounding voices spread over both words): clusters far apart folded each as a wide run of
// its own, lone lanes beside them walked down their columns, runs of a few lanes alone, a stretch
// across the words' boundary, lanes scattered too thinly to be folded together; under cords that
// stop moving at rows of their own, so that a wide stretch's rows are folded in parts. Each
// wanted lane holds the whole combination's value bit for bit, whichever way its stretch is
// folded, on a list whose memory holds NaN where nothing was written. Over 122 lanes too, whose
// rows end inside an eight: a stretch's last eight ends at the row's end, over lanes worked out
// before, and never reaches into the next row; and over 160, whose lanes from 128 up are combined
// whatever the masks say.
TEST(Combining, StretchesOfWantedLanesFoldAsTheWholeCombination) {
    for (const std::size_t w : {std::size_t{128}, std::size_t{122}, std::size_t{160}}) {
        SCOPED_TRACE(w);
        struct Spec {
            bool wide;         // as wide as the port, or one lane
            std::size_t from;  // the row its rows repeat from (1: it stands)
            float coef;
        };
        struct Mask {
            const char* name;
            io::VoiceMask wanted;
            io::VoiceMask wanted_high;
        };
        const Mask masks[] = {
            {"two clusters far apart", 0x00000000000003ffull, 0x0000ffff00000000ull},
            {"a cluster and lone lanes far from it", 0x8000000000fffe01ull, 0x4000000000000001ull},
            {"a run of a few lanes alone, then a cluster", 0x0f00000000000000ull, 0x0000000055555555ull},
            {"across the words' boundary", 0xaa00000000000000ull, 0x0000000000000055ull},
            {"thinly scattered", 0x0100010001000100ull, 0x0001000100010001ull},
            {"every other lane", 0x5555555555555555ull, 0x5555555555555555ull},
            {"a cluster at each end", 0x00000000000000ffull, 0xff00000000000000ull},
            {"one lane", 0, 0x0000000000080000ull},
            {"runs of three lanes far apart", 0x0000000700000007ull, 0x0070000000000000ull},
            {"an eight holding only its last lane among full ones", 0x7f7f7f807f7f7f7full, 0},
        };
        struct Sources {
            const char* name;
            std::vector<Spec> specs;
        };
        const Sources sets[] = {
            {"one moving for two rows, a standing one, one moving",
             {{true, 2, 1.0f}, {true, 1, 0.8f}, {true, 64, 1.0f}}},
            {"led by a standing one, two moving", {{true, 1, 0.7f}, {true, 64, 1.0f}, {true, 64, 1.0f}}},
            {"a one-lane factor and a mirrored one", {{false, 64, 0.9f}, {true, 40, -0.6f}, {true, 1, 1.0f}}},
            {"two stopping at rows of their own before the last",
             {{true, 10, 1.0f}, {true, 1, 0.6f}, {true, 30, 0.8f}, {true, 64, 1.0f}}},
            {"led by a standing one, every moving one stopping", {{true, 1, 0.5f}, {true, 20, 1.0f}, {true, 48, 0.7f}}},
        };
        for (const std::size_t rows : {std::size_t{64}, std::size_t{2}}) {
            SCOPED_TRACE(rows);
            for (const Sources& set : sets) {
                SCOPED_TRACE(set.name);
                std::vector<std::vector<float>> blocks;
                PolicyPort p;
                p.multiply = true;
                for (std::size_t k = 0; k < set.specs.size(); ++k) {
                    const Spec& sp = set.specs[k];
                    const std::size_t lanes = sp.wide ? w : 1;
                    const std::size_t from = std::min(sp.from, rows);
                    std::vector<float> v(lanes * rows);
                    for (std::size_t r = 0; r < rows; ++r)
                        for (std::size_t l = 0; l < lanes; ++l) {
                            const std::size_t at = std::min(r, from - 1) * lanes + l;
                            const float x = 0.19f * static_cast<float>(k + 1) + 0.23f * static_cast<float>(at);
                            v[r * lanes + l] = 0.9f * (x - std::floor(x));
                        }
                    blocks.push_back(std::move(v));
                }
                for (std::size_t k = 0; k < set.specs.size(); ++k) {
                    const Spec& sp = set.specs[k];
                    const std::size_t lanes = sp.wide ? w : 1;
                    const StreamShape shape =
                        sp.wide ? StreamShape{1, static_cast<std::uint16_t>(w), 1} : StreamShape{};
                    p.push(PolicySource{blocks[k].data(), blocks[k].size(), lanes, sp.coef, shape, !sp.wide});
                    p.sources[k].repeats_from = std::min(sp.from, rows);
                }
                ASSERT_TRUE(p.unit_product(rows));
                for (const Mask& m : masks) {
                    SCOPED_TRACE(m.name);
                    for (const bool avx : {false, true}) {
                        if (module::policy_lane::take_avx_kernels(avx) != avx) continue;
                        SCOPED_TRACE(avx ? "AVX" : "SSE2");
                        expect_port_wanted_as_whole(p, rows, w, m.wanted, m.wanted_high);
                    }
                    module::policy_lane::take_avx_kernels(true);
                }
            }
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

// A source made from a published shape's lanes is the one made from its block: the same width,
// length and reading rule for one lane and many, each take, and blocks shorter than a sub-block.
TEST(Combining, ASourceOfKnownLanesMatchesOneMadeFromItsBlock) {
    struct Case {
        std::size_t lanes;
        std::size_t rows;
        proc::LaneTake take;
        StreamShape shape;
    };
    const Case cases[] = {
        {1, 1, Follow, {}},         {1, 64, Sum, {}},
        {2, 17, Follow, {2, 1, 1}}, {2, 64, Sum, {2, 1, 1}},
        {6, 3, Follow, {1, 6, 1}},  {64, 64, Follow, {2, 32, 1}},
        {64, 256, Sum, {1, 64, 1}}, {48, 63, Follow, {1, 48, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<float> block(c.lanes * c.rows, 0.25f);
        for (const float coef : {1.0f, -0.5f, -0.0f}) {
            const PolicySource want = PolicySource::make(block, coef, c.take, c.shape, c.rows);
            const PolicySource got = PolicySource::of_rows(block.data(), c.lanes, c.rows, coef, c.take, c.shape);
            SCOPED_TRACE(testing::Message() << c.lanes << " lanes, " << c.rows << " rows, coef " << coef);
            EXPECT_EQ(got.samples, want.samples);
            EXPECT_EQ(got.len, want.len);
            EXPECT_EQ(got.lanes, want.lanes);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got.coef), std::bit_cast<std::uint32_t>(want.coef));
            EXPECT_EQ(got.shape, want.shape);
            EXPECT_EQ(got.broadcast, want.broadcast);
            EXPECT_EQ(got.sum_lanes, want.sum_lanes);
            EXPECT_EQ(got.within_unit, want.within_unit);
            EXPECT_EQ(got.sounding, want.sounding);
            EXPECT_EQ(got.repeats_from, want.repeats_from);
        }
    }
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

// A pool of sockets of these shapes laid end to end, each a sub-block of 64 rows.
buffer::BufferPool pool_of(const std::vector<StreamShape>& shapes) {
    std::vector<buffer::SocketStorage> sockets;
    std::uint64_t at = 0;
    for (const StreamShape& shape : shapes) {
        sockets.push_back(buffer::SocketStorage::at(shape, at));
        at += 64 * shape.lanes();
    }
    auto st = buffer::BufferStorage::make(at, std::move(sockets));
    buffer::BufferPool pool;
    pool.exchange(st);
    return pool;
}

// Writes `step` x (k % `period`), shifted by `shift`, into sample k of socket `s`.
void write_pattern(buffer::BufferPool& pool, std::uint64_t s, float step, std::size_t period, std::size_t shift = 0) {
    auto b = pool.write({s});
    for (std::size_t k = 0; k < b.size(); ++k) b[k] = step * static_cast<float>((k + shift) % period);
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

// A combining kind that takes whole blocks and keeps the inputs it is handed.
struct InputRecorder {
    static constexpr bool COMBINING = true;
    std::uint64_t live_voices(const StreamShape&) const { return 1; }
    proc::Outputs<1> tick(const proc::Inputs<2>&, float) const { return {0.0f}; }
    std::optional<std::uint64_t> process_wide(io::WideContext<2, 1>& ctx) {
        inputs = ctx.inputs;
        shapes = ctx.input_shapes;
        live = ctx.input_live;
        return 0;
    }
    std::array<std::optional<io::PortBuf>, 2> inputs;
    std::array<StreamShape, 2> shapes{};
    std::array<std::size_t, 2> live{};
};

// A lone cord at 1.0 hands the kind the block the same port as a cord that is the only live
// one of two: the same samples, width, voices that may sound and repeat record, or the same
// absence, for one lane and many and for blocks shorter than a sub-block.
TEST(Combining, ALoneCordIsHandedOnAsTheOnlyLiveCordOfTwo) {
    const StreamShape wide{1, 4, 1};
    // One lane and four lanes published, one lane never published, the output.
    auto pool = pool_of({{}, wide, {}, wide});
    for (std::uint64_t s : {0u, 1u}) write_pattern(pool, s, 0.25f, 7);
    pool.publish_socket({0}, 1, 1, 0b1, 5);
    pool.publish_socket({1}, 3, 4, 0b101, 0xFFFF);

    const auto handed = [&](const std::vector<test_support::TestCord>& signal,
                            const std::vector<test_support::TestCord>& cv, std::size_t rows) {
        InputRecorder p;
        std::vector<proc::NoLaneState> lanes(4);
        test_support::TestCords<2, 1> cords;
        cords.inputs[0] = signal;
        cords.inputs[1] = cv;
        cords.output_sockets[0] = rail::RailSocket{3};
        const std::uint64_t caps[] = {4, 4};
        auto scratch = PolicyScratch::for_input_capacities(buffer::SubBlockPreset::Samples64, caps);
        proc::Lend<InputRecorder, test_support::TestCords<2, 1>> lend{p, lanes, cords, wide, &scratch};
        module::PackDsp<InputRecorder, 2, 1>::process_block(lend, pool, rows, 0.0f, {});
        return p;
    };
    const rail::RailSocket mono{0}, four{1}, unpublished{2};
    for (const std::size_t rows : {std::size_t{64}, std::size_t{17}, std::size_t{1}}) {
        for (const rail::RailSocket s : {mono, four, unpublished}) {
            SCOPED_TRACE(testing::Message() << "socket " << s.index << ", " << rows << " rows");
            const InputRecorder lone = handed({{s, 1.0f}}, {{four, 1.0f}}, rows);
            const InputRecorder pair =
                handed({{unpublished, 1.0f}, {s, 1.0f}}, {{unpublished, 0.5f}, {four, 1.0f}}, rows);
            for (std::size_t i = 0; i < 2; ++i) {
                ASSERT_EQ(lone.inputs[i].has_value(), pair.inputs[i].has_value()) << "input " << i;
                EXPECT_EQ(lone.shapes[i], pair.shapes[i]) << "input " << i;
                EXPECT_EQ(lone.live[i], pair.live[i]) << "input " << i;
                if (!lone.inputs[i]) continue;
                const io::PortBuf& a = *lone.inputs[i];
                const io::PortBuf& b = *pair.inputs[i];
                EXPECT_EQ(a.samples, b.samples);
                EXPECT_EQ(a.len, b.len);
                EXPECT_EQ(a.stride, b.stride);
                EXPECT_EQ(a.sounding, b.sounding);
                EXPECT_EQ(a.repeats_from, b.repeats_from);
                EXPECT_EQ(a.unit_left, b.unit_left);
            }
            EXPECT_EQ(lone.inputs[0].has_value(), s.index != unpublished.index);
        }
    }
}

// A combining kind that notes the inputs it is offered and, unless told to take the block, leaves
// it to the loops, whose rows its tick writes: the signal plus ten times the CV, each -1 absent.
struct Decliner {
    static constexpr bool COMBINING = true;
    bool take = false;
    bool offered = false;
    std::array<bool, 2> present{};
    std::array<StreamShape, 2> shapes{};
    std::array<std::size_t, 2> live{};
    // Both voices, so that every block writes both lanes whatever feeds it.
    std::uint64_t live_voices(const StreamShape&) const { return 2; }
    proc::Outputs<1> tick(const proc::Inputs<2>& in, float) const {
        return {in[0].value_or(-1.0f) + 10.0f * in[1].value_or(-1.0f)};
    }
    std::optional<std::uint64_t> process_wide(io::WideContext<2, 1>& ctx) {
        offered = true;
        for (std::size_t i = 0; i < 2; ++i) {
            present[i] = ctx.inputs[i].has_value();
            shapes[i] = ctx.input_shapes[i];
            live[i] = ctx.input_live[i];
        }
        if (!take) return std::nullopt;
        return ctx.lanes;
    }
};

// Every form of a combining input (absent, no cord at all, a lone cord live or silent, the one
// live cord of two, a combination) is offered to the kind as it stands and, where the kind
// leaves the block to the loops, read by them with the same values; cases run one after the
// other, so that nothing of a block before stands in for what a block did not write.
TEST(Combining, EachFormOfAnInputIsOfferedAndReadAlike) {
    const StreamShape two{1, 2, 1};
    // Two live lanes of 0.5, two published silent, two of 0.25, never published, the output.
    auto pool = pool_of({two, two, two, two, two});
    for (const auto& [s, x] : {std::pair<std::uint64_t, float>{0, 0.5f}, {2, 0.25f}}) {
        auto b = pool.write({s});
        std::fill(b.begin(), b.end(), x);
        pool.publish_socket({s}, 2, 2);
    }
    pool.publish_socket({1}, 0, 2);
    const rail::RailSocket half{0}, silent{1}, quarter{2}, unpublished{3};
    struct Case {
        const char* name;
        std::vector<test_support::TestCord> signal;
        std::vector<test_support::TestCord> cv;
        std::array<bool, 2> present;
        std::array<std::size_t, 2> live;
        float out;
    };
    const Case cases[] = {
        {"a combination and a lone cord", {{half, 0.5f}}, {{quarter, 1.0f}}, {true, true}, {2, 2}, 2.75f},
        {"no cord at all", {}, {}, {false, false}, {0, 0}, -11.0f},
        {"a lone live cord, no CV", {{half, 1.0f}}, {}, {true, false}, {2, 0}, -9.5f},
        {"a lone silent cord beside a sum",
         {{silent, 1.0f}},
         {{half, 0.5f}, {quarter, 1.0f}},
         {false, true},
         {0, 2},
         4.0f},
        {"the one live cord of two, a lone silent cord at a gain",
         {{unpublished, 1.0f}, {half, 1.0f}},
         {{silent, 0.5f}},
         {true, false},
         {2, 0},
         -9.5f},
        {"both combined", {{half, 0.5f}, {quarter, 0.5f}}, {{half, 0.5f}}, {true, true}, {2, 2}, 2.875f},
    };
    for (const bool take : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (take ? ", taken whole" : ", by the loops"));
            Decliner p;
            p.take = take;
            std::vector<proc::NoLaneState> lanes(2);
            test_support::TestCords<2, 1> cords;
            cords.inputs[0] = c.signal;
            cords.inputs[1] = c.cv;
            cords.output_sockets[0] = rail::RailSocket{4};
            const std::uint64_t caps[] = {2, 2};
            auto scratch = PolicyScratch::for_input_capacities(buffer::SubBlockPreset::Samples64, caps);
            proc::Lend<Decliner, test_support::TestCords<2, 1>> lend{p, lanes, cords, two, &scratch};
            module::PackDsp<Decliner, 2, 1>::process_block(lend, pool, 64, 0.0f, {});
            ASSERT_TRUE(p.offered);
            EXPECT_EQ(p.present, c.present);
            EXPECT_EQ(p.live, c.live);
            for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(p.shapes[i], c.present[i] ? two : StreamShape{}) << i;
            if (take) continue;
            const auto out = pool.read({4});
            for (const std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{127}})
                EXPECT_EQ(out[k], c.out) << "sample " << k;
        }
    }
}

// A combined input is handed on with the last of its live cords' repeat records, for whole
// sub-blocks and shorter ones; a cord without a record, or a block that ends before the record,
// leaves it without one.
TEST(Combining, ACombinedInputCarriesItsCordsRepeatRecord) {
    const StreamShape wide{1, 4, 1};
    std::vector<buffer::SocketStorage> sockets;
    for (std::uint64_t s = 0; s < 4; ++s) sockets.push_back(buffer::SocketStorage::at(wide, s * 256));
    sockets.push_back(buffer::SocketStorage::at(wide, 1024));  // the output
    auto st = buffer::BufferStorage::make(1280, std::move(sockets));
    buffer::BufferPool pool;
    pool.exchange(st);
    // Socket s holds the values of row min(r, record - 1) in row r.
    const std::uint16_t records[] = {5, 3, 0xFFFF, 1};
    for (std::uint64_t s = 0; s < 4; ++s) {
        auto b = pool.write({s});
        const std::size_t from = std::min<std::size_t>(records[s], 64);
        for (std::size_t k = 0; k < b.size(); ++k)
            b[k] = 0.125f * static_cast<float>((std::min(k / 4, from - 1) * 4 + k % 4 + s) % 9);
        pool.publish_socket({s}, 4, 4, io::ALL_VOICES, records[s]);
    }
    struct Case {
        std::array<std::uint64_t, 2> cords;
        std::size_t rows;
        std::size_t expected;
    };
    const Case cases[] = {
        {{0, 1}, 64, 5},
        {{1, 3}, 64, 3},
        {{0, 2}, 64, io::NO_REPEATS},
        {{3, 3}, 64, 1},
        {{0, 1}, 17, 5},
        {{0, 1}, 5, io::NO_REPEATS},
        {{1, 3}, 1, io::NO_REPEATS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cords " << c.cords[0] << ", " << c.cords[1] << "; " << c.rows << " rows");
        InputRecorder p;
        std::vector<proc::NoLaneState> lanes(4);
        test_support::TestCords<2, 1> cords;
        cords.inputs[0] = {{rail::RailSocket{0}, 1.0f}};
        cords.inputs[1] = {{rail::RailSocket{c.cords[0]}, 0.5f}, {rail::RailSocket{c.cords[1]}, 1.0f}};
        cords.output_sockets[0] = rail::RailSocket{4};
        const std::uint64_t caps[] = {4, 4};
        auto scratch = PolicyScratch::for_input_capacities(buffer::SubBlockPreset::Samples64, caps);
        proc::Lend<InputRecorder, test_support::TestCords<2, 1>> lend{p, lanes, cords, wide, &scratch};
        module::PackDsp<InputRecorder, 2, 1>::process_block(lend, pool, c.rows, 0.0f, {});
        ASSERT_TRUE(p.inputs[1].has_value());
        const io::PortBuf& cv = *p.inputs[1];
        EXPECT_EQ(cv.repeats_from, c.expected);
        EXPECT_EQ(cv.len, c.rows * 4);
        // The combined rows themselves, still in the scratch list: each from the record on is the
        // row before.
        for (std::size_t r = std::max<std::size_t>(std::min(c.expected, c.rows), 1); r < c.rows; ++r)
            EXPECT_EQ(std::memcmp(cv.samples + r * 4, cv.samples + (r - 1) * 4, 4 * sizeof(float)), 0) << "row " << r;
    }
}

// A combining kind that names the voices it reads of its second input and records what each ask
// told it of the first, beside the ports it is handed.
struct AskRecorder {
    static constexpr bool COMBINING = true;
    bool multiply(std::size_t i) const { return i == 1; }
    std::uint64_t live_voices(const StreamShape&) const { return 0; }
    proc::Outputs<1> tick(const proc::Inputs<2>&, float) const { return {0.0f}; }
    io::VoiceMask combined_voices(const module::policy_lane::CombineAsk& ask) const {
        asks.push_back(ask);
        return io::ALL_VOICES;
    }
    std::optional<std::uint64_t> process_wide(io::WideContext<2, 1>& ctx) {
        first = ctx.inputs[0];
        first_shape = ctx.input_shapes[0];
        return 0;
    }
    mutable std::vector<module::policy_lane::CombineAsk> asks;
    std::optional<io::PortBuf> first;
    StreamShape first_shape{};
};

// Before an input is combined the kind is told of the first input as the block reads it: its
// lanes, shape and voices when it is live, in place or combined; one lane of no shape in which
// every voice may sound when it is silent or absent, and when the input combined is the first.
TEST(Combining, AnInputsAskTellsOfTheFirstInputAsTheBlockReadsIt) {
    const StreamShape wide{1, 4, 1};
    // Two of four lanes published, one lane never published, the output.
    auto pool = pool_of({wide, wide, {}, wide});
    for (std::uint64_t s : {0u, 1u}) write_pattern(pool, s, 0.125f, 5);
    pool.publish_socket({0}, 4, 4, 0b101, 0xFFFF);
    pool.publish_socket({1}, 4, 4, 0b011, 0xFFFF);
    const rail::RailSocket a{0}, b{1}, unpublished{2};
    struct Case {
        const char* name;
        std::vector<test_support::TestCord> signal;
        bool signal_combines;
    };
    const Case cases[] = {
        {"in place", {{a, 1.0f}}, false},
        {"in place, silent", {{unpublished, 1.0f}}, false},
        {"absent", {}, false},
        {"combined", {{a, 0.5f}, {b, 1.0f}}, true},
        {"combined from one cord", {{b, 0.5f}}, true},
    };
    for (const Case& c : cases) {
        for (const std::size_t rows : {std::size_t{64}, std::size_t{17}}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << rows << " rows");
            AskRecorder p;
            std::vector<proc::NoLaneState> lanes(4);
            test_support::TestCords<2, 1> cords;
            cords.inputs[0] = c.signal;
            cords.inputs[1] = {{a, 0.5f}, {b, 0.25f}};
            cords.output_sockets[0] = rail::RailSocket{3};
            const std::uint64_t caps[] = {4, 4};
            auto scratch = PolicyScratch::for_input_capacities(buffer::SubBlockPreset::Samples64, caps);
            proc::Lend<AskRecorder, test_support::TestCords<2, 1>> lend{p, lanes, cords, wide, &scratch};
            module::PackDsp<AskRecorder, 2, 1>::process_block(lend, pool, rows, 0.0f, {});
            ASSERT_EQ(p.asks.size(), c.signal_combines ? 2u : 1u);
            const auto& own = p.asks.front();
            if (c.signal_combines) {
                // The first input's own ask: nothing of it is resolved yet.
                EXPECT_EQ(own.input, 0u);
                EXPECT_EQ(own.first_lanes, 1u);
                EXPECT_EQ(own.first_shape, StreamShape{});
                EXPECT_EQ(own.first_sounding, io::ALL_VOICES);
            }
            const auto& ask = p.asks.back();
            EXPECT_EQ(ask.input, 1u);
            EXPECT_EQ(ask.lanes, 4u);
            EXPECT_EQ(ask.width, 4u);
            if (p.first) {
                EXPECT_EQ(ask.first_lanes, p.first->stride);
                EXPECT_EQ(ask.first_sounding, p.first->sounding);
                EXPECT_EQ(ask.first_shape, p.first_shape);
                EXPECT_EQ(ask.first_shape, wide);
            } else {
                EXPECT_EQ(ask.first_lanes, 1u);
                EXPECT_EQ(ask.first_shape, StreamShape{});
                EXPECT_EQ(ask.first_sounding, io::ALL_VOICES);
            }
            if (std::string(c.name) == "in place") {
                EXPECT_EQ(ask.first_sounding, io::VoiceMask{0b101});
            }
        }
    }
}

// A combining kind with a post-block hook that takes the whole block or leaves it to the row
// loops, as `takes` says, and records what its hook is handed.
struct Metered {
    static constexpr bool COMBINING = true;
    bool multiply(std::size_t i) const { return i == 1; }
    std::uint64_t live_voices(const StreamShape&) const { return 0; }
    proc::Outputs<1> tick(const proc::Inputs<2>& in, float) const {
        return {in[0].value_or(0.0f) * in[1].value_or(1.0f)};
    }
    std::optional<std::uint64_t> process_wide(io::WideContext<2, 1>& ctx) {
        if (!takes) return std::nullopt;
        if (ctx.outputs[0])
            for (std::size_t k = 0; k < ctx.rows * ctx.capacity; ++k) ctx.outputs[0]->samples[k] = 3.0f;
        return ctx.lanes;
    }
    void post_block(std::span<const float> block, std::uint64_t live) {
        handed.push_back({block.data(), block.size(), live});
    }
    struct Handed {
        const float* data;
        std::size_t size;
        std::uint64_t live;
    };
    bool takes = false;
    std::vector<Handed> handed;
};

// The hook is handed the rows just written to the first output, the module's lanes wide, and
// the block's live lanes, whether the kind took the block whole or the row loops wrote it, for
// whole sub-blocks and shorter ones; an unwired output hands it nothing. The row loops read the
// inputs read in place as the kind's block does.
TEST(Combining, APostBlockHookIsHandedTheRowsWrittenToTheFirstOutput) {
    const StreamShape two{1, 2, 1};
    auto pool = pool_of({two, two, two});  // the signal, the CV, the output
    for (std::uint64_t s : {0u, 1u}) write_pattern(pool, s, 0.25f, 6, s);
    pool.publish_socket({0}, 2, 2);
    pool.publish_socket({1}, 2, 2);
    for (const bool takes : {false, true}) {
        for (const bool wired : {true, false}) {
            for (const std::size_t rows : {std::size_t{64}, std::size_t{17}}) {
                SCOPED_TRACE(testing::Message() << (takes ? "whole block" : "row loops") << (wired ? "" : ", unwired")
                                                << ", " << rows << " rows");
                Metered p;
                p.takes = takes;
                std::vector<proc::NoLaneState> lanes(2);
                test_support::TestCords<2, 1> cords;
                cords.inputs[0] = {{rail::RailSocket{0}, 1.0f}};
                cords.inputs[1] = {{rail::RailSocket{1}, 1.0f}};
                if (wired) cords.output_sockets[0] = rail::RailSocket{2};
                const std::uint64_t caps[] = {2, 2};
                auto scratch = PolicyScratch::for_input_capacities(buffer::SubBlockPreset::Samples64, caps);
                proc::Lend<Metered, test_support::TestCords<2, 1>> lend{p, lanes, cords, two, &scratch};
                module::PackDsp<Metered, 2, 1>::process_block(lend, pool, rows, 0.0f, {});
                if (!wired) {
                    EXPECT_TRUE(p.handed.empty());
                    continue;
                }
                ASSERT_EQ(p.handed.size(), 1u);
                EXPECT_EQ(p.handed[0].data, pool.read({2}).data());
                EXPECT_EQ(p.handed[0].size, rows * 2);
                EXPECT_EQ(p.handed[0].live, 2u);
                const auto in0 = pool.read({0});
                const auto in1 = pool.read({1});
                for (std::size_t k = 0; k < rows * 2; ++k)
                    EXPECT_EQ(p.handed[0].data[k], takes ? 3.0f : in0[k] * in1[k]) << "sample " << k;
            }
        }
    }
}

// A combining kind that asks for the lanes `want` (below 64) and `want_high` (64 to 127) of its
// second input, which multiplies or sums as `multiplies` says, and records the ports it is handed.
struct LaneAsker {
    static constexpr bool COMBINING = true;
    bool multiply(std::size_t i) const { return i == 1 && multiplies; }
    std::uint64_t live_voices(const StreamShape&) const { return 1; }
    proc::Outputs<1> tick(const proc::Inputs<2>&, float) const { return {0.0f}; }
    io::VoiceMask combined_voices(const module::policy_lane::CombineAsk& ask) const {
        return ask.input == 1 ? want : io::ALL_VOICES;
    }
    io::VoiceMask combined_voices_high(const module::policy_lane::CombineAsk& ask) const {
        return ask.input == 1 ? want_high : io::ALL_VOICES;
    }
    std::optional<std::uint64_t> process_wide(io::WideContext<2, 1>& ctx) {
        inputs = ctx.inputs;
        return 0;
    }
    bool multiplies = false;
    io::VoiceMask want = 0;
    io::VoiceMask want_high = 0;
    std::array<std::optional<io::PortBuf>, 2> inputs;
};

// A combined input the kind asks few or no lanes of is handed as the combination of its cords
// answers it, whether the sources' promises alone tell that every lane is left out or the values
// must be read or combined: the lanes left out, the repeat record, the bounded promise, and the
// wanted lanes' values bit for bit. Four lanes, 72 (past the masks' first word) and 136 (past
// both words, where the lanes from 128 up are always combined).
TEST(Combining, AnInputAskedForFewLanesIsHandedAsItsCombinationAnswers) {
    const float inf = std::numeric_limits<float>::infinity();
    // The sockets' values, promises and repeat records (socket 0 is the signal, the last the output).
    struct Socket {
        float base;
        std::uint32_t promise;
        std::uint16_t record;
    };
    const Socket sockets[] = {
        {0.25f, 0, 0xFFFF},                                                // 0: the signal
        {0.125f, static_cast<std::uint32_t>(buffer::kLiveWithinUnit), 3},  // 1: promised within [0, 1]
        {0.125f, 0, 3},                                                    // 2: within [0, 1], promising nothing
        {4.0f, static_cast<std::uint32_t>(buffer::kLiveBounded), 5},       // 3: promised bounded
        {inf, 0, 3},                                                       // 4: not finite, promising nothing
        {1.0f, 0, 3},                                                      // 5: past 1, promising nothing
    };
    struct Case {
        const char* name;
        bool multiplies;
        std::vector<std::pair<std::uint64_t, float>> cords;
        io::VoiceMask want;
        io::VoiceMask want_high;
    };
    const Case cases[] = {
        {"promised product", true, {{1, 0.5f}, {1, -1.0f}}, 0, 0},
        {"product of values in range, no promise", true, {{1, 0.5f}, {2, 1.0f}}, 0, 0},
        {"product with a factor past one", true, {{1, 2.0f}, {1, 1.0f}}, 0, 0},
        {"product of values past one, no promise", true, {{1, 0.5f}, {5, 1.0f}}, 0, 0},
        {"promised product, its first word wanted", true, {{1, 0.5f}, {1, 1.0f}}, io::ALL_VOICES, 0},
        {"promised product, one lane wanted", true, {{1, 0.5f}, {1, 1.0f}}, 0b10, 0},
        {"bounded sum within a half", false, {{3, 0.25f}, {1, -0.25f}}, 0, 0},
        {"bounded sum past a half", false, {{3, 0.5f}, {1, 0.5f}}, 0, 0},
        {"one bounded cord within one", false, {{3, -0.75f}}, 0, 0},
        {"one bounded cord past one", false, {{3, -1.5f}}, 0, 0},
        {"one bounded cord past 2^60", false, {{3, 0x1p61f}}, 0, 0},
        {"sum of values in range, no promise", false, {{2, 0.5f}, {3, 0.25f}}, 0, 0},
        {"sum of a value not finite", false, {{4, 0.5f}, {1, 0.25f}}, 0, 0},
        {"bounded sum, the further word wanted", false, {{3, 0.25f}, {1, 0.25f}}, 0, 0b1},
        {"bounded sum, one lane wanted", false, {{3, 0.25f}, {1, 0.25f}}, 0b100, 0},
    };
    for (const std::size_t w : {std::size_t{4}, std::size_t{72}, std::size_t{136}}) {
        const StreamShape shape{1, static_cast<std::uint16_t>(w), 1};
        auto pool = pool_of({shape, shape, shape, shape, shape, shape, shape});
        for (std::uint64_t s = 0; s < std::size(sockets); ++s) {
            auto b = pool.write({s});
            const std::size_t from = std::min<std::size_t>(sockets[s].record, 64);
            for (std::size_t k = 0; k < b.size(); ++k) {
                const std::size_t r = std::min(k / w, from - 1);
                b[k] = sockets[s].base * static_cast<float>((r * 3 + k % w + s) % 5 + 1) * 0.25f;
            }
            pool.publish_socket_word({s}, static_cast<std::uint32_t>(w) | sockets[s].promise, w, io::ALL_VOICES,
                                     sockets[s].record);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << w << " lanes");
            // What the combination of the same sources answers.
            PolicyPort port;
            port.multiply = c.multiplies;
            for (const auto& [s, coef] : c.cords) {
                const auto p = pool.read_published(rail::RailSocket{s});
                PolicySource src = PolicySource::of_rows(p.samples, p.lanes, 64, coef, Follow, p.shape);
                src.within_unit = p.within_unit;
                src.bounded = p.bounded;
                src.repeats_from = sockets[s].record == 0xFFFF ? io::NO_REPEATS : sockets[s].record;
                port.push(src);
            }
            module::PolicyList list = stale_list(64 * w);
            const module::policy_lane::Combined expected = port.combine_into(list, 64, w, c.want, true, c.want_high);

            LaneAsker k;
            k.multiplies = c.multiplies;
            k.want = c.want;
            k.want_high = c.want_high;
            std::vector<proc::NoLaneState> lanes(w);
            test_support::TestCords<2, 1> cords;
            cords.inputs[0] = {{rail::RailSocket{0}, 1.0f}};
            for (const auto& [s, coef] : c.cords) cords.inputs[1].push_back({rail::RailSocket{s}, coef});
            cords.output_sockets[0] = rail::RailSocket{6};
            const std::uint64_t caps[] = {w, w};
            auto scratch = PolicyScratch::for_input_capacities(buffer::SubBlockPreset::Samples64, caps);
            proc::Lend<LaneAsker, test_support::TestCords<2, 1>> lend{k, lanes, cords, shape, &scratch};
            module::PackDsp<LaneAsker, 2, 1>::process_block(lend, pool, 64, 0.0f, {});
            ASSERT_TRUE(k.inputs[1].has_value());
            const io::PortBuf& cv = *k.inputs[1];
            EXPECT_EQ(cv.stride, w);
            EXPECT_EQ(cv.len, 64 * w);
            EXPECT_EQ(cv.unit_left, expected.left);
            EXPECT_EQ(cv.unit_left_high, expected.left_high);
            EXPECT_EQ(cv.repeats_from, expected.repeats_from);
            EXPECT_EQ(cv.bounded, port.bounded());
            const auto left = [&](std::size_t l) {
                if (l >= 128) return false;
                return ((l < 64 ? cv.unit_left >> l : cv.unit_left_high >> (l - 64)) & 1) != 0;
            };
            const std::size_t rows = std::min<std::size_t>(cv.repeats_from, 64);
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t l = 0; l < w; ++l)
                    if (!left(l)) {
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(cv.samples[r * w + l]),
                                  std::bit_cast<std::uint32_t>(list[r * w + l]))
                            << "row " << r << " lane " << l;
                    }
        }
    }
}
}  // namespace
