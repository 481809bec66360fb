#include "vantel_dsp/formats/extract.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/formats/graph_builder.hpp"
#include "vantel_dsp/formats/timeline.hpp"

namespace vantel_dsp::formats::extract {

using effect::EffectCode;
using effect::VolCmd;
using explode::NoteEvent;
using explode::OrderSlot;
using explode::Pattern;
using song_data::LaneInfo;
using timeline::ChannelTimeline;
using timeline::EffectMemory;
using timeline::Fader;
using timeline::Visit;
using timeline::VisitKind;

namespace {

// Narrow, as every moved cell is written once and the list is memory touched fresh: a lane fits
// 32 bits many times over, and a pattern row the 16 bits that count a pattern's rows. The order
// position is its bench's run of cells (`Bench::runs`).
struct Written {
    std::uint32_t lane = 0;
    std::uint16_t row = 0;
    NoteEvent event;
};

// One group's lanes while the song is walked; every list has one entry per lane.
struct Bench {
    std::vector<std::optional<std::size_t>> owners;
    std::vector<std::uint8_t> instruments;
    std::vector<EffectMemory> memories;
    std::vector<Fader> faders;
    std::vector<std::optional<std::size_t>> homes;
    std::vector<std::optional<NoteEvent>> pending;
    std::vector<Written> written;
    // Each order position that wrote a cell and its first cell in `written`, in walk order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;

    explicit Bench(std::size_t lanes)
        : owners(lanes), instruments(lanes), memories(lanes), faders(lanes), homes(lanes), pending(lanes) {}
    std::size_t open() {
        owners.emplace_back();
        instruments.push_back(0);
        memories.emplace_back();
        faders.emplace_back();
        homes.emplace_back();
        pending.emplace_back();
        return owners.size() - 1;
    }
    std::size_t lanes() const noexcept { return owners.size(); }
};

// What the extract reads of a visit, without the places it does not.
struct Cell {
    std::uint32_t index = 0;  // the walked column's place, which a pattern's channel count bounds
    VisitKind kind = VisitKind::Idle;
    std::uint8_t instrument = 0;
    Fader fader;
    std::optional<std::uint8_t> sounding;
    EffectMemory memory;
    NoteEvent event;

    static Cell of(const Visit& v) noexcept {
        return {static_cast<std::uint32_t>(v.index), v.kind, v.instrument, v.fader, v.sounding, v.memory, v.event};
    }
};

// Pattern equality with the cells compared as bytes (a cell has no padding).
bool same_grid(const Pattern& a, const Pattern& b) noexcept {
    return a.num_rows == b.num_rows && a.num_channels == b.num_channels && a.cells.size() == b.cells.size() &&
           (a.cells.empty() || std::memcmp(a.cells.data(), b.cells.data(), a.cells.size() * sizeof(NoteEvent)) == 0) &&
           a.icon == b.icon;
}

bool has_state(const NoteEvent& e) {
    return e.instrument != 0 || e.volume < 65 || e.vol_cmd != VolCmd::None || e.effect_cmd != EffectCode::None;
}

struct Run {
    const ParsedSong& song;
    const Groups& groups;
    ExtractTally tally;
    std::array<std::optional<std::size_t>, 256> group_of{};
    std::vector<Bench> benches;
    std::vector<std::int16_t> pan_keys;
    std::vector<Fader> initial_faders;  // each channel's fader as an unset one plays
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> routes;
    std::vector<std::pair<std::size_t, std::size_t>> released;
    // The lanes given a pending cell since the last row ended: a row touches a few lanes of many.
    std::vector<std::pair<std::size_t, std::size_t>> touched;
    std::vector<NoteEvent> row_globals;

    Run(const ParsedSong& s, const Groups& g) : song(s), groups(g) {
        for (std::size_t k = 0; k < groups.size(); ++k)
            for (auto i : groups[k].instruments) group_of[i] = k;
        for (const auto& group : groups) benches.emplace_back(group.peak);
        for (const auto& ch : song.channels) {
            pan_keys.push_back(ch.pan.key());
            const float v = ch.volume;
            initial_faders.push_back(Fader::fixed(
                static_cast<std::uint8_t>(std::lround(std::isnan(v) ? 64.0f : std::clamp(v, 0.0f, 1.0f) * 64.0f))));
        }
        routes.resize(song.channels.size());
    }

    std::int16_t key_of(std::size_t channel) const {
        if (channel >= pan_keys.size()) vantel_core::fatal("a channel has a pan key");
        return pan_keys[channel];
    }

    Fader heard(Fader f, std::size_t channel) const {
        if (f.state != Fader::State::Unset || channel >= initial_faders.size()) return f;
        return initial_faders[channel];
    }

