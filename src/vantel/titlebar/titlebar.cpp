/*
 * Lays out, paints and hit-tests the title bar, and runs its meter and pulses. Each draw()
 * computes a fresh layout from the window width, the scale and the text widths, paints from it and
 * keeps it in `layout_`. Mouse hits and the readout face are answered from that stored layout, so
 * they match what was last painted and give nothing before the first draw. advance() moves the
 * time-driven state, and the load and level helpers are shared by the painters and readout_face()
 * so that both see the same whole-pixel values.
 */
#include "vantel/titlebar/titlebar.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vantel/drawing/dsp_performance.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/fit.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::titlebar {

namespace {

using graphics::Corners;
using surface::ScaledGraphics;
using theme::mix;

constexpr Color kCloseRed{0.768628f, 0.168627f, 0.109804f, 1.0f};
// The index is also the payload of a TextButton hit and the slot in `toggles_` and `text_buttons`:
// 0 for the preferences, 1 for the modules.
constexpr std::array<const char*, 2> kToggleLabels{"Preferences", "Modules"};

const icons::IconArt& art(const char* name) {
    auto icon = vantel_icons::Icon::from_name(name);
    // The names are literals in this file, so a missing icon is a broken invariant and not a
    // runtime condition.
    VANTEL_ASSERT(icon.has_value(), "the title bar's icons are in the catalogue");
    return icons::IconExt::art(*icon);
}

Rect scaled(float x, float y, float w, float h, float s) { return {x * s, y * s, w * s, h * s}; }

void rounded(ScaledGraphics& g, const Rect& r, float radius, Color c) {
    g.draw_raw_rounded_rect(r.x, r.y, r.right(), r.bottom(), Corners::all(radius), c);
}

void icon_in(ScaledGraphics& g, const icons::IconArt& a, const Rect& r, Color c, bool mirrored = false) {
    if (mirrored)
        g.draw_raw_icon_mirrored(a, r.x, r.y, r.w, r.h, c);
    else
        g.draw_raw_icon(a, r.x, r.y, r.w, r.h, c);
}

// The payload has to match as well: hovering the plus half of the zoom control (ZoomStep, 1) must
// not light the minus half (ZoomStep, 0).
bool is(const std::optional<TitlebarHit>& h, HitCode code, std::uint8_t payload = 0) {
    return h && h->code == code && h->payload == payload;
}

}  // namespace

// An opacity that swings from 0.35 at phase 0 up to 1 at phase 0.5 and back; phase 0.25 gives
// 0.675. Phases 0 and 1 give the same value, so wrapping the phase does not show.
float pulse(float phase) { return 0.35f + 0.65f * (0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * phase)); }

// Two rows of four squares, 5 units wide at a pitch of 6, which makes the grid 23 by 11 units. The
// layout's swatch box and the theme picker's plate are sized to that. Colour 5 lands in the second
// column of the second row.
void draw_swatch_grid(ScaledGraphics& g, float x, float y, std::span<const Color, 8> colors, float k) {
    const float side = 5.0f * k;
    // The radius is held to half the side, beyond which the corners would overlap.
    const float radius = std::min(std::abs(1.2f * k), side / 2.0f);
    for (std::size_t i = 0; i < 8; ++i) {
        const float sx = x + float(i % 4) * 6.0f * k, sy = y + float(i / 4) * 6.0f * k;
        g.draw_raw_rounded_rect(sx, sy, sx + side, sy + side, Corners::all(radius), colors[i]);
    }
}

std::array<Point, 17> mark_points(float centre, float y0, float size) {
    // The curve is a cubic Bézier hanging between two ends at the same height, sampled at 17
    // evenly spaced parameters from right to left. With size 16, `a` is 4.416: the ends lie about
    // 1.85 above y0 and the lowest point about 2.58 below it.
    const float a = 0.276f * size;
    const float y = y0 - 0.42f * a;
    const Point p0{centre + size / 2.0f, y}, p1{centre + size / 2.0f - 0.2f * size, y + 1.34f * a},
        p2{centre - size / 2.0f + 0.2f * size, y + 1.34f * a}, p3{centre - size / 2.0f, y};
    std::array<Point, 17> out{};
    for (int i = 0; i <= 16; ++i) {
        const float t = float(i) / 16.0f, u = 1.0f - t;
        const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        out[std::size_t(i)] = {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                               b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y};
    }
    return out;
}

