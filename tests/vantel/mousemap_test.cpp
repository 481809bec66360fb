/*
 * Checks the mouse map in memory and then as a settings file. A map is an ordered list of bindings
 * in which a trigger occurs at most once; lookups search it, edits rewrite it and raise its
 * generation, and the order survives a write and a read. The file tests put text into a folder of
 * their own, load it while catching the log, and look at the bindings, the dirty flag and the file
 * itself. The dirty flag links loading to writing: it decides whether a flush touches the disk.
 */
#include "vantel/mousemap/mousemap.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "settings_folder.hpp"
#include "support/expect_fatal.hpp"
#include "vantel/mousemap/defaults.hpp"
#include "vantel/mousemap/persist.hpp"
#include "vantel_core/notation/notation.hpp"

namespace {

using namespace vantel::mousemap;
namespace nt = vantel_core::notation;

constexpr Mods none{};
constexpr Mods shift{true, false, false, false};
constexpr Mods ctrl{false, true, false, false};
constexpr Mods alt{false, false, true, false};
constexpr Mods ctrl_shift{true, true, false, false};

// Drops the conflict list that make() returns beside the map; the first test checks that the
// defaults have none.
MouseMap defaults_map() { return MouseMap::make(defaults::default_bindings()).first; }

TEST(MouseMap, DefaultLookupsWithTheModifierFallback) {
    const auto [map, conflicts] = MouseMap::make(defaults::default_bindings());
    EXPECT_TRUE(conflicts.empty());
    EXPECT_EQ(map.bindings().size(), 14u);
    EXPECT_EQ(map.smart_zoom(), ViewCommand::ToggleDouble);

    // A press is looked up once and answers for drag, click and double click together, since at
    // that moment it is not yet known which of them it will become. The parts are independent, and
    // one may be empty while the others are set.
    Press p = map.press(MouseButton::right(), ctrl, Scope::Anywhere);
    EXPECT_EQ(p.drag, DragGesture::Cut);
    p = map.press(MouseButton::right(), none, Scope::EmptyCanvas);
    EXPECT_EQ(p.drag, DragGesture::Select);
    EXPECT_EQ(p.click, ClickGesture::canvas_menu());
    EXPECT_EQ(p.double_click, std::nullopt);
    p = map.press(MouseButton::left(), none, Scope::EmptyCanvas);
    EXPECT_EQ(p.drag, DragGesture::Pan);
    EXPECT_EQ(p.double_click, ClickGesture::browser());
    // There is no binding for the middle button with Shift, so the lookup is repeated without
    // modifiers and finds the plain middle drag.
    EXPECT_EQ(map.press(MouseButton::middle(), shift, Scope::Anywhere).drag, DragGesture::Pan);
    EXPECT_FALSE(map.press(MouseButton::middle(), none, Scope::EmptyCanvas).is_bound()) << "no fallback between scopes";
    // Neither Ctrl nor the fallback without modifiers finds anything for this button, so the press
    // comes back unbound instead of failing.
    EXPECT_FALSE(map.press(MouseButton::other(6), ctrl, Scope::Anywhere).is_bound());

    // Alt+Wheel is not bound and falls back to the plain wheel, which zooms. Shift+Wheel has a
    // binding of its own, and that one wins over the fallback.
    EXPECT_EQ(map.scroll(ScrollSource::Wheel, alt), ScrollGesture::Zoom);
    EXPECT_EQ(map.scroll(ScrollSource::Wheel, shift), ScrollGesture::PanHorizontal);
    EXPECT_EQ(map.scroll(ScrollSource::Trackpad, none), ScrollGesture::Pan);
    // Ctrl+Trackpad zooms in the defaults, so dropping the modifiers one by one could end at Zoom.
    // Pan shows that the lookup goes straight from the full set to none.
    EXPECT_EQ(map.scroll(ScrollSource::Trackpad, ctrl_shift), ScrollGesture::Pan) << "all modifiers drop at once";
    // No scope is passed: the middle button counts through its binding in Anywhere, the left one
    // through its binding on the empty canvas.
    EXPECT_TRUE(map.pans(MouseButton::middle(), none));
    EXPECT_TRUE(map.pans(MouseButton::left(), none));
    EXPECT_FALSE(map.pans(MouseButton::right(), none));

    // An empty list stays empty. The defaults are not filled in, and lookups answer with nothing.
    const MouseMap empty = MouseMap::make({}).first;
    EXPECT_FALSE(empty.press(MouseButton::left(), none, Scope::EmptyCanvas).is_bound());
    EXPECT_EQ(empty.scroll(ScrollSource::Wheel, none), std::nullopt);
    EXPECT_EQ(empty.smart_zoom(), std::nullopt);
}

TEST(MouseMap, RepeatedTriggersKeepTheFirst) {
    // Four bindings share two triggers. Smart zoom has neither button nor modifiers, so a second
    // smart-zoom binding repeats the first whatever its command is.
    const auto [map, conflicts] = MouseMap::make({
        Binding::scroll_of(ScrollSource::Wheel, shift, ScrollGesture::Zoom),
        Binding::scroll_of(ScrollSource::Wheel, shift, ScrollGesture::Pan),
        Binding::smart_zoom_of(ViewCommand::Fit),
        Binding::smart_zoom_of(ViewCommand::ResetZoom),
    });
    ASSERT_EQ(conflicts.size(), 2u);
    // Conflicts are listed in the order of the repeats, and each carries the binding that was
    // dropped.
    EXPECT_EQ(conflicts[0].ignored.scroll, ScrollGesture::Pan);
    EXPECT_EQ(map.bindings().size(), 2u);
    EXPECT_EQ(map.scroll(ScrollSource::Wheel, shift), ScrollGesture::Zoom);
    EXPECT_EQ(map.smart_zoom(), ViewCommand::Fit);
}

TEST(MouseMap, EditsRewriteTheList) {
    const Place zoom_any = Place::drag_at(DragGesture::Zoom, Scope::Anywhere);
    const Place pan_any = Place::drag_at(DragGesture::Pan, Scope::Anywhere);
    const Trigger middle = Trigger::drag(MouseButton::middle(), none, Scope::Anywhere);

    MouseMap map = defaults_map();
    // bind() returns the place that lost the trigger. The old binding is removed and the new one
    // appended, so the count stays at 14.
    EXPECT_EQ(map.bind(zoom_any, middle), pan_any);
    EXPECT_EQ(map.bindings().size(), 14u);
    EXPECT_EQ(map.bindings().back(), Binding::drag_of(MouseButton::middle(), none, Scope::Anywhere, DragGesture::Zoom));
    // The middle drag was the sole trigger of this place, and nothing takes its position.
    EXPECT_TRUE(map.triggers_at(pan_any).empty());
    // Removing and appending count as one edit.
    EXPECT_EQ(map.generation(), 1u);

    // Binding a trigger the place holds moves it to the end and takes nothing.
    map = defaults_map();
    const Trigger wheel = Trigger::scroll(ScrollSource::Wheel, none);
    // Nothing is returned because no other place lost anything.
    EXPECT_EQ(map.bind(Place::scroll_of(ScrollGesture::Zoom), wheel), std::nullopt);
    EXPECT_EQ(map.bindings().back().trigger(), wheel);

    // Replacing a trigger by itself changes nothing but the generation.
    map = defaults_map();
    // Unlike bind(), replace() keeps the position, so even the order of the list is unchanged
    // here.
    EXPECT_EQ(map.replace(pan_any, middle, middle), std::nullopt);
    EXPECT_EQ(map.bindings(), defaults::default_bindings());
    EXPECT_EQ(map.generation(), 1u);
    // Replacing with a trigger another place holds drops it there; the new one stands in place.
    const Trigger right_ctrl = Trigger::drag(MouseButton::right(), ctrl, Scope::Anywhere);
    EXPECT_EQ(map.replace(pan_any, middle, right_ctrl), Place::drag_at(DragGesture::Cut, Scope::Anywhere));
    // The middle drag turns into Ctrl+Right and Cut loses its own Ctrl+Right, which leaves 13 of
    // 14.
    EXPECT_EQ(map.bindings().size(), 13u);
    EXPECT_EQ(map.bindings()[4], Binding::drag_of(MouseButton::right(), ctrl, Scope::Anywhere, DragGesture::Pan));
    // A place holding both: the old becomes the new where it stands, the other goes.
    map.bind(pan_any, middle);
    map.replace(pan_any, right_ctrl, middle);
    EXPECT_EQ(map.triggers_at(pan_any), std::vector<Trigger>{middle});
    EXPECT_EQ(map.bindings()[4].trigger(), middle);

    map = defaults_map();
    map.unbind(pan_any, right_ctrl);  // not at that place
    EXPECT_EQ(map.bindings(), defaults::default_bindings());
    map.unbind(pan_any, middle);
    EXPECT_EQ(map.bindings().size(), 13u);
    // Both the place and the trigger must match for a binding to go, and smart zoom never belongs
    // to a scroll place.
    map.unbind(Place::scroll_of(ScrollGesture::Zoom), Trigger::smart_zoom());
    EXPECT_EQ(map.smart_zoom(), ViewCommand::ToggleDouble) << "the smart-zoom binding stays";

    // Passing nothing removes the binding, from 13 down to 12. Setting a command afterwards
    // appends a new one and does not return it to its old position.
    map.set_smart_zoom(std::nullopt);
    EXPECT_EQ(map.smart_zoom(), std::nullopt);
    EXPECT_EQ(map.bindings().size(), 12u);
    map.set_smart_zoom(ViewCommand::Fit);
    EXPECT_EQ(map.bindings().back(), Binding::smart_zoom_of(ViewCommand::Fit));
    map.reset_all();
    EXPECT_EQ(map.bindings(), defaults::default_bindings());
    // The fresh map has seen six edits: three unbinds, two smart-zoom settings and the reset. The
    // two unbinds that found nothing count as well, and the reset goes on counting instead of
    // starting over.
    EXPECT_EQ(map.generation(), 6u);

    // The kind is right but the scope differs, and that is enough for a failure. In the next case
    // the kind itself differs.
    EXPECT_FATAL(pan_any.bind(Trigger::drag(MouseButton::left(), ctrl, Scope::EmptyCanvas)),
                 "Drag(Left, Mods { shift: false, ctrl: true, alt: false, super_key: false }, EmptyCanvas) is not a "
                 "trigger of Drag(Pan, Anywhere)");
    EXPECT_FATAL(Place::click_at(ClickGesture::view(ViewCommand::Fit), Scope::Anywhere).bind(wheel),
                 "Scroll(Wheel, Mods { shift: false, ctrl: false, alt: false, super_key: false }) is not a trigger of "
                 "Click(View(Fit), Anywhere)");
}

TEST(MouseMap, Labels) {
    // A label gives modifiers, button and a double-click mark but not the scope, so triggers that
    // differ in scope alone read the same.
    EXPECT_EQ(Trigger::drag(MouseButton::left(), ctrl, Scope::Anywhere).label(), "Ctrl+Left");
    EXPECT_EQ(Trigger::scroll(ScrollSource::Wheel, shift).label(), "Shift+Wheel");
    EXPECT_EQ(
        Trigger::click(MouseButton::left(), Clicks::Double, Mods{false, true, true, false}, Scope::EmptyCanvas).label(),
        "Ctrl+Alt+Left x2");
    EXPECT_EQ(Trigger::click(MouseButton::other(6), Clicks::Double, ctrl_shift, Scope::Anywhere).label(),
              "Ctrl+Shift+Button 6 x2");
    EXPECT_EQ(Trigger::scroll(ScrollSource::Trackpad, none).label(), "Trackpad");
    EXPECT_EQ(Trigger::smart_zoom().label(), "Smart zoom");
    EXPECT_EQ(MouseButton::forward().label(), "Forward");
    // The number is part of the button's identity, so two extra buttons never share a binding.
    EXPECT_NE(Trigger::drag(MouseButton::other(6), none, Scope::Anywhere),
              Trigger::drag(MouseButton::other(7), none, Scope::Anywhere));
}

// ---- the file ----

class MousemapFile : public vantel::test_support::SettingsFolder {
protected:
    std::filesystem::path path() const { return file("vantel-mousemap.vset"); }
    vantel::saved::Saved<MouseMap> load(std::string& log) const {
        // The value is created inside the callback whose log is caught, so it needs a holder
        // outside that can start empty.
        std::optional<vantel::saved::Saved<MouseMap>> out;
        log = logged([&] { out.emplace(persist::load_from(path())); });
        return std::move(*out);
    }
};

TEST_F(MousemapFile, MissingFileGivesTheDefaultsToWrite) {
    std::string log;
    auto saved = load(log);
    EXPECT_EQ(log.find("writing"), std::string::npos) << "said only when it is written: " << log;
    // The defaults are marked dirty because nothing on disk holds them yet. Loading itself creates
    // no file, as the empty folder below shows; the flush does.
    EXPECT_TRUE(saved.dirty());
    EXPECT_EQ(saved.value().bindings(), defaults::default_bindings());
    EXPECT_TRUE(names().empty());
    log = logged([&] { saved.flush(); });
    EXPECT_NE(log.find("writing the default mouse map to " + path().string()), std::string::npos) << log;
    saved = load(log);
    // Once the file exists, loading it leaves nothing to write.
    EXPECT_FALSE(saved.dirty()) << log;
    EXPECT_EQ(saved.value().bindings(), defaults::default_bindings()) << "written and read in the same order";
}

TEST_F(MousemapFile, WrittenForm) {
    MouseMap map = MouseMap::make({Binding::click_of(MouseButton::other(6), Clicks::Double, ctrl, Scope::EmptyCanvas,
                                                     ClickGesture::view(ViewCommand::Fit)),
                                   Binding::smart_zoom_of(ViewCommand::Fit)})
                       .first;
    // The exact text is checked because files already written must stay readable: field names,
    // their order and the modifiers as a string are all part of the format.
    EXPECT_EQ(
        *nt::to_compact(map),
        "(version:1,bindings:[Click(button:Other(6),clicks:Double,mods:\"Ctrl\",scope:EmptyCanvas,gesture:View(Fit)),"
        "SmartZoom(gesture:Fit)])");
}

TEST_F(MousemapFile, FilesThatDoNotReadStayUntouched) {
    // Each text is paired with a fragment the log must contain. Button number 65536 is one too
    // many, as 65535 still reads in the test further down.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"(version: 2, bindings: [])", "version 2 where 1 was expected"},
        {"(version: 1, bindings: [Click(button: Left, mods: \"\", scope: Anywhere, gesture: Browser)])",
         "missing field `clicks` in `Click`"},
        {"(version: 1, bindings: [Drag(button: Left, mods: \"\", gesture: Pan)])", "missing field `scope` in `Drag`"},
        {"(version: 1, bindings: [Drag(button: left, mods: \"\", scope: Anywhere, gesture: Pan)])",
         "`Left`, `Middle`, `Right`, `Back`, `Forward`, `Other`"},
        {"(version: 1, bindings: [Drag(button: Other(65536), mods: \"\", scope: Anywhere, gesture: Pan)])", "65536"},
        {"(version: 1, bindings: [Click(button: Left, clicks: Single, mods: \"\", scope: Anywhere, gesture: View)])",
         "expected"},
        {"(version: 1, bindings: [Scroll(source: Wheel, mods: \"Hyper\", gesture: Zoom)])",
         "unknown modifier \"Hyper\""},
        {"Mousemap(version: 1, bindings: [])", "expected struct MousemapFile, found the record name `Mousemap`"},
        {"(version: 1, bindings: []) x", ""},
        {"(version: 1, bindings: [], version: 1)", "duplicate field `version`"},
    };
    for (const auto& [text, error] : cases) {
        put(path(), text);
        std::string log;
        auto saved = load(log);
        EXPECT_NE(log.find("can't read mouse map " + path().string() + ": "), std::string::npos) << text << "\n" << log;
        EXPECT_NE(log.find(error), std::string::npos) << text << "\n" << log;
        EXPECT_NE(log.find("; using defaults (file left untouched)"), std::string::npos) << log;
        // Here the defaults are in use but not dirty, the opposite of the missing file. Otherwise
        // the next flush would replace a file the user may want to repair.
        EXPECT_FALSE(saved.dirty());
        EXPECT_EQ(saved.value().bindings(), defaults::default_bindings());
        saved.flush();
        EXPECT_EQ(slurp(path()), text);
    }
    // Not found is the only missing file: a folder is left alone.
    std::filesystem::remove(path());
    std::filesystem::create_directory(path());
    std::string log;
    EXPECT_FALSE(load(log).dirty());
    EXPECT_NE(log.find("can't read mouse map " + path().string() +
                       ": it is not a regular file; using defaults (file left untouched)"),
              std::string::npos)
        << log;
    // One line break means the failure is reported once, in a single line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(MousemapFile, ShapesThatRead) {
    // Fields may come in any order, unknown ones are skipped, and the record name may be left out
    // or must be the right one. A repeated trigger does not make the file unreadable: of the two
    // wheel bindings the first is kept, hence a count of 1.
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"MousemapFile(bindings: [], version: 1)", 0},
        {"(version: 1, extra: [1, 2], bindings: [Drag(gesture: Pan, scope: Anywhere, button: Other(65535), mods: \"\", "
         "note: \"x\")])",
         1},
        {"(version: 1, bindings: [Scroll(source: Wheel, mods: \"\", gesture: Zoom), Scroll(source: Wheel, mods: \"\", "
         "gesture: Pan)])",
         1},
    };
    for (const auto& [text, count] : cases) {
        put(path(), text);
        std::string log;
        auto saved = load(log);
        EXPECT_FALSE(saved.dirty()) << text;
        EXPECT_EQ(saved.value().bindings().size(), count) << text << "\n" << log;
        EXPECT_EQ(log.find("can't read"), std::string::npos) << log;
    }
    std::string log;
    // Loads the last text of the loop again, as it is still on disk. The case with the two wheel
    // bindings must therefore stay last in the table.
    auto saved = load(log);
    EXPECT_NE(
        log.find("mouse map conflict: Scroll { source: Wheel, mods: Mods { shift: false, ctrl: false, alt: false, "
                 "super_key: false }, gesture: Zoom } (kept) and Scroll {"),
        std::string::npos)
        << log;
    EXPECT_EQ(saved.value().scroll(ScrollSource::Wheel, none), ScrollGesture::Zoom);
    // A file that reads is taken as it is; the defaults do not fill in what it leaves out.
    EXPECT_FALSE(saved.value().press(MouseButton::left(), none, Scope::Anywhere).is_bound())
        << "an empty file stays empty";
}

}  // namespace
