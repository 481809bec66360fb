/*
 * Pins the theme registry, the timed switch between themes and the reader of theme lists to fixed
 * values. Expected colours come from a small converter kept here, so a mistake in the library's
 * hex parser cannot confirm itself. The indices used throughout, such as 3 for Aura, 13 for
 * Dracula and 40 for Tomorrow, follow from the order of the table in the first test, so a change
 * to that order reaches the later tests too. A switch sets the index at once, while `current`
 * moves to the new colours through process(). The list tests feed read_theme_list with JSON built
 * mostly from one valid record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/expect_fatal.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/theme/theme_list.hpp"

using namespace vantel::theme;

namespace {

// The colour a "#RRGGBB" text names, computed here independently of the parser.
Color hex(const char* t) {
    // The pointer steps over the `#`, and the six digits become one number with red in the top
    // byte: "#A277FF" gives red 0xA2 = 162, or 162/255, about 0.635.
    const unsigned v = static_cast<unsigned>(std::stoul(std::string(t + 1), nullptr, 16));
    return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, 1.0f};
}

// The tolerance is half a unit of the fourth decimal, so a test may state a colour as 0.1169.
// Alpha is compared exactly because these colours must be fully opaque.
void expect_near(Color got, float r, float g, float b) {
    EXPECT_NEAR(got.r, r, 5e-5);
    EXPECT_NEAR(got.g, g, 5e-5);
    EXPECT_NEAR(got.b, b, 5e-5);
    EXPECT_EQ(got.a, 1.0f);
}

// A record with every field, as an object; `drop` leaves one key out, `extra` adds raw members.
std::string record(const std::string& name, const std::string& drop = "", const std::string& extra = "") {
    std::string s = "{";
    // The keys come from GoghTheme itself, so a record stays complete when a field is added, but
    // the positions 0 and 17 below depend on the field order.
    for (std::size_t i = 0; i < GoghTheme::kFieldCount; ++i) {
        const std::string key(GoghTheme::key(i));
        if (key == drop) continue;
        // Field 0 takes the name and field 17, the background, a darker value than the rest, which
        // lets a test tell background from foreground. The name goes in unescaped, so it must hold
        // no quote or backslash.
        s += "\"" + key + "\":\"" + (i == 0 ? name : std::string(i == 17 ? "#101010" : "#E0E0E0")) + "\",";
    }
    s += extra;
    // Each field leaves a comma behind it. Raw members in `extra` continue after that comma;
    // without them it has to go, or the object would not be valid JSON.
    if (s.back() == ',') s.pop_back();
    return s + "}";
}

}  // namespace

TEST(ThemeRegistry, HoldsTheListInItsOrderWithItsDecidingColours) {
    struct Row {
        const char* name;
        const char *bg, *fg, *cursor;
    };
    // The row number is the theme's index. Rows 0 to 33 are the dark themes and 34 to 40 the light
    // ones, each group starting its own alphabetical run. The accented names are spelled as UTF-8
    // bytes, and the space after \xA9 ends the escape.
    const Row rows[] = {
        {"Arthur", "#1C1C1C", "#DDEEDD", "#DDEEDD"},
        {"Atelier Sulphurpool", "#202746", "#898EA4", "#898EA4"},
        {"Atom", "#161719", "#C5C8C6", "#C5C8C6"},
        {"Aura", "#15141B", "#EDECEE", "#EDECEE"},
        {"Ayaka", "#36283D", "#CEDAEB", "#CEDAEB"},
        {"Ayu Dark", "#0A0E14", "#B3B1AD", "#E6B450"},
        {"Ayu Mirage", "#1F2430", "#CBCCC6", "#FFCC66"},
        {"Belafonte Night", "#20111B", "#968C83", "#968C83"},
        {"Birds Of Paradise", "#2A1F1D", "#E0DBB7", "#E0DBB7"},
        {"Butrin", "#4B3B3C", "#F2F2F2", "#E39D93"},
        {"C64", "#40318D", "#7869C4", "#7869C4"},
        {"Catppuccin Mocha", "#1E1E2E", "#CDD6F4", "#CDD6F4"},
        {"Dehydration", "#333333", "#CCCCCC", "#CCCCCC"},
        {"Dracula", "#282A36", "#F8F8F2", "#F8F8F2"},
        {"Grape", "#171423", "#9F9FA1", "#9F9FA1"},
        {"Gruvbox Dark", "#282828", "#EBDBB2", "#EBDBB2"},
        {"Horizon Dark", "#1C1E26", "#FDF0ED", "#FDF0ED"},
        {"Hybrid", "#141414", "#94A3A5", "#94A3A5"},
        {"Iceberg", "#161821", "#C6C8D1", "#D2D4DE"},
        {"Ir Black", "#000000", "#EEEEEE", "#FFA560"},
        {"Mona Lisa", "#120B0D", "#F7D66A", "#F7D66A"},
        {"Mono White", "#262626", "#FAFAFA", "#FAFAFA"},
        {"Monokai Pro", "#2D2A2E", "#FCFCFA", "#FCFCFA"},
        {"Pnevma", "#1C1C1C", "#D0D0D0", "#D0D0D0"},
        {"Ros\xC3\xA9 Pine", "#191724", "#E0DEF4", "#E0DEF4"},
        {"Ros\xC3\xA9 Pine Moon", "#232136", "#E0DEF4", "#E0DEF4"},
        {"Snazzy", "#282A36", "#EFF0EB", "#97979B"},
        {"Spacegray", "#20242D", "#B3B8C3", "#B3B8C3"},
        {"Spacegray Eighties", "#222222", "#BDBAAE", "#BDBAAE"},
        {"Spacegray Eighties Dull", "#222222", "#C9C6BC", "#C9C6BC"},
        {"Srcery", "#1C1B19", "#FCE8C3", "#FBB829"},
        {"Synthwave Alpha", "#241B30", "#F2F2E3", "#F2F2E3"},
        {"Twilight", "#141414", "#FFFFD4", "#FFFFD4"},
        {"Wild Cherry", "#1F1726", "#DAFAFF", "#DAFAFF"},
        {"Breadog", "#F1EBE6", "#362C24", "#362C24"},
        {"Clrs", "#FFFFFF", "#262626", "#262626"},
        {"Google Light", "#FFFFFF", "#5F6368", "#5F6368"},
        {"Gruvbox Material Light", "#FBF1C7", "#654735", "#654735"},
        {"Hemisu Light", "#EFEFEF", "#444444", "#FF0054"},
        {"Ros\xC3\xA9 Pine Dawn", "#FAF4ED", "#575279", "#575279"},
        {"Tomorrow", "#FFFFFF", "#4D4D4C", "#4D4D4C"},
    };
    const Theme t;
    // This must stop the test on a mismatch, since the loop uses one index for both the table and
    // the registry.
    ASSERT_EQ(t.entries().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Entry& e = t.entries()[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(e.name, rows[i].name);
        EXPECT_EQ(e.colors.background, hex(rows[i].bg));
        EXPECT_EQ(e.colors.foreground, hex(rows[i].fg));
        EXPECT_EQ(e.colors.cursor, hex(rows[i].cursor));
        EXPECT_EQ(cast_of(e.colors), i < 34 ? Cast::Dark : Cast::Light);
        EXPECT_EQ(t.names()[i], rows[i].name);
    }
    // A new theme starts on Aura, already at rest: `current` equals the entry's colours without a
    // call to process().
    EXPECT_EQ(t.index(), 3u);
    EXPECT_EQ(t.name(), "Aura");
    EXPECT_EQ(t.current, t.entries()[3].colors);
    EXPECT_FALSE(t.fading());
}

TEST(ThemeRegistry, CarriesTheTwoGivenPalettesAndDerivesTheSurfaces) {
    const Theme t;
    const char* aura[] = {"#110F18", "#FF6767", "#61FFCA", "#FFCA85", "#A277FF", "#A277FF", "#61FFCA", "#EDECEE",
                          "#6D6D6D", "#FFCA85", "#A277FF", "#FFCA85", "#A277FF", "#A277FF", "#61FFCA", "#EDECEE"};
    const char* tomorrow[] = {"#E0E0E0", "#C82829", "#718C00", "#EAB700", "#4271AE", "#8959A8", "#3E999F", "#4D4D4C",
                              "#8E908C", "#C82829", "#718C00", "#EAB700", "#4271AE", "#8959A8", "#3E999F", "#1D1F21"};
    for (std::size_t i = 0; i < 16; ++i) {
        // Slots 0 to 15 of at() are the sixteen palette colours in order. The index printed on
        // failure is the slot, the same for both palettes.
        EXPECT_EQ(t.entries()[3].colors.at(i), hex(aura[i])) << i;
        EXPECT_EQ(t.entries()[40].colors.at(i), hex(tomorrow[i])) << i;
    }
    const Colors& c = t.entries()[3].colors;
    expect_near(c.surface, 0.1169f, 0.1133f, 0.1380f);
    expect_near(c.surface_low, 0.1372f, 0.1336f, 0.1579f);
    // The muted colour is the midpoint of background and foreground. For Aura's red that is (21 +
    // 237) / 2 = 129, or about 0.506.
    expect_near(c.muted, (c.background.r + c.foreground.r) / 2, (c.background.g + c.foreground.g) / 2,
                (c.background.b + c.foreground.b) / 2);
    // This surface is a fifth of the way from `surface` to the foreground, so it depends on the
    // surface checked above: red is 0.8 * 0.1169 + 0.2 * 0.9294, about 0.279.
    expect_near(c.surface_high, 0.8f * c.surface.r + 0.2f * c.foreground.r, 0.8f * c.surface.g + 0.2f * c.foreground.g,
                0.8f * c.surface.b + 0.2f * c.foreground.b);
}

TEST(ThemeSwitch, NextPrevShowSelectAndRandom) {
    Theme t;
    // Index 40 is the last of 41 entries, so next() has to wrap to 0 and prev() has to wrap back.
    t.show(40);
    t.next();
    EXPECT_EQ(t.index(), 0u);
    t.prev();
    EXPECT_EQ(t.index(), 40u);
    EXPECT_FALSE(t.select("aura"));  // byte for byte
    EXPECT_EQ(t.index(), 40u);
    EXPECT_TRUE(t.select("Dracula"));
    EXPECT_EQ(t.index(), 13u);
    // 41 equals the number of entries, the smallest index outside the registry. Unlike next(),
    // show() does not wrap.
    EXPECT_FATAL(t.show(41), "a theme index lies inside the registry");

    Theme a, b;
    // Equal seeds must pick equal themes. The loop below then keeps `b` as the fixed reference and
    // tries up to 64 seeds until one lands elsewhere, which shows that the seed matters.
    a.random(99);
    b.random(99);
    EXPECT_EQ(a.index(), b.index());
    EXPECT_TRUE(a.fading());
    bool moved = false;
    for (std::uint64_t seed = 0; seed < 64 && !moved; ++seed) {
        a.random(seed);
        moved = a.index() != b.index();
    }
    EXPECT_TRUE(moved);
}

// A render's theme reads the list only when first looked at, and from then on is the eager one,
// whether the first look is a const read or a switch.
TEST(ThemeSwitch, AnUnreadThemeActsAsTheEagerOneFromItsFirstLook) {
    const Theme eager;
    // Compares every slot up to kCount, the derived surfaces included, by red, green and blue;
    // alpha is left out.
    const auto same_colours = [](const Colors& a, const Colors& b) {
        for (std::size_t i = 0; i < Colors::kCount; ++i) {
            EXPECT_EQ(a.at(i).r, b.at(i).r);
            EXPECT_EQ(a.at(i).g, b.at(i).g);
            EXPECT_EQ(a.at(i).b, b.at(i).b);
        }
    };
    const Theme looked = Theme::unread();
    // name() is the first look here. It has to come before `current`, which is a field and is
    // compared two lines further down.
    EXPECT_EQ(looked.name(), "Aura");
    EXPECT_EQ(looked.entries().size(), eager.entries().size());
    same_colours(looked.current, eager.current);

    Theme switched = Theme::unread();
    Theme switched_eager;
    // Here the first look is a switch, which must start from Aura just as the eager theme does.
    // One second is longer than the fade, so the colours compared are the final ones.
    switched.next();
    switched_eager.next();
    EXPECT_EQ(switched.index(), switched_eager.index());
    switched.process(1.0f);
    switched_eager.process(1.0f);
    same_colours(switched.current, switched_eager.current);
    EXPECT_TRUE(Theme::unread().select("Dracula"));
}

TEST(ThemeSwitch, FadesOverAFifthOfASecondFromTheColoursOnScreen) {
    Theme t;
    const Colors aura = t.current;
    t.process(1.0f);  // at rest: nothing changes
    EXPECT_EQ(t.current, aura);

    t.show(40);
    t.process(0.1f);  // halfway: the eased weight is 0.5
    const Colors half = t.current;
    // The target background is pure white, so its half of the blend adds 0.5 to each channel.
    // Aura's red ends at 0.5 * 0.0824 + 0.5, about 0.541.
    expect_near(half.background, 0.5f * aura.background.r + 0.5f, 0.5f * aura.background.g + 0.5f,
                0.5f * aura.background.b + 0.5f);

    // A second switch starts from the half-blended colours, and takes the full time again.
    t.show(0);
    EXPECT_EQ(t.from, half);
    // A quarter of the 0.2 s has passed. An ease of 2 * t * t in the first half gives 2 * 0.0625 =
    // 0.125, and 0.5 at the halfway point above.
    t.process(0.05f);  // t = 0.25: weight 0.125
    const Color want = mix(half.background, t.entries()[0].colors.background, 0.125f);
    expect_near(t.current.background, want.r, want.g, want.b);
    // 0.15 s have passed since the second switch, so the fade is still running. Had the time of
    // the first switch been carried over, 0.25 s would have ended it.
    t.process(0.1f);
    EXPECT_TRUE(t.fading());
    // A step far past the end must land exactly on the target, with no overshoot, hence the exact
    // comparison.
    t.process(10.0f);
    EXPECT_FALSE(t.fading());
    EXPECT_EQ(t.current, t.entries()[0].colors);
}

TEST(ThemeColors, HexTextsCastAndChoices) {
    EXPECT_EQ(from_hex_str("#a277ff"), from_hex_str("#A277FF"));
    // Leading `#` signs are skipped however many there are, and a plus sign before the digits is
    // accepted; what remains is 0000FF, pure blue.
    EXPECT_EQ(from_hex_str("##+0000FF"), (Color{0, 0, 1, 1}));
    EXPECT_FATAL(from_hex_str("#GG0000"), "invalid hex color");
    EXPECT_FATAL(from_hex_str("#"), "invalid hex color");

    Colors grey{};
    grey.background = {0.5f, 0.5f, 0.5f, 1};
    grey.foreground = {0.5f, 0.5f, 0.5f, 1};
    // Dark needs a background that is strictly darker than the foreground, so a tie counts as
    // light.
    EXPECT_EQ(cast_of(grey), Cast::Light);  // equal luminance

    const Theme t;
    const Colors& c = t.current;
    EXPECT_EQ(pick(c, ThemeColor::Red), c.red);
    EXPECT_EQ(pick(c, ThemeColor::White), c.white);
    EXPECT_EQ(pick(c, ThemeColor::BrightRed), c.bright_red);
    EXPECT_EQ(pick(c, ThemeColor::Foreground), c.foreground);
    EXPECT_EQ(pick(c, ThemeColor::Background), c.background);
    EXPECT_EQ(pick(c, ThemeColor::SurfaceHigh), c.surface_high);
}

TEST(ThemeList, ReadsRecordsAndRefusesBrokenLists) {
    // The second form of a theme is a plain array of 20 texts: the name, then 19 colours in field
    // order.
    std::string twenty = "[\"Listed\"";
    for (int i = 0; i < 19; ++i) twenty += ",\"#123456\"";
    twenty += "]";
    // Unknown members, even nested ones, are passed over, and white space after the closing
    // bracket is allowed.
    auto ok = read_theme_list("[" + record("A", "", "\"variant\":\"dark\",\"author\":{\"x\":[1,2]}") + "," + twenty +
                              "]  \n");
    ASSERT_TRUE(ok) << ok.error().message;
    ASSERT_EQ(ok->size(), 2u);
    EXPECT_EQ((*ok)[0].name, "A");
    EXPECT_EQ((*ok)[0].background, "#101010");
    EXPECT_EQ((*ok)[0].foreground, "#E0E0E0");
    EXPECT_EQ((*ok)[1].name, "Listed");
    EXPECT_EQ((*ok)[1].cursor, "#123456");

    // 127 arrays inside the list and the record make 129 levels, one more than allowed.
    std::string deep = "[" + record("A", "", "\"author\":" + std::string(127, '[') + std::string(127, ']')) + "]";
    const struct {
        std::string text;
        std::string error;
    } bad[] = {
        {"[" + record("A", "cursor") + "]", "theme 1: the field `cursor` is missing"},
        {"[" + record("A", "", "\"name\":\"B\"") + "]", "theme 1: the field `name` is given twice"},
        {"[" + record("A", "", "\"cursor\":5") + "]", ""},
        {"[" + record("A") + "] x", ""},
        {"{}", "the theme list is a JSON array"},
        {"[\"x\"]", "theme 1 is neither a record nor a list"},
        {"[[\"a\",\"b\"]]", "theme 1: a theme given as a list has 2 texts, not 20"},
        {deep, "the theme list nests deeper than 128 levels"},
    };
    for (const auto& b : bad) {
        auto r = read_theme_list(b.text);
        ASSERT_FALSE(r) << b.text;
        // A row without a message asks just for the refusal. Messages count themes from 1, so the
        // first record is "theme 1".
        if (!b.error.empty()) {
            EXPECT_EQ(r.error().message, b.error);
        }
    }
    // 126 levels inside the author value, plus the list and the record, is exactly 128.
    EXPECT_TRUE(
        read_theme_list("[" + record("A", "", "\"author\":" + std::string(126, '[') + std::string(126, ']')) + "]"));
}

TEST(ThemeList, AListWithoutTheDefaultThemeIsRefused) {
    EXPECT_FATAL(Theme("[" + record("Other") + "]"), "the registry ships Aura");
    const Theme two("[" + record("Zed") + "," + record("Aura") + "]");
    // Aura comes second in the text, yet the starting index is 0: a record's place in the text is
    // not its index.
    EXPECT_EQ(two.index(), 0u);
}
