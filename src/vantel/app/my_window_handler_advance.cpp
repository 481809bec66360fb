// The window handler's frame advance: the per-frame update that a drawn frame and a background
// tick both begin with, and the first stages of a drawn frame.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <span>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/routed_writes.hpp"
#include "vantel/canvas/render.hpp"
#include "vantel/drawing/canvas.hpp"
#include "vantel/engine/params/router.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/panel_build.hpp"
#include "vantel/layout/panel_writes.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/widgets/level_reports.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel {

namespace {

using Clock = vantel_core::Clock;

float seconds(Clock::time_point from, Clock::time_point to) {
    const auto d = to - from;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    return static_cast<float>(whole.count()) +
           static_cast<float>(std::chrono::duration_cast<std::chrono::nanoseconds>(d - whole).count()) / 1e9f;
}

// The UI timing overlay's rows that the advance fills.
float& row(drawing::UiPerformance& ui, drawing::Timing t) { return ui.durations[static_cast<std::size_t>(t)]; }

// A range series or a lamp block is one reading a row; anything else was made for another meter.
template <class Rows>
void one_reading(const Rows& rows) {
    if (rows.width != 1) vantel_core::fatal(fmt::format("a row of {} values is not one reading", rows.width));
}

}  // namespace

MyWindowHandler::Advance MyWindowHandler::advance_frame(float scale, window_size::WindowSize size) {
    // 1. The time step; the instant is the frame's start for the flush and the timings.
    const Clock::time_point start = clock_->now();
    const float dt = seconds(last_frame_, start);
    last_frame_ = start;
    // 2. The window's scale factor (and size: the canvas rectangle follows both).
    if (scale != view_.scale_factor || size != window_size_) set_window(size, scale);
    // 3. The view's motion, around the pointer and the canvas centre.
    input::view::advance_view(view_, dt);
    // 4. Landing panels glide in short steps until the frame's time is spent or they settle; their
    // cords' ends follow by the frame's whole move.
    for (auto& [id, panel] : world_.panels) {
        if (!std::holds_alternative<layout::module_panel::PanelPlacement::Landing>(panel.placement.v)) continue;
        world_.positions_dirty = true;
        layout::module_panel::PanelManipulator glide(panel);
        float dx = 0.0f, dy = 0.0f;
        for (double left = dt; left > 0.0; left -= utils::butter_spring::kMaxStep) {
            const auto moved =
                glide.advance_landing(static_cast<float>(std::min<double>(left, utils::butter_spring::kMaxStep)));
            if (!moved) break;  // settled
            dx += moved->x;
            dy += moved->y;
        }
        if (dx != 0.0f || dy != 0.0f) world_.cords.offset_module_cords(id, dx, dy);
        note_frame_input();
    }
    // 5. The drop preview's ghosts glide to the cells the drag's plan gives; the graft's preview
    // cord follows the panels it joins, which may be landing.
    if (dragging_)
        if (auto* drag = std::get_if<Dragging::Panels>(&dragging_->v)) {
            drag->preview.advance(dt);
            refresh_graft_preview();
        }
    // 6. The visible canvas in canvas units.
    canvas_extent_ = {static_cast<float>(size.width) / view_.zoom, static_cast<float>(size.height) / view_.zoom};
    // 7. While the audio stops only the view moves.
    if (audio_halting()) return Advance{dt, panel_contexts()};
    // 8. What the other threads sent.
    pump();
    // 9. Held check: the pump has let go of a gesture whose target went (`still_held`).
    // 10. The oversampling the settings ask for, once per change.
    const bool oversampling = files_.settings.value().engine.oversampling == engine::Oversampling::X2;
    if (oversampling != titlebar_.oversampling()) {
        note_frame_input();
        titlebar_.set_oversampling(oversampling);
        if (requests_ && !stopping_)
            requests_(
                engine::EngineReq{engine::EngineReq::Oversampling{static_cast<std::uint8_t>(oversampling ? 1 : 0)}});
        // The engine runs its modules at the new rate from its next callback on: the Delays need
        // lines for it now, not at the next device change.
        if (oversampling != oversampling_) {
            const float device = engine_rate_ / (oversampling_ ? 2.0f : 1.0f);
            oversampling_ = oversampling;
            set_engine_rate(oversampling ? 2.0f * device : device);
        }
    }
    // 11. Previews style: waiting for the module previews.
    // 12. The spawn card's cord: its loose end held at the card's tether.
    pin_spawn_cord();
    // 13. The dirty settings files, at most once every 2 seconds; a file is clean only once written.
    if (write_back(start)) last_settings_flush_ = start;
    // 14. Autosave, counted in whole seconds from the first unsaved change.
    const config::General& general = files_.settings.value().general;
    if (general.autosave && document_.dirty_since &&
        std::chrono::duration_cast<std::chrono::seconds>(start - *document_.dirty_since).count() >=
            static_cast<std::int64_t>(general.autosave_debounce_s))
        dump_project();
    // 15. The theme's cross-fade.
    theme_.process(dt);
    // 16, 17. The output meter (readings released once audible) and the title bar's phases.
    titlebar_.advance(dt, start, output_latency_);
    // 18. The UI timing overlay's counts.
    if (ui_performance_) {
        const bool cord_drag = dragging_ && std::holds_alternative<Dragging::Cord>(dragging_->v);
        ui_performance_->counters = {
            0, world_.panels.size(), 0,
            world_.cords.signal_count() + world_.cords.sd_count() + world_.cords.vh_count() + (cord_drag ? 1u : 0u)};
    }
    // 19. Where a file dragged over the window would land.
    if (file_drag_over) aim_drop();
    // 20. The time so far: what the other threads sent and the files.
    if (ui_performance_)
        drawing::smooth_time(row(*ui_performance_, drawing::Timing::Messages), seconds(start, clock_->now()), dt);
    const Clock::time_point service_start = clock_->now();
    // 21. The workers' view events, ring by ring.
    module_writes_.clear();
    for (engine::ViewEventConsumer& ring : view_rings_) {
        while (auto event = ring.pop()) {
            // A module without a panel has nobody to show it to, and a reading of an earlier
            // module object under the same id is not this panel's.
            const auto panel = world_.panels.find(event->module);
            if (panel == world_.panels.end() || panel->second.incarnation != event->incarnation.value) continue;
            widgets::panel_view::PanelView& view = panel->second.view;
            std::visit(
                [&](auto& p) {
                    using P = std::decay_t<decltype(p)>;
                    // What the panels show of the readings; the payloads that wait for their views
                    // change nothing drawn.
                    using VP = vantel_dsp::ViewPayload;
                    if constexpr (std::is_same_v<P, VP::RangeLevels> || std::is_same_v<P, VP::LevelSeries> ||
                                  std::is_same_v<P, VP::Lamps> || std::is_same_v<P, VP::LampRow> ||
                                  std::is_same_v<P, VP::Readout> || std::is_same_v<P, VP::ParamRun>)
                        note_frame_input();
                    if constexpr (std::is_same_v<P, VP::Display>) {
                        note_frame_input();
                        const std::string_view who =
                            panel->second.kind ? vantel_dsp::modules::name(*panel->second.kind) : "A panel";
                        view.receive(who, event->module, std::move(p.payload));
                    } else if constexpr (std::is_same_v<P, VP::TrackerSnapshot>) {
                        // The song the engine plays, as the pattern editor's own copy.
                        if (auto editor = panel->second.tracker_pattern_mut(); editor && p.data) {
                            note_frame_input();
                            editor->widget->push_snapshot(*editor->view, *p.data, p.first, p.second);
                        }
                    } else if constexpr (std::is_same_v<P, vantel_dsp::ViewPayload::RangeLevels>) {
                        one_reading(p.rows);
                        widgets::meter::push_levels(view.ranges[p.param], p);
                    } else if constexpr (std::is_same_v<P, vantel_dsp::ViewPayload::LevelSeries>) {
                        view.meters[p.param].push_series(widgets::meter::series_of(p));
                    } else if constexpr (std::is_same_v<P, vantel_dsp::ViewPayload::Lamps>) {
                        view.push_lamps(p.rows);
                    } else if constexpr (std::is_same_v<P, vantel_dsp::ViewPayload::LampRow>) {
                        view.push_lamp_row(p.lanes, p.rows);
                    } else if constexpr (std::is_same_v<P, vantel_dsp::ViewPayload::Readout>) {
                        view.set_readout(p.id, p.text.view());
                    } else if constexpr (std::is_same_v<P, vantel_dsp::ViewPayload::ParamRun>) {
                        const std::vector<float>& values = p.values.buf();
                        for (std::size_t i = 0; i < values.size(); ++i)
                            module_writes_.emplace_back(event->module, vantel_core::param::ParamId{p.first.value + i},
                                                        values[i]);
                    }
                    // An Arranger's reports move its matrix: where the song plays, the cue that
                    // waits, and whether another Arranger drives the song.
                    else if constexpr (std::is_same_v<P, VP::ArrangementCursor>) {
                        if (view.matrix) {
                            view.matrix->playing = p.position;
                            note_frame_input();
                        }
                    } else if constexpr (std::is_same_v<P, VP::ArrangementPending>) {
                        if (view.matrix) {
                            view.matrix->take_pending(p.presence, p.value);
                            note_frame_input();
                        }
                    } else if constexpr (std::is_same_v<P, VP::ArrangementRole>) {
                        if (view.matrix) {
                            view.matrix->eclipsed = p.role != 0;
                            note_frame_input();
                        }
                    }
                },
                event->payload.v);
        }
    }
    // 22. The values the modules set themselves, in order.
    if (!module_writes_.empty()) {
        RoutedWrites routed = routed_writes();
        for (const auto& [module, param, value] : module_writes_)
            routed.router().adopt(module, param, vantel_core::param::ParamValue::F32{value});
        module_writes_.clear();
    }
    // 23. Stale layouts, in module order, from the store's values and the drawn cords; a panel
    // that grew or shrank is placed again and may push its neighbours.
    if (rematerialize_stale()) note_frame_input();
    // 24. Port positions, once no panel is dragged: a dragged panel's ports, and those facing it,
    // keep their places until it is dropped. The cords follow at step 27.
    if (world_.positions_dirty && std::none_of(world_.panels.begin(), world_.panels.end(), [](const auto& entry) {
            return std::holds_alternative<layout::module_panel::PanelPlacement::Dragging>(entry.second.placement.v);
        })) {
        positioner_.recompute_positions(world_.panels, world_.cords, fonts_);
        world_.positions_dirty = false;
        note_frame_input();
    }
    // 25. Arranger sections that reach past their song are trimmed to it.
    clamp_sections();
    // 26. Panel service, with each panel's share of the frame's contexts.
    drawing::PanelContexts contexts = panel_contexts();
    const Clock::time_point serviced = clock_->now();
    for (auto& [id, panel] : world_.panels)
        panel.service(dt, serviced, output_latency_, engine::ui_param_store::Settings(world_.params, id),
                      contexts.of(id));
    // 27. Cord ends follow the ports where their motions have them now.
    world_.cords.refresh_endpoints(world_.panels);
    // 28. The time of the view events and the service.
    if (ui_performance_)
        drawing::smooth_time(row(*ui_performance_, drawing::Timing::Service), seconds(service_start, clock_->now()),
                             dt);
    // 29. A released worker's ring goes once it is drained. Abandoned first: a producer gone
    // pushes nothing more, so an empty ring then stays empty.
    std::erase_if(view_rings_,
                  [](const engine::ViewEventConsumer& ring) { return ring.is_abandoned() && ring.empty(); });
    return Advance{dt, std::move(contexts)};
}

