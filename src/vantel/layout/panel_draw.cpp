/*
 * Draws a module panel layer by layer: body, section band, displays, ports, controls and corner
 * wedges, with an optional debug overlay on top. ModulePanel::draw sets the order and passes one
 * draw context to every layer, and the chosen depth can end the sequence early. A resize preview
 * takes the place of the layers altogether. The shadow is laid by a separate method that must
 * place the panel exactly as draw does, so both snap the position in the same way. Most layers
 * work in panel units and leave scaling to the surface, while shadows and wedges convert to pixels
 * themselves. The remaining functions work out display positions, spinner overrides and outline
 * shapes.
 */
#include "vantel/layout/panel_draw.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/debug.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/layout/panel_ports_draw.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/led.hpp"
#include "vantel/widgets/number_spinner.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::layout::module_panel {

// Turns a widget's centre into the top left corner its display draws from. With the panel at (10,
// 10), a centre of (100, 60) and a size of 80 by 40, the corner is (70, 50). Other kinds count as
// size zero, so their centre comes back unshifted.
graphics::Point display_origin(const widgets::widget::Widget& w, graphics::Point panel_origin) {
    std::array<float, 2> size{0.0f, 0.0f};
    if (const auto* display = w.kind.get_if<widgets::display::DisplayKind>())
        size = display->size();
    else if (const auto* grid = w.kind.get_if<widgets::machine::MachineWidget>())
        size = {grid->width(), grid->height()};
    // The backdrop is placed by its area's corner, a slot's display by its slot's centre.
    if (std::holds_alternative<widgets::NoKey>(w.key.v))
        return {panel_origin.x + w.centre.x, panel_origin.y + w.centre.y};
    return {panel_origin.x + w.centre.x - size[0] / 2.0f, panel_origin.y + w.centre.y - size[1] / 2.0f};
}

// Finds the cell through the same display_origin() that drawing uses, so hits follow what is on
// screen. A panel without a position, without a machine view or without a grid gives none, and the
// first grid found decides.
std::optional<std::size_t> ModulePanel::machine_cell_at(graphics::Point point) const {
    const std::optional<graphics::Point> origin = pos();
    const auto* view =
        this->view.display ? std::get_if<widgets::machine::MachineView>(&this->view.display->v) : nullptr;
    if (!origin || !view) return std::nullopt;
    for (const auto& w : widgets)
        if (const auto* grid = w.kind.get_if<widgets::machine::MachineWidget>())
            return grid->cell_at(point, display_origin(w, *origin), *view);
    return std::nullopt;
}

using graphics::Color;
using graphics::Point;
using graphics::outline::Outline;
using vantel_panel_decl::orient::Edge;

PanelLook PanelLook::of(const config::Config& settings, bool shift) {
    return PanelLook{
        .border = settings.look.border,
        .corners = settings.look.corners,
        .shift = shift,
        .stats = settings.debug.stats,
        .layout = settings.debug.layout,
        .depth = settings.debug.panel_depth,
    };
}

// The second request wins over the first, neither means slot 0, and the result is clamped to the
// last slot. With 8 slots, a first of 3 and a second of 12, slot 7 is shown. An empty table gives
// no override, so the spinner shows its stored value.
std::optional<SpinnerOverride> roller_spinner_override(std::size_t slot_count, std::optional<std::uint64_t> first,
                                                       std::optional<std::uint64_t> second) {
    if (slot_count == 0) return std::nullopt;
    const std::uint64_t wanted = second ? *second : first.value_or(0);
    const std::uint64_t slot = std::min<std::uint64_t>(slot_count - 1, wanted);
    // Checked after the clamp, so a large request is harmless in a small table; it takes more than
    // 65536 slots to get here. Without the check the cast below would silently wrap.
    if (slot > 0xFFFF) vantel_core::fatal("a table's slot is a u16 index");
    return SpinnerOverride{vantel_core::param::ParamId{3}, static_cast<std::uint16_t>(slot)};
}

// Unlike the roller's override, this passes the position on unclamped, and there is always one.
SpinnerOverride tracker_spinner_override(std::uint16_t position) {
    return SpinnerOverride{vantel_core::param::ParamId{2}, position};
}

