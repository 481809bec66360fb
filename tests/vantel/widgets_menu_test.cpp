// Menus by scripted keys, presses, hovers and frame times, and the popover's fade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_fatal.hpp"
#include "support/fonts.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/menu.hpp"
#include "vantel/widgets/popover.hpp"

using namespace vantel::widgets::menu;
using vantel::input::KeyCode;
using vantel::widgets::popover::Popover;
using KR = KeyResult::Kind;

namespace {

vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }

// SaveProject serves as any action would: the builder needs one, and most tests check which row
// was chosen without running it.
MenuItem entry(std::string label) { return MenuItemBuilder(std::move(label)).app_action({app::SaveProject{}}).build(); }
// Has an action like `entry`, so when such a row is refused the flag is the cause and not a
// missing action.
MenuItem disabled(std::string label) {
    return MenuItemBuilder(std::move(label)).app_action({app::SaveProject{}}).disabled(true).build();
}

// One frame of a menu in a window of w x h pixels.
struct Frame {
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Scene scene;
    vantel::theme::Theme theme;
    // The hovered row is passed in rather than worked out from a pointer, and `dt` is the time
    // step in seconds, so a test controls both. Returns false once a closing menu has faded out.
    bool draw(Menu& m, std::optional<RowRef> hovered, float dt, float w = 800, float h = 600, float s = 1) {
        vantel::surface::ScaledGraphics g(scene, shadows, s, w, h);
        return m.draw(g, fonts(), theme, hovered, dt, w, h, s);
    }
};

// A key press reaches the menu either as a key code or as a character; this helper sends the code
// and `type` sends the character.
KeyResult press_key(Menu& m, KeyCode k) { return m.key(k, std::nullopt, {}); }
KeyResult type(Menu& m, char32_t c) { return m.key(std::nullopt, c, {}); }

// "Alpha", "Beta" (a submenu of "One", a heading, "Two"), "Gamma" (disabled), a separator, "Delta".
Menu sample() {
    // The heading sits between the two entries, so moving down inside the flyout has to step over
    // row 1.
    std::vector<MenuItem> sub{entry("One"), MenuItem::heading("Caption"), entry("Two")};
    return Menu({entry("Alpha"), MenuItem::submenu("Beta", std::nullopt, std::move(sub)), disabled("Gamma"),
                 MenuItem::separator(), entry("Delta")},
                MenuContext{});
}

}  // namespace

TEST(Popover, FadesInAndOutOverAnEighthOfASecond) {
    Popover open;
    EXPECT_EQ(open.advance(10.0f), 1.0f) << "a large step on an opening surface gives full opacity";
    Popover closing;
    closing.progress = 1.0f;
    closing.closing = true;
    EXPECT_EQ(closing.advance(10.0f), std::nullopt) << "and nothing at once on a closing one";
    Popover half;
    half.closing = true;
    // Progress moves by 8 per second, so a step of 0.01 s takes off 0.08: from 0.58 down to 0.5.
    half.progress = 0.5f + 0.01f * 8.0f;
    ASSERT_TRUE(half.advance(0.01f));
    EXPECT_FLOAT_EQ(half.progress, 0.5f);
    // A zero step leaves the progress alone, and a surface that is closing but not yet at zero
    // still has an opacity.
    Popover still{false, {}, 0.5f, true};
    EXPECT_FLOAT_EQ(*still.advance(0.0f), 0.5f) << "e(0.5) while still closing";
    // The two values mirror each other about the middle: 0.875 is 1 - 0.125.
    EXPECT_FLOAT_EQ(vantel::widgets::popover::ease(0.25f), 0.125f);
    EXPECT_FLOAT_EQ(vantel::widgets::popover::ease(0.75f), 0.875f);
}

// The layout reserves room with `cap_width` while the drawing uses `draw_cap`. If they disagreed,
// a cap would not fit the column kept for it.
TEST(Popover, CapWidthIsTheWidthTheCapIsDrawn) {
    Frame f;
    for (const float s : {1.0f, 2.0f}) {
        vantel::surface::ScaledGraphics g(f.scene, f.shadows, s, 400, 400);
        for (const char* text : {"Ctrl+S", "W", ""}) {
            SCOPED_TRACE(text);
            const float w = vantel::widgets::popover::draw_cap(g, fonts(), 1.0f, 0, 0, text, {1, 1, 1, 1}, s);
            EXPECT_FLOAT_EQ(vantel::widgets::popover::cap_width(fonts(), text, s), w);
            // A cap has a minimum width of 10 units, which grows with the scale.
            EXPECT_GE(w, 10.0f * s);
        }
    }
}

