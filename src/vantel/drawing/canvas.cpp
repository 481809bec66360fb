/*
 * Turns one frame's CanvasScene into watch updates and drawing calls. Panels are first chosen by
 * testing their rectangles against the view, then drawn from a reusable DrawList whose modules and
 * shadows run in parallel; dragged panels take a second pass over the same list. Cords are updated
 * and drawn in a single walk, which also collects the crossings of a held stroke for
 * order_crossings to sort. Stages that measure themselves write into the scene's timing record
 * when there is one, and some of those counters build on earlier stages.
 */
#include "vantel/drawing/canvas.hpp"
#include "vantel/widgets/module_ui/combine.hpp"

#include <algorithm>
#include <compare>
#include <variant>

#include "vantel/canvas/dragging.hpp"
#include "vantel/config/config.hpp"
#include "vantel/cord/tuning.hpp"
#include "vantel/drawing/dsp_performance.hpp"
#include "vantel/drawing/one_panel.hpp"
#include "vantel/drawing/panel_contexts.hpp"
#include "vantel/drawing/selection_frame.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/layout/debug.hpp"
#include "vantel/layout/panel_ports_draw.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::drawing {

namespace {

constexpr float kCellUnits = 32.0f;
// How far beyond the view a cord is still updated and drawn, canvas units.
constexpr float kCordMargin = 20.0f;

using Clock = std::chrono::steady_clock;

std::uint64_t count(std::size_t n) { return static_cast<std::uint64_t>(n); }

// The time since `from` smoothed into the overlay's row.
void take_time(const CanvasScene& scene, Timing row, Clock::time_point from) {
    if (!scene.timing) return;
    // The sample is in seconds, smoothed by the frame's dt.
    const float took = std::chrono::duration<float>(Clock::now() - from).count();
    smooth_time(scene.timing->durations[static_cast<std::size_t>(row)], took, scene.dt);
}

// Whether the point lies in the rectangle, its edges included.
bool holds(const Rect& r, Point p) { return p.x >= r.x && p.x <= r.right() && p.y >= r.y && p.y <= r.bottom(); }

bool is_dragged(const CanvasScene& scene, ModuleId id) { return scene.dragged && scene.dragged->contains(id); }

bool same_cord(const cord::CrossedCord& picked, const cord::CordRef& ref) {
    return picked == cord::CrossedCord::of(ref);
}

}  // namespace

// A settled panel at cell (3, 2) stands at (96, 64). Any placement other than the three named here
// falls to the last branch and yields none, which makes the callers below skip the panel, so a new
// kind of placement needs its own branch to be seen.
std::optional<Point> panel_origin(const ModulePanel& panel) {
    using P = layout::module_panel::PanelPlacement;
    return std::visit(
        [](const auto& v) -> std::optional<Point> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, P::Settled>) {
                return Point{static_cast<float>(v.cell.x) * kCellUnits, static_cast<float>(v.cell.y) * kCellUnits};
            } else if constexpr (std::is_same_v<T, P::Dragging>) {
                return Point{v.x, v.y};
            } else if constexpr (std::is_same_v<T, P::Landing>) {
                return Point{v.spring.x.value, v.spring.y.value};
            } else {
                return std::nullopt;
            }
        },
        panel.placement.v);
}

std::optional<Rect> panel_rect(const ModulePanel& panel) {
    const auto at = panel_origin(panel);
    if (!at) return std::nullopt;
    return Rect{at->x, at->y, panel.layout_cache.outer[0], panel.layout_cache.outer[1]};
}

