// The one-lane sources and shapers write whole blocks through their own loops; what those loops
// write must be the bits the per-sample operation gives for the same inputs, block after block.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kind_rig.hpp"
#include "support/rate.hpp"
#include "vantel_dsp/modules/module.hpp"

using namespace vantel_dsp;
using modules::Module;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using K = modules::ModuleDiscriminants;
using test_support::KindRig;
using test_support::Row;
using R = rail::RailSocket;
using Shape = stream::StreamShape;

namespace {

using vantel_test_support::kDt;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::size_t kSilent = std::numeric_limits<std::size_t>::max();

// One cord into the module: its source's shape, coefficient and value at overall sample n and
// source lane l; in block `silent` the source publishes no lanes.
struct Source {
    std::uint64_t input = 0;
    Shape shape{1, 1, 1};
    float coef = 1.0f;
    std::function<float(std::size_t n, std::size_t l)> value;
    std::size_t silent = kSilent;
};

struct Case {
    std::string what;
    std::vector<Source> sources;
    Shape shape{1, 1, 1};
    // Rows of each block in turn; 0 is the whole sub-block.
    std::vector<std::size_t> blocks{0, 0, 0, 0};
    float freq = 0.0f;  // the Phasor's base frequency when set
    // Any NaN matches any NaN: the per-sample operation's own instances may take a sum's operands
    // in either order, and with two NaNs of opposite signs the sign is the first one's.
    bool any_nan = false;
};

Module make(K kind, const Case& c) {
    Module m = Module::create(kind, vantel_core::ids::ModuleId{1});
    if (c.freq != 0.0f) m.set_param(ParamId{0}, ParamValue::F32{c.freq});
    if (c.shape != Shape{1, 1, 1}) m.resize_lanes(c.shape);
    return m;
}

Shape counted(Shape s) {
    return {s.spatial ? s.spatial : std::uint8_t{1}, s.voices ? s.voices : std::uint16_t{1},
            s.unison ? s.unison : std::uint16_t{1}};
}

// The source lane the loops read for module lane k.
std::size_t source_lane(const Source& s, Shape module, std::size_t k) {
    if (s.shape.lanes() == 1) return 0;
    if (s.shape == module) return k;
    return Shape::map_lane(counted(module), counted(s.shape), k);
}

// What the loops hand the per-sample operation for one input: a lone cord at coefficient 1 as it
// stands, anything else as the weighted sum the combining inputs build (combining kinds only;
// the others read their first cord as it stands).
std::optional<float> input_value(const Case& c, bool combining, std::uint64_t input, std::size_t block, std::size_t n,
                                 std::size_t k) {
    std::vector<const Source*> live;
    for (const Source& s : c.sources)
        if (s.input == input && s.silent != block) live.push_back(&s);
    if (live.empty()) return std::nullopt;
    const auto x = [&](const Source* s) { return s->value(n, source_lane(*s, c.shape, k)); };
    if (!combining || (live.size() == 1 && live[0]->coef == 1.0f)) return x(live[0]);
    float acc = 0.0f;
    for (const Source* s : live) acc = acc + s->coef * x(s);
    return acc;
}

// Runs the case through the block loops and through the per-sample operation, sample by sample,
// and reports the first sample whose bits differ or whose live lane count differs.
void expect_same_bits(K kind, std::size_t inputs, bool combining, const Case& c) {
    std::vector<Shape> shapes{c.shape};
    for (const Source& s : c.sources) shapes.push_back(s.shape);
    KindRig rig(shapes);
    Module block = make(kind, c);
    Module single = make(kind, c);
    for (std::size_t i = 0; i < c.sources.size(); ++i) rig.plug(block, c.sources[i].input, R{i + 1}, c.sources[i].coef);
    rig.wire_out(block, R{0});

    std::size_t n0 = 0;
    std::vector<float> out(8);
    for (std::size_t b = 0; b < c.blocks.size(); ++b) {
        const std::size_t rows = c.blocks[b] == 0 ? rig.frames() : c.blocks[b];
        for (std::size_t i = 0; i < c.sources.size(); ++i) {
            const Source& s = c.sources[i];
            const R socket{i + 1};
            rig.feed(
                socket, [&](std::size_t r, std::size_t l) { return s.value(n0 + r, l); },
                s.silent == b ? 0 : static_cast<std::uint16_t>(s.shape.lanes()));
        }
        rig.run(block, kDt, rows);
        const std::uint32_t lanes = rig.live(R{0});
        std::uint32_t expected_lanes = 0;
        // The sources that run one voice unpatched.
        std::uint64_t voices = kind == K::Phasor || kind == K::Noise ? 1 : 0;
        for (const Source& s : c.sources)
            if (s.silent != b) voices = std::max<std::uint64_t>(voices, s.shape.lanes() / s.shape.lanes_per_voice());
        if (voices != 0)
            expected_lanes = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(voices * c.shape.lanes_per_voice(), c.shape.lanes()));
        ASSERT_EQ(lanes, expected_lanes) << c.what << ", block " << b;
        // A Noise's draws stay within [-1, 1] whatever its clock reads; a block it declines (its
        // lanes across two sides) runs sample by sample and promises nothing.
        const bool promised = rig.pool.read_published(R{0}).bounded;
        if (kind == K::Noise && lanes != 0 && c.shape.spatial == 1) {
            EXPECT_TRUE(promised) << c.what << ", block " << b;
        }
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t k = 0; k < lanes; ++k) {
                if (promised) {
                    ASSERT_LE(std::fabs(rig.at(R{0}, r, k)), buffer::kBoundedMagnitude)
                        << c.what << ": block " << b << ", row " << r << ", lane " << k << " breaks its promise";
                }
                Row row(inputs);
                for (std::size_t i = 0; i < inputs; ++i) row[i] = input_value(c, combining, i, b, n0 + r, k);
                single.tick_sample_lane(k, row, kDt, out);
                const float got = rig.at(R{0}, r, k);
                if (c.any_nan && std::isnan(got) && std::isnan(out[0])) continue;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(out[0]))
                    << c.what << ": block " << b << ", row " << r << ", lane " << k << ": block path " << got
                    << ", per sample " << out[0];
            }
        }
        n0 += rows;
    }
}

