// A tracker row rendered by the real binary from a saved project: a running Clock drives an
// Arranger and a Tracker whose hand-built song plays on a Roller into Out. Every module reads
// its own saved state text, the Tracker its song from its State, the Roller its samples from
// the project's embedded entry, and the song-data and voice-hold links come from the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "patch_fixture.hpp"
#include "run_vantel.hpp"
#include "vantel/files/saved.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/sample/base64.hpp"
#include "vantel_dsp/sample/codec.hpp"
#include "vantel_dsp/sample/content_hash.hpp"
#include "vantel_dsp/sample/registry.hpp"

namespace {

namespace fs = std::filesystem;
namespace reg = vantel_dsp::sample::registry;
namespace st = vantel_dsp::sample::slot_table;
using namespace vantel_test;
using vantel_core::ids::CrossEnd;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_dsp::formats::effect::EffectCode;
using vantel_dsp::formats::explode::OrderSlot;
using vantel_dsp::formats::explode::Pattern;
using vantel_dsp::formats::types::NewNoteAction;
using vantel_dsp::formats::types::TrackerFormat;
using vantel_dsp::sample::data::BitDepth;
using vantel_dsp::sample::data::SampleData;

// 125 BPM at speed 6: a row is 0.12 s.
constexpr std::size_t kRow = 5292;

// Module ids of the row.
constexpr std::uint64_t kClock = 1, kArranger = 2, kTracker = 3, kRoller = 4, kOut = 5, kEnvelope = 6, kBank = 7;

const std::string kRunningClock =
    "(bpm:125.0,speed:6,swing:0.0,running:true,play_on_space:true,reset_on_run:true,reset_on_stop:false)";

// A one-lane XM song in the Tracker's saved State, written the way a save writes it: the State
// read into a module, then the module's live song written back.
std::string tracker_state(std::vector<Pattern> patterns, std::vector<OrderSlot> sequence,
                          std::vector<NewNoteAction> nna) {
    auto m = vantel_dsp::modules::Module::create(K::TrackerSequencer, M(kTracker));
    auto* pack = m.as<vantel_dsp::modules::TrackerSequencerPack>();
    auto& s = pack->state();
    s.format = TrackerFormat::XM;
    s.patterns = std::move(patterns);
    s.sequence = std::move(sequence);
    s.lanes = {vantel_dsp::song_data::LaneInfo{}};
    s.instrument_volumes = {1.0f, 1.0f};
    s.instrument_nna = std::move(nna);
    pack->processor().on_state_loaded();
    return m.dump();
}

// A kind's saved state after the given parameter writes, as its module writes it.
std::string state_with(K kind, const std::vector<std::pair<ParamId, ParamValue>>& params) {
    auto m = vantel_dsp::modules::Module::create(kind, M(0));
    for (const auto& [id, value] : params) m.set_param(id, value);
    return m.dump();
}

// Parameter 0 of every sampler kind: 0 gate, 1 trigger.
std::string roller_state(std::uint8_t mode) { return state_with(K::Roller, {{ParamId{0}, ParamValue::U8{mode}}}); }
constexpr std::uint8_t kGate = 0, kTrig = 1;

// A DC block, so that a note's sound starts and ends on one sample in the render.
SampleData dc(std::size_t frames) {
    return SampleData::from_values(std::vector<float>(frames, 0.5f), 1, 44100, BitDepth::I16);
}

// The Roller's slots, all on one sample embedded in the project, one slot per pan.
void give_samples(Project& p, const SampleData& sample, const std::vector<float>& pans) {
    const reg::ContentHash h = reg::hash_sample_data(sample.samples);
    std::vector<st::SlotDto> slots;
    for (float pan : pans) slots.push_back(st::SlotDto{"dc", h, 1.0f, pan, std::nullopt, false});
    for (ProjectModule& pm : p.modules)
        if (pm.module_state.id() == M(kRoller)) pm.slot_config = st::SlotConfigDto{st::SlotConfigDto::Flat{slots, {}}};
    reg::SampleEntry e = reg::SampleEntry::from_sample(reg::EntryId{1}, h, "dc", sample);
    const reg::SampleCodec raw{reg::SampleCodec::RawWav{}};
    e.storage = reg::SampleStorage{reg::SampleStorage::Embedded{
        raw, vantel_dsp::sample::base64::encode(vantel_dsp::sample::codec::encode_wav(sample))}};
    e.consumers = {M(kRoller)};
    p.sample_entries = {e};
}

// Clock -> Arranger -> Tracker -> Roller -> Out, the Tracker's song linked to the Arranger, the
// Arranger's jump outputs into the Tracker's JP, JR and JT; `more` modules and cords besides.
Project tracker_row(std::string tracker, std::string roller, std::vector<ModSpec> more = {},
                    const std::vector<CordSpec>& more_cords = {}) {
    std::vector<ModSpec> mods = {{kClock, K::Clock, 0, 0, kRunningClock},
                                 {kArranger, K::Arranger, 4, 0},
                                 {kTracker, K::TrackerSequencer, 8, 0, std::move(tracker)},
                                 {kRoller, K::Roller, 16, 0, std::move(roller)},
                                 {kOut, K::Out, 24, 0}};
    std::vector<CordSpec> cords = {{kClock, 0, kArranger, 0},   {kClock, 3, kArranger, 1},
                                   {kClock, 0, kTracker, 0},    {kClock, 3, kTracker, 1},
                                   {kArranger, 1, kTracker, 5}, {kArranger, 2, kTracker, 6},
                                   {kArranger, 3, kTracker, 7}, {kTracker, 1, kRoller, 0},
                                   {kTracker, 0, kRoller, 1},   {kRoller, 0, kOut, 0}};
    for (ModSpec& m : more) mods.push_back(std::move(m));
    cords.insert(cords.end(), more_cords.begin(), more_cords.end());
    Project p = project_of(mods, cords);
    p.song_data_links.push_back(vantel::project::CrossLink{CrossEnd{M(kTracker), 0}, CrossEnd{M(kArranger), 0}});
    return p;
}

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

Stereo render(const Project& p, const std::string& name, const std::string& seconds) {
    const fs::path folder = fresh_folder(name);
    EXPECT_TRUE(vantel::saved::save_to_file(p, folder / "row.vntl"));
    const Run run = run_vantel({"--app-dir", "app", "--render", "row.wav:" + seconds, "row.vntl"}, folder);
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    std::ifstream in(folder / "row.wav", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Stereo s;
    if (bytes.size() <= 68) return s;
    std::vector<float> all((bytes.size() - 68) / sizeof(float));
    std::memcpy(all.data(), bytes.data() + 68, all.size() * sizeof(float));
    for (std::size_t i = 0; i + 1 < all.size(); i += 2) {
        s.left.push_back(all[i]);
        s.right.push_back(all[i + 1]);
    }
    return s;
}

// The stretches of a channel that sound (above a quarter), as first sample and length.
struct Sounding {
    std::size_t start;
    std::size_t length;
    bool operator==(const Sounding&) const = default;
};
std::vector<Sounding> sounding(const std::vector<float>& channel) {
    std::vector<Sounding> out;
    for (std::size_t f = 0; f < channel.size(); ++f) {
        const bool on = std::abs(channel[f]) > 0.25f;
        const bool was = f > 0 && std::abs(channel[f - 1]) > 0.25f;
        if (on && !was) out.push_back({f, 0});
        if (on) ++out.back().length;
    }
    return out;
}

std::ostream& operator<<(std::ostream& os, const Sounding& s) {
    return os << "{" << s.start << ", " << s.length << "}";
}

// Pattern 0 plays A-4 on its first two rows, the second with a jump to order position 2; pattern
// 1 is only reached if the jump is lost; pattern 2 starts with A-5. The jump stands in the
// effect column alone, which the Arranger reads: a tracker on its own would play on through it,
// so the jump is heard only when the Arranger's pulse on JT carries it.
std::vector<Pattern> jumping_song() {
    Pattern first = Pattern::empty(4, 1);
    first.at(0, 0).note = 69;
    first.at(0, 0).instrument = 1;
    first.at(1, 0).note = 69;
    first.at(1, 0).instrument = 1;
    first.at(1, 0).effect_cmd = EffectCode::PositionJump;
    first.at(1, 0).effect_val = 2;
    Pattern skipped = Pattern::empty(4, 1);
    skipped.at(0, 0).note = 57;
    skipped.at(0, 0).instrument = 1;
    Pattern last = Pattern::empty(4, 1);
    last.at(0, 0).note = 81;
    last.at(0, 0).instrument = 1;
    return {first, skipped, last};
}

TEST(TrackerRender, NotesSoundOneRowApartAndTheSongFollowsItsJump) {
    Project p = tracker_row(tracker_state(jumping_song(), {OrderSlot::to(0), OrderSlot::to(1), OrderSlot::to(2)}, {}),
                            roller_state(kTrig));
    // A struck note plays its 1,000 frames to the end: 500 an octave up, 2,000 an octave down.
    give_samples(p, dc(1000), {0.0f});
    const Stereo out = render(p, "tracker-render-flow", "1");
    ASSERT_EQ(out.left.size(), 44100u);
    const std::vector<Sounding> notes = sounding(out.left);
    ASSERT_EQ(notes.size(), 6u) << ::testing::PrintToString(notes);
    // Order 0 rows 0 and 1, the jump to order 2 (four rows), then round to order 0 and its jump
    // again: rows 0, 1, 2, 6, 7 and 8 start a note, A-5 the third and the sixth.
    const std::size_t t0 = notes[0].start;
    const std::size_t rows[] = {0, 1, 2, 6, 7, 8};
    const std::size_t lengths[] = {1000, 1000, 500, 1000, 1000, 500};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].start - t0, rows[i] * kRow) << i;
        EXPECT_NEAR(static_cast<double>(notes[i].length), static_cast<double>(lengths[i]), 2.0) << i;
    }
    EXPECT_LT(t0, 256u);  // the first row plays in the first sub-blocks
}

