// The generic picker: layout into rows, keys and row stepping, following the highlight,
// scrolling, the pointer, hit-testing and the fade, over list and grid pickers.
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
#include "vantel/widgets/picker.hpp"

using namespace vantel::widgets::picker;
using vantel::input::KeyCode;
using vantel::keymap::chord::Mods;
using vantel::widgets::matcher::Candidate;

namespace {

vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }

const vantel::theme::Theme& theme() {
    static const vantel::theme::Theme t;
    return t;
}

// One draw over a scratch scene of a window `window` pixels wide; answers what draw answered.
bool draw(Picker& p, float dt, float s = 1.0f, float window = 1200.0f) {
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g(scene, shadows, s, window, 900);
    auto painter = [](vantel::surface::ScaledGraphics&, const CellView&) {};
    return p.draw(g, fonts(), theme(), dt, s, painter);
}

std::vector<std::string> names(std::size_t n, const std::string& stem = "Entry ") {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(stem + std::to_string(i));
    return out;
}

std::vector<Candidate> candidates(std::size_t n) {
    std::vector<Candidate> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(Candidate::named("c" + std::to_string(i)));
    return out;
}

// Width 234 in 8 columns: cells of 26, 11 rows shown. Sections of 20, none and 100 candidates:
// header, 3 cell rows, header, 13 cell rows.
Picker grid(std::size_t highlight = 0) {
    std::vector<Section> sections{{"First", candidates(20)}, {"Empty", {}}, {"Third", candidates(100)}};
    return Picker::grid({false, {0, 0}}, {"Filter", "Nothing", 234}, 8, std::move(sections), highlight);
}

Picker list(std::size_t n, std::size_t highlight = 0, vantel::graphics::Point corner = {0, 0}) {
    return Picker::list({true, corner}, {"Filter", "Nothing", 264}, 29, names(n), highlight);
}

KeyOutcome press_key(Picker& p, KeyCode k) { return p.key(k, std::nullopt, Mods{}); }
KeyOutcome type(Picker& p, char32_t c) { return p.key(std::nullopt, c, Mods{}); }

}  // namespace

TEST(Picker, MeasuresAndRows) {
    const Picker g = grid();
    EXPECT_EQ(g.row_height(), 26.0f);
    EXPECT_EQ(g.visible_rows(), 11u);
    ASSERT_EQ(g.rows().size(), 18u);
    EXPECT_EQ(g.rows()[0], (Row{Row::Kind::Header, false, 0, 0, 0}));
    EXPECT_EQ(g.rows()[3], (Row{Row::Kind::Cells, false, 0, 16, 4}));
    EXPECT_EQ(g.rows()[4], (Row{Row::Kind::Header, false, 2, 0, 0})) << "the empty section has no header";
    EXPECT_EQ(g.rows()[17], (Row{Row::Kind::Cells, false, 0, 116, 4}));
    EXPECT_EQ(g.tallest(), 26.0f * 11 + 66);
    EXPECT_EQ(g.greatest_offset(), 7u);

    // Fewer rows than fit: only as tall as its rows, and no handle.
    Picker few = list(5);
    ASSERT_TRUE(draw(few, 0.0f));
    EXPECT_EQ(few.height(), 24.0f * 5 + 66);
    EXPECT_FALSE(few.handle());
    EXPECT_EQ(few.tallest(), 354.0f);
    // Nothing matching: a body of one row.
    (void)type(few, 'z');
    EXPECT_TRUE(few.shown().empty());
    EXPECT_EQ(few.height(), 24.0f + 66);
    EXPECT_TRUE(draw(few, 0.0f));

    EXPECT_FATAL((void)Picker::grid({}, {}, 0, {}, 0), "a grid of no columns has nowhere to put a candidate");
}

TEST(Picker, StepsThroughRowsAndSections) {
    struct Case {
        const char* what;
        std::size_t from;
        KeyCode key;
        std::size_t to;
    };
    const std::vector<Case> cases{
        {"Down on the last row", 119, KeyCode::ArrowDown, 119},
        {"Up under the first header", 3, KeyCode::ArrowUp, 3},
        {"Up over a header into the section before", 21, KeyCode::ArrowUp, 17},
        {"Down into a short row takes its last cell", 14, KeyCode::ArrowDown, 19},
        {"Page Down passes 10 cell rows, not the header", 5, KeyCode::PageDown, 20 + 7 * 8 + 5},
        {"Page Up that ends on the top header changes nothing", 20 + 2 * 8, KeyCode::PageUp, 36},
        {"Left at the start", 0, KeyCode::ArrowLeft, 0},
        {"Right at the end", 119, KeyCode::ArrowRight, 119},
        {"Right across rows", 7, KeyCode::ArrowRight, 8},
    };
    for (const Case& c : cases) {
        Picker p = grid(c.from);
        EXPECT_EQ(press_key(p, c.key), KeyOutcome::Handled) << c.what;
        EXPECT_EQ(p.highlight(), c.to) << c.what;
    }
    Picker p = grid();
    EXPECT_EQ(press_key(p, KeyCode::Enter), KeyOutcome::Chosen);
    EXPECT_EQ(press_key(p, KeyCode::NumpadEnter), KeyOutcome::Chosen);
    EXPECT_EQ(press_key(p, KeyCode::Escape), KeyOutcome::Cancelled);
    // A list has no headers: Page Up stops on its first row.
    Picker up = list(30, 5);
    (void)press_key(up, KeyCode::PageUp);
    EXPECT_EQ(up.highlight(), 0u);
    // In a list, Left and Right move the field's caret.
    Picker l = list(3);
    (void)type(l, 'e');
    (void)type(l, 'n');
    EXPECT_EQ(press_key(l, KeyCode::ArrowLeft), KeyOutcome::Handled);
    EXPECT_EQ(l.filter().caret(), 1u);
}

