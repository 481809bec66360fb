/*
 * Holds a table of numbered icons to its rules from both directions: a name is looked up to a
 * number, and a number gives back a name, tags, fill paths and a category. Several tests walk
 * every number below kCount, so an edit to the table is checked for order, spelling and totals as
 * well as for a few spot values. One test reads source text under VANTEL_SOURCE_DIR, so that tree
 * must be present at run time. The last test covers the saved form, where an icon is written as
 * its name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "vantel_icons/icon.hpp"
#include "vantel_icons/notation.hpp"

using vantel_icons::Category;
using vantel_icons::CategoryIter;
using vantel_icons::Icon;

namespace {

// A failed lookup records a test failure and answers 0xFFFF, so the caller's comparison still runs
// and reports the name instead of reading an empty optional.
std::uint16_t number_of(const char* name) {
    auto icon = Icon::from_name(name);
    EXPECT_TRUE(icon.has_value()) << name;
    return icon ? icon->number() : 0xFFFF;
}

}  // namespace

TEST(IconCatalogue, NamesFindTheirNumbers) {
    const std::pair<const char*, int> cases[] = {
        {"acorn", 0},          {"youtube-logo", 1517}, {"play", 1088},  {"stop", 1302},
        {"toggle-left", 1388}, {"biuni", 202},         {"unibi", 1434}, {"line-segment", 842},
    };
    for (auto [name, n] : cases) EXPECT_EQ(number_of(name), n) << name;
    // Lookup is exact: a capital, a trailing space, the empty string and a mere prefix all miss.
    // "zzz" sorts after youtube-logo, the last name, so a search that runs off the end has to miss
    // as well.
    for (const char* missing : {"Acorn", "acorn ", "", "acor", "zzz"})
        EXPECT_FALSE(Icon::from_name(missing)) << missing;
    EXPECT_EQ(Icon(0).debug(), "Icon(acorn)");
}

TEST(IconCatalogue, NamesAreKebabCaseInStrictByteOrder) {
    const std::regex kebab("[a-z0-9]+(-[a-z0-9]+)*");
    for (std::uint16_t i = 0; i < vantel_icons::kCount; ++i) {
        const std::string_view name = Icon(i).name();
        EXPECT_LE(name.size(), 30u) << name;
        EXPECT_TRUE(std::regex_match(std::string(name), kebab)) << name;
        // Strictly less rules out duplicates along with disorder. Number 0 has no predecessor to
        // compare.
        if (i > 0) {
            EXPECT_LT(Icon(i - 1).name(), name);
        }
        EXPECT_EQ(Icon::from_name(name)->number(), i);
        for (std::string_view tag : Icon(i).tags()) {
            EXPECT_FALSE(tag.empty()) << name;
            EXPECT_NE(tag.front(), '*') << name << ": " << tag;
        }
    }
}

// Panel declarations name icons by number, with the name beside it; the two must agree.
TEST(IconCatalogue, TheDeclarationsNumbersNameTheirIcons) {
    // Matches a number, one space and a block comment holding only the name. Both expressions put
    // the number in group 1 and the name in group 2, so one loop serves them.
    const std::regex inline_comment(R"((\d+) /\* ([a-z0-9-]+) \*/)");
    const std::regex constant(R"(IconId k\w+ = (\d+);\s*// ([a-z0-9-]+))");
    std::size_t seen = 0;
    for (const auto& f :
         std::filesystem::recursive_directory_iterator(std::string(VANTEL_SOURCE_DIR) + "/libs/vantel_dsp")) {
        if (!f.is_regular_file()) continue;
        std::ifstream in(f.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        // The iterator and its matches point into s, so the text must stay in a named string for
        // the whole loop.
        for (const std::regex* re : {&inline_comment, &constant})
            for (auto it = std::sregex_iterator(s.begin(), s.end(), *re); it != std::sregex_iterator(); ++it) {
                ++seen;
                EXPECT_EQ(number_of((*it)[2].str().c_str()), std::stoi((*it)[1])) << f.path() << ": " << (*it)[0];
            }
    }
    // If the comment style changed and nothing matched, the loop above would pass without checking
    // anything.
    EXPECT_GT(seen, 0u);
}

