// The app-state file: its exact text, its reading rules and its seeding from the settings file.
#include <gtest/gtest.h>

#include <string>

#include "settings_folder.hpp"
#include "support/temp_dir.hpp"
#include "vantel/app/app_state.hpp"
#include "vantel/config/file.hpp"
#include "vantel_core/paths.hpp"

using vantel::app_state::AppState;
using vantel::spawn_card::Set;
using vantel::window_size::WindowSize;
using vantel_test::TempDir;
namespace notation = vantel_core::notation;
namespace fs = std::filesystem;

// Compares the whole text, so a change in field order, indentation, line ending or number format
// fails here, and then reads it back to show that nothing was lost on the way.
TEST(AppState, WrittenInFieldOrderAndReadBack) {
    AppState s;
    s.window_size = WindowSize{1280, 720};
    // The quotes in the second path check escaping: they must come out as \" in the file and as
    // plain quotes again after reading.
    s.recent = {"/songs/Night.vntl", "/songs/Day \"2\".vntl"};
    s.in_place_set = Set::Typical;
    auto text = notation::to_text(s);
    ASSERT_TRUE(text.ok());
    // Each browser host writes its look and its place in full, defaults included.
    const std::string look =
        "        browser: (\r\n"
        "            zoom: 1.0,\r\n"
        "            mode: Previews,\r\n"
        "            sort: (\r\n"
        "                key: Name,\r\n"
        "                order: Forward,\r\n"
        "            ),\r\n"
        "            tag_match: All,\r\n"
        "            collapsed: [],\r\n"
        "            pinned: {},\r\n"
        "        ),\r\n";
    // The two browser hosts share these blocks but differ in between: the floating one writes a
    // frame, the sidebar one a width and an open flag.
    const std::string spot =
        "        spot: (\r\n"
        "            scope: All,\r\n"
        "            tags: [],\r\n"
        "            query: \"\",\r\n"
        "            selected: None,\r\n"
        "            scrolled: {},\r\n"
        "        ),\r\n";
    EXPECT_EQ(*text,
              "(\r\n"
              "    window_size: Some((1280, 720)),\r\n"
              "    recent: [\r\n"
              "        \"/songs/Night.vntl\",\r\n"
              "        \"/songs/Day \\\"2\\\".vntl\",\r\n"
              "    ],\r\n"
              "    floating_browser: (\r\n" +
                  look +
                  "        frame: (\r\n"
                  "            at: None,\r\n"
                  "            size: (840.0, 584.0),\r\n"
                  "            left: 168.0,\r\n"
                  "            right: 168.0,\r\n"
                  "        ),\r\n" +
                  spot +
                  "    ),\r\n"
                  "    sidebar_browser: (\r\n" +
                  look +
                  "        width: 282.0,\r\n"
                  "        open: false,\r\n" +
                  spot +
                  "    ),\r\n"
                  "    preferences: (\r\n"
                  "        width: 282.0,\r\n"
                  "        open: false,\r\n"
                  "        tab: General,\r\n"
                  "        turned: [],\r\n"
                  "    ),\r\n"
                  "    in_place_set: Typical,\r\n"
                  ")");
    auto back = notation::from_text<AppState>(*text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, s);

    // An absent size is still written, as None, rather than left out of the text.
    AppState none;
    auto none_text = notation::to_text(none);
    ASSERT_TRUE(none_text.ok());
    EXPECT_NE(none_text->find("window_size: None,"), std::string::npos);
}