TEST(Picker, TheViewFollowsTheHighlight) {
    Picker p = grid(5);
    EXPECT_EQ(p.scroll_spring().target, 0.0f);
    // From below: the highlighted row ends up the last one shown.
    (void)press_key(p, KeyCode::PageDown);  // to row 12
    EXPECT_EQ(p.scroll_spring().target, 12.0f + 1 - 11);
    p.scroll(false, 24.0f * 10);
    EXPECT_EQ(p.scroll_spring().target, 7.0f) << "clamped to the greatest offset";
    // From above: the header over the highlighted row shows too.
    for (int i = 0; i < 6; ++i) (void)press_key(p, KeyCode::ArrowUp);
    EXPECT_EQ(p.scroll_spring().target, 6.0f);
    (void)press_key(p, KeyCode::ArrowUp);  // into the first row under the header at 4
    EXPECT_EQ(p.scroll_spring().target, 4.0f);

    // Opened deep in the list: the highlighted row four below the top.
    const Picker deep = list(40, 30);
    EXPECT_EQ(deep.scroll_spring().value, 26.0f);
    EXPECT_EQ(list(40, 39).scroll_spring().value, 28.0f) << "at most the greatest offset";
}

TEST(Picker, TypingRefiltersAndGoesBackToTheTop) {
    Picker p = list(30, 20);
    EXPECT_EQ(p.highlight(), 20u);
    EXPECT_EQ(type(p, '1'), KeyOutcome::Handled);
    EXPECT_EQ(p.highlight(), 0u);
    EXPECT_EQ(p.scroll_spring().target, 0.0f);
    EXPECT_EQ(p.scroll_spring().value, 0.0f);
    EXPECT_EQ(p.shown().size(), 12u);  // 1, 10..19, 21
    (void)press_key(p, KeyCode::ArrowDown);
    (void)press_key(p, KeyCode::ArrowDown);
    EXPECT_EQ(p.highlight(), 2u);
    // A key that leaves the text as it is still starts over at the top.
    EXPECT_EQ(press_key(p, KeyCode::Home), KeyOutcome::Handled);
    EXPECT_EQ(p.highlight(), 0u);

    // Results come in tiers, one divider a tier after the first, no section titles.
    Picker t = Picker::list({}, {"", "", 200}, 0, std::vector<std::string>{"Sampler", "Plex", "Apple"}, 0);
    for (char32_t c : std::u32string_view(U"ple")) (void)type(t, c);
    EXPECT_EQ(t.shown(), (std::vector<std::size_t>{1, 0, 2}));
    ASSERT_EQ(t.rows().size(), 3u);
    EXPECT_FALSE(t.rows()[0].divider);
    EXPECT_TRUE(t.rows()[1].divider);
    EXPECT_FALSE(t.rows()[2].divider);
    EXPECT_EQ(t.tier_of(0), 0);
    EXPECT_EQ(t.tier_of(2), 3);
    EXPECT_EQ(t.tier_of(3), 255);
    Picker g = grid();
    (void)type(g, 'c');
    EXPECT_TRUE(
        std::none_of(g.rows().begin(), g.rows().end(), [](const Row& r) { return r.kind == Row::Kind::Header; }));
}

TEST(Picker, NewCandidatesKeepWhatStillHolds) {
    Picker p = list(30, 25);
    p.set_candidates(names(40));
    EXPECT_EQ(p.highlight(), 25u);
    EXPECT_EQ(p.scroll_spring().value, 18.0f);
    p.set_candidates(names(10));
    EXPECT_EQ(p.highlight(), 9u) << "the last position";
    EXPECT_EQ(p.scroll_spring().value, 0.0f);
    p.set_candidates({});
    EXPECT_EQ(p.highlight(), 0u);
    EXPECT_FALSE(p.highlighted());
}

