/*
 * Turns the instruments of a merged track into sampler tables, then into modules and cords.
 * RowBuild::of groups sources whose envelopes and pan settings match and settles on one mixed row
 * or a split one. For a row, mixed_row_tables chooses a keyzone, machine or roller sampler, partly
 * from what walks over the track's cells reveal. add_row_sampler then places the chosen sampler
 * and wires it to a voice feed, and build_split_row repeats that for each group between one
 * dispatcher and one mixer. Instrument numbers index most tables directly, so those are sized one
 * above the highest number.
 */
#include "vantel_dsp/formats/row_build.hpp"

#include <algorithm>
#include <cmath>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel_dsp::formats::import {

using modules::Module;
using K = modules::ModuleDiscriminants;
using sample::slot_table::ChokeAction;
using sample::slot_table::ChokeGroupDef;
using sample::slot_table::ChokeGroupId;
using sample::slot_table::KeyzoneConfig;
using sample::slot_table::NoteEntry;
using sample::slot_table::NoteMap;
using sample::slot_table::NoteMapBank;
using sample::slot_table::SlotConfig;
using sample::slot_table::SlotTable;
using timeline::ChannelTimeline;
using timeline::Visit;
using timeline::VisitKind;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

// True when there is more than one slot or when some key plays a note other than its own. With one
// slot, key 60 playing note 60 needs no zones, but key 60 playing note 48 does. Keys without an
// entry are passed over.
bool Keymap::needs_zones() const noexcept {
    if (slots.size() > 1) return true;
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (keys[k] && keys[k]->note != k) return true;
    return false;
}

// Keys without an entry are left as the new map made them, so they gain no slot by accident.
NoteMap Keymap::note_map() const {
    NoteMap map;
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (keys[k]) map.keys[k] = NoteEntry{keys[k]->slot, keys[k]->note};
    return map;
}

// Puts the pan envelope into the form shared with volume envelopes, so both kinds fit the same
// bank type. Pan has no fadeout, hence the zero rate, and the disabled value 0 is the centre in
// the scale level_and_pan uses.
EnvelopeData PanEnvelope::data() const {
    EnvelopeData d;
    d.points = points;
    d.sustain_on = sustain_on;
    d.loop_on = loop_on;
    d.sustain_point = sustain_point;
    d.loop_start = loop_start;
    d.loop_end = loop_end;
    d.fadeout_per_tick = 0.0f;
    d.disabled_value = 0.0f;
    d.enabled = true;
    return d;
}

std::pair<float, float> level_and_pan(float left, float right) noexcept {
    // A NaN gain passes through unchanged; only real negatives are raised.
    if (left < 0.0f) left = 0.0f;
    if (right < 0.0f) right = 0.0f;
    // Two silent sides would divide zero by zero, so they get pan 0. For ordinary numbers the
    // second return divides by a right gain that is above the left one and therefore above zero.
    if (left >= right) return {left, left == 0.0f ? 0.0f : right / left - 1.0f};
    return {right, 1.0f - left / right};
}

