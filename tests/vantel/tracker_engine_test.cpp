// A tracker row on a worker: a running Clock drives an Arranger and a Tracker whose notes a
// Roller plays, with the Roller's voice hold coupled back. Notes one row apart start 5,292
// samples apart at 125 BPM and speed 6, a position jump in the song reaches the tracker as the
// Arranger's jump pulse, and a released voice comes back only once the Roller has gone quiet on
// it. New song data reaches the playing tracker without the worker allocating.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "support/alloc_count.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "worker_fixture.hpp"

namespace vantel::engine {
namespace {

using namespace testing;
namespace ts = vantel_dsp::modules::tracker_sequencer;
using vantel_dsp::formats::effect::EffectCode;
using vantel_dsp::formats::explode::OrderSlot;
using vantel_dsp::formats::explode::Pattern;
using vantel_dsp::formats::types::NewNoteAction;
using vantel_dsp::formats::types::SongRules;
using vantel_dsp::formats::types::TrackerFormat;
using vantel_dsp::sample::data::BitDepth;
using vantel_dsp::sample::data::SampleData;
using vantel_dsp::sample::slot_table::Slot;
using vantel_dsp::sample::slot_table::SlotConfig;
using vantel_dsp::sample::slot_table::SlotTable;

constexpr std::size_t kLine = 5292;
constexpr std::size_t kSampleFrames = 8000;  // longer than a line, shorter than two
constexpr std::uint16_t kVoices = 34;        // one lane's pair and 32 pool voices

// Pattern 0 plays A-4 and B-4 on its first two rows, the second with a jump to order position 2;
// pattern 1 is never reached; pattern 2 starts with A-5. The Roller plays A-4 at the sample's
// own rate, so the first note ends 8,000 samples after it starts.
std::vector<Pattern> song_patterns() {
    Pattern first = Pattern::empty(4, 1);
    first.at(0, 0).note = 69;
    first.at(0, 0).instrument = 1;
    first.at(1, 0).note = 71;
    first.at(1, 0).instrument = 1;
    // The song's flow as an import writes it: in the effect column, which the Arranger reads, and
    // in the row's global column, which a tracker playing on its own reads.
    first.at(1, 0).effect_cmd = EffectCode::PositionJump;
    first.at(1, 0).effect_val = 2;
    first.at(1, 0).global_cmd = EffectCode::PositionJump;
    first.at(1, 0).global_val = 2;
    Pattern skipped = Pattern::empty(4, 1);
    skipped.at(0, 0).note = 64;
    skipped.at(0, 0).instrument = 1;
    Pattern last = Pattern::empty(4, 1);
    last.at(0, 0).note = 81;
    last.at(0, 0).instrument = 1;
    return {first, skipped, last};
}

struct TrackerRow {
    // 1 Clock, 2 Arranger, 3 Tracker, 4 Roller, 5 a mixer reading the Roller.
    Patch patch{{1, 2, 3, 4, 5},
                {{1, 2, 0, 0},
                 {1, 2, 3, 1},
                 {1, 3, 0, 0},
                 {1, 3, 3, 1},
                 {2, 3, 1, 5},
                 {2, 3, 2, 6},
                 {2, 3, 3, 7},
                 {3, 4, 1, 0},
                 {3, 4, 0, 1},
                 {4, 5, 0, 0}},
                {{3, StreamShape{1, kVoices, 1}}, {4, StreamShape{2, kVoices, 1}}}};
    Rig rig{1};
    std::shared_ptr<vantel_dsp::voice_hold::VoiceHoldCell> hold;

    TrackerRow() {
        rig.kinds = {{M(1), Kind::Clock}, {M(2), Kind::Arranger}, {M(3), Kind::TrackerSequencer}, {M(4), Kind::Roller}};
        rig.make_modules(patch);
        EXPECT_TRUE(fresh(1).load(
            "(bpm:125.0,speed:6,swing:0.0,running:true,play_on_space:true,reset_on_run:true,reset_on_stop:false)"));
        ts::TrackerSequencer& t = tracker_of(fresh(3));
        t.load_track({vantel_dsp::song_data::LaneInfo{}}, song_patterns(),
                     {OrderSlot::to(0), OrderSlot::to(1), OrderSlot::to(2)}, SongRules::of(TrackerFormat::XM));
        ts::InstrumentVoices tables;
        tables.instrument_nna = {NewNoteAction::Cut, NewNoteAction::NoteOff};
        t.set_instrument_voices(tables);
        EXPECT_EQ(t.voices(), kVoices);
        hold = t.hold_reader.cell;

        SampleData s = SampleData::from_values(std::vector<float>(kSampleFrames, 0.5f), 1, 44100, BitDepth::F32);
        SlotTable table;
        table.slots.push_back(Slot::make("dc", std::move(s).into_arc()));
        (void)vantel_dsp::modules::apply_slot_config(
            fresh(4), SlotConfig{SlotConfig::Flat{std::make_shared<const SlotTable>(std::move(table))}});
        fresh(4).set_param(ParamId{0}, ParamValue::U8{1});  // a struck note plays to the sample's end
        fresh(4).voice_hold_writer()->reserve(1);           // the room the UI makes for the coupling

        FullAssignment a = placed(patch, {{1, 2, 3, 4, 5}});
        a.voice_hold_couplings = {{hold, M(4), M(3)}};
        a.song_data = {
            SongDataOp{SongDataOp::SetTracks{M(2), {t.song}}},
            SongDataOp{
                SongDataOp::SetTransportCue{M(2), std::make_shared<vantel_dsp::song_data::TransportCue>(), false}},
        };
        rig.assign(std::move(a));
    }
    Module& fresh(std::uint64_t id) {
        for (Module& m : rig.fresh)
            if (m.id() == M(id)) return m;
        throw std::logic_error("no such module");
    }
    static ts::TrackerSequencer& tracker_of(Module& m) {
        return m.as<vantel_dsp::modules::TrackerSequencerPack>()->processor();
    }
    ts::TrackerSequencer& tracker() { return tracker_of(*rig.module(M(3))); }

