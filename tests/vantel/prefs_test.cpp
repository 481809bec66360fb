// The preferences dock without a window: its saved record, its catalogue of tabs, sections and
// rows, the page geometry, and what a press, moves and a release do to the models.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "vantel/config/config.hpp"
#include "vantel/cord/tuning_file.hpp"
#include "vantel/elevation/tuning_notation.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/prefs/columns.hpp"
#include "vantel/prefs/preferences.hpp"
#include "vantel/prefs/rows.hpp"
#include "vantel_core/notation/notation.hpp"

namespace notation = vantel_core::notation;
using vantel::config::Config;
using vantel::config::setting::ModelsMut;
using vantel::config::setting::SectionKind;
using vantel::config::setting::Setting;
using vantel::graphics::Rect;
using vantel::keymap::action::Category;
using vantel::prefs::Drawn;
using vantel::prefs::Layout;
using vantel::prefs::Outcome;
using vantel::prefs::Part;
using vantel::prefs::Preferences;
using vantel::prefs::PrefsState;
using vantel::prefs::Tab;
using vantel::prefs::TabIter;
using vantel::prefs::page::Row;
using vantel::prefs::page::Section;
using K = Section::Kind;

namespace {

// Reports a failed parse together with its text, then returns the defaults, so a caller never
// dereferences an error. ASSERT can't be used here, as it needs a function returning void.
PrefsState read(const std::string& text) {
    auto r = notation::from_text<PrefsState>(text);
    EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().message);
    return r.ok() ? *r : PrefsState{};
}

}  // namespace

TEST(PrefsState, ReadsItsFieldsAndTheOlderName) {
    const PrefsState only_tab = read("(tab: Keymap)");
    // Fields missing from the text keep their defaults: width 282, closed, nothing turned.
    EXPECT_EQ(only_tab, (PrefsState{282.0f, false, Tab::Keymap, {}}));

    // `folded` is the older name of `turned`, and the unknown field `extra` is skipped without an
    // error.
    const PrefsState folded = read("(folded: [Hints], extra: 3)");
    EXPECT_EQ(folded.turned, (std::set<Section>{Section::of(K::Hints)}));
    auto written = notation::to_compact(folded);
    ASSERT_TRUE(written.ok());
    // Writing uses the present name and puts out all four fields, including those the text left
    // out.
    EXPECT_EQ(*written, "(width:282.0,open:false,tab:General,turned:[Hints])");

    // The older section names read as today's; keymap sections sort between Contexts and Clicks.
    const PrefsState old = read("(turned: [Pointer, Keys(Transport), Docks, Contexts])");
    auto back = notation::to_compact(old);
    ASSERT_TRUE(back.ok());
    // Docks comes back as Spawned and Pointer as ClicksAndDrags. The order is that of the set and
    // not of the text, so the same sections are written the same way each time.
    EXPECT_EQ(*back, "(width:282.0,open:false,tab:General,turned:[Spawned,Contexts,Keys(Transport),ClicksAndDrags])");

    // The record the app state carried before reads as the defaults.
    EXPECT_EQ(read("()"), PrefsState{});
    // A width that is no number would leave the canvas without a size.
    EXPECT_EQ(read("(width: NaN)").width, 282.0f);
    // Just the width falls back; it doesn't make the rest of the record unreadable.
    EXPECT_EQ(read("(width: inf, open: true)").width, 282.0f);
}

TEST(PrefsState, RefusesDuplicatesAndUnknownNames) {
    struct Bad {
        const char* text;
        const char* reason;
    };
    // Each reason is a fragment to be found in the message. The first case fails because `folded`
    // and `turned` fill one field, which the error calls by its present name.
    for (const Bad& b :
         {Bad{"(folded: [], turned: [])", "duplicate field `turned`"},
          Bad{"(turned: [], turned: [])", "duplicate field `turned`"}, Bad{"(tab: Keys)", "`General`, `Look`"},
          Bad{"(turned: [Nope])", "`Project`, `Hints`"}, Bad{"(turned: [Keys(Nope)])", "`App`"}}) {
        auto r = notation::from_text<PrefsState>(b.text);
        // Stops the test here, as the next line needs a result that holds an error.
        ASSERT_FALSE(r.ok()) << b.text;
        EXPECT_NE(r.error().message.find(b.reason), std::string::npos) << r.error().message;
    }
    auto r = notation::from_text<PrefsState>("(turned: [Nope])");
    ASSERT_FALSE(r.ok());
    // The list of accepted names offers an older name next to the present one, so both spellings
    // have to stay in it.
    EXPECT_NE(r.error().message.find("`Docks`, `Spawned`"), std::string::npos) << r.error().message;
    EXPECT_NE(r.error().message.find("`ClicksAndDrags`, `Pointer`"), std::string::npos) << r.error().message;
}

