// The VCA and the pan: their combining CV inputs through the real block loops and pool, their
// per-sample steps, their saved settings, and the VCA's level meter with its view hand-over.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mixing_rig.hpp"
#include "support/alloc_count.hpp"
#include "support/expect_fatal.hpp"
#include "test_cords.hpp"
#include "vantel_dsp/module/pack_dsp.hpp"
#include "vantel_dsp/module/policy_lane.hpp"
#include "vantel_dsp/module/policy_scratch.hpp"
#include "vantel_dsp/modules/mix/pan.hpp"
#include "vantel_dsp/modules/mix/pan_law.hpp"
#include "vantel_dsp/modules/mix/vca.hpp"
#include "vantel_dsp/modules/mix/vca_kernels.hpp"
#include "vantel_dsp/view_event.hpp"

using namespace vantel_dsp;
using modules::Module;
using stream::StreamShape;
using test_support::MixingRig;
using test_support::tick_row;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using K = modules::ModuleDiscriminants;
using R = rail::RailSocket;
using modules::utils::PanLaw;

namespace {

constexpr auto none = std::nullopt;

Module make(K kind) { return Module::create(kind, vantel_core::ids::ModuleId{1}); }

std::function<float(std::size_t, std::size_t)> lanes_of(std::vector<float> v) {
    return [v](std::size_t, std::size_t l) { return v[l % v.size()]; };
}

struct Cv {
    float value;
    float coef;
};

// One block of a VCA or pan: a signal of `signal` shape with per-lane values, CV cords of one
// lane each (or of `cv_shape` with per-lane values), the module at `shape`. Returns the rig.
struct Run {
    MixingRig rig;
    Module m;
    R out;
};

Run run_kind(K kind, StreamShape shape, std::optional<std::pair<StreamShape, std::vector<float>>> signal,
             const std::vector<std::pair<StreamShape, std::vector<float>>>& cvs, const std::vector<float>& coefs,
             std::function<void(Module&)> set = nullptr) {
    std::vector<StreamShape> shapes;
    shapes.push_back(signal ? signal->first : StreamShape{});
    for (const auto& cv : cvs) shapes.push_back(cv.first);
    shapes.push_back(shape);
    Run run{MixingRig(shapes), make(kind), R{static_cast<std::uint32_t>(shapes.size() - 1)}};
    run.m.resize_lanes(shape);
    if (set) set(run.m);
    if (signal) {
        run.rig.feed_all(R{0}, lanes_of(signal->second));
        run.rig.plug(run.m, 0, R{0});
    }
    for (std::size_t i = 0; i < cvs.size(); ++i) {
        const R s{static_cast<std::uint32_t>(i + 1)};
        run.rig.feed_all(s, lanes_of(cvs[i].second));
        run.rig.plug(run.m, 1, s, coefs[i]);
    }
    run.rig.stain(run.out, 7.0f);
    run.rig.wire_out(run.m, run.out);
    run.rig.run(run.m);
    return run;
}

void add_mode(Module& m) { m.set_param(ParamId{1}, ParamValue::U8{1}); }

// What a Pan at `position` makes of one voice's left and right input (the same for a mono one):
// the gains' products, and under the equal-power law of a stereo voice each side's rebalance.
std::pair<float, float> panned(PanLaw law, std::uint8_t spatial, float position, float l, float r) {
    const auto [gl, gr] = modules::utils::pan_gains(law, 0.0f + position);
    if (spatial == 2 && law == PanLaw::EqualPower) return {gl * l + (1.0f - gr) * r, gr * r + (1.0f - gl) * l};
    return {gl * l, gr * r};
}

// Voice `v`'s left and right values at row `r` of the Pan's output (socket 2 unless named), bit for
// bit.
void expect_panned_bits(const MixingRig& rig, std::size_t r, std::size_t v, float want_l, float want_r, R out = R{2}) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(rig.at(out, r, 2 * v)), std::bit_cast<std::uint32_t>(want_l))
        << "row " << r << " voice " << v;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(rig.at(out, r, 2 * v + 1)), std::bit_cast<std::uint32_t>(want_r))
        << "row " << r << " voice " << v;
}

// A signal's value at row r of lane l: a ramp, every fifth value one of NaN, the infinities,
// signed zeros and a subnormal.
float ramp_with_specials(std::size_t r, std::size_t l) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::array<float, 8> specials{0.5f, -0.0f, 0.0f, nan, inf, -inf, 1e-40f, -3.0f};
    return (r + l) % 5 == 0 ? specials[(r + 3 * l) % specials.size()]
                            : 0.125f + static_cast<float>(r * 7 + l) / 1024.0f;
}

// Module `m` with its signal (socket 0) and its CV (socket 1) fed from the two functions of row
// and lane, run for `rows` rows into socket 2, stained first so that a row it leaves unwritten
// shows.
template <class Signal, class Cv>
void run_fed(MixingRig& rig, Module& m, const Signal& signal, const Cv& cv, std::size_t rows) {
    rig.feed_all(R{0}, signal);
    rig.plug(m, 0, R{0});
    rig.feed_all(R{1}, cv);
    rig.plug(m, 1, R{1});
    rig.stain(R{2}, 7.0f);
    rig.wire_out(m, R{2});
    rig.run(m, vantel_test_support::kDt, rows);
}

// A Pan under `law` over `voices` voices of `spatial` channels, its signal and its CV of
// `cv_lanes` lanes fed from the two functions of row and lane, run for `rows` rows into an output
// stained first: every row of every voice holds its own row's products bit for bit.
template <class Signal, class Position>
void expect_every_row_panned(PanLaw law, std::uint8_t spatial, std::uint16_t voices, std::uint16_t cv_lanes,
                             std::size_t rows, const Signal& value, const Position& position) {
    MixingRig rig({{spatial, voices, 1}, {1, cv_lanes, 1}, {2, voices, 1}});
    Module pan = make(K::Pan);
    pan.resize_lanes({2, voices, 1});
    pan.set_param(ParamId{1}, ParamValue::U8{static_cast<std::uint8_t>(law)});
    run_fed(rig, pan, value, position, rows);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t v = 0; v < voices; ++v) {
            const float l = value(r, v * spatial);
            const float rr = spatial == 2 ? value(r, v * 2 + 1) : l;
            const auto [want_l, want_r] = panned(law, spatial, position(r, v % cv_lanes), l, rr);
            expect_panned_bits(rig, r, v, want_l, want_r);
        }
}

// A VCA at `gain` over lanes of `shape`, run as `run_fed` runs it.
template <class Signal, class Cv>
void run_vca(MixingRig& rig, StreamShape shape, float gain, const Signal& signal, const Cv& cv, std::size_t rows) {
    Module m = make(K::Vca);
    m.resize_lanes(shape);
    m.set_param(ParamId{0}, ParamValue::F32{gain});
    run_fed(rig, m, signal, cv, rows);
}

}  // namespace

TEST(Vca, CombinesItsCvCordsAsItsSettingSays) {
    using Sources = std::vector<std::pair<StreamShape, std::vector<float>>>;
    struct Case {
        const char* what;
        bool add;
        Sources cvs;
        std::vector<float> coefs;
        float factor;
    };
    const StreamShape mono{1, 1, 1};
    const Case cases[] = {
        {"no CV, multiplying", false, {}, {}, 1.0f},
        {"no CV, adding", true, {}, {}, 1.0f},
        {"two halves multiply to a quarter", false, {{mono, {0.5f}}, {mono, {0.5f}}}, {1.0f, 1.0f}, 0.25f},
        {"two halves add to one", true, {{mono, {0.5f}}, {mono, {0.5f}}}, {1.0f, 1.0f}, 1.0f},
        {"a zero at half depth lets half through", false, {{mono, {0.0f}}}, {0.5f}, 0.5f},
        {"one cord at unity is read as it is", false, {{mono, {0.375f}}}, {1.0f}, 0.375f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto run = run_kind(K::Vca, mono, std::pair{mono, std::vector<float>{0.8f}}, c.cvs, c.coefs, [&](Module& m) {
            m.set_param(ParamId{0}, ParamValue::F32{0.5f});
            if (c.add) add_mode(m);
        });
        ASSERT_EQ(run.rig.live(run.out), 1u);
        for (std::size_t r = 0; r < run.rig.frames(); ++r) ASSERT_EQ(run.rig.at(run.out, r, 0), 0.8f * c.factor * 0.5f);
    }

    // A CV without a signal writes nothing.
    auto deaf = run_kind(K::Vca, mono, std::nullopt, {{mono, {0.5f}}}, {1.0f});
    EXPECT_EQ(deaf.rig.live(deaf.out), 0u);
}

TEST(Vca, CvLanesFollowTheVoicesOfTheSignal) {
    struct Case {
        const char* what;
        StreamShape signal, cv;
        std::vector<std::size_t> cv_lane;  // per output lane
    };
    const Case cases[] = {
        {"a stereo voice's two channels share a CV lane", {2, 3, 1}, {1, 3, 1}, {0, 0, 1, 1, 2, 2}},
        {"fewer CV lanes than voices wrap", {1, 4, 1}, {1, 2, 1}, {0, 1, 0, 1}},
        {"a one-lane CV serves every lane", {2, 2, 1}, {1, 1, 1}, {0, 0, 0, 0}},
        {"stereo voices wrap over fewer CV lanes", {2, 3, 1}, {1, 2, 1}, {0, 0, 1, 1, 0, 0}},
        {"three-channel voices share a CV lane each", {3, 2, 1}, {1, 3, 1}, {0, 0, 0, 1, 1, 1}},
        {"CV lanes past the voices are left unread", {2, 2, 1}, {1, 5, 1}, {0, 0, 1, 1}},
    };
    const std::vector<float> signal{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    const std::vector<float> cv{0.5f, 0.25f, 2.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Alone the CV cord is read in place; beside a one-lane cord of 1.0 the cords are multiplied.
        for (const bool combined : {false, true}) {
            std::vector<std::pair<StreamShape, std::vector<float>>> cvs{{c.cv, cv}};
            std::vector<float> coefs{1.0f};
            if (combined) {
                cvs.push_back({StreamShape{}, {1.0f}});
                coefs.push_back(1.0f);
            }
            auto run = run_kind(K::Vca, c.signal, std::pair{c.signal, signal}, cvs, coefs);
            ASSERT_EQ(run.rig.live(run.out), c.signal.lanes());
            for (std::size_t k = 0; k < c.cv_lane.size(); ++k)
                EXPECT_EQ(run.rig.at(run.out, 3, k), signal[k] * cv[c.cv_lane[k]])
                    << k << (combined ? " combined" : "");
        }
    }
}

// Stereo voices sharing a CV lane each take, in every row, their signal times that row's CV
// times the gain bit for bit (a gain of 1.0 as any other), for a block of any length (whatever is left past the rows
// walked four or two at a time, in rows of their own) and for voices few enough to be walked down their rows as for
// more.
TEST(Vca, StereoVoicesTakeTheirRowsCvOverAnyBlockLength) {
    const auto signal = [](std::size_t r, std::size_t l) {
        return 0.3f + 0.017f * static_cast<float>(r) - 0.11f * static_cast<float>(l);
    };
    const auto cv = [](std::size_t r, std::size_t l) { return 0.9f - 0.013f * static_cast<float>(r + 5 * l); };
    for (const float gain : {0.7f, 1.0f})
        for (const std::uint16_t voices : {1, 2, 3, 9, 16, 17})
            for (const std::size_t rows : {1, 2, 3, 4, 5, 6, 7, 63, 64}) {
                SCOPED_TRACE(testing::Message() << "gain " << gain << ", " << voices << " voices, " << rows << " rows");
                const StreamShape stereo{2, voices, 1};
                MixingRig rig({stereo, StreamShape{1, voices, 1}, stereo});
                run_vca(rig, stereo, gain, signal, cv, rows);
                for (std::size_t r = 0; r < rows; ++r)
                    for (std::size_t l = 0; l < stereo.lanes(); ++l)
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(rig.at(R{2}, r, l)),
                                  std::bit_cast<std::uint32_t>(signal(r, l) * cv(r, l / 2) * gain))
                            << "row " << r << " lane " << l;
            }
}

// A one-lane CV whose repeat record says every row repeats the first is read once for the
// block; each value is still the signal times the CV times the gain in that order, bit for bit,
// NaN and signed zeros included, whichever way the block's lanes are walked. A record that
// starts later leaves the CV's moving rows their own values.
TEST(Vca, AOneLaneCvThatRepeatsItsFirstRowScalesEveryRowAsTheRowsLoopDoes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> edge{0.3f, -0.0f, nan, 0.0f, -1.7f, 1e-30f, 3.0f};
    const auto signal = [&](std::size_t r, std::size_t l) {
        return (r + l) % 5 == 0 ? edge[(r + 3 * l) % edge.size()]
                                : 0.21f + 0.013f * static_cast<float>(r) - 0.07f * static_cast<float>(l);
    };
    struct Case {
        const char* what;
        StreamShape shape;
        std::uint16_t repeats_from;
    };
    const Case cases[] = {
        {"a stereo pair, its rows end to end", {2, 1, 1}, 1},   {"one mono lane", {1, 1, 1}, 0},
        {"stereo voices walked down their rows", {2, 2, 1}, 1}, {"many mono lanes walked row by row", {1, 9, 1}, 1},
        {"a CV that moves before its record", {2, 1, 1}, 3},    {"a CV without a record", {2, 3, 1}, 0xFFFF},
    };
    for (const Case& c : cases)
        for (const float held : {0.55f, -0.0f, nan, 2.0f})
            for (const float gain : {0.7f, 1.0f})
                for (const std::size_t rows : {1, 5, 64}) {
                    SCOPED_TRACE(testing::Message()
                                 << c.what << ", CV " << held << ", gain " << gain << ", " << rows << " rows");
                    // Rows before the record move; from it on each repeats the one before.
                    const auto cv = [&](std::size_t r) {
                        return r + 1 < c.repeats_from ? 0.25f + 0.1f * static_cast<float>(r) : held;
                    };
                    MixingRig rig({c.shape, StreamShape{1, 1, 1}, c.shape});
                    Module m = make(K::Vca);
                    m.resize_lanes(c.shape);
                    m.set_param(ParamId{0}, ParamValue::F32{gain});
                    rig.feed_all(R{0}, signal);
                    rig.plug(m, 0, R{0});
                    auto block = rig.pool.write(R{1});
                    for (std::size_t r = 0; r < rig.frames(); ++r) block[r] = cv(r);
                    rig.pool.publish_socket(R{1}, 1, 1, stream::ALL_VOICES, c.repeats_from);
                    rig.plug(m, 1, R{1});
                    rig.stain(R{2}, 7.0f);
                    rig.wire_out(m, R{2});
                    rig.run(m, vantel_test_support::kDt, rows);
                    for (std::size_t r = 0; r < rows; ++r)
                        for (std::size_t l = 0; l < c.shape.lanes(); ++l)
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(rig.at(R{2}, r, l)),
                                      std::bit_cast<std::uint32_t>(signal(r, l) * cv(r) * gain))
                                << "row " << r << " lane " << l;
                }
}

