// The sample-playing kinds through the real block loops: note starts and releases, voice hold
// with real cells and the engine's exchange, what each kind plays, and their saved forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "envelope_rig.hpp"
#include "kind_rig.hpp"
#include "support/alloc_count.hpp"
#include "support/expect_fatal.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "vantel_dsp/modules/generator/voice_rows.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {
using namespace vantel_dsp;
using namespace vantel_dsp::modules;
using sample::data::BitDepth;
using sample::data::LoopMode;
using sample::data::SampleData;
using sample::data::SampleLoop;
using sample::data::SharedSample;
using sample::slot_table::ChokeAction;
using sample::slot_table::ChokeGroupDef;
using sample::slot_table::ChokeGroupId;
using sample::slot_table::KeyzoneConfig;
using sample::slot_table::NoteMap;
using sample::slot_table::Slot;
using sample::slot_table::SlotChange;
using sample::slot_table::SlotConfig;
using sample::slot_table::SlotTable;
using sampler::SamplerMode;
using test_support::constant;
using test_support::EnvelopeRig;
using test_support::step_at;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using Shape = stream::StreamShape;
using K = ModuleDiscriminants;

// Frame i holds i / frames, so an output value tells where the playhead was.
SharedSample ramp(std::size_t frames, std::uint32_t rate = 44100) {
    std::vector<float> v(frames);
    for (std::size_t i = 0; i < frames; ++i) v[i] = static_cast<float>(i) / static_cast<float>(frames);
    return SampleData::from_values(std::move(v), 1, rate, BitDepth::F32).into_arc();
}

// One value throughout, looping over all its frames, so a voice sounds for as long as it lives.
SharedSample held(float value, std::size_t frames = 1000) {
    SampleData s = SampleData::from_values(std::vector<float>(frames, value), 1, 44100, BitDepth::F32);
    s.loop = SampleLoop{0, frames, 0, LoopMode::Forward};
    s.add_loop_window();
    return std::move(s).into_arc();
}

// One value, played once.
SharedSample once(float value, std::size_t frames = 1000) {
    return SampleData::from_values(std::vector<float>(frames, value), 1, 44100, BitDepth::F32).into_arc();
}

Module make(K kind, std::uint16_t voices = 1) {
    Module m = Module::create(kind, vantel_core::ids::ModuleId{1});
    m.resize_lanes(Shape{2, voices, 1});
    return m;
}

std::vector<sampler::SlotVoice> voices_of(const Module& m) {
    const auto* p = m.as<SamplerPack>();
    return {p->lanes().begin(), p->lanes().end()};
}

// A cell the module's voice-hold output reports into, as a coupling installs it.
std::shared_ptr<voice_hold::VoiceHoldCell> report_into(Module& m) {
    auto cell = std::make_shared<voice_hold::VoiceHoldCell>();
    m.voice_hold_writer()->reserve(1);
    m.voice_hold_writer()->set_mask(cell);
    return cell;
}

SlotConfig flat(SlotTable t) { return SlotConfig{SlotConfig::Flat{std::make_shared<const SlotTable>(std::move(t))}}; }

Slot slot_of(SharedSample s, float volume = 1.0f, float pan = 0.0f) {
    Slot out = Slot::make("s", std::move(s));
    out.volume = volume;
    out.pan = pan;
    return out;
}

// ---- the sampler ----

TEST(Sampler, StartOffsetsAreHeldToTheLastFrameAndMayFallBetweenFrames) {
    struct Case {
        float offset;
        float first;
        float second;
    };
    const Case cases[] = {
        {1'000'000.0f, 0.9999f, 0.0f},  // plays its last frame, then ends: the sample does not loop
        {2.5f, 0.00025f, 0.00035f},
        {0.0f, 0.0f, 0.0001f},
        {-3.0f, 0.0f, 0.0001f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Module m = make(K::Sampler);
        (void)apply_sample(m, ramp(10'000), "/s/ramp.wav");
        EnvelopeRig rig(m, {Shape{}, std::nullopt, std::nullopt, Shape{}}, Shape{2, 1, 1});
        rig.set(0, constant(1.0f));
        rig.set(3, constant(c.offset));
        const auto out = rig.run(64);
        EXPECT_NEAR(out[0][0], c.first, 1e-6);
        EXPECT_NEAR(out[0][1], c.second, 1e-6);
        EXPECT_EQ(out[1][0], out[0][0]);  // a mono sample on both sides
    }
}

TEST(Sampler, RateFollowsPitchAndTheSampleRateAgainstTheEngineRate) {
    struct Case {
        float cv;
        std::uint32_t sample_rate;
        float engine_rate;
        double frames_per_output;
    };
    const Case cases[] = {
        {1.0f, 22050, 44100.0f, 1.0},  {0.0f, 44100, 44100.0f, 1.0}, {0.0f, 22050, 44100.0f, 0.5},
        {-1.0f, 48000, 48000.0f, 0.5}, {0.0f, 44100, 88200.0f, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cv);
        Module m = make(K::Sampler);
        m.set_sample_rate(c.engine_rate);
        (void)apply_sample(m, ramp(1000, c.sample_rate), "ramp.wav");
        EnvelopeRig rig(m, {Shape{}, Shape{}}, Shape{2, 1, 1});
        rig.set(0, constant(1.0f));
        rig.set(1, constant(c.cv));
        const auto out = rig.run(64);
        EXPECT_NEAR(out[0][40], 40.0 * c.frames_per_output / 1000.0, 1e-6);
    }
}

TEST(Sampler, OneLaneInputsDriveEveryVoice) {
    // A one-lane gate with a four-lane pitch: four voices start on the one rise, each at its pitch.
    {
        Module m = make(K::Sampler, 4);
        (void)apply_sample(m, held(0.5f), "held.wav");
        EnvelopeRig rig(m, {Shape{}, Shape{1, 4, 1}}, Shape{2, 4, 1});
        rig.set(0, step_at(5, 0.0f, 1.0f));
        rig.set(1, [](std::size_t, std::size_t l) { return static_cast<float>(l) * 0.25f; });
        rig.run(64);
        const auto v = voices_of(m);
        for (std::size_t j = 0; j < 4; ++j) {
            EXPECT_TRUE(v[j].active) << j;
            EXPECT_EQ(v[j].serial, 1u) << j;
            EXPECT_DOUBLE_EQ(v[j].pitch_cv, 0.25 * static_cast<double>(j)) << j;
        }
    }
    // A four-lane gate with a one-lane pitch: each voice started by its own lane, all at one pitch.
    {
        Module m = make(K::Sampler, 4);
        (void)apply_sample(m, held(0.5f), "held.wav");
        EnvelopeRig rig(m, {Shape{1, 4, 1}, Shape{}}, Shape{2, 4, 1});
        rig.set_live(0, 4);
        rig.set(0, [](std::size_t s, std::size_t l) { return s >= 10 * l ? 1.0f : 0.0f; });
        rig.set(1, constant(0.5f));
        const auto out = rig.run(64);
        for (std::size_t j = 0; j < 4; ++j) {
            EXPECT_EQ(out[2 * j][10 * j], 0.5f) << j;
            if (j > 0) {
                EXPECT_EQ(out[2 * j][10 * j - 1], 0.0f) << j;
            }
            EXPECT_DOUBLE_EQ(voices_of(m)[j].pitch_cv, 0.5) << j;
        }
    }
    // A two-lane gate read by the four voices a four-lane pitch asks for: the voices past its lanes
    // follow its last lane, in the first block and when it rises mid-block.
    {
        Module m = make(K::Sampler, 4);
        (void)apply_sample(m, held(0.5f), "held.wav");
        EnvelopeRig rig(m, {Shape{1, 2, 1}, Shape{1, 4, 1}}, Shape{2, 4, 1});
        rig.set_live(0, 2);
        rig.set_live(1, 4);
        rig.set(0, [](std::size_t s, std::size_t l) { return s >= 10 + 80 * l ? 1.0f : 0.0f; });
        rig.set(1, constant(0.5f));
        const auto out = rig.run(128);
        for (std::size_t j = 0; j < 4; ++j) {
            const std::size_t on = j == 0 ? 10 : 90;
            EXPECT_EQ(out[2 * j][on - 1], 0.0f) << j;
            EXPECT_EQ(out[2 * j][on], 0.5f) << j;
        }
    }
}

// A ramp looping over its second half, ping-pong or forward.
SharedSample looped_ramp(LoopMode mode, std::size_t frames = 300) {
    std::vector<float> v(frames);
    for (std::size_t i = 0; i < frames; ++i) v[i] = std::sin(static_cast<float>(i) * 0.37f) * 0.8f + 0.1f;
    SampleData s = SampleData::from_values(std::move(v), 1, 44100, BitDepth::F32);
    s.loop = SampleLoop{frames / 2, frames, 0, mode};
    s.add_loop_window();
    return std::move(s).into_arc();
}

TEST(Sampler, RowsWhoseInputsRepeatRenderAsTheyDoRowByRow) {
    // Rows whose gate, retrigger and pitch repeat the row before render as one run; a gate that
    // wavers between levels of one meaning (1 and 0.75 high, 0 and 0.25 low) repeats no row and
    // goes row by row, and must give the same bits.
    struct Case {
        const char* name;
        SharedSample sample;
        std::uint8_t interp;
        SamplerMode mode;
    };
    const Case cases[] = {
        {"one-shot ends mid-block", ramp(200), 1, SamplerMode::Gate},
        {"forward loop, nearest", looped_ramp(LoopMode::Forward), 0, SamplerMode::Trig},
        {"ping-pong, hermite", looped_ramp(LoopMode::PingPong), 2, SamplerMode::Gate},
        {"forward loop, sinc", looped_ramp(LoopMode::Forward), 3, SamplerMode::Trig},
    };
    const auto gate = [](bool waver) {
        return [waver](std::size_t s, std::size_t l) {
            const bool on = (s >= 5 + 9 * l && s < 150) || (s >= 170 && s < 300);
            const float lift = waver && s % 2 == 1 ? 0.25f : 0.0f;
            return on ? 1.0f - lift : lift;
        };
    };
    // Steps mid-block and across blocks, a NaN stretch, and -0 against +0.
    const auto pitch = [](std::size_t s, std::size_t l) {
        if (s >= 210 && s < 220) return std::numeric_limits<float>::quiet_NaN();
        if (s >= 100 && s < 130) return s % 2 == 0 ? 0.0f : -0.0f;
        return static_cast<float>((s / 37) % 5) * 0.4f - 0.6f + 0.1f * static_cast<float>(l);
    };
    const auto retrigger = [](std::size_t s, std::size_t) { return s >= 90 && s < 95 ? 1.0f : 0.0f; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> out[2];
        for (int waver = 0; waver < 2; ++waver) {
            Module m = make(K::Sampler, 2);
            m.set_param(ParamId{0}, ParamValue::U8{static_cast<std::uint8_t>(c.mode)});
            m.set_param(ParamId{1}, ParamValue::U8{c.interp});
            (void)apply_sample(m, c.sample, "s.wav");
            EnvelopeRig rig(m, {Shape{1, 2, 1}, Shape{1, 2, 1}, Shape{}}, Shape{2, 2, 1});
            rig.set_live(0, 2);
            rig.set_live(1, 2);
            rig.set(0, gate(waver == 1));
            rig.set(1, pitch);
            rig.set(2, retrigger);
            out[waver] = rig.run(384);
        }
        ASSERT_EQ(out[0].size(), out[1].size());
        for (std::size_t l = 0; l < out[0].size(); ++l)
            for (std::size_t i = 0; i < out[0][l].size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0][l][i]), std::bit_cast<std::uint32_t>(out[1][l][i]))
                    << "lane " << l << " sample " << i;
        bool sounded = false;
        for (float x : out[0][0]) sounded = sounded || x != 0.0f;
        EXPECT_TRUE(sounded);
    }
}

TEST(Sampler, PlayheadReadingIsVoiceZerosAndMessagesWaitForRoomInTheRing) {
    Module m = make(K::Sampler, 2);
    (void)apply_sample(m, held(0.5f, 640), "/a/held.wav");
    EnvelopeRig rig(m, {Shape{1, 2, 1}}, Shape{2, 2, 1});
    rig.set_live(0, 2);
    // Only voice 1 plays: the panel shows no playhead.
    rig.set(0, [](std::size_t, std::size_t l) { return l == 1 ? 1.0f : 0.0f; });
    rig.watch(vantel_dsp::CallbackSize{}, 64, 2);
    rig.run(64);
    auto events = rig.drain();
    ASSERT_EQ(events.size(), 2u);  // the readings, then the message queued by the hand-over
    auto readings = [](ViewEvent& e) -> std::vector<std::optional<sampler::Playhead>> {
        auto& display = std::get<ViewPayload::Display>(e.payload.v).payload;
        auto& payload = std::get<DisplayPayload::Sampler>(display.v).payload;
        auto& rows = std::get<SamplerPayload::Readings>(payload.v).rows;
        return {rows.rows.buf().begin(), rows.rows.buf().end()};
    };
    EXPECT_EQ(readings(events[0]), (std::vector<std::optional<sampler::Playhead>>{std::nullopt}));
    const auto& msg = std::get<SamplerPayload::Message>(
        std::get<DisplayPayload::Sampler>(std::get<ViewPayload::Display>(events[1].payload.v).payload.v).payload.v);
    EXPECT_EQ(std::get<sampler::SamplerViewMsg::SampleLoaded>(msg.msg.v).name, "held.wav");

    // Voice 0 plays: its progress and serial. Three messages meet a ring with room for two
    // events: the readings and one message go, the others wait in order.
    rig.set(0, constant(1.0f));
    for (const char* path : {"a.wav", "b.wav", "c.wav"}) (void)apply_sample(m, held(0.5f, 640), path);
    rig.run(64);
    events = rig.drain();
    ASSERT_EQ(events.size(), 2u);
    const auto row = readings(events[0]);
    ASSERT_TRUE(row[0]);
    EXPECT_FLOAT_EQ(row[0]->progress, 64.0f / 640.0f);
    EXPECT_EQ(row[0]->serial, 1u);
    const auto& queue = m.as<SamplerPack>()->processor().messages;
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(std::get<sampler::SamplerViewMsg::SampleLoaded>(queue.at(0).v).name, "b.wav");
    EXPECT_EQ(std::get<sampler::SamplerViewMsg::SampleLoaded>(queue.at(1).v).name, "c.wav");
}

TEST(Sampler, AFullMessageQueueHandsBackItsOldestMessage) {
    Module m = make(K::Sampler);
    const std::size_t room = sampler::MessageQueue::kRoom;
    for (std::size_t i = 0; i < room; ++i) EXPECT_FALSE(apply_sample(m, once(0.1f), std::to_string(i)).message);
    const SharedSample last = once(0.2f);
    const auto left = apply_sample(m, last, "last.wav");
    ASSERT_TRUE(left.message);
    EXPECT_EQ(std::get<sampler::SamplerViewMsg::SampleLoaded>(left.message->v).name, "0");
    EXPECT_EQ(left.path, std::optional<std::string>(std::to_string(room - 1)));
    ASSERT_TRUE(left.sample);  // the sample it replaced
    EXPECT_EQ(left.sample->samples[0], 0.1f);
    const auto& queue = m.as<SamplerPack>()->processor().messages;
    EXPECT_EQ(queue.size(), room);
    EXPECT_EQ(std::get<sampler::SamplerViewMsg::SampleLoaded>(queue.at(room - 1).v).name, "last.wav");
}

// ---- the bookkeeping every sampler kind shares ----

TEST(SamplerBookkeeping, ARetriggerOnALowGateRestartsAndInGateModeStopsInTheSameFrame) {
    for (SamplerMode mode : {SamplerMode::Gate, SamplerMode::Trig}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Module m = make(K::Sampler);
        m.set_param(ParamId{0}, ParamValue::U8{static_cast<std::uint8_t>(mode)});
        (void)apply_sample(m, held(0.5f), "held.wav");
        const auto cell = report_into(m);
        EnvelopeRig rig(m, {Shape{}, std::nullopt, Shape{}}, Shape{2, 1, 1});
        rig.set(0, constant(0.0f));
        rig.set(2, step_at(20, 0.0f, 1.0f));
        const auto out = rig.run(64);
        const auto v = voices_of(m)[0];
        EXPECT_EQ(v.serial, 1u);
        if (mode == SamplerMode::Gate) {
            EXPECT_FALSE(v.active);
            for (float x : out[0]) EXPECT_EQ(x, 0.0f);
        } else {
            EXPECT_TRUE(v.active);
            EXPECT_EQ(out[0][20], 0.5f);
        }
        // Either way the note was reported busy for its block.
        EXPECT_EQ(cell->pending.exchange(0), 1u);
    }
}

TEST(SamplerBookkeeping, AHeldGateStartsOneNoteAndTheNoteIsReportedFromItsBlockOn) {
    Module m = make(K::Sampler);
    (void)apply_sample(m, held(0.5f), "held.wav");
    const auto cell = report_into(m);
    EnvelopeRig rig(m, {Shape{}}, Shape{2, 1, 1});
    rig.set(0, step_at(30, 0.0f, 1.0f));
    for (int b = 0; b < 4; ++b) {
        rig.run(64);
        EXPECT_EQ(cell->pending.exchange(0), 1u) << b;
    }
    EXPECT_EQ(voices_of(m)[0].serial, 1u);
}

TEST(SamplerBookkeeping, GateLevelsAtOrBelowHalfAreLowAndOnlyGateModeReleases) {
    struct Case {
        SamplerMode mode;
        float low;
        bool plays_on;
    };
    const Case cases[] = {
        {SamplerMode::Trig, -1.0f, true}, {SamplerMode::Gate, -1.0f, false}, {SamplerMode::Gate, 0.0f, false},
        {SamplerMode::Gate, 0.5f, false}, {SamplerMode::Gate, 0.51f, true},  {SamplerMode::Trig, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.low);
        Module m = make(K::Sampler);
        m.set_param(ParamId{0}, ParamValue::U8{static_cast<std::uint8_t>(c.mode)});
        (void)apply_sample(m, held(0.5f), "held.wav");
        EnvelopeRig rig(m, {Shape{}}, Shape{2, 1, 1});
        rig.set(0, [&](std::size_t s, std::size_t) { return s < 10 ? 1.0f : c.low; });
        const auto out = rig.run(64);
        EXPECT_EQ(out[0][40] != 0.0f, c.plays_on);
    }
}

TEST(SamplerBookkeeping, ACoupledEnvelopeKeepsAGatedOffVoiceUntilTheBlockAfterItLetsGo) {
    // A real AD envelope reports into the sampler's voice-hold input; the cells are published
    // between blocks as the engine does.
    Module sampler = make(K::Sampler);
    (void)apply_sample(sampler, held(0.5f), "held.wav");
    auto* reader = sampler.voice_hold_reader_mut();
    reader->set_coupled(true);
    Module ad = Module::create(K::Ad, vantel_core::ids::ModuleId{2});
    ad.voice_hold_writer()->reserve(1);
    ad.voice_hold_writer()->set_mask(reader->cell);
    const auto gate = step_at(64, 1.0f, 0.0f);  // off within the first block of the note
    EnvelopeRig env(ad, {Shape{}});
    env.set(0, gate);
    EnvelopeRig rig(sampler, {Shape{}}, Shape{2, 1, 1});
    rig.set(0, gate);
    bool reported = false;
    std::optional<int> let_go;
    for (int b = 0; b < 4000 && !let_go; ++b) {
        reader->cell->publish();
        const bool published = (reader->cell->held.load() & 1) != 0;
        reported = reported || published;
        env.run(64);
        const auto out = rig.run(64);
        if (reported && !published) {
            let_go = b;
            for (float x : out[0]) EXPECT_EQ(x, 0.0f);
        } else {
            EXPECT_EQ(out[0][63], 0.5f) << "block " << b;
        }
    }
    ASSERT_TRUE(let_go) << "the envelope never let go";
    EXPECT_GT(*let_go, 2);
    EXPECT_FALSE(voices_of(sampler)[0].active);
}

TEST(SamplerBookkeeping, VoicesFromSixtyFourOnAreNeverReportedNorHeld) {
    Module m = make(K::Sampler, 72);
    (void)apply_sample(m, held(0.5f), "held.wav");
    const auto cell = report_into(m);
    m.voice_hold_reader_mut()->set_coupled(true);
    EnvelopeRig rig(m, {Shape{1, 72, 1}}, Shape{2, 72, 1});
    rig.set_live(0, 72);
    rig.set(0, [](std::size_t s, std::size_t l) { return (l == 3 || l == 70) && s >= 5 && s < 100 ? 1.0f : 0.0f; });
    rig.run(64);
    EXPECT_EQ(cell->pending.exchange(0), std::uint64_t{1} << 3);
    // The gates fall; nothing reported either voice to the coupled input, so both play on.
    rig.run(64);
    EXPECT_EQ(cell->pending.exchange(0), std::uint64_t{1} << 3);
    EXPECT_TRUE(voices_of(m)[3].active);
    EXPECT_TRUE(voices_of(m)[70].active);
}

TEST(SamplerBookkeeping, WithNothingToPlayEachNoteIsReportedForItsOneBlock) {
    for (K kind : {K::Sampler, K::KeyzoneSampler, K::Roller}) {
        SCOPED_TRACE(std::string(as_ref(kind)));
        Module m = make(kind, 2);
        const auto cell = report_into(m);
        const std::size_t inputs = m.input_count();
        std::vector<std::optional<Shape>> shapes(inputs, std::nullopt);
        shapes[0] = Shape{1, 2, 1};
        EnvelopeRig rig(m, shapes, Shape{2, 2, 1});
        rig.set_live(0, 2);
        rig.set(0, [](std::size_t s, std::size_t l) { return l == 1 && s >= 10 ? 1.0f : 0.0f; });
        rig.run(64);
        EXPECT_EQ(cell->pending.exchange(0), 2u);
        EXPECT_EQ(rig.live_lanes.back(), 0u);  // silent
        rig.run(64);
        EXPECT_EQ(cell->pending.exchange(0), 0u);  // held across blocks, reported once
    }
}

// A block whose inputs feed fewer voices plays only those; the others play on where they are,
// and are still counted live and reported busy in the blocks after.
TEST(SamplerBookkeeping, VoicesPastTheOnesABlockPlaysStayLiveAndBusy) {
    for (K kind : {K::Sampler, K::Roller}) {
        SCOPED_TRACE(std::string(as_ref(kind)));
        Module m = make(kind, 4);
        if (kind == K::Sampler) {
            (void)apply_sample(m, held(0.5f), "held.wav");
        } else {
            (void)apply_slot_config(m, flat(SlotTable{{slot_of(held(0.5f))}, {}}));
        }
        m.set_param(ParamId{0}, ParamValue::U8{1});  // Trig: a voice plays on after its gate falls
        const auto cell = report_into(m);
        EnvelopeRig rig(m, {Shape{1, 4, 1}}, Shape{2, 4, 1});
        rig.set_live(0, 4);
        rig.set(0, [](std::size_t, std::size_t l) { return l == 3 ? 1.0f : 0.0f; });
        rig.run(64);
        EXPECT_EQ(cell->pending.exchange(0), 8u);
        rig.set_live(0, 1);
        rig.set(0, constant(0.0f));
        for (int b = 0; b < 2; ++b) {
            rig.run(64);
            EXPECT_EQ(cell->pending.exchange(0), 8u) << b;
            EXPECT_EQ(rig.live_lanes.back(), 8u) << b;
        }
        EXPECT_TRUE(m.as<RollerPack>() == nullptr || m.as<RollerPack>()->lanes()[3].active);
    }
}

// The same of the Roller's voices past 64 and past 128: after the block that struck them, its count
// of live voices alone keeps them played once the inputs feed one lane.
TEST(SamplerBookkeeping, TheRollersVoicesPastSixtyFourPlayOnPastTheLanesItsInputsFeed) {
    struct Case {
        std::uint16_t voices;
        std::vector<std::size_t> struck;
        std::size_t last;  // the last voice still active
    };
    const Case cases[] = {
        {100, {3, 70}, 70}, {100, {70, 99}, 99}, {130, {90, 129}, 129}, {130, {5, 127}, 127}, {72, {3}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.voices) + " voices, the last " + std::to_string(c.last));
        Module m = make(K::Roller, c.voices);
        (void)apply_slot_config(m, flat(SlotTable{{slot_of(held(0.5f, 4000))}, {}}));
        m.set_param(ParamId{0}, ParamValue::U8{1});  // Trig: a voice plays on after its gate falls
        EnvelopeRig rig(m, {Shape{1, c.voices, 1}}, Shape{2, c.voices, 1});
        rig.set_live(0, c.voices);
        rig.set(0, [&](std::size_t s, std::size_t l) {
            return s >= 5 && std::find(c.struck.begin(), c.struck.end(), l) != c.struck.end() ? 1.0f : 0.0f;
        });
        rig.run(64);
        rig.set_live(0, 1);
        rig.set(0, constant(0.0f));
        for (int b = 0; b < 2; ++b) {
            const auto out = rig.run(64);
            EXPECT_EQ(rig.live_lanes.back(), 2 * (c.last + 1)) << b;
            ASSERT_GT(out.size(), 2 * c.last) << b;
            EXPECT_EQ(out[2 * c.last][63], 0.5f) << b;
        }
    }
}