namespace {

Slot slot_of(const OneSample& s) {
    Slot slot = Slot::make(s.name, s.sample);
    const auto [level, pan] = level_and_pan(s.left, s.right);
    slot.volume = level;
    slot.pan = pan;
    return slot;
}

// The column list is written into the caller's vector, replacing its contents. Each caller
// declares that vector before the timeline, so it outlives the timeline.
ChannelTimeline timeline_of(const merged_song::MergedTrack& track, std::vector<std::size_t>& columns) {
    columns = ChannelTimeline::columns_in_order(track.lanes.size());
    return ChannelTimeline(track.orders, track.patterns, columns, track.format);
}

// Must be called with a single-sample source; a keymap trips the assertion. mixed_row_tables
// guarantees this by sending any row with a keymap to the keyzone sampler first.
bool drum_shaped(const SlotSource& s) {
    const auto* one = std::get_if<OneSample>(&s.voice);
    VANTEL_ASSERT(one != nullptr,
                  "internal error: entered unreachable code: a keymapped instrument is never drum-shaped");
    if (!one->sample) return false;
    const auto& d = *one->sample;
    // Only an unlooped sample of 200 to 8000 frames qualifies, both ends included.
    return !d.loop && !d.sustain_loop && d.frames >= 200 && d.frames <= 8000;
}

// Rounds a pan to steps of 1/64 so that tiny float differences don't count: 0.5 and 0.505 both
// give 32.
std::int32_t pan_key(float default_pan) {
    const double v = std::round(static_cast<double>(default_pan) * 64.0);
    // NaN is the one value unequal to itself. It must be caught here because clamp would let it
    // through, and casting it to an integer is undefined; the clamp below protects the cast from
    // values out of range.
    if (!(v == v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -32768.0, 32767.0));
}

// Compares only lanes whose patterns use some instrument, so the pan of an unused lane can't spoil
// the match. A track with no such lane counts as agreeing.
bool same_lane_pans(const merged_song::MergedTrack& track) {
    std::optional<std::int32_t> first;
    for (std::size_t lane = 0; lane < track.lanes.size(); ++lane) {
        if (explode::collect_used_instruments(track.patterns, lane).empty()) continue;
        const std::int32_t key = pan_key(track.lanes[lane].default_pan);
        if (!first)
            first = key;
        else if (*first != key)
            return false;
    }
    return true;
}

// Every test has to pass before a row may become a machine. The checks on the sources come first,
// so the walks over the track run only when each source is drum shaped and has no envelope.
bool plays_like_drums(const std::vector<SlotSource>& sources, const merged_song::MergedTrack& track,
                      BareInstrument bare) {
    for (const auto& s : sources)
        if (!drum_shaped(s) || s.volume_envelope || s.pan_envelope) return false;
    if (pads_ever_double(track)) return false;
    if (!same_lane_pans(track)) return false;
    // Only these two modes turn an instrument change under a sounding note into a slot change. The
    // roller receives that setting from slot_change_for, whereas machine_of passes none on, so a
    // track that makes such changes is kept off the machine.
    if ((bare == BareInstrument::SwapsProTracker || bare == BareInstrument::SwapsScreamTracker) &&
        swaps_mid_note(track))
        return false;
    for (const auto& [instrument, notes] : struck_pitches(track)) {
        // Each struck instrument must put at least about 60% of its strikes on one note: 7 of 10
        // passes, 5 of 10 fails. An instrument that is never struck has no entry here and can't
        // fail the test.
        std::uint64_t all = 0, top = 0;
        for (const auto& [note, count] : notes) all += count, top = std::max<std::uint64_t>(top, count);
        if (all > 0 && static_cast<double>(top) < 0.6 * static_cast<double>(all)) return false;
    }
    return true;
}

// All instruments share one list of slots, while each has its own note map at the index of its
// number. Numbers below n that no source uses keep a default map.
RowSampler keyzone_of(const std::vector<SlotSource>& sources, std::size_t n) {
    KeyzoneConfig config;
    std::vector<NoteMap> maps(n);
    for (const auto& s : sources) {
        VANTEL_ASSERT(s.instrument < n, "an instrument lies within its tables");
        NoteMap& map = maps[s.instrument];
        if (const auto* one = std::get_if<OneSample>(&s.voice)) {
            const auto slot = static_cast<std::uint8_t>(config.slots.size());
            config.slots.push_back(slot_of(*one));
            // A single sample covers the whole keyboard, each key playing its own note from the
            // one slot just added.
            for (std::size_t k = 0; k < map.keys.size(); ++k)
                map.keys[k] = NoteEntry{slot, static_cast<std::uint8_t>(k)};
        } else {
            const auto& km = std::get<Keymap>(s.voice);
            // A keymap numbers its slots from zero, so they are shifted by the count already in
            // the shared list. With three slots present, its slot 1 becomes slot 4. The base must
            // be read before the insert.
            const auto base = static_cast<std::uint8_t>(config.slots.size());
            config.slots.insert(config.slots.end(), km.slots.begin(), km.slots.end());
            for (std::size_t k = 0; k < map.keys.size(); ++k) {
                if (km.keys[k])
                    map.keys[k] = NoteEntry{static_cast<std::uint8_t>(km.keys[k]->slot + base), km.keys[k]->note};
                else
                    map.keys[k].reset();
            }
        }
    }
    config.bank = NoteMapBank::from_slots(maps);
    return RowSamplers::Keyzone{std::make_shared<const KeyzoneConfig>(std::move(config))};
}

// Expects single-sample sources only. Pads are compact rather than indexed by instrument: slot i
// plays the instrument in pads[i], so both lists must be filled in the same pass. Instruments 7
// and 3 become pad 0 for 3 and pad 1 for 7.
RowSampler machine_of(const std::vector<SlotSource>& sources, const merged_song::MergedTrack& track) {
    std::vector<const SlotSource*> sorted;
    for (const auto& s : sources) sorted.push_back(&s);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SlotSource* a, const SlotSource* b) { return a->instrument < b->instrument; });
    SlotTable table;
    RowSamplers::Machine machine;
    const bool one_lane = track.lanes.size() == 1;
    // With one lane, every slot joins a single cutting choke group, so one pad ends another as
    // notes on a single channel do. With several lanes the pads stay independent. ChokeGroupId 0
    // below refers to this first entry.
    if (one_lane) table.groups.push_back(ChokeGroupDef{"channel", ChokeAction{ChokeAction::Cut{}}});
    for (const SlotSource* s : sorted) {
        Slot slot = slot_of(std::get<OneSample>(s->voice));
        if (one_lane) slot.choke = ChokeGroupId{0};
        table.slots.push_back(std::move(slot));
        machine.pads.push_back(s->instrument);
    }
    machine.table = std::make_shared<const SlotTable>(std::move(table));
    return machine;
}

