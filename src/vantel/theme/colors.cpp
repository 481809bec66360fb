/*
 * Turns a theme record of hex strings into the full colour set: sixteen palette colours,
 * background, foreground and cursor are parsed, and the surface and muted tones are mixed from
 * them. Position tables tie record fields, colour members and the user's colour choices together,
 * so their orders must agree.
 */
#include "vantel/theme/colors.hpp"

#include <charconv>

#include "vantel_core/fatal.hpp"

namespace vantel::theme {

namespace {

// The first sixteen positions must stay in palette order, because `Colors::from` fills them by
// index; `kChoice` also holds positions in this table.
constexpr std::array<Color Colors::*, Colors::kCount> kFields{
    &Colors::black,        &Colors::red,           &Colors::green,       &Colors::yellow,         &Colors::blue,
    &Colors::magenta,      &Colors::cyan,          &Colors::white,       &Colors::bright_black,   &Colors::bright_red,
    &Colors::bright_green, &Colors::bright_yellow, &Colors::bright_blue, &Colors::bright_magenta, &Colors::bright_cyan,
    &Colors::bright_white, &Colors::background,    &Colors::foreground,  &Colors::muted,          &Colors::surface_mid,
    &Colors::surface_high, &Colors::surface,       &Colors::surface_low, &Colors::cursor,
};

// Same order as `GoghTheme::field`: key 1, "color_01", names `palette[0]`.
constexpr std::array<std::string_view, GoghTheme::kFieldCount> kKeys{
    "name",     "color_01", "color_02", "color_03",   "color_04",   "color_05", "color_06",
    "color_07", "color_08", "color_09", "color_10",   "color_11",   "color_12", "color_13",
    "color_14", "color_15", "color_16", "background", "foreground", "cursor",
};

// ThemeColor's byte to the Colors position.
constexpr std::array<std::uint8_t, kThemeColorCount> kChoice{1,  2,  3,  4,  5,  6,  7,  9,  10, 11,
                                                             12, 13, 14, 15, 17, 16, 18, 19, 20};

}  // namespace

std::string& GoghTheme::field(std::size_t i) {
    if (i == 0) return name;
    if (i <= 16) return palette[i - 1];
    if (i == 17) return background;
    if (i == 18) return foreground;
    VANTEL_ASSERT(i == 19, "a theme record has 20 fields");
    return cursor;
}

std::string_view GoghTheme::key(std::size_t i) { return kKeys.at(i); }

Color from_hex_str(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // `from_chars` takes no plus sign, so one is dropped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::uint32_t v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v, 16);
    // Empty text, a stray character or a value past 32 bits is fatal.
    if (text.empty() || ec != std::errc{} || p != end) vantel_core::fatal("invalid hex color");
    // "#ff8000" gives 1.0, 128/255 and 0; alpha is always 1, and bits above the low 24 are
    // ignored.
    return {float((v >> 16) & 0xFF) / 255.0f, float((v >> 8) & 0xFF) / 255.0f, float(v & 0xFF) / 255.0f, 1.0f};
}

// Alpha is mixed too; `t` is not clamped, 0 giving `a` and 1 giving `b`.
Color mix(Color a, Color b, float t) {
    const float s = 1.0f - t;
    return {a.r * s + b.r * t, a.g * s + b.g * t, a.b * s + b.b * t, a.a * s + b.a * t};
}

float luminance(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// Equal luminance counts as light.
Cast cast_of(const Colors& c) { return luminance(c.background) >= luminance(c.foreground) ? Cast::Light : Cast::Dark; }

const Color& Colors::at(std::size_t i) const { return this->*kFields.at(i); }
Color& Colors::at(std::size_t i) { return this->*kFields.at(i); }

Colors Colors::from(const GoghTheme& record) {
    Colors c{};
    for (std::size_t i = 0; i < 16; ++i) c.at(i) = from_hex_str(record.palette[i]);
    c.background = from_hex_str(record.background);
    c.foreground = from_hex_str(record.foreground);
    c.cursor = from_hex_str(record.cursor);
    // Must precede the three tones mixed from `surface` below. With background 0, bright black 0.5
    // and foreground 1 in a channel, surface is 0.05 and surface_mid 0.145.
    c.surface = mix(c.background, c.bright_black, 0.1f);
    c.muted = mix(c.background, c.foreground, 0.5f);
    c.surface_mid = mix(c.surface, c.foreground, 0.1f);
    c.surface_high = mix(c.surface, c.foreground, 0.2f);
    c.surface_low = mix(c.surface, c.foreground, 0.025f);
    return c;
}

// The reference points into `c`, so it lasts only as long as `c`. Choice 14 maps to position 17,
// the foreground.
const Color& pick(const Colors& c, ThemeColor which) {
    const auto i = static_cast<std::size_t>(which);
    VANTEL_ASSERT(i < kThemeColorCount, "a theme colour choice is one of 19");
    return c.at(kChoice[i]);
}

}  // namespace vantel::theme
