#pragma once
// The preferences dock: one side panel of the window showing one tab of foldable sections. The
// window handler owns at most one, opened from the saved `PrefsState` and turned back into it
// when it closes; the settings it edits live in the saved files, which it reaches through the
// models it is handed, never holding them.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/config/setting.hpp"
#include "vantel/cord/sub_class.hpp"
#include "vantel/elevation/tokens.hpp"
#include "vantel/fonts/faces.hpp"
#include "vantel/keymap/chord.hpp"
#include "vantel/prefs/dock.hpp"
#include "vantel/prefs/keymap_view.hpp"
#include "vantel/prefs/matrix.hpp"
#include "vantel/prefs/mouse_view.hpp"
#include "vantel/prefs/page.hpp"
#include "vantel/prefs/state.hpp"
#include "vantel/prefs/tab.hpp"
#include "vantel/utils/butter_spring.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/fold.hpp"
#include "vantel/widgets/spawner_chrome.hpp"
#include "vantel/window_helper_shim/window_helper.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::fonts {
class Fonts;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::widgets::text_field {
class TextField;
}
namespace vantel::usage {
struct Usage;
}
namespace vantel::config {
struct Config;
}

namespace vantel::prefs {

using config::setting::Setting;
using page::Record;
using page::Row;
using page::Section;

// What a drawn rectangle of the dock is: the parts the pointer acts on.
struct Part {
    struct Tab {
        prefs::Tab tab = prefs::Tab::General;
        bool operator==(const Tab&) const = default;
    };
    struct Fold {
        Section section;
        bool operator==(const Fold&) const = default;
    };
    struct ResetSection {
        Section section;
        bool operator==(const ResetSection&) const = default;
    };
    struct Reset {
        Setting setting;
        bool operator==(const Reset&) const = default;
    };
    struct Toggle {
        Setting setting;
        bool operator==(const Toggle&) const = default;
    };
    struct Step {
        Setting setting;
        bool up = false;
        bool operator==(const Step&) const = default;
    };
    struct Number {
        Setting setting;
        bool operator==(const Number&) const = default;
    };
    struct Bar {
        Setting setting;
        bool operator==(const Bar&) const = default;
    };
    struct Chip {
        Setting setting;
        std::uint64_t value = 0;
        bool operator==(const Chip&) const = default;
    };
    struct Forget {
        Record record = Record::Recent;
        bool operator==(const Forget&) const = default;
    };
    struct CollectionIcon {
        std::string name;
        bool operator==(const CollectionIcon&) const = default;
    };
    struct CollectionName {
        std::string name;
        bool operator==(const CollectionName&) const = default;
    };
    struct RemoveCollection {
        std::string name;
        bool operator==(const RemoveCollection&) const = default;
    };
    struct NewCollection {
        bool operator==(const NewCollection&) const = default;
    };
    struct ThemePicker {
        bool operator==(const ThemePicker&) const = default;
    };
    // The key and mouse binding views' own parts.
    struct Keys {
        keys::Part part;
        bool operator==(const Keys&) const = default;
    };
    struct Mouse {
        mouse::Edit edit;
        bool operator==(const Mouse&) const = default;
    };
    struct Unhide {
        std::shared_ptr<const std::string> theme;
        bool operator==(const Unhide& o) const { return theme == o.theme || (theme && o.theme && *theme == *o.theme); }
    };
    struct Family {
        fonts::Family family = fonts::Family::Mono;
        bool operator==(const Family&) const = default;
    };
    struct Level {
        elevation::tokens::Level level = elevation::tokens::Level::Panel;
        bool operator==(const Level&) const = default;
    };
    struct SubClassMenu {
        bool operator==(const SubClassMenu&) const = default;
    };
    struct ResetSubClass {
        cord::SubClass sub_class = cord::SubClass::RightTilt;
        bool operator==(const ResetSubClass&) const = default;
    };
    struct Eyedropper {
        bool operator==(const Eyedropper&) const = default;
    };
    struct Slot {
        cord::ParamSlot slot = cord::ParamSlot::Alpha;
        bool operator==(const Slot&) const = default;
    };
    // A number of a matrix or a coefficient bar, and the reset of a bar's number.
    struct Cell {
        cells::Cell cell;
        bool operator==(const Cell&) const = default;
    };
    struct ResetCell {
        cells::Cell cell;
        bool operator==(const ResetCell&) const = default;
    };
    struct ResetTab {
        bool operator==(const ResetTab&) const = default;
    };
    std::variant<Tab, Fold, ResetSection, Reset, Toggle, Step, Number, Bar, Chip, Forget, CollectionIcon,
                 CollectionName, RemoveCollection, NewCollection, ThemePicker, Keys, Mouse, Unhide, Family, Level,
                 SubClassMenu, ResetSubClass, Eyedropper, Slot, Cell, ResetCell, ResetTab>
        v;
    bool operator==(const Part&) const = default;
};

// What the dock's typed entry names.
struct Typing {
    struct NewCollection {
        bool operator==(const NewCollection&) const = default;
    };
    struct Rename {
        std::string name;
        bool operator==(const Rename&) const = default;
    };
    struct Filter {
        bool operator==(const Filter&) const = default;
    };
    struct Value {
        Setting setting;
        bool operator==(const Value&) const = default;
    };
    std::variant<NewCollection, Rename, Filter, Value> v;
    bool operator==(const Typing&) const = default;
};

// What a release asks the window to do beyond the dock.
struct Outcome {
    struct ThemePicker {
        graphics::Rect at;
        bool operator==(const ThemePicker&) const = default;
    };
    struct SubClassMenu {
        graphics::Rect at;
        cord::SubClass current = cord::SubClass::RightTilt;
        bool operator==(const SubClassMenu&) const = default;
    };
    struct Eyedropper {
        bool operator==(const Eyedropper&) const = default;
    };
    struct Type {
        std::string text;
        Typing target;
        bool operator==(const Type&) const = default;
    };
    struct SpawnBinder {
        graphics::Rect at;
        bool operator==(const SpawnBinder&) const = default;
    };
    struct CollectionIcons {
        std::string name;
        graphics::Rect at;
        bool operator==(const CollectionIcons&) const = default;
    };
    struct RemoveCollection {
        std::string name;
        bool operator==(const RemoveCollection&) const = default;
    };
    struct Forget {
        Record record = Record::Recent;
        bool operator==(const Forget&) const = default;
    };
    std::variant<ThemePicker, SubClassMenu, Eyedropper, Type, SpawnBinder, CollectionIcons, RemoveCollection, Forget> v;
    bool operator==(const Outcome&) const = default;
};

// What the last frame drew, in window pixels; each draw replaces it whole.
struct Drawn {
    std::vector<std::pair<Part, graphics::Rect>> parts;  // in drawing order: later parts lie on top
    std::vector<std::pair<Row, graphics::Rect>> rows;
    std::optional<widgets::field::Layout> field;  // where the typed entry stands
    std::optional<graphics::Rect> tabs;           // the tab band
    std::optional<graphics::Rect> page;

