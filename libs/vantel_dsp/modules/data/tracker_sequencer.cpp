/*
 * Holds the tracker sequencer's song and lane setup: it turns a saved State into running song
 * data, lane states and a voice pool, and writes them back. Loading goes through load_track,
 * set_lane_meaning and set_instrument_voices, which recompute the extra voice count before
 * resizing the voices. A running song can also be replaced by building lanes and pool ahead with
 * prepare_song_swap and exchanging them in set_song_data, which hands the old ones back. The song
 * is a shared pointer, so edits go through a copy when someone else holds it. Block reads record
 * lane cursors, and service_view later sends the changed ones to the display.
 */
#include "vantel_dsp/modules/data/tracker_sequencer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/view_buffer.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp::modules::tracker_sequencer {

using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

// ---- the saved record ----

std::vector<Pattern> default_patterns() { return {Pattern::empty(16, 1)}; }
// The single slot points at pattern 0, the only one default_patterns supplies, so the two defaults
// must change together.
std::vector<OrderSlot> default_sequence() { return {OrderSlot::to(0)}; }
std::vector<LaneInfo> default_lanes() { return {LaneInfo{}}; }

State State::fresh() {
    State s;
    // Being set here, this value wins over the format's own slide table when on_state_loaded
    // resolves the rules.
    s.slide_table = SlideTable::Period;
    return s;
}

void apply_visible_rows(State& s, const ParamValue& v) { module::settings::apply_optional_count(s.visible_rows, v); }
// An unset count reads back as 0.
ParamValue read_visible_rows(const State& s) { return ParamValue::U16{s.visible_rows.value_or(0)}; }
// A value of any other type leaves the mask as it was; the solo mask and the track name follow the
// same rule.
void apply_compact_lanes_mask(State& s, const ParamValue& v) {
    if (const auto* u = v.get_if<ParamValue::U64>()) s.compact_lanes_mask = u->value;
}
ParamValue read_compact_lanes_mask(const State& s) { return ParamValue::U64{s.compact_lanes_mask}; }
void apply_solo_lanes_mask(State& s, const ParamValue& v) {
    if (const auto* u = v.get_if<ParamValue::U64>()) s.solo_lanes_mask = u->value;
}
ParamValue read_solo_lanes_mask(const State& s) { return ParamValue::U64{s.solo_lanes_mask}; }
void apply_track_name(State& s, const ParamValue& v) {
    if (const auto* t = v.get_if<ParamValue::Str>()) s.name = t->value;
}
ParamValue read_track_name(const State& s) { return ParamValue::Str{s.name}; }

