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

// The number spinner bound to `param`, body widgets before belt widgets.
w::number_spinner::NumberSpinner* spinner_of(std::vector<w::widget::Widget>& body, std::vector<w::widget::Widget>& belt,
                                             vantel_core::param::ParamId param) {
    for (auto* list : {&body, &belt})
        for (auto& x : *list)
            if (auto* spinner = x.kind.get_if<w::number_spinner::NumberSpinner>(); spinner && spinner->param() == param)
                return spinner;
    return nullptr;
}

w::arrangement_matrix::ArrangementMatrixWidget* first_matrix(std::vector<w::widget::Widget>& body) {
    for (auto& x : body)
        if (auto* m = x.kind.get_if<w::arrangement_matrix::ArrangementMatrixWidget>()) return m;
    return nullptr;
}

}  // namespace

void ModulePanel::service_band() {
    const auto editor = tracker_pattern_mut();
    if (!editor) return;
    w::tracker_pattern::TrackerPatternWidget& pattern = *editor->widget;
    const w::tracker_pattern::TrackerView& tracker = *editor->view;
    // The row, the spinner's range and its map are made again only when the editor reports a
    // changed order list, so a steady frame does no work.
    const bool changed = pattern.order_changed;
    pattern.order_changed = false;
    auto* band = first_matrix(widgets);
    if (!band) return;
    if (!view.matrix) vantel_core::fatal("a matrix's panel has a matrix's view");
    w::arrangement_matrix::MatrixView& strip = *view.matrix;
    const w::tracker_pattern::Song& song = pattern.song;
    if (changed) strip.push_snapshot({vantel_dsp::modules::arranger::arrangement_row(song, song.sequence.size())}, {});
    // The strip's cue mark stands on the position the editor shows.
    strip.playing = tracker.play_position;
    strip.cue_position = tracker.viewed_position;
    strip.state = w::arrangement_matrix::CueState::Steady;
    band->follow(strip, tracker.viewed_position);
    if (!changed) return;
    auto* order = spinner_of(widgets, belt_widgets, band->cue());
    if (!order) vantel_core::fatal("a tracker's band has its order spinner");
    const std::size_t n = song.sequence.size();
    const std::size_t last = std::min<std::size_t>(n == 0 ? 0 : n - 1, std::numeric_limits<std::uint16_t>::max());
    order->set_range(0.0f, static_cast<float>(last));
    // The spinner labels a slot with its pattern only when the slot plays: empty and muted
    // slots both read as unfilled.
    std::vector<std::optional<std::uint16_t>> labels;
    labels.reserve(n);
    for (const auto& slot : song.sequence)
        labels.push_back(slot.ref && !slot.ref->muted ? std::optional<std::uint16_t>(slot.ref->index) : std::nullopt);
    order->set_display_map(std::move(labels));
}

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
    // A slot player's spinner runs over the slots its display holds.
    if (const auto* roller = display ? std::get_if<w::roller::RollerDisplay>(&display->v) : nullptr) {
        const auto last = static_cast<std::uint16_t>(std::min<std::size_t>(
            roller->slots.empty() ? 0 : roller->slots.size() - 1, std::numeric_limits<std::uint16_t>::max()));
        if (auto* spinner = spinner_of(widgets, belt_widgets, vantel_core::param::ParamId{3}))
            spinner->set_range(0.0f, static_cast<float>(last));
    }
    service_band();
}

}  // namespace vantel::layout::module_panel