bool overlaps(const Rect& a, const Rect& b) {
    // The comparisons are strict: spans 0 to 32 and 32 to 64 fail on 32 < 32, so neighbours on the
    // grid don't overlap.
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// With pan (100, 0) and extent (800, 400) the margins are 200 and 100, giving a rectangle at
// (-100, -100) of 1200 by 600.
Rect watched_area(const CanvasView& view) {
    const float gx = view.extent.x * 0.25f, gy = view.extent.y * 0.25f;
    return {view.pan.x - gx, view.pan.y - gy, view.extent.x + 2.0f * gx, view.extent.y + 2.0f * gy};
}

// With dt 0.5, a value of 2 and a sample of 6 give 4. A dt of 1 lands on the sample, and a larger
// one overshoots it.
void smooth_time(float& t, float sample, float dt) { t += dt * (sample - t); }

void watched_panels(const PanelMap& panels, const CanvasView& view, std::vector<ModuleId>& out) {
    out.clear();
    const Rect area = watched_area(view);
    for (const auto& [id, panel] : panels) {
        const auto r = panel_rect(panel);
        if (r && overlaps(*r, area)) out.push_back(id);
    }
}

void update_watches(const CanvasScene& scene, WatchLinks links, std::vector<ModuleId>& scratch) {
    watched_panels(scene.panels, scene.view, scratch);
    // The sets are recomputed even while sending is held; only the flush is left out.
    links.feed.recompute(scratch, links.destinations);
    if (!links.hold) links.feed.flush(links.senders);
}

// Must run before draw_panels, which draws whatever the list names. Shadows aren't touched here,
// as lay_shadows rebuilds them. Dragged panels are left out because draw_dragged_panels draws them
// later, above the cords.
void fill_draw_list(const CanvasScene& scene, DrawList& list) {
    list.modules.clear();
    const Rect visible = scene.view.visible();
    for (const auto& [id, panel] : scene.panels) {
        if (is_dragged(scene, id)) continue;
        const auto r = panel_rect(panel);
        if (!r || !overlaps(*r, visible)) continue;
        list.modules.push_back(id);
    }
}

namespace {

// The frame's record for every panel; none while the scene lacks what panels are drawn with.
std::optional<PanelFrame> panel_frame(const CanvasScene& scene) {
    // These four pointers are dereferenced just below or by the helpers that take the frame. The
    // gesture, hover and resize preview are passed on as pointers and may be null.
    if (!scene.fonts || !scene.drawn_panels || !scene.params || !scene.contexts) return std::nullopt;
    return PanelFrame{
        .fonts = *scene.fonts,
        .theme = scene.theme,
        .cords = scene.cords,
        .params = *scene.params,
        .contexts = *scene.contexts,
        .look = layout::module_panel::PanelLook::of(scene.settings, scene.shift),
        .dragging = scene.gesture,
        .hover = scene.hover,
        .pointer = scene.view.pointer_on_canvas(),
        .resize_preview = scene.resize_preview,
    };
}

// A panel being resized shows its wire frame without a shadow.
bool resized(const CanvasScene& scene, ModuleId id) {
    if (!scene.gesture) return false;
    const auto* r = std::get_if<Dragging::Resize>(&scene.gesture->v);
    return r && r->module == id;
}

// Fills list.shadows so that entry i belongs to list.modules[i]. Every listed shadow is laid
// before the first panel is drawn, so a shadow can't darken a neighbour in the same list. An id
// without a panel is fatal, since skipping it would shift the later shadows onto the wrong panels.
void lay_shadows(surface::ScaledGraphics& g, const CanvasScene& scene, const PanelFrame& frame, DrawList& list,
                 const char* missing) {
    list.shadows.clear();
    for (ModuleId id : list.modules) {
        const auto it = scene.drawn_panels->find(id);
        if (it == scene.drawn_panels->end()) vantel_core::fatal(missing);
        list.shadows.push_back(it->second.lay_shadow(g, frame.look, resized(scene, id)));
    }
}

// Needs lay_shadows to have run on the same list, or list.shadows[i] would be out of range or left
// from another pass.
void draw_listed(surface::ScaledGraphics& g, const CanvasScene& scene, const PanelFrame& frame, const DrawList& list,
                 const char* missing) {
    for (std::size_t i = 0; i < list.modules.size(); ++i) {
        const auto it = scene.drawn_panels->find(list.modules[i]);
        if (it == scene.drawn_panels->end()) vantel_core::fatal(missing);
        draw_one_panel(list.modules[i], it->second, frame, g, list.shadows[i]);
    }
}

}  // namespace

void draw_panels(surface::ScaledGraphics& g, const CanvasScene& scene, DrawList& list) {
    constexpr const char* kMissing = "named by the pass that just walked them";
    const std::optional<PanelFrame> frame = panel_frame(scene);
    if (frame) lay_shadows(g, scene, *frame, list, kMissing);
    g.batch_text([&](surface::ScaledGraphics& batched) {
        if (frame) draw_listed(batched, scene, *frame, list, kMissing);
    });
    // Counter 0 is assigned here and counter 1 gets the size of the whole panel map. Listed panels
    // are counted even when there was no frame to draw them with.
    if (scene.timing) {
        scene.timing->counters[0] = count(list.modules.size());
        scene.timing->counters[1] = count(scene.panels.size());
    }
    take_time(scene, Timing::Draw, scene.panel_start);
}

void draw_dragged_panels(surface::ScaledGraphics& g, const CanvasScene& scene, DrawList& list) {
    if (!scene.dragged) return;
    constexpr const char* kMissing = "dragged module is live";
    // Overwrites the list of the resting panels, so this pass has to follow draw_panels. The set
    // is ordered, which gives the id order.
    list.modules.assign(scene.dragged->begin(), scene.dragged->end());
    if (const std::optional<PanelFrame> frame = panel_frame(scene)) {
        lay_shadows(g, scene, *frame, list, kMissing);
        draw_listed(g, scene, *frame, list, kMissing);
    }
    // Adds to the count draw_panels assigned: 10 resting and 2 dragged panels make 12. Called
    // earlier, the addition would be overwritten.
    if (scene.timing) scene.timing->counters[0] += count(list.modules.size());
    draw_selection_outlines(g, scene);
}

void draw_held_badge(surface::ScaledGraphics& g, const CanvasScene& scene) {
    if (!scene.gesture || !scene.drawn_panels || !scene.fonts) return;
    const auto* badge = std::get_if<Dragging::Badge>(&scene.gesture->v);
    if (!badge) return;
    const auto it = scene.drawn_panels->find(badge->module);
    if (it == scene.drawn_panels->end()) vantel_core::fatal("a dragged attenuator's panel is live");
    const layout::module_panel::ModulePanel& panel = it->second;
    const auto at = panel.pos();
    if (!at) vantel_core::fatal("a panel with a cord on it is placed");
    // Stays empty when the panel finds no port for the cord, and the drawing call is still made.
    std::optional<widgets::port_handle::PortHandle> handle;
    if (const auto found = panel.port_for_cord(badge->cord)) handle = panel.handle_for(*found->port);
    // Three states: true for a multiplied input, false for another way of combining, and none when
    // the parameters or the panel's kind are absent.
    std::optional<bool> multiplies;
    if (scene.params && panel.kind)
        multiplies =
            widgets::module_ui::input_combine(*panel.kind, badge->module, *scene.params,
                                              badge->cord.dst.port_idx.value) == widgets::module_ui::kMultiplied;
    const layout::module_panel::PortsScene ports{
        .cords = &scene.cords,
        .colors = &scene.theme.current,
        .fonts = scene.fonts,
        .dragged_badge = handle,
        .zoom = scene.view.zoom,
        .badge_text_size = static_cast<float>(scene.settings.look.atten_badge.points()),
        .dragged_badge_multiplies = multiplies,
    };
    layout::module_panel::draw_dragged_badge(g, panel, layout::module_panel::snap_to_pixels(*at, g.scale()), ports);
}

void draw_layout_dots(surface::ScaledGraphics& g, const CanvasScene& scene) {
    if (!scene.settings.debug.layout) return;
    const Point p = scene.view.pointer_on_canvas();
    for (const auto& [id, panel] : scene.panels) {
        const auto r = panel_rect(panel);
        // The rectangle test includes edges, so a panel of zero size would hold a pointer lying
        // exactly on its corner; such panels are passed over.
        if (!r || (r->w == 0.0f && r->h == 0.0f) || !holds(*r, p)) continue;
        layout::debug::draw_grid_dots(panel.layout_cache, r->x, r->y, g,
                                      layout::debug::OverlayColours::of(scene.theme.current));
        return;
    }
}

void draw_selection_outlines(surface::ScaledGraphics& g, const CanvasScene& scene) {
    for (ModuleId id : scene.selection) {
        auto it = scene.panels.find(id);
        // A selected id without a panel is skipped here, unlike the ids of a draw list, where that
        // is fatal.
        if (it == scene.panels.end()) continue;
        const auto r = panel_rect(it->second);
        if (!r) continue;
        const bool strong = scene.writing && scene.writing->contains(id);
        SelectionFrame::draw(strong ? SelectionFrame::Kind::Strong : SelectionFrame::Kind::Normal, g, r->x, r->y, r->w,
                             r->h, scene.settings.look.border, scene.settings.look.corners, scene.theme);
    }
}

void draw_resting_selection(surface::ScaledGraphics& g, const CanvasScene& scene) {
    // While panels are dragged, draw_dragged_panels draws the outlines itself, so they aren't
    // drawn twice.
    if (!scene.dragged) draw_selection_outlines(g, scene);
}

void draw_rubber_band(surface::ScaledGraphics& g, const CanvasScene& scene) {
    if (!scene.band_anchor) return;
    const Point a = *scene.band_anchor, p = scene.view.pointer_on_canvas();
    // The minimum and the absolute difference let the band be pulled in any direction. Anchor
    // (100, 80) and pointer (40, 120) give a rectangle at (40, 80) of 60 by 40.
    const Rect band{std::min(a.x, p.x), std::min(a.y, p.y), std::abs(a.x - p.x), std::abs(a.y - p.y)};
    const graphics::Color cyan = scene.theme.current.cyan;
    const float x0 = band.x, y0 = band.y, x1 = band.right(), y1 = band.bottom();
    g.draw_line(x0, y0, x1, y0, 1.0f, cyan);
    g.draw_line(x1, y0, x1, y1, 1.0f, cyan);
    g.draw_line(x1, y1, x0, y1, 1.0f, cyan);
    g.draw_line(x0, y1, x0, y0, 1.0f, cyan);
    // The raw rectangle takes pixels, while draw_line takes canvas units, so the camera and scale
    // are applied by hand. An x of 40 with the camera at 10 and scale 2 lands on pixel 60.
    const float s = g.scale();
    const Point cam = g.camera();
    g.draw_raw_rect((x0 - cam.x) * s, (y0 - cam.y) * s, (x1 - cam.x) * s, (y1 - cam.y) * s, cyan.with_alpha(0.08f));
    // This only previews the result; scene.selection isn't changed. The centre decides, so a panel
    // that the band merely touches gets no outline from here.
    for (const auto& [id, panel] : scene.panels) {
        const auto r = panel_rect(panel);
        if (!r) continue;
        if (!holds(band, {r->x + r->w * 0.5f, r->y + r->h * 0.5f})) continue;
        SelectionFrame::draw(SelectionFrame::Kind::Normal, g, r->x, r->y, r->w, r->h, scene.settings.look.border,
                             scene.settings.look.corners, scene.theme);
    }
}

// An opacity of 0.5 gives 0.25, while 0 and 1 stay as they are.
float cord_alpha(float opacity) { return opacity * opacity; }

namespace {

// The debug label of a signal cord: its text over a pill, centred on the label anchor.
void draw_cord_pill(surface::ScaledGraphics& g, const CanvasScene& scene, const cord::Cord& c, CordDebugInfo& info) {
    if (!scene.fonts) return;
    const float zoom = scene.view.zoom;
    // The wrapped text is kept in the cord's own cache, which is why the debug record is taken as
    // mutable.
    const fonts::ScaledTextBlock& block =
        info.cache.get_wrapped(*scene.fonts, "Iosevka", 500, info.text, 10.0f, zoom, std::nullopt);
    const Point at = c.label_anchor();
    // The first test matters: two empty optionals compare equal, so without it cords that belong
    // to no job would be highlighted whenever no job is.
    const bool highlighted = scene.highlighted_job && info.job == scene.highlighted_job;
    const theme::Colors& colors = scene.theme.current;
    const graphics::Color pill = (highlighted ? colors.red : colors.foreground).times_alpha(c.fade);
    const graphics::Color ink = colors.background.times_alpha(c.fade);
    const float s = g.scale();
    const Point cam = g.camera();
    const float cx = (at.x - cam.x) * s, cy = (at.y - cam.y) * s;
    // Half sizes in pixels, with 10 units of padding across and 4 down in total. A block of 30 by
    // 12 at scale 2 gives 40 and 16. The radius is capped by both, so it can't exceed half the
    // pill.
    const float hw = (block.width() + 10.0f) * 0.5f * s, hh = (block.height() + 4.0f) * 0.5f * s;
    const float radius = std::min(4.0f * zoom, std::min(hw, hh));
    g.draw_raw_rounded_rect(cx - hw, cy - hh, cx + hw, cy + hh, graphics::Corners::all(radius), pill);
    // Text is placed in canvas units around the same anchor, so pill and text share a centre
    // although the pill was given in pixels.
    g.draw_scaled_text(at.x - block.width() * 0.5f, at.y - block.height() * 0.5f, ink, block);
}

}  // namespace

void draw_stroke(surface::ScaledGraphics& g, const CanvasScene& scene) {
    if (!scene.stroke) return;
    const theme::Colors& colors = scene.theme.current;
    const bool cut = scene.stroke->kind == HeldStroke::Kind::Cut;
    const graphics::Color colour = cut ? colors.red : colors.blue;
    const Point from = scene.stroke->start;
    const Point to = scene.view.pointer_on_canvas();
    g.draw_line(from.x, from.y, to.x, to.y, 1.0f, colour);
    g.draw_line(from.x - 5.0f, from.y - 5.0f, from.x + 5.0f, from.y + 5.0f, 1.0f, colour);
    g.draw_line(from.x - 5.0f, from.y + 5.0f, from.x + 5.0f, from.y - 5.0f, 1.0f, colour);
    // An unknown icon name or empty art leaves just the line and the cross.
    if (const auto icon = vantel_icons::Icon::from_name(cut ? "scissors" : "broadcast")) {
        const icons::IconArt& art = icons::IconExt::art(*icon);
        if (!art.empty()) g.draw_icon(art, to.x, to.y, 20.0f, 20.0f, colour);
    }
}

void order_crossings(Crossings& crossings, std::vector<cord::CrossedCord>& out) {
    // strong_order gives a total order for every float, NaN included, which the sort requires and
    // a plain < wouldn't provide. The stable sort keeps walk order among equal positions.
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const auto& a, const auto& b) { return std::strong_order(a.first, b.first) < 0; });
    out.clear();
    out.reserve(crossings.size());
    // Moves the cords out, so the entries in `crossings` shouldn't be read afterwards. The vector
    // isn't emptied here, and draw_cords only appends, so it has to be cleared before the next
    // walk or old hits would return.
    for (auto& [at, c] : crossings) out.push_back(std::move(c));
}

