// The icon picker: its sections, the first highlight, what a typed filter finds through tags
// and category names, and the cell each position stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fonts.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/icon_picker.hpp"

using namespace vantel::widgets::icon_picker;
using vantel::widgets::picker::Row;

namespace {

Icon icon(const char* name) {
    const auto found = Icon::from_name(name);
    EXPECT_TRUE(found) << name;
    return found.value_or(Icon(0));
}

std::vector<std::string> section_titles(const IconPicker& p) {
    std::vector<std::string> out;
    for (const Row& r : p.picker().rows())
        if (r.kind == Row::Kind::Header) out.push_back(p.picker().sections()[r.section].title);
    return out;
}

void type(IconPicker& p, std::u32string_view text) {
    for (char32_t c : text) (void)p.key(std::nullopt, c, {});
}

// The names of every shown cell (the no-icon cell as "none").
std::vector<std::string> shown_names(const IconPicker& p) {
    std::vector<std::string> out;
    for (std::size_t i : p.picker().shown()) out.push_back(p.picker().candidates()[i].name);
    return out;
}

}  // namespace

TEST(IconPicker, SectionsAndTheFirstHighlight) {
    const std::vector<Icon> song{icon("guitar"), icon("acorn")};
    const IconPicker blank = IconPicker::open({}, PatternSlot{{7}, 2}, song, std::nullopt);
    const auto titles = section_titles(blank);
    ASSERT_EQ(titles.size(), 2u + 18u);
    EXPECT_EQ(titles[0], "No icon");
    EXPECT_EQ(titles[1], "In this song");
    EXPECT_EQ(titles[2], "Arrows");
    EXPECT_EQ(blank.cells().size(), 1u + 2u + vantel_icons::kCount);
    EXPECT_EQ(blank.picker().highlight(), 0u) << "no icon yet: the no-icon cell";
    EXPECT_EQ(blank.chosen(), std::optional<std::optional<Icon>>(std::optional<Icon>{}));
    EXPECT_EQ(blank.picker().layout().columns, 8u);
    EXPECT_EQ(blank.picker().row_height(), 26.0f);
    EXPECT_EQ(blank.picker().visible_rows(), 11u);
    EXPECT_EQ(blank.picker().style().placeholder, "Filter icons");
    EXPECT_EQ(blank.picker().style().empty_message, "No icon matches");

    // The song's acorn is highlighted in the song's section, not in its category.
    const IconPicker acorn = IconPicker::open({}, PatternSlot{{7}, 2}, song, icon("acorn"));
    EXPECT_EQ(acorn.picker().highlight(), 2u);
    EXPECT_EQ(acorn.chosen(), std::optional<std::optional<Icon>>(icon("acorn")));
    // Not in the song: where its category holds it.
    const IconPicker elsewhere = IconPicker::open({}, PatternSlot{{7}, 2}, {}, icon("acorn"));
    EXPECT_EQ(elsewhere.cells()[elsewhere.picker().highlight()], icon("acorn"));

    // A collection's picker has no no-icon cell; without collections it starts with "Arrows".
    const IconPicker named = IconPicker::open({}, NamedCollection{"Drums"}, {}, std::nullopt);
    EXPECT_EQ(section_titles(named).front(), "Arrows");
    EXPECT_EQ(named.cells().size(), vantel_icons::kCount);
    EXPECT_TRUE(std::all_of(named.cells().begin(), named.cells().end(), [](auto c) { return c.has_value(); }));
    EXPECT_EQ(named.picker().highlight(), 0u);
    const IconPicker pending = IconPicker::open({}, PendingCollection{BrowserHost::Docked}, song, std::nullopt);
    EXPECT_EQ(section_titles(pending)[0], "In your collections");
}

TEST(IconPicker, FilteringFindsTagsCategoriesAndNoIcon) {
    IconPicker p = IconPicker::open({}, PatternSlot{{1}, 0}, {}, std::nullopt);
    type(p, U"cv");
    const auto cv = shown_names(p);
    EXPECT_NE(std::find(cv.begin(), cv.end(), "biuni"), cv.end());
    EXPECT_NE(std::find(cv.begin(), cv.end(), "unibi"), cv.end());
    EXPECT_TRUE(section_titles(p).empty()) << "no titles while filtering";

    // A category's name, in any letter case, finds every icon of that category.
    IconPicker w = IconPicker::open({}, PatternSlot{{1}, 0}, {}, std::nullopt);
    type(w, U"wEaThEr");
    std::size_t weather = 0;
    for (std::size_t n = 0; n < vantel_icons::kCount; ++n)
        if (Icon(static_cast<std::uint16_t>(n)).category() == vantel_icons::Category::Weather) ++weather;
    std::size_t found = 0;
    for (std::size_t i : w.picker().shown())
        if (w.cells()[i] && w.cells()[i]->category() == vantel_icons::Category::Weather) ++found;
    EXPECT_EQ(found, weather);
    EXPECT_GT(weather, 10u);

    IconPicker r = IconPicker::open({}, PatternSlot{{1}, 0}, {}, icon("acorn"));
    type(r, U"remove");
    const auto removed = shown_names(r);
    ASSERT_FALSE(removed.empty());
    EXPECT_NE(std::find(removed.begin(), removed.end(), "none"), removed.end());
}

TEST(IconPicker, DrawsAndPicksACell) {
    vantel::fonts::Fonts& fonts = vantel::test::shared_fonts();
    const vantel::theme::Theme theme;
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 800, 600);
    IconPicker p = IconPicker::open({false, {10, 10}}, PatternSlot{{1}, 0}, {}, std::nullopt);
    ASSERT_TRUE(p.draw(g, fonts, theme, 0.0f, 1.0f));
    // "No icon" and its cell, then the "Arrows" header and its first row of cells.
    const auto press = p.press(10 + 13 + 26 + 5, 10 + 33 + 3 * 26 + 5);
    ASSERT_EQ(press.kind, vantel::widgets::picker::PressOutcome::Kind::Cell);
    ASSERT_TRUE(p.chosen());
    ASSERT_TRUE(*p.chosen());
    EXPECT_EQ((*p.chosen())->category(), vantel_icons::Category::Arrows);
    EXPECT_EQ(p.tallest(), 26.0f * 11 + 66);
}
