// The browser's offer and its listing: which kinds are offered, how the menus group them, what
// answers a search, and the filters and sorts of the Listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vantel/browser/listing.hpp"
#include "vantel/browser/offer.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel_core/notation/notation.hpp"

namespace {

using namespace vantel::browser;
using MD = vantel_dsp::modules::ModuleDiscriminants;
using vantel::usage::Usage;
using vantel::usage::UserLabel;
using vantel::widgets::menu::MenuItem;
using vantel_dsp::module::ModuleCategory;
using vantel_dsp::module::ModuleTag;
namespace nt = vantel_core::notation;
namespace km = vantel::keymap;

// Unwraps the checked label, so the text must be one that try_from accepts. A blank one would not
// do, as SavedForms shows.
UserLabel lbl(std::string_view text) { return UserLabel::try_from(text).value(); }

// One binding in the Global context, so VCA has a chord to show on its menu row. The tests that
// don't look at chords use a default KeyMap instead.
km::KeyMap keys_with_vca_on_v() {
    return km::KeyMap(
        {km::Binding{km::Chord::character(U'v'), km::Action::spawn_module(MD::Vca), km::context::Global}});
}

// Turns each shape of menu row into one string, so that a whole menu can be compared in a single
// check. An entry or submenu gives its label, a heading is put in parentheses so that a note can't
// pass for an entry, and whatever is left reads as the bar of a divider.
std::string label_of(const MenuItem& row) {
    if (const auto* e = row.entry()) return e->label;
    if (const auto* s = row.sub()) return s->label;
    if (const auto* h = std::get_if<MenuItem::Heading>(&row.v)) return "(" + h->label + ")";
    return "|";
}

std::vector<std::string> labels(const std::vector<MenuItem>& rows) {
    std::vector<std::string> out;
    for (const MenuItem& r : rows) out.push_back(label_of(r));
    return out;
}

// The result refers into rows, so rows must outlive it. A name that isn't there records a failure
// and falls back to the first row, which lets the test run on; rows must therefore not be empty,
// since front() of an empty vector is undefined.
const MenuItem& sub_named(const std::vector<MenuItem>& rows, std::string_view name) {
    for (const MenuItem& r : rows)
        if (r.sub() && r.sub()->label == name) return r;
    ADD_FAILURE() << "no submenu " << name;
    return rows.front();
}

TEST(BrowserOffer, FortyThreeKindsAndNoSecondOut) {
    Usage u;
    const km::KeyMap keys;
    // The last argument takes Out off the offer when true, which is why the counts below fall from
    // 43 to 42. Quantize is left out either way.
    const offer::Offer free(u, keys, false);
    const offer::Offer with_out(u, keys, true);
    EXPECT_EQ(free.kinds().size(), 43u);
    EXPECT_EQ(with_out.kinds().size(), 42u);
    EXPECT_TRUE(free.offers(MD::Out));
    EXPECT_FALSE(with_out.offers(MD::Out));
    EXPECT_FALSE(free.offers(MD::Quantize)) << "withheld from release";
    EXPECT_EQ(with_out.withheld().size(), 1u);
    const std::vector<MD> kinds = free.kinds();
    // The enumerators compare by their values, so a sorted vector here means the offer keeps the
    // enum's own order. Code that needs another order has to sort for itself, as the Listing does.
    EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end())) << "declaration order";
    // There is one candidate for each offered kind. The search and listing tests pass or index the
    // two vectors side by side, so their lengths must agree.
    EXPECT_EQ(with_out.candidates().size(), 42u);

    // System stays listed, holding only the note; Pitch is never listed.
    const auto groups = with_out.groups(false);
    // The parentheses come from label_of: the row is a heading that can't be picked, not an entry.
    // Without Out there is no offered kind left in System.
    EXPECT_EQ(labels(sub_named(groups, "System").sub()->children), std::vector<std::string>{"(Nothing here)"});
    EXPECT_EQ(std::count_if(groups.begin(), groups.end(), [](const MenuItem& r) { return label_of(r) == "Pitch"; }), 0);
    // The user's own groups come first, then ten categories, then Tags, with a divider between the
    // blocks.
    EXPECT_EQ(labels(free.groups(false)),
              (std::vector<std::string>{"Favourites", "Collections", "|", "Clock", "Data", "Generator", "Filter",
                                        "Function", "Mix", "Envelope", "Tool", "Display", "System", "|", "Tags"}));
    // The submenu keeps an order of its own. By name the two 1-Pole kinds would stand before
    // Butterworth, as they do in the Listing's tests.
    EXPECT_EQ(labels(sub_named(groups, "Filter").sub()->children),
              (std::vector<std::string>{"Butterworth LPF", "1-Pole HPF", "1-Pole LPF"}));
}

