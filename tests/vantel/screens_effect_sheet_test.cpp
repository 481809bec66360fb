// The effect sheet: its sections and balanced columns for each format, the filter and format
// keys, the chips, the scroll and the fade; and in the window handler, opened from a selected
// tracker and fed keys, presses and the wheel.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "fonts_rig.hpp"
#include "patch_fixture.hpp"
#include "prefs_surface.hpp"
#include "support/fonts.hpp"
#include "vantel/screens/effect_sheet.hpp"

namespace {

using vantel::screens::effect_sheet::EffectSheet;
using vantel::screens::effect_sheet::sections;
using vantel_dsp::formats::types::TrackerFormat;
using K = vantel::input::KeyCode;
namespace catalog = vantel::effect_help::catalog;

constexpr vantel::keymap::chord::Mods none{};
// The sections test walks the formats in this order, which differs from the order Tab steps
// through (XM, S3M, MOD, IT).
constexpr std::array<TrackerFormat, 4> kFormats{TrackerFormat::MOD, TrackerFormat::S3M, TrackerFormat::XM,
                                                TrackerFormat::IT};

// Builds an unfiltered sheet with the shared test fonts. Later calls in these tests pass the same
// 1.0f, so the pixel numbers they check hold for that value.
EffectSheet sheet_of(TrackerFormat format, float width = 1200.0f, float height = 800.0f) {
    return EffectSheet(width, height, vantel::test::shared_fonts(), 1.0f, format);
}

// Sends one key press per byte, always with KeyA as the code, so the tests rely on the filter
// reading the character and not the key. That limits the text to ASCII, as a longer UTF-8
// character would arrive in pieces. The filter has to be open first, through begin_filter.
void type(EffectSheet& sheet, std::string_view text) {
    for (const char c : text)
        sheet.filter_key(K::KeyA, static_cast<char32_t>(c), none, vantel::test::shared_fonts(), 1.0f);
}

// Adds up rows across groups, because the number of groups says little about the number of
// commands: a titled group can hold many rows, a loose one holds a single row.
std::size_t rows_of(const EffectSheet& sheet) {
    std::size_t n = 0;
    for (const auto& g : sheet.groups()) n += g.rows.size();
    return n;
}

// Asks for the title flag as well as the section name, since a filtered sheet may also hold groups
// that show no title.
bool titled(const EffectSheet& sheet, std::string_view title) {
    return std::any_of(sheet.groups().begin(), sheet.groups().end(),
                       [&](const auto& g) { return g.title && g.section == title; });
}

}  // namespace

TEST(EffectSheet, ColumnsFollowTheWidthAndTheGroupsFillThem) {
    struct Case {
        float width;
        unsigned columns;
    };
    // The last two widths both expect four columns, so extra width beyond that goes into wider
    // columns and not into more of them.
    for (const Case c : {Case{1200.0f, 3}, Case{400.0f, 1}, Case{1500.0f, 4}, Case{4000.0f, 4}}) {
        const EffectSheet sheet = sheet_of(TrackerFormat::IT, c.width);
        EXPECT_EQ(sheet.columns(), c.columns) << c.width;
        // The formula takes 40 for the two side margins and 30 for each gap between columns, then
        // shares out the rest. At 1500 with four columns that is (1500 - 40 - 90) / 4 = 342.5.
        EXPECT_NEAR(sheet.column_width(), (c.width - 40.0f - 30.0f * float(c.columns - 1)) / float(c.columns), 1e-3f);
        // The balanced limit fills every column, and no group stands beside the last one.
        std::set<float> xs;
        // The set compares floats exactly, so groups of one column must get the very same x; a
        // rounding difference between them would count as an extra column.
        for (const auto& g : sheet.groups()) xs.insert(g.x);
        EXPECT_EQ(xs.size(), c.columns) << c.width;
        // The rightmost left edge may not pass the place of the last column. At 1200 that place is
        // 1200 - 20 - 366.67 = 813.33, with the small term absorbing rounding.
        EXPECT_LT(*xs.rbegin(), c.width - 20.0f - sheet.column_width() + 1e-3f);
        // Within a column, groups follow one another without overlapping.
        for (std::size_t i = 1; i < sheet.groups().size(); ++i) {
            // Comparing neighbours is enough as long as the groups are listed column by column
            // from the top down. Where x differs, the pair straddles a column break and has
            // nothing to compare.
            const auto& a = sheet.groups()[i - 1];
            const auto& b = sheet.groups()[i];
            if (a.x == b.x) {
                // The gap belongs to the lower group: it is the space above b, counted from the
                // bottom of a.
                EXPECT_GE(b.y + 1e-3f, a.y + a.height + b.gap) << c.width << " group " << i;
            }
        }
    }
    // Repeats the first case with its result written out: 1200 less 40 of margins and 60 of gaps
    // leaves 1100 for three columns.
    EXPECT_NEAR(sheet_of(TrackerFormat::IT, 1200.0f).column_width(), 1100.0f / 3.0f, 1e-3f);
}