// Values that walk the range a shaper's input covers, with the awkward ones mixed in.
float awkward(std::size_t n, std::size_t l) {
    static const float special[] = {kNan, kInf, -kInf, -0.0f, 0.5f, 1.0f, -1.0f, 1e30f, -3.0f, 7.0f, 0.4999f};
    if (n % 13 == 5) return special[(n / 13 + l) % std::size(special)];
    return static_cast<float>(static_cast<int>((n * 37 + l * 11) % 301) - 150) / 50.0f;
}

// A rising ramp, as a Phasor feeds the shapers.
float ramp(std::size_t n, std::size_t l) { return std::fmod(static_cast<float>(n + 7 * l) * 0.0137f, 1.0f); }

// A pan of its own in each lane, standing through each of the blocks {0, 17, 0, 5, 63} (of 64 rows
// where 0) and moving between them.
float standing_pans(std::size_t n, std::size_t l) {
    const std::size_t block = n < 64 ? 0 : n < 81 ? 1 : n < 145 ? 2 : n < 150 ? 3 : 4;
    return 0.3f * static_cast<float>(l) - 0.45f + 0.125f * static_cast<float>(block);
}

std::vector<Case> shaper_cases() {
    return {
        {"a ramp", {{0, {1, 1, 1}, 1.0f, ramp}}},
        {"awkward values", {{0, {1, 1, 1}, 1.0f, awkward}}},
        {"prefix blocks", {{0, {1, 1, 1}, 1.0f, awkward}}, {1, 1, 1}, {17, 0, 63, 1}},
        {"a source silent for a block", {{0, {1, 1, 1}, 1.0f, awkward, 1}}},
        {"one lane into four", {{0, {1, 1, 1}, 1.0f, awkward}}, {1, 4, 1}},
        {"four lanes lane for lane", {{0, {1, 4, 1}, 1.0f, awkward}}, {1, 4, 1}},
        {"two voices into two sides", {{0, {1, 2, 1}, 1.0f, awkward}}, {2, 1, 1}},
        {"seven lanes", {{0, {1, 7, 1}, 1.0f, awkward}}, {1, 7, 1}},
    };
}

}  // namespace

