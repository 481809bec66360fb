// The tracker's voice pool: each lane's notes go out on voice slots, released notes ring on
// their slots, and a slot comes back once the samplers have reported it and then gone quiet.
#include <algorithm>
#include <bit>
#include <numeric>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/data/tracker_sequencer.hpp"

namespace vantel_dsp::modules::tracker_sequencer {

// Starts every slot afresh and puts the queue in slot order. held and glides are resized, not
// reassigned, so entries of slots that remain keep their values. The lane bit sets round up to
// whole 64-bit words: 64 slots take one word, 65 take two.
void VoicePool::resize(std::size_t count) {
    slots.assign(count, VoiceSlot{});
    queue.resize(count);
    std::iota(queue.begin(), queue.end(), std::uint32_t{0});
    held.resize(count, Values{});
    glides.resize(count, std::array<Glide, 2>{});
    settled_at.fill(nullptr);
    settled_rows = 0;
    for (auto& words : standing_lanes) words.assign((count + 63) / 64, 0);
    for (auto& words : gliding_lanes) words.assign((count + 63) / 64, 0);
    standing_live.fill(0);
    varied_live = 0;
    moving_live = 0;
}

// Moves one slot to the end and keeps the order of the rest: {3, 0, 2, 1} with slot 0 becomes {3,
// 2, 1, 0}. The front is therefore the least recently moved slot, which trigger_voice relies on
// when it steals.
void VoicePool::to_back(std::uint32_t slot) {
    const auto at = std::find(queue.begin(), queue.end(), slot);
    if (at == queue.end()) vantel_core::fatal("every lane stands in the queue exactly once");
    std::rotate(at, at + 1, queue.end());
}

bool TrackerSequencer::voice_lanes() const noexcept {
    return std::holds_alternative<song_data::LaneMeanings::Voice>(song->lane_meaning);
}

// The bits in returned_mask refer to the slots just reset, so they are cleared along with them.
void TrackerSequencer::resize_voices() {
    pool.resize(static_cast<std::size_t>(voices()));
    lanes_moved();
    returned_mask = 0;
}

// The lane's own record can be stale: when another lane takes the slot, only the slot's owner
// changes. Both sides must agree, and the index is checked first because the pool may have shrunk.
bool TrackerSequencer::owns_voice(std::size_t lane) const noexcept {
    const LaneState& l = lanes[lane];
    if (!l.has_voice || l.voice >= pool.slots.size()) return false;
    const VoiceSlot& s = pool.slots[l.voice];
    return s.owner == lane && s.state == SlotState::Playing;
}

// Overwrites whatever the slot held without telling its former lane, so callers choose a slot that
// may be lost. The new-note action is stored now because retire_voice needs the one belonging to
// the note that is ending, not to the one replacing it.
void TrackerSequencer::take_slot(std::size_t lane, std::uint32_t slot, std::uint8_t note, std::uint8_t instrument) {
    LaneState& l = lanes[lane];
    l.voice_nna = instruments.nna(instrument);
    VoiceSlot& s = pool.slots[slot];
    s.owner = lane;
    s.state = SlotState::Playing;
    s.note = note;
    s.instrument = instrument;
    pool.to_back(slot);
    // Forgets reports made for the slot's previous note; otherwise pre_block could take the slot
    // for finished before a sampler has reported the new one.
    hold_reader.seen &= ~voice_hold::voice_bit(slot);
    l.has_voice = true;
    l.voice = slot;
}

namespace {

ReleaseKind kind_of(formats::types::DuplicateAction a) noexcept {
    using A = formats::types::DuplicateAction;
    switch (a) {
        case A::Cut: return ReleaseKind::Cut;
        case A::NoteOff: return ReleaseKind::NoteOff;
        case A::NoteFade: return ReleaseKind::Fade;
    }
    return ReleaseKind::Cut;
}

// The Sample rule compares what the two notes map to: with column[60] == column[61], note 61
// duplicates note 60. Notes past the end of the column never match.
bool duplicates(const DuplicateRule& rule, std::uint8_t old_note, std::uint8_t new_note) noexcept {
    using formats::types::DuplicateMatch;
    if (std::holds_alternative<DuplicateMatch::Instrument>(rule.check)) return true;
    if (std::holds_alternative<DuplicateMatch::Note>(rule.check)) return old_note == new_note;
    const auto& column = std::get<DuplicateMatch::Sample>(rule.check).column;
    return old_note < column.size() && new_note < column.size() && column[old_note] == column[new_note];
}

}  // namespace

void TrackerSequencer::trigger_voice(std::size_t lane, std::uint8_t note, std::uint8_t instrument) {
    lanes_moved();
    LaneState& l = lanes[lane];
    const std::size_t n = pool.slots.size();
    // With pads, the instrument alone fixes the slot: there is no search and no duplicate check,
    // and a sounding note there is replaced. An instrument without a pad inside the pool leaves
    // the lane without a voice.
    if (const auto* pads = std::get_if<song_data::LaneMeanings::Instrument>(&song->lane_meaning)) {
        const auto& first = pads->pads.first_pad;
        if (instrument < first.size() && first[instrument] && *first[instrument] < n) {
            take_slot(lane, static_cast<std::uint32_t>(*first[instrument]), note, instrument);
        } else {
            l.has_voice = false;
        }
        return;
    }
    // Runs before the slot search because a duplicate turned into a Cut becomes usable for this
    // very note. Only Released slots are looked at, so the lane's previous note takes part only if
    // it was retired beforehand.
    if (const DuplicateRule* rule = instruments.duplicate(instrument)) {
        for (VoiceSlot& s : pool.slots)
            if (s.state == SlotState::Released && s.owner == lane && s.instrument == instrument &&
                duplicates(*rule, s.note, note))
                s.release = kind_of(rule->action);
    }
    // Each lane has two home slots, and slots from pair upwards are shared. Lane 3 owns 6 and 7:
    // if its last note used 6 it prefers 7, and 7 ^ 1 gives 6 as the fallback. Alternating lets
    // the old note end on its own slot.
    const std::size_t pair = 2 * static_cast<std::size_t>(lanes.size());
    const std::size_t preferred = (l.has_voice && l.voice == 2 * lane) ? 2 * lane + 1 : 2 * lane;
    const std::size_t other = preferred ^ 1u;
    const auto usable = [&](std::size_t s) {
        if (s >= n) return false;
        const VoiceSlot& v = pool.slots[s];
        return v.state == SlotState::Free || v.state == SlotState::Returned ||
               (v.state == SlotState::Released && v.release == ReleaseKind::Cut);
    };
    // A Free slot below pair is another lane's home and stays reserved for it.
    const auto pool_slot = [&](std::size_t s) { return pool.slots[s].state == SlotState::Free && s >= pair; };
    if (usable(preferred)) return take_slot(lane, static_cast<std::uint32_t>(preferred), note, instrument);
    if (usable(other)) return take_slot(lane, static_cast<std::uint32_t>(other), note, instrument);
    for (std::size_t s = 0; s < n; ++s)
        if (pool.slots[s].state == SlotState::Returned || pool_slot(s))
            return take_slot(lane, static_cast<std::uint32_t>(s), note, instrument);
    // Nothing quiet is left: the least recently assigned slot that may still sound is stolen.
    for (const std::uint32_t s : pool.queue) {
        const SlotState st = pool.slots[s].state;
        if (st == SlotState::Released || st == SlotState::Returned || pool_slot(s))
            return take_slot(lane, s, note, instrument);
    }
    // Reached when the slots left are Playing or reserved homes; neither is stolen, so the note
    // goes unheard.
    l.has_voice = false;
}

// Must run before the lane takes its next note, since it reads the lane's current slot, gate and
// levels. A lane that no longer owns its slot is left alone, so a second call does nothing.
void TrackerSequencer::retire_voice(std::size_t lane, bool cut) {
    if (!owns_voice(lane)) return;
    lanes_moved();
    const LaneState& l = lanes[lane];
    VoiceSlot& s = pool.slots[l.voice];
    if (!voice_lanes()) {
        s.release = l.gate ? ReleaseKind::Held : ReleaseKind::NoteOff;
    } else if (song->extra_voices != 0 && hold_reader.coupled) {
        // An explicit cut overrides the stored action. Without extra voices or a coupled sampler
        // the branch below cuts anyway.
        switch (cut ? NewNoteAction::Cut : l.voice_nna) {
            case NewNoteAction::Cut: s.release = ReleaseKind::Cut; break;
            case NewNoteAction::Continue: s.release = l.gate ? ReleaseKind::Held : ReleaseKind::NoteOff; break;
            case NewNoteAction::NoteOff: s.release = ReleaseKind::NoteOff; break;
            case NewNoteAction::NoteFade: s.release = ReleaseKind::Fade; break;
        }
    } else {
        s.release = ReleaseKind::Cut;
    }
    // The slot keeps its own copy of pitch, volume and pan, because the lane's fields move on with
    // the next note. A finetune of 48 adds 0.5 here.
    s.frozen_pitch = static_cast<float>(l.finetune) / 96.0f + l.vibrato_offset + l.output_pitch;
    // Sample players that ignore a falling gate (an IT song without instruments) hear a cut only
    // through the level.
    s.frozen_volume =
        s.release == ReleaseKind::Cut && instruments.plays_past_key_off(song->format) ? 0.0f : lane_volume(l);
    s.frozen_pan = std::clamp(l.pan + l.panbrello_offset, -1.0f, 1.0f);
    s.state = SlotState::Released;
}

void TrackerSequencer::pre_block(std::span<module::processor::NoLaneState>) {
    hold_reader.begin_block();
    if (!voice_lanes()) return;
    if (hold_reader.coupled) {
        // A released slot comes back once the samplers have reported it and stopped; slots past
        // the cell's 64 bits wait. Only the bits of that mask are looked at, in slot order.
        std::uint64_t quiet = hold_reader.seen & ~hold_reader.current;
        // Drops bits that name no slot: with 10 slots only bits 0 to 9 remain. From 64 slots on,
        // every bit names one.
        if (pool.slots.size() < 64) quiet &= voice_hold::voice_bit(pool.slots.size()) - 1;
        // quiet & (quiet - 1) clears the lowest set bit, so 0b10100 visits slot 2, then slot 4.
        for (; quiet != 0; quiet &= quiet - 1) {
            const auto s = static_cast<std::size_t>(std::countr_zero(quiet));
            VoiceSlot& v = pool.slots[s];
            // A Playing slot stays with its lane even when its sampler has fallen silent.
            if (v.state != SlotState::Released) continue;
            v.state = SlotState::Returned;
            pool.to_back(static_cast<std::uint32_t>(s));
            returned_mask |= voice_hold::voice_bit(s);
            lanes_moved();
        }
        return;
    }
    // Nothing coupled: every released slot comes back.
    for (std::size_t s = 0; s < pool.slots.size(); ++s) {
        VoiceSlot& v = pool.slots[s];
        if (v.state != SlotState::Released) continue;
        v.state = SlotState::Returned;
        pool.to_back(static_cast<std::uint32_t>(s));
        returned_mask |= voice_hold::voice_bit(s);
        lanes_moved();
    }
}

// Returns a count reaching past the highest slot that matters, not the number of sounding notes.
// With 4 lanes the base is 8; a sounding slot 11 raises it to 12, and a returned slot 13 to 14.
std::uint64_t TrackerSequencer::live_voices(const stream::StreamShape& shape) const {
    if (!voice_lanes()) return shape.voices;
    // The scan result is cached, so a change of slot states has to clear the current flag or the
    // count goes stale.
    if (!sounding_top.current) {
        std::uint64_t top = 0;
        for (std::size_t s = pool.slots.size(); s > 0; --s) {
            const SlotState st = pool.slots[s - 1].state;
            if (st == SlotState::Playing || st == SlotState::Released) {
                top = s;
                break;
            }
        }
        sounding_top = SoundingTop{true, top};
    }
    std::uint64_t live = std::max<std::uint64_t>(2 * static_cast<std::uint64_t>(lanes.size()), sounding_top.top);
    if (returned_mask != 0)
        live = std::max<std::uint64_t>(live, 64 - static_cast<std::uint64_t>(std::countl_zero(returned_mask)));
    return live;
}

}  // namespace vantel_dsp::modules::tracker_sequencer
