#pragma once
// The key binding view of the preferences dock's Keymap tab (and of the hotkeys screen): the
// filter field, the context chips that narrow the listing, and each action category's rows with
// their chords as key caps. It owns no bindings: the listing, the armed capture and the notice
// of a taken chord are its editor's, and every change goes through that editor.
//
// The view draws and reports its pressable parts to a sink; the owner hit-tests them, keeps the
// pressed one and calls `edit` when the pointer is released over the part it went down on. Keys
// typed while the editor is armed go to `Editor::key` by the owner.
#include <functional>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "vantel/keymap/editor.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/spawner_chrome.hpp"

namespace vantel::prefs::keys {

using graphics::Point;
using graphics::Rect;
using keymap::Context;
using keymap::Place;
using keymap::chord::Chord;
using widgets::spawner_chrome::Block;

// What a click asks of the editor.
struct Toggle {
    Context context;
    bool operator==(const Toggle&) const = default;
};
struct ArmRow {
    Place place;
    bool operator==(const ArmRow&) const = default;
};
struct ArmChord {
    Place place;
    Chord chord;
    bool operator==(const ArmChord&) const = default;
};
struct Remove {
    Place place;
    Chord chord;
    bool operator==(const Remove&) const = default;
};
struct Reset {
    Place place;
    bool operator==(const Reset&) const = default;
};
struct GiveBack {
    bool operator==(const GiveBack&) const = default;
};
using Edit = std::variant<Toggle, ArmRow, ArmChord, Remove, Reset, GiveBack>;

// The pressable parts the view reports: an edit, the filter field, its clear button and the
// "Spawn module..." row.
struct Filter {
    bool operator==(const Filter&) const = default;
};
struct Clear {
    bool operator==(const Clear&) const = default;
};
struct Spawn {
    bool operator==(const Spawn&) const = default;
};
using Part = std::variant<Edit, Filter, Clear, Spawn>;

using Sink = std::function<void(const Part&, const Rect&)>;

// The owner sets `hovered` only while nothing is pressed, and `pressed` only while the pointer is
// still over the part that was pressed.
struct PointerState {
    std::optional<Point> pointer;  // while over the owner
    std::optional<Part> hovered;
    std::optional<Part> pressed;
};

struct DrawContext {
    fonts::Fonts& fonts;
    const theme::Theme& theme;
    const keymap::KeyMap& map;
    PointerState pointer;
    float opacity = 1.0f;
    float s = 1.0f;
};

enum class CapState : std::uint8_t { Bound, Replacing, Prompt };
struct Cap {
    CapState state = CapState::Bound;
    Block text;
    Chord chord;  // none for the prompt
};
struct Caps {
    std::vector<Cap> caps;
};
struct Unset {
    Block text;
};
struct Summary {
    Block text;
};
struct Nothing {};
using Trail = std::variant<Caps, Unset, Summary, Nothing>;

enum class ContextAt : std::uint8_t { Beside, Below };

// One listed row laid out for a column.
struct Laid {
    Trail trail;
    std::optional<std::pair<Block, ContextAt>> context;
    Block label;
    float chips_width = 0.0f;  // pixels
    bool wraps = false;
    bool noticed = false;
};

struct ContextChip {
    Block text;
    Context context;
    Point offset;  // pixels from the block's origin
};
struct ContextChips {
    std::vector<ContextChip> chips;
    std::size_t rows = 1;
};

class KeymapView {
public:
    keymap::editor::Editor& editor() noexcept { return editor_; }
    const keymap::editor::Editor& editor() const noexcept { return editor_; }
    widgets::spawner_chrome::Labels& labels() noexcept { return labels_; }

    static constexpr float kPulseRate = 1.2f;
    float pulse_phase() const noexcept { return pulse_phase_; }
    // Once a frame, before drawing: the armed cap's pulse runs while something is armed.
    void advance_pulse(float dt);

    Laid lay_out(fonts::Fonts& fonts, const keymap::KeyMap& map, const keymap::editor::Row& row, float width, float s);
    bool lists(const keymap::KeyMap& map, keymap::action::Category category);
    // Logical heights.
    float rows_height(fonts::Fonts& fonts, const keymap::KeyMap& map, keymap::action::Category category, float width,
                      float s);
    ContextChips context_chips(fonts::Fonts& fonts, const keymap::KeyMap& map, float width, float s);
    float contexts_height(fonts::Fonts& fonts, const keymap::KeyMap& map, float width, float s);

    // `origin` holds the block's left, top and pixel width.
    void draw_contexts(surface::ScaledGraphics& g, const DrawContext& ctx, Point origin, float width, Rect clip,
                       const Sink& sink);
    // `quiet` draws the field without its caret and border (nothing types into it).
    widgets::spawner_chrome::FieldDrawn draw_filter(surface::ScaledGraphics& g, const DrawContext& ctx,
                                                    const widgets::text_field::TextField& field, bool quiet, Rect rect,
                                                    Rect clip, const Sink& sink);
    // The category's rows stacked from the rectangle's top in a column of its width.
    void draw_rows(surface::ScaledGraphics& g, const DrawContext& ctx, keymap::action::Category category, Rect rect,
                   Rect clip, const Sink& sink);

    // A give-back acts only while the editor's notice stands.
    void edit(const Edit& edit, keymap::editor::Editor::SavedMap& map);

    // What a release over the pressed part asks of the owner beyond the view's own effects.
    enum class Released : std::uint8_t {
        Done,             // an edit applied, or the query cleared
        TypeFilter,       // start typed entry into the filter, seeded with the query
        OpenSpawnBinder,  // open the spawn binder below the part's rectangle
    };
    Released release(const Part& part, keymap::editor::Editor::SavedMap& map);

    // A key while the view may be capturing. A held key's repeats and a modifier alone leave the
    // capture waiting; Escape ends it with no change.
    enum class Keyed : std::uint8_t { NotArmed, Waiting, Cancelled, Bound };
    Keyed key(input::KeyCode code, std::optional<char32_t> character, keymap::chord::Mods mods, bool repeat,
              bool modifier_alone, keymap::editor::Editor::SavedMap& map);

private:
    keymap::editor::Editor editor_;
    widgets::spawner_chrome::Labels labels_;
    float pulse_phase_ = 0.0f;
};

// Drawing shared with the mouse view.

// The armed cap's pulse after `dt` seconds: its fractional part while armed, else 0.
float advanced_phase(float phase, bool armed, float dt);

// The fill of an armed cap: the foreground at 0.1 pulsing towards the fourth palette colour.
graphics::Color pulse_fill(const theme::Theme& theme, float phase);
// A 16-unit icon of the catalogue; a name it lacks is a broken invariant.
void draw_icon(surface::ScaledGraphics& g, std::string_view name, float x, float y, graphics::Color ink, float s);
// The part's rectangle cut to the clip, reported only when something of it shows.
void report(const Sink& sink, const Part& part, const Rect& r, const Rect& clip);
std::optional<Rect> shown_part(const Rect& r, const Rect& clip);
// The "Taken from" line under a row whose main area is `main_lines` logical units high; state 0
// idle, 1 hovered, 2 pressed. Answers the give-back button's rectangle.
Rect draw_steal_notice(surface::ScaledGraphics& g, widgets::spawner_chrome::Labels& labels, fonts::Fonts& fonts,
                       const theme::Theme& theme, float opacity, Rect row, float main_lines, std::string_view label,
                       std::uint8_t state, float s);

}  // namespace vantel::prefs::keys
