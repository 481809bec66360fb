#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

#include "envelope_rig.hpp"
#include "support/expect_fatal.hpp"
#include "support/rate.hpp"
#include "vantel_dsp/module/policy_lane.hpp"
#include "vantel_dsp/modules/display/led_tap.hpp"
#include "vantel_dsp/modules/display/view_tap.hpp"
#include "vantel_dsp/modules/mix/declick.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

using namespace vantel_dsp;
using modules::DeclickPack;
using modules::Module;
using modules::ModuleDiscriminants;
using modules::declick::FadeMs;
using modules::declick::FadeTime;
using modules::led_tap::LedTap;
using test_support::constant;
using test_support::EnvelopeRig;
using test_support::step_at;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using Shape = stream::StreamShape;

Module make(ModuleDiscriminants k) { return Module::create(k, vantel_core::ids::ModuleId{3}); }

TEST(Declick, FadeLengthsPerModeAndRate) {
    using modules::declick::fade_ms;
    using modules::declick::fade_samples;
    struct Case {
        FadeTime fade;
        std::uint32_t in44, out44, in48, out48;
    };
    const Case cases[] = {
        {FadeTime::Sharp, 8, 21, 9, 23},
        {FadeTime::OpenMPT, 16, 42, 17, 46},
        {FadeTime::Soft, 88, 88, 96, 96},
        {FadeTime::Softest, 221, 221, 240, 240},
    };
    for (const Case& c : cases) {
        const auto ms = fade_ms(c.fade);
        EXPECT_EQ(fade_samples(ms.in, vantel_test_support::kDt), c.in44);
        EXPECT_EQ(fade_samples(ms.out, vantel_test_support::kDt), c.out44);
        EXPECT_EQ(fade_samples(ms.in, 1.0f / 48000.0f), c.in48);
        EXPECT_EQ(fade_samples(ms.out, 1.0f / 48000.0f), c.out48);
    }
    EXPECT_EQ(fade_samples(0.18f, 10.0f), 1u);
}

TEST(Declick, RampsInAtARiseAndOutAtAKill) {
    Module m = make(ModuleDiscriminants::Declick);
    m.set_param(ParamId{0}, ParamValue::U8{0});
    auto cell = std::make_shared<voice_hold::VoiceHoldCell>();
    m.voice_hold_writer()->reserve(1);
    m.voice_hold_writer()->set_mask(cell);
    EnvelopeRig rig(m, {Shape{}});
    rig.set(0, [](std::size_t s, std::size_t) { return s < 64 ? 0.0f : (s < 192 ? 1.0f : (s < 320 ? 0.0f : -1.0f)); });
    const auto out = rig.run(512)[0];
    for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(out[i], 1.0f);  // never risen: open
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(out[64 + i], static_cast<float>(i) / 8.0f);
    EXPECT_EQ(out[72], 1.0f);
    EXPECT_EQ(out[250], 1.0f);  // a key-off holds the ramp open
    EXPECT_EQ(out[320], 1.0f);
    EXPECT_EQ(out[320 + 20], 1.0f / 21.0f);
    EXPECT_EQ(out[320 + 21], 0.0f);
    EXPECT_EQ(out.back(), 0.0f);

    // A rising edge mid-fade-out jumps to 0 and fades in from there.
    Module again = make(ModuleDiscriminants::Declick);
    again.set_param(ParamId{0}, ParamValue::U8{0});
    EnvelopeRig rise(again, {Shape{}});
    rise.set(0, [](std::size_t s, std::size_t) {
        return s < 64 ? 0.0f : (s < 192 ? 1.0f : (s < 320 ? 0.0f : (s < 330 ? -1.0f : 1.0f)));
    });
    const auto risen = rise.run(512)[0];
    EXPECT_EQ(risen[320], 1.0f);
    EXPECT_EQ(risen[329], 12.0f / 21.0f);
    EXPECT_EQ(risen[330], 0.0f);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(risen[330 + i], static_cast<float>(i) / 8.0f) << i;
    EXPECT_EQ(risen[338], 1.0f);

    // With no cord nothing is computed or published.
    Module fresh = make(ModuleDiscriminants::Declick);
    fresh.voice_hold_writer()->reserve(1);
    fresh.voice_hold_writer()->set_mask(cell);
    cell->pending.exchange(0);
    EnvelopeRig none(fresh, {std::nullopt});
    none.run(64);
    EXPECT_EQ(none.live_lanes.back(), 0u);
    EXPECT_EQ(cell->pending.exchange(0), 0u);
}

TEST(Declick, VoicesFadeApartAndAreHeldWhileFadingOut) {
    Module m = make(ModuleDiscriminants::Declick);
    m.set_param(ParamId{0}, ParamValue::U8{3});
    m.resize_lanes(Shape{1, 4, 1});
    auto cell = std::make_shared<voice_hold::VoiceHoldCell>();
    m.voice_hold_writer()->reserve(1);
    m.voice_hold_writer()->set_mask(cell);
    EnvelopeRig rig(m, {Shape{1, 4, 1}}, Shape{1, 4, 1});
    rig.set_live(0, 4);
    rig.set(0, [](std::size_t s, std::size_t l) { return (l == 2 && s >= 10) ? -1.0f : 1.0f; });
    auto out = rig.run(64);
    EXPECT_EQ(out[2][10], 1.0f);  // the kill restarts from the fixed top
    EXPECT_EQ(out[2][11], 220.0f / 221.0f);
    EXPECT_EQ(out[1][63], 1.0f - 158.0f / 221.0f);
    EXPECT_EQ(cell->pending.exchange(0), 0b1111u);  // the rises of every lane and the kill of lane 2
    // Lane 2 fades out over 221 samples: held at every block start until it is closed.
    for (int block = 0; block < 3; ++block) {
        rig.run(64);
        EXPECT_EQ(cell->pending.exchange(0), 0b1111u) << block;
    }
    out = rig.run(64);
    EXPECT_EQ(out[2][0], 0.0f);
    EXPECT_EQ(cell->pending.exchange(0), 0b1011u);
    // Lanes a resize brings back are fresh voices: what the old lane 3 held is not held.
    m.resize_lanes(Shape{1, 2, 1});
    m.resize_lanes(Shape{1, 4, 1});
    rig.set(0, constant(0.0f));
    rig.run(64);
    EXPECT_EQ(cell->pending.exchange(0), 0b0011u);
    m.set_param(ParamId{0}, ParamValue::U8{1});
    // Parameter writes: U8 below 4 only.
    m.set_param(ParamId{0}, ParamValue::U8{4});
    m.set_param(ParamId{0}, ParamValue::F32{1.0f});
    EXPECT_EQ(m.param_setting(ParamId{0}), ParamValue(ParamValue::U8{1}));
    m.set_param(ParamId{0}, ParamValue::U8{3});
    EXPECT_EQ(m.dump(), "(fade:Softest)");
    Module back = make(ModuleDiscriminants::Declick);
    ASSERT_TRUE(back.load(m.dump()).ok());
    EXPECT_EQ(back.as<DeclickPack>()->state().fade, FadeTime::Softest);
    EXPECT_FALSE(back.load("()").ok());
    EXPECT_FALSE(back.load("(fade:Gentle)").ok());
    EXPECT_EQ(back.as<DeclickPack>()->state().fade, FadeTime::Softest);
}

