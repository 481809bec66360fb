// What the browser hosts keep in the app-state file: the records' text, their reading rules,
// and the limits a stored host geometry is held to.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "vantel/app/app_state.hpp"
#include "vantel/browser/host_style.hpp"
#include "vantel_core/notation/notation.hpp"

namespace {

using namespace vantel::browser;
using body::BrowserStyle;
using body::Section;
using body::Spot;
using floating::CardFrame;
using floating::FloatingStyle;
using sidebar::SidebarStyle;
using vantel_dsp::module::ModuleTag;
namespace nt = vantel_core::notation;

TEST(BrowserRecords, TheWrittenForms) {
    BrowserStyle look;
    look.zoom = 0.75f;
    look.mode = vantel::config::previews::Mode::Text;
    look.sort = {listing::SortKey::Recent, listing::SortOrder::Forward};
    look.tag_match = listing::TagMatch::Any;
    look.collapsed = {Section::Tags};
    look.pinned = {{Section::Listing, 320.0f}};
    // The text is compared in full because it is the file format: a renamed or reordered field
    // shows up here. Pinned heights are written by section name, so they don't depend on the
    // enum's numbers.
    EXPECT_EQ(*nt::to_compact(look),
              "(zoom:0.75,mode:Text,sort:(key:Recent,order:Forward),tag_match:Any,collapsed:[Tags],"
              "pinned:{Listing:320.0})");
    Spot spot;
    spot.scope = listing::Favourites{};
    spot.tags = {offer::Factory{ModuleTag::Noise}};
    spot.scrolled = {{Section::Listing, 96.0f}};
    // The empty query and the missing selection are written out too, so each field of the record
    // appears in the text.
    EXPECT_EQ(*nt::to_compact(spot),
              "(scope:Favourites,tags:[Factory(Noise)],query:\"\",selected:None,scrolled:{Listing:96.0})");
    // The spaced and the compact layout must both read back to an equal record.
    for (const std::string& text : {*nt::to_text(look), *nt::to_compact(look)})
        EXPECT_EQ(nt::from_text<BrowserStyle>(text).value(), look);
    EXPECT_EQ(nt::from_text<Spot>(*nt::to_text(spot)).value(), spot);

    // Folding Info then Categories still lists Categories first.
    BrowserStyle folded;
    // The set sorts by enumerator, so two styles folded in a different order compare equal and
    // write the same text.
    folded.collapsed.insert(Section::Info);
    folded.collapsed.insert(Section::Categories);
    EXPECT_NE(nt::to_compact(folded)->find("collapsed:[Categories,Info]"), std::string::npos);

    FloatingStyle card;
    // Only the position is set; the size and side widths in the expected text are the defaults.
    card.frame.at = {{12.0f, 34.0f}};
    EXPECT_NE(nt::to_compact(card)->find("frame:(at:Some((12.0,34.0)),size:(840.0,584.0),left:168.0,right:168.0)"),
              std::string::npos)
        << *nt::to_compact(card);
    EXPECT_EQ(nt::from_text<FloatingStyle>(*nt::to_text(card)).value(), card);
    SidebarStyle docked;
    // Opened so that the round trip carries a value other than the default, which is closed.
    docked.open = true;
    EXPECT_EQ(nt::from_text<SidebarStyle>(*nt::to_text(docked)).value(), docked);
}

TEST(BrowserRecords, ReadingRules) {
    // Fields may be left out, and each then takes its default, so "()" reads as a whole record.
    const SidebarStyle empty = nt::from_text<SidebarStyle>("()").value();
    EXPECT_EQ(empty, SidebarStyle{});
    EXPECT_FALSE(empty.open);
    EXPECT_EQ(empty.width, 282.0f);
    EXPECT_EQ(empty.browser.zoom, 1.0f);
    EXPECT_EQ(empty.spot.scope, listing::Scope{listing::All{}});
    EXPECT_FALSE(nt::from_text<FloatingStyle>("()").value().frame.at.has_value()) << "opens centred";

    struct Case {
        std::string_view text;
        bool reads;
    };
    // The record's name is optional and an unknown field is skipped along with its nested value. A
    // field given twice is an error, also inside sort, and so is an unknown enumerator. Names are
    // matched with their case: "reverse" is not Reverse.
    const Case cases[] = {
        {"BrowserStyle(zoom: 0.5)", true},         {"(zoom: 0.5, sparkle: (1, 2))", true},
        {"(zoom: 0.5, zoom: 0.6)", false},         {"(sort: (order: reverse))", false},
        {"(sort: (key: Used, key: Used))", false}, {"(mode: Tiles)", false},
        {"(collapsed: [Tags, Nope])", false},
    };
    for (const Case& c : cases) EXPECT_EQ(nt::from_text<BrowserStyle>(c.text).ok(), c.reads) << c.text;
    EXPECT_TRUE(nt::from_text<Spot>("Spot(query: \"x\", later: 3)").ok());
    // A blank collection name deep in the scope fails the whole Spot.
    EXPECT_FALSE(nt::from_text<Spot>("(scope: Collection(\" \"))").ok());

    // Repeats inside a set or map are accepted, unlike a repeated field: the set keeps one Info,
    // and the map's later 20.0 replaces 10.0.
    const BrowserStyle repeats =
        nt::from_text<BrowserStyle>("(collapsed: [Info, Info], pinned: {Tags: 10.0, Tags: 20.0})").value();
    EXPECT_EQ(repeats.collapsed, std::set<Section>{Section::Info});
    EXPECT_EQ(repeats.pinned.at(Section::Tags), 20.0f) << "the value given last";
}

TEST(BrowserRecords, ScrollsAreKeptUnscaled) {
    // One offset for each section, at the section's enum value. Sections at the top are left out
    // of the stored map, so an untouched body stores nothing.
    const std::array<float, 5> at_top{};
    EXPECT_TRUE(body::unscaled_scrolls(at_top, 1.5f).empty());
    const std::array<float, 5> listing{0, 0, 90.0f, 0, 0};
    // Kept in units: 90 at scale 1.5 is stored as 60, which comes back as 90 at 1.5 and as 120 at
    // 2.0. A section missing from the map comes back as 0.
    const auto kept = body::unscaled_scrolls(listing, 1.5f);
    EXPECT_EQ(kept, (std::map<Section, float>{{Section::Listing, 60.0f}}));
    EXPECT_EQ(body::scaled_scrolls(kept, 1.5f)[2], 90.0f);
    EXPECT_EQ(body::scaled_scrolls(kept, 2.0f)[2], 120.0f);
    EXPECT_EQ(body::scaled_scrolls(kept, 2.0f)[0], 0.0f);
}

// Stored host geometry is held to what dragging allows; a value that is no number reads as its
// default.
TEST(BrowserRecords, StoredGeometryIsHeldToTheDragLimits) {
    struct Case {
        std::string_view text;
        float zoom;
    };
    // Zoom is held between 0.25 and 1. Values that aren't finite take the default instead of the
    // nearer limit; NaN needs its own test anyway, since every ordered comparison with it is false
    // and it can slip through a plain clamp.
    for (const Case& c : {Case{"(zoom: NaN)", 1.0f}, Case{"(zoom: inf)", 1.0f}, Case{"(zoom: 0.1)", 0.25f},
                          Case{"(zoom: 3.0)", 1.0f}, Case{"(zoom: 0.6)", 0.6f}})
        EXPECT_EQ(nt::from_text<BrowserStyle>(c.text).value().zoom, c.zoom) << c.text;
    // A pinned height that isn't finite is dropped, which leaves that section unpinned, and the
    // good entries around it stay.
    EXPECT_EQ(nt::from_text<BrowserStyle>("(pinned: {Listing: NaN, Tags: inf, Info: 90.0})").value().pinned,
              (std::map<body::Section, float>{{body::Section::Info, 90.0f}}));

    // One bad coordinate discards the whole position. The sides are held first, 20 up to 140 and
    // 900 down to 320, because the least width is built from the held values: 140 + 320 + 184 =
    // 644, which replaces 100.
    const CardFrame odd =
        nt::from_text<CardFrame>("(at: Some((NaN, 4.0)), size: (100.0, -inf), left: 20.0, right: 900.0)").value();
    EXPECT_FALSE(odd.at.has_value());
    EXPECT_EQ(odd.left, 140.0f);
    EXPECT_EQ(odd.right, 320.0f);
    EXPECT_EQ(odd.size.first, 140.0f + 320.0f + 184.0f) << "the middle column keeps its least width";
    EXPECT_EQ(odd.size.second, 584.0f);
    // 900 is more than the 168 + 168 + 184 = 520 that the default sides need, so it stays; the
    // height is raised to its least, 240.
    EXPECT_EQ(nt::from_text<CardFrame>("(size: (900.0, 100.0))").value().size,
              (std::pair<float, float>{900.0f, 240.0f}));

    EXPECT_EQ(nt::from_text<SidebarStyle>("(width: 50.0)").value().width, 200.0f);
    EXPECT_EQ(nt::from_text<SidebarStyle>("(width: NaN)").value().width, 282.0f);
    EXPECT_EQ(nt::from_text<SidebarStyle>("(width: 640.0)").value().width, 640.0f);
    // Limits can cross when one of them is computed. std::clamp is undefined in that case, so held
    // must settle it itself.
    EXPECT_EQ(body::held(5.0f, 10.0f, 2.0f), 10.0f) << "crossed limits: the lower one stands";
}

// An app-state file written before the browser records existed still reads: its "()" are the
// defaults, and the settings file's older sidebar record gives its width.
TEST(BrowserRecords, TheCarriedTextsOfTheAppStateRead) {
    const auto today = nt::from_text<vantel::app_state::AppState>(
        "(window_size: None, recent: [], floating_browser: (), sidebar_browser: (), preferences: (), "
        "in_place_set: Used)");
    ASSERT_TRUE(today.ok()) << today.error().message;
    EXPECT_EQ(today->floating_browser, FloatingStyle{});
    EXPECT_EQ(today->sidebar_browser, SidebarStyle{});
    // The older record's side and the unrelated threads are unknown fields here and are skipped;
    // width has kept its name and is read.
    const auto seeded =
        nt::from_text<vantel::app_state::AppState>("(threads: 4, sidebar_browser: (side: Right, width: 300.0))");
    ASSERT_TRUE(seeded.ok()) << seeded.error().message;
    EXPECT_EQ(seeded->sidebar_browser.width, 300.0f);
    const auto open = nt::from_text<vantel::app_state::AppState>("(sidebar_browser: (open: true))");
    EXPECT_TRUE(open.value().sidebar_browser.open);
}

}  // namespace
