// The voice masks carried with a socket's block: the kinds on a song's voice path leave out the
// voices their inputs call silent, and their output must be the very bits they would write with
// every voice computed, the sign of each zero included, over blocks in which voices fall silent
// and sound again. What each kind publishes must hold: a voice called silent is +0 throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "mixing_rig.hpp"
#include "vantel_dsp/modules/function/headroom.hpp"
#include "vantel_dsp/modules/module.hpp"

using namespace vantel_dsp;
using modules::Module;
using stream::StreamShape;
using stream::VoiceMask;
using test_support::MixingRig;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using K = modules::ModuleDiscriminants;
using R = rail::RailSocket;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// What a voice of a source carries in one block: +0 throughout, -0 throughout, or a signal.
enum class V : char { Silent = '.', NegZero = '-', Sound = '~' };
using Pattern = std::string;  // one character per voice

// A value per (block, row, lane).
using Values = std::function<float(std::size_t, std::size_t, std::size_t)>;

Values voices_as(std::vector<Pattern> blocks, std::size_t per_voice) {
    return [blocks, per_voice](std::size_t b, std::size_t r, std::size_t l) {
        const Pattern& p = blocks[std::min(b, blocks.size() - 1)];
        switch (static_cast<V>(p[(l / per_voice) % p.size()])) {
            case V::Silent: return 0.0f;
            case V::NegZero: return -0.0f;
            case V::Sound: break;
        }
        return 0.25f + 0.01f * static_cast<float>(r) - 0.1f * static_cast<float>(l);
    };
}
Values lanes_of(std::vector<float> v) {
    return [v](std::size_t, std::size_t, std::size_t l) { return v[l % v.size()]; };
}

struct Feed {
    std::uint64_t input;
    StreamShape shape;
    Values values;
    float coef = 1.0f;
    // The repeat record the source publishes (true of its values).
    std::uint16_t repeats_from = 0xFFFF;
    // Whether the source names its voices from 64 to 127 too, or leaves them all sounding as a
    // writer that sets one word does.
    bool names_past_64 = true;
};

struct Case {
    std::string name;
    K kind;
    StreamShape shape;
    std::vector<Feed> feeds;
    std::function<void(Module&)> set = nullptr;
    // Whether the first block's output must call some voice silent.
    bool publishes_silence = true;
};

// The mask a source's block deserves: a voice sounds unless every lane of it is +0 throughout;
// `from` 64 for the further word.
VoiceMask mask_of(const MixingRig& rig, R s, std::size_t from = 0) {
    const StreamShape shape = rig.pool.read_shape(s);
    const std::size_t per = shape.lanes_per_voice();
    const std::size_t w = rig.width(s);
    VoiceMask m = 0;
    for (std::size_t r = 0; r < rig.frames(); ++r)
        for (std::size_t l = from * per; l < w && l / per < from + 64; ++l)
            if (std::bit_cast<std::uint32_t>(rig.at(s, r, l)) != 0) m |= VoiceMask{1} << (l / per - from);
    return m;
}

struct Blocks {
    std::vector<std::vector<std::uint32_t>> bits;  // per block, the output's rows x lanes
    std::vector<VoiceMask> published;
    std::vector<VoiceMask> published_high;
    std::vector<std::size_t> repeats_from;  // the output's published record, per block
};