// Every layout of signal and CV, at a gain of 1.0 as at any other: each value is the signal
// times its CV lane times the gain, in that order, bit for bit, NaN, infinities, signed zeros and
// subnormals among the values, over blocks shorter than a whole one, for one lane and many.
TEST(Vca, EveryLayoutScalesItsValuesAsTheRowLoopDoesAtAnyGain) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> edge{nan, -0.0f, 0.0f, inf, -inf, 1e-40f, -3.0f, 1.0f};
    const auto signal = [&](std::size_t r, std::size_t l) {
        return (r + 2 * l) % 3 == 0 ? edge[(r + l) % edge.size()]
                                    : 0.31f - 0.019f * static_cast<float>(r) + 0.05f * static_cast<float>(l);
    };
    const auto cv = [&](std::size_t r, std::size_t l) {
        return (2 * r + l) % 5 == 0 ? edge[(3 * r + l) % edge.size()] : 0.93f - 0.011f * static_cast<float>(r + 3 * l);
    };
    struct Case {
        const char* what;
        StreamShape signal, cv;
    };
    const Case cases[] = {
        {"one mono lane, one CV lane", {1, 1, 1}, {1, 1, 1}},
        {"stereo voices over one CV lane", {2, 3, 1}, {1, 1, 1}},
        {"mono voices, a CV lane each, walked down their rows", {1, 3, 1}, {1, 3, 1}},
        {"mono voices, a CV lane each, walked row by row", {1, 9, 1}, {1, 9, 1}},
        {"one stereo voice", {2, 1, 1}, {1, 1, 1}},
        {"stereo voices, a CV lane each, walked down their rows", {2, 5, 1}, {1, 5, 1}},
        {"stereo voices, a CV lane each, walked row by row", {2, 17, 1}, {1, 17, 1}},
        {"stereo voices wrapping over fewer CV lanes", {2, 3, 1}, {1, 2, 1}},
        {"stereo voices past 64, a CV lane each", {2, 70, 1}, {1, 70, 1}},
        {"128 stereo voices, a CV lane each", {2, 128, 1}, {1, 128, 1}},
        {"stereo voices past 128, a CV lane each", {2, 130, 1}, {1, 130, 1}},
    };
    // The four-voice walks' SSE2 encoding, and their AVX one where the processor has it.
    for (const bool avx : {false, true})
        for (const Case& c : cases)
            for (const float gain : {1.0f, 0.7f, 0.0f})
                for (const std::size_t rows : {1, 3, 5, 63, 64}) {
                    if (modules::vca::take_avx_kernels(avx) != avx) continue;
                    SCOPED_TRACE(avx ? "AVX" : "SSE2");
                    SCOPED_TRACE(testing::Message() << c.what << ", gain " << gain << ", " << rows << " rows");
                    MixingRig rig({c.signal, c.cv, c.signal});
                    run_vca(rig, c.signal, gain, signal, cv, rows);
                    const std::size_t spatial = c.signal.spatial;
                    const std::size_t cv_lanes = c.cv.lanes();
                    for (std::size_t r = 0; r < rows; ++r)
                        for (std::size_t l = 0; l < c.signal.lanes(); ++l)
                            ASSERT_EQ(
                                std::bit_cast<std::uint32_t>(rig.at(R{2}, r, l)),
                                std::bit_cast<std::uint32_t>(signal(r, l) * cv(r, (l / spatial) % cv_lanes) * gain))
                                << "row " << r << " lane " << l;
                }
    modules::vca::take_avx_kernels(true);
}

// A CV of a lane per voice whose rows repeat from a record, read in place from one cord or
// combined from two (the combined record is the later of theirs): each value is still the
// signal times its CV lane times the gain, bit for bit, NaN and signed zeros among the CV's
// values, whether the voices are walked down their rows or row by row, over blocks shorter than
// the record and longer.
TEST(Vca, ACvThatRepeatsFromItsRecordScalesEveryRowAsTheRowLoopDoes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> edge{nan, -0.0f, 0.0f, 1e-40f, 0.6f, 1.0f};
    const auto signal = [&](std::size_t r, std::size_t l) {
        return (r + 2 * l) % 7 == 0 ? edge[(r + l) % edge.size()]
                                    : 0.27f - 0.015f * static_cast<float>(r) + 0.04f * static_cast<float>(l);
    };
    struct Case {
        const char* what;
        StreamShape signal;
        std::vector<std::uint16_t> records;  // one per cord; 0xFFFF: none
        // Voices the signal publishes silent (+0); the CV then stays within [+0, 1], so that the
        // product is left uncombined for them.
        module::io::VoiceMask quiet = 0;
        // Each cord's coefficient (1.0 where none is given).
        std::vector<float> coefs = {};
        // `quiet` of the voices from 64 on.
        module::io::VoiceMask quiet_high = 0;
        // Bit k: cord k has one lane, its value every voice's.
        unsigned one_lane = 0;
    };
    const auto narrow = [](const Case& c, std::size_t k) { return ((c.one_lane >> k) & 1) != 0; };
    // Cord k's lane v at row r: row min(r, record - 1)'s value.
    const auto cord = [&](const Case& c, std::size_t k, std::size_t record, std::size_t r, std::size_t v) {
        if (narrow(c, k)) v = 0;
        const std::size_t at = std::min(r, record - 1);
        if ((c.quiet | c.quiet_high) != 0)
            return 0.95f - 0.004f * static_cast<float>(at) - 0.01f * static_cast<float>(v % 32) -
                   0.1f * static_cast<float>(k);
        return (at + v + k) % 5 == 0 ? edge[(at + 2 * v + k) % edge.size()]
                                     : 0.95f - 0.012f * static_cast<float>(at + 3 * v) - 0.1f * static_cast<float>(k);
    };
    const Case cases[] = {
        {"stereo voices down their rows, one cord standing", {2, 5, 1}, {1}},
        {"stereo voices down their rows, one cord moving to row 3", {2, 5, 1}, {4}},
        {"stereo voices down their rows, two cords", {2, 3, 1}, {2, 40}},
        {"stereo voices down their rows, a cord without a record", {2, 3, 1}, {1, 0xFFFF}},
        {"stereo voices row by row, two cords", {2, 17, 1}, {1, 7}},
        {"mono voices down their rows, two cords", {1, 3, 1}, {5, 1}},
        {"mono voices down their rows, one cord", {1, 2, 1}, {63}},
        {"mono voices row by row, one cord standing", {1, 9, 1}, {1}},
        {"stereo voices, some silent, two cords", {2, 5, 1}, {3, 1}, 0b10110},
        {"mono voices, some silent, two cords", {1, 4, 1}, {1, 9}, 0b0101},
        // One cord moving after standing ones: the block multiplies its factor in as it scales
        // the signal, the standing ones' product before it.
        {"stereo voices, some silent, a standing cord, then one moving", {2, 5, 1}, {1, 9}, 0b10110},
        {"stereo voices, some silent, two standing cords, then one to the last row",
         {2, 5, 1},
         {1, 1, 0xFFFF},
         0b01101},
        {"stereo voices, some silent, a cord moving below 0 after one standing",
         {2, 6, 1},
         {1, 40},
         0b110101,
         {0.6f, -0.75f}},
        {"stereo voices, some silent, a lone cord moving at a coefficient", {2, 3, 1}, {23}, 0b010, {0.5f}},
        {"stereo voices, some silent, one moving, then standing cords",
         {2, 5, 1},
         {7, 1, 1},
         0b00110,
         {1.0f, 0.0f, 0.3f}},
        // A standing factor other than 1.0 after the moving one: multiplied into the moving
        // product row by row, after the lead's multiplication; two such are multiplied in one
        // after the other by the combination.
        {"stereo voices, some silent, one moving, then a standing cord", {2, 5, 1}, {9, 1}, 0b10010, {1.0f, 0.6f}},
        {"stereo voices, some silent, a standing cord, one moving below 0, then a standing cord below 0",
         {2, 6, 1},
         {1, 30, 1},
         0b100100,
         {0.8f, -0.75f, -0.5f}},
        {"stereo voices, some silent, one moving to the last row, then a standing cord",
         {2, 4, 1},
         {0xFFFF, 1},
         0b0100,
         {0.9f, 0.45f}},
        {"stereo voices, some silent, one moving, then two standing cords",
         {2, 5, 1},
         {7, 1, 1},
         0b00110,
         {1.0f, 0.5f, 0.3f}},
        // The standing reading's leads and trails, taken four neighbouring lanes at a time where a
        // VCA of many voices sounds neighbouring ones, and a voice at a time past the cords' last
        // whole four of lanes: each way alone, and both in one block.
        {"many stereo voices in runs, some silent, one moving, then two standing cords",
         {2, 40, 1},
         {7, 1, 1},
         ~((0b11ull << 5) | (0b111ull << 20)),
         {1.0f, 0.7f, 0.3f}},
        {"many stereo voices in runs, some silent, a standing one-lane cord, one moving, then a standing cord",
         {2, 40, 1},
         {1, 9, 1},
         ~((0b11ull << 5) | (0b1011ull << 20)),
         {0.7f, 1.0f, 0.6f},
         0,
         0b001},
        {"many stereo voices, the sounding pair past the last four, one moving, then two standing cords",
         {2, 38, 1},
         {7, 1, 1},
         ~(0b11ull << 36),
         {1.0f, 0.7f, 0.3f}},
        {"many stereo voices, a run and a pair past the last four, a standing cord, one moving, then a standing "
         "cord",
         {2, 38, 1},
         {1, 9, 1},
         ~((0b1101ull << 8) | (0b11ull << 36)),
         {0.8f, 1.0f, 0.6f}},
        {"many mono voices in runs and one past the last four, some silent, standing cords",
         {1, 38, 1},
         {1, 1, 1},
         ~((0b111ull << 4) | (1ull << 37)),
         {0.8f, 0.6f, 1.0f},
         0,
         0b010},
        // A voice alone, in a VCA of few voices: two standing factors after the moving one, and a
        // lead and a trail.
        {"stereo voices, one sounding, one moving, then two standing cords",
         {2, 5, 1},
         {7, 1, 1},
         0b01111,
         {1.0f, 0.7f, 0.3f}},
        {"stereo voices, one sounding, a standing cord, one moving, then a standing cord",
         {2, 5, 1},
         {1, 9, 1},
         0b01111,
         {0.8f, 1.0f, 0.6f}},
        // Two moving cords: the block multiplies both factors in, the first's and then the
        // second's, each standing at its last moving row's from there on; a standing factor other
        // than 1.0 after the first, a coefficient below 0 or a third moving cord go to the
        // combination.
        {"stereo voices, some silent, two moving cords", {2, 5, 1}, {9, 30}, 0b10110},
        {"stereo voices, some silent, two moving cords, the second stopping first", {2, 5, 1}, {30, 9}, 0b01001},
        {"stereo voices, some silent, two moving cords stopping at one row", {2, 4, 1}, {6, 6}, 0b0010},
        {"stereo voices, some silent, a standing cord, then two moving at coefficients",
         {2, 6, 1},
         {1, 12, 0xFFFF},
         0b100110,
         {0.8f, 0.5f, 0.7f}},
        {"stereo voices, some silent, two moving cords with one standing at 1.0 between",
         {2, 5, 1},
         {7, 1, 20},
         0b00110,
         {1.0f, 0.0f, 1.0f}},
        {"stereo voices, some silent, two moving cords, then a standing cord",
         {2, 5, 1},
         {9, 20, 1},
         0b10010,
         {1.0f, 1.0f, 0.6f}},
        {"many stereo voices in pairs apart, some silent, two moving cords, then a standing cord",
         {2, 40, 1},
         {9, 20, 1},
         ~((0b11ull << 5) | (0b11ull << 30)),
         {1.0f, 1.0f, 0.6f}},
        {"many stereo voices, the sounding pair past the last four, two moving cords, then a standing cord",
         {2, 38, 1},
         {9, 20, 1},
         ~(0b11ull << 36),
         {1.0f, 1.0f, 0.6f}},
        {"stereo voices, one sounding, two moving cords, then a standing cord",
         {2, 5, 1},
         {9, 20, 1},
         0b01111,
         {1.0f, 1.0f, 0.6f}},
        {"stereo voices, some silent, two moving cords, the second below 0",
         {2, 5, 1},
         {9, 20},
         0b10010,
         {1.0f, -0.5f}},
        {"stereo voices, some silent, three moving cords", {2, 5, 1}, {5, 9, 20}, 0b00110},
        // Past 64 voices, both mask words: standing cords, and one moving after a standing one.
        {"stereo voices past 64, some silent, standing cords",
         {2, 70, 1},
         {1, 1},
         ~((1ull << 3) | (1ull << 40)),
         {0.8f, 1.0f},
         0b101101},
        {"stereo voices past 64, some silent, a standing cord, then one moving",
         {2, 70, 1},
         {1, 30},
         ~((1ull << 3) | (1ull << 40)),
         {},
         0b101101},
        {"stereo voices past 64, some silent, a standing cord, then two moving",
         {2, 70, 1},
         {1, 30, 12},
         ~((1ull << 3) | (1ull << 40)),
         {0.8f, 1.0f, 0.9f},
         0b101101},
        {"stereo voices past 64, some silent, a standing cord, one moving, then a standing cord",
         {2, 70, 1},
         {1, 30, 1},
         ~((1ull << 3) | (1ull << 40)),
         {0.8f, 1.0f, 0.7f},
         0b101101},
        // Sounding voices in runs of neighbours (of five, two and three), which one moving cord's
        // walk takes across their rows four or two at a time: with a standing lead, with a trail,
        // at coefficients, and past 64 voices (a run of four ending at voice 63, one from 64).
        {"stereo voices in runs, some silent, a standing cord, then one moving", {2, 12, 1}, {1, 30}, 0b000100100000},
        {"stereo voices in runs, some silent, one moving, then a standing cord",
         {2, 12, 1},
         {9, 1},
         0b000100100000,
         {1.0f, 0.6f}},
        {"stereo voices in runs past 64, some silent, a standing cord, then one moving at a coefficient",
         {2, 70, 1},
         {1, 40},
         ~((0xFull << 60) | (0b11ull << 20) | (0b111ull << 30)),
         {0.8f, 0.5f},
         ~0b101111ull},
        // Two moving cords over runs of neighbours: the rows both move, then those only the
        // first or only the second moves, and the rest, each group's as each voice's own.
        {"stereo voices in runs, some silent, two moving cords", {2, 12, 1}, {9, 30}, 0b000100100000},
        {"stereo voices in runs, some silent, two moving cords, the second stopping first",
         {2, 12, 1},
         {30, 9},
         0b000100100000,
         {0.8f, 0.5f}},
        {"stereo voices in runs past 64, some silent, two moving cords",
         {2, 70, 1},
         {12, 40},
         ~((0xFull << 60) | (0b11ull << 20) | (0b111ull << 30)),
         {1.0f, 0.7f},
         ~0b101111ull},
        // One-lane cords beside a cord of a lane for each voice: a standing one-lane cord's
        // factor is every voice's, before the moving one, after it, or between two moving ones.
        {"stereo voices, some silent, a standing one-lane cord, then one moving",
         {2, 5, 1},
         {1, 9},
         0b10110,
         {0.7f, 1.0f},
         0,
         0b01},
        {"stereo voices, some silent, one moving, then a standing one-lane cord",
         {2, 5, 1},
         {9, 1},
         0b10010,
         {1.0f, 0.6f},
         0,
         0b10},
        {"stereo voices, some silent, a standing one-lane cord, a standing cord, then one moving",
         {2, 5, 1},
         {1, 1, 9},
         0b00100,
         {0.7f, 0.8f, 1.0f},
         0,
         0b001},
        {"stereo voices, some silent, a standing cord, a standing one-lane cord, one moving, then a standing cord",
         {2, 5, 1},
         {1, 1, 9, 1},
         0b00100,
         {0.8f, 0.7f, 1.0f, 0.6f},
         0,
         0b0010},
        {"stereo voices, some silent, two moving cords with a one-lane one standing at 1.0 between",
         {2, 5, 1},
         {7, 1, 20},
         0b00110,
         {1.0f, 0.0f, 1.0f},
         0,
         0b010},
        {"stereo voices, some silent, a standing one-lane cord, two moving, then a standing one-lane cord",
         {2, 5, 1},
         {1, 9, 20, 1},
         0b10010,
         {0.7f, 1.0f, 1.0f, 0.6f},
         0,
         0b1001},
        {"stereo voices past 64, some silent, a standing one-lane cord, one moving, then a standing one-lane cord",
         {2, 70, 1},
         {1, 30, 1},
         ~((1ull << 3) | (1ull << 40)),
         {0.8f, 1.0f, 0.7f},
         0b101101,
         0b101},
        {"stereo voices past 64, some silent, a standing one-lane cord, then two moving",
         {2, 70, 1},
         {1, 30, 12},
         ~((1ull << 3) | (1ull << 40)),
         {0.8f, 1.0f, 0.9f},
         0b101101,
         0b001},
    };
    // The four-voice walks' SSE2 encoding, and their AVX one where the processor has it.
    for (const bool avx : {false, true})
        for (const Case& c : cases)
            for (const float gain : {1.0f, 0.7f})
                for (const std::size_t rows : {1, 3, 5, 63, 64}) {
                    if (modules::vca::take_avx_kernels(avx) != avx) continue;
                    SCOPED_TRACE(avx ? "AVX" : "SSE2");
                    SCOPED_TRACE(testing::Message() << c.what << ", gain " << gain << ", " << rows << " rows");
                    const std::size_t voices = c.signal.voices;
                    const StreamShape cv_shape{1, c.signal.voices, 1};
                    std::vector<StreamShape> shapes{c.signal};
                    for (std::size_t k = 0; k < c.records.size(); ++k)
                        shapes.push_back(narrow(c, k) ? StreamShape{1, 1, 1} : cv_shape);
                    shapes.push_back(c.signal);
                    MixingRig rig(shapes);
                    const R out{static_cast<std::uint32_t>(shapes.size() - 1)};
                    Module m = make(K::Vca);
                    m.resize_lanes(c.signal);
                    m.set_param(ParamId{0}, ParamValue::F32{gain});
                    // A silent voice's lanes hold +0.
                    const auto voiced = [&](std::size_t r, std::size_t l) {
                        const std::size_t v = l / c.signal.spatial;
                        return (((v < 64 ? c.quiet >> v : c.quiet_high >> (v - 64)) & 1) != 0) ? 0.0f : signal(r, l);
                    };
                    {
                        auto block = rig.pool.write(R{0});
                        const std::size_t lanes = c.signal.lanes();
                        for (std::size_t r = 0; r < rig.frames(); ++r)
                            for (std::size_t l = 0; l < lanes; ++l) block[r * lanes + l] = voiced(r, l);
                        rig.pool.publish_socket(R{0}, static_cast<std::uint16_t>(lanes), lanes, ~c.quiet, 0xFFFF,
                                                ~c.quiet_high);
                    }
                    rig.plug(m, 0, R{0});
                    for (std::size_t k = 0; k < c.records.size(); ++k) {
                        const R s{static_cast<std::uint32_t>(k + 1)};
                        auto block = rig.pool.write(s);
                        const std::size_t record = std::min<std::size_t>(c.records[k], rig.frames());
                        const std::size_t lanes = narrow(c, k) ? 1 : voices;
                        for (std::size_t r = 0; r < rig.frames(); ++r)
                            for (std::size_t v = 0; v < lanes; ++v) block[r * lanes + v] = cord(c, k, record, r, v);
                        rig.pool.publish_socket(s, static_cast<std::uint16_t>(lanes), lanes, stream::ALL_VOICES,
                                                c.records[k]);
                        rig.plug(m, 1, s, k < c.coefs.size() ? c.coefs[k] : 1.0f);
                    }
                    rig.stain(out, 7.0f);
                    rig.wire_out(m, out);
                    rig.run(m, vantel_test_support::kDt, rows);
                    for (std::size_t r = 0; r < rows; ++r)
                        for (std::size_t l = 0; l < c.signal.lanes(); ++l) {
                            const std::size_t v = l / c.signal.spatial;
                            // A lone cord at 1.0 is read as it is; two are multiplied as factors.
                            const auto value = [&](std::size_t k) {
                                return cord(c, k, std::min<std::size_t>(c.records[k], rig.frames()), r, v);
                            };
                            const auto coef = [&](std::size_t k) { return k < c.coefs.size() ? c.coefs[k] : 1.0f; };
                            float cv = value(0);
                            if (c.records.size() > 1 || coef(0) != 1.0f) {
                                cv = 1.0f;
                                for (std::size_t k = 0; k < c.records.size(); ++k)
                                    cv = module::policy_lane::fold(cv, value(k), coef(k), true);
                            }
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(rig.at(out, r, l)),
                                      std::bit_cast<std::uint32_t>(voiced(r, l) * cv * gain))
                                << "row " << r << " lane " << l;
                        }
                }
    modules::vca::take_avx_kernels(true);
}

