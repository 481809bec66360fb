/*
 * Plays keyed samples voice by voice into pairs of output lanes, and tells the display which slots
 * sounded and which map was last used. A note start goes through map_for and the configuration's
 * resolve to a slot, which the voice then renders frame by frame. Blocks gather into heard and
 * current_map, which service_view later takes and sends while set_watch keeps the display on.
 */
#include "vantel_dsp/modules/generator/keyzone_sampler.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp::modules::keyzone_sampler {

using sample::slot_table::KeyzoneConfig;
using sample::slot_table::MapId;

// With by_slot {5, 7}, a select of 1 gives map 7, a select of 2 is past the end and gives map 0,
// and no select input gives map 5.
MapId map_for(const sample::slot_table::NoteMapBank& bank, std::optional<float> select) noexcept {
    if (!select) return bank.by_slot.empty() ? MapId{0} : bank.by_slot[0];
    const auto index = sampler::rounded_index(static_cast<double>(*select));
    if (!index || *index >= bank.by_slot.size()) return 0;
    return bank.by_slot[*index];
}

// Starts with a default configuration, not a null pointer, because process_wide dereferences
// config untested; set_config must be given a non-null one too.
KeyzoneSampler::KeyzoneSampler() : config(std::make_shared<const KeyzoneConfig>()) {}