TEST(BrowserOffer, FavouritesCollectionsAndTagsSubmenus) {
    Usage u;
    const km::KeyMap keys = keys_with_vca_on_v();
    {
        const offer::Offer o(u, keys, true);
        // The argument true asks for the menu that picks a kind for a spawn key, so its entries
        // carry BindSpawn. The notes for empty groups show in this menu too.
        const auto groups = o.groups(true);
        EXPECT_EQ(labels(sub_named(groups, "Favourites").sub()->children),
                  std::vector<std::string>{"(No favourites yet)"});
        EXPECT_EQ(labels(sub_named(groups, "Collections").sub()->children),
                  std::vector<std::string>{"(No collections yet)"});
        // The kind's row keeps its chord; binding picks the kind for a spawn key.
        const auto mix = sub_named(groups, "Mix").sub()->children;
        const auto vca = std::find_if(mix.begin(), mix.end(), [](const MenuItem& r) { return label_of(r) == "VCA"; });
        // This has to stop the test on a miss, because the lines below dereference the iterator.
        ASSERT_NE(vca, mix.end());
        EXPECT_EQ(vca->entry()->subtitle, o.chord(MD::Vca));
        EXPECT_TRUE(o.chord(MD::Vca).has_value());
        EXPECT_TRUE(std::holds_alternative<vantel::widgets::menu::app::BindSpawn>(vca->entry()->action.v));
    }
    // Out stays in the stored favourites, collection and tags although this offer withholds it.
    // The checks below show that the menus filter by the offer when they are built and that the
    // user's records need not be cleaned first.
    u.favourites = {MD::Out, MD::Sin};
    vantel::usage::create_collection(u, lbl("Keep"), vantel::usage::default_icon());
    vantel::usage::create_collection(u, lbl("Empty"), vantel::usage::default_icon());
    vantel::usage::set_in_collection(u, lbl("Keep"), MD::Out, true);
    vantel::usage::add_tag(u, MD::Out, lbl("solo"));
    const offer::Offer o(u, keys, true);
    const auto groups = o.groups(false);
    EXPECT_EQ(labels(sub_named(groups, "Favourites").sub()->children), std::vector<std::string>{"Sin"});
    const auto collections = sub_named(groups, "Collections").sub()->children;
    // Collections are listed as they were created; by name, Empty would stand before Keep.
    EXPECT_EQ(labels(collections), (std::vector<std::string>{"Keep", "Empty"}));
    // Keep still holds Out in the records, but with nothing offered in it the submenu gets the
    // same note as a collection that holds nothing.
    EXPECT_EQ(labels(collections[0].sub()->children), std::vector<std::string>{"(This collection is empty)"});
    const auto tags = sub_named(groups, "Tags").sub()->children;
    EXPECT_EQ(label_of(tags.back()), "solo") << "user tags follow the factory tags";
    EXPECT_EQ(labels(tags.back().sub()->children), std::vector<std::string>{"(Nothing offered carries it)"});
    // A factory tag that no offered kind carries is dropped from the menu. The user's "solo"
    // above, in the same position, stays and shows a note instead.
    EXPECT_EQ(std::count_if(tags.begin(), tags.end(), [](const MenuItem& r) { return label_of(r) == "I/O"; }), 0)
        << "no offered kind carries I/O while Out is withheld";
}