TEST(BlockPaths, SqrMatchesItsPerSampleMap) {
    for (const Case& c : shaper_cases()) expect_same_bits(K::Sqr, 1, false, c);
}

TEST(BlockPaths, BiUniMatchesItsPerSampleMap) {
    for (const Case& c : shaper_cases()) expect_same_bits(K::BiUni, 1, false, c);
}

TEST(BlockPaths, UniBiMatchesItsPerSampleMap) {
    for (const Case& c : shaper_cases()) expect_same_bits(K::UniBi, 1, false, c);
}

// Rows of eight lanes or more take the vector sine, which may differ from the library sine in
// the last bits; below that every lane is the library sine.
TEST(BlockPaths, SinMatchesItsPerSampleMapBelowEightLanes) {
    for (const Case& c : shaper_cases()) expect_same_bits(K::Sin, 1, false, c);
}

TEST(BlockPaths, PhasorMatchesItsPerSampleOperation) {
    // Inputs in processor order: CV 0, PM 1, FM 2, R 3.
    const auto steps = [](std::size_t n, std::size_t) { return static_cast<float>((n / 40) % 5) - 2.0f; };
    const auto cv_odd = [](std::size_t n, std::size_t l) {
        static const float special[] = {kNan, 200.0f, -200.0f, -0.0f, 126.0f, -126.0f, -0.5f, 3.75f};
        if (n % 17 == 3) return special[(n / 17 + l) % std::size(special)];
        return static_cast<float>(static_cast<int>((n * 29 + l) % 97) - 48) / 16.0f;
    };
    const auto fm = [](std::size_t n, std::size_t) {
        static const float v[] = {0.0f, -1.0f, -2.0f, 1.0f, 3.5f, -5.0f, 0.25f};
        return v[(n / 23) % std::size(v)];
    };
    const auto pm = [](std::size_t n, std::size_t) { return static_cast<float>(static_cast<int>(n % 11) - 5) * 0.3f; };
    const auto pulses = [](std::size_t n, std::size_t) {
        static const float v[] = {0.0f, 1.0f, 1.0f, 0.4f, 0.6f, 0.5f, 0.6f, kNan, 1.0f, 0.0f, 0.7f};
        return v[(n / 9) % std::size(v)];
    };
    const auto nan_after = [](std::size_t n, std::size_t) { return n < 100 ? 0.1f : kNan; };
    const std::vector<Case> cases = {
        {"unfed", {}},
        {"unfed at a frequency that wraps every few samples", {}, {1, 1, 1}, {0, 0, 0, 0}, 19000.0f},
        {"unfed, prefix blocks", {}, {1, 1, 1}, {5, 0, 64, 1, 30}},
        {"unfed over three spatial lanes", {}, {3, 1, 1}, {0, 7, 0, 64}},
        {"CV in octave steps", {{0, {1, 1, 1}, 1.0f, steps}}},
        {"CV with NaN and out-of-range values", {{0, {1, 1, 1}, 1.0f, cv_odd}}},
        {"CV at a coefficient, combined", {{0, {1, 1, 1}, 0.3f, cv_odd}}},
        {"FM jumps, through zero and backwards", {{2, {1, 1, 1}, 1.0f, fm}}, {1, 1, 1}, {0, 0, 0, 0}, 3000.0f},
        {"FM from two cords", {{2, {1, 1, 1}, 0.5f, fm}, {2, {1, 1, 1}, 0.25f, steps}}},
        {"FM turning to NaN", {{2, {1, 1, 1}, 1.0f, nan_after}}},
        {"PM", {{1, {1, 1, 1}, 1.0f, pm}}},
        {"resets", {{3, {1, 1, 1}, 1.0f, pulses}}, {1, 1, 1}, {0, 0, 0, 0}, 1000.0f},
        {"resets with a silent block between", {{3, {1, 1, 1}, 1.0f, pulses, 1}}, {1, 1, 1}, {0, 0, 0, 0}, 1000.0f},
        {"every input fed",
         {{0, {1, 1, 1}, 1.0f, cv_odd},
          {1, {1, 1, 1}, 0.5f, pm},
          {2, {1, 1, 1}, 1.0f, fm},
          {3, {1, 1, 1}, 1.0f, pulses}},
         {1, 1, 1},
         {0, 13, 0, 64, 2}},
        {"a two-lane CV into one lane", {{0, {1, 2, 1}, 1.0f, cv_odd}}},
        {"two voices", {{0, {1, 2, 1}, 1.0f, cv_odd}, {3, {1, 1, 1}, 1.0f, pulses}}, {1, 2, 1}},
    };
    for (const Case& c : cases) expect_same_bits(K::Phasor, 4, true, c);
}