// Runs the case's module for `blocks` blocks, its sources published with the masks they deserve
// (`masked`) or with every voice sounding.
Blocks run(const Case& c, bool masked, std::size_t blocks) {
    std::vector<StreamShape> shapes;
    for (const Feed& f : c.feeds) shapes.push_back(f.shape);
    shapes.push_back(c.shape);
    MixingRig rig(shapes);
    Module m = Module::create(c.kind, vantel_core::ids::ModuleId{1});
    m.resize_lanes(c.shape);
    if (c.set) c.set(m);
    const R out{static_cast<std::uint32_t>(c.feeds.size())};
    for (std::size_t i = 0; i < c.feeds.size(); ++i)
        rig.plug(m, c.feeds[i].input, R{static_cast<std::uint32_t>(i)}, c.feeds[i].coef);
    rig.stain(out, 7.0f);
    rig.wire_out(m, out);
    Blocks result;
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t i = 0; i < c.feeds.size(); ++i) {
            const R s{static_cast<std::uint32_t>(i)};
            auto block = rig.pool.write(s);
            const std::size_t w = rig.width(s);
            for (std::size_t r = 0; r < rig.frames(); ++r)
                for (std::size_t l = 0; l < w; ++l) block[r * w + l] = c.feeds[i].values(b, r, l);
            rig.pool.publish_socket(s, static_cast<std::uint16_t>(w), w, masked ? mask_of(rig, s) : stream::ALL_VOICES,
                                    c.feeds[i].repeats_from,
                                    masked && c.feeds[i].names_past_64 ? mask_of(rig, s, 64) : stream::ALL_VOICES);
        }
        rig.run(m);
        std::vector<std::uint32_t> bits;
        const std::size_t live = rig.live(out);
        for (std::size_t r = 0; r < rig.frames(); ++r)
            for (std::size_t l = 0; l < rig.width(out); ++l)
                bits.push_back(l < live ? std::bit_cast<std::uint32_t>(rig.at(out, r, l)) : 0u);
        result.bits.push_back(std::move(bits));
        const VoiceMask published = rig.pool.read_socket_sounding(out);
        result.published.push_back(published);
        // Every voice the output calls silent is +0 in every row.
        EXPECT_EQ(published | mask_of(rig, out), published) << "block " << b;
        const VoiceMask published_high = rig.pool.read_socket_sounding_high(out);
        EXPECT_EQ(published_high | mask_of(rig, out, 64), published_high) << "block " << b;
        result.published_high.push_back(published_high);
        result.repeats_from.push_back(rig.pool.read_socket_repeats_from(out));
    }
    return result;
}

void gain(Module& m, std::uint64_t p, float v) { m.set_param(ParamId{p}, ParamValue::F32{v}); }

