#pragma once
// Context menus: the application menu under the title bar, the menus of module panels and the
// canvas's module menu. A menu keeps its levels (root and flyouts), lays them out, draws them
// and answers pointer and key questions; what a chosen row does is the window handler's: a
// command (`MenuAction`) it performs, or a panel row's callback whose `WidgetRequest` it carries
// out on the module. Everything is in window pixels, sizes logical times the UI scale `s`.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/fonts/text.hpp"
#include "vantel/input/keys.hpp"
#include "vantel/keymap/action.hpp"
#include "vantel/keymap/chord.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/popover.hpp"
#include "vantel/widgets/text_field.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"
#include "vantel_icons/icon.hpp"

namespace vantel::engine::ui_param_store {
class UiParamStore;
}
namespace vantel::layout::module_panel {
struct ModulePanel;
}
namespace vantel::keymap {
class KeyMap;
}
namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::fonts {
class Fonts;
}
namespace vantel::theme {
class Theme;
}
namespace vantel_dsp::sample::registry {
class SampleRegistry;
}
namespace vantel_dsp::layout_ctx {
class TeleportMap;
}
namespace vantel_dsp::modules {
enum class ModuleDiscriminants : std::uint8_t;
}

namespace vantel::widgets::menu {

using vantel_core::ids::ModuleId;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct WidgetRequest;

namespace request {
struct SetToggle {
    ToggleId toggle{};
    bool on = false;
    bool operator==(const SetToggle&) const = default;
};
struct SetParam {
    ParamId param{};
    ParamValue value{ParamValue::F32{}};
    bool operator==(const SetParam&) const = default;
};
struct SetLayout {
    LayoutParamId param{};
    ParamValue value{ParamValue::F32{}};
    bool operator==(const SetLayout&) const = default;
};
// Tunes a teleport receiver to a transmitter; none detaches it.
struct Tune {
    std::optional<ModuleId> transmitter{};
    bool operator==(const Tune&) const = default;
};
struct Perform {
    keymap::action::Action action;
};
// The nested request is for the module at that row of the module's row of modules.
struct OnRowModule {
    std::uint16_t row = 0;
    std::shared_ptr<const WidgetRequest> request;
};
}  // namespace request

struct WidgetRequest {
    std::variant<request::SetToggle, request::SetParam, request::SetLayout, request::Tune, request::Perform,
                 request::OnRowModule>
        v;
};

// What a panel menu's row receives when it is chosen: the panel, the project's samples, the
// window handler's ports-dirty flag and the module the menu was opened on.
struct MenuActionContext {
    layout::module_panel::ModulePanel* panel = nullptr;
    vantel_dsp::sample::registry::SampleRegistry* samples = nullptr;
    bool* ports_dirty = nullptr;
    ModuleId module{};
};

// What a panel menu is built from when it opens: the panel, the samples, the UI's copy of the
// module's settings, the teleport map, the key map (for chord subtitles) and the module.
struct MenuBuildContext {
    const layout::module_panel::ModulePanel* panel = nullptr;
    const vantel_dsp::sample::registry::SampleRegistry* samples = nullptr;
    const engine::ui_param_store::UiParamStore* store = nullptr;
    const vantel_dsp::layout_ctx::TeleportMap* teleports = nullptr;
    const keymap::KeyMap* keys = nullptr;
    ModuleId module{};
};

// A panel row's callback, run once when the row is chosen.
using Run = std::function<std::optional<WidgetRequest>(MenuActionContext&)>;

using ModuleKind = vantel_dsp::modules::ModuleDiscriminants;

// The window handler's commands a canvas or application row carries, numbered 0 to 23 in this
// order. A `host` byte says which browser: the floating one or the sidebar.
namespace app {
struct NewProject {
    bool operator==(const NewProject&) const = default;
};
struct OpenProject {
    bool operator==(const OpenProject&) const = default;
};
struct OpenRecent {
    std::string path;
    bool operator==(const OpenRecent&) const = default;
};
struct SaveProject {
    bool operator==(const SaveProject&) const = default;
};
struct SaveProjectAs {
    bool operator==(const SaveProjectAs&) const = default;
};
struct OpenThemePicker {
    bool show_hidden = false;
    bool operator==(const OpenThemePicker&) const = default;
};
struct SetAutosave {
    bool on = false;
    bool operator==(const SetAutosave&) const = default;
};
struct ShowHotkeys {
    bool operator==(const ShowHotkeys&) const = default;
};
struct TogglePreferences {
    bool operator==(const TogglePreferences&) const = default;
};
struct SpawnAtPointer {
    ModuleKind kind{};
    bool operator==(const SpawnAtPointer&) const = default;
};
struct PlaceSpawn {
    ModuleKind kind{};
    std::uint8_t host = 0;
    bool operator==(const PlaceSpawn&) const = default;
};
struct SetFavourite {
    ModuleKind kind{};
    bool on = false;
    bool operator==(const SetFavourite&) const = default;
};
struct BrowserTagMatch {
    std::uint8_t match = 0;
    std::uint8_t host = 0;
    bool operator==(const BrowserTagMatch&) const = default;
};
struct BrowserSortKey {
    std::uint8_t key = 0;
    std::uint8_t host = 0;
    bool operator==(const BrowserSortKey&) const = default;
};
struct RenameCollection {
    std::string collection;
    std::uint8_t host = 0;
    bool operator==(const RenameCollection&) const = default;
};
struct CollectionIcon {
    std::string collection;
    std::uint8_t host = 0;
    bool operator==(const CollectionIcon&) const = default;
};
struct RemoveCollection {
    std::string collection;
    bool operator==(const RemoveCollection&) const = default;
};
struct NameCollection {
    std::uint8_t value = 0;
    std::uint8_t host = 0;
    bool operator==(const NameCollection&) const = default;
};
// What the kind gains: 0 a tag typed, 1 a spawn hotkey captured.
struct BeginAdding {
    ModuleKind kind{};
    std::uint8_t host = 0;
    std::uint8_t what = 0;
    bool operator==(const BeginAdding&) const = default;
};
struct BeginAddingNew {
    ModuleKind kind{};
    std::uint8_t host = 0;
    bool operator==(const BeginAddingNew&) const = default;
};
struct SetInCollection {
    std::string collection;
    ModuleKind kind{};
    bool on = false;
    bool operator==(const SetInCollection&) const = default;
};
struct SetViewValue {
    std::uint64_t value = 0;
    bool operator==(const SetViewValue&) const = default;
};
struct PreferencesChoice {
    std::uint8_t choice = 0;
    bool operator==(const PreferencesChoice&) const = default;
};
struct BindSpawn {
    ModuleKind kind{};
    bool operator==(const BindSpawn&) const = default;
};
}  // namespace app

// A row's action: one of the 24 commands, or a panel row's callback (`Run`, last).
struct MenuAction {
    std::variant<app::NewProject, app::OpenProject, app::OpenRecent, app::SaveProject, app::SaveProjectAs,
                 app::OpenThemePicker, app::SetAutosave, app::ShowHotkeys, app::TogglePreferences, app::SpawnAtPointer,
                 app::PlaceSpawn, app::SetFavourite, app::BrowserTagMatch, app::BrowserSortKey, app::RenameCollection,
                 app::CollectionIcon, app::RemoveCollection, app::NameCollection, app::BeginAdding, app::BeginAddingNew,
                 app::SetInCollection, app::SetViewValue, app::PreferencesChoice, app::BindSpawn, Run>
        v;

