/*
 * Arms a place of the mouse map, feeds the editor a press, a scroll or a clock tick, and compares
 * the triggers the place then holds with the expected ones. The editor keeps the armed place, a
 * waiting first click and its notice between calls, while the map is handed in, so a test can put
 * a fresh map under the same editor. The time is handed in too, so the double-click cases need no
 * sleeping. Further tests check the rows built from a map and the matrix gestures that shadow a
 * trigger.
 */
#include "vantel/mousemap/editor.hpp"

#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"
#include "vantel/mousemap/defaults.hpp"

namespace {

using namespace vantel::mousemap;
using namespace vantel::mousemap::editor;
using namespace std::chrono_literals;
using vantel::saved::Saved;

// The fields stand in the order shift, ctrl, alt, super.
constexpr Mods none{};
constexpr Mods ctrl{false, true, false, false};
constexpr Mods alt{false, false, true, false};
constexpr Mods ctrl_shift{true, true, false, false};

// Starts from the default bindings and not dirty, so a dirty map later in a test comes from an
// edit the test made. Nothing here flushes it.
Saved<MouseMap> saved_map() {
    return Saved<MouseMap>(MouseMap::make(defaults::default_bindings()).first, "unused.vset", false);
}

const Clock::time_point t0{};
constexpr Clock::duration window = 400ms;
// The defaults hold no trigger at this place, so after one take its list is exactly the trigger
// taken.
const Place reset_click = Place::click_at(ClickGesture::view(ViewCommand::ResetZoom), Scope::Anywhere);

TEST(MouseEditor, DoubleClicksWithinTheWindow) {
    struct Case {
        std::string_view what;
        MouseButton second;
        Clock::duration gap;
        Mods first_mods, second_mods;
        Trigger expected;
    };
    const Case cases[] = {
        {"400 ms is a double click", MouseButton::left(), 400ms, none, none,
         Trigger::click(MouseButton::left(), Clicks::Double, none, Scope::Anywhere)},
        {"401 ms is a single click", MouseButton::left(), 401ms, none, none,
         Trigger::click(MouseButton::left(), Clicks::Single, none, Scope::Anywhere)},
        {"another button ends the wait", MouseButton::right(), 10ms, none, none,
         Trigger::click(MouseButton::left(), Clicks::Single, none, Scope::Anywhere)},
        {"the first press's modifiers", MouseButton::left(), 100ms, ctrl, none,
         Trigger::click(MouseButton::left(), Clicks::Double, ctrl, Scope::Anywhere)},
        {"the second press's modifiers do not count", MouseButton::left(), 100ms, none, ctrl,
         Trigger::click(MouseButton::left(), Clicks::Double, none, Scope::Anywhere)},
    };
    for (const Case& c : cases) {
        auto map = saved_map();
        Editor e;
        e.arm(reset_click);
        // A first press on a click row may still become a double click, so it is held back and the
        // map stays unchanged until a second press or a tick settles it.
        e.press(MouseButton::left(), c.first_mods, t0, window, map);
        EXPECT_TRUE(e.first_click()) << c.what;
        EXPECT_FALSE(map.dirty()) << c.what;
        // Either way the second press ends the wait. At a gap of 400 ms it completes a double
        // click; at 401 ms, or with another button, the first press is bound as a single click and
        // the second one binds nothing.
        e.press(c.second, c.second_mods, t0 + c.gap, window, map);
        EXPECT_FALSE(e.armed()) << c.what;
        EXPECT_EQ(map.value().triggers_at(reset_click), std::vector<Trigger>{c.expected}) << c.what;
        // The last button pressed is reported even when it did not become part of the trigger.
        EXPECT_EQ(e.pressed(), c.second) << c.what;
    }

    // The frame tick takes a lone click once the window has passed, not before.
    auto map = saved_map();
    Editor e;
    e.arm(reset_click);
    e.press(MouseButton::left(), alt, t0, window, map);
    // The limit is inclusive here as well: a second press at exactly 400 ms would still make a
    // double click, so the tick must not take the single one yet.
    e.tick(t0 + 400ms, window, map);
    EXPECT_TRUE(e.armed());
    e.tick(t0 + 401ms, window, map);
    EXPECT_FALSE(e.armed());
    EXPECT_EQ(map.value().triggers_at(reset_click),
              std::vector<Trigger>{Trigger::click(MouseButton::left(), Clicks::Single, alt, Scope::Anywhere)});
}

TEST(MouseEditor, TakingNoticeAndGivingBack) {
    auto map = saved_map();
    const auto before = map.value().bindings();
    Editor e;
    const Place zoom_any = Place::drag_at(DragGesture::Zoom, Scope::Anywhere);
    e.arm(zoom_any);
    // A drag has no double form to wait for, so the press binds at once. In the defaults Pan holds
    // the plain middle drag, which makes this a taking from another row.
    e.press(MouseButton::middle(), none, t0, window, map);
    EXPECT_TRUE(map.dirty());
    const Notice* n = e.notice(map.value());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->taken_from, Place::drag_at(DragGesture::Pan, Scope::Anywhere));
    EXPECT_EQ(n->place, zoom_any);
    e.give_back(map);
    // The whole list is compared, order included, so giving back must return the binding to its
    // old position and not append it.
    EXPECT_EQ(map.value().bindings(), before);
    EXPECT_EQ(e.notice(map.value()), nullptr);
    EXPECT_FATAL(e.give_back(map), "a trigger is given back from its notice");