// A Declick block published with the promise of [-0, 1] must be one the VCA's range scan
// accepts as it is, every lane of the socket read: the promise spares that scan, so a block the
// scan would refuse changes what the VCA writes.
void expect_promise_holds(const EnvelopeRig& rig, const std::vector<std::vector<float>>& block, Shape shape) {
    using module::policy_lane::PolicyPort;
    using module::policy_lane::PolicySource;
    ASSERT_FALSE(rig.within_unit_records.empty());
    EXPECT_TRUE(rig.within_unit_records.back()) << "every block it writes itself comes with the promise";
    if (!rig.within_unit_records.back()) return;
    const std::size_t rows = block.empty() ? 0 : block[0].size();
    std::vector<float> rowwise(rows * block.size());
    for (std::size_t l = 0; l < block.size(); ++l)
        for (std::size_t r = 0; r < rows; ++r) rowwise[r * block.size() + l] = block[l][r];
    PolicyPort scanned;
    scanned.multiply = true;
    scanned.push(PolicySource::make(rowwise, 1.0f, module::processor::LaneTake::FollowShape, shape, rows));
    EXPECT_TRUE(scanned.unit_product(rows)) << "a promised block the scan refuses";
}

// The block path against each voice's own steps sample by sample, bit for bit: steady gates
// open and closed (a block's one row repeated, or left where the memory keeps the block before),
// kills and rises within blocks, NaN and -0 gates, one voice and 66, gates that move only between
// blocks (a calm voice's last gate must follow them for its next edge), gates whose writer's
// record says they hold to the end of the block while fades go on; before each block the
// output holds another writer's block, or this one's own from the block before (whose columns,
// past a fade, the next block trusts as far as the record it was published with says they
// hold). Each case runs
// with the gate's voice masks as its rows hold them too: a lane called +0 throughout a block,
// after a block it was high or at -1 in, must still be seen falling to +0.
TEST(Declick, BlocksMatchTheVoicesStepsSampleBySample) {
    using modules::declick::DeclickVoice;
    using modules::declick::fade_ms;
    using modules::declick::fade_samples;
    constexpr std::size_t kSamples = 704;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::uint16_t voices;
        test_support::Signal gate;
        std::uint16_t repeats_from = 0xFFFF;
    };
    const test_support::Signal repeating = [nan](std::size_t s, std::size_t l) {
        const std::size_t b = s / 64;
        switch (l % 5) {
            case 0: return b == 3 && s % 64 >= 40 ? -1.0f : 1.0f;
            case 1: return b / 2 % 2 == 0 ? 0.0f : -0.0f;
            case 2: return b / 3 % 2 == 0 ? 1.0f : 0.25f;
            case 3: return b < 6 ? nan : 1.0f;
            default: return (b + l) % 4 == 0 && s % 64 == 63 ? -1.0f : 1.0f;
        }
    };
    const Case cases[] = {
        {"one voice held, killed, risen again", 1,
         [](std::size_t s, std::size_t) { return s < 100 ? 1.0f : (s < 300 ? -1.0f : 1.0f); }},
        {"66 voices with edges of their own", 66,
         [](std::size_t s, std::size_t l) {
             const std::size_t p = (s + 7 * l) % 200;
             return p < 90 ? 1.0f : (p < 150 ? 0.0f : -1.0f);
         }},
        {"66 voices, most closed for whole blocks", 66,
         [](std::size_t s, std::size_t l) { return l % 5 == 0 && s >= (64 * l) % 384 ? 1.0f : -1.0f; }},
        {"NaN and -0 gates", 3,
         [nan](std::size_t s, std::size_t l) {
             if (l == 0) return nan;
             if (l == 1) return s < 200 ? -0.0f : 1.0f;
             return s % 128 < 64 ? nan : 1.0f;
         }},
        // One voice: a second crossing in the same block would step the first again.
        {"gates moving between blocks, crossing or not", 1,
         [](std::size_t s, std::size_t l) {
             constexpr std::array<float, 11> levels{1.0f,  0.0f, 0.75f, -1.0f, -0.25f, -1.0f,
                                                    0.25f, 1.0f, 0.0f,  1.0f,  -0.75f};
             return levels[(s / 64 + l) % levels.size()];
         }},
        // Gates that fall from up to 0.25 between blocks cross nothing, yet their voices are no
        // longer held; the rise back is an edge.
        {"66 voices whose gates fall between blocks without a kill", 66,
         [](std::size_t s, std::size_t) { return s / 64 % 4 < 2 ? 1.0f : 0.25f; }},
        // Each block's gates hold from row 23 on, as their writer's record says; fades run on
        // into the held rows, and some voices end them there.
        {"66 voices whose gates hold from row 23", 66,
         [](std::size_t s, std::size_t l) {
             const std::size_t p = (s / 64 * 29 + std::min<std::size_t>(s % 64, 23) * 5 + 11 * l) % 200;
             return p < 60 ? 1.0f : (p < 100 ? 0.25f : (p < 140 ? -1.0f : 0.0f));
         },
         24},
        // Gates that repeat block after block, so that a block finds the calm row of a block
        // before. A kill late in one block with every gate back at its old level on the next
        // row: the row repeats the calm one of two blocks before, yet it is a rise.
        {"a kill late in a block, the gates back at their old levels after it", 3,
         [](std::size_t s, std::size_t l) {
             if (l == 2) return -1.0f;
             return l == 0 && s / 64 == 3 && s % 64 >= 40 ? -1.0f : 1.0f;
         }},
        // A fall to 0.25 and back, -0 against +0, NaN, kills on a block's last row, over the most
        // lanes the rows' one pass looks at and the most a calm row is kept for.
        {"64 voices whose gates repeat over blocks", 64, repeating},
        {"128 voices whose gates repeat over blocks", 128, repeating},
        // Gates that hold each block's first row to its end, as their writer's record says from
        // row 1: most voices steady block after block (their kept calm row), one killed or risen
        // on a block's first row while the others hold, -0 against +0 and NaN among the held.
        {"40 voices whose gates hold whole blocks, a few with edges", 40,
         [nan](std::size_t s, std::size_t l) {
             const std::size_t b = s / 64;
             if (l == 7) return b % 3 == 1 ? -1.0f : 1.0f;
             if (l == 20) return b % 4 == 2 ? 1.0f : -1.0f;
             if (l == 31) return b % 2 == 0 ? 0.0f : -0.0f;
             if (l == 33) return b >= 5 ? nan : 1.0f;
             return l % 3 == 0 ? -1.0f : 1.0f;
         },
         1},
        // A row of 44 lanes, compared eight lanes a step where AVX is taken, the last eight
        // overlapping the eight before: one of the last four lanes' gates falls to 0.25 between
        // blocks without a kill, so its block's row 0 is no longer the calm one, and rises again.
        {"44 voices whose gates hold whole blocks, one of the last four falling without a kill", 44,
         [](std::size_t s, std::size_t l) {
             const std::size_t b = s / 64;
             return l == 42 && b >= 3 && b < 7 ? 0.25f : 1.0f;
         },
         1},
        // Rows of 6 and 16 lanes, whose gates are compared four lanes at a time, the steps
        // overlapping where the lanes are fewer: a gate in each step falls without a kill between
        // blocks, in a block of its own after a calm one, and rises again, an edge only where the
        // fall was seen.
        {"6 voices, the first and last lanes' gates falling between blocks", 6,
         [](std::size_t s, std::size_t l) {
             const std::size_t b = s / 64;
             if (l == 0) return b == 2 ? 0.25f : 1.0f;
             if (l == 5) return b == 5 ? 0.25f : 1.0f;
             return l % 2 == 0 ? 1.0f : -1.0f;
         },
         1},
        {"16 voices, a gate in each of the last three steps falling between blocks", 16,
         [](std::size_t s, std::size_t l) {
             const std::size_t b = s / 64;
             if (l == 6) return b == 2 ? 0.25f : 1.0f;
             if (l == 9) return b == 5 ? 0.25f : 1.0f;
             if (l == 14) return b == 8 ? 0.25f : 1.0f;
             return l % 2 == 0 ? 1.0f : -1.0f;
         },
         1},
        // Gates resting at +0 for whole blocks between notes and kills, as a router's gates do: a
        // voice never struck, one killed and closed, one let go from a note to +0 (its bit clear
        // from the next block, its last gate 1), one killed to +0 within a fade, 70 voices so
        // that the masks' further word speaks.
        {"70 voices whose gates rest at +0 between notes and kills", 70,
         [](std::size_t s, std::size_t l) {
             const std::size_t b = s / 64;
             const std::size_t r = s % 64;
             switch (l % 4) {
                 case 0: return 0.0f;
                 case 1: return b == 1 && r < 3 ? -1.0f : (b == 6 && r >= 30 ? 1.0f : 0.0f);
                 case 2: return (b + l) % 5 < 2 ? 1.0f : 0.0f;
                 default: return b == 2 && r == 63 ? -1.0f : (b == 2 && r >= 20 ? 1.0f : 0.0f);
             }
         }},
        // A kill on the row before the last one the record leaves free, every other row steady:
        // the last row reads as the one before it, and the kill is found in the rows before.
        {"4 voices, one killed on row 22 of every other block, the record from row 24", 4,
         [](std::size_t s, std::size_t l) { return l == 0 && s / 64 % 2 == 1 && s % 64 >= 22 ? -1.0f : 1.0f; }, 24},
        // Kills on the row before the record in lanes compared sixteen at a time, each the last
        // four of its sixteen.
        {"40 voices, two killed on row 30 of every other block, the record from row 31", 40,
         [](std::size_t s, std::size_t l) {
             return (l == 13 || l == 29) && s / 64 % 2 == 1 && s % 64 >= 30 ? -1.0f : 1.0f;
         },
         31},
        // The same edges with the record from row 8: the voices that hold are found over the
        // rows before it, one lane's gate moving within them without a crossing.
        {"40 voices whose gates hold from row 8, a few with edges", 40,
         [](std::size_t s, std::size_t l) {
             const std::size_t b = s / 64;
             if (l == 7) return b % 3 == 1 ? -1.0f : 1.0f;
             if (l == 12) return s % 64 < 5 ? 0.75f : 1.0f;
             return l % 3 == 0 ? -1.0f : 1.0f;
         },
         8},
        // Voices past 64 whose gates fall to 0.25 late in every other block and rise again at the
        // next, beside 64 resting at +0: the rows of a group of sixteen lanes past 64 are looked at
        // for its own voices, whatever the group of the first word at the same place holds.
        {"96 voices, two past 64 falling within a block without a kill, the first 64 at +0", 96,
         [](std::size_t s, std::size_t l) {
             if (l < 64) return 0.0f;
             return (l == 66 || l == 95) && s / 64 % 2 == 1 && s % 64 >= 30 ? 0.25f : 1.0f;
         }},
        // Kills late in a block whose fades run on into the next, whose gates then hold: a voice
        // fading out over steady rows is walked, never taken for a calm one, in lanes compared
        // sixteen at a time and in the few past them.
        {"20 voices killed late in a block, fading on over steady rows", 20,
         [](std::size_t s, std::size_t l) { return s >= 64 * (1 + l % 4) + 40 + l % 8 ? -1.0f : 1.0f; }},
    };
    const FadeMs ms = fade_ms(FadeTime::OpenMPT);
    const std::uint32_t in_len = fade_samples(ms.in, vantel_test_support::kDt);
    const std::uint32_t out_len = fade_samples(ms.out, vantel_test_support::kDt);
    // The wide rows' compares in their SSE2 encoding, and their AVX one where the processor has it.
    for (const bool avx : {false, true}) {
        if (modules::declick::take_avx_kernels(avx) != avx) continue;
        SCOPED_TRACE(avx ? "AVX" : "SSE2");
        for (const Case& c : cases) {
            for (const auto& [foreign, masked] :
                 {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
                Module m = make(ModuleDiscriminants::Declick);
                const Shape lanes{1, c.voices, 1};
                m.resize_lanes(lanes);
                auto cell = std::make_shared<voice_hold::VoiceHoldCell>();
                m.voice_hold_writer()->reserve(1);
                m.voice_hold_writer()->set_mask(cell);
                EnvelopeRig rig(m, {lanes}, lanes);
                rig.set_live(0, c.voices);
                rig.set(0, c.gate);
                rig.set_repeats_from(0, c.repeats_from);
                rig.poison_output = foreign;
                rig.record_sounding = masked;
                // Block by block, with the voices each block holds: those of the first 64 whose gate
                // is up or that fade out as it starts, and those with an edge in it.
                std::vector<std::vector<float>> out(c.voices);
                std::vector<std::uint64_t> held;
                for (std::size_t b = 0; b < kSamples; b += 64) {
                    const auto block = rig.run(64);
                    for (std::size_t l = 0; l < c.voices; ++l)
                        out[l].insert(out[l].end(), block[l].begin(), block[l].end());
                    held.push_back(cell->pending.exchange(0));
                    expect_promise_holds(rig, block, lanes);
                    // Every row from the block's repeat record on repeats the row before it, bit for bit.
                    for (std::size_t r = std::max<std::size_t>(rig.repeat_records.back(), 1); r < 64; ++r)
                        for (std::size_t l = 0; l < c.voices; ++l)
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(block[l][r]),
                                      std::bit_cast<std::uint32_t>(block[l][r - 1]))
                                << c.what << (foreign ? ", over another writer's block" : "")
                                << (masked ? ", masked" : "") << ": block " << b / 64 << " row " << r << " lane " << l
                                << " past the record " << rig.repeat_records.back();
                }
                std::vector<std::uint64_t> want(held.size(), 0);
                for (std::size_t l = 0; l < c.voices; ++l) {
                    DeclickVoice v;
                    const std::uint64_t bit = l < 64 ? std::uint64_t{1} << l : 0;
                    for (std::size_t s = 0; s < kSamples; ++s) {
                        if (s % 64 == 0 &&
                            (v.last_gate >= 0.5f || std::holds_alternative<DeclickVoice::FadingOut>(v.phase)))
                            want[s / 64] |= bit;
                        bool edge = false;
                        const float y = v.step(c.gate(s, l), in_len, out_len, edge);
                        if (edge) want[s / 64] |= bit;
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(out[l][s]))
                            << c.what << (foreign ? ", over another writer's block" : "") << (masked ? ", masked" : "")
                            << ": lane " << l << " sample " << s;
                    }
                }
                for (std::size_t b = 0; b < held.size(); ++b)
                    EXPECT_EQ(held[b], want[b]) << c.what << (foreign ? ", over another writer's block" : "")
                                                << (masked ? ", masked" : "") << ": block " << b;
            }
        }
    }
    modules::declick::take_avx_kernels(true);
}