    std::size_t find_lane(Bench& b, std::size_t channel) const {
        const std::int16_t key = key_of(channel);
        for (int pass = 0; pass < 3; ++pass)
            for (std::size_t l = 0; l < b.lanes(); ++l) {
                if (b.owners[l]) continue;
                const auto& home = b.homes[l];
                if ((pass == 0 && home == channel) || (pass == 1 && home && key_of(*home) == key) ||
                    (pass == 2 && !home))
                    return l;
            }
        return b.open();
    }

    void set_pending(std::size_t g, std::size_t lane, const NoteEvent& cell) {
        auto& p = benches[g].pending[lane];
        if (!p) touched.emplace_back(g, lane);
        p = cell;
    }

    void visit(const Cell& v) {
        if (v.event.is_empty()) return;
        ++tally.cells_seen;
        std::uint8_t instrument = 0;
        if (v.kind == VisitKind::Strike) {
            instrument = v.instrument;
        } else if (v.sounding) {
            instrument = *v.sounding;
        } else {
            if (effect::is_song_wide(v.event.effect_cmd, v.event.effect_val)) {
                row_globals.push_back(v.event);
            } else {
                ++tally.idle_cells;
                if (has_state(v.event)) ++tally.dropped_with_state;
            }
            return;
        }
        const auto group = group_of[instrument];
        if (!group) vantel_core::fatal("every instrument the song sounds belongs to a group");
        const std::size_t g = *group;
        const std::size_t ch = v.index;
        Bench& bench = benches[g];
        std::size_t lane = 0;
        if (routes[ch] && routes[ch]->first == g) {
            lane = routes[ch]->second;
        } else {
            if (routes[ch]) {
                const auto [og, ol] = *routes[ch];
                NoteEvent cut;
                cut.note = explode::note_cut;
                if (timeline::is_note_delay(v.event)) {
                    cut.effect_cmd = v.event.effect_cmd;
                    cut.effect_val = v.event.effect_val;
                }
                set_pending(og, ol, cut);
                benches[og].memories[ol].apply(cut, song.rules.format);
                released.emplace_back(og, ol);
                ++tally.cuts_written;
            }
            lane = find_lane(bench, ch);
            bench.owners[lane] = ch;
            if (!bench.homes[lane]) bench.homes[lane] = ch;
            routes[ch] = std::pair{g, lane};
        }

        // The lane's state, looked up once: nothing below adds a lane.
        std::uint8_t& held = bench.instruments[lane];
        EffectMemory& memory = bench.memories[lane];
        Fader& fader = bench.faders[lane];
        const std::optional<std::size_t> home = bench.homes[lane];

        NoteEvent cell = v.event;
        if (v.kind != VisitKind::Strike) {
            if (cell.instrument != 0 && group_of[cell.instrument] != g) {
                cell.instrument = 0;
                ++tally.numbers_stripped;
                if (v.kind == VisitKind::Glide) ++tally.glide_numbers_stripped;
            }
        } else if (cell.instrument == 0 && held != v.instrument) {
            cell.instrument = v.instrument;
            ++tally.numbers_restored;
        }
        if (cell.instrument != 0) held = cell.instrument;

        const auto format = song.rules.format;
        // Equal memories recall alike, and a lane that follows one channel mostly holds its memory.
        if (!timeline::is_note_delay(cell) && !(v.memory == memory)) {
            const EffectMemory::Recalled source = v.memory.recall(cell, format);
            if (source != memory.recall(cell, format)) {
                cell.vol_val = source.vol_val;
                cell.effect_val = source.effect_val;
                if (memory.recall(cell, format) == source)
                    ++tally.recalls_written;
                else
                    ++tally.recalls_unwritable;
            }
        }
        // An unset fader still plays at its channel's initial volume: a lane that another
        // channel homed starts at that channel's level, so the levels are compared as heard.
        const Fader source_fader = heard(v.fader, ch);
        if (source_fader.state == Fader::State::Fixed && heard(fader, home.value_or(ch)) != source_fader) {
            if (cell.effect_cmd == EffectCode::None) {
                cell.effect_cmd = EffectCode::SetChannelVolume;
                cell.effect_val = source_fader.level;
                ++tally.volumes_restored;
            } else {
                ++tally.volumes_unrestorable;
            }
        }
        if (home && key_of(*home) != key_of(ch)) ++tally.pan_mismatches;

        memory.apply(cell, format);
        fader = fader.after(cell.effect_cmd, cell.effect_val);
        set_pending(g, lane, cell);
        ++tally.cells_moved;
        if (v.kind == VisitKind::Cut) {
            routes[ch].reset();
            released.emplace_back(g, lane);
        }
    }

