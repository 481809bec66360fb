#include "vantel/effect_help/picker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/fonts.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/overload.hpp"

namespace {

namespace catalog = vantel::effect_help::catalog;
using catalog::EffectCode;
using catalog::Key;
using catalog::TrackerFormat;
using vantel::effect_help::picker::EffectPicker;
using vantel::effect_help::picker::PickerAction;
using vantel::effect_help::picker::PickOutcome;
using vantel::effect_help::picker::Row;
using vantel::input::KeyCode;

EffectPicker open_on(TrackerFormat format, std::uint8_t command = 0, std::uint8_t param = 0,
                     vantel::graphics::Point at = {10.0f, 10.0f}) {
    return EffectPicker::open(at, vantel_core::ids::ModuleId{1}, {}, format, command, param);
}

// Each row as a line: headings marked "#", collapsed domains with their count and ">".
std::vector<std::string> lines(const EffectPicker& p) {
    std::vector<std::string> out;
    for (const Row& row : p.rows())
        out.push_back(std::visit(vantel_core::Overload{
                                     [](const Row::Gap&) { return std::string("-"); },
                                     [](const Row::Heading& h) { return "# " + h.text; },
                                     [](const Row::Command& c) { return std::string(c.command->name); },
                                     [](const Row::Domain& d) { return fmt::format("{} ({}) >", d.name, d.count); },
                                     [](const Row::Action& a) {
                                         return std::string(a.action == PickerAction::ClearCell ? "Clear cell"
                                                                                                : "Full reference");
                                     },
                                 },
                                 row.v));
    return out;
}

std::string highlighted(const EffectPicker& p) { return lines(p).at(p.highlight()); }

void type(EffectPicker& p, std::string_view text) {
    for (char c : text) (void)p.key(std::nullopt, static_cast<char32_t>(c), {});
}

template <class T>
bool is(const PickOutcome& o) {
    return std::holds_alternative<T>(o.v);
}

TEST(EffectPicker, AnEmptyXmCellOffersTheCommonFiveThenPitchOpenThenTheOtherDomains) {
    const EffectPicker p = open_on(TrackerFormat::XM);
    const std::vector<std::string> l = lines(p);
    ASSERT_GE(l.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 8),
              (std::vector<std::string>{"# Common", "Volume slide", "Tone portamento", "Vibrato", "Sample offset",
                                        "Note delay", "-", "# Pitch"}));
    // Pitch listed in full, every other domain one collapsed row, then the actions.
    std::vector<std::string> domains;
    std::size_t listed = 0, counted = 0;
    for (std::size_t i = 8; i < p.rows().size(); ++i) {
        if (const auto* d = std::get_if<Row::Domain>(&p.rows()[i].v)) {
            domains.emplace_back(d->name);
            counted += d->count;
        } else if (std::holds_alternative<Row::Command>(p.rows()[i].v)) {
            EXPECT_TRUE(domains.empty()) << "a command below the collapsed domains: " << l[i];
            ++listed;
        }
    }
    EXPECT_GT(listed, 0u);
    EXPECT_EQ(domains, (std::vector<std::string>{"Volume", "Panning", "Playback", "Timing", "Transport"}));
    // Every effect-column command the format spells stands in exactly one domain.
    EXPECT_EQ(listed + counted, 40u);
    EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()),
              (std::vector<std::string>{"-", "Clear cell", "Full reference"}));
    EXPECT_EQ(p.highlight(), 1u);
    EXPECT_EQ(p.count_text(), "40");
    EXPECT_EQ(p.open_domain(), catalog::EffectClass::Pitch);
    EXPECT_FALSE(p.current_key());
}