TEST(BrowserOffer, MembershipRowsTickTheCollectionsHoldingTheKind) {
    Usage u;
    // B is created before A so that the expected rows tell creation order from name order.
    vantel::usage::create_collection(u, lbl("B"), vantel::usage::default_icon());
    vantel::usage::create_collection(u, lbl("A"), vantel::usage::default_icon());
    vantel::usage::set_in_collection(u, lbl("A"), MD::Vca, true);
    const auto rows = offer::membership_rows(u, MD::Vca);
    // Stops on a wrong count or order, as the checks below index both rows.
    ASSERT_EQ(labels(rows), (std::vector<std::string>{"B", "A"}));
    namespace app = vantel::widgets::menu::app;
    // The flag in the action is the state that picking the row brings about, not the present one.
    // B lacks VCA, so its row would add it (true); A holds VCA, so its row would take it out
    // (false).
    EXPECT_EQ(std::get<app::SetInCollection>(rows[0].entry()->action.v), (app::SetInCollection{"B", MD::Vca, true}));
    EXPECT_EQ(std::get<app::SetInCollection>(rows[1].entry()->action.v), (app::SetInCollection{"A", MD::Vca, false}));
    // The second argument is the tick, set here because A holds the kind.
    EXPECT_EQ(rows[1].entry()->icon, vantel::widgets::menu::RowIcon::mark(false, true));
    EXPECT_FALSE(rows[1].entry()->subtitle.has_value());
}

TEST(BrowserOffer, UserTagsBesideFactoryTags) {
    Usage u;
    vantel::usage::add_tag(u, MD::Vca, lbl("Filter"));  // another kind's factory label
    vantel::usage::add_tag(u, MD::Lpf, lbl("Filter"));  // its own factory label
    vantel::usage::add_tag(u, MD::Lpf, lbl("warm"));
    const km::KeyMap keys;
    const offer::Offer o(u, keys, false);
    const auto lpf = o.tags(MD::Lpf);
    // Three user tags were added, two of them on Lpf, yet Lpf shows two tags in all: its factory
    // Filter, into which the user's equal label falls, and "warm".
    ASSERT_EQ(lpf.size(), 2u);
    EXPECT_EQ(lpf[0], offer::Tag{offer::Factory{ModuleTag::Filter}}) << "shown once, as the factory tag";
    EXPECT_EQ(offer::label(lpf[1]), "warm");
    // The test goes by label alone, so a user's "Filter" on VCA counts just like the factory tag
    // on Lpf.
    EXPECT_TRUE(o.carries(MD::Vca, "Filter"));
    EXPECT_TRUE(o.carries(MD::Lpf, "Filter"));
    EXPECT_FALSE(o.carries(MD::Vca, "filter")) << "case counts";
    // The same merging holds over all the kinds: the factory tag and both user tags labelled
    // "Filter" come out as one entry, in its factory form.
    const auto all = o.all_tags();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const offer::Tag& t) { return offer::label(t) == "Filter"; }),
              1);
    EXPECT_TRUE(std::find(all.begin(), all.end(), offer::Tag{offer::Factory{ModuleTag::Filter}}) != all.end());
    EXPECT_EQ(offer::label(all.back()), "warm");
    // The label shown differs from the saved form, which is Factory(Io). Text written to a file
    // must not be built from labels.
    EXPECT_EQ(offer::label(offer::Tag{offer::Factory{ModuleTag::Io}}), "I/O");
    // In this order factory tags come before user tags, which is why "warm" is last.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
}

TEST(BrowserOffer, SearchAnswersToTagsAndDescriptionNeverTheCategory) {
    Usage u;
    vantel::usage::add_tag(u, MD::Vca, lbl("zzyzx"));
    const km::KeyMap keys = keys_with_vca_on_v();
    // The Offer is a temporary that is gone after this statement, while the Search is called
    // below. The Search must not depend on that object; u and keys do live on past it.
    const offer::Search search = offer::Offer(u, keys, false).search(false);
    // Empty text is no search at all, and the caller gets nullopt rather than a list of every
    // kind.
    EXPECT_FALSE(search("").has_value());
    const auto found = search("zzyzx");
    ASSERT_TRUE(found.has_value());
    // matches counts the rows that answered, total the kinds searched: 1 out of 43 here. The rows
    // are indexed next, so a miss must stop the test.
    ASSERT_EQ(found->matches, 1u);
    EXPECT_EQ(found->total, 43u);
    EXPECT_EQ(found->rows[0].entry()->label, "VCA");
    EXPECT_EQ(found->rows[0].entry()->subtitle, "zzyzx") << "the tag that answered, not the chord";
    // The answer words are the tags' labels: the category is not one of them.
    const offer::Offer o(u, keys, false);
    const auto kinds = o.kinds();
    const auto candidates = o.candidates();
    // A position in kinds() serves as an index into candidates(), which holds only because both
    // list the offered kinds in the same order.
    const auto scope = std::find(kinds.begin(), kinds.end(), MD::Scope) - kinds.begin();
    EXPECT_EQ(candidates[scope].answers, std::vector<std::string>{"Analysis"});
    EXPECT_EQ(candidates[scope].description, vantel_dsp::modules::description(MD::Scope));
}