// The Roller counts its voices up to the last active one after each block, whichever voices stop
// in it (those below 64 by the mask of the voices its note logic left sounding, those past by
// their records), and the busy report of the block after names every voice still active.
TEST(SamplerBookkeeping, TheRollersLiveCountKeepsEveryActiveVoiceReported) {
    struct Case {
        const char* what;
        std::uint16_t voices;
        std::function<float(std::size_t, std::size_t)> gate;
        std::vector<std::uint64_t> reports;  // each block's busy voices and notes
    };
    const auto on = [](std::size_t s, std::size_t to) { return s >= 5 && s < to ? 1.0f : 0.0f; };
    const Case cases[] = {
        {"the last voice stops mid-block, an earlier one plays on",
         8,
         [&](std::size_t s, std::size_t l) { return l == 1   ? on(s, 1000)
                                                    : l == 5 ? on(s, 84)
                                                             : 0.0f; },
         {0b100010, 0b100010, 0b10, 0b10}},
        {"every voice stops", 8, [&](std::size_t s, std::size_t l) { return l == 2 ? on(s, 70) : 0.0f; }, {4, 4, 0}},
        {"voices below 64 outlive one past it",
         72,
         [&](std::size_t s, std::size_t l) { return l == 70            ? on(s, 84)
                                                    : l == 3 || l == 9 ? on(s, 1000)
                                                                       : 0.0f; },
         {0x208, 0x208, 0x208}},
        {"a voice past 64 outlives one below it",
         72,
         [&](std::size_t s, std::size_t l) { return l == 70 || l == 3 ? on(s, 1000)
                                                    : l == 10         ? on(s, 84)
                                                                      : 0.0f; },
         {0x408, 0x408, 0x8, 0x8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Module m = make(K::Roller, c.voices);
        (void)apply_slot_config(m, flat(SlotTable{{slot_of(held(0.5f, 4000))}, {}}));
        const auto cell = report_into(m);
        EnvelopeRig rig(m, {Shape{1, c.voices, 1}}, Shape{2, c.voices, 1});
        rig.set_live(0, c.voices);
        rig.set(0, c.gate);
        for (std::size_t b = 0; b < c.reports.size(); ++b) {
            rig.run(64);
            EXPECT_EQ(cell->pending.exchange(0), c.reports[b]) << "block " << b;
        }
    }
}

TEST(SamplerBookkeeping, InsideAFeedbackLoopTheKindsAreSilentAndStandStill) {
    for (K kind : {K::Sampler, K::KeyzoneSampler, K::Roller, K::Machine}) {
        SCOPED_TRACE(std::string(as_ref(kind)));
        Module m = make(kind);
        test_support::Row row(m.input_count(), 1.0f);
        const auto outs = test_support::tick_rows(m, {row, row, row}, 1.0f / 44100.0f);
        EXPECT_EQ(outs, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    }
    Module m = make(K::Sampler);
    (void)apply_sample(m, held(0.5f), "held.wav");
    (void)test_support::tick_rows(m, {{1.0f, 0.0f, 1.0f, 0.0f}}, 1.0f / 44100.0f);
    EXPECT_EQ(voices_of(m)[0].gate, 0.0f);
    EXPECT_FALSE(voices_of(m)[0].active);
}

TEST(SamplerSettings, SavedFormsRoundTripAndRequireTheirSettings) {
    struct Case {
        K kind;
        const char* text;
        const char* without;  // a record missing a required field
        const char* missing;
    };
    const Case cases[] = {
        {K::Sampler, "(mode:Gate,interp:Linear,file_path:None)", "(mode:Gate)", "interp"},
        {K::KeyzoneSampler, "(mode:Gate,interp:Linear)", "(interp:Linear)", "mode"},
        {K::Roller, "(mode:Gate,interp:Linear,slot_change:NextNote,viewed_slot:0)", "(mode:Gate,interp:Linear)",
         "slot_change"},
        {K::Machine, "(mode:Trig,interp:Linear,main_cells:12,cross_cells:3)", "(mode:Trig,interp:Linear,main_cells:12)",
         "cross_cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Module m = make(c.kind);
        EXPECT_EQ(m.dump(), c.text);
        ASSERT_TRUE(m.load(c.text).ok());
        EXPECT_EQ(m.dump(), c.text);
        m.set_param(ParamId{1}, ParamValue::U8{3});
        const auto refused = m.load(c.without);
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().message.find(c.missing), std::string::npos) << refused.error().message;
        EXPECT_EQ(m.param_setting(ParamId{1}), std::optional<ParamValue>(ParamValue::U8{3}));
    }
    // Only the sampler's path and the roller's viewed slot may be left out.
    Module roller = make(K::Roller);
    ASSERT_TRUE(roller.load("(slot_change:Continues,interp:Sinc,mode:Trig)").ok());
    EXPECT_EQ(roller.dump(), "(mode:Trig,interp:Sinc,slot_change:Continues,viewed_slot:0)");
    EXPECT_FALSE(roller.load("(mode:Gate,interp:Linear,slot_change:LoopEnd)").ok());
}

// ---- the key-zone sampler ----

struct ZoneCase {
    float cv;
    std::optional<float> select;
    bool starts;
    std::uint64_t slot = 0;
    double shift = 0.0;
};

// Slot 0 a ramp, slot 1 at 0.8 panned hard left, slot 2 muted. Map 0 plays each key as itself on
// slot 0, map 1 every key on slot 1, map 2 every key on the muted slot 2, map 3 only key 69 on
// slot 0, sounding as note 81. Map select 0, 1, 2 reads maps 0, 1, 3.
std::shared_ptr<const KeyzoneConfig> zones() {
    NoteMap itself, left, muted, octave;
    itself.fill_zone(0, 119, 69, 0);
    left.fill_zone(0, 119, 69, 1);
    muted.fill_zone(0, 119, 69, 2);
    octave.keys[69] = sample::slot_table::NoteEntry{0, 81};
    KeyzoneConfig c;
    c.slots = {slot_of(ramp(1000)), slot_of(held(0.5f), 0.8f, -1.0f), slot_of(held(0.5f))};
    c.slots[2].muted = true;
    c.bank.maps = {itself, left, muted, octave};
    c.bank.by_slot = {0, 1, 3};
    return std::make_shared<const KeyzoneConfig>(std::move(c));
}

TEST(KeyzoneSampler, NotesFindTheirZoneByKeyAndMap) {
    const ZoneCase cases[] = {
        {0.0f, std::nullopt, true, 0, 0.0},
        {0.04f, std::nullopt, true, 0, 0.0},   // the detune stays in the pitch
        {0.05f, 2.0f, false},                  // key 70: map 3 has no entry there
        {0.04f, 2.0f, true, 0, 1.0},           // key 69 as note 81: an octave up
        {-5.75f, std::nullopt, true, 0, 0.0},  // key 0
        {4.25f, std::nullopt, false},          // key 120 is past the keys
        {0.0f, 2.4f, true, 0, 1.0},
        {0.0f, 1.0f, true, 1, 0.0},
        {0.0f, -1.0f, true, 0, 0.0},
        {0.0f, 7.0f, true, 0, 0.0},
        {std::nanf(""), std::nullopt, false},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cv << " select " << c.select.value_or(-99.0f));
        Module m = make(K::KeyzoneSampler);
        (void)apply_slot_config(m, SlotConfig{SlotConfig::Keyzone{zones()}});
        std::vector<std::optional<Shape>> shapes{Shape{}, Shape{}, std::nullopt, std::nullopt, std::nullopt};
        if (c.select) shapes[4] = Shape{};
        EnvelopeRig rig(m, shapes, Shape{2, 1, 1});
        rig.set(0, constant(1.0f));
        rig.set(1, constant(c.cv));
        if (c.select) rig.set(4, constant(*c.select));
        rig.run(64);
        const auto& kv = m.as<KeyzoneSamplerPack>()->lanes()[0];
        EXPECT_EQ(kv.voice.active, c.starts);
        if (!c.starts) continue;
        EXPECT_EQ(kv.voice.slot, c.slot);
        EXPECT_NEAR(kv.shift, c.shift, 1e-12);
        EXPECT_NEAR(kv.voice.pitch_cv, static_cast<double>(c.cv) + c.shift, 1e-12);
    }
}

TEST(KeyzoneSampler, LevelsPanMutesAndTheHeardSlots) {
    Module m = make(K::KeyzoneSampler, 3);
    (void)apply_slot_config(m, SlotConfig{SlotConfig::Keyzone{zones()}});
    // Voice j selects map j: slot 0, the left-panned slot 1, the octave map.
    EnvelopeRig rig(m, {Shape{}, Shape{}, std::nullopt, Shape{}, Shape{1, 3, 1}}, Shape{2, 3, 1});
    rig.set_live(4, 3);
    rig.set(0, constant(1.0f));
    rig.set(3, step_at(32, 1.0f, 0.5f));  // VOL halves mid-note
    rig.set(4, [](std::size_t, std::size_t l) { return static_cast<float>(l); });
    const auto out = rig.run(64);
    EXPECT_NEAR(out[0][31], 31.0f / 1000.0f, 1e-6);
    EXPECT_NEAR(out[0][32], 0.5f * 32.0f / 1000.0f, 1e-6);
    EXPECT_FLOAT_EQ(out[2][10], 0.8f * 0.5f);  // pan -1: left at the slot's volume
    EXPECT_EQ(out[3][10], 0.0f);
    const auto& p = m.as<KeyzoneSamplerPack>()->processor();
    EXPECT_EQ(p.heard, 0b11u);
    EXPECT_EQ(p.current_map, 3u);  // the latest note start: voice 2 in frame 0

    // A muted slot runs on silently and is not heard.
    Module quiet = make(K::KeyzoneSampler);
    KeyzoneConfig c = *zones();
    c.bank.by_slot = {2};
    (void)apply_slot_config(quiet, SlotConfig{SlotConfig::Keyzone{std::make_shared<const KeyzoneConfig>(c)}});
    EnvelopeRig r2(quiet, {Shape{}}, Shape{2, 1, 1});
    r2.set(0, constant(1.0f));
    const auto silent = r2.run(64);
    for (float x : silent[0]) EXPECT_EQ(x, 0.0f);
    EXPECT_GT(quiet.as<KeyzoneSamplerPack>()->lanes()[0].voice.position, 60.0);
    EXPECT_EQ(quiet.as<KeyzoneSamplerPack>()->processor().heard, 0u);
}

TEST(KeyzoneSampler, TheDisplayIsSentWhenDueAndOnceAfterEveryWatchStart) {
    Module m = make(K::KeyzoneSampler);
    (void)apply_slot_config(m, SlotConfig{SlotConfig::Keyzone{zones()}});
    EnvelopeRig rig(m, {Shape{}}, Shape{2, 1, 1});
    rig.set(0, constant(1.0f));
    rig.watch();
    auto keyzone = [](const ViewEvent& e) {
        return std::get<DisplayPayload::Keyzone>(std::get<ViewPayload::Display>(e.payload.v).payload.v);
    };
    rig.run(64);
    auto events = rig.drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(keyzone(events[0]).heard, 1u);
    rig.run(64);
    EXPECT_TRUE(rig.drain().empty());  // nothing changed
    m.set_watch(true);
    rig.run(64);
    EXPECT_TRUE(rig.drain().empty());
    m.set_watch(false);
    rig.run(64);
    EXPECT_EQ(rig.drain().size(), 1u);
}

// ---- the roller ----

TEST(Roller, SlotSelectRoundsHalvesAwayAndNamesNothingBelowZero) {
    struct Case {
        float select;
        bool starts;
        std::uint64_t slot;
    };
    const Case cases[] = {{-0.4f, true, 0}, {-0.6f, false, 0},         {1.5f, true, 2},
                          {2.6f, false, 0}, {std::nanf(""), false, 0}, {1e30f, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        Module m = make(K::Roller);
        (void)apply_slot_config(m,
                                flat(SlotTable{{slot_of(held(0.1f)), slot_of(held(0.2f)), slot_of(held(0.3f))}, {}}));
        EnvelopeRig rig(m, {Shape{}, std::nullopt, Shape{}}, Shape{2, 1, 1});
        rig.set(0, constant(1.0f));
        rig.set(2, constant(c.select));
        rig.run(64);
        const auto& v = m.as<RollerPack>()->lanes()[0];
        EXPECT_EQ(v.active, c.starts);
        if (c.starts) {
            EXPECT_EQ(v.slot, c.slot);
        }
    }
}

TEST(Roller, AHeldNoteMovesToANewSlotByTheSlotChangeRule) {
    // Slot 0 holds 0.25 and slot 1 0.75, each looping over 100 frames; the selection moves to
    // slot 1 at frame 10 under a held gate.
    struct Case {
        SlotChange change;
        std::size_t switched_at;  // the first frame that sounds slot 1; 0 for never
    };
    const Case cases[] = {{SlotChange::NextNote, 0}, {SlotChange::Continues, 10}, {SlotChange::AtLoopEnd, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.change));
        Module m = make(K::Roller);
        m.set_param(ParamId{2}, ParamValue::U8{static_cast<std::uint8_t>(c.change)});
        (void)apply_slot_config(m, flat(SlotTable{{slot_of(held(0.25f, 100)), slot_of(held(0.75f, 100))}, {}}));
        EnvelopeRig rig(m, {Shape{}, std::nullopt, Shape{}}, Shape{2, 1, 1});
        rig.set(0, constant(1.0f));
        rig.set(2, step_at(10, 0.0f, 1.0f));
        rig.watch();
        const auto out = rig.run(128);
        for (std::size_t f = 0; f < 128; ++f) {
            const bool second = c.switched_at != 0 && f >= c.switched_at;
            ASSERT_FLOAT_EQ(out[0][f], second ? 0.75f : 0.25f) << f;
        }
        // The reading follows the voice to its new slot.
        auto events = rig.drain();
        ASSERT_FALSE(events.empty());
        auto& rows =
            std::get<DisplayPayload::Roller>(std::get<ViewPayload::Display>(events.back().payload.v).payload.v).rows;
        const auto& reading = rows.rows.buf().back();
        ASSERT_TRUE(reading);
        EXPECT_EQ(reading->slot, c.switched_at != 0 ? 1u : 0u);
        ASSERT_TRUE(reading->playhead);
        // The loop wraps at 100: a switch at once kept the position, one at the loop end took
        // the new loop's start, and both read 28 after 128 frames.
        EXPECT_NEAR(m.as<RollerPack>()->lanes()[0].position, 28.0, 1e-9);
    }
}

TEST(Roller, ChokeGroupsStopFadeOrSpareTheOtherVoices) {
    struct Case {
        ChokeAction action;
        bool coupled_and_held;
        bool plays_on;
        std::uint16_t fade_left;
    };
    const Case cases[] = {
        {ChokeAction{ChokeAction::Release{}}, false, false, 0},
        {ChokeAction{ChokeAction::Release{}}, true, true, 0},
        {ChokeAction{ChokeAction::Cut{}}, true, false, 0},
        // 10 ms at 48 kHz: 480 frames from frame 5; the restart at frame 20 does not lengthen it.
        {ChokeAction{ChokeAction::Fade{10.0f}}, false, true, 480 - 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.v.index());
        Module m = make(K::Roller, 2);
        m.set_sample_rate(48000.0f);
        SlotTable t{{slot_of(held(0.5f)), slot_of(held(0.5f))}, {ChokeGroupDef{"hats", c.action}}};
        t.slots[0].choke = t.slots[1].choke = ChokeGroupId{0};
        (void)apply_slot_config(m, flat(std::move(t)));
        auto* reader = m.voice_hold_reader_mut();
        if (c.coupled_and_held) {
            reader->set_coupled(true);
            reader->cell->mark(1);
            reader->cell->publish();
            reader->seen = 1;
        }
        // Voice 0 strikes slot 0 at frame 0, voice 1 slot 1 at frame 5 and again at frame 20.
        EnvelopeRig rig(m, {std::nullopt, std::nullopt, Shape{1, 2, 1}, Shape{1, 2, 1}}, Shape{2, 2, 1});
        rig.set_live(2, 2);
        rig.set_live(3, 2);
        rig.set(2, [](std::size_t, std::size_t l) { return static_cast<float>(l); });
        rig.set(3, [](std::size_t s, std::size_t l) {
            return l == 0 ? 1.0f : (s >= 5 && s < 15) || s >= 20 ? 1.0f : 0.0f;
        });
        m.set_param(ParamId{0}, ParamValue::U8{1});  // Trig: only the choke stops a voice
        rig.run(64);
        const auto& v = m.as<RollerPack>()->lanes()[0];
        EXPECT_EQ(v.active, c.plays_on);
        EXPECT_EQ(v.fade_left, c.fade_left);
        if (std::holds_alternative<ChokeAction::Fade>(c.action.v)) {
            EXPECT_EQ(v.fade_len, 480u);
        }
    }
}

TEST(Roller, AChokeGroupTheTableDoesNotDefineNeverReachesAPlayerFromTheEngineSide) {
    SlotTable t{{slot_of(held(0.5f)), slot_of(held(0.5f))}, {}};
    t.slots[1].choke = ChokeGroupId{3};
    SlotConfig config = flat(t);
    EXPECT_EQ(drop_undefined_chokes(config), 1u);
    const auto& fixed = *std::get<SlotConfig::Flat>(config.v).table;
    EXPECT_FALSE(fixed.slots[1].choke);
    EXPECT_EQ(fixed.slots[1].sample, t.slots[1].sample);
    // A table that reaches a player unchecked breaks its contract at the note start.
    Module m = make(K::Roller);
    (void)apply_slot_config(m, flat(t));
    EnvelopeRig rig(m, {Shape{}, std::nullopt, Shape{}}, Shape{2, 1, 1});
    rig.set(0, constant(1.0f));
    rig.set(2, constant(1.0f));
    EXPECT_FATAL(rig.run(64), "slot names a choke group the table does not define");
}

// A change queued at a loop end that still waits when the roller turns to `Continues` takes the
// voice back at the loop end; the held select moves it on again at the next row, though that row
// repeats the one before.
TEST(Roller, AContinuingVoiceMovesBackToItsSelectedSlotAfterAQueuedChangeIsTaken) {
    Module m = make(K::Roller);
    m.set_param(ParamId{2}, ParamValue::U8{static_cast<std::uint8_t>(SlotChange::AtLoopEnd)});
    (void)apply_slot_config(
        m, flat(SlotTable{{slot_of(held(0.25f, 100)), slot_of(held(0.75f, 100)), slot_of(held(0.5f, 100))}, {}}));
    EnvelopeRig rig(m, {Shape{}, std::nullopt, Shape{}}, Shape{2, 1, 1});
    rig.set(0, constant(1.0f));
    rig.set(2, [](std::size_t s, std::size_t) { return s < 10 ? 0.0f : s < 64 ? 1.0f : 2.0f; });
    const auto first = rig.run(64);
    EXPECT_EQ(first[0][63], 0.25f);
    ASSERT_TRUE(m.as<RollerPack>()->lanes()[0].pending);
    m.set_param(ParamId{2}, ParamValue::U8{static_cast<std::uint8_t>(SlotChange::Continues)});
    const auto second = rig.run(64);
    // Frame 99 ends the loop and hands the voice slot 1 at its start; frame 100 is slot 2's again.
    for (std::size_t f = 0; f < 64; ++f) ASSERT_EQ(second[0][f], 0.5f) << 64 + f;
    EXPECT_EQ(m.as<RollerPack>()->lanes()[0].slot, 2u);
}

// A ramp of `frames` frames (frame i holds i / frames) whose sustain loop spans [start, end).
SharedSample sustained_ramp(std::size_t frames, std::uint64_t start, std::uint64_t end) {
    std::vector<float> v(frames);
    for (std::size_t i = 0; i < frames; ++i) v[i] = static_cast<float>(i) / static_cast<float>(frames);
    SampleData s = SampleData::from_values(std::move(v), 1, 44100, BitDepth::F32);
    s.sustain_loop = SampleLoop{start, end, 0, LoopMode::Forward};
    s.add_loop_window();
    return std::move(s).into_arc();
}

// A voice sounding through a block renders, bit for bit, what its frames one by one render from
// where the block before left it: at the slot's sample and the rate against the engine's as they
// stand now, the loop its gate holds included, after a new table or engine rate between blocks; a
// muted slot's frames move the voice and leave its lanes +0.
TEST(Roller, ASoundingVoiceRendersAsItsFramesOneByOneAfterANewTableOrRate) {
    struct Case {
        const char* name;
        SharedSample first;
        // Slot 0's sample from the second block on; none: the first stands.
        SharedSample then;
        // The engine's rate from the second block on (it starts at 44100).
        float rate;
        bool muted = false;
    };
    const SharedSample sustained = sustained_ramp(1000, 40, 100);
    const Case cases[] = {
        {"a new table", ramp(2000), ramp(1000, 22050), 44100.0f},
        {"a new rate", ramp(2000), nullptr, 22050.0f},
        {"a held sustain loop", sustained, nullptr, 44100.0f},
        {"a new table's sustain loop", ramp(2000), sustained, 44100.0f},
        {"a new table's muted slot", ramp(2000), ramp(1000, 22050), 44100.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Module m = make(K::Roller);
        m.set_sample_rate(44100.0f);
        (void)apply_slot_config(m, flat(SlotTable{{slot_of(c.first)}, {}}));
        EnvelopeRig rig(m, {Shape{}, std::nullopt, std::nullopt, Shape{}}, Shape{2, 1, 1});
        rig.set(0, constant(1.0f));
        (void)rig.run(64);
        // Both tables' samples outlive the block: a stale one would sound, not crash.
        if (c.then) {
            Slot then = slot_of(c.then);
            then.muted = c.muted;
            (void)apply_slot_config(m, flat(SlotTable{{then}, {}}));
        }
        m.set_sample_rate(c.rate);
        sampler::SlotVoice v = m.as<RollerPack>()->lanes()[0];
        ASSERT_TRUE(v.active);
        const SampleData& s = c.then ? *c.then : *c.first;
        const double rate = static_cast<double>(s.sample_rate) / static_cast<double>(c.rate);
        const auto out = rig.run(128);
        for (std::size_t f = 0; f < 128; ++f) {
            const auto frame = v.render(s, rate, sample::slot_table::InterpMode::Linear);
            ASSERT_TRUE(frame) << f;
            const auto bits = [&](float x) { return std::bit_cast<std::uint32_t>(c.muted ? 0.0f : x); };
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0][f]), bits(frame->first)) << f;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[1][f]), bits(frame->second)) << f;
        }
        EXPECT_EQ(m.as<RollerPack>()->lanes()[0].position, v.position);
    }
}