    static constexpr std::size_t kCommands = 24;
    bool is_run() const { return v.index() == kCommands; }
    // The command's number, 0 to 23; none for a callback.
    std::optional<std::uint8_t> number() const;
};

// The icon column of an action row: an icon, a radio or check mark, or nothing.
struct RowIcon {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Glyph {
        vantel_icons::Icon icon;
        bool operator==(const Glyph&) const = default;
    };
    struct Mark {
        bool radio = false;
        bool on = false;
        bool operator==(const Mark&) const = default;
    };
    std::variant<None, Glyph, Mark> v{None{}};

    static RowIcon glyph(vantel_icons::Icon icon) { return RowIcon{Glyph{icon}}; }
    static RowIcon mark(bool radio, bool on) { return RowIcon{Mark{radio, on}}; }
    bool empty() const { return std::holds_alternative<None>(v); }
    // What is drawn: the icon, or the mark's ("radio-button", "circle", "check-square",
    // "square"); none for no icon.
    std::optional<vantel_icons::Icon> shown() const;
    bool operator==(const RowIcon&) const = default;
};

// One row: a choosable entry, a submenu, a dim heading or a thin rule.
struct MenuItem {
    struct Entry {
        std::string label;
        std::optional<std::string> subtitle{};  // drawn as a key cap at the row's right end
        std::optional<std::string> hint{};      // the hovered row's hint; the menu does not draw it
        MenuAction action;
        RowIcon icon{};
        bool disabled = false;
    };
    struct Submenu {
        std::string label;
        std::vector<MenuItem> children;
        std::optional<vantel_icons::Icon> icon{};
    };
    struct Heading {
        std::string label;
    };
    struct Separator {};
    std::variant<Entry, Submenu, Heading, Separator> v{Separator{}};

