// A module whose last block was a fixed point and whose inputs stood since is not run: its outputs
// are published again as they stand. Each block below is run so in one rig and run in full in
// another (a write before every block ends any skip), and the two must publish the same rows and
// records; the skip must end at every change of an input, a write and an installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mixing_rig.hpp"
#include "vantel_dsp/modules/envelope/retro_mseg.hpp"
#include "vantel_dsp/modules/generator/noise.hpp"
#include "vantel_dsp/modules/generator/roller.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "vantel_dsp/modules/mix/declick.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/modules/tool/dispatcher.hpp"

using namespace vantel_dsp;
using modules::Module;
using stream::StreamShape;
using test_support::MixingRig;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using K = modules::ModuleDiscriminants;
using R = rail::RailSocket;

namespace {

enum class Do : std::uint8_t {
    Stand,        // every input republished as it stood
    FeedCv,       // the CV published anew with other values
    FeedSame,     // the signal published anew with the values it had
    Write,        // a setting written its own value
    Install,      // the module's lanes installed again at their shape
    ClearOutput,  // the output's memory cleared by another step
    Watch,        // the level meter watched
    Unpublished,  // the CV not published in this sub-block
    MoveCv,       // the CV's cord moved to another socket, the old one left standing
};

struct Step {
    const char* what;
    Do action;
    bool skipped;
};

struct Patch {
    // Sockets: 0 the signal, 1 the CV, 2 the module's output, 3 the CV once its cord moved.
    MixingRig rig{std::vector<StreamShape>{{2, 4, 1}, {1, 4, 1}, {2, 4, 1}, {1, 4, 1}}};
    Module m;
    R cv = R{1};

    explicit Patch(K kind) : m(Module::create(kind, vantel_core::ids::ModuleId{1})) {
        m.resize_lanes({2, 4, 1});
        m.set_watch(true);
        rig.plug(m, 0, R{0});
        rig.plug(m, 1, R{1}, 0.5f);
        rig.wire_out(m, R{2});
    }
    void feed_signal() {
        rig.feed_all(R{0},
                     [](std::size_t r, std::size_t l) { return l % 3 == 2 ? 0.0f : 0.25f + 0.01f * r - 0.1f * l; });
    }
    void feed_cv(float v) {
        rig.feed_all(cv, [v](std::size_t r, std::size_t l) { return v + 0.125f * l + (r > 40 ? 0.0625f : 0.0f); });
    }
    void stand(R s) {
        auto* word = rig.pool.standing_since(s, rig.pool.sub_block() - 1);
        ASSERT_NE(word, nullptr);
        rig.pool.republish(*word);
    }
    void move_cv() {
        cv = R{3};
        m.clear_cords();
        rig.plug(m, 0, R{0});
        rig.plug(m, 1, cv, 0.5f);
        rig.wire_out(m, R{2});
    }
};

void expect_same_output(const MixingRig& a, const MixingRig& b, const std::string& what, R socket = R{2}) {
    const auto pa = a.pool.read_published(socket);
    const auto pb = b.pool.read_published(socket);
    EXPECT_EQ(pa.live, pb.live) << what;
    EXPECT_EQ(pa.sounding, pb.sounding) << what;
    EXPECT_EQ(pa.sounding_high, pb.sounding_high) << what;
    EXPECT_EQ(pa.repeats_from, pb.repeats_from) << what;
    EXPECT_EQ(pa.within_unit, pb.within_unit) << what;
    EXPECT_EQ(pa.bounded, pb.bounded) << what;
    const auto ra = a.pool.read(socket);
    const auto rb = b.pool.read(socket);
    ASSERT_EQ(ra.size(), rb.size()) << what;
    for (std::size_t k = 0; k < ra.size(); ++k)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(ra[k]), std::bit_cast<std::uint32_t>(rb[k])) << what << ", sample " << k;
}

class SkippedBlocks : public ::testing::TestWithParam<K> {};

TEST_P(SkippedBlocks, PublishWhatTheRunBlockWouldAndEndAtEveryChange) {
    const Step steps[] = {
        {"the first block", Do::FeedSame, false},
        {"inputs standing", Do::Stand, true},
        {"inputs standing again", Do::Stand, true},
        {"the CV moved", Do::FeedCv, false},
        {"standing after the CV moved", Do::Stand, true},
        {"the signal published anew with its own values", Do::FeedSame, false},
        {"standing after that", Do::Stand, true},
        {"a setting written", Do::Write, false},
        {"standing after the write", Do::Stand, true},
        {"the lanes installed again", Do::Install, false},
        {"standing after the installation", Do::Stand, true},
        {"the output cleared", Do::ClearOutput, false},
        {"standing after the clear", Do::Stand, true},
        {"the CV unpublished", Do::Unpublished, false},
        {"the CV fed after that", Do::FeedCv, false},
        {"standing once more", Do::Stand, true},
        // The cords' sockets are found once for the tables: a cord moved, in tables that stay
        // as they were, leaves the old socket's records behind.
        {"the CV's cord moved to another socket", Do::MoveCv, false},
        {"standing after the move", Do::Stand, true},
        {"the moved CV fed, the old socket standing", Do::FeedCv, false},
        {"standing after that feed", Do::Stand, true},
        {"the meter watched", Do::Watch, false},
    };
    Patch skipping(GetParam());
    Patch full(GetParam());
    float cv = 0.5f;
    for (const Step& step : steps) {
        if (step.action == Do::FeedCv) cv += 0.25f;
        for (Patch* p : {&skipping, &full}) {
            auto& pool = p->rig.pool;
            pool.reset();
            // Any block run publishes its output anew, which a skipped one does not.
            const std::uint32_t stamp = pool.changed_at(R{2});
            const bool first = pool.read_socket_live(R{0}) == 0 && pool.changed_at(R{0}) == 0;
            switch (step.action) {
                case Do::Stand:
                case Do::Write:
                case Do::Install:
                case Do::ClearOutput:
                case Do::Watch:
                    p->stand(R{0});
                    p->stand(p->cv);
                    break;
                case Do::FeedCv:
                    p->stand(R{0});
                    p->feed_cv(cv);
                    break;
                case Do::FeedSame:
                    p->feed_signal();
                    if (first) {
                        p->feed_cv(cv);
                    } else {
                        p->stand(p->cv);
                    }
                    break;
                case Do::Unpublished: p->stand(R{0}); break;
                case Do::MoveCv:
                    p->stand(R{0});
                    p->stand(R{1});
                    p->move_cv();
                    p->feed_cv(cv);
                    break;
            }
            if (p->cv != R{1} && step.action != Do::MoveCv) p->stand(R{1});
            if (step.action == Do::Write) p->m.set_param(ParamId{0}, p->m.param_setting(ParamId{0}).value());
            if (step.action == Do::Install) p->m.resize_lanes({2, 4, 1});
            if (step.action == Do::ClearOutput) pool.zero_socket(R{2});
            if (step.action == Do::Watch) p->m.set_watch(false);
            // The full rig's module is written before every block, which ends any skip.
            if (p == &full) p->m.set_sample_rate(44100.0f);
            p->rig.run(p->m);
            if (p == &skipping) {
                EXPECT_EQ(pool.changed_at(R{2}) == stamp && pool.sub_block() > 1, step.skipped) << step.what;
            }
        }
        expect_same_output(skipping.rig, full.rig, step.what);
    }
    // The meter watched: no block is skipped, as each is recorded.
    for (Patch* p : {&skipping}) {
        p->rig.pool.reset();
        p->stand(R{0});
        p->stand(p->cv);
        const std::uint32_t stamp = p->rig.pool.changed_at(R{2});
        p->rig.run(p->m);
        if (GetParam() == K::Vca) {
            EXPECT_NE(p->rig.pool.changed_at(R{2}), stamp) << "a watched meter's block runs";
        }
    }
}