// A note the gate starts plays its slot's sustain loop whatever the voice played from that slot
// before: here a note the retrigger started under a low gate, which played past the loop's end.
TEST(Roller, AGateStartedNotePlaysItsSustainLoopAfterANoteUnderALowGate) {
    const auto render = [](bool retriggered_first) {
        Module m = make(K::Roller);
        m.set_param(ParamId{0}, ParamValue::U8{static_cast<std::uint8_t>(SamplerMode::Trig)});
        (void)apply_slot_config(m, flat(SlotTable{{slot_of(sustained_ramp(1000, 40, 100))}, {}}));
        EnvelopeRig rig(m, {Shape{}, std::nullopt, std::nullopt, Shape{}}, Shape{2, 1, 1});
        if (retriggered_first) {
            rig.set(3, constant(1.0f));
            (void)rig.run(128);
        }
        rig.set(0, constant(1.0f));
        return rig.run(192)[0];
    };
    const auto plain = render(false);
    // The sustain loop wraps at frame 100.
    ASSERT_FLOAT_EQ(plain[100], 0.04f);
    EXPECT_EQ(render(true), plain);
}

// The row scan that passes over sleeping voices finds the voice a look at every voice in turn
// finds: the first from where it starts that is active or whose gate or retrigger lane reads
// otherwise, in any bit, than its note logic saw last (a zero's sign and a NaN's payload count).
TEST(SamplerRows, TheScanStopsAtTheFirstVoiceALookAtEveryVoiceStopsAt) {
    using sampler::VoiceLanes;
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // What a lane reads where nothing changes: zeros of both signs, a level, NaNs.
    const float levels[] = {0.0f, -0.0f, 0.75f, nan, 1.0f};
    // Lanes of an input: 0 for one no cord feeds, 1 for one lane that every voice reads.
    struct Shape {
        std::size_t voices;
        std::size_t gate_lanes;
        std::size_t retrigger_lanes;
    };
    const Shape shapes[] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {7, 7, 7}, {8, 8, 8},   {9, 4, 9},
                            {6, 6, 1}, {5, 0, 5}, {6, 6, 3}, {1, 0, 0}, {64, 64, 64}};
    // What makes one voice awake: it plays, or its record of a lane differs in a bit.
    enum class Wake { Active, GateSign, RetriggerPayload, GateLane, RetriggerLane };
    static constexpr float kUnfed = 0.0f;
    for (const Shape& shape : shapes) {
        const std::size_t n = shape.voices;
        for (std::size_t one = 0; one <= n; ++one) {
            for (std::size_t two = one; two <= n; two += 3) {
                for (const Wake wake :
                     {Wake::Active, Wake::GateSign, Wake::RetriggerPayload, Wake::GateLane, Wake::RetriggerLane}) {
                    SCOPED_TRACE(std::to_string(n) + " voices, " + std::to_string(shape.gate_lanes) + " and " +
                                 std::to_string(shape.retrigger_lanes) + " lanes, voices " + std::to_string(one) +
                                 " and " + std::to_string(two) + " woken by " + std::to_string(static_cast<int>(wake)));
                    std::vector<float> gate(std::max<std::size_t>(shape.gate_lanes, 1));
                    std::vector<float> retrigger(std::max<std::size_t>(shape.retrigger_lanes, 1));
                    for (std::size_t l = 0; l < gate.size(); ++l) gate[l] = levels[l % 5];
                    for (std::size_t l = 0; l < retrigger.size(); ++l) retrigger[l] = levels[(l + 2) % 5];
                    const auto row = [&](const std::vector<float>& lanes, std::size_t fed) {
                        return fed == 0 ? VoiceLanes::Row{&kUnfed, 0} : VoiceLanes::Row{lanes.data(), fed - 1};
                    };
                    const VoiceLanes::Row gate_row = row(gate, shape.gate_lanes);
                    const VoiceLanes::Row retrigger_row = row(retrigger, shape.retrigger_lanes);
                    std::vector<sampler::SlotVoice> voices(n);
                    for (std::size_t k = 0; k < n; ++k) {
                        voices[k].gate = gate_row[k];
                        voices[k].retrigger = retrigger_row[k];
                    }
                    // Voice `one`, and `two` where it is another voice; `n` names none.
                    for (const std::size_t k : {one, two == one ? n : two}) {
                        if (k == n) continue;
                        const auto flip = [](float x, std::uint32_t mask) {
                            return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) ^ mask);
                        };
                        switch (wake) {
                            case Wake::Active: voices[k].active = true; break;
                            case Wake::GateSign: voices[k].gate = flip(voices[k].gate, 0x80000000u); break;
                            case Wake::RetriggerPayload: voices[k].retrigger = flip(voices[k].retrigger, 1u); break;
                            case Wake::GateLane:
                                if (shape.gate_lanes != 0) gate[std::min(k, gate_row.last)] = flip(gate_row[k], 1u);
                                break;
                            case Wake::RetriggerLane:
                                if (shape.retrigger_lanes != 0)
                                    retrigger[std::min(k, retrigger_row.last)] = flip(retrigger_row[k], 0x80000000u);
                                break;
                        }
                    }
                    for (std::size_t from = 0; from <= n; ++from) {
                        std::size_t want = from;
                        while (want < n && !voices[want].active && bits(gate_row[want]) == bits(voices[want].gate) &&
                               bits(retrigger_row[want]) == bits(voices[want].retrigger))
                            ++want;
                        EXPECT_EQ(sampler::next_awake(voices, from, n, gate_row, retrigger_row), want)
                            << "from " << from;
                    }
                }
            }
        }
    }
}

