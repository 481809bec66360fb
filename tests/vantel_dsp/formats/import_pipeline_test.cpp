// Whole imports of small songs of each format: the modules in identifier order with their kinds and
// cells, the cords, links and teleports, and the engine's view of the patch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "vantel_dsp/formats/import_pipeline.hpp"
#include "vantel_dsp/formats/patch_layout.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {
using namespace vantel_dsp::formats;
using namespace vantel_dsp::formats::import;
using K = vantel_dsp::modules::ModuleDiscriminants;

std::vector<K> kinds_of(const ImportedPatch& p) {
    std::vector<K> out;
    for (const auto& m : p.modules) out.push_back(m.module.kind());
    return out;
}

std::vector<K> prefix(const ImportedPatch& p, std::size_t n) {
    std::vector<K> all = kinds_of(p);
    // A patch with fewer than n modules gives a shorter list, which then differs from the expected
    // kinds, rather than one padded with a default kind.
    all.resize(std::min(n, all.size()));
    return all;
}

// A missing kind is recorded as a failure and the first module returned, so that the reference
// stays valid; the patch needs at least one module.
const ImportedModule& first_of(const ImportedPatch& p, K kind) {
    for (const auto& m : p.modules)
        if (m.module.kind() == kind) return m;
    ADD_FAILURE() << "no module of the kind";
    return p.modules.front();
}

std::set<ModuleId> teleport_ends(const ImportedPatch& p) {
    std::set<ModuleId> out;
    for (const auto& m : p.modules)
        if (m.module.kind() == K::TeleTx || m.module.kind() == K::TeleRx) out.insert(m.id);
    return out;
}

// Checks what every import holds: identifiers in order from the first, each module's id inside
// it, teleports named by (receiver, transmitter), and no teleport left in the engine's cords.
void expect_well_formed(const ImportedPatch& p, std::uint64_t first) {
    for (std::size_t i = 0; i < p.modules.size(); ++i) {
        EXPECT_EQ(p.modules[i].id.value, first + i) << i;
        EXPECT_EQ(p.modules[i].module.id(), p.modules[i].id) << i;
    }
    std::map<ModuleId, K> kinds;
    for (const auto& m : p.modules) kinds.emplace(m.id, m.module.kind());
    for (const auto& [rx, tx] : p.teleports) {
        EXPECT_EQ(kinds.at(rx), K::TeleRx);
        EXPECT_EQ(kinds.at(tx), K::TeleTx);
    }
    // The teleports are collected from the module list and not from p.teleports, so an end that
    // was never paired would be noticed too.
    const auto ends = teleport_ends(p);
    for (const auto& c : p.engine_connections()) {
        EXPECT_FALSE(ends.count(c.src.module_id)) << c.src.module_id.value;
        EXPECT_FALSE(ends.count(c.dst.module_id)) << c.dst.module_id.value;
    }
}

// Looks in the engine's view, where teleports are already resolved, so callers name the real
// source and destination even if the patch routes between them through a teleport.
bool has_connection(const ImportedPatch& p, ModuleId from, std::uint64_t out, ModuleId to, std::uint64_t in) {
    const auto all = p.engine_connections();
    return std::any_of(all.begin(), all.end(), [&](const CordId& c) {
        return c.src.module_id == from && c.src.port_idx.value == out && c.dst.module_id == to &&
               c.dst.port_idx.value == in;
    });
}