std::vector<Case> cases() {
    const StreamShape stereo4{2, 4, 1};
    const StreamShape mono4{1, 4, 1};
    const StreamShape cv4{1, 4, 1};
    // Voices fall silent and sound again; a voice left silent must still be cleared once.
    const std::vector<Pattern> sig = {"~~~.", "~.~~", ".-..", "...."};
    std::vector<Case> out;
    out.push_back({"vca without cv", K::Vca, stereo4, {{0, stereo4, voices_as(sig, 2)}}});
    out.push_back(
        {"vca at gain zero", K::Vca, stereo4, {{0, stereo4, voices_as(sig, 2)}}, [](Module& m) { gain(m, 0, 0.0f); }});
    out.push_back({"vca, one cv lane of either sign",
                   K::Vca,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)},
                    {1, StreamShape{}, [](std::size_t, std::size_t r, std::size_t) { return r < 10 ? 0.5f : -0.5f; }}},
                   nullptr,
                   false});
    out.push_back({"vca, a cv lane per voice",
                   K::Vca,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)}, {1, cv4, lanes_of({0.5f, -0.5f, kNaN, 0.0f})}}});
    out.push_back({"vca, mono voices and a cv lane each",
                   K::Vca,
                   mono4,
                   {{0, mono4, voices_as(sig, 1)}, {1, cv4, lanes_of({-0.0f, 0.5f, INFINITY, 1.0f})}}});
    out.push_back({"vca, cv lanes wrapping",
                   K::Vca,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)}, {1, StreamShape{1, 2, 1}, lanes_of({0.5f, -0.5f})}},
                   nullptr,
                   false});
    out.push_back({"vca, cv cords multiplied",
                   K::Vca,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)},
                    {1, cv4, lanes_of({0.5f, 0.2f, 1.0f, 0.0f})},
                    {1, cv4, lanes_of({1.0f, 0.5f, -2.0f, 0.3f}), 0.5f}}});
    // CV cords wider than the signal's voices: only the voices' lanes are multiplied.
    out.push_back({"vca, cv cords wider than the voices",
                   K::Vca,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)},
                    {1, StreamShape{1, 8, 1}, lanes_of({0.5f, 0.2f, 1.0f, 0.0f, -3.0f, kNaN, 2.0f, 1.0f})},
                    {1, StreamShape{1, 8, 1}, lanes_of({1.0f, -0.5f, 0.4f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f}), 0.5f}}});
    out.push_back({"vca, signal cords summed",
                   K::Vca,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2), 0.5f}, {0, stereo4, voices_as({"~...", "..~."}, 2), -2.0f}}});
    // CV cords whose every value lies within [-0, 1] at coefficients within [-1, 1]: the product
    // of a silent voice is not combined, and a value outside the range before a cord's repeat
    // record, or a coefficient outside it, must bring the full combination back.
    const auto unit_cv = [](std::size_t, std::size_t r, std::size_t l) {
        return static_cast<float>((r + 3 * l) % 5) * 0.25f;
    };
    const auto signed_zeros = lanes_of({-0.0f, 1.0f, 0.0f, 0.5f, -0.0f, 0.25f, 1.0f, 0.0f});
    out.push_back({"vca, cv cords within the unit range",
                   K::Vca,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)},
                    {1, StreamShape{1, 8, 1}, signed_zeros, -1.0f, 1},
                    {1, cv4, unit_cv, 0.5f},
                    {1, StreamShape{}, lanes_of({0.75f}), 1.0f, 1}}});
    for (const float bad : {kNaN, INFINITY, -0.25f, 1.5f}) {
        out.push_back({"vca, a cv value of " + std::to_string(bad) + " before the record",
                       K::Vca,
                       mono4,
                       {{0, mono4, voices_as(sig, 1)},
                        {1, cv4, unit_cv, 1.0f},
                        {1, cv4,
                         // Voice 3 is silent and +0 from the third block on when the value
                         // comes, so its product is the one no earlier block had to read.
                         [bad](std::size_t b, std::size_t r, std::size_t l) {
                             return b >= 3 && r == 2 && l == 3 ? bad : r < 3 ? 0.5f : 0.25f;
                         },
                         1.0f, 4}}});
    }
    out.push_back({"vca, unit cv cords at a coefficient past 1",
                   K::Vca,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)}, {1, cv4, unit_cv, 1.0f}, {1, cv4, signed_zeros, 1.5f}}});
    // Voices past the 64 a mask names are combined and written whatever the mask says.
    for (const StreamShape wide : {StreamShape{1, 66, 1}, StreamShape{2, 66, 1}}) {
        out.push_back({"vca, 66 voices of " + std::to_string(wide.spatial) + " lanes",
                       K::Vca,
                       wide,
                       {{0, wide, voices_as({"~..~.", ".~...", "....-", "....."}, wide.spatial)},
                        {1, StreamShape{1, 66, 1}, unit_cv, 1.0f},
                        {1, StreamShape{1, 66, 1}, signed_zeros, -0.5f, 1}}});
    }
    // Past 64 the further word names the voices up to 127; those from 128 up have no bit. Sparse
    // patterns (one voice in seven sounding, one -0) move from block to block, so that a voice
    // past 64 falls silent with its lanes still to clear, and sounds again.
    const std::vector<Pattern> sparse = {"~......", ".~....-", "...~...", ".......", "......~"};
    // Up to 128 voices the mixer sums voice by voice, past that by its general path.
    const auto mixer_cases = [&](StreamShape wide) {
        const std::string n = std::to_string(wide.voices) + " voices of " + std::to_string(wide.spatial) + " lanes";
        out.push_back({"mixer, " + n,
                       K::Mixer,
                       wide,
                       {{0, wide, voices_as(sparse, wide.spatial)},
                        {1, wide, voices_as({"..~....", "-......", ".......", "~.....~", "......."}, wide.spatial)}},
                       [](Module& m) { gain(m, 1, -0.5f); }});
        out.push_back({"mixer, " + n + ", an input naming voices below 64 alone",
                       K::Mixer,
                       wide,
                       {{0, wide, voices_as(sparse, wide.spatial)},
                        {2, wide, voices_as({"..~....", "......."}, wide.spatial), 1.0f, 0xFFFF, false}}});
        out.push_back(
            {"mixer, " + n + ", a level that is not a number",
             K::Mixer,
             wide,
             {{0, wide, voices_as(sparse, wide.spatial)}, {1, wide, voices_as({"~......", "......."}, wide.spatial)}},
             [](Module& m) { gain(m, 1, kNaN); },
             false});
    };
    for (const StreamShape wide : {StreamShape{2, 100, 1}, StreamShape{2, 130, 1}, StreamShape{1, 140, 1}})
        mixer_cases(wide);
    for (const StreamShape wide : {StreamShape{2, 130, 1}, StreamShape{1, 140, 1}}) {
        const std::string n = std::to_string(wide.voices) + " voices of " + std::to_string(wide.spatial) + " lanes";
        const StreamShape cv{1, wide.voices, 1};
        out.push_back({"vca, " + n, K::Vca, wide, {{0, wide, voices_as(sparse, wide.spatial)}}});
        out.push_back({"vca, " + n + ", a cv lane per voice",
                       K::Vca,
                       wide,
                       {{0, wide, voices_as(sparse, wide.spatial)},
                        {1, cv, lanes_of({0.5f, -0.5f, kNaN, 0.0f, 1.0f, INFINITY, -0.0f, 0.25f, 0.75f})}}});
        out.push_back({"vca, " + n + ", one cv lane",
                       K::Vca,
                       wide,
                       {{0, wide, voices_as(sparse, wide.spatial)}, {1, StreamShape{}, lanes_of({0.5f})}}});
        out.push_back(
            {"vca, " + n + ", cv cords multiplied",
             K::Vca,
             wide,
             {{0, wide, voices_as(sparse, wide.spatial)}, {1, cv, unit_cv, 1.0f}, {1, cv, signed_zeros, -0.5f, 1}}});
        out.push_back({"vca, " + n + ", its signal naming voices below 64 alone",
                       K::Vca,
                       wide,
                       {{0, wide, voices_as(sparse, wide.spatial), 1.0f, 0xFFFF, false}}});
        // Sparse voices fit the stereo fold's list; voices that mostly sound overflow it.
        for (const auto& [what, pattern] :
             {std::pair{"sparse", sparse}, std::pair{"dense", std::vector<Pattern>{"~~~-~~.", "~.~~~~~", "......."}}})
            out.push_back({std::string("fold, ") + n + ", " + what,
                           K::VoiceFold,
                           StreamShape{wide.spatial, 1, 1},
                           {{0, wide, voices_as(pattern, wide.spatial)}},
                           nullptr,
                           false});
        // Every voice -0 but one past 64: that voice's +0 alone turns the sum +0.
        const std::size_t per = wide.spatial;
        out.push_back(
            {"fold, " + n + ", -0 but for one silent voice past 64",
             K::VoiceFold,
             StreamShape{wide.spatial, 1, 1},
             {{0, wide, [per](std::size_t, std::size_t, std::size_t l) { return l / per == 70 ? 0.0f : -0.0f; }}},
             nullptr,
             false});
        // The headroom's silent modulation is +0 whatever its position, a NaN one included.
        out.push_back(
            {"headroom, " + n,
             K::Headroom,
             wide,
             {{0, wide, lanes_of({0.5f, -0.25f, kNaN, 2.0f, -0.0f})}, {1, wide, voices_as(sparse, wide.spatial)}}});
        // A position summed from two cords, moving from block to block, NaN in its first block
        // in the lane of a voice whose modulation stays silent: where the position is combined
        // only for the voices the modulation sounds in, that lane keeps the NaN, which must never
        // be read, and a lane left out wrongly keeps the block before's position.
        out.push_back({"headroom, " + n + ", a summed position",
                       K::Headroom,
                       wide,
                       {{0, wide, lanes_of({0.5f, -0.25f, 2.0f, -0.0f})},
                        {0, wide,
                         [](std::size_t b, std::size_t r, std::size_t l) {
                             if (b == 0 && l == 100) return kNaN;
                             return 0.01f * static_cast<float>(r) - 0.2f * static_cast<float>(l % 4) +
                                    0.125f * static_cast<float>(b);
                         },
                         0.5f},
                        {1, wide, voices_as(sparse, wide.spatial)}}});
        const StreamShape placed{2, wide.voices, 1};
        out.push_back({"pan, " + n, K::Pan, placed, {{0, wide, voices_as(sparse, wide.spatial)}}});
        const auto positions = lanes_of({0.3f, 0.3f, 1.0f, -1.0f, kNaN, -0.0f, 0.0f, 0.5f});
        out.push_back({"pan, " + n + ", a steady position per voice",
                       K::Pan,
                       placed,
                       {{0, wide, voices_as(sparse, wide.spatial)}, {1, cv, positions}}});
        out.push_back({"pan, " + n + ", a steady position per voice, linear",
                       K::Pan,
                       placed,
                       {{0, wide, voices_as(sparse, wide.spatial)}, {1, cv, positions}},
                       [](Module& m) { m.set_param(ParamId{1}, ParamValue::U8{1}); }});
        // A position summed from two cords, its first block NaN in the lane of a voice that stays
        // silent: the lane then left uncombined holds that NaN, which must never be read.
        for (const bool moving : {false, true}) {
            out.push_back({"pan, " + n + ", a summed position" + (moving ? " moving" : " held") + ", linear",
                           K::Pan,
                           placed,
                           {{0, wide, voices_as(sparse, wide.spatial)},
                            {1, cv, lanes_of({0.3f, -0.5f, 1.0f, -0.0f, 0.25f})},
                            {1, cv,
                             [moving](std::size_t b, std::size_t r, std::size_t l) {
                                 if (b == 0 && l == 100) return kNaN;
                                 return moving ? 0.01f * static_cast<float>(r) - 0.2f * static_cast<float>(l % 4)
                                               : 0.125f * static_cast<float>(l % 3);
                             },
                             0.5f}},
                           [](Module& m) { m.set_param(ParamId{1}, ParamValue::U8{1}); }});
        }
        out.push_back({"pan, " + n + ", moving positions",
                       K::Pan,
                       placed,
                       {{0, wide, voices_as(sparse, wide.spatial)},
                        {1, cv, [](std::size_t, std::size_t r, std::size_t l) {
                             return l % 9 == 4 && r == 5
                                        ? kNaN
                                        : 0.01f * static_cast<float>(r) - 0.3f * static_cast<float>(l % 5);
                         }}}});
    }
    out.push_back({"pan, centred", K::Pan, stereo4, {{0, stereo4, voices_as(sig, 2)}}});
    // Hard right: the left gain is a cosine a hair below zero.
    out.push_back({"pan, hard right",
                   K::Pan,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)}},
                   [](Module& m) { gain(m, 0, 1.0f); },
                   false});
    out.push_back({"pan, linear", K::Pan, stereo4, {{0, stereo4, voices_as(sig, 2)}}, [](Module& m) {
                       m.set_param(ParamId{1}, ParamValue::U8{1});
                   }});
    out.push_back({"pan, a steady position per voice",
                   K::Pan,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)}, {1, cv4, lanes_of({-1.0f, 1.0f, 0.0f, 0.3f})}}});
    // Neighbouring voices at one position share their gains: hard right, where a +0 voice is not
    // kept +0, and the voices beside it that are.
    out.push_back({"pan, neighbours sharing positions",
                   K::Pan,
                   stereo4,
                   {{0, mono4, voices_as(sig, 1)}, {1, cv4, lanes_of({1.0f, 1.0f, 0.3f, 0.3f})}}});
    out.push_back({"pan, 66 voices sharing positions",
                   K::Pan,
                   StreamShape{2, 66, 1},
                   {{0, StreamShape{1, 66, 1}, voices_as({"~..~.", ".~...", "....-", "....."}, 1)},
                    {1, StreamShape{1, 66, 1}, lanes_of({0.3f, 0.3f, 1.0f, 1.0f, kNaN, kNaN, -0.0f, 0.0f})}},
                   [](Module& m) { gain(m, 0, -0.0f); }});
    // A single CV cord is read in place, its repeat record with it.
    out.push_back({"pan, a held position per voice with its record",
                   K::Pan,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)}, {1, cv4, lanes_of({0.5f, 1.0f, -0.0f, -1.0f}), 1.0f, 1}}});
    // A CV wider than the voices is compared over the voices' lanes, up to its record.
    out.push_back({"pan, a wider held cv with its record",
                   K::Pan,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)},
                    {1, StreamShape{1, 8, 1}, lanes_of({1.0f, 1.0f, -0.0f, 0.0f, kNaN, 0.5f, 0.5f, -1.0f}), 1.0f, 1}}});
    out.push_back({"pan, mono voices", K::Pan, stereo4, {{0, mono4, voices_as(sig, 1)}}});
    // A mono voice placed hard right: its left side is +0 times that negative cosine, -0.
    out.push_back({"pan, mono voices hard right",
                   K::Pan,
                   stereo4,
                   {{0, mono4, voices_as(sig, 1)}},
                   [](Module& m) { gain(m, 0, 1.0f); },
                   false});
    // Positions that move within the block: a silent voice is left out only where each of its
    // rows' gains keeps a zero a zero (not at a NaN position, nor, under equal power, hard right
    // for a mono voice).
    out.push_back({"pan, moving positions",
                   K::Pan,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)}, {1, cv4, [](std::size_t, std::size_t r, std::size_t l) {
                                                          return 0.01f * static_cast<float>(r + l);
                                                      }}}});
    const auto moving_with_nan = [](std::size_t, std::size_t r, std::size_t l) {
        return l == 1 && r == 9 ? kNaN : 0.02f * static_cast<float>(r) - 0.5f * static_cast<float>(l);
    };
    out.push_back({"pan, moving positions, one NaN row, linear",
                   K::Pan,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)}, {1, cv4, moving_with_nan}},
                   [](Module& m) { m.set_param(ParamId{1}, ParamValue::U8{1}); }});
    out.push_back({"pan, mono voices moving to hard right",
                   K::Pan,
                   stereo4,
                   {{0, mono4, voices_as(sig, 1)},
                    {1, cv4, [](std::size_t, std::size_t r, std::size_t l) { return r < 20 || l == 0 ? 0.0f : 1.0f; }}},
                   nullptr,
                   false});
    // Sums of -0 voices with silent ones between them: the sign of the sum is the fault to find.
    out.push_back({"fold, signed zeros",
                   K::VoiceFold,
                   StreamShape{2, 1, 1},
                   {{0, stereo4, voices_as({".-.-", "--..", "----", "~.-.", "...."}, 2)}},
                   nullptr,
                   false});
    out.push_back({"mixer, one-lane inputs",
                   K::Mixer,
                   StreamShape{},
                   {{0, StreamShape{}, voices_as({"~", ".", "-"}, 1)},
                    {1, StreamShape{}, voices_as({".", "~", "."}, 1)},
                    {2, StreamShape{}, voices_as({"-", ".", "-"}, 1)}},
                   [](Module& m) { gain(m, 1, -0.5f); },
                   false});
    out.push_back({"mixer, stereo inputs",
                   K::Mixer,
                   StreamShape{2, 1, 1},
                   {{0, StreamShape{2, 1, 1}, voices_as({"~", ".", "-"}, 2)},
                    {1, StreamShape{2, 1, 1}, voices_as({".", ".", "."}, 2)},
                    {2, StreamShape{}, voices_as({"-", "~", "."}, 1)}},
                   [](Module& m) { gain(m, 1, -1.0f); },
                   false});
    // Voice streams laid out as the mixer is add their sounding voices alone; a -0 voice added at
    // a negative level, or any voice at a level that is not finite, must not change the sum.
    out.push_back({"mixer, voices of its own shape",
                   K::Mixer,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)},
                    {1, stereo4, voices_as({"-...", "~..~", "-~-.", "...."}, 2)},
                    {2, stereo4, voices_as({"....", "..~.", "...."}, 2)}},
                   [](Module& m) { gain(m, 1, -0.5f); }});
    out.push_back({"mixer, voices at a level that is not a number",
                   K::Mixer,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)}, {1, stereo4, voices_as({"~...", "...."}, 2)}},
                   [](Module& m) { gain(m, 1, kNaN); },
                   false});
    out.push_back({"mixer, voices and a one-lane input",
                   K::Mixer,
                   stereo4,
                   {{0, stereo4, voices_as(sig, 2)}, {1, StreamShape{}, voices_as({".", "-", "~"}, 1)}},
                   nullptr,
                   false});
    return out;
}