// The first changing row of a watched input against a look at every row and lane: one lane, a few,
// whole rows; a change in each row and watched lane by a sign of zero or a NaN's payload, and a
// change in a lane not watched; scans from row 1 and from mid-block, blocks shorter than 64 rows,
// and repeat records from before the scan, inside it and past it; in both encodings.
TEST(SamplerRows, TheFirstChangingRowIsTheOneALookAtEveryRowFinds) {
    using sampler::Watched;
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Shape {
        std::size_t stride;
        std::size_t width;
    };
    // Whole rows of 5 to 24 lanes are searched value by value once a run is known to differ: eight,
    // then four at a time, the changes falling in every group and in the last few values.
    const Shape shapes[] = {{1, 1}, {2, 1}, {2, 2},   {4, 1},   {4, 2},   {4, 4},   {5, 5},   {8, 3},  {8, 4},
                            {8, 5}, {8, 8}, {12, 12}, {16, 11}, {16, 16}, {24, 24}, {32, 32}, {64, 1}, {64, 64}};
    const float before[] = {0.0f, nan, 0.5f};
    const auto flip = [](float x, std::uint32_t mask) {
        return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) ^ mask);
    };
    for (const Shape& shape : shapes) {
        for (const std::size_t rows : {2, 5, 17, 64}) {
            for (const float level : before) {
                // The value at `change` (row-major; past the rows for none) flipped by one of two masks.
                for (std::size_t change = 0; change <= rows * shape.stride; ++change) {
                    for (const std::uint32_t mask : {0x80000000u, 1u}) {
                        std::vector<float> values(rows * shape.stride, level);
                        // The lane holds the flipped value from that row on.
                        for (std::size_t i = change; i < values.size(); i += shape.stride)
                            values[i] = flip(level, mask);
                        for (const std::size_t repeats_from :
                             {std::size_t{0}, std::size_t{1}, std::size_t{4}, rows - 1, rows, module::io::NO_REPEATS}) {
                            for (const std::size_t from : {std::size_t{1}, std::size_t{3}, rows - 1}) {
                                if (from >= rows) continue;
                                const Watched in{values.data(), shape.stride, shape.width, repeats_from};
                                for (const std::size_t end : {rows, rows - 1}) {
                                    if (end < from) continue;
                                    std::size_t want = end;
                                    for (std::size_t r = from; r < std::min(end, repeats_from) && want == end; ++r)
                                        for (std::size_t l = 0; l < shape.width; ++l)
                                            if (bits(values[r * shape.stride + l]) !=
                                                bits(values[(r - 1) * shape.stride + l]))
                                                want = r;
                                    for (const bool avx : {false, true}) {
                                        if (sampler::take_avx_scans(avx) != avx) continue;
                                        ASSERT_EQ(sampler::first_change(in, from, end), want)
                                            << shape.stride << " lanes, " << shape.width << " watched, " << rows
                                            << " rows, change " << change << ", repeats from " << repeats_from
                                            << ", from " << from << ", end " << end << (avx ? ", AVX" : ", SSE2");
                                        const Watched both[] = {in, in};
                                        ASSERT_EQ(sampler::next_change(both, from, end), want);
                                    }
                                    sampler::take_avx_scans(true);
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// A voice's rows render as they do one frame at a time at the rate each row's own pitch lane gives,
// where the pitch's writer records no row as repeating while other lanes glide on every row: the
// voice's lane held (+0, a NaN, a level), moving at one row only (the first after the run's first,
// mid-run, its last), flipping between -0 and +0, or gliding; one lane for every voice and a lane
// per voice; runs of a whole block, shorter ones, and ones from a block's middle; loops, a one-shot
// that ends inside the run, and every kernel.
TEST(SamplerRows, AVoicesRowsRenderAsTheyDoOneFrameAtATime) {
    using sampler::InterpMode;
    constexpr std::size_t kRows = 64;
    constexpr std::size_t kOutStride = 8;
    struct Pitch {
        const char* name;
        float (*at)(std::size_t row);
    };
    const Pitch pitches[] = {
        {"held", [](std::size_t) { return 0.3f; }},
        {"+0 held", [](std::size_t) { return 0.0f; }},
        {"a NaN held", [](std::size_t) { return std::numeric_limits<float>::quiet_NaN(); }},
        {"-0 and +0 in turn", [](std::size_t r) { return r % 2 == 0 ? 0.0f : -0.0f; }},
        {"a step after the first row", [](std::size_t r) { return r < 1 ? -0.5f : 0.25f; }},
        {"a step at row 20", [](std::size_t r) { return r < 20 ? -0.5f : 0.25f; }},
        {"a step on the last row", [](std::size_t r) { return r < kRows - 1 ? 0.1f : 0.7f; }},
        {"a glide", [](std::size_t r) { return 0.02f * static_cast<float>(r) - 0.4f; }},
        {"held far down", [](std::size_t) { return -30.0f; }},
    };
    struct Lanes {
        std::size_t lanes;
        std::size_t voice;
    };
    const Lanes shapes[] = {{4, 1}, {4, 3}, {1, 0}, {1, 2}};
    const std::pair<std::size_t, std::size_t> spans[] = {{0, 64}, {0, 17}, {5, 64}, {30, 31}, {62, 64}};
    const std::pair<const char*, SharedSample> samples[] = {
        {"forward loop", looped_ramp(LoopMode::Forward)},
        {"ping-pong loop", looped_ramp(LoopMode::PingPong)},
        {"one-shot", ramp(150, 22050)},
    };
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    constexpr double kEngineRate = 48000.0;
    for (const auto& [sample_name, sample] : samples) {
        for (const Pitch& pitch : pitches) {
            for (const Lanes& shape : shapes) {
                // The voice's lane follows `pitch`; every other lane glides.
                std::vector<float> pitch_rows(kRows * shape.lanes);
                const std::size_t own = std::min(shape.voice, shape.lanes - 1);
                for (std::size_t r = 0; r < kRows; ++r)
                    for (std::size_t l = 0; l < shape.lanes; ++l)
                        pitch_rows[r * shape.lanes + l] =
                            l == own ? pitch.at(r) : 0.01f * static_cast<float>(r * (l + 1)) - 0.3f;
                const std::optional<module::io::PortBuf> port(
                    module::io::PortBuf{pitch_rows.data(), pitch_rows.size(), shape.lanes});
                const sampler::PitchLanes pitch_in(port);
                for (const auto& [at, end] : spans) {
                    for (const InterpMode interp :
                         {InterpMode::Nearest, InterpMode::Linear, InterpMode::Hermite, InterpMode::Sinc}) {
                        SCOPED_TRACE(std::string(sample_name) + ", " + pitch.name + ", " + std::to_string(shape.lanes) +
                                     " lanes, voice " + std::to_string(shape.voice) + ", rows " + std::to_string(at) +
                                     " to " + std::to_string(end) + ", kernel " +
                                     std::to_string(static_cast<int>(interp)));
                        sampler::SlotVoice started;
                        started.start(0, {0.8f, 0.6f}, 3.25);
                        started.gate = 1.0f;
                        sampler::SlotVoice v = started;
                        std::vector<float> out(kRows * kOutStride, 0.0f);
                        const module::io::PortBufMut out_port{out.data(), out.size(), kOutStride, 0};
                        sampler::HeldLanes held(out_port, 4, kRows);
                        sampler::render_rows(v, shape.voice, at, end, pitch_in, kEngineRate, interp, out.data(),
                                             kOutStride, held, [&](const sampler::SlotVoice&) {
                                                 return sampler::Playing{sample.get(), true};
                                             });
                        sampler::SlotVoice w = started;
                        std::vector<float> want(kRows * kOutStride, 0.0f);
                        const double scale = static_cast<double>(sample->sample_rate) / kEngineRate;
                        for (std::size_t f = at; f < end && w.active; ++f) {
                            const double rate =
                                sampler::pitch_ratio(w, static_cast<double>(pitch_rows[f * shape.lanes + own])) * scale;
                            if (w.render_run(*sample, &rate, 1, interp, want.data() + f * kOutStride + 2 * shape.voice,
                                             kOutStride, true) == 0)
                                break;
                        }
                        for (std::size_t i = 0; i < out.size(); ++i)
                            ASSERT_EQ(bits(out[i]), bits(want[i]))
                                << "row " << i / kOutStride << ", lane " << i % kOutStride;
                        EXPECT_EQ(std::bit_cast<std::uint64_t>(v.position), std::bit_cast<std::uint64_t>(w.position));
                        EXPECT_EQ(std::bit_cast<std::uint64_t>(v.pitch_cv), std::bit_cast<std::uint64_t>(w.pitch_cv));
                        EXPECT_EQ(v.active, w.active);
                        EXPECT_EQ(v.serial, w.serial);
                        EXPECT_EQ(v.direction, w.direction);
                    }
                }
            }
        }
    }
}

// The lanes a block's runs leave unwritten: a held voice's read +0 there and its written rows keep
// its frames, a voice that is not held is left as it was, and the voices from 128 up (no bit) are
// cleared whole. Each voice takes one way of writing in turn: no run, the whole block, runs that
// stop one row short or start one row late, runs that follow each other, runs with gaps between
// them and before them, a last row alone; over one word of voices, both, and past 128.
TEST(SamplerRows, HeldLanesClearWhatTheRunsLeaveUnwrittenOfTheHeldVoicesAlone) {
    constexpr std::size_t kRows = 16;
    constexpr float kBefore = 7.0f;
    constexpr float kFrame = 1.0f;
    using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
    const Runs ways[] = {{},
                         {{0, kRows}},
                         {{0, kRows - 1}},
                         {{1, kRows}},
                         {{0, 5}, {5, kRows}},
                         {{3, 6}, {6, 9}},
                         {{2, 4}, {8, 12}},
                         {{kRows - 1, kRows}},
                         {{0, 1}, {4, kRows}}};
    constexpr std::size_t kWays = std::size(ways);
    for (const std::size_t voices : {std::size_t{3}, std::size_t{64}, std::size_t{70}, std::size_t{130}}) {
        for (const std::size_t unheld : {std::size_t{0}, std::size_t{3}}) {
            SCOPED_TRACE(std::to_string(voices) + " voices, every " + std::to_string(unheld) + "th not held");
            // Two lanes a voice and two more past them, which no voice writes.
            const std::size_t stride = 2 * voices + 2;
            std::vector<float> out(kRows * stride, kBefore);
            const auto is_held = [&](std::size_t k) { return unheld == 0 || k % unheld != 1; };
            stream::VoiceMask held = 0;
            stream::VoiceMask held_high = 0;
            for (std::size_t k = 0; k < std::min<std::size_t>(voices, 128); ++k)
                if (is_held(k)) (k < 64 ? held : held_high) |= stream::VoiceMask{1} << (k % 64);
            const module::io::PortBufMut port{out.data(), out.size(), stride, held, module::io::NO_REPEATS, held_high};
            sampler::HeldLanes lanes(port, voices, kRows);
            for (std::size_t k = 0; k < voices; ++k) {
                for (const auto& [at, end] : ways[k % kWays]) {
                    for (std::size_t r = at; r < end; ++r)
                        out[r * stride + 2 * k] = out[r * stride + 2 * k + 1] = kFrame;
                    lanes.wrote(k, at, end);
                }
            }
            lanes.finish();
            for (std::size_t r = 0; r < kRows; ++r) {
                for (std::size_t l = 0; l < stride; ++l) {
                    const std::size_t k = l / 2;
                    float want = kBefore;
                    if (k < voices) {
                        bool written = false;
                        for (const auto& [at, end] : ways[k % kWays]) written = written || (r >= at && r < end);
                        want = written ? kFrame : k >= 128 || is_held(k) ? 0.0f : kBefore;
                    }
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[r * stride + l]), std::bit_cast<std::uint32_t>(want))
                        << "row " << r << ", lane " << l;
                }
            }
        }
    }
}

// The four-at-a-time test of which voices read their kept gate and retrigger again, against a look
// at each voice: every voice in turn made to read otherwise in one bit, by its lane or its kept
// value, over one-lane, unfed and per-voice inputs, fewer lanes than voices and voices past 64, and
// the word of voices 64 to 127 read from inputs of fewer lanes than 64, than its voices or as many;
// on a settling row too, where a test of all the voices comes first (its last step overlapping the
// one before where the voices are no multiple of its step), and the test a sleeping block asks of
// whether all of them do.
TEST(SamplerRows, TheVoicesReadingWhatTheyReadLastAreTheOnesALookAtEachVoiceFinds) {
    using sampler::VoiceLanes;
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const auto flip = [](float x, std::uint32_t mask) {
        return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) ^ mask);
    };
    const float levels[] = {0.0f, -0.0f, 0.75f, std::numeric_limits<float>::quiet_NaN(), 1.0f};
    struct Shape {
        std::size_t voices;
        std::size_t gate_lanes;
        std::size_t retrigger_lanes;
    };
    const Shape shapes[] = {{1, 1, 1},     {3, 3, 3},     {4, 4, 4},       {7, 7, 7},     {8, 8, 8},
                            {9, 4, 9},     {6, 6, 1},     {5, 0, 5},       {13, 13, 0},   {1, 0, 0},
                            {64, 64, 64},  {70, 70, 70},  {128, 128, 128}, {128, 1, 128}, {100, 40, 100},
                            {90, 66, 128}, {128, 128, 0}, {96, 70, 93},    {96, 71, 96},  {128, 127, 127},
                            {9, 1, 0},     {70, 0, 1},    {32, 32, 32},    {47, 47, 47},  {16, 16, 16},
                            {20, 20, 20},  {16, 16, 15},  {85, 85, 85},    {80, 80, 79}};
    enum class Differ { GateLane, RetriggerLane, GateSign, RetriggerPayload };
    static constexpr float kUnfed = 0.0f;
    for (const Shape& shape : shapes) {
        for (const std::size_t first : {std::size_t{0}, std::size_t{64}}) {
            const std::size_t n = shape.voices;
            if (n <= first) continue;
            const std::size_t named = std::min<std::size_t>(n - first, 64);
            for (const Differ differ :
                 {Differ::GateLane, Differ::RetriggerLane, Differ::GateSign, Differ::RetriggerPayload}) {
                for (std::size_t k = 0; k <= named; ++k) {
                    SCOPED_TRACE(std::to_string(n) + " voices, " + std::to_string(shape.gate_lanes) + " and " +
                                 std::to_string(shape.retrigger_lanes) + " lanes, voice " + std::to_string(k) +
                                 " reads otherwise by " + std::to_string(static_cast<int>(differ)) + ", from voice " +
                                 std::to_string(first));
                    std::vector<float> gate(std::max<std::size_t>(shape.gate_lanes, 1));
                    std::vector<float> retrigger(std::max<std::size_t>(shape.retrigger_lanes, 1));
                    for (std::size_t l = 0; l < gate.size(); ++l) gate[l] = levels[l % 5];
                    for (std::size_t l = 0; l < retrigger.size(); ++l) retrigger[l] = levels[(l + 3) % 5];
                    const auto row = [](const std::vector<float>& lanes, std::size_t fed) {
                        return fed == 0 ? VoiceLanes::Row{&kUnfed, 0} : VoiceLanes::Row{lanes.data(), fed - 1};
                    };
                    const VoiceLanes::Row gate_row = row(gate, shape.gate_lanes);
                    const VoiceLanes::Row retrigger_row = row(retrigger, shape.retrigger_lanes);
                    std::array<float, 64> gate_seen{};
                    std::array<float, 64> retrigger_seen{};
                    for (std::size_t j = 0; j < named; ++j) {
                        gate_seen[j] = gate_row[first + j];
                        retrigger_seen[j] = retrigger_row[first + j];
                    }
                    // `k == named` leaves every voice reading as before.
                    if (k < named) {
                        switch (differ) {
                            case Differ::GateLane:
                                if (shape.gate_lanes != 0)
                                    gate[std::min(first + k, gate_row.last)] = flip(gate_row[first + k], 1u);
                                break;
                            case Differ::RetriggerLane:
                                if (shape.retrigger_lanes != 0)
                                    retrigger[std::min(first + k, retrigger_row.last)] =
                                        flip(retrigger_row[first + k], 0x80000000u);
                                break;
                            case Differ::GateSign: gate_seen[k] = flip(gate_seen[k], 0x80000000u); break;
                            case Differ::RetriggerPayload: retrigger_seen[k] = flip(retrigger_seen[k], 1u); break;
                        }
                    }
                    stream::VoiceMask want = 0;
                    for (std::size_t j = 0; j < named; ++j)
                        if (bits(gate_row[first + j]) == bits(gate_seen[j]) &&
                            bits(retrigger_row[first + j]) == bits(retrigger_seen[j]))
                            want |= stream::VoiceMask{1} << j;
                    // On a settling row the voices a lane each are first tested together, where the
                    // processor's encoding allows; the scan of each must still find the one that differs.
                    for (const bool avx : {false, true}) {
                        if (sampler::take_avx_scans(avx) != avx) continue;
                        for (const bool settling : {false, true})
                            EXPECT_EQ(sampler::reading_as(gate_row, retrigger_row, gate_seen.data(),
                                                          retrigger_seen.data(), n, first, settling),
                                      want)
                                << (avx ? "AVX" : "SSE2") << (settling ? ", settling row" : "");
                        // A sleeping block's test that every voice of the word reads as kept.
                        EXPECT_EQ(sampler::all_read_as_kept(gate_row, retrigger_row, gate_seen.data(),
                                                            retrigger_seen.data(), n, first),
                                  want == module::io::voices_below(named))
                            << (avx ? "AVX" : "SSE2");
                    }
                    sampler::take_avx_scans(true);
                }
            }
        }
    }
}

// Each rise of a gate or retrigger lane starts its voice, whatever the voices about it did: voices
// that played out under a held gate, stopped and went quiet, voices never struck, lanes shared by
// several voices, a retrigger's -0 that wakes a voice and starts nothing, and voices past 64 and
// 128, those from 64 reading their own lanes or a lane below them (a voice no input's live lanes
// reach is not computed, so each case has one input as wide as its voices). A
// one-shot of 10 frames in trig mode sounds for exactly the 10 frames from its latest start.
// Each case runs with the inputs' voice masks as their rows hold them too: a voice whose gate was
// up to the end of a block and reads +0 through the next (its bit clear there) must see the fall,
// or its rise on the first row after would read as the gate it saw last.
TEST(Roller, EveryRiseStartsItsVoiceWhateverTheVoicesAboutItDid) {
    struct Case {
        std::uint16_t voices;
        std::size_t gate_lanes;
        std::size_t retrigger_lanes;  // 0: unfed
    };
    const Case cases[] = {{9, 9, 0},       {9, 9, 9},     {6, 6, 3},    {12, 1, 12},   {70, 70, 0},    {3, 3, 3},
                          {128, 128, 128}, {100, 1, 100}, {90, 40, 90}, {128, 128, 0}, {130, 130, 130}};
    const auto high = [](float x) { return x > 0.5f; };
    const auto gate = [](std::size_t s, std::size_t l) {
        const std::size_t a = 4 + 7 * (l % 9);
        const std::size_t b = 130 + 13 * (l % 6);
        const std::size_t c = 200 + l % 4;
        // Up to the end of block 1, +0 through block 2, up again on block 3's first row.
        const bool to_block_end = l % 6 == 5 && ((s >= 100 && s < 128) || (s >= 192 && s < 194));
        return (s >= a && s < a + 16) || s == b || (s >= c && s < 330) || to_block_end ? 1.0f : 0.0f;
    };
    const auto retrigger = [](std::size_t s, std::size_t l) {
        if (s >= 300 && s < 310) return -0.0f;
        return s == 100 + 3 * (l % 10) || s == 250 + l % 7 ? 1.0f : 0.0f;
    };
    constexpr std::size_t kFrames = 384;
    for (const Case& c : cases)
        for (const bool masked : {false, true}) {
            SCOPED_TRACE(std::to_string(c.voices) + " voices, " + std::to_string(c.gate_lanes) + " and " +
                         std::to_string(c.retrigger_lanes) + " lanes" + (masked ? ", masked" : ""));
            Module m = make(K::Roller, c.voices);
            m.set_param(ParamId{0}, ParamValue::U8{1});
            (void)apply_slot_config(m, flat(SlotTable{{slot_of(once(0.5f, 10))}, {}}));
            const Shape gates{1, static_cast<std::uint16_t>(c.gate_lanes), 1};
            const Shape retriggers{1, static_cast<std::uint16_t>(std::max<std::size_t>(c.retrigger_lanes, 1)), 1};
            std::vector<std::optional<Shape>> inputs{gates, std::nullopt, std::nullopt};
            if (c.retrigger_lanes != 0) inputs.push_back(retriggers);
            EnvelopeRig rig(m, inputs, Shape{2, c.voices, 1});
            rig.record_sounding = masked;
            rig.set_live(0, static_cast<std::uint16_t>(c.gate_lanes));
            rig.set(0, gate);
            if (c.retrigger_lanes != 0) {
                rig.set_live(3, static_cast<std::uint16_t>(c.retrigger_lanes));
                rig.set(3, retrigger);
            }
            const auto out = rig.run(kFrames);
            ASSERT_EQ(out.size(), 2u * c.voices);
            for (std::size_t k = 0; k < c.voices; ++k) {
                const std::size_t g = std::min(k, c.gate_lanes - 1);
                const std::size_t r = c.retrigger_lanes == 0 ? 0 : std::min(k, c.retrigger_lanes - 1);
                const auto gate_at = [&](std::size_t s) { return s == 0 ? 0.0f : gate(s - 1, g); };
                const auto retrigger_at = [&](std::size_t s) {
                    return s == 0 || c.retrigger_lanes == 0 ? 0.0f : retrigger(s - 1, r);
                };
                std::optional<std::size_t> started;
                for (std::size_t s = 0; s < kFrames; ++s) {
                    const float rt = c.retrigger_lanes == 0 ? 0.0f : retrigger(s, r);
                    if ((high(gate(s, g)) && !high(gate_at(s))) || (high(rt) && !high(retrigger_at(s)))) started = s;
                    const float want = started && s - *started < 10 ? 0.5f : 0.0f;
                    ASSERT_EQ(out[2 * k][s], want) << "voice " << k << ", frame " << s;
                    ASSERT_EQ(out[2 * k + 1][s], want) << "voice " << k << ", frame " << s;
                }
            }
        }
}

TEST(Roller, IdleVoicesWithoutStrikesAreSkippedWithTheSameResult) {
    // Both voices play out a short sample; in the next block voice 0 stays idle under a steady
    // high gate it has already seen, while voice 1's rise falls on frame 0.
    Module m = make(K::Roller, 2);
    (void)apply_slot_config(m, flat(SlotTable{{slot_of(once(0.5f, 10))}, {}}));
    EnvelopeRig rig(m, {Shape{1, 2, 1}}, Shape{2, 2, 1});
    rig.set_live(0, 2);
    rig.set(0, [](std::size_t s, std::size_t l) { return l == 0 || s < 3 ? 1.0f : 0.0f; });
    m.set_param(ParamId{0}, ParamValue::U8{1});
    rig.run(64);
    rig.set(0, [](std::size_t, std::size_t l) { return l == 0 ? 1.0f : 0.7f; });
    rig.run(64);  // voice 1's gate was low at the block's end: its frame-0 rise is a note
    const auto& lanes = m.as<RollerPack>()->lanes();
    EXPECT_EQ(lanes[1].serial, 2u);
    EXPECT_EQ(lanes[0].serial, 1u);
    EXPECT_EQ(lanes[1].gate, 0.7f);
}

TEST(Roller, PublishesTheVoicesThatPlayedAndLeavesEveryOtherVoiceAtPlusZero) {
    // Voices 0 and 2 start in the first block; voice 2 stops in the second, voice 0 in the third.
    // In the fourth nothing sounds and nothing is published; in the fifth voice 1 starts, and the
    // lanes voice 0 filled two blocks before must read +0 again.
    Module m = make(K::Roller, 4);
    (void)apply_slot_config(m, flat(SlotTable{{slot_of(held(0.5f))}, {}}));
    EnvelopeRig rig(m, {Shape{1, 4, 1}}, Shape{2, 4, 1});
    rig.set_live(0, 4);
    rig.set(0, [](std::size_t s, std::size_t l) {
        switch (l) {
            case 0: return s < 150 ? 1.0f : 0.0f;
            case 1: return s >= 260 ? 1.0f : 0.0f;
            case 2: return s < 70 ? 1.0f : 0.0f;
            default: return 0.0f;
        }
    });
    const stream::VoiceMask expected[] = {0b0101, 0b0101, 0b0001, 0, 0b0010};
    for (std::size_t b = 0; b < std::size(expected); ++b) {
        SCOPED_TRACE(b);
        const auto out = rig.run(64);
        if (rig.live_lanes.back() == 0) {
            EXPECT_EQ(expected[b], 0u);
            continue;
        }
        EXPECT_EQ(rig.pool.read_socket_sounding(rail::RailSocket{0}) & 0xF, expected[b]);
        for (std::size_t l = 0; l < out.size(); ++l) {
            const bool sounds = ((expected[b] >> (l / 2)) & 1) != 0;
            std::uint32_t any = 0;
            for (float x : out[l]) any |= std::bit_cast<std::uint32_t>(x);
            EXPECT_EQ(any != 0, sounds) << "lane " << l;
        }
    }
}

// Each voice of a sample player of many voices, past the 64 and the 128 the voice masks name too,
// sounds in its own two lanes while its gate is up, and only there; the masks name it where it
// played (those from 128 up have no bit) and no other voice, and once it has stopped its lanes
// read +0 again and it is named silent.
// A voice whose slot is muted runs through the rows but writes no frame: the voices published as
// sounding, in both mask words, are the others alone, whichever voices sound beside it.
TEST(Roller, AVoiceOnAMutedSlotIsNotPublishedAsSounding) {
    Slot muted = slot_of(held(0.25f));
    muted.muted = true;
    Module m = make(K::Roller, 140);
    (void)apply_slot_config(m, flat(SlotTable{{slot_of(held(0.5f)), muted}, {}}));
    EnvelopeRig rig(m, {Shape{1, 140, 1}, std::nullopt, Shape{1, 140, 1}}, Shape{2, 140, 1});
    rig.set_live(0, 140);
    rig.set_live(2, 140);
    // Voices 3, 70 and 130 play slot 0; each has a neighbour above it on the muted slot 1.
    const auto sounding = [](std::size_t l) { return l == 3 || l == 70 || l == 130; };
    const auto on_muted = [](std::size_t l) { return l == 5 || l == 72 || l == 135; };
    rig.set(0, [&](std::size_t, std::size_t l) { return sounding(l) || on_muted(l) ? 1.0f : 0.0f; });
    rig.set(2, [&](std::size_t, std::size_t l) { return on_muted(l) ? 1.0f : 0.0f; });
    const auto out = rig.run(64);
    for (std::size_t l = 0; l < out.size(); ++l) EXPECT_EQ(out[l][40], sounding(l / 2) ? 0.5f : 0.0f) << "lane " << l;
    EXPECT_EQ(rig.sounding_records[0], stream::VoiceMask{1} << 3);
    EXPECT_EQ(rig.sounding_high_records[0], stream::VoiceMask{1} << 6);
    EXPECT_TRUE(m.as<RollerPack>()->lanes()[72].active);
}

TEST(Samplers, EveryVoiceSoundsInItsOwnLanesPastTheFirstSixtyFour) {
    struct Case {
        std::uint16_t voices;
        std::size_t gated;
    };
    const Case cases[] = {{8, 5},     {70, 3},    {70, 63},   {70, 64},   {70, 69},
                          {128, 100}, {140, 127}, {140, 128}, {140, 139}, {140, 10}};
    // Every player plays one looping sample at 0.5 for any note; the KeyzoneSampler maps every key
    // to it.
    NoteMap every_key;
    every_key.fill_zone(0, 119, 69, 0);
    KeyzoneConfig zone;
    zone.slots = {slot_of(held(0.5f))};
    zone.bank.maps = {every_key};
    const auto zones = std::make_shared<const KeyzoneConfig>(std::move(zone));
    for (const K kind : {K::Roller, K::Sampler, K::KeyzoneSampler})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind == K::Roller    ? "Roller"
                                     : kind == K::Sampler ? "Sampler"
                                                          : "KeyzoneSampler") +
                         ", " + std::to_string(c.voices) + " voices, voice " + std::to_string(c.gated));
            Module m = make(kind, c.voices);
            if (kind == K::Roller) (void)apply_slot_config(m, flat(SlotTable{{slot_of(held(0.5f))}, {}}));
            if (kind == K::Sampler) (void)apply_sample(m, held(0.5f), "s.wav");
            if (kind == K::KeyzoneSampler) (void)apply_slot_config(m, SlotConfig{SlotConfig::Keyzone{zones}});
            EnvelopeRig rig(m, {Shape{1, c.voices, 1}}, Shape{2, c.voices, 1});
            rig.set_live(0, c.voices);
            rig.set(0, [&](std::size_t s, std::size_t l) { return l == c.gated && s >= 10 && s < 140 ? 1.0f : 0.0f; });
            const auto out = rig.run(256);
            for (std::size_t l = 0; l < out.size(); ++l) {
                const bool sounds = l / 2 == c.gated;
                EXPECT_EQ(out[l][9], 0.0f) << "lane " << l;
                EXPECT_EQ(out[l][100], sounds ? 0.5f : 0.0f) << "lane " << l;
                for (std::size_t s = 192; s < 256; ++s)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[l][s]), 0u) << l << " " << s;
            }
            // Blocks 0 and 1 play the voice, block 3 none.
            const auto named = [&](std::size_t b) {
                if (c.gated < 64) return (rig.sounding_records[b] >> c.gated & 1) != 0;
                if (c.gated < 128) return (rig.sounding_high_records[b] >> (c.gated - 64) & 1) != 0;
                return true;
            };
            const auto others = [&](std::size_t b) {
                const stream::VoiceMask low = rig.sounding_records[b] & module::io::voices_below(c.voices) &
                                              ~(c.gated < 64 ? stream::VoiceMask{1} << c.gated : 0);
                const stream::VoiceMask high =
                    rig.sounding_high_records[b] & module::io::voices_below_high(c.voices) &
                    ~(c.gated >= 64 && c.gated < 128 ? stream::VoiceMask{1} << (c.gated - 64) : 0);
                return low | high;
            };
            for (const std::size_t b : {0, 1}) {
                EXPECT_TRUE(named(b)) << "block " << b;
                EXPECT_EQ(others(b), 0u) << "block " << b;
            }
            EXPECT_EQ(others(3), 0u);
            if (c.gated < 128) {
                EXPECT_FALSE(named(3));
            }
        }
}

