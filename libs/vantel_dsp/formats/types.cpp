/*
 * Holds the format-dependent rules and arithmetic of tracker playback: the rule set of each
 * format, the duplicate check built from IT bytes, the automatic vibrato and the lookup from Amiga
 * period to note. Vibrato runs one tick per advance call, which grows the depth, reads a waveform
 * and scales the product to octaves. The waveforms are stored negated and the final divisors are
 * negative, so a wave of -64 gives the largest rise in pitch.
 */
#include "vantel_dsp/formats/types.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace vantel_dsp::formats::types {

// The braces fill SongRules by position, so its fields must keep their order.
SongRules SongRules::of(TrackerFormat format) noexcept {
    switch (format) {
        case TrackerFormat::MOD:
            return {SlideTable::Period, VolumeRamp::Mixer, RowDelay::Repeats, format, BareInstrument::SwapsProTracker};
        case TrackerFormat::S3M:
            return {SlideTable::Period, VolumeRamp::Mixer, RowDelay::Repeats, format,
                    BareInstrument::SwapsScreamTracker};
        case TrackerFormat::XM:
            return {SlideTable::Linear, VolumeRamp::Mixer, RowDelay::Stretches, format, BareInstrument::Ignored};
        case TrackerFormat::IT: break;
    }
    // Also serves a value outside the enum, so every path returns a full rule set.
    return {SlideTable::Linear, VolumeRamp::Mixer, RowDelay::Repeats, TrackerFormat::IT, BareInstrument::Retriggers};
}

// Check types other than 1 to 3 mean no rule, while an unknown action falls back to Cut. The
// sample column is copied only for the sample check, the one match that needs it.
std::optional<DuplicateRule> DuplicateRule::from_it_bytes(std::uint8_t check_type, std::uint8_t action,
                                                          const std::vector<std::uint8_t>& note_samples) {
    DuplicateRule rule;
    switch (check_type) {
        case 1: rule.check = DuplicateMatch::Note{}; break;
        case 2: rule.check = DuplicateMatch::Sample{note_samples}; break;
        case 3: rule.check = DuplicateMatch::Instrument{}; break;
        default: return std::nullopt;
    }
    rule.action = action == 1   ? DuplicateAction::NoteOff
                  : action == 2 ? DuplicateAction::NoteFade
                                : DuplicateAction::Cut;
    return rule;
}

namespace {

// The negated sine, sin(2 pi phase / 256) x 64 rounded half away from zero, written out so that
// no maths library can shift a value.
constexpr std::array<std::int8_t, 256> kSine{
    0,   -2,  -3,  -5,  -6,  -8,  -9,  -11, -12, -14, -16, -17, -19, -20, -22, -23, -24, -26, -27, -29, -30, -32,
    -33, -34, -36, -37, -38, -39, -41, -42, -43, -44, -45, -46, -47, -48, -49, -50, -51, -52, -53, -54, -55, -56,
    -56, -57, -58, -59, -59, -60, -60, -61, -61, -62, -62, -62, -63, -63, -63, -64, -64, -64, -64, -64, -64, -64,
    -64, -64, -64, -64, -63, -63, -63, -62, -62, -62, -61, -61, -60, -60, -59, -59, -58, -57, -56, -56, -55, -54,
    -53, -52, -51, -50, -49, -48, -47, -46, -45, -44, -43, -42, -41, -39, -38, -37, -36, -34, -33, -32, -30, -29,
    -27, -26, -24, -23, -22, -20, -19, -17, -16, -14, -12, -11, -9,  -8,  -6,  -5,  -3,  -2,  0,   2,   3,   5,
    6,   8,   9,   11,  12,  14,  16,  17,  19,  20,  22,  23,  24,  26,  27,  29,  30,  32,  33,  34,  36,  37,
    38,  39,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  56,  57,  58,  59,
    59,  60,  60,  61,  61,  62,  62,  62,  63,  63,  63,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,
    63,  63,  63,  62,  62,  62,  61,  61,  60,  60,  59,  59,  58,  57,  56,  56,  55,  54,  53,  52,  51,  50,
    49,  48,  47,  46,  45,  44,  43,  42,  41,  39,  38,  37,  36,  34,  33,  32,  30,  29,  27,  26,  24,  23,
    22,  20,  19,  17,  16,  14,  12,  11,  9,   8,   6,   5,   3,   2,
};

// Reads the phase but leaves moving it to the caller. Only the random shape changes the state.
std::int32_t it_wave(AutoVibratoState& s, ItWaveform w) noexcept {
    const std::int32_t phase = s.phase;
    switch (w) {
        case ItWaveform::Sine: return kSine[s.phase];
        // Runs from -64 at phase 0 to 64 at phase 255, which the negative divisor turns into a
        // falling pitch.
        case ItWaveform::RampDown: return ((phase + 1) >> 1) - 64;
        // Swings between a raised pitch and the plain one, not to both sides.
        case ItWaveform::Square: return phase < 128 ? -64 : 0;
        case ItWaveform::Random: {
            // A xorshift step: zero would map to itself for ever, so the seed must not be zero,
            // and a non-zero state never reaches it.
            std::uint32_t x = s.random_state;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            s.random_state = x;
            // Seven bits give 0 to 127, so the result lies between -63 and 64.
            return 64 - static_cast<std::int32_t>((x >> 9) & 127u);
        }
        case ItWaveform::RampUp: break;
    }
    return 64 - ((phase + 1) >> 1);
}

std::int32_t ft2_wave(std::uint8_t phase, Ft2Waveform w) noexcept {
    switch (w) {
        case Ft2Waveform::Sine: return kSine[phase];
        // Unlike the IT square, this one swings to both sides, -64 and 64.
        case Ft2Waveform::Square: return static_cast<std::int32_t>(phase & 128u) - 64;
        case Ft2Waveform::RampUp: return static_cast<std::int8_t>(phase) >> 1;
        case Ft2Waveform::RampDown: break;
    }
    // The mask wraps the ramp halfway: 0 at phase 0, -64 at 128, then 63 at 130 and down to 1 at
    // 254.
    return ((64 - (phase >> 1)) & 127) - 64;
}

}  // namespace