// The CV lanes a block reads for their values: the sounding voices' alone, and only where each
// voice has a CV lane of its own and its lanes are the signal's and the module's voice alike.
TEST(Vca, CombinedVoicesAreTheSoundingOnesOnlyWhereEachVoiceHasItsOwnCvLane) {
    using module::io::ALL_VOICES;
    using module::io::VoiceMask;
    constexpr VoiceMask sounding = 0b0101;
    struct Case {
        const char* what;
        StreamShape signal;
        StreamShape shape;
        std::size_t lanes;     // the signal's lanes, and the block's
        std::size_t capacity;  // the module's lane capacity
        std::size_t width;     // the CV's lanes
        VoiceMask want;
    };
    const std::array<Case, 12> cases{{
        {"stereo voices, a CV lane each", {2, 4, 1}, {2, 4, 1}, 8, 8, 4, sounding | ~VoiceMask{0b1111}},
        {"mono voices, a CV lane each", {1, 4, 1}, {1, 4, 1}, 4, 4, 4, sounding | ~VoiceMask{0b1111}},
        {"a zero channel count is one", {0, 4, 1}, {1, 4, 1}, 4, 4, 4, sounding | ~VoiceMask{0b1111}},
        {"the capacity bounds the voices", {2, 4, 1}, {2, 2, 1}, 8, 4, 2, sounding | ~VoiceMask{0b11}},
        {"more CV lanes than voices", {2, 2, 1}, {2, 2, 1}, 4, 4, 8, sounding | ~VoiceMask{0b11}},
        {"stereo voices wrap over the CV", {2, 4, 1}, {2, 4, 1}, 8, 8, 2, ALL_VOICES},
        {"mono voices wrap over the CV", {1, 4, 1}, {1, 4, 1}, 4, 4, 3, ALL_VOICES},
        {"one CV lane for every voice", {2, 4, 1}, {2, 4, 1}, 8, 8, 1, ALL_VOICES},
        {"half a stereo voice", {2, 4, 1}, {2, 4, 1}, 7, 8, 4, ALL_VOICES},
        {"a signal of unison copies", {1, 2, 2}, {1, 2, 2}, 4, 4, 4, ALL_VOICES},
        {"three channels a voice", {3, 2, 1}, {3, 2, 1}, 6, 6, 4, ALL_VOICES},
        {"a module of unison copies", {2, 4, 1}, {2, 2, 2}, 8, 8, 4, ALL_VOICES},
    }};
    modules::vca::Vca vca;
    for (const Case& c : cases) {
        const auto ask = [&](std::size_t input) {
            return module::policy_lane::CombineAsk{.input = input,
                                                   .lanes = c.lanes,
                                                   .capacity = c.capacity,
                                                   .shape = c.shape,
                                                   .width = c.width,
                                                   .first_lanes = c.lanes,
                                                   .first_shape = c.signal,
                                                   .first_sounding = sounding};
        };
        EXPECT_EQ(vca.combined_voices(ask(1)), c.want) << c.what;
        // The signal's voices, and a CV whose cords add, are combined whole.
        EXPECT_EQ(vca.combined_voices(ask(0)), ALL_VOICES) << c.what;
    }
    vca.state.combine = modules::vca::CvCombine::Add;
    EXPECT_EQ(vca.combined_voices({.input = 1,
                                   .lanes = 8,
                                   .capacity = 8,
                                   .shape = {2, 4, 1},
                                   .width = 4,
                                   .first_lanes = 8,
                                   .first_shape = {2, 4, 1},
                                   .first_sounding = sounding}),
              ALL_VOICES);
}

namespace {

// The VCA as the block loops run it, the post-block blocks it is handed kept, whether it told
// the block quiet before its CV was combined and whether it then asked for none of the CV's lanes
// (its cords' standing product worked out already).
struct HandedVca : modules::vca::Vca {
    // A block's bits, so that a NaN it holds compares as itself.
    struct Handed {
        std::vector<std::uint32_t> block;
        std::uint64_t live;
        bool operator==(const Handed&) const = default;
    };
    std::vector<Handed> handed;
    mutable bool told_quiet = false;
    mutable bool asked_none = false;

    void post_block(std::span<const float> block, std::uint64_t live) {
        Handed h{{}, live};
        for (const float x : block) h.block.push_back(std::bit_cast<std::uint32_t>(x));
        handed.push_back(std::move(h));
    }
    std::optional<module::QuietBlock> quiet_block(const module::GatheredInputs<2>& in) const {
        std::optional<module::QuietBlock> quiet = Vca::quiet_block(in);
        told_quiet = quiet.has_value();
        return quiet;
    }
    module::io::VoiceMask combined_voices(const module::policy_lane::CombineAsk& ask) const {
        const module::io::VoiceMask wanted = Vca::combined_voices(ask);
        if (ask.input == 1) asked_none = wanted == 0;
        return wanted;
    }
};
// Its twin that runs every block through its whole-block reading.
struct WholeVca : HandedVca {
    void quiet_block() const = delete;
};

// One CV cord: its shape, its value at each row and lane, its coefficient, the writer's repeat
// record and range promise.
struct QuietCvCord {
    StreamShape shape;
    std::function<float(std::size_t, std::size_t)> value;
    float coef = 1.0f;
    std::uint16_t repeats_from = 0xFFFF;
    bool within_unit = false;
    bool bounded = false;
};

struct QuietCase {
    const char* what;
    StreamShape signal;
    module::io::VoiceMask sounding;  // the signal's published voices; the others hold +0
    std::vector<QuietCvCord> cvs;
    bool quiet;                      // whether the block is told quiet before its CV is combined
    module::io::VoiceMask held = 0;  // the voices the output's block before left something in
    float gain = 1.0f;
    bool add = false;
    std::optional<StreamShape> module_shape{};  // the signal's by default
    std::size_t signal_cords = 1;               // two: the signal's socket summed at half each
    bool standing = false;  // whether its CV cords' standing product is worked out before they are combined
};

// What one block of a VCA left: the output socket's samples and records, and what its meter was
// handed.
struct QuietRun {
    std::vector<std::uint32_t> samples;
    std::uint32_t live = 0;
    bool within_unit = false;
    module::io::VoiceMask sounding = 0;
    std::size_t repeats_from = 0;
    module::io::VoiceMask held = 0;
    std::vector<HandedVca::Handed> handed;
    bool told_quiet = false;
    bool asked_none = false;
};

// One block of a combining kind `P` made by `setup`, over the case's signal and CV cords.
template <class P, class Setup>
QuietRun run_quiet_block(const QuietCase& c, std::size_t rows, Setup&& setup) {
    const StreamShape shape = c.module_shape.value_or(c.signal);
    std::vector<StreamShape> shapes{c.signal};
    for (const QuietCvCord& cv : c.cvs) shapes.push_back(cv.shape);
    shapes.push_back(shape);
    MixingRig rig(shapes);
    const R out{static_cast<std::uint32_t>(shapes.size() - 1)};
    const std::size_t spatial = std::max<std::size_t>(c.signal.spatial, 1);
    const auto sounds = [&](std::size_t l) { return ((c.sounding >> (l / spatial)) & 1) != 0; };
    rig.feed_all(R{0}, [&](std::size_t r, std::size_t l) {
        return sounds(l) ? 0.4f - 0.01f * static_cast<float>(r) + 0.03f * static_cast<float>(l) : 0.0f;
    });
    rig.pool.publish_socket(R{0}, static_cast<std::uint16_t>(rig.width(R{0})), rig.width(R{0}), c.sounding);
    for (std::size_t k = 0; k < c.cvs.size(); ++k) {
        const R s{static_cast<std::uint32_t>(k + 1)};
        rig.feed_all(s, c.cvs[k].value);
        const auto lanes = static_cast<std::uint32_t>(rig.width(s));
        const std::uint32_t promise = (c.cvs[k].within_unit ? std::uint32_t{buffer::kLiveWithinUnit} : 0u) |
                                      (c.cvs[k].bounded ? std::uint32_t{buffer::kLiveBounded} : 0u);
        rig.pool.publish_socket_word(s, lanes | promise, lanes, stream::ALL_VOICES, c.cvs[k].repeats_from);
    }
    // The block before left something in the held voices' lanes and +0 in the others.
    const std::size_t out_spatial = std::max<std::size_t>(shape.spatial, 1);
    rig.feed_all(out,
                 [&](std::size_t, std::size_t l) { return ((c.held >> (l / out_spatial)) & 1) != 0 ? 7.0f : 0.0f; });
    rig.pool.publish_socket(out, static_cast<std::uint16_t>(rig.width(out)), rig.width(out), c.held);

    P vca;
    setup(vca);
    std::vector<module::processor::NoLaneState> lanes(shape.lanes());
    test_support::TestCords<2, 1> cords;
    for (std::size_t k = 0; k < c.signal_cords; ++k)
        cords.inputs[0].push_back({R{0}, c.signal_cords == 1 ? 1.0f : 0.5f});
    for (std::size_t k = 0; k < c.cvs.size(); ++k)
        cords.inputs[1].push_back({R{static_cast<std::uint32_t>(k + 1)}, c.cvs[k].coef});
    cords.output_sockets[0] = out;
    const std::uint64_t caps[] = {64, 64};
    auto scratch = module::PolicyScratch::for_input_capacities(buffer::SubBlockPreset::Samples64, caps);
    module::processor::Lend<P, test_support::TestCords<2, 1>> lend{vca, lanes, cords, shape, &scratch};
    module::PackDsp<P, 2, 1>::process_block(lend, rig.pool, rows, vantel_test_support::kDt, {});

    QuietRun run;
    for (const float x : rig.pool.read(out)) run.samples.push_back(std::bit_cast<std::uint32_t>(x));
    run.live = rig.live(out);
    run.within_unit = rig.pool.read_published(out).within_unit;
    run.sounding = rig.pool.read_socket_sounding(out);
    run.repeats_from = rig.pool.read_socket_repeats_from(out);
    run.held = rig.pool.held(out);
    run.handed = vca.handed;
    run.told_quiet = vca.told_quiet;
    run.asked_none = vca.asked_none;
    return run;
}

// A block told quiet and the whole reading's of the same inputs: the same samples and records.
void expect_same_block(const QuietRun& told, const QuietRun& whole) {
    EXPECT_EQ(told.samples, whole.samples);
    EXPECT_EQ(told.live, whole.live);
    EXPECT_EQ(told.within_unit, whole.within_unit);
    EXPECT_EQ(told.sounding, whole.sounding);
    EXPECT_EQ(told.repeats_from, whole.repeats_from);
    EXPECT_EQ(told.held, whole.held);
}

template <class P>
QuietRun run_quiet_case(const QuietCase& c, std::size_t rows) {
    return run_quiet_block<P>(c, rows, [&](P& vca) {
        vca.state.gain = vantel_core::param::ClampedF32::make(c.gain, 0.0f, 1.0f);
        if (c.add) vca.state.combine = modules::vca::CvCombine::Add;
    });
}

}  // namespace