// Rows of the pitch its writer says repeat the row before play at the rate that row gave: the
// same bits as without the record, wherever in a block the record starts.
TEST(Roller, APitchRepeatRecordGivesWhatTheRowsGive) {
    const auto render = [](std::uint16_t repeats_from) {
        Module m = make(K::Roller);
        (void)apply_slot_config(m, flat(SlotTable{{slot_of(ramp(4000))}, {}}));
        EnvelopeRig rig(m, {Shape{}, Shape{}}, Shape{2, 1, 1});
        rig.set(0, constant(1.0f));
        // A glide over the first rows of each block, then held to the block's end.
        rig.set(1, [](std::size_t s, std::size_t) {
            return 0.05f * static_cast<float>(std::min<std::size_t>(s % 64, 40));
        });
        rig.set_repeats_from(1, repeats_from);
        return rig.run(192);
    };
    const auto plain = render(0xFFFF);
    for (const std::uint16_t from : {41, 45, 63}) {
        SCOPED_TRACE(from);
        const auto recorded = render(from);
        ASSERT_EQ(recorded.size(), plain.size());
        for (std::size_t l = 0; l < plain.size(); ++l)
            for (std::size_t i = 0; i < plain[l].size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(recorded[l][i]), std::bit_cast<std::uint32_t>(plain[l][i]))
                    << "lane " << l << ", frame " << i;
    }
}