TEST(EffectSheet, EverySpelledCommandLandsInOneSectionAndMODHasNoVolumeColumn) {
    for (const TrackerFormat f : kFormats) {
        const auto all = sections(f);
        // Two tallies run side by side. A command listed in two sections raises n twice but enters
        // seen once, so both can equal the catalogue's count only if no command is repeated. The
        // set tells commands apart by address, not by content.
        std::size_t n = 0;
        std::set<const catalog::Command*> seen;
        for (const auto& s : all) {
            EXPECT_FALSE(s.commands.empty());
            for (const auto* c : s.commands) seen.insert(c);
            n += s.commands.size();
        }
        const auto spelled = catalog::for_format(f);
        EXPECT_EQ(n, spelled.count);
        EXPECT_EQ(seen.size(), spelled.count);
        // The volume column is checked twice, in the bare section list and then in the laid-out
        // sheet, so a section lost during layout would show up as well.
        const bool volume =
            std::any_of(all.begin(), all.end(), [](const auto& s) { return s.title == "Volume column"; });
        EXPECT_EQ(volume, f != TrackerFormat::MOD);
        EXPECT_EQ(titled(sheet_of(f), "Volume column"), f != TrackerFormat::MOD);
        // With no filter open, each spelled command has its own row in the sheet.
        EXPECT_EQ(rows_of(sheet_of(f)), spelled.count);
    }
}

TEST(EffectSheet, AOneLetterCommandReadsAsThreeCharactersWithItsMarksUnderTheirDigits) {
    const EffectSheet sheet = sheet_of(TrackerFormat::MOD);
    const catalog::Command* vibrato = catalog::find(catalog::Key{catalog::Key::Effect{catalog::EffectCode::Vibrato}});
    ASSERT_TRUE(vibrato);
    // Lays out a single row at a width of 300, apart from the rows the sheet already holds, so its
    // measurements don't depend on the column width.
    const auto row = sheet.lay_row(vantel::test::shared_fonts(), 1.0f, *vibrato, 300.0f);
    // Mono letters: one for the command, two for its placeholder.
    const float m = sheet.char_width();
    EXPECT_NEAR(row.letters.width(), m, 0.01f);
    ASSERT_TRUE(row.placeholder);
    EXPECT_NEAR(row.placeholder->width(), 2.0f * m, 0.01f);
    // The counts and the height below are worked out for a command without a note, so the test
    // stops here if the catalogue gives this one a note.
    ASSERT_FALSE(vibrato->note);
    const auto lines = vibrato->lines(TrackerFormat::MOD);
    ASSERT_EQ(row.explanations.size(), lines.count);
    // Pairs each mark with the character column it stands under. Column 0 is the command's letter,
    // so X belongs at 1 and Y at 2, the two placeholder digits. Repeated pairs collapse in the
    // set, and marks other than these two are left unchecked.
    std::set<std::pair<catalog::Mark, unsigned>> marks;
    for (std::size_t i = 0; i < lines.count; ++i) {
        ASSERT_TRUE(row.explanations[i].mark);
        marks.emplace(lines.items[i]->mark, row.explanations[i].column);
    }
    EXPECT_TRUE(marks.contains({catalog::Mark::X, 1u}));
    EXPECT_TRUE(marks.contains({catalog::Mark::Y, 2u}));
    // A row is 28 high plus the heights of its explanations; two explanations of 18 would give 28
    // + 36 = 64.
    float h = 28.0f;
    for (const auto& e : row.explanations) h += e.height;
    EXPECT_FLOAT_EQ(row.height, h);
}