// An ADSR on the Tracker's gate whose voice hold holds the Roller, whose voice hold holds the
// Tracker's pool; the Roller's voice 0 plays a slot panned hard left, every other voice one
// panned hard right, so that the left channel is the sound of the Tracker's slot 0 alone.
Project held_row(float release) {
    // One lane, four A-4s a row apart, an instrument whose released notes ring on.
    Pattern notes = Pattern::empty(8, 1);
    for (std::size_t r = 0; r < 4; ++r) {
        notes.at(r, 0).note = 69;
        notes.at(r, 0).instrument = 1;
    }
    // Attack and decay as short as they go, full sustain, then the release under test.
    const std::string adsr = state_with(K::Adsr, {{ParamId{0}, ParamValue::F32{0.001f}},
                                                  {ParamId{1}, ParamValue::F32{0.001f}},
                                                  {ParamId{2}, ParamValue::F32{1.0f}},
                                                  {ParamId{3}, ParamValue::F32{release}}});
    // Two lanes along the voices: voice 0 selects slot 1, the voices after it slot 0.
    const std::string bank = state_with(
        K::Bank,
        {{ParamId{0}, ParamValue::U8{1}}, {ParamId{2}, ParamValue::U16{2}}, {ParamId{4}, ParamValue::F32{1.0f}}});
    Project p = tracker_row(tracker_state({notes}, {OrderSlot::to(0)}, {NewNoteAction::Cut, NewNoteAction::NoteOff}),
                            roller_state(kGate), {{kEnvelope, K::Adsr, 16, 8, adsr}, {kBank, K::Bank, 12, 8, bank}},
                            {{kTracker, 1, kEnvelope, 0}, {kBank, 0, kRoller, 2}});
    p.voice_hold_links = {vantel::project::CrossLink{CrossEnd{M(kEnvelope), 0}, CrossEnd{M(kRoller), 0}},
                          vantel::project::CrossLink{CrossEnd{M(kRoller), 0}, CrossEnd{M(kTracker), 0}}};
    give_samples(p, dc(44100), {1.0f, -1.0f});
    return p;
}

