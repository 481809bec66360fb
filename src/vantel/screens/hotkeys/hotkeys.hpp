#pragma once
// The hotkeys screen: a full-window listing of every action of the key map by category with its
// chords, narrowed by a typed filter and by context chips, and edited in place (rebind, remove,
// reset, give a taken chord back). Everything inside a category is the key binding view of the
// preferences dock; this screen owns what is around it: the fade, the flowing columns, the
// scrolling, the hit regions of the last frame and the keys and presses.
//
// It has a view and an editor of its own, apart from the dock's, so the dock and the screen never
// share a capture or a notice.
#include <optional>
#include <utility>
#include <vector>

#include "vantel/prefs/columns.hpp"
#include "vantel/prefs/keymap_view.hpp"
#include "vantel/utils/butter_spring.hpp"
#include "vantel/widgets/field.hpp"
#include "vantel/widgets/text_field.hpp"

namespace vantel::screens::hotkeys {

using graphics::Rect;
namespace keys = prefs::keys;
using SavedMap = keymap::editor::Editor::SavedMap;

// Where the last frame put the content: the columns, each category's block (window pixels, the
// scroll applied) and the largest scroll offset.
struct Placed {
    prefs::columns::Columns columns;
    std::vector<std::pair<keymap::action::Category, Rect>> blocks;
    float top = 0.0f;  // the content area's top, pixels
    float max_scroll = 0.0f;
};

class Hotkeys {
public:
    static constexpr float kStiffness = 986.9605f;
    static constexpr float kDamping = 62.831856f;

    Hotkeys();

    // One key press; modifier keys alone never come here.
    void key(input::KeyCode code, std::optional<char32_t> character, keymap::chord::Mods mods, bool repeat,
             SavedMap& map);
    // Positions in window pixels. The fonts place the caret on a press in the filter.
    void press(float x, float y, fonts::Fonts* fonts);
    // The bounds of the spawn binder's button when the release clicked it: the window opens the
    // module-kind menu below them, and the kind chosen there is armed in `editor()`.
    std::optional<Rect> released(float x, float y, SavedMap& map);
    // A wheel step: lines glide the content by `amount` pixels, pixels move it at once.
    void scroll(bool pixels, float amount);
    // Advances the fade, the clocks and the scroll by dt, draws, and keeps the hit regions. False
    // once the closing fade has ended: the owner drops the screen.
    bool draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, const keymap::KeyMap& map,
              float width, float height, graphics::Point pointer, float dt, float s);

    void close() noexcept { closing_ = true; }
    bool closing() const noexcept { return closing_; }
    keymap::editor::Editor& editor() noexcept { return view_.editor(); }
    const keymap::editor::Editor& editor() const noexcept { return view_.editor(); }
    const widgets::text_field::TextField& filter() const noexcept { return filter_; }
    const utils::butter_spring::Spring& scroller() const noexcept { return scroll_; }
    const Placed& placed() const noexcept { return placed_; }
    const std::vector<std::pair<keys::Part, Rect>>& regions() const noexcept { return regions_; }

private:
    const std::pair<keys::Part, Rect>* region_at(float x, float y) const;
    void empty_filter();
    void filter_key(std::optional<input::KeyCode> code, std::optional<char32_t> character, keymap::chord::Mods mods);

    keys::KeymapView view_;
    widgets::text_field::TextField filter_;
    std::vector<std::pair<keys::Part, Rect>> regions_;
    std::optional<std::pair<keys::Part, Rect>> pressed_;
    std::optional<widgets::field::Layout> filter_layout_;
    float opening_ = 0.0f;
    bool closing_ = false;
    utils::butter_spring::Spring scroll_;
    Placed placed_;
};

// Whether two parts are the same for a press and its release: equal edits, or otherwise parts
// of one kind.
bool same_part(const keys::Part& a, const keys::Part& b);

}  // namespace vantel::screens::hotkeys