// Rounds to whole pixels and converts back to panel units: at zoom 2, 10.3 becomes 20.6, then 21,
// then 10.5. The negated test also catches a NaN zoom, and a zoom of zero never reaches the
// division.
Point snap_to_pixels(Point p, float zoom) {
    if (!(zoom > 0.0f)) return p;
    return {std::round(zoom * p.x) / zoom, std::round(zoom * p.y) / zoom};
}

// Rounds just the two corners the band shares with the panel's edge and squares the others, so its
// inner side is straight. Head gives top left and bottom left, LeadSide both top corners. Both
// take the largest radius of the look, even where the look's own corners differ.
Outline band_outline(const Outline& look, Edge edge) {
    Outline o = look;
    const float r = look.largest_radius();
    // top-left, top-right, bottom-right, bottom-left
    const bool round[4] = {
        edge == Edge::Head || edge == Edge::LeadSide,
        edge == Edge::Tail || edge == Edge::LeadSide,
        edge == Edge::Tail || edge == Edge::TrailSide,
        edge == Edge::Head || edge == Edge::TrailSide,
    };
    for (int i = 0; i < 4; ++i) o.radii[static_cast<std::size_t>(i)] = round[i] ? r : 0.0f;
    return o;
}

// The 270 degree arc in draw_preview() is 1 + 0.7071 radii tall, hence the divisor. A diameter of
// 48 gives 34 / 1.7071 - 0.75, about 19.2. Half the diameter becomes the limit only above roughly
// 95, and very small knobs stop at 4.
float skeleton_knob_radius(float s) { return std::max(4.0f, std::min((s - 14.0f) / 1.7071068f, s / 2.0f) - 0.75f); }

namespace {

using graphics::Vec2;

// The wedge and shadow code hands pixel coordinates straight to the scene, so the camera and scale
// must be applied here. With the camera at 100 and a scale of 2, x 110 becomes 20.
Vec2 to_pixels(const surface::ScaledGraphics& g, Point p) {
    const Point cam = g.camera();
    return {(p.x - cam.x) * g.scale(), (p.y - cam.y) * g.scale()};
}

// The bend of the corner the diagonal points out of, with the directions the clockwise contour
// arrives at it and leaves it by.
struct CornerRun {
    // A sign of -1 means left or top and 1 means right or bottom, as y grows downwards.
    int x_sign = 1, y_sign = 1;
    Vec2 arriving{}, leaving{};
};
// A zero component counts as positive. Going clockwise, the contour reaches the top left corner
// moving up and leaves it moving right.
CornerRun corner_run(Point diagonal) {
    const int sx = diagonal.x < 0.0f ? -1 : 1, sy = diagonal.y < 0.0f ? -1 : 1;
    if (sx < 0 && sy < 0) return {sx, sy, {0, -1}, {1, 0}};
    if (sx > 0 && sy < 0) return {sx, sy, {1, 0}, {0, 1}};
    // The two top corners have returned already, so the sign of x alone tells the bottom corners
    // apart.
    if (sx > 0) return {sx, sy, {0, 1}, {-1, 0}};
    return {sx, sy, {-1, 0}, {0, -1}};
}

}  // namespace

