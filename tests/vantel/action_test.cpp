/*
 * Pins the action vocabulary that key maps and the command line rely on: tag positions, names,
 * categories, repeat flags, labels, payload limits and the text form. Most tests walk a table of
 * literal expectations, and loops up to tag_count cover the members the tables leave out. Text is
 * checked in both directions, written by to_text and read back by vantel::cli::parse_action.
 * Adding, moving or renaming a member therefore means updating several tables together.
 */
#include "vantel/keymap/action.hpp"

#include <gtest/gtest.h>

#include <map>
#include <unordered_set>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/cli/cli.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace {

using namespace vantel::keymap::action;
using vantel_dsp::modules::ModuleDiscriminants;

// The name must be an existing kind's identifier, because the lookup's result is dereferenced
// without asking whether it found one.
ModuleDiscriminants kind(std::string_view name) { return *vantel_dsp::modules::kind_from_identifier(name); }

// The rows are a sample spread over the whole range, so an insertion shows up in the rows after
// it. A new member at position 10 would leave ShowHelp at 0 and CaptureFrame at 8 matching, but
// FocusBrowser would no longer sit at 12.
TEST(Action, MembersKeepTheirPositionsNamesAndCategories) {
    struct Case {
        std::size_t position;
        std::string_view name;
        Category category;
    };
    const Case cases[] = {
        {0, "ShowHelp", Category::App},
        {8, "CaptureFrame", Category::App},
        {12, "FocusBrowser", Category::Spawning},
        {13, "CutCords", Category::Modules},
        {20, "SpawnModule", Category::Spawning},
        {21, "SpawnOnPort", Category::Spawning},
        {28, "ExtractByInstrument", Category::Patch},
        {44, "ToggleClocks", Category::Transport},
        {59, "MatrixRenameSection", Category::Arrangement},
        {71, "CursorJumpQuarter", Category::TrackerNav},
        {79, "FxCommand", Category::TrackerEdit},
        {96, "InstrumentPrev", Category::TrackerEdit},
        {113, "Interpolate", Category::TrackerBlock},
    };
    for (const Case& c : cases) {
        auto tag = static_cast<Tag>(c.position);
        EXPECT_EQ(name(tag), c.name) << c.position;
        EXPECT_EQ(tag_from_name(c.name), tag) << c.name;
        EXPECT_EQ(category(tag), c.category) << c.name;
    }
}

// Complements the sampled positions by visiting each tag. The expected counts add up to 114, which
// agrees with Interpolate at position 113 being the last member.
TEST(Action, CategoryCountsAndRepeatersMatchTheVocabulary) {
    std::map<Category, int> counts;
    std::vector<std::string_view> repeating;
    for (std::size_t i = 0; i < tag_count; ++i) {
        auto tag = static_cast<Tag>(i);
        ++counts[category(tag)];
        if (repeats(tag)) repeating.push_back(name(tag));
        // Every name reads back as its own member.
        EXPECT_EQ(tag_from_name(name(tag)), tag);
    }
    const std::map<Category, int> expected = {
        {Category::App, 9},          {Category::Spawning, 6},      {Category::Modules, 7},
        {Category::Patch, 7},        {Category::Themes, 3},        {Category::View, 12},
        {Category::Transport, 1},    {Category::Arrangement, 15},  {Category::TrackerNav, 14},
        {Category::TrackerEdit, 23}, {Category::TrackerBlock, 17},
    };
    // Comparing whole maps also catches a category that gained its first member or lost its last,
    // since a key exists only once a tag has been counted under it.
    EXPECT_EQ(counts, expected);
    const std::vector<std::string_view> expected_repeating = {
        "CordOpacityDown", "CordOpacityUp", "CursorUp",       "CursorDown",     "CursorLeft",
        "CursorRight",     "CursorPageUp",  "CursorPageDown", "CursorNextLane", "CursorPrevLane",
        "EditStepInc",     "EditStepDec",   "InstrumentNext", "InstrumentPrev", "SelectUp",
        "SelectDown",      "SelectLeft",    "SelectRight",    "SelectPageUp",   "SelectPageDown",
    };
    // Names were gathered in tag order, so this list must follow the order of the members, not
    // just hold the same names.
    EXPECT_EQ(repeating, expected_repeating);
}