TEST(BlockPaths, OnePoleFiltersMatchTheirPerSampleEquations) {
    // Inputs in processor order: signal 0, cutoff modulation 1.
    const auto sweep = [](std::size_t n, std::size_t l) {
        return static_cast<float>(static_cast<int>((n / 5 + l * 3) % 41) - 20) / 40.0f;
    };
    // Held values with the awkward ones among them: -0 after +0, an overflowing gain, infinities.
    const auto steps = [](std::size_t n, std::size_t) {
        static const float v[] = {0.25f, 0.25f, -0.0f, 0.0f, 40.0f, -kInf, kInf, -0.5f, 0.25f};
        return v[(n / 7) % std::size(v)];
    };
    const auto with_nan = [steps](std::size_t n, std::size_t l) { return (n / 7) % 10 == 3 ? kNan : steps(n, l); };
    const auto steady = [](std::size_t, std::size_t) { return 0.125f; };
    // Finite signals, from subnormal to near the top of the range, and -0.
    const auto finite = [](std::size_t n, std::size_t l) {
        static const float special[] = {-0.0f, 1e-40f, -3e-39f, 1e30f, -2e31f, 0.0f, 7.0f};
        if (n % 11 == 4) return special[(n / 11 + l) % std::size(special)];
        return static_cast<float>(static_cast<int>((n * 37 + l * 11) % 301) - 150) / 50.0f;
    };
    // Blocks that carry NaN or infinity are left to the loops.
    const auto huge = [finite](std::size_t n, std::size_t l) {
        return (n / 64) % 3 == 1 && n % 9 == 0 ? 3e38f : finite(n, l);
    };
    const std::vector<Case> cases = {
        {"the knob alone", {{0, {1, 1, 1}, 1.0f, finite}}},
        {"a cutoff that moves", {{0, {1, 1, 1}, 1.0f, finite}, {1, {1, 1, 1}, 1.0f, sweep}}},
        {"a steady cutoff", {{0, {1, 1, 1}, 1.0f, ramp}, {1, {1, 1, 1}, 1.0f, steady}}},
        {"a held cutoff with -0 and infinities", {{0, {1, 1, 1}, 1.0f, finite}, {1, {1, 1, 1}, 1.0f, steps}}},
        {"no signal, a live cutoff", {{1, {1, 1, 1}, 1.0f, steps}}},
        {"a cutoff silent for a block", {{0, {1, 1, 1}, 1.0f, finite}, {1, {1, 1, 1}, 1.0f, sweep, 2}}},
        {"prefix blocks", {{0, {1, 1, 1}, 1.0f, finite}, {1, {1, 1, 1}, 1.0f, steps}}, {1, 1, 1}, {17, 0, 63, 1, 5}},
        {"stereo lane for lane, one cutoff", {{0, {2, 1, 1}, 1.0f, finite}, {1, {1, 1, 1}, 1.0f, steps}}, {2, 1, 1}},
        {"stereo, the knob alone, prefix blocks", {{0, {2, 1, 1}, 1.0f, finite}}, {2, 1, 1}, {17, 0, 63, 1, 5, 0}},
        {"stereo, a cutoff that moves, prefix blocks",
         {{0, {2, 1, 1}, 1.0f, finite}, {1, {1, 1, 1}, 1.0f, sweep}},
         {2, 1, 1},
         {3, 0, 64, 2}},
        {"stereo signal silent for a block", {{0, {2, 1, 1}, 1.0f, finite, 1}}, {2, 1, 1}},
        {"one signal into three lanes", {{0, {1, 1, 1}, 1.0f, finite}}, {1, 3, 1}},
        {"three lanes lane for lane", {{0, {1, 3, 1}, 1.0f, finite}, {1, {1, 1, 1}, 1.0f, sweep}}, {1, 3, 1}},
        {"a cutoff per lane", {{0, {1, 4, 1}, 1.0f, finite}, {1, {1, 4, 1}, 1.0f, sweep}}, {1, 4, 1}},
        {"two voices into two sides", {{0, {1, 2, 1}, 1.0f, finite}, {1, {1, 2, 1}, 1.0f, steps}}, {2, 1, 1}},
        {"blocks that overflow between tame ones", {{0, {2, 1, 1}, 1.0f, huge}}, {2, 1, 1}, {0, 0, 0, 0, 0, 0}},
        {"NaN and infinities in the signal", {{0, {2, 1, 1}, 1.0f, awkward}}, {2, 1, 1}, {0, 0, 0, 0}, 0.0f, true},
        {"NaN in the cutoff",
         {{0, {1, 1, 1}, 1.0f, finite}, {1, {1, 1, 1}, 1.0f, with_nan}},
         {1, 1, 1},
         {0, 0, 0, 0, 0, 0},
         0.0f,
         true},
    };
    for (const Case& c : cases) {
        expect_same_bits(K::Hpf, 2, false, c);
        expect_same_bits(K::Lpf, 2, false, c);
    }
}

