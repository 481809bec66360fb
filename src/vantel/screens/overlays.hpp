#pragma once
// The frame's drawing in window coordinates after the canvas, one function a step in the order
// the frame calls them: the title bar, the message strip, the debug statistics, the layout
// legend, the theme picker and the overlay timing. Each reads one explicit record, so nothing
// here needs the window handler.
#include <chrono>
#include <optional>

#include "vantel/titlebar/theme_picker.hpp"
#include "vantel/titlebar/titlebar.hpp"
#include "vantel/utils/geometry.hpp"

namespace vantel::config {
struct Config;
}
namespace vantel::drawing {
class DspPerformance;
struct UiPerformance;
}  // namespace vantel::drawing
namespace vantel::layout::debug {
class LegendOverlay;
}
namespace vantel::messages {
class Messages;
}

namespace vantel::screens::overlays {

// 2t² below a half, else 1 − (2 − 2t)² / 2.
float ease_in_out(float t);

// The open and close animation of a floating surface: a linear progress, 8 a second.
struct Fade {
    float progress = 0.0f;
    bool closing = false;

    // The eased opacity of this frame after `dt` seconds; none once a closing surface is gone.
    std::optional<float> advance(float dt);
    float eased() const { return ease_in_out(progress); }
};

// How the open theme picker stands on screen besides its own fade: how long it has been open.
// Reset while no picker is open, so the next one opens from nothing.
struct PickerShown {
    float age = 0.0f;  // seconds since it opened
    // Hangs from the title bar's theme control, which then shows it opening.
    bool anchored_to_titlebar = true;
};

// What the window-space stages draw from.
struct WindowOverlays {
    float width = 0.0f, height = 0.0f;  // the window's inner size, physical pixels
    float scale = 1.0f;                 // the window's scale factor
    float dt = 0.0f;
    float zoom = 1.0f;
    graphics::Point canvas_extent{};  // the visible canvas, canvas units
    graphics::Rect canvas_rect{};     // the window less an open dock, physical pixels
    fonts::Fonts& fonts;
    theme::Theme& theme;
    const config::Config& settings;
    titlebar::Titlebar& titlebar;
    // The title bar's own facts (the document, the docks, the rename field); the stage adds the
    // theme, the load graph, the zoom and the eased openness of what hangs from the bar.
    titlebar::TitlebarContext title{};
    // The linear open progress of a context menu whose first level hangs from the bar.
    std::optional<float> menu_progress{};
    // The message strip, when there is one.
    messages::Messages* messages = nullptr;
    drawing::DspPerformance* dsp = nullptr;
    drawing::UiPerformance* ui = nullptr;
    const layout::debug::LegendOverlay& legend;
    std::optional<titlebar::theme_picker::ThemePicker>& theme_picker;
    PickerShown& theme_picker_shown;
    std::chrono::steady_clock::time_point overlay_start{};
};

void draw_title_bar(surface::ScaledGraphics& g, const WindowOverlays& o);
void draw_message_strip(surface::ScaledGraphics& g, const WindowOverlays& o);
// With `debug.stats` on: the DSP load graph, then the UI timing table.
void draw_debug_stats(surface::ScaledGraphics& g, const WindowOverlays& o);
// With `debug.layout` on: the key to the layout overlay's colours.
void draw_layout_legend(surface::ScaledGraphics& g, const WindowOverlays& o);
// The picker ages and fades; it is dropped once it has faded out after closing.
void draw_theme_picker(surface::ScaledGraphics& g, const WindowOverlays& o);
// The overlay stages' time into the UI timing overlay.
void end_overlays(const WindowOverlays& o);

}  // namespace vantel::screens::overlays