std::optional<std::uint64_t> KeyzoneSampler::process_wide(module::io::WideContext<6, 1>& ctx,
                                                          std::span<KeyzoneSamplerVoice> voices) {
    if (!ctx.outputs[0]) return std::nullopt;
    const std::size_t n = sampler::voices_in_block(voices.size(), ctx.lanes);
    const auto played = voices.first(n);
    const auto& gate = ctx.inputs[0];
    const auto& cv = ctx.inputs[1];
    const auto& retrigger = ctx.inputs[2];
    const auto& level = ctx.inputs[3];
    const auto& select = ctx.inputs[4];
    const auto& offset = ctx.inputs[5];
    const KeyzoneConfig& c = *config;
    // With no slots the block still counts as handled: it returns 0 live lanes, not nullopt, and
    // writes no samples.
    if (c.slots.empty()) {
        sampler::acknowledge_silent_notes(played, gate, retrigger, ctx.rows, hold_writer);
        count_live<KeyzoneSamplerVoice>(voices);
        return 0;
    }
    const SamplerMode mode = state.mode;
    const InterpMode interp = state.interp;
    const double engine_rate = static_cast<double>(sample_rate);
    float* out = ctx.outputs[0]->samples;
    const std::size_t stride = ctx.outputs[0]->stride;
    std::uint64_t block_heard = 0;
    module::io::VoiceMask played_any = 0;
    // The same of voices 64 to 127.
    module::io::VoiceMask played_high = 0;
    // The latest note start, in frame order then voice order, picks the map shown.
    std::optional<std::pair<std::size_t, std::size_t>> latest;
    std::optional<MapId> latest_map;
    // Voices only meet in the masks, so each runs its whole block in turn.
    for (std::size_t j = 0; j < n; ++j) {
        KeyzoneSamplerVoice& kv = played[j];
        SlotVoice& v = kv.voice;
        const auto g = sampler::voice_lane(gate, j, 0.0f);
        const auto p = sampler::voice_lane(cv, j, 0.0f);
        const auto r = sampler::voice_lane(retrigger, j, 0.0f);
        const auto vol = sampler::voice_lane(level, j, 1.0f);
        const auto ss = sampler::voice_lane(select, j, 0.0f);
        const auto o = sampler::voice_lane(offset, j, 0.0f);
        bool sounded = false;
        for (std::size_t f = 0; f < ctx.rows; ++f) {
            const float gv = g.at(f);
            const float pitch = p.at(f);
            if (sampler::note_starts(v, gv, r.at(f))) {
                const MapId map = map_for(c.bank, select ? std::optional<float>(ss.at(f)) : std::nullopt);
                // Voices run one after another, so a later voice may hold an earlier start. If
                // voice 0 starts at frame 40 and voice 1 at frame 10, voice 0's map stays; if both
                // start at frame 40, voice 1's wins.
                if (!latest || f > latest->first || (f == latest->first && j > latest->second)) {
                    latest = std::pair(f, j);
                    latest_map = map;
                }
                count_note(j);
                if (const auto zone = c.resolve(map, static_cast<double>(pitch))) {
                    const auto& slot = c.slots[zone->slot];
                    // Keeps the zone's offset relative to the starting pitch, so later pitch
                    // movement bends the note. With offset 0.25 and pitch 0.5 the shift is -0.25;
                    // when the pitch rises to 0.75 the voice plays at 0.5.
                    kv.shift = zone->offset - static_cast<double>(pitch);
                    forget_seen(j);
                    v.start(zone->slot, slot.gains(), sampler::start_position(o.at(f), (*zone->sample)->frames));
                }
            }
            release(v, j, mode, gv);
            // Left and right sit side by side: with a stride of 8, voice 3 at frame 2 writes
            // samples 22 and 23. They are zeroed first because the exits below skip the write.
            float* row = out + f * stride + 2 * j;
            row[0] = row[1] = 0.0f;
            // A voice keeps its slot number between blocks while set_config may swap in a shorter
            // table, so the number is checked on every frame.
            if (v.slot >= c.slots.size() || !c.slots[v.slot].playable()) continue;
            const auto& slot = c.slots[v.slot];
            const sample::data::SampleData& s = *slot.sample;
            const double rate = sampler::pitch_ratio(v, static_cast<double>(pitch) + kv.shift) *
                                (static_cast<double>(s.sample_rate) / engine_rate);
            const auto frame = v.render(s, rate, interp);
            // The muted test follows render, so a muted slot's voice is still rendered; only its
            // output and its heard bit are held back.
            if (!frame || slot.muted) continue;
            const float a = vol.at(f);
            row[0] = frame->first * a;
            row[1] = frame->second * a;
            // This bit is the slot's, for the display; the voice's own bits are set after the
            // loop.
            block_heard |= voice_hold::voice_bit(v.slot);
            sounded = true;
        }
        if (sounded) {
            played_any |= voice_hold::voice_bit(j);
            if (j >= 64) played_high |= voice_hold::voice_bit(j - 64);
        }
    }
    heard |= block_heard;
    report_notes();
    // A block without a note start leaves the shown map as it was.
    if (latest_map) current_map = *latest_map;
    count_live<KeyzoneSamplerVoice>(voices);
    ctx.output_sounding[0] = played_any;
    // Every row of every voice played is written, +0 where it sounds nothing.
    ctx.output_sounding_high = played_high;
    return 2 * n;
}

void KeyzoneSampler::service_view(std::uint64_t, std::uint32_t, ViewSink& sink) {
    // Taken before the Off test, so slots heard while nobody watches are dropped instead of
    // appearing later.
    const std::uint64_t taken = std::exchange(heard, 0);
    if (display == DisplayState::Off) return;
    if (display == DisplayState::Sent && current_map == sent_map && taken == sent_heard) return;
    display = DisplayState::Sent;
    // A true answer puts the display back to Pending, which gets the next call past the equality
    // test above; the sent values change only otherwise.
    if (sink.send_display_state(DisplayPayload{DisplayPayload::Keyzone{taken, current_map}})) {
        display = DisplayState::Pending;
        return;
    }
    sent_map = current_map;
    sent_heard = taken;
}

// Only a display that was Off becomes Pending, so a repeated watch request forces no second send.
void KeyzoneSampler::set_watch(bool unwatched) noexcept {
    if (unwatched)
        display = DisplayState::Off;
    else if (display == DisplayState::Off)
        display = DisplayState::Pending;
}

}  // namespace vantel_dsp::modules::keyzone_sampler

template class VANTEL_PACK_OF(vantel_dsp::modules::keyzone_sampler::KeyzoneSampler);