// Rows whose gate, retrigger and select repeat the row before run no note logic, and a voice
// that sounds renders up to the next change in one run; a gate that wavers between levels of one
// meaning (1 and 0.75 high, 0 and 0.25 low) repeats no row, runs the note logic on every row,
// and must give the same bits and leave the voices as they were. Voice 3 never rises.
TEST(Roller, RowsWhoseInputsRepeatRenderAsTheyDoRowByRow) {
    struct Case {
        const char* name;
        SlotChange change;
        std::uint8_t interp;
        SamplerMode mode;
        std::optional<ChokeAction> choke;
    };
    const Case cases[] = {
        {"next note, linear, gate mode", SlotChange::NextNote, 1, SamplerMode::Gate, std::nullopt},
        {"continues, hermite, trig mode", SlotChange::Continues, 2, SamplerMode::Trig, std::nullopt},
        {"at loop end, nearest, gate mode", SlotChange::AtLoopEnd, 0, SamplerMode::Gate, std::nullopt},
        {"at loop end, sinc, trig mode", SlotChange::AtLoopEnd, 3, SamplerMode::Trig, std::nullopt},
        {"a choke that cuts", SlotChange::NextNote, 1, SamplerMode::Trig, ChokeAction{ChokeAction::Cut{}}},
        {"a choke that fades", SlotChange::Continues, 3, SamplerMode::Trig, ChokeAction{ChokeAction::Fade{2.0f}}},
    };
    // Slot 0 a mono forward loop, slot 1 a stereo one-shot, slot 2 a mono ping-pong loop.
    std::vector<float> pairs(2 * 300);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = 0.5f + 0.4f * std::sin(0.21f * static_cast<float>(i)) * (i % 2 == 0 ? 1.0f : -0.5f);
    const SharedSample stereo = SampleData::from_values(std::move(pairs), 2, 22050, BitDepth::F32).into_arc();
    const auto gate = [](bool waver) {
        return [waver](std::size_t s, std::size_t l) {
            const bool on = l < 3 && ((s >= 5 + 9 * l && s < 150 + 20 * l) || (s >= 170 + 7 * l && s < 300));
            const float lift = waver && s % 2 == 1 ? 0.25f : 0.0f;
            return on ? 1.0f - lift : lift;
        };
    };
    // Steps mid-block and across blocks, a NaN stretch, -0 against +0, and a stretch where the
    // rate moves on every row.
    const auto pitch = [](std::size_t s, std::size_t l) {
        if (s >= 210 && s < 220) return std::numeric_limits<float>::quiet_NaN();
        if (s >= 100 && s < 130) return s % 2 == 0 ? 0.0f : -0.0f;
        if (s >= 230 && s < 270) return 0.01f * static_cast<float>(s % 7) - 0.2f;
        return static_cast<float>((s / 37) % 5) * 0.4f - 0.6f + 0.1f * static_cast<float>(l);
    };
    const auto select = [](std::size_t s, std::size_t l) { return static_cast<float>((l + (s >= 120 ? 1 : 0)) % 3); };
    const auto retrigger = [](bool waver) {
        return [waver](std::size_t s, std::size_t l) {
            // The second rise comes on a block's row 1 and holds to the block's end.
            const bool on = l < 3 && ((s >= 90 + l && s < 95) || s >= 321);
            const float lift = waver && s % 2 == 1 ? 0.25f : 0.0f;
            return on ? 1.0f - lift : lift;
        };
    };
    const auto offset = [](std::size_t, std::size_t l) { return 3.5f * static_cast<float>(l); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A wavering gate, then a wavering retrigger: every voice's note logic runs on every row,
        // against the steady inputs' run of rows; last, the steady inputs with their writers'
        // repeat records, so that an input repeating from row 0 or 1 is scanned on no row.
        std::vector<std::vector<float>> out[4];
        std::vector<sampler::SlotVoice> left[4];
        for (int waver = 0; waver < 4; ++waver) {
            Module m = make(K::Roller, 4);
            m.set_param(ParamId{0}, ParamValue::U8{static_cast<std::uint8_t>(c.mode)});
            m.set_param(ParamId{1}, ParamValue::U8{c.interp});
            m.set_param(ParamId{2}, ParamValue::U8{static_cast<std::uint8_t>(c.change)});
            SlotTable t{{slot_of(looped_ramp(LoopMode::Forward)), slot_of(stereo, 0.8f, 0.3f),
                         slot_of(looped_ramp(LoopMode::PingPong), 1.0f, -0.6f)},
                        {}};
            if (c.choke) {
                t.groups.push_back(ChokeGroupDef{"all", *c.choke});
                for (Slot& slot : t.slots) slot.choke = ChokeGroupId{0};
            }
            (void)apply_slot_config(m, flat(std::move(t)));
            const Shape lanes{1, 4, 1};
            EnvelopeRig rig(m, {lanes, lanes, lanes, lanes, lanes}, Shape{2, 4, 1});
            for (std::size_t i = 0; i < 5; ++i) rig.set_live(i, 4);
            rig.record_repeats = waver == 3;
            rig.set(0, gate(waver == 1));
            rig.set(1, pitch);
            rig.set(2, select);
            rig.set(3, retrigger(waver == 2));
            rig.set(4, offset);
            out[waver] = rig.run(384);
            const auto& voices = m.as<RollerPack>()->lanes();
            left[waver].assign(voices.begin(), voices.end());
        }
        for (int waver = 1; waver < 4; ++waver) {
            SCOPED_TRACE(waver == 1 ? "a wavering gate" : waver == 2 ? "a wavering retrigger" : "repeat records");
            ASSERT_EQ(out[0].size(), out[waver].size());
            for (std::size_t l = 0; l < out[0].size(); ++l)
                for (std::size_t i = 0; i < out[0][l].size(); ++i)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0][l][i]),
                              std::bit_cast<std::uint32_t>(out[waver][l][i]))
                        << "lane " << l << " sample " << i;
            for (std::size_t k = 0; k < left[0].size(); ++k) {
                SCOPED_TRACE(k);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(left[0][k].position),
                          std::bit_cast<std::uint64_t>(left[waver][k].position));
                EXPECT_EQ(left[0][k].serial, left[waver][k].serial);
                EXPECT_EQ(left[0][k].active, left[waver][k].active);
                EXPECT_EQ(left[0][k].slot, left[waver][k].slot);
                EXPECT_EQ(left[0][k].fade_left, left[waver][k].fade_left);
            }
        }
        bool sounded = false;
        for (float x : out[0][2]) sounded = sounded || x != 0.0f;
        EXPECT_TRUE(sounded);
        for (float x : out[0][6]) ASSERT_EQ(x, 0.0f);
    }
}