// A 4-channel ProTracker file with one 2000-frame sample played once on channel 0.
std::vector<std::uint8_t> small_mod(bool with_note, std::uint8_t first_speed = 0) {
    // The header takes 1084 bytes, the pattern 64 rows * 4 channels * 4 bytes = 1024, and the
    // sample the last 2000.
    std::vector<std::uint8_t> b(1084 + 4 * 256 + 2000, 0);
    std::memcpy(&b[1080], "M.K.", 4);
    std::memcpy(&b[20], "kick", 4);
    // Sample lengths are stored high byte first and count words of two bytes: 3 and 232 make 1000
    // words, hence the 2000 frames checked later. Byte 25 of the entry is the volume.
    b[20 + 22] = 1000 >> 8, b[20 + 23] = 1000 & 0xFF, b[20 + 25] = 64;
    b[950] = 1;  // song length
    if (with_note) {
        std::uint8_t* c = &b[1084];
        // The period is the low nibble of the first byte with the second: 0x1AC = 428. The sample
        // number is split, its high part in the first byte and its low part in the upper nibble of
        // the third: 0x10 gives 1.
        c[0] = 0x01, c[1] = 0xAC, c[2] = 0x10;  // period 428, sample 1
    }
    if (first_speed) {
        // The speed goes into the fourth channel of row 0, away from the note, so it has to be
        // found in a channel that plays nothing.
        std::uint8_t* c = &b[1084 + 3 * 4];
        c[2] = 0x0F, c[3] = first_speed;
    }
    for (std::size_t i = 0; i < 2000; ++i) b[1084 + 1024 + i] = static_cast<std::uint8_t>(i * 7);
    return b;
}

TEST(ImportPipeline, ModSongOfOneTrack) {
    const auto bytes = small_mod(true, 3);
    auto r = import_mod_file(bytes, ModuleId{40}, 2, -3, TrackAxis::Instrument, MasterHighPass::Guarded);
    ASSERT_TRUE(r) << r.error().message();
    const ImportedPatch& p = *r;
    expect_well_formed(p, 40);
    // Identifiers follow this order from 40, and the checks below rely on it: sequencer 41,
    // sampler 42, VCA 43, declick 44, fold 47, mixer 50.
    const std::vector<K> expected = {
        K::Arranger,  K::TrackerSequencer, K::Sampler, K::Vca,    K::Declick, K::Pan,  K::Scope,
        K::VoiceFold, K::TeleTx,           K::TeleRx,  K::Mixer,  K::Hpf,     K::Attn, K::Scope,
        K::Clock,     K::TeleTx,           K::TeleRx,  K::TeleTx, K::TeleRx};
    EXPECT_EQ(kinds_of(p), expected);
    EXPECT_EQ(p.modules[0].position, (GridPos{2 + 12, -3}));
    EXPECT_EQ(p.modules[1].position, (GridPos{2 + 7, -3 + 11}));
    EXPECT_EQ(p.modules[2].port_flow, PortFlow::Reversed);
    EXPECT_EQ(first_of(p, K::Clock).position, (GridPos{2 + 7, -3}));
    ASSERT_EQ(p.track_rows.size(), 1u);
    EXPECT_EQ(p.track_rows[0].sequencer, ModuleId{41});
    ASSERT_EQ(p.samples.size(), 1u);
    EXPECT_EQ(std::get<0>(p.samples[0]), ModuleId{42});
    EXPECT_EQ(std::get<2>(p.samples[0]), "kick");
    EXPECT_EQ(std::get<1>(p.samples[0])->frames, 2000u + 0u);
    // The track plays one sample, which goes to a Sampler; slot tables come with a Machine, as in
    // the S3M test.
    EXPECT_TRUE(p.slot_configs.empty());
    // The voice bus dissolves: the sequencer's gate and pitch reach the sampler directly.
    EXPECT_TRUE(has_connection(p, ModuleId{41}, 1, ModuleId{42}, 0));
    EXPECT_TRUE(has_connection(p, ModuleId{41}, 0, ModuleId{42}, 1));
    EXPECT_TRUE(has_connection(p, ModuleId{41}, 2, ModuleId{43}, 1));  // velocity into the VCA
    // Master chain without a global-volume stage, each panel beside the last.
    const ImportedModule& mixer = first_of(p, K::Mixer);
    // Index 11 is the high-pass and 12 the Attn, which stands at x + 6, the cell the VCA takes
    // when there is a global-volume stage.
    EXPECT_EQ(p.modules[11].position, (GridPos{mixer.position.x + 3, mixer.position.y}));
    EXPECT_EQ(p.modules[12].position, (GridPos{mixer.position.x + 6, mixer.position.y}));
    EXPECT_TRUE(has_connection(p, ModuleId{47}, 0, ModuleId{50}, 0));  // fold into the mixer
    // Links: the sampler and the declick hold the voice, the song reaches arranger and clock.
    EXPECT_NE(std::find(p.voice_hold_links.begin(), p.voice_hold_links.end(), std::pair{ModuleId{44}, ModuleId{42}}),
              p.voice_hold_links.end());
    EXPECT_EQ(p.song_data_links.size(), 3u);
    // One teleport carries the fold to the mixer and two belong to the sequencer. Nothing here
    // reads ticks or global volume, so the master teleport isn't built.
    EXPECT_EQ(p.teleports.size(), 3u);
    // The clock starts at the first row's speed.
    EXPECT_EQ(first_of(p, K::Clock).module.param_setting(vantel_core::param::ParamId{1}),
              std::optional(vantel_core::param::ParamValue(vantel_core::param::ParamValue::U8{3})));
}