// A block whose signal sounds no voice is told quiet before its CV is combined wherever its
// gathered inputs tell that every voice stays +0; it then writes, publishes and hands its meter
// what the whole-block reading does, bit for bit, and any other block is left to that reading.
TEST(Vca, AQuietBlockIsWhatTheWholeBlockReadingMakesOfIt) {
    const float inf = std::numeric_limits<float>::infinity();
    const auto at = [](float v) { return [v](std::size_t, std::size_t) { return v; }; };
    // A factor within [+0, 1] for each voice's lane.
    const auto fading = [](std::size_t r, std::size_t l) {
        return 0.9f - 0.002f * static_cast<float>(r) - 0.05f * static_cast<float>(l);
    };
    const StreamShape stereo{2, 4, 1};
    const StreamShape mono{1, 3, 1};
    const StreamShape lane_a_voice{1, 4, 1};
    const StreamShape one{1, 1, 1};
    const QuietCvCord fader{lane_a_voice, fading};
    const QuietCvCord promised{lane_a_voice, at(0.5f), 1.0f, 1, true};
    // Every row the first.
    const QuietCvCord standing{
        lane_a_voice, [](std::size_t, std::size_t l) { return 0.8f - 0.15f * static_cast<float>(l); }, 1.0f, 1};
    const std::vector<QuietCase> cases{
        {"stereo voices, two cords multiplied", stereo, 0, {fader, promised}, true},
        {"stereo voices, two cords multiplied, voices to clear", stereo, 0, {fader, promised}, true, 0b1011},
        {"stereo voices, one cord in place, voices to clear", stereo, 0, {fader}, true, 0b0110},
        {"mono voices, one cord in place, a voice to clear", mono, 0, {{mono, fading}}, true, 0b010},
        {"mono voices, two cords, a voice to clear", mono, 0, {{mono, fading}, {mono, at(0.25f)}}, true, 0b100},
        {"no CV", stereo, 0, {}, true, 0b0001},
        {"a one-lane CV in place", stereo, 0, {{one, at(0.7f)}}, true, 0b1000},
        {"a one-lane CV above 1", stereo, 0, {{one, at(3.0f)}}, true, 0b0100},
        {"a CV lane above 1", stereo, 0, {{lane_a_voice, at(2.5f)}}, true, 0b0010},
        {"every cord promised within [+0, 1], one at a negative coefficient",
         stereo,
         0,
         {promised, {lane_a_voice, at(0.75f), -0.5f, 1, true}},
         true,
         0b0110},
        {"at gain 0", stereo, 0, {fader, promised}, true, 0b0101, 0.0f},
        {"at gain 0.5", mono, 0, {{mono, fading}}, true, 0b001, 0.5f},
        {"a module wider than its signal",
         {2, 3, 1},
         0,
         {fader, promised},
         true,
         0b1111,
         1.0f,
         false,
         StreamShape{2, 4, 1}},
        {"the CV's first lane turns negative before its record",
         stereo,
         0,
         {{lane_a_voice, [](std::size_t r, std::size_t l) { return l == 0 && r >= 3 ? -0.5f : 0.5f; }, 1.0f, 6}},
         false,
         0b0001},
        {"the CV's rows past its record are not read",
         stereo,
         0,
         {{lane_a_voice, [](std::size_t r, std::size_t) { return r >= 2 ? -0.5f : 0.5f; }, 1.0f, 2}},
         true,
         0b0011},
        // A moving cord, then a standing one of 0.5: the block multiplies the moving factor and
        // then the standing one into each sounding voice's rows, and asks the combination for no
        // lane.
        {"one voice sounding", stereo, 0b0100, {fader, promised}, false, 0b0101, 1.0f, false, std::nullopt, 1, true},
        // The product must be worked out for these, and the block is the whole reading's.
        {"the first voice sounding", mono, 0b001, {{mono, fading}}, false},
        {"a voice past the first sounding, one cord in place", mono, 0b100, {{mono, fading}}, false, 0b001},
        {"a voice past the first sounding, no CV", stereo, 0b0010, {}, false, 0b0001},
        {"a negative CV lane in place", stereo, 0, {{lane_a_voice, at(-0.5f)}}, false, 0b0001},
        {"an infinite CV lane in place", mono, 0, {{mono, at(inf)}}, false},
        {"a negative one-lane CV", stereo, 0, {{one, at(-0.25f)}}, false, 0b0010},
        {"cords multiplied past 1", stereo, 0, {fader, {lane_a_voice, at(1.5f)}}, false, 0b0001},
        {"a cord multiplied at a coefficient past 1", stereo, 0, {fader, {lane_a_voice, at(0.5f), 3.0f}}, false},
        {"cords promised within [+0, 1], one at a coefficient past 1",
         stereo,
         0,
         {promised, {lane_a_voice, at(0.5f), 3.0f, 1, true}},
         false,
         0b0011},
        {"cords multiplied into a negative product", mono, 0, {{mono, fading}, {mono, at(-0.75f)}}, false, 0b011},
        {"an infinite cord multiplied", mono, 0, {{mono, fading}, {mono, at(inf)}}, false},
        {"a one-lane CV of two cords", stereo, 0, {{one, at(0.5f)}, {one, at(0.5f)}}, false, 0b0001},
        {"cords that add",
         stereo,
         0,
         {{lane_a_voice, at(-0.5f)}, {lane_a_voice, at(0.25f)}},
         false,
         0b0001,
         1.0f,
         true},
        {"fewer CV lanes than voices", stereo, 0, {{StreamShape{1, 2, 1}, at(-0.5f)}}, false, 0b0001},
        {"a signal of two cords", stereo, 0, {fader, promised}, false, 0b0001, 1.0f, false, std::nullopt, 2},
        // Voices that sound under CV cords that all stand: the block reads their product from
        // the cords' first rows, the silent voices' lanes left out as the combination leaves them.
        {"stereo voices sounding, two standing cords",
         stereo,
         0b0101,
         {standing, promised},
         false,
         0b0011,
         1.0f,
         false,
         std::nullopt,
         1,
         true},
        {"stereo voices sounding, standing cords at gain 0.5",
         stereo,
         0b1110,
         {standing, promised},
         false,
         0b0001,
         0.5f,
         false,
         std::nullopt,
         1,
         true},
        {"mono voices sounding, three standing cords, one at 1.0 and one of a lane",
         mono,
         0b011,
         {{mono, at(1.0f), 1.0f, 1}, {mono, standing.value, 1.0f, 1}, {one, at(0.5f), 1.0f, 1}},
         false,
         0b100,
         1.0f,
         false,
         std::nullopt,
         1,
         true},
        {"a standing cord at a negative coefficient",
         stereo,
         0b0010,
         {{lane_a_voice, at(0.25f), -0.5f, 1}, promised},
         false,
         0b0001,
         1.0f,
         false,
         std::nullopt,
         1,
         true},
        // Its range unknown, the combination writes every lane, and the block reads those.
        {"a standing cord past 1 beside a silent voice",
         stereo,
         0b0001,
         {{lane_a_voice, at(1.5f), 1.0f, 1}, promised},
         false,
         0b0110,
         1.0f,
         false,
         std::nullopt,
         1,
         true},
        {"every voice sounding under standing cords",
         stereo,
         0b1111,
         {standing, promised},
         false,
         0,
         1.0f,
         false,
         std::nullopt,
         1,
         true},
        {"standing cords that add", stereo, 0b0001, {standing, promised}, false, 0, 1.0f, true},
    };
    for (const QuietCase& c : cases)
        for (const std::size_t rows : {std::size_t{64}, std::size_t{17}}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << rows << " rows");
            const QuietRun quiet = run_quiet_case<HandedVca>(c, rows);
            const QuietRun whole = run_quiet_case<WholeVca>(c, rows);
            EXPECT_EQ(quiet.told_quiet, c.quiet);
            EXPECT_FALSE(whole.told_quiet);
            EXPECT_EQ(quiet.asked_none, c.standing);
            EXPECT_FALSE(whole.asked_none);
            expect_same_block(quiet, whole);
            EXPECT_EQ(quiet.handed, whole.handed);
            ASSERT_EQ(whole.handed.size(), 1u);
        }
}

TEST(Vca, PerSampleStep) {
    Module m = make(K::Vca);
    m.set_param(ParamId{0}, ParamValue::F32{0.5f});
    EXPECT_EQ(tick_row(m, {none, none})[0], 0.0f);
    EXPECT_EQ(tick_row(m, {0.8f, none})[0], 0.4f);
    EXPECT_EQ(tick_row(m, {0.8f})[0], 0.4f);
    // Several CV cords reach this path already summed, whatever the combining setting.
    add_mode(m);
    EXPECT_EQ(tick_row(m, {0.8f, 0.25f})[0], 0.8f * 0.25f * 0.5f);
}

TEST(VcaAndPan, SettingsReadWriteAndClamp) {
    struct Case {
        K kind;
        const char* text;     // read
        const char* written;  // written back
    };
    const Case read[] = {
        {K::Vca, "(gain:0.5,combine:Add)", "(gain:0.5,combine:Add)"},
        {K::Vca, "(combine:Add,gain:0.25)", "(gain:0.25,combine:Add)"},
        {K::Vca, "(gain:2.5,combine:Multiply)", "(gain:1.0,combine:Multiply)"},
        {K::Vca, "(gain:-3,combine:Multiply,other:[1])", "(gain:0.0,combine:Multiply)"},
        {K::Pan, "(balance:-0.25,law:Linear)", "(balance:-0.25,law:Linear)"},
        {K::Pan, "(balance:1.5,law:EqualPower)", "(balance:1.0,law:EqualPower)"},
        {K::Pan, "State(balance:-3.0,law:Linear)", "(balance:-1.0,law:Linear)"},
    };
    for (const Case& c : read) {
        Module m = make(c.kind);
        ASSERT_TRUE(m.load(c.text).ok()) << c.text;
        EXPECT_EQ(m.dump(), c.written);
        Module back = make(c.kind);
        ASSERT_TRUE(back.load(m.dump()).ok());
        EXPECT_EQ(back.dump(), c.written);
    }
    EXPECT_EQ(make(K::Vca).dump(), "(gain:1.0,combine:Multiply)");
    EXPECT_EQ(make(K::Pan).dump(), "(balance:0.0,law:EqualPower)");

    const Case refused[] = {
        {K::Vca, "(gain:0.5)", ""},
        {K::Vca, "(gain:0.5,combine:Divide)", ""},
        {K::Vca, "(gain:0.5,gain:0.5,combine:Add)", ""},
        {K::Pan, "(balance:0.5)", ""},
        {K::Pan, "(balance:\"left\",law:Linear)", ""},
    };
    for (const Case& c : refused) {
        Module m = make(c.kind);
        const std::string before = m.dump();
        EXPECT_FALSE(m.load(c.text).ok()) << c.text;
        EXPECT_EQ(m.dump(), before);
    }

    struct Write {
        K kind;
        ParamId id;
        ParamValue value;
        std::optional<ParamValue> now;
    };
    const Write writes[] = {
        {K::Vca, ParamId{0}, ParamValue::F32{7.0f}, ParamValue::F32{1.0f}},
        {K::Vca, ParamId{0}, ParamValue::F32{-7.0f}, ParamValue::F32{0.0f}},
        {K::Pan, ParamId{0}, ParamValue::F32{7.0f}, ParamValue::F32{1.0f}},
        {K::Pan, ParamId{0}, ParamValue::F32{-7.0f}, ParamValue::F32{-1.0f}},
        {K::Vca, ParamId{1}, ParamValue::U8{1}, ParamValue::U8{1}},
        {K::Pan, ParamId{1}, ParamValue::U8{1}, ParamValue::U8{1}},
        {K::Vca, ParamId{1}, ParamValue::U8{2}, ParamValue::U8{0}},
        {K::Pan, ParamId{1}, ParamValue::F32{1.0f}, ParamValue::U8{0}},
        {K::Vca, ParamId{0}, ParamValue::U8{0}, ParamValue::F32{1.0f}},
        {K::Pan, ParamId{2}, ParamValue::F32{1.0f}, std::nullopt},
    };
    for (const Write& w : writes) {
        Module m = make(w.kind);
        m.set_param(w.id, w.value);
        EXPECT_EQ(m.param_setting(w.id), w.now);
    }
}