// Builds a closed polygon under the history, newest value at the right. With three values, right =
// 100, step = 2 and phase = 1 the points fall at x = 95, 97 and 99. There is no limit on the left,
// so the caller has to clip a long history.
void load_outline(std::span<const float> values, float phase, float right, float bottom, float step, float height,
                  std::vector<Point>& out) {
    out.clear();
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i) {
        const float k = float(n - 1 - i);
        // Values are held between 0 and 1.2, and 1.2 takes the full height. A value that is not
        // finite is drawn as the tallest, so it shows instead of spoiling the polygon.
        const float v = std::isfinite(values[i]) ? std::min(values[i], 1.2f) : 1.2f;
        out.push_back({right - k * step - phase, bottom - std::max(v, 0.0f) * height / 1.2f});
    }
    if (n == 0) return;
    // Copied before the push_backs, which may reallocate the vector. The last height runs on to
    // the right edge to close the gap left by the phase, then the outline goes back along the
    // bottom.
    const Point first = out.front(), last = out.back();
    out.push_back({right, last.y});
    out.push_back({right, bottom});
    out.push_back({first.x, bottom});
}

// The lengths of a channel's peak and RMS bars: a level ends on a whole pixel, so one that moves
// by less than a pixel (a steady tone's readings waver a little block to block) draws what it
// drew.
std::array<float, 2> bar_ends(const widgets::meter::LevelBallistics& lv, int ch, float x, float s) {
    const float w = 72 * s;
    // The end position is rounded, not the length, because x itself may lie between pixels: x =
    // 100.5 with a length of 10.2 ends at 111, so the length returned is 10.5.
    const auto level = [&](float f) { return std::round(x + w * f) - x; };
    return {level(lv.peak_fraction(ch)), level(lv.rms_fraction(ch))};
}

// The load: the smoothed callback time over the buffer's duration; its history's outline into
// `outline` on whole pixels, so a history that scrolls or wavers by less than a pixel draws what
// it drew, and none when it runs flat along the bottom, so an idle readout leaves the frame
// steady.
float load_of(const drawing::DspPerformance* p, const Rect& box, float s, std::vector<Point>& outline) {
    // Cleared ahead of the early return, so a missing source leaves no old graph behind.
    outline.clear();
    // Written as a negated comparison so that a sample rate that is not a number is refused along
    // with zero and negative ones.
    if (!p || !(p->sample_rate() > 0.0f) || p->frames() == 0) return 0.0f;
    // 512 frames at 48000 Hz last about 10.67 ms, so a smoothed callback of 2.67 ms is a load of
    // about 0.25. Above 1 the callback takes longer than the buffer it fills.
    const double buffer_s = double(p->frames()) / double(p->sample_rate());
    float load = float(std::chrono::duration<double>(p->smoothed_callback()).count() / buffer_s);
    if (!std::isfinite(load)) load = 0.0f;
    const auto peaks = p->column_peaks();
    // How far the current column has filled, as a share of the 2-unit column width. The graph
    // slides left by that much between columns instead of jumping a whole one.
    const float phase = float(p->reports_in_column()) / float(drawing::DspPerformance::kReportsPerColumn) * 2 * s;
    load_outline(peaks, phase, box.right(), box.bottom(), 2 * s, 19 * s, outline);
    bool flat = true;
    for (Point& q : outline) {
        q = {std::round(q.x), std::round(q.y)};
        // Y grows downwards, so a point above the bottom edge has the smaller y. One such point
        // after rounding is enough to keep the graph.
        flat = flat && q.y >= std::round(box.bottom());
    }
    if (flat) outline.clear();
    return load;
}

// Only the figure is rounded. The overload tests use the load itself, so 1.004 reads 100% and
// still counts as overloaded.
long load_percent(float load) { return std::lround(load * 100.0f); }

