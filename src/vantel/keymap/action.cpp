#include "vantel/keymap/action.hpp"

#include <fmt/format.h>

#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::keymap::action {

namespace {

constexpr std::array<std::string_view, tag_count> names = {
    "ShowHelp",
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
    "Interpolate"
};

constexpr std::array<Category, tag_count> categories = {
    Category::App,
    Category::App,
    Category::App,
    Category::App,
    Category::App,
    Category::App,
    Category::App,
    Category::App,
    Category::App,
    Category::Spawning,
    Category::Spawning,
    Category::Spawning,
    Category::Spawning,
    Category::Modules,
    Category::Modules,
    Category::Modules,
    Category::Modules,
    Category::Modules,
    Category::Modules,
    Category::Modules,
    Category::Spawning,
    Category::Spawning,
    Category::Patch,
    Category::Patch,
    Category::Patch,
    Category::Patch,
    Category::Patch,
    Category::Patch,
    Category::Patch,
    Category::Themes,
    Category::Themes,
    Category::Themes,
    Category::View,
    Category::View,
    Category::View,
    Category::View,
    Category::View,
    Category::View,
    Category::View,
    Category::View,
    Category::View,
    Category::View,
    Category::View,
    Category::View,
    Category::Transport,
    Category::Arrangement,
    Category::Arrangement,
    Category::Arrangement,
    Category::Arrangement,
    Category::Arrangement,
    Category::Arrangement,
    Category::Arrangement,
    Category::Arrangement,
    Category::Arrangement,
    Category::Arrangement,
    Category::Arrangement,
    Category::Arrangement,
    Category::Arrangement,
    Category::Arrangement,
    Category::Arrangement,
    Category::TrackerNav,
    Category::TrackerNav,
    Category::TrackerNav,
    Category::TrackerNav,
    Category::TrackerNav,
    Category::TrackerNav,
    Category::TrackerNav,
    Category::TrackerNav,
    Category::TrackerNav,
    Category::TrackerNav,
    Category::TrackerNav,
    Category::TrackerNav,
    Category::TrackerNav,
    Category::TrackerNav,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerEdit,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock,
    Category::TrackerBlock
};

constexpr std::array<bool, tag_count> repeating = {false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, true, true, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, true, true, true, true, true, true, false, false, false, false, false, true, true, false, false, false, false, false, false, false, false, false, false, false, true, true, false, false, false, false, false, false, false, false, true, true, true, true, true, true, true, true, false, false, false, false, false, false, false, false, false, false, false};

struct CategoryInfo {
    std::string_view name;
    std::string_view label;
    std::string_view icon;
};

constexpr std::array<CategoryInfo, category_count> category_info = {{
    {"App", "Application", "app-window"},
    {"Spawning", "Spawning", "plus-square"},
    {"Modules", "Modules", "cube"},
    {"Patch", "Patch structure", "tree-structure"},
    {"Themes", "Themes", "palette"},
    {"View", "View & Debug", "eye"},
    {"Transport", "Transport", "play"},
    {"Arrangement", "Arrangement", "table"},
    {"TrackerNav", "Tracker: Navigation", "arrows-out-cardinal"},
    {"TrackerEdit", "Tracker: Editing", "pencil-simple"},
    {"TrackerBlock", "Tracker: Selection & Blocks", "selection"},
}};

std::size_t index(Tag tag) noexcept { return static_cast<std::size_t>(tag); }
std::size_t index(Category c) noexcept { return static_cast<std::size_t>(c); }

bool is_scalar_value(std::uint32_t c) noexcept { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

std::string_view label(Category c) noexcept { return category_info[index(c)].label; }
std::string_view icon(Category c) noexcept { return category_info[index(c)].icon; }
std::string_view name(Category c) noexcept { return category_info[index(c)].name; }

std::string_view name(Tag tag) noexcept { return names[index(tag)]; }

std::optional<Tag> tag_from_name(std::string_view text) noexcept {
    for (std::size_t i = 0; i < tag_count; ++i)
        if (names[i] == text) return static_cast<Tag>(i);
    return std::nullopt;
}

Category category(Tag tag) noexcept { return categories[index(tag)]; }
bool repeats(Tag tag) noexcept { return repeating[index(tag)]; }

Payload payload_of(Tag tag) noexcept {
    switch (tag) {
        case Tag::SpawnModule: return Payload::ModuleKind;
        case Tag::CursorJumpQuarter:
        case Tag::NoteEnter:
        case Tag::HexDigit:
        case Tag::EditStepSet: return Payload::Number;
        case Tag::FxCommand: return Payload::Character;
        default: return Payload::None;
    }
}

Action::Action(Tag tag) : tag_(tag) {
    VANTEL_ASSERT(payload_of(tag) == Payload::None, "a bare action is made only of a member without payload");
}

Action Action::spawn_module(vantel_dsp::modules::ModuleDiscriminants kind) {
    return Action(Tag::SpawnModule, static_cast<std::uint32_t>(kind));
}
Action Action::cursor_jump_quarter(std::uint8_t quarter) { return Action(Tag::CursorJumpQuarter, quarter); }
Action Action::note_enter(std::uint8_t semitones) { return Action(Tag::NoteEnter, semitones); }
Action Action::hex_digit(std::uint8_t digit) { return Action(Tag::HexDigit, digit); }
Action Action::fx_command(char32_t command) {
    VANTEL_ASSERT(is_scalar_value(command), "an effect command is a Unicode scalar value");
    return Action(Tag::FxCommand, command);
}
Action Action::edit_step_set(std::uint8_t step) { return Action(Tag::EditStepSet, step); }

std::optional<Action> Action::with_payload(Tag tag, std::uint32_t payload) noexcept {
    switch (payload_of(tag)) {
        case Payload::None: return std::nullopt;
        case Payload::ModuleKind:
            if (payload >= vantel_dsp::modules::kModuleKindCount) return std::nullopt;
            break;
        case Payload::Number:
            if (payload > 0xFF) return std::nullopt;
            break;
        case Payload::Character:
            if (!is_scalar_value(payload)) return std::nullopt;
            break;
    }
    return Action(tag, payload);
}

vantel_dsp::modules::ModuleDiscriminants Action::kind() const {
    VANTEL_ASSERT(payload_of(tag_) == Payload::ModuleKind, "a module kind is read only from SpawnModule");
    return static_cast<vantel_dsp::modules::ModuleDiscriminants>(payload_);
}

std::uint8_t Action::number() const {
    VANTEL_ASSERT(payload_of(tag_) == Payload::Number, "a number is read only from an action that carries one");
    return static_cast<std::uint8_t>(payload_);
}

char32_t Action::character() const {
    VANTEL_ASSERT(payload_of(tag_) == Payload::Character, "a character is read only from FxCommand");
    return static_cast<char32_t>(payload_);
}

namespace {

std::string utf8(char32_t c) {
    std::string out;
    auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

// A character in single quotes, escaped where the quotes or a control would break the text.
std::string quoted_char(char32_t c) {
    switch (c) {
        case U'\'': return "'\\''";
        case U'\\': return "'\\\\'";
        case U'\n': return "'\\n'";
        case U'\r': return "'\\r'";
        case U'\t': return "'\\t'";
        case U'\0': return "'\\0'";
        default: break;
    }
    if (c < 0x20 || c == 0x7F) return fmt::format("'\\u{{{:x}}}'", static_cast<std::uint32_t>(c));
    return "'" + utf8(c) + "'";
}

}  // namespace

std::string to_text(const Action& action) {
    std::string out(name(action.tag()));
    switch (payload_of(action.tag())) {
        case Payload::None: break;
        case Payload::ModuleKind: out += fmt::format("({})", vantel_dsp::modules::as_ref(action.kind())); break;
        case Payload::Number: out += fmt::format("({})", action.number()); break;
        case Payload::Character: out += "(" + quoted_char(action.character()) + ")"; break;
    }
    return out;
}

}  // namespace vantel::keymap::action