// Only the two swapping modes act before the next note; the other two share the fallback after the
// switch.
SlotChange slot_change_for(BareInstrument bare) {
    switch (bare) {
        case BareInstrument::SwapsProTracker: return SlotChange::AtLoopEnd;
        case BareInstrument::SwapsScreamTracker: return SlotChange::Continues;
        case BareInstrument::Ignored:
        case BareInstrument::Retriggers: break;
    }
    return SlotChange::NextNote;
}

RowSampler roller_of(const std::vector<SlotSource>& sources, std::size_t n, BareInstrument bare) {
    SlotTable table;
    // The slot index is the instrument number, so gaps are filled with slots that hold no sample.
    // Instruments 1 and 4 give n = 5, with slots 0, 2 and 3 empty.
    table.slots.assign(n, Slot::make({}, nullptr));
    for (const auto& s : sources) {
        const auto* one = std::get_if<OneSample>(&s.voice);
        VANTEL_ASSERT(
            one != nullptr,
            "internal error: entered unreachable code: a keymapped instrument does not belong in a flat table");
        VANTEL_ASSERT(s.instrument < n, "an instrument lies within its tables");
        table.slots[s.instrument] = slot_of(*one);
    }
    return RowSamplers::Roller{std::make_shared<const SlotTable>(std::move(table)), slot_change_for(bare)};
}

}  // namespace

// These read only the sounding instruments and the cells that hold something, so they walk the
// held cells alone.
bool pads_ever_double(const merged_song::MergedTrack& track) {
    // Reports whether some instrument ever sounds on two lanes at once. One pad per instrument
    // can't stand in for that, so plays_like_drums rejects such a track.
    std::vector<std::size_t> columns;
    ChannelTimeline t = timeline_of(track, columns);
    bool doubled = false;
    // Zero between rows: a row counts its sounding instruments up and back down.
    std::array<std::uint8_t, 256> count{};
    t.walk_held([&](std::span<const Visit>, std::span<const std::optional<std::uint8_t>> sounding) {
        // Once a double is found the rest of the walk does nothing. This also makes it harmless
        // that the counts are no longer needed.
        if (doubled) return;
        // With instrument 3 sounding on two lanes, its count reaches 2 on the second and sets the
        // flag.
        for (const auto& s : sounding)
            if (s && ++count[*s] > 1) doubled = true;
        // Clears just the entries this row touched. Without it, an instrument held over two rows
        // would be counted twice and look doubled.
        for (const auto& s : sounding)
            if (s) count[*s] = 0;
    });
    return doubled;
}

// Finds a cell that strikes nothing but names an instrument other than the one sounding on its
// lane. While 2 sounds, a bare 5 is a swap and a bare 2 isn't; instrument 0 means the cell names
// none, and a silent lane has nothing to swap.
bool swaps_mid_note(const merged_song::MergedTrack& track) {
    std::vector<std::size_t> columns;
    ChannelTimeline t = timeline_of(track, columns);
    bool swapped = false;
    t.walk_held([&](std::span<const Visit> visits, std::span<const std::optional<std::uint8_t>>) {
        for (const Visit& v : visits)
            if (v.kind == VisitKind::Idle && v.event.instrument != 0 && v.sounding && *v.sounding != v.event.instrument)
                swapped = true;
    });
    return swapped;
}