namespace {
// Each row ties a writer and a reader to one explicit id, so a new setting needs its own row with
// an unused id.
const LayoutParamSpec<State> kLayout[] = {
    {&apply_visible_rows, &read_visible_rows, LayoutParamId{0}},
    {&apply_compact_lanes_mask, &read_compact_lanes_mask, LayoutParamId{1}},
    {&apply_solo_lanes_mask, &read_solo_lanes_mask, LayoutParamId{2}},
    {&apply_track_name, &read_track_name, LayoutParamId{3}},
};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

// ---- instrument tables ----

InstrumentVoices InstrumentVoices::of(const State& s) {
    // The tables are passed by position. The slide references and sample ends share one type, so
    // swapping them would still compile.
    return InstrumentVoices{s.slide_references,   s.instrument_volumes,    s.instrument_note_volumes,
                            s.instrument_vibrato, s.instrument_panning,    s.instrument_note_panning,
                            s.instrument_nna,     s.instrument_duplicates, s.sample_ends};
}

// Mirrors the reading side above: a table added to one must be added to the other, or it is lost
// between load and save.
void InstrumentVoices::write_into(State& s) const {
    s.slide_references = slide_references;
    s.instrument_volumes = instrument_volumes;
    s.instrument_note_volumes = instrument_note_volumes;
    s.instrument_vibrato = instrument_vibrato;
    s.instrument_panning = instrument_panning;
    s.instrument_note_panning = instrument_note_panning;
    s.instrument_nna = instrument_nna;
    s.instrument_duplicates = instrument_duplicates;
    s.sample_ends = sample_ends;
}

// An empty table gives false, which agrees with nna answering Cut for an instrument the table
// doesn't reach.
bool InstrumentVoices::keeps_notes() const noexcept {
    return std::any_of(instrument_nna.begin(), instrument_nna.end(),
                       [](NewNoteAction a) { return a != NewNoteAction::Cut; });
}

NewNoteAction InstrumentVoices::nna(std::uint8_t i) const noexcept {
    return i < instrument_nna.size() ? instrument_nna[i] : NewNoteAction::Cut;
}

// The pointer aims into the table itself, so it is good only until the tables are replaced. Null
// covers both an instrument past the end and one without a rule.
const DuplicateRule* InstrumentVoices::duplicate(std::uint8_t i) const noexcept {
    if (i >= instrument_duplicates.size() || !instrument_duplicates[i]) return nullptr;
    return &*instrument_duplicates[i];
}

// The most specific value wins and replaces the instrument's volume rather than scaling it. With a
// note table of 0.5 and an instrument volume of 0.8 the result is 0.5; a note past the end of its
// table gives 0.8, and an instrument in neither table gives 1.0.
float InstrumentVoices::volume(std::uint8_t i, std::uint8_t note) const noexcept {
    if (i < instrument_note_volumes.size() && note < instrument_note_volumes[i].size())
        return instrument_note_volumes[i][note];
    if (i < instrument_volumes.size()) return instrument_volumes[i];
    return 1.0f;
}

std::optional<float> InstrumentVoices::pan(std::uint8_t i, std::uint8_t note) const noexcept {
    // Unlike volumes, a note's entry may exist yet be empty, and then the instrument's pan is
    // used.
    if (i < instrument_note_panning.size() && note < instrument_note_panning[i].size() &&
        instrument_note_panning[i][note])
        return instrument_note_panning[i][note];
    if (i < instrument_panning.size()) return instrument_panning[i];
    return std::nullopt;
}

namespace {
// A flat entry answers for every note. A keymapped entry with 60 values covers notes 0 to 59, and
// note 60 gets the absent value, as does an instrument past the table's end.
float per_note(const std::vector<PerNote>& table, std::uint8_t i, std::uint8_t note, float absent) noexcept {
    if (i >= table.size()) return absent;
    if (const auto* flat = std::get_if<PerNotes::Flat>(&table[i])) return flat->value;
    const auto& keyed = std::get<PerNotes::Keymapped>(table[i]).values;
    return note < keyed.size() ? keyed[note] : absent;
}
}  // namespace

float InstrumentVoices::slide_reference(std::uint8_t i, std::uint8_t note) const noexcept {
    return per_note(slide_references, i, note, kDefaultSlideReference);
}

float InstrumentVoices::sample_end(std::uint8_t i, std::uint8_t note) const noexcept {
    // Infinity stands for no known end, since no finite position can reach it.
    return per_note(sample_ends, i, note, std::numeric_limits<float>::infinity());
}

const AutoVibrato* InstrumentVoices::vibrato(std::uint8_t i) const noexcept {
    return i < instrument_vibrato.size() ? &instrument_vibrato[i] : nullptr;
}

// ---- voice counts ----

std::uint64_t pool_count(PoolRule rule, const SequencerPatternData& song) noexcept {
    if (!rule.pools || !std::holds_alternative<song_data::LaneMeanings::Voice>(song.lane_meaning)) return 0;
    // Each lane takes two voices out of a budget of 64, and the pool gets what remains, at most
    // 32. Ten lanes use 20, leaving 44, capped to 32; 20 lanes leave 24; 32 lanes leave none. The
    // test for 64 comes first because the unsigned subtraction would wrap.
    const std::uint64_t pairs = 2 * static_cast<std::uint64_t>(song.lanes.size());
    return pairs >= 64 ? 0 : std::min<std::uint64_t>(64 - pairs, 32);
}

std::uint64_t voice_count(const SequencerPatternData& song) noexcept {
    // With pads, each pad has one voice and neither the lanes nor the extra voices count.
    // Otherwise 4 lanes with 32 extra voices make 2 * 4 + 32 = 40.
    if (const auto* pads = std::get_if<song_data::LaneMeanings::Instrument>(&song.lane_meaning))
        return pads->pads.pads.size();
    return 2 * static_cast<std::uint64_t>(song.lanes.size()) + song.extra_voices;
}

// Decides whether a swap may keep the running lanes and voices: patterns and sequence may differ
// freely.
bool same_lane_layout(const SequencerPatternData& a, const SequencerPatternData& b) noexcept {
    // LaneInfo's equality compares the floats as floats, so a NaN pan never matches.
    return a.lane_meaning == b.lane_meaning && a.lanes == b.lanes;
}

// Plain delete matches the plain new used for every layout here, and a null pointer does nothing.
void DropLayout::operator()(LaneLayout* layout) const noexcept { delete layout; }

// ---- lane states ----

LaneState LaneState::from(const LaneInfo& lane) noexcept {
    LaneState s;
    s.fx() = EffectLane::fresh(lane.default_volume, lane.default_pan);
    return s;
}

std::vector<LaneState> TrackerSequencer::stand_lanes(const std::vector<LaneInfo>& lane_list) {
    std::vector<LaneState> out;
    out.reserve(lane_list.size());
    for (const LaneInfo& l : lane_list) out.push_back(LaneState::from(l));
    return out;
}

// ---- lifecycle ----

TrackerSequencer::TrackerSequencer() {
    auto data = std::make_shared<SequencerPatternData>();
    data->patterns = default_patterns();
    data->sequence = default_sequence();
    data->lanes = default_lanes();
    data->format = TrackerFormat::MOD;
    data->row_delay = RowDelay::Repeats;
    data->pan_param = formats::explode::PanParam::Full;
    song = std::move(data);
    lanes = stand_lanes(song->lanes);
    // One voice until a track is loaded; a module from a saved State gets its song's count.
    pool.resize(1);
}

namespace {
// The song data held only by the processor is changed in place; shared, it is copied first.
SequencerPatternData& own(SharedSong& song) {
    // Another holder, such as a receiver of the display snapshot, must not see its song change, so
    // the edit goes to a fresh copy that replaces our pointer.
    if (song.use_count() != 1) song = std::make_shared<const SequencerPatternData>(*song);
    return const_cast<SequencerPatternData&>(*song);
}
}  // namespace

void TrackerSequencer::apply_pool_rule() {
    const std::uint64_t count = pool_count(instruments.pool_rule(), *song);
    // Comparing first avoids copying a shared song when the count is already right.
    if (count != song->extra_voices) own(song).extra_voices = count;
}

void TrackerSequencer::load_track(std::vector<LaneInfo> lane_list, std::vector<Pattern> patterns,
                                  std::vector<OrderSlot> sequence, SongRules rules) {
    // Checked before anything is changed.
    if (lane_list.empty()) vantel_core::fatal("load_track requires at least one lane");
    slide_table = rules.slide_table;
    volume_ramp = rules.volume_ramp;
    bare_instrument = rules.bare_instrument;
    auto data = std::make_shared<SequencerPatternData>();
    // Must run before the patterns are moved away on the next line, as it reads them.
    data->pan_param = formats::explode::pan_param_for_song(rules.format, patterns);
    data->patterns = std::move(patterns);
    data->sequence = std::move(sequence);
    data->lanes = std::move(lane_list);
    data->lane_meaning = song_data::LaneMeanings::Voice{};
    data->extra_voices = 0;
    data->row_delay = rules.row_delay;
    data->format = rules.format;
    song = std::move(data);
    // The extra voices must be settled before resize_voices, because they are part of voice_count.
    apply_pool_rule();
    lanes = stand_lanes(song->lanes);
    resize_voices();
    tick_counter = 0;
    snapshot_due = true;
}

// The pool rule depends on the meaning: leaving Voice drops the extra voices to 0, and returning
// to it may bring them back.
void TrackerSequencer::set_lane_meaning(LaneMeaning meaning) {
    own(song).lane_meaning = std::move(meaning);
    apply_pool_rule();
    resize_voices();
}

void TrackerSequencer::set_instrument_voices(InstrumentVoices tables) {
    instruments = std::move(tables);
    apply_pool_rule();
    resize_voices();
}

void TrackerSequencer::on_state_loaded() {
    const State& s = state;
    // A record without lanes counts as having no song, so its patterns and sequence are ignored
    // too and all three defaults are used together.
    const bool has_lanes = !s.lanes.empty();
    const SongRules defaults = SongRules::of(s.format);
    SongRules rules;
    rules.format = s.format;
    // A rule left unset in the record falls back to what its format implies.
    rules.slide_table = s.slide_table.value_or(defaults.slide_table);
    rules.row_delay = s.row_delay.value_or(defaults.row_delay);
    rules.bare_instrument = s.bare_instrument.value_or(defaults.bare_instrument);
    rules.volume_ramp = s.volume_ramp;
    load_track(has_lanes ? s.lanes : default_lanes(), has_lanes ? s.patterns : default_patterns(),
               has_lanes ? s.sequence : default_sequence(), rules);
    // load_track has just reset the meaning to Voice, so the saved one must be applied after it.
    // The instrument tables follow, and the voice count is worked out again from both.
    set_lane_meaning(s.lane_meaning);
    set_instrument_voices(InstrumentVoices::of(s));
}

// Overwrites only what the sequencer holds; the layout settings, such as the name and lane masks,
// stay as they are in the record.
void TrackerSequencer::populate_state(State& s) const {
    instruments.write_into(s);
    s.slide_table = slide_table;
    s.bare_instrument = bare_instrument;
    s.volume_ramp = volume_ramp;
    write_song(s, *song);
}

void TrackerSequencer::write_song(State& s, const SequencerPatternData& data) {
    s.patterns = data.patterns;
    s.sequence = data.sequence;
    s.lanes = data.lanes;
    s.format = data.format;
    s.row_delay = data.row_delay;
    s.lane_meaning = data.lane_meaning;
    // Despite its name this stores voices, not lanes: 4 plain lanes give 8. It is capped at 65535
    // to fit the field, and shape_rule reads it.
    s.lane_count = static_cast<std::uint16_t>(std::min<std::uint64_t>(voice_count(data), 0xFFFF));
}

SongSwap TrackerSequencer::prepare_song_swap(const SequencerPatternData* current, SharedSong next) {
    SongSwap swap{std::move(next), nullptr};
    // A layout is built only when the lanes differ or there is no current song to compare with, so
    // an edit to patterns alone costs no allocation here.
    if (swap.song && (current == nullptr || !same_lane_layout(*current, *swap.song))) {
        swap.layout = LayoutBox(new LaneLayout);
        swap.layout->lanes = stand_lanes(swap.song->lanes);
        swap.layout->pool.resize(voice_count(*swap.song));
    }
    return swap;
}

SongSwap TrackerSequencer::set_song_data(SongSwap swap) {
    // Returning early also keeps song non-null, which the dereferences elsewhere rely on.
    if (!swap.song) return swap;  // nothing to play: the swap goes back as it came
    SongSwap old{std::move(song), std::move(swap.layout)};
    song = std::move(swap.song);
    lanes_moved();
    if (same_lane_layout(*old.song, *song)) return old;  // a layout sent along goes back unused
    if (!old.layout) old.layout = LayoutBox(new LaneLayout);
    LaneLayout& fresh = *old.layout;
    // Both lengths must fit the song. A layout prepared for another number of lanes or voices is
    // rebuilt rather than used.
    if (fresh.lanes.size() != song->lanes.size() || fresh.pool.slots.size() != voice_count(*song)) {
        // Nothing was prepared for this song: build it here.
        fresh.lanes = stand_lanes(song->lanes);
        fresh.pool.resize(voice_count(*song));
    }
    // Held outputs and glides carry over into the new pool, which keeps its own length.
    const std::size_t kept = std::min(fresh.pool.held.size(), pool.held.size());
    // One bound serves both copies, so glides must be at least as long as held in each pool. Going
    // from 8 entries to 40 copies 8; going from 40 to 8 drops the last 32.
    std::copy_n(pool.held.begin(), kept, fresh.pool.held.begin());
    std::copy_n(pool.glides.begin(), kept, fresh.pool.glides.begin());
    fresh.pool.moving_live = 0;
    // Swapping moves the replaced lanes and pool into the returned value, so they are released
    // when the caller drops it, not here.
    std::swap(fresh.lanes, lanes);
    std::swap(fresh.pool, pool);
    returned_mask = 0;
    return old;
}

// No layout can be sent along this way, so a changed lane layout is built during the call, and the
// replaced one is dropped before returning.
SharedSong TrackerSequencer::set_song_data(SharedSong next) {
    return set_song_data(SongSwap{std::move(next), nullptr}).song;
}

// A module of another kind gets nothing, and the caller receives its own swap back with the new
// song still in it.
SongSwap apply_song_swap(Module& module, SongSwap swap) {
    if (auto* tracker = module.as<TrackerSequencerPack>()) return tracker->processor().set_song_data(std::move(swap));
    return swap;
}

::vantel_dsp::shape_rule::ShapeRule TrackerSequencer::shape_rule() const {
    using R = ::vantel_dsp::shape_rule::AxisRule;
    // A record that has no count yet still yields one channel.
    const std::uint16_t count = state.lane_count == 0 ? std::uint16_t{1} : state.lane_count;
    return {R::Fixed{1}, R::Param{count, ParamId{3}}, R::Fixed{1}};
}

// ---- views ----

void TrackerSequencer::read_block(const ReadingSpan& span, ViewBufferPool<float>&) {
    const auto since = span.start.time_since_epoch();
    const auto stamp = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
    for (LaneState& l : lanes) {
        // A lane keeps its cursor unset until it plays a row.
        if (!l.played) continue;
        // The stamp is renewed only when the position or row changes. A row lasting five blocks
        // keeps the start time of the block in which it was first seen. A sample of -1 marks an
        // unset cursor, which is always filled.
        if (l.cursor.sample != -1 && l.cursor.position == l.last_position && l.cursor.row == l.last_row) continue;
        l.cursor = LaneCursor{l.last_position, l.last_row, stamp, static_cast<std::int32_t>(l.played_sample)};
    }
}

void TrackerSequencer::service_view(std::uint64_t, std::uint32_t, ViewSink& sink) {
    // A true result keeps the snapshot due, so it is offered again on the next call.
    if (snapshot_due) snapshot_due = sink.send_tracker_snapshot(song, 4, 16);
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        LaneState& l = lanes[i];
        if (l.cursor.sample == -1) continue;
        if (l.sent && l.sent_position == l.cursor.position && l.sent_row == l.cursor.row) continue;
        DisplayPayload::Tracker cursor{
            .track = static_cast<std::uint8_t>(i),
            .position = static_cast<std::uint16_t>(std::min<std::uint64_t>(l.cursor.position, 0xFFFF)),
            .row = static_cast<std::uint16_t>(std::min<std::uint64_t>(l.cursor.row, 0xFFFF)),
            .song_mode = static_cast<std::uint8_t>(song_mode ? 1 : 0),
            .sample = static_cast<std::uint32_t>(l.cursor.sample),
            .stamp = l.cursor.stamp,
        };
        // A true result means the cursor was not taken. Skipping the bookkeeping leaves it unsent,
        // so the next call tries again with whatever row is current by then.
        if (sink.send_display_state(DisplayPayload{cursor})) continue;
        l.sent = true;
        l.sent_position = l.cursor.position;
        l.sent_row = l.cursor.row;
    }
}

}  // namespace vantel_dsp::modules::tracker_sequencer

// The explicit instantiation stands last, after the member definitions above that it needs to see.
template class VANTEL_PACK_OF(vantel_dsp::modules::tracker_sequencer::TrackerSequencer);