void draw_corner_wedge(surface::ScaledGraphics& g, const SectionWedge& wedge, Point origin, const Outline& shape,
                       Color colour) {
    const float s = g.scale();
    const Vec2 a = to_pixels(g, origin), b = to_pixels(g, {origin.x + wedge.size[0], origin.y + wedge.size[1]});
    Outline scaled = shape;
    // The box below is in pixels, so the radii must be scaled too, or the wedge's curve would
    // leave the body's at any zoom but 1.
    for (float& r : scaled.radii) r *= s;
    const graphics::outline::SmoothRect body = graphics::outline::SmoothRect::of(a.x, a.y, b.x, b.y, scaled);
    const CornerRun run = corner_run(wedge.diagonal);
    const Vec2 corner = to_pixels(g, {origin.x + wedge.corner.x, origin.y + wedge.corner.y});
    const double leg = static_cast<double>(wedge.leg) * s;
    // One leg runs back along the arriving edge, the other onward along the leaving edge. For a
    // bottom right corner at (200, 100) and a leg of 20 the points are (200, 80) and (180, 100).
    const Vec2 first{corner.x - leg * run.arriving.x, corner.y - leg * run.arriving.y};
    const Vec2 second{corner.x + leg * run.leaving.x, corner.y + leg * run.leaving.y};
    const graphics::outline::Bend bend = body.bend(run.x_sign, run.y_sign);
    // How far from the sharp corner the rounding begins. It decides whether the leg's end lies on
    // the straight edge or within the curve.
    const double reach = std::hypot(bend.start.x - corner.x, bend.start.y - corner.y);
    graphics::Scene& scene = g.scene();
    std::vector<graphics::PathEl> els;
    if (leg >= reach) {
        // The legs reach past the rounding: the wedge is the body's own corner, cut straight.
        els.push_back({graphics::Verb::Move, {first, {}, {}}});
        els.push_back({graphics::Verb::Line, {bend.start, {}, {}}});
        for (std::uint64_t i = 0; i < bend.count; ++i) {
            const auto& seg = bend.segments[i];
            els.push_back({graphics::Verb::Cubic, {seg[0], seg[1], seg[2]}});
        }
        els.push_back({graphics::Verb::Line, {second, {}, {}}});
        // Closing the path draws the straight cut from the second leg's end back to the first.
        els.push_back({graphics::Verb::Close, {}});
        scene.fill(scene.add_path(els), colour);
        return;
    }
    // A leg shorter than the rounding: the triangle cuts the body's curve.
    els.push_back({graphics::Verb::Move, {corner, {}, {}}});
    els.push_back({graphics::Verb::Line, {first, {}, {}}});
    els.push_back({graphics::Verb::Line, {second, {}, {}}});
    els.push_back({graphics::Verb::Close, {}});
    // The clip limits the fill of the whole body to the triangle, so the body's own curve trims
    // the outer side. It must be popped again before returning, or later drawing would stay
    // clipped.
    scene.push_clip(scene.add_path(els));
    els.clear();
    body.path_elements(els);
    scene.fill(scene.add_path(els), colour);
    scene.pop_clip();
}

std::optional<widgets::display::LabelBand> label_band(const ModulePanel& panel,
                                                      const widgets::widget::Widget& display) {
    // Every belt spinner counts a 16-bit number: the belt makes no other form.
    for (const auto& b : panel.belt_widgets)
        if (b.kind.get_if<widgets::number_spinner::NumberSpinner>()) {
            // A panel origin of zero gives the display's corner in panel coordinates, the space
            // belt centres use. For a corner at (10, 20) and a spinner centred at (150, 30), the
            // offset is 10 and the room 122. The first spinner in the belt decides.
            const Point at = display_origin(display, {0.0f, 0.0f});
            return widgets::display::LabelBand{.offset = b.centre.y - at.y, .room = b.centre.x - 18.0f - at.x};
        }
    return std::nullopt;
}