void MyWindowHandler::on_background_impl(float scale, window_size::WindowSize size) {
    (void)advance_frame(scale, size);
    if (audio_halting()) return;
    // No panel is drawn, so none is seen: the workers stop making readings nobody shows.
    watch_.recompute({}, destinations_);
    if (!admission_.holds_graphs()) watch_.flush(views_.controls, clock_->now());
}

canvas::render::Backdrop MyWindowHandler::on_draw_impl(
    surface::ScaledGraphics& g, float scale, window_size::WindowSize size,
    const std::function<void(float dt, const drawing::PanelContexts&)>& stages) {
    // 1. The frame advance; the contexts live until the frame ends.
    const Advance advanced = advance_frame(scale, size);
    // 20. The caret's blink runs on the frame's time.
    if (text_entry) text_entry->field.clock += advanced.dt;
    // The mouse-binding editor's waiting click is bound once its double-click time has passed.
    tick_binding_capture();
    // 2. The camera: a canvas point p lands at (p - pan) x zoom.
    g.set_scale(view_.zoom);
    g.set_camera(view_.pan.x, view_.pan.y);
    // 3. The backdrop the present pass lays under the scene.
    const canvas::render::Backdrop backdrop = canvas::render::Backdrop::make(
        theme_.current.foreground, theme_.current.background, files_.settings.value().canvas, view_.pan.x, view_.pan.y,
        view_.zoom, view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y, view_.scale_factor);
    // 4 to 41. The canvas stages and the window's overlays, drawn from the handler's parts.
    if (stages) stages(advanced.dt, advanced.contexts);
    return backdrop;
}

}  // namespace vantel