    void end_row(std::size_t position, std::size_t row) {
        tally.global_cells += row_globals.size();
        for (const NoteEvent& e : row_globals) {
            if (benches.empty()) vantel_core::fatal("a partition names at least one group");
            std::optional<std::pair<std::size_t, std::size_t>> spot;
            for (std::size_t b = 0; b < benches.size() && !spot; ++b)
                for (std::size_t l = 0; l < benches[b].lanes(); ++l) {
                    const auto& p = benches[b].pending[l];
                    if (!p || p->effect_cmd == EffectCode::None) {
                        spot = std::pair{b, l};
                        break;
                    }
                }
            bool opened = false;
            if (!spot) {
                spot = std::pair{std::size_t{0}, benches[0].open()};
                opened = true;
            }
            auto& p = benches[spot->first].pending[spot->second];
            if (!p) {
                p = NoteEvent{};
                touched.push_back(*spot);
            }
            p->effect_cmd = e.effect_cmd;
            p->effect_val = e.effect_val;
            if (*spot != std::pair<std::size_t, std::size_t>{0, 0}) ++tally.globals_off_first_lane;
            if (opened) ++tally.globals_new_lanes;
            if (e.note != 0 || e.instrument != 0 || e.volume < 65 || e.vol_cmd != VolCmd::None)
                ++tally.globals_with_extra;
        }
        row_globals.clear();
        // Each (position, row, lane) is written once, and rows end in walk order: `written` runs
        // by position, as `to_track` reads it, and in any order within a row.
        for (auto [g, l] : touched) {
            Bench& b = benches[g];
            if (b.runs.empty() || b.runs.back().first != position)
                b.runs.emplace_back(static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(b.written.size()));
            b.written.push_back({static_cast<std::uint32_t>(l), static_cast<std::uint16_t>(row), *b.pending[l]});
            b.pending[l].reset();
        }
        touched.clear();
        for (auto [g, l] : released) benches[g].owners[l].reset();
        released.clear();
    }