void Meter::advance(float dt, widgets::staging::Clock::time_point now, widgets::staging::Clock::duration delay) {
    // Every sample released in this call is checked for clipping, so a short peak between two
    // frames still lights the lamp.
    staged_.release(now, delay, [&](const OutputLevelSample& s) {
        levels_.release({s.peak_l, s.peak_r}, {s.rms_l, s.rms_r});
        // A peak that is not finite counts as the largest finite one: the lamp lights.
        if (!(s.peak_l < 1.0f)) clip_hold_[0] = 1.2f;
        if (!(s.peak_r < 1.0f)) clip_hold_[1] = 1.2f;
    });
    // The levels step and the holds run down after the release, so samples due in this frame
    // already shape what it draws. A hold set just now loses this frame's dt as well: 1.2 becomes
    // 1.184 at dt = 0.016.
    levels_.step(dt);
    for (float& h : clip_hold_) h = std::max(0.0f, h - dt);
}

Titlebar::Titlebar(bool oversampling) : oversampling_(oversampling) {}

void Titlebar::set_oversampling(bool on) {
    // Only a real change restarts the pulse; setting the same value again must not make the badge
    // jump.
    if (on != oversampling_) badge_phase_ = 0.0f;
    oversampling_ = on;
}

void Titlebar::advance(float dt, widgets::staging::Clock::time_point now, widgets::staging::Clock::duration delay) {
    meter_.advance(dt, now, delay);
    // Phases stay below 1. With dt in seconds the mute pulse takes half a second and the badge
    // pulse one and a half. Both run on while their icon is not pulsing.
    mute_phase_ = std::fmod(mute_phase_ + 2.0f * dt, 1.0f);
    badge_phase_ = std::fmod(badge_phase_ + 2.0f / 3.0f * dt, 1.0f);
}

// Collects what the time-driven readouts would show, without painting. It needs the layout of an
// earlier draw() and answers false, leaving `out` alone, when there is none.
bool Titlebar::readout_face(const drawing::DspPerformance* performance, ReadoutFace& out) const {
    if (!layout_) return false;
    const Layout& l = *layout_;
    const float s = l.scale;
    for (int ch = 0; ch < 2; ++ch) {
        const auto ends = bar_ends(meter_.levels(), ch, l.meter.x, s);
        // Order in the array: peak then RMS of the first channel, then the same for the second.
        out.bars[std::size_t(2 * ch)] = ends[0];
        out.bars[std::size_t(2 * ch + 1)] = ends[1];
        out.clips[std::size_t(ch)] = meter_.clip_hold(ch) > 0.0f;
    }
    const float load = load_of(performance, l.load, s, out.outline);
    out.load_percent = load_percent(load);
    out.overloaded = load > 1.0f;
    // The phases change with each advance, so they are passed on only while something pulses;
    // otherwise the face of a still bar would differ from frame to frame.
    out.mute_pulse = output_muted ? std::optional(mute_phase_) : std::nullopt;
    out.badge_pulse = l.badge ? std::optional(badge_phase_) : std::nullopt;
    return true;
}

std::optional<TitlebarHit> Titlebar::hinted() const {
    if (is(hovered, HitCode::OversamplingBadge)) return hovered;
    return std::nullopt;
}

// The grip is 5 units deep along each edge, and within 16 units of a corner it resizes diagonally.
// At factor 1, (3, 10) and (10, 3) both give NorthWest, (3, 300) in a window 600 high gives West,
// and (10, 10) gives nothing because it touches no edge.
std::optional<ResizeDir> Titlebar::resize_edge(float x, float y, float width, float height, float factor,
                                               bool maximised) {
    if (maximised) return std::nullopt;
    const float e = 5.0f * factor, m = 16.0f * factor;
    const bool west = x < e, east = x >= width - e, north = y < e, south = y >= height - e;
    if (!west && !east && !north && !south) return std::nullopt;
    const bool top_reach = y < m, bottom_reach = y >= height - m, left_reach = x < m, right_reach = x >= width - m;
    if (west || east) {
        if (top_reach) return west ? ResizeDir::NorthWest : ResizeDir::NorthEast;
        if (bottom_reach) return west ? ResizeDir::SouthWest : ResizeDir::SouthEast;
        return west ? ResizeDir::West : ResizeDir::East;
    }
    // Only the top and bottom edges get this far. Their ends need the same corner test, or a
    // corner would respond along its vertical side alone.
    if (left_reach) return north ? ResizeDir::NorthWest : ResizeDir::SouthWest;
    if (right_reach) return north ? ResizeDir::NorthEast : ResizeDir::SouthEast;
    return north ? ResizeDir::North : ResizeDir::South;
}

