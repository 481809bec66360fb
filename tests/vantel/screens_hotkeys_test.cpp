// The hotkeys screen on its own: its columns, scrolling, keys and presses over a drawn frame with
// the real fonts and the default key map.
#include <gtest/gtest.h>

#include <algorithm>

#include "prefs_surface.hpp"
#include "support/fonts.hpp"
#include "vantel/keymap/defaults.hpp"
#include "vantel/screens/hotkeys/hotkeys.hpp"

namespace {

using vantel::graphics::Rect;
using vantel::keymap::KeyMap;
using vantel::keymap::Place;
using vantel::keymap::action::Tag;
using vantel::keymap::chord::Chord;
using vantel::keymap::chord::Mods;
using vantel::screens::hotkeys::Hotkeys;
using K = vantel::input::KeyCode;
namespace keys = vantel::prefs::keys;

constexpr Mods none{};
// The place the capture tests arm: a chord captured for it is bound to Quit in the global context.
const Place quit{Tag::Quit, vantel::keymap::context::Global};

// Bundles the screen with what its calls need. Each instance owns its key map, so a chord bound in
// one test or table case doesn't carry over to the next.
struct Screen {
    // The member initialisers read the parameters, not the members of the same names. That matters
    // for surface, which is declared, and so built, before s, w and h.
    explicit Screen(float s = 1.0f, float w = 1100.0f, float h = 700.0f) : surface(s, w, h), s(s), w(w), h(h) {}
    vantel::saved::Saved<KeyMap> map{KeyMap(vantel::keymap::defaults::default_bindings()), "keymap.vset", false};
    vantel::test::PrefsSurface surface;
    Hotkeys screen;
    float s, w, h;
    // Starts outside the surface, so no part of the screen lies under the pointer.
    vantel::graphics::Point pointer{-1.0f, -1.0f};

