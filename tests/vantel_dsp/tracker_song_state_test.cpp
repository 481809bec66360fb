// The tracker sequencer's saved record and its song: what a saved text must hold, what absent
// fields mean, the parameters, and how the song and its rules come back into the processor and
// go out again.
#include <gtest/gtest.h>

#include <string>

#include "tracker_rig.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/module/state_text_impl.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/view_buffer.hpp"
#include "vantel_dsp/view_event.hpp"

namespace {
using namespace tracker_rig;
using vantel_core::ids::ModuleId;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_dsp::formats::explode::PanParam;
using vantel_dsp::formats::types::BareInstrument;
using vantel_dsp::formats::types::RowDelay;
using vantel_dsp::formats::types::SlideTable;
using vantel_dsp::formats::types::VolumeRamp;
using vantel_dsp::modules::Module;
using vantel_dsp::song_data::LaneMeanings;
using vantel_dsp::song_data::PadMap;
using K = vantel_dsp::modules::ModuleDiscriminants;
using State = ts::State;

// All nine cell fields are spelled out, so a record built on this text leaves no cell value to a
// default. Note 48 is the value the load test looks for in the finished song, and volume 255 is
// what the cells of a new record carry.
const char* kCell =
    "(note:48,instrument:2,volume:255,vol_cmd:None,vol_val:0,effect_cmd:None,effect_val:0,"
    "global_cmd:None,global_val:0)";

// The ten fields a saved record must have.
std::string required_only(std::string extra = "") {
    // `extra` lands after the last field and before the closing bracket, so a non-empty one has to
    // begin with a comma. The spacing matters too: tests cut fields out by searching for exact
    // pieces such as "follow_mode: 2, ", and a reformatted text would no longer hold them.
    return "(instrument_volumes: [0.5], follow_mode: 2, format: XM, viewed_pattern: 3, lane_count: 2, "
           "compact_lanes_mask: 5, solo_lanes_mask: 0, patterns: [(num_rows: 1, num_channels: 1, cells: [" +
           std::string(kCell) +
           "])], sequence: [0], lanes: [(source_channel: 0, lane_column: 0, default_pan: 0.5, "
           "default_volume: 1.0)]" +
           extra + ")";
}

// Parses into a bare State with no module around it, so absent fields can still be seen as absent.
// Once a module loads the same text, the format's rules fill them in: `slide_table` is empty here
// but Linear in the processor.
vantel_core::Result<State> read(const std::string& text) {
    return vantel_dsp::module::state_text::read<State>(text, nullptr);
}

TEST(TrackerState, ANewRecordRoundTripsAndCarriesTheNewModuleValues) {
    const State fresh = State::fresh();
    EXPECT_EQ(fresh.slide_table, SlideTable::Period);
    EXPECT_EQ(fresh.follow_mode, 1);
    EXPECT_EQ(fresh.lane_count, 1);
    EXPECT_EQ(fresh.format, TrackerFormat::XM);
    ASSERT_EQ(fresh.patterns.size(), 1u);
    EXPECT_EQ(fresh.patterns[0].num_rows, 16);
    // One lane of 16 rows gives 16 cells, since a pattern must hold rows times channels cells to
    // be readable again.
    EXPECT_EQ(fresh.patterns[0].cells.size(), 16u);
    EXPECT_EQ(fresh.patterns[0].cells[0].volume, 255);
    EXPECT_EQ(fresh.sequence, order({0}));
    EXPECT_EQ(fresh.lanes, (std::vector<LaneInfo>{LaneInfo{0, 0, 0.5f, 1.0f}}));
    const std::string text = vantel_dsp::module::state_text::write_or_die(fresh, "writes");
    auto back = read(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back.value(), fresh);
    // Fields go out in their saved order, the per-note variants by name.
    State with = fresh;
    // Both per-note variants are used, so the text written below shows a single number in round
    // brackets for one and a list for the other.
    with.slide_references = {ts::PerNotes::Flat{2.5f}, ts::PerNotes::Keymapped{{1.0f, 2.0f}}};
    with.lane_meaning = LaneMeanings::Instrument{PadMap::from({3, 1})};
    const std::string written = vantel_dsp::module::state_text::write_or_die(with, "writes");
    // Searching backwards from position 0 can match nowhere but at the very start, so a result of
    // 0 means the text begins with this field.
    EXPECT_EQ(written.rfind("(instrument_volumes:[],", 0), 0u) << written;
    EXPECT_NE(written.find("slide_references:[Flat(2.5),Keymapped([1.0,2.0])]"), std::string::npos) << written;
    EXPECT_NE(written.find("lane_meaning:Instrument(pads:[3,1])"), std::string::npos) << written;
    auto again = read(written);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again.value(), with);
}