TEST(VoiceMasks, KindsLeavingOutSilentVoicesWriteTheBitsOfTheFullComputation) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Blocks full = run(c, false, 5);
        const Blocks masked = run(c, true, 5);
        for (std::size_t b = 0; b < full.bits.size(); ++b) EXPECT_EQ(masked.bits[b], full.bits[b]) << "block " << b;
        if (c.publishes_silence) {
            EXPECT_NE(masked.published[0] & 0xF, 0xFu) << "some voice published silent";
        }
        // Inputs that say every voice may sound leave every voice of the output sounding (the
        // mixer's further word need not name voices past its count).
        const VoiceMask past = c.kind == K::Mixer ? ~module::io::voices_below_high(c.shape.voices) : 0;
        if (c.kind == K::Vca || c.kind == K::Pan || c.kind == K::Mixer) {
            for (VoiceMask m : full.published) EXPECT_EQ(m, stream::ALL_VOICES);
            for (VoiceMask m : full.published_high) EXPECT_EQ(m | past, stream::ALL_VOICES);
        }
        // A VCA or a mixer past 64 voices names the silent ones there where its inputs do.
        const bool all_named =
            std::all_of(c.feeds.begin(), c.feeds.end(), [](const Feed& f) { return f.names_past_64; });
        if (c.kind == K::Mixer && c.shape.voices > 64) {
            if (all_named && c.publishes_silence) {
                EXPECT_NE(masked.published_high[0] | past, stream::ALL_VOICES);
            } else if (!all_named) {
                for (VoiceMask m : masked.published_high) EXPECT_EQ(m | past, stream::ALL_VOICES);
            }
        }
        if (c.kind == K::Vca && c.shape.voices > 64 && c.feeds.size() == 1) {
            if (c.feeds[0].names_past_64) {
                EXPECT_NE(masked.published_high[0] | past, stream::ALL_VOICES);
            } else {
                for (VoiceMask m : masked.published_high) EXPECT_EQ(m, stream::ALL_VOICES);
            }
        }
    }
}

