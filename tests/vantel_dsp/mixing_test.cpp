// The mixing and routing kinds that only transform their inputs: the mixer, channel merge and
// split, the audio collector and the output module, through the real block loops and pool and
// through the per-sample path of feedback loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "mixing_rig.hpp"
#include "vantel_dsp/modules/mix/audio_collector.hpp"
#include "vantel_dsp/modules/mix/mixer.hpp"
#include "vantel_dsp/modules/mix/voice_fold.hpp"
#include "vantel_dsp/modules/whole_blocks.hpp"

using namespace vantel_dsp;
using modules::Module;
using stream::StreamShape;
using test_support::MixingRig;
using test_support::Row;
using test_support::tick_row;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using K = modules::ModuleDiscriminants;
using R = rail::RailSocket;

namespace {

// Stands for an input with nothing on it in a Row, so that the per-sample tests can tell an absent
// input from one that carries 0.0.
constexpr auto none = std::nullopt;

// Each module gets id 1, even where one test makes two of them. The destinations that wire_out
// names start at 2000, so a cord's far end does not share the module's own id.
Module make(K kind) { return Module::create(kind, vantel_core::ids::ModuleId{1}); }

// A distinct, exactly representable value for every socket, row and lane.
float src(std::size_t socket, std::size_t r, std::size_t l) {
    // Each value is a multiple of a quarter: socket 1, row 2, lane 3 gives 128 + 3 + 0.5 = 131.5.
    // Sums of a few such values, and their products with gains like 0.5, 2 or 3.5, are exact in a
    // float, so tests may compare with ASSERT_EQ whatever order a kernel adds in. A gain such as
    // 0.3 would round and lose that.
    return static_cast<float>(socket + 1) * 64.0f + static_cast<float>(l) + static_cast<float>(r) * 0.25f;
}
std::function<float(std::size_t, std::size_t)> of(std::size_t socket) {
    // The socket number is captured by value because the returned function outlives this call's
    // argument.
    return [socket](std::size_t r, std::size_t l) { return src(socket, r, l); };
}

// Builds a Mixer's saved text: amps_text(2) is "(amps:(1.0,1.0))". The saved-form test cuts it at
// index 6, just after "(amps:", so a change to that prefix must change those cuts too.
std::string amps_text(std::size_t n, const char* value = "1.0") {
    std::string s = "(amps:(";
    for (std::size_t i = 0; i < n; ++i) s += (i ? "," : "") + std::string(value);
    return s + "))";
}

}  // namespace