// A gate lane that moves in some bit on every row but the last while meaning what `gate` means
// (1 and 0.75 high, 0 and 0.25 low, a NaN and another NaN low): a Roller fed it runs every voice's
// note logic on every row, passes over no voice and takes no block from the sockets alone. The
// last row reads as `gate` does, so the voices keep the same gate.
template <class Gate>
auto wavering(Gate gate, std::size_t rows) {
    return [gate, rows](std::size_t s, std::size_t l) {
        const float x = gate(s, l);
        if (s % 2 == 0 || s + 1 == rows) return x;
        if (std::isnan(x)) return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) ^ 1u);
        return sampler::high(x) ? x - 0.25f : x + 0.25f;
    };
}

// What a Roller's run of blocks left: each block's output lanes and publication, and its voices.
struct RollerRun {
    std::vector<std::vector<float>> out;
    std::vector<std::uint32_t> live;
    std::vector<std::size_t> repeats;
    std::vector<stream::VoiceMask> sounding;
    std::vector<sampler::SlotVoice> left;

    void add(EnvelopeRig& rig, const std::vector<std::vector<float>>& block) {
        out.resize(block.size());
        for (std::size_t l = 0; l < block.size(); ++l) out[l].insert(out[l].end(), block[l].begin(), block[l].end());
        sounding.push_back(rig.pool.read_socket_sounding(rail::RailSocket{0}));
    }
    void finish(EnvelopeRig& rig, const Module& m) {
        live = rig.live_lanes;
        repeats = rig.repeat_records;
        const auto& voices = m.as<RollerPack>()->lanes();
        left.assign(voices.begin(), voices.end());
    }
    // The same bits, the same publication and the same voices.
    void expect_as(const RollerRun& every) const {
        EXPECT_EQ(live, every.live);
        EXPECT_EQ(repeats, every.repeats);
        EXPECT_EQ(sounding, every.sounding);
        ASSERT_EQ(out.size(), every.out.size());
        for (std::size_t l = 0; l < out.size(); ++l)
            for (std::size_t i = 0; i < out[l].size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[l][i]), std::bit_cast<std::uint32_t>(every.out[l][i]))
                    << "lane " << l << " sample " << i;
        ASSERT_EQ(left.size(), every.left.size());
        for (std::size_t k = 0; k < left.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(left[k].gate), std::bit_cast<std::uint32_t>(every.left[k].gate));
            EXPECT_EQ(left[k].serial, every.left[k].serial);
            EXPECT_EQ(left[k].active, every.left[k].active);
            EXPECT_EQ(left[k].slot, every.left[k].slot);
            EXPECT_EQ(left[k].pending.has_value(), every.left[k].pending.has_value());
            EXPECT_EQ(std::bit_cast<std::uint64_t>(left[k].position),
                      std::bit_cast<std::uint64_t>(every.left[k].position));
        }
    }
};

// Blocks in which every voice sleeps and the gate and retrigger hold still are taken from the
// sockets alone. With no slot select every rule plays alike, so each must give what a Roller fed a
// wavering gate gives: blocks after a sounding one (its lanes to clear), a -0 gate against the +0
// its voice saw, a NaN stretch, a rise on a block's row 0 or mid-block, a one-lane retrigger, one
// voice, a few (six, four read at a time and two more), and more than 64; with the inputs' repeat
// records and without.
TEST(Roller, BlocksOfSleepingVoicesGiveWhatTheirNoteLogicGives) {
    constexpr std::size_t kBlocks = 14;
    const auto gate = [](std::size_t s, std::size_t l) {
        if (l == 0 && s >= 448 && s < 470) return -0.0f;
        if (l == 1 && s >= 520 && s < 530) return std::numeric_limits<float>::quiet_NaN();
        const std::size_t on = l < 3 ? 10 + 61 * l : 640 + 3 * (l % 7);
        return s >= on && s < on + 90 ? 1.0f : s == 384 ? 0.75f : 0.0f;
    };
    const auto retrigger = [](std::size_t s, std::size_t) { return s >= 704 && s < 708 ? 1.0f : 0.0f; };
    for (const std::uint16_t voices : {1, 4, 6, 40, 70}) {
        for (const SamplerMode mode : {SamplerMode::Gate, SamplerMode::Trig}) {
            SCOPED_TRACE(testing::Message() << voices << " voices, mode " << static_cast<int>(mode));
            const auto run = [&](SlotChange change, bool waver, bool records = false) {
                Module m = make(K::Roller, voices);
                m.set_param(ParamId{0}, ParamValue::U8{static_cast<std::uint8_t>(mode)});
                m.set_param(ParamId{2}, ParamValue::U8{static_cast<std::uint8_t>(change)});
                (void)apply_slot_config(m, flat(SlotTable{{slot_of(once(0.5f, 100))}, {}}));
                const Shape lanes{1, voices, 1};
                EnvelopeRig rig(m, {lanes, lanes, std::nullopt, Shape{1, 1, 1}, std::nullopt}, Shape{2, voices, 1});
                rig.set_live(0, voices);
                rig.set_live(1, voices);
                rig.record_repeats = records;
                if (waver)
                    rig.set(0, wavering(gate, 64 * kBlocks));
                else
                    rig.set(0, gate);
                rig.set(1, constant(0.25f));
                rig.set(3, retrigger);
                RollerRun r;
                for (std::size_t b = 0; b < kBlocks; ++b) r.add(rig, rig.run(64));
                r.finish(rig, m);
                return r;
            };
            const RollerRun every = run(SlotChange::NextNote, true);
            for (const SlotChange change : {SlotChange::NextNote, SlotChange::Continues, SlotChange::AtLoopEnd}) {
                SCOPED_TRACE(static_cast<int>(change));
                run(change, false).expect_as(every);
                // The inputs' writers' repeat records, which say most blocks repeat from row 0 or 1.
                run(change, false, true).expect_as(every);
            }
            bool sounded = false;
            for (float x : every.out[0]) sounded = sounded || x != 0.0f;
            EXPECT_TRUE(sounded);
        }
    }
}

// Under `AtLoopEnd` a silent voice's select may start it on a looping slot, so a voice passed over
// as settled must be one its note logic would leave as it is. Voices 0 to 3 (and each fifth one
// after) play a one-shot and fall silent, then: voice 3's select moves to the looping slot 0 while
// the Roller plays by `NextNote`, and it starts when the rule turns to `AtLoopEnd`, its select
// reading as before (then queues the one-shot slot 1, which ends it); voice 1's select moves to
// slot 0 on the first row of a block that finds every voice silent (past 5 voices, mid-block) and
// starts it; voice 0's moves to the one-shot slot 2, which starts nothing until a new table makes
// slot 2 loop; voice 2 never moves. Voice 4 plays slot 0 under `AtLoopEnd`, its select queues slot
// 1, and in gate mode its gate falls before the loop ends, leaving it silent with the change still
// queued until the new table starts it on slot 2. In gate mode each later start is released in its
// own row. Each must give what a Roller fed a wavering gate gives.
TEST(Roller, UnderALoopEndChangeSettledVoicesStartWhatTheirNoteLogicStarts) {
    constexpr std::size_t kBlocks = 12;
    const auto gate = [](std::size_t s, std::size_t l) {
        const std::size_t on = l % 5 == 4 ? 200 + l / 5 : 10 + 5 * (l % 5) + l / 5;
        return s >= on && s < on + (l % 5 == 4 ? 20 : 30) ? 1.0f : 0.0f;
    };
    const auto select = [](std::size_t s, std::size_t l) {
        switch (l % 5) {
            case 0: return s >= 400 ? 2.0f : 1.0f;
            case 1: return s >= 320 + 3 * (l / 5) ? 0.0f : 1.0f;
            case 2: return 1.0f;
            case 3: return s >= 100 && s < 195 ? 0.0f : 1.0f;
            default: return s >= 400 ? 2.0f : s >= 205 ? 1.0f : 0.0f;
        }
    };
    const auto table = [](bool last_loops) {
        return flat(SlotTable{{slot_of(held(0.25f, 30)), slot_of(once(0.5f, 20)),
                               slot_of(last_loops ? held(0.75f, 40) : once(0.75f, 20))},
                              {}});
    };
    for (const std::uint16_t voices : {5, 70}) {
        for (const SamplerMode mode : {SamplerMode::Gate, SamplerMode::Trig}) {
            SCOPED_TRACE(testing::Message() << voices << " voices, mode " << static_cast<int>(mode));
            const auto run = [&](bool waver) {
                Module m = make(K::Roller, voices);
                m.set_param(ParamId{0}, ParamValue::U8{static_cast<std::uint8_t>(mode)});
                (void)apply_slot_config(m, table(false));
                const Shape lanes{1, voices, 1};
                EnvelopeRig rig(m, {lanes, lanes, lanes, std::nullopt, std::nullopt}, Shape{2, voices, 1});
                for (std::size_t i = 0; i < 3; ++i) rig.set_live(i, voices);
                if (waver)
                    rig.set(0, wavering(gate, 64 * kBlocks));
                else
                    rig.set(0, gate);
                rig.set(1, constant(0.0f));
                rig.set(2, select);
                RollerRun r;
                for (std::size_t b = 0; b < kBlocks; ++b) {
                    if (b == 3)
                        m.set_param(ParamId{2}, ParamValue::U8{static_cast<std::uint8_t>(SlotChange::AtLoopEnd)});
                    if (b == 7) (void)apply_slot_config(m, table(true));
                    r.add(rig, rig.run(64));
                }
                r.finish(rig, m);
                return r;
            };
            const RollerRun every = run(true);
            run(false).expect_as(every);
            for (std::size_t k = 0; k < voices; ++k) {
                SCOPED_TRACE(k);
                // A looping voice counts its turns too: the starts are counted where each is released.
                if (mode == SamplerMode::Gate) {
                    EXPECT_EQ(every.left[k].serial, k % 5 == 2 ? 1u : 2u);
                }
                EXPECT_EQ(every.left[k].active, mode == SamplerMode::Trig && k % 5 != 2 && k % 5 != 3);
            }
        }
    }
}