TEST(ImportPipeline, SongWithoutTracks) {
    // The sample is in the file but no cell plays it, so no track arises and the rest of the chain
    // goes with it: what stays is the arranger, the clock and their three cords.
    const auto bytes = small_mod(false);
    auto r = import_mod_file(bytes, ModuleId{0}, 0, 0, TrackAxis::Instrument, MasterHighPass::Guarded);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(kinds_of(*r), (std::vector<K>{K::Arranger, K::Clock}));
    EXPECT_EQ(r->cords.size(), 3u);
    EXPECT_TRUE(r->track_rows.empty());
    EXPECT_TRUE(r->teleports.empty());
    EXPECT_EQ(r->modules[1].position, (GridPos{7, 0}));
}

TEST(ImportPipeline, ModRefusalStaysTheReaders) {
    // 100 bytes are too few for a header. The MOD reader's message is passed on unchanged, while
    // the XM one starts with the name of its format.
    const std::vector<std::uint8_t> tiny(100, 0);
    auto r = import_mod_file(tiny, ModuleId{0}, 0, 0, TrackAxis::Instrument, MasterHighPass::Guarded);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "file too small for MOD format");
    auto x = import_xm_file(tiny, ModuleId{0}, 0, 0, TrackAxis::Instrument, MasterHighPass::Guarded);
    ASSERT_FALSE(x);
    // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
    // reason open.
    EXPECT_EQ(x.error().message().rfind("XM parse error: ", 0), 0u);
}

s3m_parser::S3mSample drum(std::string name, std::size_t frames) {
    s3m_parser::S3mSample s;
    s.name = std::move(name);
    s.data.assign(frames, 0.25f);
    s.length = static_cast<std::uint32_t>(frames);
    // Kind 1 is a sampled instrument in S3M. The level 63 comes out as full volume in the tables,
    // as the level test further down shows.
    s.kind = 1;
    s.volume = 63;
    return s;
}

// One channel alternating two drum samples, each always at one pitch.
s3m_parser::RawS3mFile drum_s3m() {
    s3m_parser::RawS3mFile f;
    f.channel_count = 1;
    f.channels = {0};
    f.patterns.assign(1, s3m_parser::empty_pattern());
    // Instrument 1 plays on rows 0, 8, up to 56 and instrument 2 on rows 4, 12, up to 60, eight
    // hits each. A second pitch for either would take away what makes this a drum channel.
    for (std::size_t row = 0; row < 64; row += 8) {
        f.patterns[0].rows[row][0] = s3m_parser::S3mCell{0x40, 1, 255, 0, 0};
        f.patterns[0].rows[row + 4][0] = s3m_parser::S3mCell{0x42, 2, 255, 0, 0};
    }
    f.orders = {0};
    f.song_length = 1;
    f.samples = {drum("kick", 4000), drum("snare", 3000)};
    return f;
}