TEST(Pan, LawsPlaceMonoAndRebalanceStereo) {
    const float c = 0.70710677f;
    EXPECT_EQ(modules::utils::pan_gains(PanLaw::EqualPower, 0.0f), (std::pair{c, c}));
    EXPECT_EQ(modules::utils::pan_gains(PanLaw::Linear, 0.0f), (std::pair{1.0f, 1.0f}));
    EXPECT_EQ(modules::utils::pan_gains(PanLaw::Linear, -1.0f), (std::pair{2.0f, 0.0f}));
    EXPECT_EQ(modules::utils::pan_gains(PanLaw::Linear, 3.0f), (std::pair{0.0f, 2.0f}));

    using Sources = std::vector<std::pair<StreamShape, std::vector<float>>>;
    struct Case {
        const char* what;
        PanLaw law;
        float balance;
        StreamShape input;
        std::vector<float> values;
        Sources cvs;
        std::vector<float> expect;  // output lanes of one row
    };
    const float x = 0.5f, L = 0.5f, Rt = 0.25f;
    const StreamShape mono{1, 1, 1}, stereo{2, 1, 1};
    // Equal power at position p takes cos and sin of (p + 1) / 2 * pi / 2.
    const double quarter_pi = std::acos(-1.0) / 4.0;
    const Case cases[] = {
        {"equal power, mono, centre", PanLaw::EqualPower, 0.0f, mono, {x}, {}, {c * x, c * x}},
        {"linear, mono, centre", PanLaw::Linear, 0.0f, mono, {x}, {}, {x, x}},
        {"linear, mono, hard left", PanLaw::Linear, -1.0f, mono, {x}, {}, {2.0f * x, 0.0f}},
        {"equal power, stereo, hard right folds both into the right",
         PanLaw::EqualPower,
         1.0f,
         stereo,
         {L, Rt},
         {},
         {0.0f, Rt + L}},
        {"equal power, stereo, centre bleeds",
         PanLaw::EqualPower,
         0.0f,
         stereo,
         {L, Rt},
         {},
         {c * L + 0.29289323f * Rt, c * Rt + 0.29289323f * L}},
        {"linear, stereo, centre keeps the input", PanLaw::Linear, 0.0f, stereo, {L, Rt}, {}, {L, Rt}},
        {"the CV clamps the position", PanLaw::Linear, 0.8f, mono, {x}, {{mono, {0.5f}}}, {0.0f, 2.0f * x}},
        {"two CV cords add",
         PanLaw::EqualPower,
         0.0f,
         mono,
         {x},
         {{mono, {0.25f}}, {mono, {0.25f}}},
         {static_cast<float>(std::cos(1.5 * quarter_pi) * x), static_cast<float>(std::sin(1.5 * quarter_pi) * x)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const StreamShape shape{2, k.input.voices, k.input.unison};
        auto run = run_kind(K::Pan, shape, std::pair{k.input, k.values}, k.cvs, std::vector<float>(k.cvs.size(), 1.0f),
                            [&](Module& m) {
                                m.set_param(ParamId{0}, ParamValue::F32{k.balance});
                                m.set_param(ParamId{1}, ParamValue::U8{static_cast<std::uint8_t>(k.law)});
                            });
        ASSERT_EQ(run.rig.live(run.out), 2u);
        // Within a few float steps of the exact value: cos and sin are the library's.
        for (std::size_t l = 0; l < 2; ++l) EXPECT_NEAR(run.rig.at(run.out, 5, l), k.expect[l], 1e-7f) << l;
    }
    EXPECT_EQ(1.0f - c, 0.29289323f);
    // Hard right folds a stereo pair into the right side; the left keeps only rounding dust.
    {
        auto hard = run_kind(K::Pan, stereo, std::pair{stereo, std::vector<float>{L, Rt}}, {}, {},
                             [](Module& m) { m.set_param(ParamId{0}, ParamValue::F32{1.0f}); });
        EXPECT_NEAR(hard.rig.at(hard.out, 0, 0), 0.0f, 1e-7f);
        EXPECT_EQ(hard.rig.at(hard.out, 0, 1), L + Rt);
    }

    // Voices of a mono input follow their own CV lane, wrapping.
    const std::vector<float> four{0.1f, 0.2f, 0.3f, 0.4f};
    auto run = run_kind(K::Pan, {2, 4, 1}, std::pair{StreamShape{1, 4, 1}, four}, {{{1, 2, 1}, {-1.0f, 1.0f}}}, {1.0f},
                        [](Module& m) { m.set_param(ParamId{1}, ParamValue::U8{1}); });
    ASSERT_EQ(run.rig.live(run.out), 8u);
    for (std::size_t v = 0; v < 4; ++v) {
        const bool left = v % 2 == 0;
        EXPECT_EQ(run.rig.at(run.out, 0, 2 * v), left ? 2.0f * four[v] : 0.0f) << v;
        EXPECT_EQ(run.rig.at(run.out, 0, 2 * v + 1), left ? 0.0f : 2.0f * four[v]) << v;
    }

    // A CV that moves inside the block: every row takes the gains of its own position, bit for
    // bit (a position of -0 keeps the gains of -0), wrapping over the voices; the same block with
    // the CV held takes the gains of its one position, and a CV held but for the last row moves.
    for (PanLaw law : {PanLaw::EqualPower, PanLaw::Linear}) {
        SCOPED_TRACE(static_cast<int>(law));
        const auto moving = [](std::size_t r, std::size_t l) {
            if (r % 3 == 0) return l == 0 ? -0.0f : 0.0f;
            return static_cast<float>(r) / 64.0f - 0.5f * static_cast<float>(l);
        };
        const auto value = [](std::size_t r, std::size_t l) { return 0.25f + static_cast<float>(r * 3 + l) / 256.0f; };
        for (StreamShape input : {StreamShape{1, 3, 1}, StreamShape{2, 3, 1}}) {
            for (const int mode : {0, 1, 2}) {
                // The row whose position row r takes.
                const auto at = [mode](std::size_t r) -> std::size_t {
                    return mode == 0 ? r : mode == 2 && r == 63 ? 2 : 1;
                };
                MixingRig rig({input, {1, 2, 1}, {2, 3, 1}});
                Module pan = make(K::Pan);
                pan.resize_lanes({2, 3, 1});
                pan.set_param(ParamId{1}, ParamValue::U8{static_cast<std::uint8_t>(law)});
                rig.feed_all(R{0}, value);
                rig.plug(pan, 0, R{0});
                rig.feed_all(R{1}, [&](std::size_t r, std::size_t l) { return moving(at(r), l); });
                rig.plug(pan, 1, R{1});
                rig.wire_out(pan, R{2});
                rig.run(pan);
                for (std::size_t r = 0; r < 64; ++r)
                    for (std::size_t v = 0; v < 3; ++v) {
                        const auto [gl, gr] = modules::utils::pan_gains(law, 0.0f + moving(at(r), v % 2));
                        const float l = value(r, v * input.spatial);
                        float want_l = gl * l, want_r = gr * l;
                        if (input.spatial == 2) {
                            const float rr = value(r, v * 2 + 1);
                            want_l = law == PanLaw::Linear ? gl * l : gl * l + (1.0f - gr) * rr;
                            want_r = law == PanLaw::Linear ? gr * rr : gr * rr + (1.0f - gl) * l;
                        }
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(rig.at(R{2}, r, 2 * v)),
                                  std::bit_cast<std::uint32_t>(want_l))
                            << r << " " << v;
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(rig.at(R{2}, r, 2 * v + 1)),
                                  std::bit_cast<std::uint32_t>(want_r))
                            << r << " " << v;
                    }
            }
        }
    }

    // Nothing live publishes nothing; inside a feedback loop the signal passes unpanned.
    auto silent = run_kind(K::Pan, {2, 1, 1}, std::nullopt, {}, {});
    EXPECT_EQ(silent.rig.live(silent.out), 0u);
    Module m = make(K::Pan);
    EXPECT_EQ(tick_row(m, {0.5f, 1.0f})[0], 0.5f);
    EXPECT_EQ(tick_row(m, {none, 1.0f})[0], 0.0f);
}

// A CV held over the block: each voice takes the gains of its own position bit for bit, where
// neighbouring voices share a position, differ in the sign of a zero or both hold a NaN, and over
// more voices than a mask names; and where long runs of voices share one, a run ending anywhere
// inside the next eight voices.
TEST(Pan, HeldPositionsGiveEachVoiceTheGainsOfItsOwnPosition) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> short_runs{0.3f, 0.3f, -0.0f, 0.0f, 0.0f, nan, nan, 1.0f, 1.0f, -0.0f, -1.0f, 0.3f};
    std::vector<float> long_runs(17, 0.3f);
    long_runs.push_back(1.0f);
    long_runs.insert(long_runs.end(), 8, 0.5f);
    long_runs.push_back(-0.5f);
    long_runs.insert(long_runs.end(), 13, nan);
    for (const std::vector<float>& positions : {short_runs, long_runs})
        for (const PanLaw law : {PanLaw::EqualPower, PanLaw::Linear})
            for (const float balance : {0.0f, -0.0f})
                for (const std::uint16_t voices : {std::uint16_t{1}, std::uint16_t{12}, std::uint16_t{66}}) {
                    SCOPED_TRACE(testing::Message() << positions.size() << " positions, " << static_cast<int>(law)
                                                    << " balance " << balance << ", " << voices);
                    std::vector<float> values;
                    for (std::size_t v = 0; v < voices; ++v) values.push_back(0.25f + static_cast<float>(v) / 512.0f);
                    const StreamShape input{1, voices, 1};
                    auto run = run_kind(K::Pan, {2, voices, 1}, std::pair{input, values}, {{input, positions}}, {1.0f},
                                        [&](Module& m) {
                                            m.set_param(ParamId{0}, ParamValue::F32{balance});
                                            m.set_param(ParamId{1}, ParamValue::U8{static_cast<std::uint8_t>(law)});
                                        });
                    ASSERT_EQ(run.rig.live(run.out), 2u * voices);
                    for (const std::size_t r : {std::size_t{0}, std::size_t{63}})
                        for (std::size_t v = 0; v < voices; ++v) {
                            const auto [gl, gr] =
                                modules::utils::pan_gains(law, balance + positions[v % positions.size()]);
                            EXPECT_EQ(std::bit_cast<std::uint32_t>(run.rig.at(run.out, r, 2 * v)),
                                      std::bit_cast<std::uint32_t>(gl * values[v]))
                                << "row " << r << " voice " << v;
                            EXPECT_EQ(std::bit_cast<std::uint32_t>(run.rig.at(run.out, r, 2 * v + 1)),
                                      std::bit_cast<std::uint32_t>(gr * values[v]))
                                << "row " << r << " voice " << v;
                        }
                }
}

// A held position over blocks of any length: each voice placed down its own rows (a few voices,
// up to sixteen stereo ones under the linear law) or the rows across its voices (more), under
// both laws, gives place's products bit for bit,
// signed zeros, NaN and infinities included, in the rows a step of four leaves over too.
TEST(Pan, HeldPositionsPlaceEveryRowOfAnyBlockLength) {
    const std::vector<float> positions{0.3f, 0.3f, -1.0f, 1.0f, 0.0f, 0.3f};
    for (const PanLaw law : {PanLaw::EqualPower, PanLaw::Linear})
        for (const std::uint8_t spatial : {std::uint8_t{1}, std::uint8_t{2}})
            for (const std::uint16_t voices : {1, 3, 6, 16, 17})
                for (const std::size_t rows : {1u, 3u, 4u, 5u, 7u, 8u, 12u, 15u, 64u}) {
                    SCOPED_TRACE(testing::Message() << static_cast<int>(law) << " law, " << int{spatial}
                                                    << " channels, " << voices << " voices, " << rows << " rows");
                    const auto position = [&](std::size_t, std::size_t l) { return positions[l % positions.size()]; };
                    expect_every_row_panned(law, spatial, voices, voices, rows, ramp_with_specials, position);
                }
}

// A position that moves inside the block, in runs of rows of every length (one row, two, three,
// five and the rest; -0 and +0, NaN and out-of-range positions among them), under both laws, mono
// and stereo, over CV lanes that wrap: every row of every voice holds its own row's products bit
// for bit, the block's last rows too.
TEST(Pan, MovingPositionsPlaceEveryRowAtItsOwnRowsGains) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Runs of 1, 2, 3, 5 and 53 rows, each CV lane shifted by a run so that the lanes differ.
    const std::vector<float> steps{0.3f, -0.0f, 0.0f, 0.0f, nan, nan, nan, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, -0.7f};
    const auto position = [&](std::size_t r, std::size_t l) {
        const std::size_t at = r < 11 ? (r == 0 ? 0 : r < 3 ? 1 : r < 6 ? 2 : 3) : 4;
        return steps[(at * 3 + l) % steps.size()];
    };
    // The walk's SSE2 encoding, and its AVX one where the processor has it; blocks of eight rows
    // and more, with and without rows left past a step of eight and of four.
    for (const bool avx : {false, true}) {
        if (modules::pan::take_avx_kernels(avx) != avx) continue;
        for (const PanLaw law : {PanLaw::EqualPower, PanLaw::Linear})
            for (const std::uint8_t spatial : {std::uint8_t{1}, std::uint8_t{2}})
                for (const std::uint16_t voices : {1, 3, 17})
                    for (const std::uint16_t cv_lanes : {std::uint16_t{1}, voices})
                        for (const std::size_t rows : {2u, 5u, 7u, 8u, 15u, 64u}) {
                            SCOPED_TRACE(testing::Message()
                                         << (avx ? "AVX, " : "SSE2, ") << static_cast<int>(law) << " law, "
                                         << int{spatial} << " channels, " << voices << " voices, " << cv_lanes
                                         << " CV lanes, " << rows << " rows");
                            expect_every_row_panned(law, spatial, voices, cv_lanes, rows, ramp_with_specials, position);
                        }
    }
    modules::pan::take_avx_kernels(true);
}

// Positions whose linear gains round (each row and lane its own: pseudo-random numbers of every
// binade from 2^-24 to past the clamp, the ends and their neighbours one float step in, values too small to
// move 0.5 or 1, subnormals, signed zeros, infinities and NaNs of either sign and their own
// payloads), moving or held, over lone voices, neighbours and runs of four: each gain is the law's
// bit for bit (a left input of 1 shows the left gain as it is), in both encodings and in the rows a
// step of eight or four leaves over.
TEST(Pan, PositionsWhoseGainsRoundPlaceAtTheLawsGainsBitForBit) {
    std::vector<float> positions{-1.0f,
                                 1.0f,
                                 std::nextafter(-1.0f, 0.0f),
                                 std::nextafter(1.0f, 0.0f),
                                 std::nextafter(std::nextafter(-1.0f, 0.0f), 0.0f),
                                 std::ldexp(1.0f, -24),
                                 -std::ldexp(1.0f, -24),
                                 std::ldexp(1.0f, -25),
                                 -std::ldexp(1.0f, -26),
                                 std::ldexp(1.0f, -125),
                                 1e-40f,
                                 -1e-40f,
                                 0.0f,
                                 -0.0f,
                                 1.0f / 3.0f,
                                 -1.0f / 3.0f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::bit_cast<float>(0x7fc12345u),
                                 std::bit_cast<float>(0xffc00077u)};
    // Every bit of the mantissa its own, of either sign, from 2^-24 up to just past the clamp.
    std::uint32_t seed = 0x2545f491u;
    for (int k = 0; k < 160; ++k) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const std::uint32_t exponent = 103 + (seed >> 27) % 25;
        positions.push_back(std::bit_cast<float>((seed & 0x80000000u) | (exponent << 23) | (seed & 0x7fffffu)));
    }
    const std::size_t n = positions.size();
    const auto value = [](std::size_t r, std::size_t l) {
        return l % 2 == 0 ? 1.0f : 0.8125f + static_cast<float>(r) / 1024.0f;
    };
    for (const bool avx : {false, true}) {
        if (modules::pan::take_avx_kernels(avx) != avx) continue;
        for (const bool moving : {true, false})
            for (const std::uint16_t voices : {1, 2, 3, 17, 40})
                for (const std::size_t rows : {7u, 8u, 13u, 64u}) {
                    SCOPED_TRACE(testing::Message() << (avx ? "AVX, " : "SSE2, ") << (moving ? "moving, " : "held, ")
                                                    << voices << " voices, " << rows << " rows");
                    const auto position = [&](std::size_t r, std::size_t l) {
                        return positions[((moving ? r * 7 : 0) + l * 13) % n];
                    };
                    expect_every_row_panned(PanLaw::Linear, 2, voices, voices, rows, value, position);
                }
    }
    modules::pan::take_avx_kernels(true);
}

