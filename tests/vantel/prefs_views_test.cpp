/*
 * Drives the keymap and mouse preference views over the default bindings, with fixtures that hold
 * a saved map, a view and a drawing surface. A change runs in a fixed order: an Arm edit starts a
 * capture, a key or button press completes it, and the map, its dirty flag, the laid-out caps and
 * the notice are then read back. Drawing reports each part with its rectangle through a callback,
 * and the tests read from those parts what the user could press. Each test builds its own fixture,
 * so no binding carries over. The last test draws the whole dock and reads the glyph runs left in
 * the scene.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "prefs_surface.hpp"
#include "support/fonts.hpp"
#include "vantel/config/config.hpp"
#include "vantel/cord/tuning_file.hpp"
#include "vantel/elevation/tuning_notation.hpp"
#include "vantel/keymap/defaults.hpp"
#include "vantel/mousemap/defaults.hpp"
#include "vantel/prefs/keymap_view.hpp"
#include "vantel/prefs/mouse_view.hpp"
#include "vantel/prefs/preferences.hpp"
#include "vantel/usage/usage.hpp"
#include "vantel/widgets/text_field.hpp"

namespace {

using namespace vantel::prefs;
using vantel::graphics::Rect;
using vantel::keymap::KeyMap;
using vantel::keymap::Place;
using vantel::keymap::action::Category;
using vantel::keymap::action::Tag;
using vantel::keymap::chord::Chord;
using vantel::keymap::chord::Mods;
using vantel::saved::Saved;
using K = vantel::input::KeyCode;

vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }

const Place quit{Tag::Quit, vantel::keymap::context::Global};
const Place browser{Tag::ShowBrowser, vantel::keymap::context::Global};
// Larger than any block drawn here, so nothing is cut away. The clip test passes its own tighter
// rectangle instead.
const Rect everywhere{0, 0, 4000, 4000};

// Keeps the parts a draw reports, in the order reported. The lookup compares the part alone, so a
// match says that it was offered somewhere, not where.
template <class Part>
struct Recorded {
    std::vector<std::pair<Part, Rect>> parts;
    bool has(const Part& p) const {
        return std::any_of(parts.begin(), parts.end(), [&](const auto& e) { return e.first == p; });
    }
};

struct Keys {
    Saved<KeyMap> map{KeyMap(vantel::keymap::defaults::default_bindings()), "keymap.vset", false};
    keys::KeymapView view;
    vantel::test::PrefsSurface surface{1.0f};

    // Searches the listing as the editor filters it at that moment, so a query or a chosen context
    // that hides the place makes this fail. Lines that hold no chords are passed over.
    const vantel::keymap::editor::Row& row(const Place& place) {
        for (const auto& listed : view.editor().listing(map.value())->listed)
            for (const auto& r : listed.rows)
                if (const auto* c = std::get_if<vantel::keymap::editor::Chords>(&r.line); c && c->place == place)
                    return r;
        // Records the failure without leaving the function, since a fatal assertion cannot be used
        // where a value is returned. The first row is handed back so that the caller still has a
        // valid reference.
        ADD_FAILURE() << "no row for the place";
        return view.editor().listing(map.value())->listed.front().rows.front();
    }
    // Draws one category into a block 4000 high under the open clip, so all its rows are reported
    // whatever the width does to their heights.
    Recorded<keys::Part> draw(Category category, float width, keys::PointerState pointer = {}) {
        Recorded<keys::Part> out;
        const keys::DrawContext ctx{fonts(), surface.theme, map.value(), std::move(pointer), 1.0f, 1.0f};
        view.draw_rows(surface.g, ctx, category, {0, 0, width, 4000}, everywhere,
                       [&](const keys::Part& p, const Rect& r) { out.parts.emplace_back(p, r); });
        return out;
    }
    // Reads the bound chords off a laid-out row in cap order. The prompt cap is left out because
    // it stands for a chord not pressed yet, and a row whose trail holds no caps gives an empty
    // list.
    std::vector<Chord> chords(const keys::Laid& laid) {
        std::vector<Chord> out;
        if (const auto* caps = std::get_if<keys::Caps>(&laid.trail))
            for (const keys::Cap& c : caps->caps)
                if (c.state != keys::CapState::Prompt) out.push_back(c.chord);
        return out;
    }
};

TEST(PrefsKeymapView, AChordCapturedLandsInTheKeymapAndPerforms) {
    Keys k;
    const Chord chord = Chord::physical(K::KeyJ, Mods{false, true, true, false});
    // The chord has to be free at the start, or resolving it to Quit further down would not prove
    // that the capture bound it.
    ASSERT_FALSE(k.map.value().resolve(std::vector{quit.context}, {std::nullopt, chord}));
    EXPECT_TRUE(k.draw(Category::App, 282).has(keys::Edit{keys::ArmRow{quit}}));

    k.view.edit(keys::ArmRow{quit}, k.map);
    // Arming shows in the layout at once, as a prompt after the row's other caps, while the map
    // stays untouched until a chord arrives.
    const keys::Laid armed = k.view.lay_out(fonts(), k.map.value(), k.row(quit), 282, 1);
    const auto& caps = std::get<keys::Caps>(armed.trail).caps;
    EXPECT_EQ(caps.back().state, keys::CapState::Prompt);
    EXPECT_FALSE(k.map.dirty());

    using Keyed = keys::KeymapView::Keyed;
    // A modifier pressed alone must not finish the capture, or a chord such as Ctrl+J could never
    // be entered.
    EXPECT_EQ(k.view.key(K::ControlLeft, std::nullopt, Mods{false, true, false, false}, false, true, k.map),
              Keyed::Waiting);
    EXPECT_EQ(k.view.key(K::KeyJ, std::nullopt, Mods{false, true, true, false}, true, false, k.map), Keyed::Waiting)
        << "a repeat";
    EXPECT_FALSE(k.map.dirty());
    // The same key and modifiers as the repeat above, now as a fresh press, complete the capture.
    EXPECT_EQ(k.view.key(K::KeyJ, std::nullopt, Mods{false, true, true, false}, false, false, k.map), Keyed::Bound);
    // Binding ends the capture, so the next key is reported as not armed and the map is not
    // changed by it.
    EXPECT_EQ(k.view.key(K::KeyJ, std::nullopt, Mods{}, false, false, k.map), Keyed::NotArmed);
    EXPECT_TRUE(k.map.dirty());
    EXPECT_EQ(k.map.value().resolve(std::vector{quit.context}, {std::nullopt, chord}),
              vantel::keymap::Action(Tag::Quit));
    // The row is looked up again because its chords changed with the map. The new chord goes after
    // the ones already there.
    const keys::Laid bound = k.view.lay_out(fonts(), k.map.value(), k.row(quit), 282, 1);
    EXPECT_EQ(k.chords(bound).back(), chord);
    const auto drawn = k.draw(Category::App, 282);
    EXPECT_TRUE(drawn.has(keys::Edit{keys::ArmChord{quit, chord}}));
    EXPECT_TRUE(drawn.has(keys::Edit{keys::Reset{quit}})) << "the row left its defaults";

    // Arming one chord for replacement offers its removal.
    k.view.edit(keys::ArmChord{quit, chord}, k.map);
    EXPECT_TRUE(k.draw(Category::App, 282).has(keys::Edit{keys::Remove{quit, chord}}));
    k.view.edit(keys::Remove{quit, chord}, k.map);
    EXPECT_FALSE(k.map.value().resolve(std::vector{quit.context}, {std::nullopt, chord}));
    // Removing the chord also ends the capture that was armed on it, so the next key press binds
    // nothing.
    EXPECT_FALSE(k.view.editor().armed());

    // Escape ends a capture and leaves the map as it was.
    const auto generation = k.map.value().generation();
    k.view.edit(keys::ArmRow{quit}, k.map);
    EXPECT_EQ(k.view.key(K::Escape, std::nullopt, Mods{}, false, false, k.map), Keyed::Cancelled);
    // The generation is compared because the dirty flag was already raised by the binding above
    // and could not show that this step wrote nothing.
    EXPECT_EQ(k.map.value().generation(), generation);
}

TEST(PrefsKeymapView, ReleasesTellTheOwnerWhatRemains) {
    Keys k;
    using Released = keys::KeymapView::Released;
    k.view.editor().set_query("quit");
    // A press on the filter only tells the owner to start typing. The query that is already there
    // must survive it.
    EXPECT_EQ(k.view.release(keys::Filter{}, k.map), Released::TypeFilter);
    EXPECT_EQ(k.view.editor().query(), "quit");
    EXPECT_EQ(k.view.release(keys::Clear{}, k.map), Released::Done);
    EXPECT_EQ(k.view.editor().query(), "");
    // The view cannot open the spawn binder itself, so it passes the request back, whereas
    // clearing and arming are finished inside the call.
    EXPECT_EQ(k.view.release(keys::Spawn{}, k.map), Released::OpenSpawnBinder);
    EXPECT_EQ(k.view.release(keys::Edit{keys::ArmRow{quit}}, k.map), Released::Done);
    EXPECT_TRUE(k.view.editor().armed());
    EXPECT_FALSE(k.map.dirty());
}

TEST(PrefsKeymapView, AGiveBackActsOnlyWhileTheNoticeStands) {
    Keys k;
    const auto defaults = k.map.value().bindings();
    // Measured at 2000 wide, where no row wraps, so a later difference in height can come from the
    // notice line alone.
    const float before = k.view.rows_height(fonts(), k.map.value(), Category::App, 2000, 1);
    // Gives quit the chord 'b', which the browser held, and so leaves a notice standing. The fatal
    // assertion inside returns from the lambda only; the test itself would go on.
    auto take_b = [&] {
        k.view.edit(keys::ArmRow{quit}, k.map);
        k.view.editor().key(K::KeyB, U'b', Mods{}, k.map);  // 'b' shows the browser
        ASSERT_NE(k.view.editor().notice(k.map.value()), nullptr);
    };
    take_b();
    EXPECT_TRUE(k.view.lay_out(fonts(), k.map.value(), k.row(quit), 2000, 1).noticed);
    EXPECT_EQ(k.view.rows_height(fonts(), k.map.value(), Category::App, 2000, 1), before + 24.0f);
    EXPECT_TRUE(k.draw(Category::App, 2000).has(keys::Edit{keys::GiveBack{}}));
    k.view.edit(keys::GiveBack{}, k.map);
    // Giving back restores both sides: quit loses 'b' and the browser has it again, so the whole
    // list equals the defaults.
    EXPECT_EQ(k.map.value().bindings(), defaults);
    EXPECT_EQ(k.map.value().chords_in(browser), std::vector{Chord::character('b')});

    // Any other change of the map ends the notice (here the same list written again): a give-back
    // pressed before it does nothing.
    take_b();
    k.map.edit().replace_all(k.map.value().bindings());
    const auto bindings = k.map.value().bindings();
    const auto generation = k.map.value().generation();
    EXPECT_FALSE(k.draw(Category::App, 2000).has(keys::Edit{keys::GiveBack{}}));
    // Sent although the draw no longer offers it, like a press that began while the notice still
    // stood. Both the bindings and the generation must stay as they are.
    k.view.edit(keys::GiveBack{}, k.map);
    EXPECT_EQ(k.map.value().bindings(), bindings);
    EXPECT_EQ(k.map.value().generation(), generation);
    // The browser is still without its chord, which shows that the capture was not undone by the
    // late give-back.
    EXPECT_TRUE(k.map.value().chords_in(browser).empty());
}

TEST(PrefsKeymapView, OnlyWhatShowsInTheClipIsReported) {
    Keys k;
    const Rect clip{0, 0, 282, 36};  // the first row and half of the second
    Recorded<keys::Part> out;
    const keys::DrawContext ctx{fonts(), k.surface.theme, k.map.value(), {}, 1.0f, 1.0f};
    // The block is given a height of 0, yet its rows are still drawn: their extent comes from the
    // rows and the clip, not from this rectangle.
    k.view.draw_rows(k.surface.g, ctx, Category::App, {0, 0, 282, 0}, clip,
                     [&](const keys::Part& p, const Rect& r) { out.parts.emplace_back(p, r); });
    std::size_t rows = 0;
    for (const auto& [part, r] : out.parts) {
        // Rectangles are cut to the clip before they are reported, so a half-hidden row cannot be
        // pressed where it does not show, and a part with nothing left is not reported at all.
        EXPECT_GE(r.y, clip.y);
        EXPECT_LE(r.bottom(), clip.bottom());
        EXPECT_GT(r.h, 0.0f);
        const auto* edit = std::get_if<keys::Edit>(&part);
        rows += edit && std::holds_alternative<keys::ArmRow>(*edit);
    }
    // With rows 24 high, the first covers 0 to 24 and the second is cut to 24 to 36. A third would
    // start at 48, below the clip.
    EXPECT_EQ(rows, 2u);
}

TEST(PrefsKeymapView, RowsWrapInNarrowColumnsAndHeightsAddUp) {
    Keys k;
    for (const float width : {2000.0f, 282.0f, 140.0f}) {
        float sum = 0.0f;
        std::size_t wrapped = 0;
        // Takes the first listed group to be the App category, the one whose height is asked for
        // below.
        for (const auto& row : k.view.editor().listing(k.map.value())->listed.front().rows) {
            const keys::Laid laid = k.view.lay_out(fonts(), k.map.value(), row, width, 1);
            // A row is one line of 24, or two lines making 48 when it wraps. Nothing is armed
            // here, so no notice line adds to the sum.
            sum += laid.wraps ? 48.0f : 24.0f;
            wrapped += laid.wraps;
            // A context placed below the label needs the second line. The rule is checked in this
            // direction only, as a row may also wrap for another reason.
            if (laid.context && laid.context->second == keys::ContextAt::Below) {
                EXPECT_TRUE(laid.wraps);
            }
        }
        // Exact equality is fair for these floats, since sums of 24 and 48 are whole numbers. The
        // view's own height has to match its layout, or the blocks under it would overlap or leave
        // gaps.
        EXPECT_EQ(k.view.rows_height(fonts(), k.map.value(), Category::App, width, 1), sum) << width;
        if (width == 2000.0f) {
            EXPECT_EQ(wrapped, 0u);
        }
        if (width == 140.0f) {
            EXPECT_GT(wrapped, 0u);
        }
    }
}

TEST(PrefsKeymapView, FilterAndContextChips) {
    Keys k;
    // Draws the field with the given text while the editor's query stays empty, so the clear
    // button asserted below follows the text in the field and not the query.
    auto filter = [&](const std::string& text) {
        Recorded<keys::Part> out;
        const keys::DrawContext ctx{fonts(), k.surface.theme, k.map.value(), {}, 1.0f, 1.0f};
        k.view.draw_filter(k.surface.g, ctx, vantel::widgets::text_field::TextField(text), true, {16, 16, 250, 24},
                           everywhere, [&](const keys::Part& p, const Rect& r) { out.parts.emplace_back(p, r); });
        return out;
    };
    const auto empty = filter("");
    EXPECT_TRUE(empty.has(keys::Filter{}));
    EXPECT_FALSE(empty.has(keys::Clear{}));
    EXPECT_TRUE(filter("quit").has(keys::Clear{}));

    // A query that matches nothing leaves the category unlisted and with no height, so it takes up
    // no room.
    k.view.editor().set_query("no action is called this");
    EXPECT_FALSE(k.view.lists(k.map.value(), Category::App));
    EXPECT_EQ(k.view.rows_height(fonts(), k.map.value(), Category::App, 282, 1), 0.0f);
    k.view.editor().set_query("");

    // Eight fixed contexts: one row of chips on a wide block, more on a narrow one.
    EXPECT_EQ(k.view.contexts_height(fonts(), k.map.value(), 4000, 1), 20.0f);
    const keys::ContextChips narrow = k.view.context_chips(fonts(), k.map.value(), 282, 1);
    ASSERT_GT(narrow.rows, 1u);
    // Each row of chips is 20 high with 8 between rows, so three rows would come to 60 + 16 = 76.
    EXPECT_EQ(k.view.contexts_height(fonts(), k.map.value(), 282, 1),
              20.0f * static_cast<float>(narrow.rows) + 8.0f * static_cast<float>(narrow.rows - 1));
    for (const keys::ContextChip& chip : narrow.chips) EXPECT_LE(chip.offset.x, 282.0f - 16.0f);

    const vantel::keymap::Context tracker{vantel::keymap::ContextKind::TrackerReadOnly};
    const std::size_t all = k.view.editor().listing(k.map.value())->shown;
    k.view.edit(keys::Toggle{tracker}, k.map);
    EXPECT_TRUE(k.view.editor().contexts().contains(tracker));
    // Choosing a context narrows the listing. With none chosen there is no restriction, which is
    // why the count taken before the toggle is the full one.
    EXPECT_LT(k.view.editor().listing(k.map.value())->shown, all);
    k.view.edit(keys::Toggle{tracker}, k.map);
    EXPECT_TRUE(k.view.editor().contexts().empty());
}

TEST(PrefsKeymapView, ThePulseRunsOnlyWhileArmed) {
    Keys k;
    k.view.advance_pulse(0.5f);
    EXPECT_EQ(k.view.pulse_phase(), 0.0f);
    k.view.edit(keys::ArmRow{quit}, k.map);
    k.view.advance_pulse(0.5f);
    k.view.advance_pulse(0.5f);
    // Compared with a tolerance because the phase is built up in float steps.
    EXPECT_NEAR(k.view.pulse_phase(), 0.2f, 1e-5f);
    k.view.editor().disarm();
    k.view.advance_pulse(0.1f);
    // Disarming is followed by one more advance before the check, since it is the advance that is
    // seen to bring the phase back to 0.
    EXPECT_EQ(k.view.pulse_phase(), 0.0f);
}

namespace mm = vantel::mousemap;

struct Mice {
    Saved<mm::MouseMap> map{mm::MouseMap::make(mm::defaults::default_bindings()).first, "mousemap.vset", false};
    mouse::MouseView view;
    vantel::test::PrefsSurface surface{1.0f};

    // Lays out the row of one place from the current map. A missing place records a failure and
    // gives an empty layout, so callers that take the first or last cap depend on the place being
    // listed.
    mouse::Laid laid(const mm::Place& place, float width = 282) {
        for (const auto& row : mm::editor::Editor::rows(map.value()))
            if (row.place == place) return view.lay_out(fonts(), map.value(), row, width, 1);
        ADD_FAILURE() << "no row for the place";
        return {};
    }
    Recorded<mouse::Edit> draw(float width = 282) {
        Recorded<mouse::Edit> out;
        const mouse::DrawContext ctx{fonts(), surface.theme, map.value(), {}, 1.0f, 1.0f};
        view.draw(surface.g, ctx, {0, 0, width, 4000}, everywhere,
                  [&](const mouse::Edit& e, const Rect& r) { out.parts.emplace_back(e, r); });
        return out;
    }
};

const mm::Place teleport = mm::Place::drag_at(mm::DragGesture::Teleport, mm::Scope::Anywhere);
const mm::Place zoom = mm::Place::scroll_of(mm::ScrollGesture::Zoom);

TEST(PrefsMouseView, CapsFollowTheArmedCapture) {
    Mice m;
    auto states = [&](const mm::Place& place) {
        std::vector<mouse::CapState> out;
        for (const auto& cap : m.laid(place).caps) out.push_back(cap.state);
        return out;
    };
    using S = mouse::CapState;
    // By default nothing is bound to teleport, so its row has just the cap that adds a trigger.
    EXPECT_EQ(states(teleport), std::vector{S::Add});
    EXPECT_EQ(m.laid(teleport).lines, 1u);
    std::size_t triggers = 0;
    for (const mm::Place& place : mm::editor::places()) triggers += m.map.value().triggers_at(place).size();
    // The sum leaves no room for the add caps: they bring no part beyond their row's.
    EXPECT_EQ(m.draw().parts.size(), 23u + triggers + 4u) << "a row, a cap per trigger, four smart-zoom chips";

    m.view.edit(mouse::ArmPlace{teleport}, m.map);
    EXPECT_EQ(states(teleport), std::vector{S::Prompt});
    EXPECT_EQ(
        m.laid(teleport).caps.back().text,
        m.view.labels().set_in(vantel::widgets::spawner_chrome::Face::SmallStrong, fonts(), "Press a button...", 1));

    const std::vector<mm::Trigger> wheel = m.map.value().triggers_at(zoom);
    // Guards the front() below, which needs the default map to bind at least one trigger to zoom.
    ASSERT_FALSE(wheel.empty());
    m.view.edit(mouse::ArmPlace{zoom}, m.map);
    // The prompt takes the place of the add cap, after the triggers already bound.
    EXPECT_EQ(states(zoom).back(), S::Prompt);
    EXPECT_EQ(states(teleport), std::vector{S::Add}) << "arming again moves the capture";

    m.view.edit(mouse::ArmCap{zoom, wheel.front()}, m.map);
    // Arming a cap marks that trigger as being replaced and leaves the add cap as it was, unlike
    // arming the whole place, which turns the add cap into the prompt.
    EXPECT_EQ(states(zoom).front(), S::Replacing);
    EXPECT_EQ(states(zoom).back(), S::Add);
    EXPECT_TRUE(m.draw().has(mouse::Remove{zoom, wheel.front()}));
    EXPECT_FALSE(m.map.dirty());

    // Caps that do not fit beside the label go on lines below it, each within the row.
    const mouse::Laid narrow = m.laid(zoom, 150);
    EXPECT_GT(narrow.lines, 1u);
    for (const auto& cap : narrow.caps) {
        EXPECT_GE(cap.line, 1u);
        // At a width of 150 the right edge of a cap may reach 150 - 36 + 18 = 132, with a
        // hundredth allowed for float rounding.
        EXPECT_LE(cap.x + cap.text->width() + 10.0f, 150.0f - 36.0f + 18.0f + 0.01f);
    }
}

TEST(PrefsMouseView, CaptureSmartZoomAndAStaleGiveBack) {
    Mice m;
    const float before = m.view.height(fonts(), m.map.value(), 2000, 1);
    const mm::Trigger middle = mm::Trigger::drag(mm::MouseButton::middle(), Mods{}, mm::Scope::Anywhere);
    m.view.edit(mouse::ArmPlace{teleport}, m.map);
    // The armed place is a drag with the scope Anywhere, so pressing the middle button without
    // modifiers becomes exactly that drag trigger.
    m.view.editor().press(mm::MouseButton::middle(), Mods{}, {}, {}, m.map);
    EXPECT_TRUE(m.map.dirty());
    EXPECT_EQ(m.map.value().triggers_at(teleport), std::vector{middle});
    ASSERT_NE(m.view.editor().notice(m.map.value()), nullptr) << "the middle drag panned";
    EXPECT_TRUE(m.laid(teleport).noticed);
    EXPECT_TRUE(m.draw().has(mouse::GiveBack{}));
    EXPECT_EQ(m.view.height(fonts(), m.map.value(), 2000, 1), before + 24.0f) << "the notice line";

    // This setting has nothing to do with the captured trigger, but it changes the map, and that
    // is enough to end the notice.
    m.map.edit().set_smart_zoom(mm::ViewCommand::Fit);
    const auto bindings = m.map.value().bindings();
    EXPECT_FALSE(m.draw().has(mouse::GiveBack{}));
    m.view.edit(mouse::GiveBack{}, m.map);
    EXPECT_EQ(m.map.value().bindings(), bindings);

    m.view.edit(mouse::SetSmartZoom{std::nullopt}, m.map);
    EXPECT_EQ(m.map.value().smart_zoom(), std::nullopt);
    m.view.edit(mouse::SetSmartZoom{mm::ViewCommand::ToggleDouble}, m.map);
    EXPECT_EQ(m.map.value().smart_zoom(), mm::ViewCommand::ToggleDouble);

    // A standing notice restores the map from before the capture.
    const mm::MouseMap earlier = m.map.value();
    m.view.edit(mouse::ArmPlace{teleport}, m.map);
    m.view.editor().press(mm::MouseButton::right(), Mods{false, true, false, false}, {}, {}, m.map);
    ASSERT_NE(m.view.editor().notice(m.map.value()), nullptr) << "Ctrl+right cut cords";
    // Goes back to the state just before this capture and not to the defaults: teleport keeps the
    // middle drag it took earlier in the test.
    m.view.edit(mouse::GiveBack{}, m.map);
    EXPECT_EQ(m.map.value().bindings(), earlier.bindings());
}

}  // namespace

namespace {

// The dock open on its Keymap tab, 300 wide at scale 1 under the title bar, drawn until it has
// faded in.
struct KeymapDock {
    vantel::test::PrefsSurface surface{1.0f, 800, 500};
    const vantel::config::Config settings;
    const vantel::cord::RouteTuning cords;
    const vantel::elevation::tuning::ShadowTuning shadows;
    const KeyMap keys{vantel::keymap::defaults::default_bindings()};
    const vantel::usage::Usage usage;
    const std::vector<std::filesystem::path> recent;
    Preferences dock = Preferences::open(PrefsState{300.0f, true, Tab::Keymap, {}});

    void draw() {
        const RowContext ctx{.models = {&settings, &cords, &shadows, &keys, nullptr},
                             .launch = &settings,
                             .recent = &recent,
                             .usage = &usage,
                             .backend = std::nullopt,
                             .eyedropper = false};
        // Ten frames of a sixtieth of a second give the fade about 0.17 seconds. The scene is
        // emptied before each frame, so afterwards it holds the commands of the last one alone.
        for (int i = 0; i < 10; ++i) {
            surface.scene.reset();
            dock.draw(surface.g, fonts(), surface.theme, ctx, {{0, 28, 300, 472}, vantel::config::dock::DockSide::Left},
                      1.0f / 60.0f, 1.0f);
        }
    }
    // The text runs set in the last 60 pixels of the folded Contexts header.
    std::vector<vantel::graphics::cmd::GlyphRun> header_count() const {
        // Reads the parts and the commands of the latest draw, so draw() has to run first, and
        // again after any change that should show.
        std::optional<Rect> header;
        for (const auto& [part, r] : dock.drawn.parts)
            if (part == Part{Part::Fold{page::Section::of(page::Section::Kind::Contexts)}}) header = r;
        EXPECT_TRUE(header);
        std::vector<vantel::graphics::cmd::GlyphRun> out;
        // The expectation above does not stop the function, so this return keeps a missing header
        // from being dereferenced.
        if (!header) return out;
        for (const auto& c : surface.scene.commands())
            if (const auto* run = std::get_if<vantel::graphics::cmd::GlyphRun>(&c))
                if (run->transform.e >= header->right() - 60.0f && run->transform.e < header->right() &&
                    run->transform.f >= header->y && run->transform.f < header->bottom())
                    out.push_back(*run);
        return out;
    }
};

}  // namespace

TEST(PrefsDockKeymap, TheContextsHeaderCountsTheChosenContexts) {
    KeymapDock k;
    k.draw();
    EXPECT_TRUE(k.header_count().empty()) << "no context chosen, no count";
    // Toggled on the editor directly, so the count has to come from the editor's state at the next
    // draw and not from a press on a chip.
    k.dock.key_view.editor().toggle_context(vantel::keymap::context::Global);
    k.dock.key_view.editor().toggle_context(vantel::keymap::context::TrackerReadOnly);
    k.draw();
    const auto runs = k.header_count();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].glyphs.count, 1u) << "the count \"2\"";
    // The run is also checked for its colour, so another single glyph at the end of the header in
    // a different colour would not pass for the count.
    EXPECT_EQ(runs[0].color, k.surface.theme.current.muted);
}