TEST(BlockPaths, AttnMatchesItsPerSampleGain) {
    for (const Case& c : shaper_cases()) expect_same_bits(K::Attn, 1, false, c);
}

// A clock whose rows rise now and then, lane by lane at its own rate.
float pulses(std::size_t n, std::size_t l) { return (n % (5 + 3 * l)) < 2 ? 1.0f : 0.0f; }

// A pan swing's Noise draws on its clock's rises and holds between them; unclocked, it draws
// every sample.
TEST(BlockPaths, NoiseMatchesItsPerSampleDraws) {
    const std::vector<Case> cases = {
        {"one clock", {{0, {1, 1, 1}, 1.0f, pulses}}},
        {"awkward clock values", {{0, {1, 1, 1}, 1.0f, awkward}}},
        {"one clock for four lanes", {{0, {1, 1, 1}, 1.0f, pulses}}, {1, 4, 1}},
        {"four clocks lane for lane", {{0, {1, 4, 1}, 1.0f, pulses}}, {1, 4, 1}, {0, 17, 0, 63}},
        {"a clock silent for a block", {{0, {1, 3, 1}, 1.0f, pulses, 1}}, {1, 3, 1}},
        // Rows tested four lanes a step and the lanes left over.
        {"seven clocks lane for lane", {{0, {1, 7, 1}, 1.0f, pulses}}, {1, 7, 1}},
        {"one clock for seven lanes", {{0, {1, 1, 1}, 1.0f, awkward}}, {1, 7, 1}},
        {"two voices into two sides", {{0, {1, 2, 1}, 1.0f, pulses}}, {2, 1, 1}},
    };
    for (const Case& c : cases) expect_same_bits(K::Noise, 1, false, c);
}