TEST(ImportPipeline, S3mDrumChannelBecomesAMachine) {
    const ImportedPatch p =
        import_parsed(RawTrackerFile(drum_s3m()), ModuleId{5}, 0, 0, TrackAxis::Channel, MasterHighPass::Guarded);
    expect_well_formed(p, 5);
    ASSERT_EQ(p.track_rows.size(), 1u);
    const std::vector<K> row = {K::Arranger, K::TrackerSequencer, K::Machine, K::Pan, K::Scope};
    ASSERT_GE(p.modules.size(), row.size());
    EXPECT_EQ(prefix(p, 5), row);
    ASSERT_EQ(p.slot_configs.size(), 1u);
    // std::get throws unless the configuration is the flat one, so the kind of table is checked
    // along the way.
    const auto& table = *std::get<vantel_dsp::sample::slot_table::SlotConfig::Flat>(p.slot_configs[0].second.v).table;
    ASSERT_EQ(table.slots.size(), 2u);
    EXPECT_EQ(table.slots[0].name, "kick");
    ASSERT_EQ(table.groups.size(), 1u);
    EXPECT_EQ(table.groups[0].name, "channel");
    // The Machine holds its voices for the sequencer itself, with no gain stage after it.
    EXPECT_NE(std::find(p.voice_hold_links.begin(), p.voice_hold_links.end(), std::pair{ModuleId{7}, ModuleId{6}}),
              p.voice_hold_links.end());
    // The master chain with its global-volume stage: Mixer, high-pass, VCA, Attn and Scope.
    const ImportedModule& mixer = first_of(p, K::Mixer);
    // Identifiers run without gaps from 5, so the identifier less 5 is the index in the module
    // list, and the master chain can be read from there on.
    const auto at = static_cast<std::size_t>(mixer.id.value - 5);
    const std::int32_t x = mixer.position.x;
    const std::vector<std::pair<K, std::int32_t>> master = {
        {K::Mixer, x}, {K::Hpf, x + 3}, {K::Vca, x + 6}, {K::Attn, x + 8}, {K::Scope, x + 11}};
    for (std::size_t k = 0; k < master.size(); ++k) {
        EXPECT_EQ(p.modules[at + k].module.kind(), master[k].first) << k;
        EXPECT_EQ(p.modules[at + k].position.x, master[k].second) << k;
    }
    // The global volume reaches the master VCA from the arranger through the master teleport.
    EXPECT_TRUE(has_connection(p, ModuleId{5}, 4, p.modules[at + 2].id, 1));
}

TEST(ImportPipeline, S3mWithoutHighPassWhenOpen) {
    const ImportedPatch p =
        import_parsed(RawTrackerFile(drum_s3m()), ModuleId{0}, 0, 0, TrackAxis::Channel, MasterHighPass::Open);
    const auto kinds = kinds_of(p);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::Hpf), 0);
}

xm_parser::XmInstrument xm_instrument(std::string name, std::size_t frames, bool envelope) {
    xm_parser::XmInstrument inst;
    inst.name = std::move(name);
    xm_parser::XmSample s;
    // A name of blanks counts as no name, so the sample is listed under its instrument's. The
    // tests that follow rely on the two values below: volume 48 is 48 / 64 = 0.75, and panning 128
    // is the centre.
    s.name = "   ";
    s.data.assign(frames, 0.5f);
    s.length = static_cast<std::uint32_t>(frames);
    s.volume = 48;
    s.panning = 128;
    inst.samples.push_back(s);
    if (envelope) {
        inst.volume_type = 1;
        // The level falls from 64 to 0 within ten ticks. The fadeout is counted in parts of 32768,
        // so 4096 takes 4096 / 32768 = 0.125 off at each tick.
        inst.volume_envelope.points = {{0, 64}, {10, 0}};
        inst.fadeout = 4096;
    }
    return inst;
}

