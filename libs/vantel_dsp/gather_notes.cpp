/*
 * Collects drum-like instruments from several songs into one kit song and takes their notes out of
 * the originals. survey looks at one song and names, for each instrument played, what speaks
 * against moving it. gather takes the sources with their chosen slots, lays their notes side by
 * side position by position, and calls strip for what remains of each song. These steps share
 * notes_of, which walks the song's timeline, so they agree on which instrument a cell without a
 * number plays.
 */
#include "vantel_dsp/gather_notes.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/formats/timeline.hpp"

namespace vantel_dsp::gather {

using formats::effect::EffectCode;
using formats::effect::VolCmd;
using formats::explode::OrderSlot;
using formats::explode::Pattern;
using formats::timeline::ChannelTimeline;
using formats::timeline::Visit;
using formats::timeline::VisitKind;

// The note keeps both the instrument the timeline found in force and the raw event, whose own
// instrument may be 0. Later steps need the two to tell a bare cell from one that names its
// instrument.
std::vector<Note> notes_of(const SequencerPatternData& song) {
    std::vector<std::size_t> columns;
    for (const auto& l : song.lanes) columns.push_back(static_cast<std::size_t>(l.lane_column));
    ChannelTimeline timeline(song.sequence, song.patterns, columns, song.format);
    std::vector<Note> notes;
    timeline.walk([&notes](std::span<const Visit> visits, std::span<const std::optional<std::uint8_t>>) {
        for (const Visit& v : visits)
            if (v.kind == VisitKind::Strike || v.kind == VisitKind::Glide)
                notes.push_back(Note{v.position, v.pattern, v.row, v.column, v.instrument, v.event.note, v.event});
    });
    return notes;
}

namespace {

// Any volume command counts as expressive. Among effects, those listed do not count, and an effect
// missing from the list falls to the default and does.
bool is_expressive(const NoteEvent& e) {
    if (e.vol_cmd != VolCmd::None) return true;
    switch (e.effect_cmd) {
        case EffectCode::None:
        case EffectCode::Arpeggio:
        case EffectCode::SetPan:
        case EffectCode::SampleOffset:
        case EffectCode::PositionJump:
        case EffectCode::SetVolume:
        case EffectCode::PatternBreak:
        case EffectCode::SetSpeed:
        case EffectCode::SetGlobalVolume:
        case EffectCode::GlobalVolumeSlide:
        case EffectCode::TempoSlide:
        case EffectCode::SoundControl: return false;
        default: return true;
    }
}

const Pattern* pattern_of(const SequencerPatternData& song, const OrderSlot& slot) {
    if (!slot.ref || slot.ref->index >= song.patterns.size()) return nullptr;
    return &song.patterns[slot.ref->index];
}

// Each slot entry pairs an instrument number with its slot, so this asks whether the source hands
// that instrument to the kit.
bool gives_up(const Source& s, std::uint8_t instrument) {
    return std::any_of(s.slots.begin(), s.slots.end(), [&](const auto& p) { return p.first == instrument; });
}

}  // namespace

std::vector<Candidate> survey(const SequencerPatternData& song, const SlotTable& table) {
    const auto notes = notes_of(song);
    std::map<std::uint8_t, std::map<std::uint8_t, std::size_t>> pitches;
    std::map<std::uint8_t, std::size_t> expressive;
    std::set<std::uint8_t> ambiguous;
    // Remembers which instrument each bare cell played first, keyed by pattern, row and column
    // rather than by position in the sequence.
    std::map<std::tuple<std::size_t, std::size_t, std::size_t>, std::uint8_t> bare_cells;
    for (const Note& n : notes) {
        ++pitches[n.instrument][n.pitch];
        if (is_expressive(n.event)) ++expressive[n.instrument];
        if (n.event.instrument != 0) continue;
        const auto key = std::tuple{n.pattern, n.row, n.column};
        auto [it, fresh] = bare_cells.emplace(key, n.instrument);
        // If a bare cell plays instrument 3 on one visit and 5 on another, both become ambiguous:
        // clearing that one cell for either would silence the other too.
        if (!fresh && it->second != n.instrument) {
            ambiguous.insert(it->second);
            ambiguous.insert(n.instrument);
        }
    }
    std::vector<Candidate> out;
    for (const auto& [i, counts] : pitches) {
        Candidate c;
        c.instrument = i;
        std::size_t top = 0;
        for (const auto& [pitch, count] : counts) {
            c.strikes += count;
            top = std::max(top, count);
        }
        c.expressive = expressive[i];
        const Slot* slot = i < table.slots.size() ? &table.slots[i] : nullptr;
        const bool has_sample = slot && slot->sample;
        if (has_sample) {
            const bool looped = slot->sample->loop.has_value() || slot->sample->sustain_loop.has_value();
            // The share is the most-struck pitch over all strikes: 9 of 10 gives 0.9 and a Hit, 7
            // of 10 only MostlyHit, provided the sample is unlooped and 200 to 8000 frames long.
            c.shape = instrument_shape_of(
                static_cast<std::size_t>(slot->sample->frames), looped,
                static_cast<double>(top) / static_cast<double>(std::max<std::size_t>(c.strikes, 1)));
        }
        // Only the first objection that applies is recorded, so a missing sample hides the later
        // ones.
        if (!has_sample || slot->sample->frames == 0)
            c.objection = Objection::NoSample;
        else if (c.shape != InstrumentShape::Hit)
            c.objection = Objection::NotHit;
        else if (c.expressive != 0)
            c.objection = Objection::Expressive;
        else if (ambiguous.count(i))
            c.objection = Objection::Ambiguous;
        out.push_back(c);
    }
    return out;
}

bool has_muted_positions(const SequencerPatternData& song) {
    return std::any_of(song.sequence.begin(), song.sequence.end(),
                       [](const OrderSlot& s) { return s.ref && s.ref->muted; });
}

// Notes are found in the untouched source while the clone is changed. Clearing cells in the song
// being walked could alter which instrument later bare cells resolve to.
SequencerPatternData strip(const Source& source) {
    SequencerPatternData out = source.song->clone();
    for (const Note& n : notes_of(*source.song)) {
        if (!gives_up(source, n.instrument) || n.pattern >= out.patterns.size()) continue;
        Pattern& p = out.patterns[n.pattern];
        // Cells lie row after row: with 8 channels, row 2 and column 3 give index 19.
        const std::size_t index = n.column + n.row * p.num_channels;
        if (index >= p.cells.size()) vantel_core::fatal("a gathered note lies inside its pattern");
        NoteEvent& c = p.cells[index];
        // The global command outlives the note, so clearing a strike does not drop a command that
        // shares its cell.
        const auto global_cmd = c.global_cmd;
        const auto global_val = c.global_val;
        c = NoteEvent{};
        c.global_cmd = global_cmd;
        c.global_val = global_val;
    }
    return out;
}

Gathered gather(std::span<const Source> sources) {
    Gathered g;
    // Pads and kit slots grow together and must keep the same order. An instrument number met
    // again in a later source adds no pad; the first source's slot stands for both.
    std::vector<std::uint8_t> pads;
    for (const Source& s : sources)
        for (const auto& [instrument, slot] : s.slots) {
            if (std::find(pads.begin(), pads.end(), instrument) != pads.end()) continue;
            pads.push_back(instrument);
            Slot copy = slot;
            copy.choke.reset();
            g.kit_slots.slots.push_back(std::move(copy));
        }
    std::size_t length = 0;
    for (const Source& s : sources) length = std::max(length, s.song->sequence.size());
    std::vector<std::size_t> rows(length, 0);
    for (const Source& s : sources)
        for (std::size_t p = 0; p < s.song->sequence.size(); ++p)
            if (const Pattern* pattern = pattern_of(*s.song, s.song->sequence[p]))
                rows[p] = std::max<std::size_t>(rows[p], pattern->num_rows);
    std::vector<std::vector<Note>> at(length);
    for (const Source& s : sources)
        for (const Note& n : notes_of(*s.song))
            if (gives_up(s, n.instrument)) at[n.position].push_back(n);

    formats::explode::PatternInterner interner;
    for (std::size_t p = 0; p < length; ++p) {
        // A position without rows still takes an empty slot, which keeps the kit's sequence in
        // step with the sources.
        if (rows[p] == 0) {
            g.kit.sequence.push_back(OrderSlot::empty());
            continue;
        }
        std::vector<std::vector<NoteEvent>> lists(rows[p]);
        std::set<std::pair<std::size_t, std::uint8_t>> seen;
        for (const Note& n : at[p]) {
            NoteEvent e = n.event;
            // The resolved instrument is written into the event, because a bare cell moved to a
            // new column would lose the context that supplied it. Global commands are left out
            // here, as strip keeps them in the source.
            e.instrument = n.instrument;
            e.global_cmd = EffectCode::None;
            e.global_val = 0;
            lists[n.row].push_back(e);
            // A repeated instrument in a row is counted but still gets its own column: three
            // strikes of one instrument add 2.
            if (!seen.emplace(n.row, n.instrument).second) ++g.merged_strikes;
        }
        std::size_t width = 1;
        for (const auto& l : lists) width = std::max(width, l.size());
        Pattern pattern = Pattern::empty(static_cast<std::uint16_t>(rows[p]), static_cast<std::uint16_t>(width));
        for (std::size_t r = 0; r < lists.size(); ++r)
            for (std::size_t c = 0; c < lists[r].size(); ++c) pattern.at(r, c) = lists[r][c];
        g.kit.sequence.push_back(OrderSlot::to(interner.intern(pattern)));
    }
    g.kit.patterns = std::move(interner).take();
    // Lanes are shared by the whole kit, so narrower patterns are padded with empty columns. They
    // are replaced in place, which keeps the sequence's indices valid.
    std::size_t widest = 1;
    for (const auto& p : g.kit.patterns) widest = std::max<std::size_t>(widest, p.num_channels);
    for (auto& p : g.kit.patterns) {
        if (p.num_channels == widest) continue;
        Pattern wide = Pattern::empty(p.num_rows, static_cast<std::uint16_t>(widest));
        for (std::size_t r = 0; r < p.num_rows; ++r)
            for (std::size_t c = 0; c < p.num_channels; ++c) wide.at(r, c) = p.at(r, c);
        p = std::move(wide);
    }
    for (std::size_t k = 0; k < widest; ++k) g.kit.lanes.push_back(song_data::LaneInfo{k, k, 0.5f, 1.0f});
    g.kit.lane_meaning = song_data::LaneMeanings::Instrument{song_data::PadMap::from(pads)};
    // The first source sets the row delay and format for the whole kit. The format must be in
    // place before pan_param is worked out from it below.
    if (!sources.empty()) {
        g.kit.row_delay = sources[0].song->row_delay;
        g.kit.format = sources[0].song->format;
    }
    g.kit.pan_param = formats::explode::pan_param_for_song(g.kit.format, g.kit.patterns);
    g.kit.extra_voices = 0;
    for (const Source& s : sources) g.stripped.push_back(strip(s));
    return g;
}

}  // namespace vantel_dsp::gather