// The promise over every fade length, with fades that end on a block's last row and span
// blocks, and over a socket wider than the gate's live lanes: the lanes past them were another
// writer's NaNs before the block and must read +0 once it is published.
TEST(Declick, PromisedBlocksPassTheRangeScan) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto gate = [nan](std::size_t s, std::size_t l) {
        const std::size_t p = (s + 53 * l) % 300;
        if (p < 5) return nan;
        return p < 120 ? 1.0f : (p < 180 ? -0.0f : (p < 240 ? -1.0f : 0.75f));
    };
    for (const FadeTime fade : {FadeTime::Sharp, FadeTime::OpenMPT, FadeTime::Soft, FadeTime::Softest})
        for (const std::uint16_t live : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{6}}) {
            SCOPED_TRACE(testing::Message() << "fade " << static_cast<int>(fade) << ", " << live << " live lanes");
            Module m = make(ModuleDiscriminants::Declick);
            m.as<DeclickPack>()->state().fade = fade;
            const Shape lanes{1, 6, 1};
            m.resize_lanes(lanes);
            EnvelopeRig rig(m, {lanes}, lanes);
            rig.set_live(0, live);
            rig.set(0, gate);
            rig.poison_output = true;
            rig.poison_period = 3;
            for (std::size_t b = 0; b < 12; ++b) {
                expect_promise_holds(rig, rig.run(64), lanes);
                ASSERT_EQ(rig.live_lanes.back(), live) << "the lanes past the gate's are the pool's to clear";
            }
        }
}