TEST(IconCatalogue, TagsAndFills) {
    const Icon book = *Icon::from_name("address-book");
    EXPECT_EQ(book.tags(), (std::vector<std::string_view>{"contacts", "directory", "roledex"}));
    EXPECT_EQ(Icon(0).tags(),
              (std::vector<std::string_view>{"savings", "nut", "vegetable", "veggies", "food", "groceries", "market"}));

    // A fill that is not primary comes first in the list, ahead of the primary ones.
    const auto acorn = Icon(0).fills();
    ASSERT_EQ(acorn.size(), 2u);
    EXPECT_FALSE(acorn[0].primary);
    EXPECT_EQ(acorn[0].path, "M216,112v16c0,53-88,88-88,112,0-24-88-59-88-112V112Z");
    EXPECT_TRUE(acorn[1].primary);

    const auto biuni = Icon::from_name("biuni")->fills();
    ASSERT_EQ(biuni.size(), 3u);
    EXPECT_EQ(biuni[0], (vantel_icons::Fill{"m 40,48 h 176 v 80 l -44,8 -44,36 L 84,206.68146 40,216 Z", false}));
    EXPECT_EQ(biuni[1].path, "m 40,40 a 8,8 0 0 0 -8,8 8,8 0 0 0 8,8 h 176 a 8,8 0 0 0 8,-8 8,8 0 0 0 -8,-8 z");
    EXPECT_TRUE(biuni[2].primary);
    EXPECT_EQ(Icon::from_name("unibi")->tags().front(), "unipolar");

    std::size_t two_primaries = 0;
    std::vector<std::string_view> plain;
    for (std::uint16_t i = 0; i < vantel_icons::kCount; ++i) {
        const auto fills = Icon(i).fills();
        ASSERT_FALSE(fills.empty());
        if (fills[0].primary) plain.push_back(Icon(i).name());
        // Takes one off when the first fill is not primary: acorn has 2 fills and so 1 primary,
        // biuni has 3 and so 2.
        const std::size_t primaries = fills.size() - (fills[0].primary ? 0 : 1);
        if (primaries == 2)
            ++two_primaries;
        else
            EXPECT_EQ(primaries, 1u) << Icon(i).name();
        for (const auto& f : fills) EXPECT_FALSE(f.path.empty());
    }
    // biuni is one of the two.
    EXPECT_EQ(two_primaries, 2u);
    // Collected in number order, which is also name order, so this list has to stay sorted.
    EXPECT_EQ(plain, (std::vector<std::string_view>{"cell-signal-none", "chevron-down", "chevron-right", "chevron-up",
                                                    "wifi-none"}));
    EXPECT_FALSE(Icon::from_name("stereo")->fills()[0].primary);
}

TEST(IconCatalogue, CategoriesHoldTheirCounts) {
    const std::pair<const char*, int> counts[] = {
        {"Arrows", 124},     {"Brand", 74},     {"Commerce", 176}, {"Communication", 75}, {"Design", 133},
        {"Development", 29}, {"Education", 19}, {"Finance", 83},   {"Games", 73},         {"Health", 27},
        {"Map", 99},         {"Media", 114},    {"Office", 131},   {"People", 69},        {"Security", 45},
        {"System", 157},     {"Time", 28},      {"Weather", 62},
    };
    // A category without icons reads as 0 here, so it fails its count below instead of being
    // skipped.
    std::map<Category, int> got;
    for (std::uint16_t i = 0; i < vantel_icons::kCount; ++i) ++got[Icon(i).category()];
    CategoryIter it;
    // The table's order matters too: the iterator must yield the categories in this sequence. The
    // counts add up to 1518, one more than youtube-logo's number.
    for (auto [name, n] : counts) {
        auto c = it.next();
        ASSERT_TRUE(c);
        EXPECT_EQ(vantel_icons::display_name(*c), name);
        EXPECT_EQ(got[*c], n) << name;
    }
    EXPECT_FALSE(it.next());
    EXPECT_EQ(Icon::from_name("acorn")->category(), Category::Weather);
    EXPECT_EQ(Icon::from_name("chevron-up")->category(), Category::Arrows);
    EXPECT_EQ(Icon::from_name("stereo")->category(), Category::Media);

    CategoryIter both;
    // Items taken from either end shorten the same range: 18, then 17 after next_back. nth(2) uses
    // up Arrows, Brand and Commerce, leaving 14, and nth(20) overshoots and empties it.
    EXPECT_EQ(both.debug(), "CategoryIter { len: 18 }");
    EXPECT_EQ(both.next_back(), Category::Weather);
    EXPECT_EQ(both.nth(2), Category::Commerce);
    EXPECT_EQ(both.len(), 14u);
    EXPECT_FALSE(both.nth(20));
    EXPECT_EQ(both.len(), 0u);
}

namespace {
// The smallest record with a named field, enough to read and write ForgetUnknown the way a larger
// structure would.
struct Pattern {
    vantel_icons::ForgetUnknown icon;
    template <class V>
    void fields(V& v) {
        v("icon", icon);
    }
};
}  // namespace

TEST(IconCatalogue, SavedFormIsTheName) {
    using vantel_core::notation::from_text;
    using vantel_core::notation::to_compact;
    EXPECT_EQ(to_compact(Icon(0)).value(), "\"acorn\"");
    Icon read(0);
    ASSERT_TRUE(vantel_core::notation::read_into("\"play\"", read).ok());
    EXPECT_EQ(read.number(), 1088);
    auto unknown = vantel_core::notation::read_into("\"nope\"", read);
    ASSERT_FALSE(unknown.ok());
    // The quoted text is 6 characters long, so column 7 is just past the closing quote.
    EXPECT_EQ(unknown.error().message, "1:7: unknown icon `nope`");

    // Inside ForgetUnknown an unknown name reads as no icon, the same as None or an absent field,
    // where a bare Icon fails the whole read.
    const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
        {"(icon: Some(\"play\"))", 1088},
        {"(icon: Some(\"nope\"))", std::nullopt},
        {"(icon: None)", std::nullopt},
        {"()", std::nullopt},
    };
    for (auto [text, want] : cases) {
        auto p = from_text<Pattern>(text);
        ASSERT_TRUE(p.ok()) << text;
        EXPECT_EQ(p->icon.icon ? std::optional<std::uint16_t>(p->icon.icon->number()) : std::nullopt, want) << text;
    }
    EXPECT_EQ(to_compact(Pattern{{Icon(0)}}).value(), "(icon:Some(\"acorn\"))");
}