TEST(PrefsCatalogue, TabsHoldEverySectionOnce) {
    std::set<Section> all;
    std::size_t count = 0;
    for (const Tab t : TabIter{})
        for (const Section& s : vantel::prefs::sections(t)) {
            all.insert(s);
            ++count;
        }
    // The count includes repeats and the set doesn't, so equal numbers mean that no section stands
    // on two tabs. A new section changes both literals.
    EXPECT_EQ(count, 52u);
    EXPECT_EQ(all.size(), 52u);
    TabIter both;
    // One iterator is consumed from both ends: next gives the first tab and next_back the last.
    EXPECT_EQ(both.next(), Tab::General);
    EXPECT_EQ(both.next_back(), Tab::Debug);

    // Two kinds share this label, so a label can't serve to identify a section.
    EXPECT_EQ(Section::of(K::Screen).label(), "Display");
    EXPECT_EQ(Section::of(K::CordDisplay).label(), "Display");
    EXPECT_EQ(Section::keys(Category::Themes).icon(), Section::of(K::Theme).icon());
    EXPECT_EQ(Section::keys(Category::Transport).rows(), (std::vector<Row>{Row{Row::Keys{Category::Transport}}}));
    // Import shows its rows out of the record's key order.
    EXPECT_EQ(Section::of(K::Import).settings(),
              (std::vector<Setting>{{SectionKind::Engine, 6}, {SectionKind::Engine, 5}, {SectionKind::Engine, 7}}));
    // The keymap tab has rows but none that edits a Setting, so code walking the settings finds
    // nothing there.
    EXPECT_TRUE(vantel::prefs::settings(Tab::Keymap).empty());
}

TEST(PrefsCatalogue, EverySettingOfEveryKindStandsOnOneRow) {
    std::vector<Setting> on_rows;
    for (const Tab t : TabIter{})
        for (const Setting& s : vantel::prefs::settings(t)) on_rows.push_back(s);
    std::set<std::pair<int, int>> seen;
    // insert gives false for a pair already present, which catches a setting shown on two rows.
    for (const Setting& s : on_rows)
        EXPECT_TRUE(seen.insert({int(s.section), int(s.index)}).second) << int(s.section) << "/" << int(s.index);
    std::size_t expected = 0;
    // Casts each number below kSectionKinds to a kind, so the enum has to run from zero without
    // gaps.
    for (std::size_t k = 0; k < vantel::config::setting::kSectionKinds; ++k) {
        const auto kind = static_cast<SectionKind>(k);
        const std::size_t n = Setting::rows_in(kind);
        expected += n;
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_TRUE(seen.contains({int(k), int(i)})) << "kind " << k << " field " << i << " has no row";
    }
    // With no repeats and no field missing, an equal total also rules out a row for an index past
    // the end of its kind.
    EXPECT_EQ(on_rows.size(), expected);
}

