#pragma once
// The command vocabulary: every command a key chord, a menu row, a browser row or the command
// line can invoke is one Action. Six members carry a payload; the rest are bare.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantel_dsp::modules {
enum class ModuleDiscriminants : std::uint8_t;
}
namespace vantel_core::notation {
template <class T>
struct Codec;
template <class E>
struct EnumNames;
class Writer;
class Reader;
}  // namespace vantel_core::notation

namespace vantel::keymap::action {

// The members in their fixed declaration order; the position is the member's number.
enum class Tag : std::uint8_t {
    ShowHelp,
    ShowPreferences,
    CloseOverlay,
    Quit,
    NewProject,
    OpenProject,
    SaveProject,
    SaveProjectAs,
    CaptureFrame,
    ShowSpawner,
    ShowBrowser,
    ToggleSidebar,
    FocusBrowser,
    CutCords,
    TeleportCords,
    DeleteModules,
    RandomizeModule,
    RandomizeAll,
    InitModule,
    ReversePorts,
    SpawnModule,
    SpawnOnPort,
    RetypeSlotSampler,
    ExplodeSlotSampler,
    ImplodeDispatcher,
    InstrumentPicksSample,
    InstrumentPicksLane,
    GatherIntoKit,
    ExtractByInstrument,
    ThemePrev,
    ThemeNext,
    ThemeRandom,
    ToggleDebug,
    ToggleCordDebug,
    ToggleLayoutDebug,
    ToggleJobsOverlay,
    ToggleOversampling,
    CordOpacityDown,
    CordOpacityUp,
    LodWaveDown,
    LodWaveUp,
    ResetZoom,
    FitPatch,
    ToggleZoomDouble,
    ToggleClocks,
    MatrixMakeUnique,
    MatrixLabelSlot,
    MatrixToggleMute,
    MatrixClearSlot,
    MatrixInsertColumn,
    MatrixDeleteColumn,
    MatrixDuplicateColumn,
    MatrixSplitRun,
    MatrixLoopHere,
    MatrixNewSection,
    MatrixSectionOverBlock,
    MatrixCutSection,
    MatrixRemoveSection,
    MatrixLoopSection,
    MatrixRenameSection,
    TrackerToggleWrite,
    CursorUp,
    CursorDown,
    CursorLeft,
    CursorRight,
    CursorPageUp,
    CursorPageDown,
    CursorHome,
    CursorEnd,
    CursorFirstRow,
    CursorLastRow,
    CursorJumpQuarter,
    CursorNextLane,
    CursorPrevLane,
    NoteEnter,
    NoteOff,
    NoteCut,
    ClearCell,
    HexDigit,
    FxCommand,
    ShowEffectReference,
    ShowEffectPicker,
    OctaveUp,
    OctaveDown,
    EditStepSet,
    EditStepInc,
    EditStepDec,
    EditStepDouble,
    EditStepHalve,
    RowInsert,
    RowInsertAll,
    RowDelete,
    RowDeleteAll,
    CellPickup,
    CellStamp,
    InstrumentNext,
    InstrumentPrev,
    SelectUp,
    SelectDown,
    SelectLeft,
    SelectRight,
    SelectPageUp,
    SelectPageDown,
    SelectAll,
    Deselect,
    BlockCut,
    BlockCopy,
    BlockPaste,
    BlockMixPaste,
    TransposeSemitoneUp,
    TransposeSemitoneDown,
    TransposeOctaveUp,
    TransposeOctaveDown,
    Interpolate
};

inline constexpr std::size_t tag_count = 114;

enum class Category : std::uint8_t {
    App,
    Spawning,
    Modules,
    Patch,
    Themes,
    View,
    Transport,
    Arrangement,
    TrackerNav,
    TrackerEdit,
    TrackerBlock,
};

inline constexpr std::size_t category_count = 11;

std::string_view label(Category category) noexcept;
// The name of the category's icon in the program's icon set.
std::string_view icon(Category category) noexcept;
// The name saved files use for the category.
std::string_view name(Category category) noexcept;

// The eleven categories once each, in order.
class CategoryIter {
public:
    class iterator {
    public:
        using value_type = Category;
        using difference_type = std::ptrdiff_t;
        explicit iterator(std::uint8_t at = 0) : at_(at) {}
        Category operator*() const { return static_cast<Category>(at_); }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++at_;
            return old;
        }
        bool operator==(const iterator&) const = default;

    private:
        std::uint8_t at_;
    };
    iterator begin() const { return iterator(0); }
    iterator end() const { return iterator(static_cast<std::uint8_t>(category_count)); }
};

// The member's name as files, logs and the command line write it.
std::string_view name(Tag tag) noexcept;
std::optional<Tag> tag_from_name(std::string_view name) noexcept;
Category category(Tag tag) noexcept;
bool repeats(Tag tag) noexcept;

// Which kind of payload a member carries.
enum class Payload : std::uint8_t { None, ModuleKind, Number, Character };
Payload payload_of(Tag tag) noexcept;

class Action {
public:
    // A member without payload; naming a payload member here breaks the caller's contract.
    Action(Tag tag);
    static Action spawn_module(vantel_dsp::modules::ModuleDiscriminants kind);
    static Action cursor_jump_quarter(std::uint8_t quarter);
    static Action note_enter(std::uint8_t semitones);
    static Action hex_digit(std::uint8_t digit);
    static Action fx_command(char32_t command);
    static Action edit_step_set(std::uint8_t step);
    // Any member with a payload of its kind: the module kind's index, a number or a scalar value.
    // Fails on a payload that does not fit the member's payload type.
    static std::optional<Action> with_payload(Tag tag, std::uint32_t payload) noexcept;

    Tag tag() const noexcept { return tag_; }
    Category category() const noexcept { return action::category(tag_); }
    bool repeats() const noexcept { return action::repeats(tag_); }
    // The text rows, menus and notices show for the action ("Spawn VCA", "Tracker: jump to 50%").
    std::string label() const;

    // The payloads, each read only from the member that carries it.
    vantel_dsp::modules::ModuleDiscriminants kind() const;
    std::uint8_t number() const;
    char32_t character() const;
    // The raw payload: 0 for a bare member.
    std::uint32_t payload() const noexcept { return payload_; }

    bool operator==(const Action&) const = default;

private:
    Action(Tag tag, std::uint32_t payload) : tag_(tag), payload_(payload) {}
    Tag tag_;
    std::uint32_t payload_ = 0;
};

// The text form: the name, and for a payload member the payload in parentheses
// (`SpawnModule(Vca)`, `NoteEnter(12)`, `FxCommand('A')`).
std::string to_text(const Action& action);

}  // namespace vantel::keymap::action

template <>
struct std::hash<vantel::keymap::action::Action> {
    std::size_t operator()(const vantel::keymap::action::Action& a) const noexcept {
        return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(a.tag()) << 32) | a.payload());
    }
};

// The text form in the record notation (action_notation.hpp reads and writes it).
template <>
struct vantel_core::notation::Codec<vantel::keymap::action::Action> {
    static void write(Writer& w, const vantel::keymap::action::Action& a);
    static void read(Reader& r, vantel::keymap::action::Action& a);
};

// A category is saved by its member name (the preferences name their key sections so).
template <>
struct vantel_core::notation::EnumNames<vantel::keymap::action::Category> {
    static constexpr std::string_view name = "Category";
    static constexpr std::array<std::string_view, vantel::keymap::action::category_count> variants{
        "App",       "Spawning",    "Modules",    "Patch",       "Themes",       "View",
        "Transport", "Arrangement", "TrackerNav", "TrackerEdit", "TrackerBlock",
    };
};