// A RetroMseg whose settled block left every lane standing is skipped while its clock and gates
// stand, and its voices still count the skipped rows: a tick after the skips takes the period they
// counted, a released voice fades and goes quiet over them, and a gate rising after them starts
// its note where a module run in full starts it; the first settled block after one run in full
// may be the fixed point itself. Each block's rows, voices and hold must be the full module's, and
// the hold each module writes must hold what a walk of its voices finds before the block (a
// skipped block's, only that), with the notes a block strikes besides.
TEST(RetroMsegSkippedBlocks, CountTheRowsTheySkip) {
    using modules::retro_mseg::EnvelopeBank;
    using modules::retro_mseg::EnvelopeData;
    using modules::retro_mseg::RetroMsegVoice;
    constexpr std::size_t kBlocks = 64;
    const auto ticks_at = [](std::size_t b) {
        for (const std::size_t t : {1u, 3u, 5u, 7u, 9u, 20u, 33u, 50u, 58u})
            if (b == t) return true;
        return false;
    };
    // Lane 0 held throughout, lane 1 let go at block 28, lane 2 struck at block 44, lane 3 never.
    const auto gates_at = [](std::size_t b) { return b == 0 || b == 28 || b == 44; };
    const auto gate_of = [](std::size_t b, std::size_t l) {
        if (l == 1) return b < 28 ? 1.0f : 0.0f;
        if (l == 2) return b < 44 ? 0.0f : 1.0f;
        return l == 0 ? 1.0f : 0.0f;
    };
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const auto same_voice = [&](const RetroMsegVoice& a, const RetroMsegVoice& b) {
        return bits(a.fade_level) == bits(b.fade_level) && bits(a.last_gate) == bits(b.last_gate) &&
               bits(a.last_clock) == bits(b.last_clock) && bits(a.value) == bits(b.value) &&
               bits(a.glide_from) == bits(b.glide_from) && a.since_tick == b.since_tick &&
               a.tick_period == b.tick_period && a.tick == b.tick && a.released == b.released && a.fading == b.fading &&
               a.killed == b.killed;
    };
    struct Form {
        const char* what;
        bool smooth;
        // A shape of one level, which moves at no tick.
        bool still;
    };
    for (const Form form : {Form{"smooth", true, false}, Form{"stepped", false, false}, Form{"still", true, true}}) {
        SCOPED_TRACE(form.what);
        struct Rig {
            // Sockets: 0 the clock, 1 the gates, 2 the module's output.
            MixingRig rig{std::vector<StreamShape>{{1, 1, 1}, {1, 4, 1}, {1, 4, 1}}};
            Module m{Module::create(K::RetroMseg, vantel_core::ids::ModuleId{1})};
            std::shared_ptr<voice_hold::VoiceHoldCell> cell = std::make_shared<voice_hold::VoiceHoldCell>();
        };
        Rig skipping;
        Rig full;
        for (Rig* r : {&skipping, &full}) {
            auto shape = EnvelopeData::moving({{0, 0.0f}, {2, 1.0f}, {5, 0.5f}}, 1.0f);
            shape.fadeout_per_tick = 0.5f;
            EnvelopeData still;
            still.disabled_value = 0.75f;
            auto& st = r->m.as<modules::RetroMsegPack>()->state();
            st.envelope = EnvelopeBank::single(form.still ? still : shape);
            st.smooth = form.smooth;
            r->m.resize_lanes({1, 4, 1});
            r->rig.plug(r->m, 0, R{0});
            r->rig.plug(r->m, 1, R{1});
            r->rig.wire_out(r->m, R{2});
            r->m.voice_hold_writer()->reserve(1);
            r->m.voice_hold_writer()->set_mask(r->cell);
        }
        std::size_t skipped = 0;
        // The blocks right after a block run in full (new gates) that were fixed points.
        std::size_t steady_after_gates = 0;
        for (std::size_t b = 0; b < kBlocks; ++b) {
            // The holds written in the block: the skipping module's, then the full one's.
            std::array<std::uint64_t, 2> written{};
            for (Rig* r : {&skipping, &full}) {
                auto& pool = r->rig.pool;
                pool.reset();
                const std::uint32_t stamp = pool.changed_at(R{2});
                const auto stand = [&](R s) {
                    auto* word = pool.standing_since(s, pool.sub_block() - 1);
                    ASSERT_NE(word, nullptr);
                    pool.republish(*word);
                };
                // A tick's block, then one resting low that stands until the next.
                if (b == 0 || ticks_at(b) || ticks_at(b - 1)) {
                    const bool tick = ticks_at(b);
                    r->rig.feed_all(R{0}, [tick](std::size_t row, std::size_t) {
                        return tick && row >= 10 && row < 30 ? 1.0f : 0.0f;
                    });
                } else {
                    stand(R{0});
                }
                if (gates_at(b)) {
                    r->rig.feed_all(R{1}, [&](std::size_t, std::size_t l) { return gate_of(b, l); });
                } else {
                    stand(R{1});
                }
                // The full module is written before every block, which ends any skip.
                if (r == &full) r->m.set_sample_rate(44100.0f);
                const auto& pack = std::as_const(*r->m.as<modules::RetroMsegPack>());
                const std::uint64_t due = pack.processor().hold_mask(pack.lanes());
                r->cell->pending.store(0);
                r->rig.run(r->m);
                written[r == &full] = r->cell->pending.exchange(0);
                ASSERT_EQ(written[r == &full] & due, due) << "block " << b << (r == &full ? ", full" : ", skipping");
                if (r == &skipping && pool.sub_block() > 1 && pool.changed_at(R{2}) == stamp) {
                    ++skipped;
                    ASSERT_EQ(written[0], due) << "block " << b;
                }
            }
            ASSERT_EQ(written[0], written[1]) << "block " << b;
            const std::string at = "block " + std::to_string(b);
            const auto ra = skipping.rig.pool.read(R{2});
            const auto rb = full.rig.pool.read(R{2});
            ASSERT_EQ(ra.size(), rb.size()) << at;
            for (std::size_t k = 0; k < ra.size(); ++k) ASSERT_EQ(bits(ra[k]), bits(rb[k])) << at << ", sample " << k;
            const auto& pa = std::as_const(*skipping.m.as<modules::RetroMsegPack>());
            const auto& pb = std::as_const(*full.m.as<modules::RetroMsegPack>());
            ASSERT_EQ(pa.lanes().size(), pb.lanes().size()) << at;
            for (std::size_t l = 0; l < pa.lanes().size(); ++l)
                ASSERT_TRUE(same_voice(pa.lanes()[l], pb.lanes()[l])) << at << ", lane " << l;
            ASSERT_EQ(pa.processor().hold_mask(pa.lanes()), pb.processor().hold_mask(pb.lanes())) << at;
            if (b >= 1 && gates_at(b - 1) && !ticks_at(b) && pa.processor().fixed_point()) ++steady_after_gates;
        }
        // Else nothing above was skipped, and the test proves nothing of the skip.
        EXPECT_GT(skipped, 10u);
        // New gates move no still level: the first settled block after theirs is already the fixed
        // point, though no settled block before it left it what stands.
        if (form.still) {
            EXPECT_GT(steady_after_gates, 0u);
        }
    }
}