TEST(PrefsDock, OpensFromTheSavedRecordAndFoldsContextsByDefault) {
    Preferences none = Preferences::open(PrefsState{});
    EXPECT_FALSE(none.is_open(Section::of(K::Contexts)));
    EXPECT_TRUE(none.is_open(Section::of(K::Hints)));
    // `turned` lists the sections whose fold differs from the default. Contexts starts folded and
    // Hints open, so naming both opens the one and folds the other.
    Preferences turned =
        Preferences::open(PrefsState{300.0f, false, Tab::Look, {Section::of(K::Contexts), Section::of(K::Hints)}});
    EXPECT_TRUE(turned.is_open(Section::of(K::Contexts)));
    EXPECT_FALSE(turned.is_open(Section::of(K::Hints)));
    // The record said closed, yet the state reads open: opening the dock from a record makes it
    // open.
    EXPECT_EQ(turned.state(), (PrefsState{300.0f, true, Tab::Look, {Section::of(K::Contexts), Section::of(K::Hints)}}));
    // Turning Hints back to its default takes it out of the set instead of recording it as open.
    turned.toggle_fold(Section::of(K::Hints));
    EXPECT_EQ(turned.state().turned, (std::set<Section>{Section::of(K::Contexts)}));
}

TEST(PrefsGeometry, TabsAndColumnsFollowTheWidth) {
    const Layout narrow = Layout::of({0.0f, 0.0f}, 1.0f, 359.0f);
    EXPECT_FALSE(narrow.wide);
    // Five tabs to a row put index 10 at y = 2 * 48. Its width is a fifth of 359, 71.8, rounded to
    // 72.
    EXPECT_EQ(narrow.tabs[10], (Rect{0.0f, 96.0f, 72.0f, 48.0f}));  // Debug alone on the third row
    // The tabs now stand in one column. The page width is in units, since 360 counts as wide at
    // scale 2 too, while the rectangles are in pixels offset by the origin: tab 3 starts at 20 +
    // 288 = 308.
    const Layout wide = Layout::of({10.0f, 20.0f}, 2.0f, 360.0f);
    EXPECT_TRUE(wide.wide);
    EXPECT_EQ(wide.tabs[3], (Rect{10.0f, 20.0f + 48.0f * 3.0f * 2.0f, 144.0f, 96.0f}));
    const Layout odd = Layout::of({0.0f, 0.0f}, 1.0f, 322.0f);
    std::vector<float> widths;
    for (std::size_t i = 0; i < 5; ++i) widths.push_back(odd.tabs[i].w);
    // Edges are rounded, not widths: 64.4, 128.8, 193.2 and 257.6 become 64, 129, 193 and 258. The
    // tabs therefore meet without gaps and still add up to 322.
    EXPECT_EQ(widths, (std::vector<float>{64.0f, 65.0f, 64.0f, 65.0f, 64.0f}));

    using vantel::prefs::columns::Columns;
    using vantel::prefs::columns::for_width;
    // A column needs at least 282, so the second comes at 564 and the third at 846. The width is
    // rounded down: 845 / 2 = 422.5 gives 422.
    EXPECT_EQ(for_width(563.0f), (Columns{1, 563.0f}));
    EXPECT_EQ(for_width(564.0f), (Columns{2, 282.0f}));
    EXPECT_EQ(for_width(845.0f), (Columns{2, 422.0f}));
    EXPECT_EQ(for_width(846.0f), (Columns{3, 282.0f}));

    // The gap is 24, so the second item starts at 124. A third would end at 348, past 282, and
    // moves to the next line.
    const auto flowed = vantel::prefs::rows::flow({100.0f, 100.0f, 100.0f, 400.0f}, 282.0f, 1.0f);
    EXPECT_EQ(flowed.lines, 3u);
    EXPECT_EQ(flowed.items[1].x, 124.0f);
    EXPECT_EQ(flowed.items[2].line, 1u);
    EXPECT_EQ(flowed.items[3].line, 2u);  // wider than the row, alone on its line
}