TEST(BrowserOffer, AHostRectangleAsTheCellsAPlacementAvoids) {
    using vantel_panel_decl::grid::GridRect;
    // The numbers work out with cells of 32 units: 840 / 32 = 26.25 and 584 / 32 = 18.25, both
    // rounded up so that a partly covered cell counts as taken.
    EXPECT_EQ(offer::clear_of(0, 0, 840, 584, 1.0f, 0, 0), (GridRect{0, 0, 27, 19}));
    // The pixels are divided by the scale first and the offset is added after. Across, 100 / 2 -
    // 32 = 18 to 50 touches cells 0 and 1; down, 50 / 2 + 16 = 41 to 73 touches cells 1 and 2.
    // Adding the offset before dividing would start the rectangle at cell 1 across.
    EXPECT_EQ(offer::clear_of(100, 50, 64, 64, 2.0f, -32, 16), (GridRect{0, 1, 2, 2}));
    // A float that is NaN or too large has no defined conversion to an integer in C++, so both are
    // settled before the cast: NaN becomes 0, and a huge width stops at 65535, the largest 16-bit
    // value.
    EXPECT_EQ(offer::clear_of(std::nanf(""), 0, 10, 10, 1.0f, 0, 0).x, 0);
    EXPECT_EQ(offer::clear_of(0, 0, 1e30f, 10, 1.0f, 0, 0).w, 65535u);
}

TEST(BrowserListing, ScopeAndChosenTags) {
    Usage u;
    u.favourites = {MD::Sin, MD::Vca};
    vantel::usage::add_tag(u, MD::Vca, lbl("Filter"));
    const km::KeyMap keys;
    const offer::Offer o(u, keys, false);
    const std::vector<MD> kinds = o.kinds();
    const auto candidates = o.candidates();
    vantel::widgets::matcher::Searcher searcher;
    // Runs the list with the default sort and no query, and keeps just the kinds. The expected
    // results below are therefore in name order, where "1-Pole" comes before the letters.
    const auto list = [&](const listing::Scope& scope, std::set<offer::Tag> tags, listing::TagMatch match) {
        const listing::Filters f{scope, tags, {}, match};
        std::vector<MD> out;
        for (const auto& l : listing::list(o, f, std::nullopt, searcher, kinds, candidates)) out.push_back(l.kind);
        return out;
    };
    const std::set<offer::Tag> filter{offer::Factory{ModuleTag::Filter}};
    EXPECT_EQ(list(listing::Category{ModuleCategory::Filter}, {}, listing::TagMatch::All),
              (std::vector<MD>{MD::Hpf, MD::Lpf, MD::ButterworthLpf}));
    EXPECT_EQ(list(listing::Favourites{}, {}, listing::TagMatch::All), (std::vector<MD>{MD::Sin, MD::Vca}));
    // A category with nothing offered is still a valid scope and gives an empty list.
    EXPECT_TRUE(list(listing::Category{ModuleCategory::Pitch}, {}, listing::TagMatch::All).empty());
    // The user's "Filter" on VCA passes the factory Filter tag: the test is by label.
    EXPECT_EQ(list(listing::All{}, filter, listing::TagMatch::All),
              (std::vector<MD>{MD::Hpf, MD::Lpf, MD::ButterworthLpf, MD::Vca}));
    const std::set<offer::Tag> filter_delay{offer::Factory{ModuleTag::Filter}, offer::Factory{ModuleTag::Delay}};
    // Any takes the union of the chosen tags, so Delay joins the four that pass Filter. All,
    // below, wants both tags on one kind, and none has them.
    EXPECT_EQ(list(listing::All{}, filter_delay, listing::TagMatch::Any),
              (std::vector<MD>{MD::Hpf, MD::Lpf, MD::ButterworthLpf, MD::Delay, MD::Vca}));
    EXPECT_TRUE(list(listing::All{}, filter_delay, listing::TagMatch::All).empty());
}