    // The part under a point: the last drawn that holds it.
    const Part* part_at(float x, float y) const;
    // Where a part was drawn: the first entry equal to it.
    std::optional<graphics::Rect> rect_of(const Part& part) const;
};

// What a pointer move asks of the cursor.
struct CursorAnswer {
    struct Show {
        window_helper_shim::CursorIcon icon = window_helper_shim::CursorIcon::Default;
        bool operator==(const Show&) const = default;
    };
    // The pointer has just left the dock: the default arrow comes back and the move goes on.
    struct Release {
        bool operator==(const Release&) const = default;
    };
    std::variant<Show, Release> v;
    bool operator==(const CursorAnswer&) const = default;
};

// What the rows read beside the dock: the models being edited, the settings as the program
// started, the kept records and the window's state the dock shows.
struct RowContext {
    // The window's text entry while the dock types into something.
    const widgets::text_field::TextField* typed = nullptr;
    config::setting::Models models;
    const config::Config* launch = nullptr;
    const std::vector<std::filesystem::path>* recent = nullptr;
    const usage::Usage* usage = nullptr;
    // The backend the window draws with, by the "Backend" row's option index; none unknown.
    std::optional<std::uint8_t> backend;
    bool eyedropper = false;
};

// Where the handler puts the dock this frame, in window pixels.
struct Frame {
    graphics::Rect rect;
    config::dock::DockSide side = config::dock::DockSide::Left;
};

class Preferences {
public:
    static constexpr float kScrollStiffness = 986.9605f;
    static constexpr float kScrollDamping = 62.831856f;

    // A new dock from the saved record (whose `open` flag it leaves to the caller).
    static Preferences open(const PrefsState& saved);

    // The record to save while the dock is open.
    PrefsState state() const;
    // On the drawn dock or its grip.
    bool holds(float x, float y, float scale) const { return dock.holds(x, y, scale); }
    bool is_filtering() const { return typing && std::holds_alternative<Typing::Filter>(typing->v); }
    void type_for(Typing target) { typing = std::move(target); }

    // Draws the dock and records what it drew; false once it has faded out after closing.
    bool draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, const RowContext& ctx,
              Frame frame, float dt, float s);
    // The height of a row in logical units, for a row `width` pixels wide.
    float row_height(fonts::Fonts& fonts, const RowContext& ctx, const Row& row, float width, float s);