TEST(Action, CategoriesIterateInOrderWithLabelsAndIcons) {
    // begin and end come from two separate CategoryIter objects, so iterators from different
    // instances have to compare equal at the end.
    std::vector<Category> seen(CategoryIter{}.begin(), CategoryIter{}.end());
    ASSERT_EQ(seen.size(), 11u);
    EXPECT_EQ(seen.front(), Category::App);
    EXPECT_EQ(seen.back(), Category::TrackerBlock);
    EXPECT_EQ(label(Category::View), "View & Debug");
    EXPECT_EQ(icon(Category::TrackerNav), "arrows-out-cardinal");
    EXPECT_EQ(label(Category::TrackerBlock), "Tracker: Selection & Blocks");
    EXPECT_EQ(name(Category::Patch), "Patch");
    for (Category c : CategoryIter{}) {
        EXPECT_EQ(*vantel_core::notation::to_compact(c), name(c));
        EXPECT_EQ(vantel_core::notation::from_text<Category>(name(c)).value(), c);
    }
    // The member is spelled "App"; reading is case-sensitive and does not fall back to a near
    // match.
    EXPECT_FALSE(vantel_core::notation::from_text<Category>("app").ok());
}

TEST(Action, LabelsComeFromTheTableOrThePayload) {
    // A bare Tag converts to an Action here, while payload members go through their factories.
    // Extreme payloads show that labels are computed in a wider type than the payload: a quarter
    // is 25 %, so 255 gives 255 * 25 = 6375. Hex digits print in base 16, so 31 reads 1F.
    const std::pair<Action, std::string_view> cases[] = {
        {Tag::ShowHelp, "Show help"},
        {Tag::CloseOverlay, "Close menu"},
        {Tag::ShowSpawner, "Show module palette (hold it)"},
        {Tag::DeleteModules, "Delete selected/hovered module(s)"},
        {Tag::ToggleOversampling, "Toggle 2x oversampling"},
        {Tag::MatrixRenameSection, "Rename section"},
        {Tag::CursorHome, "Tracker: home (column, lane, top)"},
        {Tag::Interpolate, "Tracker: interpolate selection"},
        {Action::spawn_module(kind("Vca")), "Spawn VCA"},
        {Action::cursor_jump_quarter(2), "Tracker: jump to 50%"},
        {Action::cursor_jump_quarter(255), "Tracker: jump to 6375%"},
        {Action::note_enter(0), "Tracker: enter note (+0 semitones)"},
        {Action::hex_digit(10), "Tracker: enter hex digit A"},
        {Action::hex_digit(31), "Tracker: enter hex digit 1F"},
        {Action::fx_command(U'a'), "Tracker: enter effect command a"},
        {Action::fx_command(U'é'), "Tracker: enter effect command é"},
        {Action::edit_step_set(0), "Tracker: edit step = 0"},
    };
    for (const auto& [action, text] : cases) EXPECT_EQ(action.label(), text) << to_text(action);
    // Every bare member has a label of its own.
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < tag_count; ++i) {
        auto tag = static_cast<Tag>(i);
        // Building a bare Action from a tag that carries a payload is fatal, so those members must
        // be skipped before the label is asked for.
        if (payload_of(tag) != Payload::None) continue;
        std::string text = Action(tag).label();
        EXPECT_FALSE(text.empty()) << name(tag);
        seen.insert(text);
    }
    // The set drops duplicates, so two members sharing a label would make it too small. With 114
    // tags, 108 distinct labels are expected; the 6 is the number of members with a payload and
    // must change when one is added.
    EXPECT_EQ(seen.size(), tag_count - 6);
    EXPECT_TRUE(Action(Tag::CursorDown).repeats());
    EXPECT_FALSE(Action(Tag::OctaveUp).repeats());
}

TEST(Action, EqualityAndHashingTakeThePayload) {
    Action vca = Action::spawn_module(kind("Vca"));
    Action phasor = Action::spawn_module(kind("Phasor"));
    EXPECT_NE(vca, phasor);
    EXPECT_EQ(Action(Tag::ShowHelp), Action(Tag::ShowHelp));
    EXPECT_NE(Action::note_enter(3), Action::note_enter(4));
    EXPECT_NE(Action::fx_command(U'a'), Action::fx_command(U'A'));
    std::unordered_set<Action> set = {vca,           phasor,       Action::note_enter(3), Action::note_enter(4),
                                      Tag::ShowHelp, Tag::ShowHelp};
    // Six entries go in and the repeated ShowHelp collapses, leaving five. The two module kinds
    // and the two notes stay apart only because equality looks at the payload.
    EXPECT_EQ(set.size(), 5u);
}