    MergedTrack to_track(std::size_t k, const std::vector<std::size_t>& rows_of) {
        const partition::Group& group = groups[k];
        Bench& bench = benches[k];
        const std::size_t lanes = bench.lanes();
        tally.lanes_over_peak += lanes > group.peak ? lanes - group.peak : 0;
        if (!group.columns.empty()) {
            const std::int16_t key = key_of(*group.columns.begin());
            if (std::any_of(group.columns.begin(), group.columns.end(),
                            [&](std::size_t c) { return key_of(c) != key; }))
                ++tally.mixed_pan_tracks;
        }
        MergedTrack t;
        explode::PatternInterner interner;
        // The cells come in walk order, so each position's are the next run of them. One grid is
        // filled and cleared again position after position: a song repeats its patterns, and the
        // interner keeps a copy only of a grid it has not seen.
        Pattern pattern;
        pattern.num_channels = static_cast<std::uint16_t>(lanes);
        // The grid each source pattern last gave, interned: a song that repeats a pattern mostly
        // cuts it the same way again, and comparing the bytes costs less than the interner's hash.
        std::vector<std::int32_t> last_of(song.patterns.size(), -1);
        std::size_t run = 0;
        for (std::size_t p = 0; p < rows_of.size(); ++p) {
            pattern.cells.assign(rows_of[p] * lanes, NoteEvent{});
            if (run < bench.runs.size() && bench.runs[run].first == p) {
                const std::size_t end = run + 1 < bench.runs.size() ? bench.runs[run + 1].second : bench.written.size();
                for (std::size_t k = bench.runs[run].second; k < end; ++k) {
                    const Written& w = bench.written[k];
                    const std::size_t index = std::size_t{w.row} * lanes + w.lane;
                    if (index >= pattern.cells.size())
                        vantel_core::fatal("a written cell lies inside its position's grid");
                    pattern.cells[index] = w.event;
                }
                ++run;
            }
            if (rows_of[p] == 0) {
                t.orders.push_back(OrderSlot::empty());
                continue;
            }
            const auto& ref = *song.orders[p].ref;
            pattern.num_rows = static_cast<std::uint16_t>(rows_of[p]);
            pattern.icon = song.patterns[ref.index].icon;
            const std::int32_t last = last_of[ref.index];
            if (last < 0 || !same_grid(interner.patterns()[static_cast<std::size_t>(last)], pattern))
                last_of[ref.index] = interner.intern(pattern);
            t.orders.push_back(OrderSlot::to(static_cast<std::uint16_t>(last_of[ref.index]), ref.muted));
        }
        if (run != bench.runs.size()) vantel_core::fatal("a written cell lies inside its position's grid");
        t.patterns = std::move(interner).take();
        const std::size_t fallback = group.columns.empty() ? 0 : *group.columns.begin();
        for (std::size_t i = 0; i < lanes; ++i) {
            const std::size_t channel = bench.homes[i].value_or(fallback);
            LaneInfo lane{channel, i, 0.5f, 1.0f};
            if (channel < song.channels.size()) {
                lane.default_pan = song.channels[channel].pan.position();
                lane.default_volume = song.channels[channel].volume;
            }
            t.lanes.push_back(lane);
        }
        t.instruments = merged_song::TrackInstruments::of(group.instruments);
        t.format = song.rules.format;
        return t;
    }
};

// The extract's walk of the cells that hold something, after the walk that built the instrument
// graph: a row of empty cells changes nothing in the extract (it writes, cuts and releases only
// for cells). The walk is made again rather than its cells kept: a list of them is memory touched
// for the first time, which costs the import more than the walk.
void walk_held(Run& run) {
    const auto columns = ChannelTimeline::columns_in_order(run.song.channels.size());
    ChannelTimeline timeline(run.song.orders, run.song.patterns, columns, run.song.rules.format);
    timeline.walk_held([&run](std::span<const Visit> visits, std::span<const std::optional<std::uint8_t>>) {
        if (visits.empty()) return;
        for (const Visit& v : visits) run.visit(Cell::of(v));
        run.end_row(visits.front().position, visits.front().row);
    });
}

constexpr partition::PartitionTuning kTuning{0.05, 0.02, 0.25};

// The song's groups.
std::optional<Groups> groups_of(const ParsedSong& song, std::size_t present, std::span<const SampleShape> shapes) {
    const auto columns = ChannelTimeline::columns_in_order(song.channels.size());
    ChannelTimeline timeline(song.orders, song.patterns, columns, song.rules.format);
    partition::GraphBuilder graph;
    // The graph reads only strikes and the row's sounding instruments, so the empty cells are
    // never handed on.
    timeline.walk_held([&](std::span<const Visit> visits, std::span<const std::optional<std::uint8_t>> sounding) {
        graph.row(visits, sounding);
    });
    return partition::partition(std::move(graph).finish(shapes), present, kTuning).groups;
}

Extraction finish(Run& run, const ParsedSong& song, const Groups& groups) {
    std::vector<std::size_t> rows_of;
    for (const auto& slot : song.orders)
        rows_of.push_back(slot.ref && slot.ref->index < song.patterns.size() ? song.patterns[slot.ref->index].num_rows
                                                                             : 0);
    Extraction out;
    for (std::size_t k = 0; k < groups.size(); ++k) out.song.tracks.push_back(run.to_track(k, rows_of));
    out.song.name = song.name;
    out.song.tempo = song.tempo;
    out.song.restart = song.restart;
    out.song.rules = song.rules;
    out.song.speed = song.speed;
    out.tally = run.tally;
    return out;
}

}  // namespace

Extraction extract(const ParsedSong& song, const Groups& groups) {
    Run run(song, groups);
    const auto columns = ChannelTimeline::columns_in_order(song.channels.size());
    ChannelTimeline timeline(song.orders, song.patterns, columns, song.rules.format);
    timeline.walk([&run](std::span<const Visit> visits, std::span<const std::optional<std::uint8_t>>) {
        if (visits.empty()) return;
        for (const Visit& v : visits) run.visit(Cell::of(v));
        run.end_row(visits.front().position, visits.front().row);
    });
    return finish(run, song, groups);
}

std::optional<Groups> into_groups(const ParsedSong& song, std::size_t present, std::span<const SampleShape> shapes) {
    const auto columns = ChannelTimeline::columns_in_order(song.channels.size());
    ChannelTimeline timeline(song.orders, song.patterns, columns, song.rules.format);
    const auto graph = partition::InstrumentGraph::build(std::move(timeline), shapes);
    return partition::partition(graph, present, kTuning).groups;
}

MergedSong cut(TrackAxis axis, const ParsedSong& song, std::span<const SampleShape> shapes) {
    if (axis == TrackAxis::Channel) return preprocess::preprocess(song);
    const std::optional<Groups> groups = groups_of(song, preprocess::track_count(song), shapes);
    if (!groups) return preprocess::preprocess(song);
    Run run(song, *groups);
    walk_held(run);
    return finish(run, song, *groups).song;
}

std::string Recut::message() const {
    if (const auto* r = std::get_if<preprocess::Rejoin>(&value)) return r->message();
    return "no grouping of these instruments beats the tracks it has";
}

vantel_core::Result<RecutOutcome, Recut> recut(std::span<const TrackColumns> tracks, types::TrackerFormat format,
                                               std::span<const SampleShape> shapes) {
    auto joined = preprocess::rejoin(tracks, format);
    if (!joined) return vantel_core::err(Recut{joined.error()});
    const std::optional<Groups> groups = groups_of(*joined, tracks.size(), shapes);
    if (!groups) return vantel_core::err(Recut{Recut::NoGrouping{}});
    Run run(*joined, *groups);
    walk_held(run);
    Extraction e = finish(run, *joined, *groups);
    return RecutOutcome{std::move(e.song.tracks), e.tally};
}

}  // namespace vantel_dsp::formats::extract
