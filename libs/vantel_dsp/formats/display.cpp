/*
 * Turns the note, instrument, volume and effect values of a pattern cell into short fixed-capacity
 * texts. Each formatter fills a local CellText and returns it by value, with no shared state.
 * Volume numbers go through push_number, which picks the base by format, while a non-empty effect
 * is handed on to effect::format_cell.
 */
#include "vantel_dsp/formats/display.hpp"

#include <string_view>

namespace vantel_dsp::formats::display {

namespace {
constexpr std::string_view kNames = "C-C#D-D#E-F-F#G-G#A-A#B-";
constexpr const char* kVolumeOverflow = "a volume column fits its cell";

void push_number(CellText& t, std::uint8_t v, TrackerFormat format) {
    if (format == TrackerFormat::XM) {
        t.push(hex_digit(v >> 4), kVolumeOverflow);
        t.push(hex_digit(v), kVolumeOverflow);
        return;
    }
    // Values below 100 get exactly two digits: 5 gives "05", 64 gives "64" and 100 gives "100".
    if (v >= 100) t.push(static_cast<char>('0' + v / 100), kVolumeOverflow);
    t.push(static_cast<char>('0' + v / 10 % 10), kVolumeOverflow);
    t.push(static_cast<char>('0' + v % 10), kVolumeOverflow);
}
}  // namespace

CellText format_note(std::uint8_t note) {
    static constexpr const char* overflow = "a note fits its column";
    CellText t;
    auto three = [&](char c) {
        for (int i = 0; i < 3; ++i) t.push(c, overflow);
    };
    if (note == 0) {
        three('-');
    } else if (note <= 119) {
        // Each name takes two characters, so note 61 reads index 2 for "C#" and 61 / 12 for octave
        // 5, giving "C#5". The limit of 119 keeps the octave to one digit.
        t.push(kNames[(note % 12) * 2], overflow);
        t.push(kNames[(note % 12) * 2 + 1], overflow);
        t.push(static_cast<char>('0' + note / 12), overflow);
    } else if (note <= 252) {
        three('?');
    } else if (note == 253) {
        three('~');
    } else if (note == 254) {
        three('^');
    } else {
        three('=');
    }
    return t;
}

CellText format_instrument(std::uint8_t instrument) {
    static constexpr const char* overflow = "two hex digits fit a column";
    CellText t;
    if (instrument == 0) {
        t.push('.', overflow);
        t.push('.', overflow);
    } else {
        t.push(hex_digit(instrument >> 4), overflow);
        t.push(hex_digit(instrument), overflow);
    }
    return t;
}

char vol_cmd_letter(VolCmd cmd) noexcept {
    // The explicit length is needed because the first character is NUL, and a view built from the
    // bare literal would end there. Letters follow the numeric values of VolCmd, so the two must
    // change together.
    constexpr std::string_view letters{"\0duDUshplrgef", 13};
    const auto i = static_cast<std::size_t>(cmd);
    return i < letters.size() ? letters[i] : '\0';
}

CellText format_volume(std::uint8_t volume, VolCmd cmd, std::uint8_t value, TrackerFormat format) {
    CellText t;
    if (cmd == VolCmd::None) {
        if (volume == 255) {
            t.push('.', kVolumeOverflow);
            t.push('.', kVolumeOverflow);
        } else {
            push_number(t, volume, format);
        }
        return t;
    }
    // A letter plus a three-digit decimal value fills the four characters of CellText exactly, so
    // nothing more can be added here.
    t.push(vol_cmd_letter(cmd), kVolumeOverflow);
    push_number(t, value, format);
    return t;
}

CellText format_effect(EffectCode code, std::uint8_t value, TrackerFormat format) {
    if (code == EffectCode::None) {
        CellText t;
        for (int i = 0; i < 3; ++i) t.push('.', "an effect cell is three characters");
        return t;
    }
    return effect::format_cell(code, value, format);
}

}  // namespace vantel_dsp::formats::display