namespace {

// Saved files bound to paths nothing writes: the tests never flush.
struct Files {
    vantel::saved::Saved<Config> settings{Config{}, "/nonexistent/vantel-config.vset", false};
    vantel::saved::Saved<vantel::cord::RouteTuning> cord{vantel::cord::RouteTuning{}, "/nonexistent/c.vset", false};
    vantel::saved::Saved<vantel::elevation::tuning::ShadowTuning> shadow{vantel::elevation::tuning::ShadowTuning{},
                                                                         "/nonexistent/s.vset", false};
    // The pointers lead into this object, so it has to live as long as the models are used.
    ModelsMut mut() { return ModelsMut{&settings, &cord, &shadow, nullptr, nullptr}; }
};

// A drawn dock 300 pixels wide on the left at scale 1, with the parts a test lays out.
Preferences drawn_dock(std::vector<std::pair<Part, Rect>> parts,
                       vantel::config::dock::DockSide side = vantel::config::dock::DockSide::Left) {
    Preferences p = Preferences::open(PrefsState{300.0f, true, Tab::General, {}});
    // No draw runs here, so the rectangle a draw would set is given by hand. A left dock covers x
    // from 0 to 300 and a right one from 300 to 600, which puts the inner edge at 300 either way.
    p.dock.rect = {side == vantel::config::dock::DockSide::Left ? 0.0f : 300.0f, 28.0f, 300.0f, 472.0f};
    p.dock.side = side;
    // Hit tests look at these parts, so a test decides exactly what lies under the pointer.
    p.drawn.parts = std::move(parts);
    return p;
}

// These address fields by their position in a section, so a field inserted earlier in General or
// Engine shifts them to another one.
const Setting kAutosave{SectionKind::General, 0};
const Setting kDockSide{SectionKind::General, 5};
const Setting kThreads{SectionKind::Engine, 0};

}  // namespace

TEST(PrefsInput, PressMovesAndReleaseAgainstTheDrawnParts) {
    struct Step {
        enum Kind { Press, Move, Release } kind;
        float x, y;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<Part, Rect>> parts;
        std::vector<Step> steps;
        bool autosave;    // after the steps
        bool side_right;  // after the steps
        bool settings_dirty;
        std::optional<Outcome> outcome;  // of the last release
    };
    const Part toggle{Part::Toggle{kAutosave}};
    const Part right{Part::Chip{kDockSide, 1}};
    const Part number{Part::Number{kThreads}};
    const std::vector<std::pair<Part, Rect>> parts{
        {toggle, {200, 100, 28, 16}}, {right, {100, 140, 50, 24}}, {number, {150, 180, 40, 24}}};
    using S = Step;
    // A press takes hold of a part and the release acts only if the pointer is over that part
    // again. Autosave starts on, so the first case expects false and the others true.
    const Case cases[] = {
        {"the switch flips", parts, {{S::Press, 210, 105}, {S::Release, 210, 105}}, false, false, true, {}},
        {"off the switch nothing",
         parts,
         {{S::Press, 210, 105}, {S::Move, 10, 400}, {S::Release, 10, 400}},
         true,
         false,
         false,
         {}},
        {"back onto the chip it picks",
         parts,
         {{S::Press, 110, 150}, {S::Move, 10, 400}, {S::Move, 120, 150}, {S::Release, 120, 150}},
         true,
         true,
         true,
         {}},
        {"the number starts typing",
         parts,
         {{S::Press, 160, 190}, {S::Release, 160, 190}},
         true,
         false,
         false,
         Outcome{Outcome::Type{"4", vantel::prefs::Typing{vantel::prefs::Typing::Value{kThreads}}}}},
        {"a press over nothing holds nothing",
         parts,
         {{S::Press, 20, 300}, {S::Release, 210, 105}},
         true,
         false,
         false,
         {}},
    };
    for (const Case& c : cases) {
        Files files;
        // A known count makes the text that typing starts with predictable: \"4\".
        files.settings.edit().engine.threads = vantel::engine::count::WorkerCount::of(4);
        // The edit above left the record dirty. A clean copy lets the dirty flag speak for the
        // steps alone.
        files.settings = vantel::saved::Saved<Config>(files.settings.value(), files.settings.path(), false);
        Preferences p = drawn_dock(c.parts);
        ModelsMut m = files.mut();
        std::optional<Outcome> last;
        for (const Step& st : c.steps) {
            switch (st.kind) {
                case S::Press: p.press(st.x, st.y, {}, m, 1.0f); break;
                case S::Move:
                    p.dragged(st.x, st.y, 800.0f, m, 1.0f);
                    p.pointer_moved(st.x, st.y, 1.0f);
                    break;
                // Keeps the outcome of the last release, which is empty unless the dock asks its
                // caller to do something, such as start typing.
                case S::Release: last = p.released(m); break;
            }
        }
        EXPECT_EQ(files.settings.value().general.autosave, c.autosave) << c.name;
        EXPECT_EQ(files.settings.value().general.prefs_dock == vantel::config::dock::DockSide::Right, c.side_right)
            << c.name;
        EXPECT_EQ(files.settings.dirty(), c.settings_dirty) << c.name;
        EXPECT_EQ(last, c.outcome) << c.name;
        // The release lets go of the part in each case, including those where it changed nothing.
        EXPECT_FALSE(p.held) << c.name;
    }
}

