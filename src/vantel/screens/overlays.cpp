/*
 * Draws the layers above the canvas from one per-frame record and times them. The record is passed
 * as const, but its references and pointers lead to the caller's own state, so the picker stage
 * can still age, reset and drop what the caller holds. Optional parts are null or empty when
 * absent, and the stages skip them.
 */
#include "vantel/screens/overlays.hpp"

#include <algorithm>

#include "vantel/config/config.hpp"
#include "vantel/drawing/canvas.hpp"
#include "vantel/drawing/dsp_performance.hpp"
#include "vantel/layout/debug.hpp"
#include "vantel/messages/messages.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/popover.hpp"

namespace vantel::screens::overlays {

float ease_in_out(float t) { return widgets::popover::ease(t); }

std::optional<float> Fade::advance(float dt) {
    // Runs the step on a temporary popover so that both share one animation rule; just the
    // progress is carried back, as the caller owns `closing`.
    widgets::popover::Popover surface;
    surface.progress = progress;
    surface.closing = closing;
    const std::optional<float> opacity = surface.advance(dt);
    progress = surface.progress;
    return opacity;
}

void draw_title_bar(surface::ScaledGraphics& g, const WindowOverlays& o) {
    // Works on a copy, leaving the caller's title facts untouched.
    titlebar::TitlebarContext ctx = o.title;
    ctx.theme = &o.theme;
    ctx.performance = o.dsp;
    ctx.zoom = o.zoom;
    ctx.menu_open = o.menu_progress ? ease_in_out(*o.menu_progress) : 0.0f;
    // A picker opened elsewhere leaves the title bar's control looking closed.
    ctx.picker_open = o.theme_picker && o.theme_picker_shown.anchored_to_titlebar
                          ? ease_in_out(o.theme_picker->picker().popover().progress)
                          : 0.0f;
    o.titlebar.draw(g, o.fonts, o.width, o.scale, ctx);
}

void draw_message_strip(surface::ScaledGraphics& g, const WindowOverlays& o) {
    if (o.messages) o.messages->draw(g, o.theme, o.dt, o.canvas_rect);
}

void draw_debug_stats(surface::ScaledGraphics& g, const WindowOverlays& o) {
    if (!o.settings.debug.stats) return;
    // The two tables are independent: either may be absent while the other draws.
    if (o.dsp) o.dsp->draw(g, o.canvas_extent.x, o.canvas_extent.y, o.fonts, o.theme);
    if (o.ui) o.ui->draw(g, o.canvas_extent.x, o.canvas_extent.y, o.fonts, o.theme, o.dt);
}

void draw_layout_legend(surface::ScaledGraphics& g, const WindowOverlays& o) {
    if (!o.settings.debug.layout) return;
    o.legend.draw(g, o.width, o.fonts, layout::debug::OverlayColours::of(o.theme.current));
}

void draw_theme_picker(surface::ScaledGraphics& g, const WindowOverlays& o) {
    PickerShown& shown = o.theme_picker_shown;
    if (!o.theme_picker) {
        shown = {};
        return;
    }
    shown.age += o.dt;
    // A false return ends the picker at once, and its age is cleared with it so a new one cannot
    // inherit it.
    if (!o.theme_picker->draw(g, o.fonts, o.theme, o.dt, o.scale)) {
        o.theme_picker.reset();
        shown = {};
    }
}

void end_overlays(const WindowOverlays& o) {
    if (!o.ui) return;
    // Measures from `overlay_start` to now, in seconds, so this has to run after the stages it is
    // meant to cover.
    const float took = std::chrono::duration<float>(std::chrono::steady_clock::now() - o.overlay_start).count();
    drawing::smooth_time(o.ui->durations[static_cast<std::size_t>(drawing::Timing::Overlays)], took, o.dt);
}

}  // namespace vantel::screens::overlays