// One channel, one pattern, one note of one "pad" instrument at 125 BPM, speed 6.
xm_parser::RawXmFile one_note_xm(bool envelope) {
    xm_parser::RawXmFile f;
    f.channel_count = 1;
    f.patterns.push_back(xm_parser::empty_xm_pattern(16, 1));
    // Note 49 on instrument 1; a volume column of 0 sets nothing, so the sample's own volume
    // holds.
    f.patterns[0].rows[0][0] = xm_parser::XmCell{49, 1, 0, 0, 0};
    f.orders = {0};
    f.bpm = 125;
    f.speed = 6;
    f.version = 0x104;
    f.instruments.push_back(xm_instrument("pad", 5000, envelope));
    return f;
}

TEST(ImportPipeline, XmEnvelopeRowReadsTheTickClock) {
    xm_parser::RawXmFile f = one_note_xm(true);
    const ImportedPatch p =
        import_parsed(RawTrackerFile(std::move(f)), ModuleId{0}, 0, 0, TrackAxis::Instrument, MasterHighPass::Guarded);
    expect_well_formed(p, 0);
    const std::vector<K> row = {K::Arranger, K::TrackerSequencer, K::Sampler, K::Vca, K::Declick, K::RetroMseg, K::Pan};
    // The envelope adds a RetroMseg behind the declick, at index 5, and so pushes the Pan one
    // place on compared with the MOD row.
    EXPECT_EQ(prefix(p, 7), row);
    EXPECT_EQ(p.modules[2].port_flow, PortFlow::Forward);
    ASSERT_EQ(p.samples.size(), 1u);
    EXPECT_EQ(std::get<2>(p.samples[0]), "pad");  // a blank sample name takes the instrument's
    ASSERT_EQ(p.track_rows.size(), 1u);
    // The row lists its tick readers so that the transport knows where to lead the clock's tick;
    // here that is the envelope alone.
    ASSERT_EQ(p.track_rows[0].tick_readers.size(), 1u);
    EXPECT_EQ(p.track_rows[0].tick_readers[0].module, ModuleId{5});
    // The envelope's tick comes from the clock (output 3) through the master teleport.
    const ModuleId clock = first_of(p, K::Clock).id;
    EXPECT_TRUE(has_connection(p, clock, 3, ModuleId{5}, 0));
    const auto& mseg = p.modules[5].module.as<vantel_dsp::modules::RetroMsegPack>()->state();
    EXPECT_EQ(mseg.walk, vantel_dsp::modules::retro_mseg::EnvelopeWalk::Stepped);
    EXPECT_EQ(mseg.envelope.shapes.at(0).fadeout_per_tick, 0.125f);
}

