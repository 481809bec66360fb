// The effect cell card: its clock (a rest before it opens, a grace after the pointer leaves in
// which a return shows it at once, the fade both ways) and what it shows for a cell.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vantel/screens/effect_hint.hpp"

namespace {

using namespace vantel::screens::effect_hint;
using vantel::effect_help::reading::Reading;
using vantel::effect_help::reading::ReadingState;
using vantel_dsp::formats::effect::EffectCode;

constexpr std::uint8_t code(EffectCode c) { return static_cast<std::uint8_t>(c); }

Target cell(std::uint16_t row = 3, SubCol sub = SubCol::FxHi) {
    return Target{.module = vantel_core::ids::ModuleId{7},
                  .cell = {100.0f, 50.0f},
                  .char_w = 8.0f,
                  .row_h = 24.0f,
                  .row = row,
                  .lane = 1,
                  .sub = sub,
                  .param = 0x48,
                  .command = code(EffectCode::Vibrato),
                  .format = TrackerFormat::XM};
}

// Frames of `dt` until `seconds` have passed; whether the last one showed the card.
bool hold(EffectHint& h, const std::optional<Target>& t, float seconds, float dt = 0.01f) {
    bool shown = false;
    for (float passed = 0.0f; passed < seconds - 1e-4f; passed += dt) shown = h.advance(t, dt);
    return shown;
}

TEST(EffectHintClock, ItOpensOnlyAfterARestAndRisesAtItsRate) {
    EffectHint h;
    EXPECT_FALSE(hold(h, cell(), 0.34f));
    EXPECT_EQ(h.openness(), 0.0f);
    EXPECT_TRUE(hold(h, cell(), 0.02f));
    // The first shown frames raise it by 100/9 a second.
    EXPECT_NEAR(h.openness(), 0.01f * kRate, 1e-3f);
    EXPECT_TRUE(hold(h, cell(), 0.09f));
    EXPECT_FLOAT_EQ(h.openness(), 1.0f);
}

TEST(EffectHintClock, AnotherCellRestartsTheRestButAShownCardSwitchesAtOnce) {
    EffectHint h;
    // Resting on one character, then another before the rest is over: the rest starts again.
    EXPECT_FALSE(hold(h, cell(3), 0.3f));
    EXPECT_FALSE(hold(h, cell(4), 0.3f));
    EXPECT_TRUE(hold(h, cell(4), 0.06f));
    // Once shown, the next character of the same cell shows in the very next frame.
    EXPECT_TRUE(h.advance(cell(4, SubCol::FxLo), 0.01f));
}

TEST(EffectHintClock, LeavingHidesItAndAReturnWithinItsFadeShowsItAgainAtOnce) {
    struct Case {
        const char* name;
        float away;      // seconds with no effect cell under the pointer
        float openness;  // what is left of it then
        bool at_once;    // a return shows it in the first frame
    } cases[] = {
        {"within the grace", 0.11f, 1.0f, true},
        {"while it fades", 0.16f, 1.0f - 0.04f * kRate, true},
        {"after the fade", 0.30f, 0.0f, false},
    };
    for (const Case& c : cases) {
        EffectHint h;
        ASSERT_TRUE(hold(h, cell(), 0.5f)) << c.name;
        ASSERT_FLOAT_EQ(h.openness(), 1.0f);
        // Nothing is drawn while away, whatever is left of the openness.
        EXPECT_FALSE(hold(h, std::nullopt, c.away)) << c.name;
        EXPECT_NEAR(h.openness(), c.openness, 0.02f) << c.name;
        EXPECT_EQ(h.advance(cell(), 0.01f), c.at_once) << c.name;
    }
}

TEST(EffectHintClock, ItKeepsTheFrameBusyOnlyWhileItMoves) {
    EffectHint h;
    EXPECT_FALSE(h.moving());
    (void)hold(h, cell(), 1.0f);
    EXPECT_FALSE(h.moving());
    (void)hold(h, std::nullopt, 0.15f);
    EXPECT_TRUE(h.moving());
    (void)hold(h, std::nullopt, 0.2f);
    EXPECT_FALSE(h.moving());
}

TEST(EffectHintPlace, ACardThatWouldPassTheWindowsBottomOpensUpwardsEndingAboveTheCell) {
    // The card reaches 12 above its content's top; a card of 80 below a cell at 400 ends at 468.
    EXPECT_FLOAT_EQ(card_top(400.0f, 80.0f, 468.0f), 400.0f);
    EXPECT_FLOAT_EQ(card_top(400.0f, 80.0f, 467.0f), 320.0f);
    // Opened upwards, the whole card lies above the cell's characters.
    EXPECT_LT(card_top(400.0f, 80.0f, 467.0f) - 12.0f + 80.0f, 400.0f);
}

std::vector<std::string> spellings(const std::vector<Member>& members) {
    std::vector<std::string> out;
    for (const Member& m : members) out.push_back(m.spelling);
    return out;
}

TEST(EffectHintContent, AVibratoCellReadsItsDigitUnderThePointer) {
    const auto shown = content_of(cell(3, SubCol::FxHi));
    ASSERT_TRUE(shown);
    const auto* r = std::get_if<Reading>(&*shown);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->focus_label, "x digit");
    EXPECT_EQ(r->focus_start, 1);
    EXPECT_EQ(r->focus_end, 2);
    EXPECT_EQ(r->state, ReadingState::Plain);
    EXPECT_EQ(state_tag(r->state), "");
    EXPECT_FALSE(r->title.empty());
    EXPECT_FALSE(r->phrase.empty());
    const auto y = content_of(cell(3, SubCol::FxLo));
    ASSERT_TRUE(y && std::holds_alternative<Reading>(*y));
    EXPECT_EQ(std::get<Reading>(*y).focus_label, "y digit");
}