// A block whose gate holds the row of a calm block before, over the voices as that block left
// them and memory holding its gains, is published from the sockets without being run: it must
// leave every sample, record and held voice as the run block does. Two twins meet the same gates,
// edges, writes and settings: one runs blocks shorter than its pool's, which are never offered
// as kept, for the samples, the count, the promise and the voices held; one whose gate comes
// without a repeat record and whose memory is written over behind its record before each block,
// so that its blocks run whole, for the repeat record they publish.
TEST(Declick, KeptBlocksMatchTheBlocksRun) {
    using test_support::Signal;
    constexpr std::size_t kBlocks = 14;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const rail::RailSocket output{0};
    using Between = std::function<void(Module&, EnvelopeRig&, std::size_t block)>;
    // The output's memory NaN but for row 1, which holds `row1` (repeated over wider rows, lane
    // `off` holding 0.5 instead), as another writer published it (no repeat record) or as a write
    // behind the module's own record left it.
    const auto overwrite = [nan, output](EnvelopeRig& rig, std::array<float, 4> row1, bool publish,
                                         std::size_t off = std::size_t(-1)) {
        const auto block = rig.pool.write(output);
        const std::size_t w = rig.pool.read_shape(output).lanes();
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = i / w != 1 ? nan : (i % w == off ? 0.5f : row1[i % w % 4]);
        if (publish) rig.pool.publish_socket(output, static_cast<std::uint16_t>(w), w);
    };
    struct Case {
        const char* what;
        Signal gate;
        Between between = {};
        std::function<float(std::size_t block)> dt = {};
        std::uint16_t voices = 4;
    };
    // Four voices: open and up, open below the rise, closed, open and never risen (-0); their
    // calm gains 1, 1, 0, 1. Wider rows repeat them. (A NaN gate's rows do not compare steady,
    // so its block is not calm.)
    const auto steady = [](std::size_t, std::size_t l) {
        constexpr std::array<float, 4> levels{1.0f, 0.25f, -1.0f, -0.0f};
        return levels[l % 4];
    };
    const Case cases[] = {
        {"a steady gate over calm voices", steady},
        {"a gate rising late in a block, its row 0 the calm one's",
         [steady](std::size_t s, std::size_t l) { return l == 2 && s >= 4 * 64 + 30 ? 1.0f : steady(s, l); }},
        {"a gate killed late in a block, its row 0 the calm one's",
         [steady](std::size_t s, std::size_t l) { return l == 0 && s >= 5 * 64 + 40 ? -1.0f : steady(s, l); }},
        // Its record says the rows from row 2 repeat: row 1 is the one the kept block compares.
        {"a gate killed on a block's row 1, its row 0 the calm one's",
         [steady](std::size_t s, std::size_t l) { return l == 1 && s >= 5 * 64 + 1 ? -1.0f : steady(s, l); }},
        // The fall to 0.25 crosses nothing, yet the voice is no longer held and the rise back
        // is an edge.
        {"a gate falling between blocks without a kill, then rising again",
         [steady](std::size_t s, std::size_t l) {
             const std::size_t b = s / 64;
             return l == 0 && b >= 3 && b < 7 ? 0.25f : steady(s, l);
         }},
        // 221 samples: the fade runs over four blocks before the voice is calm again.
        {"a fade running over blocks",
         [steady](std::size_t s, std::size_t l) { return l == 3 && s >= 2 * 64 + 10 ? 1.0f : steady(s, l); },
         [](Module& m, EnvelopeRig&, std::size_t b) {
             if (b == 0) m.set_param(ParamId{0}, ParamValue::U8{3});
         }},
        {"the output memory another writer's, its row 1 the calm gains", steady,
         [overwrite](Module&, EnvelopeRig& rig, std::size_t b) {
             if (b % 3 == 2) overwrite(rig, {1.0f, 1.0f, 0.0f, 1.0f}, true);
         }},
        {"the output memory written over behind its record", steady,
         [overwrite, nan](Module&, EnvelopeRig& rig, std::size_t b) {
             if (b % 3 == 2) overwrite(rig, {nan, nan, nan, nan}, false);
         }},
        {"a fade-time and period change, then a kill and a rise",
         [steady](std::size_t s, std::size_t l) {
             const std::size_t b = s / 64;
             if (l == 0 && b >= 8) return -1.0f;
             return l == 2 && b >= 10 ? 1.0f : steady(s, l);
         },
         [](Module& m, EnvelopeRig&, std::size_t b) {
             if (b == 4) m.set_param(ParamId{0}, ParamValue::U8{2});
         },
         [](std::size_t b) { return b >= 6 ? 1.0f / 48000.0f : vantel_test_support::kDt; }},
        // The gate's writer records its steps, which lie past the two lanes the block reads: the
        // blocks are calm all the same.
        {"a gate stepping only in lanes past the block's",
         [steady](std::size_t s, std::size_t l) {
             return l == 3 && (s / 64) % 2 == 1 && s % 64 >= 20 ? 1.0f : steady(s, l);
         },
         [](Module& m, EnvelopeRig&, std::size_t b) {
             if (b == 1) m.resize_lanes(Shape{1, 2, 1});
         }},
        // Fewer lanes, then fresh voices back, then a gate of fewer live lanes whose calm row is
        // kept anew (a gate moving without a crossing), then all four again, one rising. The
        // lanes past the narrow gate's are closed, so their memory, +0 past the count, holds
        // their gains.
        {"a lane resize and a narrower gate",
         [steady](std::size_t s, std::size_t l) {
             const std::size_t b = s / 64;
             if (l == 0 && b >= 9) return 0.75f;
             if (l == 3) return -1.0f;
             return l == 2 && b >= 12 ? 1.0f : steady(s, l);
         },
         [](Module& m, EnvelopeRig& rig, std::size_t b) {
             if (b == 3) m.resize_lanes(Shape{1, 2, 1});
             if (b == 6) m.resize_lanes(Shape{1, 4, 1});
             if (b == 9) rig.set_live(0, 2);
             if (b == 12) rig.set_live(0, 4);
         }},
        // Rows wider than sixteen lanes, compared eight lanes a step where AVX is taken and the
        // last eight overlapping: a gate killed late in a block, or on its row 1, or falling to
        // 0.25 (no sign changed), in a lane of the last, overlapped eight or the middle, and
        // memory whose row 1 differs from the calm gains in one such lane.
        {"44 voices, the last killed late in a block",
         [steady](std::size_t s, std::size_t l) { return l == 43 && s >= 4 * 64 + 30 ? -1.0f : steady(s, l); },
         {},
         {},
         44},
        {"44 voices, one of the last eight killed on a block's row 1",
         [steady](std::size_t s, std::size_t l) { return l == 40 && s >= 5 * 64 + 1 ? -1.0f : steady(s, l); },
         {},
         {},
         44},
        {"44 voices, one of the last eight falling to 0.25 between blocks, then rising again",
         [steady](std::size_t s, std::size_t l) {
             const std::size_t b = s / 64;
             return l == 40 && b >= 3 && b < 7 ? 0.25f : steady(s, l);
         },
         {},
         {},
         44},
        {"128 voices, one past 64 falling to 0.25 between blocks, then rising again",
         [steady](std::size_t s, std::size_t l) {
             const std::size_t b = s / 64;
             return l == 100 && b >= 3 && b < 7 ? 0.25f : steady(s, l);
         },
         {},
         {},
         128},
        {"44 voices, the output memory another writer's, its row 1 one lane off the calm gains",
         steady,
         [overwrite](Module&, EnvelopeRig& rig, std::size_t b) {
             if (b % 3 == 2) overwrite(rig, {1.0f, 1.0f, 0.0f, 1.0f}, true, 42);
         },
         {},
         44},
        // The record still the module's: the kept block's compare of the memory's row tells it.
        {"44 voices, the output memory written over behind its record, its row 1 one lane off the calm gains",
         steady,
         [overwrite](Module&, EnvelopeRig& rig, std::size_t b) {
             if (b % 3 == 2) overwrite(rig, {1.0f, 1.0f, 0.0f, 1.0f}, false, 42);
         },
         {},
         44},
    };
    // The wide rows' compares in their SSE2 encoding, and their AVX one where the processor has it.
    for (const bool avx : {false, true}) {
        if (modules::declick::take_avx_kernels(avx) != avx) continue;
        SCOPED_TRACE(avx ? "AVX" : "SSE2");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Shape lanes{1, c.voices, 1};
            // Kept, run in short blocks, run whole.
            std::array<Module, 3> modules{make(ModuleDiscriminants::Declick), make(ModuleDiscriminants::Declick),
                                          make(ModuleDiscriminants::Declick)};
            for (Module& m : modules) m.resize_lanes(lanes);
            EnvelopeRig kept(modules[0], {lanes}, lanes);
            EnvelopeRig shorter(modules[1], {lanes}, lanes, buffer::SubBlockPreset::Samples128);
            EnvelopeRig whole(modules[2], {lanes}, lanes);
            const std::array<EnvelopeRig*, 3> rigs{&kept, &shorter, &whole};
            // The gates come with the records their rows hold, but the whole twin's.
            kept.record_repeats = true;
            shorter.record_repeats = true;
            shorter.block_rows = 64;
            std::array<std::shared_ptr<voice_hold::VoiceHoldCell>, 3> cells;
            for (std::size_t k = 0; k < 3; ++k) {
                cells[k] = std::make_shared<voice_hold::VoiceHoldCell>();
                modules[k].voice_hold_writer()->reserve(1);
                modules[k].voice_hold_writer()->set_mask(cells[k]);
                rigs[k]->set_live(0, c.voices);
                rigs[k]->set(0, c.gate);
            }
            for (std::size_t b = 0; b < kBlocks; ++b) {
                SCOPED_TRACE(testing::Message() << "block " << b);
                std::array<std::vector<std::vector<float>>, 3> out;
                std::array<std::uint64_t, 3> held{};
                for (std::size_t k = 0; k < 3; ++k) {
                    if (c.between) c.between(modules[k], *rigs[k], b);
                    if (rigs[k] == &whole) overwrite(whole, {nan, nan, nan, nan}, false);
                    out[k] = rigs[k]->run(64, c.dt ? c.dt(b) : vantel_test_support::kDt);
                    held[k] = cells[k]->pending.exchange(0);
                }
                for (std::size_t l = 0; l < out[0].size(); ++l)
                    for (std::size_t r = 0; r < 64; ++r)
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0][l][r]),
                                  std::bit_cast<std::uint32_t>(out[1][l][r]))
                            << "lane " << l << " row " << r << ": kept " << out[0][l][r] << ", run " << out[1][l][r];
                EXPECT_EQ(held[0], held[1]) << "the voices held";
                EXPECT_EQ(kept.live_lanes.back(), shorter.live_lanes.back()) << "the live count";
                EXPECT_EQ(kept.within_unit_records.back(), shorter.within_unit_records.back()) << "the promise";
                EXPECT_EQ(kept.repeat_records.back(), whole.repeat_records.back()) << "the repeat record";
            }
        }
    }
    modules::declick::take_avx_kernels(true);
}

