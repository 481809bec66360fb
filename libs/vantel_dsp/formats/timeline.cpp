/*
 * Holds the parameter memory of a tracker channel and the set-up of the walk that carries it from
 * row to row. For each cell the walk copies the column's memory into the visit and then applies
 * the cell to it, so a visit shows the state before its own cell. keep stores non-zero parameters,
 * filled puts them back where a cell has zero, and the two must agree on which cells and slots
 * take part.
 */
#include "vantel_dsp/formats/timeline.hpp"

namespace vantel_dsp::formats::timeline {

void EffectMemory::keep(const NoteEvent& e, TrackerFormat format) noexcept {
    // A delayed cell stores nothing, not even from its volume column. filled skips the same cells,
    // so they neither write nor read the memory.
    if (is_note_delay(e)) return;
    if (const std::uint8_t v = e.vol_val; v != 0) {
        switch (e.vol_cmd) {
            // Volume column and effect column share these slots, so a tone portamento given in one
            // is recalled by the other. The speed kept here comes back only through the vibrato
            // effects, as filled has no volume-column case for it.
            case VolCmd::VibratoSpeed: vibrato_speed = v; break;
            case VolCmd::VibratoDepth: vibrato_depth = v; break;
            case VolCmd::TonePorta: tone_porta = v; break;
            case VolCmd::PitchSlideDown: porta_down = v; break;
            case VolCmd::PitchSlideUp: porta_up = v; break;
            default: break;
        }
    }
    const std::uint8_t p = e.effect_val;
    const std::uint8_t hi = p >> 4, lo = p & 15;
    const bool s3m_or_it = format == TrackerFormat::S3M || format == TrackerFormat::IT;
    switch (e.effect_cmd) {
        // A parameter of 0xE1 is therefore stored for MOD and XM but leaves the slot alone for S3M
        // and IT.
        case EffectCode::PortaUp:
        case EffectCode::PortaDown:
            // S3M and IT keep their fine and extra-fine forms out of the memory.
            if (p != 0 && (!s3m_or_it || p <= 0xDF)) (e.effect_cmd == EffectCode::PortaUp ? porta_up : porta_down) = p;
            break;
        case EffectCode::TonePorta:
            if (p != 0) tone_porta = p;
            break;
        case EffectCode::SampleOffset:
            if (p != 0) sample_offset = p;
            break;
        case EffectCode::Tremor:
            if (p != 0) tremor = p;
            break;
        case EffectCode::RetrigVolSlide:
            if (p != 0) retrig = p;
            break;
        case EffectCode::Vibrato:
        case EffectCode::FineVibrato:
            // Each nibble is remembered by itself: 0x40 followed by 0x03 leaves speed 4 and depth
            // 3.
            if (hi != 0) vibrato_speed = hi;
            if (lo != 0) vibrato_depth = lo;
            break;
        case EffectCode::Tremolo:
            if (hi != 0) tremolo_speed = hi;
            if (lo != 0) tremolo_depth = lo;
            break;
        case EffectCode::VolumeSlide:
        case EffectCode::TonePortaVolSlide:
        case EffectCode::VibratoVolSlide: {
            // IT keeps a slide that is neither plain nor fine out of the memory.
            const bool neither = hi >= 1 && hi <= 14 && lo >= 1 && lo <= 14;
            // Under IT 0x25 is dropped, while 0x20 and 0xF2 are kept; the other formats store all
            // three.
            if (p != 0 && !(format == TrackerFormat::IT && neither)) volume_slide = p;
            break;
        }
        default: break;
    }
}

// Starts from the cell's own values and replaces only zeros. It reads the memory without changing
// it, so the caller decides which moment of the channel it asks about.
EffectMemory::Recalled EffectMemory::filled(const NoteEvent& e, TrackerFormat format) const noexcept {
    Recalled r{e.vol_val, e.effect_val};
    if (is_note_delay(e)) return r;
    if (r.vol_val == 0) {
        switch (e.vol_cmd) {
            case VolCmd::VibratoDepth: r.vol_val = vibrato_depth; break;
            case VolCmd::TonePorta: r.vol_val = tone_porta; break;
            case VolCmd::PitchSlideDown: r.vol_val = porta_down; break;
            case VolCmd::PitchSlideUp: r.vol_val = porta_up; break;
            default: break;
        }
    }
    std::uint8_t& p = r.effect_val;
    // Fills the two halves separately: with speed 4 and depth 3 in memory, 0x05 becomes 0x45 and
    // 0x00 becomes 0x43. Volume-column values are stored whole, so both halves are cut to four
    // bits here, or a large depth would spill into the speed.
    auto nibbles = [&p](std::uint8_t speed, std::uint8_t depth) {
        if ((p >> 4) == 0) p = static_cast<std::uint8_t>((speed << 4) | (p & 15));
        if ((p & 15) == 0) p = static_cast<std::uint8_t>((p & 0xF0) | (depth & 15));
    };
    switch (e.effect_cmd) {
        case EffectCode::PortaUp:
            if (p == 0) p = porta_up;
            break;
        case EffectCode::PortaDown:
            if (p == 0) p = porta_down;
            break;
        case EffectCode::TonePorta:
            if (p == 0) p = tone_porta;
            break;
        case EffectCode::SampleOffset:
            if (p == 0) p = sample_offset;
            break;
        case EffectCode::Tremor:
            if (p == 0) p = tremor;
            break;
        case EffectCode::RetrigVolSlide:
            if (p == 0) p = retrig;
            break;
        case EffectCode::VolumeSlide:
        case EffectCode::TonePortaVolSlide:
        case EffectCode::VibratoVolSlide:
            // A MOD volume slide of 0 does nothing rather than recall.
            if (p == 0 && format != TrackerFormat::MOD) p = volume_slide;
            break;
        case EffectCode::Vibrato:
        case EffectCode::FineVibrato: nibbles(vibrato_speed, vibrato_depth); break;
        case EffectCode::Tremolo: nibbles(tremolo_speed, tremolo_depth); break;
        default: break;
    }
    return r;
}

// Note, instrument and commands pass through as they are; going by way of recall keeps this and
// the cheaper comparison path in step.
NoteEvent EffectMemory::resolve(const NoteEvent& e, TrackerFormat format) const noexcept {
    NoteEvent r = e;
    const Recalled got = recall(e, format);
    r.vol_val = got.vol_val;
    r.effect_val = got.effect_val;
    return r;
}

// The orders, patterns and columns are only viewed, so the caller must keep them alive while the
// timeline is used. The four state vectors are indexed by place in the column list, not by pattern
// column. They start blank here and no walk resets them, so a second walk on the same object goes
// on from the state the first one left.
ChannelTimeline::ChannelTimeline(std::span<const OrderSlot> orders, std::span<const Pattern> patterns,
                                 std::span<const std::size_t> columns, TrackerFormat format)
    : orders_(orders),
      patterns_(patterns),
      columns_(columns),
      format_(format),
      instruments_(columns.size()),
      sounding_(columns.size()),
      memories_(columns.size()),
      faders_(columns.size()) {}

// The identity list, for walking every column of an n-channel song: 3 gives 0, 1, 2, and 0 gives
// an empty list.
std::vector<std::size_t> ChannelTimeline::columns_in_order(std::size_t n) {
    std::vector<std::size_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = i;
    return out;
}

}  // namespace vantel_dsp::formats::timeline