namespace {

// The wire frame of the panel's new shape while it is being resized.
void draw_preview(surface::ScaledGraphics& g, const ResizePreviewFrame& preview, Point origin,
                  const PanelDrawContext& ctx) {
    const theme::Colors& c = ctx.theme.current;
    const Point at{origin.x + preview.offset.x, origin.y + preview.offset.y};
    const PanelSkeleton& sk = preview.skeleton;
    g.stroke_outline(at.x, at.y, at.x + sk.frame.w, at.y + sk.frame.h, ctx.look.outline(), 1.0f, c.bright_cyan);
    const float scale = g.scale();
    for (const SkeletonKnob& k : sk.knobs) {
        const float s = k.diameter, r = skeleton_knob_radius(s);
        const float cx = at.x + k.x, cy = at.y + k.y;
        // The arc starts at 135 degrees and sweeps 270, which leaves the gap at the bottom, above
        // the label.
        constexpr float kStart = 0.75f * std::numbers::pi_v<float>;
        g.draw_arc(cx, cy, r, kStart, kStart + 1.5f * std::numbers::pi_v<float>, 1.5f, c.cyan);
        const fonts::ScaledTextBlock label =
            ctx.fonts.layout_medium_uncached(k.label, s <= 36.0f ? 10.0f : 12.0f, scale);
        // Treats the knob as a box as tall as its diameter whose top touches the arc, and sets the
        // label on the box's lower edge. The 0.75 restores what skeleton_knob_radius() took off.
        const float bottom = cy + s - (r + 0.75f);
        g.draw_scaled_text(cx - label.width() / 2.0f, bottom - label.height(), c.cyan, label);
    }
    for (const SkeletonButton& b : sk.buttons) {
        std::vector<Point> pts =
            widgets::led::create_rounded_rectangle_vertices(2.0f * b.half_w, 2.0f * b.half_h, 6.0f, 4);
        // Moves the outline by half its size, so the button's x and y are its centre, as the label
        // placement below expects.
        for (Point& p : pts) p = {p.x + at.x + b.x - b.half_w, p.y + at.y + b.y - b.half_h};
        // The polyline is open, so the first point is repeated to close it. The test protects
        // front() on an empty list.
        if (!pts.empty()) pts.push_back(pts.front());
        g.draw_polyline(pts, 1.0f, c.cyan);
        if (b.label.empty()) continue;
        const float cx = at.x + b.x, cy = at.y + b.y;
        // A button in a set has its label below it in the smaller size; a single one carries it in
        // the middle.
        if (b.set) {
            const fonts::ScaledTextBlock label = ctx.fonts.layout_medium_uncached(b.label, 10.0f, scale);
            g.draw_scaled_text(cx - label.width() / 2.0f, cy + b.half_h + 3.33f, c.cyan, label);
        } else {
            const fonts::ScaledTextBlock label = ctx.fonts.layout_medium_uncached(b.label, 12.0f, scale);
            g.draw_scaled_text(cx - label.width() / 2.0f, cy - label.height() / 2.0f, c.cyan, label);
        }
    }
    for (const Point& p : sk.ports) g.draw_circle_outline(at.x + p.x, at.y + p.y, 8.0f, 1.0f, c.cyan);
}

// The body: border ring, surface, and the rim of the shadow laid under it.
void draw_body(surface::ScaledGraphics& g, const ModulePanel& panel, Point origin, const PanelDrawContext& ctx) {
    const theme::Colors& c = ctx.theme.current;
    const Outline outline = ctx.look.outline();
    const float x1 = origin.x + panel.size[0], y1 = origin.y + panel.size[1];
    if (ctx.look.border.shown) {
        const float t = ctx.look.border.thickness;
        // The border is a larger filled shape, not a stroke. The surface filled next covers its
        // middle and leaves a ring of the border's thickness, so this order matters.
        g.fill_outline(origin.x - t, origin.y - t, x1 + t, y1 + t, outline.grown(t),
                       c.foreground.times_alpha(ctx.look.border.opacity));
    }
    g.fill_outline(origin.x, origin.y, x1, y1, outline, c.surface);
    // The rim goes on after the surface, which would otherwise paint over it.
    if (ctx.shadow) g.shadows().over(g.scene(), *ctx.shadow);
}

void draw_section_band(surface::ScaledGraphics& g, const ModulePanel& panel, Point origin,
                       const PanelDrawContext& ctx) {
    if (!panel.section || !panel.section->placement || !panel.section_face) return;
    const graphics::Rect& r = panel.section_face->rect;
    g.fill_outline(origin.x + r.x, origin.y + r.y, origin.x + r.right(), origin.y + r.bottom(),
                   band_outline(ctx.look.outline(), *panel.section->placement), ctx.theme.current.foreground);
}

bool pointer_inside(const ModulePanel& panel, Point origin, const std::optional<Point>& pointer) {
    if (!pointer) return false;
    // Tests the plain rectangle with its edges included, so the area cut away by rounded corners
    // counts as inside.
    return pointer->x >= origin.x && pointer->x <= origin.x + panel.size[0] && pointer->y >= origin.y &&
           pointer->y <= origin.y + panel.size[1];
}

void draw_matrix(surface::ScaledGraphics& g, ModulePanel& panel,
                 widgets::arrangement_matrix::ArrangementMatrixWidget& m, Point at, const PanelDrawContext& ctx) {
    // The matrix view is dereferenced below, so a panel with a matrix widget must have its view
    // filled before it is drawn.
    if (!panel.view.matrix) vantel_core::fatal("a matrix's panel has a matrix's view");
    // Used when the context carries no matrix reads, so the matrix still draws.
    static const widgets::panel_context::MatrixReads kNoReads{};
    const auto& labels = ctx.contexts.arranger;
    m.draw(g, *panel.view.matrix,
           {.reads = ctx.contexts.matrix ? *ctx.contexts.matrix : kNoReads,
            .track_names = labels.labels,
            .sections = labels.sections,
            .pointer = ctx.pointer,
            .gesture = ctx.matrix_gesture},
           at, ctx.fonts, ctx.theme);
}

// A Machine's pad grid, from the panel's machine view.
void draw_pad_grid(surface::ScaledGraphics& g, ModulePanel& panel, widgets::machine::MachineWidget& grid, Point at,
                   const PanelDrawContext& ctx) {
    const auto* view =
        panel.view.display ? std::get_if<widgets::machine::MachineView>(&panel.view.display->v) : nullptr;
    VANTEL_ASSERT(view != nullptr, "a pad grid draws from a Machine's view");
    std::optional<widgets::machine::DropMark> drop;
    // A drop aimed at the panel but at no particular cell still gives a mark, only without a pad.
    if (panel.drop_aim) {
        drop.emplace();
        if (const auto* cell = std::get_if<AudioDropTarget::Cell>(&panel.drop_aim->v)) drop->pad = cell->slot;
    }
    grid.draw(widgets::machine::MachineDrawCtx{g, ctx.theme, ctx.fonts, at, *view, ctx.pointer, ctx.held_pad, drop});
}

// Step 6: the displays, the matrix and pad grids, in widget order, each from the panel's view.
void draw_displays(surface::ScaledGraphics& g, ModulePanel& panel, Point origin, const PanelDrawContext& ctx) {
    for (auto& w : panel.widgets) {
        if (auto* m = w.kind.get_if<widgets::arrangement_matrix::ArrangementMatrixWidget>()) {
            // The matrix gets its centre point as it stands, while pad grids and displays go
            // through display_origin() for their corner.
            draw_matrix(g, panel, *m, {origin.x + w.centre.x, origin.y + w.centre.y}, ctx);
            continue;
        }
        if (auto* grid = w.kind.get_if<widgets::machine::MachineWidget>()) {
            draw_pad_grid(g, panel, *grid, display_origin(w, origin), ctx);
            continue;
        }
        auto* display = w.kind.get_if<widgets::display::DisplayKind>();
        // Knobs, buttons and the other controls are skipped here; draw_controls() draws them
        // later, above the ports.
        if (!display) continue;
        const Point at = display_origin(w, origin);
        // The grip under the pointer lights while nothing is held.
        std::optional<widgets::display::GripHandle> hovered;
        if (!ctx.grip && ctx.pointer && ctx.hover.widget == w.key)
            if (const auto grip = display->grip_at(*ctx.pointer, at, ctx.settings, false))
                hovered = widgets::display::GripHandle::of(*grip);
        display->draw(widgets::display::DisplayDrawCtx{
            .g = g,
            .theme = ctx.theme,
            .fonts = ctx.fonts,
            .settings = ctx.settings,
            .origin = at,
            .view = panel.view.display ? &*panel.view.display : nullptr,
            .held = ctx.grip,
            .hovered = hovered,
            .drop_aim = panel.drop_aim.has_value(),
            .label_band = label_band(panel, w),
            .editor = ctx.contexts.tracker,
        });
    }
}

void draw_wedges(surface::ScaledGraphics& g, const ModulePanel& panel, Point origin, const PanelDrawContext& ctx) {
    const theme::Colors& c = ctx.theme.current;
    const Outline shape = ctx.look.outline();
    if (panel.resize) {
        const bool top = panel.resize->mirrored;
        // The resize wedge sits at the bottom right, or at the top right when mirrored. The
        // diagonal must point out of that same corner, since it selects the bend that is followed.
        const SectionWedge wedge{{panel.size[0], top ? 0.0f : panel.size[1]},
                                 {1.0f, top ? -1.0f : 1.0f},
                                 panel.size,
                                 panel.resize->handle_size};
        draw_corner_wedge(g, wedge, origin, shape, ctx.hover.resize_corner ? c.surface_high : c.surface_mid);
    }
    if (!panel.section) return;
    // Unlike the resize wedge, the section wedges appear only while the pointer is over the panel
    // or one of their corners is hovered.
    if (!ctx.hover.section_corner && !pointer_inside(panel, origin, ctx.pointer)) return;
    const std::optional<Edge> open = panel.section->placement;
    for (const bool right : {false, true}) {
        const auto wedge = panel.section_handle(right, true);
        if (!wedge) continue;
        // The hovered corner is stored as 0 for left and 1 for right; with none stored, neither
        // matches.
        const bool hovered = ctx.hover.section_corner == static_cast<std::uint8_t>(right ? 1 : 0);
        // An open LeadSide marks both wedges, Head the left one and Tail the right one. TrailSide
        // marks neither.
        const bool active = open && (*open == Edge::LeadSide || *open == (right ? Edge::Tail : Edge::Head));
        const Color colour = active ? theme::mix(c.foreground, c.surface, hovered ? 0.2f : 0.1f)
                                    : (hovered ? c.surface_high : c.surface_mid);
        draw_corner_wedge(g, *wedge, origin, shape, colour);
    }
}

}  // namespace