TEST(LedTap, DeliveryRules) {
    EXPECT_EQ(LedTap::bit(63), std::uint64_t{1} << 63);
    EXPECT_FATAL(LedTap::bit(64), "lamp 64 does not fit a mask");
    EXPECT_FATAL(LedTap::lighting(64), "lamp 64 does not fit a mask");
    // A tap that was never sized loses its reading instead of stopping the worker.
    LedTap unsized = LedTap::lighting(0);
    unsized.read_block(ReadingSpan{});
    EXPECT_FALSE(unsized.readings.readings().holds_buffer());

    auto [producer, consumer] = vantel_core::chan::ring<ViewEvent>(2);
    auto shared = ViewBufferPool<float>::with_room(1, 1, 16);
    ViewSink sink{producer, *shared, vantel_core::ids::ModuleId{1}, {}};
    auto sent = [&consumer]() {
        std::vector<std::uint64_t> out;
        while (auto e = consumer.pop())
            if (auto* lamps = std::get_if<ViewPayload::Lamps>(&e->payload.v))
                for (auto v : lamps->rows.rows.buf()) out.push_back(v);
        return out;
    };
    LedTap tap = LedTap::lighting(0);
    tap.size(CallbackSize{});
    // The first block is sent though nothing changed; then an unchanged set is not sent again.
    tap.read_block(ReadingSpan{});
    tap.service(sink);
    EXPECT_EQ(sent(), (std::vector<std::uint64_t>{1}));
    tap.read_block(ReadingSpan{});
    tap.service(sink);
    EXPECT_TRUE(sent().empty());
    // A flash inside one block is seen, and the next block falls back to the current set.
    tap.accumulated |= LedTap::bit(5);
    tap.read_block(ReadingSpan{});
    tap.service(sink);
    EXPECT_EQ(sent(), (std::vector<std::uint64_t>{0b100001}));
    tap.read_block(ReadingSpan{});
    tap.service(sink);
    EXPECT_EQ(sent(), (std::vector<std::uint64_t>{1}));
    // Watched again: sent even if unchanged.
    tap.set_watch(true);
    tap.read_block(ReadingSpan{});
    tap.service(sink);
    EXPECT_TRUE(sent().empty());
    tap.set_watch(false);
    tap.read_block(ReadingSpan{});
    tap.service(sink);
    EXPECT_EQ(sent(), (std::vector<std::uint64_t>{1}));
    // A full ring drops the event; the next block sends the unchanged set again.
    while (producer.push(ViewEvent{ViewPayload{ViewPayload::ArrangementRole{}}, {}, {}}).ok()) {}
    tap.current = tap.accumulated = 2;
    tap.read_block(ReadingSpan{});
    tap.service(sink);
    EXPECT_TRUE(sent().empty());
    tap.read_block(ReadingSpan{});
    tap.service(sink);
    EXPECT_EQ(sent(), (std::vector<std::uint64_t>{2}));
    // Reconfiguring with a run open breaks the tap's contract.
    tap.accumulated |= LedTap::bit(9);
    tap.read_block(ReadingSpan{});
    EXPECT_FATAL(tap.reconfigure(CallbackSize{}), "old view run is closed before reconfiguration");
}