// A pan (input 0) and the envelope it leaves room for (input 1), as an import's rows wire them.
TEST(BlockPaths, HeadroomMatchesItsPerSampleScaling) {
    const std::vector<Case> cases = {
        {"one lane each", {{0, {1, 1, 1}, 1.0f, awkward}, {1, {1, 1, 1}, 1.0f, ramp}}},
        {"no position", {{1, {1, 1, 1}, 1.0f, awkward}}},
        {"no modulation", {{0, {1, 1, 1}, 1.0f, awkward}}},
        {"one pan for four envelopes", {{0, {1, 1, 1}, 1.0f, ramp}, {1, {1, 4, 1}, 1.0f, awkward}}, {1, 4, 1}},
        {"four lanes lane for lane", {{0, {1, 4, 1}, 1.0f, awkward}, {1, {1, 4, 1}, 1.0f, awkward}}, {1, 4, 1}},
        {"an envelope silent for a block",
         {{0, {1, 3, 1}, 1.0f, ramp}, {1, {1, 3, 1}, 1.0f, awkward, 2}},
         {1, 3, 1},
         {0, 17, 0, 5}},
        // Past the 64 voices a mask names: the first 64 left out while silent, the rest computed.
        {"seventy lanes, the envelope silent for a block",
         {{0, {1, 70, 1}, 1.0f, ramp}, {1, {1, 70, 1}, 1.0f, awkward, 2}},
         {1, 70, 1},
         {0, 17, 0, 5}},
        {"two cords summed",
         {{0, {1, 2, 1}, 0.5f, awkward}, {1, {1, 2, 1}, 1.0f, ramp}, {1, {1, 2, 1}, 0.25f, awkward}},
         {1, 2, 1}},
        {"two voices into two sides", {{0, {1, 2, 1}, 1.0f, awkward}, {1, {1, 2, 1}, 1.0f, ramp}}, {2, 1, 1}},
        // Each lane's pan standing a block at a time while its envelope moves: every lane's rows
        // take its one room, over blocks of odd length too.
        {"three lanes, their positions standing through each block",
         {{0, {1, 3, 1}, 1.0f, standing_pans}, {1, {1, 3, 1}, 1.0f, awkward}},
         {1, 3, 1},
         {0, 17, 0, 5, 63}},
    };
    for (const Case& c : cases) expect_same_bits(K::Headroom, 2, true, c);
}

// Room is never past 1, so the Headroom's block is published bounded exactly where its modulation
// is known bounded: read in place from a bounded or [-0, 1] writer, combined from such writers
// under small coefficients, or absent; never from a writer that promised nothing, or under a
// coefficient that may carry a value past the bound.
TEST(BlockPaths, HeadroomIsPublishedBoundedWhereItsModulationIs) {
    const std::uint32_t bounded = static_cast<std::uint32_t>(buffer::kLiveBounded);
    const std::uint32_t unit = static_cast<std::uint32_t>(buffer::kLiveWithinUnit);
    struct Cord {
        std::size_t input;
        float coef;
        std::uint32_t promise;
    };
    struct Case {
        const char* what;
        std::vector<Cord> cords;
        bool published_bounded;
    };
    const Case cases[] = {
        {"a lone bounded cord", {{0, 1.0f, 0}, {1, 1.0f, bounded}}, true},
        {"a lone cord within [-0, 1]", {{1, 1.0f, unit}}, true},
        {"a lone cord promising nothing", {{0, 1.0f, bounded}, {1, 1.0f, 0}}, false},
        {"no modulation", {{0, 1.0f, 0}}, true},
        {"a bounded cord scaled by -1", {{1, -1.0f, bounded}}, true},
        {"a bounded cord scaled by 2", {{1, 2.0f, bounded}}, false},
        {"two bounded cords at a quarter", {{1, 0.25f, bounded}, {1, -0.25f, unit}}, true},
        {"two cords, one promising nothing", {{1, 0.25f, bounded}, {1, 0.25f, 0}}, false},
    };
    const Shape shape{1, 4, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Shape> shapes{shape};
        for (std::size_t i = 0; i < c.cords.size(); ++i) shapes.push_back(shape);
        KindRig rig(shapes);
        Module m = Module::create(K::Headroom, vantel_core::ids::ModuleId{1});
        m.resize_lanes(shape);
        for (std::size_t i = 0; i < c.cords.size(); ++i) {
            const R socket{i + 1};
            rig.plug(m, c.cords[i].input, socket, c.cords[i].coef);
            auto block = rig.pool.write(socket);
            for (std::size_t k = 0; k < block.size(); ++k) block[k] = 0.25f * static_cast<float>(k % 5) - 0.5f;
            rig.pool.publish_socket_word(socket, 4 | c.cords[i].promise, 4, stream::ALL_VOICES, 0xFFFF);
        }
        rig.wire_out(m, R{0});
        rig.run(m, kDt);
        ASSERT_NE(rig.live(R{0}), 0u);
        EXPECT_EQ(rig.pool.read_published(R{0}).bounded, c.published_bounded);
    }
}