// Every sequencer plays with the import's tables and saves them: levels, pans and slide
// references reach both the processor and the saved state, and a module loaded from that state
// plays the same.
TEST(ImportPipeline, SequencersCarryTheImportsTables) {
    using vantel_dsp::modules::TrackerSequencerPack;
    namespace seq = vantel_dsp::modules::tracker_sequencer;
    xm_parser::RawXmFile f = one_note_xm(false);
    f.flags = 1;  // linear slides
    f.instruments[0].samples[0].panning = 64;
    f.instruments[0].samples[0].relative_note = 12;
    // The expected tables are taken before f is moved into the import, since f can't be relied on
    // afterwards.
    const InstrumentVoices expected = xm_instrument_tables(f);
    const ImportedPatch p =
        import_parsed(RawTrackerFile(std::move(f)), ModuleId{0}, 0, 0, TrackAxis::Instrument, MasterHighPass::Guarded);
    ASSERT_EQ(p.modules[1].module.kind(), K::TrackerSequencer);
    // The elements of the vector aren't const objects themselves, so the cast is well defined, and
    // the test only reads through it.
    auto& module = const_cast<vantel_dsp::modules::Module&>(p.modules[1].module);
    auto* pack = module.as<TrackerSequencerPack>();
    const seq::InstrumentVoices& played = pack->processor().instruments;
    EXPECT_EQ(played, expected);
    EXPECT_FLOAT_EQ(played.volume(1, 60), 0.75f);
    EXPECT_EQ(played.pan(1, 60), std::optional(0.25f));
    // 8363 raised by 33 semitones rounds to 56259, and 14317456 / 56259 is about 254.49. That is
    // half the 508.97 of the S3M sample in the level test, as relative_note lifts this one by an
    // octave.
    EXPECT_FLOAT_EQ(played.slide_reference(1, 60),
                    static_cast<float>(14317456.0 / std::round(8363.0 * std::exp2(33.0 / 12.0))));
    EXPECT_EQ(seq::InstrumentVoices::of(pack->state()), expected);
    EXPECT_EQ(pack->state().format, types::TrackerFormat::XM);
    EXPECT_EQ(pack->state().slide_table, std::optional(types::SlideTable::Linear));

    seq::TrackerSequencer reloaded;
    // The state has to be in place before on_state_loaded(), which builds the tables and the song
    // from it; the comparisons then run against the sequencer the import made.
    reloaded.state = pack->state();
    reloaded.on_state_loaded();
    EXPECT_EQ(reloaded.instruments, expected);
    EXPECT_EQ(reloaded.song->lanes, pack->processor().song->lanes);
}