bool Titlebar::take_double_click(float x, float y, widgets::staging::Clock::time_point now,
                                 std::chrono::milliseconds interval, float scale) {
    if (last_press_) {
        const auto [at, when] = *last_press_;
        // The second press has to come within the interval and within 4 units of the first. A
        // press that fails either test replaces the stored one and may itself begin a pair.
        if (now - when <= interval && std::hypot(x - at.x, y - at.y) <= 4.0f * scale) {
            // Forgotten once used, so a third quick press starts a new pair instead of making a
            // second double click.
            last_press_.reset();
            return true;
        }
    }
    last_press_ = {Point{x, y}, now};
    return false;
}

// Tests run in a fixed order and the first match wins. The name box comes last of the controls
// because in a narrow window it can be wider than its region and reach over its neighbours. A
// point on the bar that meets no control is Empty; off the bar there is no hit.
std::optional<TitlebarHit> Titlebar::hit(float x, float y) const {
    if (!layout_ || !layout_->bar.contains(x, y)) return std::nullopt;
    const Layout& l = *layout_;
    if (l.window_buttons.contains(x, y)) {
        // Three cells of 46 units: 88 units in is 88 / 46 = 1.9, so cell 1, Maximise. The clamp
        // keeps rounding at the right edge from indexing a fourth cell.
        const int cell = std::clamp(int((x - l.window_buttons.x) / (46.0f * l.scale)), 0, 2);
        static constexpr std::uint8_t kCells[3] = {kMinimise, kMaximise, kClose};
        return TitlebarHit{HitCode::WindowButton, kCells[cell]};
    }
    if (l.mark.contains(x, y)) return TitlebarHit{HitCode::MarkButton};
    for (std::uint8_t i = 0; i < 2; ++i)
        if (l.text_buttons[i] && l.text_buttons[i]->contains(x, y)) return TitlebarHit{HitCode::TextButton, i};
    if (l.mute.contains(x, y)) return TitlebarHit{HitCode::Mute};
    if (l.badge && l.badge->contains(x, y)) return TitlebarHit{HitCode::OversamplingBadge};
    if (l.load.contains(x, y)) return TitlebarHit{HitCode::DspLoad};
    if (l.zoom.contains(x, y)) {
        // In unscaled units the control is 18 for minus, 42 for the figure and 18 for plus, 78 in
        // all. draw() places its circles and the value box by the same split.
        const float dx = (x - l.zoom.x) / l.scale;
        if (dx < 18.0f) return TitlebarHit{HitCode::ZoomStep, 0};
        if (dx < 60.0f) return TitlebarHit{HitCode::ZoomValue};
        return TitlebarHit{HitCode::ZoomStep, 1};
    }
    if (l.theme_control.contains(x, y)) return TitlebarHit{HitCode::ThemeControl};
    if (l.name_box.contains(x, y)) return TitlebarHit{HitCode::DocumentName};
    return TitlebarHit{HitCode::Empty};
}