// The Headroom works out only the rows up to the later of its inputs' repeat records and copies
// the last of them on, publishing that record: every value must still be `scaled` of its own two
// inputs, the record true of what was written, and a block whose inputs move to the end must make
// no promise. Voices a lane or two wide go down their rows, wider runs row by row; a standing
// room's columns in the SSE2 encoding and, where the processor has it, the AVX one.
TEST(VoiceMasks, TheHeadroomRepeatsItsRowsFromItsInputsRecords) {
    // f's rows from `record` on are its row record - 1, so that a source is true to its record.
    const auto standing = [](Values f, std::uint16_t record) -> Values {
        return [f, record](std::size_t b, std::size_t r, std::size_t l) {
            return f(b, record == 0xFFFF ? r : std::min<std::size_t>(r, std::max<std::uint16_t>(record, 1) - 1), l);
        };
    };
    const auto position = [](std::size_t b, std::size_t r, std::size_t l) {
        return l % 7 == 3 ? kNaN : 0.3f + 0.005f * static_cast<float>(r + b) - 0.2f * static_cast<float>(l % 5);
    };
    // Each lane's position standing from a row of its own (the one record speaking for all the
    // lanes), from row 0 to one past the block: a lane's standing rows take the room of its own
    // last move.
    const auto own_rows = [position](std::size_t b, std::size_t r, std::size_t l) {
        static constexpr std::size_t kStandsFrom[] = {13, 0, 2, 38, 5, 1, 64, 7};
        return position(b, std::min(r, kStandsFrom[l % 8]), l);
    };
    struct Spec {
        std::string name;
        std::uint16_t voices;
        std::vector<Pattern> modulation;
        std::uint16_t position_record, modulation_record;
        bool broadcast_position = false;
        // A second position cord, summed with the first (its record 1).
        bool summed_position = false;
        bool lanes_own_rows = false;
    };
    const std::vector<Pattern> narrow = {"~......", ".~....-", "...~...", ".......", "~~....."};
    const std::vector<Pattern> wide = {"~~~~~.~", "~~~~~~~", ".~~~~~~", "-~~~~~~"};
    // Lone voices and pairs in number, among silent ones: more columns of a block than are walked
    // side by side, and more than are held at once.
    const std::vector<Pattern> many = {"~.~.~", ".~.~.", "~~.~~", "~.-.~", ".~~~.", "~.~.~", "-.~.~"};
    // Runs of four or more beside lone voices, over 70 voices: one of four from voice 63 to 66
    // across the masks' seam, lone voices past it.
    const std::vector<Pattern> mixed = {"~~~~.~.", ".~.~~~~", "~~~~.~.", "~.~~~~-"};
    const Spec specs[] = {
        {"no record", 8, narrow, 0xFFFF, 0xFFFF},
        {"a standing position, a moving modulation", 8, narrow, 1, 0xFFFF},
        {"both standing", 8, narrow, 1, 0},
        {"the modulation's record later", 8, narrow, 1, 9},
        {"the position's record later", 8, narrow, 40, 3},
        {"the position standing from a row the modulation moves past", 8, narrow, 21, 0xFFFF},
        {"the position standing from a row that leaves rows past a step of eight and of four", 8, narrow, 10, 0xFFFF},
        {"wide runs, the position standing from such a row", 8, wide, 10, 0xFFFF},
        {"records at the last row", 8, narrow, 63, 63},
        {"wide runs", 8, wide, 1, 5},
        {"wide runs past 64 voices, the position standing from a middle row", 70, wide, 21, 0xFFFF},
        {"one position for every voice", 8, narrow, 1, 12, true},
        {"a summed position", 8, wide, 20, 1, false, true},
        {"voices past 64", 70, narrow, 1, 7},
        {"voices past 64, a standing position, a moving modulation", 70, narrow, 1, 0xFFFF},
        {"lanes past 64 standing from rows of their own, no record", 70, narrow, 0xFFFF, 0xFFFF, false, false, true},
        {"wide runs and lone voices past 64, a standing position, a moving modulation", 70, mixed, 1, 0xFFFF},
        {"wide runs and lone voices past 64 standing from rows of their own", 70, mixed, 0xFFFF, 0xFFFF, false, false,
         true},
        {"lone voices in number, a standing position, a moving modulation", 40, many, 1, 0xFFFF},
        {"lone voices in number, no record", 40, many, 0xFFFF, 0xFFFF},
        {"lone voices in number, the modulation's record earlier", 40, many, 1, 9},
        {"lanes standing from rows of their own before the position's record", 8, narrow, 40, 0xFFFF, false, false,
         true},
        {"lanes standing from rows of their own, the modulation's record earlier", 8, narrow, 50, 9, false, false,
         true},
        {"lanes standing from rows of their own, no record", 8, narrow, 0xFFFF, 0xFFFF, false, false, true},
    };
    for (const bool avx : {false, true}) {
        if (modules::headroom::take_avx_kernels(avx) != avx) continue;
        for (const Spec& s : specs) {
            SCOPED_TRACE(testing::Message() << (avx ? "AVX, " : "SSE2, ") << s.name);
            const StreamShape voices{1, s.voices, 1};
            const StreamShape position_shape = s.broadcast_position ? StreamShape{} : voices;
            Case c{s.name,
                   K::Headroom,
                   voices,
                   {{0, position_shape,
                     standing(s.lanes_own_rows ? Values(own_rows) : Values(position), s.position_record), 1.0f,
                     s.position_record},
                    {1, voices, standing(voices_as(s.modulation, 1), s.modulation_record), 1.0f, s.modulation_record}}};
            const auto second = [](std::size_t, std::size_t, std::size_t l) {
                return 0.125f * static_cast<float>(l % 3);
            };
            if (s.summed_position) c.feeds.push_back({0, voices, second, -0.5f, 1});
            const Blocks got = run(c, true, 5);
            const std::size_t rows = 64;
            const std::size_t record = std::max<std::size_t>({s.position_record, 1, s.modulation_record});
            for (std::size_t b = 0; b < got.bits.size(); ++b) {
                SCOPED_TRACE("block " + std::to_string(b));
                ASSERT_EQ(got.bits[b].size(), rows * s.voices);
                for (std::size_t r = 0; r < rows; ++r)
                    for (std::size_t l = 0; l < s.voices; ++l) {
                        float p = c.feeds[0].values(b, r, s.broadcast_position ? 0 : l);
                        if (s.summed_position) p += -0.5f * c.feeds[2].values(b, r, l);
                        const float want = modules::headroom::Headroom::scaled(1.0f, p, c.feeds[1].values(b, r, l));
                        ASSERT_EQ(got.bits[b][r * s.voices + l], std::bit_cast<std::uint32_t>(want))
                            << "row " << r << ", lane " << l;
                    }
                // The record is made where the inputs allow it, and is true.
                EXPECT_EQ(got.repeats_from[b], record < rows ? record : module::io::NO_REPEATS);
                for (std::size_t r = std::min(got.repeats_from[b], rows); r < rows; ++r)
                    for (std::size_t l = 0; l < s.voices; ++l)
                        ASSERT_EQ(got.bits[b][r * s.voices + l], got.bits[b][(r - 1) * s.voices + l]) << "row " << r;
            }
        }
    }
    modules::headroom::take_avx_kernels(true);
}

// A stream with no voices still carries one lane, and that lane is heard.
TEST(VoiceMasks, AnInputOfNoVoicesIsNeverTakenForSilence) {
    for (const StreamShape shape : {StreamShape{2, 0, 1}, StreamShape{0, 0, 0}}) {
        MixingRig rig({shape, StreamShape{}});
        Module m = Module::create(K::Mixer, vantel_core::ids::ModuleId{1});
        m.resize_lanes(StreamShape{});
        rig.plug(m, 0, R{0});
        rig.wire_out(m, R{1});
        rig.feed_all(R{0}, [](std::size_t, std::size_t) { return 0.5f; });
        rig.run(m);
        EXPECT_EQ(rig.at(R{1}, 3, 0), 0.5f);
    }
}

}  // namespace