TEST(ViewTap, HandsOverRunsAndKeepsTheirRoom) {
    auto [producer, consumer] = vantel_core::chan::ring<ViewEvent>(8);
    auto shared = ViewBufferPool<float>::with_room(1, 1, 128);
    ViewSink sink{producer, *shared, vantel_core::ids::ModuleId{1}, {}};
    modules::view_tap::ViewTap tap;
    tap.size(CallbackSize{});
    EXPECT_FALSE(tap.exchange(sink));  // never fed
    tap.push(0.5f);
    tap.anchor_at(ReadingSpan{Instant{} + std::chrono::seconds(2), {}});
    EXPECT_FATAL(tap.reconfigure(CallbackSize{}), "old tap run is closed before reconfiguration");
    auto got = tap.exchange(sink);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first.buf(), (std::vector<float>{0.5f}));
    EXPECT_EQ(got->second, Instant{} + std::chrono::seconds(2));
    EXPECT_TRUE(tap.run.buf.empty());
    // The pool is dry while the UI holds the buffer: the next run is lost, its room kept.
    tap.push(1.0f);
    tap.anchor_at(ReadingSpan{});
    EXPECT_FALSE(tap.exchange(sink));
    EXPECT_TRUE(tap.run.buf.empty());
    EXPECT_EQ(shared->dry_count(), 1u);
    EXPECT_FALSE(tap.reconfigure(CallbackSize{}) == nullptr);
}