TEST(EffectPicker, OpeningHighlightsTheCellsCommandWhereItFirstStands) {
    struct Case {
        TrackerFormat format;
        std::uint8_t command, param;
        std::string want;
        std::size_t before;  // rows above it that are not the common group
    };
    const Case cases[] = {
        // E1x in MOD: inside the expanded Pitch domain, not a common command.
        {TrackerFormat::MOD, static_cast<std::uint8_t>(EffectCode::Extended), 0x13, "Fine portamento up", 7},
        // A common command is highlighted in the common group, above its own domain's row.
        {TrackerFormat::XM, static_cast<std::uint8_t>(EffectCode::VolumeSlide), 0x0F, "Volume slide", 0},
        // Note delay is an extended command of the parameter's high nibble.
        {TrackerFormat::IT, static_cast<std::uint8_t>(EffectCode::Extended), 0xD2, "Note delay", 0},
    };
    for (const Case& c : cases) {
        const EffectPicker p = open_on(c.format, c.command, c.param);
        EXPECT_EQ(highlighted(p), c.want) << c.want;
        EXPECT_EQ(p.highlight() >= 7, c.before > 0) << c.want;
        ASSERT_TRUE(p.current_key()) << c.want;
        EXPECT_EQ(p.open_domain(), p.current_key()->domain()) << c.want;
    }
}

TEST(EffectPicker, EveryFormatSpellsTheCommonFive) {
    for (TrackerFormat f : {TrackerFormat::MOD, TrackerFormat::S3M, TrackerFormat::XM, TrackerFormat::IT}) {
        const std::vector<std::string> l = lines(open_on(f));
        EXPECT_EQ(l.at(6), "-") << static_cast<int>(f);
    }
}

TEST(EffectPicker, TypingSearchesTheFormatsEffectColumnAndCountsWhatAnswers) {
    EffectPicker p = open_on(TrackerFormat::IT);
    type(p, "wobble");
    EXPECT_EQ(lines(p), (std::vector<std::string>{"Vibrato", "Fine vibrato", "Vibrato + volume slide", "Tremolo",
                                                  "Panbrello", "-", "Clear cell", "Full reference"}));
    EXPECT_EQ(p.count_text(), "5 of 34");

    // Nothing answers: the highlight falls on an action, and Enter runs it.
    EffectPicker none = open_on(TrackerFormat::IT);
    type(none, "qqqq");
    EXPECT_EQ(lines(none),
              (std::vector<std::string>{"# Nothing answers to that", "-", "Clear cell", "Full reference"}));
    EXPECT_EQ(highlighted(none), "Clear cell");
    const PickOutcome enter = none.key(KeyCode::Enter, std::nullopt, {});
    ASSERT_TRUE(is<PickOutcome::Act>(enter));
    EXPECT_EQ(std::get<PickOutcome::Act>(enter.v).action, PickerAction::ClearCell);
    EXPECT_TRUE(none.closing());

    // Spaces alone browse, and the count then says how many commands show.
    EffectPicker spaces = open_on(TrackerFormat::XM);
    type(spaces, "  ");
    EXPECT_EQ(lines(spaces).at(0), "# Common");
    EXPECT_NE(spaces.count_text().find(" of 40"), std::string::npos) << spaces.count_text();
}

TEST(EffectPicker, KeysWalkOpenAndCloseDomainsAndCommit) {
    EffectPicker p = open_on(TrackerFormat::XM);
    // Up from the first command wraps past the end to the last action, skipping nothing selectable.
    EXPECT_TRUE(is<PickOutcome::Stay>(p.key(KeyCode::ArrowUp, std::nullopt, {})));
    EXPECT_EQ(highlighted(p), "Full reference");
    EXPECT_TRUE(is<PickOutcome::Stay>(p.key(KeyCode::ArrowDown, std::nullopt, {})));
    EXPECT_EQ(highlighted(p), "Volume slide");

    // Left collapses every domain; Right on a domain row opens it.
    (void)p.key(KeyCode::ArrowLeft, std::nullopt, {});
    EXPECT_FALSE(p.open_domain());
    const std::vector<std::string> collapsed = lines(p);
    EXPECT_EQ(collapsed.at(7).back(), '>');
    for (int i = 0; i < 6; ++i) (void)p.key(KeyCode::ArrowDown, std::nullopt, {});
    ASSERT_TRUE(std::holds_alternative<Row::Domain>(p.rows()[p.highlight()].v)) << highlighted(p);
    const auto cls = std::get<Row::Domain>(p.rows()[p.highlight()].v).cls;
    EXPECT_TRUE(is<PickOutcome::Stay>(p.key(KeyCode::ArrowRight, std::nullopt, {})));
    EXPECT_EQ(p.open_domain(), cls);

    // Enter on a command chooses its key and closes; Escape dismisses.
    EffectPicker q = open_on(TrackerFormat::XM);
    type(q, "vib");
    // The highlight keeps its place among the rows the search leaves.
    EXPECT_EQ(q.highlight(), 1u);
    EXPECT_EQ(highlighted(q), "Vibrato + volume slide");
    const PickOutcome chosen = q.key(KeyCode::Enter, std::nullopt, {});
    ASSERT_TRUE(is<PickOutcome::Chosen>(chosen));
    EXPECT_EQ(std::get<PickOutcome::Chosen>(chosen.v).key, (Key{Key::Effect{EffectCode::VibratoVolSlide}}));
    EXPECT_TRUE(q.closing());
    EffectPicker r = open_on(TrackerFormat::XM);
    EXPECT_TRUE(is<PickOutcome::Dismissed>(r.key(KeyCode::Escape, std::nullopt, {})));
    EXPECT_TRUE(r.closing());
}

