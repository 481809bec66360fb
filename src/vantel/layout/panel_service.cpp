// A panel's per-frame upkeep and what it does when its module's parameters and toggles change.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/data/arranger_matrix.hpp"

namespace vantel::layout::module_panel {

namespace {

namespace w = vantel::widgets;

// The first body widget that is a display.
w::display::DisplayKind* first_display(std::vector<w::widget::Widget>& widgets) {
    for (auto& x : widgets)
        if (auto* d = x.kind.get_if<w::display::DisplayKind>()) return d;
    return nullptr;
}

}  // namespace

std::optional<TrackerPatternRef<const w::tracker_pattern::TrackerPatternWidget, const w::tracker_pattern::TrackerView>>
ModulePanel::tracker_pattern() const {
    const auto* tracker = view.display ? std::get_if<w::tracker_pattern::TrackerView>(&view.display->v) : nullptr;
    if (!tracker) return std::nullopt;
    for (const auto& x : widgets)
        if (const auto* d = x.kind.get_if<w::display::DisplayKind>())
            if (const auto* editor = std::get_if<w::tracker_pattern::TrackerPatternWidget>(&d->v)) {
                // The editor's hit tests take its centre; a backdrop's field is its corner.
                graphics::Point centre = x.centre;
                if (std::holds_alternative<w::NoKey>(x.key.v))
                    centre = {centre.x + editor->width / 2.0f, centre.y + editor->height / 2.0f};
                return TrackerPatternRef<const w::tracker_pattern::TrackerPatternWidget,
                                         const w::tracker_pattern::TrackerView>{editor, tracker, centre};
            }
    return std::nullopt;
}

std::optional<TrackerPatternRef<w::tracker_pattern::TrackerPatternWidget, w::tracker_pattern::TrackerView>>
ModulePanel::tracker_pattern_mut() {
    const auto found = std::as_const(*this).tracker_pattern();
    if (!found) return std::nullopt;
    return TrackerPatternRef<w::tracker_pattern::TrackerPatternWidget, w::tracker_pattern::TrackerView>{
        const_cast<w::tracker_pattern::TrackerPatternWidget*>(found->widget),
        const_cast<w::tracker_pattern::TrackerView*>(found->view), found->origin};
}

std::optional<TrackerPatternRef<const w::tracker_pattern::TrackerPatternWidget, const w::tracker_pattern::TrackerView>>
ModulePanel::tracker_pattern_at() const {
    const auto at = pos();
    auto found = tracker_pattern();
    if (!at || !found) return std::nullopt;
    found->origin = {at->x + found->origin.x, at->y + found->origin.y};
    return found;
}

std::optional<TrackerPatternRef<w::tracker_pattern::TrackerPatternWidget, w::tracker_pattern::TrackerView>>
ModulePanel::tracker_pattern_at_mut() {
    const auto at = pos();
    auto found = tracker_pattern_mut();
    if (!at || !found) return std::nullopt;
    found->origin = {at->x + found->origin.x, at->y + found->origin.y};
    return found;
}

void ModulePanel::notify_param(vantel_core::param::ParamId p, const vantel_core::param::ParamValue& v) {
    if (layout) {
        const auto& shaping = layout->descriptor.shaping_params;
        if (std::find(shaping.begin(), shaping.end(), p) != shaping.end()) layout->stale = true;
    }
    if (view.display) view.display->on_param(p, v);
}

void ModulePanel::notify_toggle(vantel_core::param::ToggleId t, bool flash) {
    if (!flash) return;
    bool shown = false;
    for_each_button([&](const vantel::widgets::button::Button& b) { shown = shown || b.toggle == t; });
    if (shown) view.leds.flash(t);
}

namespace {

// A tracker's order strip shows its editor's order list: one row, made again only when the
// editor reports a changed order list (or the strip has none), so a steady frame does no work.
void refresh_strip(w::arrangement_matrix::MatrixView& strip, w::tracker_pattern::TrackerPatternWidget& editor) {
    if (!editor.order_changed && !strip.cells.empty()) return;
    editor.order_changed = false;
    const w::tracker_pattern::Song& song = editor.song;
    strip.push_snapshot({vantel_dsp::modules::arranger::arrangement_row(song, song.sequence.size())}, {});
}

}  // namespace

void ModulePanel::service(float dt, vantel::widgets::staging::Clock::time_point now,
                          vantel::widgets::staging::Clock::duration delay,
                          const engine::ui_param_store::Settings& settings,
                          const vantel::widgets::panel_context::PanelContext& ctx) {
    // Kept across frames and panels, so a steady frame does not allocate.
    thread_local std::vector<vantel::widgets::led_bank::ButtonLamp> lamps;
    view.release_lamps(now, delay);
    lamps.clear();
    for_each_button([&](const vantel::widgets::button::Button& b) {
        lamps.push_back({b.toggle, settings.switch_(b.toggle).value_or(false), b.lit_by});
    });
    view.leds.service(dt, lamps);
    view.service_controls(dt, now, delay);
    view.motions.tick(dt, size[0], size[1]);
    w::display::DisplayKind* display = first_display(widgets);
    if (view.display) view.display->service({now, delay, settings, &ctx, display, dt});
    // The cue's pulse runs while the loop is on or a cue waits; only an Arranger reads a switch.
    const bool loop_on = ctx.matrix != nullptr && ctx.matrix->looping();
    for (auto* list : {&widgets, &belt_widgets})
        for (auto& x : *list)
            if (x.kind.get_if<w::arrangement_matrix::ArrangementMatrixWidget>()) {
                if (!view.matrix) vantel_core::fatal("a matrix's panel has a matrix's view");
                view.matrix->step_pulse(dt, loop_on);
            }
    if (view.matrix && !view.matrix->arranger)
        if (const auto editor = tracker_pattern_mut()) refresh_strip(*view.matrix, *editor->widget);
    // A slot player's spinner runs over the slots its display holds.
    if (const auto* roller = display ? std::get_if<w::roller::RollerDisplay>(&display->v) : nullptr) {
        const auto last = static_cast<std::uint16_t>(std::min<std::size_t>(
            roller->slots.empty() ? 0 : roller->slots.size() - 1, std::numeric_limits<std::uint16_t>::max()));
        for (auto* list : {&widgets, &belt_widgets})
            for (auto& x : *list)
                if (auto* spinner = x.kind.get_if<w::number_spinner::NumberSpinner>();
                    spinner && spinner->param().value == 3) {
                    spinner->set_range(0.0f, static_cast<float>(last));
                    return;
                }
    }
}

}  // namespace vantel::layout::module_panel