TEST(Picker, WheelsMoveTheView) {
    for (float s : {1.0f, 2.0f}) {
        Picker p = list(40);
        p.scroll(true, 24 * s);
        EXPECT_EQ(p.scroll_spring().value, 0.0f) << "not placed yet";
        ASSERT_TRUE(draw(p, 0.0f, s));
        p.scroll(true, 24 * s);
        EXPECT_FLOAT_EQ(p.scroll_spring().value, 1.0f);
        EXPECT_FLOAT_EQ(p.scroll_spring().target, 1.0f);
        // A line turn moves the target; the view glides after it.
        p.scroll(false, 48);
        EXPECT_FLOAT_EQ(p.scroll_spring().value, 1.0f);
        EXPECT_FLOAT_EQ(p.scroll_spring().target, 3.0f);
        ASSERT_TRUE(draw(p, 0.02f, s));
        EXPECT_GT(p.scroll_spring().value, 1.0f);
        EXPECT_LT(p.scroll_spring().value, 3.0f);
        ASSERT_TRUE(draw(p, 1.0f, s));
        EXPECT_NEAR(p.scroll_spring().value, 3.0f, 1e-3);
        p.scroll(true, -1000 * s);
        EXPECT_EQ(p.scroll_spring().value, 0.0f);
    }
}

TEST(Picker, PointerHoverPressAndHandle) {
    Picker p = list(30);
    EXPECT_FALSE(p.cell_at(50, 93)) << "nothing hits before the first draw";
    EXPECT_FALSE(p.contains(50, 93));
    ASSERT_TRUE(draw(p, 0.0f));
    // Row 2's middle: 33 down to the body, then 24 a row.
    p.pointer_moved(50, 93);
    EXPECT_EQ(p.highlight(), 2u);
    (void)press_key(p, KeyCode::ArrowDown);
    p.pointer_moved(50.3f, 93);
    EXPECT_EQ(p.highlight(), 3u) << "a still pointer keeps the keys' row";
    p.pointer_moved(50.6f, 93);
    EXPECT_EQ(p.highlight(), 2u);
    EXPECT_EQ(p.press(50, 33 + 24 * 5 + 1), (PressOutcome{PressOutcome::Kind::Cell, 5}));
    EXPECT_EQ(p.highlight(), 5u);
    EXPECT_EQ(p.press(50, 10), PressOutcome{}) << "the filter row";
    EXPECT_FALSE(p.cell_at(50, 33 + 24 * 12)) << "below the body";
    EXPECT_EQ(p.body(), (Rect{0, 33, 264, 24 * 12}));

    // The handle: 12 of 30 rows over a track of 24 x 12 - 10.
    const auto h = p.handle();
    ASSERT_TRUE(h);
    EXPECT_FLOAT_EQ(h->x, 264 - 9);
    EXPECT_FLOAT_EQ(h->h, 278.0f * 12 / 30);
    EXPECT_EQ(p.press(h->x + 1, h->y + 10), (PressOutcome{PressOutcome::Kind::HandleGrabbed, 0}));
    p.pointer_moved(h->x + 1, 38 + 10 + (278.0f - h->h));
    EXPECT_FLOAT_EQ(p.scroll_spring().value, 18.0f);
    EXPECT_FLOAT_EQ(p.handle()->y, 38 + 278.0f - h->h);
    p.pointer_moved(h->x + 1, -500);
    EXPECT_EQ(p.scroll_spring().value, 0.0f);
    p.release();
    EXPECT_FALSE(p.dragging());

    // A grid's cells start 13 in.
    Picker g = grid();
    ASSERT_TRUE(draw(g, 0.0f));
    EXPECT_EQ(g.cell_at(13 + 2 * 26 + 5, 33 + 26 + 5), 2u);
    EXPECT_FALSE(g.cell_at(5, 33 + 26 + 5));
    EXPECT_FALSE(g.cell_at(13 + 8 * 26, 33 + 26 + 5));
    EXPECT_FALSE(g.cell_at(30, 33 + 5)) << "a header";
    EXPECT_EQ(g.cell_at(13 + 3 * 26 + 1, 33 + 3 * 26 + 1), 19u);
    EXPECT_FALSE(g.cell_at(13 + 4 * 26 + 1, 33 + 3 * 26 + 1)) << "past the short row's end";
}

TEST(Picker, PlacementFadeAndClosing) {
    // Pushed left to fit the window, never past its left edge.
    Picker p = list(3, 0, {700, 20});
    ASSERT_TRUE(draw(p, 0.0f, 1.0f, 800));
    EXPECT_EQ(p.popover().position.x, 800 - 264);
    Picker narrow = list(3, 0, {100, 20});
    ASSERT_TRUE(draw(narrow, 0.0f, 1.0f, 200));
    EXPECT_EQ(narrow.popover().position.x, 0.0f);
    // Open above an anchor: the bottom edge on it, free of any control.
    Picker above = list(3);
    above.open_above({40, 500});
    ASSERT_TRUE(draw(above, 0.0f));
    EXPECT_EQ(above.popover().position.y, 500 - (24.0f * 3 + 66));
    EXPECT_FALSE(above.popover().attached);
    EXPECT_TRUE(above.contains(41, 499));

    // It fades in over an eighth of a second and out again, then says it is done.
    Picker f = list(3);
    ASSERT_TRUE(draw(f, 1.0f / 16));
    EXPECT_FLOAT_EQ(f.popover().progress, 0.5f);
    ASSERT_TRUE(draw(f, 1.0f));
    f.close();
    EXPECT_TRUE(draw(f, 1.0f / 16));
    EXPECT_FALSE(draw(f, 1.0f / 16));
}