TEST(EffectSheet, AQueryKeepsWholeSectionsTitledAndOthersLoose) {
    EffectSheet sheet = sheet_of(TrackerFormat::IT);
    auto& fonts = vantel::test::shared_fonts();
    sheet.begin_filter(fonts, 1.0f);
    ASSERT_TRUE(sheet.filter());
    EXPECT_EQ(sheet.hints().size(), 2u) << "Esc and Tab while filtering";
    EXPECT_FALSE(sheet.count_text()) << "an empty query is no query";
    type(sheet, "vol");
    ASSERT_TRUE(sheet.count_text());
    const std::size_t total = catalog::for_format(TrackerFormat::IT).count;
    // The pair reads shown first, total second, and the total stays that of the whole format
    // whatever the query is.
    EXPECT_EQ(sheet.counted(), std::pair(rows_of(sheet), total));
    // These bounds hold for a catalogue of changing size: the query must match several commands
    // but not all of them, or the grouping checks below would prove little.
    EXPECT_GT(rows_of(sheet), 1u);
    EXPECT_LT(rows_of(sheet), total);
    EXPECT_FALSE(sheet.message());
    for (const auto& g : sheet.groups()) {
        if (g.title) {
            // Two sections are allowed to keep their title under this query, but the check after
            // the loop requires just the first of them.
            EXPECT_TRUE(g.section == "Volume column" || g.section == "Not played by Vantel") << g.section;
        } else {
            EXPECT_EQ(g.rows.size(), 1u);
        }
    }
    EXPECT_TRUE(titled(sheet, "Volume column"));
    // Nothing answers: the count reads 0 of all, the message stands; Tab keeps the query.
    type(sheet, "zzqq");
    // The new letters are appended, so the query is now "volzzqq", as the text check after Tab
    // confirms.
    ASSERT_TRUE(sheet.message());
    EXPECT_EQ(sheet.counted(), std::pair(std::size_t{0}, total));
    EXPECT_TRUE(sheet.groups().empty());
    // From IT the cycle wraps round to XM. The shown count stays 0 while the total changes to the
    // XM one, so the query has been run again for the new format.
    sheet.filter_key(K::Tab, std::nullopt, none, fonts, 1.0f);
    EXPECT_EQ(sheet.format(), TrackerFormat::XM);
    EXPECT_EQ(sheet.filter()->text(), "volzzqq");
    EXPECT_EQ(sheet.counted(), std::pair(std::size_t{0}, catalog::for_format(TrackerFormat::XM).count));
    EXPECT_TRUE(sheet.message());
    // Escape closes only the filter; Enter in a filter closes the sheet.
    sheet.filter_key(K::Escape, std::nullopt, none, fonts, 1.0f);
    EXPECT_FALSE(sheet.filter());
    EXPECT_FALSE(sheet.closing());
    EXPECT_EQ(sheet.hints().size(), 3u);
    // The format picked while filtering survives the Escape: all the XM rows come back, not those
    // of IT.
    EXPECT_EQ(rows_of(sheet), catalog::for_format(TrackerFormat::XM).count);
    EXPECT_FALSE(sheet.count_text());
    sheet.begin_filter(fonts, 1.0f);
    // The filter has just been opened and is empty, so Enter closes the sheet even without a
    // query.
    sheet.filter_key(K::Enter, std::nullopt, none, fonts, 1.0f);
    EXPECT_TRUE(sheet.closing());
}

TEST(EffectSheet, TabCyclesTheChipOrderAndChipsAnswerTheirOwnBox) {
    EffectSheet sheet = sheet_of(TrackerFormat::XM);
    auto& fonts = vantel::test::shared_fonts();
    std::vector<TrackerFormat> seen;
    // The format is recorded after each step, so four steps from XM must end on XM again.
    for (int i = 0; i < 4; ++i) {
        sheet.next_format(fonts, 1.0f);
        seen.push_back(sheet.format());
    }
    EXPECT_EQ(seen, (std::vector{TrackerFormat::S3M, TrackerFormat::MOD, TrackerFormat::IT, TrackerFormat::XM}));
    ASSERT_EQ(sheet.chips().size(), 4u);
    for (const auto& chip : sheet.chips()) {
        EXPECT_EQ(sheet.chip_at(chip.x, chip.y), chip.format);
        EXPECT_EQ(sheet.chip_at(chip.x + chip.width - 0.01f, chip.y + 21.99f), chip.format);
        // Compares with this chip's format instead of expecting nothing, because the point at the
        // right edge may already lie in the next chip. Below the box, at 22 down, no chip may
        // answer at all.
        EXPECT_NE(sheet.chip_at(chip.x + chip.width, chip.y), chip.format) << "a box's right edge is outside";
        EXPECT_FALSE(sheet.chip_at(chip.x, chip.y + 22.0f));
    }
    EXPECT_FALSE(sheet.chip_at(20.0f, 50.0f)) << "the title is no chip";
}

