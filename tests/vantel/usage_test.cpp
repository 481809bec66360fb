#include "vantel/usage/usage.hpp"

#include <gtest/gtest.h>

#include "settings_folder.hpp"
#include "vantel/files/saved.hpp"
#include "vantel_core/notation/notation.hpp"

namespace {

using namespace vantel::usage;
using MD = vantel_dsp::modules::ModuleDiscriminants;
namespace nt = vantel_core::notation;

UserLabel lbl(std::string_view text) { return UserLabel::try_from(text).value(); }

TEST(UserLabel, TrimmedNeverBlankOrderedByBytes) {
    EXPECT_EQ(lbl("  Drums \t").text(), "Drums");
    EXPECT_EQ(lbl("\xE3\x80\x80Pads\xC2\xA0").text(), "Pads");
    for (std::string_view blank : {"", "   ", "\t\n", "\xE2\x80\x83"}) {
        auto l = UserLabel::try_from(blank);
        ASSERT_FALSE(l.ok()) << blank;
        EXPECT_EQ(l.error().message, "a label cannot be blank");
    }
    EXPECT_LT(lbl("B"), lbl("a"));
    EXPECT_LT(lbl("ab"), lbl("abc"));
    EXPECT_NE(lbl("Keys"), lbl("keys"));
}

TEST(Usage, AnEmptyRecordWritesAllSixFields) {
    EXPECT_EQ(*nt::to_compact(Usage{}), "(spawns:{},recent:[],habits:{},favourites:[],collections:{},tags:{})");
}

TEST(Usage, ReadsWhatItWrites) {
    Usage u;
    u.spawns.record(MD::Vca);
    u.recent.touch(MD::Vca);
    u.recent.touch(MD::Adsr);
    u.recent.touch(MD::Vca);
    u.habits.record(vantel_dsp::recommend::SpawnSite{MD::Mixer, vantel_core::ids::Direction::Out, {}}, MD::Out);
    u.favourites = {MD::Vca, MD::Ad};
    u.collections.put(lbl("B"), Collection{"drum", {MD::Sampler}});
    u.collections.put(lbl("A"), Collection{});
    u.tags[MD::Vca] = {lbl("z"), lbl("amp")};
    const std::string text = *nt::to_text(u);
    auto back = nt::from_text<Usage>(text);
    ASSERT_TRUE(back.ok()) << back.error().message << "\n" << text;
    EXPECT_EQ(*back, u);
    EXPECT_EQ(back->recent.kinds(), (std::vector<MD>{MD::Adsr, MD::Vca}));
    EXPECT_EQ(back->collections.entries()[0].first.text(), "B") << "collections keep the order they were made in";
    const std::string compact = *nt::to_compact(u);
    EXPECT_NE(compact.find("favourites:[Ad,Vca]"), std::string::npos) << compact;
    EXPECT_NE(compact.find("tags:{Vca:[\"amp\",\"z\"]}"), std::string::npos) << compact;
    EXPECT_NE(compact.find("collections:{\"B\":(icon:\"drum\",kinds:[Sampler]),\"A\":"), std::string::npos) << compact;
}

TEST(Usage, ReadingRules) {
    struct Case {
        std::string_view text;
        bool reads;
    };
    const Case cases[] = {
        {"(favourites: [Vca])", true},
        {"Usage(favourites: [Vca, Vca], version: 3)", true},
        {"(collections: {\"  Drums \": (kinds: [Sampler])})", true},
        {"(collections: {\"Drums\": Collection(icon: \"Not An Icon\", kinds: [])})", true},
        {"(collections: {\"Drums\": (icon: \"drum\")})", false},
        {"(collections: {\"  \": (kinds: [])})", false},
        {"(tags: {Vca: [\"   \"]})", false},
        {"(favourites: [Vcb])", false},
        {"(favourites: [], favourites: [])", false},
        {"(collections: {\"A\": (kinds: [], kinds: [])})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(nt::from_text<Usage>(c.text).ok(), c.reads) << c.text;

    auto u = nt::from_text<Usage>("(favourites: [Vca])").value();
    EXPECT_EQ(u, (Usage{{}, {}, {}, {MD::Vca}, {}, {}}));
    u = nt::from_text<Usage>("(collections: {\"  Drums \": (kinds: [Sampler, Sampler])})").value();
    ASSERT_EQ(u.collections.entries().size(), 1u);
    EXPECT_EQ(u.collections.entries()[0].first.text(), "Drums");
    EXPECT_EQ(u.collections.entries()[0].second.icon, "bookmarks-simple");
    EXPECT_EQ(u.collections.entries()[0].second.kinds.size(), 1u);
    u = nt::from_text<Usage>("(collections: {\"D\": (icon: \"Not An Icon\", kinds: [])})").value();
    EXPECT_EQ(u.collections.find(lbl("D"))->icon, "bookmarks-simple");
    u = nt::from_text<Usage>(
            "(recent: [Vca, Ad, Vca], collections: {\"B\": (kinds: [Ad]), \"A\": (kinds: []), \"B\": (kinds: [Vca])},"
            " tags: {Vca: [\"x\"], Vca: [\"y\", \"y\"]})")
            .value();
    EXPECT_EQ(u.recent.kinds(), (std::vector<MD>{MD::Vca, MD::Ad}));
    ASSERT_EQ(u.collections.entries().size(), 2u);
    EXPECT_EQ(u.collections.entries()[0].first.text(), "B");
    EXPECT_EQ(u.collections.entries()[0].second.kinds, std::set<MD>{MD::Vca});
    EXPECT_EQ(u.tags.at(MD::Vca), std::set<UserLabel>{lbl("y")});
}

class UsageFile : public vantel::test_support::SettingsFolder {};

TEST_F(UsageFile, ABrokenFileGivesTheEmptyRecordAndStaysUntilWritten) {
    const auto path = file("vantel-usage.vset");
    auto missing = vantel::saved::Saved<Usage>::load(path);
    EXPECT_EQ(missing.value(), Usage{});
    EXPECT_FALSE(missing.dirty());
    put(path, "(tags: {Vca: [\" \"]})");
    std::string log = logged([&] { missing = vantel::saved::Saved<Usage>::load(path); });
    EXPECT_NE(log.find("a label cannot be blank"), std::string::npos) << log;
    EXPECT_EQ(missing.value(), Usage{});
    EXPECT_FALSE(missing.dirty());
    EXPECT_EQ(slurp(path), "(tags: {Vca: [\" \"]})");
}

}  // namespace