// Misusing the typed constructors and readers is fatal, whereas with_payload takes a raw number
// and answers nullopt when the tag cannot hold it. That covers 256 for a hex digit, a surrogate
// for a character, and even 0 for a member without payload.
TEST(Action, PayloadsAreReadOnlyFromTheirMembers) {
    EXPECT_FATAL(Action(Tag::SpawnModule), "a bare action is made only of a member without payload");
    EXPECT_FATAL(Action(Tag::ShowHelp).number(), "a number is read only from an action that carries one");
    EXPECT_FATAL(Action::note_enter(1).kind(), "a module kind is read only from SpawnModule");
    EXPECT_EQ(Action::with_payload(Tag::HexDigit, 256), std::nullopt);
    EXPECT_EQ(Action::with_payload(Tag::FxCommand, 0xD800), std::nullopt);
    EXPECT_EQ(Action::with_payload(Tag::ShowHelp, 0), std::nullopt);
    EXPECT_EQ(Action::with_payload(Tag::EditStepSet, 9), Action::edit_step_set(9));
}

// The text form writes numbers in decimal even where the label does not: hex_digit(255) is
// HexDigit(255) here. A quote inside a character payload is escaped with a backslash, which the
// parser has to undo.
TEST(Action, TextFormReadsBackWhatItWrites) {
    const std::pair<Action, std::string_view> cases[] = {
        {Tag::ShowBrowser, "ShowBrowser"},
        {Action::spawn_module(kind("Vca")), "SpawnModule(Vca)"},
        {Action::spawn_module(kind("Arranger")), "SpawnModule(Arranger)"},
        {Action::note_enter(12), "NoteEnter(12)"},
        {Action::cursor_jump_quarter(3), "CursorJumpQuarter(3)"},
        {Action::hex_digit(255), "HexDigit(255)"},
        {Action::fx_command(U'A'), "FxCommand('A')"},
        {Action::fx_command(U'\''), "FxCommand('\\'')"},
        {Action::fx_command(U'é'), "FxCommand('é')"},
    };
    for (const auto& [action, text] : cases) {
        EXPECT_EQ(to_text(action), text);
        auto back = vantel::cli::parse_action(text);
        // ASSERT leaves the test at the first failure, so the result is not dereferenced below
        // when it holds an error.
        ASSERT_TRUE(back.ok()) << text << ": " << back.error().message;
        EXPECT_EQ(*back, action) << text;
    }
    // Spaces around the action and inside the parentheses are accepted on reading, though to_text
    // writes none.
    auto spaced = vantel::cli::parse_action("  SpawnModule( Phasor )  ");
    ASSERT_TRUE(spaced.ok());
    EXPECT_EQ(*spaced, Action::spawn_module(kind("Phasor")));
}

TEST(Action, TextThatIsNoActionIsRefused) {
    const std::string_view refused[] = {
        "SpawnPhasor",   // retired spelling, not a name
        "DrawLevel(1)",  // retired names are the key map file's only
        "RotateCcw",
        "showhelp",          // names are case-sensitive
        "SpawnModule",       // payload missing
        "SpawnModule(Vcb)",  // no such kind
        "NoteEnter(256)",    // beyond u8
        "NoteEnter(-1)",
        "HexDigit('a')",  // wrong payload type
        "FxCommand('ab')",
        "ShowHelp(1)",
        "ShowHelp ShowHelp",
        "FxCommand('\xED\xA0\x80')",  // an encoded surrogate is no character
        "FxCommand('\xC1\x81')",      // nor is an overlong encoding
        "",
    };
    for (std::string_view text : refused) {
        auto action = vantel::cli::parse_action(text);
        ASSERT_FALSE(action.ok()) << text;
        // Only the start of the message is fixed, so the wording after it may change freely.
        EXPECT_TRUE(action.error().message.starts_with("not an action the keymap knows: ")) << action.error().message;
    }
}

}  // namespace