TEST(BrowserListing, ScopeRowsCountOfferedKinds) {
    Usage u;
    // Out is withheld by this offer and Quantize isn't offered at all, so of the three favourites
    // only Sin is left to count.
    u.favourites = {MD::Out, MD::Quantize, MD::Sin};
    vantel::usage::create_collection(u, lbl("Z"), vantel::usage::default_icon());
    vantel::usage::set_in_collection(u, lbl("Z"), MD::Vca, true);
    const km::KeyMap keys;
    const offer::Offer o(u, keys, true);
    const auto categories = listing::scope_rows(false, o);
    ASSERT_EQ(categories.size(), 11u) << "All and ten categories, never Pitch";
    EXPECT_EQ(categories[0], (listing::ScopeRow{listing::All{}, std::nullopt, "All", 42}));
    // An empty category keeps its row with a count of 0, just as System keeps its place in the
    // menu.
    EXPECT_EQ(categories.back(),
              (listing::ScopeRow{listing::Category{ModuleCategory::System}, std::nullopt, "System", 0}));
    const auto collections = listing::scope_rows(true, o);
    ASSERT_EQ(collections.size(), 2u);
    EXPECT_EQ(collections[0].label, "Favourites");
    EXPECT_EQ(collections[0].count, 1u) << "only offered favourites count";
    EXPECT_EQ(collections[1],
              (listing::ScopeRow{listing::Collection{lbl("Z")}, vantel::usage::default_icon(), "Z", 1}));

    // The second argument is passed through to each row's action unchanged. In {2, 1} below, 2 is
    // the position of Used among the keys and 1 is this argument.
    const auto menu = listing::sort_menu(listing::SortKey::Recent, 1);
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"Name", "Recent", "Used"}));
    EXPECT_EQ(menu[1].entry()->icon, vantel::widgets::menu::RowIcon::mark(true, true));
    EXPECT_EQ(std::get<vantel::widgets::menu::app::BrowserSortKey>(menu[2].entry()->action.v),
              (vantel::widgets::menu::app::BrowserSortKey{2, 1}));
}

