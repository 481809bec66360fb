/*
 * Turns tracker effect commands into changes of one lane's pitch, volume and pan. Row functions
 * run once per row: they store operands in the lane's memory and make the one-off changes. Tick
 * functions then carry on the continuing changes, mostly from that memory, since a zero operand
 * often means "repeat the last value". begin_row has to come before the row's commands, because it
 * clears offsets that they set. Retriggers and gate-offs are not performed here but returned to
 * the caller as LaneRequests.
 */
#include "vantel_dsp/modules/data/tracker_effects.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "vantel_dsp/formats/s3m_parser.hpp"

namespace vantel_dsp::modules::tracker_sequencer {

namespace {

// sin(2 pi p / 256) rounded to single precision, written out so that no maths library can shift
// a value; the vibrato's 64-step wave reads every fourth entry.
constexpr std::array<float, 256> kSine{
    0.0f,           0.024541229f,   0.0490676761f,  0.0735645667f, 0.0980171412f,  0.122410677f,   0.146730468f,
    0.170961887f,   0.195090324f,   0.219101235f,   0.242980182f,  0.266712755f,   0.290284663f,   0.313681751f,
    0.336889863f,   0.359895051f,   0.382683426f,   0.405241311f,  0.427555084f,   0.449611336f,   0.471396744f,
    0.492898196f,   0.514102757f,   0.534997642f,   0.555570245f,  0.575808167f,   0.59569931f,    0.615231574f,
    0.634393275f,   0.653172851f,   0.671558976f,   0.689540565f,  0.707106769f,   0.724247098f,   0.740951121f,
    0.757208824f,   0.773010433f,   0.78834641f,    0.803207517f,  0.817584813f,   0.831469595f,   0.84485358f,
    0.857728601f,   0.870086968f,   0.881921291f,   0.893224299f,  0.903989315f,   0.914209783f,   0.923879504f,
    0.932992816f,   0.941544056f,   0.949528158f,   0.956940353f,  0.963776052f,   0.970031261f,   0.975702107f,
    0.980785251f,   0.985277653f,   0.989176512f,   0.992479563f,  0.99518472f,    0.997290432f,   0.99879545f,
    0.999698818f,   1.0f,           0.999698818f,   0.99879545f,   0.997290432f,   0.99518472f,    0.992479563f,
    0.989176512f,   0.985277653f,   0.980785251f,   0.975702107f,  0.970031261f,   0.963776052f,   0.956940353f,
    0.949528158f,   0.941544056f,   0.932992816f,   0.923879504f,  0.914209783f,   0.903989315f,   0.893224299f,
    0.881921291f,   0.870086968f,   0.857728601f,   0.84485358f,   0.831469595f,   0.817584813f,   0.803207517f,
    0.78834641f,    0.773010433f,   0.757208824f,   0.740951121f,  0.724247098f,   0.707106769f,   0.689540565f,
    0.671558976f,   0.653172851f,   0.634393275f,   0.615231574f,  0.59569931f,    0.575808167f,   0.555570245f,
    0.534997642f,   0.514102757f,   0.492898196f,   0.471396744f,  0.449611336f,   0.427555084f,   0.405241311f,
    0.382683426f,   0.359895051f,   0.336889863f,   0.313681751f,  0.290284663f,   0.266712755f,   0.242980182f,
    0.219101235f,   0.195090324f,   0.170961887f,   0.146730468f,  0.122410677f,   0.0980171412f,  0.0735645667f,
    0.0490676761f,  0.024541229f,   0.0f,           -0.024541229f, -0.0490676761f, -0.0735645667f, -0.0980171412f,
    -0.122410677f,  -0.146730468f,  -0.170961887f,  -0.195090324f, -0.219101235f,  -0.242980182f,  -0.266712755f,
    -0.290284663f,  -0.313681751f,  -0.336889863f,  -0.359895051f, -0.382683426f,  -0.405241311f,  -0.427555084f,
    -0.449611336f,  -0.471396744f,  -0.492898196f,  -0.514102757f, -0.534997642f,  -0.555570245f,  -0.575808167f,
    -0.59569931f,   -0.615231574f,  -0.634393275f,  -0.653172851f, -0.671558976f,  -0.689540565f,  -0.707106769f,
    -0.724247098f,  -0.740951121f,  -0.757208824f,  -0.773010433f, -0.78834641f,   -0.803207517f,  -0.817584813f,
    -0.831469595f,  -0.84485358f,   -0.857728601f,  -0.870086968f, -0.881921291f,  -0.893224299f,  -0.903989315f,
    -0.914209783f,  -0.923879504f,  -0.932992816f,  -0.941544056f, -0.949528158f,  -0.956940353f,  -0.963776052f,
    -0.970031261f,  -0.975702107f,  -0.980785251f,  -0.985277653f, -0.989176512f,  -0.992479563f,  -0.99518472f,
    -0.997290432f,  -0.99879545f,   -0.999698818f,  -1.0f,         -0.999698818f,  -0.99879545f,   -0.997290432f,
    -0.99518472f,   -0.992479563f,  -0.989176512f,  -0.985277653f, -0.980785251f,  -0.975702107f,  -0.970031261f,
    -0.963776052f,  -0.956940353f,  -0.949528158f,  -0.941544056f, -0.932992816f,  -0.923879504f,  -0.914209783f,
    -0.903989315f,  -0.893224299f,  -0.881921291f,  -0.870086968f, -0.857728601f,  -0.84485358f,   -0.831469595f,
    -0.817584813f,  -0.803207517f,  -0.78834641f,   -0.773010433f, -0.757208824f,  -0.740951121f,  -0.724247098f,
    -0.707106769f,  -0.689540565f,  -0.671558976f,  -0.653172851f, -0.634393275f,  -0.615231574f,  -0.59569931f,
    -0.575808167f,  -0.555570245f,  -0.534997642f,  -0.514102757f, -0.492898196f,  -0.471396744f,  -0.449611336f,
    -0.427555084f,  -0.405241311f,  -0.382683426f,  -0.359895051f, -0.336889863f,  -0.313681751f,  -0.290284663f,
    -0.266712755f,  -0.242980182f,  -0.219101235f,  -0.195090324f, -0.170961887f,  -0.146730468f,  -0.122410677f,
    -0.0980171412f, -0.0735645667f, -0.0490676761f, -0.024541229f,
};

float clamp_unit(float v) noexcept { return std::clamp(v, 0.0f, 1.0f); }
float clamp_pan(float v) noexcept { return std::clamp(v, -1.0f, 1.0f); }

std::uint8_t high(std::uint8_t o) noexcept { return static_cast<std::uint8_t>(o >> 4); }
std::uint8_t low(std::uint8_t o) noexcept { return static_cast<std::uint8_t>(o & 0x0F); }
bool s3m_or_it(TrackerFormat f) noexcept { return f == TrackerFormat::S3M || f == TrackerFormat::IT; }

// Volumes run from 0 to 1 and commands count in 64ths, so callers divide by 64 first; the clamp
// means a slide stops at either end instead of wrapping.
void add_volume(EffectLane& lane, float delta) noexcept { lane.volume = clamp_unit(lane.volume + delta); }
void add_channel_volume(EffectLane& lane, float delta) noexcept {
    lane.channel_volume = clamp_unit(lane.channel_volume + delta);
}
void add_pan(EffectLane& lane, float delta) noexcept { lane.pan = clamp_pan(lane.pan + delta); }
// An absolute pan also drops the current panbrello swing, so the lane sits exactly where the
// command put it. add_pan leaves the swing in place.
void set_pan(EffectLane& lane, float pan) noexcept {
    lane.pan = clamp_pan(pan);
    lane.panbrello_offset = 0.0f;
}

// The pitch change, in octaves, of a slide by `amount` (signed) from the lane's base pitch.
float slide_delta(const EffectLane& lane, SlideTable table, std::int64_t amount) noexcept {
    // Linear slides have 768 units to the octave, or 64 to the semitone, and do not depend on the
    // current pitch.
    if (table == SlideTable::Linear) return static_cast<float>(amount) / 768.0f;
    // Other tables slide in period units, where the period halves with each octave up. With a
    // reference of 1712 and a base pitch of 1, the period is 856; an amount of 64 makes it 792, a
    // rise of log2(856/792), about 0.112 octave. The same amount therefore moves a high note
    // further than a low one.
    const double period = static_cast<double>(lane.slide_reference) * std::exp2(-static_cast<double>(lane.base_pitch));
    // The floor of 1 keeps the logarithm defined when an upward slide is larger than the period
    // that is left.
    const double moved = std::max(period - static_cast<double>(amount), 1.0);
    return static_cast<float>(-std::log2(moved / period));
}

// Both pitches move by the same difference, which preserves any temporary distance between the
// sounding pitch and the base.
void slide_by(EffectLane& lane, SlideTable table, std::int64_t amount) noexcept {
    const float d = slide_delta(lane, table, amount);
    lane.output_pitch += d;
    lane.base_pitch += d;
    // An existing tone portamento target follows the slide; otherwise a later tone portamento
    // would pull the lane back to the pitch it had before.
    if (lane.porta_target_set) lane.porta_target = lane.base_pitch;
}

// Computes the offset for the current wave position without moving it, which is what a row needs.
// `quarter` is a multiplier on the depth: 1 for ordinary vibrato and 0.25 for the fine one.
void set_vibrato_offset(EffectLane& lane, float quarter) noexcept {
    const auto& m = lane.memory;
    lane.vibrato_offset =
        static_cast<float>(m.vibrato_depth) * vibrato_sine(m.vibrato_position) * kVibratoScale * quarter;
}
// Ticks move the wave first and then read it, so the first tick already differs from the value set
// at the row. A speed of 4 goes round the 64 positions in 16 ticks.
void vibrato_step(EffectLane& lane, float quarter) noexcept {
    auto& m = lane.memory;
    m.vibrato_position = static_cast<std::uint8_t>((m.vibrato_position + m.vibrato_speed) % 64);
    set_vibrato_offset(lane, quarter);
}
void set_tremolo_offset(EffectLane& lane) noexcept {
    const auto& m = lane.memory;
    lane.tremolo_offset = static_cast<float>(m.tremolo_depth) * vibrato_sine(m.tremolo_position) * kTremoloScale;
}
void tremolo_step(EffectLane& lane) noexcept {
    auto& m = lane.memory;
    m.tremolo_position = static_cast<std::uint8_t>((m.tremolo_position + m.tremolo_speed) % 64);
    set_tremolo_offset(lane);
}
// Unlike vibrato and tremolo, this reads the wave before moving it. The position needs no explicit
// modulo: it is a byte and wraps at 256, the length of the table.
void panbrello_step(EffectLane& lane) noexcept {
    auto& m = lane.memory;
    lane.panbrello_offset =
        static_cast<float>(m.panbrello_depth) * panbrello_sine(m.panbrello_position) * kPanbrelloScale;
    m.panbrello_position = static_cast<std::uint8_t>(m.panbrello_position + m.panbrello_speed);
}
// Each digit is remembered separately, and a zero digit keeps the old value: 0x40 sets speed 4 and
// leaves the depth alone.
void set_speed_depth(std::uint8_t o, std::uint8_t& speed, std::uint8_t& depth) noexcept {
    if (high(o) != 0) speed = high(o);
    if (low(o) != 0) depth = low(o);
}

// Reads a volume-slide value into the row's slide kind and amount (and the memories).
void read_volume_slide(EffectLane& lane, TrackerFormat format, std::uint8_t o) noexcept {
    auto& m = lane.memory;
    // A zero operand means no slide in MOD. The other formats bring back the last remembered kind
    // and amount, so a fine slide repeats as a fine one.
    if (o == 0) {
        if (format == TrackerFormat::MOD) {
            m.slide_kind = kSlideNone;
            m.slide_amount = 0;
        } else {
            m.slide_kind = m.slide_kind_memory;
            m.slide_amount = m.slide_amount_memory;
        }
        return;
    }
    const std::int16_t x = high(o);
    const std::int16_t y = low(o);
    std::int16_t kind = kSlidePerTick;
    std::int16_t amount = 0;
    // MOD and XM have no fine form here, and the high digit wins: 0x30 and 0x35 both give +3 per
    // tick, while 0x05 gives -5.
    if (!s3m_or_it(format)) {
        amount = x != 0 ? x : static_cast<std::int16_t>(-y);
    } else if (x == 0) {
        // This test comes before the ones for 15, so 0x0F is a plain slide down by 15 per tick and
        // not a fine slide.
        amount = static_cast<std::int16_t>(-y);
    } else if (x == 15) {
        // A high digit of 15 normally marks a fine slide down, so 0xF3 takes 3 off once. The two
        // ends differ: 0xF0 rises by 15 on each tick, and 0xFF rises by 15 once.
        if (y == 0) {
            amount = 15;
        } else if (y == 15) {
            kind = kSlideFine;
            amount = 15;
        } else {
            kind = kSlideFine;
            amount = static_cast<std::int16_t>(-y);
        }
    } else if (y == 0) {
        amount = x;
    } else if (y == 15) {
        // The mirror case: 0x4F is a fine slide up by 4, whereas 0x40 rises by 4 per tick.
        kind = kSlideFine;
        amount = x;
    } else if (format == TrackerFormat::S3M) {
        // With two ordinary digits S3M follows the low one, so 0x35 slides down by 5 per tick.
        amount = static_cast<std::int16_t>(-y);
    } else {
        // IT reads a slide with both digits set as no slide and keeps what it remembers.
        m.slide_kind = kSlideNone;
        m.slide_amount = 0;
        return;
    }
    // The active pair serves this row's ticks and the memory pair serves later zero operands, so
    // both are written together.
    m.slide_kind = m.slide_kind_memory = kind;
    m.slide_amount = m.slide_amount_memory = amount;
}

// Rows call this with kSlideFine and ticks with kSlidePerTick. A stored slide matches one of the
// two, so it is never applied in both phases.
void apply_slide_if(EffectLane& lane, std::int16_t kind) noexcept {
    if (lane.memory.slide_kind == kind) add_volume(lane, static_cast<float>(lane.memory.slide_amount) / 64.0f);
}

// The memories of a pitch-slide row in the effect column or the volume column.
void remember_porta(EffectLane& lane, TrackerFormat format, bool up, std::uint8_t o) noexcept {
    auto& m = lane.memory;
    // The amounts stay as they are, and porta_tick goes on using them. Changing the kind matters
    // too: it lifts a fine mark left by an earlier row, which would keep the ticks from sliding.
    if (o == 0) {
        m.porta_kind = kPortaRepeat;
        return;
    }
    m.porta_kind = kPortaPerTick;
    // XM remembers up and down separately; the other formats share one value. After an up slide of
    // 8, a down slide with operand 0 moves by 8 in those formats, but by the last down amount in
    // XM.
    const bool both = format != TrackerFormat::XM;
    if (up || both) m.porta_up = o;
    if (!up || both) m.porta_down = o;
}

void porta_tick(EffectLane& lane, SlideTable table, bool up) noexcept {
    const auto& m = lane.memory;
    // porta_row has already made a fine or extra fine slide in full, so the ticks must not add to
    // it.
    if (m.porta_kind == kPortaFine || m.porta_kind == kPortaExtraFine) return;
    // An operand unit is worth 4 slide units, which on the linear table is 4/768 of an octave, or
    // a sixteenth of a semitone.
    porta_slide(lane, table, up, up ? m.porta_up : m.porta_down, 4);
}

void porta_row(EffectLane& lane, const EffectContext& ctx, bool up, std::uint8_t o) noexcept {
    // In S3M and IT a high digit of 14 or 15 means one slide at the row, sized by the low digit.
    // 0xF2 moves 2 x 4 = 8 units and 0xE2 moves 2 x 1 = 2. In the other formats such values are
    // ordinary per-tick amounts.
    if (o != 0 && s3m_or_it(ctx.format) && high(o) >= 0xE) {
        const bool extra = high(o) == 0xE;
        porta_slide(lane, ctx.slide_table, up, low(o), extra ? 1 : 4);
        lane.memory.porta_kind = extra ? kPortaExtraFine : kPortaFine;
        return;
    }
    remember_porta(lane, ctx.format, up, o);
}

float arpeggio_offset(TrackerFormat format, std::uint8_t semitones) noexcept {
    // Outside S3M the semitones are equal twelfths of an octave, so 7 gives 7/12. S3M takes whole
    // octaves by division and looks up the rest: 14 semitones are one octave plus table entry 2.
    if (format != TrackerFormat::S3M) return static_cast<float>(semitones) / 12.0f;
    return static_cast<float>(semitones / 12) + formats::s3m_parser::S3M_SEMITONE_CV[semitones % 12] + 1.75f;
}

// The pan-slide digits shared by the effect column's PanningSlide ticks.
void pan_slide_tick(EffectLane& lane, TrackerFormat format, std::uint8_t m) noexcept {
    const std::uint8_t x = high(m);
    const std::uint8_t y = low(m);
    // The formats disagree on direction as well as step size. Operand 0x04 lowers the pan by 4/128
    // in XM but raises it by 4/32 in IT; MOD and S3M do nothing here.
    if (format == TrackerFormat::XM) {
        if (m < 16) {
            if (y != 0) add_pan(lane, -static_cast<float>(y) / 128.0f);
        } else {
            add_pan(lane, static_cast<float>(x) / 128.0f);
        }
    } else if (format == TrackerFormat::IT) {
        // IT slides per tick when one digit is zero, with the high digit below 15. effect_row
        // makes the one-off forms, 0x4F or 0xF4 for example, so they must fall through here.
        if (m < 16) {
            if (y != 0) add_pan(lane, static_cast<float>(y) / 32.0f);
        } else if (m <= 0xEF && y == 0) {
            add_pan(lane, -static_cast<float>(x) / 32.0f);
        }
    }
}

void channel_volume_slide_tick(EffectLane& lane, TrackerFormat format) noexcept {
    const std::uint8_t m = lane.memory.channel_volume_slide;
    if (m == 0) return;
    const int x = high(m);
    const int y = low(m);
    int amount = 0;
    // MOD and XM let the high digit win, as in read_volume_slide. In S3M and IT, values with a 15
    // beside another nonzero digit leave the amount at 0, because effect_row has already applied
    // them once.
    if (!s3m_or_it(format)) {
        amount = x != 0 ? x : -y;
    } else if (x == 0) {
        amount = -y;
    } else if (y == 0) {
        amount = x;  // x = 15 included
    } else if (x != 15 && y != 15 && format == TrackerFormat::S3M) {
        // Two ordinary digits slide down by the low one in S3M, so 0x35 takes off 5/64 per tick;
        // in IT they do nothing.
        amount = -y;
    }
    if (amount != 0) add_channel_volume(lane, static_cast<float>(amount) / 64.0f);
}

// Works in 64ths so that the constants are plain volume steps, and clamps at the end. From a
// volume of 0.75, or 48, kind 6 gives 32, which is 0.5, and kind 15 gives 96, which is held at 1.
// Kinds 0 and 8 leave the volume unchanged.
void retrigger_volume(EffectLane& lane, std::uint8_t kind) noexcept {
    const float v = lane.volume * 64.0f;
    float r = v;
    switch (kind & 0x0F) {
        case 1: r = v - 1.0f; break;
        case 2: r = v - 2.0f; break;
        case 3: r = v - 4.0f; break;
        case 4: r = v - 8.0f; break;
        case 5: r = v - 16.0f; break;
        case 6: r = 2.0f * v / 3.0f; break;
        case 7: r = v / 2.0f; break;
        case 9: r = v + 1.0f; break;
        case 10: r = v + 2.0f; break;
        case 11: r = v + 4.0f; break;
        case 12: r = v + 8.0f; break;
        case 13: r = v + 16.0f; break;
        case 14: r = 1.5f * v; break;
        case 15: r = 2.0f * v; break;
        default: break;
    }
    lane.volume = clamp_unit(r / 64.0f);
}

// The high digit picks the command and the low digit is its argument. What is handled here happens
// once, so the slides are fine ones: they use the per-tick scale of 4 but are not repeated by
// extended_tick.
void extended_row(EffectLane& lane, const EffectContext& ctx, std::uint8_t o) noexcept {
    const std::uint8_t y = low(o);
    switch (high(o)) {
        case 1: porta_slide(lane, ctx.slide_table, true, y, 4); break;
        case 2: porta_slide(lane, ctx.slide_table, false, y, 4); break;
        case 3: lane.glissando = y != 0; break;
        // The digit is a signed four-bit number: 0 to 7 stand as they are and 8 to 15 become -8 to
        // -1, so 13 is read as -3.
        case 5: lane.finetune = static_cast<std::int8_t>(y < 8 ? y : y - 16); break;
        case 8:
            if (ctx.pan_command_scale != 2) {
                // Spreads sixteen digits over the whole width. Digit 7 gives 1800/15/256 = 0.469,
                // a pan of about -0.06. Digit 15 comes to slightly more than 1, which is why the
                // min is there.
                const float p = std::min((256.0f * static_cast<float>(y) + 8.0f) / 15.0f / 256.0f, 1.0f);
                set_pan(lane, p * 2.0f - 1.0f);
            }
            break;
        case 10: add_volume(lane, static_cast<float>(y) / 64.0f); break;
        case 11: add_volume(lane, -static_cast<float>(y) / 64.0f); break;
        default: break;  // loops and note delays belong to the song flow
    }
}

LaneRequests extended_tick(EffectLane& lane, std::uint8_t o, std::uint8_t tick) noexcept {
    LaneRequests r;
    const std::uint8_t y = low(o);
    switch (high(o)) {
        // Testing for zero first prevents a modulo by zero. With a digit of 3 the request comes on
        // ticks that are multiples of 3.
        case 9: r.retrigger = y != 0 && tick % y == 0; break;
        case 12:
            // The note is silenced through its volume and not its gate, so a later volume command
            // can make it heard again. A digit beyond the row's last tick never takes effect.
            if (tick == y) lane.volume = 0.0f;
            break;
        default: break;
    }
    return r;
}

// Lives for the whole program so that step_auto_vibrato can bind a reference to it when an
// instrument has no entry.
const AutoVibrato kNoVibrato{};

}  // namespace

// Position 16 reads entry 64, the peak of 1. The modulo accepts any byte and keeps the index at
// 252 or below.
float vibrato_sine(std::uint8_t position) noexcept { return kSine[static_cast<std::size_t>(position % 64) * 4]; }
float panbrello_sine(std::uint8_t position) noexcept { return kSine[position]; }

// Takes the pan as 0 to 1 and stores it as -1 to 1, so 0.5 becomes 0. The defaults are kept beside
// the live values for reset_levels to restore.
EffectLane EffectLane::fresh(float default_volume, float default_pan01) noexcept {
    EffectLane lane;
    lane.channel_volume = lane.default_channel_volume = default_volume;
    lane.pan = lane.default_pan = 2.0f * default_pan01 - 1.0f;
    return lane;
}

// A positive amount always means a higher pitch, for both tables. The unsigned operand is widened
// to a signed 64-bit value before it is multiplied, so that negating it for a downward slide
// works.
void porta_slide(EffectLane& lane, SlideTable table, bool up, std::uint32_t amount, std::uint32_t scale) noexcept {
    const auto a = static_cast<std::int64_t>(amount) * static_cast<std::int64_t>(scale);
    slide_by(lane, table, up ? a : -a);
}

void apply_tone_porta(EffectLane& lane, const EffectContext& ctx) noexcept {
    // Without a target there is nothing to slide to, and the pitch stays as it is.
    if (!lane.porta_target_set) return;
    const auto s = static_cast<std::int64_t>(lane.memory.tone_porta_speed) * 4;
    const float c = lane.output_pitch;
    const float g = lane.porta_target;
    float n = c;
    if (g > c) {
        // The min stops an upward step at the target, and the max below does the same going down:
        // with 0.02 octave left and a step of 0.05, the lane lands on the target.
        n = std::min(c + slide_delta(lane, ctx.slide_table, s), g);
    } else if (g < c) {
        n = std::max(c + slide_delta(lane, ctx.slide_table, -s), g);
    }
    if (lane.glissando) n = std::round(12.0f * n) / 12.0f;
    // The base takes the same change as the sounding pitch and is not simply set to it, so any
    // distance between them survives.
    lane.base_pitch += n - c;
    lane.output_pitch = n;
    // The exact comparison works because min and max return the target itself on arrival. MOD then
    // forgets the target; the other formats keep it.
    if (ctx.format == TrackerFormat::MOD && n == g) lane.porta_target_set = false;
}

// Sets the pitch a note starts from and the reference its period slides use. Volume and pan are
// not touched, so the caller sets those separately.
void start_note(EffectLane& lane, const EffectContext& ctx, float pitch, float slide_reference) noexcept {
    lane.slide_reference = slide_reference;
    lane.output_pitch = lane.base_pitch = pitch;
    // In S3M and IT a new note is also its own portamento target, so a tone portamento straight
    // after it stays put until another target is set. MOD and XM keep whatever target was there.
    if (s3m_or_it(ctx.format)) {
        lane.porta_target = pitch;
        lane.porta_target_set = true;
    }
    // Vibrato and tremolo start their waves again with the note. Panbrello loses its current
    // offset but keeps its wave position.
    lane.memory.vibrato_position = 0;
    lane.memory.tremolo_position = 0;
    lane.panbrello_offset = 0.0f;
    lane.auto_vibrato.restart();
}

// Restores the values that EffectLane::fresh stored. The note volume is separate and stays as it
// is.
void reset_levels(EffectLane& lane) noexcept {
    lane.channel_volume = lane.default_channel_volume;
    lane.pan = lane.default_pan;
    lane.panbrello_offset = 0.0f;
}

void begin_row(EffectLane& lane) noexcept {
    // Arpeggio ticks leave the sounding pitch above the base, and this puts it back. Clearing the
    // flag means that arpeggio lasts one row unless effect_row turns it on again.
    if (lane.memory.arpeggio_active) {
        lane.output_pitch = lane.base_pitch;
        lane.memory.arpeggio_active = false;
    }
    // A row without vibrato must sound at its plain pitch. The wave position is kept, so a vibrato
    // on the next row continues from where it was.
    lane.vibrato_offset = 0.0f;
    lane.sample_offset = 0.0f;
    // Real positions are zero or above, so -1 stands for no request.
    lane.envelope_position = -1.0f;
}

// Makes the one-off volume column changes and stores the operands that vol_cmd_tick needs. Plain
// slides do nothing at the row and wait for the ticks.
void vol_cmd_row(EffectLane& lane, const EffectContext& ctx, VolCmd cmd, std::uint8_t o) noexcept {
    auto& m = lane.memory;
    switch (cmd) {
        case VolCmd::FineVolDown: add_volume(lane, -static_cast<float>(o) / 64.0f); break;
        case VolCmd::FineVolUp: add_volume(lane, static_cast<float>(o) / 64.0f); break;
        case VolCmd::VibratoSpeed:
            if (o != 0) m.vibrato_speed = o;
            break;
        case VolCmd::VibratoDepth:
            // Zero keeps the remembered depth. The offset is then set at once because begin_row
            // has cleared it, and the first tick has not yet run.
            if (o != 0) m.vibrato_depth = o;
            set_vibrato_offset(lane, 1.0f);
            break;
        case VolCmd::SetPanning:
            // The operand's range depends on the format: IT counts 0 to 64, so 32 is the centre
            // and larger values are capped at 64; the others count 0 to 255.
            if (ctx.format == TrackerFormat::IT) {
                set_pan(lane, std::min(static_cast<float>(o) / 64.0f, 1.0f) * 2.0f - 1.0f);
            } else {
                set_pan(lane, static_cast<float>(o) / 255.0f * 2.0f - 1.0f);
            }
            break;
        case VolCmd::TonePorta:
            if (o != 0) m.tone_porta_speed = o;
            break;
        case VolCmd::PitchSlideDown: remember_porta(lane, ctx.format, false, o); break;
        case VolCmd::PitchSlideUp: remember_porta(lane, ctx.format, true, o); break;
        case VolCmd::None:
        case VolCmd::VolSlideDown:
        case VolCmd::VolSlideUp:
        case VolCmd::PanSlideLeft:
        case VolCmd::PanSlideRight: break;
    }
}

void vol_cmd_tick(EffectLane& lane, const EffectContext& ctx, VolCmd cmd, std::uint8_t o) noexcept {
    const std::uint8_t y = low(o);
    switch (cmd) {
        case VolCmd::VolSlideDown: add_volume(lane, -static_cast<float>(o) / 64.0f); break;
        case VolCmd::VolSlideUp: add_volume(lane, static_cast<float>(o) / 64.0f); break;
        case VolCmd::VibratoDepth: vibrato_step(lane, 1.0f); break;
        case VolCmd::PanSlideLeft:
            if (y == 0) break;
            // The sign and the step both depend on the format, as in pan_slide_tick: an amount of
            // 4 changes the pan by -4/128 in XM and by +4/32 in IT.
            if (ctx.format == TrackerFormat::XM) add_pan(lane, -static_cast<float>(y) / 128.0f);
            if (ctx.format == TrackerFormat::IT) add_pan(lane, static_cast<float>(y) / 32.0f);
            break;
        case VolCmd::PanSlideRight:
            if (ctx.format == TrackerFormat::XM && y != 0) add_pan(lane, static_cast<float>(y) / 128.0f);
            if (ctx.format == TrackerFormat::IT && y != 0 && y != 15) add_pan(lane, -static_cast<float>(y) / 32.0f);
            break;
        // The speed comes from memory, which the effect column shares, so a speed set in either
        // column is used by both.
        case VolCmd::TonePorta: apply_tone_porta(lane, ctx); break;
        case VolCmd::PitchSlideDown: porta_tick(lane, ctx.slide_table, false); break;
        case VolCmd::PitchSlideUp: porta_tick(lane, ctx.slide_table, true); break;
        case VolCmd::None:
        case VolCmd::FineVolDown:
        case VolCmd::FineVolUp:
        case VolCmd::VibratoSpeed:
        case VolCmd::SetPanning: break;
    }
}

// Runs the part of an effect that belongs to the row itself and stores what effect_tick will
// reread. Codes that change nothing in the lane are listed at the end of the switch, without a
// default.
LaneRequests effect_row(EffectLane& lane, const EffectContext& ctx, EffectCode code, std::uint8_t o) noexcept {
    LaneRequests r;
    auto& m = lane.memory;
    const std::uint8_t x = high(o);
    const std::uint8_t y = low(o);
    switch (code) {
        case EffectCode::Arpeggio:
            // In S3M and IT a zero operand repeats the remembered digits; in MOD and XM it means
            // no arpeggio. The pitch does not move yet, since the offsets are added by the ticks.
            if (s3m_or_it(ctx.format)) {
                if (o != 0) {
                    m.arpeggio_memory_x = x;
                    m.arpeggio_memory_y = y;
                }
                m.arpeggio_x = m.arpeggio_memory_x;
                m.arpeggio_y = m.arpeggio_memory_y;
                m.arpeggio_active = true;
            } else if (o == 0) {
                m.arpeggio_active = false;
            } else {
                m.arpeggio_x = m.arpeggio_memory_x = x;
                m.arpeggio_y = m.arpeggio_memory_y = y;
                m.arpeggio_active = true;
            }
            break;
        case EffectCode::PortaUp: porta_row(lane, ctx, true, o); break;
        case EffectCode::PortaDown: porta_row(lane, ctx, false, o); break;
        case EffectCode::TonePorta:
            if (o != 0) m.tone_porta_speed = o;
            break;
        case EffectCode::Vibrato:
        case EffectCode::FineVibrato:
            set_speed_depth(o, m.vibrato_speed, m.vibrato_depth);
            set_vibrato_offset(lane, code == EffectCode::FineVibrato ? 0.25f : 1.0f);
            break;
        case EffectCode::TonePortaVolSlide:
            read_volume_slide(lane, ctx.format, o);
            // Applies the slide now if it is a fine one; a per-tick slide is left for effect_tick.
            apply_slide_if(lane, kSlideFine);
            break;
        case EffectCode::VibratoVolSlide:
            read_volume_slide(lane, ctx.format, o);
            set_vibrato_offset(lane, 1.0f);
            apply_slide_if(lane, kSlideFine);
            break;
        case EffectCode::Tremolo:
            set_speed_depth(o, m.tremolo_speed, m.tremolo_depth);
            set_tremolo_offset(lane);
            break;
        case EffectCode::SetPan:
            // The scale selects how the operand is read. Scale 0 spreads 0 to 255 over the width,
            // with 128 at the centre. Scale 1 spreads 0 to 128, with 64 at the centre; it also
            // takes 0xA4 as the centre and ignores other values above 128. Any other scale leaves
            // the pan alone.
            if (ctx.pan_command_scale == 0) {
                set_pan(lane, static_cast<float>(o) / 256.0f * 2.0f - 1.0f);
            } else if (ctx.pan_command_scale == 1) {
                if (o <= 128)
                    set_pan(lane, static_cast<float>(o) / 128.0f * 2.0f - 1.0f);
                else if (o == 0xA4)
                    set_pan(lane, 0.0f);
            }
            break;
        case EffectCode::SampleOffset:
            if (o != 0) m.sample_offset = o;
            break;
        case EffectCode::VolumeSlide:
            read_volume_slide(lane, ctx.format, o);
            apply_slide_if(lane, kSlideFine);
            break;
        // Values above 64 count as full volume, so 80 gives 1.0.
        case EffectCode::SetVolume: lane.volume = static_cast<float>(std::min<std::uint8_t>(o, 64)) / 64.0f; break;
        case EffectCode::Extended: extended_row(lane, ctx, o); break;
        case EffectCode::ExtraFinePortaUp: porta_slide(lane, ctx.slide_table, true, y, 1); break;
        case EffectCode::ExtraFinePortaDown: porta_slide(lane, ctx.slide_table, false, y, 1); break;
        case EffectCode::Tremor:
            if (o != 0) {
                // The lengths are one more than the digits: 0x31 sounds for 4 ticks and rests for
                // 2. Both are therefore at least 1 once set, and the modulo in effect_tick has a
                // nonzero divisor.
                m.tremor_on = static_cast<std::uint8_t>(x + 1);
                m.tremor_off = static_cast<std::uint8_t>(y + 1);
            }
            break;
        case EffectCode::RetrigVolSlide:
            // A new operand restarts the count. Zero leaves it running, so a retrigger interval
            // can stretch across several rows.
            if (o != 0) {
                m.retrig_kind = x;
                m.retrig_interval = y;
                m.retrig_count = 0;
            }
            break;
        case EffectCode::PanningSlide: {
            if (o != 0) m.pan_slide = o;
            const std::uint8_t ms = m.pan_slide;
            // IT's one-off pan slides: 0x4F moves by -4/32 and 0xF4 by +4/32. The low digit is
            // tested first, so 0xFF counts as the first form.
            if (ctx.format == TrackerFormat::IT && ms > 15) {
                if (low(ms) == 15)
                    add_pan(lane, -static_cast<float>(high(ms)) / 32.0f);
                else if (ms >= 0xF0)
                    add_pan(lane, static_cast<float>(low(ms)) / 32.0f);
            }
            break;
        }
        case EffectCode::SetEnvelopePosition: lane.envelope_position = static_cast<float>(o); break;
        // Operand 0 closes the gate at the row; any other value waits for effect_tick to reach
        // that tick.
        case EffectCode::KeyOff: r.gate_off = o == 0; break;
        case EffectCode::SetChannelVolume:
            // A value above 64 is ignored here, whereas SetVolume caps it.
            if (o <= 64) lane.channel_volume = static_cast<float>(o) / 64.0f;
            break;
        case EffectCode::ChannelVolumeSlide: {
            if (o != 0) m.channel_volume_slide = o;
            const std::uint8_t mc = m.channel_volume_slide;
            if (mc == 0 || !s3m_or_it(ctx.format)) break;
            const std::uint8_t cx = high(mc);
            const std::uint8_t cy = low(mc);
            // One-off slides for S3M and IT: 0xF4 takes off 4/64 and 0x4F adds 4/64. 0xFF fits
            // both patterns, so it is tested first and adds 15/64. 0xF0 matches none of them and
            // slides per tick instead.
            if (mc == 0xFF)
                add_channel_volume(lane, 15.0f / 64.0f);
            else if (cx == 15 && cy != 0)
                add_channel_volume(lane, -static_cast<float>(cy) / 64.0f);
            else if (cx >= 1 && cx <= 14 && cy == 15)
                add_channel_volume(lane, static_cast<float>(cx) / 64.0f);
            break;
        }
        case EffectCode::Panbrello:
            set_speed_depth(o, m.panbrello_speed, m.panbrello_depth);
            // The row advances the panbrello wave as well as the ticks, while vibrato and tremolo
            // only move on ticks.
            panbrello_step(lane);
            break;
        case EffectCode::None:
        case EffectCode::PositionJump:
        case EffectCode::PatternBreak:
        case EffectCode::SetSpeed:
        case EffectCode::SetGlobalVolume:
        case EffectCode::GlobalVolumeSlide:
        case EffectCode::TempoSlide:
        case EffectCode::SoundControl: break;
    }
    return r;
}

// Continues the row's effect on one tick. Most cases work from the memory that effect_row filled,
// so effect_row must have run first with the same code.
LaneRequests effect_tick(EffectLane& lane, const EffectContext& ctx, EffectCode code, std::uint8_t o,
                         std::uint8_t tick) noexcept {
    LaneRequests r;
    auto& m = lane.memory;
    // An envelope jump is a request for the row alone; clearing it here stops it from being
    // repeated on later ticks.
    lane.envelope_position = -1.0f;
    switch (code) {
        case EffectCode::Arpeggio:
            if (m.arpeggio_active) {
                const std::uint8_t phase = tick % 3;
                // Cycles through the base note, the first digit and the second: for 0x47 ticks 0,
                // 1, 2 and 3 add 0, 4, 7 and 0 semitones. Each offset is added to the base pitch
                // and not to the last output, so they do not pile up.
                const std::uint8_t s = phase == 1 ? m.arpeggio_x : phase == 2 ? m.arpeggio_y : 0;
                lane.output_pitch = lane.base_pitch + arpeggio_offset(ctx.format, s);
            }
            break;
        case EffectCode::PortaUp: porta_tick(lane, ctx.slide_table, true); break;
        case EffectCode::PortaDown: porta_tick(lane, ctx.slide_table, false); break;
        case EffectCode::TonePorta: apply_tone_porta(lane, ctx); break;
        case EffectCode::Vibrato: vibrato_step(lane, 1.0f); break;
        case EffectCode::FineVibrato: vibrato_step(lane, 0.25f); break;
        // With a fine slide value the slide was done at the row; the pitch work goes on.
        case EffectCode::TonePortaVolSlide:
            apply_tone_porta(lane, ctx);
            apply_slide_if(lane, kSlidePerTick);
            break;
        case EffectCode::VibratoVolSlide:
            vibrato_step(lane, 1.0f);
            apply_slide_if(lane, kSlidePerTick);
            break;
        case EffectCode::Tremolo: tremolo_step(lane); break;
        case EffectCode::VolumeSlide: apply_slide_if(lane, kSlidePerTick); break;
        case EffectCode::Extended: r = extended_tick(lane, o, tick); break;
        case EffectCode::Tremor:
            if (m.tremor_on != 0 && m.tremor_off != 0) {
                // The state is decided before the count moves on. With 4 on and 2 off, counts 0 to
                // 3 sound and 4 and 5 are silent, then the count returns to 0.
                m.tremor_sounding = m.tremor_count < m.tremor_on;
                m.tremor_count = static_cast<std::uint8_t>((m.tremor_count + 1) % (m.tremor_on + m.tremor_off));
            }
            break;
        case EffectCode::RetrigVolSlide:
            // An interval of 0 means no retrigger. With 3, the note restarts on the third call and
            // then on every third one, and each restart also applies the volume change chosen by
            // the high digit.
            if (m.retrig_interval != 0) {
                m.retrig_count = static_cast<std::uint8_t>(m.retrig_count + 1);
                if (m.retrig_count >= m.retrig_interval) {
                    m.retrig_count = 0;
                    r.retrigger = true;
                    retrigger_volume(lane, m.retrig_kind);
                }
            }
            break;
        case EffectCode::PanningSlide: pan_slide_tick(lane, ctx.format, m.pan_slide); break;
        case EffectCode::KeyOff: r.gate_off = tick == o; break;
        case EffectCode::ChannelVolumeSlide: channel_volume_slide_tick(lane, ctx.format); break;
        case EffectCode::Panbrello: panbrello_step(lane); break;
        case EffectCode::None:
        case EffectCode::SetPan:
        case EffectCode::SampleOffset:
        case EffectCode::PositionJump:
        case EffectCode::SetVolume:
        case EffectCode::PatternBreak:
        case EffectCode::SetSpeed:
        case EffectCode::ExtraFinePortaUp:
        case EffectCode::ExtraFinePortaDown:
        case EffectCode::SetGlobalVolume:
        case EffectCode::GlobalVolumeSlide:
        case EffectCode::SetEnvelopePosition:
        case EffectCode::SetChannelVolume:
        case EffectCode::TempoSlide:
        case EffectCode::SoundControl: break;
    }
    return r;
}

float step_auto_vibrato(EffectLane& lane, std::span<const AutoVibrato> instrument_vibrato,
                        std::uint8_t instrument) noexcept {
    // An instrument number past the end of the list gets the empty vibrato, so the index is never
    // out of bounds and the lane's vibrato state is still advanced.
    const AutoVibrato& v = instrument < instrument_vibrato.size() ? instrument_vibrato[instrument] : kNoVibrato;
    return lane.auto_vibrato.advance(v);
}

}  // namespace vantel_dsp::modules::tracker_sequencer