// A position summed of cords that stand or move through the block (each with a repeat record),
// some voices silent: every row of every voice is placed at +0 plus the cords' terms in cord
// order, bit for bit, whichever cord stands, at coefficients below 0 and off 1, past 64 voices
// (silent in either mask word), with one or two moving cords among standing ones on either side,
// sounding neighbours (placed together) among lone voices, and where the sum is one the
// combination alone works out (three moving cords, moving cords of different widths). Under both
// encodings of the moving walk.
TEST(Pan, ASumOfCordsWithRepeatRecordsPlacesEveryRowAsTheRowLoopDoes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> edge{nan, -0.0f, 0.0f, 1e-40f, 0.6f, -1.0f, 3.0f};
    struct Case {
        const char* what;
        std::uint16_t voices;
        std::vector<std::uint16_t> records;  // one per cord; 0xFFFF: none
        std::vector<float> coefs;
        module::io::VoiceMask quiet = 0;        // voices the signal publishes silent (+0)
        std::vector<std::uint16_t> lanes = {};  // each cord's lanes (the voices where none is given)
        // Each cord's voices published silent, their lanes +0 (none where none is given).
        std::vector<module::io::VoiceMask> cord_quiet = {};
        module::io::VoiceMask quiet_high = 0;  // `quiet` of voices 64 to 127
        std::vector<module::io::VoiceMask> cord_quiet_high = {};
    };
    // Cord k's lane v at row r: row min(r, record - 1)'s value, now and then an edge value.
    // A cord promised bounded holds a number where the other holds a NaN.
    bool bounded = false;
    const auto plain_cord = [&](std::size_t k, std::size_t record, std::size_t r, std::size_t v) {
        const std::size_t at = std::min(r, record - 1);
        const float special = edge[(at + v + k) % edge.size()];
        return (at + 2 * v + k) % 7 == 0
                   ? (bounded && std::isnan(special) ? 0.25f : special)
                   : 0.37f - 0.0137f * static_cast<float>(at + 3 * v) + 0.211f * static_cast<float>(k);
    };
    const auto cord_silent = [](const Case& c, std::size_t k, std::size_t v) {
        if (v >= 64) return k < c.cord_quiet_high.size() && ((c.cord_quiet_high[k] >> (v - 64)) & 1) != 0;
        return k < c.cord_quiet.size() && ((c.cord_quiet[k] >> v) & 1) != 0;
    };
    const auto cord = [&](const Case& c, std::size_t k, std::size_t record, std::size_t r, std::size_t v) {
        return cord_silent(c, k, v) ? 0.0f : plain_cord(k, record, r, v);
    };
    const auto signal = [&](std::size_t r, std::size_t l) {
        return (r + 2 * l) % 9 == 0 ? edge[(r + l) % edge.size()]
                                    : 0.27f - 0.015f * static_cast<float>(r) + 0.04f * static_cast<float>(l);
    };
    const Case cases[] = {
        {"a standing cord, then a moving one", 5, {1, 9}, {1.0f, 1.0f}, 0b10110},
        {"a moving cord, then a standing one", 5, {30, 1}, {1.0f, 1.0f}, 0b01001},
        {"a standing cord, then one moving to the last row", 3, {1, 0xFFFF}, {0.7f, 1.3f}},
        {"a moving cord below 0, then a standing one", 6, {40, 1}, {-0.75f, 0.6f}, 0b110101},
        {"a standing cord below 0, then a moving one below 0", 4, {1, 12}, {-1.5f, -0.3f}, 0b0010},
        {"a standing cord of one lane, then a moving one", 5, {1, 17}, {0.9f, 1.0f}, 0b00100, {1, 5}},
        {"a moving cord of one lane, then a standing one", 5, {23, 1}, {1.1f, -0.4f}, 0b10000, {1, 5}},
        {"past 64 voices, a standing cord, then a moving one", 70, {1, 30}, {1.0f, 0.5f}, ~0b1011ull},
        // A cord silent in a voice adds nothing to its lane.
        {"a moving cord silent in some voices, then a standing one silent in others",
         5,
         {9, 1},
         {1.0f, -0.5f},
         0b00001,
         {},
         {0b00001, 0b10100}},
        {"a standing cord silent in sounding voices, then a moving one",
         5,
         {1, 20},
         {0.3f, 1.0f},
         0b01000,
         {},
         {0b00110}},
        {"a standing cord, then a moving one silent in a sounding voice",
         5,
         {1, 20},
         {1.0f, 0.8f},
         0b00001,
         {},
         {0, 0b00010}},
        {"two moving cords", 5, {7, 40}, {1.0f, 1.0f}, 0b00110},
        {"two standing cords", 5, {1, 1}, {0.8f, -0.2f}, 0b00010},
        {"a lone moving cord at a coefficient", 3, {11}, {0.5f}, 0b010},
        {"a standing cord, then two moving ones", 5, {1, 6, 9}, {1.0f, 0.5f, 1.0f}, 0b00100},
        // Two moving cords, the standing one between them, after them, and neighbours sounding
        // at every place of a step.
        {"a moving cord below 0, a standing one, then a moving one", 7, {21, 1, 33}, {-0.6f, 1.3f, 0.8f}, 0b0100000},
        {"two moving cords, then a standing one below 0", 6, {13, 50, 1}, {1.0f, 0.9f, -0.45f}, 0b000001},
        {"two moving cords, each silent in sounding voices, the second below 0",
         6,
         {30, 9},
         {1.2f, -0.7f},
         0b100000,
         {},
         {0b000011, 0b001100}},
        {"two moving cords of one lane, then a standing one", 5, {9, 17, 1}, {0.5f, 1.0f, 0.6f}, 0b00000, {1, 1, 5}},
        {"past 64 voices, a moving cord, a standing one silent in sounding voices, then a moving one",
         128,
         {15, 1, 44},
         {1.0f, 0.7f, 1.1f},
         ~((1ull << 2) | (1ull << 3) | (1ull << 62) | (1ull << 63)),
         {},
         {0, 0b1001, 0},
         ~(0b11ull | (3ull << 62) | (1ull << 40)),
         {0, 1ull << 1, 0}},
        // Sums the combination works out.
        {"three moving cords", 5, {6, 9, 12}, {1.0f, 0.5f, 1.0f}, 0b00100},
        {"a moving cord of one lane, then a moving one as wide as the port", 5, {19, 8}, {1.0f, 0.3f}, 0b00001, {1, 5}},
        // One moving cord among standing ones, its standing terms summed before it or added
        // after it in turn.
        {"two standing cords, then a moving one", 5, {1, 1, 9}, {1.0f, 0.5f, 1.0f}, 0b01100},
        {"a standing cord, a moving one, then a standing one", 6, {1, 14, 1}, {0.5f, 1.0f, 1.2f}, 0b100100},
        {"a moving cord, then two standing ones", 5, {25, 1, 1}, {1.0f, -0.6f, 0.3f}, 0b00010},
        {"a moving cord of one lane, then two standing ones, one of a lane silent in sounding voices",
         5,
         {11, 1, 1},
         {0.9f, 1.0f, 0.7f},
         0b00001,
         {1, 5, 1},
         {0, 0b00110}},
        {"past 64 voices, a moving cord, then two standing ones",
         100,
         {20, 1, 1},
         {1.0f, 0.6f, -0.3f},
         ~0b1011ull,
         {},
         {},
         ~((1ull << 5) | (1ull << 30))},
        {"past 64 voices, two standing cords silent in sounding voices of both words, then a moving one",
         128,
         {1, 1, 30},
         {1.1f, 1.0f, 0.5f},
         ~0b0110ull,
         {},
         {0b0100, 0, 0},
         ~((1ull << 0) | (1ull << 63)),
         {1ull << 63, 1ull << 0}},
        {"only voices past 64 sound, a standing cord, then a moving one",
         90,
         {1, 40},
         {0.8f, 1.0f},
         ~0ull,
         {},
         {},
         ~(1ull << 2)},
        // Every cord standing: each voice at one position for the whole block.
        {"a lone standing cord at a coefficient", 4, {1}, {0.75f}, 0b0100},
        {"past 64 voices, three standing cords, one silent in sounding voices of both words",
         100,
         {1, 1, 1},
         {0.4f, -0.7f, 1.0f},
         ~0b101ull,
         {},
         {0, 0b100},
         ~(1ull << 20),
         {0, 1ull << 20}},
        {"past 64 voices, a moving cord silent in a sounding voice past 64, then a standing one",
         70,
         {12, 1},
         {1.0f, 0.4f},
         ~0b1ull,
         {},
         {},
         ~0b10ull,
         {0b10}},
    };
    for (const bool avx : {false, true}) {
        if (modules::pan::take_avx_kernels(avx) != avx) continue;
        for (const Case& c : cases)
            for (const bool promised : {false, true})
                for (const std::size_t rows : {1, 3, 5, 8, 13, 64}) {
                    bounded = promised;
                    SCOPED_TRACE(testing::Message()
                                 << (avx ? "AVX, " : "SSE2, ") << c.what
                                 << (promised ? ", cords promised bounded, " : ", ") << rows << " rows");
                    const std::uint16_t voices = c.voices;
                    const StreamShape input{2, voices, 1};
                    const auto lanes_of_cord = [&](std::size_t k) { return k < c.lanes.size() ? c.lanes[k] : voices; };
                    std::vector<StreamShape> shapes{input};
                    for (std::size_t k = 0; k < c.records.size(); ++k)
                        shapes.push_back(StreamShape{1, lanes_of_cord(k), 1});
                    shapes.push_back(input);
                    MixingRig rig(shapes);
                    const R out{static_cast<std::uint32_t>(shapes.size() - 1)};
                    Module pan = make(K::Pan);
                    pan.resize_lanes(input);
                    pan.set_param(ParamId{1}, ParamValue::U8{static_cast<std::uint8_t>(PanLaw::Linear)});
                    const auto silent = [&](std::size_t v) {
                        return ((v < 64 ? c.quiet >> v : c.quiet_high >> (v - 64)) & 1) != 0;
                    };
                    const auto voiced = [&](std::size_t r, std::size_t l) {
                        return silent(l / 2) ? 0.0f : signal(r, l);
                    };
                    {
                        auto block = rig.pool.write(R{0});
                        const std::size_t w = input.lanes();
                        for (std::size_t r = 0; r < rig.frames(); ++r)
                            for (std::size_t l = 0; l < w; ++l) block[r * w + l] = voiced(r, l);
                        rig.pool.publish_socket(R{0}, static_cast<std::uint16_t>(w), w, ~c.quiet, 0xFFFF,
                                                ~c.quiet_high);
                    }
                    rig.plug(pan, 0, R{0});
                    for (std::size_t k = 0; k < c.records.size(); ++k) {
                        const R s{static_cast<std::uint32_t>(k + 1)};
                        const std::size_t w = lanes_of_cord(k);
                        auto block = rig.pool.write(s);
                        const std::size_t record = std::min<std::size_t>(c.records[k], rig.frames());
                        for (std::size_t r = 0; r < rig.frames(); ++r)
                            for (std::size_t v = 0; v < w; ++v) block[r * w + v] = cord(c, k, record, r, v);
                        const module::io::VoiceMask cord_quiet = k < c.cord_quiet.size() ? c.cord_quiet[k] : 0;
                        const module::io::VoiceMask cord_quiet_high =
                            k < c.cord_quiet_high.size() ? c.cord_quiet_high[k] : 0;
                        const std::uint32_t promise = promised ? std::uint32_t{buffer::kLiveBounded} : 0u;
                        rig.pool.publish_socket_word(s, static_cast<std::uint32_t>(w) | promise, w, ~cord_quiet,
                                                     c.records[k], ~cord_quiet_high);
                        rig.plug(pan, 1, s, c.coefs[k]);
                    }
                    rig.stain(out, 7.0f);
                    rig.wire_out(pan, out);
                    rig.run(pan, vantel_test_support::kDt, rows);
                    for (std::size_t r = 0; r < rows; ++r)
                        for (std::size_t v = 0; v < voices; ++v) {
                            float position = 0.0f;
                            for (std::size_t k = 0; k < c.records.size(); ++k) {
                                const std::size_t w = lanes_of_cord(k);
                                const std::size_t record = std::min<std::size_t>(c.records[k], rig.frames());
                                // A silent cord's term is left out of the sum.
                                if (cord_silent(c, k, w == 1 ? 0 : v)) continue;
                                position = position + c.coefs[k] * cord(c, k, record, r, w == 1 ? 0 : v);
                            }
                            const auto [want_l, want_r] =
                                panned(PanLaw::Linear, 2, position, voiced(r, 2 * v), voiced(r, 2 * v + 1));
                            // A silent voice at a position that is a number is +0 on both sides.
                            if (silent(v) && !std::isnan(position)) {
                                expect_panned_bits(rig, r, v, 0.0f, 0.0f, out);
                                continue;
                            }
                            expect_panned_bits(rig, r, v, want_l, want_r, out);
                        }
                    // The rows past the block's are not the walk's to write, whatever its steps.
                    for (std::size_t r = rows; r < rig.frames(); ++r)
                        for (std::size_t v = 0; v < voices; ++v) expect_panned_bits(rig, r, v, 7.0f, 7.0f, out);
                }
    }
    modules::pan::take_avx_kernels(true);
}