    // Clears the scene first so that frames don't pile up. Layout and regions are those of the
    // last drawn frame, so tests draw again after a change before looking parts up. The result
    // turns false once a closing screen has faded out.
    bool draw(float dt = 1.0f / 60.0f) {
        surface.scene.reset();
        return screen.draw(surface.g, vantel::test::shared_fonts(), surface.theme, map.value(), w, h, pointer, dt, s);
    }
    // The character carries the text and the key code stays KeyA throughout. Unlike the effect
    // sheet, this screen needs no step to open its filter.
    void type(std::string_view text) {
        for (const char c : text) screen.key(K::KeyA, static_cast<char32_t>(c), none, false, map);
    }
    // Returns copies, so the rectangles outlive the next draw, but they still describe the frame
    // they were taken from.
    std::vector<Rect> regions_of(auto&& test) const {
        std::vector<Rect> out;
        for (const auto& [part, r] : screen.regions())
            if (test(part)) out.push_back(r);
        return out;
    }
    static vantel::graphics::Point centre(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }
    // Takes separate points for press and release so a test can let go over a different part. The
    // result holds a rectangle for the spawn binder's button and is empty for the other parts
    // clicked here.
    std::optional<Rect> click(vantel::graphics::Point down, vantel::graphics::Point up) {
        screen.press(down.x, down.y, &vantel::test::shared_fonts());
        return screen.released(up.x, up.y, map);
    }
};

// Looks through two nested variants: a part may hold an edit, and that edit may be a toggle.
bool is_chip(const keys::Part& p) {
    const auto* e = std::get_if<keys::Edit>(&p);
    return e && std::holds_alternative<keys::Toggle>(*e);
}

TEST(HotkeysScreen, CategoriesFlowIntoColumnsOfTheLogicalWidth) {
    const struct {
        float s, logical;
        std::size_t count;
        float column;
    } cases[] = {
        {1.0f, 1100.0f, 3, 366.0f},
        {1.0f, 563.0f, 1, 563.0f},
        {1.0f, 564.0f, 2, 282.0f},
        {2.0f, 1100.0f, 3, 366.0f},
    };
    // The widths 563 and 564 sit on either side of a step: two columns of 282 need 564, so one
    // pixel less leaves a single column. At 1100 three columns get 366 each, the fraction of
    // 366.67 being dropped. With a scale of 2 the surface is 2200 wide, yet the count and logical
    // width stay the same.
    for (const auto& c : cases) {
        Screen sc(c.s, c.logical * c.s, 800.0f * c.s);
        ASSERT_TRUE(sc.draw());
        const auto& placed = sc.screen.placed();
        EXPECT_EQ(placed.columns.count, c.count) << c.logical;
        EXPECT_EQ(placed.columns.width, c.column) << c.logical;
        ASSERT_FALSE(placed.blocks.empty());
        std::set<float> lefts;
        for (const auto& [category, r] : placed.blocks) {
            // Blocks are placed in surface pixels, columns in logical ones, so the last case
            // expects 366 * 2 = 732.
            EXPECT_FLOAT_EQ(r.w, c.column * c.s) << c.logical;
            lefts.insert(r.x);
        }
        EXPECT_EQ(lefts.size(), c.count) << "every column holds a category at " << c.logical;
    }
}

TEST(HotkeysScreen, TheScrollStaysWithinTheContentAndAFilterMatchingNothingSettlesAtTheTop) {
    Screen sc(1.0f, 800.0f, 500.0f);
    ASSERT_TRUE(sc.draw());
    const float largest = sc.screen.placed().max_scroll;
    ASSERT_GT(largest, 0.0f) << "290 bindings do not fit in 500 pixels";
    sc.screen.scroll(true, 1.0e6f);
    sc.draw();
    EXPECT_FLOAT_EQ(sc.screen.scroller().value, largest);
    EXPECT_EQ(sc.screen.scroller().velocity, 0.0f);

    // Lines glide: the target moves, the value follows over frames.
    sc.screen.scroll(false, -200.0f);
    // Drawing with no time passing applies the clamp but no glide. The expected target needs at
    // least 200 of scroll room, or it would be held at 0.
    sc.draw(0.0f);
    EXPECT_FLOAT_EQ(sc.screen.scroller().target, largest - 200.0f);

    sc.type("zzqqxyzzy");
    EXPECT_EQ(sc.screen.editor().query(), "zzqqxyzzy");
    // Two seconds of frames let the glide come to rest, since the checks below compare with
    // exactly 0.
    for (int i = 0; i < 120; ++i) sc.draw();
    EXPECT_TRUE(sc.screen.placed().blocks.empty());
    EXPECT_EQ(sc.screen.placed().max_scroll, 0.0f);
    EXPECT_EQ(sc.screen.scroller().value, 0.0f);
    EXPECT_EQ(sc.screen.scroller().target, 0.0f);
}

TEST(HotkeysScreen, EscapeEmptiesTheFilterThenClosesAndTheFadeEnds) {
    Screen sc;
    sc.draw();
    sc.type("quit");
    EXPECT_EQ(sc.screen.filter().text(), "quit") << "q types, though it shows the help";
    sc.screen.key(K::Escape, std::nullopt, none, false, sc.map);
    EXPECT_EQ(sc.screen.filter().text(), "");
    EXPECT_EQ(sc.screen.editor().query(), "");
    EXPECT_FALSE(sc.screen.closing());
    sc.screen.key(K::Escape, std::nullopt, none, false, sc.map);
    EXPECT_TRUE(sc.screen.closing());
    // Eight frames last about 0.133 s, just over an eighth of a second, so a closing fade can't
    // need more.
    int frames = 0;
    while (sc.draw(1.0f / 60.0f) && frames < 100) ++frames;
    EXPECT_LE(frames, 8) << "the closing fade takes an eighth of a second";
}

TEST(HotkeysScreen, KeysGoToTheFilterUnlessTheyCloseOrACaptureWaits) {
    // What one key does to a fresh screen with "ab" typed: the filter after it, and whether the
    // screen closes.
    const struct {
        K code;
        std::optional<char32_t> character;
        Mods mods;
        bool repeat;
        std::string filter;
        bool closes;
    } cases[] = {
        {K::KeyQ, U'q', none, false, "abq", false},  // q and '?' show the help by default
        {K::F1, std::nullopt, none, false, "ab", true},
        {K::F1, std::nullopt, none, true, "ab", false},  // a held key's repeats type, and F1 types nothing
        {K::Backspace, std::nullopt, none, false, "a", false},
        {K::Slash, U'?', Mods{true, false, false, false}, false, "ab?", false},
        {K::KeyA, U'a', Mods{false, true, false, false}, false, "", false},  // Ctrl+A selects all
    };
    // Each case gets a fresh screen that has never been drawn, so key handling can't depend on a
    // layout being there.
    for (const auto& c : cases) {
        Screen sc;
        sc.type("ab");
        sc.screen.key(c.code, c.character, c.mods, c.repeat, sc.map);
        // A selection doesn't show in the filter's text, so it is proved by typing: "z" alone
        // means "ab" was selected, while "abz" would mean it wasn't.
        if (c.code == K::KeyA) {
            // What Ctrl+A selected, a typed character replaces.
            sc.type("z");
            EXPECT_EQ(sc.screen.filter().text(), "z");
        } else {
            EXPECT_EQ(sc.screen.filter().text(), c.filter) << static_cast<int>(c.code);
        }
        EXPECT_EQ(sc.screen.closing(), c.closes) << static_cast<int>(c.code);
    }

    // While a chord is captured, keys are the chord: Escape ends the capture, the screen stays.
    Screen sc;
    sc.screen.editor().arm(quit);
    sc.screen.key(K::Escape, std::nullopt, none, false, sc.map);
    EXPECT_FALSE(sc.screen.editor().armed());
    EXPECT_FALSE(sc.screen.closing());
    sc.screen.editor().arm(quit);
    // The repeat must leave the capture waiting, because the F1 press that follows is the one
    // meant to be bound.
    sc.screen.key(K::F8, std::nullopt, none, true, sc.map);
    EXPECT_TRUE(sc.screen.editor().armed()) << "a repeat is no chord";
    sc.screen.key(K::F1, std::nullopt, none, false, sc.map);
    EXPECT_FALSE(sc.screen.closing()) << "the help key is captured, not obeyed";
    const auto chords = sc.map.value().chords_in(quit);
    // Searches the list instead of comparing it whole, as Quit may have other chords from the
    // default map.
    EXPECT_NE(std::find(chords.begin(), chords.end(), Chord::physical(K::F1)), chords.end());
}

TEST(HotkeysScreen, APressActsOnlyWhenReleasedOverTheSamePart) {
    Screen sc;
    sc.draw();
    const auto chips = sc.regions_of(is_chip);
    ASSERT_GE(chips.size(), 2u);
    EXPECT_FALSE(sc.click(Screen::centre(chips[0]), Screen::centre(chips[1])));
    EXPECT_TRUE(sc.screen.editor().contexts().empty()) << "released over another chip";
    // Pressed and released on the same chip, the toggle adds one context to the editor's set.
    sc.click(Screen::centre(chips[0]), Screen::centre(chips[0]));
    EXPECT_EQ(sc.screen.editor().contexts().size(), 1u);

    // An arm keeps its capture through the press; a press on nothing gives it up.
    sc.draw();
    const auto arms = sc.regions_of([](const keys::Part& p) {
        const auto* e = std::get_if<keys::Edit>(&p);
        return e && std::holds_alternative<keys::ArmRow>(*e);
    });
    ASSERT_FALSE(arms.empty());
    sc.click(Screen::centre(arms[0]), Screen::centre(arms[0]));
    EXPECT_TRUE(sc.screen.editor().armed());
    // A point near the top right corner, where no part lies. The capture ends on the press itself,
    // before any release.
    sc.screen.press(sc.w - 1.0f, 2.0f, nullptr);
    EXPECT_FALSE(sc.screen.editor().armed());
    EXPECT_FALSE(sc.screen.released(sc.w - 1.0f, 2.0f, sc.map));

    // The clear button empties the filter; the spawn binder's button hands its bounds back.
    sc.type("spawn");
    sc.draw();
    const auto clear = sc.regions_of([](const keys::Part& p) { return std::holds_alternative<keys::Clear>(p); });
    const auto spawn = sc.regions_of([](const keys::Part& p) { return std::holds_alternative<keys::Spawn>(p); });
    ASSERT_EQ(clear.size(), 1u);
    ASSERT_EQ(spawn.size(), 1u);
    // The button changes nothing in the screen; it returns the rectangle as drawn, from which the
    // window handler can place its menu.
    EXPECT_EQ(sc.click(Screen::centre(spawn[0]), Screen::centre(spawn[0])), spawn[0]);
    EXPECT_FALSE(sc.click(Screen::centre(clear[0]), Screen::centre(clear[0])));
    EXPECT_EQ(sc.screen.filter().text(), "");
    EXPECT_EQ(sc.screen.editor().query(), "");
}

TEST(HotkeysScreen, AGiveBackReleasedAfterItsNoticeLapsedDoesNothing) {
    Screen sc;
    // F1 taken from the help for Quit leaves a notice with its give-back.
    sc.screen.editor().arm(quit);
    // F1 closes the screen through its help binding by default, so capturing it for Quit takes it
    // from another action, and that leads to the notice.
    sc.screen.key(K::F1, std::nullopt, none, false, sc.map);
    sc.draw();
    const auto back = sc.regions_of([](const keys::Part& p) {
        const auto* e = std::get_if<keys::Edit>(&p);
        return e && std::holds_alternative<keys::GiveBack>(*e);
    });
    ASSERT_EQ(back.size(), 1u);
    // The map moves on before the release.
    sc.screen.press(Screen::centre(back[0]).x, Screen::centre(back[0]).y, nullptr);
    sc.screen.editor().remove(quit, Chord::physical(K::F1), sc.map);
    // Held as a copy by value, so the comparison after the release is with the earlier state and
    // not with the live map.
    const std::vector<vantel::keymap::Binding> before = sc.map.value().bindings();
    EXPECT_FALSE(sc.screen.released(Screen::centre(back[0]).x, Screen::centre(back[0]).y, sc.map));
    EXPECT_EQ(sc.map.value().bindings(), before);
}

}  // namespace