TEST(TrackerRender, AReleasedSlotComesBackOnlyOnceTheRollerHeldByItsEnvelopeIsQuiet) {
    struct Case {
        float release;
        // Whether the fourth note, three rows in, finds slot 0 back in the pool.
        bool back_by_the_fourth_note;
    };
    for (const Case c : {Case{0.2f, true}, Case{0.5f, false}}) {
        SCOPED_TRACE(c.release);
        const Stereo out =
            render(held_row(c.release), "tracker-render-hold-" + std::to_string(std::lround(c.release * 10.0f)), "0.9");
        ASSERT_EQ(out.left.size(), 39690u);
        const std::vector<Sounding> slot0 = sounding(out.left);
        const std::vector<Sounding> others = sounding(out.right);
        ASSERT_EQ(slot0.size(), c.back_by_the_fourth_note ? 2u : 1u) << ::testing::PrintToString(slot0);
        ASSERT_FALSE(others.empty());
        const std::size_t t0 = slot0[0].start;
        EXPECT_LT(t0, 256u);
        // The second note took the pair's other slot and released the first with a note off; the
        // third found slot 0 still out and went to the pool. Slot 0 sounded through the
        // envelope's release, and the Roller let it go a few sub-blocks after the envelope did.
        EXPECT_EQ(others[0].start, t0 + kRow);
        const std::size_t envelope_done = t0 + kRow + static_cast<std::size_t>(std::lround(c.release * 44100.0f));
        const std::size_t quiet = slot0[0].start + slot0[0].length;
        EXPECT_GE(quiet, envelope_done);
        EXPECT_LE(quiet, envelope_done + 4 * 256);
        // Back in the pool only after that: the fourth note plays on slot 0 when the Roller was
        // quiet on it by then, and on a pool slot when it still sounded.
        if (c.back_by_the_fourth_note) {
            EXPECT_EQ(slot0[1].start, t0 + 3 * kRow);
        }
    }
}

}  // namespace