// ---- the machine ----

Module kit(std::vector<Slot> pads, std::vector<ChokeGroupDef> groups = {}) {
    Module m = make(K::Machine);
    (void)apply_slot_config(m, flat(SlotTable{std::move(pads), std::move(groups)}));
    return m;
}

const machine::Machine& machine_of(const Module& m) { return m.as<MachinePack>()->processor(); }

TEST(Machine, GateLanesArePadsAndPanelPressesHoldTheRest) {
    std::vector<Slot> pads;
    for (int k = 0; k < 8; ++k) pads.push_back(slot_of(held(0.1f)));
    Module m = kit(std::move(pads));
    EnvelopeRig rig(m, {Shape{1, 4, 1}}, Shape{2, 1, 1});
    rig.set_live(0, 4);
    rig.set(0, constant(1.0f));
    rig.run(64);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(machine_of(m).voices[k].active, k < 4) << k;
    m.set_param(ParamId{64 + 5}, ParamValue::F32{1.0f});
    const auto out = rig.run(64);
    EXPECT_TRUE(machine_of(m).voices[5].active);
    EXPECT_FLOAT_EQ(out[0][0], 0.5f);  // five pads of 0.1, summed
    EXPECT_EQ(m.param_setting(ParamId{64 + 5}), std::nullopt);
}

TEST(Machine, LevelIsReadEveryFrameAndTheSumIsOneStereoPair) {
    Module m = kit({slot_of(held(0.5f)), slot_of(held(0.25f), 1.0f, 1.0f)});
    EnvelopeRig rig(m, {Shape{1, 2, 1}, std::nullopt, Shape{}}, Shape{2, 1, 1});
    rig.set_live(0, 2);
    rig.set(0, constant(1.0f));
    rig.set(2, step_at(32, 1.0f, 0.5f));
    const auto out = rig.run(64);
    EXPECT_FLOAT_EQ(out[0][10], 0.5f);  // pad 1 panned right adds nothing on the left
    EXPECT_FLOAT_EQ(out[1][10], 0.5f + 0.25f);
    EXPECT_FLOAT_EQ(out[0][40], 0.25f);
    EXPECT_FLOAT_EQ(out[1][40], 0.375f);
    EXPECT_EQ(rig.live_lanes.back(), 2u);
}

TEST(Machine, ChokedPadsStopInTheFrameOfTheStrikeOrFade) {
    struct Case {
        ChokeAction action;
        float rate;
        std::uint16_t fade_len;
    };
    const Case cases[] = {{ChokeAction{ChokeAction::Cut{}}, 44100.0f, 0},
                          {ChokeAction{ChokeAction::Fade{20.0f}}, 44100.0f, 882}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fade_len);
        std::vector<Slot> pads{slot_of(held(0.25f)), slot_of(held(0.5f))};
        pads[0].choke = pads[1].choke = ChokeGroupId{0};
        Module m = kit(std::move(pads), {ChokeGroupDef{"hats", c.action}});
        m.set_sample_rate(c.rate);
        EnvelopeRig rig(m, {Shape{1, 2, 1}}, Shape{2, 1, 1});
        rig.set_live(0, 2);
        rig.set(0, [](std::size_t s, std::size_t l) { return l == 0 || s >= 10 ? 1.0f : 0.0f; });
        const auto out = rig.run(64);
        EXPECT_FLOAT_EQ(out[0][9], 0.25f);
        const auto& open = machine_of(m).voices[0];
        if (c.fade_len == 0) {
            EXPECT_FLOAT_EQ(out[0][10], 0.5f);  // the open pad is gone in the closed pad's frame
            EXPECT_FALSE(open.active);
        } else {
            EXPECT_EQ(open.fade_len, c.fade_len);
            EXPECT_EQ(open.fade_left, c.fade_len - 54);
            EXPECT_TRUE(open.active);
        }
    }
}

TEST(Machine, TheChokeReadoutSumsUpTheKitAndIsSentOnlyWhenItChanges) {
    struct Case {
        std::vector<std::optional<std::uint8_t>> groups;
        const char* text;
    };
    const Case cases[] = {
        {{0, 1, 1}, "Choke: 2"},
        {{5, 5}, "Choke: all"},
        {{5, std::nullopt, 5}, "Choke: 1"},
        {{std::nullopt, std::nullopt}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SlotTable t;
        for (auto g : c.groups) {
            t.slots.push_back(slot_of(held(0.1f)));
            if (g) t.slots.back().choke = ChokeGroupId{*g};
        }
        std::array<char, InlineText::kCapacity> buffer{};
        EXPECT_EQ(machine::choke_text(machine::choke_summary(t), buffer), c.text);
    }
    // A new machine always sends its readout once, then only changes.
    Module m = kit({slot_of(held(0.1f))}, {});
    EnvelopeRig rig(m, {Shape{}}, Shape{2, 1, 1});
    rig.watch();
    rig.run(64);
    auto readouts = [&] {
        std::vector<std::string> texts;
        for (auto& e : rig.drain())
            if (auto* r = std::get_if<ViewPayload::Readout>(&e.payload.v)) texts.emplace_back(r->text.view());
        return texts;
    };
    EXPECT_EQ(readouts(), (std::vector<std::string>{""}));
    rig.run(64);
    EXPECT_TRUE(readouts().empty());
}

TEST(Machine, GridsFollowThePanelExtents) {
    struct Case {
        std::uint16_t main, cross, columns, rows;
    };
    const Case cases[] = {{6, 3, 2, 1}, {12, 3, 4, 1}, {24, 16, 8, 8}, {7, 4, 2, 2}, {100, 100, 8, 8}, {0, 0, 2, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(machine::slot_grid(c.main, c.cross), (machine::Grid{c.columns, c.rows})) << c.main << "x" << c.cross;
    Module m = make(K::Machine);
    m.set_layout_param(vantel_core::param::LayoutParamId{0}, ParamValue::U16{40});
    EXPECT_EQ(m.as<MachinePack>()->state().main_cells, 24);
    m.set_layout_param(vantel_core::param::LayoutParamId{0}, ParamValue::U16{2});
    EXPECT_EQ(m.as<MachinePack>()->state().main_cells, 6);
}

TEST(Machine, ANewKitKeepsTheVoicesOfPadsThatStillExistWithoutAllocatingInRoomMadeForIt) {
    Module m = kit({slot_of(held(0.5f)), slot_of(held(0.5f))});
    EnvelopeRig rig(m, {Shape{}}, Shape{2, 1, 1});
    rig.set(0, constant(1.0f));
    rig.run(64);
    const double at = machine_of(m).voices[0].position;
    SlotConfig next = flat(SlotTable{{slot_of(held(0.25f)), slot_of(once(0.1f)), slot_of(once(0.1f, 7))}, {}});
    auto room = kit_room_for(next);
    SlotConfigLeftovers left;
    {
        test_support::AllocationGuard guard;
        left = apply_slot_config(m, std::move(next), std::move(room));
        EXPECT_EQ(guard.allocations(), 0u);
        EXPECT_EQ(guard.frees(), 0u);
    }
    const auto& p = machine_of(m);
    ASSERT_EQ(p.voices.size(), 3u);
    EXPECT_EQ(p.voices[0].position, at);
    EXPECT_FALSE(p.voices[2].active);
    EXPECT_EQ(p.pad_frames, (std::vector<std::uint64_t>{1000, 1000, 7}));
    EXPECT_EQ(left.lists.voices.size(), 2u);  // the old lists, for the bin
    ASSERT_TRUE(left.config);
    const auto out = rig.run(64);
    EXPECT_FLOAT_EQ(out[0][0], 0.25f);  // pad 0 goes on in its new sample
}

// ---- the Roller and the Sampler over uncleared memory ----

// The engine leaves the Roller's and the Sampler's outputs uncleared (`writes_whole_blocks`): the
// memory holds their own block before, or another writer's samples (NaN here) before every block
// or some. Whatever it holds, every block must come out bit for bit as over a cleared block:
// voices that start and stop inside a block, one-shots that end mid-block and are struck again in
// it, notes on a muted slot, voices that sound block after block, voices never struck, and voices
// past the 64 the voice masks name.
TEST(Samplers, OverUnclearedMemoryEveryBlockComesOutAsOverAClearedOne) {
    using test_support::Signal;
    struct Case {
        const char* what;
        K kind;
        std::uint16_t voices;
        Signal gate;
        Signal retrigger;
        // The Roller's select between its slots; slot 1 is muted.
        Signal select;
        // What the Sampler plays: a loop, or a one-shot shorter than a block.
        bool loops = true;
    };
    const Signal never = constant(0.0f);
    const Signal first_slot = constant(0.0f);
    const Case cases[] = {
        {"one voice sounding across blocks, then stopping mid-block", K::Sampler, 1,
         [](std::size_t s, std::size_t) { return s >= 10 && s < 420 ? 1.0f : 0.0f; }, never, first_slot},
        {"one-shots ending mid-block, struck again inside it", K::Sampler, 4,
         [](std::size_t s, std::size_t l) { return s >= 3 * l ? 1.0f : 0.0f; },
         [](std::size_t s, std::size_t l) { return (s + 7 * l) % 50 < 2 ? 1.0f : 0.0f; }, first_slot, false},
        {"short gates with quiet stretches, one voice never struck", K::Roller, 4,
         [](std::size_t s, std::size_t l) { return l < 3 && (s + 13 * l) % 90 < 20 ? 1.0f : 0.0f; }, never, first_slot},
        {"notes on a muted slot between heard ones", K::Roller, 3,
         [](std::size_t s, std::size_t) { return s >= 2 ? 1.0f : 0.0f; },
         [](std::size_t s, std::size_t l) { return (s + 11 * l) % 30 < 1 ? 1.0f : 0.0f; },
         [](std::size_t s, std::size_t l) { return static_cast<float>(((s + 11 * l) / 60) % 2); }},
        {"voices past the first 64", K::Roller, 70,
         [](std::size_t s, std::size_t l) { return l % 3 != 1 && (s + 5 * l) % 150 < 100 ? 1.0f : 0.0f; }, never,
         first_slot},
        {"voices past the first 64 of a sampler", K::Sampler, 70,
         [](std::size_t s, std::size_t l) { return l % 4 != 2 && (s + 3 * l) % 130 < 70 ? 1.0f : 0.0f; }, never,
         first_slot},
        {"voices past the first 128", K::Roller, 140,
         [](std::size_t s, std::size_t l) { return l % 3 != 1 && (s + 5 * l) % 150 < 100 ? 1.0f : 0.0f; }, never,
         first_slot},
        {"voices past the first 128 of a sampler, one-shots among them", K::Sampler, 140,
         [](std::size_t s, std::size_t l) { return l % 4 != 2 && (s + 3 * l) % 130 < 70 ? 1.0f : 0.0f; },
         [](std::size_t s, std::size_t l) { return (s + 7 * l) % 90 < 2 ? 1.0f : 0.0f; }, first_slot, false},
    };
    // Rows of NaN pitch, and a pitch that moves from block to block and voice to voice.
    const Signal pitch = [](std::size_t s, std::size_t l) {
        if (s >= 300 && s < 312) return std::numeric_limits<float>::quiet_NaN();
        return 0.1f * static_cast<float>((s / 45) % 3) - 0.1f + 0.02f * static_cast<float>(l);
    };
    using Memory = test_support::OutputMemory;
    const auto& memories = test_support::kOutputMemories;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The Roller's first slot loops, its second is a muted one-shot. A gate that falls stops a
        // voice in its row.
        const auto render = [&](const Memory& memory) {
            Module m = make(c.kind, c.voices);
            m.set_param(ParamId{0}, ParamValue::U8{static_cast<std::uint8_t>(SamplerMode::Gate)});
            const Shape lanes{1, c.voices, 1};
            std::optional<EnvelopeRig> rig;
            if (c.kind == K::Roller) {
                Slot muted = slot_of(ramp(37));
                muted.muted = true;
                (void)apply_slot_config(m, flat(SlotTable{{slot_of(looped_ramp(LoopMode::Forward)), muted}, {}}));
                rig.emplace(m, std::vector<std::optional<Shape>>{lanes, lanes, lanes, lanes, Shape{}},
                            Shape{2, c.voices, 1});
                rig->set(2, c.select);
                rig->set(3, c.retrigger);
                rig->set_live(2, c.voices);
                rig->set_live(3, c.voices);
            } else {
                (void)apply_sample(m, c.loops ? looped_ramp(LoopMode::Forward) : ramp(37), "s.wav");
                rig.emplace(m, std::vector<std::optional<Shape>>{lanes, lanes, lanes, Shape{}}, Shape{2, c.voices, 1});
                rig->set(2, c.retrigger);
                rig->set_live(2, c.voices);
            }
            rig->set(0, c.gate);
            rig->set(1, pitch);
            rig->set_live(0, c.voices);
            rig->set_live(1, c.voices);
            rig->clear_output = memory.cleared;
            rig->poison_output = memory.foreign;
            rig->poison_period = memory.period;
            return rig->run(640);
        };
        const auto expected = render(memories[0]);
        std::size_t heard = 0;
        std::size_t quiet = 0;
        for (const auto& lane : expected)
            for (float x : lane) (x != 0.0f ? heard : quiet) += 1;
        EXPECT_GT(heard, 0u);
        EXPECT_GT(quiet, 0u);
        for (const Memory& memory : {memories[1], memories[2], memories[3]}) {
            SCOPED_TRACE(memory.what);
            const auto out = render(memory);
            ASSERT_EQ(out.size(), expected.size());
            for (std::size_t l = 0; l < out.size(); ++l)
                for (std::size_t i = 0; i < out[l].size(); ++i)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[l][i]), std::bit_cast<std::uint32_t>(expected[l][i]))
                        << "lane " << l << ", sample " << i;
        }
    }
}

}  // namespace