TEST(DisplayKinds, ScopeAndSpectrumSendTheSumOfTheirInput) {
    // No lanes told counts as one.
    Module told = make(ModuleDiscriminants::Scope);
    told.set_input_lanes(0);
    EXPECT_EQ(told.as<modules::ScopePack>()->processor().lanes, 1u);
    told.set_input_lanes(3);
    EXPECT_EQ(told.as<modules::ScopePack>()->processor().lanes, 3u);

    for (auto kind : {ModuleDiscriminants::Scope, ModuleDiscriminants::Spectrum}) {
        Module m = make(kind);
        m.set_input_lanes(2);
        EnvelopeRig rig(m, {Shape{2, 1, 1}});
        rig.set_live(0, 2);
        rig.set(0, [](std::size_t, std::size_t l) { return l == 0 ? 0.5f : 0.25f; });
        rig.run(64);  // watched from creation, but unsized: collected, never sent
        rig.watch();
        const auto out = rig.run(64)[0];
        for (float x : out) EXPECT_EQ(x, 0.0f);
        auto events = rig.drain();
        ASSERT_EQ(events.size(), 1u);
        auto& d = std::get<ViewPayload::Display>(events[0].payload.v).payload;
        if (kind == ModuleDiscriminants::Scope) {
            auto& p = std::get<DisplayPayload::Scope>(d.v);
            EXPECT_EQ(p.lanes, 2u);
            EXPECT_EQ(p.rate, 44100.0f);
            ASSERT_EQ(p.samples.buf().size(), 64u);
            EXPECT_EQ(p.samples.buf()[7], 0.75f);
        } else {
            auto& p = std::get<DisplayPayload::Spectrum>(d.v);
            ASSERT_EQ(p.samples.buf().size(), 64u);
            EXPECT_EQ(p.samples.buf()[7], 0.75f);
        }
        // Unwatched, the block is silent, every lane the module runs written and published.
        m.set_watch(true);
        rig.views = true;
        auto stained = rig.pool.write(rail::RailSocket{0});
        std::fill(stained.begin(), stained.end(), 7.0f);
        const auto quiet = rig.run(64)[0];
        ASSERT_EQ(quiet.size(), 64u);
        for (float x : quiet) EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(rig.live_lanes.back(), 1u);
        EXPECT_TRUE(rig.drain().empty());
    }
    Module spectrum = make(ModuleDiscriminants::Spectrum);
    EXPECT_EQ(spectrum.dump(), "(fft_size:Size1024,log_freq:true)");
    spectrum.set_param(ParamId{0}, ParamValue::U8{3});
    spectrum.set_param(ParamId{0}, ParamValue::U8{4});
    EXPECT_EQ(spectrum.dump(), "(fft_size:Size4096,log_freq:true)");
    EXPECT_FALSE(spectrum.load("(fft_size:Size512)").ok());
    EXPECT_TRUE(spectrum.load("(fft_size:Size512,log_freq:false,extra:1)").ok());
    Module scope = make(ModuleDiscriminants::Scope);
    EXPECT_EQ(scope.dump(), "(slow:false)");
    EXPECT_FALSE(scope.load("()").ok());
    EXPECT_TRUE(scope.load("(slow:true)").ok());
    EXPECT_EQ(scope.dump(), "(slow:true)");
}