// Lays the shadow beneath the panel and returns the token for its rim, so it has to run before the
// body is drawn. An unplaced panel, or one drawn without a shadow, returns an empty token.
elevation::RimToken ModulePanel::lay_shadow(surface::ScaledGraphics& g, const PanelLook& look, bool no_shadow) const {
    const auto at = pos();
    if (no_shadow || !at) return {};
    const Point o = snap_to_pixels(*at, g.scale());
    Outline outline = look.outline();
    float x0 = o.x, y0 = o.y, x1 = o.x + size[0], y1 = o.y + size[1];
    // With a border shown, the shadow follows the ring's outer edge, using the same growth as
    // draw_body().
    if (look.border.shown) {
        const float t = look.border.thickness;
        outline = outline.grown(t);
        x0 -= t;
        y0 -= t;
        x1 += t;
        y1 += t;
    }
    const Vec2 a = to_pixels(g, {x0, y0}), b = to_pixels(g, {x1, y1});
    // Scaled after the outline has grown, so the border's thickness is scaled along with the
    // radii.
    for (float& r : outline.radii) r *= g.scale();
    return g.shadows().under(g.scene(), a.x, a.y, b.x, b.y, outline, g.scale(), 1.0f, elevation::Level::Panel,
                             elevation::Tier::Full);
}