// Counts strikes per instrument and then per note. The key is the visit's instrument, not the one
// written in the cell's event, and visits of other kinds add nothing.
std::map<std::uint8_t, std::map<std::uint8_t, std::uint32_t>> struck_pitches(const merged_song::MergedTrack& track) {
    std::vector<std::size_t> columns;
    ChannelTimeline t = timeline_of(track, columns);
    std::map<std::uint8_t, std::map<std::uint8_t, std::uint32_t>> out;
    t.walk_held([&](std::span<const Visit> visits, std::span<const std::optional<std::uint8_t>>) {
        for (const Visit& v : visits)
            if (v.kind == VisitKind::Strike) ++out[v.instrument][v.event.note];
    });
    return out;
}

MixedRow mixed_row_tables(const std::vector<SlotSource>& sources, const merged_song::MergedTrack& track,
                          BareInstrument bare, bool in_split_row) {
    // One above the highest instrument number, so every source can index its tables; the sum is
    // done in size_t so that instrument 255 gives 256 rather than wrapping. Without sources it
    // stays 0.
    std::size_t n = 0;
    for (const auto& s : sources) n = std::max<std::size_t>(n, std::size_t{s.instrument} + 1);

    MixedRow row;
    EnvelopeData held;
    // Instruments without an envelope still need an entry, because the banks are indexed by
    // number. Their disabled value is 1 for volume and 0, the centre, for pan, which is why the
    // field is changed before the second table is filled.
    held.disabled_value = 1.0f;
    std::vector<EnvelopeData> volumes(n, held);
    held.disabled_value = 0.0f;
    std::vector<EnvelopeData> pans(n, held);
    bool any_volume = false, any_pan = false;
    for (const auto& s : sources) {
        if (s.volume_envelope) volumes[s.instrument] = *s.volume_envelope, any_volume = true;
        if (s.pan_envelope) pans[s.instrument] = s.pan_envelope->data(), any_pan = true;
    }
    // A bank is made only if at least one source has such an envelope. Otherwise it stays empty,
    // and EnvelopeStyle::chain then yields no envelope.
    if (any_volume) row.volume_bank = EnvelopeBank::from_slots(std::move(volumes));
    if (any_pan) row.pan_bank = EnvelopeBank::from_slots(std::move(pans));

    // The order of the choice matters: one keymap sends the whole row to the keyzone sampler, and
    // the other two builders accept single samples only. The machine also needs two or more
    // sources and a row that isn't split; the roller takes whatever is left.
    const bool keymapped = std::any_of(sources.begin(), sources.end(),
                                       [](const SlotSource& s) { return std::holds_alternative<Keymap>(s.voice); });
    if (keymapped)
        row.sampler = keyzone_of(sources, n);
    else if (!in_split_row && sources.size() >= 2 && plays_like_drums(sources, track, bare))
        row.sampler = machine_of(sources, track);
    else
        row.sampler = roller_of(sources, n, bare);

    // Swing and pitch pan are single settings for the whole row, so they are kept only when every
    // source agrees. Swings of 8 and 8 keep 8; 8 and none keep nothing. The emptiness check
    // protects front().
    if (!sources.empty()) {
        const auto swing = sources.front().pan_swing;
        if (swing &&
            std::all_of(sources.begin(), sources.end(), [&](const SlotSource& s) { return s.pan_swing == swing; }))
            row.pan_swing = swing;
        const auto& pp = sources.front().pitch_pan;
        auto same = [&](const SlotSource& s) {
            return s.pitch_pan && s.pitch_pan->quarter == pp->quarter && s.pitch_pan->separation == pp->separation &&
                   s.pitch_pan->centre == pp->centre;
        };
        // pp is tested first because the comparison dereferences it without checking.
        if (pp && std::all_of(sources.begin(), sources.end(), same)) row.pitch_pan = pp;
    }
    return row;
}

namespace {

// What the shared stages of a chain realise of an instrument.
struct ChainKey {
    std::optional<EnvelopeData> volume;
    std::optional<PanEnvelope> pan;
    std::optional<std::uint8_t> swing;
    std::optional<PitchPan> pitch;