    static MenuItem submenu(std::string label, std::optional<vantel_icons::Icon> icon, std::vector<MenuItem> children);
    static MenuItem heading(std::string label);
    static MenuItem separator();

    // Submenus always, entries unless disabled; never headings or separators.
    bool selectable() const;
    const Entry* entry() const { return std::get_if<Entry>(&v); }
    const Submenu* sub() const { return std::get_if<Submenu>(&v); }
};

// Builds an action row; `build` needs an action.
class MenuItemBuilder {
public:
    explicit MenuItemBuilder(std::string label);
    MenuItemBuilder& subtitle(std::optional<std::string> text);
    MenuItemBuilder& with_hint(std::string text);
    MenuItemBuilder& icon(RowIcon icon);
    MenuItemBuilder& disabled(bool on);
    // Each replaces any action set before.
    MenuItemBuilder& app_action(MenuAction action);
    MenuItemBuilder& action(Run run);
    MenuItem build();

private:
    MenuItem::Entry entry_;
    bool has_action_ = false;
};

// Who opened the menu: a module's panel, or the canvas (with a word the menu passes on unread).
struct MenuContext {
    struct Panel {
        ModuleId module{};
        bool operator==(const Panel&) const = default;
    };
    struct Canvas {
        std::uint64_t word = 0;
        bool operator==(const Canvas&) const = default;
    };
    std::variant<Panel, Canvas> v{Canvas{}};
    bool operator==(const MenuContext&) const = default;
};

// One open level: the root, or a flyout opened by a submenu row of the level above.
struct Level {
    std::optional<std::size_t> opened_by{};
    std::optional<std::size_t> highlight{};
    std::vector<graphics::Rect> rows{};  // every row's rectangle, as last drawn
    popover::Popover popover{};
    std::optional<graphics::Rect> surface{};
};

// The root rows a search found, with the count of matches and of everything searched.
struct Found {
    std::vector<MenuItem> rows;
    std::size_t matches = 0;
    std::size_t total = 0;
};

struct Filter {
    text_field::TextField field{};
    float blink = 0.0f;
    std::optional<Found> found{};
    std::string placeholder;
    std::function<std::optional<Found>(std::string_view)> search{};
};

// Where the root goes: at a point (opening away from the window's edges), or hanging attached
// under an anchor whose bottom-left corner is the point.
struct Placement {
    enum class Kind : std::uint8_t { AtPoint, Below };
    Kind kind = Kind::AtPoint;
    float x = 0.0f, y = 0.0f;
    static Placement at_point(float x, float y) { return {Kind::AtPoint, x, y}; }
    static Placement below(float x, float y) { return {Kind::Below, x, y}; }
    bool operator==(const Placement&) const = default;
};

// One laid-out row.
struct DrawItem {
    struct Chorded {
        fonts::ScaledTextBlock label;
        std::string subtitle;
        std::optional<vantel_icons::Icon> icon;
        bool disabled = false;
    };
    struct Submenu {
        fonts::ScaledTextBlock label;
        std::optional<vantel_icons::Icon> icon;
    };
    struct Plain {
        fonts::ScaledTextBlock label;
        std::optional<vantel_icons::Icon> icon;
        bool disabled = false;
    };
    struct Heading {
        fonts::ScaledTextBlock label;
    };
    struct Separator {};
    std::variant<Chorded, Submenu, Plain, Heading, Separator> v;
};

struct LevelLayout {
    std::vector<DrawItem> items;
    std::vector<float> heights;  // each row's height, pixels
    float width = 0.0f, height = 0.0f;
    float filter_height = 0.0f;
    float icon_column = 0.0f;
};

struct KeyResult {
    enum class Kind : std::uint8_t { Handled, Chosen, Close, Ignored };
    Kind kind = Kind::Handled;
    std::size_t level = 0, row = 0;  // Chosen
    bool operator==(const KeyResult&) const = default;
};

struct PressResult {
    enum class Kind : std::uint8_t { Opened, Chosen, Nothing };
    Kind kind = Kind::Nothing;
    std::size_t level = 0, row = 0;  // Chosen
    bool operator==(const PressResult&) const = default;
};

// A row under the pointer: (level, row).
using RowRef = std::pair<std::size_t, std::size_t>;

// A menu: the root rows and a stack of levels (root first, one flyout per open submenu). It keeps
// state, lays out, draws and answers pointer and key questions; what a chosen row does is the
// window handler's.
struct Menu {
    Menu(std::vector<MenuItem> items, MenuContext context);

