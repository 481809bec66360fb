/*
 * Tests the record of how modules are used: spawn counts, recent kinds, habits per spawn site,
 * favourites, collections and tags. The first tests take the record through its text form, written
 * by to_text or to_compact and read back by from_text, which is where labels are trimmed and
 * duplicates settled. The next ones change it through free functions that take the Usage first,
 * and the last loads it from a file through Saved.
 */
#include "vantel/usage/usage.hpp"

#include <gtest/gtest.h>

#include "settings_folder.hpp"
#include "support/expect_fatal.hpp"
#include "vantel/files/saved.hpp"
#include "vantel_core/notation/notation.hpp"

namespace {

using namespace vantel::usage;
using MD = vantel_dsp::modules::ModuleDiscriminants;
namespace nt = vantel_core::notation;

UserLabel lbl(std::string_view text) { return UserLabel::try_from(text).value(); }
vantel_icons::Icon icon(std::string_view name) { return vantel_icons::Icon::from_name(name).value(); }

TEST(UserLabel, TrimmedNeverBlankOrderedByBytes) {
    EXPECT_EQ(lbl("  Drums \t").text(), "Drums");
    EXPECT_EQ(lbl("\xE3\x80\x80Pads\xC2\xA0").text(), "Pads");
    for (std::string_view blank : {"", "   ", "\t\n", "\xE2\x80\x83"}) {
        auto l = UserLabel::try_from(blank);
        ASSERT_FALSE(l.ok()) << blank;
        EXPECT_EQ(l.error().message, "a label cannot be blank");
    }
    // Byte order puts capitals before small letters, so B (0x42) comes before a (0x61), and a
    // prefix comes before the longer text.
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
    // A second touch moves Vca to the end instead of adding it twice, so the kinds read Adsr, Vca.
    u.recent.touch(MD::Vca);
    u.habits.record(vantel_dsp::recommend::SpawnSite{MD::Mixer, vantel_core::ids::Direction::Out, {}}, MD::Out);
    u.favourites = {MD::Vca, MD::Ad};
    // B goes in before A so that a sorted container would be noticed; the tags z and amp below are
    // written in sorted order instead.
    u.collections.put(lbl("B"), Collection{icon("heart"), {MD::Sampler}});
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
    EXPECT_NE(compact.find("collections:{\"B\":(icon:\"heart\",kinds:[Sampler]),\"A\":"), std::string::npos) << compact;
}

TEST(Usage, ReadingRules) {
    struct Case {
        std::string_view text;
        bool reads;
    };
    // A missing top-level field takes its default, an unknown one such as version is skipped, and
    // the type name in front is optional. Inside a collection the icon may be missing or unknown,
    // but kinds is required. A blank label or an unknown kind fails the whole read. A field given
    // twice is an error, while a repeated list element is accepted.
    const Case cases[] = {
        {"(favourites: [Vca])", true},
        {"Usage(favourites: [Vca, Vca], version: 3)", true},
        {"(collections: {\"  Drums \": (kinds: [Sampler])})", true},
        {"(collections: {\"Drums\": Collection(icon: \"Not An Icon\", kinds: [])})", true},
        {"(collections: {\"Drums\": (icon: \"heart\")})", false},
        {"(collections: {\"  \": (kinds: [])})", false},
        {"(tags: {Vca: [\"   \"]})", false},
        {"(favourites: [Vcb])", false},
        {"(favourites: [], favourites: [])", false},
        {"(collections: {\"A\": (kinds: [], kinds: [])})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(nt::from_text<Usage>(c.text).ok(), c.reads) << c.text;

    auto u = nt::from_text<Usage>("(favourites: [Vca])").value();
    EXPECT_EQ(u, (Usage{{}, {}, {}, {MD::Vca}, {}, {}}));
    // The label is trimmed on reading, the repeated Sampler collapses into a set of one, and the
    // missing icon becomes bookmarks-simple.
    u = nt::from_text<Usage>("(collections: {\"  Drums \": (kinds: [Sampler, Sampler])})").value();
    ASSERT_EQ(u.collections.entries().size(), 1u);
    EXPECT_EQ(u.collections.entries()[0].first.text(), "Drums");
    EXPECT_EQ(u.collections.entries()[0].second.icon.name(), "bookmarks-simple");
    EXPECT_EQ(u.collections.entries()[0].second.kinds.size(), 1u);
    u = nt::from_text<Usage>("(collections: {\"D\": (icon: \"Not An Icon\", kinds: [])})").value();
    EXPECT_EQ(u.collections.find(lbl("D"))->icon.name(), "bookmarks-simple");
    u = nt::from_text<Usage>("(collections: {\"D\": (icon: \"heart\", kinds: [])})").value();
    EXPECT_EQ(u.collections.find(lbl("D"))->icon, icon("heart"));
    // Repeats settle differently per field. In recent the first place wins, giving Vca, Ad, where
    // touching the same three in turn would give Ad, Vca. A repeated collection keeps its first
    // place but takes the last value, so B stays ahead of A with Vca as its kind. For tags the
    // later entry replaces the earlier one, which drops x.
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

TEST(UsageOperations, RecordingSpawnsDecaysCountsAndMovesRecent) {
    Usage u;
    record_spawn(u, MD::Vca);
    record_spawn(u, MD::Sin);
    record_spawn(u, MD::Vca);
    EXPECT_EQ(u.recent.kinds(), (std::vector<MD>{MD::Sin, MD::Vca}));
    record_spawn(u, MD::Sin);
    EXPECT_EQ(u.recent.kinds(), (std::vector<MD>{MD::Vca, MD::Sin}));

    Usage many;
    record_spawn(many, MD::Ad);
    for (int i = 0; i < 200; ++i) record_spawn(many, MD::Adsr);
    // Each record fades the counts by a factor of 2^(-1/200), about 0.9965403, and adds 1 to its
    // own kind. Two hundred in a row sum to 0.5 / (1 - 0.9965403), about 144.52, while the single
    // Ad fades to 0.5.
    EXPECT_NEAR(many.spawns.counts().at(MD::Adsr), 144.52f, 0.01f);
    EXPECT_NEAR(many.spawns.counts().at(MD::Ad), 0.5f, 0.001f) << "halved over 200 further records";
    Usage two;
    record_spawn(two, MD::Ad);
    record_spawn(two, MD::Ad);
    EXPECT_FLOAT_EQ(two.spawns.counts().at(MD::Ad), 1.9965403f);
    // A count that fades below the floor leaves the tally but not the recent kinds.
    for (int i = 0; i < 1200; ++i) record_spawn(many, MD::Adsr);
    // After 1400 further records Ad would stand at 0.5^7, about 0.0078, which is under the floor.
    EXPECT_FALSE(many.spawns.counts().contains(MD::Ad));
    EXPECT_EQ(many.recent.kinds(), (std::vector<MD>{MD::Ad, MD::Adsr}));
    EXPECT_EQ(most_used(many).front().first, MD::Adsr);

    const vantel_dsp::recommend::SpawnSite site{MD::Mixer, vantel_core::ids::Direction::Out, {}};
    EXPECT_TRUE(used_at(u, site).empty());
    // Besides the habit for the site, this counts as a spawn, so Lpf joins Vca and Sin to make
    // three kinds.
    record_spawn_at(u, MD::Lpf, site);
    EXPECT_EQ(used_at(u, site), std::vector<MD>{MD::Lpf});
    EXPECT_EQ(kinds_spawned(u), 3u);
    u.favourites.insert(MD::Vca);
    add_tag(u, MD::Vca, lbl("amp"));
    create_collection(u, lbl("A"), icon("heart"));
    // Empties the spawn counts but keeps what was set by hand: favourites, tags and collections.
    forget_spawns(u);
    EXPECT_EQ(kinds_spawned(u), 0u);
    EXPECT_TRUE(is_favourite(u, MD::Vca));
    EXPECT_EQ(tags_of(u, MD::Vca).size(), 1u);
    EXPECT_EQ(collections(u).size(), 1u);
}

TEST(UsageOperations, CollectionsKeepTheirPlaceThroughRenames) {
    Usage u;
    EXPECT_TRUE(create_collection(u, lbl("A"), default_icon()));
    EXPECT_TRUE(create_collection(u, lbl("B"), icon("heart")));
    EXPECT_TRUE(create_collection(u, lbl("C"), default_icon()));
    EXPECT_FALSE(create_collection(u, lbl("B"), default_icon()));
    set_in_collection(u, lbl("B"), MD::Vca, true);
    EXPECT_TRUE(rename_collection(u, lbl("B"), lbl("Z")));
    const auto names = [&] {
        std::string out;
        for (const auto& [name, c] : collections(u)) out += name.text();
        return out;
    };
    EXPECT_EQ(names(), "AZC");
    EXPECT_EQ(collection(u, lbl("Z")).kinds, std::set<MD>{MD::Vca});
    EXPECT_EQ(collection_icon(u, lbl("Z")), icon("heart"));
    const Usage before = u;
    // A name in use is refused, but renaming to the same name counts as success. The copy taken
    // before shows that neither changes anything.
    EXPECT_FALSE(rename_collection(u, lbl("A"), lbl("C")));
    EXPECT_TRUE(rename_collection(u, lbl("A"), lbl("A")));
    EXPECT_EQ(u, before);
    EXPECT_TRUE(rename_collection(u, lbl("A"), lbl("a"))) << "names differing in case are two names";
    EXPECT_EQ(names(), "aZC");
    // Removing Z moves C from index 2 to index 1. Removing a name that is not there does nothing.
    remove_collection(u, lbl("Z"));
    remove_collection(u, lbl("gone"));
    EXPECT_EQ(names(), "aC");
    // The lookup follows the entries that moved up.
    set_collection_icon(u, lbl("C"), icon("heart"));
    EXPECT_EQ(collection_icon(u, lbl("C")), icon("heart"));
    EXPECT_TRUE(create_collection(u, lbl("Z"), default_icon()));
    EXPECT_EQ(names(), "aCZ");
    // Unlike removal, putting a kind into an unknown collection is fatal.
    EXPECT_FATAL(set_in_collection(u, lbl("gone"), MD::Vca, true), "a collection named from the store");
}

TEST(UsageOperations, TagsAndFavourites) {
    Usage u;
    set_favourite(u, MD::Vca, true);
    set_favourite(u, MD::Vca, true);
    set_favourite(u, MD::Ad, false);
    EXPECT_EQ(u.favourites, std::set<MD>{MD::Vca});
    add_tag(u, MD::Vca, lbl("warm"));
    add_tag(u, MD::Sin, lbl("warm"));
    add_tag(u, MD::Sin, lbl("bright"));
    // Turns the tags around, from labels per kind into kinds per label, so warm lists both Sin and
    // Vca.
    const auto index = user_tags(u);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index.begin()->first.text(), "bright");
    EXPECT_EQ(index.at(lbl("warm")), (std::set<MD>{MD::Sin, MD::Vca}));
    remove_tag(u, MD::Vca, lbl("warm"));
    remove_tag(u, MD::Vca, lbl("warm"));
    remove_tag(u, MD::Ad, lbl("warm"));
    EXPECT_FALSE(u.tags.contains(MD::Vca)) << "a kind without tags is no longer written";
    EXPECT_TRUE(tags_of(u, MD::Vca).empty());
}

class UsageFile : public vantel::test_support::SettingsFolder {};

TEST_F(UsageFile, ABrokenFileGivesTheEmptyRecordAndStaysUntilWritten) {
    const auto path = file("vantel-usage.vset");
    auto missing = vantel::saved::Saved<Usage>::load(path);
    EXPECT_EQ(missing.value(), Usage{});
    // Loading alone does not ask for a write, neither here nor after the broken file below.
    EXPECT_FALSE(missing.dirty());
    put(path, "(tags: {Vca: [\" \"]})");
    std::string log = logged([&] { missing = vantel::saved::Saved<Usage>::load(path); });
    EXPECT_NE(log.find("a label cannot be blank"), std::string::npos) << log;
    EXPECT_EQ(missing.value(), Usage{});
    EXPECT_FALSE(missing.dirty());
    // The unreadable text must stay on disk: loading falls back to an empty record in memory, and
    // the log gives the reason.
    EXPECT_EQ(slurp(path), "(tags: {Vca: [\" \"]})");
}

}  // namespace
