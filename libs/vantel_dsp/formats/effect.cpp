/*
 * Translates between internal effect codes and the symbols and digits that each tracker format
 * shows. The per-format tables hold the fixed symbols, and symbol adds the cases that depend on
 * the parameter. from_symbol inverts it by searching through symbol itself, so both directions
 * follow the same rules. format_cell joins the symbol to the parameter digits, taking renumbered
 * sub-commands from naming_nibble.
 */
#include "vantel_dsp/formats/effect.hpp"

namespace vantel_dsp::formats::effect {

namespace {

// One symbol per code in declaration order, '-' where the format has none. SetSpeed in S3M and
// IT and the IT S commands depend on the parameter and are settled in `symbol`.
constexpr std::string_view kMod = "-0123456789ABCDEF---------------";
constexpr std::string_view kS3m = "-JFEGHLKRXODB-CSA--IUVQ---------";
constexpr std::string_view kXm = "-0123456789ABCDEFXXT-GRHPLK-----";
constexpr std::string_view kIt = "-JFEGHLKRXODB-CSA--IUVQWP--MNTYS";
// Catches a table whose length no longer matches the enum. It can't detect symbols in the wrong
// order, so a new code needs its symbol at the same position in all four tables.
static_assert(kMod.size() == effect_code_count && kS3m.size() == effect_code_count && kXm.size() == effect_code_count &&
              kIt.size() == effect_code_count);

std::string_view table(TrackerFormat f) noexcept {
    switch (f) {
        case TrackerFormat::MOD: return kMod;
        case TrackerFormat::S3M: return kS3m;
        case TrackerFormat::XM: return kXm;
        case TrackerFormat::IT: break;
    }
    return kIt;
}

bool is_sound_control_param(std::uint8_t p) noexcept { return p >= 0x90 && p <= 0x9F; }

// S3M and IT digits of the internal extended sub-commands 0..F; 0xFF where they have none.
constexpr std::array<std::uint8_t, 16> kS3mSub{0xFF, 0xFF, 0xFF, 0x1,  0x3, 0x2, 0xB, 0x4,
                                               0x8,  0x9,  0xFF, 0xFF, 0xC, 0xD, 0xE, 0xFF};

}  // namespace

std::string_view name_of(EffectCode code) noexcept {
    const auto i = static_cast<std::size_t>(code);
    const auto& names = vantel_core::notation::EnumNames<EffectCode>::variants;
    // A value outside the enumerators yields "?" instead of reading past the name array.
    return i < names.size() ? names[i] : std::string_view{"?"};
}

std::string_view name_of(VolCmd cmd) noexcept {
    const auto i = static_cast<std::size_t>(cmd);
    const auto& names = vantel_core::notation::EnumNames<VolCmd>::variants;
    return i < names.size() ? names[i] : std::string_view{"?"};
}

// Gives no symbol for a code the format can't express with this parameter. In IT, Extended and
// SoundControl split the S letter by parameter: 0x90 to 0x9F belongs to SoundControl and the rest
// to Extended, so a given S parameter maps to one code.
std::optional<char> symbol(EffectCode code, std::uint8_t param, TrackerFormat format) noexcept {
    const auto i = static_cast<std::size_t>(code);
    if (i >= effect_code_count) return std::nullopt;
    const bool s3m_or_it = format == TrackerFormat::S3M || format == TrackerFormat::IT;
    if (code == EffectCode::SetSpeed && s3m_or_it) return param <= 0x1F ? 'A' : 'T';
    if (format == TrackerFormat::IT) {
        if (code == EffectCode::Extended && is_sound_control_param(param)) return std::nullopt;
        if (code == EffectCode::SoundControl && !is_sound_control_param(param)) return std::nullopt;
    }
    const char c = table(format)[i];
    if (c == '-') return std::nullopt;
    return c;
}

// Case is ignored and the search starts after None. Where codes share a symbol the lowest one
// wins, so X in XM yields the first of its two codes.
std::optional<EffectCode> from_symbol(char c, std::uint8_t param, TrackerFormat format) noexcept {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (std::size_t i = 1; i < effect_code_count; ++i) {
        const auto code = static_cast<EffectCode>(i);
        if (symbol(code, param, format) == c) return code;
    }
    return std::nullopt;
}

// Accepts a letter whose current parameter doesn't suit it yet, by retrying with one parameter
// from each side of the 0x1F/0x20 speed boundary. In S3M, T with 0x05 fails at 0x05 and 0x00, then
// finds SetSpeed at 0x20. The real parameter goes first because it can pick another code, as T in
// IT does.
std::optional<EffectCode> for_typed_symbol(char c, std::uint8_t param, TrackerFormat format) noexcept {
    if (auto code = from_symbol(c, param, format)) return code;
    if (auto code = from_symbol(c, 0x00, format)) return code;
    return from_symbol(c, 0x20, format);
}

bool accepts_symbol(char c, TrackerFormat format) noexcept { return for_typed_symbol(c, 0, format).has_value(); }

std::optional<std::uint8_t> extended_sub_from_internal(std::uint8_t sub, TrackerFormat format) noexcept {
    if (sub > 15) return std::nullopt;
    if (format == TrackerFormat::MOD || format == TrackerFormat::XM) return sub;
    if (format == TrackerFormat::IT && sub == 9) return std::nullopt;  // IT's S9x is SoundControl
    // Internal sub-command 6 becomes B, so an S3M Extended parameter of 0x62 is shown as "SB2".
    const std::uint8_t d = kS3mSub[sub];
    if (d == 0xFF) return std::nullopt;
    return d;
}

// The digit that belongs to the command's name rather than its value. It is empty when the code
// has no such digit in this format.
std::optional<std::uint8_t> naming_nibble(EffectCode code, std::uint8_t param, TrackerFormat format) noexcept {
    const bool mod_or_xm = format == TrackerFormat::MOD || format == TrackerFormat::XM;
    switch (code) {
        case EffectCode::Extended: return extended_sub_from_internal(static_cast<std::uint8_t>(param >> 4), format);
        case EffectCode::ExtraFinePortaUp: return mod_or_xm ? std::optional<std::uint8_t>{1} : std::nullopt;
        case EffectCode::ExtraFinePortaDown: return mod_or_xm ? std::optional<std::uint8_t>{2} : std::nullopt;
        case EffectCode::SoundControl:
            return format == TrackerFormat::IT ? std::optional<std::uint8_t>{9} : std::nullopt;
        default: return std::nullopt;
    }
}

std::optional<EffectCode> from_mod_index(std::uint8_t index) noexcept {
    if (index > 15) return std::nullopt;
    // The shift by one leaves value 0 to None, so index 0 becomes code 1 and index 15 becomes code
    // 16.
    return static_cast<EffectCode>(index + 1);
}

bool is_song_wide(EffectCode code, std::uint8_t param) noexcept {
    switch (code) {
        case EffectCode::PositionJump:
        case EffectCode::PatternBreak:
        case EffectCode::SetGlobalVolume:
        case EffectCode::GlobalVolumeSlide: return true;
        case EffectCode::SetSpeed: return param != 0;
        // Tests the internal numbering, not the digits S3M or IT display. 0xE0 is left out, just
        // as SetSpeed with 0 is above.
        case EffectCode::Extended: return (param >= 0x60 && param <= 0x6F) || (param >= 0xE1 && param <= 0xEF);
        default: return false;
    }
}

CellText format_cell(EffectCode code, std::uint8_t param, TrackerFormat format) {
    static constexpr const char* overflow = "an effect cell is three characters";
    CellText t;
    auto sym = symbol(code, param, format);
    // IT writes every S command under S; an S9x that is not SoundControl shows its missing
    // sub-command digit as "?" rather than losing the letter.
    if (!sym && code == EffectCode::Extended && format == TrackerFormat::IT) sym = 'S';
    if (!sym) {
        t.push('?', overflow);
        t.push(hex_digit(param >> 4), overflow);
        t.push(hex_digit(param), overflow);
        return t;
    }
    t.push(*sym, overflow);
    if (code == EffectCode::Extended || code == EffectCode::ExtraFinePortaUp ||
        code == EffectCode::ExtraFinePortaDown) {
        const auto nibble = naming_nibble(code, param, format);
        t.push(nibble ? hex_digit(*nibble) : '?', overflow);
        // The high digit is replaced by the naming nibble, so only the low half of the parameter
        // is shown. In IT, Extended with 0x95 gives "S?5", whereas SoundControl with 0x95 takes
        // the other branch and gives "S95".
        t.push(hex_digit(param), overflow);
    } else {
        t.push(hex_digit(param >> 4), overflow);
        t.push(hex_digit(param), overflow);
    }
    return t;
}

PanSlide PanSlide::from_column_left(std::uint8_t digit, TrackerFormat format) noexcept {
    const unsigned d = digit & 15u;
    if (d == 0) return {};
    // The cast comes before the minus sign because negating the unsigned digit would wrap. Digit 4
    // gives -4 / 128 = -0.03125.
    if (format == TrackerFormat::XM) return {Step{-static_cast<float>(d) / 128.0f}};
    // IT uses the opposite sign to XM for the same column and a step four times as large: digit 4
    // gives 4 / 32 = 0.125.
    if (format == TrackerFormat::IT) return {Step{static_cast<float>(d) / 32.0f}};
    return {};
}

PanSlide PanSlide::from_column_right(std::uint8_t digit, TrackerFormat format) noexcept {
    const unsigned d = digit & 15u;
    if (d == 0) return {};
    if (format == TrackerFormat::XM) return {Step{static_cast<float>(d) / 128.0f}};
    if (format == TrackerFormat::IT) {
        // Digit 15 is a marker in this column, not an amount, so it must be caught before the
        // division. The largest IT step here is therefore 14 / 32, while the left column goes up
        // to 15 / 32.
        if (d == 15) return {FineMark{}};
        return {Step{-static_cast<float>(d) / 32.0f}};
    }
    return {};
}

}  // namespace vantel_dsp::formats::effect