    // Each of these drops a standing notice.
    for (int edit = 0; edit < 3; ++edit) {
        map = saved_map();
        e.arm(zoom_any);
        e.press(MouseButton::middle(), none, t0, window, map);
        ASSERT_NE(e.notice(map.value()), nullptr);
        // The three edits are removing the trigger just taken, resetting the whole map, and
        // setting smart zoom, which drops the notice although it touches neither of the two
        // places.
        if (edit == 0) e.remove(zoom_any, Trigger::drag(MouseButton::middle(), none, Scope::Anywhere), map);
        if (edit == 1) e.reset_all(map);
        if (edit == 2) e.set_smart_zoom(ViewCommand::Fit, map);
        EXPECT_EQ(e.notice(map.value()), nullptr) << edit;
    }
    // The last pass ran edit 2 on a fresh map, so its result is still there to check.
    EXPECT_EQ(map.value().smart_zoom(), ViewCommand::Fit);

    // A change elsewhere lets the notice stop standing.
    map = saved_map();
    e.arm(zoom_any);
    e.press(MouseButton::middle(), none, t0, window, map);
    // This edit bypasses the editor, which can notice it only by comparing its notice with the map
    // handed to notice().
    map.edit().unbind(zoom_any, Trigger::drag(MouseButton::left(), none, Scope::Anywhere));
    EXPECT_EQ(e.notice(map.value()), nullptr);
    // The message differs from the one above: there no notice was left at all, here one is kept
    // but no longer fits the map.
    EXPECT_FATAL(e.give_back(map), "a notice is given back only while it stands");

    // A trigger the row holds already leaves no notice.
    map = saved_map();
    e.arm(Place::scroll_of(ScrollGesture::Zoom));
    e.scroll(ScrollSource::Wheel, ctrl, map);
    EXPECT_EQ(e.notice(map.value()), nullptr);
    // Replacing an armed cap keeps its position.
    const auto held = map.value().triggers_at(Place::scroll_of(ScrollGesture::Zoom));
    // The second argument names the trigger to be replaced; without it the next input is added to
    // the row.
    e.arm(Place::scroll_of(ScrollGesture::Zoom), held[2]);
    e.scroll(ScrollSource::Trackpad, alt, map);
    auto now = held;
    now[2] = Trigger::scroll(ScrollSource::Trackpad, alt);
    EXPECT_EQ(map.value().triggers_at(Place::scroll_of(ScrollGesture::Zoom)), now);