// Draws from back to front, each layer over the ones before it. A panel without a position draws
// nothing.
void ModulePanel::draw(surface::ScaledGraphics& g, const PanelDrawContext& ctx) {
    const auto at = pos();
    if (!at) return;
    const Point origin = snap_to_pixels(*at, g.scale());
    const theme::Colors& c = ctx.theme.current;
    // Placed before the preview's early return, so the id stays visible during a resize.
    if (ctx.look.stats) {
        const fonts::ScaledTextBlock id =
            ctx.fonts.layout_medium_uncached(std::to_string(module.value), 12.0f, g.scale());
        g.draw_scaled_text(origin.x, origin.y - 24.0f, c.red, id);
    }
    if (ctx.resize_preview) {
        draw_preview(g, *ctx.resize_preview, origin, ctx);
        return;
    }
    draw_body(g, *this, origin, ctx);
    draw_section_band(g, *this, origin, ctx);
    // Each depth stops after its own layer: Plates leaves the body and band, Displays adds
    // displays and ports, Controls adds the widgets but no wedges.
    if (ctx.look.depth == PanelDepth::Plates) return;
    draw_displays(g, *this, origin, ctx);
    // Badges are known by cord but the ports pass wants a port handle. No cord, or a cord that
    // reaches no port of this panel, gives none.
    const auto badge_port = [this](const std::optional<CordId>& cord) -> std::optional<PortHandle> {
        if (!cord) return std::nullopt;
        const auto found = port_for_cord(*cord);
        if (!found) return std::nullopt;
        return handle_for(*found->port);
    };
    const PortsScene scene{
        .cords = ctx.cords,
        .colors = &c,
        .fonts = &ctx.fonts,
        .hovered_port = ctx.hover.port,
        .hovered_badge = badge_port(ctx.hover.badge),
        .dragged_badge = badge_port(ctx.dragged_badge),
        .add_cord_hint = ctx.add_cord_hint,
        .zoom = g.scale(),
    };
    draw_ports(g, *this, origin, scene);
    if (ctx.look.depth == PanelDepth::Displays) return;
    draw_controls(g, *this, origin, ctx);
    if (ctx.look.depth == PanelDepth::Controls) return;
    draw_wedges(g, *this, origin, ctx);
    // Reached only when no depth ended the drawing early, and it needs a descriptor to compare
    // with the laid out result.
    if (ctx.look.layout && descriptor())
        debug::draw_panel_overlay(*descriptor(), layout_cache, origin.x, origin.y, g,
                                  debug::OverlayColours::of(ctx.theme.current));
}

}  // namespace vantel::layout::module_panel