void draw_cords(surface::ScaledGraphics& g, const CanvasScene& scene, Crossings& crossings) {
    const Clock::time_point start = Clock::now();
    const Rect v = scene.view.visible();
    const cord::ViewRect cull{v.x - kCordMargin, v.y - kCordMargin, v.right() + kCordMargin, v.bottom() + kCordMargin};
    const float alpha = cord_alpha(scene.settings.cords.opacity);
    const theme::Colors& colors = scene.theme.current;
    const Point pointer = scene.view.pointer_on_canvas();
    std::uint64_t drawn = 0, counted = 0;

    // Handles both the store's cords and the drag preview. A null ref marks the preview, which
    // therefore can't be crossed, picked or matched to debug data.
    auto draw_one = [&](cord::Cord& c, const cord::CordRef* ref) {
        // The update comes before the fade test because even a cord that isn't drawn must keep
        // moving forward in time.
        c.update(scene.dt, cull, scene.cord_tuning);
        ++counted;
        // A fully faded cord leaves here, before the crossing test, so a stroke can't catch a cord
        // that isn't shown.
        if (c.fade <= 0.0f) return;
        std::optional<graphics::Color> highlight;
        if (ref && scene.stroke && scene.crossing) {
            if (const auto at = scene.crossing(c, scene.stroke->start, pointer)) {
                crossings.emplace_back(*at, cord::CrossedCord::of(*ref));
                highlight = scene.stroke->kind == HeldStroke::Kind::Cut ? colors.red : colors.blue;
            }
        }
        // Only signal cords have an id; for voice hold and song data it stays null, which rules
        // out the debug record and the graft highlight.
        const CordId* id = nullptr;
        if (ref)
            if (const auto* signal = std::get_if<cord::CordRef::Signal>(&ref->ref)) id = signal->id;
        CordDebugInfo* info = nullptr;
        if (id && scene.cord_debug) {
            auto it = scene.cord_debug->find(*id);
            if (it != scene.cord_debug->end()) info = &it->second;
        }
        // The first match wins: a stroke's colour, then yellow for the picked cord, green for the
        // graft target and red for the highlighted job.
        if (!highlight && ref && scene.picked && same_cord(*scene.picked, *ref)) highlight = colors.yellow;
        if (!highlight && id && scene.graft_cord == *id) highlight = colors.green;
        if (!highlight && info && scene.highlighted_job && info->job == scene.highlighted_job) highlight = colors.red;
        c.draw(g, scene.theme, ref ? id != nullptr : true, alpha, cull, highlight);
        ++drawn;
        if (info && scene.settings.cords.debug) draw_cord_pill(g, scene, c, *info);
    };

    // The preview follows the store's cords and so lies on top of them.
    scene.cords.iter_all_mut([&](const cord::CordRef& ref, cord::Cord& c) { draw_one(c, &ref); });
    if (scene.cord_preview) draw_one(*scene.cord_preview, nullptr);
    if (scene.timing) {
        // With 12 cords updated and 5 of them faded out, the counters read 7 and 12; the preview
        // counts too.
        scene.timing->counters[2] = drawn;
        scene.timing->counters[3] = counted;
    }
    take_time(scene, Timing::Cords, start);
}

Clock::time_point end_canvas(surface::ScaledGraphics& g, const CanvasScene& scene) {
    g.clear_camera();
    // Read before the total is recorded, so the cost of recording falls into the stage that starts
    // at the returned instant.
    const Clock::time_point now = Clock::now();
    take_time(scene, Timing::Total, scene.frame_start);
    return now;
}

}  // namespace vantel::drawing
