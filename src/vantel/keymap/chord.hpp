#pragma once
// A key chord: one key, named by its position on the keyboard or by the character it produced,
// with the modifiers held. The key map compares chords only in their canonical form, where a
// character chord's Shift no longer counts (the character already tells capital from small).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vantel/input/keys.hpp"
#include "vantel_core/result.hpp"

namespace vantel_core::notation {
template <class T>
struct Codec;
class Writer;
class Reader;
}  // namespace vantel_core::notation

namespace vantel::keymap::chord {

struct Mods {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool super_key = false;

    bool any() const noexcept { return shift || ctrl || alt || super_key; }
    bool operator==(const Mods&) const = default;
};

// "Ctrl", "Alt", "Super", "Shift" for the set flags, in that order, joined by "+".
std::string to_text(Mods mods);
// The empty text, or "+"-separated pieces each exactly one of Ctrl, Alt, Super, Cmd, Shift.
vantel_core::Result<Mods> mods_from_text(std::string_view text);
// `Mods { shift: false, ctrl: true, alt: false, super_key: false }`.
std::string debug(Mods mods);
// `"text"` with backslash escapes, as log lines show a text.
std::string debug_quoted(std::string_view text);

struct KeySpec {
    enum class Kind : std::uint8_t { Physical, Char };

    static constexpr KeySpec physical(input::KeyCode code) noexcept { return KeySpec{Kind::Physical, code, 0}; }
    // `c` is a Unicode scalar value.
    static constexpr KeySpec character(char32_t c) noexcept { return KeySpec{Kind::Char, input::KeyCode{}, c}; }

    Kind kind = Kind::Physical;
    input::KeyCode code{};  // only for Physical
    char32_t ch = 0;        // only for Char

    bool is_char() const noexcept { return kind == Kind::Char; }
    bool operator==(const KeySpec&) const = default;
};

struct Chord {
    KeySpec key;
    Mods mods;

    static constexpr Chord physical(input::KeyCode code, Mods mods = {}) noexcept {
        return Chord{KeySpec::physical(code), mods};
    }
    static constexpr Chord character(char32_t c, Mods mods = {}) noexcept { return Chord{KeySpec::character(c), mods}; }

    // The chord as key caps, menus and notices show it (Ctrl+Shift+S, Shift+A, Esc).
    std::string label() const;
    // A character chord with Shift cleared; a physical chord unchanged.
    Chord canonical() const noexcept;
    // Equal canonical forms.
    bool same_chord(const Chord& other) const noexcept { return canonical() == other.canonical(); }

    bool operator==(const Chord&) const = default;

    template <class V>
    void fields(V& v) {
        v.required("key", key);
        v.required("mods", mods);
    }
};

// The label of a character key and whether it implies Shift (the ASCII capitals do).
std::pair<std::string, bool> char_label(char32_t c);
std::string physical_label(input::KeyCode code);
// The key's label without modifiers.
std::string key_label(const KeySpec& key);
// The character as UTF-8.
std::string utf8(char32_t c);

}  // namespace vantel::keymap::chord

template <>
struct std::hash<vantel::keymap::chord::Mods> {
    std::size_t operator()(const vantel::keymap::chord::Mods& m) const noexcept {
        return static_cast<std::size_t>(m.shift) | static_cast<std::size_t>(m.ctrl) << 1 |
               static_cast<std::size_t>(m.alt) << 2 | static_cast<std::size_t>(m.super_key) << 3;
    }
};

template <>
struct std::hash<vantel::keymap::chord::Chord> {
    std::size_t operator()(const vantel::keymap::chord::Chord& c) const noexcept {
        std::uint64_t key =
            c.key.is_char() ? (std::uint64_t{1} << 40) | c.key.ch : static_cast<std::uint64_t>(c.key.code);
        return std::hash<std::uint64_t>{}(key << 4 | std::hash<vantel::keymap::chord::Mods>{}(c.mods));
    }
};

// Mods are saved as their text form; KeySpec as Physical(Name) or Char('c').
template <>
struct vantel_core::notation::Codec<vantel::keymap::chord::Mods> {
    static void write(Writer& w, const vantel::keymap::chord::Mods& m);
    static void read(Reader& r, vantel::keymap::chord::Mods& m);
};
template <>
struct vantel_core::notation::Codec<vantel::keymap::chord::KeySpec> {
    static void write(Writer& w, const vantel::keymap::chord::KeySpec& k);
    static void read(Reader& r, vantel::keymap::chord::KeySpec& k);
};