// Places the controls from both ends inwards and gives the project name what is left in the
// middle. Positions are in pixels, while text blocks measure in unscaled units and are multiplied
// by `s`. It also fills the theme name and project name caches that draw() reads, so it has to run
// first in a frame.
Layout Titlebar::lay_out(fonts::Fonts& fonts, float width, float s, const TitlebarContext& ctx) {
    Layout l;
    l.scale = s;
    l.bar = {0, 0, width, kHeight * s};
    l.mark = scaled(2, 3, 40, 22, s);
    const std::array<bool, 2> right{ctx.prefs_right, ctx.sidebar_right};
    std::array<float, 2> button_w{};
    // 23 units beside the label: 16 for the icon and 7 for the gap.
    for (std::size_t i = 0; i < 2; ++i)
        button_w[i] = (fonts.layout_regular(toggles_[i], kToggleLabels[i], 12, s).width() + 23.0f) * s;
    // With no button on the left the name's region starts after the mark; otherwise it starts
    // after the last button placed.
    float left_cursor = 50.0f * s, left_end = l.mark.right();
    for (std::size_t i = 0; i < 2; ++i)
        if (!right[i]) {
            l.text_buttons[i] = Rect{left_cursor, 3 * s, button_w[i], 22 * s};
            left_end = l.text_buttons[i]->right();
            left_cursor = left_end + 22 * s;
        }
    l.window_buttons = {width - 138 * s, 0, 138 * s, kHeight * s};
    float cursor = width - 152 * s;
    // Together with the loop above this sets both entries, since each index is taken by exactly
    // one of them; draw() dereferences them without a test. Going from right to left, the
    // preferences button ends up outermost when both are here.
    for (std::size_t i = 0; i < 2; ++i)
        if (right[i]) {
            l.text_buttons[i] = Rect{cursor - button_w[i], 3 * s, button_w[i], 22 * s};
            cursor = l.text_buttons[i]->x - 22 * s;
        }
    // From here each box hangs off its right neighbour. At width 1000, scale 1 and no buttons on
    // the right, the cursor is 848, which puts mute at 828, the meter at 738, the load at 660 and
    // the zoom at 560.
    l.mute = {cursor - 20 * s, 4 * s, 20 * s, 20 * s};
    l.meter = {l.mute.x - 10 * s - 80 * s, 9.5f * s, 80 * s, 9 * s};
    l.load = {l.meter.x - 22 * s - 56 * s, 4 * s, 56 * s, 20 * s};
    float zoom_right = l.load.x - 22 * s;
    if (oversampling_) {
        // The badge takes 30 units, so the same example has it at 630 and the zoom moves from 560
        // to 530.
        l.badge = Rect{l.load.x - 30 * s, 4 * s, 20 * s, 20 * s};
        zoom_right = l.badge->x - 22 * s;
    }
    l.zoom = {zoom_right - 78 * s, 3 * s, 78 * s, 22 * s};
    l.swatch = {l.zoom.x - 22 * s - 23 * s, 8.5f * s, 23 * s, 11 * s};
    const auto& theme_name = fonts.layout_regular(theme_cache_, ctx.theme->name(), 11.5f, s);
    const float tw = theme_name.width() * s, th = theme_name.height() * s;
    l.theme_name = {l.swatch.x - 10 * s - tw, 14 * s - th / 2, tw, th};
    const float top = std::min(l.theme_name.y, l.swatch.y), bottom = std::max(l.theme_name.bottom(), l.swatch.bottom());
    // The smallest box around name and swatch, including the gap between them, so the pointer can
    // cross from one to the other without leaving the control.
    l.theme_control = {l.theme_name.x, top, l.swatch.right() - l.theme_name.x, bottom - top};

    // The project name, shortened to its region and cached by name and whole-pixel width.
    const float region_left = left_end + 22 * s;
    // The unsaved dot follows the name, so the region gives up 4 more units while it is shown.
    const float region_right = l.theme_name.x - 28 * s - (ctx.unsaved ? 4 * s : 0.0f);
    // Less the 8 units of padding on each side of the name. The floor at 0 matters for the
    // unsigned conversion below, where a negative value would be undefined.
    const float room = std::max(0.0f, region_right - region_left - 16 * s);
    const auto room_px = static_cast<std::uint32_t>(room);
    if (!have_fit_ || fitted_from_ != ctx.document_name || fitted_width_ != room_px) {
        have_fit_ = true;
        fitted_from_.assign(ctx.document_name);
        fitted_width_ = room_px;
        // Fitted to the whole-pixel width that the cache is keyed by, not to the exact room, so
        // the result does not depend on the fraction at which it was computed. The trial texts use
        // the uncached layout and leave `name_cache_` alone.
        fitted_name_ = widgets::fit_measured(ctx.document_name, float(room_px), [&](std::string_view t) {
            return fonts.layout_medium_uncached(t, 12, s).width() * s;
        });
    }
    const auto& name = fonts.layout_medium(name_cache_, fitted_name_, 12, s);
    const float nw = name.width() * s, nh = name.height() * s;
    // A short name still gets a box 76 units wide, 60 plus the padding, so there is enough to
    // point at.
    const float box_w = std::max(nw, 60 * s) + 16 * s, box_h = nh + 6 * s;
    float box_x = width / 2 - box_w / 2;
    const float region_w = region_right - region_left;
    // std::clamp needs its lower bound not to exceed the upper, so a box wider than the region is
    // centred on the region instead. A box that fits is centred on the window and pushed inside:
    // with width 1000, a region of 300 to 480 and a box of 100, x = 450 becomes 380.
    if (box_w > region_w)
        box_x = region_left + region_w / 2 - box_w / 2;
    else
        box_x = std::clamp(box_x, region_left, region_right - box_w);
    l.name_box = {box_x, 14 * s - box_h / 2, box_w, box_h};
    return l;
}

