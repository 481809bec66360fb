/*
 * Checks that a song cut into tracks still plays the notes of its channels. `replay_gate` runs
 * `episodes` over the song and over each merged track, which turns the timeline's visits into one
 * episode per struck note, with its events, its level at the start and its end. Episodes of both
 * readings are grouped by `Voice`, `pair_up` matches those within a group by `pairing_cost`, and
 * `compare` files the differences of a pair in the `Gate` by class. `pairing_cost` and `compare`
 * both rely on `merge_walk`, which needs event lists in stamp order.
 */
#include "vantel_dsp/formats/replay.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include <fmt/format.h>

#include "vantel_dsp/formats/timeline.hpp"

namespace vantel_dsp::formats::replay {

using effect::is_song_wide;
using effect::name_of;
using explode::NoteEvent;
using timeline::ChannelTimeline;
using timeline::Visit;
using timeline::VisitKind;

std::string Stamp::display() const { return fmt::format("ord {} row {} tick {}", position, row, tick); }
std::string Stamp::debug() const {
    return fmt::format("Stamp {{ position: {}, row: {}, tick: {} }}", position, row, tick);
}
std::string Event::debug() const {
    return fmt::format(
        "Event {{ instrument: {}, note: {}, volume: {}, vol_cmd: {}, vol_val: {}, effect_cmd: {}, effect_val: {} }}",
        instrument, note, volume, name_of(vol_cmd), vol_val, name_of(effect_cmd), effect_val);
}
std::string Level::debug() const {
    std::string a = "Untouched";
    if (anchor.kind == Anchor::Kind::Set) a = fmt::format("Set({})", anchor.value);
    if (anchor.kind == Anchor::Kind::Instrument) a = fmt::format("Instrument({})", anchor.value);
    return fmt::format("Level {{ anchor: {}, slid: {} }}", a, slid);
}
std::string Voice::display() const { return fmt::format("inst {} note {} from {}", instrument, note, start.display()); }

namespace {

std::string debug_of(const std::optional<Stamp>& s) { return s ? "Some(" + s->debug() + ")" : "None"; }

Event event_of(const NoteEvent& e) {
    return Event{e.instrument, e.note, e.volume, e.vol_cmd, e.vol_val, e.effect_cmd, e.effect_val};
}

constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

// Commands for which `compare` files a differing parameter under `Recall` instead of `Changed`.
// The three volume slides count in every format but MOD.
bool recalls(EffectCode c, types::TrackerFormat format) {
    switch (c) {
        case EffectCode::PortaUp:
        case EffectCode::PortaDown:
        case EffectCode::TonePorta:
        case EffectCode::Vibrato:
        case EffectCode::Tremolo:
        case EffectCode::SampleOffset:
        case EffectCode::Tremor:
        case EffectCode::FineVibrato:
        case EffectCode::RetrigVolSlide: return true;
        case EffectCode::TonePortaVolSlide:
        case EffectCode::VibratoVolSlide:
        case EffectCode::VolumeSlide: return format != types::TrackerFormat::MOD;
        default: return false;
    }
}

std::string hex2(std::uint8_t v) { return fmt::format("{:02X}", v); }

Voice voice_of(const Episode& e) { return Voice{e.start, e.instrument, e.note}; }

// Walks two event lists together by stamp.
template <class Added, class Dropped, class Both>
void merge_walk(const Episode& o, const Episode& x, Added added, Dropped dropped, Both both) {
    // Equal stamps go to `both`, a stamp found only in `x` to `added`, one found only in `o` to
    // `dropped`. With `o` at rows 0 and 2 and `x` at rows 0 and 1, the calls are both(0, 0),
    // added(1), dropped(1). Once one list is used up, the rest of the other is reported as added
    // or dropped.
    std::size_t i = 0, j = 0;
    while (i < o.events.size() || j < x.events.size()) {
        if (j < x.events.size() && (i >= o.events.size() || x.events[j].first < o.events[i].first)) {
            added(j++);
        } else if (i < o.events.size() && (j >= x.events.size() || o.events[i].first < x.events[j].first)) {
            dropped(i++);
        } else {
            both(i++, j++);
        }
    }
}

}  // namespace

void Gate::record(Class cls, Stamp at, Voice voice, std::string message) {
    ++counts[cls];
    losses.push_back(Loss{std::move(message), at, voice, cls});
}

// Looks the class up with `find`, so asking about a class that never occurred gives 0 and adds no
// entry to `counts`.
std::size_t Gate::count(Class cls) const {
    auto it = counts.find(cls);
    return it == counts.end() ? 0 : it->second;
}

// Sums the totals only. The other gate's `losses` are not taken over, so after this the counts can
// exceed the number of losses listed.
void Gate::absorb(const Gate& other) {
    voices += other.voices;
    events += other.events;
    for (const auto& [c, n] : other.counts) counts[c] += n;
}

// Only changed events, lost voices and extra voices make this false. The other classes, such as
// `Recall`, `GroupCut` or `MovedEnd`, are counted but leave it true.
bool Gate::is_clean() const {
    return count(Class::Changed) == 0 && count(Class::LostVoice) == 0 && count(Class::ExtraVoice) == 0;
}

std::vector<Episode> episodes(std::span<const explode::OrderSlot> orders, std::span<const explode::Pattern> patterns,
                              std::span<const std::size_t> columns, types::TrackerFormat format) {
    // State per column, indexed by `v.index`: the running level, which outlives single notes, and
    // the episode still sounding, if any.
    std::vector<Level> levels(columns.size());
    std::vector<std::optional<Episode>> open(columns.size());
    std::vector<Episode> out;
    ChannelTimeline timeline(orders, patterns, columns, format);
    timeline.walk([&](std::span<const Visit> visits, std::span<const std::optional<std::uint8_t>>) {
        for (const Visit& v : visits) {
            // Levels and stored events use the event resolved against the channel's memory, while
            // delay, emptiness and the struck note come from the cell as written.
            const NoteEvent r = v.memory.resolve(v.event, format);
            // The low four bits of a note delay are the tick, so a value of 0xD3 stamps the event
            // at tick 3. Other events are stamped at tick 0.
            const std::uint8_t tick = timeline::is_note_delay(v.event) ? v.event.effect_val & 15 : 0;
            const Stamp stamp{v.position, v.row, tick};
            const bool empty = v.event.is_empty();
            Level& level = levels[v.index];
            if (!empty) {
                // The order matters: a volume in the same cell replaces the anchor its instrument
                // has just set, so instrument 5 with volume 32 ends as Set(32). Either one clears
                // the slides gathered so far. Volumes above 64 set nothing.
                if (r.instrument != 0) level = Level{{Anchor::Kind::Instrument, r.instrument}, 0};
                if (r.volume <= 64) level = Level{{Anchor::Kind::Set, r.volume}, 0};
                // Slides are not played out but folded into a running hash with 64-bit wraparound.
                // Two readings agree when the same commands came in the same order since the last
                // anchor; the same slides in another order give a different value.
                if (r.vol_cmd == VolCmd::VolSlideDown || r.vol_cmd == VolCmd::VolSlideUp ||
                    r.vol_cmd == VolCmd::FineVolDown || r.vol_cmd == VolCmd::FineVolUp)
                    level.slid = level.slid * kFnvPrime + (static_cast<std::uint64_t>(r.vol_cmd) * 256 + r.vol_val);
                switch (r.effect_cmd) {
                    case EffectCode::TonePortaVolSlide:
                    case EffectCode::VibratoVolSlide:
                    case EffectCode::Tremolo:
                    case EffectCode::VolumeSlide:
                    case EffectCode::Extended:
                    case EffectCode::RetrigVolSlide:
                    case EffectCode::SetChannelVolume:
                    case EffectCode::ChannelVolumeSlide:
                        level.slid =
                            level.slid * kFnvPrime + (static_cast<std::uint64_t>(r.effect_cmd) * 256 + r.effect_val);
                        break;
                    // An explicit volume replaces the level entirely, including a slide that the
                    // volume column folded in just above.
                    case EffectCode::SetVolume: level = Level{{Anchor::Kind::Set, r.effect_val}, 0}; break;
                    default: break;
                }
            }
            auto& ep = open[v.index];
            switch (v.kind) {
                case VisitKind::Strike:
                    // A new strike ends the note still sounding in this column at its own stamp,
                    // so episodes of one column do not overlap.
                    if (ep) {
                        ep->end = stamp;
                        out.push_back(std::move(*ep));
                    }
                    // The level is copied after this row's own commands have been applied, and the
                    // striking cell itself becomes the first event.
                    ep = Episode{stamp, v.instrument, v.event.note, level, {{stamp, event_of(r)}}, std::nullopt};
                    break;
                case VisitKind::Cut:
                    if (ep) {
                        // The cutting cell is stored before the episode closes. `compare` depends
                        // on this, as it recognises a group cut by a `note_cut` in the last event.
                        ep->events.emplace_back(stamp, event_of(r));
                        ep->end = stamp;
                        out.push_back(std::move(*ep));
                        ep.reset();
                    }
                    break;
                default:
                    // Cells before the first strike, or after a cut, belong to no episode, but
                    // they have already moved the level that the next strike will copy.
                    if (!empty && ep) ep->events.emplace_back(stamp, event_of(r));
                    break;
            }
        }
    });
    // Notes still sounding when the walk ends keep an empty `end`, which compares unequal to any
    // real stamp.
    for (auto& ep : open)
        if (ep) out.push_back(std::move(*ep));
    // Episodes were added in the order they ended; this puts them in the order they started.
    std::stable_sort(out.begin(), out.end(), [](const Episode& a, const Episode& b) {
        return std::tie(a.start, a.instrument, a.note) < std::tie(b.start, b.instrument, b.note);
    });
    return out;
}

// Field differences weigh by how firmly they tell two notes apart: 10 for each of instrument, note
// and the volume fields, and for the level; 4 for an unmatched event or a different end; 1 for
// each effect field, so that effects mostly settle near ties.
std::uint64_t pairing_cost(const Episode& a, const Episode& b) {
    std::uint64_t sum = 0;
    merge_walk(
        a, b, [&](std::size_t) { sum += 4; }, [&](std::size_t) { sum += 4; },
        [&](std::size_t i, std::size_t j) {
            const Event& x = a.events[i].second;
            const Event& y = b.events[j].second;
            sum += 10u * ((x.instrument != y.instrument) + (x.note != y.note) + (x.volume != y.volume) +
                          (x.vol_cmd != y.vol_cmd) + (x.vol_val != y.vol_val));
            sum += (x.effect_cmd != y.effect_cmd) + (x.effect_val != y.effect_val);
        });
    if (!(a.level == b.level)) sum += 10;
    if (a.end != b.end) sum += 4;
    // The 2^32 added to any imperfect pair makes the number of exact pairs count before the size
    // of the differences. One exact pair with one costing 30 totals 2^32 + 30 and beats two pairs
    // costing 1 each, at 2^33 + 2.
    return sum == 0 ? 0 : (std::uint64_t{1} << 32) + sum;
}

namespace {

// The exact search keeps a table entry for every subset of the candidates, so this bounds it at
// 2^12 = 4096 entries.
constexpr std::size_t kExactLimit = 12;

// The partner (an index into `xs`) of each of `os`, by the cheapest total.
std::vector<std::optional<std::size_t>> pair_up(const std::vector<const Episode*>& os,
                                                const std::vector<const Episode*>& xs) {
    const std::size_t n = os.size(), k = xs.size();
    std::vector<std::optional<std::size_t>> partner(n);
    // A lone pair needs no cost, however much the two differ; `compare` reports the differences.
    if (n == 1 && k == 1) {
        partner[0] = 0;
        return partner;
    }
    // Beyond the limit each of `os` in turn takes its cheapest free candidate, and an earlier
    // choice is not revisited. Once the candidates run out, the remaining ones get no partner.
    if (k > kExactLimit) {
        std::vector<bool> used(k, false);
        for (std::size_t i = 0; i < n; ++i) {
            std::optional<std::size_t> best;
            std::uint64_t best_cost = 0;
            for (std::size_t j = 0; j < k; ++j) {
                if (used[j]) continue;
                const std::uint64_t c = pairing_cost(*os[i], *xs[j]);
                if (!best || c < best_cost) best = j, best_cost = c;
            }
            if (best) used[*best] = true;
            partner[i] = best;
        }
        return partner;
    }
    // With more `os` than `xs`, only the first k of `os` enter the table. The others keep no
    // partner and are recorded as lost voices by `replay_gate`.
    const std::size_t rows = std::min(n, k);
    std::vector<std::vector<std::uint64_t>> cost(rows, std::vector<std::uint64_t>(k));
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < k; ++j) cost[i][j] = pairing_cost(*os[i], *xs[j]);
    const std::size_t subsets = std::size_t{1} << k;
    constexpr std::uint64_t unreached = std::numeric_limits<std::uint64_t>::max();
    // `best[m]` is the cheapest way to give the first popcount(m) of `os` the candidates in the
    // set m, and `choice[m]` is the candidate that the last of them took.
    std::vector<std::uint64_t> best(subsets, unreached);
    std::vector<std::uint8_t> choice(subsets, 0);
    best[0] = 0;
    // Adding a candidate always gives a larger number, so counting upwards finishes each set
    // before it is extended. The set's size is also the row of the next one to be placed.
    for (std::size_t m = 0; m < subsets; ++m) {
        if (best[m] == unreached) continue;
        const auto size = static_cast<std::size_t>(std::popcount(m));
        if (size >= n) continue;
        for (std::size_t j = 0; j < k; ++j) {
            if (m & (std::size_t{1} << j)) continue;
            const std::size_t next = m | (std::size_t{1} << j);
            const std::uint64_t total = best[m] + cost[size][j];
            if (total < best[next]) {
                best[next] = total;
                choice[next] = static_cast<std::uint8_t>(j);
            }
        }
    }
    // When there are more candidates than `os`, several sets have the right size; the cheapest
    // wins, and a tie goes to the lowest set number.
    std::optional<std::size_t> chosen;
    for (std::size_t m = 0; m < subsets; ++m)
        if (best[m] != unreached && static_cast<std::size_t>(std::popcount(m)) == rows &&
            (!chosen || best[m] < best[*chosen]))
            chosen = m;
    // Walks the choices back from the last row to the first. Leaving out the 2^32 part, costs {5,
    // 1} and {2, 9} give best[3] = 3 with choice 0, so partner[1] = 0; removing it leaves set 2
    // with choice 1, so partner[0] = 1.
    for (std::size_t m = chosen.value_or(0), size = rows; size > 0; --size) {
        const std::size_t j = choice[m];
        partner[size - 1] = j;
        m &= ~(std::size_t{1} << j);
    }
    return partner;
}

void compare(Gate& gate, const Episode& o, const Episode& x, types::TrackerFormat format) {
    const Voice voice = voice_of(o);
    if (!(o.level == x.level))
        gate.record(Class::LevelShift, o.start, voice, "level " + o.level.debug() + " against " + x.level.debug());
    merge_walk(
        o, x,
        [&](std::size_t j) {
            const auto& [at, e] = x.events[j];
            // Only a cut that is the very last event of the extracted episode counts as written
            // for a group change; an added cut anywhere earlier is not filed as one.
            if (j + 1 == x.events.size() && e.note == explode::note_cut) {
                gate.record(Class::GroupCut, at, voice, "a cut written for a group change");
            } else if (e.note == 0 && e.instrument == 0 && e.volume == 255 && e.vol_cmd == VolCmd::None &&
                       is_song_wide(e.effect_cmd, e.effect_val)) {
                gate.record(Class::CarriedCommand, at, voice,
                            std::string(name_of(e.effect_cmd)) + " " + hex2(e.effect_val) + " carried onto this lane");
            } else {
                gate.record(Class::Changed, at, voice, "the extracted reading adds " + e.debug());
            }
        },
        [&](std::size_t i) {
            const auto& [at, e] = o.events[i];
            // An event with nothing but the instrument set, so the comparison below holds only
            // when every other field of the dropped cell is at its default.
            Event only = Event{};
            only.instrument = e.instrument;
            if (e.instrument != 0 && e == only)
                gate.record(Class::DroppedInstrument, at, voice,
                            fmt::format("instrument {} was the whole cell", e.instrument));
            else
                gate.record(Class::Changed, at, voice, "the extracted reading drops " + e.debug());
        },
        [&](std::size_t i, std::size_t j) {
            const Stamp at = o.events[i].first;
            // `a` is a copy on purpose: each difference that has a class of its own is recorded
            // and then evened out in it, so the final test sees only what is still unexplained.
            // One pair of events can therefore be recorded under several classes.
            Event a = o.events[i].second;
            const Event& b = x.events[j].second;
            if (a.instrument != b.instrument) {
                gate.record(b.instrument == 0 ? Class::DroppedInstrument : Class::ChangedInstrument, at, voice,
                            fmt::format("instrument {} against {}", a.instrument, b.instrument));
                a.instrument = b.instrument;
            }
            if (a.effect_cmd == b.effect_cmd && a.effect_val != b.effect_val && recalls(a.effect_cmd, format)) {
                gate.record(Class::Recall, at, voice,
                            std::string(name_of(a.effect_cmd)) + " recalls " + hex2(a.effect_val) + " against " +
                                hex2(b.effect_val));
                a.effect_val = b.effect_val;
            }
            // The volume column is treated as a recall for any command and in every format, unlike
            // the effect column, which asks `recalls`.
            if (a.vol_cmd == b.vol_cmd && a.vol_cmd != VolCmd::None && a.vol_val != b.vol_val) {
                gate.record(
                    Class::Recall, at, voice,
                    std::string(name_of(a.vol_cmd)) + " recalls " + hex2(a.vol_val) + " against " + hex2(b.vol_val));
                a.vol_val = b.vol_val;
            }
            // An effect found only in the extracted cell is accepted if it is song-wide or sets
            // the channel volume. Any other stays in place and makes the last test record a
            // change.
            if (a.effect_cmd == EffectCode::None && b.effect_cmd != EffectCode::None) {
                if (is_song_wide(b.effect_cmd, b.effect_val)) {
                    gate.record(
                        Class::CarriedCommand, at, voice,
                        std::string(name_of(b.effect_cmd)) + " " + hex2(b.effect_val) + " carried beside this cell");
                    a.effect_cmd = b.effect_cmd, a.effect_val = b.effect_val;
                } else if (b.effect_cmd == EffectCode::SetChannelVolume) {
                    gate.record(Class::RestoredFader, at, voice,
                                "the channel's fader restored at " + hex2(b.effect_val));
                    a.effect_cmd = b.effect_cmd, a.effect_val = b.effect_val;
                }
            }
            if (!(a == b)) gate.record(Class::Changed, at, voice, a.debug() + " against " + b.debug());
        });
    if (o.end != x.end)
        gate.record(Class::MovedEnd, o.end.value_or(o.start), voice,
                    "ends at " + debug_of(o.end) + " against " + debug_of(x.end));
}

}  // namespace