float AutoVibratoState::advance(const AutoVibrato& vibrato) noexcept {
    const std::uint32_t depth = vibrato.depth;
    const std::uint32_t full = depth * 256u;
    if (const auto* it = std::get_if<VibratoShapes::It>(&vibrato.shape)) {
        // Returns before the phase, the sweep or the random generator moves, so idle ticks leave
        // them as they were.
        if (it->sweep == 0 || depth == 0 || vibrato.rate == 0) return output = 0.0f;
        // The level counts in 1/256 of a depth step: a sweep of 64 needs four ticks for the first
        // whole step, and the cap stops it at the full depth.
        sweep_level = std::min(sweep_level + it->sweep, full);
        // IT reads the wave before moving the phase, the FT2 branch after it; swapping either
        // shifts the vibrato by one tick.
        const std::int32_t v = it_wave(*this, it->waveform);
        phase = static_cast<std::uint8_t>(phase + vibrato.rate);
        // Whole depth steps only, with the division dropping the fraction towards zero. A depth of
        // 64 at full sweep peaks at 64 / 768, a twelfth of an octave or one semitone.
        const std::int32_t q = (static_cast<std::int32_t>(sweep_level >> 8) * v) / 64;
        return output = static_cast<float>(q) / -768.0f;
    }
    const auto& ft2 = std::get<VibratoShapes::Ft2>(vibrato.shape);
    if (depth == 0) return output = 0.0f;
    if (ft2.sweep == 0) {
        sweep_level = full;
    } else {
        // At most 65280, so it fits 16 bits, and at least 1, so full depth is always reached.
        // Rounding down can cost a tick: depth 8 with sweep 10 steps by 204, reaches 2040 after
        // ten ticks and is capped at 2048 on the eleventh.
        const auto step = static_cast<std::uint16_t>(full / ft2.sweep);
        sweep_level = std::min(sweep_level + step, full);
    }
    phase = static_cast<std::uint8_t>(phase + vibrato.rate);
    // Keeps the fractional depth that the IT branch drops. A full depth of 16 peaks at 1024 /
    // 49152, a quarter of a semitone.
    const std::int64_t q = (static_cast<std::int64_t>(ft2_wave(phase, ft2.waveform)) * sweep_level) / 256;
    return output = static_cast<float>(q) / -49152.0f;
}

namespace {
constexpr std::array<std::uint16_t, 60> kPeriods{
    1712, 1616, 1525, 1440, 1357, 1281, 1209, 1141, 1077, 1017, 961, 907, 856, 808, 762, 720, 678, 640, 604, 570,
    538,  508,  480,  453,  428,  404,  381,  360,  339,  320,  302, 285, 269, 254, 240, 226, 214, 202, 190, 180,
    170,  160,  151,  143,  135,  127,  120,  113,  107,  101,  95,  90,  85,  80,  76,  71,  67,  64,  60,  57,
};
constexpr std::uint8_t kFirstPeriodNote = 24;
}  // namespace

std::optional<std::uint8_t> period_to_note(std::uint16_t period) noexcept {
    if (period == 0) return std::nullopt;
    // The table falls strictly, so the nearest entry is the first at or below the period or the
    // one before it; of two as near, the higher period (the lower note) is taken.
    const auto* at = std::lower_bound(kPeriods.begin(), kPeriods.end(), period, std::greater<>());
    // For period 900 this is the entry 856 at index 12; 907 before it is nearer, so index 11 and
    // note 35 result. Period 1664 lies 48 from both 1712 and 1616 and takes 1712, note 24.
    std::size_t best = static_cast<std::size_t>(at - kPeriods.begin());
    if (best == kPeriods.size()) {
        // Below the last entry there is nothing to compare with, so such periods give the top
        // note, 83. Periods above 1712 stop at index 0 and give note 24.
        best = kPeriods.size() - 1;
    } else if (best > 0 && kPeriods[best - 1] - period <= period - kPeriods[best]) {
        --best;
    }
    return static_cast<std::uint8_t>(kFirstPeriodNote + best);
}

// An exact match with no rounding: 856 passes and 855 does not, though period_to_note gives both
// the same note.
bool is_table_period(std::uint16_t period) noexcept {
    return std::find(kPeriods.begin(), kPeriods.end(), period) != kPeriods.end();
}

}  // namespace vantel_dsp::formats::types