// Checks the block path's mapping of lanes and its gains with exactly representable values.
// Rounding, signed zeros and NaNs are left to the bit-for-bit test below.
TEST(Mixer, SumsItsLiveInputsWithTheirGainsAcrossShapes) {
    // One plugged source. Its place in the list picks the socket it reads, while the input field
    // picks the Mixer input and the gain parameter, so the two numbers may differ: the entry {17,
    // 1, 2.0f} of the last case reads socket 2 through input 17.
    struct In {
        std::uint64_t input;
        std::uint16_t live;  // lanes the source publishes
        float gain;
    };
    struct Case {
        const char* what;
        std::vector<StreamShape> sockets;  // sources 0.., then the mixer's output last
        std::vector<In> inputs;            // input i reads socket i of this list
        // Live lanes expected on the output: the most live voices among the inputs times the sum's
        // lanes per voice. Four mono voices beside one stereo voice into a stereo sum give 4 * 2 =
        // 8.
        std::uint32_t live;
        // Expected sample of the sum at row r, lane k, written out by hand so that it does not
        // lean on the Mixer's own lane mapping.
        std::function<float(std::size_t r, std::size_t k)> expect;
    };
    // The expectations spell out how a lane k of the sum finds its source. With four mono voices
    // and a stereo pair, lane 5 is voice 2, channel 1, so it takes lane 5 / 2 = 2 of the voices
    // and lane 5 % 2 = 1 of the pair. With two unison copies a voice has four lanes, so lane 3
    // (voice 1, channel 1) takes lane 4 * 1 + 1 = 5, in that voice's first copy.
    const Case cases[] = {
        {"two mono inputs at unity",
         {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
         {{0, 1, 1.0f}, {5, 1, 1.0f}},
         1,
         [](std::size_t r, std::size_t) { return src(0, r, 0) + src(1, r, 0); }},
        {"stereo and a mono at half: the mono reaches both channels",
         {{2, 1, 1}, {1, 1, 1}, {2, 1, 1}},
         {{0, 2, 1.0f}, {1, 1, 0.5f}},
         2,
         [](std::size_t r, std::size_t k) { return src(0, r, k) + src(1, r, 0) * 0.5f; }},
        {"four mono voices and a stereo pair make 8 lanes",
         {{1, 4, 1}, {2, 1, 1}, {2, 4, 1}},
         {{0, 4, 1.0f}, {1, 2, 1.0f}},
         8,
         [](std::size_t r, std::size_t k) { return src(0, r, k / 2) + src(1, r, k % 2); }},
        {"two voices wrap over four",
         {{1, 2, 1}, {1, 4, 1}, {1, 4, 1}},
         {{0, 2, 1.0f}, {1, 4, 1.0f}},
         4,
         [](std::size_t r, std::size_t k) { return src(0, r, k % 2) + src(1, r, k); }},
        {"gain 0 removes, gain 2 doubles, and an unclamped 3.5 applies",
         {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
         {{0, 1, 0.0f}, {1, 1, 2.0f}, {2, 1, 3.5f}},
         1,
         [](std::size_t r, std::size_t) { return src(1, r, 0) * 2.0f + src(2, r, 0) * 3.5f; }},
        {"a one-lane sum of a mono input and a stereo one, whose first channel it takes",
         {{1, 1, 1}, {2, 1, 1}, {1, 1, 1}},
         {{0, 1, 1.0f}, {5, 2, 0.5f}},
         1,
         [](std::size_t r, std::size_t) { return src(0, r, 0) + src(1, r, 0) * 0.5f; }},
        {"live lanes are the most live voices",
         {{1, 4, 1}, {1, 4, 1}, {1, 4, 1}},
         {{0, 2, 1.0f}, {1, 3, 1.0f}},
         3,
         [](std::size_t r, std::size_t k) { return (k < 2 ? src(0, r, k) : 0.0f) + src(1, r, k); }},
        {"stereo voices of two unison copies into a sum of none: each voice takes its first copy",
         {{2, 2, 2}, {2, 2, 1}},
         {{0, 8, 1.0f}},
         4,
         [](std::size_t r, std::size_t k) { return src(0, r, 4 * (k / 2) + k % 2); }},
        {"inputs alone in their group of four, in its later places and in the last group",
         {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
         {{3, 1, 1.0f}, {6, 1, 0.5f}, {17, 1, 2.0f}, {31, 1, 0.25f}},
         1,
         [](std::size_t r, std::size_t) {
             // Inputs 3, 6, 17 and 31 fall in groups 0, 1, 4 and 7 of four, at places 3, 2, 1 and
             // 3. Each group holds a single plugged input, and none of them stands in its group's
             // first place.
             return src(0, r, 0) + src(1, r, 0) * 0.5f + src(2, r, 0) * 2.0f + src(3, r, 0) * 0.25f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MixingRig rig(c.sockets);
        // The mixer's own socket comes after the sources, so its index is the number of sockets
        // less one.
        const R out{static_cast<std::uint32_t>(c.sockets.size() - 1)};
        Module m = make(K::Mixer);
        m.resize_lanes(c.sockets.back());
        for (std::size_t i = 0; i < c.inputs.size(); ++i) {
            const R s{static_cast<std::uint32_t>(i)};
            // As every writer leaves them, the lanes past the live count hold +0.
            const std::size_t live = c.inputs[i].live;
            rig.feed(
                s, [&](std::size_t r, std::size_t l) { return l < live ? src(i, r, l) : 0.0f; }, c.inputs[i].live);
            // Input number and parameter number are the same here: the gain set next under this id
            // belongs to the input plugged on this line.
            rig.plug(m, c.inputs[i].input, s);
            m.set_param(ParamId{c.inputs[i].input}, ParamValue::F32{c.inputs[i].gain});
        }
        rig.wire_out(m, out);
        rig.run(m);
        // Checked with ASSERT before the samples, since a wrong live count would make the lane
        // loop below compare lanes that the sum does not claim.
        ASSERT_EQ(rig.live(out), c.live);
        for (std::size_t r = 0; r < rig.frames(); ++r)
            for (std::size_t k = 0; k < c.live; ++k) ASSERT_EQ(rig.at(out, r, k), c.expect(r, k)) << r << " " << k;
    }
}

// Values whose sums round, with the signed zeros, infinities and NaNs whose bits a reordered sum
// would change.
float awkward(std::size_t socket, std::size_t r, std::size_t l) {
    // The factors spread the special values so that they meet ordinary ones across inputs, rows
    // and lanes. Since 3 and 11 share no factor, each lane passes through the eleven cases once in
    // every eleven rows. Socket 1, row 1, lane 1 gives 7 + 3 + 1 = 11, case 0, a negative zero.
    switch ((socket * 7 + r * 3 + l) % 11) {
        case 0: return -0.0f;
        case 1: return std::numeric_limits<float>::quiet_NaN();
        // Infinity comes in rows divisible by five. The other rows get 1e-40, a subnormal float,
        // which would show a kernel that turns such values into zero while the reference sum keeps
        // them.
        case 2: return r % 5 == 0 ? std::numeric_limits<float>::infinity() : 1e-40f;
        case 3: return 0.0f;
        default:
            // Divisions by 3, 4, 5 and so on leave values that a float must round, so adding the
            // same inputs in another order can change the last bits of the sum.
            return 0.1f * static_cast<float>(r + 1) / static_cast<float>(l + 3) - 0.37f * static_cast<float>(socket);
    }
}

// Runs each case through the block kernels and compares with a plain loop that adds the inputs one
// after another. It also checks the live count and the voice mask that the sum publishes, since
// later readers rely on both to skip work.
TEST(Mixer, BlockSumKeepsTheBitsOfAddingEachInputInTurn) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // One input of a case. Bit v of sounding stands for voice v, and lane l belongs to voice l
    // divided by the lanes per voice. With shape {2, 4, 1} and mask 0b1101, lanes 2 and 3 (voice
    // 1) hold +0 and the other six carry values.
    struct In {
        StreamShape shape;
        float gain;
        stream::VoiceMask sounding = stream::ALL_VOICES;  // voices outside it are +0
        // The lanes the source publishes live, +0 past them whatever its mask names (as a Pan's
        // mask names every voice past its count); 0: every lane.
        std::size_t live = 0;
    };
    // An input here has either the sum's own shape or a single lane. The reference below knows
    // just these two mappings, so a case with another layout needs its own rule there.
    struct Case {
        const char* what;
        StreamShape own;
        std::vector<In> inputs;
        std::size_t rows = 0;  // 0: the whole block
    };
    // The cases vary what a summing kernel may branch on: unity or other gains, how many inputs
    // share a voice, runs of neighbouring voices, odd and even row counts, and masks that reach
    // past the live lanes or past 64 voices. A new fast path in the Mixer should bring a case that
    // reaches it.
    const Case cases[] = {
        {"stereo chains into a stereo sum", {2, 1, 1}, {{{2, 1, 1}, 1.0f}, {{2, 1, 1}, 0.3f}, {{2, 1, 1}, -2.5f}}},
        {"voices sounding throughout, a gain of -0 and one of infinity",
         {2, 4, 1},
         {{{2, 4, 1}, 0.7f}, {{2, 4, 1}, -0.0f}, {{2, 4, 1}, inf}}},
        {"a voice silent in the middle of one input", {2, 4, 1}, {{{2, 4, 1}, 0.5f, 0b1101}, {{2, 4, 1}, 1.5f}}},
        {"an input silent throughout among sounding ones",
         {2, 2, 1},
         {{{2, 2, 1}, 0.9f}, {{2, 2, 1}, 0.25f, 0}, {{2, 2, 1}, 1.0f}}},
        {"a mono input reaching both channels", {2, 1, 1}, {{{2, 1, 1}, 0.8f}, {{1, 1, 1}, 0.6f}}},
        {"stereo voices sounding alone and three in a row",
         {2, 6, 1},
         {{{2, 6, 1}, 0.45f, 0b111010}, {{2, 6, 1}, -1.25f, 0b000010}}},
        {"stereo voices sounding alone, one of them in both inputs, over a short block of odd length",
         {2, 6, 1},
         {{{2, 6, 1}, 0.45f, 0b101010}, {{2, 6, 1}, -1.25f, 0b000011}},
         7},
        {"the same at unity levels", {2, 6, 1}, {{{2, 6, 1}, 1.0f, 0b101010}, {{2, 6, 1}, 1.0f, 0b000011}}, 7},
        {"a stereo voice of its own in each of a dozen inputs at unity, one of them adding to a voice "
         "written before, over a block of odd length",
         {2, 24, 1},
         {{{2, 24, 1}, 1.0f, 1u << 0},
          {{2, 24, 1}, 1.0f, 1u << 2},
          {{2, 24, 1}, 1.0f, 1u << 4},
          {{2, 24, 1}, 1.0f, 1u << 6},
          {{2, 24, 1}, 1.0f, 1u << 8},
          {{2, 24, 1}, 1.0f, 1u << 10},
          {{2, 24, 1}, 1.0f, 1u << 12},
          {{2, 24, 1}, 1.0f, 1u << 14},
          {{2, 24, 1}, 1.0f, 1u << 16},
          {{2, 24, 1}, 1.0f, 1u << 18},
          {{2, 24, 1}, 1.0f, (1u << 1) | (1u << 4) | (1u << 21)},
          {{2, 24, 1}, 0.5f, 1u << 23}},
         13},
        {"a stereo voice of its own in each of five inputs at unity over the whole block",
         {2, 8, 1},
         {{{2, 8, 1}, 1.0f, 1u << 0},
          {{2, 8, 1}, 1.0f, 1u << 2},
          {{2, 8, 1}, 1.0f, 1u << 3},
          {{2, 8, 1}, 1.0f, 1u << 5},
          {{2, 8, 1}, 1.0f, 1u << 7}}},
        {"a stereo voice of its own in each of nine inputs at unity over the whole block",
         {2, 12, 1},
         {{{2, 12, 1}, 1.0f, 1u << 11},
          {{2, 12, 1}, 1.0f, 1u << 0},
          {{2, 12, 1}, 1.0f, 1u << 9},
          {{2, 12, 1}, 1.0f, 1u << 2},
          {{2, 12, 1}, 1.0f, 1u << 7},
          {{2, 12, 1}, 1.0f, 1u << 4},
          {{2, 12, 1}, 1.0f, 1u << 5},
          {{2, 12, 1}, 1.0f, 1u << 10},
          {{2, 12, 1}, 1.0f, 1u << 1}}},
        {"a stereo voice of its own in each of fourteen inputs at unity over a block of even length",
         {2, 16, 1},
         {{{2, 16, 1}, 1.0f, 1u << 0},
          {{2, 16, 1}, 1.0f, 1u << 15},
          {{2, 16, 1}, 1.0f, 1u << 1},
          {{2, 16, 1}, 1.0f, 1u << 14},
          {{2, 16, 1}, 1.0f, 1u << 2},
          {{2, 16, 1}, 1.0f, 1u << 13},
          {{2, 16, 1}, 1.0f, 1u << 3},
          {{2, 16, 1}, 1.0f, 1u << 12},
          {{2, 16, 1}, 1.0f, 1u << 4},
          {{2, 16, 1}, 1.0f, 1u << 11},
          {{2, 16, 1}, 1.0f, 1u << 5},
          {{2, 16, 1}, 1.0f, 1u << 10},
          {{2, 16, 1}, 1.0f, 1u << 6},
          {{2, 16, 1}, 1.0f, 1u << 9}},
         10},
        {"stereo voices at unity that several inputs sound in: one input, two, three, eight, nine and eleven "
         "to a voice, and voices none sounds in, over a block of odd length",
         {2, 12, 1},
         {{{2, 12, 1}, 1.0f, 0x083},
          {{2, 12, 1}, 1.0f, 0x085},
          {{2, 12, 1}, 1.0f, 0x185},
          {{2, 12, 1}, 1.0f, 0x185},
          {{2, 12, 1}, 1.0f, 0x981},
          {{2, 12, 1}, 1.0f, 0x183},
          {{2, 12, 1}, 1.0f, 0x181},
          {{2, 12, 1}, 1.0f, 0x181},
          {{2, 12, 1}, 1.0f, 0x101},
          {{2, 12, 1}, 1.0f, 0x109},
          {{2, 12, 1}, 1.0f, 0x109}},
         13},
        {"stereo voices at unity shared by two and by four inputs, over an odd count of row pairs and a last row",
         {2, 4, 1},
         {{{2, 4, 1}, 1.0f, 0b0011}, {{2, 4, 1}, 1.0f, 0b0001}, {{2, 4, 1}, 1.0f, 0b0111}, {{2, 4, 1}, 1.0f, 0b0101}},
         23},
        {"stereo voices at unity shared by three inputs in both mask words, over the whole block",
         {2, 70, 1},
         {{{2, 70, 1}, 1.0f, 0b1011}, {{2, 70, 1}, 1.0f, 0b0110 | 1ull << 63}, {{2, 70, 1}, 1.0f, 1ull << 63 | 1}}},
        // Neighbouring voices of the sum are summed four or two at once over the inputs of any of
        // them, where the processor has AVX: runs whose voices sound in inputs of their own, in the
        // same ones and in overlapping ones, runs of one to seven, and a run across the masks' words.
        {"neighbouring stereo voices at unity, in inputs of their own, shared and overlapping, over a block of "
         "odd length",
         {2, 12, 1},
         {{{2, 12, 1}, 1.0f, 0b0000'0011'0111},
          {{2, 12, 1}, 1.0f, 0b0000'0110'0010},
          {{2, 12, 1}, 1.0f, 0b1100'0000'1000},
          {{2, 12, 1}, 1.0f, 0b1000'0101'0001}},
         13},
        {"neighbouring stereo voices at unity across the masks' two words, over the whole block",
         {2, 70, 1},
         {{{2, 70, 1}, 1.0f, 1ull << 63},
          {{2, 70, 1}, 1.0f, 1ull << 63 | 1ull << 61},
          {{2, 70, 1}, 1.0f, 0b11 | 1ull << 60}}},
        {"neighbouring stereo voices at unity beside voices an input's mask names past its live lanes",
         {2, 8, 1},
         {{{2, 8, 1}, 1.0f, stream::ALL_VOICES, 4}, {{2, 8, 1}, 1.0f, 0b0000'0011}, {{2, 8, 1}, 1.0f, 0b1010'0000}},
         11},
        {"four and two neighbouring stereo voices at unity over ten inputs, each in one voice or several, over a "
         "block of odd length",
         {2, 6, 1},
         {{{2, 6, 1}, 1.0f, 0b000001},
          {{2, 6, 1}, 1.0f, 0b100010},
          {{2, 6, 1}, 1.0f, 0b010100},
          {{2, 6, 1}, 1.0f, 0b101000},
          {{2, 6, 1}, 1.0f, 0b010001},
          {{2, 6, 1}, 1.0f, 0b100010},
          {{2, 6, 1}, 1.0f, 0b011100},
          {{2, 6, 1}, 1.0f, 0b100001},
          {{2, 6, 1}, 1.0f, 0b010010},
          {{2, 6, 1}, 1.0f, 0b101000}},
         9},
        {"stereo chains at unity into a stereo sum",
         {2, 1, 1},
         {{{2, 1, 1}, 1.0f}, {{2, 1, 1}, 1.0f}, {{2, 1, 1}, 1.0f}}},
        {"a lone stereo chain at unity, as a song's master takes its track, over a short block",
         {2, 1, 1},
         {{{2, 1, 1}, 1.0f}},
         23},
        {"a lone one-lane input at a level", {1, 1, 1}, {{{1, 1, 1}, -0.3f}}},
        {"one-lane inputs at unity, as in a tree of mixers, over a short block",
         {1, 1, 1},
         {{{1, 1, 1}, 1.0f}, {{1, 1, 1}, 1.0f}, {{1, 1, 1}, 1.0f}},
         23},
        {"mono voices in runs of one, two and three lanes",
         {1, 8, 1},
         {{{1, 8, 1}, 0.75f, 0b10111011}, {{1, 8, 1}, 2.0f, 0b01000100}}},
        {"runs of five and seven mono lanes over a short block",
         {1, 16, 1},
         {{{1, 16, 1}, 0.75f, 0b0111111100011111}, {{1, 16, 1}, -1.5f, 0b0000000111111000}},
         7},
        {"stereo inputs live over fewer lanes than the sum, their masks naming voices past that",
         {2, 8, 1},
         {{{2, 8, 1}, 0.45f, stream::ALL_VOICES, 6}, {{2, 8, 1}, -1.25f, 0b11110101, 12}, {{2, 8, 1}, 0.5f}}},
        {"every input live over a narrower prefix than the sum, one lane wide",
         {2, 8, 1},
         {{{2, 8, 1}, 0.3f, stream::ALL_VOICES, 4}, {{2, 8, 1}, 2.0f, stream::ALL_VOICES, 2}}},
        {"a narrow input at a gain of infinity, whose +0 lanes past its count turn NaN",
         {2, 4, 1},
         {{{2, 4, 1}, inf, stream::ALL_VOICES, 2}, {{2, 4, 1}, 0.5f, 0b0011, 4}}},
        {"a narrow input silent below its count beside a wide one over a short block",
         {2, 6, 1},
         {{{2, 6, 1}, 0.8f, 0b111100, 4}, {{2, 6, 1}, -0.6f}},
         5},
        {"a live count ending inside a stereo voice",
         {2, 4, 1},
         {{{2, 4, 1}, 0.7f, stream::ALL_VOICES, 3}, {{2, 4, 1}, -0.4f, 0b1010, 8}}},
        {"many voices, one input live over one voice",
         {2, 40, 1},
         {{{2, 40, 1}, 1.5f, stream::ALL_VOICES, 2}, {{2, 40, 1}, 0.25f, stream::ALL_VOICES, 62}}},
    };
    // Neighbouring stereo voices summed one at a time, and side by side where the processor has AVX.
    for (const bool avx : {false, true}) {
        // The call returns the setting that is in force afterwards. When AVX is asked for on a
        // processor without it, the result differs from the request and the pass is skipped, which
        // avoids running the SSE2 cases twice under the wrong name.
        if (modules::mixer::take_avx_kernels(avx) != avx) continue;
        SCOPED_TRACE(avx ? "AVX" : "SSE2");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<StreamShape> shapes;
            for (const In& in : c.inputs) shapes.push_back(in.shape);
            // The sum's shape goes in last, which is why the output socket's index equals the
            // number of inputs.
            shapes.push_back(c.own);
            MixingRig rig(shapes);
            const R out{static_cast<std::uint32_t>(c.inputs.size())};
            Module m = make(K::Mixer);
            m.resize_lanes(c.own);
            // The reference is laid out by the sum's width, not by each input's, so that one index
            // serves every input when the terms are added.
            const std::size_t width = c.own.lanes();
            // What each lane of the sum reads of each input: its own lane, or the one lane of a mono one.
            std::vector<std::vector<float>> x(c.inputs.size());
            for (std::size_t i = 0; i < c.inputs.size(); ++i) {
                const In& in = c.inputs[i];
                const R s{static_cast<std::uint32_t>(i)};
                const std::size_t w = in.shape.lanes(), per_voice = in.shape.lanes_per_voice();
                // A live count of 0 in the table means the whole width. A silent input is
                // described by a mask of 0 instead.
                const std::size_t live = in.live == 0 ? w : in.live;
                // Writes the block directly instead of through feed, because the mask must be
                // published together with the samples it describes.
                auto block = rig.pool.write(s);
                for (std::size_t r = 0; r < rig.frames(); ++r)
                    for (std::size_t l = 0; l < w; ++l)
                        // Voices from 64 up sound: the further word is published whole.
                        block[r * w + l] = l < live && (l / per_voice >= 64 || ((in.sounding >> (l / per_voice)) & 1))
                                               ? awkward(i, r, l)
                                               : 0.0f;
                // Re-lays the input in the sum's width. For a stereo sum, k = 5 is row 2, lane 1:
                // a stereo input gives block[2 * 2 + 1], a one-lane input gives block[2 * 1 + 0],
                // the same sample for both channels.
                for (std::size_t k = 0; k < rig.frames() * width; ++k)
                    x[i].push_back(block[(k / width) * w + (w == 1 ? 0 : k % width)]);
                // An input whose mask is 0 is published with no live lanes, so it counts neither
                // towards the sum's voices nor as a term. Any other input passes its mask on as it
                // stands, even where that names voices past the live count, and the Mixer has to
                // cope with that.
                rig.pool.publish_socket(s, in.sounding == 0 ? 0 : static_cast<std::uint16_t>(live), w, in.sounding);
                rig.plug(m, i, s);
                m.set_param(ParamId{i}, ParamValue::F32{in.gain});
            }
            rig.wire_out(m, out);
            rig.run(m, vantel_test_support::kDt, c.rows);
            // The sum is live over the most live voices of its inputs and +0 past them.
            std::size_t voices = 0;
            // Finds the most voices live in any input. A voice that is live in part counts whole:
            // 3 live lanes at 2 lanes a voice give (3 + 1) / 2 = 2 voices.
            for (const In& in : c.inputs)
                if (in.sounding != 0) {
                    const std::size_t live = in.live == 0 ? in.shape.lanes() : in.live;
                    voices = std::max<std::size_t>(
                        voices, (live + in.shape.lanes_per_voice() - 1) / in.shape.lanes_per_voice());
                }
            // Voices are turned back into lanes of the sum and held to its width. In the case with
            // inputs live over 4 and 2 lanes, the most voices are 2, so 4 of the sum's 16 lanes
            // are live and the other 12 must read +0.
            const std::size_t live =
                std::min<std::size_t>(width, std::max<std::size_t>(voices, 1) * c.own.lanes_per_voice());
            ASSERT_EQ(rig.live(out), live);
            // This is the mask for the first 64 voices, which is why the check further down passes
            // over voices from 64 up.
            const stream::VoiceMask heard = rig.pool.read_socket_sounding(out);
            for (std::size_t r = 0; r < (c.rows == 0 ? rig.frames() : c.rows); ++r)
                for (std::size_t k = 0; k < width; ++k) {
                    // The reference starts from +0, and +0 plus -0 is +0. A lone input's negative
                    // zero therefore has to come out positive, so a kernel may not simply copy a
                    // single unity input into the sum.
                    float sum = 0.0f;
                    // Where two NaNs meet, which one the sum carries is the compiler's choice of
                    // operand order (x86 keeps the first): only NaN itself is asked for there.
                    bool nans_met = false;
                    // Lanes past the live count get no term at all and keep the starting +0, and
                    // the comparison below covers them too.
                    for (std::size_t i = 0; i < c.inputs.size() && k < live; ++i)
                        if (c.inputs[i].sounding != 0) {
                            // The product is taken for an input's +0 lanes as well. With a gain of
                            // infinity, 0 times infinity is NaN, so an input that is silent in a
                            // lane can still decide what that lane of the sum holds.
                            const float term = x[i][r * width + k] * c.inputs[i].gain;
                            // Must look at the sum before this term is added, since afterwards it
                            // can no longer be told whether the NaN was already there or came in
                            // with the term.
                            nans_met = nans_met || (std::isnan(sum) && std::isnan(term));
                            sum += term;
                        }
                    if (nans_met) {
                        ASSERT_TRUE(std::isnan(rig.at(out, r, k))) << "row " << r << ", lane " << k;
                    } else {
                        // Compares bits, because a float comparison would accept -0 for +0 and
                        // would reject a NaN against the same NaN.
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(rig.at(out, r, k)), std::bit_cast<std::uint32_t>(sum))
                            << "row " << r << ", lane " << k << ": " << rig.at(out, r, k) << " against " << sum;
                    }
                    // A reader takes the published mask at its word.
                    if (std::bit_cast<std::uint32_t>(sum) == 0) continue;
                    // Any sum other than exact +0, so also -0 and NaN, must belong to a voice that
                    // the output's mask names. A voice that holds nothing but +0 may be named or
                    // not.
                    const std::size_t voice = k / c.own.lanes_per_voice();
                    ASSERT_TRUE(voice >= 64 || ((heard >> voice) & 1) != 0) << "row " << r << ", lane " << k;
                }
        }
    }
    // The choice of kernels is shared beyond this one module, so it is put back to AVX for the
    // tests that run after this one. Where the processor lacks it, the request changes nothing.
    modules::mixer::take_avx_kernels(true);
}

// A voice fold's sum, whichever voices it reads, carries the bits of adding every voice in voice
// order, the silent ones' +0 among them.
TEST(VoiceFold, SumsTheSoundingVoicesAsAddingEveryVoiceInOrder) {
    // A voice sounds when its first lane is live and its mask bit is set. Voices 0 to 63 take
    // their bit from sounding, 64 to 127 from sounding_high, and those from 128 up count as
    // sounding because neither mask reaches them.
    struct Case {
        const char* what;
        StreamShape in;
        std::uint16_t live;
        stream::VoiceMask sounding;
        bool negative_zeros = false;  // every sounding lane -0
        std::size_t rows = 0;         // 0: the whole block
        // Finite values alone: over many voices a NaN or an infinity somewhere in most rows' sums
        // hides a voice left out or added out of order.
        bool finite = false;
        stream::VoiceMask sounding_high = stream::ALL_VOICES;  // voices 64 to 127
    };
    // These cases cover few and many voices, holes at the start, middle and end of the masks, and
    // row counts from 1 to 45 that leave different remainders after any grouping of rows. The
    // three hundred voice cases go past what the fold lists, so they reach the path taken when its
    // list is full.
    const Case cases[] = {
        {"voices of -0 around a silent one", {2, 8, 1}, 16, 0b1011, true},
        {"voices of -0, all sounding", {2, 4, 1}, 8, stream::ALL_VOICES, true},
        {"every voice sounding", {2, 8, 1}, 16, stream::ALL_VOICES},
        {"holes in the mask", {2, 8, 1}, 16, 0b10110010},
        {"the first voices silent", {2, 8, 1}, 16, 0b11000000},
        {"live lanes short of the voices", {2, 8, 1}, 6, stream::ALL_VOICES},
        {"one voice: its -0 stays", {2, 1, 1}, 2, stream::ALL_VOICES},
        {"more voices than a mask names", {2, 100, 1}, 200, 0x00F0'0000'0000'0001},
        {"a hundred voices sounding", {2, 100, 1}, 200, stream::ALL_VOICES},
        {"two hundred finite voices, holes in the first word", {2, 200, 1}, 400, 0xF0F0'0000'FFFF'0102, false, 0, true},
        {"a hundred and thirty finite voices", {2, 130, 1}, 260, stream::ALL_VOICES, false, 0, true},
        {"more finite voices sounding than the fold lists", {2, 300, 1}, 600, stream::ALL_VOICES, false, 0, true},
        {"more voices sounding than the fold lists", {2, 300, 1}, 600, stream::ALL_VOICES},
        {"mono voices", {1, 6, 1}, 6, 0b101101},
        {"one voice sounding among silent ones", {2, 8, 1}, 16, 0b00100000},
        {"five voices of -0 sounding, three silent", {2, 8, 1}, 16, 0b00011111, true},
        {"six sounding around two silent", {2, 8, 1}, 16, 0b11011101},
        {"seven sounding after a silent one", {2, 8, 1}, 16, 0b11111110},
        {"one voice of -0 sounding among silent ones", {2, 8, 1}, 16, 0b00000100, true},
        {"no voice the mask names sounds, those past 64 do", {2, 80, 1}, 160, 0},
        {"holes in the mask over a short block", {2, 8, 1}, 16, 0b10110010, false, 5},
        {"a hundred voices sounding over a short block", {2, 100, 1}, 200, stream::ALL_VOICES, false, 3},
        {"more voices sounding than the fold lists over a short block", {2, 300, 1}, 600, stream::ALL_VOICES, false, 3},
        {"two hundred finite voices over five rows", {2, 200, 1}, 400, stream::ALL_VOICES, false, 5, true},
        {"a hundred and thirty voices of -0 over eleven rows", {2, 130, 1}, 260, stream::ALL_VOICES, true, 11},
        {"one voice over a block of one row", {2, 4, 1}, 8, 0b0001, false, 1},
        {"two voices over two rows", {2, 4, 1}, 8, 0b0110, false, 2},
        {"three voices of -0 around a silent one over six rows", {2, 4, 1}, 8, 0b1011, true, 6},
        {"twelve voices sounding over seven rows", {2, 12, 1}, 24, stream::ALL_VOICES, false, 7},
        {"eight voices sounding over nine rows", {2, 8, 1}, 16, stream::ALL_VOICES, false, 9},
        {"twelve voices sounding over fifteen rows", {2, 12, 1}, 24, stream::ALL_VOICES, false, 15},
        {"nine voices of -0 around a silent one over thirteen rows", {2, 10, 1}, 20, 0b1111101111, true, 13},
        {"voices of -0 around silent ones past 64", {2, 100, 1}, 200, stream::ALL_VOICES, true, 0, false, 0b1011},
        {"a hundred and twenty voices, holes in both words",
         {2, 120, 1},
         240,
         0xF0F0'0000'FFFF'0102,
         false,
         0,
         false,
         0x00FF'0000'1234'8001},
        {"only voices past 64 sound, the first of them not voice 64", {2, 90, 1}, 180, 0, false, 0, false, 0b1100},
        // Runs of one to five neighbours, a lone voice between pairs, the last voice alone: the
        // long list's walk takes neighbours two at a time (first before second) down the rows.
        {"runs of one to five finite neighbours", {2, 24, 1}, 48, 0xD7'DEED, false, 0, true},
        {"runs of one to five finite neighbours over 45 rows", {2, 25, 1}, 50, 0x1D7'DEED, false, 45, true},
        {"runs of neighbours of -0 around silent ones over 33 rows", {2, 24, 1}, 48, 0xD7'DEED, true, 33},
    };
    // The long lists' walk in its SSE2 encoding, and its AVX one where the processor has it.
    for (const bool avx : {false, true}) {
        // Same switch as for the Mixer but a separate one: the fold has its own kernel setting,
        // and changing one does not stand in for the other.
        if (modules::voice_fold::take_avx_kernels(avx) != avx) continue;
        SCOPED_TRACE(avx ? "AVX" : "SSE2");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The fold keeps the channels and brings the voices down to one, so its output has as
            // many lanes as the input has channels.
            const StreamShape own{c.in.spatial, 1, 1};
            MixingRig rig({c.in, own});
            Module m = make(K::VoiceFold);
            m.resize_lanes(own);
            // Channels serve as the lanes per voice in what follows. That holds because the cases
            // have one unison copy per voice; a case with more copies would need the copies in
            // these index sums.
            const std::size_t w = c.in.lanes(), channels = c.in.spatial, voices = c.in.voices;
            // With 2 channels and 6 live lanes, voice 2 starts at lane 4 and sounds, while voice 3
            // starts at lane 6 and does not. The v >= 128 test must come first, as shifting a
            // 64-bit mask by 64 or more is undefined.
            const auto sounds = [&](std::size_t v) {
                return v * channels < c.live &&
                       (v >= 128 || ((v >= 64 ? c.sounding_high >> (v - 64) : c.sounding >> v) & 1) != 0);
            };
            auto block = rig.pool.write(R{0});
            for (std::size_t r = 0; r < rig.frames(); ++r)
                for (std::size_t l = 0; l < w; ++l)
                    block[r * w + l] = !sounds(l / channels) ? 0.0f
                                       : c.negative_zeros    ? -0.0f
                                       : c.finite ? 0.1f * static_cast<float>(r + 1) / static_cast<float>(l + 3) - 0.01f
                                                  : awkward(l % 5, r, l);
            // Taken as a copy before the run, so the reference reads what was fed even if the
            // pool's memory changes afterwards.
            std::vector<float> x(block.begin(), block.begin() + rig.frames() * w);
            rig.pool.publish_socket(R{0}, c.live, w, c.sounding, 0xFFFF, c.sounding_high);
            rig.plug(m, 0, R{0});
            rig.wire_out(m, R{1});
            rig.run(m, vantel_test_support::kDt, c.rows);
            for (std::size_t r = 0; r < (c.rows == 0 ? rig.frames() : c.rows); ++r)
                for (std::size_t k = 0; k < channels; ++k) {
                    // Starts from voice 0 itself, not from +0 as in the Mixer's reference, so a
                    // fold of voices that are all -0 stays -0. As soon as one voice is silent, its
                    // +0 turns the result to +0: mask 0b1011 over four or more voices of -0
                    // expects +0.
                    float sum = x[r * w + k];
                    for (std::size_t v = 1; v < voices; ++v) sum += x[r * w + v * channels + k];
                    // No exception for meeting NaNs is needed here. The fold has no gains, the
                    // infinities fed are positive and the NaNs are all the same one, so operand
                    // order cannot change which bits come out.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(rig.at(R{1}, r, k)), std::bit_cast<std::uint32_t>(sum))
                        << "row " << r << ", channel " << k << ": " << rig.at(R{1}, r, k) << " against " << sum;
                }
        }
    }
    modules::voice_fold::take_avx_kernels(true);
}

// A fold of voices that are all silent reads +0 and says so, whatever its memory held: its own
// sum a block before, its own silence, or another writer's block.
TEST(VoiceFold, AFoldOfSilentVoicesReadsPlusZeroOverWhateverTheMemoryHeld) {
    // One rig and one module serve all the steps below, because each step is about what the step
    // before left in the output's memory.
    const StreamShape in{2, 4, 1};
    const StreamShape own{2, 1, 1};
    MixingRig rig({in, own});
    Module m = make(K::VoiceFold);
    m.resize_lanes(own);
    rig.plug(m, 0, R{0});
    rig.wire_out(m, R{1});
    // Publishes all eight lanes as live even when the mask is 0, so the mask alone tells the fold
    // that nothing sounds. The 8 and the l / 2 come from the shape {2, 4, 1} and must change with
    // it.
    const auto feed = [&](stream::VoiceMask sounding) {
        auto block = rig.pool.write(R{0});
        for (std::size_t r = 0; r < rig.frames(); ++r)
            for (std::size_t l = 0; l < 8; ++l) block[r * 8 + l] = ((sounding >> (l / 2)) & 1) ? 0.5f : 0.0f;
        rig.pool.publish_socket(R{0}, 8, 8, sounding);
    };
    struct Step {
        const char* what;
        stream::VoiceMask sounding;
        bool stained;  // another writer published its block in the fold's memory first
    };
    // The order matters: the first step leaves 0.5 in the fold's memory, the second must clear it,
    // the third meets memory that is already silent, and the last meets another writer's 9.0 over
    // memory the fold left silent.
    const Step steps[] = {{"a voice sounds", 0b0100, false},
                          {"after the fold's own sum", 0, false},
                          {"after the fold's own silence", 0, false},
                          {"after another writer's block", 0, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Feeding the output socket both writes 9.0 and publishes it as live. A fold that
        // remembered only its own last silence, without noticing the other writer, would leave the
        // 9.0 standing.
        if (step.stained) rig.feed_all(R{1}, [](std::size_t, std::size_t) { return 9.0f; });
        feed(step.sounding);
        rig.run(m);
        const float want = step.sounding != 0 ? 0.5f : 0.0f;
        for (std::size_t r = 0; r < rig.frames(); ++r)
            for (std::size_t k = 0; k < 2; ++k)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(rig.at(R{1}, r, k)), std::bit_cast<std::uint32_t>(want))
                    << "row " << r << ", channel " << k;
        // The mask must be 0 exactly when nothing sounds. A reader that skips unnamed voices
        // depends on one half of this, and the saving for silent sums on the other.
        EXPECT_EQ(rig.pool.read_socket_sounding(R{1}) == 0, step.sounding == 0);
    }
}

// An input whose masks name no voice its live lanes reach adds only +0 and is left out: the sum
// publishes none of its voices, also where the input is laid out otherwise than the sum (read lane
// by lane, which would publish every voice) and where its live lanes reach past voice 64. One whose
// first sounding voice its live lanes reach, even by one lane, is heard.
TEST(Mixer, AnInputSoundingOnlyPastItsLiveLanesIsLeftOut) {
    // The live count and the masks are given apart because they may disagree; the field heard says
    // whether the sum may name any voice.
    struct Case {
        const char* what;
        StreamShape in;
        std::uint16_t live;
        stream::VoiceMask sounding;
        stream::VoiceMask sounding_high;
        bool heard;
    };
    // What counts is where the first named voice starts. In shape {2, 2, 1} voice 1 starts at lane
    // 2, so 2 live lanes miss it and 3 reach it. With unison pairs it starts at lane 4, and voice
    // 65 of a stereo stream starts at lane 130. Bit 1 of the second word is voice 64 + 1.
    const Case cases[] = {
        {"stereo, one voice live, its mask naming the next", {2, 2, 1}, 2, 0b10, 0, false},
        {"stereo, the named voice's first lane live", {2, 2, 1}, 3, 0b10, 0, true},
        {"mono voices, the first named one past the live lanes", {1, 8, 1}, 3, 0b11111000, 0, false},
        {"mono voices, the first named one the last live lane", {1, 8, 1}, 4, 0b11111000, 0, true},
        {"stereo voices in unison pairs, four lanes a voice", {2, 2, 2}, 4, 0b10, 0, false},
        {"stereo voices in unison pairs, the named voice's first lane live", {2, 2, 2}, 5, 0b10, 0, true},
        {"65 voices live, the first word naming none, the further word voice 65", {2, 100, 1}, 130, 0, 0b10, false},
        {"66 voices live, the first word naming none, the further word voice 65", {2, 100, 1}, 132, 0, 0b10, true},
        {"65 voices live, neither word naming any", {2, 100, 1}, 130, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sum's voices are laid out otherwise than the input's.
        const StreamShape own{2, 4, 1};
        MixingRig rig({c.in, own});
        Module m = make(K::Mixer);
        m.resize_lanes(own);
        const std::size_t w = c.in.lanes();
        const std::size_t per_voice = c.in.lanes_per_voice();
        // Reads the masks alone; the live count is applied where the block is filled, so the
        // samples are +0 wherever either of the two rules a lane out.
        const auto sounds = [&](std::size_t v) {
            return v >= 128 || ((v >= 64 ? c.sounding_high >> (v - 64) : c.sounding >> v) & 1) != 0;
        };
        auto block = rig.pool.write(R{0});
        for (std::size_t r = 0; r < rig.frames(); ++r)
            for (std::size_t l = 0; l < w; ++l)
                block[r * w + l] = l < c.live && sounds(l / per_voice) ? 0.5f + static_cast<float>(l) : 0.0f;
        // Published with its full mask, including voices past the live lanes, since that mismatch
        // is what the case is about. The gain is not set and stays at the Mixer's starting level
        // of 1.0.
        rig.pool.publish_socket(R{0}, c.live, w, c.sounding, 0xFFFF, c.sounding_high);
        rig.plug(m, 0, R{0});
        rig.wire_out(m, R{1});
        rig.run(m);
        // The sum has four voices, so the first mask word covers it whole, also for inputs of a
        // hundred voices.
        EXPECT_EQ(rig.pool.read_socket_sounding(R{1}) != 0, c.heard);
    }
}

// A voice the sum held a block ago reads +0 once no input sounds in it, one no input ever
// sounded in stays +0, and so does every voice no input sounds in after another writer's block:
// stereo voices, and the sums of one long lane (one-lane chains, one stereo pair end to end),
// whose blocks with nothing heard leave the +0 to memory the block before left silent.
TEST(Mixer, VoicesNoLongerSoundingAreSilencedInTheSum) {
    // The second and third shapes have a single voice, so of the masks below they see bit 0 alone:
    // they sound in blocks 0, 6 and 9 and are silent in the others.
    for (const StreamShape shape : {StreamShape{2, 4, 1}, StreamShape{1, 1, 1}, StreamShape{2, 1, 1}}) {
        SCOPED_TRACE(shape.lanes());
        MixingRig rig({shape, shape, shape});
        Module m = make(K::Mixer);
        m.resize_lanes(shape);
        rig.plug(m, 0, R{0});
        rig.plug(m, 1, R{1});
        rig.wire_out(m, R{2});
        const std::size_t w = shape.lanes();
        const std::size_t per_voice = shape.lanes_per_voice();
        // This is the bit just above the last voice, used less one as a mask: four voices give
        // 0b10000, and less one 0b1111. It works for shapes of fewer than 64 voices.
        const stream::VoiceMask voices = stream::VoiceMask{1} << shape.voices;
        // Publishes the full width as live in each block, with silence told by the mask, so the
        // live count never changes from block to block and cannot be what makes the Mixer clear a
        // voice.
        const auto feed = [&](R s, stream::VoiceMask sounding, float v) {
            auto block = rig.pool.write(s);
            for (std::size_t r = 0; r < rig.frames(); ++r)
                for (std::size_t l = 0; l < w; ++l) block[r * w + l] = ((sounding >> (l / per_voice)) & 1) ? v : 0.0f;
            rig.pool.publish_socket(s, static_cast<std::uint16_t>(w), w, sounding);
        };
        // For four voices the list moves sound from voices 0 and 1 to 2, then to 3, then to none,
        // and later brings voices back after silence. Blocks 7 and 8 are silent one after the
        // other, with another writer's block between them, so the Mixer cannot rely on having
        // cleared the memory itself.
        const std::vector<stream::VoiceMask> blocks = {0b0011, 0b0100, 0b1000, 0b0000, 0b0110,
                                                       0b0000, 0b0001, 0b0000, 0b0000, 0b0001};
        // Before these blocks another writer publishes its own in the sum's memory.
        const std::vector<std::size_t> stained = {5, 6, 8};
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            SCOPED_TRACE(b);
            const stream::VoiceMask sounding = blocks[b] & (voices - 1);
            if (std::find(stained.begin(), stained.end(), b) != stained.end())
                rig.feed_all(R{2}, [](std::size_t, std::size_t) { return 9.0f; });
            feed(R{0}, sounding, 0.5f);
            // The second input sounds in voice 1 alone, so one voice of the sum has two terms
            // while the others have one.
            feed(R{1}, sounding & 0b0010, 0.25f);
            rig.run(m);
            for (std::size_t r = 0; r < rig.frames(); ++r)
                for (std::size_t l = 0; l < w; ++l) {
                    const std::size_t v = l / per_voice;
                    // In block 0 of the four-voice shape, voice 0 expects 0.5, voice 1 expects 0.5
                    // + 0.25 = 0.75, and voices 2 and 3 expect +0.
                    const float want =
                        (((sounding >> v) & 1) ? 0.5f : 0.0f) + (v == 1 && ((sounding >> v) & 1) ? 0.25f : 0.0f);
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(rig.at(R{2}, r, l)), std::bit_cast<std::uint32_t>(want))
                        << "row " << r << ", lane " << l;
                }
            EXPECT_EQ(rig.pool.read_socket_sounding(R{2}) == 0, sounding == 0);
        }
    }
}

// The engine leaves the Mixer's, VoiceFold's and the Headroom's outputs uncleared (`writes_whole_blocks`): the
// memory holds their own block before, or another writer's samples (NaN here) before every block
// or some. Whatever it holds, every block must come out bit for bit as over a cleared block, with
// the same live lanes and voice mask, while the inputs' voices start and stop from block to block.
TEST(MixingKinds, OverUnclearedMemoryEveryBlockComesOutAsOverAClearedOne) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // An input whose mask changes over the blocks. The lists differ in length within a case, so
    // the inputs drift against each other: with lists of 5 and 3, block 7 takes entry 2 of the
    // first and entry 1 of the second.
    struct In {
        StreamShape shape;
        float gain;
        // Block b publishes masks[b % size]; voices outside it are +0.
        std::vector<stream::VoiceMask> masks;
        std::size_t live = 0;  // lanes published live; 0: every lane
    };
    // Gains are used for Mixer cases alone; the other kinds carry 1.0 in the table just to fill
    // the field.
    struct Case {
        const char* what;
        K kind;
        StreamShape own;
        std::vector<In> inputs;
        std::size_t rows = 0;  // every block this many rows; 0: whole blocks
    };
    const stream::VoiceMask all = stream::ALL_VOICES;
    // The masks are chosen so that voices written in one block go silent in a later one, which is
    // where samples left in the memory could show through. Zero masks make whole inputs fall
    // silent for a block.
    const Case cases[] = {
        {"stereo voices taking turns over three inputs, all silent in one block",
         K::Mixer,
         {2, 8, 1},
         {{{2, 8, 1}, 1.0f, {0b00000011, 0b00001100, 0, 0b11111111, 0b01000000}},
          {{2, 8, 1}, 0.5f, {0b00000110, 0, 0, 0b10000001, 0}},
          {{2, 8, 1}, -1.5f, {0, 0b11110000, 0, 0b00000001, 0b00000011}}}},
        {"an imported row's 34 stereo voices over four inputs",
         K::Mixer,
         {2, 34, 1},
         {{{2, 34, 1}, 0.7f, {0x3'0000'0001, 0x0'0000'00F0, all, 0}},
          {{2, 34, 1}, 0.2f, {0x0'0000'0002, 0, 0x1'0000'0000, 0x0'0F0F'0F0F}},
          {{2, 34, 1}, 1.0f, {0, 0x2'8000'0000, 0x0'0000'0001, 0x0'0000'0001}},
          {{2, 34, 1}, 2.0f, {0x0'1000'0000, 0x0'1000'0000, 0, 0}}}},
        {"mono voices in runs of one, two and three lanes",
         K::Mixer,
         {1, 7, 1},
         {{{1, 7, 1}, 0.75f, {0b1011011, 0b0000100, 0b1110000}}, {{1, 7, 1}, -2.0f, {0b0100100, 0b1000001, 0}}}},
        {"a one-lane input beside stereo voices",
         K::Mixer,
         {2, 4, 1},
         {{{2, 4, 1}, 0.5f, {0b0001, 0b0110, 0}}, {{1, 1, 1}, 0.25f, {all, 0, all}}}},
        {"live counts ending inside a voice, masks naming voices past them",
         K::Mixer,
         {2, 4, 1},
         {{{2, 4, 1}, 0.7f, {all, 0b0001}, 3}, {{2, 4, 1}, -0.4f, {0b1010, 0b1111, 0}, 6}}},
        {"short blocks of five rows",
         K::Mixer,
         {2, 6, 1},
         {{{2, 6, 1}, 0.8f, {0b111100, 0b000001}}, {{2, 6, 1}, -0.6f, {0b000011, 0}}},
         5},
        {"70 voices, past what a mask names",
         K::Mixer,
         {1, 70, 1},
         {{{1, 70, 1}, 1.5f, {0b1, 0, all}}, {{1, 70, 1}, 0.25f, {0b110, 0x8000'0000'0000'0000}}}},
        {"a gain of infinity, whose masks the sum cannot take",
         K::Mixer,
         {2, 4, 1},
         {{{2, 4, 1}, inf, {0b0001, 0}}, {{2, 4, 1}, 0.5f, {0b0100, 0b0011}}}},
        {"one lane from one-lane inputs, silent in turns",
         K::Mixer,
         {1, 1, 1},
         {{{1, 1, 1}, 0.5f, {all, 0, 0}}, {{1, 1, 1}, 2.0f, {0, 0, all}}}},
        {"every voice sounding in every input, and then not",
         K::Mixer,
         {2, 3, 1},
         {{{2, 3, 1}, 0.5f, {all, all, 0b001}}, {{2, 3, 1}, 0.3f, {all, 0b010, all}}}},
        {"unison copies", K::Mixer, {2, 2, 2}, {{{2, 2, 2}, 0.9f, {0b01, 0}}, {{2, 2, 2}, 0.1f, {0b10, 0b01}}}},
        // The Headroom's modulation (input 1) names the voices it writes; the others it clears
        // where its memory holds them.
        {"a pan envelope's voices starting and stopping",
         K::Headroom,
         {1, 8, 1},
         {{{1, 8, 1}, 1.0f, {all, 0b00001111, 0}}, {{1, 8, 1}, 1.0f, {0b00100100, 0, 0b11111111, 0b10000001, 0}}}},
        {"a pan envelope of 70 voices",
         K::Headroom,
         {1, 70, 1},
         {{{1, 70, 1}, 1.0f, {all}}, {{1, 70, 1}, 1.0f, {0b1, 0, all, 0x8000'0000'0000'0006}}}},
        {"a pan envelope of stereo voices",
         K::Headroom,
         {2, 4, 1},
         {{{2, 4, 1}, 1.0f, {all}}, {{2, 4, 1}, 1.0f, {0b0110, 0b0001, 0}}}},
        {"a position of fewer voices than the envelope's",
         K::Headroom,
         {1, 8, 1},
         {{{1, 3, 1}, 1.0f, {all, 0b010}}, {{1, 8, 1}, 1.0f, {0b00100100, 0, 0b11111111}}}},
        {"a pan envelope over short blocks",
         K::Headroom,
         {1, 6, 1},
         {{{1, 6, 1}, 1.0f, {all}}, {{1, 6, 1}, 1.0f, {0b101101, 0, 0b000010}, 5}},
         7},
        {"a fold of stereo voices starting and stopping",
         K::VoiceFold,
         {2, 1, 1},
         {{{2, 8, 1}, 1.0f, {0b00100100, 0, 0b11111111, 0b10000000, 0}}}},
        {"a fold of 100 voices", K::VoiceFold, {2, 1, 1}, {{{2, 100, 1}, 1.0f, {0, 0b1, all}}}},
        {"a fold of mono voices over short blocks",
         K::VoiceFold,
         {1, 1, 1},
         {{{1, 6, 1}, 1.0f, {0b101101, 0, 0b000010}, 5}},
         7},
    };
    struct Memory {
        const char* what;
        bool cleared;
        std::size_t foreign_period;  // another writer's block before every this many; 0: never
    };
    // The first entry is the reference that the others are held against, so it has to stay first.
    // In the last one the other writer comes before blocks 0, 3, 6 and 9, which mixes blocks over
    // foreign memory with blocks over the module's own.
    const Memory memories[] = {
        {"cleared", true, 0}, {"kept", false, 0}, {"foreign", false, 1}, {"foreign every third", false, 3}};
    // The longest mask list has five entries, so twelve blocks take each list round at least
    // twice, and a voice that stopped also starts again.
    constexpr std::size_t kBlocks = 12;
    // What one run gives: the live samples of each block end to end, and per block the live count
    // and the voice mask.
    struct Render {
        std::vector<float> rows;
        std::vector<std::uint32_t> live;
        std::vector<stream::VoiceMask> sounding;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ties the test to the engine's choice: only kinds for which this answers true are left
        // uncleared, so a kind that stops answering true should leave this list as well.
        ASSERT_TRUE(modules::writes_whole_blocks(c.kind));
        // Builds a new rig and module for each kind of memory, so nothing carries over between the
        // runs that are compared. Within one run the same module sees all twelve blocks.
        const auto render = [&](const Memory& memory) {
            std::vector<StreamShape> shapes;
            for (const In& in : c.inputs) shapes.push_back(in.shape);
            shapes.push_back(c.own);
            MixingRig rig(shapes);
            const R out{static_cast<std::uint32_t>(c.inputs.size())};
            Module m = make(c.kind);
            m.resize_lanes(c.own);
            for (std::size_t i = 0; i < c.inputs.size(); ++i) {
                rig.plug(m, i, R{static_cast<std::uint32_t>(i)});
                if (c.kind == K::Mixer) m.set_param(ParamId{i}, ParamValue::F32{c.inputs[i].gain});
            }
            rig.wire_out(m, out);
            const std::size_t width = c.own.lanes();
            const std::size_t rows = c.rows == 0 ? rig.frames() : c.rows;
            Render r;
            for (std::size_t b = 0; b < kBlocks; ++b) {
                for (std::size_t i = 0; i < c.inputs.size(); ++i) {
                    const In& in = c.inputs[i];
                    const R s{static_cast<std::uint32_t>(i)};
                    const stream::VoiceMask mask = in.masks[b % in.masks.size()];
                    const std::size_t w = in.shape.lanes(), per_voice = in.shape.lanes_per_voice();
                    const std::size_t live = in.live == 0 ? w : in.live;
                    auto block = rig.pool.write(s);
                    for (std::size_t row = 0; row < rig.frames(); ++row)
                        for (std::size_t l = 0; l < w; ++l) {
                            const std::size_t v = l / per_voice;
                            // A live count of 3 at two lanes a voice lets voice 1 sound in its
                            // first lane alone. Testing v >= 64 first keeps the shift within the
                            // mask's 64 bits.
                            const bool sounds = l < live && (v >= 64 || ((mask >> v) & 1) != 0);
                            // The block number goes into the values, so each block differs from
                            // the one before. A module that left an old block standing would not
                            // pass by chance.
                            block[row * w + l] = sounds ? awkward(i + b, row, l) : 0.0f;
                        }
                    rig.pool.publish_socket(s, static_cast<std::uint16_t>(live), w, mask);
                }
                if (memory.cleared) {
                    // As the engine clears a plain writer's output: all +0, no voice left to overwrite.
                    auto block = rig.pool.write(out);
                    std::fill(block.begin(), block.end(), 0.0f);
                    // Clearing the samples is not enough: the mask must say that no voice is held,
                    // or the module would see a block of sounding voices to overwrite.
                    rig.pool.publish_socket(out, static_cast<std::uint16_t>(width), width, stream::VoiceMask{0});
                } else if (memory.foreign_period != 0 && b % memory.foreign_period == 0) {
                    auto block = rig.pool.write(out);
                    // NaN is used because it survives any addition. A module that adds to the old
                    // memory instead of writing over it cannot hide it, as it could with a small
                    // number.
                    std::fill(block.begin(), block.end(), std::numeric_limits<float>::quiet_NaN());
                    rig.pool.publish_socket(out, static_cast<std::uint16_t>(width), width);
                }
                rig.run(m, vantel_test_support::kDt, rows);
                const std::uint32_t live = rig.live(out);
                r.live.push_back(live);
                r.sounding.push_back(rig.pool.read_socket_sounding(out));
                // Collects just the rows that were run and the lanes that are live; what lies past
                // them is not compared.
                for (std::size_t row = 0; row < rows; ++row)
                    for (std::size_t l = 0; l < live; ++l) r.rows.push_back(rig.at(out, row, l));
            }
            return r;
        };
        // Rendered once on its own and then again as the first turn of the loop, so a run that
        // does not repeat its own result would fail under the name "cleared".
        const Render want = render(memories[0]);
        for (const Memory& memory : memories) {
            SCOPED_TRACE(memory.what);
            const Render got = render(memory);
            EXPECT_EQ(got.live, want.live);
            EXPECT_EQ(got.sounding, want.sounding);
            // Stops the test if the sizes differ, because the loop below reads both vectors by the
            // same index.
            ASSERT_EQ(got.rows.size(), want.rows.size());
            for (std::size_t k = 0; k < want.rows.size(); ++k)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got.rows[k]), std::bit_cast<std::uint32_t>(want.rows[k]))
                    << "sample " << k << ": " << got.rows[k] << " against " << want.rows[k];
        }
    }
}

// Covers two ways of having nothing to sum: no input plugged at all, and an input plugged to a
// socket with no live lanes. Both must give a live count of 0 and not a block of zeros that counts
// as live.
TEST(Mixer, WithNothingLiveItPublishesNothing) {
    MixingRig rig({{1, 1, 1}, {1, 1, 1}});
    Module m = make(K::Mixer);
    rig.wire_out(m, R{1});
    rig.feed_all(R{1}, of(9));  // an earlier block's lanes
    rig.run(m);
    EXPECT_EQ(rig.live(R{1}), 0u);
    rig.plug(m, 3, R{0});
    // Publishes 0 live lanes while the socket keeps its width, so the input is plugged but has
    // nothing to give.
    rig.silence(R{0});
    rig.run(m);
    EXPECT_EQ(rig.live(R{1}), 0u);
}

// The per-sample path takes one Row with a slot for each of the 32 inputs and goes round the pool,
// so its sums and gains are checked apart from the block path.
TEST(Mixer, PerSampleStepAndANaNGainThatWasSet) {
    Module m = make(K::Mixer);
    m.set_param(ParamId{0}, ParamValue::F32{0.5f});
    m.set_param(ParamId{3}, ParamValue::F32{2.0f});
    Row row(32, none);
    row[0] = 3.0f;
    row[3] = -1.25f;
    // 3 * 0.5 = 1.5 and -1.25 * 2 = -2.5, so the sum is -1.0. tick_row fills its buffer with 123
    // beforehand, so an output that is not written cannot pass, and the empty Row on the next line
    // must write a real 0.0.
    EXPECT_EQ(tick_row(m, row)[0], 3.0f * 0.5f + -1.25f * 2.0f);
    EXPECT_EQ(tick_row(m, Row(32, none))[0], 0.0f);

    // A gain set by a write is taken as it comes, even when it is not a number.
    m.set_param(ParamId{3}, ParamValue::F32{NAN});
    EXPECT_TRUE(std::isnan(tick_row(m, row)[0]));
    // The inputs run from 0 to 31, so parameter 32 is the first number without a level and reads
    // as no value.
    EXPECT_EQ(m.param_setting(ParamId{32}), std::nullopt);
    // A whole number is written where a level is a float. The setting then still reads back as a
    // float of 1.0, so callers do not have to handle a U8 here.
    m.set_param(ParamId{1}, ParamValue::U8{1});
    EXPECT_EQ(m.param_setting(ParamId{1}), ParamValue{ParamValue::F32{1.0f}});
}

// The saved text must hold exactly 32 levels in order. The test checks the starting text, a save
// and load round trip, the looser forms that loading accepts, and the forms it refuses.
TEST(Mixer, SavedFormIsAFixedTupleOf32Levels) {
    Module m = make(K::Mixer);
    EXPECT_EQ(m.dump(), amps_text(32));
    m.set_param(ParamId{31}, ParamValue::F32{0.25f});
    const std::string saved = m.dump();
    // The last seven characters are the comma, the four of 0.25 and two closing brackets, which
    // shows that level 31 is the last one in the tuple.
    EXPECT_EQ(saved.substr(saved.size() - 7), ",0.25))");

    Module back = make(K::Mixer);
    ASSERT_TRUE(back.load(saved).ok());
    EXPECT_EQ(back.dump(), saved);
    // A type name before the opening bracket is accepted.
    EXPECT_TRUE(back.load("State" + amps_text(32)).ok());
    // substr(6) drops "(amps:" and keeps the tuple with both closing brackets, so the result is a
    // well-formed text with an unknown field in front, which loading must pass over.
    EXPECT_TRUE(back.load("(other:[1,2],amps:" + amps_text(32).substr(6)).ok());

    // One level too few, one too many, the field missing, a list in place of the tuple, the field
    // given twice, and text after the end. In the fifth entry the length size - 7 takes the tuple
    // without the outer closing bracket, so that a second amps field can follow it.
    const std::string refused[] = {
        amps_text(31),
        amps_text(33),
        "()",
        "(amps:[1.0])",
        "(amps:" + amps_text(32).substr(6, amps_text(32).size() - 7) + ",amps:" + amps_text(32).substr(6),
        amps_text(32) + " x",
    };
    for (const std::string& text : refused) {
        Module kept = make(K::Mixer);
        // Sets a level that differs from the 1.0 in the refused texts, so a load that failed
        // halfway and left some levels changed would be seen.
        kept.set_param(ParamId{2}, ParamValue::F32{0.5f});
        EXPECT_FALSE(kept.load(text).ok()) << text;
        EXPECT_EQ(kept.param_setting(ParamId{2}), ParamValue{ParamValue::F32{0.5f}}) << text;
    }
}

// Covers levels that come from a saved text. NaN and both infinities read back as 1.0, while
// ordinary levels after them keep their values. A NaN written through set_param is a different
// matter and is taken as it is.
TEST(Mixer, LevelsThatAreNotNumbersReadBackAsUnity) {
    Module m = make(K::Mixer);
    std::string text = "(amps:(NaN,inf,-inf,0.5";
    // Four levels are already in the text, so the loop adds 28 to reach the 32 without which the
    // load would be refused.
    for (int i = 4; i < 32; ++i) text += ",1.5";
    ASSERT_TRUE(m.load(text + "))").ok());
    EXPECT_EQ(m.param_setting(ParamId{0}), ParamValue{ParamValue::F32{1.0f}});
    EXPECT_EQ(m.param_setting(ParamId{1}), ParamValue{ParamValue::F32{1.0f}});
    EXPECT_EQ(m.param_setting(ParamId{2}), ParamValue{ParamValue::F32{1.0f}});
    EXPECT_EQ(m.param_setting(ParamId{3}), ParamValue{ParamValue::F32{0.5f}});
    EXPECT_EQ(m.param_setting(ParamId{4}), ParamValue{ParamValue::F32{1.5f}});
}

// The iterator shrinks from both ends, and its length is what remains between them. The numbers
// below follow one iterator through a fixed order of calls, so a call added in the middle changes
// what comes after it.
TEST(Mixer, InputIterWalksTheInputNumbersFromBothEnds) {
    modules::mixer::InputIter all;
    EXPECT_EQ(all.len(), 32u);
    EXPECT_EQ(modules::mixer::debug_string(all), "InputIter { len: 32 }");

    modules::mixer::InputIter it;
    EXPECT_EQ(it.next(), 0u);
    EXPECT_EQ(it.next_back(), 31u);
    EXPECT_EQ(it.next_back(), 30u);
    // After 0, 31 and 30 are taken, 1 to 29 remain. nth(2) skips two and yields 3, which leaves 4
    // to 29, that is 26 numbers.
    EXPECT_EQ(it.nth(2), 3u);  // 1 and 2 skipped
    EXPECT_EQ(it.len(), 26u);
    EXPECT_EQ(modules::mixer::debug_string(it), "InputIter { len: 26 }");

    // The two ends meet: every number is yielded once.
    std::vector<std::size_t> rest;
    // Takes from the front and the back in turn: 4, 29, 5, 28 and so on. The loop ends on an empty
    // optional, not on the value 0, because the condition tests whether there is a value.
    for (bool back = false; auto i = back ? it.next_back() : it.next(); back = !back) rest.push_back(*i);
    EXPECT_EQ(rest.size(), 26u);
    EXPECT_EQ(rest.front(), 4u);
    EXPECT_EQ(rest[1], 29u);
    EXPECT_EQ(it.len(), 0u);
    // Asked again after the end, both directions keep answering with no value.
    EXPECT_EQ(it.next(), std::nullopt);
    EXPECT_EQ(it.next_back(), std::nullopt);

    modules::mixer::InputIter skipped;
    EXPECT_EQ(skipped.nth(31), 31u);
    EXPECT_EQ(skipped.nth(0), std::nullopt);
    modules::mixer::InputIter past;
    // Skipping past the end uses up the iterator: it yields nothing and leaves a length of 0
    // instead of staying where it was.
    EXPECT_EQ(past.nth(40), std::nullopt);
    EXPECT_EQ(past.len(), 0u);
}

// Output lane 2n takes lane n of the left side and lane 2n + 1 takes lane n of the right, with a
// one-lane side repeated for each voice.
TEST(ChannelMerge, InterleavesItsSidesOverEveryLane) {
    struct Case {
        const char* what;
        std::optional<StreamShape> left, right;
        StreamShape module;
        std::vector<std::pair<int, std::size_t>> lanes;  // per output lane: side (0 L, 1 R, -1 zero), source lane
    };
    // In the four-voice case lane 4 is even, so it takes left lane 2; lane 5 is odd and takes the
    // right side, whose single lane 0 serves every voice. A stereo left side is counted by lane
    // and not by channel, so a module of one voice reads its lane 0 and does not reach its lane 1.
    const Case cases[] = {
        {"two one-lane sides", StreamShape{1, 1, 1}, StreamShape{1, 1, 1}, {2, 1, 1}, {{0, 0}, {1, 0}}},
        {"four voices on the left, one lane on the right",
         StreamShape{1, 4, 1},
         StreamShape{1, 1, 1},
         {2, 4, 1},
         {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 2}, {1, 0}, {0, 3}, {1, 0}}},
        {"only the left patched", StreamShape{1, 2, 1}, std::nullopt, {2, 2, 1}, {{0, 0}, {-1, 0}, {0, 1}, {-1, 0}}},
        {"a stereo left side is read flat", StreamShape{2, 1, 1}, StreamShape{1, 1, 1}, {2, 1, 1}, {{0, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A side that is not patched still gets a socket of the default shape, which keeps the
        // output at socket 2 in each case. That socket is neither fed nor plugged.
        MixingRig rig({c.left.value_or(StreamShape{}), c.right.value_or(StreamShape{}), c.module});
        Module m = make(K::ChannelMerge);
        m.resize_lanes(c.module);
        if (c.left) {
            rig.feed_all(R{0}, of(0));
            rig.plug(m, 0, R{0});
        }
        if (c.right) {
            rig.feed_all(R{1}, of(1));
            rig.plug(m, 1, R{1});
        }
        // The mark shows whether the lanes of a missing side are really written: they must read 0,
        // and 7 would mean they were skipped.
        rig.stain(R{2}, 7.0f);
        rig.wire_out(m, R{2});
        rig.run(m);
        ASSERT_EQ(rig.live(R{2}), c.module.lanes());
        for (std::size_t r = 0; r < rig.frames(); ++r)
            for (std::size_t k = 0; k < c.lanes.size(); ++k) {
                const auto [side, lane] = c.lanes[k];
                // Side -1 expects silence. Here the lane is still live and holds 0, unlike the
                // case below, where nothing is live on either side and the output publishes no
                // lanes.
                ASSERT_EQ(rig.at(R{2}, r, k), side < 0 ? 0.0f : src(side, r, lane)) << r << " " << k;
            }
    }

    // Silent sides publish nothing; inside a feedback loop each lane mixes the two halves.
    MixingRig rig({{1, 1, 1}, {2, 1, 1}});
    Module m = make(K::ChannelMerge);
    m.resize_lanes({2, 1, 1});
    rig.plug(m, 0, R{0});
    rig.silence(R{0});
    rig.wire_out(m, R{1});
    rig.run(m);
    EXPECT_EQ(rig.live(R{1}), 0u);
    // With one sample of 1.0 and no right side the result is half of 1.0. For lane 1 below, 1.0
    // and 3.0 give (1 + 3) / 2 = 2.0. The block path keeps the sides in separate lanes, so these
    // results are not comparable with it.
    EXPECT_EQ(tick_row(m, {1.0f, none})[0], 0.5f);
    EXPECT_EQ(tick_row(m, {1.0f, 3.0f}, 1)[0], 2.0f);
}

// The counterpart of the merge: output 0 takes the even lanes and output 1 the odd ones, while a
// mono input goes to both. The input's channel count decides which of the two happens.
TEST(ChannelSplit, TakesEvenAndOddLanesOrCopiesAMonoStream) {
    struct Case {
        const char* what;
        StreamShape input;
        StreamShape module;
        std::uint16_t live;
        // per output lane: the source lane read by L and by R, or -1 for a lane left silent
        std::vector<std::pair<int, int>> lanes;
    };
    // Lane k of the module reads input lanes 2k and 2k + 1, counted flat: with two copies, lane 5
    // reads 10 and 11. The mono case reads lane k for both outputs. In the last case lane 1 would
    // need input lanes 2 and 3, which do not exist, so it stays silent.
    const Case cases[] = {
        {"one stereo voice", {2, 1, 1}, {1, 1, 1}, 2, {{0, 1}}},
        {"four voices of two copies",
         {2, 4, 2},
         {1, 4, 2},
         16,
         {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}, {14, 15}}},
        {"a mono stream of three voices is copied", {1, 3, 1}, {1, 3, 1}, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"four channels: only the first two of each pair are read", {4, 2, 1}, {1, 2, 1}, 8, {{0, 1}, {2, 3}}},
        {"fewer input lanes than the module's: the rest is silent",
         {2, 1, 1},
         {1, 3, 1},
         2,
         {{0, 1}, {-1, -1}, {-1, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MixingRig rig({c.input, c.module, c.module});
        Module m = make(K::ChannelSplit);
        m.resize_lanes(c.module);
        rig.feed(R{0}, of(0), c.live);
        rig.plug(m, 0, R{0});
        // Both outputs are marked, since lanes that have no source must be written as 0 and not
        // left as they were.
        rig.stain(R{1}, 7.0f);
        rig.stain(R{2}, 7.0f);
        rig.wire_out(m, R{1}, 0);
        rig.wire_out(m, R{2}, 1);
        rig.run(m);
        // The full width is live on both outputs, even where the input has fewer lanes and the
        // rest is silence.
        ASSERT_EQ(rig.live(R{1}), c.module.lanes());
        ASSERT_EQ(rig.live(R{2}), c.module.lanes());
        for (std::size_t r = 0; r < rig.frames(); ++r)
            for (std::size_t k = 0; k < c.lanes.size(); ++k) {
                const auto [l, rr] = c.lanes[k];
                ASSERT_EQ(rig.at(R{1}, r, k), l < 0 ? 0.0f : src(0, r, l)) << r << " " << k;
                ASSERT_EQ(rig.at(R{2}, r, k), rr < 0 ? 0.0f : src(0, r, rr)) << r << " " << k;
            }
    }

    MixingRig rig({{2, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    Module m = make(K::ChannelSplit);
    // Nothing is plugged here, so both outputs publish no lanes. The module is then used for the
    // per-sample checks, which need no sockets.
    rig.wire_out(m, R{1}, 0);
    rig.wire_out(m, R{2}, 1);
    rig.run(m);
    EXPECT_EQ(rig.live(R{1}), 0u);
    EXPECT_EQ(rig.live(R{2}), 0u);
    const auto out = tick_row(m, {0.75f});
    // Per sample there is one value for the input, so both outputs carry it unchanged. An absent
    // input gives 0.0, not the 123 that tick_row puts there first.
    EXPECT_EQ(out[0], 0.75f);
    EXPECT_EQ(out[1], 0.75f);
    EXPECT_EQ(tick_row(m, {none})[1], 0.0f);
}

// Runs a merge and a split in a row over two voices of three copies. It guards the lane order the
// two share: changing how one of them interleaves without the other fails here.
TEST(ChannelSplit, UndoesAChannelMerge) {
    MixingRig rig({{1, 2, 3}, {1, 2, 3}, {2, 2, 3}, {1, 2, 3}, {1, 2, 3}});
    Module merge = make(K::ChannelMerge);
    Module split = make(K::ChannelSplit);
    merge.resize_lanes({2, 2, 3});
    split.resize_lanes({1, 2, 3});
    rig.feed_all(R{0}, of(0));
    rig.feed_all(R{1}, of(1));
    rig.plug(merge, 0, R{0});
    rig.plug(merge, 1, R{1});
    rig.wire_out(merge, R{2});
    rig.plug(split, 0, R{2});
    rig.wire_out(split, R{3}, 0);
    rig.wire_out(split, R{4}, 1);
    // The merge has to run first, since the split reads the socket that this call publishes.
    rig.run(merge);
    rig.run(split);
    // Six lanes from each side make 2 * 2 * 3 = 12, and the split gives six back to each output.
    ASSERT_EQ(rig.live(R{2}), 12u);
    for (std::size_t r = 0; r < rig.frames(); ++r)
        for (std::size_t k = 0; k < 6; ++k) {
            ASSERT_EQ(rig.at(R{3}, r, k), src(0, r, k));
            ASSERT_EQ(rig.at(R{4}, r, k), src(1, r, k));
        }
}

// Each input gives its lane 0 and nothing else, so the output is one lane wide whatever the
// sources' channels and voices are.
TEST(AudioCollector, SumsTheFirstLaneOfWhatIsPresentInInputOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, StreamShape>> inputs;  // input, source shape
    };
    const Case cases[] = {
        {"one input", {{5, {1, 1, 1}}}},
        {"inputs 0 and 7", {{0, {1, 1, 1}}, {7, {1, 1, 1}}}},
        {"a stereo source gives its left channel", {{0, {2, 1, 1}}}},
        {"a four-voice source gives voice 0", {{2, {1, 4, 1}}, {6, {1, 1, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<StreamShape> shapes;
        for (const auto& [input, shape] : c.inputs) shapes.push_back(shape);
        shapes.push_back({1, 1, 1});
        MixingRig rig(shapes);
        const R out{static_cast<std::uint32_t>(c.inputs.size())};
        Module m = make(K::AudioCollector);
        // The lane layout comes from the module's own shape rule, asked with a stereo shape of
        // four voices. The test then expects one live lane, so the rule must not widen the
        // collector to that shape.
        m.resize_lanes(m.shape_rule().evaluate({2, 4, 1}));
        for (std::size_t i = 0; i < c.inputs.size(); ++i) {
            rig.feed_all(R{static_cast<std::uint32_t>(i)}, of(i));
            rig.plug(m, c.inputs[i].first, R{static_cast<std::uint32_t>(i)});
        }
        rig.wire_out(m, out);
        rig.run(m);
        ASSERT_EQ(rig.live(out), 1u);
        for (std::size_t r = 0; r < rig.frames(); ++r) {
            // Starts from -0 because adding it changes no value, not even another -0, while a
            // start from +0 would turn a sum of negative zeros positive. The order of the loop is
            // the order of the inputs.
            float sum = -0.0f;
            for (std::size_t i = 0; i < c.inputs.size(); ++i) sum += src(i, r, 0);
            ASSERT_EQ(rig.at(out, r, 0), sum);
        }
    }

    // Nothing live publishes nothing; the per-sample sum of nothing is a negative zero.
    MixingRig rig({{1, 1, 1}, {1, 1, 1}});
    Module m = make(K::AudioCollector);
    rig.plug(m, 1, R{0});
    rig.silence(R{0});
    rig.wire_out(m, R{1});
    rig.run(m);
    EXPECT_EQ(rig.live(R{1}), 0u);
    const float nothing = tick_row(m, Row(8, none))[0];
    EXPECT_EQ(nothing, 0.0f);
    // The comparison above holds for either zero, so the sign has to be tested by itself.
    // tick_row's 123 shows that the zero was really written.
    EXPECT_TRUE(std::signbit(nothing));
    // All eight inputs at 0.25 add up to 2.0. With just inputs 1 and 6 present, the sum below is
    // 0.5 - 2.0 = -1.5, so absent inputs in between add nothing.
    Row eight(8, 0.25f);
    EXPECT_EQ(tick_row(m, eight)[0], 2.0f);
    Row two(8, none);
    two[1] = 0.5f;
    two[6] = -2.0f;
    EXPECT_EQ(tick_row(m, two)[0], -1.5f);
    // The collector has eight inputs, so asking for 12 active ones is cut down to 8 and the call
    // returns the count in force.
    EXPECT_EQ(m.as<modules::AudioCollectorPack>()->processor().set_active_inputs(12), 8);
}