// A drum track's sequencer plays pads: one voice per pad, which its saved state counts.
TEST(ImportPipeline, MachineTrackSequencerPlaysPads) {
    using vantel_dsp::modules::TrackerSequencerPack;
    const ImportedPatch p =
        import_parsed(RawTrackerFile(drum_s3m()), ModuleId{0}, 0, 0, TrackAxis::Channel, MasterHighPass::Guarded);
    ASSERT_EQ(p.modules[1].module.kind(), K::TrackerSequencer);
    auto& module = const_cast<vantel_dsp::modules::Module&>(p.modules[1].module);
    auto* pack = module.as<TrackerSequencerPack>();
    const auto* pads = std::get_if<vantel_dsp::song_data::LaneMeanings::Instrument>(&pack->state().lane_meaning);
    // The pointer is null when the lanes have another meaning, so the test stops before it is
    // followed.
    ASSERT_NE(pads, nullptr);
    // Pads are listed by instrument number, counted from 1, and both the saved lanes and the voice
    // pool have one entry for each pad.
    EXPECT_EQ(pads->pads.pads, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(pack->state().lane_count, 2u);
    EXPECT_EQ(pack->processor().pool.slots.size(), 2u);
    // drum_s3m() builds the same song on each call, so a fresh one gives the tables to compare
    // with.
    EXPECT_EQ(pack->processor().instruments, s3m_instrument_tables(drum_s3m()));
}

TEST(ImportPipeline, ItSampleModeSong) {
    it_parser::RawItFile f;
    f.channel_count = 1;
    f.channels = {0};
    it_parser::ItPattern pat;
    // row_count and the number of rows are set separately and have to agree.
    pat.row_count = 8;
    pat.rows.resize(8);
    // No instruments are added, so the cell's 1 names the first sample directly.
    pat.rows[0][0] = it_parser::ItCell{60, 1, 255, 0, 0};
    f.patterns.push_back(pat);
    f.orders = {0};
    f.song_length = 1;
    it_parser::ItSample s;
    s.name = "bell";
    s.data.assign(1200, 0.1f);
    s.length = 1200;
    // 32 of 64 is the 0.5 expected as the VCA's gain below. It belongs to the sample, so it is a
    // fixed setting of the row and not part of each note's velocity.
    s.global_volume = 32;
    f.samples.push_back(s);
    // All channels are centred and at full volume, so the sample's level is the one reduction in
    // the song.
    f.channel_pan.fill(32);
    f.channel_volume.fill(64);
    const ImportedPatch p =
        import_parsed(RawTrackerFile(std::move(f)), ModuleId{1}, 0, 0, TrackAxis::Instrument, MasterHighPass::Guarded);
    expect_well_formed(p, 1);
    const std::vector<K> row = {K::Arranger, K::TrackerSequencer, K::Sampler, K::Vca, K::Declick, K::Pan, K::Scope};
    EXPECT_EQ(prefix(p, 7), row);
    // The row's gain is the sample's global volume.
    EXPECT_EQ(p.modules[3].module.param_setting(vantel_core::param::ParamId{0}),
              std::optional(vantel_core::param::ParamValue(vantel_core::param::ParamValue::F32{0.5f})));
    ASSERT_EQ(p.samples.size(), 1u);
    EXPECT_EQ(std::get<2>(p.samples[0]), "bell");
}

TEST(ImportTables, ModAndS3mLevelsAndSlideReferences) {
    mod_parser::RawModFile mod;
    mod.samples.resize(31);
    mod.samples[0].volume = 64;
    mod.samples[1].volume = 32;
    const InstrumentVoices m = mod_instrument_tables(mod);
    // 31 samples make 32 entries, because instrument numbers count from 1 and entry 0 stands for
    // no instrument. Sample 0 is therefore read at index 1.
    ASSERT_EQ(m.instrument_volumes.size(), 32u);
    EXPECT_EQ(m.instrument_volumes[1], 1.0f);
    EXPECT_EQ(m.instrument_volumes[2], 0.5f);
    EXPECT_EQ(std::get<PerNotes::Flat>(m.slide_references[0]).value, kNoInstrumentSlide);
    // std::get on Flat also checks that one value serves all notes; it throws for a table that
    // varies by note.
    EXPECT_FLOAT_EQ(std::get<PerNotes::Flat>(m.slide_references[1]).value, 509.0993f);
    EXPECT_TRUE(m.instrument_vibrato.empty());

    s3m_parser::RawS3mFile s3m;
    s3m.samples = {drum("a", 10), drum("b", 10)};
    s3m.samples[1].volume = 32;
    const InstrumentVoices s = s3m_instrument_tables(s3m);
    // S3M levels are divided by 63, not 64: 63 gives 1.0 and 32 gives 32 / 63. Entry 0, no
    // instrument, is at full level.
    EXPECT_EQ(s.instrument_volumes, (std::vector<float>{1.0f, 1.0f, 32.0f / 63.0f}));
    // The formula of the XM test with 21 semitones in place of 33: 8363 raised by 21 rounds to
    // 28130, and 14317456 / 28130 = 508.9746.
    EXPECT_FLOAT_EQ(std::get<PerNotes::Flat>(s.slide_references[1]).value, 508.97462f);
}

TEST(ImportTables, XmKeymapsAndMultiSampleInstruments) {
    xm_parser::XmInstrument inst = xm_instrument("keys", 100, false);
    inst.samples.push_back(inst.samples[0]);
    inst.samples.push_back(inst.samples[0]);
    inst.samples.push_back(inst.samples[0]);
    // The keymap holds sample indices counted from 0. Key 1 goes to sample 1 and the other keys to
    // sample 3, so two of the four samples are in use.
    inst.keymap.fill(3);
    inst.keymap[1] = 1;
    EXPECT_TRUE(xm_multi_sample(inst));
    const Keymap map = xm_keymap(inst);
    // Slots are numbered in the order the keys first need them: key 0 makes sample 3 slot 0, key 1
    // makes sample 1 slot 1. An entry pairs the slot with the note to play, and XM's 96 notes end
    // at key 95.
    ASSERT_EQ(map.slots.size(), 2u);
    EXPECT_EQ(map.keys[0], (KeyEntry{0, 0}));
    EXPECT_EQ(map.keys[1], (KeyEntry{1, 1}));
    EXPECT_EQ(map.keys[95], (KeyEntry{0, 95}));
    EXPECT_FALSE(map.keys[96]);

    // Every note on one sample, or a second sample without frames: one sample after all.
    inst.keymap.fill(1);
    EXPECT_FALSE(xm_multi_sample(inst));
    inst.keymap.fill(0);
    // Key 7 alone goes to sample 2, whose frames are cleared next; a sample without data doesn't
    // count, which leaves one.
    inst.keymap[7] = 2;
    inst.samples[2].data.clear();
    EXPECT_FALSE(xm_multi_sample(inst));
}

TEST(ImportTables, ItPlainInstrumentsAndKeymaps) {
    std::vector<it_parser::ItSample> samples(3);
    for (auto& s : samples) s.data.assign(50, 0.0f);
    it_parser::ItInstrument inst;
    // Each key holds the note it plays and a sample number counted from 1, so 3 is the last of the
    // three samples. Keys that play themselves on one sample make the instrument plain.
    for (std::uint8_t k = 0; k < 120; ++k) inst.note_samples.emplace_back(k, 3);
    EXPECT_TRUE(it_plain(samples, inst));
    inst.note_samples[61].first = 60;  // key 61 plays note 60
    EXPECT_FALSE(it_plain(samples, inst));
    const Keymap transposed = it_keymap(samples, inst);
    EXPECT_EQ(transposed.slots.size(), 1u);
    // A single slot isn't enough to do without zones: key 61 sounds note 60, and that shift has to
    // be kept for each key.
    EXPECT_TRUE(transposed.needs_zones());
    // Writes every key anew, so the shift at 61 is gone and the split at key 60 between samples 1
    // and 2 is the one thing left to test.
    for (std::uint8_t k = 0; k < 120; ++k) inst.note_samples[k] = {k, static_cast<std::uint8_t>(k < 60 ? 1 : 2)};
    EXPECT_FALSE(it_plain(samples, inst));
    EXPECT_EQ(it_keymap(samples, inst).slots.size(), 2u);

    // The rate is raised by nine semitones and rounded: 8363 * 1.6818 = 14064.8 gives 14065. A
    // rate of 0 gives 2, the same as 1 would, so the result isn't zero.
    EXPECT_EQ(it_reference_rate(8363), 14065u);
    EXPECT_EQ(it_reference_rate(0), 2u);
    it_parser::ItInstrument env;
    // A fadeout needs envelope data even when the envelope is off and has no points. 256 / 1024 =
    // 0.25 is lost at each tick; with a fadeout of 0 as well, there is nothing to build.
    env.fadeout = 256;
    const auto fade = it_volume_envelope_data(env);
    ASSERT_TRUE(fade);
    EXPECT_TRUE(fade->points.empty());
    EXPECT_FALSE(fade->enabled);
    EXPECT_EQ(fade->fadeout_per_tick, 0.25f);
    env.fadeout = 0;
    EXPECT_FALSE(it_volume_envelope_data(env));
    env.pan_envelope.on = true;
    // An envelope that is on but stays at the centre moves nothing and yields no swing.
    env.pan_envelope.nodes = {{0, 0}, {4, 0}};
    EXPECT_FALSE(it_pan_swing(env));
    // Nodes are divided by 32 and held within -1 to 1: -40 would be -1.25 and becomes -1, 16
    // becomes 0.5.
    env.pan_envelope.nodes = {{0, -40}, {4, 16}};
    const auto pan = it_pan_swing(env);
    ASSERT_TRUE(pan);
    EXPECT_EQ(pan->points[0].second, -1.0f);
    EXPECT_EQ(pan->points[1].second, 0.5f);
}

}  // namespace