TEST(DisplayKinds, AnUnwiredDisplayStillCollectsWhileWatchedAndLeavesItsOutputAlone) {
    for (auto kind : {ModuleDiscriminants::Scope, ModuleDiscriminants::Spectrum}) {
        Module m = make(kind);
        m.set_input_lanes(2);
        EnvelopeRig rig(m, {Shape{2, 1, 1}}, Shape{1, 1, 1}, buffer::SubBlockPreset::Samples64, false);
        rig.set_live(0, 2);
        rig.set(0, [](std::size_t s, std::size_t l) { return static_cast<float>(s) + (l == 0 ? 0.5f : 0.25f); });
        auto stained = rig.pool.write(rail::RailSocket{0});
        std::fill(stained.begin(), stained.end(), 7.0f);
        const auto sent = [&](const ViewEvent& e) {
            const auto& d = std::get<ViewPayload::Display>(e.payload.v).payload;
            if (kind == ModuleDiscriminants::Scope) return std::get<DisplayPayload::Scope>(d.v).samples.buf();
            return std::get<DisplayPayload::Spectrum>(d.v).samples.buf();
        };
        // Watched, each block feeds the display though nothing reads the output.
        rig.watch();
        rig.run(64);
        auto events = rig.drain();
        ASSERT_EQ(events.size(), 1u);
        ASSERT_EQ(sent(events[0]).size(), 64u);
        EXPECT_EQ(sent(events[0])[7], 14.75f);
        // Unwatched, nothing is collected or sent and the output's memory is not written.
        m.set_watch(true);
        rig.run(128);
        EXPECT_TRUE(rig.drain().empty());
        for (float x : rig.pool.read(rail::RailSocket{0})) ASSERT_EQ(x, 7.0f);
        // Watched again, collecting starts from the block it is watched in.
        rig.watch();
        rig.run(64);
        events = rig.drain();
        ASSERT_EQ(events.size(), 1u);
        ASSERT_EQ(sent(events[0]).size(), 64u);
        EXPECT_EQ(sent(events[0])[0], 384.75f);
    }
}

TEST(MotionDetector, OneWhileMovingThenAFallOverTheFadeTime) {
    struct Case {
        float fadeout;
        std::size_t rest;  // samples from the first still one to the first 0
    };
    for (Case c : {Case{0.01f, 441}, Case{0.1f, 4410}}) {
        Module m = make(ModuleDiscriminants::MotionDetector);
        m.set_param(ParamId{0}, ParamValue::F32{c.fadeout});
        EnvelopeRig rig(m, {Shape{}});
        rig.set(0, [](std::size_t s, std::size_t) { return s < 100 ? static_cast<float>(s) : 99.0f; });
        const auto out = rig.run(5000)[0];
        EXPECT_EQ(out[0], 0.0f);  // 0 equals the starting previous input
        EXPECT_EQ(out[99], 1.0f);
        EXPECT_LT(out[100], 1.0f);
        std::size_t zero = 100;
        while (zero < out.size() && out[zero] > 0.0f) ++zero;
        EXPECT_NEAR(static_cast<double>(zero - 100), static_cast<double>(c.rest), 2.0);
    }
    Module m = make(ModuleDiscriminants::MotionDetector);
    m.set_param(ParamId{0}, ParamValue::F32{5.0f});
    EXPECT_EQ(m.param_setting(ParamId{0}), ParamValue(ParamValue::F32{2.0f}));
    ASSERT_TRUE(m.load("(fadeout:3.5)").ok());
    EXPECT_EQ(m.dump(), "(fadeout:2.0)");
    EXPECT_FALSE(m.load("()").ok());
    std::vector<float> y(1);
    Module nan = make(ModuleDiscriminants::MotionDetector);
    for (float x : {NAN, 0.0f}) {
        nan.tick_sample(std::vector<std::optional<float>>{x}, vantel_test_support::kDt, y);
        EXPECT_EQ(y[0], 1.0f);
    }
}

TEST(VoiceMeter, LampsOfLanesAboveTheThreshold) {
    Module m = make(ModuleDiscriminants::VoiceMeter);
    m.resize_lanes(Shape{1, 300, 1});
    EnvelopeRig rig(m, {Shape{1, 300, 1}}, Shape{1, 1, 1});
    rig.set_live(0, 300);
    rig.watch();
    // Lane 1 at exactly 1e-4, lane 2 above, lane 3 below zero, lane 4 once, lane 5 NaN, 299 loud.
    rig.set(0, [](std::size_t s, std::size_t l) {
        switch (l) {
            case 1: return 1e-4f;
            case 2: return 1.1e-4f;
            case 3: return -1.1e-4f;
            case 4: return s == 5 ? 1.0f : 0.0f;
            case 5: return NAN;
            case 299: return 1.0f;
            default: return 0.0f;
        }
    });
    rig.run(64);
    rig.set(0, constant(0.0f));
    rig.run(64);
    auto events = rig.drain();
    ASSERT_EQ(events.size(), 2u);
    auto& first = std::get<ViewPayload::LampRow>(events[0].payload.v);
    EXPECT_EQ(first.lanes, 300u);
    EXPECT_EQ(first.rows.rows.buf()[0], (LaneSet{0b11100, 0, 0, 0}));
    EXPECT_EQ(std::get<ViewPayload::LampRow>(events[1].payload.v).rows.rows.buf()[0], (LaneSet{}));
    EXPECT_EQ(m.dump(), "()");
    EXPECT_TRUE(m.load(" () ").ok());
    EXPECT_FALSE(m.load("(x:1)").ok());
}

}  // namespace
