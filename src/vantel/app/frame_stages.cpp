/*
 * Draws one frame from a Sources bundle and decides whether a frame needs recording at all. A
 * whole frame steps the theme, sets the camera, makes the backdrop, lays the canvas stages from
 * the panels upwards and then puts the window's overlays on top; the overlays can also run alone
 * over a canvas that is kept. Kept carries buffers and overlay state between frames. Stillness
 * compares each frame's inputs with the last ones, and needs the renderer's verdict through
 * recorded before it can let a frame go unrecorded.
 */
#include "vantel/app/frame_stages.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

#include "vantel/config/config.hpp"
#include "vantel/cord/crossing.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/messages/messages.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/display_ctx.hpp"
#include "vantel/widgets/text_field.hpp"
#include "vantel/widgets/tracker_pattern.hpp"

namespace vantel::frame_stages {

namespace {

// What the canvas stages read of the gesture under way.
void read_gesture(const std::optional<Dragging>& dragging, drawing::CanvasScene& scene) {
    // The scene receives the address of the gesture's own module set, so the gesture must stay in
    // place and unchanged until the canvas stages are done. Without a gesture the scene's fields
    // keep their defaults.
    if (!dragging) return;
    if (const auto* panels = std::get_if<Dragging::Panels>(&dragging->v)) {
        scene.dragged = &panels->modules;
        if (const auto* onto = std::get_if<Dragging::GraftTarget::OntoCord>(&panels->graft.v))
            scene.graft_cord = onto->cord;
    }
    // Only a Select hold stretches a band; other kinds of canvas hold leave the anchor unset.
    if (const auto* hold = std::get_if<Dragging::CanvasHold>(&dragging->v);
        hold && hold->kind == input::canvas::HoldKind::Select)
        scene.band_anchor = hold->anchor;
}

// The name's own look while it is edited: the name box filled, the name centred in it.
widgets::field::FieldStyle rename_style(const theme::Theme& theme, float scale) {
    const auto& c = theme.current;
    // The text size goes in unscaled beside the scale, while the radius is multiplied here: at
    // scale 2 the size stays 12 and the radius becomes 8.
    return widgets::field::FieldStyle{
        .background = widgets::field::Background::Box,
        .background_colour = c.surface_high,
        .size = 12.0f,
        .scale = scale,
        .text_colour = c.foreground,
        .selection_colour = c.foreground.times_alpha(0.3f),
        .caret_colour = c.foreground,
        .radius = 4.0f * scale,
        .centred = true,
    };
}

// The title bar eases its look with a menu hanging from it.
std::optional<float> attached_menu_progress(const std::optional<widgets::menu::Menu>* menu) {
    // The pointer, the optional and the level list can each be empty, and the last test is what
    // makes front() below valid.
    if (!menu || !*menu || !(*menu)->attached() || (*menu)->levels.empty()) return std::nullopt;
    return (*menu)->levels.front().popover.progress;
}

// Tests the cord's points as they stand in its animation, so a stroke cuts a swinging cord where
// it is now.
std::optional<float> stroke_crossing(const cord::Cord& c, graphics::Point from, graphics::Point to) {
    return cord::crossing(c.anim.current.points, from, to);
}

// States that change the picture from frame to frame with no input.
bool busy_stages(const Sources& s) {
    if (s.theme.fading() || s.dragging || s.resize_preview || s.rename_field || s.theme_picker) return true;
    if (s.settings.debug.stats || s.settings.debug.layout || s.settings.cords.debug || s.settings.debug.show_jobs)
        return true;
    if (s.messages && !s.messages->lines().empty()) return true;
    // A closing menu still counts: it stays in the optional until its draw reports the end and the
    // overlay stage resets it, so its fade is recorded to the last frame.
    if (s.menu && *s.menu) return true;
    // A held stroke or a loose cord follows the pointer and the cords it crosses swing.
    if (s.stroke || s.drag_cord) return true;
    // A hint counting its delay, rising or falling.
    if (const hint::HintState* h = s.hint;
        h && s.hover && (h->target ? !(h->shown && h->level >= 1.0f) : h->level > 0.0f))
        return true;
    if (s.effect_hint && s.effect_hint->moving()) return true;
    using Placement = layout::module_panel::PanelPlacement;
    // A panel let go stays busy through its Landing placement, after the gesture itself has ended.
    return std::any_of(s.world.panels.begin(), s.world.panels.end(), [](const auto& entry) {
        const auto& v = entry.second.placement.v;
        return std::holds_alternative<Placement::Landing>(v) || std::holds_alternative<Placement::Dragging>(v);
    });
}

// The panels the jobs overlay's pointer rests on, outlined in canvas units.
void draw_jobs_highlights(surface::ScaledGraphics& g, const Sources& s, const screens::jobs::JobsRenderer& jobs) {
    // The job lists belong to the last graph, so a module they name may have no panel any more, or
    // one without a rectangle; such a module is passed over.
    const auto outline = [&](vantel_core::ids::ModuleId module, graphics::Color colour) {
        const auto found = s.world.panels.find(module);
        if (found == s.world.panels.end()) return;
        const auto r = found->second.rect();
        if (!r) return;
        const float x1 = r->x + r->w, y1 = r->y + r->h;
        g.stroke_line(r->x, r->y, x1, r->y, 2.0f, graphics::Cap::Butt, colour);
        g.stroke_line(x1, r->y, x1, y1, 2.0f, graphics::Cap::Butt, colour);
        g.stroke_line(x1, y1, r->x, y1, 2.0f, graphics::Cap::Butt, colour);
        g.stroke_line(r->x, y1, r->x, r->y, 2.0f, graphics::Cap::Butt, colour);
    };
    for (const auto module : jobs.hovered_worker_modules()) outline(module, s.theme.current.blue);
    // Drawn second, so yellow covers blue on a panel that both lists name.
    for (const auto module : jobs.hovered_modules()) outline(module, s.theme.current.yellow);
}

// The pattern cursor again over an effect card that covers it, on the edited tracker.
void redraw_tracker_cursor(surface::ScaledGraphics& g, const Sources& s, vantel_core::ids::ModuleId module) {
    // Only trackers in the selected set get their cursor again; a module that has no panel, or
    // whose panel has no pattern editor, is left alone too.
    if (!s.contexts || !s.contexts->selected_trackers.contains(module)) return;
    const auto found = s.world.panels.find(module);
    if (found == s.world.panels.end()) return;
    const auto editor = found->second.tracker_pattern_at_mut();
    if (!editor) return;
    widgets::tracker_pattern::TrackerPatternWidget& widget = *editor->widget;
    const engine::ui_param_store::Settings settings(s.world.params, module);
    // The drawing origin lies half the widget's size up and left of the editor's origin: an editor
    // at x 200 with a width of 80 is drawn from x 160.
    widget.redraw_cursor(
        *editor->view, widgets::display::DisplayDrawCtx{
                           .g = g,
                           .theme = s.theme,
                           .fonts = *s.fonts,
                           .settings = settings,
                           .origin = {editor->origin.x - widget.width / 2.0f, editor->origin.y - widget.height / 2.0f},
                           .editor = &s.contexts->tracker,
                       });
}

// What lies on the canvas over the chrome: the jobs highlights, the effect card and the cursor
// it would hide, under the camera of the canvas again.
void draw_on_canvas(surface::ScaledGraphics& g, const Sources& s, Kept& kept) {
    const input::view::ViewState& view = s.view;
    // The overlays before this one drew in window pixels with the camera off, so zoom and pan are
    // set again here. The camera must be cleared at the end, because the pickers, cards and menu
    // that follow expect window pixels.
    g.set_scale(view.zoom);
    g.set_camera(view.pan.x, view.pan.y);
    draw_jobs_highlights(g, s, kept.jobs);
    if (s.effect_hint && s.fonts) {
        s.effect_hint->draw(s.effect_target, g, *s.fonts, s.theme, s.dt);
        // Runs after the card, since the cursor has to land on top of it; a card fully closed
        // hides nothing and needs no second cursor.
        if (s.effect_target && s.effect_hint->openness() > 0.0f) redraw_tracker_cursor(g, s, s.effect_target->module);
    }
    g.clear_camera();
}

// The window's chrome and overlays over the canvas, which ended at `overlay_start`.
void overlays(surface::ScaledGraphics& g, const Sources& s, Kept& kept,
              std::chrono::steady_clock::time_point overlay_start);

}  // namespace

// Checks in order: changed inputs, busy states, the settling time with the renderer's verdict, and
// last the readout face. It overwrites the stored inputs and face as it goes, so it should run
// once per frame: a face change reported by one call is no longer seen by the next.
bool Stillness::must_record(const Sources& s, std::uint64_t revision, bool busy, Clock::time_point now) {
    const world::World& w = s.world;
    const Settling in{
        .revision = revision,
        .writes = w.params.writes(),
        .pan = s.view.pan,
        .pointer = s.view.pointer,
        .zoom = s.view.zoom,
        .scale = s.scale_factor,
        .size = s.size,
        .canvas = s.canvas_rect,
        .panels = w.panels.size(),
        .cords = w.cords.signal_count() + w.cords.sd_count() + w.cords.vh_count(),
        .selected = s.selection.size(),
        .unsaved = s.unsaved,
        .shift = s.shift,
        .hover = s.hover ? std::optional(*s.hover) : std::nullopt,
    };
    // Without fonts, or when the title bar cannot give a face, the face counts as changed, so the
    // frame is recorded rather than left out on a guess.
    const bool face_known = s.fonts && s.titlebar.readout_face(s.dsp, next_face_);
    const bool face_changed = !face_known || next_face_ != face_;
    // Swapped before any return, so the next call compares with this frame's face even when the
    // frame is recorded for another reason. Swapping instead of copying lets both faces be reused.
    std::swap(face_, next_face_);
    canvas_still_ = false;
    // The name is compared apart from the other inputs because the source only views it; name_
    // holds a copy of its own that outlives the frame.
    if (!known_ || in != last_ || s.document_name != name_) {
        last_ = in;
        name_.assign(s.document_name);
        known_ = true;
        // A verdict from before the change says nothing about the eases it may start, so a new one
        // from recorded is needed before frames can be skipped.
        settled_ = false;
        changed_ = now;
        return true;
    }
    if (busy || busy_stages(s)) return true;
    // Both conditions must hold: after a change at 0 ms, frames up to 999 ms are recorded, and
    // from 1000 ms on recording goes on until a frame was steady below the title bar. Busy frames
    // do not restart the clock, so after a long gesture the verdict alone may decide.
    if (now - changed_ < kSettle || !settled_) return true;
    // The one place where this becomes true: all else is settled, so a changed face is the sole
    // reason to record.
    canvas_still_ = face_changed;
    return face_changed;
}

bool only_title_bar(std::span<const graphics::Area> damage, float scale) {
    // Rounds up so that a partly covered row belongs to the bar: a bar of 37.5 pixels takes 38
    // rows. Damage ending exactly there still counts, and so does an empty list.
    const int rows = static_cast<int>(std::ceil(titlebar::kHeight * scale));
    return std::all_of(damage.begin(), damage.end(), [rows](const graphics::Area& a) { return a.rows.end() <= rows; });
}

// The theme is stepped here and not in draw_stages, so a caller that uses the stages directly must
// step it itself, or it would fade twice or not at all. It comes first because the backdrop and
// the stages read the current colours.
canvas::render::Backdrop draw(surface::ScaledGraphics& g, const Sources& s, Kept& kept,
                              std::optional<graphics::Scene::Position>* canvas_end) {
    const input::view::ViewState& view = s.view;
    s.theme.process(s.dt);
    g.set_scale(view.zoom);
    g.set_camera(view.pan.x, view.pan.y);
    // The pointer is kept in canvas units from the view's corner, so adding the pan gives its
    // place on the canvas: pan 100 and pointer 20 give 120.
    const canvas::render::Backdrop backdrop = canvas::render::Backdrop::make(
        s.theme.current.foreground, s.theme.current.background, s.settings.canvas, view.pan.x, view.pan.y, view.zoom,
        view.pan.x + view.pointer.x, view.pan.y + view.pointer.y, view.scale_factor);
    const auto end = draw_stages(g, s, kept);
    if (canvas_end) *canvas_end = end;
    return backdrop;
}

std::optional<graphics::Scene::Position> draw_stages(surface::ScaledGraphics& g, const Sources& s, Kept& kept) {
    const auto frame_start = std::chrono::steady_clock::now();
    const input::view::ViewState& view = s.view;
    world::World& world = s.world;
    // Panels may have moved since the last frame, so the cord ends are brought up to date before
    // the scene, the watch stage or the drawing reads them.
    world.cords.refresh_endpoints(world.panels);

    // The extent is the window measured in canvas units: 1600 pixels at zoom 2 show 800 units.
    const drawing::CanvasView at{
        .pan = {view.pan.x, view.pan.y},
        .extent = {static_cast<float>(s.size.width) / view.zoom, static_cast<float>(s.size.height) / view.zoom},
        .zoom = view.zoom,
        .pointer = {view.pointer.x, view.pointer.y},
    };

    drawing::CanvasScene scene{
        .panels = world.panels,
        .cords = world.cords,
        .cord_tuning = s.cord_tuning,
        .settings = s.settings,
        .theme = s.theme,
        .fonts = s.fonts,
        .view = at,
        .dt = s.dt,
        .selection = s.selection,
        .timing = s.timing,
        .frame_start = frame_start,
        .panel_start = std::chrono::steady_clock::now(),
    };
    read_gesture(s.dragging, scene);
    // Stands in when the caller gives no contexts. The scene keeps its address, so it has to live
    // as long as the scene does.
    const drawing::PanelContexts no_contexts{};
    scene.drawn_panels = &world.panels;
    scene.params = &world.params;
    scene.contexts = s.contexts ? s.contexts : &no_contexts;
    scene.hover = s.hover;
    scene.gesture = s.dragging ? &*s.dragging : nullptr;
    scene.cord_preview = s.drag_cord;
    scene.resize_preview = s.resize_preview;
    scene.shift = s.shift;
    scene.cord_debug = s.cord_debug;
    scene.stroke = s.stroke;
    if (s.stroke) scene.crossing = stroke_crossing;
    // Called once the fields above are in place, so the watch stage sees the same scene that is
    // drawn.
    if (s.watch) s.watch(scene, kept.watched);
    // Filled once and read twice, by the panels below the cords and by the dragged ones above
    // them.
    drawing::fill_draw_list(scene, kept.draw_list);
    // Where a panel drag would land each panel it holds or pushes aside, under the panels.
    if (s.dragging)
        if (const auto* held = std::get_if<Dragging::Panels>(&s.dragging->v))
            held->preview.draw(g, s.theme.current.cyan, s.theme.current.yellow, s.settings.look.corners);
    // From here on the order of calls is the order of layers: cords cover resting panels, and
    // dragged panels cover the cords.
    drawing::draw_panels(g, scene, kept.draw_list);
    drawing::draw_layout_dots(g, scene);
    drawing::draw_resting_selection(g, scene);
    drawing::draw_rubber_band(g, scene);
    drawing::draw_cords(g, scene, kept.crossings);
    if (s.stroke) {
        drawing::draw_stroke(g, scene);
        // Uses the crossings that drawing the cords has just gathered, so it must come after
        // draw_cords and before the clear below.
        drawing::order_crossings(kept.crossings, s.stroke->crossed);
    }
    // Cleared with or without a stroke, so no crossing leaks into the next frame, while the
    // container itself is kept for reuse.
    kept.crossings.clear();
    drawing::draw_dragged_panels(g, scene, kept.draw_list);
    drawing::draw_held_badge(g, scene);
    const auto overlay_start = drawing::end_canvas(g, scene);
    if (!s.fonts) return std::nullopt;
    // Text still waiting in a batch would be laid down after the overlays: no clean cut.
    const auto canvas_end = g.batch_depth() == 0 ? std::optional(g.scene().position()) : std::nullopt;
    overlays(g, s, kept, overlay_start);
    return canvas_end;
}

// Leaves the cord ends, the watch stage and the draw list untouched, so it suits only a frame
// whose canvas is unchanged. The overlay clock starts now, as no canvas stage ran before it.
void draw_overlays(surface::ScaledGraphics& g, const Sources& s, Kept& kept) {
    // The canvas stages leave the camera off.
    g.clear_camera();
    if (s.fonts) overlays(g, s, kept, std::chrono::steady_clock::now());
}

namespace {

// Needs fonts, which both callers check first. Later calls cover earlier ones, from the
// preferences dock at the bottom to the hint at the top.
void overlays(surface::ScaledGraphics& g, const Sources& s, Kept& kept,
              std::chrono::steady_clock::time_point overlay_start) {
    const input::view::ViewState& view = s.view;
    const drawing::CanvasView at{
        .pan = {view.pan.x, view.pan.y},
        .extent = {static_cast<float>(s.size.width) / view.zoom, static_cast<float>(s.size.height) / view.zoom},
        .zoom = view.zoom,
        .pointer = {view.pointer.x, view.pointer.y},
    };
    world::World& world = s.world;
    titlebar::TitlebarContext title;
    title.document_name = s.document_name;
    title.unsaved = s.unsaved;
    title.prefs_right = s.prefs_right;
    title.prefs_shown = s.prefs_shown;
    title.sidebar_right = s.sidebar_right;
    title.sidebar_shown = s.sidebar_shown;
    // The title bar supplies the name's box when it calls this, and the layout drawn there is
    // written back for the caret. The field and the place for its layout must both be given.
    if (s.rename_field && s.rename_layout)
        title.rename_field = [&s](surface::ScaledGraphics& g, graphics::Rect box) {
            *s.rename_layout = widgets::field::draw(g, *s.fonts, *s.rename_field, s.rename_field->text(), box,
                                                    rename_style(s.theme, s.scale_factor));
        };
    messages::Messages* strip = s.messages;
    const screens::overlays::WindowOverlays o{
        .width = static_cast<float>(s.size.width),
        .height = static_cast<float>(s.size.height),
        .scale = s.scale_factor,
        .dt = s.dt,
        .zoom = view.zoom,
        .canvas_extent = at.extent,
        .canvas_rect = s.canvas_rect,
        .fonts = *s.fonts,
        .theme = s.theme,
        .settings = s.settings,
        .titlebar = s.titlebar,
        .title = std::move(title),
        .menu_progress = attached_menu_progress(s.menu),
        .messages = strip,
        .dsp = s.dsp,
        .ui = s.timing,
        .legend = s.legend,
        .theme_picker = s.theme_picker,
        .theme_picker_shown = kept.theme_picker_shown,
        .overlay_start = overlay_start,
    };
    // Left alone when no picker is open, so the last anchoring stays known.
    if (s.theme_picker) kept.theme_picker_shown.anchored_to_titlebar = s.theme_picker_anchored;
    if (s.preferences) s.preferences(g);
    screens::overlays::draw_title_bar(g, o);
    screens::overlays::draw_message_strip(g, o);
    screens::overlays::draw_debug_stats(g, o);
    screens::overlays::draw_layout_legend(g, o);
    if (s.sidebar) s.sidebar(g);
    kept.jobs.draw(g, s.theme, *s.fonts, s.jobs,
                   {.width = o.width,
                    .height = o.height,
                    .pointer_x = view.pointer.x * view.zoom,
                    .pointer_y = view.pointer.y * view.zoom,
                    .dt = s.dt,
                    .on = s.settings.debug.show_jobs});
    draw_on_canvas(g, s, kept);
    if (s.effect_picker) s.effect_picker(g);
    if (s.floating) s.floating(g);
    if (s.spawn_card) s.spawn_card(g);
    if (s.screen) s.screen(g);
    if (s.menu && *s.menu) {
        widgets::menu::Menu& m = **s.menu;
        const float px = view.pointer.x * view.zoom, py = view.pointer.y * view.zoom;
        // A false result means the menu is finished, and the reset destroys what m refers to, so m
        // must not be used after it. The hint below tests the optional again and then gets no
        // menu.
        if (!m.draw(g, *s.fonts, s.theme, m.row_at(px, py), s.dt, o.width, o.height, s.scale_factor)) s.menu->reset();
    }
    screens::overlays::draw_theme_picker(g, o);
    if (s.icon_picker) s.icon_picker(g);
    if (s.hint && s.hover)
        hint::update_and_draw_hint(*s.hint, g, *s.fonts, s.theme,
                                   hint::HintFrame{.dt = s.dt,
                                                   .hover = *s.hover,
                                                   .titlebar_hinted = s.titlebar.hinted(),
                                                   .screen_open = static_cast<bool>(s.screen),
                                                   .settings = s.settings.general,
                                                   .panels = &world.panels,
                                                   .menu = s.menu && *s.menu ? &**s.menu : nullptr,
                                                   .prefs_row = s.prefs_row,
                                                   .prefs_help = s.prefs_help,
                                                   .pointer = {view.pointer.x * view.zoom, view.pointer.y * view.zoom},
                                                   .window_w = static_cast<float>(s.size.width),
                                                   .window_h = static_cast<float>(s.size.height),
                                                   .scale_factor = s.scale_factor});
    screens::overlays::end_overlays(o);
}

}  // namespace

}  // namespace vantel::frame_stages