// A Roller whose voices all sleep over an output already +0 is skipped while its gates and
// selects stand; the voice-hold input it reads keeps changing under the skips, and the skipped
// blocks must take its snapshots as the blocks run in full take them. A gate rising after the
// skips, a gate falling, a table swapped in and a select moved each end the skip. Each block's
// rows, voices, hold and reported notes must be the full module's.
// Of a few voices, and of voices past 64: there the first and last voices struck are 66 and 69,
// woken after sleeping blocks as the others are.
class RollerSkippedBlocks : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(RollerSkippedBlocks, SleepAsTheBlocksRunInFullSleep) {
    const std::uint16_t voices = GetParam();
    // The voice each bit of a step's gates strikes.
    const std::array<std::size_t, 4> struck =
        voices > 64 ? std::array<std::size_t, 4>{66, 1, 2, 69} : std::array<std::size_t, 4>{0, 1, 2, 3};
    using sample::data::BitDepth;
    using sample::data::SampleData;
    using sample::slot_table::Slot;
    using sample::slot_table::SlotConfig;
    using sample::slot_table::SlotTable;
    using sample::slot_table::SlotVoice;
    const auto once = [](float v, std::size_t frames) {
        return SampleData::from_values(std::vector<float>(frames, v), 1, 44100, BitDepth::F32).into_arc();
    };
    const auto table = [&](float a, float b) {
        SlotTable t{{Slot::make("a", once(a, 100)), Slot::make("b", once(b, 30))}, {}};
        return SlotConfig{SlotConfig::Flat{std::make_shared<const SlotTable>(std::move(t))}};
    };
    // gates: voice k's gate (bit k), or none to let them stand; select: every voice's, or < 0 to
    // let it stand; hold: what the voice-hold input reads in the block.
    struct Step {
        const char* what;
        int gates;
        float select;
        std::uint64_t hold;
        bool swap;
        bool fixed;  // whether the block is a fixed point
    };
    const Step steps[] = {
        {"voice 0 struck", 0b0001, 0.0f, 0, false, false},
        {"it plays out", -1, -1.0f, 0, false, false},
        {"its lanes cleared", -1, -1.0f, 0, false, false},
        {"asleep over +0", -1, -1.0f, 0, false, true},
        {"asleep", -1, -1.0f, 0b0110, false, true},
        {"asleep, the hold moved", -1, -1.0f, 0b1000, false, true},
        {"asleep, the hold let go", -1, -1.0f, 0, false, true},
        {"voice 0's gate fell", 0, -1.0f, 0b0001, false, false},
        {"asleep after the fall", -1, -1.0f, 0b0101, false, true},
        {"asleep again", -1, -1.0f, 0, false, true},
        {"a table swapped in", -1, -1.0f, 0, true, false},
        {"asleep under it", -1, -1.0f, 0b0010, false, true},
        {"asleep still", -1, -1.0f, 0b0011, false, true},
        {"the select moved", -1, 1.0f, 0, false, true},
        {"asleep after the select", -1, -1.0f, 0, false, true},
        {"voices 1 and 3 struck", 0b1010, -1.0f, 0b0100, false, false},
        {"their lanes cleared", -1, -1.0f, 0, false, false},
        {"asleep once more", -1, -1.0f, 0b1010, false, true},
        {"asleep to the end", -1, -1.0f, 0, false, true},
    };
    struct Rig {
        // Sockets: 0 the gates, 1 the selects, 2 the module's output.
        explicit Rig(const std::vector<StreamShape>& sockets) : rig{sockets} {}
        MixingRig rig;
        Module m{Module::create(K::Roller, vantel_core::ids::ModuleId{1})};
        std::shared_ptr<voice_hold::VoiceHoldCell> reported = std::make_shared<voice_hold::VoiceHoldCell>();
    };
    const std::vector<StreamShape> sockets{{1, voices, 1}, {1, voices, 1}, {2, voices, 1}};
    Rig skipping{sockets};
    Rig full{sockets};
    for (Rig* r : {&skipping, &full}) {
        r->m.resize_lanes({2, voices, 1});
        (void)modules::apply_slot_config(r->m, table(0.5f, 0.25f));
        r->m.voice_hold_reader_mut()->set_coupled(true);
        r->m.voice_hold_writer()->reserve(1);
        r->m.voice_hold_writer()->set_mask(r->reported);
        r->rig.plug(r->m, 0, R{0});
        r->rig.plug(r->m, 2, R{1});
        r->rig.wire_out(r->m, R{2});
    }
    const auto bits = [](auto x) {
        if constexpr (sizeof(x) == 8) {
            return std::bit_cast<std::uint64_t>(x);
        } else {
            return std::uint64_t{std::bit_cast<std::uint32_t>(x)};
        }
    };
    const auto same_voice = [&](const SlotVoice& a, const SlotVoice& b) {
        return a.pending.has_value() == b.pending.has_value() && bits(a.position) == bits(b.position) &&
               a.slot == b.slot && bits(a.gains.first) == bits(b.gains.first) &&
               bits(a.gains.second) == bits(b.gains.second) && bits(a.pitch_cv) == bits(b.pitch_cv) &&
               bits(a.pitch_ratio) == bits(b.pitch_ratio) && bits(a.gate) == bits(b.gate) &&
               bits(a.retrigger) == bits(b.retrigger) && a.serial == b.serial && a.fade_left == b.fade_left &&
               a.fade_len == b.fade_len && a.active == b.active && a.direction == b.direction;
    };
    std::vector<std::uint64_t> notes;
    for (const Step& step : steps) {
        for (Rig* r : {&skipping, &full}) {
            auto& pool = r->rig.pool;
            pool.reset();
            const auto stand = [&](R s) {
                auto* word = pool.standing_since(s, pool.sub_block() - 1);
                ASSERT_NE(word, nullptr);
                pool.republish(*word);
            };
            if (step.gates < 0) {
                stand(R{0});
            } else {
                r->rig.feed_all(R{0}, [&](std::size_t, std::size_t l) {
                    for (std::size_t b = 0; b < struck.size(); ++b)
                        if ((step.gates >> b & 1) != 0 && struck[b] == l) return 1.0f;
                    return 0.0f;
                });
            }
            if (step.select < 0.0f) {
                stand(R{1});
            } else {
                r->rig.feed_all(R{1}, [&](std::size_t, std::size_t) { return step.select; });
            }
            // As the engine moves the marks of the hold's writers in between sub-blocks.
            r->m.voice_hold_reader()->cell->held.store(step.hold);
            if (step.swap) (void)modules::apply_slot_config(r->m, table(0.75f, 0.125f));
            // The full module is written before every block, which ends any skip.
            if (r == &full) r->m.set_sample_rate(44100.0f);
            r->rig.run(r->m);
            notes.push_back(r->reported->pending.exchange(0));
        }
        const std::string at = step.what;
        EXPECT_EQ(notes[0], notes[1]) << at;
        notes.clear();
        expect_same_output(skipping.rig, full.rig, at);
        const auto& pa = std::as_const(*skipping.m.as<modules::RollerPack>());
        const auto& pb = std::as_const(*full.m.as<modules::RollerPack>());
        EXPECT_EQ(pa.processor().fixed_point(), step.fixed) << at;
        ASSERT_EQ(pa.lanes().size(), pb.lanes().size()) << at;
        for (std::size_t l = 0; l < pa.lanes().size(); ++l)
            ASSERT_TRUE(same_voice(pa.lanes()[l], pb.lanes()[l])) << at << ", voice " << l;
        EXPECT_EQ(pa.processor().hold_reader.current, pb.processor().hold_reader.current) << at;
        EXPECT_EQ(pa.processor().hold_reader.seen, pb.processor().hold_reader.seen) << at;
        EXPECT_EQ(pa.processor().live, pb.processor().live) << at;
    }
}