void Titlebar::draw(ScaledGraphics& g, fonts::Fonts& fonts, float width, float s, const TitlebarContext& ctx) {
    VANTEL_ASSERT(ctx.theme != nullptr, "the title bar is drawn with a theme");
    const theme::Colors& c = ctx.theme->current;
    // Kept local at first and stored in `layout_` further down, before the parts that read the
    // member.
    Layout l = lay_out(fonts, width, s, ctx);

    // 1. The bar: the canvas shows faintly through until a menu or the picker hangs from it.
    g.draw_raw_rect(0, 0, width, l.bar.h,
                    c.surface_low.times_alpha(0.8f + 0.2f * std::max(ctx.menu_open, ctx.picker_open)));

    // 2. Window buttons: Minimise, Maximise, Close.
    for (int i = 0; i < 3; ++i) {
        // The same order as in hit(), so the cell that lights up is the one a press reports.
        static constexpr std::uint8_t kCells[3] = {kMinimise, kMaximise, kClose};
        const Rect cell{l.window_buttons.x + float(i) * 46 * s, 0, 46 * s, kHeight * s};
        const bool hot = is(hovered, HitCode::WindowButton, kCells[i]);
        Color glyph = c.muted;
        if (hot) {
            g.draw_raw_rect(cell.x, cell.y, cell.right(), cell.bottom(),
                            kCells[i] == kClose ? kCloseRed : c.surface_high);
            // White on the fixed red, since neither colour comes from the theme; the other two
            // buttons use its foreground.
            glyph = kCells[i] == kClose ? Color{1, 1, 1, 1} : c.foreground;
        }
        const float cx = cell.x + cell.w / 2, cy = cell.h / 2, h = 5 * s;
        if (kCells[i] == kMinimise) {
            g.draw_raw_line(cx - h, cy, cx + h, cy, s, glyph);
        } else if (kCells[i] == kMaximise) {
            // The first corner is repeated at the end because a polyline does not close itself.
            const Point sq[5] = {
                {cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}, {cx - h, cy - h}};
            g.draw_raw_polyline(sq, s, glyph);
        } else {
            g.draw_raw_line(cx - h, cy - h, cx + h, cy + h, s, glyph);
            g.draw_raw_line(cx - h, cy + h, cx + h, cy - h, s, glyph);
        }
    }

    // 3. The mark.
    const bool mark_hot = is(hovered, HitCode::MarkButton);
    // As the menu opens, the plate goes from the hover colour to the foreground while the ink goes
    // to the background, so at 1 the mark is fully inverted and both stay readable on the way.
    const float t = std::clamp(ctx.menu_open, 0.0f, 1.0f);
    if (mark_hot || t > 0.0f) rounded(g, l.mark, 4 * s, mix(c.surface_high, c.foreground, t));
    {
        const Color ink = mix(mark_hot ? c.foreground : c.muted, c.background, t);
        const float size = 16 * s;
        auto pts = mark_points(22 * s, 14 * s, size);
        g.draw_raw_polyline(pts, 0.075f * size, ink);
        // The ends carry small diamonds. At scale 1 the radius is 0.11 × 16 = 1.76; the floor of
        // 1.4 pixels takes over below a scale of about 0.8, where they would otherwise fade into
        // the line.
        const float r = std::max(0.11f * size, 1.4f);
        for (const Point& end : {pts.front(), pts.back()}) {
            const Point d[4] = {{end.x, end.y - r}, {end.x + r, end.y}, {end.x, end.y + r}, {end.x - r, end.y}};
            g.draw_raw_polygon(d, ink);
        }
    }

    // 4. The two text buttons, their icons on the side their docks open on.
    for (std::uint8_t i = 0; i < 2; ++i) {
        const Rect& b = *l.text_buttons[i];
        // A button is bright while its panel is shown, hovered or not.
        const bool on = (i == 0 ? ctx.prefs_shown : ctx.sidebar_shown) || is(hovered, HitCode::TextButton, i);
        const Color ink = on ? c.foreground : c.muted;
        const bool right = i == 0 ? ctx.prefs_right : ctx.sidebar_right;
        const auto& label = fonts.layout_regular(toggles_[i], kToggleLabels[i], 12, s);
        // The button's width is the same either way; only the order of icon and label changes with
        // the side.
        const float icon_x = right ? b.right() - 16 * s : b.x;
        const float text_x = right ? b.x : b.x + 23 * s;
        icon_in(g, art(i == 0 ? "sliders-horizontal" : "sidebar-simple"), {icon_x, 6 * s, 16 * s, 16 * s}, ink,
                i == 1 && ctx.sidebar_right);
        // Text is placed by its top, so the baseline is subtracted to put both labels on the same
        // line at 17.9 units.
        g.draw_raw_text(text_x, 17.9f * s - label.baseline() * s, ink, label);
    }

    // 5. The project name, or the rename field over its box.
    if (ctx.rename_field) {
        ctx.rename_field(g, l.name_box);
        // The name is not painted while it is being edited, so no earlier fit may be left standing
        // for it.
        fit_.reset();
    } else {
        if (is(hovered, HitCode::DocumentName)) rounded(g, l.name_box, 4 * s, c.surface_high);
        // The block laid out by lay_out() in this same frame, already shortened to its room.
        const auto& name = *name_cache_.block();
        const float nw = name.width() * s, nh = name.height() * s;
        // Centred in the box, which matters for names narrower than the 60-unit minimum.
        const float tx = l.name_box.x + (l.name_box.w - nw) / 2, ty = l.name_box.y + (l.name_box.h - nh) / 2;
        g.draw_raw_text(tx, ty, c.foreground, name);
        fit_ = TitleFit{tx, ty, nw, nh, l.name_box, 12.0f, s};
        if (ctx.unsaved) g.draw_raw_circle(tx + nw + 9 * s, 14 * s, 3 * s, c.foreground.times_alpha(0.75f));
    }

    // 6. The theme control.
    {
        // The same inversion as the mark, driven by how far the picker is open.
        const float p = std::clamp(ctx.picker_open, 0.0f, 1.0f);
        if (p > 0.0f)
            rounded(g, {l.theme_name.x - 6 * s, 3 * s, l.swatch.right() + 6 * s - (l.theme_name.x - 6 * s), 22 * s},
                    4 * s, mix(c.surface_high, c.foreground, p));
        const Color ink = mix(is(hovered, HitCode::ThemeControl) ? c.foreground : c.muted, c.background, p);
        g.draw_raw_text(l.theme_name.x, l.theme_name.y, ink, *theme_cache_.block());
        // The seventh square uses the text's ink and not the plain foreground, so it stays visible
        // when the plate behind it has turned to the foreground colour.
        const std::array<Color, 8> swatch{c.red, c.green, c.yellow, c.blue, c.magenta, c.cyan, ink, c.muted};
        draw_swatch_grid(g, l.swatch.x, l.swatch.y, swatch, s);
    }

    // 7. Load, 8. zoom, 9. meter.
    layout_ = l;
    // draw_load() and draw_meter() take their boxes from `layout_`, so the new layout has to be
    // stored before this call.
    draw_load(g, fonts, ctx, s);
    {
        const Rect& z = l.zoom;
        for (std::uint8_t i = 0; i < 2; ++i) {
            const float cx = i == 0 ? z.x + 9 * s : z.right() - 9 * s, cy = 14 * s;
            Color ink = c.muted;
            // Pressed is tested before hovered, because the pointer is usually over the button it
            // presses and the stronger mark should win.
            if (is(pressed, HitCode::ZoomStep, i)) {
                g.draw_raw_circle(cx, cy, 9 * s, c.foreground);
                ink = c.background;
            } else if (is(hovered, HitCode::ZoomStep, i)) {
                g.draw_raw_circle(cx, cy, 9 * s, c.surface_mid);
                ink = c.foreground;
            }
            icon_in(g, art(i == 0 ? "minus" : "plus"), {cx - 6 * s, cy - 6 * s, 12 * s, 12 * s}, ink);
        }
        const Rect value{z.x + 18 * s, z.y, 42 * s, z.h};
        const bool hot = is(hovered, HitCode::ZoomValue);
        if (hot) rounded(g, value, 4 * s, c.surface_high);
        // Rounded to whole percent: a zoom of 1.254 reads 125%.
        const std::string figure = std::to_string(int(std::lround(ctx.zoom * 100.0f))) + "%";
        const auto& zb = fonts.layout_regular(zoom_cache_, figure, 11.5f, s);
        g.draw_raw_text_anchored(value.x + value.w / 2, 14 * s, 2, hot ? c.foreground : c.muted, zb);
    }
    draw_meter(g, ctx, s);

    // 10. Mute, 11. the oversampling badge.
    if (is(hovered, HitCode::Mute)) rounded(g, l.mute, 4 * s, c.surface_high);
    const Rect mute_icon{l.mute.x + 3 * s, l.mute.y + 3 * s, 14 * s, 14 * s};
    // Muted, the icon pulses in the foreground colour; otherwise it is steady and muted in tone.
    if (output_muted)
        icon_in(g, art("speaker-simple-slash"), mute_icon, c.foreground.times_alpha(pulse(mute_phase_)));
    else
        icon_in(g, art("speaker-simple-high"), mute_icon, c.muted);
    if (l.badge) {
        if (is(hovered, HitCode::OversamplingBadge)) rounded(g, *l.badge, 4 * s, c.surface_high);
        icon_in(g, art("waves"), {l.badge->x + 3 * s, l.badge->y + 3 * s, 14 * s, 14 * s},
                c.foreground.times_alpha(pulse(badge_phase_)));
    }
}