TEST(EffectPicker, DrawingFitsItInTheWindowAndPressesFollowTheDrawnRows) {
    vantel::fonts::Fonts& fonts = vantel::test::shared_fonts();
    const vantel::theme::Theme theme;
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 800, 1000);
    EffectPicker p = open_on(TrackerFormat::XM, 0, 0, {780.0f, 990.0f});
    // Before a draw there are no rows on screen to press.
    EXPECT_TRUE(p.spans().empty());
    ASSERT_TRUE(p.draw(g, fonts, theme, 0.0f, 800.0f, 1000.0f, 1.0f));
    float body = 0.0f;
    for (const Row& row : p.rows()) body += row.height();
    const float height = 1.0f + 32.0f + body + 4.0f;
    EXPECT_EQ(p.position().x, 800.0f - 266.0f);
    EXPECT_EQ(p.position().y, 1000.0f - height);
    ASSERT_TRUE(p.draw(g, fonts, theme, 0.1f, 800.0f, 1000.0f, 1.0f));
    EXPECT_EQ(p.position().y, 1000.0f - height);
    ASSERT_EQ(p.spans().size(), p.rows().size());

    const float x = p.position().x + 40.0f, top = p.position().y;
    // The pointer over a row that can be chosen highlights it; over a gap, or outside, nothing.
    p.hover(x, p.spans()[5].first + 1.0f);
    EXPECT_EQ(highlighted(p), "Note delay");
    p.hover(x, p.spans()[6].first + 1.0f);
    p.hover(p.position().x - 5.0f, p.spans()[2].first + 1.0f);
    EXPECT_EQ(highlighted(p), "Note delay");
    // The filter field is inside but on no row; a heading does nothing.
    EXPECT_TRUE(is<PickOutcome::Stay>(p.press(x, top + 10.0f)));
    EXPECT_TRUE(is<PickOutcome::Stay>(p.press(x, p.spans()[0].first + 1.0f)));
    EXPECT_FALSE(p.closing());
    // The row under the pointer is the one pressed.
    const PickOutcome third = p.press(x, p.spans()[3].first + 1.0f);
    ASSERT_TRUE(is<PickOutcome::Chosen>(third));
    EXPECT_EQ(std::get<PickOutcome::Chosen>(third.v).key, (Key{Key::Effect{EffectCode::Vibrato}}));

    EffectPicker q = open_on(TrackerFormat::XM, 0, 0, {100.0f, 100.0f});
    ASSERT_TRUE(q.draw(g, fonts, theme, 0.1f, 800.0f, 1000.0f, 1.0f));
    EXPECT_TRUE(is<PickOutcome::Dismissed>(q.press(90.0f, 120.0f)));
    // It fades out from where it stood, at most an eighth of a second, then asks to be dropped.
    EXPECT_TRUE(q.draw(g, fonts, theme, 0.05f, 800.0f, 1000.0f, 1.0f));
    EXPECT_FALSE(q.draw(g, fonts, theme, 0.2f, 800.0f, 1000.0f, 1.0f));
}

}  // namespace