    // Two sources may share a chain only if all four settings match. For pitch pan, both absent
    // counts as equal and one absent doesn't; when both are present, the three fields are compared
    // one by one.
    bool operator==(const ChainKey& o) const {
        auto same_pitch = [](const std::optional<PitchPan>& a, const std::optional<PitchPan>& b) {
            if (a.has_value() != b.has_value()) return false;
            return !a || (a->quarter == b->quarter && a->separation == b->separation && a->centre == b->centre);
        };
        return volume == o.volume && pan == o.pan && swing == o.swing && same_pitch(pitch, o.pitch);
    }
};

}  // namespace

// Groups appear in the order their settings are first met. If instruments 1 and 3 have equal
// settings and 2 differs, the result is {1, 3} and {2}.
RowBuild RowBuild::of(std::vector<SlotSource> sources, const merged_song::MergedTrack& track, BareInstrument bare) {
    std::vector<ChainKey> keys;
    std::vector<std::vector<std::uint8_t>> groups;
    for (const auto& s : sources) {
        const ChainKey key{s.volume_envelope, s.pan_envelope, s.pan_swing, s.pitch_pan};
        const auto at = std::find(keys.begin(), keys.end(), key);
        if (at != keys.end())
            groups[static_cast<std::size_t>(at - keys.begin())].push_back(s.instrument);
        else
            keys.push_back(key), groups.push_back({s.instrument});
    }
    // A single group needs no split, and more than the dispatcher's limit can't be split, so both
    // become a mixed row. In the second case the banks still hold envelopes per instrument, but
    // swing or pitch pan that differs between sources is dropped by mixed_row_tables.
    if (groups.size() >= 2 && groups.size() <= modules::dispatcher::kMaxGroups) {
        Split split;
        split.groups.resize(groups.size());
        for (auto& s : sources) {
            std::size_t g = 0;
            while (g < groups.size() && std::find(groups[g].begin(), groups[g].end(), s.instrument) == groups[g].end())
                ++g;
            VANTEL_ASSERT(g < groups.size(), "the groups were cut from these very sources");
            // Moves the source out, which is why its instrument is looked up first. The sources
            // are spent after this loop, and the split returns without reading them again.
            split.groups[g].push_back(std::move(s));
        }
        return RowBuild{std::move(split)};
    }
    return RowBuild{Mixed{mixed_row_tables(sources, track, bare, false)}};
}

// Places one sampler and returns its id, its output port and whether it is a machine. Each kind
// numbers its inputs differently, so the wiring can't be shared between branches. The table is set
// before the module is moved into the lists, and the same shared table is recorded in slot_configs
// under the same id.
RowSamplerPlaced add_row_sampler(const RowSampler& sampler, VoiceFeed& feed, GridPos at, PatchLists& lists,
                                 SlotConfigs& slot_configs) {
    const ModuleId s = lists.ids.take();
    if (const auto* roller = std::get_if<RowSamplers::Roller>(&sampler)) {
        Module m = Module::create(K::Roller, s);
        m.as<modules::RollerPack>()->processor().set_table(roller->table);
        // Hands the roller the slot change picked by slot_change_for, as the enumerator's number;
        // renumbering that enum would change what is sent.
        m.set_param(ParamId{2}, ParamValue(ParamValue::U8{static_cast<std::uint8_t>(roller->slot_change)}));
        lists.add(std::move(m), at, PortFlow::Reversed);
        feed.note(lists, SeqOut::G, input_of(s, 0));
        feed.note(lists, SeqOut::CV, input_of(s, 1));
        feed.link(SeqOut::INS, input_of(s, 2));
        feed.link(SeqOut::RT, input_of(s, 3));
        feed.link(SeqOut::SO, input_of(s, 4));
        slot_configs.emplace_back(s, SlotConfig{SlotConfig::Flat{roller->table}});
        return {s, 0, false};
    }
    if (const auto* machine = std::get_if<RowSamplers::Machine>(&sampler)) {
        Module m = Module::create(K::Machine, s);
        m.as<modules::MachinePack>()->processor().set_table(machine->table);
        lists.add(std::move(m), at, PortFlow::Reversed);
        feed.note(lists, SeqOut::G, input_of(s, 0));
        feed.note(lists, SeqOut::CV, input_of(s, 1));
        // The machine takes V where the roller takes INS.
        feed.note(lists, SeqOut::V, input_of(s, 2));
        feed.link(SeqOut::RT, input_of(s, 3));
        feed.link(SeqOut::SO, input_of(s, 4));
        slot_configs.emplace_back(s, SlotConfig{SlotConfig::Flat{machine->table}});
        return {s, 0, true};
    }
    const auto& keyzone = std::get<RowSamplers::Keyzone>(sampler);
    Module m = Module::create(K::KeyzoneSampler, s);
    m.as<modules::KeyzoneSamplerPack>()->processor().set_config(keyzone.config);
    lists.add(std::move(m), at, PortFlow::Reversed);
    feed.note(lists, SeqOut::G, input_of(s, 0));
    feed.note(lists, SeqOut::CV, input_of(s, 1));
    // With exactly one note map there is nothing to choose between, so the instrument cord is left
    // out. An empty bank still gets the cord.
    if (keyzone.config->bank.maps.size() != 1) feed.link(SeqOut::INS, input_of(s, 4));
    feed.link(SeqOut::RT, input_of(s, 2));
    feed.link(SeqOut::SO, input_of(s, 5));
    slot_configs.emplace_back(s, SlotConfig{SlotConfig::Keyzone{keyzone.config}});
    return {s, 0, false};
}

