#pragma once
// The resolved colours of one theme, by role, and the derivation from a terminal colour scheme.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "vantel/graphics/path.hpp"
#include "vantel/theme/by_cast.hpp"

namespace vantel::theme {

using graphics::Color;

// One record of the embedded theme list: the name, the 16 terminal colours in terminal order,
// then background, foreground and cursor, all as colour texts.
struct GoghTheme {
    static constexpr std::size_t kFieldCount = 20;
    std::string name;
    std::array<std::string, 16> palette;
    std::string background;
    std::string foreground;
    std::string cursor;

    // The field at `i` in declaration order (0 name, 1..16 palette, 17 background, 18
    // foreground, 19 cursor), and its key in the list.
    std::string& field(std::size_t i);
    static std::string_view key(std::size_t i);
};

// Parses "#RRGGBB" (any number of leading '#', either letter case, an optional '+'); anything
// else is a broken invariant ("invalid hex color"): the only colour texts are the program's own.
Color from_hex_str(std::string_view text);

struct Colors {
    static constexpr std::size_t kCount = 24;
    Color black, red, green, yellow, blue, magenta, cyan, white;
    Color bright_black, bright_red, bright_green, bright_yellow, bright_blue, bright_magenta, bright_cyan, bright_white;
    Color background, foreground, muted, surface_mid, surface_high, surface, surface_low, cursor;

    static Colors from(const GoghTheme& record);

    // The colour at position `i` of the field order above.
    const Color& at(std::size_t i) const;
    Color& at(std::size_t i);
    bool operator==(const Colors&) const = default;
};

// Component-wise a × (1 − t) + b × t, alpha included.
Color mix(Color a, Color b, float t);

// 0.299 r + 0.587 g + 0.114 b on the stored components.
float luminance(Color c);

// Light when the background is at least as bright as the foreground.
Cast cast_of(const Colors& c);

// A widget's choice among the theme colours, by the byte panel declarations store.
enum class ThemeColor : std::uint8_t {
    Red,
    Green,
    Yellow,
    Blue,
    Magenta,
    Cyan,
    White,
    BrightRed,
    BrightGreen,
    BrightYellow,
    BrightBlue,
    BrightMagenta,
    BrightCyan,
    BrightWhite,
    Foreground,
    Background,
    Muted,
    SurfaceMid,
    SurfaceHigh,
};
inline constexpr std::size_t kThemeColorCount = 19;

const Color& pick(const Colors& c, ThemeColor which);

}  // namespace vantel::theme