TEST(BrowserListing, Sorts) {
    Usage u;
    // VCA is spawned once and first, Sin twice and last, so Sin leads both by recency and by
    // count. The other four kinds are never spawned.
    vantel::usage::record_spawn(u, MD::Vca);
    vantel::usage::record_spawn(u, MD::Sin);
    vantel::usage::record_spawn(u, MD::Sin);
    const std::vector<MD> kinds{MD::Vca, MD::Ad, MD::Hpf, MD::Sin, MD::Lpf, MD::BiUni};
    using listing::SortKey;
    using listing::SortOrder;
    struct Case {
        SortKey key;
        SortOrder order;
        std::vector<MD> want;
    };
    // Reverse flips the whole list for Name only. For Recent and Used it flips just the kinds that
    // have been spawned; the others stay behind them in forward name order, so Hpf, Lpf, Ad, BiUni
    // closes all four of those cases.
    const Case cases[] = {
        {SortKey::Name, SortOrder::Forward, {MD::Hpf, MD::Lpf, MD::Ad, MD::BiUni, MD::Sin, MD::Vca}},
        {SortKey::Name, SortOrder::Reverse, {MD::Vca, MD::Sin, MD::BiUni, MD::Ad, MD::Lpf, MD::Hpf}},
        {SortKey::Recent, SortOrder::Forward, {MD::Sin, MD::Vca, MD::Hpf, MD::Lpf, MD::Ad, MD::BiUni}},
        {SortKey::Recent, SortOrder::Reverse, {MD::Vca, MD::Sin, MD::Hpf, MD::Lpf, MD::Ad, MD::BiUni}},
        {SortKey::Used, SortOrder::Forward, {MD::Sin, MD::Vca, MD::Hpf, MD::Lpf, MD::Ad, MD::BiUni}},
        {SortKey::Used, SortOrder::Reverse, {MD::Vca, MD::Sin, MD::Hpf, MD::Lpf, MD::Ad, MD::BiUni}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listing::sorted(kinds, {c.key, c.order}, u), c.want)
            << listing::label(c.key) << " " << static_cast<int>(c.order);
    // With an empty Usage every kind belongs to that unspawned tail, so even Reverse gives the
    // default order.
    EXPECT_EQ(listing::sorted(kinds, {SortKey::Recent, SortOrder::Reverse}, Usage{}),
              listing::sorted(kinds, {}, Usage{}))
        << "nothing recent: the name order";
}

TEST(BrowserListing, AQueryFollowsTheRankAndNamesTheTagThatAnswered) {
    Usage u;
    vantel::usage::add_tag(u, MD::Sin, lbl("qwerty"));
    const km::KeyMap keys;
    const offer::Offer o(u, keys, false);
    const std::vector<MD> kinds = o.kinds();
    const auto candidates = o.candidates();
    vantel::widgets::matcher::Searcher searcher;
    const listing::Scope all = listing::All{};
    const std::set<offer::Tag> none;
    // The sort is set to Recent in reverse to show that it gives way: once there is a query, the
    // matcher's rank decides the order.
    const listing::Filters f{
        all, none, {listing::SortKey::Recent, listing::SortOrder::Reverse}, listing::TagMatch::All};
    const auto found =
        listing::list(o, f, vantel::widgets::matcher::Query::read("qwerty"), searcher, kinds, candidates);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, MD::Sin);
    // The whole tag is handed back, not just its text, so a user tag can be told from a factory
    // tag with the same label.
    EXPECT_EQ(found[0].matched_tag, (offer::Tag{offer::User{lbl("qwerty")}}));
    // The first row has nothing above it to be parted from.
    EXPECT_FALSE(found[0].break_before);
    const auto filters =
        listing::list(o, f, vantel::widgets::matcher::Query::read("filter"), searcher, kinds, candidates);
    ASSERT_FALSE(filters.empty());
    // A row without a matched tag answered by something other than a tag. Where a row that a tag
    // brought in follows such a row, a new block begins and the later row carries the break.
    for (std::size_t i = 1; i < filters.size(); ++i)
        if (filters[i].matched_tag && !filters[i - 1].matched_tag) {
            EXPECT_TRUE(filters[i].break_before);
        }
}

TEST(BrowserListing, SavedForms) {
    // The enumerator's name is what gets saved, so renaming an enumerator changes which saved
    // files can be read.
    EXPECT_EQ(*nt::to_compact(listing::Scope{listing::Category{ModuleCategory::Mix}}), "Category(Mix)");
    EXPECT_EQ(*nt::to_compact(listing::Scope{listing::Collection{lbl("Drums")}}), "Collection(\"Drums\")");
    // The set puts factory tags before user tags whatever the order of insertion, so equal sets
    // always write the same text.
    EXPECT_EQ(*nt::to_compact(std::set<offer::Tag>{offer::User{lbl("a")}, offer::Factory{ModuleTag::Noise}}),
              "[Factory(Noise),User(\"a\")]");
    EXPECT_EQ(nt::from_text<listing::Sort>("()").value(), listing::Sort{});
    struct Case {
        std::string_view text;
        bool reads;
    };
    // A tag fails to read for three separate reasons here: a user label that is blank, a factory
    // name that doesn't exist, and a form that is neither Factory nor User.
    for (const Case& c : {Case{"Factory(Io)", true}, Case{"User(\"  \")", false}, Case{"Factory(Nope)", false},
                          Case{"Custom(\"x\")", false}}) {
        const auto read = nt::from_text<offer::Tag>(c.text);
        EXPECT_EQ(read.ok(), c.reads) << c.text;
        // Only the blank label goes through the label's own check, so only there is its message
        // looked for.
        if (!read.ok() && c.text.starts_with("User")) {
            EXPECT_NE(read.error().message.find("a label cannot be blank"), std::string::npos);
        }
    }
    // A scope keeps the same rules: an unknown category or an empty collection name is an error,
    // and there is no falling back to All.
    EXPECT_FALSE(nt::from_text<listing::Scope>("Category(Nope)").ok());
    EXPECT_FALSE(nt::from_text<listing::Scope>("Collection(\"\")").ok());
}

}  // namespace