TEST(PrefsInput, TheGripDragsTheWidthWithinItsBounds) {
    using vantel::config::dock::DockSide;
    struct Case {
        DockSide side;
        float scale, press_x, to_x, window_w, width;
    } cases[] = {
        {DockSide::Left, 1.0f, 300.0f, 350.0f, 600.0f, 300.0f},    // half the window
        {DockSide::Left, 1.0f, 300.0f, 150.0f, 600.0f, 200.0f},    // the least width
        {DockSide::Left, 1.0f, 304.0f, 354.0f, 1200.0f, 350.0f},   // 4 pixels out still takes it
        {DockSide::Right, 1.0f, 300.0f, 250.0f, 1200.0f, 350.0f},  // a right dock widens leftwards
        {DockSide::Left, 2.0f, 300.0f, 400.0f, 1200.0f, 200.0f},   // 100 pixels at scale 2 are 50
    };
    for (const Case& c : cases) {
        Files files;
        Preferences p = drawn_dock({}, c.side);
        if (c.scale != 1.0f) p.dock.rect.w = 300.0f;  // 150 logical at scale 2
        ModelsMut m = files.mut();
        // Pressed at the dock's inner edge, at a height inside its rectangle.
        p.press(c.press_x, 200.0f, {}, m, c.scale);
        ASSERT_TRUE(p.dock.held) << c.press_x;
        p.dragged(c.to_x, 200.0f, c.window_w, m, c.scale);
        // The width follows the distance moved, not the pointer's position: pressed at 304 and
        // dragged to 354, a dock of 300 becomes 350 and not 354. The result is in units, so pixels
        // are divided by the scale.
        EXPECT_EQ(p.dock.width, c.width) << c.press_x << " -> " << c.to_x;
        EXPECT_FALSE(p.released(m).has_value());
        EXPECT_FALSE(p.dock.held);
    }
    Files files;
    Preferences p = drawn_dock({});
    ModelsMut m = files.mut();
    // Five pixels out is past the grip's reach; four, in the table above, still takes it.
    p.press(305.0f, 200.0f, {}, m, 1.0f);
    EXPECT_FALSE(p.dock.held);
}

TEST(PrefsInput, ReleasedSettingsAndCursors) {
    const Part step{Part::Step{kThreads, false}};
    Files files;
    files.settings.edit().engine.threads = vantel::engine::count::WorkerCount::of(4);
    Preferences p = drawn_dock(
        {{step, {100, 100, 20, 20}}, {Part{Part::Bar{Setting{SectionKind::Pointer, 1}}}, {50, 200, 200, 24}}});
    ModelsMut m = files.mut();
    p.press(105.0f, 105.0f, {}, m, 1.0f);
    // Must be asked while the part is held, since it names the setting that the release is about
    // to change.
    EXPECT_EQ(p.released_setting(), kThreads);
    EXPECT_FALSE(p.picked_setting());
    EXPECT_FALSE(p.released(m));
    // The false in the step part means down, so 4 becomes 3, and this happens on the release.
    EXPECT_EQ(files.settings.value().engine.threads.count(), 3u);

    using vantel::prefs::CursorAnswer;
    using vantel::window_helper_shim::CursorIcon;
    EXPECT_EQ(p.pointer_moved(100.0f, 210.0f, 1.0f), CursorAnswer{CursorAnswer::Show{CursorIcon::EastWestResize}});
    // Two pixels outside the dock the grip still answers, with the same cursor as the bar.
    EXPECT_EQ(p.pointer_moved(302.0f, 210.0f, 1.0f), CursorAnswer{CursorAnswer::Show{CursorIcon::EastWestResize}});
    EXPECT_EQ(p.pointer_moved(500.0f, 210.0f, 1.0f), CursorAnswer{CursorAnswer::Release{}});
    // The cursor was given back by the call before, so a further move outside has nothing to say.
    // These four calls depend on their order.
    EXPECT_EQ(p.pointer_moved(510.0f, 210.0f, 1.0f), std::nullopt);
}