namespace {

// A Pan under `law` fed at input 0 from socket 0, a signal of `input` shape holding `value` and
// published sounding in the voices below 64 that `sounds` names.
template <class Sounds, class Value>
Module pan_over_voices(MixingRig& rig, PanLaw law, StreamShape input, const Sounds& sounds, const Value& value) {
    stream::VoiceMask sounding = 0;
    for (std::size_t v = 0; v < std::min<std::size_t>(input.voices, 64); ++v)
        if (sounds(v)) sounding |= stream::VoiceMask{1} << v;
    Module pan = make(K::Pan);
    pan.resize_lanes({2, input.voices, 1});
    pan.set_param(ParamId{1}, ParamValue::U8{static_cast<std::uint8_t>(law)});
    {
        auto block = rig.pool.write(R{0});
        const std::size_t w = input.lanes();
        for (std::size_t r = 0; r < rig.frames(); ++r)
            for (std::size_t l = 0; l < w; ++l) block[r * w + l] = value(r, l);
    }
    rig.pool.publish_socket(R{0}, static_cast<std::uint16_t>(input.lanes()), input.lanes(), sounding);
    rig.plug(pan, 0, R{0});
    return pan;
}

// `pan` (over `voices` voices, fed at input 0) placed at positions fed from `position` over
// `cv_lanes` lanes into an output stained first, the CV published with `promise` beside its count
// where that is not 0.
template <class Position>
void run_positioned(MixingRig& rig, Module& pan, const Position& position, std::uint16_t cv_lanes,
                    std::uint32_t promise, std::uint16_t voices) {
    rig.feed_all(R{1}, position);
    if (promise != 0) rig.pool.publish_socket_word(R{1}, cv_lanes | promise, cv_lanes, stream::ALL_VOICES, 0xFFFF);
    rig.plug(pan, 1, R{1});
    rig.stain(R{2}, 7.0f);
    rig.wire_out(pan, R{2});
    rig.run(pan);
    ASSERT_EQ(rig.live(R{2}), 2u * voices);
}

}  // namespace

// Silent voices among sounding ones at held positions, and at positions that move from row 40 on
// (to NaN in one lane, from NaN in another): a silent voice is published silent only where its
// gains keep a zero a zero in every row (under the linear law, any position but NaN), and every
// voice reads its products bit for bit, a silent one at a NaN position NaN; over more voices than
// a mask names, and with a CV of fewer lanes than voices, wrapping. The same of a position whose
// writer promised it bounded (a number in every lane, out of range, -0 and subnormal among them),
// whose silent voices are taken as silent without their rows being looked at.
TEST(Pan, SilentVoicesAtHeldOrMovingPositionsArePublishedSilentOnlyWhereTheyReadZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Positions {
        const char* name;
        std::vector<float> held;
        std::vector<float> moved;
        std::uint32_t promise;
    };
    const Positions sets[] = {
        {"any positions",
         {0.3f, nan, -0.0f, inf, -inf, 1e-40f, -1.0f, 1.0f, 5.0f, nan, 0.0f},
         {0.3f, 0.25f, nan, inf, -0.5f, 1e-40f, -1.0f, 0.5f, 5.0f, nan, -0.0f},
         0},
        {"bounded positions",
         {0.3f, -3.0f, -0.0f, 5.0f, 1e-40f, -1.0f, 1.0f, 0.0f, -0.45f},
         {-0.2f, 0.0f, -5.0f, 0.75f, -1e-40f, 1.0f, -1.0f, -0.0f, 0.45f},
         static_cast<std::uint32_t>(buffer::kLiveBounded)},
    };
    struct Case {
        std::uint16_t voices;
        std::uint16_t cv_lanes;
    };
    // Voice counts past a multiple of four, so that a silent voice at a NaN position (voice 12)
    // and others stand among the last few.
    const Case cases[] = {{1, 1}, {3, 3}, {5, 5}, {6, 6}, {11, 11}, {14, 14}, {70, 70}, {70, 3}, {9, 2}};
    for (const Positions& set : sets)
        for (const bool moving : {false, true})
            for (const PanLaw law : {PanLaw::EqualPower, PanLaw::Linear})
                for (const std::uint8_t spatial : {std::uint8_t{1}, std::uint8_t{2}})
                    for (const Case& k : cases) {
                        SCOPED_TRACE(testing::Message()
                                     << set.name << ", " << (moving ? "moving, " : "held, ") << static_cast<int>(law)
                                     << " law, " << int{spatial} << " channels, " << k.voices << " voices, "
                                     << k.cv_lanes << " CV lanes");
                        const auto position_at = [&](std::size_t r, std::size_t l) {
                            const std::vector<float>& at = moving && r >= 40 ? set.moved : set.held;
                            return at[l % at.size()];
                        };
                        // Voices 1, 2 and every fourth one from 5 on sound; the rest, below 64, are silent.
                        const auto sounds = [](std::size_t v) {
                            return v >= 64 || v == 1 || v == 2 || (v >= 5 && v % 4 == 1);
                        };
                        const StreamShape input{spatial, k.voices, 1};
                        MixingRig rig({input, {1, k.cv_lanes, 1}, {2, k.voices, 1}});
                        const auto value = [&](std::size_t r, std::size_t l) {
                            return sounds(l / spatial) ? 0.125f + static_cast<float>(r * 5 + l) / 2048.0f : 0.0f;
                        };
                        Module pan = pan_over_voices(rig, law, input, sounds, value);
                        run_positioned(rig, pan, position_at, k.cv_lanes, set.promise, k.voices);
                        if (HasFatalFailure()) return;
                        const stream::VoiceMask published = rig.pool.read_socket_sounding(R{2});
                        for (std::size_t v = 0; v < k.voices; ++v) {
                            const std::size_t lane = v % k.cv_lanes;
                            const bool ever_nan = std::isnan(position_at(0, lane)) || std::isnan(position_at(63, lane));
                            for (const std::size_t r :
                                 {std::size_t{0}, std::size_t{37}, std::size_t{40}, std::size_t{63}}) {
                                const float position = position_at(r, lane);
                                const float l = value(r, v * spatial);
                                const float rr = spatial == 2 ? value(r, v * 2 + 1) : l;
                                const auto [want_l, want_r] = panned(law, spatial, position, l, rr);
                                expect_panned_bits(rig, r, v, want_l, want_r);
                                if (v < 64 && ((published >> v) & 1) == 0) {
                                    EXPECT_EQ(std::bit_cast<std::uint32_t>(want_l), 0u)
                                        << "row " << r << " voice " << v;
                                    EXPECT_EQ(std::bit_cast<std::uint32_t>(want_r), 0u)
                                        << "row " << r << " voice " << v;
                                }
                            }
                            if (v < 64 && !sounds(v) && (ever_nan || law == PanLaw::Linear)) {
                                EXPECT_EQ((published >> v) & 1, ever_nan ? 1u : 0u) << "voice " << v;
                            }
                        }
                    }
}

namespace {

// The Pan as the block loops run it, whether it told the block quiet before its position was
// combined; and its twin that runs every block through its whole-block reading.
struct HandedPan : modules::pan::Pan {
    std::vector<HandedVca::Handed> handed;
    mutable bool told_quiet = false;
    bool asked_none = false;

    std::optional<module::QuietBlock> quiet_block(const module::GatheredInputs<2>& in) const {
        std::optional<module::QuietBlock> quiet = Pan::quiet_block(in);
        told_quiet = quiet.has_value();
        return quiet;
    }
};
struct WholePan : HandedPan {
    void quiet_block() const = delete;
};

}  // namespace

// A block whose signal sounds no voice is told quiet before its position is combined wherever
// its gathered inputs tell that every voice is placed +0 (the linear law at positions that are
// numbers, or the knob's position alone); it then writes and publishes what the whole-block
// reading does, bit for bit, and any other block is left to that reading.
TEST(Pan, AQuietBlockIsWhatTheWholeBlockReadingMakesOfIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto at = [](float v) { return [v](std::size_t, std::size_t) { return v; }; };
    const auto gliding = [](std::size_t r, std::size_t l) {
        return -0.9f + 0.02f * static_cast<float>(r) + 0.3f * static_cast<float>(l);
    };
    const StreamShape stereo{2, 4, 1};
    const StreamShape mono{1, 3, 1};
    const StreamShape mono_placed{2, 3, 1};
    const StreamShape lane_a_voice{1, 4, 1};
    const StreamShape one{1, 1, 1};
    // A position for each voice's lane, and the channel's one position, promised bounded or not.
    const QuietCvCord bounded{lane_a_voice, gliding, 1.0f, 0xFFFF, false, true};
    const QuietCvCord open{lane_a_voice, gliding};
    const QuietCvCord swing{lane_a_voice, at(0.25f), 1.0f, 1};
    const QuietCvCord channel{one, at(-0.5f), 1.0f, 1};
    struct PanCase {
        QuietCase block;
        modules::utils::PanLaw law = modules::utils::PanLaw::Linear;
        float balance = 0.0f;
    };
    using modules::utils::PanLaw;
    const auto silent = [](const char* what, StreamShape signal, std::vector<QuietCvCord> cvs, bool told,
                           module::io::VoiceMask held, std::optional<StreamShape> shape = std::nullopt) {
        return QuietCase{what, signal, 0, std::move(cvs), told, held, 1.0f, false, shape};
    };
    const std::vector<PanCase> cases{
        {silent("stereo voices, a position promised bounded in place", stereo, {bounded}, true, 0b0110)},
        {silent("stereo voices, positions summed from values that are numbers", stereo, {open, swing}, true, 0b1011)},
        {silent("stereo voices, positions summed over the channel's one", stereo, {bounded, channel}, true, 0b0001)},
        {silent("stereo voices, two one-lane positions summed", stereo, {channel, channel}, true, 0b1000)},
        {silent("mono voices placed, positions summed", mono, {{mono, gliding}, {mono, at(0.5f)}}, true, 0b010,
                mono_placed)},
        {silent("mono voices placed, a position at a coefficient", mono, {{mono, gliding, 0.5f}}, true, 0b100,
                mono_placed)},
        {silent("no position cord", stereo, {}, true, 0b0101)},
        {silent("no position cord, mono voices", mono, {}, true, 0b001, mono_placed), PanLaw::EqualPower, 0.5f},
        {silent("no position cord, at the left edge", stereo, {}, true, 0b0011), PanLaw::Linear, -1.0f},
        {silent("positions past the edges summed", stereo, {{lane_a_voice, at(inf)}, swing}, false, 0b0001)},
        {silent("a NaN among the positions summed", stereo,
                {{lane_a_voice, [nan](std::size_t r, std::size_t l) { return r == 9 && l == 2 ? nan : 0.5f; }}, swing},
                false, 0b0100)},
        {silent("a position in place without a promise", stereo, {open}, false, 0b0001)},
        {silent("the equal-power law with a position", stereo, {bounded}, false, 0b0010), PanLaw::EqualPower},
        {{"a signal of two cords", stereo, 0, {bounded}, false, 0b0001, 1.0f, false, std::nullopt, 2}},
        {{"one voice sounding", stereo, 0b0100, {bounded, swing}, false, 0b0101}},
        {{"the first voice sounding, no position cord", mono, 0b001, {}, false, 0, 1.0f, false, mono_placed}},
    };
    for (const PanCase& c : cases)
        for (const std::size_t rows : {std::size_t{64}, std::size_t{17}}) {
            SCOPED_TRACE(testing::Message() << c.block.what << ", " << rows << " rows");
            const QuietCase& block = c.block;
            const auto setup = [&](HandedPan& pan) {
                pan.state.law = c.law;
                pan.state.balance = vantel_core::param::ClampedF32::make(c.balance, -1.0f, 1.0f);
            };
            const QuietRun told = run_quiet_block<HandedPan>(block, rows, setup);
            const QuietRun whole = run_quiet_block<WholePan>(block, rows, setup);
            EXPECT_EQ(told.told_quiet, block.quiet);
            EXPECT_FALSE(whole.told_quiet);
            expect_same_block(told, whole);
        }
}

// Stereo voices under the linear law at positions that move on every row (out of range, -0 and,
// in one row alone, NaN among them), sounding in runs of any length and start among silent ones,
// over CV lanes of their own or fewer, wrapping, past 64 voices and past 128, in blocks whose rows
// a step of four leaves over: each voice reads its own row's products bit for bit, a silent one
// +0 over the stain, and in a whole block a silent voice below 128 is published silent exactly
// where no row puts it at NaN (a shorter block takes every voice of its signal as sounding).
TEST(Pan, MovingStereoVoicesPlaceEachRunOfSoundingVoicesAsEachVoiceAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::uint16_t voices;
        std::uint16_t cv_lanes;
        bool (*sounds)(std::size_t);
    };
    const Case cases[] = {
        {"a silent voice between two runs, the second starting off four", 13, 13, [](std::size_t v) { return v != 6; }},
        {"every voice, the CV wrapping inside the run", 13, 11, [](std::size_t) { return true; }},
        {"every third voice silent, across 64", 70, 70, [](std::size_t v) { return v % 3 != 1; }},
        {"runs about 64 and 128", 131, 131, [](std::size_t v) { return (v >= 59 && v < 71) || v >= 125; }},
        {"no voice", 20, 20, [](std::size_t) { return false; }},
        {"every other voice over two CV lanes", 9, 2, [](std::size_t v) { return v % 2 == 1; }},
        {"lone voices, each over its own lane", 10, 10, [](std::size_t v) { return v % 3 == 0; }},
    };
    const auto position = [nan](std::size_t r, std::size_t l) {
        if (r == 45 && l % 5 == 2) return nan;
        if ((r + l) % 7 == 0) return -0.0f;
        return static_cast<float>((r * 7 + l * 3) % 29) / 10.0f - 1.4f;
    };
    // The walk's SSE2 encoding, and its AVX one where the processor has it.
    for (const bool avx : {false, true}) {
        if (modules::pan::take_avx_kernels(avx) != avx) continue;
        for (const std::size_t rows : {std::size_t{7}, std::size_t{15}, std::size_t{64}})
            for (const Case& k : cases) {
                SCOPED_TRACE(testing::Message() << (avx ? "AVX, " : "SSE2, ") << k.name << ", " << rows << " rows");
                const StreamShape input{2, k.voices, 1};
                MixingRig rig({input, {1, k.cv_lanes, 1}, {2, k.voices, 1}});
                const auto value = [&](std::size_t r, std::size_t l) {
                    return k.sounds(l / 2) ? ramp_with_specials(r, l) : 0.0f;
                };
                Module pan = pan_over_voices(rig, PanLaw::Linear, input, k.sounds, value);
                // The signal's further word too, for the voices from 64 to 127.
                stream::VoiceMask low = 0;
                stream::VoiceMask high = 0;
                for (std::size_t v = 0; v < std::min<std::size_t>(k.voices, 128); ++v)
                    if (k.sounds(v)) (v < 64 ? low : high) |= stream::VoiceMask{1} << (v % 64);
                rig.pool.publish_socket(R{0}, static_cast<std::uint16_t>(input.lanes()), input.lanes(), low, 0xFFFF,
                                        high);
                rig.feed_all(R{1}, position);
                rig.plug(pan, 1, R{1});
                rig.stain(R{2}, 7.0f);
                rig.wire_out(pan, R{2});
                rig.run(pan, vantel_test_support::kDt, rows);
                ASSERT_EQ(rig.live(R{2}), 2u * k.voices);
                const stream::VoiceMask published = rig.pool.read_socket_sounding(R{2});
                const stream::VoiceMask published_high = rig.pool.read_socket_sounding_high(R{2});
                for (std::size_t v = 0; v < k.voices; ++v) {
                    const std::size_t lane = v % k.cv_lanes;
                    bool ever_nan = false;
                    for (std::size_t r = 0; r < rows; ++r) {
                        ever_nan |= std::isnan(position(r, lane));
                        const auto [want_l, want_r] =
                            panned(PanLaw::Linear, 2, position(r, lane), value(r, 2 * v), value(r, 2 * v + 1));
                        expect_panned_bits(rig, r, v, want_l, want_r);
                    }
                    if (rows == rig.frames() && v < 128 && !k.sounds(v)) {
                        const stream::VoiceMask word = v < 64 ? published : published_high;
                        EXPECT_EQ((word >> (v % 64)) & 1, ever_nan ? 1u : 0u) << "voice " << v;
                    }
                }
            }
    }
    modules::pan::take_avx_kernels(true);
}