TEST(EffectHintContent, AnExtendedCellTheFormatCannotWriteShowsItsFamilyOnItsSelector) {
    Target t = cell(0, SubCol::FxCmd);
    t.format = TrackerFormat::IT;
    t.command = code(EffectCode::Extended);
    t.param = 0xA5;
    const std::vector<std::string> family{"S1", "S2", "S3", "S4", "S8", "S9", "SB", "SC", "SD", "SE"};
    for (const SubCol sub : {SubCol::FxCmd, SubCol::FxHi}) {
        t.sub = sub;
        const auto shown = content_of(t);
        ASSERT_TRUE(shown && std::holds_alternative<Family>(*shown)) << vantel::tracker_edit::name(sub);
        EXPECT_EQ(spellings(std::get<Family>(*shown).members), family);
    }
    // Its second digit explains nothing.
    t.sub = SubCol::FxLo;
    EXPECT_FALSE(content_of(t));
    // A sub-command the format writes reads as any other cell.
    t.sub = SubCol::FxCmd;
    t.param = 0xC3;
    ASSERT_TRUE(content_of(t));
    EXPECT_TRUE(std::holds_alternative<Reading>(*content_of(t)));
}

TEST(EffectHintContent, CellsOfEveryStateCarryTheirTagAndAnEmptyCellShowsNoCard) {
    struct Case {
        EffectCode command;
        std::uint8_t param;
        TrackerFormat format;
        std::optional<std::string_view> tag;  // none: no card
    } cases[] = {
        {EffectCode::None, 0x00, TrackerFormat::XM, std::nullopt},
        {EffectCode::SoundControl, 0x91, TrackerFormat::IT, "carried, never played"},
        {EffectCode::Vibrato, 0x00, TrackerFormat::XM, "recall"},
        {EffectCode::Vibrato, 0x48, TrackerFormat::XM, ""},
    };
    for (const Case& c : cases) {
        Target t = cell(0, SubCol::FxHi);
        t.command = code(c.command);
        t.param = c.param;
        t.format = c.format;
        const auto shown = content_of(t);
        ASSERT_EQ(shown.has_value(), c.tag.has_value()) << int(t.command);
        if (!shown) continue;
        ASSERT_TRUE(std::holds_alternative<Reading>(*shown));
        EXPECT_EQ(state_tag(std::get<Reading>(*shown).state), *c.tag) << int(t.command);
    }
}

}  // namespace