    e.arm(Place::scroll_of(ScrollGesture::Pan));
    // The kind of the armed place decides which input is allowed, so callers must not pass a press
    // on while a scroll row is armed.
    EXPECT_FATAL(e.press(MouseButton::left(), none, t0, window, map), "a scroll row does not take a press");
    EXPECT_FATAL(Editor{}.take(Trigger::smart_zoom(), map), "only an armed cap takes a trigger");
}

TEST(MouseEditor, RowsOfTheDefaults) {
    auto map = saved_map();
    auto rows = Editor::rows(map.value());
    // Rows come in a fixed order of places, not in the order of bindings, and the literal indices
    // below depend on it: 0 to 19 cover drags and clicks, 20 is the scroll zoom.
    ASSERT_EQ(rows.size(), 23u);
    EXPECT_EQ(rows[0].place, Place::drag_at(DragGesture::Pan, Scope::Anywhere));
    EXPECT_EQ(rows[19].place, Place::click_at(ClickGesture::view(ViewCommand::ToggleDouble), Scope::EmptyCanvas));
    const Row& zoom = rows[20];
    EXPECT_EQ(zoom.place, Place::scroll_of(ScrollGesture::Zoom));
    std::vector<std::string> labels;
    for (const Trigger& t : zoom.triggers) labels.push_back(t.label());
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Wheel", "Ctrl+Wheel", "Super+Wheel", "Ctrl+Trackpad", "Super+Trackpad"}));
    for (const Row& r : rows) EXPECT_TRUE(r.at_default) << r.place.debug();

    map.edit().bind(zoom.place, Trigger::scroll(ScrollSource::Wheel, alt));
    EXPECT_FALSE(Editor::rows(map.value())[20].at_default);
    // Another order of the same triggers is still the default.
    map = saved_map();
    // The row holds the plain wheel already, so binding it again merely moves it to the end of the
    // five.
    map.edit().bind(zoom.place, Trigger::scroll(ScrollSource::Wheel, none));
    EXPECT_TRUE(Editor::rows(map.value())[20].at_default);
    // Taking a default trigger away counts as a change just as adding one does.
    map.edit().unbind(zoom.place, Trigger::scroll(ScrollSource::Wheel, none));
    EXPECT_FALSE(Editor::rows(map.value())[20].at_default) << "an emptied default";
}

TEST(MouseEditor, MatrixGesturesShadowLeftButtonTriggers) {
    // The modifiers include both Ctrl and Shift, so the gestures of both are named. The cases
    // below each miss one condition: the scope, a modifier, the left button, or being a press at
    // all.
    const auto both = shadowed(Trigger::drag(MouseButton::left(), ctrl_shift, Scope::Anywhere));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], "the matrix's Shift-drag of a track and Shift-append");
    EXPECT_EQ(both[1], "the matrix's Ctrl-click on a section and Ctrl-append");
    EXPECT_TRUE(shadowed(Trigger::drag(MouseButton::left(), ctrl_shift, Scope::EmptyCanvas)).empty());
    EXPECT_TRUE(shadowed(Trigger::click(MouseButton::left(), Clicks::Single, none, Scope::Anywhere)).empty());
    EXPECT_TRUE(shadowed(Trigger::click(MouseButton::right(), Clicks::Single, ctrl, Scope::Anywhere)).empty());
    EXPECT_TRUE(shadowed(Trigger::scroll(ScrollSource::Wheel, ctrl)).empty());

    auto map = saved_map();
    map.edit().bind(Place::drag_at(DragGesture::Cut, Scope::Anywhere),
                    Trigger::drag(MouseButton::left(), ctrl, Scope::Anywhere));
    map.edit().bind(Place::drag_at(DragGesture::Cut, Scope::Anywhere),
                    Trigger::drag(MouseButton::left(), ctrl_shift, Scope::Anywhere));
    const auto rows = Editor::rows(map.value());
    // The Ctrl drag adds one name and the Ctrl+Shift drag adds two, among them the same Ctrl one
    // again. That makes 3, where a list without repeats would have 2.
    EXPECT_EQ(rows[4].shadowed_by.size(), 3u) << "a name shows once per trigger";
}

}  // namespace