std::optional<ChainEnvelope> EnvelopeStyle::chain(const std::optional<EnvelopeBank>& bank) const {
    if (!bank) return std::nullopt;
    return ChainEnvelope{*bank, walk, fade_start};
}

// Expects cells already laid out with a demux, a collector and at least one chain per group. Group
// index g ties together the dispatcher's group, the feed taken from it, the chain's cells and the
// mixer input, so these must keep the same order.
ModuleId build_split_row(const std::vector<std::vector<SlotSource>>& groups, const merged_song::MergedTrack& track,
                         BareInstrument bare, bool fasttracker_ramp, EnvelopeStyle style, const RowCells& cells,
                         VoiceFeed& feed, PatchLists& lists, SlotConfigs& slot_configs,
                         std::vector<TickReader>& tick_readers, VoiceHoldLinks& voice_hold_links) {
    VANTEL_ASSERT(cells.demux.has_value(), "a split row is laid out with a demux");
    VANTEL_ASSERT(cells.collector.has_value(), "a split row is laid out with a collector");
    VANTEL_ASSERT(cells.chains.size() >= groups.size(), "a split row has a chain per group");

    const ModuleId d = lists.ids.take();
    Module dispatcher = Module::create(K::Dispatcher, d);
    {
        // The dispatcher gets the instrument numbers of each group, listed in the same order as
        // the chains built below.
        std::vector<std::vector<std::uint8_t>> instruments(groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (const auto& s : groups[g]) instruments[g].push_back(s.instrument);
        dispatcher.as<modules::DispatcherPack>()->state().set_groups(instruments);
    }
    lists.add(std::move(dispatcher), *cells.demux);
    feed.note(lists, SeqOut::CV, input_of(d, 0));
    feed.note(lists, SeqOut::G, input_of(d, 1));
    feed.note(lists, SeqOut::V, input_of(d, 2));
    feed.link(SeqOut::INS, input_of(d, 3));

    const ModuleId mixer = lists.add(K::Mixer, *cells.collector);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // Passing true rules out the machine, whose tests look at the whole track rather than this
        // group's share. Sources in a group from RowBuild::of have equal swing and pitch pan, so
        // both survive here.
        const MixedRow tables = mixed_row_tables(groups[g], track, bare, true);
        // This chain listens to output g of the dispatcher instead of the row's own feed, but
        // keeps the same bus.
        VoiceFeed chain_feed{feed.bus, std::pair{d, static_cast<std::uint8_t>(g)}};
        const ChainCells& chain = cells.chains[g];
        const ChainContext ctx{lists, chain_feed, chain, tick_readers};
        const RowSamplerPlaced player = add_row_sampler(tables.sampler, chain_feed, chain.sampler, lists, slot_configs);
        // The chain runs sampler, gain, pan: the sampler's output is the starting point given to
        // the gain stage, and pan is placed after it.
        OutputAddr end = output_of(player.sampler, player.output);
        add_row_gain(player.machine, fasttracker_ramp, 1.0f, style.chain(tables.volume_bank), player.sampler, end, ctx,
                     voice_hold_links);
        const ModuleId pan =
            place_track_pan(style.chain(tables.pan_bank), tables.pan_swing, tables.pitch_pan, end, ctx);
        // Each chain ends in its own mixer input, and the mixer's id is what the caller gets to
        // carry the whole row onward.
        lists.cord(pan, 0, mixer, g);
    }
    return mixer;
}

}  // namespace vantel_dsp::formats::import
