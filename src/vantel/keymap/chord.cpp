/*
 * Converts modifiers, keys and chords to text for saving and for display, and reads the saved form
 * back. For saving, the Codec functions write modifiers through to_text and keys by kind and name;
 * for display, label joins the modifiers with a short key label. A capital carries its Shift in
 * the character itself: char_label turns that into a shown Shift, and canonical relies on it when
 * it clears the flag.
 */
#include "vantel/keymap/chord.hpp"

#include <array>

#include <fmt/format.h>

#include "vantel/keymap/variant_name.hpp"
#include "vantel_core/notation/notation.hpp"

namespace vantel::keymap::chord {

using input::KeyCode;

namespace {

struct ShortLabel {
    KeyCode code;
    std::string_view label;
};
// physical_label looks here first, so Delete shows as Del. A key absent from the list falls back
// to its enum name.
constexpr std::array<ShortLabel, 16> short_labels = {{
    {KeyCode::Backspace, "Backspace"},
    {KeyCode::CapsLock, "CapsLock"},
    {KeyCode::Enter, "Enter"},
    {KeyCode::Space, "Space"},
    {KeyCode::Tab, "Tab"},
    {KeyCode::Delete, "Del"},
    {KeyCode::End, "End"},
    {KeyCode::Home, "Home"},
    {KeyCode::Insert, "Ins"},
    {KeyCode::PageDown, "PgDn"},
    {KeyCode::PageUp, "PgUp"},
    {KeyCode::ArrowDown, "Down"},
    {KeyCode::ArrowLeft, "Left"},
    {KeyCode::ArrowRight, "Right"},
    {KeyCode::ArrowUp, "Up"},
    {KeyCode::Escape, "Esc"},
}};

}  // namespace

std::string to_text(Mods m) {
    std::string out;
    auto add = [&](bool on, std::string_view piece) {
        if (!on) return;
        if (!out.empty()) out += '+';
        out += piece;
    };
    add(m.ctrl, "Ctrl");
    add(m.alt, "Alt");
    add(m.super_key, "Super");
    add(m.shift, "Shift");
    return out;
}

vantel_core::Result<Mods> mods_from_text(std::string_view text) {
    Mods m;
    // to_text gives the empty text for no modifiers, so it must read back as none; without this
    // the loop would see one empty piece and fail.
    if (text.empty()) return m;
    std::size_t start = 0;
    while (true) {
        std::size_t plus = text.find('+', start);
        std::string_view piece =
            text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        // Pieces match exactly, case included. A repeated piece just sets its flag again, Cmd
        // comes back as Super when written, and a trailing plus, as in "Ctrl+", leaves an empty
        // piece, which is an error.
        if (piece == "Ctrl")
            m.ctrl = true;
        else if (piece == "Alt")
            m.alt = true;
        else if (piece == "Super" || piece == "Cmd")
            m.super_key = true;
        else if (piece == "Shift")
            m.shift = true;
        else
            return vantel_core::err("unknown modifier " + debug_quoted(piece));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    return m;
}

std::string debug(Mods m) {
    return fmt::format("Mods {{ shift: {}, ctrl: {}, alt: {}, super_key: {} }}", m.shift, m.ctrl, m.alt, m.super_key);
}

// Expects a Unicode scalar value and does not check it. The lead byte holds the length mark and
// the top bits, each later byte six more: U+00E9 is below 0x800, so it becomes 0xC3 (0xC0 | 3) and
// 0xA9 (0x80 | 0x29).
std::string utf8(char32_t c) {
    std::string out;
    auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

std::string debug_quoted(std::string_view text) {
    std::string out;
    // If the text cannot be escaped, it goes between quotes as it is, replacing whatever was
    // already appended to out.
    if (!vantel_core::notation::append_quoted_str(out, text)) out = "\"" + std::string(text) + "\"";
    return out;
}

// Small and capital letters share one text, so the flag alone tells them apart: 'a' gives "A" with
// false, 'A' gives "A" with true.
std::pair<std::string, bool> char_label(char32_t c) {
    if (c >= U'A' && c <= U'Z') return {std::string(1, static_cast<char>(c)), true};
    if (c >= U'a' && c <= U'z') return {std::string(1, static_cast<char>(c - U'a' + U'A')), false};
    return {utf8(c), false};
}

std::string physical_label(KeyCode code) {
    for (const ShortLabel& s : short_labels)
        if (s.code == code) return std::string(s.label);
    std::string_view n = input::name(code);
    // KeyQ becomes Q and Digit7 becomes 7; a name with neither prefix, such as F1, stays whole.
    if (n.starts_with("Key")) return std::string(n.substr(3));
    if (n.starts_with("Digit")) return std::string(n.substr(5));
    return std::string(n);
}

std::string key_label(const KeySpec& key) {
    return key.is_char() ? char_label(key.ch).first : physical_label(key.code);
}

std::string Chord::label() const {
    Mods shown = mods;
    std::string key_text;
    if (key.is_char()) {
        auto [text, implies_shift] = char_label(key.ch);
        key_text = std::move(text);
        // Shift is added to a copy, so the chord keeps its own flags: 'S' with Ctrl shows as
        // Ctrl+Shift+S though its Shift flag is off.
        if (implies_shift) shown.shift = true;
    } else {
        key_text = physical_label(key.code);
    }
    if (!shown.any()) return key_text;
    return to_text(shown) + "+" + key_text;
}

// '?' with or without the Shift flag becomes the same chord, while a physical key keeps the flag,
// so Tab and Shift+Tab stay distinct.
Chord Chord::canonical() const noexcept {
    Chord c = *this;
    if (c.key.is_char()) c.mods.shift = false;
    return c;
}

}  // namespace vantel::keymap::chord

namespace nt = vantel_core::notation;
using vantel::keymap::chord::KeySpec;
using vantel::keymap::chord::Mods;

void nt::Codec<Mods>::write(Writer& w, const Mods& m) { w.write_str(vantel::keymap::chord::to_text(m)); }

void nt::Codec<Mods>::read(Reader& r, Mods& m) {
    r.skip_space();
    const std::size_t at = r.offset();
    std::string text = r.read_string();
    auto parsed = vantel::keymap::chord::mods_from_text(text);
    // The error points at the start of the string, not at the bad piece inside it.
    if (!parsed) r.fail_at(at, parsed.error().message);
    m = *parsed;
}

void nt::Codec<KeySpec>::write(Writer& w, const KeySpec& k) {
    w.name(k.is_char() ? "Char" : "Physical");
    w.begin_tuple();
    w.tuple_item();
    if (k.is_char())
        w.write_char(k.ch);
    else
        w.name(vantel::input::name(k.code));
    w.end_tuple();
}

void nt::Codec<KeySpec>::read(Reader& r, KeySpec& k) {
    // The order matters: index 0 must stay Physical, as the test below takes 0 for a key name and
    // anything else for a character.
    static constexpr std::array<std::string_view, 2> variants = {"Physical", "Char"};
    if (vantel::keymap::read_variant_index(r, variants, "a key") == 0) {
        r.open('(', "the key's name");
        r.skip_space();
        const std::size_t name_at = r.offset();
        std::string_view code_word = r.ident("a key name");
        auto code = vantel::input::key_code_from_name(code_word);
        if (!code) r.fail_at(name_at, fmt::format("unknown variant `{}` of enum `KeyCode`", code_word));
        r.close(')');
        k = KeySpec::physical(*code);
    } else {
        r.open('(', "the key's character");
        char32_t c = r.read_char();
        r.close(')');
        k = KeySpec::character(c);
    }
}