TEST(PrefsInput, HintsComeFromTheRowUnderThePointer) {
    Preferences p = drawn_dock({});
    const Row autosave{Row::Setting{kAutosave}};
    const Row corner_radius{Row::Setting{Setting{SectionKind::PanelCorners, 0}}};  // no help text
    const Row contexts{Row::Contexts{}};
    const Row recent{Row::Record{vantel::prefs::page::Record::Recent}};
    // Rows are hit by their rectangles, which are normally left by a draw; here they are stacked
    // 30 apart from y = 100.
    p.drawn.rows = {{autosave, {0, 100, 282, 30}},
                    {corner_radius, {0, 130, 282, 30}},
                    {contexts, {0, 160, 282, 30}},
                    {recent, {0, 190, 282, 30}}};
    struct Case {
        float y;
        std::optional<Row> hinted;
    } cases[] = {{110, autosave}, {140, std::nullopt}, {170, std::nullopt}, {200, recent}, {400, std::nullopt}};
    // 110 and 200 fall on rows with a hint, 140 and 170 on rows without one, and 400 is below the
    // last row.
    for (const Case& c : cases) {
        p.pointer_moved(50.0f, c.y, 1.0f);
        EXPECT_EQ(p.hinted(), c.hinted) << c.y;
    }
    EXPECT_EQ(recent.help(), "Forget the recent list in the app menu.");
    EXPECT_EQ(recent.bytes(), (std::array<std::uint8_t, 2>{19, 0}));
    EXPECT_EQ(autosave.bytes(), (std::array<std::uint8_t, 2>{0, 0}));
    // While a part is held no hint shows.
    p.pointer_moved(50.0f, 110.0f, 1.0f);
    // Held is set directly, with the pointer still on the autosave row, so the held part is the
    // one reason for the hint to vanish.
    p.held = Part{Part::ResetTab{}};
    EXPECT_EQ(p.hinted(), std::nullopt);
}

TEST(PrefsInput, ReleasesThatChangeTheDockItself) {
    Files files;
    files.settings.edit().look.hidden_themes = {"Aura", "Dracula"};
    const Part unhide{Part::Unhide{std::make_shared<const std::string>("Aura")}};
    const Part fold{Part::Fold{Section::of(K::Hints)}};
    const Part engine{Part::Tab{Tab::Engine}};
    Preferences p = drawn_dock({{unhide, {10, 100, 20, 20}}, {fold, {0, 130, 282, 24}}, {engine, {0, 40, 56, 48}}});
    // Starts away from the top, or the check at the end would pass without the tab change doing
    // anything.
    p.page_scroll.value = p.page_scroll.target = 120.0f;
    ModelsMut m = files.mut();
    // A press and a release at one point. The dock handles these three parts itself, so the
    // outcome is empty each time.
    auto click = [&](float x, float y) {
        p.press(x, y, {}, m, 1.0f);
        return p.released(m);
    };
    EXPECT_FALSE(click(15, 105));
    EXPECT_EQ(files.settings.value().look.hidden_themes, (std::set<std::string>{"Dracula"}));
    EXPECT_FALSE(click(100, 140));
    EXPECT_FALSE(p.is_open(Section::of(K::Hints)));
    EXPECT_EQ(p.state().turned, (std::set<Section>{Section::of(K::Hints)}));
    EXPECT_FALSE(click(20, 60));
    EXPECT_EQ(p.tab, Tab::Engine);
    // The value itself is zero right after the release, with no draw in between to scroll it
    // there.
    EXPECT_EQ(p.page_scroll.value, 0.0f) << "another tab shows from its top";
}