TEST(Menu, HeadingsAndSeparatorsAreNeverChosen) {
    Menu m({MenuItem::heading("Only"), MenuItem::separator(), MenuItem::heading("Captions")}, MenuContext{});
    // Each of these keys is taken by the menu even though there is no row to move to or choose.
    for (const KeyCode k : {KeyCode::ArrowDown, KeyCode::ArrowUp, KeyCode::Enter, KeyCode::NumpadEnter}) {
        EXPECT_EQ(press_key(m, k).kind, KR::Handled);
        EXPECT_EQ(m.levels[0].highlight, std::nullopt);
    }
    // The menu has three rows, so the last press is also past the end.
    for (std::size_t row = 0; row < 4; ++row) EXPECT_EQ(m.press(0, row).kind, PressResult::Kind::Nothing);
    EXPECT_EQ(press_key(m, KeyCode::KeyA).kind, KR::Ignored) << "a menu without filter leaves other keys";
}

TEST(Menu, ArrowsWalkTheSelectableRowsAndWrap) {
    // Selectable: Alpha 0, Beta 1, Delta 4.
    struct Case {
        // `from` is the highlight before the key, with nullopt for none, and `to` is the row
        // expected after it.
        const char* name;
        std::optional<std::size_t> from;
        KeyCode key;
        std::size_t to;
    } cases[] = {
        {"down without highlight takes the first", std::nullopt, KeyCode::ArrowDown, 0},
        {"up without highlight takes the last", std::nullopt, KeyCode::ArrowUp, 4},
        {"down skips the disabled row and the rule", 1, KeyCode::ArrowDown, 4},
        {"down on the last wraps", 4, KeyCode::ArrowDown, 0},
        {"up on the first wraps", 0, KeyCode::ArrowUp, 4},
        {"a highlight off the list restarts", 2, KeyCode::ArrowUp, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Menu m = sample();
        // Set directly, so a case can start on a row that the keys would not reach. From the
        // disabled row 2, Up goes to 4 and not to 1: an unselectable highlight counts as none.
        m.levels[0].highlight = c.from;
        EXPECT_EQ(press_key(m, c.key).kind, KR::Handled);
        EXPECT_EQ(m.levels[0].highlight, c.to);
    }
}

TEST(Menu, EnterChoosesOrOpensAndLeftAndEscapeCloseFlyouts) {
    Menu m = sample();
    m.levels[0].highlight = 0;
    // The result names level and row. Choosing neither runs the action nor closes the menu, which
    // is why the next key gives the same answer.
    EXPECT_EQ(press_key(m, KeyCode::Enter), (KeyResult{KR::Chosen, 0, 0}));
    EXPECT_EQ(press_key(m, KeyCode::NumpadEnter), (KeyResult{KR::Chosen, 0, 0}));
    EXPECT_EQ(press_key(m, KeyCode::ArrowRight).kind, KR::Handled) << "Right on an action row chooses nothing";
    m.levels[0].highlight = 2;
    EXPECT_EQ(press_key(m, KeyCode::Enter).kind, KR::Handled) << "a disabled row";

    // Row 1 is the submenu row. The root keeps this highlight while the flyout is open, so Right
    // can open it again after Left has closed it.
    m.levels[0].highlight = 1;
    EXPECT_EQ(press_key(m, KeyCode::ArrowRight).kind, KR::Handled);
    ASSERT_EQ(m.levels.size(), 2u);
    EXPECT_EQ(m.levels[1].highlight, 0u) << "the flyout's first selectable row";
    EXPECT_EQ(press_key(m, KeyCode::ArrowDown).kind, KR::Handled);
    EXPECT_EQ(m.levels[1].highlight, 2u) << "past the flyout's heading";
    EXPECT_EQ(press_key(m, KeyCode::Enter), (KeyResult{KR::Chosen, 1, 2}));
    EXPECT_EQ(press_key(m, KeyCode::ArrowLeft).kind, KR::Handled);
    EXPECT_EQ(m.levels.size(), 1u);
    EXPECT_EQ(press_key(m, KeyCode::ArrowRight).kind, KR::Handled);
    // Escape takes back one step at a time: with a flyout open it closes just that, and a second
    // press is needed to close the root.
    EXPECT_EQ(press_key(m, KeyCode::Escape).kind, KR::Handled);
    EXPECT_EQ(m.levels.size(), 1u);
    EXPECT_FALSE(m.root_closing());
    EXPECT_EQ(press_key(m, KeyCode::Escape).kind, KR::Close);
    EXPECT_TRUE(m.root_closing());
}

TEST(Menu, PressesOpenChooseOrDoNothing) {
    Menu m = sample();
    EXPECT_EQ(m.press(0, 0), (PressResult{PressResult::Kind::Chosen, 0, 0}));
    // A press on a submenu row opens its flyout and is reported apart from a choice, so a caller
    // can keep the menu up.
    EXPECT_EQ(m.press(0, 1).kind, PressResult::Kind::Opened);
    EXPECT_EQ(m.levels.size(), 2u);
    EXPECT_EQ(m.press(1, 1).kind, PressResult::Kind::Nothing) << "the flyout's heading";
    EXPECT_EQ(m.press(0, 2).kind, PressResult::Kind::Nothing) << "disabled";
    EXPECT_EQ(m.press(0, 3).kind, PressResult::Kind::Nothing) << "separator";
    EXPECT_EQ(m.press(0, 9).kind, PressResult::Kind::Nothing) << "out of range";
    // A level that is not open is refused like a row out of range; `item` gives null for both.
    EXPECT_EQ(m.press(5, 0).kind, PressResult::Kind::Nothing);
    EXPECT_EQ(m.item(0, 9), nullptr);
    EXPECT_EQ(m.item(7, 0), nullptr);
}

TEST(Menu, TypingFiltersAndEscapeClearsThenCloses) {
    Menu m = sample();
    // Records the queries passed to the search, so the test can tell a new search from a key that
    // merely moves the caret.
    std::vector<std::string> asked;
    m.filter = Filter{};
    m.filter->placeholder = "Filter";
    m.filter->search = [&](std::string_view q) -> std::optional<Found> {
        asked.emplace_back(q);
        // The numbers are 2 matches out of 12 offered. The heading is a row but no match, so the
        // three rows still count as 2.
        return Found{{MenuItem::heading("Tier"), entry("Match"), entry("Other")}, 2, 12};
    };
    // Opened first, so that the typed character has a flyout to close.
    m.open(0, 1);
    EXPECT_EQ(type(m, U'f').kind, KR::Handled);
    EXPECT_EQ(asked, (std::vector<std::string>{"f"}));
    EXPECT_EQ(m.levels.size(), 1u) << "typing closes the flyouts";
    EXPECT_EQ(m.levels[0].highlight, 1u) << "the first match, past the heading";
    EXPECT_EQ(m.items_at(0).size(), 3u);
    EXPECT_EQ(m.count_text(), "2 / 12");
    EXPECT_EQ(press_key(m, KeyCode::ArrowLeft).kind, KR::Handled) << "at the root Left goes to the field";
    EXPECT_EQ(asked.size(), 1u) << "a caret move is no new search";

    // With text in the field, Escape clears it and brings back the menu's own rows. The menu
    // closes on a later Escape, when the field is empty.
    EXPECT_EQ(press_key(m, KeyCode::Escape).kind, KR::Handled);
    EXPECT_EQ(m.filter->field.text(), "");
    EXPECT_EQ(m.items_at(0).size(), 5u) << "the full rows again";
    EXPECT_EQ(m.levels[0].highlight, std::nullopt);
    EXPECT_EQ(m.count_text(), "");
    EXPECT_FALSE(m.root_closing());
    EXPECT_EQ(press_key(m, KeyCode::Escape).kind, KR::Close);

    Menu none = sample();
    none.filter = Filter{};
    // Answers with a result that has no rows. Unlike nullopt this replaces the menu's rows, so the
    // list is empty, the count still shows and nothing can be highlighted.
    none.filter->search = [](std::string_view) { return std::optional<Found>(Found{{}, 0, 40}); };
    type(none, U'z');
    EXPECT_TRUE(none.items_at(0).empty());
    EXPECT_EQ(none.count_text(), "0 / 40");
    EXPECT_EQ(none.levels[0].highlight, std::nullopt);
}

TEST(Menu, AFlyoutOpensAfterTheHoverDelay) {
    struct Case {
        // Seconds of the second draw, one just under the delay of 0.15 s and one exactly on it.
        float rest;
        bool opens;
    } cases[] = {{0.149f, false}, {0.15f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest);
        Frame f;
        Menu m = sample();
        // The first draw on a row starts the wait, and its own step does not count: 0.016 + 0.149
        // is above 0.15, yet the flyout must stay shut in that case.
        f.draw(m, RowRef{0, 1}, 0.016f);
        EXPECT_EQ(m.levels[0].highlight, 1u) << "a hovered row is highlighted at once";
        f.draw(m, RowRef{0, 1}, c.rest);
        EXPECT_EQ(m.levels.size(), c.opens ? 2u : 1u);
    }
    // Resting on another row of the root closes the flyout; leaving keeps the open row lit.
    Frame f;
    Menu m = sample();
    // Opened without a hover. While the flyout is open its row stays highlighted with the pointer
    // elsewhere, which shows where the flyout belongs.
    m.open(0, 1);
    f.draw(m, std::nullopt, 0.016f);
    EXPECT_EQ(m.levels[0].highlight, 1u);
    f.draw(m, RowRef{0, 0}, 0.016f);
    // The same delay applies to closing: the first draw on Alpha starts the wait, and 0.2 s
    // exceeds it.
    f.draw(m, RowRef{0, 0}, 0.2f);
    EXPECT_EQ(m.levels.size(), 1u);
    // With the flyout gone nothing holds the highlight, so leaving the rows clears it.
    f.draw(m, std::nullopt, 0.016f);
    EXPECT_EQ(m.levels[0].highlight, std::nullopt);
}

TEST(Menu, LevelSizes) {
    vantel::fonts::Fonts& fs = fonts();
    // Measures the text at the given scale and turns the width into pixels, so the expected sums
    // use real font metrics. The text cache is passed by.
    const auto label = [&](const char* t, int weight, float s) {
        return fs.layout_scaled_text_uncached("Inter Display", weight, t, 12, s).width() * s;
    };
    for (const float s : {1.0f, 2.0f}) {
        SCOPED_TRACE(s);
        const float wide = label("A longer label", 500, s);
        Menu plain({entry("A longer label"), MenuItem::separator(), MenuItem::heading("H")}, MenuContext{});
        auto lay = plain.lay_out(0, fs, s);
        EXPECT_FLOAT_EQ(lay.width, 26 * s + wide) << "no icon column, no right column";
        // 24 for the entry, 9 for the rule, 24 for the heading and 8 for the level itself: 65
        // units, or 130 pixels at scale 2.
        EXPECT_FLOAT_EQ(lay.height, 8 * s + 24 * s + 9 * s + 24 * s);
        EXPECT_EQ(lay.icon_column, 0.0f);

        Menu marked({MenuItemBuilder("A longer label")
                         .app_action({app::SaveProject{}})
                         .icon(RowIcon::mark(true, false))
                         .build(),
                     MenuItem::submenu("S", std::nullopt, {entry("x")})},
                    MenuContext{});
        // The icon is on one row and the chevron on the other, but the level's width makes room
        // for both columns. Beside the label that is 26 + 21 + 24 + 14 = 85 units.
        lay = marked.lay_out(0, fs, s);
        EXPECT_FLOAT_EQ(lay.icon_column, 21 * s) << "a mark counts as an icon";
        EXPECT_FLOAT_EQ(lay.width, 26 * s + 21 * s + wide + 24 * s + 14 * s) << "the chevron's column";

        Menu chorded(
            {MenuItemBuilder("A longer label").app_action({app::SaveProject{}}).subtitle("Ctrl+Shift+S").build()},
            MenuContext{});
        lay = chorded.lay_out(0, fs, s);
        // The same 24 units stand before the right column as with a chevron; the cap's measured
        // width takes the place of the chevron's 14.
        EXPECT_FLOAT_EQ(lay.width, 26 * s + wide + 24 * s + vantel::widgets::popover::cap_width(fs, "Ctrl+Shift+S", s));

        Menu filtered({entry("x")}, MenuContext{});
        filtered.filter = Filter{};
        lay = filtered.lay_out(0, fs, s);
        // The single row "x" is narrow, so the minimum decides the width and not the label.
        EXPECT_FLOAT_EQ(lay.width, 200 * s) << "a filtered root is at least 200 wide";
        EXPECT_FLOAT_EQ(lay.filter_height, 33 * s);
        // The field's 33 units come on top of the rows: 8 + 33 + 24 = 65.
        EXPECT_FLOAT_EQ(lay.height, 8 * s + 33 * s + 24 * s);
    }
}

TEST(Menu, PlacementAwayFromTheWindowsEdges) {
    const float w = 300, h = 200;
    // A negative expectation stands for an edge, because the level's size depends on the fonts:
    // -290 means the level ends at 290. A menu at a point turns to the other side of it, while one
    // below an anchor slides left until it ends at the window's edge, 300.
    struct Case {
        const char* name;
        Placement at;
        float window_w, window_h;
        float x, y;  // a negative value: the point less the level's size
        bool attached;
    } cases[] = {
        {"room to the right and below", Placement::at_point(10, 20), w, h, 10, 20, false},
        {"near the bottom-right: up and left", Placement::at_point(290, 190), w, h, -290, -190, false},
        {"larger than the window: at 0", Placement::at_point(5, 5), 20, 20, 0, 0, false},
        {"below an anchor, pushed left", Placement::below(290, 30), w, h, -w, 30, true},
        {"below an anchor", Placement::below(12, 30), w, h, 12, 30, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Frame f;
        Menu m = sample();
        m.placement = c.at;
        // Drawing is what places the level: it fills in `surface` and sets `attached`, so both are
        // read afterwards.
        f.draw(m, std::nullopt, 0.01f, c.window_w, c.window_h);
        const auto lay = m.lay_out(0, fonts(), 1);
        ASSERT_TRUE(m.levels[0].surface);
        const auto r = *m.levels[0].surface;
        // For -290 this gives 290 less the width, the left edge of a level that ends at the point.
        EXPECT_FLOAT_EQ(r.x, c.x >= 0 ? c.x : -c.x - lay.width);
        EXPECT_FLOAT_EQ(r.y, c.y >= 0 ? c.y : -c.y - lay.height);
        EXPECT_EQ(m.levels[0].popover.attached, c.attached);
    }
}

TEST(Menu, FlyoutsFlipLeftAndRiseButNeverAboveTheTop) {
    // Twelve rows of 24 plus 8 make a flyout 296 tall, which is too much for the lower windows
    // used further down.
    std::vector<MenuItem> many;
    for (int i = 0; i < 12; ++i) many.push_back(entry("Row " + std::to_string(i)));
    Frame f;
    Menu m({entry("A"), entry("B"), MenuItem::submenu("Many", std::nullopt, many)}, MenuContext{});
    m.placement = Placement::at_point(0, 100);
    m.open(0, 2);
    f.draw(m, std::nullopt, 0.01f, 800, 600);
    // Copies from this draw. They go stale once the placement changes, so the later checks read
    // the levels again.
    const auto root = *m.levels[0].surface, row = m.levels[0].rows[2];
    auto fly = *m.levels[1].surface;
    // With room on the right, the flyout touches the root's right edge and starts 4 above the row
    // that opened it.
    EXPECT_FLOAT_EQ(fly.x, root.right());
    EXPECT_FLOAT_EQ(fly.y, row.y - 4);

    m.placement = Placement::at_point(700, 100);
    f.draw(m, std::nullopt, 0.01f, 800, 600);
    fly = *m.levels[1].surface;
    EXPECT_FLOAT_EQ(fly.right(), m.levels[0].surface->x) << "flipped to the left of its parent";

    m.placement = Placement::at_point(0, 200);
    // A flyout 296 tall no longer fits below its row in a window of 340, so it moves up until its
    // top is at 340 - 296 = 44.
    f.draw(m, std::nullopt, 0.01f, 800, 340);
    fly = *m.levels[1].surface;
    EXPECT_FLOAT_EQ(fly.bottom(), 340) << "risen to the window's bottom";
    // In a window of 100 the same rule would put the top at -196, so it stops at 0 and runs over
    // the bottom instead.
    f.draw(m, std::nullopt, 0.01f, 800, 100);
    EXPECT_FLOAT_EQ(m.levels[1].surface->y, 0) << "never above the top";
}

TEST(Menu, RowsUnderThePointerAfterADraw) {
    Frame f;
    Menu m = sample();
    m.placement = Placement::at_point(10, 10);
    EXPECT_FALSE(m.contains(20, 20)) << "nothing before the first draw";
    f.draw(m, std::nullopt, 0.01f);
    // Holds one rectangle per item, separators and disabled rows included, so the indices match
    // those of the items.
    const auto rows = m.levels[0].rows;
    ASSERT_EQ(rows.size(), 5u);
    // The offset of 2 puts the point inside the row rather than on its edge.
    EXPECT_EQ(m.row_at(rows[0].x + 2, rows[0].y + 2), (RowRef{0, 0}));
    EXPECT_EQ(m.row_at(rows[2].x + 2, rows[2].y + 2), std::nullopt) << "disabled";
    EXPECT_EQ(m.row_at(rows[3].x + 2, rows[3].y + 2), std::nullopt) << "separator";
    // The menu still covers a point where no row can be chosen. `contains` and `row_at` answer
    // different questions, and a press here is not outside the menu.
    EXPECT_TRUE(m.contains(rows[3].x + 2, rows[3].y + 2));
    EXPECT_FALSE(m.contains(5, 5));
}

TEST(Menu, ClosingEndsTheDrawsAndAReplacementKeepsTheFade) {
    Frame f;
    Menu m = sample();
    // At 8 per second, 0.05 s brings the progress to 0.4, the value that the replacement takes
    // over below.
    EXPECT_TRUE(f.draw(m, std::nullopt, 0.05f));
    Menu next = sample();
    next.take_progress_of(m);
    EXPECT_FLOAT_EQ(next.levels[0].popover.progress, 0.4f);
    Menu below = sample();
    below.placement = Placement::below(0, 30);
    below.take_progress_of(m);
    EXPECT_EQ(below.levels[0].popover.progress, 0.0f) << "hung differently, it fades in anew";
    m.set_closing();
    // Closing fades back from where the opening had got to: 0.4 - 0.08 leaves 0.32, so the menu is
    // still drawn. The next step of 1 s takes it below zero and ends it.
    EXPECT_TRUE(f.draw(m, std::nullopt, 0.01f));
    EXPECT_FALSE(f.draw(m, std::nullopt, 1.0f));
}

TEST(Menu, ActionsAndContexts) {
    EXPECT_FATAL(MenuItemBuilder("x").build(), "MenuItemBuilder requires an action");
    int runs = 0;
    // Row 0 runs a function, row 1 asks for an app command and row 2 is a heading without an
    // action. Row 1 is given both kinds of action in turn, to show that the later call replaces
    // the earlier.
    Menu m({MenuItemBuilder("run")
                .action([&](MenuActionContext& c) -> std::optional<WidgetRequest> {
                    ++runs;
                    // The pointer may be null in a context, so it is tested before the write.
                    if (c.ports_dirty) *c.ports_dirty = true;
                    return WidgetRequest{request::SetToggle{vantel_core::param::ToggleId{1}, true}};
                })
                .build(),
            MenuItemBuilder("app").action({}).app_action({app::SetAutosave{true}}).build(), MenuItem::heading("h")},
           MenuContext{MenuContext::Panel{vantel_core::ids::ModuleId{2}}});
    bool dirty = false;
    // The two null members are not read by this action. The module id is the one in the menu's own
    // context.
    MenuActionContext ctx{nullptr, nullptr, &dirty, vantel_core::ids::ModuleId{2}};
    const auto asked = m.execute(0, 0, ctx);
    // The action's request is handed back to the caller rather than carried out by the menu.
    ASSERT_TRUE(asked);
    EXPECT_TRUE(std::holds_alternative<request::SetToggle>(asked->v));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(dirty);
    // A row without an action, or one past the end, gives nothing. A row with the wrong kind of
    // action is fatal, as checked below.
    EXPECT_EQ(m.execute(0, 2, ctx), std::nullopt);
    EXPECT_EQ(m.execute(0, 9, ctx), std::nullopt);
    const auto act = m.execute_app(0, 1);
    ASSERT_TRUE(act);
    // The number is the command's place in the list of the next test, counted from 0.
    EXPECT_EQ(act->number(), 6) << "the last action set wins";
    EXPECT_TRUE(std::get<app::SetAutosave>(act->v).on);
    EXPECT_EQ(m.execute_app(0, 2), std::nullopt);
    // The two kinds of action have separate entry points. Row 0 holds a function and row 1 a
    // command, so each is fatal when sent through the other's.
    EXPECT_FATAL(m.execute_app(0, 0),
                 "internal error: entered unreachable code: panel menu item executed with a canvas context");
    EXPECT_FATAL(m.execute(0, 1, ctx),
                 "internal error: entered unreachable code: canvas menu item executed with a panel context");

    Menu broken = sample();
    // A level added by hand has no row that opened it. `items_at` finds a flyout's rows through
    // that row, so it cannot go on.
    broken.levels.push_back(Level{});
    EXPECT_FATAL(broken.items_at(1), "a flyout was opened by a row");
    // Row 0 is "Alpha", which exists but has an action instead of a submenu, so the second check
    // fails rather than the first.
    broken.levels[1].opened_by = 0;
    EXPECT_FATAL(broken.items_at(1),
                 "internal error: entered unreachable code: a flyout is opened only off a submenu row");
}

TEST(MenuAction, TheCommandsAreNumberedInOrder) {
    using K = vantel_dsp::modules::ModuleDiscriminants;
    // Any kind will do, since the number depends on which command is held and not on its contents.
    const K k{};
    // The order of this list is what is tested: an entry's index must equal its number, so a
    // command inserted in the middle shifts those after it.
    const std::vector<MenuAction> all{
        {app::NewProject{}},        {app::OpenProject{}},        {app::OpenRecent{"a"}},
        {app::SaveProject{}},       {app::SaveProjectAs{}},      {app::OpenThemePicker{true}},
        {app::SetAutosave{}},       {app::ShowHotkeys{}},        {app::TogglePreferences{}},
        {app::SpawnAtPointer{k}},   {app::PlaceSpawn{k, 1}},     {app::SetFavourite{k, true}},
        {app::BrowserTagMatch{}},   {app::BrowserSortKey{}},     {app::RenameCollection{"c"}},
        {app::CollectionIcon{"c"}}, {app::RemoveCollection{}},   {app::NameCollection{}},
        {app::BeginAdding{k, 1}},   {app::BeginAddingNew{k, 0}}, {app::SetInCollection{}},
        {app::SetViewValue{1}},     {app::PreferencesChoice{3}}, {app::BindSpawn{k}},
    };
    // Fails when the command count and this list differ in length, so a new command cannot be
    // added without an entry here.
    ASSERT_EQ(all.size(), MenuAction::kCommands);
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].number(), i);
    // A row that runs a function holds no app command and so has no number.
    EXPECT_EQ(MenuAction{vantel::widgets::menu::Run{}}.number(), std::nullopt);
}

TEST(RowIcon, MarksDrawTheirIcons) {
    // Gives the empty string when no icon is shown, so a row without one can be compared like the
    // rest.
    const auto name = [](RowIcon r) { return r.shown() ? std::string(r.shown()->name()) : std::string(); };
    // The first argument picks a radio mark over a check mark, the second says whether it is on.
    // The off state has an icon of its own instead of a blank.
    EXPECT_EQ(name(RowIcon::mark(true, true)), "radio-button");
    EXPECT_EQ(name(RowIcon::mark(true, false)), "circle");
    EXPECT_EQ(name(RowIcon::mark(false, true)), "check-square");
    EXPECT_EQ(name(RowIcon::mark(false, false)), "square");
    EXPECT_EQ(name(RowIcon{}), "");
}