TEST(TrackerState, TheTenRequiredFieldsReadWithTheAbsentValues) {
    // The unknown field has a nested value, so the reader must skip a whole bracketed group, not
    // just a name, and still accept the record.
    auto s = read(required_only(", unheard_of: Some([(a: 1)])"));
    ASSERT_TRUE(s) << s.error().message;
    const State& st = s.value();
    EXPECT_EQ(st.instrument_volumes, std::vector<float>{0.5f});
    EXPECT_TRUE(st.instrument_vibrato.empty());
    EXPECT_TRUE(st.instrument_nna.empty());
    EXPECT_TRUE(st.slide_references.empty());
    EXPECT_EQ(st.slide_table, std::nullopt);  // unlike a new record's Period
    EXPECT_EQ(st.row_delay, std::nullopt);
    EXPECT_EQ(st.bare_instrument, std::nullopt);
    EXPECT_EQ(st.visible_rows, std::nullopt);
    EXPECT_EQ(st.volume_ramp, VolumeRamp::Mixer);
    EXPECT_TRUE(std::holds_alternative<LaneMeanings::Voice>(st.lane_meaning));
    EXPECT_EQ(st.name, "");
    EXPECT_EQ(st.follow_mode, 2);
    // 5 sets bits 0 and 2 although the record counts two lanes: the mask is kept as read and not
    // trimmed to the lane count.
    EXPECT_EQ(st.compact_lanes_mask, 5u);
}