// A signal that sounds no voice, over an output the block before left a stain in, at positions
// promised bounded that move on every row or stand (or not promised, one lane NaN): every voice
// reads +0 on both sides, but one at a NaN position, which reads NaN and is published sounding;
// with a lane for each voice every other voice is published silent, in both words. Over a few
// voices, 64, past 64 and past 128, mono and stereo, with a CV of fewer lanes than voices, wrapping.
TEST(Pan, ASignalSoundingNoVoiceIsPlacedAsSilenceWhereItsPositionsAreNumbers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::uint16_t voices;
        std::uint16_t cv_lanes;
        std::uint8_t spatial;
    };
    const Case cases[] = {{5, 5, 2},     {64, 64, 2}, {70, 70, 2}, {70, 3, 2}, {128, 128, 2},
                          {131, 131, 2}, {9, 9, 1},   {70, 70, 1}, {12, 5, 1}};
    for (const bool bounded : {true, false})
        for (const bool moving : {true, false})
            for (const Case& k : cases) {
                SCOPED_TRACE(testing::Message()
                             << (bounded ? "bounded, " : "a NaN lane, ") << (moving ? "moving, " : "standing, ")
                             << int{k.spatial} << " channels, " << k.voices << " voices, " << k.cv_lanes
                             << " CV lanes");
                const auto position = [&](std::size_t r, std::size_t l) {
                    if (!bounded && l == 2) return nan;
                    const std::size_t at = moving ? r : 0;
                    return static_cast<float>((at * 7 + l * 3) % 29) / 10.0f - 1.4f;
                };
                const StreamShape input{k.spatial, k.voices, 1};
                MixingRig rig({input, {1, k.cv_lanes, 1}, {2, k.voices, 1}});
                const auto silent = [](std::size_t) { return false; };
                Module pan =
                    pan_over_voices(rig, PanLaw::Linear, input, silent, [](std::size_t, std::size_t) { return 0.0f; });
                rig.pool.publish_socket(R{0}, static_cast<std::uint16_t>(input.lanes()), input.lanes(), 0, 0xFFFF, 0);
                run_positioned(rig, pan, position, k.cv_lanes,
                               bounded ? static_cast<std::uint32_t>(buffer::kLiveBounded) : 0u, k.voices);
                if (HasFatalFailure()) return;
                const stream::VoiceMask published = rig.pool.read_socket_sounding(R{2});
                const stream::VoiceMask published_high = rig.pool.read_socket_sounding_high(R{2});
                for (std::size_t v = 0; v < k.voices; ++v) {
                    const bool at_nan = std::isnan(position(0, v % k.cv_lanes));
                    for (std::size_t r = 0; r < rig.frames(); ++r) {
                        const auto [want_l, want_r] =
                            panned(PanLaw::Linear, k.spatial, position(r, v % k.cv_lanes), 0.0f, 0.0f);
                        EXPECT_EQ(std::isnan(want_l), at_nan);
                        expect_panned_bits(rig, r, v, want_l, want_r);
                    }
                    if (v >= 128) continue;
                    const bool sounds = (((v < 64 ? published : published_high) >> (v % 64)) & 1) != 0;
                    if (at_nan) {
                        EXPECT_TRUE(sounds) << "voice " << v;
                    } else if (k.cv_lanes >= k.voices) {
                        EXPECT_FALSE(sounds) << "voice " << v;
                    }
                }
            }
}

// A position summed from two cords over silent voices among sounding ones, held over the block or
// moving from row 40 on, the output stained by a block before: each voice reads the products of
// its whole sum's position bit for bit and a silent one reads +0 over the stain, published silent
// under the linear law wherever its position is a number. A NaN in a lane of a silent voice reads
// NaN there and keeps it sounding, as does an infinity in one cord, whose sum is not known finite.
TEST(Pan, ASummedPositionPlacesEveryVoiceAtItsWholeSum) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::uint16_t voices;
        float odd;  // the second cord's value in lane 4 from row 40 on
    };
    const Case cases[] = {
        {"finite", 6, 0.5f}, {"finite, past 64 voices", 70, 0.5f}, {"a NaN", 14, nan}, {"an infinity", 14, inf}};
    for (const bool moving : {false, true})
        for (const PanLaw law : {PanLaw::EqualPower, PanLaw::Linear})
            for (const std::uint8_t spatial : {std::uint8_t{1}, std::uint8_t{2}})
                for (const Case& k : cases) {
                    SCOPED_TRACE(testing::Message() << (moving ? "moving, " : "held, ") << static_cast<int>(law)
                                                    << " law, " << int{spatial} << " channels, " << k.name);
                    const auto sounds = [](std::size_t v) { return v >= 64 || v == 1 || v == 5; };
                    const auto first = [&](std::size_t r, std::size_t l) {
                        return -0.8f + 0.13f * static_cast<float>(l % 11) + (moving && r >= 40 ? 0.05f : 0.0f);
                    };
                    const auto second = [&](std::size_t r, std::size_t l) {
                        if (l == 4 && (!moving || r >= 40)) return k.odd;
                        return moving && r >= 40 ? -0.25f : 0.125f * static_cast<float>(l % 3);
                    };
                    const StreamShape input{spatial, k.voices, 1};
                    const StreamShape cv{1, k.voices, 1};
                    MixingRig rig({input, cv, cv, {2, k.voices, 1}});
                    const auto value = [&](std::size_t r, std::size_t l) {
                        return sounds(l / spatial) ? 0.125f + static_cast<float>(r * 5 + l) / 2048.0f : 0.0f;
                    };
                    Module pan = pan_over_voices(rig, law, input, sounds, value);
                    rig.feed_all(R{1}, first);
                    rig.plug(pan, 1, R{1});
                    rig.feed_all(R{2}, second);
                    rig.plug(pan, 1, R{2}, 0.5f);
                    rig.stain(R{3}, 7.0f);
                    rig.wire_out(pan, R{3});
                    rig.run(pan);
                    ASSERT_EQ(rig.live(R{3}), 2u * k.voices);
                    const stream::VoiceMask published = rig.pool.read_socket_sounding(R{3});
                    const auto position_at = [&](std::size_t r, std::size_t v) {
                        return (0.0f + first(r, v)) + 0.5f * second(r, v);
                    };
                    for (std::size_t v = 0; v < k.voices; ++v) {
                        if (v < 64 && !sounds(v) && law == PanLaw::Linear) {
                            const bool ever_nan = std::isnan(position_at(0, v)) || std::isnan(position_at(63, v));
                            EXPECT_EQ((published >> v) & 1, ever_nan ? 1u : 0u) << "voice " << v;
                        }
                        for (const std::size_t r :
                             {std::size_t{0}, std::size_t{39}, std::size_t{40}, std::size_t{63}}) {
                            const float position = position_at(r, v);
                            const float l = value(r, v * spatial);
                            const float rr = spatial == 2 ? value(r, v * 2 + 1) : l;
                            const auto [want_l, want_r] = panned(law, spatial, position, l, rr);
                            expect_panned_bits(rig, r, v, want_l, want_r, R{3});
                        }
                    }
                }
}

namespace {

struct Meter {
    std::pair<ViewEventRing::Producer, ViewEventRing::Consumer> ring = ViewEventRing::make();
    std::shared_ptr<ViewBufferPool<float>> shared = ViewBufferPool<float>::with_room(1, 1, 1);
    ViewSink sink{ring.first, *shared, vantel_core::ids::ModuleId{1}, vantel_core::ids::Incarnation{1}};

    std::optional<ViewPayload::LevelSeries> next() {
        auto e = ring.second.pop();
        if (!e) return std::nullopt;
        return std::move(std::get<ViewPayload::LevelSeries>(e->payload.v));
    }
};

}  // namespace

TEST(VcaMeter, SizesForOneCallbackOfItsLanes) {
    modules::vca::Vca vca;
    EXPECT_EQ(vca.meter_lanes(), 1u);
    EXPECT_EQ(vca.run_room(), 64u);
    EXPECT_EQ(vca.meter_pool()->room(), 76u);
    EXPECT_EQ(vca.meter_pool()->provisioned(), 76u);

    CallbackSize big;
    big.frames = 256;
    big.samples = 256;
    vca.size_view(big);
    std::vector<module::processor::NoLaneState> lanes(2);
    vca.lanes_resized(lanes, {2, 1, 1}, {1, 1, 1});
    EXPECT_TRUE(vca.stereo);
    EXPECT_EQ(vca.meter_lanes(), 2u);
    // A lane change re-slices the room; sizing the view again makes room for the new count.
    EXPECT_EQ(vca.run_room(), 256u);
    vca.size_view(big);
    EXPECT_EQ(vca.run_room(), 512u);
    EXPECT_EQ(vca.meter_pool()->room(), 20u);  // ceil(4800 / 256) + 1
    EXPECT_EQ(vca.meter_pool()->buffer_len(), 512u);
}

TEST(VcaMeter, ALaneChangeOnAWorkerAllocatesNothing) {
    // Shipped at four lanes, the module's meter room is made on the UI side for four.
    Module m = make(K::Vca);
    m.resize_lanes({2, 2, 1});
    CallbackSize size;
    size.frames = 256;
    size.samples = 256;
    m.size_view(size);
    auto& vca = m.as<modules::VcaPack>()->processor();
    ASSERT_EQ(vca.run_room(), 1024u);

    const std::vector<float> stereo(2 * 256, 0.5f);
    {
        test_support::AllocationGuard guard;
        for (StreamShape shape :
             {StreamShape{2, 1, 1}, StreamShape{1, 1, 1}, StreamShape{2, 2, 1}, StreamShape{2, 1, 1}})
            m.resize_lanes(shape);
        vca.post_block(stereo, 2);
        EXPECT_EQ(guard.allocations(), 0u);
        EXPECT_EQ(guard.frees(), 0u);
    }
    EXPECT_EQ(vca.meter_lanes(), 2u);
    EXPECT_EQ(vca.recorded(), stereo.size());
    EXPECT_EQ(vca.run_room(), 1024u);

    // Beyond the room, a block that does not fit is dropped instead of grown into.
    m.resize_lanes({2, 4, 1});
    EXPECT_EQ(vca.recorded(), 0u);
    vca.post_block(std::vector<float>(8 * 256, 0.5f), 8);
    EXPECT_EQ(vca.recorded(), 0u);
    vca.post_block(std::vector<float>(8 * 64, 0.5f), 8);
    EXPECT_EQ(vca.recorded(), 8u * 64u);
}

TEST(VcaMeter, RecordsWhatItPlaysAndHandsItOverOncePerSubBlock) {
    MixingRig rig({{2, 1, 1}, {2, 1, 1}});
    Module m = make(K::Vca);
    // As shipped: resized to its lanes on the UI side, then its view sized.
    m.resize_lanes({2, 1, 1});
    m.size_view(CallbackSize{});
    rig.plug(m, 0, R{0});
    rig.wire_out(m, R{1});
    rig.feed(R{0}, lanes_of({0.5f, -0.25f}), 2);
    m.pre_block({12, 500});
    rig.run(m);
    const auto& vca = m.as<modules::VcaPack>()->processor();
    EXPECT_EQ(vca.recorded(), 2 * rig.frames());

    Meter meter;
    m.service_view(99, 0, meter.sink);
    auto series = meter.next();
    ASSERT_TRUE(series);
    EXPECT_EQ(series->values.buf().size(), 2 * rig.frames());
    EXPECT_EQ(series->values.buf()[0], 0.5f);
    EXPECT_EQ(series->values.buf()[1], -0.25f);
    EXPECT_EQ(series->stride, 2u);
    EXPECT_EQ(series->lanes, 2u);
    EXPECT_EQ(series->pairing, 1);
    EXPECT_EQ(series->sample_rate, 44100.0f);
    EXPECT_EQ(series->start - Instant{}, std::chrono::seconds(12) + std::chrono::nanoseconds(500));
    EXPECT_EQ(vca.recorded(), 0u);

    // With nothing recorded one empty series lets the bars fall, then nothing more is sent.
    m.service_view(100, 0, meter.sink);
    auto idle = meter.next();
    ASSERT_TRUE(idle);
    EXPECT_TRUE(idle->values.buf().empty());
    EXPECT_EQ(idle->start - Instant{}, std::chrono::seconds(100));
    m.service_view(101, 0, meter.sink);
    EXPECT_FALSE(meter.next());

    // Unwatched, nothing is recorded or sent; watched again and idle, exactly one empty series.
    m.set_watch(true);
    rig.run(m);
    EXPECT_EQ(vca.recorded(), 0u);
    m.service_view(102, 0, meter.sink);
    EXPECT_FALSE(meter.next());
    m.set_watch(false);
    m.service_view(103, 0, meter.sink);
    m.service_view(104, 0, meter.sink);
    auto again = meter.next();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->values.buf().empty());
    EXPECT_FALSE(meter.next());
}

TEST(VcaMeter, SilentBlocksInsideARecordingAreZerosAndOverrunsAreDropped) {
    modules::vca::Vca vca;
    const std::vector<float> block(32, 0.5f);
    vca.post_block({}, 0);
    vca.post_block(block, 0);  // silence before a recording opens is not recorded
    EXPECT_EQ(vca.recorded(), 0u);
    vca.post_block(block, 1);
    vca.post_block(block, 0);
    EXPECT_EQ(vca.recorded(), 64u);
    // A third block does not fit the 64-sample room: the run is dropped whole, not cut.
    vca.post_block(block, 1);
    EXPECT_EQ(vca.recorded(), 0u);
    vca.post_block(block, 1);
    EXPECT_EQ(vca.recorded(), 32u);
    EXPECT_FATAL(vca.reconfigure_view(CallbackSize{}), "old meter run is closed before reconfiguration");

    modules::vca::Vca fresh;
    CallbackSize next;
    next.frames = 128;
    next.samples = 128;
    const auto retired = fresh.reconfigure_view(next);
    EXPECT_FALSE(retired.empty());
    EXPECT_EQ(fresh.run_room(), 128u);
    EXPECT_EQ(fresh.meter_pool()->room(), 39u);
}
