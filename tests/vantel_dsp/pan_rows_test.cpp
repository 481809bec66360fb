// The Pan's walks of a block's sounding voices across and down their rows: each voice placed at its
// own position's gains bit for bit, however the sounding voices fall into runs of neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "mixing_rig.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/modules/mix/pan.hpp"
#include "vantel_dsp/modules/mix/pan_law.hpp"

using namespace vantel_dsp;
using modules::Module;
using stream::StreamShape;
using test_support::MixingRig;
using K = modules::ModuleDiscriminants;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using R = rail::RailSocket;
using modules::utils::PanLaw;

namespace {

// Voice v's bit in the word of voices below 64 (`high` false) or of voices 64 to 127.
bool named(std::uint64_t low, std::uint64_t high, std::size_t v) {
    return ((v < 64 ? low >> v : high >> (v - 64)) & 1) != 0;
}

// Runs of sounding voices of the given lengths from voice 0 on, each `gap` voices after the last.
std::uint64_t runs_of(std::initializer_list<unsigned> lengths, unsigned gap) {
    std::uint64_t mask = 0;
    unsigned at = 0;
    for (const unsigned n : lengths) {
        mask |= ((std::uint64_t{1} << n) - 1) << at;
        at += n + gap;
    }
    return mask;
}

}  // namespace

