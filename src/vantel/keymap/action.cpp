/*
 * Turns each command tag into the facts the program asks about it: saved name, on-screen label,
 * category, repeat flag and payload kind. Most answers are lookups in constant tables whose
 * position is the tag's number, so the tables must stay in step with the enum in the header. What
 * an Action carries is decided by payload_of: the constructor, the checked factory, the payload
 * readers and the text form all consult it before they touch the raw 32-bit payload. A value
 * travels in through a factory or with_payload, is stored widened, and is narrowed again by the
 * one reader that matches its kind.
 */
#include "vantel/keymap/action.hpp"

#include <fmt/format.h>

#include "vantel/keymap/chord.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::keymap::action {

namespace {

// Indexed by Tag, so entry i must be the spelling of the member numbered i; ShowHelp is 0 and
// Interpolate is 113. Inserting a member in the middle of the enum means inserting at the same
// place here and in labels, categories and repeating. The compiler rejects a surplus entry but not
// a shortfall: an array with too few initializers fills its tail with empty strings. These
// spellings are also what tag_from_name matches, so changing one stops text written with the old
// spelling from being recognised.
constexpr std::array<std::string_view, tag_count> names = {"ShowHelp",
                                                           "ShowPreferences",
                                                           "CloseOverlay",
                                                           "Quit",
                                                           "NewProject",
                                                           "OpenProject",
                                                           "SaveProject",
                                                           "SaveProjectAs",
                                                           "CaptureFrame",
                                                           "ShowSpawner",
                                                           "ShowBrowser",
                                                           "ToggleSidebar",
                                                           "FocusBrowser",
                                                           "CutCords",
                                                           "TeleportCords",
                                                           "DeleteModules",
                                                           "RandomizeModule",
                                                           "RandomizeAll",
                                                           "InitModule",
                                                           "ReversePorts",
                                                           "SpawnModule",
                                                           "SpawnOnPort",
                                                           "RetypeSlotSampler",
                                                           "ExplodeSlotSampler",
                                                           "ImplodeDispatcher",
                                                           "InstrumentPicksSample",
                                                           "InstrumentPicksLane",
                                                           "GatherIntoKit",
                                                           "ExtractByInstrument",
                                                           "ThemePrev",
                                                           "ThemeNext",
                                                           "ThemeRandom",
                                                           "ToggleDebug",
                                                           "ToggleCordDebug",
                                                           "ToggleLayoutDebug",
                                                           "ToggleJobsOverlay",
                                                           "ToggleOversampling",
                                                           "CordOpacityDown",
                                                           "CordOpacityUp",
                                                           "LodWaveDown",
                                                           "LodWaveUp",
                                                           "ResetZoom",
                                                           "FitPatch",
                                                           "ToggleZoomDouble",
                                                           "ToggleClocks",
                                                           "MatrixMakeUnique",
                                                           "MatrixLabelSlot",
                                                           "MatrixToggleMute",
                                                           "MatrixClearSlot",
                                                           "MatrixInsertColumn",
                                                           "MatrixDeleteColumn",
                                                           "MatrixDuplicateColumn",
                                                           "MatrixSplitRun",
                                                           "MatrixLoopHere",
                                                           "MatrixNewSection",
                                                           "MatrixSectionOverBlock",
                                                           "MatrixCutSection",
                                                           "MatrixRemoveSection",
                                                           "MatrixLoopSection",
                                                           "MatrixRenameSection",
                                                           "TrackerToggleWrite",
                                                           "CursorUp",
                                                           "CursorDown",
                                                           "CursorLeft",
                                                           "CursorRight",
                                                           "CursorPageUp",
                                                           "CursorPageDown",
                                                           "CursorHome",
                                                           "CursorEnd",
                                                           "CursorFirstRow",
                                                           "CursorLastRow",
                                                           "CursorJumpQuarter",
                                                           "CursorNextLane",
                                                           "CursorPrevLane",
                                                           "NoteEnter",
                                                           "NoteOff",
                                                           "NoteCut",
                                                           "ClearCell",
                                                           "HexDigit",
                                                           "FxCommand",
                                                           "ShowEffectReference",
                                                           "ShowEffectPicker",
                                                           "OctaveUp",
                                                           "OctaveDown",
                                                           "EditStepSet",
                                                           "EditStepInc",
                                                           "EditStepDec",
                                                           "EditStepDouble",
                                                           "EditStepHalve",
                                                           "RowInsert",
                                                           "RowInsertAll",
                                                           "RowDelete",
                                                           "RowDeleteAll",
                                                           "CellPickup",
                                                           "CellStamp",
                                                           "InstrumentNext",
                                                           "InstrumentPrev",
                                                           "SelectUp",
                                                           "SelectDown",
                                                           "SelectLeft",
                                                           "SelectRight",
                                                           "SelectPageUp",
                                                           "SelectPageDown",
                                                           "SelectAll",
                                                           "Deselect",
                                                           "BlockCut",
                                                           "BlockCopy",
                                                           "BlockPaste",
                                                           "BlockMixPaste",
                                                           "TransposeSemitoneUp",
                                                           "TransposeSemitoneDown",
                                                           "TransposeOctaveUp",
                                                           "TransposeOctaveDown",
                                                           "Interpolate"};

// The fixed labels; the six payload members build theirs from the payload.
constexpr std::array<std::string_view, tag_count> labels = {
    "Show help",                                 // ShowHelp
    "Show preferences",                          // ShowPreferences
    "Close menu",                                // CloseOverlay
    "Quit",                                      // Quit
    "New project",                               // NewProject
    "Open project...",                           // OpenProject
    "Save project",                              // SaveProject
    "Save project as...",                        // SaveProjectAs
    "Save a screenshot",                         // CaptureFrame
    "Show module palette (hold it)",             // ShowSpawner
    "Show module browser",                       // ShowBrowser
    "Show module sidebar",                       // ToggleSidebar
    "Search modules",                            // FocusBrowser
    "Cut cords along a line (hold it)",          // CutCords
    "Teleport cords along a line (hold it)",     // TeleportCords
    "Delete selected/hovered module(s)",         // DeleteModules
    "Randomize hovered module",                  // RandomizeModule
    "Randomize all modules",                     // RandomizeAll
    "Initialize hovered module (to default)",    // InitModule
    "Reverse ports of module(s)",                // ReversePorts
    "",                                          // SpawnModule: built from its payload
    "Spawn on the end of a cord",                // SpawnOnPort
    "Retype sampler (multi / drums)",            // RetypeSlotSampler
    "Explode sampler into one per slot",         // ExplodeSlotSampler
    "Implode a demux back into one slot table",  // ImplodeDispatcher
    "Instrument number picks the sample",        // InstrumentPicksSample
    "Instrument number picks the lane",          // InstrumentPicksLane
    "Gather percussion onto one drum kit",       // GatherIntoKit
    "Re-cut rows by instrument",                 // ExtractByInstrument
    "Previous theme",                            // ThemePrev
    "Next theme",                                // ThemeNext
    "Random theme",                              // ThemeRandom
    "Show debug stats",                          // ToggleDebug
    "Toggle cord debug",                         // ToggleCordDebug
    "Toggle layout debug",                       // ToggleLayoutDebug
    "Show worker tasks",                         // ToggleJobsOverlay
    "Toggle 2x oversampling",                    // ToggleOversampling
    "Decrease cord opacity",                     // CordOpacityDown
    "Increase cord opacity",                     // CordOpacityUp
    "Waveform LOD: more detail",                 // LodWaveDown
    "Waveform LOD: less detail",                 // LodWaveUp
    "Zoom to 100%",                              // ResetZoom
    "Fit the patch in view",                     // FitPatch
    "Zoom in 2x, or back out",                   // ToggleZoomDouble
    "Run/Stop all clocks",                       // ToggleClocks
    "Make the slot's pattern unique",            // MatrixMakeUnique
    "Label the slot's pattern",                  // MatrixLabelSlot
    "Mute or unmute the slot",                   // MatrixToggleMute
    "Clear the slot",                            // MatrixClearSlot
    "Insert an order position",                  // MatrixInsertColumn
    "Delete the order position",                 // MatrixDeleteColumn
    "Duplicate the order position",              // MatrixDuplicateColumn
    "Split the run here",                        // MatrixSplitRun
    "Loop this position",                        // MatrixLoopHere
    "New section here",                          // MatrixNewSection
    "New section over the selection",            // MatrixSectionOverBlock
    "Cut the section here",                      // MatrixCutSection
    "Remove the section mark",                   // MatrixRemoveSection
    "Loop this section",                         // MatrixLoopSection
    "Rename section",                            // MatrixRenameSection
    "Tracker: toggle write mode",                // TrackerToggleWrite
    "Tracker: cursor up",                        // CursorUp
    "Tracker: cursor down",                      // CursorDown
    "Tracker: cursor left",                      // CursorLeft
    "Tracker: cursor right",                     // CursorRight
    "Tracker: page up",                          // CursorPageUp
    "Tracker: page down",                        // CursorPageDown
    "Tracker: home (column, lane, top)",         // CursorHome
    "Tracker: end (column, lane, bottom)",       // CursorEnd
    "Tracker: first row",                        // CursorFirstRow
    "Tracker: last row",                         // CursorLastRow
    "",                                          // CursorJumpQuarter: built from its payload
    "Tracker: next lane",                        // CursorNextLane
    "Tracker: previous lane",                    // CursorPrevLane
    "",                                          // NoteEnter: built from its payload
    "Tracker: enter note-off",                   // NoteOff
    "Tracker: enter note-cut",                   // NoteCut
    "Tracker: clear cell",                       // ClearCell
    "",                                          // HexDigit: built from its payload
    "",                                          // FxCommand: built from its payload
    "Show effect reference",                     // ShowEffectReference
    "Pick an effect command",                    // ShowEffectPicker
    "Tracker: octave up",                        // OctaveUp
    "Tracker: octave down",                      // OctaveDown
    "",                                          // EditStepSet: built from its payload
    "Tracker: edit step +1",                     // EditStepInc
    "Tracker: edit step -1",                     // EditStepDec
    "Tracker: edit step x2",                     // EditStepDouble
    "Tracker: edit step /2",                     // EditStepHalve
    "Tracker: insert row (lane)",                // RowInsert
    "Tracker: insert row (all lanes)",           // RowInsertAll
    "Tracker: delete row (lane)",                // RowDelete
    "Tracker: delete row (all lanes)",           // RowDeleteAll
    "Tracker: pick up cell",                     // CellPickup
    "Tracker: stamp cell",                       // CellStamp
    "Tracker: next instrument",                  // InstrumentNext
    "Tracker: previous instrument",              // InstrumentPrev
    "Tracker: extend selection up",              // SelectUp
    "Tracker: extend selection down",            // SelectDown
    "Tracker: extend selection left",            // SelectLeft
    "Tracker: extend selection right",           // SelectRight
    "Tracker: extend selection page up",         // SelectPageUp
    "Tracker: extend selection page down",       // SelectPageDown
    "Tracker: select lane / pattern",            // SelectAll
    "Tracker: deselect",                         // Deselect
    "Tracker: cut selection",                    // BlockCut
    "Tracker: copy selection",                   // BlockCopy
    "Tracker: paste",                            // BlockPaste
    "Tracker: mix-paste (fill empty)",           // BlockMixPaste
    "Tracker: transpose +1 semitone",            // TransposeSemitoneUp
    "Tracker: transpose -1 semitone",            // TransposeSemitoneDown
    "Tracker: transpose +1 octave",              // TransposeOctaveUp
    "Tracker: transpose -1 octave",              // TransposeOctaveDown
    "Tracker: interpolate selection",            // Interpolate
};

// Positional like names, but without a member name beside each entry, so count in rows of four:
// row r, from 0, starts at tag 4r. Row 11 therefore starts at 44, which is ToggleClocks, the only
// Transport entry. A category need not be one unbroken range: Spawning covers tags 9 to 12 and
// again 20 and 21, with Modules between them. A missing entry at the end would silently become
// App, the category with value 0.
constexpr std::array<Category, tag_count> categories = {
    Category::App,          Category::App,          Category::App,          Category::App,
    Category::App,          Category::App,          Category::App,          Category::App,
    Category::App,          Category::Spawning,     Category::Spawning,     Category::Spawning,
    Category::Spawning,     Category::Modules,      Category::Modules,      Category::Modules,
    Category::Modules,      Category::Modules,      Category::Modules,      Category::Modules,
    Category::Spawning,     Category::Spawning,     Category::Patch,        Category::Patch,
    Category::Patch,        Category::Patch,        Category::Patch,        Category::Patch,
    Category::Patch,        Category::Themes,       Category::Themes,       Category::Themes,
    Category::View,         Category::View,         Category::View,         Category::View,
    Category::View,         Category::View,         Category::View,         Category::View,
    Category::View,         Category::View,         Category::View,         Category::View,
    Category::Transport,    Category::Arrangement,  Category::Arrangement,  Category::Arrangement,
    Category::Arrangement,  Category::Arrangement,  Category::Arrangement,  Category::Arrangement,
    Category::Arrangement,  Category::Arrangement,  Category::Arrangement,  Category::Arrangement,
    Category::Arrangement,  Category::Arrangement,  Category::Arrangement,  Category::Arrangement,
    Category::TrackerNav,   Category::TrackerNav,   Category::TrackerNav,   Category::TrackerNav,
    Category::TrackerNav,   Category::TrackerNav,   Category::TrackerNav,   Category::TrackerNav,
    Category::TrackerNav,   Category::TrackerNav,   Category::TrackerNav,   Category::TrackerNav,
    Category::TrackerNav,   Category::TrackerNav,   Category::TrackerEdit,  Category::TrackerEdit,
    Category::TrackerEdit,  Category::TrackerEdit,  Category::TrackerEdit,  Category::TrackerEdit,
    Category::TrackerEdit,  Category::TrackerEdit,  Category::TrackerEdit,  Category::TrackerEdit,
    Category::TrackerEdit,  Category::TrackerEdit,  Category::TrackerEdit,  Category::TrackerEdit,
    Category::TrackerEdit,  Category::TrackerEdit,  Category::TrackerEdit,  Category::TrackerEdit,
    Category::TrackerEdit,  Category::TrackerEdit,  Category::TrackerEdit,  Category::TrackerEdit,
    Category::TrackerEdit,  Category::TrackerBlock, Category::TrackerBlock, Category::TrackerBlock,
    Category::TrackerBlock, Category::TrackerBlock, Category::TrackerBlock, Category::TrackerBlock,
    Category::TrackerBlock, Category::TrackerBlock, Category::TrackerBlock, Category::TrackerBlock,
    Category::TrackerBlock, Category::TrackerBlock, Category::TrackerBlock, Category::TrackerBlock,
    Category::TrackerBlock, Category::TrackerBlock};

// Laid out fifteen to a row, so row r, from 0, starts at tag 15r. The third row starts at 30, and
// its two true entries are 37 and 38, CordOpacityDown and CordOpacityUp. The other true entries
// are the single-step and page cursor moves, the next and previous lane, edit step +1 and -1, the
// next and previous instrument, and the six directional selection moves. An entry left out at the
// end would read as false, while one left out in the middle would shift the flags of the tags
// after it.
constexpr std::array<bool, tag_count> repeating = {
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, true,  true,  false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, true,  true,  true,  true,  true,  true,  false, false, false, false, false, true,  true,  false,
    false, false, false, false, false, false, false, false, false, false, true,  true,  false, false, false,
    false, false, false, false, false, true,  true,  true,  true,  true,  true,  true,  true,  false, false,
    false, false, false, false, false, false, false, false, false};

// Keeps the two display strings of a category side by side, so they cannot drift apart by
// position. The saved name is kept elsewhere, in EnumNames.
struct CategoryInfo {
    std::string_view label;
    std::string_view icon;
};

// One row per Category in enum order. A new category needs a row here, a new category_count and an
// entry in the EnumNames variants in the header, at the same position in each. The labels are
// display text and can differ from the saved names: the fourth row shows "Patch structure" where
// the saved name is "Patch".
constexpr std::array<CategoryInfo, category_count> category_info = {{
    {"Application", "app-window"},
    {"Spawning", "plus-square"},
    {"Modules", "cube"},
    {"Patch structure", "tree-structure"},
    {"Themes", "palette"},
    {"View & Debug", "eye"},
    {"Transport", "play"},
    {"Arrangement", "table"},
    {"Tracker: Navigation", "arrows-out-cardinal"},
    {"Tracker: Editing", "pencil-simple"},
    {"Tracker: Selection & Blocks", "selection"},
}};

// There is no range check here, so the lookups built on it need a tag below tag_count. A Tag cast
// from an arbitrary number must be checked first, since 114 would already read past the end of the
// tables.
std::size_t index(Tag tag) noexcept { return static_cast<std::size_t>(tag); }
// The same unchecked conversion for categories, whose values must be below category_count. The end
// position of CategoryIter holds exactly that count, so it must not be dereferenced and passed on
// to a lookup.
std::size_t index(Category c) noexcept { return static_cast<std::size_t>(c); }

// Unicode scalar values are the code points up to 0x10FFFF without the surrogate range. So 0xD7FF
// and 0xE000 pass, while 0xD800, 0xDFFF and 0x110000 fail. Both ways of building an FxCommand
// apply this test, so the stored character is one that UTF-8 can encode.
bool is_scalar_value(std::uint32_t c) noexcept { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

// The view refers to a string literal, so it stays valid for the whole run; the same holds for the
// other functions here that return a view.
std::string_view label(Category c) noexcept { return category_info[index(c)].label; }
std::string_view icon(Category c) noexcept { return category_info[index(c)].icon; }
// Reads the variants array in the header instead of a second list here, so this function and the
// notation's enum table share one spelling.
std::string_view name(Category c) noexcept { return vantel_core::notation::EnumNames<Category>::variants[index(c)]; }

// For a payload member this is the bare name, such as "NoteEnter"; to_text adds the parentheses.
std::string_view name(Tag tag) noexcept { return names[index(tag)]; }

// The inverse of name(Tag), by a linear search over the 114 names. The match is exact and
// case-sensitive: "Quit" gives Tag::Quit, while "quit" gives nothing. Text with a payload
// attached, such as "NoteEnter(12)", does not match either, so a caller has to split off the
// parentheses first and hand the payload to with_payload.
std::optional<Tag> tag_from_name(std::string_view text) noexcept {
    // The position found is the tag's number, which is why the cast is enough; i stays below
    // tag_count, so the result is a declared member.
    for (std::size_t i = 0; i < tag_count; ++i)
        if (names[i] == text) return static_cast<Tag>(i);
    // Unknown and empty text both end here, since no entry of names is empty.
    return std::nullopt;
}

// Action::category() forwards here, so the payload has no influence on the category.
Category category(Tag tag) noexcept { return categories[index(tag)]; }
// Action::repeats() forwards here, so the answer is the same for each payload of a member.
bool repeats(Tag tag) noexcept { return repeating[index(tag)]; }

// The single source for which members carry a payload and of what kind. A new payload member must
// be added here, given a factory in Action and a case in Action::label(). Left out here, it would
// fall to None: the bare constructor would accept it and with_payload would refuse it.
Payload payload_of(Tag tag) noexcept {
    switch (tag) {
        case Tag::SpawnModule: return Payload::ModuleKind;
        case Tag::CursorJumpQuarter:
        case Tag::NoteEnter:
        case Tag::HexDigit:
        case Tag::EditStepSet: return Payload::Number;
        case Tag::FxCommand: return Payload::Character;
        // The bare members are not listed, so a new member counts as bare until it gets a case
        // above.
        default: return Payload::None;
    }
}

// The constructor is not explicit, so a plain Tag converts to an Action wherever one is expected.
// The payload keeps its default of 0, which makes two bare actions with the same tag equal and
// gives them the same hash.
Action::Action(Tag tag) : tag_(tag) {
    // Without this check, Action(Tag::NoteEnter) would look just like note_enter(0).
    VANTEL_ASSERT(payload_of(tag) == Payload::None, "a bare action is made only of a member without payload");
}

// Stores the enum's number. The kind is not compared with kModuleKindCount here as it is in
// with_payload, so the caller must pass a declared member.
Action Action::spawn_module(vantel_dsp::modules::ModuleDiscriminants kind) {
    return Action(Tag::SpawnModule, static_cast<std::uint32_t>(kind));
}
// The argument counts quarters, not percent: 2 is shown as 50% by label(). The parameter type
// keeps the payload within one byte, which number() relies on.
Action Action::cursor_jump_quarter(std::uint8_t quarter) { return Action(Tag::CursorJumpQuarter, quarter); }
// The count is stored as given, and 12 is labelled "+12 semitones"; no octave is worked out here.
Action Action::note_enter(std::uint8_t semitones) { return Action(Tag::NoteEnter, semitones); }
// Takes the digit's value, not its character: the digit A is 10, not 'A'.
Action Action::hex_digit(std::uint8_t digit) { return Action(Tag::HexDigit, digit); }
// The character is stored as its code point, so 'A' is kept as 65 and character() turns it back.
Action Action::fx_command(char32_t command) {
    // A surrogate or a value above 0x10FFFF counts as a caller's mistake here. For input that may
    // be malformed, with_payload applies the same test and returns nothing instead.
    VANTEL_ASSERT(is_scalar_value(command), "an effect command is a Unicode scalar value");
    return Action(Tag::FxCommand, command);
}
// Sets an absolute step, unlike the bare EditStepInc, EditStepDec, EditStepDouble and
// EditStepHalve, which carry no number.
Action Action::edit_step_set(std::uint8_t step) { return Action(Tag::EditStepSet, step); }

// The route for a tag and a raw number known only at run time, for example after tag_from_name.
// The number is checked against the tag's payload kind before the private constructor, which
// checks nothing, is called. It accepts what payload() returns for a valid payload action, so
// with_payload(Tag::NoteEnter, 12) equals note_enter(12).
std::optional<Action> Action::with_payload(Tag tag, std::uint32_t payload) noexcept {
    switch (payload_of(tag)) {
        // A bare member is refused even with payload 0, so a caller that handles both sorts must
        // build bare members with the Tag constructor.
        case Payload::None: return std::nullopt;
        case Payload::ModuleKind:
            // Valid kinds are 0 up to kModuleKindCount - 1; the count itself is already out of
            // range.
            if (payload >= vantel_dsp::modules::kModuleKindCount) return std::nullopt;
            break;
        case Payload::Number:
            // 255 passes and 256 fails. Without this limit, number() would cut 256 down to 0 while
            // payload() and equality still saw 256. The limit is the byte's range for all four
            // number members; nothing narrower is applied to a single one.
            if (payload > 0xFF) return std::nullopt;
            break;
        case Payload::Character:
            // Keeps character() and the UTF-8 output to code points that can be encoded.
            if (!is_scalar_value(payload)) return std::nullopt;
            break;
    }
    // Reached only by a payload that passed the check for its kind, so the narrowing casts in the
    // readers lose nothing.
    return Action(tag, payload);
}

// Reads the payload back as the enum it came from. The tag decides whether the number means a
// module kind at all, so check tag() or payload_of first when the action could be another member.
vantel_dsp::modules::ModuleDiscriminants Action::kind() const {
    VANTEL_ASSERT(payload_of(tag_) == Payload::ModuleKind, "a module kind is read only from SpawnModule");
    return static_cast<vantel_dsp::modules::ModuleDiscriminants>(payload_);
}

// Serves the four number members alike; what the number counts depends on the tag: quarters,
// semitones, a digit's value or an edit step.
std::uint8_t Action::number() const {
    VANTEL_ASSERT(payload_of(tag_) == Payload::Number, "a number is read only from an action that carries one");
    // The cast loses nothing, because the factories take a byte and with_payload refuses anything
    // above 0xFF.
    return static_cast<std::uint8_t>(payload_);
}

// Returns the code point itself; label() encodes it as UTF-8, and to_text also quotes and escapes
// it.
char32_t Action::character() const {
    VANTEL_ASSERT(payload_of(tag_) == Payload::Character, "a character is read only from FxCommand");
    return static_cast<char32_t>(payload_);
}

namespace {

// A character in single quotes, escaped where the quotes or a control would break the text.
std::string quoted_char(char32_t c) {
    switch (c) {
        case U'\'': return "'\\''";
        // The backslash must be escaped because it starts the other escapes; left bare, it would
        // seem to escape the closing quote.
        case U'\\': return "'\\\\'";
        case U'\n': return "'\\n'";
        case U'\r': return "'\\r'";
        case U'\t': return "'\\t'";
        case U'\0': return "'\\0'";
        default: break;
    }
    if (c < 0x20 || c == 0x7F) return fmt::format("'\\u{{{:x}}}'", static_cast<std::uint32_t>(c));
    // Everything else, including characters beyond ASCII, goes between the quotes unescaped as
    // UTF-8.
    return "'" + chord::utf8(c) + "'";
}

}  // namespace

// Builds the display text. Each member that payload_of gives a payload needs a case here, because
// its entry in labels is empty and the default branch would return an empty string.
std::string Action::label() const {
    switch (tag_) {
        // Uses the module's name(), whereas to_text uses as_ref(): the label reads "Spawn VCA" and
        // the text form "SpawnModule(Vca)".
        case Tag::SpawnModule: return fmt::format("Spawn {}", vantel_dsp::modules::name(kind()));
        // 25 x 255 needs more than eight bits.
        case Tag::CursorJumpQuarter: return fmt::format("Tracker: jump to {}%", 25u * number());
        case Tag::NoteEnter: return fmt::format("Tracker: enter note (+{} semitones)", number());
        // Printed as an upper-case hexadecimal digit, so a payload of 10 shows as A; to_text
        // writes the same payload in decimal, as HexDigit(10).
        case Tag::HexDigit: return fmt::format("Tracker: enter hex digit {:X}", number());
        // The character appears without quotes or escapes here, as this text is for display and
        // not for reading back.
        case Tag::FxCommand: return "Tracker: enter effect command " + chord::utf8(character());
        case Tag::EditStepSet: return fmt::format("Tracker: edit step = {}", number());
        // The fixed labels are views, so they are copied into a string to match the built ones.
        default: return std::string(labels[index(tag_)]);
    }
}

// Starts with the same name that tag_from_name looks up, then adds the payload in a form chosen by
// its kind. Unlike label(), the result keeps the member's identity and its exact payload.
std::string to_text(const Action& action) {
    std::string out(name(action.tag()));
    switch (payload_of(action.tag())) {
        // No parentheses for a bare member: Quit is written as just "Quit", not "Quit()".
        case Payload::None: break;
        case Payload::ModuleKind: out += fmt::format("({})", vantel_dsp::modules::as_ref(action.kind())); break;
        // fmt prints the byte as a decimal number, not as a character, so an edit step of 65 gives
        // EditStepSet(65).
        case Payload::Number: out += fmt::format("({})", action.number()); break;
        // The quotes keep a digit character apart from a number: the command '1' is written
        // FxCommand('1'), and a quote character becomes FxCommand('\'').
        case Payload::Character: out += "(" + quoted_char(action.character()) + ")"; break;
    }
    return out;
}

}  // namespace vantel::keymap::action
