// The browser body's state and input, found against hand-made drawings, and its two hosts'
// geometry: the double click, the walk through tiles, the filter's keys, what a saved spot
// opens to, and the card's columns, grips and the sidebar's width.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "vantel/browser/body.hpp"
#include "vantel/browser/floating.hpp"
#include "vantel/browser/sidebar.hpp"
#include "vantel/keymap/keymap.hpp"

namespace {

using namespace vantel::browser;
using namespace std::chrono_literals;
using body::Browser;
using body::Clock;
using body::Part;
using vantel::graphics::Rect;
using vantel::input::KeyCode;
using MD = vantel_dsp::modules::ModuleDiscriminants;
namespace part = body::part;

struct Fixture {
    vantel::usage::Usage usage;
    vantel::keymap::KeyMap keys;
    offer::Offer offer{usage, keys, false};
    Browser open(const body::Spot& spot = {}, float scale = 1.0f) {
        return Browser::open(offer, body::BrowserStyle{}, spot, false, scale);
    }
};

// The listing drawn as a grid of tiles `size` pixels square on a `pitch`, `across` to a row.
void draw_grid(Browser& b, std::size_t across, float size, float pitch) {
    // Row holds an index into the listing, so the grid has to be drawn again once a filter has
    // changed the listing. With 3 across and a pitch of 110, row 4 lands at (110, 110).
    b.drawn = {};
    for (std::size_t i = 0; i < b.listing.size(); ++i)
        b.drawn.parts.emplace_back(part::Row{i}, Rect{static_cast<float>(i % across) * pitch,
                                                      static_cast<float>(i / across) * pitch, size, size});
}

// The key code is KeyA for every character because the filter goes by the character given. Each
// char is sent on its own, so the text must be ASCII.
void type(Browser& b, const offer::Offer& o, std::string_view text) {
    for (const char c : text) b.key(o, KeyCode::KeyA, static_cast<char32_t>(c), {});
}

// Both limits are tried at scale 2, where 3 units are 6 pixels. The tile is 100 pixels wide, so
// every second press lands on the same kind and only distance and time decide.
TEST(BrowserBody, DoubleClickNeedsTheSameKindCloseByInTime) {
    struct Case {
        std::chrono::milliseconds apart;
        float moved;  // unscaled units
        bool spawns;
    };
    for (const Case& c :
         {Case{300ms, 3.0f, true}, Case{300ms, 5.0f, false}, Case{400ms, 0.0f, true}, Case{401ms, 0.0f, false}}) {
        Fixture f;
        Browser b = f.open({}, 2.0f);
        draw_grid(b, 1, 100.0f, 100.0f);
        // Times are handed in rather than read from a clock, so 400 and 401 ms can be told apart
        // exactly.
        const Clock::time_point t0{};
        const auto first = b.press(f.offer, 40.0f, 40.0f, 400ms, 2.0f, t0);
        EXPECT_TRUE(std::holds_alternative<body::press::Nothing>(first));
        const auto second = b.press(f.offer, 40.0f + c.moved * 2.0f, 40.0f, 400ms, 2.0f, t0 + c.apart);
        EXPECT_EQ(std::holds_alternative<body::press::Spawn>(second), c.spawns)
            << c.apart.count() << " ms, " << c.moved << " units";
        if (c.spawns) {
            EXPECT_EQ(std::get<body::press::Spawn>(second).kind, b.listing.front().kind);
            // The time is forgotten: a third press is a fresh first one.
            const auto third = b.press(f.offer, 40.0f, 40.0f, 400ms, 2.0f, t0 + c.apart + 10ms);
            EXPECT_FALSE(std::holds_alternative<body::press::Spawn>(third));
        }
    }
}

// Travel is counted from the press at 40, not from the last move: 43 is 3 away and 45 is 5, though
// only 2 from 43. Past the limit the press turns into a carry.
TEST(BrowserBody, APressThatMovedFourUnitsStartsNoDoubleClickAndCarriesTheKind) {
    Fixture f;
    Browser b = f.open();
    draw_grid(b, 1, 100.0f, 100.0f);
    const Clock::time_point t0{};
    b.press(f.offer, 40.0f, 40.0f, 400ms, 1.0f, t0);
    EXPECT_FALSE(b.dragged(43.0f, 40.0f, 1.0f).has_value()) << "3 px stays a press";
    EXPECT_TRUE(std::holds_alternative<body::Pressing>(b.gesture));
    EXPECT_EQ(b.dragged(45.0f, 40.0f, 1.0f), std::optional<MD>(b.listing.front().kind));
    EXPECT_TRUE(std::holds_alternative<body::Carrying>(b.gesture));
    // The press 100 ms later is in time and in place for a double click; it stays a single one
    // because the carry has used up the first press.
    b.released();
    EXPECT_FALSE(std::holds_alternative<body::press::Spawn>(b.press(f.offer, 40.0f, 40.0f, 400ms, 1.0f, t0 + 100ms)));
}

TEST(BrowserBody, TypingSelectsTheFirstMatchAndEnterSpawnsIt) {
    Fixture f;
    Browser b = f.open();
    type(b, f.offer, "vca");
    ASSERT_FALSE(b.listing.empty());
    EXPECT_EQ(b.listing.front().kind, MD::Vca);
    EXPECT_EQ(b.selected, std::optional<MD>(MD::Vca));
    const auto out = b.key(f.offer, KeyCode::Enter, std::nullopt, {});
    ASSERT_TRUE(std::holds_alternative<body::key::Spawn>(out));
    EXPECT_EQ(std::get<body::key::Spawn>(out).kind, MD::Vca);
}

// Escape takes two steps, so a filter can be dropped without losing the focus: the first empties
// the query and brings back the whole listing, the second blurs the browser.
TEST(BrowserBody, EscapeClearsTheFilterThenLeaves) {
    Fixture f;
    Browser b = f.open();
    const std::size_t all = b.listing.size();
    type(b, f.offer, "zzzzq");
    EXPECT_TRUE(b.listing.empty());
    EXPECT_FALSE(b.selected.has_value());
    EXPECT_TRUE(std::holds_alternative<body::key::Nothing>(b.key(f.offer, KeyCode::Escape, std::nullopt, {})));
    EXPECT_EQ(b.listing.size(), all);
    EXPECT_FALSE(b.blurred);
    EXPECT_TRUE(std::holds_alternative<body::key::Leave>(b.key(f.offer, KeyCode::Escape, std::nullopt, {})));
    EXPECT_TRUE(b.blurred);
}

// The arrows go by the recorded bounds, so the walk follows the picture: 0, right to 1, down to 4,
// right to 5, where the row ends. The listing needs at least six kinds for this.
TEST(BrowserBody, ArrowsWalkThroughTheTilesAsDrawn) {
    Fixture f;
    Browser b = f.open();
    // Three tiles of 100 px on a 110 px pitch to a row.
    draw_grid(b, 3, 100.0f, 110.0f);
    const auto kind = [&](std::size_t i) { return std::optional<MD>(b.listing[i].kind); };
    b.key(f.offer, KeyCode::ArrowDown, std::nullopt, {});
    EXPECT_EQ(b.selected, kind(0)) << "nothing selected: the first";
    b.key(f.offer, KeyCode::ArrowRight, std::nullopt, {});
    EXPECT_EQ(b.selected, kind(1)) << "the same row's next, not the one below it";
    b.key(f.offer, KeyCode::ArrowDown, std::nullopt, {});
    EXPECT_EQ(b.selected, kind(4)) << "straight below";
    b.key(f.offer, KeyCode::ArrowRight, std::nullopt, {});
    b.key(f.offer, KeyCode::ArrowRight, std::nullopt, {});
    EXPECT_EQ(b.selected, kind(5)) << "no tile ahead: it stays";
    // An empty listing leaves nothing selected.
    type(b, f.offer, "zzzzq");
    b.key(f.offer, KeyCode::ArrowDown, std::nullopt, {});
    EXPECT_FALSE(b.selected.has_value());
}

// Scroll positions are saved in units and held in pixels: 120 at scale 1.5 becomes 180, and spot()
// turns it back into 120. scrollers[2] is the listing's.
TEST(BrowserBody, OpensWhereTheSpotSaysAtAnyScale) {
    Fixture f;
    body::Spot spot;
    spot.query = "osc";
    spot.scrolled = {{body::Section::Listing, 120.0f}};
    // The usage is empty, so no collection has this name, though the label itself is valid.
    spot.scope = listing::Collection{vantel::usage::UserLabel::try_from("Gone").value()};
    Browser b = f.open(spot, 1.5f);
    EXPECT_EQ(b.query.selection(), (std::optional<std::pair<std::size_t, std::size_t>>{{0, 3}}))
        << "the saved query is selected whole";
    EXPECT_FLOAT_EQ(b.scrollers[2].spring.value, 180.0f);
    EXPECT_TRUE(std::holds_alternative<listing::All>(b.scope)) << "a collection that went opens as All";
    EXPECT_EQ(b.spot(1.5f).scrolled.at(body::Section::Listing), 120.0f);
    // The first typed character replaces it.
    type(b, f.offer, "v");
    EXPECT_EQ(b.query.text(), "v");
}

TEST(BrowserBody, PressingTheChosenFavouritesReturnsToAllButTheChosenCategoryStays) {
    Fixture f;
    Browser b = f.open();
    const listing::Scope favourites = listing::Favourites{};
    const listing::Scope category = listing::Category{vantel_dsp::module::ModuleCategory{}};
    b.drawn.parts = {{part::Scope{favourites}, Rect{0, 0, 100, 20}}, {part::Scope{category}, Rect{0, 20, 100, 20}}};
    // The repeated presses share place and time, which on a listing row would make a double click;
    // on a scope each counts as a press of its own.
    b.press(f.offer, 5, 5, 400ms, 1.0f, Clock::time_point{});
    EXPECT_EQ(b.scope, favourites);
    b.press(f.offer, 5, 5, 400ms, 1.0f, Clock::time_point{});
    EXPECT_EQ(b.scope, listing::Scope{listing::All{}});
    b.press(f.offer, 5, 25, 400ms, 1.0f, Clock::time_point{});
    b.press(f.offer, 5, 25, 400ms, 1.0f, Clock::time_point{});
    EXPECT_EQ(b.scope, category);
}

TEST(FloatingCard, SideColumnsShrinkInProportionDownToTheirLeast) {
    struct Case {
        float width, left, right;
        float want_left, want_right;
    };
    // The middle column keeps 184 and each side at least 140, so 464 leaves both at 140. At 600
    // the sides share 600 - 184 = 416, which is 136 over their least. That is split by what each
    // had above 140, here 160 and 20: 140 + 160 * 136 / 180 = 260.89 and 140 + 20 * 136 / 180 =
    // 155.11.
    for (const Case& c :
         {Case{464, 168, 168, 140, 140}, Case{840, 168, 168, 168, 168}, Case{600, 300, 160, 260.88889f, 155.11111f}}) {
        floating::CardFrame frame;
        frame.size = {c.width, 584.0f};
        frame.left = c.left;
        frame.right = c.right;
        const floating::Geometry g = floating::lay_out(frame, 1920.0f, 1080.0f, 1.0f);
        EXPECT_NEAR(g.left, c.want_left, 1e-3f) << c.width;
        EXPECT_NEAR(g.right, c.want_right, 1e-3f) << c.width;
    }
}

TEST(FloatingCard, OpensCentredUnderTheTitleBarAndStaysInTheWindow) {
    floating::CardFrame frame;
    const floating::Geometry centred = floating::lay_out(frame, 1920.0f, 1080.0f, 1.0f);
    EXPECT_EQ(centred.x, 540.0f);
    EXPECT_EQ(centred.y, 28.0f + (1052.0f - 584.0f) / 2.0f);
    // Asked for beyond the right and the top, the card is moved back in: x to 1920 - 1680 = 240,
    // and y to 56, just under a title bar of 28 units at scale 2.
    frame.at = std::pair{5000.0f, -50.0f};
    const floating::Geometry held = floating::lay_out(frame, 1920.0f, 1080.0f, 2.0f);
    EXPECT_EQ(held.w, 1680.0f);
    EXPECT_EQ(held.x, 240.0f);
    EXPECT_EQ(held.y, 56.0f);
}

TEST(FloatingCard, GripsAreFoundWithinFourUnitsOfEdgesAndDividers) {
    const floating::Geometry g{100, 100, 800, 500, 160, 160};
    using floating::Grip;
    using floating::Shape;
    struct Case {
        float x, y;
        std::optional<Shape> shape;
    };
    // The card spans 100 to 900 by 100 to 600, with dividers at 260 and 740. So 97 is 3 off the
    // left edge and 262 is 2 off a divider, while 95 is 5 off and finds nothing. Near two edges at
    // once the corner wins.
    for (const Case& c : {Case{97, 300, Shape::EastWest}, Case{97, 97, Shape::NorthWestSouthEast},
                          Case{903, 97, Shape::NorthEastSouthWest}, Case{500, 603, Shape::NorthSouth},
                          Case{262, 300, Shape::EastWest}, Case{500, 300, std::nullopt}, Case{95, 300, std::nullopt}}) {
        const auto grip = floating::grip_at(g, c.x, c.y, 1.0f);
        EXPECT_EQ(grip ? std::optional<Shape>(floating::shape_of(*grip)) : std::nullopt, c.shape) << c.x << ", " << c.y;
    }
}

// The least width outranks the half: a room of 300 would allow 150, yet 200 is given. On the
// right, the 300 kept clear at that side is in pixels and does not grow with the scale as the
// width does.
TEST(SidebarDock, WidthIsHeldToHalfTheRoomButNeverUnderTwoHundred) {
    EXPECT_EQ(sidebar::dock_rect(282, false, 0, 1920, 1080, 1.0f).w, 282.0f);
    EXPECT_EQ(sidebar::dock_rect(900, false, 0, 1000, 1080, 1.0f).w, 500.0f);
    EXPECT_EQ(sidebar::dock_rect(282, false, 0, 300, 1080, 1.0f).w, 200.0f);
    const Rect right = sidebar::dock_rect(282, true, 300, 1920, 1080, 2.0f);
    EXPECT_EQ(right.w, 564.0f);
    EXPECT_EQ(right.x, 1920.0f - 300.0f - 564.0f);
    EXPECT_EQ(right.y, 56.0f);
}

}  // namespace