TEST(EffectSheet, DrawingClampsTheScrollAndTheFadeRunsBothWays) {
    vantel::test::PrefsSurface surface(1.0f, 1200.0f, 600.0f);
    auto& fonts = vantel::test::shared_fonts();
    EffectSheet sheet = sheet_of(TrackerFormat::IT, 1200.0f, 600.0f);
    // The rest of the test needs content taller than the sheet; with a largest scroll of 0 the
    // clamping would have nothing to show.
    ASSERT_GT(sheet.max_scroll(), 0.0f);
    int frames = 0;
    // Eight steps of 1/60 s are about 0.133 s, seven about 0.117 s, so the fade must finish
    // between the two. The limit of 100 ends the loop if the fade ever sticks.
    while (sheet.fade() < 1.0f && frames < 100) {
        EXPECT_TRUE(sheet.draw(surface.g, fonts, surface.theme, 1.0f / 60.0f, 1.0f));
        ++frames;
    }
    EXPECT_EQ(frames, 8);
    // A touchpad far past the end; the next frame pulls it back and stops it.
    sheet.scroll(true, 1e5f);
    // A zero time step keeps any glide out of the result: the value is pulled back by the clamp
    // alone. Scrolling by itself doesn't clamp, so a draw is needed before the value can be
    // trusted.
    EXPECT_TRUE(sheet.draw(surface.g, fonts, surface.theme, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(sheet.scroller().value, sheet.max_scroll());
    EXPECT_FLOAT_EQ(sheet.scroller().velocity, 0.0f);
    // A filter that shortens the content pulls the scroll back to the new end.
    sheet.begin_filter(fonts, 1.0f);
    type(sheet, "vib");
    EXPECT_TRUE(sheet.draw(surface.g, fonts, surface.theme, 1.0f / 60.0f, 1.0f));
    EXPECT_LE(sheet.scroller().value, sheet.max_scroll());
    // The target is held to the end as well as the value, or the next frames would glide past it
    // again.
    EXPECT_LE(sheet.scroller().target, sheet.max_scroll());
    // Wheel lines move the target; the content glides there without overshoot.
    sheet.filter_key(K::Escape, std::nullopt, none, fonts, 1.0f);
    sheet.scroll(false, 100.0f);
    float last = sheet.scroller().value;
    // The goal is read before a draw can clamp it. The final closeness check therefore needs the
    // full content to leave at least this much room to scroll.
    const float goal = sheet.scroller().target;
    for (int i = 0; i < 60; ++i) {
        EXPECT_TRUE(sheet.draw(surface.g, fonts, surface.theme, 1.0f / 60.0f, 1.0f));
        // Measured against the previous frame, so the content may never step back on its way,
        // beyond rounding.
        EXPECT_GE(sheet.scroller().value, last - 1e-3f);
        EXPECT_LE(sheet.scroller().value, goal + 1e-3f);
        last = sheet.scroller().value;
    }
    EXPECT_NEAR(last, goal, 0.5f);
    sheet.close();
    frames = 0;
    while (sheet.draw(surface.g, fonts, surface.theme, 1.0f / 60.0f, 1.0f) && frames < 100) ++frames;
    // The counter rises only after a draw that returns true. The eighth draw returns false, which
    // leaves it at 7.
    EXPECT_EQ(frames, 7) << "eight closing frames, the last of them drawing nothing";
}

namespace {

using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;
using vantel::input::MouseButton;
using vantel_core::ids::ModuleId;
using Kind = vantel_dsp::modules::ModuleDiscriminants;

// A handler whose world holds a tracker sequencer with id 1 and a Sin module with id 9. The second
// has no pattern, so it serves as the selection that must not open a sheet.
struct Rig : vantel_test::FontsRig {
    Rig() : FontsRig("effect_sheet") {
        handler.load_world(vantel_test::project_of({{1, Kind::TrackerSequencer, 0, 0}, {9, Kind::Sin, 40, 0}}, {}));
        // The format is the pattern editor's song's; the sound of it plays no part here.
        const auto editor = handler.world().panels.at(ModuleId(1)).tracker_pattern_mut();
        // A fatal assertion can't be used in a constructor, so this one only records the failure
        // and the test below it keeps the missing editor from being dereferenced.
        EXPECT_TRUE(editor);
        if (editor) editor->widget->song.format = TrackerFormat::XM;
    }
    void key(K code, std::optional<char32_t> text = std::nullopt) { handler.on_key_down_impl(code, text, false); }
    // The pointer is moved first because the button calls carry no position; they act where the
    // last move left it.
    void click(float x, float y, MouseButton button = MouseButton::left()) {
        handler.on_mouse_move_impl(window, x, y);
        handler.on_mouse_button_down_impl(window, button);
        handler.on_mouse_button_up_impl(window, button);
    }
};

}  // namespace

TEST(EffectSheetHandler, OpensForTheSelectedTrackersFormatAndTakesKeysAndClicks) {
    Rig rig;
    auto& h = rig.handler;
    // Nothing selected, or only a module without a pattern: no sheet.
    EXPECT_TRUE(h.perform(Action(Tag::ShowEffectReference)));
    EXPECT_FALSE(h.effect_sheet());
    h.selection().insert(ModuleId(9));
    h.perform(Action(Tag::ShowEffectReference));
    EXPECT_FALSE(h.effect_sheet());
    // Module 9 is still selected, so the tracker has to be found among several selected modules.
    h.selection().insert(ModuleId(1));
    h.perform(Action(Tag::ShowEffectReference));
    ASSERT_TRUE(h.effect_sheet());
    EXPECT_EQ(h.effect_sheet()->format(), TrackerFormat::XM);

    // Tab, a modifier, a repeat, then "/" opens the filter and typing goes into it.
    rig.key(K::Tab);
    EXPECT_EQ(h.effect_sheet()->format(), TrackerFormat::S3M);
    rig.key(K::ShiftLeft);
    // Calls the handler directly because the rig's key helper always sends a first press, never a
    // repeat.
    h.on_key_down_impl(K::KeyB, U'b', true);
    EXPECT_FALSE(h.effect_sheet()->closing()) << "neither a modifier nor a repeat closes it";
    // The slash is used up by opening the filter and isn't typed into it: the text after the next
    // key is "b", not "/b".
    rig.key(K::Slash, U'/');
    ASSERT_TRUE(h.effect_sheet()->filter());
    rig.key(K::KeyB, U'b');
    EXPECT_EQ(h.effect_sheet()->filter()->text(), "b") << "the key map's b never sees it";
    rig.key(K::Escape);
    EXPECT_FALSE(h.effect_sheet()->filter());
    EXPECT_FALSE(h.effect_sheet()->closing());

    // A click on a chip shows its format; the middle button beside them does nothing.
    const auto mod = std::find_if(h.effect_sheet()->chips().begin(), h.effect_sheet()->chips().end(),
                                  [](const auto& c) { return c.format == TrackerFormat::MOD; });
    rig.click(mod->x + 2.0f, mod->y + 2.0f);
    EXPECT_EQ(h.effect_sheet()->format(), TrackerFormat::MOD);
    rig.click(300.0f, 300.0f, MouseButton::middle());
    EXPECT_FALSE(h.effect_sheet()->closing());
    EXPECT_TRUE(h.selection().contains(ModuleId(1))) << "a click never reaches the canvas";
    // The point lies in the title, where no chip answers. A left press there closes the sheet,
    // unlike the middle press before it.
    rig.click(30.0f, 50.0f);
    EXPECT_TRUE(h.effect_sheet()->closing()) << "a click on the title closes it";

    // Any other key closes it too.
    h.perform(Action(Tag::ShowEffectReference));
    rig.key(K::KeyQ, U'q');
    EXPECT_TRUE(h.effect_sheet()->closing());
}