// Sounding stereo voices in runs of every length from one to past eight, at every offset from a
// step of four, in both mask words and up to the last voice, placed at positions summed from one
// or two moving cords and standing ones in each order the block walks apart, the balance a zero of
// either sign or not: every row of every voice holds its own products bit for bit, a silent voice
// +0, and no row past the block is written. The cords' values take in signed zeros, subnormals and
// values past the clamp, the signal's NaNs and infinities too, so that a lane placed at a
// neighbour's position or terms, a row at another row's, a standing sum added in the wrong place,
// or a balance or a coefficient left out shows.
TEST(Pan, RunsOfSoundingNeighboursPlaceEveryRowAtTheirOwnSums) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The signal's edge values; the cords' are its numbers (a sum that may be no number is
    // combined before the block, which places it as any CV).
    const std::vector<float> edge{nan, -0.0f, 0.0f, 1e-40f, 0.6f, -1.0f, 3.0f, -inf, 0.9999999f, inf};
    const std::vector<float> cord_edge{-0.0f, 0.0f, 1e-40f, -1e-40f, 0.6f, -1.0f, 3.0f, -2e10f, 0.9999999f, 1.0f};
    struct Sum {
        const char* what;
        std::vector<std::uint16_t> records;  // one per cord: 1 stands, more moves
        std::vector<float> coefs;
    };
    const Sum sums[] = {
        {"a lone moving cord", {40}, {0.5f}},
        {"a standing cord, then a moving one", {1, 9}, {0.8f, 1.0f}},
        {"a moving cord, then a standing one", {30, 1}, {1.0f, -0.6f}},
        {"a standing cord, a moving one, then a standing one", {1, 14, 1}, {0.5f, 1.0f, 1.2f}},
        {"a moving cord, then two standing ones", {25, 1, 1}, {1.0f, -0.6f, 0.3f}},
        {"two moving cords", {7, 40}, {1.0f, -0.7f}},
        {"a moving cord, a standing one, then a moving one", {21, 1, 33}, {-0.6f, 1.3f, 0.8f}},
        {"a standing cord, then two moving ones", {1, 6, 60}, {1.0f, 0.5f, 1.0f}},
        {"a lone standing cord", {1}, {0.75f}},
        {"three standing cords", {1, 1, 1}, {0.4f, -0.7f, 1.0f}},
    };
    struct Voices {
        const char* what;
        std::uint16_t voices;
        std::uint64_t sounding;
        std::uint64_t sounding_high = 0;
        // Voices of the signal past the Pan's own, never placed: the signal's rows lie further
        // apart than the output's.
        std::uint16_t spare = 0;
    };
    const Voices layouts[] = {
        {"runs of one to nine", 56, runs_of({1, 2, 3, 4, 5, 6, 7, 8, 9}, 1)},
        {"runs of nine to one, two apart", 64, runs_of({9, 8, 7, 6, 5, 4, 3, 2, 1}, 2)},
        {"a run of five from every offset of a step", 30, runs_of({5, 5, 5, 5}, 2)},
        {"every voice", 16, 0xffffull},
        {"a run up to the last voice", 13, 0b1'1110'0000'0000ull},
        {"a run of three up to the last voice", 7, 0b111'0001ull},
        {"runs across the words' edge and up to the last voice", 128, 0xf000'0000'0000'0f0full,
         0xf000'0000'00f0'000full},
        {"runs past 64 voices, the last voices silent", 75, 0b1011ull, 0b011'1101'1110ull},
        {"runs in rows of a signal wider than the Pan", 21, runs_of({1, 3, 2, 1, 4, 2}, 2), 0, 3},
    };
    // The knob's balance, added to each row's sum: a zero of either sign changes no position's
    // gains, any other value all of them.
    const float balances[] = {0.0f, -0.0f, 0.3125f, -0.55f};
    // Cord k's lane v at row r: row min(r, record - 1)'s value, now and then an edge value.
    const auto cord = [&](std::size_t k, std::size_t record, std::size_t r, std::size_t v) {
        const std::size_t at = std::min(r, record - 1);
        return (at + 3 * v + 2 * k) % 11 == 0
                   ? cord_edge[(at + v + k) % cord_edge.size()]
                   : 0.41f - 0.0093f * static_cast<float>(at) + 0.0571f * static_cast<float>(v % 13) -
                         0.23f * static_cast<float>(k);
    };
    const auto signal = [&](std::size_t r, std::size_t l) {
        return (r + 2 * l) % 13 == 0 ? edge[(r + l) % edge.size()]
                                     : 0.27f - 0.015f * static_cast<float>(r) + 0.031f * static_cast<float>(l % 29);
    };
    for (const bool avx : {false, true}) {
        if (modules::pan::take_avx_kernels(avx) != avx) continue;
        for (const Voices& lay : layouts)
            for (const Sum& sum : sums)
                for (const float balance : balances)
                    for (const bool promised : {false, true})
                        for (const std::size_t rows : {1, 8, 9, 15, 64}) {
                            SCOPED_TRACE(testing::Message()
                                         << (avx ? "AVX, " : "SSE2, ") << lay.what << ", " << sum.what << ", balance "
                                         << balance << (promised ? ", cords promised bounded, " : ", ") << rows
                                         << " rows");
                            const std::uint16_t voices = lay.voices;
                            const auto sounds = [&](std::size_t v) {
                                return named(lay.sounding, lay.sounding_high, v);
                            };
                            const StreamShape input{2, static_cast<std::uint16_t>(voices + lay.spare), 1};
                            const StreamShape placed{2, voices, 1};
                            std::vector<StreamShape> shapes{input};
                            for (std::size_t k = 0; k < sum.records.size(); ++k)
                                shapes.push_back(StreamShape{1, voices, 1});
                            shapes.push_back(placed);
                            MixingRig rig(shapes);
                            const R out{static_cast<std::uint32_t>(shapes.size() - 1)};
                            Module pan = Module::create(K::Pan, vantel_core::ids::ModuleId{1});
                            pan.resize_lanes(placed);
                            pan.set_param(ParamId{0}, ParamValue::F32{balance});
                            pan.set_param(ParamId{1}, ParamValue::U8{static_cast<std::uint8_t>(PanLaw::Linear)});
                            const auto voiced = [&](std::size_t r, std::size_t l) {
                                return sounds(l / 2) ? signal(r, l) : 0.0f;
                            };
                            {
                                auto block = rig.pool.write(R{0});
                                const std::size_t w = input.lanes();
                                for (std::size_t r = 0; r < rig.frames(); ++r)
                                    for (std::size_t l = 0; l < w; ++l) block[r * w + l] = voiced(r, l);
                                rig.pool.publish_socket(R{0}, static_cast<std::uint16_t>(w), w, lay.sounding, 0xFFFF,
                                                        lay.sounding_high);
                            }
                            rig.plug(pan, 0, R{0});
                            for (std::size_t k = 0; k < sum.records.size(); ++k) {
                                const R s{static_cast<std::uint32_t>(k + 1)};
                                auto block = rig.pool.write(s);
                                const std::size_t record = std::min<std::size_t>(sum.records[k], rig.frames());
                                for (std::size_t r = 0; r < rig.frames(); ++r)
                                    for (std::size_t v = 0; v < voices; ++v)
                                        block[r * voices + v] = cord(k, record, r, v);
                                const std::uint32_t promise = promised ? std::uint32_t{buffer::kLiveBounded} : 0u;
                                rig.pool.publish_socket_word(s, voices | promise, voices, stream::ALL_VOICES,
                                                             sum.records[k]);
                                rig.plug(pan, 1, s, sum.coefs[k]);
                            }
                            rig.stain(out, 7.0f);
                            rig.wire_out(pan, out);
                            rig.run(pan, vantel_test_support::kDt, rows);
                            const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
                            for (std::size_t r = 0; r < rig.frames(); ++r)
                                for (std::size_t v = 0; v < voices; ++v) {
                                    float want_l = 7.0f;
                                    float want_r = 7.0f;
                                    if (r < rows) {
                                        float position = 0.0f;
                                        for (std::size_t k = 0; k < sum.records.size(); ++k) {
                                            const std::size_t record =
                                                std::min<std::size_t>(sum.records[k], rig.frames());
                                            position = position + sum.coefs[k] * cord(k, record, r, v);
                                        }
                                        const auto [left, right] =
                                            modules::utils::pan_gains(PanLaw::Linear, balance + position);
                                        want_l = left * voiced(r, 2 * v);
                                        want_r = right * voiced(r, 2 * v + 1);
                                        // A silent voice at a position that is a number is +0 on both sides.
                                        if (!sounds(v) && !std::isnan(position)) want_l = want_r = 0.0f;
                                    }
                                    ASSERT_EQ(bits(rig.at(out, r, 2 * v)), bits(want_l))
                                        << "row " << r << " voice " << v;
                                    ASSERT_EQ(bits(rig.at(out, r, 2 * v + 1)), bits(want_r))
                                        << "row " << r << " voice " << v;
                                }
                        }
    }
    modules::pan::take_avx_kernels(true);
}

// Past 64 voices a held position is placed voice by voice from each voice's gains, worked out once:
// sounding stereo voices in runs of every length from one to nine, and voices of three channels
// (placed by their first two), at held positions of every sort, in both mask words. Every row of
// every voice holds its own products bit for bit, a silent voice +0, and no row past the block is
// written, so that a voice placed at a neighbour's gains, a row left out, or a voice's pairs taken
// from the wrong lanes shows.
TEST(Pan, HeldPositionsPastSixtyFourVoicesPlaceEachRunAtItsOwnGains) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> edge{-0.0f, 0.0f, 1e-40f, 3.0f, -inf, 0.9999999f, -1.0f};
    const auto position = [&](std::size_t, std::size_t l) {
        return l % 9 == 4 ? edge[(l / 9) % edge.size()] : -1.1f + 0.0213f * static_cast<float>(l);
    };
    const auto signal = [&](std::size_t r, std::size_t l) {
        return (r + 2 * l) % 13 == 0 ? (l % 2 == 0 ? nan : inf)
                                     : 0.27f - 0.015f * static_cast<float>(r) + 0.031f * static_cast<float>(l % 29);
    };
    const std::uint64_t low = runs_of({1, 2, 3, 4, 5, 6, 7, 8}, 3);
    const std::uint64_t high = runs_of({9, 7, 5, 4, 3, 2, 1}, 3);
    const std::uint16_t voices = 118;
    const auto sounds = [&](std::size_t v) { return named(low, high, v); };
    for (const std::uint8_t spatial : {std::uint8_t{2}, std::uint8_t{3}})
        for (const std::size_t rows : {1, 5, 8, 13, 64}) {
            SCOPED_TRACE(testing::Message() << int{spatial} << " channels, " << rows << " rows");
            const StreamShape input{spatial, voices, 1};
            MixingRig rig({input, {1, voices, 1}, {2, voices, 1}});
            Module pan = Module::create(K::Pan, vantel_core::ids::ModuleId{1});
            pan.resize_lanes({2, voices, 1});
            pan.set_param(ParamId{1}, ParamValue::U8{static_cast<std::uint8_t>(PanLaw::Linear)});
            const auto voiced = [&](std::size_t r, std::size_t l) { return sounds(l / spatial) ? signal(r, l) : 0.0f; };
            {
                auto block = rig.pool.write(R{0});
                const std::size_t w = input.lanes();
                for (std::size_t r = 0; r < rig.frames(); ++r)
                    for (std::size_t l = 0; l < w; ++l) block[r * w + l] = voiced(r, l);
                rig.pool.publish_socket(R{0}, static_cast<std::uint16_t>(w), w, low, 0xFFFF, high);
            }
            rig.plug(pan, 0, R{0});
            rig.feed_all(R{1}, position);
            rig.plug(pan, 1, R{1});
            rig.stain(R{2}, 7.0f);
            rig.wire_out(pan, R{2});
            // A second block, which writes only the voices that sound: the first had found its
            // output's voices all held.
            rig.run(pan, vantel_test_support::kDt, rows);
            rig.run(pan, vantel_test_support::kDt, rows);
            const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
            for (std::size_t r = 0; r < rig.frames(); ++r)
                for (std::size_t v = 0; v < voices; ++v) {
                    float want_l = 7.0f;
                    float want_r = 7.0f;
                    if (r < rows) {
                        const auto [left, right] = modules::utils::pan_gains(PanLaw::Linear, 0.0f + position(r, v));
                        want_l = left * voiced(r, spatial * v);
                        want_r = right * voiced(r, spatial * v + 1);
                        if (!sounds(v)) want_l = want_r = 0.0f;
                    }
                    ASSERT_EQ(bits(rig.at(R{2}, r, 2 * v)), bits(want_l)) << "row " << r << " voice " << v;
                    ASSERT_EQ(bits(rig.at(R{2}, r, 2 * v + 1)), bits(want_r)) << "row " << r << " voice " << v;
                }
        }
}
