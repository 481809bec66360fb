// The settings record: its exact text, what small texts read as, and the older flat layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "settings_folder.hpp"
#include "vantel/config/config.hpp"
#include "vantel/config/file.hpp"
#include "vantel/config/legacy.hpp"
#include "vantel/graphics/outline.hpp"

namespace {

namespace fs = std::filesystem;
using vantel::config::Config;
using vantel_core::notation::from_text;
using vantel_core::notation::to_text;

// Opened as binary so that the `\r\n` line ends arrive unchanged on every platform. A file that
// cannot be opened gives an empty string.
std::string default_fixture() {
    std::ifstream in(fs::path(VANTEL_SOURCE_DIR) / "tests/vantel/fixtures/default-config.vset", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A changed default, key order or number format breaks the byte comparison, so such a change needs
// the fixture updated with it.
TEST(SettingsText, TheDefaultRecordWritesTheFixtureByteForByteAndReadsItBack) {
    const std::string fixture = default_fixture();
    // Reports a missing fixture as such, before the comparison below would show it as a confusing
    // difference.
    ASSERT_FALSE(fixture.empty());
    auto text = to_text(Config{});
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, fixture);
    auto back = from_text<Config>(fixture);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, Config{});
}

// What a small text reads as: a check of the record, or words its error must hold.
struct Case {
    std::string text;
    std::function<void(const Config&)> check;  // none: the read fails
    std::string error;
};

// An accepted text goes through two checks: its own, and a round trip through the writer.
TEST(SettingsText, SmallTextsReadAsTheirKeysSay) {
    using vantel::engine::sync::SyncMode;
    // The rows fix these rules: missing keys take defaults; unknown keys are skipped, but their
    // values must still be well formed; a doubled key is an error; a record name may be left out
    // but not be wrong. Numbers and names outside a field's range are refused, not adjusted.
    // `WorkAhead` and `Adaptive` are accepted names that read as `Calm` and `Anxious`.
    const Case cases[] = {
        {"()", [](const Config& c) { EXPECT_EQ(c, Config{}); }, ""},
        {"(future: (x: 1))", [](const Config& c) { EXPECT_EQ(c, Config{}); }, ""},
        {"(future: (x: ]))", nullptr, "1:"},
        {"(general: (autosave: false, autosave: true))", nullptr, "duplicate field `autosave`"},
        {"(general: (autosave: false))",
         [](const Config& c) {
             // Comparing with a whole record that differs in one field also proves that the rest
             // kept their defaults.
             Config want;
             want.general.autosave = false;
             EXPECT_EQ(c, want);
         },
         ""},
        {"Config(general: General(autosave: false))", [](const Config& c) { EXPECT_FALSE(c.general.autosave); }, ""},
        {"(general: Pointer(autosave: false))", nullptr, "expected struct General, found the record name `Pointer`"},
        {"Settings(general: ())", nullptr, "expected struct Config, found the record name `Settings`"},
        {"(pointer: (knob_sensitivity: 1))",
         [](const Config& c) {
             EXPECT_EQ(c.pointer.knob_sensitivity, 1.0f);
             // A whole number is accepted for a float field, but is written back with its decimal:
             // `1` becomes `1.0`.
             EXPECT_NE(to_text(c)->find("knob_sensitivity: 1.0,"), std::string::npos);
         },
         ""},
        {"(pointer: (knob_sensitivity: 3, spinner_sensitivity: 2.5))",
         [](const Config& c) {
             EXPECT_EQ(c.pointer.knob_sensitivity, 3.0f);  // nothing is clamped to a row's range
             EXPECT_EQ(c.pointer.spinner_sensitivity, 2.5f);
         },
         ""},
        {"(engine: (threads: 16))", [](const Config& c) { EXPECT_EQ(c.engine.threads.count(), 16u); }, ""},
        {"(engine: (threads: 0))", nullptr, "DSP worker count must be in 1..=16"},
        {"(engine: (threads: 17))", nullptr, "DSP worker count must be in 1..=16"},
        {"(engine: (threads: 300))", nullptr, "the number 300 is too large for its field"},
        {"(engine: (sync: WorkAhead))", [](const Config& c) { EXPECT_EQ(c.engine.sync, SyncMode::Calm); }, ""},
        {"(engine: (sync: Adaptive))", [](const Config& c) { EXPECT_EQ(c.engine.sync, SyncMode::Anxious); }, ""},
        {"(engine: (sync: Eager))", nullptr, "unknown variant `Eager`"},
        {"(engine: (buffer_frames: 1000))", nullptr, "1000 is not an offered buffer size"},
        {"(engine: (buffer_frames: 4096, max_sample_mb: 5))",
         [](const Config& c) {
             // Buffer sizes come from a fixed list, so 4096 reads and 1000 is refused, while the
             // megabytes take a plain number such as 5.
             EXPECT_EQ(c.engine.buffer_frames, vantel::engine::BufferFrames::N4096);
             EXPECT_EQ(c.engine.max_sample_mb, 5u);
         },
         ""},
        {"(look: (atten_badge: 16))", [](const Config& c) { EXPECT_EQ(c.look.atten_badge.points(), 16); }, ""},
        {"(look: (atten_badge: 17))", nullptr, "a badge's value is 11 to 16 pt, not 17"},
        {"(look: (atten_badge: 10))", nullptr, "a badge's value is 11 to 16 pt, not 10"},
        {"(look: (selector_scale: (fade: 0)))", nullptr, "nonzero"},
        {"(look: (selector_scale: (fade: 200, clear: 40)))",
         [](const Config& c) {
             EXPECT_EQ(c.look.selector_scale.fade.value, 200);
             EXPECT_EQ(c.look.selector_scale.clear, 40);
         },
         ""},
        {"(look: (hidden_themes: [\"Zeta\", \"Aura\", \"Zeta\"]))",
         [](const Config& c) {
             // The list is held as a set: three entries with `Zeta` twice become two, in sorted
             // order, and are written back that way.
             EXPECT_EQ(c.look.hidden_themes, (std::set<std::string>{"Aura", "Zeta"}));
             EXPECT_NE(
                 to_text(c)->find("hidden_themes: [\r\n            \"Aura\",\r\n            \"Zeta\",\r\n        ],"),
                 std::string::npos);
         },
         ""},
        {"(look: (stem_darkening: (display: (extra_light: (start_px: 1, full_px: 2, max_px: 3), light: (start_px: 1, "
         "full_px: 2, max_px: 3), regular: (start_px: 1, full_px: 2, max_px: 3), medium: (start_px: 1, full_px: 2, "
         "max_px: 3)))))",
         [](const Config& c) {
             // `display` is given whole, so `mono` keeps its default. Inside one family the four
             // weights have no defaults: the next row leaves out `medium` and is refused.
             EXPECT_EQ(c.look.stem_darkening.mono, vantel::fonts::kDefaultMono);
             EXPECT_EQ(c.look.stem_darkening.display.medium, (vantel::fonts::EmboldenProfile{1.0f, 2.0f, 3.0f}));
         },
         ""},
        {"(look: (stem_darkening: (mono: (extra_light: (start_px: 1, full_px: 2, max_px: 3), light: (start_px: 1, "
         "full_px: 2, max_px: 3), regular: (start_px: 1, full_px: 2, max_px: 3)))))",
         nullptr, "missing field `medium`"},
        {"(look: (corners: (radius: 30.0)))",
         [](const Config& c) {
             // Within the corners a single key is enough, and the smoothing keeps its 0.85.
             EXPECT_EQ(c.look.corners.radius, 30.0f);
             EXPECT_EQ(c.look.corners.smoothing, 0.85f);
         },
         ""},
        {"(look: (dither: Noise))", nullptr, "unknown variant `Noise`"},
        {"(canvas: (grid: lines))", nullptr, "unknown variant `lines`"},
        {"(tracker: (page_step: 70000))", nullptr, "too large"},
        {"(tracker: (edit_step: 256))", nullptr, "too large"},
        {"(tracker: (octave: 9, page_step: 0))",
         [](const Config& c) {
             // Zero is a legal page step. The rows above show the upper side: 70000 and 256 do not
             // fit their fields.
             EXPECT_EQ(c.tracker.octave, 9);
             EXPECT_EQ(c.tracker.page_step, 0);
         },
         ""},
        {"(spawning: ())", [](const Config& c) { EXPECT_EQ(c.spawning, vantel::config::Spawning{}); }, ""},
        {"(spawning: (floating: (drag: Stay, double_click: Stay, enter: Stay)))",
         [](const Config& c) {
             using namespace vantel::config::browser;
             // The three keys of a browser's record must be given together; the row with `drag`
             // alone is refused for its missing `double_click`.
             EXPECT_EQ(c.spawning.floating,
                       (vantel::config::BrowserSpawns{OnDrag::Stay, OnPlace::Stay, OnPlace::Stay}));
             // The other browser keeps its own default, which differs from the floating one's.
             EXPECT_EQ(c.spawning.sidebar,
                       (vantel::config::BrowserSpawns{OnDrag::StepAside, OnPlace::Stay, OnPlace::Stay}));
         },
         ""},
        {"(spawning: (floating: (drag: Stay)))", nullptr, "missing field `double_click`"},
        {"(spawning: (previews: (labels: false), colour: 3))",
         [](const Config& c) {
             // The unknown `colour` is skipped inside a section just as it is at the top level.
             EXPECT_FALSE(c.spawning.previews.labels);
             EXPECT_EQ(c.spawning.previews.spacing, 0.0f);
         },
         ""},
        {"(debug: true)", nullptr, "1:"},
        {"() ()", nullptr, "1:"},
    };
    for (const Case& c : cases) {
        auto read = from_text<Config>(c.text);
        // An empty `std::function` tests false, which is how a row with `nullptr` selects the
        // failure branch.
        if (c.check) {
            ASSERT_TRUE(read.ok()) << c.text << ": " << read.error().message;
            c.check(*read);
            // Keys read in any order are written back whole, in their order, and read the same.
            auto again = from_text<Config>(*to_text(*read));
            ASSERT_TRUE(again.ok()) << c.text;
            EXPECT_EQ(*again, *read) << c.text;
        } else {
            ASSERT_FALSE(read.ok()) << c.text;
            // Finding an empty string always succeeds, so a failing row needs a non-empty `error`
            // to check its message.
            EXPECT_NE(read.error().message.find(c.error), std::string::npos) << c.text << ": " << read.error().message;
        }
    }
}

// The single radius is applied to the four corners, 12 points by default, and the smoothing
// chooses the profile.
TEST(SettingsText, TheCornersGiveThePanelOutline) {
    const auto o = vantel::config::PanelCorners{}.outline();
    EXPECT_EQ(o.radii, (std::array<float, 4>{12.0f, 12.0f, 12.0f, 12.0f}));
    EXPECT_EQ(o.profile, vantel::graphics::outline::Profile::make(0.85f));
    // A smoothing of 3 gives the same profile as 1. Reading a settings file does not clamp
    // numbers, so an excessive value can get this far.
    EXPECT_EQ((vantel::config::PanelCorners{4.0f, 3.0f}.outline().profile),
              vantel::graphics::outline::Profile::make(1.0f));
}

// A size at or above the start gets nothing, a size at or below the full mark gets the maximum,
// and the amount grows linearly between them as the text gets smaller.
TEST(Embolden, AProfileRampsInFromStartToFullAndTheWeightPicksIt) {
    using vantel::fonts::EmboldenConfig;
    using vantel::fonts::EmboldenProfile;
    const EmboldenConfig d;
    // `for_weight` gives a reference into `d`, so `d` must live as long as `regular` is used.
    const EmboldenProfile& regular = d.for_family("Inter Display").for_weight(400);
    EXPECT_EQ(regular, (EmboldenProfile{16.0f, 9.0f, 0.22f}));
    // Halfway down the ramp: (16 - 12.5) / (16 - 9) is 0.5, and half of 0.22 is 0.11. It is
    // compared with a tolerance because the division may round.
    EXPECT_NEAR(regular.amount(12.5f), 0.11f, 1e-6f);
    EXPECT_EQ(regular.amount(16.0f), 0.0f);
    EXPECT_EQ(regular.amount(9.0f), 0.22f);
    EXPECT_EQ(regular.amount(4.0f), 0.22f);
    // Compares addresses, not values: two weights may hold equal numbers, and the test must show
    // which entry was picked.
    EXPECT_EQ(&d.for_family("Iosevka").for_weight(600), &d.mono.regular);
    EXPECT_EQ(&d.for_family("Iosevka").for_weight(200), &d.mono.extra_light);
    // With start and full equal there is no ramp, and its width of 0 must not be divided by. Below
    // 10 the full amount applies, and at 10 itself none.
    EXPECT_EQ((EmboldenProfile{10.0f, 10.0f, 0.3f}.amount(9.0f)), 0.3f);
    EXPECT_EQ((EmboldenProfile{10.0f, 10.0f, 0.3f}.amount(10.0f)), 0.0f);
    EXPECT_EQ((EmboldenProfile{9.0f, 16.0f, 0.2f}.amount(20.0f)), 0.2f);  // an inverted ramp
    // A negative maximum gives 0, so text is never thinned.
    EXPECT_EQ((EmboldenProfile{16.0f, 9.0f, -1.0f}.amount(4.0f)), 0.0f);
}

class SettingsFile : public vantel::test_support::SettingsFolder {
protected:
    void SetUp() override {
        // The base's setup has to run first, because the next two lines use the `dir` and `file`
        // it provides.
        SettingsFolder::SetUp();
        dir_ = dir;
        file_ = file("vantel-config.vset");
    }
    fs::path dir_, file_;
};

// Follows one older file through its life: loading converts it in memory, flushing writes the new
// layout, and the second load finds nothing left to convert.
TEST_F(SettingsFile, AnOlderFileIsConvertedDirtyAndWrittenBackInTheCurrentLayout) {
    put(file_, "(threads: 4)");
    std::string log;
    // An optional, because the value is made inside the lambda whose log output is captured but is
    // needed after it.
    std::optional<vantel::saved::Saved<Config>> s;
    log = logged([&] { s = vantel::config::load_settings(file_); });
    EXPECT_EQ(log, "");
    // The conversion marks the value as changed although nobody edited it; otherwise `flush` would
    // have no reason to replace the older text.
    EXPECT_TRUE(s->dirty());
    // 4 is also the default thread count, so the converted record equals a fresh one and the
    // written file can be compared with the fixture.
    EXPECT_EQ(s->value(), Config{});
    EXPECT_EQ(slurp(file_), "(threads: 4)") << "untouched until the write-back";
    s->flush();
    EXPECT_EQ(slurp(file_), default_fixture());
    auto again = vantel::config::load_settings(file_);
    EXPECT_FALSE(again.dirty());
    EXPECT_EQ(again.value(), Config{});
}

// The rows carry `threads` because that key is what marks a file as the older layout.
TEST_F(SettingsFile, OlderKeysConvertByTheTable) {
    struct Older {
        std::string text;
        std::function<void(const Config&)> check;
    };
    // Older megabytes were fractional and optional, so they are brought into the whole-number
    // field: 99.5 rounds to 100, -3 becomes 0, 1e12 stops at 4294967295, and NaN becomes 0.
    const Older cases[] = {
        {"(threads: 2, max_sample_mb: Some(99.5))",
         [](const Config& c) {
             EXPECT_EQ(c.engine.threads.count(), 2u);
             EXPECT_EQ(c.engine.max_sample_mb, 100u);
         }},
        {"(threads: 4, max_sample_mb: Some(-3.0))", [](const Config& c) { EXPECT_EQ(c.engine.max_sample_mb, 0u); }},
        {"(threads: 4, max_sample_mb: Some(1e12))",
         [](const Config& c) { EXPECT_EQ(c.engine.max_sample_mb, 4294967295u); }},
        {"(threads: 4, max_sample_mb: Some(NaN))", [](const Config& c) { EXPECT_EQ(c.engine.max_sample_mb, 0u); }},
        {"(threads: 4, grid: (spotlight_screen_radius: None))",
         [](const Config& c) {
             // In the older layout a radius of `None` meant no spotlight. Now a separate switch is
             // off and the radius falls back to 560, ready for when it is turned on.
             EXPECT_FALSE(c.canvas.spotlight);
             EXPECT_EQ(c.canvas.spotlight_radius, 560.0f);
         }},
        {"(threads: 4, grid: (spotlight_screen_radius: Some(300.0), shape: None, collision: Displace))",
         [](const Config& c) {
             EXPECT_TRUE(c.canvas.spotlight);
             EXPECT_EQ(c.canvas.spotlight_radius, 300.0f);
             EXPECT_EQ(c.canvas.grid, vantel::config::GridShape::None);
             EXPECT_EQ(c.canvas.collision, vantel::config::placement::CollisionPolicy::Displace);
         }},
        {"(threads: 4, font_embolden: Some((mono: (light: Some((start_px: 20.0, full_px: 9.0, max_px: 0.25))))))",
         [](const Config& c) {
             // One weight may be given alone here, and the others keep their defaults, whereas the
             // current layout demands the whole family.
             vantel::fonts::EmboldenConfig want;
             want.mono.light = {20.0f, 9.0f, 0.25f};
             EXPECT_EQ(c.look.stem_darkening, want);
         }},
        {"(threads: 4, sidebar_browser: (side: Right, width: 300.0), theme: Some(\"Nord\"), hidden_themes: [\"B\", "
         "\"A\"], debug: Some(true), lod_divisor: Some(4.0), tracker_page_step: Some(8), hints_delay_ms: Some(900), "
         "autosave: false, sync: Adaptive, buffer_frames: 256, spawn_card: (scale: 0.5))",
         [](const Config& c) {
             // The flat keys scatter over several sections, some under new names: the debug flag
             // becomes `debug.stats` and `lod_divisor` becomes `debug.lod_waveforms`.
             EXPECT_EQ(c.spawning.browser_dock, vantel::config::dock::DockSide::Right);
             EXPECT_EQ(c.look.theme, "Nord");
             EXPECT_EQ(c.look.hidden_themes, (std::set<std::string>{"A", "B"}));
             EXPECT_TRUE(c.debug.stats);
             EXPECT_EQ(c.debug.lod_waveforms, 4.0f);
             EXPECT_EQ(c.tracker.page_step, 8);
             EXPECT_EQ(c.general.hint_delay_ms, 900u);
             EXPECT_FALSE(c.general.autosave);
             EXPECT_EQ(c.engine.sync, vantel::engine::sync::SyncMode::Anxious);
             EXPECT_EQ(c.engine.buffer_frames, vantel::engine::BufferFrames::N256);
             EXPECT_EQ(c.spawning.in_place.scale, 0.5f);
         }},
    };
    for (const Older& o : cases) {
        put(file_, o.text);
        auto s = vantel::config::load_settings(file_);
        EXPECT_TRUE(s.dirty()) << o.text;
        o.check(s.value());
    }
}

// `threads` alone does not make a file older when sections stand beside it. The file is read as
// current, the stray 2 is skipped as an unknown key, and the 8 in `engine` counts. Converting it
// instead would have lost the sections.
TEST_F(SettingsFile, AStrayThreadsBesideCurrentSectionsLosesNoSection) {
    put(file_, "(threads: 2, general: (autosave: false), engine: (threads: 8))");
    auto s = vantel::config::load_settings(file_);
    EXPECT_FALSE(s.dirty());
    EXPECT_FALSE(s.value().general.autosave);
    EXPECT_EQ(s.value().engine.threads.count(), 8u);
}

// Three ways to fail: a value out of range, a doubled key and an unknown name. A flat file gets no
// key-by-key rescue, so even the valid `threads: 4` of the last text is not kept.
TEST_F(SettingsFile, AnOlderFileThatDoesNotReadGivesDefaultsWithAWarningAndIsKept) {
    for (std::string bad : {"(threads: 17)", "(threads: 4, threads: 4)", "(threads: 4, sync: Eager)"}) {
        put(file_, bad);
        std::optional<vantel::saved::Saved<Config>> s;
        std::string log = logged([&] { s = vantel::config::load_settings(file_); });
        EXPECT_EQ(s->value(), Config{}) << bad;
        // Unlike a successful conversion this leaves the value unchanged, so a load and a flush
        // alone do not replace the user's text with defaults.
        EXPECT_FALSE(s->dirty()) << bad;
        EXPECT_NE(log.find("settings file " + file_.string() + " is in the older layout but does not read: "),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("; using defaults"), std::string::npos) << log;
        // A real edit is needed to make the flush write. The unreadable text is then kept under a
        // second name beside the settings file.
        s->edit().general.autosave = false;
        logged([&] { s->flush(); });
        EXPECT_EQ(slurp(dir_ / "vantel-config.vset.unreadable"), bad);
        // Removed so that the next pass finds the copy made by its own flush, not a leftover.
        fs::remove(dir_ / "vantel-config.vset.unreadable");
    }
}

// The rescue works key by key as long as the file is still one well-formed record: a bad value
// costs that one field.
TEST_F(SettingsFile, AKeyWhoseValueDoesNotReadTakesItsDefaultAndTheOtherKeysAreKept) {
    struct Bad {
        std::string text;
        std::string field;  // as the line names it
        std::string why;    // words of the reader's sentence
    };
    // The rows share two good keys, `autosave` and `max_sample_mb`, placed around the bad one, so
    // that keys before and after it are shown to survive. The field is named by its full path,
    // down to `look.selector_scale.fade`.
    const Bad cases[] = {
        {"(general: (autosave: false), engine: (threads: 0, max_sample_mb: 64))", "engine.threads",
         "DSP worker count must be in 1..=16"},
        {"(general: (autosave: false), engine: (buffer_frames: 7, max_sample_mb: 64))", "engine.buffer_frames",
         "7 is not an offered buffer size"},
        {"(general: (autosave: false), engine: (sync: Eager, max_sample_mb: 64))", "engine.sync",
         "unknown variant `Eager`"},
        {"(general: (autosave: false), engine: (max_sample_mb: 64, threads: \"four\"))", "engine.threads", "1:"},
        {"(general: (autosave: false), engine: (max_sample_mb: 64), look: (selector_scale: (fade: 0)))",
         "look.selector_scale.fade", "nonzero"},
        // A list that does not read is refused whole, not item by item.
        {"(general: (autosave: false), engine: (max_sample_mb: 64), look: (hidden_themes: [\"A\", 3]))",
         "look.hidden_themes", "1:"},
    };
    for (const Bad& b : cases) {
        put(file_, b.text);
        std::optional<vantel::saved::Saved<Config>> s;
        const std::string log = logged([&] { s = vantel::config::load_settings(file_); });
        // One newline means one log line: one bad key must give exactly one message.
        EXPECT_EQ(count(log, "\n"), 1) << b.text << "\n" << log;
        EXPECT_NE(log.find("In " + file_.string() + ", " + b.field + " does not read ("), std::string::npos)
            << b.text << "\n"
            << log;
        EXPECT_NE(log.find(b.why), std::string::npos) << b.text << "\n" << log;
        EXPECT_NE(log.find("using defaults for that field and keeping the others"), std::string::npos) << log;
        Config want;
        want.general.autosave = false;
        want.engine.max_sample_mb = 64;
        EXPECT_EQ(s->value(), want) << b.text;
        // The repaired record is not marked as changed, so loading does not by itself overwrite
        // the bad value in the file.
        EXPECT_FALSE(s->dirty()) << b.text;
    }

    // Two bad keys are each told; the good key between them stays.
    put(file_, "(engine: (threads: 17, max_sample_mb: 64, buffer_frames: 1000))");
    std::optional<vantel::saved::Saved<Config>> s;
    const std::string log = logged([&] { s = vantel::config::load_settings(file_); });
    EXPECT_EQ(count(log, " does not read ("), 2) << log;
    // The position is line and column, counted from 1 in the whole file: the `1` of 17 is the 20th
    // character.
    EXPECT_NE(log.find("engine.threads does not read (1:20: DSP worker count"), std::string::npos) << log;
    // Column 58 is where `1000` begins, so the position still refers to the original text after
    // the first bad key was dealt with.
    EXPECT_NE(log.find("engine.buffer_frames does not read (1:58: 1000 is not"), std::string::npos) << log;
    EXPECT_EQ(s->value().engine.max_sample_mb, 64u);
    // 4 is the default, taken in place of the refused 17.
    EXPECT_EQ(s->value().engine.threads.count(), 4u);
}

TEST_F(SettingsFile, TextThatIsNoLongerOneRecordStillGivesTheWholeDefaults) {
    // Broken notation, a doubled key, a wrong record name or a section that is not a record:
    // nothing after the fault can be trusted, so no key of the file is kept.
    for (std::string broken :
         {"(general: (autosave: false), engine: (threads: 0x))", "(general: (autosave: false), engine: (threads: ]))",
          "(general: (autosave: false, autosave: false))", "(general: (autosave: false), engine: Look())",
          "(general: (autosave: false), engine: 4)", "(general: (autosave: false)) ()"}) {
        put(file_, broken);
        std::optional<vantel::saved::Saved<Config>> s;
        const std::string log = logged([&] { s = vantel::config::load_settings(file_); });
        EXPECT_EQ(s->value(), Config{}) << broken;
        // No field may be blamed, because the fault is not a single value. `0x` is no valid number
        // at all, unlike the quoted `"four"` in the test above, which is well formed but of the
        // wrong kind.
        EXPECT_EQ(count(log, " does not read ("), 0) << broken << "\n" << log;
        EXPECT_EQ(count(log, "\n"), 1) << broken << "\n" << log;
    }
}

// Goes through the cases at the edge of the layout choice: an empty record, flat keys without
// `threads`, an unclosed record and no file at all.
TEST_F(SettingsFile, CurrentAndBrokenFilesFollowTheCurrentReader) {
    // A current file with every section missing is never taken for the older layout.
    put(file_, "()");
    auto empty = vantel::config::load_settings(file_);
    EXPECT_FALSE(empty.dirty());
    EXPECT_EQ(empty.value(), Config{});

    // An older-looking file without `threads` is not in the older layout: its keys are skipped.
    put(file_, "(theme: Some(\"Nord\"))");
    // The theme is lost without a warning, since to the current reader `theme` at the top level is
    // just another unknown key.
    std::string log = logged([&] { EXPECT_EQ(vantel::config::load_settings(file_).value(), Config{}); });
    EXPECT_EQ(log, "");

    // Text that reads as neither layout: one line from the current reader, and the defaults.
    put(file_, "(general: (autosave: false)");
    // The closing parenthesis of the outer record is missing, so the `autosave` inside it is not
    // kept either.
    log = logged([&] { EXPECT_EQ(vantel::config::load_settings(file_).value(), Config{}); });
    EXPECT_NE(log.find("can't read " + file_.string() + ": 1:"), std::string::npos) << log;
    EXPECT_NE(log.find("; using defaults"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

    // No file: the defaults, silently, and nothing written until a change.
    fs::remove(file_);
    // The value from a missing file is not marked as changed, so the flush has nothing to write
    // and must not create the file.
    log = logged([&] {
        auto none = vantel::config::load_settings(file_);
        none.flush();
    });
    EXPECT_EQ(log, "");
    EXPECT_FALSE(fs::exists(file_));
}

}  // namespace
