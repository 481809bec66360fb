#pragma once
// The model behind the mouse bindings of the preferences dock: 23 rows, one per place, whose caps
// the user arms and then performs (a press, a double click within the double-click time, or a
// scroll). The time comes from the caller, so the editor never reads a clock.
#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "vantel/files/saved.hpp"
#include "vantel/mousemap/mousemap.hpp"
#include "vantel/rebind/notice.hpp"

namespace vantel::mousemap::editor {

using Notice = rebind::Notice<MouseMap, Place, Place>;
using Clock = std::chrono::steady_clock;

struct Row {
    Place place;
    std::vector<Trigger> triggers;
    std::vector<std::string_view> shadowed_by;
    bool at_default = false;
};

inline constexpr std::size_t place_count = 23;
const std::array<Place, place_count>& places();

// The arrangement matrix's own gestures that act before the mouse map on a trigger.
std::vector<std::string_view> shadowed(const Trigger& trigger);

class Editor {
public:
    using SavedMap = saved::Saved<MouseMap>;

    struct Armed {
        std::optional<Trigger> trigger;  // none: the row's add cap
        Place place;
    };
    struct FirstClick {
        Clock::time_point at;
        MouseButton button;
        Mods mods;
    };

    void arm(Place place, std::optional<Trigger> trigger = std::nullopt);
    // Escape during a capture: nothing is bound, a waiting first click is forgotten.
    void disarm() {
        armed_.reset();
        first_click_.reset();
    }
    const std::optional<Armed>& armed() const noexcept { return armed_; }
    const std::optional<FirstClick>& first_click() const noexcept { return first_click_; }
    // The button of the last press taken; the window ignores its release and clears it.
    std::optional<MouseButton>& pressed() noexcept { return pressed_; }

    void take(const Trigger& trigger, SavedMap& map);
    void press(MouseButton button, Mods mods, Clock::time_point now, Clock::duration window, SavedMap& map);
    void tick(Clock::time_point now, Clock::duration window, SavedMap& map);
    void scroll(ScrollSource source, Mods mods, SavedMap& map);
    const Notice* notice(const MouseMap& map) const;
    void remove(const Place& place, const Trigger& trigger, SavedMap& map);
    void give_back(SavedMap& map);
    void reset_all(SavedMap& map);
    void set_smart_zoom(std::optional<ViewCommand> gesture, SavedMap& map);

    static std::vector<Row> rows(const MouseMap& map);

private:
    void clear_for_edit();

    std::optional<Notice> notice_;
    std::optional<FirstClick> first_click_;
    std::optional<Armed> armed_;
    std::optional<MouseButton> pressed_;
};

}  // namespace vantel::mousemap::editor
