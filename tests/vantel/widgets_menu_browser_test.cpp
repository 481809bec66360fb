// The module menus over a small offer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vantel/widgets/menu_browser.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

using namespace vantel::widgets::menu_browser;
namespace menu = vantel::widgets::menu;
using K = vantel_dsp::modules::ModuleDiscriminants;

namespace {

// Offers Vca and Clock; every query finds Vca in tier 0, then Clock in tier 2.
struct TwoKinds : Offer {
    // Passes `binder` on, so the same row can carry either a spawn or a bind action.
    std::vector<MenuItem> groups(bool binder) const override {
        return {MenuItem::heading("Group"), module_row(K::Vca, std::nullopt, binder)};
    }
    std::vector<OfferMatch> search(std::string_view) const override {
        // The two tiers differ, so the menu has to put a rule between these rows. The third value
        // becomes the row's subtitle.
        return {{K::Vca, 0, "V"}, {K::Clock, 2, std::nullopt}};
    }
    bool contains(ModuleKind k) const override { return k == K::Vca || k == K::Clock; }
    // The menu shows this as the total after the slash in its count.
    std::size_t size() const override { return 2; }
};

}  // namespace

TEST(ModuleMenu, ARowSpawnsOrBindsItsKind) {
    const MenuItem spawn = module_row(K::Vca, "Ctrl+V", false);
    const auto* e = spawn.entry();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->label, vantel_dsp::modules::name(K::Vca));
    EXPECT_EQ(e->hint, std::string(vantel_dsp::modules::description(K::Vca)));
    EXPECT_EQ(e->subtitle, "Ctrl+V");
    EXPECT_TRUE(e->icon.empty());
    EXPECT_FALSE(e->disabled);
    // std::get throws if the variant holds another action, so this checks the type of the action
    // as well as its kind.
    EXPECT_EQ(std::get<menu::app::SpawnAtPointer>(e->action.v).kind, K::Vca);
    const MenuItem bind = module_row(K::Clock, std::nullopt, true);
    EXPECT_EQ(std::get<menu::app::BindSpawn>(bind.entry()->action.v).kind, K::Clock);
    EXPECT_EQ(bind.entry()->subtitle, std::nullopt);
}

TEST(ModuleMenu, SearchesGroupByTierAndCount) {
    // Shared ownership, since the menu is handed the offer and the test goes on reading it.
    auto offer = std::make_shared<const TwoKinds>();
    Menu m = menu_browser(offer, menu::MenuContext{}, false);
    ASSERT_TRUE(m.filter);
    EXPECT_EQ(m.filter->placeholder, "Filter modules");
    EXPECT_EQ(m.items.size(), 2u);
    // No result is different from an empty one: it leaves the menu showing its own rows.
    EXPECT_FALSE(m.filter->search("").has_value());
    // Typing runs the search and swaps the rows of level 0 for its answer: Vca, a separator,
    // Clock.
    m.key(std::nullopt, U'c', {});
    const auto& rows = m.items_at(0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].entry()->subtitle, "V");
    EXPECT_TRUE(std::holds_alternative<MenuItem::Separator>(rows[1].v)) << "between the tiers";
    // Counts matches rather than rows, so the separator is left out: three rows, but 2.
    EXPECT_EQ(m.count_text(), "2 / 2");
    EXPECT_EQ(m.levels[0].highlight, 0u);

    // The offer does not contain Scope, so it drops out. Clock comes before Vca because the rows
    // follow the given list, not the offer's own order.
    const std::vector<ModuleKind> listed{K::Clock, K::Scope, K::Vca};
    const auto some = offered_rows(*offer, listed, nullptr, true);
    ASSERT_EQ(some.size(), 2u) << "kinds the offer does not hold are skipped";
    EXPECT_EQ(some[0].entry()->label, vantel_dsp::modules::name(K::Clock));
    EXPECT_EQ(browser_rows(*offer).size(), 2u);
}