TEST(AppState, ReadingRules) {
    // Three freedoms in one text: the type name may precede the parenthesis, an unknown field such
    // as extra is skipped with its nested value, and fields not mentioned take their defaults.
    auto only_recent = notation::from_text<AppState>("AppState(recent: [\"a.vntl\", \"b.vntl\"], extra: (x: 1))");
    ASSERT_TRUE(only_recent.ok()) << only_recent.error().message;
    EXPECT_EQ(only_recent->recent, (std::vector<fs::path>{"a.vntl", "b.vntl"}));
    EXPECT_FALSE(only_recent->window_size.has_value());
    EXPECT_EQ(only_recent->in_place_set, Set::Used);

    // The preferences dock's record reads whole; the browsers' come back as the file gave them.
    auto kept = notation::from_text<AppState>("(preferences: (width: 420.0, open: true, tab: Keymap))");
    ASSERT_TRUE(kept.ok()) << kept.error().message;
    // The compact form has no spaces or line breaks, and it shows turned, which the input left
    // out, filled in with its empty default.
    auto kept_text = notation::to_compact(kept->preferences);
    ASSERT_TRUE(kept_text.ok());
    EXPECT_EQ(*kept_text, "(width:420.0,open:true,tab:Keymap,turned:[])");

    struct Bad {
        const char* text;
        const char* reason;
    };
    // These go through the strict reader, where one bad value fails the whole text. Loading from
    // disk is more lenient, as AFieldThatDoesNotReadTakesItsDefaultAlone shows. A zero in either
    // dimension is refused, not only in both.
    for (const Bad& b : {Bad{"(window_size: Some((0, 600)))", "a window size must have an area"},
                         Bad{"(window_size: Some((800, 0)))", "a window size must have an area"},
                         Bad{"(in_place_set: Favourite)", "unknown variant `Favourite`"},
                         Bad{"(recent: [], recent: [])", "duplicate field `recent`"}}) {
        auto r = notation::from_text<AppState>(b.text);
        ASSERT_FALSE(r.ok()) << b.text;
        EXPECT_NE(r.error().message.find(b.reason), std::string::npos) << r.error().message;
    }
}

TEST(AppState, PathsThatAreNotUtf8AreNotWritten) {
    AppState s;
    // The byte 0xff occurs nowhere in valid UTF-8, so this path has no faithful text form. Writing
    // must report an error instead of storing a changed path.
    s.recent = {fs::path("/songs/\xff.vntl")};
    auto text = notation::to_text(s);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().message, "path contains invalid UTF-8 characters");
}

TEST(AppState, LoadingSeedsAMissingStateFileFromTheSettingsFile) {
    TempDir t;
    const auto paths = vantel_core::paths::Paths::rooted(t.path());
    // The general and look fields belong to the settings and mean nothing to the app state; the
    // seeding has to pass over them and still pick up recent.
    t.write("vantel-config.vset", "(general: (autosave: true), recent: [\"/x/Night.vntl\"], look: (theme: \"Aura\"))");

    auto seeded = vantel::app_state::load(paths);
    EXPECT_EQ(seeded.value().recent, (std::vector<fs::path>{"/x/Night.vntl"}));
    EXPECT_TRUE(seeded.dirty()) << "a seeded state is written at the next flush";
    EXPECT_EQ(seeded.path(), paths.state_file());
    // The flush creates the state file that the second half relies on; without it the next load
    // would seed again, from the rewritten settings.
    seeded.flush();
    ASSERT_TRUE(fs::exists(paths.state_file()));

    // Once the state file exists, the settings file plays no part.
    t.write("vantel-config.vset", "(recent: [\"/y/Other.vntl\"])");
    // The settings now name Other.vntl, so getting Night.vntl back proves that the value came from
    // the state file.
    auto own = vantel::app_state::load(paths);
    EXPECT_EQ(own.value().recent, (std::vector<fs::path>{"/x/Night.vntl"}));
    EXPECT_FALSE(own.dirty());

    // A broken state file gives the defaults, clean, with no seeding.
    t.write("vantel-state.vset", "(recent: [\"/z.vntl\"]");
    auto broken = vantel::app_state::load(paths);
    EXPECT_EQ(broken.value(), AppState{});
    EXPECT_FALSE(broken.dirty());
}

// One value that does not read costs that field alone: a window size without an area leaves
// the recent projects and the rest of the file in place, and says which field it reset.
TEST(AppState, AFieldThatDoesNotReadTakesItsDefaultAlone) {
    TempDir t;
    const auto paths = vantel_core::paths::Paths::rooted(t.path());
    // Four ways to fail: no area at all, no width, a negative number where an unsigned one is
    // needed, and a single number where a pair is needed.
    for (const char* size : {"Some((0, 0))", "Some((0, 600))", "Some((800, -1))", "Some(3)"}) {
        SCOPED_TRACE(size);
        t.write("vantel-state.vset",
                std::string("(window_size: ") + size + ", recent: [\"/z.vntl\"], in_place_set: Typical)");
        auto state = vantel::app_state::load(paths);
        EXPECT_FALSE(state.value().window_size.has_value());
        EXPECT_EQ(state.value().recent, (std::vector<fs::path>{"/z.vntl"}));
        EXPECT_EQ(state.value().in_place_set, Set::Typical);
        // Resetting a field does not mark the state as changed, so the reset alone gives no reason
        // to write the file again.
        EXPECT_FALSE(state.dirty());
        ASSERT_EQ(state.told().size(), 1u);
        // Only the line number of the position is pinned, since the column and the reason differ
        // between the four texts.
        EXPECT_TRUE(
            state.told().front().starts_with("In " + paths.state_file().string() + ", window_size does not read (1:"))
            << state.told().front();
        EXPECT_TRUE(state.told().front().ends_with("; using defaults for that field and keeping the others"))
            << state.told().front();
    }
}