    std::optional<RowRef> hover{};
    float hover_time = 0.0f;
    MenuContext context;
    std::vector<MenuItem> items;
    std::vector<Level> levels;
    std::optional<Filter> filter{};
    Placement placement{};
    // The root is never narrower than this many pixels: a menu hung under a control keeps its width.
    float least_width = 0.0f;

    // The rows of a level: the root's found rows while a search has found some, else `items`;
    // a flyout's, the children of the row that opened it.
    const std::vector<MenuItem>& items_at(std::size_t level) const;
    const MenuItem* item(std::size_t level, std::size_t row) const;
    // Closes the levels below `level`, highlights `row` and opens its flyout.
    void open(std::size_t level, std::size_t row);
    void close_below(std::size_t level);
    void walk(std::size_t level, int direction);
    KeyResult key(std::optional<input::KeyCode> key, std::optional<char32_t> character, keymap::chord::Mods mods);
    PressResult press(std::size_t level, std::size_t row);
    std::optional<RowRef> row_at(float x, float y) const;
    bool contains(float x, float y) const;
    // The command of an action row; a callback row here is a broken invariant.
    std::optional<MenuAction> execute_app(std::size_t level, std::size_t row) const;
    // Runs a panel row's callback; a command row here is a broken invariant.
    std::optional<WidgetRequest> execute(std::size_t level, std::size_t row, MenuActionContext& context) const;
    void set_closing();
    bool root_closing() const { return levels.empty() || levels.front().popover.closing; }
    bool attached() const { return placement.kind == Placement::Kind::Below; }
    // Takes over an old root's open progress when both hang the same way.
    void take_progress_of(const Menu& old);

    // The filter row's count: matches and total of the current search, empty without one.
    std::string count_text() const;

    LevelLayout lay_out(std::size_t level, fonts::Fonts& fonts, float s) const;
    // One frame: hover and flyouts, placement, fades and drawing. False once the menu has faded
    // out (the owner drops it).
    bool draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, std::optional<RowRef> hovered,
              float dt, float window_width, float window_height, float s);
};

// A flyout rests this long under the pointer before it opens or closes.
inline constexpr float kHoverDelay = 0.15f;

// The kind's own rows of a panel menu (its dynamic rows).
using PanelMenuFn = std::function<std::vector<MenuItem>(const MenuBuildContext&)>;
// Builds a panel's whole menu when it opens; shared by every copy of the panel's description.
using PanelMenuBuilder = std::function<Menu(const MenuBuildContext&, const MenuContext&)>;

}  // namespace vantel::widgets::menu