Gate replay_gate(const explode::ParsedSong& song, const merged_song::MergedSong& merged) {
    const auto format = song.rules.format;
    const auto channel_columns = ChannelTimeline::columns_in_order(song.channels.size());
    const auto channel = episodes(song.orders, song.patterns, channel_columns, format);
    std::vector<Episode> extracted;
    for (const auto& t : merged.tracks) {
        std::vector<std::size_t> columns;
        // Each lane's own column is read, so the lanes of a track need not be stored in column
        // order.
        for (const auto& l : t.lanes) columns.push_back(static_cast<std::size_t>(l.lane_column));
        auto e = episodes(t.orders, t.patterns, columns, format);
        std::move(e.begin(), e.end(), std::back_inserter(extracted));
    }
    // The groups point into `channel` and `extracted`, so neither may grow from here on. Since a
    // voice is start, instrument and note, a note that starts at another stamp never meets its
    // counterpart and shows up as one lost and one extra voice.
    std::map<Voice, std::pair<std::vector<const Episode*>, std::vector<const Episode*>>> groups;
    for (const auto& e : channel) groups[voice_of(e)].first.push_back(&e);
    for (const auto& e : extracted) groups[voice_of(e)].second.push_back(&e);
    Gate gate;
    // `voices` counts every episode of the channel reading, whereas `events` below counts only
    // those of episodes that found a partner.
    gate.voices = channel.size();
    for (const auto& [voice, sides] : groups) {
        const auto& [os, xs] = sides;
        const auto partner = pair_up(os, xs);
        std::vector<bool> used(xs.size(), false);
        for (std::size_t i = 0; i < os.size(); ++i) {
            if (!partner[i]) {
                gate.record(Class::LostVoice, os[i]->start, voice, "the extracted reading sounds no such voice");
                continue;
            }
            used[*partner[i]] = true;
            gate.events += os[i]->events.size();
            compare(gate, *os[i], *xs[*partner[i]], format);
        }
        // Whatever no channel episode claimed sounds only in the extracted reading, including
        // groups where the channel side is empty.
        for (std::size_t j = 0; j < xs.size(); ++j)
            if (!used[j])
                gate.record(Class::ExtraVoice, xs[j]->start, voice, "the channel reading sounds no such voice");
    }
    return gate;
}

}  // namespace vantel_dsp::formats::replay