    // One sub-block, the voice-hold reports of the last one published first as the engine does.
    void block() {
        hold->publish();
        ASSERT_FALSE(rig.block());
    }
    float out(std::uint64_t module, std::uint32_t port, std::size_t lane) const {
        return rig.read(socket(patch, module, port))[lane];
    }
};

TEST(TrackerOnAWorker, NotesARowApartAJumpPulseAndAVoiceBackOnlyWhenTheRollerIsQuiet) {
    TrackerRow row;
    std::vector<std::size_t> starts;  // the first sample of each block in which a voice's gate rose
    std::vector<std::size_t> voices;
    std::vector<float> pitches;
    std::vector<float> previous(kVoices, 0.0f);
    std::optional<std::size_t> sounding;  // the Roller's first block with voice 1 audible
    std::optional<std::size_t> returned;  // the block at which slot 0 came back
    std::size_t released_at = 0;
    constexpr std::size_t kBlocks = (3 * kLine) / 64 + 4;
    for (std::size_t b = 0; b < kBlocks; ++b) {
        row.block();
        const auto gates = row.rig.read(socket(row.patch, 3, 1));
        const auto cvs = row.rig.read(socket(row.patch, 3, 0));
        for (std::size_t n = 0; n < 64; ++n)
            for (std::size_t v = 0; v < kVoices; ++v) {
                const float g = gates[n * kVoices + v];
                if (g > 0.5f && previous[v] <= 0.5f) {
                    starts.push_back(b * 64 + n);
                    voices.push_back(v);
                    pitches.push_back(cvs[n * kVoices + v]);
                }
                previous[v] = g;
            }
        if (!sounding && row.out(4, 0, 2) != 0.0f) sounding = b;
        const ts::VoiceSlot& first = row.tracker().pool.slots[0];
        if (starts.size() >= 2 && !released_at && first.state == ts::SlotState::Released) released_at = b;
        if (released_at && !returned && first.state == ts::SlotState::Returned) returned = b;
    }
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[1] - starts[0], kLine);
    EXPECT_EQ(starts[2] - starts[1], kLine);
    EXPECT_EQ(voices, (std::vector<std::size_t>{0, 1, 0}));
    // The jump skipped pattern 1 (E-5) and rows 2 and 3: the third note is pattern 2's A-5.
    EXPECT_FLOAT_EQ(pitches[0], 0.0f);
    EXPECT_FLOAT_EQ(pitches[2], 1.0f);
    // The second note sounds on the Roller's voice 1 (left channel, lane 2).
    ASSERT_TRUE(sounding);
    EXPECT_LE(*sounding * 64, starts[1] + 64);
    EXPECT_GE(*sounding * 64 + 64, starts[1]);
    // The first note's slot was released at the second note and stayed out while the Roller
    // played its sample; it came back in the block after the Roller stopped reporting it.
    ASSERT_TRUE(returned);
    EXPECT_GE(*returned * 64, starts[0] + kSampleFrames);
    EXPECT_LE(*returned * 64, starts[0] + kSampleFrames + 4 * 64);
}

TEST(TrackerOnAWorker, NewSongDataIsInstalledWithoutTheWorkerAllocating) {
    TrackerRow row;
    for (int b = 0; b < 4; ++b) row.block();
    row.rig.recording = false;  // the rig's own record of every socket would allocate
    const auto before = row.tracker().song;
    auto edited = std::make_shared<vantel_dsp::song_data::SequencerPatternData>(*before);
    edited->patterns[0].at(2, 0).note = 70;
    auto relaned = std::make_shared<vantel_dsp::song_data::SequencerPatternData>(*before);
    relaned->lanes[0].default_pan = 0.0f;
    for (const auto& next : {edited, relaned}) {
        ts::SongSwap swap = ts::TrackerSequencer::prepare_song_swap(row.tracker().song.get(), next);
        EXPECT_EQ(swap.layout != nullptr, next == relaned);
        (void)row.rig.signals[0].send(WorkerSignal{WorkerSignal::PatternData{M(3), std::move(swap)}});
        test_support::WorkerAllocationWindow window;
        row.block();
        EXPECT_EQ(window.allocations(), 0u);
        EXPECT_EQ(window.frees(), 0u);
        EXPECT_EQ(row.tracker().song, next);
    }
    EXPECT_EQ(row.tracker().lanes[0].default_pan, -1.0f);
}

}  // namespace
}  // namespace vantel::engine