TEST(TrackerState, BrokenTextsFailNamingWhatIsWrongAndLeaveTheModuleAsItWas) {
    struct Case {
        std::string text;
        std::string names;
    };
    // The 16 and the 27 below are the lengths of the pieces cut out, comma and space included. If
    // the record's wording changes, find gives npos and replace throws out_of_range before a case
    // has run.
    std::string no_follow = required_only();
    no_follow.replace(no_follow.find("follow_mode: 2, "), 16, "");
    std::string no_volumes = required_only();
    no_volumes.replace(no_volumes.find("instrument_volumes: [0.5], "), 27, "");
    // In each case the second string is a fragment that the error message must contain, so a text
    // refused for some other reason does not pass. In the last one, 2 rows by 1 channel call for 2
    // cells and the text gives 1.
    const Case cases[] = {
        {no_follow, "follow_mode"},
        {no_volumes, "instrument_volumes"},
        {required_only(", follow_mode: 1"), "duplicate field `follow_mode`"},
        {required_only(", slide_references: [Stepped(1.0)]"), "Stepped"},
        {[] {
             std::string t = required_only();
             t.replace(t.find("format: XM"), 10, "format: Mod");
             return t;
         }(),
         "Mod"},
        // A pattern whose cells do not fill its rows is refused by name.
        {"(instrument_volumes: [], follow_mode: 1, format: XM, viewed_pattern: 0, lane_count: 1, compact_lanes_mask: 0, "
         "solo_lanes_mask: 0, patterns: [(num_rows: 2, num_channels: 1, cells: [" +
             std::string(kCell) + "])], sequence: [0], lanes: [(lane_column: 0)])",
         "pattern 0: a pattern of 2 rows and 1 channels holds 1 cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new module per case gives a known starting point: after the refused load its song must
        // be the one handed out before, and its state still equal to a fresh one, with nothing of
        // the broken text half applied.
        Module t = Module::create(K::TrackerSequencer, ModuleId{4});
        const auto before = t.song_data_provider();
        auto st = t.load(c.text);
        ASSERT_FALSE(st);
        EXPECT_NE(st.error().message.find(c.names), std::string::npos) << st.error().message;
        EXPECT_EQ(t.song_data_provider(), before);
        EXPECT_EQ(t.as<vantel_dsp::modules::TrackerSequencerPack>()->state(), State::fresh());
    }
}

TEST(TrackerState, ParametersAndLayoutParametersTakeOnlyTheirOwnVariants) {
    Module t = Module::create(K::TrackerSequencer, ModuleId{4});
    // The reference is taken once and read after each write below, so it shows the module's live
    // state and not a copy.
    const auto& st = t.as<vantel_dsp::modules::TrackerSequencerPack>()->state();
    // XM is what a new record holds, so staying at XM means that 4 was dropped. It was not clamped
    // to 3 either, which the next write shows to be IT.
    t.set_param(ParamId{1}, ParamValue::U8{4});
    EXPECT_EQ(st.format, TrackerFormat::XM);
    t.set_param(ParamId{1}, ParamValue::U8{3});
    EXPECT_EQ(st.format, TrackerFormat::IT);
    // The number would fit, but the parameter takes a U16: a value of another variant is ignored,
    // not converted, and the count stays at 1.
    t.set_param(ParamId{3}, ParamValue::F32{7.0f});
    EXPECT_EQ(st.lane_count, 1);
    t.set_param(ParamId{3}, ParamValue::U16{7});
    EXPECT_EQ(t.param_setting(ParamId{3}), std::optional<ParamValue>(ParamValue::U16{7}));
    EXPECT_EQ(t.param_setting(ParamId{4}), std::nullopt);

    t.set_layout_param(LayoutParamId{0}, ParamValue::U16{24});
    EXPECT_EQ(st.visible_rows, 24);
    // 0 clears the setting instead of storing zero rows, and the reader turns the absent value
    // back into 0, so a panel can write back what it read.
    t.set_layout_param(LayoutParamId{0}, ParamValue::U16{0});
    EXPECT_EQ(st.visible_rows, std::nullopt);
    EXPECT_EQ(ts::read_visible_rows(st), ParamValue(ParamValue::U16{0}));
    t.set_layout_param(LayoutParamId{3}, ParamValue::Str{"Bass"});
    t.set_layout_param(LayoutParamId{3}, ParamValue::U8{1});
    EXPECT_EQ(st.name, "Bass");
    t.set_layout_param(LayoutParamId{2}, ParamValue::U64{0b10});
    EXPECT_EQ(st.solo_lanes_mask, 0b10u);
}

TEST(TrackerSongData, ASavedSongComesBackWithItsFormatRulesAndGoesOutSetInFull) {
    Module t = Module::create(K::TrackerSequencer, ModuleId{4});
    // The text names no slide table, row delay or bare-instrument rule. What the song and
    // processor show for them below therefore comes from the format, XM.
    ASSERT_TRUE(t.load(required_only(", instrument_nna: [Cut, NoteFade]")));
    auto song = t.song_data_provider();
    EXPECT_EQ(song->format, TrackerFormat::XM);
    EXPECT_EQ(song->row_delay, RowDelay::Stretches);
    EXPECT_EQ(song->patterns[0].cells[0].note, 48);
    EXPECT_EQ(song->extra_voices, 32u);  // one lane and an instrument that keeps its notes
    const auto& p = t.as<vantel_dsp::modules::TrackerSequencerPack>()->processor();
    EXPECT_EQ(p.slide_table, SlideTable::Linear);
    EXPECT_EQ(p.bare_instrument, BareInstrument::Ignored);
    // One lane takes 2 slots and the pool adds 32, which makes 34.
    EXPECT_EQ(p.pool.slots.size(), 34u);

    // The dump writes the rules in use, not the gaps of the loaded text, so fields that were
    // absent on loading are present when read back. The saved lane count of 2 is likewise replaced
    // by the song's 34 voices.
    const std::string dumped = t.dump();
    auto back = read(dumped);
    ASSERT_TRUE(back) << dumped;
    EXPECT_EQ(back.value().slide_table, SlideTable::Linear);
    EXPECT_EQ(back.value().row_delay, RowDelay::Stretches);
    EXPECT_EQ(back.value().bare_instrument, BareInstrument::Ignored);
    EXPECT_EQ(back.value().lane_count, 34);  // the song's voices
    EXPECT_EQ(back.value().follow_mode, 2);  // panel fields keep their values
    EXPECT_EQ(back.value().instrument_nna, (std::vector<NewNoteAction>{NewNoteAction::Cut, NewNoteAction::NoteFade}));
}

TEST(TrackerSongData, ARecordWithoutLanesPlaysTheDefaultSong) {
    Module t = Module::create(K::TrackerSequencer, ModuleId{4});
    std::string text = required_only();
    // Searching for the bracket pair as well passes over the two mask fields, whose names also
    // contain "lanes". The length leaves the record's final bracket standing, so the text stays
    // well formed.
    const auto at = text.find("lanes: [(");
    text.replace(at, text.size() - 1 - at, "lanes: []");
    ASSERT_TRUE(t.load(text)) << text;
    auto song = t.song_data_provider();
    ASSERT_EQ(song->lanes.size(), 1u);
    ASSERT_EQ(song->patterns.size(), 1u);
    // The saved pattern had 1 row, so 16 rows show that the whole song was replaced and not just
    // its missing lanes.
    EXPECT_EQ(song->patterns[0].num_rows, 16);
    EXPECT_EQ(song->sequence, order({0}));
    // The fallback belongs to loading a record: a song without lanes handed straight to
    // `load_track` is a fatal error.
    EXPECT_THROW(TrackerSequencer{}.load_track({}, {}, {}, SongRules::of(TrackerFormat::XM)), vantel_core::FatalError);
}

TEST(TrackerSongData, TheModPanScanDecidesHowSetPanValuesRead) {
    // Puts the cells on successive rows of one lane in an 8-row MOD pattern, so a list may hold at
    // most eight, and answers with the reading chosen for the song.
    const auto with = [](std::vector<NoteEvent> cells) {
        std::vector<Cell> placed;
        for (std::size_t r = 0; r < cells.size(); ++r) placed.push_back({r, 0, cells[r]});
        return track(1, {pattern(8, 1, placed)}, order({0}), TrackerFormat::MOD).song->pan_param;
    };
    const auto pan = [](std::uint8_t v) { return note(0, 0, EffectCode::SetPan, v); };
    // The extended command carries its kind in the high four bits and the position in the low
    // four: `fine(3)` is 0x83 and `fine(0xF)` is 0x8F.
    const auto fine = [](std::uint8_t x) {
        return note(0, 0, EffectCode::Extended, static_cast<std::uint8_t>(0x80 | x));
    };
    EXPECT_EQ(with({pan(0x00), pan(0x2F)}), PanParam::Ignored);
    EXPECT_EQ(with({pan(0x40), pan(0x80)}), PanParam::Half);
    EXPECT_EQ(with({pan(0x40), pan(0xC0)}), PanParam::Full);
    // 0xA4 lies above 0x80 and still leaves the reading at Half, while 0xC0 one line up turns it
    // to Full, so the choice is not a plain comparison with 0x80.
    EXPECT_EQ(with({pan(0x40), pan(0xA4)}), PanParam::Half);
    EXPECT_EQ(with({fine(3), fine(0xF)}), PanParam::Full);
    EXPECT_EQ(with({}), PanParam::Full);
    // Outside MOD the same kind of value reads differently: 0xC0 leaves S3M at Half, and a low
    // 0x10 leaves IT at Full where low values made MOD ignore the command.
    EXPECT_EQ(track(1, {pattern(8, 1, {{0, 0, pan(0xC0)}})}, order({0}), TrackerFormat::S3M).song->pan_param,
              PanParam::Half);
    EXPECT_EQ(track(1, {pattern(8, 1, {{0, 0, pan(0x10)}})}, order({0}), TrackerFormat::IT).song->pan_param,
              PanParam::Full);
}

TEST(TrackerSongData, PoolVoicesFollowTheLanesAndTheNewNoteActions) {
    struct Case {
        std::size_t lanes;
        std::uint64_t pool;
        std::uint64_t voices;
    };
    // The expected numbers fit two slots per lane plus a pool of up to 32, cut so that the total
    // stays within 64. 4 lanes give 8 + 32 = 40, and 20 lanes give 40 + 24 = 64. 32 lanes fill the
    // 64 alone, and 40 lanes go past it with 80 and no pool.
    for (const Case c : {Case{4, 32, 40}, Case{20, 24, 64}, Case{32, 0, 64}, Case{40, 0, 80}}) {
        SCOPED_TRACE(c.lanes);
        TrackerSequencer t = track(c.lanes, {pattern(4, static_cast<std::uint16_t>(c.lanes))}, order({0}),
                                   TrackerFormat::IT, with_action(NewNoteAction::NoteFade));
        EXPECT_EQ(t.song->extra_voices, c.pool);
        EXPECT_EQ(t.voices(), c.voices);
        EXPECT_EQ(t.pool.slots.size(), c.voices);
        // Counting again from the loaded song and the instruments must agree with the count stored
        // in the song.
        EXPECT_EQ(ts::pool_count(t.instruments.pool_rule(), *t.song), c.pool);
    }
    TrackerSequencer cut = track(4, {pattern(4, 4)}, order({0}), TrackerFormat::IT, with_action(NewNoteAction::Cut));
    EXPECT_EQ(cut.song->extra_voices, 0u);
    TrackerSequencer pads =
        track(4, {pattern(4, 4)}, order({0}), TrackerFormat::IT, with_action(NewNoteAction::NoteFade));
    // The meaning changes after loading, so the pool has to be resized on the spot: 40 slots
    // become 3, one for each pad, and the 32 extra voices go.
    pads.set_lane_meaning(LaneMeanings::Instrument{PadMap::from({1, 2, 3})});
    EXPECT_EQ(pads.song->extra_voices, 0u);
    EXPECT_EQ(pads.pool.slots.size(), 3u);
}

TEST(TrackerSongData, NewSongDataKeepsPositionsUnlessTheLanesChange) {
    TrackerSequencer t = track(2, {pattern(4, 2, {{0, 0, note(60, 1)}})}, order({0}));
    line(t);
    line(t);
    // `row` is already past the row last played: two edges played rows 0 and 1, so it stands at 2.
    ASSERT_EQ(t.lanes[0].row, 2u);
    ASSERT_TRUE(t.pool.slots[0].state == ts::SlotState::Playing);
    // A marker set by hand, looked for again after the lanes are rebuilt.
    t.pool.held[0][0] = 0.25f;

    // Same lanes, other patterns: playback goes on where it was.
    auto edited = std::make_shared<ts::SequencerPatternData>(*t.song);
    edited->patterns[0].at(3, 1) = note(64, 1);
    // Preparing compares the two songs and builds new lanes and a pool only if their lanes differ.
    // Here just a cell changed, so there is no layout and the positions can stay.
    ts::SongSwap prepared = TrackerSequencer::prepare_song_swap(t.song.get(), edited);
    EXPECT_FALSE(prepared.layout);
    const auto before = t.song;
    // The swap hands back what it replaced, so the caller decides where the old song is released.
    ts::SongSwap old = t.set_song_data(std::move(prepared));
    EXPECT_EQ(old.song, before);
    EXPECT_EQ(t.song, edited);
    EXPECT_EQ(t.lanes[0].row, 2u);
    EXPECT_TRUE(t.pool.slots[0].state == ts::SlotState::Playing);

    // A lane's pan moved: lanes and pool are the ones built beside the song, and the old ones
    // come back for dropping elsewhere.
    auto panned = std::make_shared<ts::SequencerPatternData>(*t.song);
    panned->lanes[1].default_pan = 1.0f;
    panned->lanes.push_back(LaneInfo{2, 1, 0.0f, 0.5f});
    ts::SongSwap rebuilt = TrackerSequencer::prepare_song_swap(t.song.get(), panned);
    ASSERT_TRUE(rebuilt.layout);
    old = t.set_song_data(std::move(rebuilt));
    ASSERT_TRUE(old.layout);
    // The returned layout is the one that was playing, with its two lanes and the first still at
    // row 2, while the processor starts over at row 0 with three.
    EXPECT_EQ(old.layout->lanes.size(), 2u);
    EXPECT_EQ(old.layout->lanes[0].row, 2u);
    ASSERT_EQ(t.lanes.size(), 3u);
    EXPECT_EQ(t.lanes[0].row, 0u);
    EXPECT_EQ(t.lanes[1].pan, 1.0f);
    EXPECT_EQ(t.lanes[2].channel_volume, 0.5f);
    // Three lanes with two slots each, and no pool because this track has no instrument tables.
    EXPECT_EQ(t.pool.slots.size(), 6u);
    EXPECT_TRUE(t.pool.slots[0].state == ts::SlotState::Free);
    EXPECT_EQ(t.pool.held[0][0], 0.25f);  // held outputs carry over

    // A NaN pan never equals itself: the lanes are rebuilt even from the same song.
    auto nan = std::make_shared<ts::SequencerPatternData>(*t.song);
    nan->lanes[0].default_pan = std::numeric_limits<float>::quiet_NaN();
    (void)t.set_song_data(nan);
    line(t);
    // Both arguments are now the same object, so the new layout can come only from comparing the
    // lanes' values, where NaN is unequal to itself.
    EXPECT_TRUE(TrackerSequencer::prepare_song_swap(t.song.get(), nan).layout);
}

TEST(TrackerSongData, TheShapeFollowsTheLaneCountWithOneAtLeast) {
    Module t = Module::create(K::TrackerSequencer, ModuleId{4});
    t.set_param(ParamId{3}, ParamValue::U16{0});
    const auto rule = t.shape_rule();
    const auto* voices = std::get_if<vantel_dsp::shape_rule::AxisRule::Param>(&rule.voices.v);
    ASSERT_NE(voices, nullptr);
    EXPECT_EQ(voices->count, 1);
}

TEST(TrackerSongData, ThePanelGetsTheSongOnceAndEachLaneCursorWhenItMoves) {
    auto ring = vantel_dsp::ViewEventRing::make();
    auto pool = vantel_dsp::ViewBufferPool<float>::with_room(2, 1, 32);
    vantel_dsp::ViewSink sink{ring.first, *pool, ModuleId{1}, vantel_core::ids::Incarnation{1}};
    TrackerSequencer t = track(2, {pattern(4, 2)}, order({0}));
    const vantel_dsp::ReadingSpan span{};
    t.read_block(span, *pool);
    // Each pass calls `read_block` first and `service_view` after it, and the events are then
    // taken from the ring's reading end.
    t.service_view(0, 0, sink);
    auto snap = ring.second.pop();
    ASSERT_TRUE(snap);
    const auto& s = std::get<vantel_dsp::ViewPayload::TrackerSnapshot>(snap->payload.v);
    EXPECT_EQ(s.data, t.song);
    EXPECT_EQ(s.first, 4);
    EXPECT_EQ(s.second, 16);
    EXPECT_FALSE(ring.second.pop()) << "no lane has played a row";
    EXPECT_FALSE(t.snapshot_due);

    // The helper sends a low sample before the high one, so repeated calls each make a fresh edge.
    line(t);
    t.read_block(span, *pool);
    t.service_view(0, 0, sink);
    // Both lanes moved, and their events arrive in lane order. They report row 0, the row just
    // played, not the one to come.
    for (std::uint8_t lane : {0, 1}) {
        auto ev = ring.second.pop();
        ASSERT_TRUE(ev);
        const auto& d = std::get<vantel_dsp::ViewPayload::Display>(ev->payload.v);
        const auto& c = std::get<vantel_dsp::DisplayPayload::Tracker>(d.payload.v);
        EXPECT_EQ(c.track, lane);
        EXPECT_EQ(c.row, 0);
    }
    t.read_block(span, *pool);
    t.service_view(0, 0, sink);
    EXPECT_FALSE(ring.second.pop()) << "nothing moved";
    line(t);
    t.read_block(span, *pool);
    t.service_view(0, 0, sink);
    // The second edge moved the lanes to row 1, so cursors are sent again after the silent pass.
    EXPECT_TRUE(ring.second.pop());
}

}  // namespace
