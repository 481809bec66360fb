#pragma once
// The mouse binding view of the preferences dock's Pointer tab: one row per bindable place of the
// mouse map with its triggers as key caps, then the Smart zoom row and its four choices. It owns
// no bindings: the armed capture and the notice of a taken trigger are its editor's, and every
// change goes through that editor. Drawing conventions (caps, pulse, notice line) are the key
// view's.
//
// The owner hit-tests the reported edits and calls `edit` on a release over the pressed one;
// while the editor is armed, the window gives it the next press or scroll.
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "vantel/mousemap/editor.hpp"
#include "vantel/prefs/keymap_view.hpp"

namespace vantel::prefs::mouse {

using graphics::Point;
using graphics::Rect;
using mousemap::Place;
using mousemap::Trigger;
using mousemap::ViewCommand;
using widgets::spawner_chrome::Block;

struct ArmPlace {
    Place place;
    bool operator==(const ArmPlace&) const = default;
};
struct ArmCap {
    Place place;
    Trigger trigger;
    bool operator==(const ArmCap&) const = default;
};
struct Remove {
    Place place;
    Trigger trigger;
    bool operator==(const Remove&) const = default;
};
struct SetSmartZoom {
    std::optional<ViewCommand> command;
    bool operator==(const SetSmartZoom&) const = default;
};
struct GiveBack {
    bool operator==(const GiveBack&) const = default;
};
// What a click asks for; also the part the view reports.
using Edit = std::variant<ArmPlace, ArmCap, Remove, SetSmartZoom, GiveBack>;

using Sink = std::function<void(const Edit&, const Rect&)>;

struct PointerState {
    std::optional<Point> pointer;
    std::optional<Edit> hovered;
    std::optional<Edit> pressed;
};

struct DrawContext {
    fonts::Fonts& fonts;
    const theme::Theme& theme;
    const mousemap::MouseMap& map;
    PointerState pointer;
    float opacity = 1.0f;
    float s = 1.0f;
};

enum class CapState : std::uint8_t { Bound, Replacing, Prompt, Add };
struct LaidCap {
    Block text;
    std::size_t line = 0;  // 0 is the label's line
    float x = 0.0f;        // pixels from the row's left
    CapState state = CapState::Bound;
    Trigger trigger;  // for bound and replaced caps
};

struct Laid {
    std::vector<LaidCap> caps;
    std::vector<Block> shadowed;
    Block label;
    std::optional<Block> scope;
    std::size_t lines = 1;
    bool noticed = false;
};

// "Drag to pan", "Scroll to zoom", ...; "anywhere" or "on empty canvas" for drags and clicks.
std::string_view label(const Place& place);
std::optional<std::string_view> scope_text(const Place& place);

class MouseView {
public:
    mousemap::editor::Editor& editor() noexcept { return editor_; }
    const mousemap::editor::Editor& editor() const noexcept { return editor_; }
    widgets::spawner_chrome::Labels& labels() noexcept { return labels_; }

    float pulse_phase() const noexcept { return pulse_phase_; }
    // At the key view's rate, once a frame before drawing.
    void advance_pulse(float dt);

    Laid lay_out(fonts::Fonts& fonts, const mousemap::MouseMap& map, const mousemap::editor::Row& row, float width,
                 float s);
    // Logical heights.
    float height(fonts::Fonts& fonts, const mousemap::MouseMap& map, float width, float s);
    float smart_zoom_lines(fonts::Fonts& fonts, float width, float s);

    void draw(surface::ScaledGraphics& g, const DrawContext& ctx, Rect rect, Rect clip, const Sink& sink);

    // A give-back acts only while the editor's notice stands.
    void edit(const Edit& edit, mousemap::editor::Editor::SavedMap& map);

private:
    mousemap::editor::Editor editor_;
    widgets::spawner_chrome::Labels labels_;
    float pulse_phase_ = 0.0f;
};

}  // namespace vantel::prefs::mouse
