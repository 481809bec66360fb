#pragma once
// The hover hint: a small raised card with a help text beside the pointer, shown once the pointer
// has rested on something that has one. Drawn last in the frame, over everything else.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "vantel/canvas/hover.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/titlebar/titlebar.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/widget_key.hpp"

namespace vantel::config {
struct General;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::widgets::menu {
struct Menu;
}

namespace vantel::hint {

using graphics::Point;
using graphics::Rect;
using vantel_core::ids::ModuleId;

// What a hint is about.
struct Target {
    struct Widget {
        ModuleId module;
        widgets::WidgetKey key;
        bool operator==(const Widget&) const = default;
    };
    struct Port {
        widgets::port_handle::PortHandle handle;
        bool operator==(const Port&) const = default;
    };
    struct MenuRow {
        std::size_t level = 0;
        std::size_t row = 0;
        bool operator==(const MenuRow&) const = default;
    };
    struct TitlebarButton {
        titlebar::TitlebarHit hit;
    };
    struct PrefsRow {
        std::uint8_t code = 0;
        std::uint8_t flag = 0;
    };
    std::variant<Widget, Port, MenuRow, TitlebarButton, PrefsRow> v;

    // Of one kind and naming the same thing. A title-bar button's sub-part counts only where the
    // button has parts (the window buttons, the text buttons, the zoom steps); a preferences row's
    // flag counts on every row but row 16.
    bool same(const Target& o) const;
};

inline constexpr std::string_view kBadgeHint = "Oversampling 2x. Click to turn off.";

// The hint's record, held by the window handler for the window's life.
struct HintState {
    std::optional<Target> target{};
    float timer = 0.0f;  // seconds rested on the target
    bool shown = false;
    float level = 0.0f;       // 0 to 1: rises while shown, falls while not
    fonts::TextCache text{};  // the card's text as last laid out
};

// What the frame hands the hint.
struct HintFrame {
    float dt = 0.0f;
    const canvas::hover::Hover& hover;
    // The title bar's hovered button when it has a hint (`Titlebar::hinted`).
    std::optional<titlebar::TitlebarHit> titlebar_hinted{};
    bool screen_open = false;  // a full-window screen covers the canvas
    const config::General& settings;
    // Where the widgets', ports' and menu rows' help texts are read; none has no such targets.
    const layout::module_panel::PanelMap* panels = nullptr;
    const widgets::menu::Menu* menu = nullptr;
    // The preferences dock's row under the pointer that has a hint, and its text.
    std::optional<Target::PrefsRow> prefs_row{};
    std::string_view prefs_help{};
    Point pointer{};        // physical pixels
    float window_w = 0.0f;  // physical pixels
    float window_h = 0.0f;
    float scale_factor = 1.0f;
};

// What the pointer rests on now that could carry a hint; none while hints are off.
std::optional<Target> current_target(const HintFrame& frame);

// One frame of the hint's timing: the wait on a target, the rise and the fall of its level. A
// new target while a card is on screen shows at once.
void advance(HintState& state, const std::optional<Target>& now, float dt, std::uint32_t delay_ms);

// The text a target shows, read afresh from the panels and the menu the frame hands over; empty
// when what it named is gone or says nothing.
std::string_view text_of(const Target& target, const HintFrame& frame);

// The card for a text of `text_w` x `text_h` beside the pointer, all in logical pixels: to the
// right of and below the pointer, flipped left of it near the right edge and pushed up near the
// bottom, never past the left or top edge.
Rect card_rect(Point pointer, float window_w, float window_h, float text_w, float text_h);

inline constexpr float kWrap = 300.0f;  // logical pixels

// The frame's last stage: advances the hint and draws its card while its level is above 0.01.
void update_and_draw_hint(HintState& state, surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme,
                          const HintFrame& frame);

}  // namespace vantel::hint