    // Pointer input against the parts the last frame drew. A press holds the part under it (or
    // takes the grip); a release acts on the held part only over that same part.
    void press(float x, float y, keymap::chord::Mods mods, config::setting::ModelsMut& models, float scale);
    void dragged(float x, float y, float window_width, config::setting::ModelsMut& models, float scale);
    // A held bar or cell takes the value under the pointer's x.
    void slide(const Part& part, float x, config::setting::ModelsMut& models) const;
    std::optional<Outcome> released(config::setting::ModelsMut& models);
    std::optional<CursorAnswer> pointer_moved(float x, float y, float scale);
    // The row under the pointer whose hint can show.
    std::optional<Row> hinted() const;
    // The setting a release over the held part changes, and the one it picks a choice of.
    std::optional<Setting> released_setting() const;
    std::optional<Setting> picked_setting() const;
    // The part under the last pointer position, while the pointer is over the dock.
    const Part* under_pointer() const;

    // Whether a section shows open (its fold aims open).
    bool is_open(const Section& section) const { return folds.is_open(section); }
    // Folds an open section and unfolds a folded one, keeping `turned` in step.
    void toggle_fold(const Section& section) { folds.toggle(section, turned); }
    // A kind picked in the spawn binder: its Global spawn key waits for the next chord, in the
    // Spawning keys section unfolded to show it.
    void bind_spawn(vantel_dsp::modules::ModuleDiscriminants kind);

    // The binding views; their editors are the ones the window hands captured keys and buttons.
    keys::KeymapView key_view;
    mouse::MouseView mouse_view;
    Drawn drawn;
    std::optional<Typing> typing;
    prefs::Dock dock;
    std::optional<Part> held;
    widgets::spawner_chrome::Labels labels;
    std::set<Section> turned;
    widgets::fold::Folds<Section> folds;
    float open_fraction = 0.0f;
    bool closing = false;
    utils::butter_spring::Spring page_scroll;
    utils::butter_spring::Spring tab_scroll;
    bool pointer_over = false;
    graphics::Point pointer;
    fonts::Family darkening_family = fonts::Family::Display;
    elevation::tokens::Level shadow_level = elevation::tokens::Level::Panel;
    cord::ParamSlot parameter_slot = cord::ParamSlot::Alpha;
    cord::SubClass sub_class = cord::SubClass::RightTilt;
    Tab tab = Tab::General;

private:
    Preferences(widgets::fold::Folds<Section> f) : folds(std::move(f)) {}

    // The tone a part is drawn in: hovered with nothing held, pressed while it is also held.
    enum class Look : std::uint8_t { Idle, Hovered, Pressed };
    // A text button's tone: 0 idle, 1 hovered, 2 pressed.
    static std::uint8_t tone_of(Look look) { return static_cast<std::uint8_t>(look); }
    Look look_of(const Part& part) const;
    void draw_tab(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float fade, Tab t,
                  graphics::Rect at, graphics::Rect strip, float s, Drawn& out);
    void draw_page(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float fade,
                   const RowContext& ctx, graphics::Rect page, float s, Drawn& out);
    void draw_row(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float fade,
                  const RowContext& ctx, const Row& row, graphics::Rect at, graphics::Rect clip, float s, Drawn& out);
    void draw_setting(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float fade,
                      const RowContext& ctx, Setting setting, graphics::Rect at, graphics::Rect clip, float s,
                      Drawn& out);
    // Choice chips flowed under `first` label lines: the chosen one solid, the others by their look.
    // Answers the chips' line count.
    template <class Options, class PartOf, class Chosen>
    std::size_t draw_choice_chips(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme,
                                  float opacity, float x, float y, float w, std::size_t first, const Options& options,
                                  graphics::Rect clip, float s, Drawn& out, PartOf&& part_of, Chosen&& chosen,
                                  bool inert);
    // The pointer as a binding view sees it: its own part hovered or pressed by the dock's rule.
    template <class State, class Alternative, class Payload>
    State view_pointer(Payload&& payload) const {
        State state;
        if (pointer_over) state.pointer = pointer;
        const Part* under = under_pointer();
        const auto* over = under ? std::get_if<Alternative>(&under->v) : nullptr;
        if (over && !held) state.hovered = payload(*over);
        if (over && held && *held == *under) state.pressed = payload(*over);
        return state;
    }
    // The key view's drawing context: the pointer, and the key part hovered or pressed, by the
    // same rule as the dock's own parts.
    keys::DrawContext key_context(fonts::Fonts& fonts, const theme::Theme& theme, const keymap::KeyMap& map, float fade,
                                  float s) const;
    // Records the key view's parts among the dock's.
    static keys::Sink key_sink(Drawn& out);
    // A matrix across the row `at` from `top` (pixels), its cells recorded as parts.
    void draw_cells(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float opacity,
                    const RowContext& ctx, const editors::Matrix& matrix, graphics::Rect at, float top,
                    graphics::Rect clip, float s, Drawn& out);
    graphics::Rect draw_reset(surface::ScaledGraphics& g, float fade, const theme::Theme& theme, const Part& part,
                              float x, float y, float s);
};

// Every section of every tab, in tab order.
std::vector<Section> all_sections();
// The sections folded under a turned set: every section is open but `Contexts`, and a turned
// section is the other way.
std::set<Section> folded_under(const std::set<Section>& turned);

}  // namespace vantel::prefs