void Titlebar::draw_load(ScaledGraphics& g, fonts::Fonts& fonts, const TitlebarContext& ctx, float s) {
    const theme::Colors& c = ctx.theme->current;
    const Rect& box = layout_->load;
    rounded(g, box, 2 * s, c.surface_mid);
    // Fills `graph_` as a side effect; it comes back empty for an idle or absent readout, and then
    // only the box and the figure are drawn.
    const float load = load_of(ctx.performance, box, s, graph_);
    const Color graph = load > 1.0f ? c.red : c.foreground;
    if (!graph_.empty())
        g.clipped_rounded(box.x, box.y, box.right(), box.bottom(), Corners::all(2 * s),
                          [&](ScaledGraphics& inner) { inner.draw_raw_polygon(graph_, graph.times_alpha(0.22f)); });
    load_text_ = std::to_string(load_percent(load)) + "%";
    // Overload takes precedence over hover, so pointing at the readout does not hide the warning.
    const Color ink = load > 1.0f ? c.red : is(hovered, HitCode::DspLoad) ? c.foreground : c.muted;
    const auto& figure = fonts.layout_regular(load_cache_, load_text_, 11.5f, s);
    g.draw_raw_text_anchored(box.x + box.w / 2, box.y + box.h / 2, 2, ink, figure);
}