// A kept size is brought into the display's usable area and up to the smallest usable window.
TEST(WindowSize, AKeptSizeIsFittedToTheDisplay) {
    using vantel::window_size::fit;
    // Each dimension is fitted by itself: 300 x 4294967295 on this display becomes 640 x 1080, the
    // width raised to the minimum and the height cut to the display. The value 4294967295 is the
    // largest 32-bit unsigned number; handled as signed it would turn into -1 and end at the
    // minimum instead of the maximum.
    const std::optional<WindowSize> full_hd = WindowSize{1920, 1080};
    struct Case {
        WindowSize kept;
        std::optional<WindowSize> usable;
        WindowSize opened;
    };
    for (const Case& c : {
             Case{{1280, 720}, full_hd, {1280, 720}},
             Case{{100000, 100000}, full_hd, {1920, 1080}},
             Case{{1, 1}, full_hd, {640, 400}},
             Case{{4294967295u, 700}, full_hd, {1920, 700}},
             Case{{300, 4294967295u}, full_hd, {640, 1080}},
             // A display that does not tell its area: the largest drawable every driver takes.
             Case{{100000, 1}, std::nullopt, {8192, 400}},
             // A display smaller than the smallest window: the display's size.
             Case{{1, 5000}, WindowSize{320, 240}, {320, 240}},
         }) {
        EXPECT_EQ(fit(c.kept, c.usable), c.opened) << c.kept.width << " x " << c.kept.height;
    }
}

TEST(AppState, NoFilesGiveTheCleanDefault) {
    TempDir t;
    const auto paths = vantel_core::paths::Paths::rooted(t.path());
    auto s = vantel::app_state::load(paths);
    EXPECT_EQ(s.value(), AppState{});
    EXPECT_FALSE(s.dirty());

    // A settings file that is no app state (its recent list is not a list) seeds nothing.
    t.write("vantel-config.vset", "(recent: 3)");
    auto unseeded = vantel::app_state::load(paths);
    EXPECT_EQ(unseeded.value(), AppState{});
    EXPECT_FALSE(unseeded.dirty());
}

// Adds nothing to the fixture; it exists because TEST_F takes the suite's name from the class.
class SettingsAndState : public vantel::test_support::SettingsFolder {};

TEST_F(SettingsAndState, ASettingsFileThatDoesNotReadIsToldOnceAsWhatItIs) {
    const auto paths = vantel_core::paths::Paths::rooted(dir);
    const fs::path config = paths.config_file();
    struct Case {
        const char* text;
        std::string line;  // the one line, up to its end
    };
    // The first two texts count as empty, one having no bytes and the other only white space. The
    // third lacks its closing parenthesis, so its expected line stops after the line number and
    // leaves the parser's wording open.
    const Case cases[] = {
        {"", "can't read " + config.string() + ": it is empty; using defaults"},
        {" \r\n\t", "can't read " + config.string() + ": it is empty; using defaults"},
        {"(general: (autosave: false)", "can't read " + config.string() + ": 1:"},
    };
    for (const Case& c : cases) {
        put(config, c.text);
        std::string log = logged([&] {
            // Both loads must run inside the capture. No state file is put in the folder, so the
            // second load turns to the same settings file and would repeat the complaint if it
            // reported one.
            auto settings = vantel::config::load_settings(config);
            // The app state, seeded from the same file, says nothing more about it.
            auto state = vantel::app_state::load(paths);
            EXPECT_EQ(state.value(), AppState{});
        });
        // One newline means one logged line for the two loads together.
        EXPECT_EQ(count(log, "\n"), 1) << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        // The complaint must speak of the settings file, so neither a project nor the internal
        // type name may appear in it.
        EXPECT_EQ(log.find("deserialize project"), std::string::npos) << log;
        EXPECT_EQ(log.find("AppState"), std::string::npos) << log;
    }
}