// A Dispatcher whose kept block routed and stored nothing is skipped while its four inputs stand:
// its 48 outputs feed the instrument chains, and each wired one must stand as the kept block
// would have left it, its records too. A block run in full before (a note struck, a kill pulse,
// a slide) is no fixed point: its rows are not what the next block writes. Every input moving,
// a group map written, the lanes installed again, an output cleared and an input unpublished
// end the skip. Each block's rows, records, voices and the kind's own records must be the full
// module's. Of a few lanes, and of lanes past 64, where the played lanes are 0 and 69.
class DispatcherSkippedBlocks : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(DispatcherSkippedBlocks, StandAsTheKeptBlocksLeaveThem) {
    using modules::dispatcher::Dispatcher;
    const std::uint16_t lanes = GetParam();
    enum Feed : std::uint8_t { kCv = 1, kGate = 2, kVel = 4, kIns = 8, kAll = 15 };
    enum class Then : std::uint8_t { Nothing, MapWritten, Install, ClearOutput, VelUnpublished };
    // What the two played lanes read (the others +0): the inputs in `feed` are published anew
    // with these values, the rest stand as they were published. `slide`: CV rises over the rows.
    struct Step {
        const char* what;
        std::uint8_t feed;
        float cv, gate, vel, ins;
        bool slide;
        Then then;
        bool skipped;
        bool fixed;
    };
    const Step steps[] = {
        {"a note struck in group 0", kAll, 0.5f, 1.0f, 0.75f, 1.0f, false, Then::Nothing, false, false},
        {"held, fed anew", kAll, 0.5f, 1.0f, 0.75f, 1.0f, false, Then::Nothing, false, false},
        {"held, fed anew again", kAll, 0.5f, 1.0f, 0.75f, 1.0f, false, Then::Nothing, false, true},
        {"held, standing", 0, 0.5f, 1.0f, 0.75f, 1.0f, false, Then::Nothing, true, true},
        {"held, standing again", 0, 0.5f, 1.0f, 0.75f, 1.0f, false, Then::Nothing, true, true},
        {"VEL moved", kVel, 0.5f, 1.0f, 0.5f, 1.0f, false, Then::Nothing, false, false},
        {"standing after VEL", 0, 0.5f, 1.0f, 0.5f, 1.0f, false, Then::Nothing, false, true},
        {"standing on", 0, 0.5f, 1.0f, 0.5f, 1.0f, false, Then::Nothing, true, true},
        {"CV slides", kCv, 0.5f, 1.0f, 0.5f, 1.0f, true, Then::Nothing, false, false},
        {"CV settled at the slide's end", kCv, 0.75f, 1.0f, 0.5f, 1.0f, false, Then::Nothing, false, false},
        {"standing after the slide", 0, 0.75f, 1.0f, 0.5f, 1.0f, false, Then::Nothing, false, true},
        {"standing on after the slide", 0, 0.75f, 1.0f, 0.5f, 1.0f, false, Then::Nothing, true, true},
        {"the gate fell", kGate, 0.75f, 0.0f, 0.5f, 1.0f, false, Then::Nothing, false, false},
        {"standing after the fall", 0, 0.75f, 0.0f, 0.5f, 1.0f, false, Then::Nothing, false, true},
        {"standing on after the fall", 0, 0.75f, 0.0f, 0.5f, 1.0f, false, Then::Nothing, true, true},
        {"a note struck in group 1", kGate | kIns, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::Nothing, false, false},
        {"standing after its kill pulse", 0, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::Nothing, false, false},
        {"standing, settled", 0, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::Nothing, false, true},
        {"standing on in group 1", 0, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::Nothing, true, true},
        {"instrument 2 moved to group 0", 0, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::MapWritten, false, false},
        {"standing after the map", 0, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::Nothing, false, false},
        {"settled after the map", 0, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::Nothing, false, true},
        {"standing on after the map", 0, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::Nothing, true, true},
        // At their shape the lanes are kept as they rest: the block is kept, not skipped.
        {"the lanes installed again", 0, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::Install, false, true},
        {"standing after the installation", 0, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::Nothing, true, true},
        {"an output cleared", 0, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::ClearOutput, false, false},
        {"standing after the clear", 0, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::Nothing, false, true},
        {"VEL unpublished", 0, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::VelUnpublished, false, false},
        {"VEL fed after that", kVel, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::Nothing, false, false},
        {"standing to the end", 0, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::Nothing, false, true},
        {"standing on to the end", 0, 0.75f, 1.0f, 0.5f, 2.0f, false, Then::Nothing, true, true},
    };
    // Sockets: 0 CV, 1 gate, 2 VEL, 3 INS, 4 + o output o (the two groups' six).
    constexpr std::uint32_t kOutputs = 6;
    const R output_socket[kOutputs] = {R{4}, R{5}, R{6}, R{7}, R{8}, R{9}};
    struct Rig {
        explicit Rig(std::uint16_t lanes) : rig{std::vector<StreamShape>(10, StreamShape{1, lanes, 1})} {}
        MixingRig rig;
        Module m{Module::create(K::Dispatcher, vantel_core::ids::ModuleId{1})};
        const modules::DispatcherPack& pack() const { return std::as_const(*m.as<modules::DispatcherPack>()); }
    };
    Rig skipping{lanes};
    Rig full{lanes};
    for (Rig* r : {&skipping, &full}) {
        r->m.resize_lanes({1, lanes, 1});
        r->m.as<modules::DispatcherPack>()->state().set_instruments(std::vector<std::uint8_t>{1, 2});
        for (std::uint32_t i = 0; i < 4; ++i) r->rig.plug(r->m, i, R{i});
        for (std::uint32_t o = 0; o < kOutputs; ++o) r->rig.wire_out(r->m, output_socket[o], o);
    }
    const std::size_t played[] = {0, static_cast<std::size_t>(lanes - 1)};
    const auto is_played = [&](std::size_t l) { return l == played[0] || l == played[1]; };
    const auto same_records = [](const Dispatcher& a, const Dispatcher& b) {
        return a.written_lanes == b.written_lanes && a.written_groups == b.written_groups &&
               a.resting_from == b.resting_from && a.resting_group == b.resting_group && a.blank_from == b.blank_from &&
               a.within_unit_outputs == b.within_unit_outputs && a.velocities_within_unit == b.velocities_within_unit &&
               a.last_row_sounding == b.last_row_sounding && a.last_row_sounding_high == b.last_row_sounding_high;
    };
    for (const Step& step : steps) {
        const std::string at = step.what;
        for (Rig* r : {&skipping, &full}) {
            auto& pool = r->rig.pool;
            pool.reset();
            const auto stand = [&](R s) {
                auto* word = pool.standing_since(s, pool.sub_block() - 1);
                ASSERT_NE(word, nullptr) << at;
                pool.republish(*word);
            };
            const float values[4] = {step.cv, step.gate, step.vel, step.ins};
            for (std::uint32_t i = 0; i < 4; ++i) {
                if (i == 2 && step.then == Then::VelUnpublished) continue;
                if ((step.feed >> i & 1) == 0) {
                    stand(R{i});
                    continue;
                }
                const bool slide = i == 0 && step.slide;
                r->rig.feed_all(R{i}, [&](std::size_t row, std::size_t l) {
                    if (!is_played(l)) return 0.0f;
                    return slide ? values[i] + 0.25f * static_cast<float>(row) / 64.0f : values[i];
                });
                // With its true repeat record, as a tracker's note stream carries it: one past the
                // last row that differs from the row before.
                pool.publish_socket(R{i}, lanes, lanes, stream::ALL_VOICES,
                                    static_cast<std::uint16_t>(slide ? r->rig.frames() : 1));
            }
            switch (step.then) {
                case Then::MapWritten: r->m.as<modules::DispatcherPack>()->state().instrument_to_group[2] = 0; break;
                case Then::Install: r->m.resize_lanes({1, lanes, 1}); break;
                case Then::ClearOutput: pool.zero_socket(output_socket[1]); break;
                case Then::Nothing:
                case Then::VelUnpublished: break;
            }
            // The full module is written before every block, which ends any skip.
            if (r == &full) r->m.set_sample_rate(44100.0f);
            r->rig.run(r->m);
        }
        // A skipped block leaves the record of the block that found the fixed point.
        const std::uint32_t record = skipping.pack().fixed_point_at();
        const bool was_skipped = record != 0 && record < skipping.rig.pool.sub_block();
        EXPECT_EQ(was_skipped, step.skipped) << at;
        EXPECT_EQ(skipping.pack().processor().fixed_point(), step.fixed) << at;
        for (const R s : output_socket) expect_same_output(skipping.rig, full.rig, at, s);
        const auto& pa = skipping.pack();
        const auto& pb = full.pack();
        EXPECT_TRUE(same_records(pa.processor(), pb.processor())) << at;
        ASSERT_EQ(pa.lanes().size(), pb.lanes().size()) << at;
        for (std::size_t l = 0; l < pa.lanes().size(); ++l)
            ASSERT_TRUE(pa.lanes()[l] == pb.lanes()[l]) << at << ", lane " << l;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, DispatcherSkippedBlocks, ::testing::Values(std::uint16_t{4}, std::uint16_t{70}),
                         [](const auto& info) { return info.param > 64 ? "PastSixtyFour" : "FewLanes"; });

// A Declick whose last block was published from its sockets alone (the calm row kept, the memory
// holding its gains) is skipped while its gate stands, and still holds the voices whose gate is
// up, as its `pre_block` would. A calm block run in full is not yet the fixed point: the kept
// block after it is. A strike, a kill, a gate that moves without crossing, a fade time written, a
// gate published anew, a clear of the output and a resize each end the skip. Each block's rows,
// records, voices and hold must be the full module's; a block to be skipped finds its gate's
// memory stained, which only a block run would read.
TEST(DeclickSkippedBlocks, HoldAsTheBlocksRunInFullHold) {
    using modules::declick::DeclickVoice;
    using modules::declick::FadeTime;
    enum class Also : std::uint8_t { Nothing, Fade, Clear, Resize, FeedSame };
    struct Step {
        const char* what;
        // Each voice's gate, or none to let the gate stand.
        std::optional<std::array<float, 4>> gates;
        Also also;
        bool fixed;    // whether the block is a fixed point
        bool skipped;  // whether the block is skipped
    };
    using G = std::array<float, 4>;
    const Step steps[] = {
        {"voices 0 and 1 struck", G{1, 1, 0, 0}, Also::Nothing, false, false},
        {"their fades done, calm", std::nullopt, Also::Nothing, false, false},
        {"kept", std::nullopt, Also::Nothing, true, false},
        {"skipped", std::nullopt, Also::Nothing, true, true},
        {"skipped again", std::nullopt, Also::Nothing, true, true},
        {"voice 0's gate moved, crossing nothing", G{0.75f, 1, 0, 0}, Also::Nothing, false, false},
        {"kept after the move", std::nullopt, Also::Nothing, true, false},
        {"skipped after the move", std::nullopt, Also::Nothing, true, true},
        {"voice 0 killed", G{-1, 1, 0, 0}, Also::Nothing, false, false},
        {"calm after the kill", std::nullopt, Also::Nothing, false, false},
        {"kept after the kill", std::nullopt, Also::Nothing, true, false},
        {"skipped after the kill", std::nullopt, Also::Nothing, true, true},
        {"the fade time written", std::nullopt, Also::Fade, false, false},
        {"kept under it", std::nullopt, Also::Nothing, true, false},
        {"skipped under it", std::nullopt, Also::Nothing, true, true},
        {"voice 2 struck", G{-1, 1, 1, 0}, Also::Nothing, false, false},
        {"calm after the strike", std::nullopt, Also::Nothing, false, false},
        {"kept after the strike", std::nullopt, Also::Nothing, true, false},
        {"the output cleared", std::nullopt, Also::Clear, false, false},
        {"kept after the clear", std::nullopt, Also::Nothing, true, false},
        {"the gate published anew with its own values", std::nullopt, Also::FeedSame, true, false},
        {"skipped after that", std::nullopt, Also::Nothing, true, true},
        {"the lanes installed again at their shape", std::nullopt, Also::Resize, true, false},
        {"skipped after the installation", std::nullopt, Also::Nothing, true, true},
        {"skipped to the end", std::nullopt, Also::Nothing, true, true},
    };
    struct Rig {
        // Sockets: 0 the gate, 1 unused, 2 the module's output.
        MixingRig rig{std::vector<StreamShape>{{1, 4, 1}, {1, 4, 1}, {1, 4, 1}}};
        Module m{Module::create(K::Declick, vantel_core::ids::ModuleId{1})};
        std::shared_ptr<voice_hold::VoiceHoldCell> held = std::make_shared<voice_hold::VoiceHoldCell>();
        G gates{};
    };
    Rig skipping;
    Rig full;
    for (Rig* r : {&skipping, &full}) {
        r->m.resize_lanes({1, 4, 1});
        r->m.voice_hold_writer()->reserve(1);
        r->m.voice_hold_writer()->set_mask(r->held);
        r->rig.plug(r->m, 0, R{0});
        r->rig.wire_out(r->m, R{2});
    }
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const auto same_voice = [&](const DeclickVoice& a, const DeclickVoice& b) {
        if (a.phase.index() != b.phase.index() || bits(a.last_gate) != bits(b.last_gate)) return false;
        if (const auto* f = std::get_if<DeclickVoice::FadingIn>(&a.phase)) {
            const auto& g = std::get<DeclickVoice::FadingIn>(b.phase);
            return f->remaining == g.remaining && f->length == g.length;
        }
        if (const auto* f = std::get_if<DeclickVoice::FadingOut>(&a.phase)) {
            const auto& g = std::get<DeclickVoice::FadingOut>(b.phase);
            return f->remaining == g.remaining && f->length == g.length;
        }
        return true;
    };
    for (const Step& step : steps) {
        std::array<std::uint64_t, 2> holds{};
        for (Rig* r : {&skipping, &full}) {
            auto& pool = r->rig.pool;
            pool.reset();
            if (step.gates) r->gates = *step.gates;
            if (step.gates || step.also == Also::FeedSame) {
                r->rig.feed_all(R{0}, [&](std::size_t, std::size_t l) { return r->gates[l]; });
            } else {
                auto* word = pool.standing_since(R{0}, pool.sub_block() - 1);
                ASSERT_NE(word, nullptr) << step.what;
                pool.republish(*word);
            }
            if (step.also == Also::Fade) r->m.as<modules::DeclickPack>()->state().fade = FadeTime::Sharp;
            if (step.also == Also::Clear) pool.zero_socket(R{2});
            if (step.also == Also::Resize) r->m.resize_lanes({1, 4, 1});
            // The full module is written before every block, which ends any skip.
            if (r == &full) r->m.set_sample_rate(44100.0f);
            // Where the block is to be skipped, the standing gate's memory is stained for it alone
            // with a strike of every voice: a block run would read the strike, and part from the
            // full module's.
            const auto gate = pool.write(R{0});
            const std::vector<float> kept(gate.begin(), gate.end());
            if (r == &skipping && step.skipped) std::fill(gate.begin(), gate.end(), 1.0f);
            r->rig.run(r->m);
            std::copy(kept.begin(), kept.end(), gate.begin());
            // As the engine moves the marks of the hold's writers in between sub-blocks.
            holds[r == &full ? 1 : 0] = r->held->pending.exchange(0);
        }
        const std::string at = step.what;
        EXPECT_EQ(holds[0], holds[1]) << at;
        expect_same_output(skipping.rig, full.rig, at);
        const auto& pa = std::as_const(*skipping.m.as<modules::DeclickPack>());
        const auto& pb = std::as_const(*full.m.as<modules::DeclickPack>());
        EXPECT_EQ(pa.processor().fixed_point(), step.fixed) << at;
        ASSERT_EQ(pa.lanes().size(), pb.lanes().size()) << at;
        for (std::size_t l = 0; l < pa.lanes().size(); ++l)
            ASSERT_TRUE(same_voice(pa.lanes()[l], pb.lanes()[l])) << at << ", voice " << l;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, RollerSkippedBlocks, ::testing::Values(std::uint16_t{4}, std::uint16_t{70}),
                         [](const auto& info) { return info.param > 64 ? "PastSixtyFour" : "FewVoices"; });

INSTANTIATE_TEST_SUITE_P(Kinds, SkippedBlocks, ::testing::Values(K::Vca, K::Pan),
                         [](const auto& info) { return info.param == K::Vca ? "Vca" : "Pan"; });

// A VCA or a Pan whose signal stands silent publishes what the signal alone gives, however its CV
// moves, while the CV's cords show the live counts and range promises its quiet block read: such
// a block is skipped under a moving CV. The CV's voices (which set the block's lanes), the signal
// waking, a write, a cord unpublished or a promise dropped end the skip; and a quiet block whose
// test read the CV's values is no quiet point, since other values (below zero for the VCA, NaN for
// the Pan) would have it write other bits.
class QuietSkippedBlocks : public ::testing::TestWithParam<K> {};

TEST_P(QuietSkippedBlocks, PublishWhatTheSilentSignalGivesUnderAMovingCv) {
    enum class Signal : std::uint8_t { Stand, Silent, Wake };
    struct QuietStep {
        const char* what;
        Signal signal;
        float cv;  // 0: the second CV cord left unpublished
        std::uint16_t cv_voices;
        std::uint32_t promises;  // the CV's range promises (`kLiveWithinUnit`, `kLiveBounded`)
        bool write;
        bool skipped;
    };
    const float bad = GetParam() == K::Vca ? -0.5f : std::bit_cast<float>(0x7fc00000u);
    constexpr auto within = static_cast<std::uint32_t>(buffer::kLiveWithinUnit);
    constexpr auto bounded = static_cast<std::uint32_t>(buffer::kLiveBounded);
    const QuietStep steps[] = {
        {"the first block", Signal::Silent, 0.5f, 4, within, false, false},
        {"the CV moved", Signal::Stand, 0.625f, 4, within, false, true},
        {"the CV moved again", Signal::Stand, 0.75f, 4, within, false, true},
        {"the CV's voices fewer", Signal::Stand, 0.75f, 2, within, false, false},
        {"moving over fewer voices", Signal::Stand, 0.5f, 2, within, false, true},
        {"the CV's voices more again", Signal::Stand, 0.5f, 4, within, false, false},
        {"the signal waking", Signal::Wake, 0.625f, 4, within, false, false},
        {"the signal silent again", Signal::Silent, 0.75f, 4, within, false, false},
        {"moving after it", Signal::Stand, 0.5f, 4, within, false, true},
        {"a setting written", Signal::Stand, 0.625f, 4, within, true, false},
        {"moving after the write", Signal::Stand, 0.75f, 4, within, false, true},
        {"a CV cord unpublished", Signal::Stand, 0.0f, 4, within, false, false},
        {"fed after that", Signal::Stand, 0.5f, 4, within, false, false},
        {"moving once more", Signal::Stand, 0.625f, 4, within, false, true},
        {"the CV's promise dropped", Signal::Stand, 0.5f, 4, 0, false, false},
        {"an unpromised CV moving", Signal::Stand, 0.625f, 4, 0, false, false},
        {"an unpromised CV that keeps no zero", Signal::Stand, bad, 4, 0, false, false},
        {"promised again", Signal::Stand, 0.5f, 4, within, false, false},
        {"moving promised", Signal::Stand, 0.75f, 4, within, false, true},
        // Values within [-0, 1] are bounded: the further promise tells the block nothing new,
        // while the bounded promise alone is a word of its own.
        {"the bounded promise added", Signal::Stand, 0.5f, 4, within | bounded, false, true},
        {"the promise narrowed to bounded", Signal::Stand, 0.625f, 4, bounded, false, false},
        {"promised again after it", Signal::Stand, 0.5f, 4, within, false, false},
        {"moving promised once more", Signal::Stand, 0.75f, 4, within, false, true},
    };
    struct QuietPatch {
        // Sockets: 0 the signal (two of its four voices live), 1 and 3 the CV, 2 the output.
        MixingRig rig{std::vector<StreamShape>{{2, 4, 1}, {1, 4, 1}, {2, 4, 1}, {1, 4, 1}}};
        Module m;

        explicit QuietPatch(K kind) : m(Module::create(kind, vantel_core::ids::ModuleId{1})) {
            m.resize_lanes({2, 4, 1});
            m.set_watch(true);
            // The Pan places a silent voice silent at any moving position but NaN under this law.
            if (kind == K::Pan) m.set_param(ParamId{1}, ParamValue::U8{1});
            rig.plug(m, 0, R{0});
            rig.plug(m, 1, R{1});
            rig.plug(m, 1, R{3}, 0.5f);
            rig.wire_out(m, R{2});
        }
        void feed_cv(R s, float v, std::uint16_t voices, std::uint32_t promises) {
            auto block = rig.pool.write(s);
            for (std::size_t r = 0; r < rig.frames(); ++r)
                for (std::size_t l = 0; l < 4; ++l)
                    block[r * 4 + l] = std::isnan(v) || v < 0.0f ? v : v + 0.0625f * l + (r > 40 ? 0.03125f : 0.0f);
            rig.pool.publish_socket_word(s, std::uint32_t{voices} | promises, 4, stream::ALL_VOICES, 0xFFFF);
        }
        void feed_signal(bool sounding) {
            auto block = rig.pool.write(R{0});
            for (std::size_t k = 0; k < block.size(); ++k) block[k] = sounding && k % 8 < 2 ? 0.25f : 0.0f;
            rig.pool.publish_socket(R{0}, 4, 8, sounding ? stream::ALL_VOICES : stream::VoiceMask{0});
        }
    };
    QuietPatch skipping(GetParam());
    QuietPatch full(GetParam());
    std::size_t skipped = 0;
    for (const QuietStep& step : steps) {
        for (QuietPatch* p : {&skipping, &full}) {
            auto& pool = p->rig.pool;
            pool.reset();
            const std::uint32_t stamp = pool.changed_at(R{2});
            if (step.signal == Signal::Stand) {
                auto* word = pool.standing_since(R{0}, pool.sub_block() - 1);
                ASSERT_NE(word, nullptr) << step.what;
                pool.republish(*word);
            } else {
                p->feed_signal(step.signal == Signal::Wake);
            }
            p->feed_cv(R{1}, step.cv == 0.0f ? 0.5f : step.cv, step.cv_voices, step.promises);
            if (step.cv != 0.0f) p->feed_cv(R{3}, step.cv, step.cv_voices, step.promises);
            if (step.write) p->m.set_param(ParamId{0}, p->m.param_setting(ParamId{0}).value());
            if (p == &full) p->m.set_sample_rate(44100.0f);
            p->rig.run(p->m);
            if (p == &skipping) {
                const bool was_skipped = pool.changed_at(R{2}) == stamp && pool.sub_block() > 1;
                EXPECT_EQ(was_skipped, step.skipped) << step.what;
                skipped += was_skipped ? 1 : 0;
            }
        }
        expect_same_output(skipping.rig, full.rig, step.what);
    }
    EXPECT_GT(skipped, 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, QuietSkippedBlocks, ::testing::Values(K::Vca, K::Pan),
                         [](const auto& info) { return info.param == K::Vca ? "Vca" : "Pan"; });

// A Noise whose last block held its clock's row 0 over memory keeping its block before (every lane
// drew, or not, on row 0 and holds its value down the block) is skipped while its clock stands: the
// same clock again rises nowhere. A block whose clock moves within it is not one, as the same rows
// again rise where they rose; nor a block over memory that does not hold one value down each
// lane (the first, the one after a clock that moved, the one after a clear). A clock
// published anew, a setting written, a clear of the output and a resize each end the skip. Each
// block's rows, records and voices must be the full module's; a block to be skipped finds its
// clock's memory stained with a rise in every lane, which only a block run would read.
TEST(NoiseSkippedBlocks, StandWhereTheClockHeldItsFirstRow) {
    using modules::noise::NoiseVoice;
    enum class Also : std::uint8_t { Nothing, Color, Clear, Resize, FeedSame };
    struct Step {
        const char* what;
        // Each lane's clock from row 0, and from `rise_row` on the lane `rises` at 1; none to let
        // the clock stand.
        std::optional<std::array<float, 4>> clock;
        Also also;
        bool fixed;    // whether the block is a fixed point
        bool skipped;  // whether the block is skipped
        std::size_t rises = 4;
        std::size_t rise_row = 0;
    };
    using G = std::array<float, 4>;
    const Step steps[] = {
        {"lanes 0 and 1 drawn on row 0", G{1, 1, 0, 0}, Also::Nothing, false, false},
        {"the clock standing", std::nullopt, Also::Nothing, true, false},
        {"skipped", std::nullopt, Also::Nothing, true, true},
        {"skipped again", std::nullopt, Also::Nothing, true, true},
        {"lane 2 rising on row 30", G{1, 1, 0, 0}, Also::Nothing, false, false, 2, 30},
        {"that clock standing, lane 2 rising again", std::nullopt, Also::Nothing, false, false},
        {"lane 2 held high from row 0, over rows that moved", G{1, 1, 1, 0}, Also::Nothing, false, false},
        {"that clock standing over rows held", std::nullopt, Also::Nothing, true, false},
        {"skipped after the rise", std::nullopt, Also::Nothing, true, true},
        {"lane 0 falling on row 0", G{0, 1, 1, 0}, Also::Nothing, true, false},
        {"skipped after the fall", std::nullopt, Also::Nothing, true, true},
        {"lane 0 drawn again on row 0", G{1, 1, 1, 0}, Also::Nothing, true, false},
        {"skipped after the draw", std::nullopt, Also::Nothing, true, true},
        {"the clock published anew with its own values", std::nullopt, Also::FeedSame, true, false},
        {"skipped after that", std::nullopt, Also::Nothing, true, true},
        {"the colour written", std::nullopt, Also::Color, true, false},
        {"skipped under it", std::nullopt, Also::Nothing, true, true},
        {"the output cleared", std::nullopt, Also::Clear, false, false},
        {"held after the clear", std::nullopt, Also::Nothing, true, false},
        {"skipped after the clear", std::nullopt, Also::Nothing, true, true},
        {"the lanes installed again at their shape", std::nullopt, Also::Resize, true, false},
        {"skipped after the installation", std::nullopt, Also::Nothing, true, true},
        {"skipped to the end", std::nullopt, Also::Nothing, true, true},
    };
    struct Rig {
        // Sockets: 0 the clock, 1 unused, 2 the module's output.
        MixingRig rig{std::vector<StreamShape>{{1, 4, 1}, {1, 4, 1}, {1, 4, 1}}};
        Module m{Module::create(K::Noise, vantel_core::ids::ModuleId{1})};
        G clock{};
        std::size_t rises = 4;
        std::size_t rise_row = 0;
    };
    Rig skipping;
    Rig full;
    for (Rig* r : {&skipping, &full}) {
        r->m.resize_lanes({1, 4, 1});
        r->rig.plug(r->m, 0, R{0});
        r->rig.wire_out(r->m, R{2});
    }
    for (const Step& step : steps) {
        for (Rig* r : {&skipping, &full}) {
            auto& pool = r->rig.pool;
            pool.reset();
            // Any block run publishes its output anew, which a skipped one does not.
            const std::uint32_t stamp = pool.changed_at(R{2});
            if (step.clock) {
                r->clock = *step.clock;
                r->rises = step.rises;
                r->rise_row = step.rise_row;
            }
            if (step.clock || step.also == Also::FeedSame) {
                // Published with its repeat record, as a tracker's clock is: a block holding its row 0
                // throughout repeats from row 1.
                const auto block = pool.write(R{0});
                for (std::size_t row = 0; row < r->rig.frames(); ++row)
                    for (std::size_t l = 0; l < 4; ++l)
                        block[row * 4 + l] = l == r->rises && row >= r->rise_row ? 1.0f : r->clock[l];
                const std::size_t moves = r->rises < 4 ? r->rise_row : 0;
                pool.publish_socket(R{0}, 4, 4, stream::ALL_VOICES, static_cast<std::uint16_t>(moves + 1),
                                    stream::ALL_VOICES);
            } else {
                auto* word = pool.standing_since(R{0}, pool.sub_block() - 1);
                ASSERT_NE(word, nullptr) << step.what;
                pool.republish(*word);
            }
            if (step.also == Also::Color) r->m.set_param(ParamId{0}, ParamValue::F32{0.75f});
            if (step.also == Also::Clear) pool.zero_socket(R{2});
            if (step.also == Also::Resize) r->m.resize_lanes({1, 4, 1});
            // The full module is written before every block, which ends any skip.
            if (r == &full) r->m.set_sample_rate(44100.0f);
            const auto clock = pool.write(R{0});
            const std::vector<float> kept(clock.begin(), clock.end());
            if (r == &skipping && step.skipped)
                for (std::size_t k = 0; k < clock.size(); ++k) clock[k] = k < clock.size() / 2 ? 0.0f : 1.0f;
            r->rig.run(r->m);
            std::copy(kept.begin(), kept.end(), clock.begin());
            if (r == &skipping) {
                EXPECT_EQ(pool.changed_at(R{2}) == stamp, step.skipped) << step.what;
            }
        }
        const std::string at = step.what;
        expect_same_output(skipping.rig, full.rig, at);
        const auto& pa = std::as_const(*skipping.m.as<modules::NoisePack>());
        const auto& pb = std::as_const(*full.m.as<modules::NoisePack>());
        EXPECT_EQ(pa.processor().fixed_point(), step.fixed) << at;
        ASSERT_EQ(pa.lanes().size(), pb.lanes().size()) << at;
        for (std::size_t l = 0; l < pa.lanes().size(); ++l) {
            ASSERT_EQ(pa.lanes()[l], pb.lanes()[l]) << at << ", lane " << l;
        }
    }
}

}  // namespace