void Titlebar::draw_meter(ScaledGraphics& g, const TitlebarContext& ctx, float s) {
    const theme::Colors& c = ctx.theme->current;
    const Rect& m = layout_->meter;
    // Muting dims the bars and lamps without stopping them, so the level stays readable.
    const float quiet = output_muted ? 0.35f : 1.0f;
    for (int ch = 0; ch < 2; ++ch) {
        // Two rows 4 units high with a gap of 1, from 9.5 to 18.5. The 72-unit bar, a gap of 3 and
        // the 5-unit lamp fill the 80 units of the meter box.
        const float top = (ch == 0 ? 9.5f : 14.5f) * s;
        const Rect bar{m.x, top, 72 * s, 4 * s}, lamp{m.x + 75 * s, top, 5 * s, 4 * s};
        rounded(g, bar, 1.5f * s, c.surface_mid);
        rounded(g, lamp, 1.5f * s, c.surface_mid);
        const auto ends = bar_ends(meter_.levels(), ch, m.x, s);
        // The peak is painted first and faint, the RMS over it and stronger, so the peak shows
        // where it reaches further. An end rounded down to nothing is skipped.
        if (float w = ends[0]; w > 0.0f)
            rounded(g, {bar.x, bar.y, w, bar.h}, 1.5f * s, c.foreground.times_alpha(0.28f * quiet));
        if (float w = ends[1]; w > 0.0f)
            rounded(g, {bar.x, bar.y, w, bar.h}, 1.5f * s, c.foreground.times_alpha(0.8f * quiet));
        // The lamp stays lit as long as Meter::advance() has some of the hold left, well after the
        // peak itself has passed.
        if (meter_.clip_hold(ch) > 0.0f) rounded(g, lamp, 1.5f * s, c.foreground.times_alpha(0.95f * quiet));
    }
}

}  // namespace vantel::titlebar
