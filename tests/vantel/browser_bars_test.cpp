// The listing's bars folding the sort chips onto a bar of their own and then into a dropdown,
// the dropdown's press and the sort menu it opens, the carried tile's size and the pin, and what
// a real drawing of the card and the sidebar records of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/fonts.hpp"
#include "vantel/browser/body.hpp"
#include "vantel/browser/floating.hpp"
#include "vantel/browser/sidebar.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/keymap/action.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/previews/previews.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/menu.hpp"

namespace {

using namespace vantel::browser;
using body::Bars;
using body::Part;
using listing::SortKey;
using listing::SortOrder;
using vantel::graphics::Point;
using vantel::graphics::Rect;
using MD = vantel_dsp::modules::ModuleDiscriminants;
using Chips = std::array<Point, 3>;
namespace part = body::part;

// The lead gives way first, down to 96; then the keys drop to a bar of their own, and when that is
// too narrow as well the three chips become one dropdown. One bar needs 96 + 26 + 182 + 52 = 356
// and a bar for the keys alone 182 + 52 = 234, so each pair of cases sits one unit apart across a
// limit.
TEST(ListingBars, TheKeysMoveToASecondBarThenFoldIntoADropdown) {
    // Chips of 52, 60 and 46 with their gaps take 182; the slot after them 52, the lead's gap 26.
    const std::array<float, 3> chips{52.0f, 60.0f, 46.0f};
    struct Case {
        float width, s;
        std::variant<Chips, Rect> keys;
        float lead, keys_y, bottom;
    };
    // Bars are 24 high with 8 between them, so from a top of 10 the second starts at 42 and ends
    // at 66. At scale 2 it starts at 10 + 64 = 74, as the top is handed in as pixels too. There
    // 466 falls short of the 468 that the chips and their slot need, so they fold.
    const std::vector<Case> cases{
        // Exactly 96 left for the filter: one bar.
        {356, 1, Chips{Point{122, 10}, {182, 10}, {250, 10}}, 96, 10, 34},
        {355, 1, Chips{Point{0, 42}, {60, 42}, {128, 42}}, 355, 42, 66},
        // The chips and their slot still fit a bar of their own at 234, not at 233.
        {234, 1, Chips{Point{0, 42}, {60, 42}, {128, 42}}, 234, 42, 66},
        {233, 1, Rect{0, 42, 70, 24}, 233, 42, 66},
        // At scale 2 every length doubles; the widths handed in are pixels already.
        {466, 2, Rect{0, 74, 140, 48}, 466, 74, 122},
    };
    for (const Case& c : cases) {
        std::array<float, 3> px = chips;
        for (float& w : px) w *= c.s;
        // The 38 is widened by 32 units to give the dropdown's 70, or 76 + 64 = 140 at scale 2, so
        // it has to be scaled here like the chips.
        const Bars b = Bars::lay_out(px, 38.0f * c.s, 0.0f, c.width, 10.0f, c.s);
        EXPECT_EQ(b.keys, c.keys) << c.width;
        EXPECT_EQ(b.lead, c.lead) << c.width;
        EXPECT_EQ(b.keys_y, c.keys_y) << c.width;
        EXPECT_EQ(b.bottom, c.bottom) << c.width;
        EXPECT_EQ(b.right, c.width);
    }
}

// Chips stand 8 apart, and lines start 28 apart with chips 20 high, so two lines measure 28 + 20 =
// 48. The first chip of a line stays there however wide it is, since moving it down would leave an
// empty line and gain no room.
TEST(ChipFlow, WrapsAChipThatWouldPassTheWidthButNeverLeavesALineEmpty) {
    struct Case {
        std::vector<float> widths;
        float available, s;
        std::vector<Point> at;
        float height;
    };
    // The third chip of the second case would start at 108, past 100, so it wraps. At scale 2 the
    // gap is 16, and 40 + 16 + 40 = 96 is over 80 although the bare widths would just fit.
    const std::vector<Case> cases{
        {{}, 100, 1, {}, 0},
        // 40 + 8 + 52 ends exactly at 100: still the first line.
        {{40, 52, 10}, 100, 1, {{0, 0}, {48, 0}, {0, 28}}, 48},
        // Each wider than the room: a line of its own each.
        {{150, 150}, 100, 1, {{0, 0}, {0, 28}}, 48},
        {{40, 40}, 80, 2, {{0, 0}, {0, 56}}, 96},
    };
    for (const Case& c : cases) {
        const body::Flowed f = body::flow(c.widths, c.available, c.s);
        EXPECT_EQ(f.at, c.at) << c.widths.size();
        EXPECT_EQ(f.height, c.height) << c.widths.size();
    }
}

// Members are made in the order declared, so usage and keys must stay above the offer that is
// built from them.
struct Fixture {
    vantel::usage::Usage usage;
    vantel::keymap::KeyMap keys;
    offer::Offer offer{usage, keys, false};
};

// A press on the dropdown only reports its bounds and the current key, enough for a host to place
// a menu; the sort changes later, through set_sort_key.
TEST(BrowserBody, TheSortDropdownAnswersItsBoundsAndTheChosenKeySortsForward) {
    Fixture f;
    body::BrowserStyle style;
    // Starting from Reverse shows that choosing a key puts the order back to Forward; from Forward
    // the test could not tell.
    style.sort = {SortKey::Recent, SortOrder::Reverse};
    body::Browser b = body::Browser::open(f.offer, style, {}, false, 1.0f);
    const Rect dropdown{40, 60, 72, 24};
    // A press is resolved against the recorded parts, so one put in by hand is enough. It covers
    // 40 to 112 by 60 to 84, which holds (50, 70).
    b.drawn.parts = {{part::SortMenu{}, dropdown}};
    const auto now = body::Clock::now();
    const body::BrowserPress pressed = b.press(f.offer, 50, 70, std::chrono::milliseconds(300), 1.0f, now);
    EXPECT_EQ(pressed, (body::BrowserPress{body::press::SortMenu{dropdown, SortKey::Recent}}));
    EXPECT_EQ(b.style.sort, (listing::Sort{SortKey::Recent, SortOrder::Reverse})) << "the press alone sorts nothing";
    // Scrolled away from the top on purpose, since choosing a key must bring the listing back to
    // its start and at 0 nothing would show.
    b.scrollers[static_cast<std::size_t>(body::Section::Listing)].spring.target = 300.0f;
    b.set_sort_key(f.offer, SortKey::Name);
    EXPECT_EQ(b.style.sort, (listing::Sort{SortKey::Name, SortOrder::Forward}));
    EXPECT_EQ(b.scrollers[static_cast<std::size_t>(body::Section::Listing)].spring.target, 0.0f);
    ASSERT_FALSE(b.listing.empty());
    EXPECT_EQ(b.listing.front().kind, listing::sorted(b.kinds, b.style.sort, f.usage).front());
}

// The expected sizes follow 32n - 8 for n cells: 1 gives 24, 2 give 56, 3 give 88. Zero cells
// would come to -8 and must be held at 0, or the tile would have a negative width.
TEST(CarriedTile, MeasuresItsCellsAtTheZoomAndScale) {
    struct Case {
        std::pair<std::uint16_t, std::uint16_t> cells;
        float zoom, s;
        Rect tile;
    };
    // Zoom 0.5 at scale 2 multiplies out to 1, so the second case fails if either factor is left
    // out. The position passes through unscaled.
    for (const Case& c : {Case{{2, 1}, 1.0f, 1.0f, {10, 20, 56, 24}}, Case{{3, 2}, 0.5f, 2.0f, {10, 20, 88, 56}},
                          Case{{0, 1}, 1.0f, 1.0f, {10, 20, 0, 24}}})
        EXPECT_EQ(body::carried_tile(c.cells, {10, 20}, c.zoom, c.s), c.tile) << c.cells.first << "x" << c.cells.second;
}

TEST(CardPin, IsFilledWhenPinnedHoveredOrNot) {
    using Tone = vantel::widgets::spawner_chrome::DiscTone;
    EXPECT_EQ(body::pin_tone(true, false), Tone::Solid);
    EXPECT_EQ(body::pin_tone(true, true), Tone::Solid);
    EXPECT_EQ(body::pin_tone(false, true), Tone::Muted);
    EXPECT_EQ(body::pin_tone(false, false), Tone::Bare);
}

// What a draw call needs, without a window. The order matters: g takes the scene and shadows, and
// c takes g, the fonts, the theme and the previews, so each must be declared after what it is made
// from.
struct Drawing {
    vantel::fonts::Fonts& fonts = vantel::test::shared_fonts();
    const vantel::theme::Theme theme;
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g{scene, shadows, 1.0f, 800, 500};
    vantel::previews::Previews previews;
    body::DrawContext c{g, fonts, theme, previews, 1.0f, 1.0f};
};

// Bounds come back in the order drawn. A kind of part that was not drawn gives an empty vector, so
// callers must check before taking the first.
template <class P>
std::vector<Rect> drawn_as(const body::Browser& b) {
    std::vector<Rect> out;
    for (const auto& [p, r] : b.drawn.parts)
        if (std::holds_alternative<P>(p)) out.push_back(r);
    return out;
}

TEST(FloatingCard, ANarrowCardDrawsTheDropdownAndEveryCardItsPin) {
    Fixture f;
    // One Drawing serves both cards because the checks read what each card recorded for itself,
    // not the scene they share.
    Drawing d;
    struct Case {
        float width;
        std::size_t chips, dropdowns;
    };
    // The middle column of the narrowest card keeps 184 units: too few for the three chips.
    for (const Case& c : {Case{840, 3, 0}, Case{520, 0, 1}}) {
        floating::FloatingStyle style;
        style.browser.mode = vantel::config::previews::Mode::Text;
        style.frame.size = {c.width, 400};
        floating::FloatingBrowser card = floating::FloatingBrowser::open(f.offer, style, 1.0f);
        // The draw has to come first: it records the parts and the geometry, and card.drawn is
        // dereferenced below.
        ASSERT_TRUE(card.draw(d.c, f.offer, 800, 500, 1.0f, false));
        EXPECT_EQ(drawn_as<part::SortKey>(card.body).size(), c.chips) << c.width;
        const auto dropdown = drawn_as<part::SortMenu>(card.body);
        ASSERT_EQ(dropdown.size(), c.dropdowns) << c.width;
        const floating::Geometry geo = *card.drawn;
        if (!dropdown.empty()) {
            EXPECT_EQ(dropdown[0].x, geo.x + geo.left + 16.0f);
            // The listing's column is joined to the card's top (no gap above it): the bars' inset,
            // then the second bar.
            EXPECT_EQ(dropdown[0].y, geo.y + 16.0f + 32.0f);
        }
        // The pin is 24 square and 16 in from the card's lower right corner, hence 40 back from
        // each edge at both widths.
        EXPECT_EQ(drawn_as<part::Pin>(card.body),
                  (std::vector<Rect>{{geo.x + geo.w - 40.0f, geo.y + geo.h - 40.0f, 24.0f, 24.0f}}));
    }
}

// The order buttons close the keys' bar, on the chips' bar or beside the dropdown; the view
// buttons share the bottom row with the zoom track, which tiles alone show; the content scrolls
// between the two.
TEST(FloatingCard, TheOrderAndViewButtonsFlankTheListingsContent) {
    using vantel::config::previews::Mode;
    Fixture f;
    for (const float width : {840.0f, 520.0f}) {
        for (const Mode mode : {Mode::Text, Mode::Previews}) {
            Drawing d;
            floating::FloatingStyle style;
            style.browser.mode = mode;
            style.frame.size = {width, 400};
            floating::FloatingBrowser card = floating::FloatingBrowser::open(f.offer, style, 1.0f);
            ASSERT_TRUE(card.draw(d.c, f.offer, 800, 500, 1.0f, false));
            const body::Browser& b = card.body;
            const auto box = std::find_if(b.drawn.boxes.begin(), b.drawn.boxes.end(),
                                          [](const auto& e) { return e.first == body::Section::Listing; });
            ASSERT_NE(box, b.drawn.boxes.end());
            const Rect r = box->second;
            std::vector<Rect> keys = drawn_as<part::SortKey>(b);
            if (keys.empty()) keys = drawn_as<part::SortMenu>(b);
            ASSERT_FALSE(keys.empty()) << width;
            const float keys_y = keys.front().y, right = r.right() - 16.0f;
            // Two buttons of 24 with 4 between them take 52, the same width that the bars keep
            // free after the chips, and they end at the inset.
            EXPECT_EQ(drawn_as<part::Order>(b),
                      (std::vector<Rect>{{right - 52, keys_y, 24, 24}, {right - 24, keys_y, 24, 24}}))
                << width;
            // The bottom row is 24 high and ends 16 above the listing's edge. Its two buttons also
            // take 52, so the first starts 16 + 52 = 68 from the right.
            const float row = r.bottom() - 40.0f;
            EXPECT_EQ(drawn_as<part::Mode>(b),
                      (std::vector<Rect>{{r.right() - 68, row, 24, 24}, {r.right() - 40, row, 24, 24}}))
                << width;
            const auto track = drawn_as<part::ZoomTrack>(b);
            ASSERT_EQ(track.size(), mode == Mode::Previews ? 1u : 0u) << width;
            if (!track.empty()) {
                EXPECT_EQ(track[0].y, row);
            }
            std::vector<Rect> viewports;
            for (const auto& [section, view] : b.drawn.viewports)
                if (section == body::Section::Listing) viewports.push_back(view);
            ASSERT_EQ(viewports.size(), 1u);
            // The viewport fills the gap between the two rows of controls, so it starts lower when
            // the keys have a second bar.
            EXPECT_EQ(viewports[0].y, keys.front().bottom()) << width;
            EXPECT_EQ(viewports[0].bottom(), row) << width;
            // The content is drawn first and passes under the controls: its parts come before
            // the filter's, then the keys', the order buttons', the view buttons'.
            const auto first = [&]<class P>(P) {
                const auto at = std::find_if(b.drawn.parts.begin(), b.drawn.parts.end(),
                                             [](const auto& e) { return std::holds_alternative<P>(e.first); });
                return static_cast<std::size_t>(at - b.drawn.parts.begin());
            };
            // The form of the keys that was not drawn is not found, and its index is then the
            // number of parts, so the smaller of the two is the one really drawn.
            const std::size_t keys_at = std::min(first(part::SortKey{}), first(part::SortMenu{}));
            EXPECT_LT(first(part::Row{}), first(part::Filter{})) << width;
            EXPECT_LT(first(part::Filter{}), keys_at) << width;
            EXPECT_LT(keys_at, first(part::Order{})) << width;
            EXPECT_LT(first(part::Order{}), first(part::Mode{})) << width;
        }
    }
}

TEST(FloatingCard, DrawsTheTileOfAKindCarriedOutOnlyWhileItIsCarried) {
    Fixture f;
    floating::FloatingStyle style;
    style.browser.mode = vantel::config::previews::Mode::Text;
    std::vector<std::size_t> elements;
    for (const bool carrying : {false, true}) {
        // Each pass needs its own scene: in a shared one the count would include the first card's
        // elements and be greater even with no tile drawn.
        Drawing d;
        floating::FloatingBrowser card = floating::FloatingBrowser::open(f.offer, style, 1.0f);
        if (carrying) card.body.gesture = body::Carrying{MD::Vca, {5, 5}};
        card.body.pointer = {400, 250};
        ASSERT_TRUE(card.draw(d.c, f.offer, 800, 500, 1.0f, false));
        elements.push_back(d.scene.element_count());
    }
    EXPECT_GT(elements[1], elements[0]);
}

TEST(SidebarDock, TheEdgeIsHoveredWithinFourUnitsOfTheInnerEdgeOnEitherSide) {
    Fixture f;
    Drawing d;
    for (const bool right : {false, true}) {
        sidebar::Sidebar bar = sidebar::Sidebar::open(f.offer, {}, 1.0f);
        const Rect rect = sidebar::dock_rect(282, right, 0, 800, 500, 1.0f);
        // pointer_moved is given a position but no bounds, so the bar has to be drawn once before
        // it can know where its edge lies.
        ASSERT_TRUE(bar.draw(d.c, f.offer, rect, right, 1.0f));
        const float edge = right ? rect.x : rect.right();
        // Exactly 4 outside the bar still counts and 4.5 inside it does not. The inner edge is at
        // 282 when docked left and at 800 - 282 = 518 when docked right, so the signs swap.
        bar.pointer_moved(edge + (right ? -4.0f : 4.0f), 300, 1.0f);
        EXPECT_TRUE(bar.edge_hovered()) << right;
        bar.pointer_moved(edge + (right ? 4.5f : -4.5f), 300, 1.0f);
        EXPECT_FALSE(bar.edge_hovered()) << right;
        bar.press(f.offer, edge, 300, std::chrono::milliseconds(300), 1.0f, body::Clock::now());
        // The last move left the edge unhovered, so the hold comes from the press's own position
        // and not from the hover.
        EXPECT_TRUE(bar.edge_held()) << right;
        bar.released();
        EXPECT_FALSE(bar.edge_held()) << right;
    }
}

// The pointer leaving the window leaves nothing of the sidebar lit, and says so only once.
TEST(SidebarDock, ThePointerLeavingTheWindowClearsItsHoverAndTheLitEdge) {
    Fixture f;
    Drawing d;
    sidebar::Sidebar bar = sidebar::Sidebar::open(f.offer, {}, 1.0f);
    const Rect rect = sidebar::dock_rect(282, false, 0, 800, 500, 1.0f);
    ASSERT_TRUE(bar.draw(d.c, f.offer, rect, false, 1.0f));
    using Is = floating::PointerAnswer::Is;
    bar.pointer_moved(rect.right(), 300, 1.0f);
    ASSERT_TRUE(bar.edge_hovered());
    // The first call reports that something was left; the second finds nothing lit and answers
    // Outside.
    EXPECT_EQ(bar.pointer_hidden().is, Is::Left);
    EXPECT_FALSE(bar.edge_hovered());
    EXPECT_EQ(bar.pointer_hidden().is, Is::Outside);
    const auto row = drawn_as<part::Scope>(bar.body);
    ASSERT_FALSE(row.empty());
    bar.pointer_moved(row[0].x + 4, row[0].y + 4, 1.0f);
    ASSERT_TRUE(bar.body.hovered.has_value());
    bar.pointer_hidden();
    EXPECT_FALSE(bar.body.hovered.has_value());
}

// A click at (310, 310) on the shown card, where the one part given was drawn.
void click_card_part(vantel::MyWindowHandler& h, const Part& p, Rect r) {
    // The card must already be shown, as floating_browser() is dereferenced, and the part has to
    // cover (310, 310) to be hit.
    auto& card = *h.floating_browser();
    card.drawn = floating::Geometry{0, 28, 800, 500, 168, 168};
    card.body.drawn.parts = {{p, r}};
    // The button calls carry no position, so the move has to come first.
    h.on_mouse_move_impl(h.window_helper(), 310.0f, 310.0f);
    h.on_mouse_button_down_impl(h.window_helper(), vantel::input::MouseButton::left());
    h.on_mouse_button_up_impl(h.window_helper(), vantel::input::MouseButton::left());
}

// The order buttons sort the listing and the order is kept with the card's look.
TEST(HandlerBrowser, TheOrderButtonReversesTheListingAndTheOrderIsKept) {
    using namespace vantel_test;
    HandlerRig rig("handler_browser_order");
    auto& h = rig.handler;
    h.set_window({1280, 800}, 1.0f);
    ASSERT_TRUE(h.perform(vantel::keymap::action::Action(vantel::keymap::action::Tag::ShowBrowser)));
    auto& card = *h.floating_browser();
    ASSERT_FALSE(card.body.listing.empty());
    const MD first = card.body.listing.front().kind, last = card.body.listing.back().kind;
    // Reverse comes first because the card opens Forward; the second click then has to bring the
    // old order back.
    for (const SortOrder order : {SortOrder::Reverse, SortOrder::Forward}) {
        click_card_part(h, part::Order{order}, {300, 300, 24, 24});
        const bool reversed = order == SortOrder::Reverse;
        EXPECT_EQ(card.body.listing.front().kind, reversed ? last : first);
        EXPECT_EQ(h.files().app_state.value().floating_browser.browser.sort, (listing::Sort{SortKey::Name, order}));
    }
}

TEST(HandlerBrowser, TheSortMenuHangsUnderTheDropdownAndItsRowIsKeptInTheAppState) {
    using namespace vantel_test;
    HandlerRig rig("handler_browser_sort");
    auto& h = rig.handler;
    h.set_window({1280, 800}, 1.0f);
    ASSERT_TRUE(h.perform(vantel::keymap::action::Action(vantel::keymap::action::Tag::ShowBrowser)));
    auto& card = *h.floating_browser();
    click_card_part(h, part::SortMenu{}, {300, 300, 72, 24});
    ASSERT_TRUE(h.menu().has_value());
    const vantel::widgets::menu::Menu& m = *h.menu();
    // The menu hangs 4 under the dropdown, 300 + 24 + 4 = 328, and is at least as wide as the 72
    // it hangs from.
    EXPECT_EQ(m.placement, vantel::widgets::menu::Placement::at_point(300, 328));
    EXPECT_EQ(m.least_width, 72.0f);
    ASSERT_EQ(m.items.size(), 3u);
    // The menu only turns the chosen row into an action; nothing is sorted until the handler
    // performs it. Row 2, the third, is the Used key.
    const auto used = m.execute_app(0, 2);
    ASSERT_TRUE(used.has_value());
    h.perform_menu_action(*used);
    EXPECT_EQ(card.body.style.sort.key, SortKey::Used);
    EXPECT_EQ(h.files().app_state.value().floating_browser.browser.sort, (listing::Sort{SortKey::Used}));
}

// The pin drawn on the card flips the setting; pinned, a press beside the card leaves it open.
TEST(HandlerBrowser, ThePinKeepsTheCardOpenThroughAPressBesideIt) {
    using namespace vantel_test;
    using vantel::config::browser::Pin;
    HandlerRig rig("handler_browser_pin");
    auto& h = rig.handler;
    h.set_window({1280, 800}, 1.0f);
    ASSERT_TRUE(h.perform(vantel::keymap::action::Action(vantel::keymap::action::Tag::ShowBrowser)));
    auto& card = *h.floating_browser();
    // The card spans 100 to 700 by 100 to 500, so (670, 470) hits the pin and (1000, 700) misses
    // the card but is still in the window.
    const auto press_at = [&](float x, float y) {
        card.drawn = floating::Geometry{100, 100, 600, 400, 168, 168};
        card.body.drawn.parts = {{part::Pin{}, {660, 460, 24, 24}}};
        h.on_mouse_move_impl(h.window_helper(), x, y);
        h.on_mouse_button_down_impl(h.window_helper(), vantel::input::MouseButton::left());
        h.on_mouse_button_up_impl(h.window_helper(), vantel::input::MouseButton::left());
    };
    press_at(670, 470);
    EXPECT_EQ(h.files().settings.value().spawning.floating_pin, Pin::Pinned);
    press_at(1000, 700);
    EXPECT_TRUE(h.floating_shown());
    press_at(670, 470);
    EXPECT_EQ(h.files().settings.value().spawning.floating_pin, Pin::Loose);
    press_at(1000, 700);
    // The same press that left the card open now closes it, and the setting is the only
    // difference. It comes last because press_at writes to the shown card.
    EXPECT_FALSE(h.floating_shown());
}

}  // namespace
